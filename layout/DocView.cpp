// The document view's services that do not paint: laying a position out, deferred updates, the
// full relayout, header and footer areas, and the visibility of the selection.
#include "layout/DocView.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Shapes.h"
#include "foundation/Units.h"
#include "document/StandIns.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/DateTime.h"

namespace {

// The paragraph has its lines and its last line stands in a box.
bool IsParPlaced(TPar& par) {
  const int32_t n = par.LineCount();
  return (par.Flags & pfLaidOut) && n > 0 && par.GetLine(n - 1)->Box;
}

// The page's header or footer box that holds lines of a paragraph (nil when neither does).
TBox* HeaderFooterBoxOf(TPage& page, int32_t par) {
  for (TBox* box : {page.HeaderBox, page.FooterBox}) {
    if (!box) continue;
    TList* lines = box->CollectLines(kAllAreas);
    bool found = false;
    for (int32_t i = 0; i < lines->Count && !found; ++i) {
      TLine* line = lines->Get<TLine>(i);
      found = line->Par && line->Par->GetIndex() == par;
    }
    ReleaseList(lines);
    if (found) return box;
  }
  return nullptr;
}

int32_t Tick() { return static_cast<int32_t>(GetTickCount() & 0x7FFFFFFF); }

}  // namespace

int32_t LaidOutPageCount(const TDoc& doc) { return doc.Pages ? doc.Pages->Count : 0; }

// ----- Laying a position out ----------------------------------------------------------------------

void TDoc::MakeVisible(TLinePos& pos, uint8_t atLineEnd) {
  if (ParCount() == 0) return;
  TFlagScope paint(*this, dsPaintingEnabled, false);
  const int32_t index = std::clamp(pos.Pos.Par, 0, ParCount() - 1);
  TPar& par = *Par(index);
  if (GetStoryOfPar(index) == 3) {
    // Header and footer paragraphs are laid out per page and given back: they are found through
    // the page whose header or footer is being edited, never by laying out more pages.
    const int32_t page = ActiveHeaderFooter ? HeaderFooterPage : 0;
    if (!FormattingComplete && LaidOutPageCount(*this) <= page) Paginate(LaidOutPageCount(*this), page);
    pos.Page = std::min(page, std::max(0, LaidOutPageCount(*this) - 1));
    pos.Line = par.LineCount() > 0 ? par.LineOfOffset(pos.Pos.Offset, pos.Line, atLineEnd != 0) : 0;
    return;
  }
  int32_t from = LaidOutPageCount(*this), count = 2;
  bool first = true;
  while (!IsParPlaced(par)) {
    if (first) {
      first = false;
      // A paragraph inside a collapsed heading: the heading opens first.
      for (int32_t lo, hi; FindFold(index, lo, hi);) {
        const int32_t heading = std::max(0, lo - 1);
        if (!OpenFoldOf(index)) break;
        if (Par(heading)->LineCount() > 0)
          if (TLine* line = Par(heading)->GetLine(0); line->Box && line->Box->Page)
            from = std::min(from, line->Box->Page->PageIndex);
        ScheduleUpdate(0);
      }
    }
    // Formatting is complete and the paragraph still has no placed line: it cannot be shown.
    if (FormattingComplete && from >= LaidOutPageCount(*this)) break;
    Paginate(from, from + count - 1);
    if (IsParPlaced(par) || FormattingComplete) break;
    if (LaidOutPageCount(*this) < from + count) break;  // pagination made no way: nothing more to gain
    from = LaidOutPageCount(*this);
    count *= 2;
  }
  pos.Line = par.LineCount() > 0 ? par.LineOfOffset(pos.Pos.Offset, pos.Line, atLineEnd != 0) : 0;
  TLine* line = par.LineCount() > 0 ? par.GetLine(pos.Line) : nullptr;
  if (line && line->Box && line->Box->Page)
    pos.Page = line->Box->Page->PageIndex;
  else
    pos.Page = Layout->PageOfPos(*this, pos.Pos);  // layout services that place no lines on pages
}

