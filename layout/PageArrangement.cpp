// Page arrangement: where the laid-out pages stand in the document view (one column, several
// pages side by side, a two-page spread, or the continuous strip of the draft views), the scroll
// extents and scroll bars that follow, the visibility queries over the rows of pages, and the
// view state around them (largest page settings, draft text width, resetting the layout).
#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Option bits of the general settings.
constexpr uint32_t kOnCentredPrintLayout = 1u << 6;  // FlagsDOn
constexpr uint32_t kOnTitlePageAlone = 1u << 8;      // FlagsDOn: the two-page zoom shows page 1 alone
constexpr uint32_t kOffOneColumn = 1u << 1;          // FlagsDOff: one column of pages
// The spotlight setting's bit that keeps the spotlight in the middle of the window.
constexpr int32_t kSpotlightCentred = 0x40;
// While white space is hidden: the gap between rows and the gap before the first and after the
// last row (pixels, not scaled), and the room kept above and below a page's text (twips).
constexpr int32_t kHiddenRowGap = 2;
constexpr int32_t kHiddenEdgeGap = 5;
constexpr int32_t kHiddenTextRoom = 100;
// The draft strip is this much wider than its text (twips).
constexpr int32_t kDraftExtraWidth = 720;
// A page with no lines while white space is hidden: it takes less than no room.
constexpr int32_t kEmptyHiddenPage = -2;

bool WhiteSpaceHidden(const TDoc& doc) {
  return doc.ViewKind == 0 && !doc.PreviewMode && (ViewOptions.Flags & kViewWhiteSpaceHidden);
}

// A document of one page under the two-page zoom (the print preview's own): there is no spread
// to show, and the page stands alone in the middle.
bool LonePageOfTwo(const TDoc& doc) {
  return doc.ViewKind == 0 && doc.FitMode == 4 && doc.FormattingComplete && doc.Pages && doc.Pages->Count == 1;
}

// 1 when the two-page zoom shows the title page alone on the right of the first row.
int32_t SpreadOffset(const TDoc& doc) {
  return doc.ViewKind == 0 && doc.FitMode == 4 && (GeneralOptions.FlagsDOn & kOnTitlePageAlone) && !LonePageOfTwo(doc)
             ? 1
             : 0;
}

// Moves the page's shapes up by delta twips.
void MoveShapesUp(TPage& page, int32_t delta) {
  if (!page.Shapes || delta == 0) return;
  for (int32_t i = 0; i < page.Shapes->Count; ++i) {
    TShape* shape = page.Shapes->Get<TShape>(i);
    shape->Current.top -= delta;
    shape->Current.bottom -= delta;
  }
}

void RemoveBox(TPage& page, TBox*& box) {
  if (!box) return;
  int32_t index = page.IndexOf(box);
  if (index >= 0) {
    page.Delete(index);
    box->Release();
  }
  box = nullptr;
}

// The height in twips a page takes in the arrangement and the part cut from its top (top); the
// page's pixel geometry is computed again when stale.
int32_t MeasurePage(TDoc& doc, TPage& page, bool lastOfComplete, bool stale, int32_t& top) {
  top = 0;
  const bool hidden = WhiteSpaceHidden(doc);
  if (hidden) {
    // Headers and footers are not shown, nor the shapes of their story.
    RemoveBox(page, page.HeaderBox);
    RemoveBox(page, page.FooterBox);
    if (page.Shapes)
      for (int32_t i = page.Shapes->Count - 1; i >= 0; --i)
        if (page.Shapes->Get<TShape>(i)->Layer == 3) page.Shapes->Delete(i);
  }
  if (stale) page.ComputePixelGeometry();
  const int32_t pageHeight = page.Bounds.Height();
  if (doc.ViewKind == 0) {
    if (!hidden) return pageHeight;
    if (page.Count == 0 || !page.FindFirstLine(kAllAreas)) {
      if (page.Shapes) page.Shapes->Clear();
      return kEmptyHiddenPage;
    }
    const TBox* first = page.Child(0);
    const TBox* last = page.Child(page.Count - 1);
    top = std::max(0, first->Bounds.top + first->Insets.top - kHiddenTextRoom);
    int32_t h = std::min(pageHeight, last->Bounds.bottom - last->Insets.bottom + kHiddenTextRoom) - top;
    if (lastOfComplete) h = std::max(h, pageHeight - top);
    return h;
  }
  if (page.Count == 0) return 0;
  const TBox* first = page.Child(0);
  const TBox* last = page.Child(page.Count - 1);
  top = first->Bounds.top + first->Insets.top;
  int32_t h = last->Bounds.bottom - last->Insets.bottom - top;
  // Shapes already moved up by the last arrangement count from the page's own top.
  if (page.Shapes)
    for (int32_t i = 0; i < page.Shapes->Count; ++i)
      h = std::max(h, page.Shapes->Get<TShape>(i)->Current.bottom + page.HiddenTop - top);
  return h;
}

