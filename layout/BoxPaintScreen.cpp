// The layers of a page only the window shows: margin shading, text boundaries, the labels of an
// edited header or footer, the handles of the table under the mouse with the guide of a drag on
// it, and the anchor marker of the selected shapes.
#include <algorithm>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "layout/BoxPaintInternal.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "layout/StandIns.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"

using namespace boxpaint;

namespace {

// Draws editing aids over a page whose top-left corner lies at (x, y) on the target. Most painters
// turn page-relative boxes and margins into rectangles there and hand them to Fill, DottedH or
// DottedV; the labels are text and the anchor marker inverts pixels. PaintTableHandles finds the
// table first, then runs the insertion marker and the drag guide with the same contrast colour.
// The drag guide ignores (x, y) and places itself from the form's text rectangle and the scroll
// position. PaintAnchorMarker depends on TPage::GetAnchorMarkerRect, which leaves its result in
// the document's AnchorMarkerRect just before it is read.
bool WhiteSpaceHidden(const TDoc& doc) {
  return doc.ViewKind == 0 && !doc.PreviewMode && (ViewOptions.Flags & kViewWhiteSpaceHidden);
}

TColor Palette(int role) { return static_cast<TColor>(GetPaletteColor(role)); }

// The text band of a page between header and footer, in page pixels.
void TextBand(TPage& page, int32_t& top, int32_t& bottom) {
  TDoc& doc = *page.Doc;
  const TPageParams* pp = page.Section ? &page.Section->Page : nullptr;
  // A laid-out header or footer box sets the limit with its inner edge, so one that outgrows its
  // margin narrows the band. Without a box the section's margin counts, and without a section the
  // band is the whole page height.
  top = page.HeaderBox ? page.HeaderBox->PixelBounds.bottom : doc.TwipsToPixelsY(pp ? pp->MarginTop : 0);
  bottom = page.FooterBox ? page.FooterBox->PixelBounds.top
                          : page.PixelBounds.Height() - doc.TwipsToPixelsY(pp ? pp->MarginBottom : 0);
}

TDoc::TPageMargins Margins(TPage& page) {
  TDoc& doc = *page.Doc;
  TPageParams params{};
  if (page.Section) params = page.Section->Page;
  return page.Section ? doc.GetPageMargins(params, page.PageIndex) : TDoc::TPageMargins{};
}

// Each channel moved by 4: up when it is dark, else down.
TColor CornerShade(TColor color) {
  // White stays white. Bits above the three channels are ignored by this test and dropped from a
  // shaded result.
  if ((color & 0xFFFFFF) == 0xFFFFFF) return color;
  TColor out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int32_t c = static_cast<int32_t>((color >> shift) & 0xFF);
    // The switch at 0x40 keeps a channel inside 0..0xFF: 0x00 becomes 0x04, 0x3F becomes 0x43,
    // 0x40 becomes 0x3C and 0xFF becomes 0xFB.
    c = c < 0x40 ? c + 4 : c - 4;
    out |= static_cast<TColor>(c) << shift;
  }
  return out;
}

// The label font: the interface face at 8 points, 7 below 51 % zoom.
void SetLabelFont(TDoc& doc, TCanvas& dc) {
  const int32_t points = doc.Zoom < 51 ? MulDiv(8, 85, 100) : 8;
  const int32_t ppi = ScreenPixelsPerInch();
  // Starts from a blank font so that no attribute of the one selected before leaks into the
  // labels. The canvas is left changed, so the caller brackets this with SaveState and
  // RestoreState.
  dc.Font = TLogFont{};
  dc.Font.FaceName = InterfaceMetrics().InterfaceFont.Face;
  // A negative height asks for the character height rather than the cell height: 8 points at 96
  // pixels per inch give -11.
  dc.Font.Height = -MulDiv(points, ppi, 72);
  dc.Font.Weight = 400;
  dc.BkMode = bkTransparent;
  dc.FontColor = Palette(0);
  dc.TextAlign = taLeft | taTop;
}

