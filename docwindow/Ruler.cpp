// The rulers' display: capturing what they show, laying it out and painting it off-screen.
#include "docwindow/Ruler.h"

#include <algorithm>
#include <cstring>

#include "controls/BlinkFrame.h"
#include "docwindow/DocForm.h"
#include "docwindow/StandIns.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// The full-screen option ("FS_GUI") that keeps the rulers.
constexpr int32_t kFullScreenKeepsRulers = 0x04;

// Carries the 32-bit "differs" marker over explicitly, because narrowing alone need not turn it
// into kUndefined16. Every other value is just cast, so it has to fit 16 bits.
int16_t To16(int32_t v) { return v == kUndefined32 ? kUndefined16 : static_cast<int16_t>(v); }

TColor Palette(int entry) { return static_cast<TColor>(GetPaletteColor(entry)); }

// Whether the caret's line is laid out in the header (1) or footer (2) of its page.
uint8_t HeaderFooterKind(TDoc& d) {
  if (!d.ActiveHeaderFooter || !d.Pages || d.HeaderFooterPage < 0 || d.HeaderFooterPage >= d.Pages->Count) return 0;
  TPage& page = *d.Pages->Get<TPage>(d.HeaderFooterPage);
  TLine* line = d.CaretLine();
  // Climbs from the line's box through its parents until it meets this page's footer or header
  // box. A missing line or a chain that meets neither falls through to 1, the header.
  for (TBox* b = line ? line->Box : nullptr; b; b = b->Parent) {
    if (b == page.FooterBox) return 2;
    if (b == page.HeaderBox) return 1;
  }
  return 1;
}

// The text column the caret's line stands in (0 for a single-column flow).
int32_t CaretColumn(TDoc& d) {
  TLine* line = d.CaretLine();
  TBox* column = line && line->Box ? line->Box->FindColumnBox() : nullptr;
  // A ColumnIndex of 255 counts as no column and gives 0, as does a line without a column box.
  return column && column->ColumnIndex != 255 ? column->ColumnIndex : 0;
}

// The table cell edges of the caret's row, relative to the column's left edge.
void CaptureCells(TDoc& d, int32_t par, TRulerState& s) {
  // The zeroed record would read as edges at position 0, so unused pairs are marked undefined;
  // Render stops at the first such pair.
  for (auto& pair : s.CellEdges) pair[0] = pair[1] = kUndefined32;
  if (!d.IsTablePar(par)) return;
  TTableRow* row = d.GetTableRow(par);
  if (!row) return;
  const TRowFormat& f = row->Format;
  const int32_t count = std::min(f.CellCount, kMaxRulerCells);
  // A cell padding of kNotPlaced means that the cell has none of its own and takes the row's.
  auto pad = [&](int32_t cellPad, int32_t rowPad) { return cellPad == kNotPlaced ? rowPad : cellPad; };
  auto leftEdge = [&](int32_t i) { return f.LeftEdge + (i == 0 ? 0 : f.Cells[i - 1].RightEdge); };
  auto contentLeft = [&](int32_t i) { return leftEdge(i) + pad(f.Cells[i].LeftPadding, f.LeftPadding); };
  auto contentRight = [&](int32_t i) {
    return f.LeftEdge + f.Cells[i].RightEdge - pad(f.Cells[i].RightPadding, f.RightPadding);
  };
  int32_t n = 0;
  // Each pair spans the gap between the contents of two neighbouring cells, so a row of four cells
  // gives three pairs. With LeftEdge 0, a first RightEdge of 2000 and paddings of 100, the pair is
  // 1900 and 2100.
  for (int32_t i = 0; i + 1 < count && n < kMaxRulerCells; ++i, ++n) {
    s.CellEdges[n][0] = contentRight(i);
    s.CellEdges[n][1] = contentLeft(i + 1);
  }
  // On the row end there is no current cell: CellLeft and CellRight stay 0.
  if (s.OnRowEnd) return;
  const int32_t cell = d.GetCellIndex(par);
  if (cell < 0 || cell >= count) return;
  TColumnGeometry g;
  // The column is -1 in header and footer mode, hence the clamp before it is used as an index.
  GetColumnGeometry(s.Columns, s.PageParams, std::max(0, s.Column), g);
  s.CellLeft = contentLeft(cell);
  // CellRight is the distance back from the column's right edge to the cell's content, the form in
  // which LayOut subtracts it. A cell reaching past the column gives 0 instead of a negative
  // distance.
  s.CellRight = std::max(0, g.Width - contentRight(cell));
}

}  // namespace

TRulerMetrics& RulerMetrics() {
  static TRulerMetrics metrics;
  return metrics;
}