// The row holding view y: the last row whose top is at or above it; 0 above the first row or
// without rows.
int32_t RowAt(const TDoc& doc, int32_t y) {
  if (doc.LastRow < 0) return 0;
  auto begin = doc.RowTops.begin(), end = begin + doc.LastRow + 1;
  auto it = std::upper_bound(begin, end, y);
  return it == begin ? 0 : static_cast<int32_t>(it - begin) - 1;
}

}  // namespace

// ----- Arranging ------------------------------------------------------------------------------

void TDoc::ArrangePages() {
  if (!Form) return;
  TDocFormBase& form = *Form;
  if (!form.SettingUp) form.ArrangeControls(form.ClientRect());
  const int32_t cw = form.ClientWidth(), ch = form.ClientHeight();
  UpdateSectionRanges();
  UpdateMaxPageSettings();
  const int32_t oldWidth = ExtentX, oldHeight = ExtentY;
  const bool pageView = ViewKind == 0;
  const bool hidden = WhiteSpaceHidden(*this);
  const bool complete = FormattingComplete != 0;
  const int32_t gap = ScreenSize(ssPageGap);
  const int32_t pageCount = Pages ? Pages->Count : 0;
  const int32_t maxWidth = MaxPageSettings[mpPageWidthZoomed];
  // Pages that kept their boxes since the last arrangement at the same scale keep their pixels;
  // pages cut to their text are measured afresh every time.
  const int64_t key = (int64_t(TwipsToPixelsX(1440000)) << 32) ^ (int64_t(TwipsToPixelsY(1440000)) << 4) ^
                      (int64_t(ViewKind) << 2) ^ (PreviewMode ? 2 : 0);
  if (key != GeometryKey || !pageView || hidden) GeometryStaleFrom = 0;
  GeometryKey = key;
  struct TArranging {
    TDoc& Doc;
    ~TArranging() { Doc.Arranging = 0; }
  } arranging{*this};
  Arranging = 1;

  PagesPerRow = 1;
  if (pageView) {
    if (FitMode == 4)
      PagesPerRow = LonePageOfTwo(*this) ? 1 : 2;
    else if (!(GeneralOptions.FlagsDOff & kOffOneColumn) && (FitMode < 1 || FitMode > 3))
      PagesPerRow = std::max(1, std::min(pageCount, (cw - gap) / std::max(1, maxWidth + gap)));
  }
  const int32_t spread = SpreadOffset(*this);
  const int32_t lastSlot = complete ? pageCount - 1 + spread : INT32_MAX;

  const int32_t draftGap = pageView ? 0 : GetDraftGap();
  const int32_t stripWidth = pageView ? 0 : TwipsToPixelsX(GetDraftTextWidth() + kDraftExtraWidth);
  const int32_t width = pageView ? (maxWidth + gap) * PagesPerRow + gap : stripWidth + 2 * draftGap;
  const int32_t scrollWidth = std::max(cw, width);

  // Room above the first row and below the last, so that the caret's preferred place can be
  // reached at either end.
  int32_t above = 0, below = 0;
  if (Spotlight && (ViewOptions.Spotlight & kSpotlightCentred)) {
    above = below = ch / 2;
  } else {
    switch (GetPreferredCursorPosition()) {
      case 0:
        above = pageView ? 0 : ch / 10;
        below = 9 * (ch / 10);
        break;
      case 1:
        above = below = ch / 2;
        break;
      case 2:
        above = 9 * (ch / 10);
        below = pageView ? 0 : ch / 10;
        break;
      default:
        break;
    }
  }
  const int32_t rowGap = !pageView ? 0 : hidden ? kHiddenRowGap : gap;
  const int32_t firstGap = !pageView ? (IsTablePar(0) ? 2 * gap : gap) : hidden ? kHiddenEdgeGap : gap;
  const bool centredDraft = ViewKind == 2 || (ViewOptions.Flags & kViewCentredDraft) || CentreDraftStrip;
  const int32_t rowStart = pageView
                               ? ((GeneralOptions.FlagsDOn & kOnCentredPrintLayout)
                                      ? (scrollWidth - PagesPerRow * maxWidth - (PagesPerRow - 1) * gap) / 2
                                      : gap)
                               : draftGap + (centredDraft ? (scrollWidth - 2 * draftGap - stripWidth) / 2 : 0);

  // The slots beyond the laid-out pages take the size of the last page, or of the one before it
  // when the last one is empty; without pages, the first section's page.
  int32_t placeholderHeight = 0, placeholderWidth = 0;
  if (pageCount == 0 && Sections && Sections->Count > 0) {
    placeholderHeight = Sections->Get<TSection>(0)->Page.Height;
    placeholderWidth = TwipsToPixelsX(Sections->Get<TSection>(0)->Page.Width);
  }
  int32_t heights[2] = {0, 0};  // of the last two real pages, twips
  int32_t widths[2] = {0, 0};

  LastRow = -1;
  LastPlaceholder = -1;
  int32_t row = -1, x = 0, y = above, rowHeight = 0, scrollHeight = above;
  for (int32_t k = 0; k <= lastSlot; ++k) {
    const int32_t i = k - spread;
    TPage* page = i >= 0 && i < pageCount ? Pages->Get<TPage>(i) : nullptr;
    const bool placeholder = i >= pageCount;
    int32_t top = 0, h = 0;
    if (page) {
      h = MeasurePage(*this, *page, complete && i == pageCount - 1, i >= GeometryStaleFrom, top);
      heights[0] = heights[1];
      widths[0] = widths[1];
      heights[1] = h;
      widths[1] = page->PixelBounds.Width();
      if (i == pageCount - 1 && pageCount > 0) {
        const bool empty = !page->FindFirstLine(kAllAreas) && pageCount > 1;
        placeholderHeight = empty ? heights[0] : heights[1];
        placeholderWidth = empty ? widths[0] : widths[1];
      }
    } else if (placeholder) {
      h = placeholderHeight;
    }
    int32_t pixels = h;
    if (h > 0) {
      pixels = TwipsToPixelsY(h);
      // Consecutive strips touch without doubling the line between them.
      if (!pageView) --pixels;
    }
    if (page) {
      if (top != page->HiddenTop) {
        MoveShapesUp(*page, top - page->HiddenTop);
        page->HiddenTop = top;
      }
      if (top != 0) {
        const int32_t shift = TwipsToPixelsY(top);
        for (int32_t c = 0; c < page->Count; ++c) {
          page->Child(c)->PixelBounds.top -= shift;
          page->Child(c)->PixelBounds.bottom -= shift;
        }
      }
    }

    const int32_t r = k / PagesPerRow;
    int32_t rowY = y, newRowHeight = std::max(rowHeight, pixels);
    if (r != row) {
      rowY = row < 0 ? above + firstGap : y + rowHeight + rowGap;
      newRowHeight = pixels;
    }
    if (placeholder && !complete) {
      // While pagination goes on, the slots beyond it only keep the old extent from shrinking;
      // slots that take no room could never fill it.
      if (r >= 2 && rowY + newRowHeight + gap > oldHeight) break;
      if (r != row && pixels + rowGap <= 0) break;
    }
    if (r != row) {
      row = r;
      x = rowStart;
      y = rowY;
      ++LastRow;
      if (static_cast<int32_t>(RowTops.size()) <= LastRow) RowTops.resize(std::max<size_t>(16, RowTops.size() * 2));
      RowTops[static_cast<size_t>(LastRow)] = y;
    }
    rowHeight = newRowHeight;

    if (i >= 0) {
      const int32_t pageWidth = page ? page->PixelBounds.Width() : placeholderWidth;
      int32_t left = x;
      if (pageView && PagesPerRow == 1 && pageWidth < cw - form.VertBarWidth() &&
          (pageWidth < maxWidth || LonePageOfTwo(*this)))
        left = (cw - form.VertBarWidth() - pageWidth) / 2;
      const TRect rect{left, y, left + pageWidth, y + pixels};
      if (page) {
        page->PixelBounds = rect;
      } else {
        if (static_cast<int32_t>(PlaceholderRects.size()) <= i) PlaceholderRects.resize(static_cast<size_t>(i) + 1);
        PlaceholderRects[static_cast<size_t>(i)] = rect;
        LastPlaceholder = i;
      }
    }
    x += maxWidth + gap;
    scrollHeight = y + rowHeight;
  }

  GeometryStaleFrom = pageCount;
  scrollHeight += (hidden ? kHiddenEdgeGap : gap) + below;
  ExtentX = std::max(scrollWidth, cw);
  ExtentY = std::max(scrollHeight, ch);
  if (!complete) ExtentY = std::max(ExtentY, oldHeight);

  if (!SuspendScrollUpdates) {
    const TPoint p{std::min(ScrollX, ExtentX - cw), std::min(ScrollY, ExtentY - ch)};
    if (p.x != ScrollX || p.y != ScrollY) {
      TFlagScope quiet(*this, dsScrollWithoutPaint);
      ScrollTo(p);
    }
    form.BeginScrollBarUpdate();
    form.SetScrollBar(sbHorizontal, ExtentX, cw * 9 / 10);
    // The whole-page and two-page zooms step a page at a time.
    const int32_t verticalPage =
        pageView && (FitMode == 3 || FitMode == 4) ? MaxPageSettings[mpPageHeightZoomed] + gap : ch * 9 / 10;
    form.SetScrollBar(sbVertical, ExtentY, verticalPage);
    form.EndScrollBarUpdate();
  }
  if (form.CaretShown) {
    UpdateCaretCoords();
    if (form.Focused()) form.UpdateCaret();
  }
  if (form.SettingUp && ExtentX != oldWidth) WindowNeedsArranging = 1;
}