bool TDoc::PrevPos(TTextPos& pos) {
  if (pos.Offset > 0) {
    --pos.Offset;
    return true;
  }
  if (pos.Par <= 0) return false;
  --pos.Par;
  pos.Offset = std::max(0, ParLength(pos.Par) - 1);
  return true;
}

void TDoc::ShowSelectionRange() {
  const uint8_t spotlight = Spotlight;
  Spotlight = 0;
  const TLinePos saved = Caret;
  TFlagScope state(*this, dsCaretMoving, false);
  if (Selection && Selection->Count() == 1 && !IsTextRangeEmpty(*Selection->Ranges(0))) {
    const TTextRange r = *Selection->Ranges(0);
    auto scrollFor = [&](TLinePos at, uint8_t placement) {
      MakeVisible(at, 0);
      Caret = at;
      UpdateCaretCoords();
      EnsureCaretVisible(placement);
      return TPoint{ScrollX, ScrollY};
    };
    const TPoint end = scrollFor(r.End, 7), start = scrollFor(r.Start, 2);
    Caret = saved;
    UpdateCaretCoords();
    ScrollTo(TPoint{(end.x + start.x) / 2, (end.y + start.y) / 2});
  } else {
    EnsureCaretVisible(1);
  }
  Spotlight = spotlight;
}

// ----- Repaints and deferred updates --------------------------------------------------------------

void TDoc::Repaint() {
  if (PaintSuppressed) return;
  Paint(0, nullptr);
  if (Form && !Form->SettingUp) Form->UpdateRulers();
}

void TDoc::ScheduleUpdate(int32_t delay) {
  UpdateDeadline = delay > 0 ? static_cast<int32_t>((int64_t{Tick()} + delay) & 0x7FFFFFFF) : 0;
  UpdatePending = 1;
}

bool PollDocumentUpdates() {
  const int32_t now = Tick();
  // A copy: a repaint may open or close documents.
  const std::vector<TDoc*> docs = OpenDocumentList();
  for (TDoc* doc : docs)
    if (doc->UpdatePending && now >= doc->UpdateDeadline) {
      doc->UpdatePending = 0;
      doc->Repaint();
      return true;
    }
  // The picture of a split document's other pane, after the text changed.
  for (TDoc* doc : docs)
    if (doc->PanePaintPending) {
      doc->PaintOtherPane();
      return true;
    }
  return false;
}

void TDoc::RelayoutAll() {
  ++RelayoutCount;
  if (ActiveHeaderFooter) EditHeaderFooter(false, HeaderFooterPage, nullptr);
  ClearAllLines();
  FreePages();
  if (ParCount() == 0) return;
  TLinePos pos = Caret;
  MakeVisible(pos, 0);
  {
    TFlagScope quiet(*this, dsScrollWithoutPaint);
    MoveCaretTo(pos, 0);
  }
  Repaint();
}

// ----- Selection and caret queries ------------------------------------------------------------------

void TDoc::GetSelectionExtent(TTextRange& out) {
  if (!IsFragmentEmpty(Selection))
    Selection->GetExtent(out);
  else
    out = TTextRange{Caret, Caret};
}

int32_t TDoc::CurrentPage() const { return ActiveHeaderFooter ? HeaderFooterPage : Caret.Page; }
int32_t TDoc::CaretPage() const { return Caret.Page; }

