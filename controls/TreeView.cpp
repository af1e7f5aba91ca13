/*
 * Turns a tree of nodes into mark-up with one line per shown node, lets a link text box lay it
 * out, and turns clicks on its links back into selection, activation and folding. Rebuild is the
 * centre: clicks, scroll bars and resizing all end there, and it sets the view's own height from
 * the content. Changes made to nodes or to the selection from outside show after the next Rebuild.
 * The top line and horizontal offset are reached through TopVar and HOffsetVar, which may point to
 * variables shared with other views.
 */
#include "controls/TreeView.h"

#include <algorithm>
#include <string>

#include "controls/SchemeColors.h"
#include "platform/rtl/Strings.h"

using namespace HB;

// The parent owns the new node. The returned pointer stays valid when Children grows, because the
// vector moves the owning pointers and not the nodes.
TTreeNode* TTreeNode::Add(WideString caption, int32_t id) {
  Children.push_back(std::make_unique<TTreeNode>(this, std::move(caption), id));
  return Children.back().get();
}

TTreeNode* TTreeNode::FindById(int32_t id) {
  if (Id == id) return this;
  for (auto& c : Children)
    if (TTreeNode* n = c->FindById(id)) return n;
  return nullptr;
}

void TTreeNode::ExpandParents() {
  for (TTreeNode* p = Parent; p; p = p->Parent) p->Collapsed = false;
}

namespace {

WideString Number(int64_t v) { return Utf8ToWide(std::to_string(v)); }

WideString Group(char16_t code, int64_t v) { return code + Number(v) + code; }

// Tests the node itself as well as its descendants, so AddNodes makes the selected node and all
// its ancestors bold.
bool Contains(TTreeNode& node, int32_t id) {
  if (node.Id == id) return true;
  for (auto& c : node.Children)
    if (Contains(*c, id)) return true;
  return false;
}

// Captions come from documents and settings: codes in them would change the mark-up.
WideString PlainCaption(const WideString& s) {
  WideString out = s;
  for (char16_t& ch : out)
    if (ch < 32) ch = u' ';
  return out;
}

// Writes the children of parent, not parent itself, so the root never gets a row. The flag first
// is shared through the recursion: a line end goes before every row but the very first, leaving no
// empty line at either end.
void AddNodes(TTreeNode& parent, int level, int32_t selected, WideString& out, bool& first) {
  const TSchemeColors& s = SchemeColors();
  for (auto& child : parent.Children) {
    TTreeNode& n = *child;
    if (!first) out += kLineEnd;
    first = false;
    bool isSelected = n.Id == selected;
    if (isSelected) out += Group(kLineBack, s.Selection) + Group(kColor, s.Window);
    for (int i = 0; i < level; ++i) out += WideString{u' ', kBoxRoom, u' '};
    out += u' ';
    if (n.Children.empty())
      out += kBoxRoom;
    else
      out += MakeHyperBoxLink(-(n.Id + 1), WideString(1, n.Collapsed ? kFilledBox : kBox));
    out += u' ';
    bool bold = selected >= 0 && Contains(n, selected);
    if (bold) out += kBold;
    out += MakeHyperBoxLink(n.Id, PlainCaption(n.Caption));
    if (bold) out += kBold;
    if (isSelected) out += Group(kLineBack, ToolbarColors().Background) + Group(kColor, s.Text);
    if (!n.Collapsed) AddNodes(n, level + 1, selected, out, first);
  }
}

// Must walk the nodes in the same order and skip the same collapsed branches as AddNodes, since an
// index in this list is used as a line number of the box.
void VisibleRows(TTreeNode& parent, std::vector<int32_t>& ids) {
  for (auto& c : parent.Children) {
    ids.push_back(c->Id);
    if (!c->Collapsed) VisibleRows(*c, ids);
  }
}

}  // namespace

WideString TreeMarkup(TTreeNode& root, int32_t selectedId) {
  WideString out;
  bool first = true;
  AddNodes(root, 0, selectedId, out, first);
  return out;
}

TTreeView::TTreeView(TComponent* owner) : TControl(owner), root_(std::make_unique<TTreeNode>(nullptr, u"", -1)) {
  Color = SchemeColors().Window;
  box_ = new THyperBox(this);
  box_->ShowBorder = false;
  box_->SetBounds(1, 1, 10, 10);
  box_->Show();
  box_->OnLinkClick = [this](THyperBox&, THyperBoxHLink& link, TPoint, bool dbl) { LinkClicked(link.Id, dbl); };
  // Rebuild gives the box a pointer to the top-line variable, so the bar takes its position from
  // there; no new layout is needed.
  box_->OnTopLineScrolled = [this](THyperBox&) {
    vbar_->Position = *TopVar();
    vbar_->Recalculate();
    vbar_->Invalidate();
  };
  hbar_ = new TScrollBarEx(this, false);
  hbar_->Hide();
  hbar_->OnChange = [this](TScrollBarEx& b) {
    *HOffsetVar() = b.Position;
    Rebuild();
  };
  vbar_ = new TScrollBarEx(this, true);
  vbar_->Hide();
  vbar_->OnChange = [this](TScrollBarEx& b) {
    *TopVar() = b.Position;
    Rebuild();
  };
}

TTreeView::~TTreeView() = default;

void TTreeView::Resized() {
  // Rebuild sets the view's own bounds, which can lead back here; the flag stops the recursion.
  if (!rebuilding_) Rebuild();
}

