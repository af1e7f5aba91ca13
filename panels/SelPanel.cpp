/*
 * Shows the fragments of the active document in a list, one numbered row each: its locked
 * fragments if it has any, otherwise the ranges of its selection. Update decides which of the two
 * applies, keeps that in locked_ and rebuilds the rows; FragmentRange then turns a row back into a
 * text range for drawing up rows, hovering and selecting. Hovering a row previews its range in the
 * document, and a double click selects it. The list marks its own rows in locked mode, and other
 * code reads the marked fields through the single registered panel.
 */
#include "panels/SelPanel.h"

#include <algorithm>

#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintCanvas.h"

namespace {

constexpr int kNoFragmentsMessage = 1870;  // "<No selected fragments>"
constexpr int kSelectedMessage = 1871;     // "Selected fragments (%d):"
constexpr int kLockedMessage = 1872;       // "Locked fragments (%d):"
constexpr int kRowTextLimit = 100;
constexpr uint32_t kHoverPreviewsFlag = 0x200;
constexpr TCommandId kEndHeaderFooterEditing = 7200;

// Returned by reference so that the constructor can register the panel and the destructor can
// clear it.
TSelPanel*& PanelInstance() {
  static TSelPanel* panel = nullptr;
  return panel;
}

TField* LockedField(TDoc& d, int i) {
  return d.LockedList && i >= 0 && i < d.LockedList->Count ? d.LockedList->Get<TField>(i) : nullptr;
}
int LockedCount(const TDoc& d) { return d.LockedList ? d.LockedList->Count : 0; }

}  // namespace

TSelPanel* SelectionPanel() { return PanelInstance(); }

std::vector<TField*> HighlightedLockedFragments() {
  return PanelInstance() ? PanelInstance()->HighlightedLockedFragments() : std::vector<TField*>{};
}

// The row text comes from the fragment's first paragraph only and has at most 100 characters. A
// fragment that starts at offset 250 of a paragraph of length 300 and ends in a later paragraph is
// cut at min(299, 350) = 299. If nothing lies between start and cut, the text is empty.
WideString FragmentRowText(TDoc& d, const TTextRange& r) {
  TTextRange cut = r;
  const int32_t parEnd = r.End.Pos.Par == r.Start.Pos.Par ? r.End.Pos.Offset : d.ParLength(r.Start.Pos.Par) - 1;
  cut.End = r.Start;
  cut.End.Pos.Offset = std::min(parEnd, r.Start.Pos.Offset + kRowTextLimit);
  WideString text;
  if (cut.End.Pos.Offset > cut.Start.Pos.Offset) d.GetText(cut, 0, text);
  return text;
}

// ---------------------------------------------------------------------------------------------

void TSelListBox::WndProc(TMessage& m) {
  auto* panel = dynamic_cast<TSelPanel*>(Parent());
  if (panel && m.Msg == WM_MOUSEMOVE) {
    panel->HoverRow(ItemAt(ScreenToClient(Application().CursorPos())));
  } else if (panel && m.Msg == WM_MOUSELEAVE) {
    panel->HoverRow(-1);
  } else if (m.Msg == WM_LBUTTONDOWN && MultiSelect) {
    // Rows of locked fragments are highlighted together: a click with Ctrl adds or takes one away.
    const int row = ItemAt(ScreenToClient(Application().CursorPos()));
    // A click below the last row leaves the marks as they are. The marks change before the
    // inherited handler runs, so whatever it triggers already sees them.
    if (row >= 0) {
      Marked.resize(Items.size());
      const bool ctrl = Application().ShiftState() & ssCtrl;
      if (!ctrl) std::fill(Marked.begin(), Marked.end(), false);
      // With rows 0 and 2 marked, Ctrl and a click on 2 leaves just 0, while a plain click on 2
      // leaves just 2.
      Marked[static_cast<size_t>(row)] = ctrl ? !Marked[static_cast<size_t>(row)] : true;
      Invalidate();
    }
  }
  TNonFlickListBox::WndProc(m);
}