// Starts from the unit's row of RulerSteps and coarsens it until labels and ticks have room at
// this zoom and resolution. The labels are thinned first, then the ticks, each by its own test.
TRulerScale ChooseRulerScale(int32_t unit, int32_t zoom, int32_t ppi) {
  const TRulerStep& row = RulerSteps[std::clamp(unit, 0, 4)];
  const TRulerMetrics& m = RulerMetrics();
  // The pixel length of a number of hundredths of the unit, split into divisor parts. The 144000
  // is 1440 twips per inch times 100 percent of zoom.
  auto pixels = [&](int64_t hundredths, int32_t divisor) {
    const int64_t twips = Units100ToTwips(static_cast<int32_t>(hundredths), static_cast<TMeasurementUnit>(unit));
    return Scale64(twips * ppi, zoom, int64_t{144000} * divisor);
  };
  TRulerScale s;
  s.LabelStep = row.MajorStep;
  // LabelSpacing is a 96 DPI value and is scaled here. The limit on LabelStep in the loop below
  // ends the doubling even when the zoom leaves the labels too close.
  const int32_t least = row.LabelSpacing * ppi / 96;
  while (pixels(s.LabelStep, 1) < least && s.LabelStep < 1000000) s.LabelStep *= 2;
  s.Subdivisions = row.Subdivisions;
  // Halves the subdivisions until a tick gap is wide enough, so 8 goes to 4, 2 and 1. A count of 6
  // goes straight to 2, since 3 would have no middle tick. The test uses the undoubled MajorStep.
  while (s.Subdivisions > 1 && pixels(row.MajorStep, s.Subdivisions) < m.MinTickDistance)
    s.Subdivisions = s.Subdivisions == 6 ? 2 : s.Subdivisions / 2;
  return s;
}

// Part 0 straddles the strip's upper edge, parts 1 and 3 stand on its lower edge, and part 2 hangs
// directly below it. With the 96 DPI metrics they span 1 to 9, 13 to 18 and 18 to 22 down the
// ruler. The extra pixel on the right makes the odd width symmetrical about x.
TRect IndentMarkerRect(int32_t part, int32_t x) {
  const TRulerMetrics& m = RulerMetrics();
  const int32_t half = m.MarkerWidth / 2;
  const int32_t bottom = m.StripOffset + m.StripThickness;
  switch (part) {
    case 0: return TRect{x - half, m.StripOffset - m.MarkerHeight / 2, x + half + 1, m.StripOffset + m.MarkerHeight / 2};
    case 2: return TRect{x - half, bottom, x + half + 1, bottom + m.StripOffset - 1};
    default: return TRect{x - half, bottom - m.MarkerHeight / 2 - 1, x + half + 1, bottom};
  }
}

// The anchor offset moves the rectangle left so that the glyph's upright stroke starts exactly at
// x. At 96 DPI, kind 1 at x = 100 covers 97 to 105, and its centred stroke starts at 100. A kind
// outside 0 to 4 is clamped.
TRect TabGlyphRect(int32_t kind, int32_t x) {
  const TRulerMetrics& m = RulerMetrics();
  const int32_t* g = m.TabGlyph[std::clamp(kind, 0, 4)];
  const int32_t bottom = m.StripOffset + m.StripThickness - 2;
  return TRect{x - g[2], bottom - g[1], x - g[2] + g[0], bottom};
}

TRuler::TRuler(TDocForm* owner, bool vertical) : TControl(owner), Vertical(vertical), Doc(owner->Doc), form_(owner) {
  // Clears the padding bytes as well, which the byte comparison in Refresh needs. The zero Zoom
  // marks the record as not valid, so the first Paint captures.
  std::memset(static_cast<void*>(&State), 0, sizeof State);
  SetParent(owner);
  // The hint facility asks only controls that have a hint; the texts come from HintTextAt.
  Hint = u" ";
  Cursor = crArrow;
}

TRuler::~TRuler() = default;

// One static value serves the rulers of all windows, which is why CycleTabSwitch has to repaint
// the other windows too.
uint8_t& TRuler::TabSwitchKind() {
  static uint8_t kind = 0;
  return kind;
}

// Scales the shared metrics in place, so a second call would scale them again. At 144 DPI
// StripOffset goes from 5 to 7 and StripThickness from 13 to 19, giving a thickness of 33.
// LineWidth is left at one pixel.
void TRuler::InitMetrics(int32_t ppi) {
  if (ppi == 96) return;
  TRulerMetrics& m = RulerMetrics();
  auto scale = [&](int32_t& v) { v = v * ppi / 96; };
  for (int32_t* v : {&m.MinTickDistance, &m.StripOffset, &m.ShortTick, &m.MinDefTabDistance, &m.MinorTick, &m.DragBox,
                     &m.StripThickness, &m.GapEdge})
    scale(*v);
  // Widths are rounded up to even numbers so that the two-pixel stroke can stand exactly in the
  // middle. The bar glyph, 4, keeps its width because it is nothing but that stroke.
  for (int k = 0; k < 5; ++k) {
    int32_t* g = m.TabGlyph[k];
    scale(g[1]);
    if (k != 4) {
      scale(g[0]);
      if (g[0] & 1) ++g[0];
    }
  }
  // The anchors are derived anew from the final widths to keep the stroke on the tab position:
  // half the remaining width for centre and decimal, all of it for right. At 144 DPI these are 5
  // and 8.
  for (int k : {1, 3}) m.TabGlyph[k][2] = (m.TabGlyph[k][0] - 2) / 2;
  m.TabGlyph[2][2] = m.TabGlyph[2][0] - 2;
  // Markers do not shrink below their 96 DPI size, and the width is kept odd so that the tip has a
  // middle pixel.
  m.MarkerWidth = std::max(9, 9 * ppi / 96);
  if (!(m.MarkerWidth & 1)) ++m.MarkerWidth;
  m.MarkerHeight = std::max(8, 8 * ppi / 96);
}