// The label of the header (pass 0) or footer (pass 1) shown on a page.
WideString HeaderFooterLabel(TPage& page, int pass, bool& sameAsPrevious) {
  TDoc& doc = *page.Doc;
  TSection* section = page.Section;
  WideString label = MsgW(pass == 0 ? SStyleHeader : SStyleFooter);
  sameAsPrevious = false;
  if (!section) return label;
  const TLine* first = page.FindFirstLine(kNoteAndBodyAreas);
  if (section->Page.TitlePage && first && first->Index == 0 && first->Par->GetIndex() == section->FirstPar)
    label = HeaderFooterSlotName(pass == 0 ? hfFirstHeader : hfFirstFooter);
  if (section->Page.FacingPages) {
    // PageIndex counts from 0, so index 0 takes the odd slot and index 1 the even one.
    const bool even = page.PageIndex & 1;
    label = HeaderFooterSlotName(pass == 0 ? (even ? hfEvenHeader : hfOddHeader) : (even ? hfEvenFooter : hfOddFooter));
  }
  if (doc.Sections && doc.Sections->Count > 1)
    label = FormatMsgW(SSection1938, {doc.Sections->IndexOf(section) + 1}) + u" " + label;
  const int32_t par = pass == 0 ? page.HeaderPar : page.FooterPar;
  const TField* container = par > 0 ? doc.ContainerOfPar(par) : nullptr;
  if (container) {
    // Assumes an inherited container until it is found among the section's own ones. With no
    // container at all the flag stays false.
    sameAsPrevious = true;
    for (TField* own : section->HeaderFooter)
      if (own == container) sameAsPrevious = false;
  }
  return label;
}

// The table box of the page whose handles show; nil when none.
TTableBox* HoveredTableOnPage(TPage& page, TDocFormBase& form) {
  TTableBox* hovered = form.HoveredTableBox;
  if (!hovered) return nullptr;
  // A table broken over pages has a box on each of them. The hovered box serves its own page;
  // other pages look for their own piece by TableId, except during a drag, when only the hovered
  // box's page shows handles.
  if (hovered->Page == &page) return hovered;
  if (form.TableDrag.Mode != 0) return nullptr;
  // Walks the box tree with an explicit stack. Children of tables that don't match are pushed too,
  // so a nested table is found as well.
  std::vector<TBox*> stack{&page};
  while (!stack.empty()) {
    TBox* b = stack.back();
    stack.pop_back();
    if (b->Kind == bkTable && static_cast<TTableBox*>(b)->TableId == hovered->TableId) return static_cast<TTableBox*>(b);
    for (int32_t i = 0; i < b->ChildCount(); ++i) stack.push_back(b->Child(i));
  }
  return nullptr;
}

// The strips lie inside r, so the frame never grows past it. The corners are filled twice, which
// is harmless with a solid colour.
void FrameIn(TDoc& doc, TCanvas& dc, const TRect& r, TColor color, int32_t width) {
  Fill(doc, dc, TRect{r.left, r.top, r.right, r.top + width}, color);
  Fill(doc, dc, TRect{r.left, r.bottom - width, r.right, r.bottom}, color);
  Fill(doc, dc, TRect{r.left, r.top, r.left + width, r.bottom}, color);
  Fill(doc, dc, TRect{r.right - width, r.top, r.right, r.bottom}, color);
}

// Three bands of 2f across a mark: handle colour, paper, handle colour.
void HorizontalMark(TDoc& doc, TCanvas& dc, int32_t x1, int32_t x2, int32_t m, TColor c) {
  // The mark is 6f thick and centred on m: with f = 1 and m = 20 the bands cover rows 17-18, 19-20
  // and 21-22.
  const int32_t f = FrameUnit();
  Fill(doc, dc, TRect{x1, m - 3 * f, x2, m - f}, c);
  Fill(doc, dc, TRect{x1, m - f, x2, m + f}, Palette(3));
  Fill(doc, dc, TRect{x1, m + f, x2, m + 3 * f}, c);
}