TRect TDoc::GetPageRect(int32_t page) {
  if (page >= 0 && Pages && page < Pages->Count) return Pages->Get<TPage>(page)->PixelBounds;
  if (page < 0 || LastPlaceholder < 0) return TRect{};
  return PlaceholderRects[static_cast<size_t>(std::min(page, LastPlaceholder))];
}

TRect TDoc::GetViewRect() {
  // The part the text shows in: what stands under the scroll bars is out of view.
  const TRect area = Form ? Form->TextRect : TRect{};
  return TRect{ScrollX, ScrollY, ScrollX + area.Width(), ScrollY + area.Height()};
}

// ----- Visible pages --------------------------------------------------------------------------

int32_t TDoc::FirstVisiblePage() { return std::max(0, RowAt(*this, ScrollY) * PagesPerRow - SpreadOffset(*this)); }

int32_t TDoc::LastVisiblePage() {
  int32_t r = RowAt(*this, ScrollY);
  if (LastRow >= 0) {
    // The last row that starts above the window's bottom edge.
    const int32_t bottom = ScrollY + (Form ? Form->ClientHeight() : 0);
    auto begin = RowTops.begin(), end = begin + LastRow + 1;
    r = std::max(r, static_cast<int32_t>(std::lower_bound(begin, end, bottom) - begin) - 1);
  }
  int32_t last = (r + 1) * PagesPerRow - 1;
  if (SpreadOffset(*this) && last >= 1) --last;
  return last;
}