// The fallbacks of 96 and 100 keep the result usable while the state is still zeroed. At 96 DPI
// and 150 percent, 720 twips make 72 pixels.
int32_t TRuler::Px(int32_t twips) const {
  return Scale64(int64_t{twips} * (State.Ppi ? State.Ppi : 96), State.Zoom ? State.Zoom : 100, 144000);
}

// The inverse of Px, with the same fallbacks. Since pixels are whole, a value taken through both
// need not come back to the same twips.
int32_t TRuler::Twips(int32_t pixels) const {
  return Scale64(int64_t{pixels} * 144000, 1, int64_t{State.Ppi ? State.Ppi : 96} * (State.Zoom ? State.Zoom : 100));
}

TPoint TRuler::ToForm(TPoint p) const { return TPoint{p.x + Left(), p.y + Top()}; }

void TRuler::Capture(TRulerState& s) {
  TDoc& d = *Doc;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  // Kept at 1 or more because a Zoom of 0 means that the record is not valid.
  s.Zoom = std::max(1, d.Zoom);
  s.Ppi = Vertical ? d.PixelsPerInchY : d.PixelsPerInchX;
  const TParFormat& sel = d.CurrentParFormat;
  s.SelFirst = To16(sel.Get(TParFormat::FirstIndent));
  s.SelLeft = To16(sel.Get(TParFormat::LeftIndent));
  s.SelRight = To16(sel.Get(TParFormat::RightIndent));
  s.SelTabs = To16(sel.Get(TParFormat::TabTable));
  int32_t startPar = d.Caret.Pos.Par;
  // The fallback values come from the paragraph where the first range starts, or from the caret's
  // when nothing is selected. They stand in for the selection's values where those differ between
  // paragraphs.
  if (!IsFragmentEmpty(d.Selection)) startPar = d.Selection->Ranges(0)->Start.Pos.Par;
  startPar = std::clamp(startPar, 0, d.ParCount() - 1);
  const TParFormat& pf = d.Par(startPar)->Format;
  s.ParFirst = To16(pf.Get(TParFormat::FirstIndent));
  s.ParLeft = To16(pf.Get(TParFormat::LeftIndent));
  s.ParRight = To16(pf.Get(TParFormat::RightIndent));
  s.ParTabs = To16(pf.Get(TParFormat::TabTable));
  s.Page = std::max(0, d.CurrentPage());
  s.PageRect = d.GetPageRect(s.Page);
  s.Scroll = Vertical ? d.ScrollY : d.ScrollX;
  s.TextArea = form_->TextRect;
  s.Unit = CurrentMeasurementUnit();
  s.DefaultTab = d.DefaultTabInterval;
  s.PlainText = d.Format == dfTxt;
  s.HideWhiteSpace = (ViewOptions.Flags & 8) != 0;
  s.ViewKind = d.ViewKind;
  s.HeaderFooter = HeaderFooterKind(d);
  s.OnRowEnd = d.SelectionOnRowEnd();
  const int32_t caretPar = std::clamp(d.Caret.Pos.Par, 0, d.ParCount() - 1);
  // In a header or footer the section is looked up by page; in the body, or when no section is
  // found, the caret's page parameters serve.
  TSection* pageSection = s.HeaderFooter ? d.GetSectionOfPage(s.Page) : nullptr;
  if (pageSection)
    s.PageParams = pageSection->Page;
  else
    d.GetCaretPageParams(s.PageParams);
  // Pages with an odd index have their side margins exchanged here, once, so that the layout code
  // need not know about mirroring.
  if (s.PageParams.MirrorMargins && (s.Page & 1)) std::swap(s.PageParams.MarginLeft, s.PageParams.MarginRight);
  // A width that is not set is derived from the page: 12240 less two margins of 1440 gives 9360.
  // Margins wider than the page give 0.
  if (s.PageParams.TextWidth <= 0)
    s.PageParams.TextWidth = std::max(0, s.PageParams.Width - s.PageParams.MarginLeft - s.PageParams.MarginRight);
  if (TSection* section = s.HeaderFooter ? nullptr : d.GetParSection(caretPar)) {
    s.Columns = section->Columns;
  } else {
    s.Columns = TColumnSettings{};
  }
  // The inner maximum keeps the index at 0 when Count is 0, and the outer limit holds the caret's
  // column within the section's count.
  s.Column = s.HeaderFooter ? -1 : std::min(CaretColumn(d), std::max(0, s.Columns.Count - 1));
  // Comes last because it reads the OnRowEnd, Columns, PageParams and Column fields filled above.
  if (!Vertical) CaptureCells(d, caretPar, s);
}