// The same three bands turned upright and centred on x. Unlike the end x2 of the horizontal mark,
// h is a length.
void VerticalMark(TDoc& doc, TCanvas& dc, int32_t x, int32_t y, int32_t h, TColor c) {
  const int32_t f = FrameUnit();
  Fill(doc, dc, TRect{x - 3 * f, y, x - f, y + h}, c);
  Fill(doc, dc, TRect{x - f, y, x + f, y + h}, Palette(3));
  Fill(doc, dc, TRect{x + f, y, x + 3 * f, y + h}, c);
}

void PaintTableDragGuide(TPage& page, TCanvas& dc, TDocFormBase& form, TColor c) {
  const TDocFormBase::TTableDrag& drag = form.TableDrag;
  if (drag.Mode == 0 || !form.HoveredTableBox || form.HoveredTableBox->Page != &page) return;
  TDoc& doc = *page.Doc;
  const int32_t f = FrameUnit(), u = ScreenSize(ssTableHandleUnit);
  const int depth = dc.SaveState();
  // The guide and its marks may reach beyond the area being painted, so both clips are opened: the
  // canvas's here, the service bitmap's by the scope object, which must live until the last fill.
  dc.SetClipRegion(nullptr);
  TServiceClipScope serviceClip(doc, dc, nullptr);
  // The guide is kept in document coordinates. With a text rectangle starting at 20 and a scroll
  // of 100, a guide edge at 150 lands at 70.
  const int32_t dx = form.TextRect.left - doc.ScrollX, dy = form.TextRect.top - doc.ScrollY;
  const TRect g{drag.Guide.left + dx, drag.Guide.top + dy, drag.Guide.right + dx, drag.Guide.bottom + dy};
  Fill(doc, dc, g, Palette(3));
  FrameIn(doc, dc, g, c, 2 * f);
  // The two bars of a plus sign, each u / 2 long and 2f thick. With u = 16 and f = 1 the level bar
  // covers 4..12 by 7..9 and the upright one 7..9 by 4..12, measured from the guide's corner.
  Fill(doc, dc, TRect{g.left + u / 4, g.top + u / 2 - f, g.left + u / 4 + u / 2, g.top + u / 2 + f}, c);
  Fill(doc, dc, TRect{g.left + u / 2 - f, g.top + u / 4, g.left + u / 2 + f, g.top + u / 4 + u / 2}, c);
  TTableBox& table = *form.HoveredTableBox;
  const int32_t m = (g.top + g.bottom) / 2;
  if (drag.Mode == 1) {
    // Starts on the guide's right frame, 2f wide, so that mark and guide join without a gap.
    const int32_t start = g.right - 2 * f;
    if (!drag.Row) {
      HorizontalMark(doc, dc, start, start + drag.Width, m, c);
    } else {
      // Along the row's cells, broken over each cell that continues a vertical merge.
      const TRowFormat& row = drag.Row->Format;
      // pieceStart is where the open piece begins and markEnd the right end of the last cell seen.
      // For cells ending 100, 200 and 300 pixels from the row's left edge, the middle one a
      // continuation, the marks run from start to g.right + 100 and from g.right + 200 to g.right
      // + 300. Neighbouring continuations leave pieceStart equal to markEnd, so no empty piece is
      // drawn.
      int32_t markEnd = start, pieceStart = start;
      for (int32_t i = 0; i < row.CellCount; ++i) {
        const TTableCell& cell = row.Cells[i];
        const int32_t cellLeft = i == 0 ? row.LeftEdge : row.Cells[i - 1].RightEdge;
        const int32_t cellEnd = g.right + doc.TwipsToPixelsX(cell.RightEdge - row.LeftEdge);
        if (cell.IsContinuation()) {
          if (pieceStart < markEnd) HorizontalMark(doc, dc, pieceStart, g.right + doc.TwipsToPixelsX(cellLeft - row.LeftEdge), m, c);
          pieceStart = cellEnd;
        }
        markEnd = cellEnd;
      }
      if (pieceStart < markEnd) HorizontalMark(doc, dc, pieceStart, markEnd, m, c);
    }
  } else {
    for (int32_t i = table.ChildCount() - 1; i >= 0; --i) {
      TBox* child = table.Child(i);
      if (child->Kind != bkCell || (child->Flags & (bfHidden | bfRowEnd))) continue;
      const TCellBox& cell = static_cast<const TCellBox&>(*child);
      if (!cell.CellRec) continue;
      // A cell takes part if its right edge is the dragged one. The row's left edge belongs to no
      // cell's RightEdge, so the first cell answers for it.
      const bool onEdge = TwipsNearlyEqual(cell.CellRec->RightEdge, drag.Edge) ||
                          (cell.CellIndex == 0 && cell.Row && TwipsNearlyEqual(cell.Row->Format.LeftEdge, drag.Edge));
      if (!onEdge) continue;
      const TPoint at = cell.ToDocCoords(0, 0);
      int32_t top = at.y + dy, h = cell.PixelBounds.Height();
      // Cells of placed row 0 start 2f higher; the height grows by as much, so the bottom stays
      // where it was.
      if (cell.PlacedRow == 0) {
        top -= 2 * f;
        h += 2 * f;
      }
      // The x comes from the guide, not from the cell, so the pieces line up even where the cells'
      // edges differ within the tolerance.
      VerticalMark(doc, dc, g.left + u / 2, top, h, c);
    }
  }
  (void)serviceClip;
  dc.RestoreState(depth);
}

