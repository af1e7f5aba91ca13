/*
 * Converts between twips and pixels, keeps zoom, view kind and scroll position in step, and works
 * out the caret's shape and picture. SetZoomAt first derives the resolution and page metrics from
 * the new zoom, then the page extents, and only then scrolls, because ScrollTo limits positions to
 * those extents. Preview, temporary view and export layout each save the view's state on entry and
 * put it back on exit, in fields of their own. Caret options pass through a record and settings to
 * metrics, from which CaretPicture makes an XOR image.
 */
#include "document/ViewState.h"

#include <algorithm>
#include <cstdlib>

#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/SystemMetrics.h"

// Bit 0 switches full repaints on scrolling off; bit 1 allows them to be delayed, which has an
// effect only while bit 0 is clear.
uint32_t ScrollRepaintBits = 0;

namespace {

// n / d truncated toward zero, plus 1 when the remainder is at least half of d.
int32_t DivRoundHalfUp(int64_t n, int64_t d) {
  // A resolution that is not set yet gives 0 instead of a division by zero.
  if (d == 0) return 0;
  int64_t q = n / d, r = n % d;
  // 5 / 2 gives 3. A negative remainder never reaches half of a positive divisor, so negative
  // values are only truncated: -7 / 4 gives -1.
  if (r * 2 >= d) ++q;
  return static_cast<int32_t>(q);
}

// Takes 64 bits so that a huge value is limited before it is narrowed, not after.
int32_t ClampZoom(int64_t z) { return static_cast<int32_t>(std::clamp<int64_t>(z, kMinZoom, kMaxZoom)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Units

int32_t TDoc::TwipsToPixelsY(int32_t twips) const { return DivRoundHalfUp(int64_t{twips} * PixelsPerInchY, 1440); }

// An inch has 1440 twips, so 720 twips at 96 pixels per inch are 48. SetZoomAt puts the zoom into
// PixelsPerInch, so the result is already zoomed.
int32_t TDoc::TwipsToPixelsX(int32_t twips) const { return DivRoundHalfUp(int64_t{twips} * PixelsPerInchX, 1440); }

// Each edge is converted on its own, not as a start plus a size, so rectangles that share an edge
// in twips share it in pixels.
void TDoc::TwipsRectToPixels(const TRect& twips, TRect& out) const {
  out.left = TwipsToPixelsX(twips.left);
  out.right = TwipsToPixelsX(twips.right);
  out.top = TwipsToPixelsY(twips.top);
  out.bottom = TwipsToPixelsY(twips.bottom);
}

int32_t TDoc::ZoomedTwipsToPixelsY(int32_t twips, int32_t zoom) const {
  // 144000 is 1440 twips times 100 percent: 1440 twips at 96 pixels per inch and zoom 150 give
  // 144. The zoom passed in comes on top of any zoom already in PixelsPerInch.
  return DivRoundHalfUp(int64_t{PixelsPerInchY} * twips * zoom, 144000);
}

int32_t TDoc::ZoomedTwipsToPixelsX(int32_t twips, int32_t zoom) const {
  return DivRoundHalfUp(int64_t{PixelsPerInchX} * twips * zoom, 144000);
}

int32_t TDoc::PixelsToTwipsY(int32_t pixels) const { return MulDiv(pixels, 1440, PixelsPerInchY); }

int32_t TDoc::ApplyZoom(int32_t value) const {
  return Zoom == 100 ? value : DivRoundHalfUp(int64_t{value} * Zoom, 100);
}

int32_t TDoc::ApplyZoom2(int32_t value) const {
  return Zoom2 == 100 ? value : DivRoundHalfUp(int64_t{value} * Zoom2, 100);
}

int32_t TDoc::FontSizeToHeight(int32_t halfPoints) const {
  // A point is 1/72 inch, so a half point is 1/144: 24 half points at 96 pixels per inch give -16.
  // Negative heights are the Windows way to ask for character height instead of cell height. Tiny
  // sizes stop at -3.
  return std::min(-3, -DivRoundHalfUp(int64_t{halfPoints} * PixelsPerInchY, 144));
}

void TDoc::RecalcPageMetrics() {
  // The plain screen resolution, without zoom, since px multiplies by the zoom itself;
  // PixelsPerInch would apply it twice.
  int32_t res = ScreenPixelsPerInch();
  auto px = [&](int32_t twips, int32_t zoom) { return DivRoundHalfUp(int64_t{twips} * res * zoom, 144000); };
  for (int32_t i = 0; Sections && i < Sections->Count; ++i) {
    TPageParams& p = Sections->Get<TSection>(i)->Page;
    p.TextWidth = p.Width - p.MarginLeft - p.MarginRight;
    int32_t* c = p.Reserved2;
    c[ppTextHeight] = px(p.Height - p.MarginTop - p.MarginBottom, 100);
    c[ppTextWidth] = px(p.TextWidth, 100);
    c[ppPageHeight] = px(p.Height, 100);
    c[ppMarginLeft100] = px(p.MarginLeft, 100);
    c[ppMarginRight100] = px(p.MarginRight, 100);
    c[ppMarginTop100] = px(p.MarginTop, 100);
    c[ppMarginBottom100] = px(p.MarginBottom, 100);
    c[ppPaperWidthZoomed] = px(p.Width, Zoom);
    c[ppPaperHeightZoomed] = px(p.Height, Zoom);
    c[ppMarginLeftZoom2] = px(p.MarginLeft, Zoom2);
    c[ppMarginRightZoom2] = px(p.MarginRight, Zoom2);
    c[ppMarginTopZoomed] = px(p.MarginTop, Zoom);
    // The last cache goes into the spare word: the words after TextWidth are the section's line
    // numbering, not caches.
    p.Reserved1 = px(p.MarginBottom, Zoom);
  }
  // The gap between pages and the page frame: twips, screen pixels, pixels at the zoom.
  int32_t gap = LayoutRecordWord > 0 ? LayoutRecordWord : 360;
  int32_t frame = 15;
  PageMetrics[0] = gap;
  PageMetrics[1] = frame;
  PageMetrics[2] = px(gap, 100);
  PageMetrics[3] = px(frame, 100);
  PageMetrics[4] = px(gap, Zoom);
  PageMetrics[5] = px(frame, Zoom);
  PageMetrics[6] = px(gap, Zoom2);
  PageMetrics[7] = px(frame, Zoom2);
}

// ---------------------------------------------------------------------------------------------
// Zoom and view

void TDoc::SetZoom(int32_t zoom) { SetZoomAt(zoom, nullptr); }

// The point keep, in scrolled document pixels, stays at the same place in the window. With scroll
// 200 and keep 300 it is 100 from the window's edge; going from zoom 100 to 200 moves it to 600,
// so the new scroll is 500. Without keep, the top left corner is held.
void TDoc::SetZoomAt(int32_t zoom, const TPoint* keep) {
  int32_t oldZoom = Zoom > 0 ? Zoom : 100;
  // Without a view only the zoom, resolution and metrics are set; laying out and scrolling are
  // left out.
  bool ready = !Flag(dsNoView);
  TPoint anchor{};
  TPoint windowPoint{};
  if (ready && keep) {
    anchor = TPoint{MulDiv(keep->x, 100, oldZoom), MulDiv(keep->y, 100, oldZoom)};
    windowPoint = TPoint{keep->x - ScrollX, keep->y - ScrollY};
  } else if (ready) {
    anchor = TPoint{MulDiv(ScrollX, 100, oldZoom), MulDiv(ScrollY, 100, oldZoom)};
  }
  Zoom = ClampZoom(zoom);
  // A fit mode overrides the zoom asked for. Without one, ComputeFitZoom returns the Zoom just
  // set.
  if (Form && !MeasuringMode) Zoom = ComputeFitZoom();
  Zoom2 = Zoom;
  int32_t res = ScreenPixelsPerInch();
  PixelsPerInchX = PixelsPerInchY = MulDiv(res, Zoom, 100);
  RecalcPageMetrics();
  // Wrapped to the window, the draft text width is the window's width in twips at the zoom.
  if (ViewKind == 2 && Zoom != oldZoom) DraftWidthValid = 0;
  if (!ready) return;
  if (Form) Form->UpdateRulers();
  if (ViewKind == 0 && Zoom != oldZoom) RelayoutAll();
  // The extents for the new zoom, before the scroll position is kept inside them.
  ArrangePages();
  if (keep) {
    ScrollTo(TPoint{MulDiv(anchor.x, Zoom, 100) - windowPoint.x, MulDiv(anchor.y, Zoom, 100) - windowPoint.y});
  } else if (ViewKind == 0 && (FitMode == 3 || FitMode == 4)) {
    ScrollTo(TPoint{ScrollX, 0});
  } else {
    ScrollTo(TPoint{MulDiv(anchor.x, Zoom, 100), MulDiv(anchor.y, Zoom, 100)});
  }
  // Remembered for the next preview, but only from the active document.
  if (PreviewMode && IsActive()) {
    ConfigMan()->PreviewZoom = Zoom;
    ConfigMan()->PreviewZoomKind = FitMode;
  }
  if (Form) {
    Form->ScrollBarsChanged();
    Form->UpdateRulers();
    Form->UpdateCaret();
  }
}

int32_t TDoc::ComputeFitZoom() {
  if (!Form) return ClampZoom(Zoom);
  int32_t cw = Form->ClientWidth(), ch = Form->ClientHeight();
  const TPageParams& page = GetPageSetupSection(Caret.Pos.Par < ParCount() ? Caret.Pos.Par : 0)->Page;
  int32_t res = ScreenPixelsPerInch();
  // All sizes are in pixels at zoom 100, and at least 1 because they are divisors below.
  int64_t pageW = std::max(1, MulDiv(page.Width, res, 1440));
  int64_t pageH = std::max(1, MulDiv(page.Height, res, 1440));
  int64_t textW = std::max(1, MulDiv(page.Width - page.MarginLeft - page.MarginRight, res, 1440));
  int64_t m = MulDiv(LayoutRecordWord > 0 ? LayoutRecordWord : 360, res, 1440);
  int64_t z = Zoom;
  if (ViewKind == 0) {
    switch (FitMode) {
      case 1:
        // The division drops the remainder, so the page does not come out wider than the window:
        // (1000 - 24) * 100 / 816 gives 119.
        z = (cw - m) * 100 / pageW;
        break;
      case 2:
        z = (cw - 40) * 100 / textW;
        break;
      case 3:
        z = (cw - m) * 100 / pageW;
        // If the page is too tall at the zoom that fits its width, the height decides instead.
        if (pageH * z / 100 > ch - m) z = (ch - m) * 100 / pageH;
        break;
      case 4:
        // Two pages side by side need three gaps: left, middle and right.
        z = (cw - 3 * (m + 1)) * 100 / (2 * pageW);
        if (pageH * z / 100 > ch - m) z = (ch - m) * 100 / pageH;
        break;
      default:
        break;
    }
  } else if (ViewKind == 1 && FitMode == 2) {
    z = (cw - kDraftViewMargin) * 100 / textW;
  }
  // A window smaller than the margins gives a negative zoom, which ends as the minimum here.
  return ClampZoom(z);
}

void TDoc::SetViewKind(uint8_t kind) {
  if (kind == ViewKind) return;
  ViewKind = kind;
  if (kind != 0) DraftWidthValid = 0;
  // Plain text remembers its view apart from other formats. Kinds above 2 are not remembered.
  if (RememberViewKind && Form && kind <= 2) {
    if (Format == 6)  // plain text
      DynamicOptions.ViewModeTXT = kind;
    else
      DynamicOptions.ViewMode = kind;
  }
  RelayoutAll();
  ArrangePages();
  Repaint();
  RequestUIUpdate();
}

void TDoc::SetPreviewMode(bool on) {
  if ((PreviewMode != 0) == on) return;
  bool kindChanged = false;
  if (on) {
    PreviewSavedViewKind = ViewKind;
    PreviewSavedScroll[0] = ScrollX;
    PreviewSavedScroll[1] = ScrollY;
    PreviewSavedZoom = Zoom;
    PreviewSavedFitMode = FitMode;
    Zoom = ConfigMan()->PreviewZoom;
    FitMode = ConfigMan()->PreviewZoomKind;
    kindChanged = ViewKind != 0;
    ViewKind = 0;
    PreviewMode = 1;
  } else {
    Zoom = PreviewSavedZoom;
    FitMode = PreviewSavedFitMode;
    kindChanged = ViewKind != PreviewSavedViewKind;
    ViewKind = PreviewSavedViewKind;
    // Cleared before SetZoom runs, so the zoom being restored is not stored as the preview's zoom.
    PreviewMode = 0;
  }
  SetZoom(Zoom);
  if (kindChanged) RelayoutAll();
  Repaint();
  // Put back last and directly, because the zoom change and the layout above may have moved the
  // scroll position.
  if (!on) {
    ScrollX = PreviewSavedScroll[0];
    ScrollY = PreviewSavedScroll[1];
  }
}

void TDoc::BeginTemporaryView(uint8_t kind, bool leaveHeaderFooter) {
  if (leaveHeaderFooter && ActiveHeaderFooter) EditHeaderFooter(false, -1, nullptr);
  // Calls can be nested. Only the outermost saves the state and switches the view; an inner call
  // that names another kind just adds to the depth.
  if (TemporaryViewDepth++ > 0) return;
  TemporarySavedViewKind = ViewKind;
  TemporarySavedScroll[0] = ScrollX;
  TemporarySavedScroll[1] = ScrollY;
  if (ViewKind != kind) {
    ViewKind = kind;
    RelayoutAll();
  }
}

void TDoc::EndTemporaryView(bool restore) {
  // Only the call that brings the depth back to 0 restores, and an end without a begin is ignored.
  if (TemporaryViewDepth == 0 || --TemporaryViewDepth > 0) return;
  if (!restore) return;
  if (ViewKind != TemporarySavedViewKind) {
    ViewKind = TemporarySavedViewKind;
    RelayoutAll();
  }
  ScrollX = TemporarySavedScroll[0];
  ScrollY = TemporarySavedScroll[1];
}

void TDoc::BeginExportLayout(bool continuous) {
  // Unlike the temporary view this does not nest: a second begin is ignored, so the first end
  // leaves the mode.
  if (ExportLayoutEntered) return;
  ExportLayoutEntered = 1;
  ExportSavedViewKind = ViewKind;
  ExportSavedZoom = Zoom;
  ExportSavedScroll[0] = ScrollX;
  ExportSavedScroll[1] = ScrollY;
  // Header and footer editing belongs to the paged layout.
  if (continuous && ActiveHeaderFooter) EditHeaderFooter(false, -1, nullptr);
  // Continuous export keeps a view that is already unpaged and turns the paged one into kind 1;
  // otherwise the paged kind 0 is used.
  ViewKind = continuous ? (ViewKind != 0 ? ViewKind : 1) : 0;
  ClearAllLines();
  FreePages();
}

void TDoc::EndExportLayout(bool relayout) {
  if (!ExportLayoutEntered) return;
  // The view's fields first, so that a failing layout below still leaves the view as it was.
  ExportLayoutEntered = 0;
  const bool kindChanged = ViewKind != ExportSavedViewKind;
  ViewKind = ExportSavedViewKind;
  ScrollX = ExportSavedScroll[0];
  ScrollY = ExportSavedScroll[1];
  if (Zoom != ExportSavedZoom) SetZoom(ExportSavedZoom);
  if (kindChanged) ClearAllLines();
  FreePages();
  if (!relayout) return;
  FormatAllPages();
  if (Form) ArrangePages();
  // Set a second time because formatting and arranging the pages may have moved the scroll
  // position.
  ScrollX = ExportSavedScroll[0];
  ScrollY = ExportSavedScroll[1];
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void TDoc::ClampScrollPos(TPoint& p) {
  if (Flag(dsNoScrollClamp)) return;
  int32_t cw = Form ? Form->ClientWidth() : 0, ch = Form ? Form->ClientHeight() : 0;
  if (ViewKind == 0 && FitMode == 2 && Sections->Count > 0) {
    const TPageParams& page = GetPageSetupSection(Caret.Pos.Par < ParCount() ? Caret.Pos.Par : 0)->Page;
    // When the text is fitted to the width, x is fixed so that the text starts 20 pixels from the
    // edge. This is half of the 40 pixels that ComputeFitZoom leaves free.
    p.x = std::max(0, ZoomedTwipsToPixelsX(page.MarginLeft, 100) - 20);
  } else {
    // If the content is narrower than the window, the upper limit becomes 0, not negative.
    p.x = std::clamp(p.x, 0, std::max(0, ExtentX - cw));
  }
  p.y = std::clamp(p.y, 0, std::max(0, ExtentY - ch));
}

void TDoc::ScrollTo(TPoint p) {
  ClampScrollPos(p);
  if (p.x == ScrollX && p.y == ScrollY) return;
  // Only the position and the scroll bars change; painting, caret and the synchronized document
  // are left alone.
  if (Flag(dsScrollWithoutPaint)) {
    ScrollX = p.x;
    ScrollY = p.y;
    if (Form) Form->ScrollBarsChanged();
    return;
  }
  int32_t dx = p.x - ScrollX, dy = p.y - ScrollY;
  int32_t cw = Form ? Form->ClientWidth() : 0, ch = Form ? Form->ClientHeight() : 0;
  // Moving the pixels pays only for a shift along one axis that leaves enough of the picture: up
  // to 17/20 of the window. With a height of 1000, 850 still moves pixels and 851 repaints
  // everything.
  bool full = (dx != 0 && dy != 0) || NeedsFullRepaintOnScroll() || (SplitPane && SplitPane->ScrollY != 0) ||
              int64_t{std::abs(dx)} * 20 > int64_t{cw} * 17 || int64_t{std::abs(dy)} * 20 > int64_t{ch} * 17;
  ScrollX = p.x;
  ScrollY = p.y;
  if (full || !Form) {
    Repaint();
  } else {
    // The window's pixels move; the strip they uncovered is painted now.
    Form->HideTrackingLines();
    Form->ScrollPixels(Form->TextRect, -dx, -dy);
    if (!PaintSuppressed) Form->Update();
  }
  RequestUIUpdate();
  if (Form) {
    Form->ScrollBarsChanged();
    Form->UpdateRulers();
    Form->UpdateCaret();
  }
  // The compared document follows; the scope keeps it from scrolling this one back.
  TSideBySideState& pair = SideBySide();
  static bool following = false;
  if (pair.Synchronized && !following && (pair.Docs[0] == this || pair.Docs[1] == this)) {
    int other = pair.Docs[0] == this ? 1 : 0;
    if (TDoc* doc = pair.Docs[other]) {
      following = true;
      try {
        // Reset also when this throws; the flag is static, so leaving it set would stop the
        // synchronized scrolling of all documents.
        doc->ScrollToY(p.y + pair.Offsets[other]);
      } catch (...) {
        following = false;
        throw;
      }
      following = false;
    }
  }
}

void TDoc::RestoreSavedScroll(bool restore) {
  // A saved y of -1 means that nothing is saved. Either way of calling uses the saved position up.
  if (SavedScroll[1] == -1) return;
  if (restore) ScrollTo(TPoint{SavedScroll[0], SavedScroll[1]});
  SavedScroll[1] = -1;
}

void TDoc::CancelTransientInput() {
  // Overtyping over several ranges and input-method compositions belong to typing; what is
  // kept here is the saved scroll position, which a mouse action forgets.
  RestoreSavedScroll(false);
}

bool TDoc::NeedsFullRepaintOnScroll() const {
  return FullRepaintOnScroll != 0 && !PreviewMode && !(ScrollRepaintBits & 1);
}

bool TDoc::NeedsDelayedRepaint() const {
  return NeedsFullRepaintOnScroll() && (ScrollRepaintBits & 2) && !Flag(dsNoDelayedRepaint);
}

// ---------------------------------------------------------------------------------------------
// Caret shape

void BuildCaretShape(TDoc* doc, const TCaretSettings& settings, const TCaretLineInfo& line, uint32_t flags,
                     bool indicatorOn, TCaretMetrics& out) {
  // Flag 2 selects the overtype width and colour, flag 4 makes the caret a quarter taller: 16
  // becomes 20.
  out = TCaretMetrics{};
  int32_t width = (flags & 2) ? settings.OvertypeWidth : settings.Width;
  if (width <= 0) width = kDefaultCaretWidth;
  const uint32_t colour = (flags & 2) ? settings.OvertypeColor : settings.Color;
  // White becomes 0, which XorMaskOf turns into full inversion. This undoes the mapping in
  // CaretSettingsOf.
  out.Color = colour == 0xFFFFFF ? 0 : colour;
  int32_t height = std::max(0, line.FontHeight);
  if (flags & 4) height = height * 125 / 100;
  height = std::max(1, height);
  // Takes the zoom back out of the resolution, so the marker keeps its size on the screen at any
  // zoom.
  int32_t res = doc ? MulDiv(doc->PixelsPerInchY, 100, std::max(1, doc->Zoom)) : ScreenPixelsPerInch();
  bool marker = settings.Marker || (settings.Indicator && indicatorOn);
  if (marker) {
    int32_t size = settings.Marker ? settings.MarkerSize : 9;
    // Size 9 at 96 pixels per inch gives 23; with a caret 2 wide the next line raises it to 24.
    int32_t m = MulDiv(size * 2 + 5, res, 96);
    if ((m & 1) != (width & 1)) ++m;  // odd or even like the caret, so the caret sits centred
    out.MarkerSize = m;
    out.MarkerColor = settings.MarkerColor;
    out.RoundMarker = settings.Round;
  }
  if (line.Italic && settings.Slanted) {
    // The slanted bar leans by a quarter of its height and needs that much more width.
    out.Slant = height / 4;
    width += out.Slant;
  }
  out.Width = std::max(width, out.MarkerSize);
  // There is one marker above and one below, so the bar starts one marker size down, as YOffset
  // says.
  out.Height = height + 2 * out.MarkerSize;
  out.XOffset = out.MarkerSize > width ? (out.MarkerSize - width) / 2 : 0;
  out.YOffset = out.MarkerSize;
}

// Copies the options as they are; the limits are applied in CaretSettingsOf and StoreCaretRecord.
TCaretRecord CaretRecordOf(const TEditOptions& options) {
  TCaretRecord r;
  r.Flags = options.CaretFlags[0];
  r.InsertWidth = options.CaretFlags[1];
  r.OverwriteWidth = options.CaretFlags[2];
  r.IndicatorSize = options.CaretFlags[3];
  r.InsertColor = options.CaretCol;
  r.OverwriteColor = options.CaretOvrCol;
  r.IndicatorColor = options.CaretIndCol;
  return r;
}

void StoreCaretRecord(const TCaretRecord& record, TEditOptions& options) {
  options.CaretFlags[0] = static_cast<uint8_t>(record.Flags);
  // Limited before the cast to a byte, since 256 would otherwise be stored as 0.
  options.CaretFlags[1] = static_cast<uint8_t>(std::min<uint32_t>(record.InsertWidth, 20));
  options.CaretFlags[2] = static_cast<uint8_t>(std::min<uint32_t>(record.OverwriteWidth, 20));
  options.CaretFlags[3] = static_cast<uint8_t>(std::clamp<uint32_t>(record.IndicatorSize, 1, 9));
  options.CaretCol = record.InsertColor;
  options.CaretOvrCol = record.OverwriteColor;
  options.CaretIndCol = record.IndicatorColor;
}

TCaretSettings CaretSettingsOf(const TCaretRecord& record) {
  // A stored colour of 0 (and white, which the chooser stores as 0) is the inverting caret.
  auto colour = [](uint32_t c) { return c == 0 ? 0xFFFFFFu : c & 0xFFFFFF; };
  TCaretSettings s;
  // A width of 0 is let through here; BuildCaretShape replaces it with the default.
  s.Width = static_cast<int32_t>(std::min<uint32_t>(record.InsertWidth, 20));
  s.OvertypeWidth = static_cast<int32_t>(std::min<uint32_t>(record.OverwriteWidth, 20));
  s.Color = colour(record.InsertColor);
  s.OvertypeColor = colour(record.OverwriteColor);
  s.Marker = (record.Flags & crfIndicator) != 0;
  s.Round = (record.Flags & crfRoundIndicator) != 0;
  s.MarkerSize = static_cast<int32_t>(std::clamp<uint32_t>(record.IndicatorSize, 1, 9));
  s.MarkerColor = record.IndicatorColor & 0xFFFFFF;
  return s;
}

namespace {

// The XOR mask that turns white into a colour (0x00BBGGRR); black (0) gives the full inversion.
uint32_t XorMaskOf(uint32_t colour) {
  colour &= 0xFFFFFF;
  // Swaps red and blue to get the order of a 32-bit pixel. Red, 0x0000FF, becomes 0xFF0000 and the
  // mask 0x00FFFF, which turns a white background red.
  const uint32_t pixel = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  return 0xFFFFFF ^ pixel;
}

}  // namespace

// Rows run from top to bottom without padding, w values each. A 0 leaves the screen unchanged when
// the picture is combined by XOR.
std::vector<uint32_t> CaretPicture(const TCaretMetrics& m) {
  const int32_t w = std::max(m.Width, 0), h = std::max(m.Height, 0);
  std::vector<uint32_t> bits(size_t(w) * size_t(h), 0);
  const uint32_t mask = XorMaskOf(m.Color);
  const int32_t barWidth = std::max(1, std::min(w - m.Slant, w));
  const int32_t size = m.MarkerSize, body = h - 2 * size;
  // The bar, leaning by the slant from the bottom row to the top.
  for (int32_t y = size; y < h - size; ++y) {
    const int32_t row = y - size;
    // With a slant of 5 and 20 rows the top row moves 5 to the right, row 10 moves 2 and the
    // bottom row 0. A single row does not lean, which also avoids dividing by zero.
    const int32_t lean = body > 1 ? m.Slant * (body - 1 - row) / (body - 1) : 0;
    const int32_t left = m.XOffset + lean, right = std::min(w, left + barWidth);
    for (int32_t x = std::max(0, left); x < right; ++x) bits[size_t(y) * size_t(w) + size_t(x)] = mask;
  }
  if (size <= 0) return bits;
  // The indicator above and below: triangles pointing at the caret, or circles.
  const uint32_t markerMask = XorMaskOf(m.MarkerColor);
  const int32_t left = (w - size) / 2;
  const double c = (size - 1) / 2.0, r2 = (size / 2.0) * (size / 2.0);
  for (int32_t i = 0; i < size; ++i) {
    for (int32_t j = 0; j < size; ++j) {
      bool in;
      if (m.RoundMarker) {
        const double dx = j - c, dy = i - c;
        in = dx * dx + dy * dy <= r2;
      } else {
        // The upper triangle narrows from the full width at its top to its apex at the caret.
        const int32_t half = (size - 1 - i) / 2;
        in = std::abs(2 * j - (size - 1)) <= 2 * half + (size % 2 == 0 ? 1 : 0);
      }
      if (!in) continue;
      const int32_t x = left + j;
      if (x < 0 || x >= w) continue;
      bits[size_t(i) * size_t(w) + size_t(x)] = markerMask;          // above, apex down
      // The lower marker is the upper one mirrored top to bottom, so one pass over the shape draws
      // both.
      bits[size_t(h - 1 - i) * size_t(w) + size_t(x)] = markerMask;  // below, apex up
    }
  }
  return bits;
}