void TRuler::Refresh() {
  if (!Doc || ApplyInProgress || MainWindowFrozen()) return;
  // Nothing while the document's painting is held.
  if (Doc->PaintSuppressed || form_->UpdateLocked()) return;
  TRulerState s;
  // While a drag runs, the record holds its working values and a fresh capture would overwrite
  // them, so only the scroll position is brought up to date.
  if (Mode != 0) {
    s = State;
    s.Scroll = Vertical ? Doc->ScrollY : Doc->ScrollX;
  } else {
    Capture(s);
  }
  // Makes frequent calls cheap: an unchanged record costs a capture and a comparison, but no
  // rendering.
  if (std::memcmp(&s, &State, sizeof s) == 0) return;
  State = s;
  PaintState();
}

void TRuler::LayOut() {
  const TRulerState& s = State;
  const TPageParams& p = s.PageParams;
  TRulerLayout& l = Layout;
  l = TRulerLayout{};
  // The page's edges along the ruler, in ruler pixels.
  const int32_t pageStart = Vertical ? s.PageRect.top - s.Scroll + s.TextArea.top - Top()
                                     : s.PageRect.left - s.Scroll + s.TextArea.left - Left();
  const int32_t pageLength = Vertical ? s.PageRect.Height() : s.PageRect.Width();
  // View kinds other than 0 are laid out without real page margins.
  const bool draft = s.ViewKind != 0;
  if (Vertical) {
    l.PageStart = pageStart;
    l.PageEnd = pageStart + pageLength;
    int32_t top = p.MarginTop, bottom = p.MarginBottom;
    // The strip covers the header area, from the header distance to the top margin. As bottom is
    // measured up from the page's end, a height of 15840 with margin 1440 and distance 720 gives
    // top 720, bottom 14400 and a ColumnWidth of 720.
    if (s.HeaderFooter == 1) {
      top = p.HeaderDistance;
      bottom = p.Height - std::max(p.MarginTop, p.HeaderDistance);
    } else if (s.HeaderFooter == 2) {
      // The footer area starts above whichever is larger, the bottom margin or the footer
      // distance. With 15840, 1440 and 720 it starts at 14400.
      top = std::min(p.Height - p.MarginBottom, p.Height - p.FooterDistance);
      bottom = p.FooterDistance;
    }
    l.TextStart = l.PageStart + Px(top);
    l.TextEnd = l.PageEnd - Px(bottom);
    // With white space hidden there are no margins to show: the page strip is drawn in by 100
    // twips at each end and the text strip fills it. The origin below then follows the new start.
    if (s.HideWhiteSpace && !s.PlainText) {
      l.PageStart = pageStart + Px(100);
      l.PageEnd = l.PageStart + pageLength - Px(200);
      l.TextStart = l.PageStart;
      l.TextEnd = l.PageEnd;
      l.MarginsShown = false;
    }
    l.Origin = l.TextStart;
    l.LabelEnd = l.PageEnd;
    l.ColumnWidth = p.Height - top - bottom;
  } else {
    l.PageStart = pageStart;
    int32_t left = p.MarginLeft, right = p.MarginRight, width = p.Width;
    // A draft has 360 twips on either side in place of the margins, and the width grows by the
    // same 720, so the text strip stays as long as TextWidth.
    if (draft) {
      left = right = 360;
      width = p.TextWidth + 720;
    }
    l.PageEnd = draft ? pageStart + Px(width) : pageStart + pageLength;
    l.TextStart = l.PageStart + Px(left);
    l.TextEnd = l.PageEnd - Px(right);
    // Without several columns, or in a header or footer, the whole text width serves as one column
    // starting at 0.
    TColumnGeometry g{};
    g.Width = p.TextWidth;
    if (s.Column >= 0 && s.Columns.Count > 1) GetColumnGeometry(s.Columns, p, s.Column, g);
    l.Origin = l.TextStart + Px(s.Column >= 0 ? g.Left : 0);
    l.ColumnWidth = g.Width;
    l.LabelEnd = draft ? l.TextStart + Px(p.TextWidth) : l.PageEnd;
    l.MarginsShown = !draft;
  }
  const int32_t grab = RulerMetrics().ShortTick;
  // Leaves a few background pixels between margin and text strip. The limit keeps a margin
  // narrower than that from running off the page strip.
  l.LeftMarginEnd = std::max(l.PageStart, l.TextStart - grab);
  l.RightMarginStart = std::min(l.PageEnd, l.TextEnd + grab);
  // Outside a table CellLeft and CellRight are 0, so positions count from the column's own edges.
  l.IndentOrigin = l.Origin + Px(s.CellLeft);
  l.RightEdge = l.Origin + Px(l.ColumnWidth - s.CellRight);

  const TRulerMetrics& m = RulerMetrics();
  auto strip = [&](int32_t a0, int32_t a1) {
    return Vertical ? TRect{m.StripOffset, a0, m.StripOffset + m.StripThickness, a1}
                    : TRect{a0, m.StripOffset, a1, m.StripOffset + m.StripThickness};
  };
  PageStrip = strip(l.PageStart, l.PageEnd);
  TextStrip = strip(l.TextStart, l.TextEnd);
  LeftMarginStrip = l.MarginsShown ? strip(l.PageStart, l.LeftMarginEnd) : TRect{};
  RightMarginStrip = l.MarginsShown ? strip(l.RightMarginStart, l.PageEnd) : TRect{};
  // A square in the corner, inset by two pixels; the vertical ruler has none and gets an empty
  // rectangle.
  TabSwitchBox = Vertical ? TRect{} : TRect{2, 2, m.Thickness() - 2, m.Thickness() - 2};
}