void TTreeView::LinkClicked(int32_t id, bool dbl) {
  if (id < 0) {
    if (TTreeNode* n = root_->FindById(-(id + 1))) {
      n->Collapsed = !n->Collapsed;
      // If the selected node is not among the shown rows after the toggle, the selection moves to
      // the toggled node, and OnChange comes before OnExpand.
      if (selected_ >= 0 && VisibleIndexOf(selected_) < 0) {
        selected_ = n->Id;
        if (OnChange) OnChange(this);
      }
      if (OnExpand) OnExpand(this);
    }
  } else {
    if (id != selected_) {
      selected_ = id;
      if (OnChange) OnChange(this);
    }
    if (dbl && OnActivate) OnActivate(this);
  }
  // Runs after the handlers, so changes they make to the nodes are in the new mark-up.
  Rebuild();
  Invalidate();
}

int32_t TTreeView::VisibleIndexOf(int32_t id) {
  std::vector<int32_t> ids;
  VisibleRows(*root_, ids);
  auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : static_cast<int32_t>(it - ids.begin());
}

void TTreeView::Rebuild() {
  if (rebuilding_) return;
  // Cleared on the last line; an early return added in between would have to clear it too, or the
  // view would never rebuild again.
  rebuilding_ = true;
  const TSystemMetrics& sm = InterfaceMetrics();
  int32_t* top = TopVar();
  box_->Text = TreeMarkup(*root_, selected_);
  // Laid out without wrapping and without a limit of lines: the view's bars scroll it.
  box_->VisibleLines = 0x7FFFFFFF;
  box_->BreakLines(1 << 28, top);
  int32_t h = std::max(1, box_->GetLineHeight());
  int32_t count = static_cast<int32_t>(box_->Lines().size());
  int32_t margin = box_->TopMargin, spacing = sm.SmallSpacing;
  int32_t sbw = sm.ScrollBarWidth, sbh = sm.ScrollBarHeight;
  int32_t contentWidth = box_->WidestLine() + 2 * spacing;
  int32_t room = MaxHeight - 2 - 2 * margin;
  // The bars depend on each other, as each takes room from the other direction. With MaxHeight
  // 300, margin 4 and lines of 20, room is 290 and 14 lines fit; a horizontal bar 17 high leaves
  // 273, so 13 fit and 14 lines now need the vertical bar too. The second pass can add a bar but
  // not remove one.
  bool needH = false, needV = room / h < count;
  needH = contentWidth > Width() - 2 - (needV ? sbw : 0);
  if (needH) {
    needV = (room - sbh) / h < count;
    needH = contentWidth > Width() - 2 - (needV ? sbw : 0);
  }
  int32_t fits = std::max(1, (room - (needH ? sbh : 0)) / h);
  // The top line is then clamped so that the last page stays full: 30 lines with 14 visible allow
  // a top of at most 16.
  visibleLines_ = std::min(count, fits);
  *top = std::clamp(*top, 0, std::max(0, count - visibleLines_));
  int32_t boxWidth = std::max(0, Width() - 2 - (needV ? sbw : 0));
  int32_t boxHeight = visibleLines_ * h + margin;
  box_->SetBounds(1, 1, boxWidth, boxHeight);
  int32_t& offset = *HOffsetVar();
  offset = std::clamp(offset, 0, std::max(0, contentWidth - boxWidth));
  box_->LeftOffset = -offset;
  box_->VisibleLines = std::max(visibleLines_, 1);
  // The width stays as the owner set it; the height follows the rows, plus two pixels of frame and
  // the lower margin.
  SetBounds(Left(), Top(), Width(), boxHeight + (needH ? sbh : 0) + 2 + margin);
  if (needH) {
    hbar_->SetBounds(1, 1 + boxHeight, boxWidth, sbh);
    hbar_->Max = contentWidth;
    hbar_->PageSize = boxWidth;
    hbar_->LargeChange = std::max(1, boxWidth * 9 / 10);
    hbar_->Position = offset;
    hbar_->Recalculate();
    hbar_->Show();
    hbar_->Invalidate();
  } else {
    hbar_->Hide();
  }
  if (needV) {
    vbar_->SetBounds(Width() - 1 - sbw, 1, sbw, boxHeight);
    vbar_->Max = count;
    vbar_->PageSize = visibleLines_;
    // Paging keeps one line of the previous page in sight.
    vbar_->LargeChange = std::max(1, visibleLines_ - 1);
    vbar_->Position = *top;
    vbar_->Recalculate();
    vbar_->Show();
    vbar_->Invalidate();
  } else {
    vbar_->Hide();
  }
  box_->Invalidate();
  rebuilding_ = false;
}

// Moves the top line as little as possible: with 14 visible lines and top 0, row 20 gives top 7. A
// node inside a collapsed parent has no row and nothing happens, so call ExpandParents first. The
// page size is that of the last Rebuild.
void TTreeView::ScrollIntoView(int32_t id) {
  int32_t* top = TopVar();
  if (visibleLines_ < 1) return;
  int32_t row = VisibleIndexOf(id);
  if (row < 0) return;
  if (row < *top) *top = row;
  if (row >= *top + visibleLines_) *top = row - visibleLines_ + 1;
  Rebuild();
}

void TTreeView::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, SchemeColors().Border);
}