int32_t TDoc::MostVisiblePage() {
  const int32_t first = FirstVisiblePage(), last = LastVisiblePage();
  const int32_t y = ScrollY, bottom = ScrollY + (Form ? Form->ClientHeight() : 0);
  int32_t best = first;
  int64_t bestDistance = INT64_MAX;
  for (int32_t i = first; i <= last; ++i) {
    const TRect r = GetPageRect(i);
    const int64_t distance = std::abs(int64_t{r.top} - y) + std::abs(int64_t{r.bottom} - bottom);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    if (r.top <= y && r.bottom >= bottom) break;  // it fills the window
  }
  return best;
}

// ----- View state -------------------------------------------------------------------------------

void TDoc::SetZoomMode(uint8_t mode) {
  const uint8_t oldMode = FitMode;
  FitMode = mode;
  const int32_t zoom = ComputeFitZoom();
  if (zoom == Zoom && mode == oldMode) return;
  SetZoom(zoom);
}

void TDoc::UpdateMaxPageSettings() {
  int32_t* m = MaxPageSettings;
  std::fill(m, m + 8, 0);
  if (!Sections) return;
  const int32_t res = ScreenPixelsPerInch();
  for (int32_t i = Sections->Count - 1; i >= 0; --i) {
    // A continuous section shares the page of the section before it.
    if (i > 0 && Sections->Get<TSection>(i - 1)->BreakKind == 0) continue;
    const TPageParams& p = Sections->Get<TSection>(i)->Page;
    const int32_t values[8] = {p.Width,
                               p.Width - p.MarginLeft - p.MarginRight,
                               p.Height,
                               MulDiv(p.Width, res, 1440),
                               MulDiv(p.Height, res, 1440),
                               TwipsToPixelsX(p.Width),
                               TwipsToPixelsY(p.Height),
                               p.TextWidth};
    for (int k = 0; k < 8; ++k) m[k] = std::max(m[k], values[k]);
  }
}