// Returns -1 when the selected paragraphs have different tab tables; DrawTabsAndIndents then draws
// neither explicit stops nor default marks.
int32_t TRuler::ShownTabTable() const {
  return State.SelTabs == kUndefined16 ? -1 : State.SelTabs;
}

// The layout must run before Render, which reads its positions and strips. The picture is kept
// afterwards, so that a later Paint can copy it without rendering again.
void TRuler::PaintState() {
  if (!Doc || Width() <= 0 || Height() <= 0) return;
  ++PaintCount;
  LayOut();
  if (!picture_) picture_ = std::make_unique<TBitmap>();
  if (picture_->Width() != Width() || picture_->Height() != Height()) picture_->SetSize(Width(), Height());
  Render(picture_->Canvas());
  // Straight onto the window's pixels, so that the document window under it does not paint.
  if (!DrawOnPixels([&](TCanvas& c) {
        // Copies the finished picture and draws the blink frame over it, leaving the picture
        // itself without the frame. If direct drawing is not possible, Invalidate leaves the job
        // to Paint.
        c.CopyRect(ClientRect(), picture_->Canvas(), ClientRect());
        PaintBlinkFrame(c, ClientRect(), bfRulers);
        return ClientRect();
      }))
    Invalidate();
}

void TRuler::Paint(TCanvas& canvas) {
  if (!form_->AcceptsTyping()) return;
  // The flag records that a ruler paint was skipped while painting is held back.
  if (Doc->Flag(dsPaintHeldBack)) {
    Doc->SetFlag(dsRulersPaintLater, true);
    return;
  }
  // Refresh may already have rendered a fitting picture, or may have returned early without one,
  // so the picture is tested a second time before PaintState is called.
  if (State.Zoom == 0 || !picture_ || picture_->Width() != Width() || picture_->Height() != Height()) {
    if (State.Zoom == 0) Refresh();
    if (!picture_ || picture_->Width() != Width() || picture_->Height() != Height()) PaintState();
  }
  if (picture_) canvas.CopyRect(ClientRect(), picture_->Canvas(), ClientRect());
  PaintBlinkFrame(canvas, ClientRect(), bfRulers);
}

// Paints from back to front. Cell markers and column gaps come after the scale and the tabs, so
// they cover whatever lies under them.
void TRuler::Render(TCanvas& c) {
  const TRulerMetrics& m = RulerMetrics();
  const bool pageView = State.ViewKind == 0;
  c.FillRectColor(ClientRect(), Palette(7));
  if (Vertical || pageView) {
    c.FillRectColor(LeftMarginStrip, Palette(8));
    c.FillRectColor(RightMarginStrip, Palette(8));
  }
  c.FillRectColor(TextStrip, Palette(9));
  DrawScale(c);
  if (!Vertical) {
    if (!State.OnRowEnd) DrawTabsAndIndents(c);
    // The table cells' markers between their content edges.
    CellRectCount = 0;
    // Clears the rectangles of the previous rendering, so none remain from a table with more
    // cells.
    for (auto& r : CellRects) r = TRect{};
    const int32_t least = std::max(4, m.MarkerWidth / 2);
    for (int32_t i = 0; i < kMaxRulerCells && State.CellEdges[i][0] != kUndefined32; ++i) {
      int32_t a = Layout.Origin + Px(State.CellEdges[i][0]), b = Layout.Origin + Px(State.CellEdges[i][1]);
      // A gap too narrow to see is widened about its middle: with a least width of 4, 100 to 102
      // becomes 99 to 103.
      if (b - a < least) {
        const int32_t mid = (a + b) / 2;
        a = mid - least / 2;
        b = a + least;
      }
      const TRect r{a, TextStrip.top, b, TextStrip.bottom};
      c.FillRectColor(r, Palette(8));
      CellRects[CellRectCount++] = r;
    }
    // Column gaps with their edges and, for unequal columns, the drag box.
    const TColumnSettings& cols = Mode == 4 || Mode == 5 ? DragColumns : State.Columns;
    // A drag in mode 4 or 5 shows its working columns in place of the captured ones. Column -1
    // keeps the gaps out of header and footer mode.
    if (pageView && cols.Count > 1 && State.Column >= 0) {
      for (int32_t i = 0; i + 1 < cols.Count; ++i) {
        TColumnGeometry g;
        GetColumnGeometry(cols, State.PageParams, i, g);
        const int32_t a = Layout.TextStart + Px(g.Left + g.Width), b = Layout.TextStart + Px(g.Left + g.Width + g.Spacing);
        c.FillRectColor(TRect{a, TextStrip.top, b, TextStrip.bottom}, Palette(8));
        c.FillRectColor(TRect{a - m.GapEdge, TextStrip.top, a, TextStrip.bottom}, Palette(7));
        c.FillRectColor(TRect{b, TextStrip.top, b + m.GapEdge, TextStrip.bottom}, Palette(7));
        if (!cols.EqualWidths && b - a > m.DragBox) {
          const int32_t mid = (a + b) / 2, top = TextStrip.top + (TextStrip.Height() - m.DragBox) / 2;
          // Colours every second pixel in a checkerboard, which gives the box a dotted look.
          for (int32_t y = top; y < top + m.DragBox; ++y)
            for (int32_t x = mid - m.DragBox / 2; x < mid - m.DragBox / 2 + m.DragBox; ++x)
              if ((x + y) & 1) c.SetPixel(x, y, Palette(9));
        }
      }
    }
    // The tab switch box with the glyph of new tab stops.
    c.FillRectColor(TabSwitchBox, Palette(7));
    FrameRectColor(c, TabSwitchBox, Palette(8));
    const TRect inside{TabSwitchBox.left + 1, TabSwitchBox.top + 1, TabSwitchBox.right - 1, TabSwitchBox.bottom - 1};
    c.FillRectColor(inside, Palette(9));
    const int32_t kind = TabSwitchKind();
    // The glyph's rectangle is measured at x = 0 and the canvas origin moved so that it lands
    // centred in the box. At 96 DPI the box runs from 2 to 21, so kind 0 is shifted by 8 across
    // and -2 down. The origin must be put back afterwards.
    const TRect glyph = TabGlyphRect(kind, 0);
    const int32_t dx = (TabSwitchBox.left + TabSwitchBox.right - glyph.Width()) / 2 - glyph.left;
    const int32_t dy = (TabSwitchBox.top + TabSwitchBox.bottom - glyph.Height()) / 2 - glyph.top;
    c.SetOrigin(dx, dy);
    DrawTabGlyph(c, kind, 0, Palette(11));
    c.SetOrigin(0, 0);
  }
}