// The insertion marker of the hovered table: a square with a plus sign beside the row or column
// edge where a row or a column would go, and a line along that edge.
void PaintTableMarker(TPage& page, TCanvas& dc, TDocFormBase& form, TTableBox* table, int32_t x, int32_t y, TColor c) {
  const TTableMarker& m = form.HoveredTableMarker;
  // The marker must belong to the table shown on this page, and it gives way to the guide while a
  // drag runs.
  if (!table || m.Kind == 0 || m.TablePar != table->TableId || form.TableDrag.Mode != 0) return;
  TDoc& doc = *page.Doc;
  const int32_t f = FrameUnit();
  // The marker rectangle is in document coordinates; taking off the page's origin and adding (x,
  // y) moves it to the target.
  const int32_t dx = x - page.PixelBounds.left, dy = y - page.PixelBounds.top;
  const TRect r{m.Rect.left + dx, m.Rect.top + dy, m.Rect.right + dx, m.Rect.bottom + dy};
  const int32_t u = r.Width();
  Fill(doc, dc, r, Palette(3));
  FrameIn(doc, dc, r, c, f);
  Fill(doc, dc, TRect{r.left + u / 4, r.top + u / 2 - f, r.left + u / 4 + u / 2, r.top + u / 2 + f}, c);
  Fill(doc, dc, TRect{r.left + u / 2 - f, r.top + u / 4, r.left + u / 2 + f, r.top + u / 4 + u / 2}, c);
  const int32_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  // Kind 1 draws the line rightwards from the square, along a row edge; otherwise it runs down
  // from it, along a column edge.
  if (m.Kind == 1)
    Fill(doc, dc, TRect{r.right, my - f, r.right + m.LineLength, my + f}, c);
  else
    Fill(doc, dc, TRect{mx - f, r.bottom, mx + f, r.bottom + m.LineLength}, c);
}

// The anchor paragraph the marker shows for; -1 for none.
int32_t MarkerAnchorPar(TPage& page) {
  TDoc& doc = *page.Doc;
  // A shape drag overrides the selection: its page shows the drag's anchor paragraph and other
  // pages show none.
  if (doc.Form && doc.Form->ShapeDragPage >= 0)
    return doc.Form->ShapeDragPage == page.PageIndex ? doc.Form->ShapeDragAnchorPar : -1;
  int32_t anchor = -1;
  // The selected shapes must all be on this page and share one anchor paragraph: 5 and 5 give 5, 5
  // and 7 give -1. The list is used without a null test, so the caller checks it first.
  for (int32_t i = 0; i < doc.SelectedObjects->Count; ++i) {
    TShape* shape = doc.SelectedObjects->Get<TShape>(i);
    int32_t par = -1, offset = 0;
    if (!page.Shapes || !page.Shapes->Contains(reinterpret_cast<TListItem>(shape)) || !shape->AnchorPos(par, offset))
      return -1;
    if (i > 0 && par != anchor) return -1;
    anchor = par;
  }
  return anchor;
}

}  // namespace