namespace {

// The selected floating shapes on the laid-out pages, with their rectangles in document pixels.
// The selection's object list is only compared against, never read through.
std::vector<std::pair<const TShape*, TRect>> SelectedShapeRects(TDoc& d) {
  std::vector<std::pair<const TShape*, TRect>> out;
  if (!d.SelectedObjects || d.SelectedObjects->Count == 0 || !d.Pages) return out;
  for (int32_t i = 0; i < d.Pages->Count; ++i) {
    const TPage* page = d.Pages->Get<TPage>(i);
    for (int32_t k = 0; page && page->Shapes && k < page->Shapes->Count; ++k) {
      const TShape* shape = page->Shapes->Get<TShape>(k);
      if (!shape || d.SelectedObjects->IndexOf(shape) < 0) continue;
      TRect r;
      shape->GetPixelRect(r);
      out.push_back({shape, TRect{r.left + page->PixelBounds.left, r.top + page->PixelBounds.top,
                                  r.right + page->PixelBounds.left, r.bottom + page->PixelBounds.top}});
    }
  }
  return out;
}

bool Meets(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

bool TDoc::AllSelectedItemsVisible() {
  const bool objects = SelectedObjects && SelectedObjects->Count > 0;
  if (IsFragmentEmpty(Selection) && !objects) return true;
  for (int32_t i = 0; i < Selection->Count(); ++i)
    if (!IsTextRangeEmpty(*Selection->Ranges(i)) && !IsRangeVisible(*Selection->Ranges(i))) return false;
  if (!objects) return true;
  // A selected shape on no laid-out page lies beyond the pages in sight.
  FormatVisiblePages();
  const TRect view = GetViewRect();
  std::vector<const TShape*> seen;
  for (const auto& [shape, rect] : SelectedShapeRects(*this))
    if (Meets(rect, view)) seen.push_back(shape);
  std::sort(seen.begin(), seen.end());
  return std::unique(seen.begin(), seen.end()) - seen.begin() >= SelectedObjects->Count;
}

void TDoc::ScrollToNextSelectedItem() {
  TFlagScope keepShapes(*this, dsKeepSelectedShapes);
  const bool objects = SelectedObjects && SelectedObjects->Count > 0;
  if (IsFragmentEmpty(Selection) && !objects) return;
  const TRect view = GetViewRect();
  // Every selected item: whether it is in sight, whether it runs on past the window's top or
  // bottom, and its top where that matters (a range's start as the caret would stand there, a
  // shape's rectangle). The caret is put back afterwards.
  struct TItem {
    int32_t Range;  // -1: a shape
    TRect Rect;
    bool Visible, CutAtTop, CutAtBottom;
    int32_t Top = 0;
  };
  std::vector<TItem> items;
  const TLinePos saved = Caret;
  for (int32_t i = 0; i < Selection->Count(); ++i) {
    const TTextRange& r = *Selection->Ranges(i);
    if (IsTextRangeEmpty(r)) continue;
    TItem item{i, {}, IsRangeVisible(r), false, false};
    if (item.Visible) {
      // Its first and last character, each on its own.
      if (r.Start.Pos.Offset + 1 < ParLength(r.Start.Pos.Par)) {
        TTextRange first{r.Start, r.Start};
        ++first.End.Pos.Offset;
        item.CutAtTop = !IsRangeVisible(first);
      }
      if (r.End.Pos.Offset > 0) {
        TTextRange last{r.End, r.End};
        --last.Start.Pos.Offset;
        item.CutAtBottom = !IsRangeVisible(last);
      }
    }
    if (!item.Visible || item.CutAtTop || item.CutAtBottom) {
      // The range's start may carry no line or page of its own yet: find them.
      TLinePos start = r.Start;
      MakeVisible(start, 0);
      Caret = start;
      UpdateCaretCoords();
      item.Top = CaretY;
    }
    items.push_back(item);
  }
  Caret = saved;
  UpdateCaretCoords();
  // A shape is found on its page: every page is laid out first.
  if (objects) FormatAllPages();
  for (const auto& [shape, rect] : SelectedShapeRects(*this)) {
    const bool visible = Meets(rect, view);
    items.push_back({-1, rect, visible, visible && rect.top < view.top, visible && rect.bottom > view.bottom, rect.top});
  }
  const auto finish = [this] {
    SetFlag(dsRepaintDue, false);
    Paint(0, nullptr);
  };
  // An item in sight runs on below the window: the view moves most of a window down first.
  if (std::any_of(items.begin(), items.end(), [](const TItem& item) { return item.Visible && item.CutAtBottom; })) {
    const int32_t before = ScrollY;
    ScrollToY(ScrollY + PercentOf(view.Height(), 90));
    if (ScrollY != before) return finish();
  }
  // The nearest item out of sight below the window, else the nearest anywhere; with every item
  // in sight, the topmost one that is partly cut off.
  const TItem* target = nullptr;
  for (const TItem& item : items)
    if (!item.Visible && item.Top >= view.bottom && (!target || item.Top < target->Top)) target = &item;
  const auto distance = [&view](const TItem& item) {
    return item.Top < view.top ? view.top - item.Top : std::max(0, item.Top - view.bottom);
  };
  for (const TItem& item : items)
    if (!item.Visible && (!target || distance(item) < distance(*target))) target = &item;
  if (!target)
    for (const TItem& item : items)
      if (item.Visible && (item.CutAtTop || item.CutAtBottom) && (!target || item.Top < target->Top)) target = &item;
  if (target && target->Range < 0) {
    ScrollToRect(target->Rect, 0, false);
  } else if (target) {
    TLinePos start = Selection->Ranges(target->Range)->Start;
    MakeVisible(start, 0);
    Caret = start;
    UpdateCaretCoords();
    EnsureCaretVisible(0);
    Caret = saved;
    UpdateCaretCoords();
  }
  finish();
}

bool TDoc::NoSelectedItemVisible() {
  if (IsFragmentEmpty(Selection)) return true;
  for (int32_t i = 0; i < Selection->Count(); ++i)
    if (!IsTextRangeEmpty(*Selection->Ranges(i)) && IsRangeVisible(*Selection->Ranges(i))) return false;
  return true;
}

void TDoc::RepaintSelectionChange(const TCompoundFragment* ranges) {
  if (!ranges) {
    Paint(0, nullptr);
    return;
  }
  if (IsFragmentEmpty(ranges)) return;
  TCompoundFragment* copy = CloneFragment(*ranges);
  Paint(0, copy);
  ReleaseFragment(copy);
}

void TDoc::RepaintSelectionDifference(const TTextRange& r) {
  if (IsTextRangeEmpty(r)) return;
  TCompoundFragment* f = AcquireFragmentWithRange(r);
  Paint(0, f);
  ReleaseFragment(f);
}

// ----- Headers and footers ------------------------------------------------------------------------

void TDoc::ScrollHeaderFooterIntoView() {
  if (!ActiveHeaderFooter || !Form || !Pages || HeaderFooterPage >= Pages->Count) return;
  TPage& page = *Pages->Get<TPage>(HeaderFooterPage);
  TBox* box = HeaderFooterBoxOf(page, Caret.Pos.Par);
  if (!box) box = page.HeaderBox ? page.HeaderBox : page.FooterBox;
  if (!box) return;
  const TPoint o = box->ToDocCoords(0, 0);
  const int32_t grow = std::min(Form->ClientHeight() / 8, 50);
  TRect r{ScrollX + 15, o.y - grow, ScrollX + 15, o.y + box->PixelBounds.Height() + grow};
  ScrollToRect(r, 0, false);
}

int32_t TDoc::HeaderFooterTextBottom() {
  if (!ActiveHeaderFooter || !Pages || HeaderFooterPage >= Pages->Count) return 0;
  TPage& page = *Pages->Get<TPage>(HeaderFooterPage);
  int32_t first = 0, last = 0;
  if (!page.HeaderBox || !ContainerParRange(ActiveHeaderFooter, first, last) || !HeaderFooterBoxOf(page, first) ||
      HeaderFooterBoxOf(page, first) != page.HeaderBox)
    return 0;
  TLine* line = page.HeaderBox->FindLastLine(kAllAreas);
  if (!line || !line->Box) return 0;
  const TBox& box = *line->Box;
  return box.OffsetToAncestorTwips(box.Insets.left, box.Insets.top + line->Top + line->Height, &page).y;
}