void TRuler::DrawScale(TCanvas& c) {
  const TRulerMetrics& m = RulerMetrics();
  Scale = ChooseRulerScale(State.Unit, State.Zoom, State.Ppi);
  const int32_t step = Scale.LabelStep, count = Scale.Subdivisions;
  const TMeasurementUnit unit = static_cast<TMeasurementUnit>(State.Unit);
  // A longer middle tick needs an even number of subdivisions; an odd count has no tick at the
  // half.
  const bool halfTick = (State.Unit == muCentimetre || State.Unit == muInch || State.Unit == muMillimetre) &&
                        count % 2 == 0;
  const int32_t across = m.StripOffset + m.StripThickness / 2;
  // Seven points converted to pixels, for example 9 at 96 DPI.
  SetUiFont(c, 7 * std::max(State.Ppi, 1) / 72);
  c.FontColor = Palette(10);
  c.BkMode = bkTransparent;
  const TColor tickColor = Palette(10);
  // The pixel along the ruler of subdivision j (negative: before the origin).
  auto at = [&](int64_t j) {
    const int64_t twips = Units100ToTwips(static_cast<int32_t>(std::llabs(j) * step), unit);
    // Dividing by count only here, from the full distance, keeps rounding errors from adding up
    // over the ticks. In inches with step 100, count 8, 96 DPI and 100 percent, j = 3 gives 36
    // pixels. Negative positions mirror the positive ones.
    const int32_t px = Scale64(twips * State.Ppi, State.Zoom, int64_t{144000} * count);
    return Layout.Origin + (j < 0 ? -px : px);
  };
  auto tick = [&](int32_t pos, int32_t length) {
    const int32_t a = across - length / 2;
    c.FillRectColor(Vertical ? TRect{a, pos, a + length, pos + m.LineWidth} : TRect{pos, a, pos + m.LineWidth, a + length},
                    tickColor);
  };
  auto label = [&](int32_t pos, int64_t i) {
    // The step is in hundredths, so a step of 200 labels the third mark 6. Callers pass a
    // magnitude, so numbers count upwards on both sides of the origin.
    const WideString text = AsciiToWide(std::to_string(i * step / 100));
    const TPoint size = c.TextExtent(text);
    if (Vertical) {
      // Turned a quarter anticlockwise: upright x runs up the ruler.
      c.SetQuarterTurn(TPoint{0, 0}, Height());
      c.TextOut(Height() - pos - size.x / 2, across - size.y / 2 + 1, text);
      c.ClearQuarterTurn();
    } else {
      c.TextOut(pos - size.x / 2, across - size.y / 2 + 1, text);
    }
  };
  const int32_t end = Layout.LabelEnd, start = Layout.PageStart;
  const int32_t length = Vertical ? Height() : Width();
  // Works outwards from the origin, first forwards and then backwards; the origin itself gets no
  // mark. A horizontal ruler outside the page view has no backward half.
  for (int direction : {1, -1}) {
    if (direction < 0 && !(State.ViewKind == 0 || Vertical)) break;
    // The bound on j ends the loop even if the positions hardly advance.
    for (int64_t j = 1; j < 100000; ++j) {
      const int64_t k = direction * j;
      const int32_t pos = at(k);
      // Positions only move away from the origin, so the first one beyond the strip or the control
      // ends this direction.
      if (direction > 0 ? (pos > end || pos > length) : (pos < start || pos < 0)) break;
      if (k % count == 0) {
        label(pos, std::llabs(k) / count);
      } else if (halfTick && (std::llabs(k) % count) == count / 2) {
        tick(pos, m.StripOffset);
      } else {
        tick(pos, m.MinorTick);
      }
    }
  }
}