namespace boxpaint {

void PaintMarginShading(TPage& page, TCanvas& dc, int32_t x, int32_t y) {
  if (MarginShadingColor == -1) return;
  TDoc& doc = *page.Doc;
  const TColor color = static_cast<TColor>(MarginShadingColor);
  const TDoc::TPageMargins m = Margins(page);
  const int32_t w = page.PixelBounds.Width(), h = page.PixelBounds.Height();
  const int32_t xl = x + m.LeftPixels, xr = x + w - m.RightPixels;
  // With these defaults the band is the full page height, which leaves the top and bottom strips
  // and the corners empty and shades just the sides.
  int32_t yt = y, yb = y + h;
  if (!WhiteSpaceHidden(doc) && !doc.ActiveHeaderFooter) {
    TextBand(page, yt, yb);
    yt += y;
    yb += y + 1;
  }
  // Four sides, then four corners, tile the margins without overlap. An 800 by 1000 page at (10,
  // 20) with side margins of 100 and a band of 100..900 has xl = 110, xr = 710, yt = 120 and yb =
  // 921, and the area between them stays unpainted.
  Fill(doc, dc, TRect{xl, y, xr, yt}, color);
  Fill(doc, dc, TRect{xl, yb, xr, y + h}, color);
  Fill(doc, dc, TRect{x, yt, xl, yb}, color);
  Fill(doc, dc, TRect{xr, yt, x + w, yb}, color);
  const TColor corner = CornerShade(color);
  Fill(doc, dc, TRect{x, y, xl, yt}, corner);
  Fill(doc, dc, TRect{xr, y, x + w, yt}, corner);
  Fill(doc, dc, TRect{x, yb, xl, y + h}, corner);
  Fill(doc, dc, TRect{xr, yb, x + w, y + h}, corner);
}

void PaintTextBoundaries(TPage& page, TCanvas& dc, int32_t x, int32_t y) {
  TDoc& doc = *page.Doc;
  if (WhiteSpaceHidden(doc) || doc.ActiveHeaderFooter) return;
  const int32_t f = FrameUnit();
  const int32_t w = page.PixelBounds.Width(), h = page.PixelBounds.Height();
  int32_t top = 0, bottom = 0;
  TextBand(page, top, bottom);
  const TColor color = Palette(4);
  const int pattern = (ViewOptions.Flags & kViewFineBoundaryDots) ? kFineDots : kDots;
  // Each line sits one frame unit outside the text area, so it does not cover the text's outermost
  // pixels.
  DottedH(doc, dc, x, y + top - f, x + w, color, pattern);
  DottedH(doc, dc, x, y + bottom + f, x + w, color, pattern);
  const TDoc::TPageMargins m = Margins(page);
  DottedV(doc, dc, x + m.LeftPixels - f, y, y + h, color, pattern);
  DottedV(doc, dc, x + w - m.RightPixels + f, y, y + h, color, pattern);
}

void PaintHeaderFooterLabels(TPage& page, TCanvas& dc, int32_t x, int32_t y) {
  TDoc& doc = *page.Doc;
  const int32_t f = FrameUnit();
  const int32_t w = page.PixelBounds.Width();
  const bool boundaries = ViewOptions.Flags & kViewTextBoundaries;
  const TDoc::TPageMargins m = Margins(page);
  const int32_t gap = ScreenSize(ssMarkUnit);
  // With text boundaries shown, the labels move in to the text margins; otherwise they start near
  // the page edges.
  const int32_t left = x + gap + (boundaries ? m.LeftPixels : 0);
  const int32_t right = x + w - gap - (boundaries ? m.RightPixels : 0);
  const int depth = dc.SaveState();
  SetLabelFont(doc, dc);
  for (int pass = 0; pass < 2; ++pass) {
    TBox* box = pass == 0 ? page.HeaderBox : page.FooterBox;
    if (!box) continue;
    const int32_t top = y + box->PixelBounds.top, bottom = y + box->PixelBounds.bottom;
    DottedH(doc, dc, x, top - f, x + w, Palette(2));
    DottedH(doc, dc, x, bottom, x + w, Palette(2));
    bool same = false;
    const WideString label = HeaderFooterLabel(page, pass, same);
    const int32_t height = dc.TextHeight(label);
    // The header's label stands above its upper dotted line and the footer's below its lower one,
    // both outside the area being edited.
    const int32_t ty = pass == 0 ? top - 2 * f - height : bottom + 2 * f;
    dc.TextOut(left, ty, label);
    if (same) {
      const WideString text = MsgW(SOpCaptionSameAsPrevious);
      // Text is placed by its left edge, so its width is taken off to end it at the right limit.
      dc.TextOut(right - dc.TextWidth(text), ty, text);
    }
  }
  dc.RestoreState(depth);
}

void PaintTableHandles(TPage& page, TCanvas& dc, int32_t x, int32_t y) {
  TDoc& doc = *page.Doc;
  if (!doc.Form) return;
  TDocFormBase& form = *doc.Form;
  const TColor c = static_cast<TColor>(ContrastToBackground(0x0000FF));
  TTableBox* table = HoveredTableOnPage(page, form);
  if (table) {
    const int32_t f = FrameUnit();
    // The handle rectangles are relative to the table box, so they need the box's place on the
    // page and then the page's place on the target.
    const TPoint at = table->ToPageCoords(0, 0);
    const auto onTarget = [&](const TRect& r) {
      return TRect{r.left + at.x + x, r.top + at.y + y, r.right + at.x + x, r.bottom + at.y + y};
    };
    // For a table broken over pages the move handle goes with the piece that starts it and the
    // resize handle with the piece that ends it.
    if (doc.ViewKind == 0 && (table->Flags & bfTableStart)) {
      const TRect r = onTarget(table->MoveHandleRect);
      Fill(doc, dc, r, Palette(3));
      const int32_t m = (r.top + r.bottom) / 2;
      Fill(doc, dc, TRect{r.left + 2 * f, m, r.right - 2 * f, m + f}, c);
      Fill(doc, dc, TRect{r.left + 3 * f, m - f, r.left + 4 * f, m + 2 * f}, c);
      Fill(doc, dc, TRect{r.right - 4 * f, m - f, r.right - 3 * f, m + 2 * f}, c);
      FrameIn(doc, dc, r, c, f);
    }
    if (table->Flags & bfTableEnd) {
      const TRect r = onTarget(table->ResizeHandleRect);
      Fill(doc, dc, r, Palette(3));
      FrameIn(doc, dc, r, c, f);
    }
  }
  // Called even when no table was found: each makes its own checks, and the guide works from the
  // form's hovered box.
  PaintTableMarker(page, dc, form, table, x, y, c);
  PaintTableDragGuide(page, dc, form, c);
}

void PaintAnchorMarker(TPage& page, TCanvas& dc, int32_t x, int32_t y) {
  // Recomputes the rectangle for this page; the document holds just one, so it must be read before
  // another page's call replaces it.
  if (!page.GetAnchorMarkerRect()) return;
  const TRect& v = page.Doc->AnchorMarkerRect;
  const int32_t ox = x - page.PixelBounds.left, oy = y - page.PixelBounds.top;
  const int32_t L = v.left + ox, T = v.top + oy, R = v.right + ox, B = v.bottom + oy;
  // The figure is w + 12u wide, which is 7w when w is even: a width of 28 gives w = 4 and u = 2,
  // filling it exactly.
  const int32_t w = (R - L) / 7, u = w / 2, x0 = (L + R) / 2 - u;
  const auto inv = [&](int32_t x1, int32_t x2, int32_t y1, int32_t y2) { dc.InvertRect(TRect{x1, y1, x2, y2}); };
  // The pieces may touch but must not overlap, because inverting a pixel twice brings the old one
  // back.
  inv(x0, x0 + w, T, T + u);
  inv(x0 - u, x0, T + u, T + u + w);
  inv(x0 + w, x0 + w + u, T + u, T + u + w);
  inv(x0, x0 + w, T + u + w, B - 3 * u);
  inv(x0 - u, x0 + w + u, B - 3 * u, B);
  // Each row holds its height above the bottom, its gap from the stem and its length, in units of
  // u, and is mirrored to both sides. With w = 4 and u = 2, {2, 1, 2} covers x0 + 6..x0 + 10 and
  // x0 - 6..x0 - 2.
  const int32_t rows[7][3] = {{2, 1, 2}, {3, 1, 3}, {4, 2, 3}, {5, 3, 2}, {6, 4, 2}, {7, 3, 3}, {8, 5, 1}};
  for (const auto& row : rows) {
    const int32_t top = B - row[0] * u, a = w + row[1] * u, b = row[2] * u;
    inv(x0 + a, x0 + a + b, top, top + u);
    inv(x0 + w - a - b, x0 + w - a, top, top + u);
  }
}

}  // namespace boxpaint