// ---------------------------------------------------------------------------------------------

TSelPanel::TSelPanel(TComponent* owner) : TControl(owner) {
  PanelInstance() = this;
  Label = new TNonDlgLabel(this);
  Label->SetParent(this);
  Label->SetCaption(MsgW(kNoFragmentsMessage));
  List = new TSelListBox(this);
  List->SetParent(this);
  List->OwnerDraw = true;
  List->SetItemHeight(List->FontPixels + Scale(6));
  List->OnClick = [](TObject*) { RequestUIUpdate(); };
  List->OnDblClick = [this](TObject*) { SelectFragment(List->ItemIndex()); };
  List->OnDrawItem = [this](TListBox& list, TCanvas& c, int index, const TRect& r, uint8_t state) {
    // In multiple selection the highlight comes from Marked, not from the state passed in. The
    // size check covers a row drawn before it has a mark.
    const bool selected = List->MultiSelect ? index < static_cast<int>(List->Marked.size()) && List->Marked[index]
                                            : (state & odSelected) != 0;
    uint32_t text = 0, back = 0;
    SetPanelItemColors(list, selected, text, back);
    c.FillRectColor(r, back);
    c.FontColor = text;
    c.BkMode = bkTransparent;
    SetUiFont(c, list.FontPixels, false);
    const WideString number = Utf8ToWide(std::to_string(index + 1) + ". ");
    const int32_t x = r.left + Scale(3);
    const int32_t y = r.top + (r.Height() - c.TextHeight(number)) / 2;
    c.TextOut(x, y, number);
    const int32_t after = x + c.TextWidth(number);
    SetUiFont(c, list.FontPixels, true);
    const WideString& row = index < static_cast<int>(Rows.size()) ? Rows[index] : WideString();
    c.TextOut(after, y, CutToWidth(c, row, std::max(0, r.right - Scale(3) - after), u"\u2026"));
  };
  List->Hide();
  UpdateColors();
}

TSelPanel::~TSelPanel() {
  // A panel created later may have registered itself, and its registration must survive.
  if (PanelInstance() == this) PanelInstance() = nullptr;
}

void TSelPanel::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

void TSelPanel::UpdateColors() {
  Color = ToolbarColors().Background;
  Label->Color = Color;
  Label->FontColor = NoFragments ? SchemeColors().GrayText : SchemeColors().Text;
  List->Color = Color;
  List->BackgroundColor = Color;
  Invalidate();
}

void TSelPanel::Resized() {
  if (!Hosted || !ActiveDocument()) return;
  const int32_t labelHeight = InterfaceMetrics().InterfaceFont.Pixels + Scale(4);
  Label->SetBounds(2, 0, std::max(0, Width() - 4), labelHeight);
  List->SetBounds(2, labelHeight, std::max(0, Width() - 4), std::max(0, Height() - labelHeight - 2));
}

void TSelPanel::Update() {
  TDoc* d = ActiveDocument();
  // During a preview the document's selection is the previewed range, so rebuilding now would
  // replace the user's fragments with it.
  if (!d || d->HoverShown) return;
  d->UpdateFieldIndex();
  locked_ = LockedCount(*d) > 0;
  if (!d->HasSelection() && !locked_) {
    NoFragments = true;
    Label->FontBold = false;
    Label->SetCaption(MsgW(kNoFragmentsMessage));
    Rows.clear();
    List->Items.clear();
    List->Hide();
    UpdateColors();
    return;
  }
  NoFragments = false;
  List->MultiSelect = locked_;
  const int count = locked_ ? LockedCount(*d) : d->Selection->Count();
  Label->FontBold = true;
  Label->SetCaption(FormatMsgW(locked_ ? kLockedMessage : kSelectedMessage, {count}));
  std::vector<WideString> rows;
  for (int i = 0; i < count; ++i) {
    TTextRange r;
    // A fragment without a range still gets an empty row, which keeps row numbers equal to
    // fragment indices.
    rows.push_back(FragmentRange(*d, i, r) ? FragmentRowText(*d, r) : WideString());
  }
  // Marks go by row index, so they are cleared when the texts change. An update that yields the
  // same texts keeps them.
  if (rows != Rows) {
    Rows = std::move(rows);
    List->Items = Rows;
    List->Marked.assign(Rows.size(), false);
    List->Invalidate();
  }
  List->Show();
  UpdateColors();
}