void TRuler::DrawTabGlyph(TCanvas& c, int32_t kind, int32_t x, uint32_t color) {
  const TRect r = TabGlyphRect(kind, x);
  const TColor col = static_cast<TColor>(color);
  const int32_t w = 2;  // stroke
  switch (kind) {
    case 0:
      c.FillRectColor(TRect{r.left, r.top, r.left + w, r.bottom}, col);
      c.FillRectColor(TRect{r.left, r.bottom - w, r.right, r.bottom}, col);
      break;
    case 2:
      c.FillRectColor(TRect{r.right - w, r.top, r.right, r.bottom}, col);
      c.FillRectColor(TRect{r.left, r.bottom - w, r.right, r.bottom}, col);
      break;
    case 1:
    case 3: {
      // Centre and decimal share this shape; the decimal one adds a small square near the upper
      // right.
      const int32_t mid = r.left + (r.Width() - w) / 2;
      c.FillRectColor(TRect{mid, r.top, mid + w, r.bottom}, col);
      c.FillRectColor(TRect{r.left, r.bottom - w, r.right, r.bottom}, col);
      if (kind == 3) c.FillRectColor(TRect{r.right - w, r.top + 1, r.right, r.top + 1 + w}, col);
      break;
    }
    default:
      c.FillRectColor(TRect{r.left, r.top, r.left + w, r.bottom}, col);
  }
}

void TRuler::DrawMarker(TCanvas& c, int32_t part, int32_t x, bool ghost) {
  const TRect r = IndentMarkerRect(part, x);
  const TColor outline = Palette(ghost ? 12 : 10), body = Palette(ghost ? 8 : 9), shade = Palette(8);
  // The rectangle's right and bottom are exclusive, so the outline's corners lie one pixel inside
  // them.
  const int32_t half = r.Width() / 2, cx = r.left + half;
  std::vector<TPoint> pts;
  if (part == 0) {
    // Pointing down.
    const int32_t mid = r.bottom - half;
    pts = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, mid}, {cx, r.bottom - 1}, {r.left, mid}};
  } else if (part == 2) {
    pts = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
  } else {
    const int32_t mid = r.top + half;
    pts = {{cx, r.top}, {r.right - 1, mid}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, mid}};
  }
  c.Pen.Color = outline;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Brush.Style = bsSolid;
  c.Brush.Color = body;
  c.Polygon(pts);
  if (!ghost) c.FillRectColor(TRect{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, shade);
}

void TRuler::DrawTabsAndIndents(TCanvas& c) {
  const TRulerMetrics& m = RulerMetrics();
  const TRulerState& s = State;
  TTabManager* tabs = TabManager();
  const int32_t tableIndex = ShownTabTable();
  TTabTable* table = tableIndex >= 0 && tabs ? tabs->Table(tableIndex) : nullptr;
  const int32_t origin = Layout.IndentOrigin;
  // Default tab marks after the last explicit stop, when the marks stand far enough apart.
  if (tableIndex >= 0 && s.DefaultTab > 0 && Px(s.DefaultTab) >= m.MinDefTabDistance) {
    int32_t last = 0;
    for (int32_t i = 0; table && i < table->Count; ++i) {
      int32_t pos, align, leader;
      UnpackTabStop(table->Stop(i), pos, align, leader);
      last = std::max(last, pos);
    }
    const int32_t limit = Layout.Origin + Px(Layout.ColumnWidth);
    // Starts at the first multiple of the interval strictly after the last stop: with 720, a last
    // stop at 1000 gives 1440 and one at 1440 gives 2160.
    for (int32_t t = (last / s.DefaultTab + 1) * s.DefaultTab;; t += s.DefaultTab) {
      const int32_t x = origin + Px(t);
      if (x > limit) break;
      c.FillRectColor(TRect{x, TextStrip.bottom - m.ShortTick, x + m.LineWidth, TextStrip.bottom}, Palette(10));
    }
  }
  for (int32_t i = 0; table && i < table->Count; ++i) {
    int32_t pos, align, leader;
    UnpackTabStop(table->Stop(i), pos, align, leader);
    // The dragged stop stays at its old place in another colour while a normal glyph follows the
    // drag. Once dragged off the ruler, only the old one remains.
    if (Mode == 3 && i == TabIndex) {
      DrawTabGlyph(c, align, origin + Px(pos), Palette(12));
      if (!TabDraggedOff) DrawTabGlyph(c, align, origin + Px(TabPos), Palette(11));
    } else {
      DrawTabGlyph(c, align, origin + Px(pos), Palette(11));
    }
  }
  if (HoverShown) DrawTabGlyph(c, TabSwitchKind(), origin + Px(HoverPos), Palette(13));
  // Indent markers: ghosts at the first selected paragraph's values when the selection differs.
  const bool leftGhost = s.SelFirst == kUndefined16 || s.SelLeft == kUndefined16;
  const bool rightGhost = s.SelRight == kUndefined16;
  // The first-line value is relative to the left indent, so one undefined value turns the whole
  // left group to the paragraph's pair. With left 720 and first -360 the first-line marker stands
  // at 360.
  const int32_t first = leftGhost ? s.ParFirst : s.SelFirst, left = leftGhost ? s.ParLeft : s.SelLeft;
  const int32_t right = rightGhost ? s.ParRight : s.SelRight;
  const int32_t rightEdge = Layout.RightEdge;
  const bool dragging = Mode == 2;
  // Dragging the hanging marker or the box redraws the first-line marker too, because its position
  // depends on the left indent.
  const bool dragFirst = dragging && IndentPart != 3, dragLeft = dragging && (IndentPart == 1 || IndentPart == 2);
  const bool dragRight = dragging && IndentPart == 3;
  DrawMarker(c, 0, origin + Px(left + first), leftGhost || dragFirst);
  DrawMarker(c, 1, origin + Px(left), leftGhost || dragLeft);
  DrawMarker(c, 2, origin + Px(left), leftGhost || dragLeft);
  DrawMarker(c, 3, rightEdge - Px(right), rightGhost || dragRight);
  // The solid markers at the working values are drawn after the ghosts and so lie on top of them.
  if (dragFirst) DrawMarker(c, 0, origin + Px(DragLeft + DragFirst), false);
  if (dragLeft) {
    DrawMarker(c, 1, origin + Px(DragLeft), false);
    DrawMarker(c, 2, origin + Px(DragLeft), false);
  }
  if (dragRight) DrawMarker(c, 3, rightEdge - Px(DragRight), false);
}