bool TPage::GetAnchorMarkerRect() {
  TDoc& doc = *Doc;
  if (!doc.SelectedObjects || doc.SelectedObjects->Count == 0) return false;
  // While a header or footer is edited, just the page it is edited on can show the marker.
  if (doc.ActiveHeaderFooter && doc.HeaderFooterPage != PageIndex) return false;
  const int32_t par = MarkerAnchorPar(*this);
  if (par < 0 || par >= doc.ParCount()) return false;
  const int32_t j = FirstLineOfParOnPage(par);
  // A negative index and 0x7FFFFFFF both count as no line of the paragraph on this page.
  TLine* line = j >= 0 && j < 0x7FFFFFFF ? doc.GetLine(par, j) : nullptr;
  if (!line || !line->Box) return false;
  const int32_t markerW = ScreenSize(ssAnchorMarkerWidth), markerH = ScreenSize(ssAnchorMarkerHeight);
  const bool inTable = line->Box->FindCellBox() != nullptr;
  const TPoint box = line->Box->ToPageCoords(0, 0);
  // Left of the list number when the line shows one.
  int32_t left = doc.ApplyZoom(line->CharOffsetX(0) - line->ListNumberWidth()) - 8 * markerW / 3;
  // In a table the marker may stand out at most a third of its width to the left of the line's
  // box. This must come before box.x is added, while left is still relative to that box.
  if (inTable) left = std::max(left, -(markerW / 3));
  left += box.x;
  int32_t top = doc.TwipsToPixelsY(line->Top) + doc.TwipsToPixelsY(line->GetSpaceBefore()) + box.y +
                line->Box->PixelInsets.top;
  const int32_t minLeft = markerW / 3;
  // The inner max keeps the upper bound from falling below the lower one on a very narrow page,
  // which std::clamp does not allow.
  if (!inTable) left = std::clamp(left, minLeft, std::max(minLeft, PixelBounds.Width() - markerW));
  top = std::clamp(top, 0, std::max(0, PixelBounds.Height() - markerH));
  TRect r{left, top, left + markerW, top + markerH};
  for (int32_t i = Shapes ? Shapes->Count - 1 : -1; i >= 0; --i) {
    TRect s;
    Shapes->Get<TShape>(i)->GetPixelRect(s);
    if (IntersectRects(r, s).IsEmpty()) continue;
    // Moves the marker clear of the shape's left side: with a width of 24, r.left = 100 and s.left
    // = 80 the shift is 68, so it spans 32..56. The lower limit wins near the page edge, where an
    // overlap can remain, and shapes already passed are not tested again.
    const int32_t shift = 2 * markerW + std::max(0, r.left - s.left);
    r.left = std::max(minLeft, r.left - shift);
    r.right = r.left + markerW;
  }
  // The shapes were compared in page pixels, so the move to document coordinates has to wait until
  // here. PaintAnchorMarker takes the page origin off again.
  r.left += PixelBounds.left;
  r.right += PixelBounds.left;
  r.top += PixelBounds.top;
  r.bottom += PixelBounds.top;
  // Written only on success; after a false return the document still holds the previous rectangle.
  doc.AnchorMarkerRect = r;
  return true;
}