TDoc::TPageMargins TDoc::GetPageMargins(const TPageParams& page, int32_t pageIndex) {
  TPageMargins out;
  out.Left = page.MarginLeft;
  out.Right = page.MarginRight;
  if (page.MirrorMargins && (pageIndex & 1)) std::swap(out.Left, out.Right);
  out.LeftPixels = TwipsToPixelsX(out.Left);
  out.RightPixels = TwipsToPixelsX(out.Right);
  return out;
}

int32_t TDoc::ContentWidth() {
  if (ViewKind == 0) {
    UpdateMaxPageSettings();
    return MaxPageSettings[mpPageWidthZoomed] + 2 * ScreenSize(ssPageGap);
  }
  const int32_t text = GetDraftTextWidth();
  if (ViewKind == 2 && text <= GetWindowTextWidth()) return 0;
  return TwipsToPixelsX(text + kDraftExtraWidth) + 2 * GetDraftGap();
}

int32_t TDoc::GetDraftGap() {
  return std::max(0, ScaleByGuiFont(GuiFontHeight() / 2 + 24) - TwipsToPixelsX(360));
}

int32_t TDoc::GetWindowTextWidth() {
  const int32_t cw = Form ? Form->ClientWidth() : 0;
  return MulDiv(cw - 2 * GetDraftGap(), 1440, std::max(1, PixelsPerInchX)) - kDraftExtraWidth;
}

int32_t TDoc::GetDraftTextWidth() {
  if (DraftWidthValid) return DraftTextWidth[0];
  int32_t width = 0;
  if (ViewKind == 2) {
    width = GetWindowTextWidth();
  } else if (Sections) {
    for (int32_t i = 0; i < Sections->Count; ++i) width = std::max(width, Sections->Get<TSection>(i)->Page.TextWidth);
  }
  if (HasTables()) {
    // Every table fits, however far its rows reach left of the margin.
    std::vector<TTableRow*> rows;
    for (int32_t p = 0; p < ParCount(); ++p) {
      if (!IsTablePar(p)) continue;
      TTextRange range{};
      GetTableRows(p, range, &rows);
      int32_t left = INT32_MAX, right = INT32_MIN;
      for (const TTableRow* row : rows) {
        const TRowFormat& f = row->Format;
        left = std::min(left, f.LeftEdge);
        if (f.CellCount > 0 && f.Cells[f.CellCount - 1].RightEdge != kNotPlaced)
          right = std::max(right, f.Cells[f.CellCount - 1].RightEdge);
      }
      if (right != INT32_MIN && left != INT32_MAX) width = std::max(width, right - std::min(left, 0));
      p = std::max(p, range.End.Pos.Par);
    }
  }
  for (int32_t i = 0; Graphics && i < Graphics->Count; ++i) {
    const TShape* shape = Graphics->Get<TShape>(i);
    if (!shape->IsFloating() || shape->IsDeleted() || shape->IsHorizontalRule()) continue;
    width = std::max(width, shape->Props.HasRect() ? shape->Props.Rect.right - shape->Props.Rect.left
                                                   : shape->ScaledWidth());
  }
  // A window narrower than its gaps still leaves the text a width to break lines at.
  width = std::max(width, 1);
  if (width != DraftTextWidth[0]) {
    DraftTextWidth[0] = DraftTextWidth[1] = width;
    DraftWidthChanged = 1;
  }
  DraftWidthValid = 1;
  return width;
}

int32_t TDoc::GetPreferredCursorPosition() {
  if (PreviewMode || !IsDocumentOpen(this)) return 3;
  return std::clamp(EditOptions.PrefCurPos, 0, 3);
}

TLine* TDoc::GetLine(int32_t par, int32_t j) {
  if (par < 0 || par >= ParCount() || j < 0 || j >= Par(par)->LineCount()) return nullptr;
  return Par(par)->GetLine(j);
}

void TDoc::ShowParEnd(int32_t par) {
  if (par < 0 || par >= ParCount()) return;
  TLinePos pos{};
  SetPosAtParEnd(par, pos.Pos);
  MakeVisible(pos, 0);
}

// ----- Freeing the layout -----------------------------------------------------------------------

void TDoc::ResetLayout() {
  RecalcPageMetrics();
  UpdateMaxPageSettings();
  // The sections' text widths may have changed with them.
  DraftWidthValid = 0;
  FreePages();
}

void TDoc::DiscardLayout() {
  // Used when something has gone wrong: whatever fails here is left as it is.
  try {
    FreePages();
    for (int32_t i = 0; i < ParCount(); ++i) Par(i)->ClearLines(0, 0);
  } catch (...) {
  }
}