void TRuler::CycleTabSwitch() {
  TabSwitchKind() = static_cast<uint8_t>((TabSwitchKind() + 1) % 5);
  for (TDoc* d : ListOpenDocs()) {
    TDocForm* f = DocFormOf(d);
    // Calls PaintState directly: the kind is not part of TRulerState, so Refresh would see no
    // difference. Rulers without a valid state are skipped, as they have nothing captured to
    // render.
    if (f && f->Rulers[0] && f->Rulers[0]->State.Zoom) f->Rulers[0]->PaintState();
  }
  PlayEventSound(11000);
}

void InstallRulers(TDocForm& form) {
  // Index 0 is the horizontal ruler and 1 the vertical one; PlaceRulers and CycleTabSwitch rely on
  // this order.
  form.Rulers[0] = new TRuler(&form, false);
  form.Rulers[1] = new TRuler(&form, true);
  form.Rulers[0]->SetName("HRuler");
  form.Rulers[1]->SetName("VRuler");
  for (TRuler* r : form.Rulers) r->Hide();
}

void TDocForm::UpdateRulers() {
  for (TRuler* r : Rulers)
    if (r && r->Visible()) r->Refresh();
}

// Takes the rulers' space out of client, which the caller gets back reduced.
void TDocForm::PlaceRulers(TRect& client) {
  if (!Rulers[0] || !Rulers[1] || !Doc) return;
  const int32_t t = RulerMetrics().Thickness();
  // Customising the toolbars hides them, and full screen unless its options keep them; the
  // horizontal ruler has nothing to show for text wrapped to the window, the vertical one is
  // the page view's.
  const bool allowed = !CustomizingToolbars() && (!FullScreenMode() || (ViewOptions.FS_GUI & kFullScreenKeepsRulers));
  const bool horizontal = allowed && ViewSwitches()[0] != 0 && Doc->ViewKind != 2 && client.Height() > t;
  const bool vertical = allowed && ViewSwitches()[1] != 0 && Doc->ViewKind == 0 && client.Width() > t;
  // The old bounds are noted before anything moves, so the loop below can tell which ruler changed
  // place.
  TRect placed[2] = {Rulers[0]->BoundsRect(), Rulers[1]->BoundsRect()};
  // The horizontal ruler goes first and takes the full width, corner included, so the vertical one
  // starts below it. With 800 by 600 and a thickness of 23 they measure 800 by 23 and 23 by 577.
  if (horizontal) {
    Rulers[0]->SetBounds(client.left, client.top, client.Width(), t);
    client.top += t;
  }
  if (vertical) {
    Rulers[1]->SetBounds(client.left, client.top, t, client.Height());
    client.left += t;
  }
  for (int i = 0; i < 2; ++i) {
    const bool shown = i == 0 ? horizontal : vertical;
    // A ruler moved or newly shown captures afresh.
    if (shown && (!Rulers[i]->Visible() || Rulers[i]->BoundsRect() != placed[i])) Rulers[i]->State.Zoom = 0;
    // Follows the reset of Zoom, so a paint caused by showing the ruler finds the record invalid
    // and captures.
    if (Rulers[i]->Visible() != shown) Rulers[i]->SetVisible(shown);
  }
}

void TDocForm::HideTrackingLines() {
  for (TRuler* r : Rulers)
    if (r) r->HideTrackingLines();
}