// Relies on locked_ from the last Update to choose the source, and returns false for a row that no
// longer exists there.
bool TSelPanel::FragmentRange(TDoc& d, int row, TTextRange& r) const {
  if (locked_) {
    TField* f = LockedField(d, row);
    return f && d.CopyFieldRange(f, r);
  }
  // While a hover preview is shown, the selection is the preview's: the user's is kept aside.
  const TCompoundFragment* source = d.HoverShown && d.HoverSavedSelection ? d.HoverSavedSelection.get() : d.Selection;
  if (!source || row < 0 || row >= source->Count()) return false;
  r = *source->Ranges(row);
  return true;
}

void TSelPanel::HoverRow(int row) {
  TDoc* d = ActiveDocument();
  if (!d || !(ViewOptions.Flags & kHoverPreviewsFlag)) return;
  const bool allowed = !Application().Capture() && Application().ActiveWindow() && List->Enabled() &&
                       !(locked_ && d->ActiveHeaderFooter);
  TTextRange r;
  if (!allowed || row < 0 || !FragmentRange(*d, row, r)) {
    // The fade starts just once on leaving a row; further moves outside find hoverRow_ at -1.
    if (hoverRow_ >= 0) d->StartHighlightFade(0);
    hoverRow_ = -1;
    return;
  }
  // Mouse moves within one row must not start its preview again.
  if (row == hoverRow_) return;
  hoverRow_ = row;
  TCompoundFragment ranges;
  ranges.AddRangeRec(r);
  d->SetHoverHighlight(ranges, false);
}

void TSelPanel::SelectFragment(int row) {
  TDoc* d = ActiveDocument();
  if (!d || row < 0) return;
  if (d->HoverShown) {
    // The real caret and selection come back before the fragment is chosen.
    d->EndHoverHighlight(0);
    d->AdvanceHoverHighlight();
    d->SelectionChanged();
    d->Repaint();
    RequestUIUpdate();
  } else if (d->HoverState != 0) {
    // A preview still to come would keep the selection as it is now, and put it back over the
    // fragment chosen here when it ends.
    d->EndHoverHighlight(0);
  }
  // Forgetting the row lets the next mouse move over it start a preview again.
  hoverRow_ = -1;
  TTextRange r;
  if (locked_) {
    if (d->ActiveHeaderFooter) ExecuteCommand(kEndHeaderFooterEditing);
  }
  // The range is read after the preview and any header or footer editing have been ended, so it
  // reflects the document as it is when selected.
  if (!FragmentRange(*d, row, r)) return;
  d->SelectRangeRec(r, 0);
  d->EnsureCaretVisible(0);
  d->Repaint();
  if (d->Form) d->Form->SetFocus();
}

// Marks are matched to LockedList by index, and a mark beyond its end is skipped. The result is
// empty while the list shows the selection, whatever marks remain.
std::vector<TField*> TSelPanel::HighlightedLockedFragments() const {
  std::vector<TField*> out;
  TDoc* d = ActiveDocument();
  if (!d || !locked_) return out;
  for (size_t i = 0; i < List->Marked.size(); ++i)
    if (List->Marked[i])
      if (TField* f = LockedField(*d, static_cast<int>(i))) out.push_back(f);
  return out;
}
