// Painting the document view: the visible pages into the shared off-screen bitmap, the selection
// layers and the spotlight tinted into its pixels, and the copy to the window.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/BoxPaintInternal.h"
#include "layout/Boxes.h"
#include "layout/DocPrint.h"
#include "layout/DocView.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "layout/ScreenSizes.h"
#include "layout/SplitView.h"
#include "layout/StandIns.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"

uint32_t& PaintStateWord() {
  static uint32_t word = 0;
  return word;
}

namespace {

// The bounds of what the last paint copied to the window, for the window layer.
TRect& CopiedBounds() {
  static TRect bounds;
  return bounds;
}

// When ZEX_FIRST_PAGE_FILE names a file, the moment the first painted page of a document
// reaches the screen goes there, once a run, as nanoseconds of the monotonic clock: the start-up
// benchmark's end mark.
void NoteFirstPageShown(TDoc& doc) {
  static const char* const file = getenv("ZEX_FIRST_PAGE_FILE");
  static bool noted = false;
  if (!file || noted || !doc.Form || !Application().Host() || LaidOutPageCount(doc) == 0) return;
  noted = true;
  Application().Host()->WhenOnScreen(doc.Form->TopLevelWindow(), [path = std::string(file)] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fprintf(f, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(f);
    }
  });
}

}  // namespace

// ----- Pixel work -------------------------------------------------------------------------------

TColor SelectionLayerColor(int layer, TColor selection) {
  if (layer >= 2) return 0xA0FFFF;
  if (layer != 1) return selection;
  auto lift = [](uint32_t c) { return std::max<uint32_t>(0xD0, c + (255 - c) / 3); };
  return RGBColor(lift(GetRValue(selection)), lift(GetGValue(selection)), lift(GetBValue(selection)));
}

namespace {

// A rectangle of (logical) pixels as the device pixels of a bitmap, cut to the bitmap.
TRect DeviceRect(const TBitmap& bitmap, const TRect& r) {
  const int32_t s = bitmap.DeviceScale();
  return IntersectRects(TRect{r.left * s, r.top * s, r.right * s, r.bottom * s},
                        TRect{0, 0, bitmap.Width(), bitmap.Height()});
}

// Paints the inner border of a region, w pixels wide: what lies within w of the region's edge.
void FrameRegion(TServiceBitmap& sb, const TRegion& region, TColor colour, int32_t w) {
  if (region.IsEmpty() || w <= 0) return;
  TRegion inner = region;
  for (const TPoint d : {TPoint{w, 0}, TPoint{-w, 0}, TPoint{0, w}, TPoint{0, -w}}) {
    TRegion moved = region;
    moved.Offset(d.x, d.y);
    inner.Intersect(moved);
  }
  TRegion frame = region;
  frame.Subtract(inner);
  for (const TRect& r : frame.Rects()) sb.FillRect(r, colour);
}

// Floor division: pixels left of or above the origin belong to negative pixels.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

void TintPixels(TBitmap& bitmap, const TRect& rect, TColor color, bool striped, int32_t scrollX, int32_t scrollY) {
  const TRect r = DeviceRect(bitmap, rect);
  if (r.IsEmpty()) return;
  const int32_t scale = bitmap.DeviceScale();
  const int32_t s[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  const bool lighten = s[0] + s[1] + s[2] < 0x180;
  auto tint = [&](uint32_t pixel) {
    uint32_t out = pixel & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      const int32_t c = (pixel >> (8 * k)) & 0xFF;
      const int32_t v = lighten ? std::min(255, s[k] + (255 - c)) : std::max(0, s[k] - (255 - c) * 2 / 3);
      out |= uint32_t(v) << (8 * k);
    }
    return out;
  };
  // Runs of equal pixels are common (paper, text colour): the last result is kept.
  uint32_t lastSource = 0, lastResult = tint(0);
  for (int32_t y = r.bottom - 1; y >= r.top; --y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
    for (int32_t x = r.left; x < r.right; ++x) {
      // The stripes are measured in pixels of the view, whatever the density.
      if (striped && (((scrollX + FloorDiv(x, scale) + scrollY + FloorDiv(y, scale)) % 6) + 6) % 6 >= 2) continue;
      if (row[x] != lastSource) {
        lastSource = row[x];
        lastResult = tint(lastSource);
      }
      row[x] = lastResult;
    }
  }
  bitmap.SurfaceChanged();
}

void GreyOutsideBand(TBitmap& bitmap, const TRect& clip, const TRect& band, int32_t level, bool blur,
                     const TRect* rowLimit) {
  TRect limited = clip;
  if (rowLimit) {
    limited.top = std::max(limited.top, rowLimit->top);
    limited.bottom = std::min(limited.bottom, rowLimit->bottom);
  }
  const TRect r = DeviceRect(bitmap, limited);
  if (r.IsEmpty() || limited.IsEmpty()) return;
  const int32_t scale = bitmap.DeviceScale();
  const TRect b{band.left * scale, band.top * scale, band.right * scale, band.bottom * scale};
  const int32_t factor = 6 - std::clamp(level, 0, 4);
  const int32_t width = r.Width();
  // The blur takes five pixels of the view on each side of a pixel: five times the density in
  // device pixels. Sums of R + G + B along the row, with white beyond the clip.
  const int32_t half = 5 * scale, span = 2 * half + 1;
  std::vector<int32_t> sums(size_t(width) + size_t(2 * half));
  for (int32_t y = r.bottom - 1; y >= r.top; --y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.ScanLine(y));
    const bool insideRows = y >= b.top && y < b.bottom;
    for (int32_t i = 0; i < width + 2 * half; ++i) {
      const int32_t x = r.left - half + i;
      if (x < r.left || x >= r.right) {
        sums[size_t(i)] = 765;
      } else {
        const uint32_t p = row[x];
        sums[size_t(i)] = int32_t(p & 0xFF) + int32_t((p >> 8) & 0xFF) + int32_t((p >> 16) & 0xFF);
      }
    }
    int32_t window = 0;  // the running sum of the pixels around x
    for (int32_t i = 0; i < span; ++i) window += sums[size_t(i)];
    for (int32_t x = r.left; x < r.right; ++x) {
      const int32_t i = x - r.left;
      if (i > 0) window += sums[size_t(i + 2 * half)] - sums[size_t(i) - 1];
      if (insideRows && x >= b.left && x < b.right) continue;
      const int32_t g = blur ? factor * window / (18 * span) : sums[size_t(i + half)] * factor / 18;
      const uint32_t v = uint32_t(std::clamp(g, 0, 255));
      row[x] = (row[x] & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
  }
  bitmap.SurfaceChanged();
}

// ----- The document window's paint handler --------------------------------------------------------

void TDocFormBase::Paint(TCanvas& canvas) {
  if (!Doc || Doc->Form != this) return;
  // While a job lays the document out for the printer, the window shows the picture taken
  // before it.
  if (DocPrint().PrintingInProgress) {
    if (TBitmap* snapshot = DocPrint().PrintSnapshot.get()) {
      const TPoint at = ClientToTopLevel(TPoint{0, 0});
      const TRect client = ClientRect();
      canvas.StretchBitmap(client, *snapshot, OffsetRect(client, at.x, at.y));
    }
    return;
  }
  Doc->PaintWindow(canvas, PaintRegion());
  if (Doc->SplitOn && !HasSplitControls()) PaintSplitPanes(*Doc, canvas);
}

// ----- Painting -------------------------------------------------------------------------------------

namespace {

// A page's rectangle in window pixels.
TRect PageWindowRect(TDoc& doc, TPage& page) {
  const TRect area = doc.Form ? doc.Form->TextRect : TRect{};
  return OffsetRect(page.PixelBounds, area.left - doc.ScrollX, area.top - doc.ScrollY);
}

// The rectangle of a line in window pixels.
TRect LineWindowRect(TDoc& doc, TLine& line) {
  TBox* box = line.Box;
  const TPoint o = box->ToDocCoords(box->PixelInsets.left, box->PixelInsets.top);
  const TRect area = doc.Form ? doc.Form->TextRect : TRect{};
  const int32_t top = o.y + doc.TwipsToPixelsY(line.Top) + area.top - doc.ScrollY;
  return TRect{o.x + area.left - doc.ScrollX, top, o.x + area.left - doc.ScrollX, top + line.GetPixelHeight()};
}

TLine* PlacedLine(TDoc& doc, const TTextPos& pos, bool atEnd) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return nullptr;
  TPar& par = *doc.Par(pos.Par);
  if (par.LineCount() == 0) return nullptr;
  TLine* line = par.GetLine(par.LineOfOffset(pos.Offset, atEnd ? 0x7FFFFFFF : 0, atEnd));
  return line && line->Box && line->Positions ? line : nullptr;
}

// The band of the window a partial paint can change: the rows of the placed lines that touch the
// changed ranges and of their neighbours, across the text area. Empty when that cannot be told
// from the lines alone (lines in boxes with boxes inside, the spotlight): the paint then takes the
// whole text area.
TRegion ChangedLinesBand(TDoc& doc, const TCompoundFragment& changed) {
  TRegion band;
  if (!doc.Form || doc.IsSpotlightOn()) return band;
  const TRect area = doc.Form->TextRect;
  for (int32_t k = 0; k < changed.Count(); ++k) {
    const TTextRange& r = *changed.Ranges(k);
    const int32_t last = std::min(std::max(r.Start.Pos.Par, r.End.Pos.Par), doc.ParCount() - 1);
    for (int32_t p = std::max(0, std::min(r.Start.Pos.Par, r.End.Pos.Par)); p <= last; ++p) {
      TPar& par = *doc.Par(p);
      for (int32_t i = 0; i < par.LineCount(); ++i) {
        TLine* line = par.GetLine(i);
        if (!line || !boxpaint::TouchesChangedRanges(*line, changed)) continue;
        if (!line->Box || line->Box->ChildCount() > 0) return TRegion();
        // With the rows of the lines before and after it in its box, as the partial paint takes them.
        TBox& box = *line->Box;
        const int32_t at = line->BoxIndex < box.Lines->Count && box.Lines->Get<TLine>(line->BoxIndex) == line
                               ? line->BoxIndex
                               : box.Lines->IndexOf(line);
        if (at < 0) return TRegion();
        for (int32_t j = std::max(0, at - 1); j <= std::min(box.Lines->Count - 1, at + 1); ++j) {
          TLine* near = box.Lines->Get<TLine>(j);
          if (!near) continue;
          for (TLine* mate : {near, near->FirstOfRow(), near->LastOfRow()}) {
            if (!mate || mate->Box != &box) return TRegion();
            // With the rows its glyphs may reach past its own.
            const TRect row = LineWindowRect(doc, *mate);
            band.AddRect(IntersectRects(
                TRect{area.left, row.top - boxpaint::kGlyphOverhang, area.right, row.bottom + boxpaint::kGlyphOverhang},
                area));
          }
        }
      }
    }
  }
  return band;
}

// The pages of the view, laid out on demand, each painted at its window place onto the target.
void PaintPages(TDoc& doc, TCanvas& target, TCompoundFragment* changed, bool fillPages, bool frames, bool screen) {
  int32_t first = doc.FirstVisiblePage(), last = doc.PaintFirstPageOnly ? first : doc.LastVisiblePage();
  for (int32_t i = first; i <= last; ++i) {
    if (i >= LaidOutPageCount(doc)) {
      if (doc.FormattingComplete) break;
      doc.Paginate(LaidOutPageCount(doc), last);
      if (!doc.PaintFirstPageOnly) last = doc.LastVisiblePage();
      if (i >= LaidOutPageCount(doc)) break;
    }
    TPage* page = doc.Pages->Get<TPage>(i);
    const TRect r = PageWindowRect(doc, *page);
    if (fillPages) doc.FillRectDevice(target, r, GetPaletteColor(3));
    page->Paint(target, r.left, r.top, changed);
    if (frames) {
      const int32_t f = ScreenSize(ssFrameUnit);
      const TRect outer{r.left - f, r.top - f, r.right + f, r.bottom + f};
      const TColor frame = GetPaletteColor(4);
      if (screen) {
        TServiceBitmap& sb = *SharedServiceBitmap();
        sb.FillRect(TRect{outer.left, outer.top, outer.right, r.top}, frame);
        sb.FillRect(TRect{outer.left, r.bottom, outer.right, outer.bottom}, frame);
        sb.FillRect(TRect{outer.left, r.top, r.left, r.bottom}, frame);
        sb.FillRect(TRect{r.right, r.top, outer.right, r.bottom}, frame);
      } else {
        TRegion ring(outer);
        ring.SubtractRect(r);
        target.FillRegion(ring, frame);
      }
    }
  }
}

// The points of the shape whose wrap points are being edited: its path as a dotted red line and
// a handle on each point (the path is closed: its last point is its first).
void PaintPointEditHandles(TDoc& doc, TServiceBitmap& sb) {
  TShape* shape = doc.PointEditShape;
  if (!shape || doc.PreviewMode || !doc.SelectedObjects || doc.SelectedObjects->Count != 1 ||
      doc.SelectedObjects->Get<TShape>(0) != shape)
    return;
  const int32_t pageIndex = shape->AnchorPage;
  if (!doc.Pages || pageIndex < 0 || pageIndex >= LaidOutPageCount(doc)) return;
  TPage& page = *doc.Pages->Get<TPage>(pageIndex);
  if (!page.Shapes || !page.Shapes->Contains(reinterpret_cast<TListItem>(shape))) return;
  const TRect at = PageWindowRect(doc, page);
  std::vector<TPoint> points = shape->GetWrapPolygonOnPage();
  for (TPoint& p : points) p = TPoint{p.x + at.left, p.y + at.top};
  TCanvas& canvas = sb.Canvas();
  const TPen saved = canvas.Pen;
  canvas.Pen = TPen{0x0000FF, 1, psDot};
  canvas.Polyline(points);
  canvas.Pen = saved;
  const int32_t size = ScreenSize(ssHandle), frames = MulDiv(size, 1, 7);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const TRect square{points[i].x - size / 2, points[i].y - size / 2, points[i].x - size / 2 + size,
                       points[i].y - size / 2 + size};
    sb.FillRect(square, GetPaletteColor(0));
    for (int32_t k = 0; k < frames; ++k)
      sb.FrameRect(square.left + k, square.top + k, square.right - k, square.bottom - k, GetPaletteColor(3));
  }
}

}  // namespace

void TDoc::Paint(uint8_t, TCompoundFragment* changedRanges, TCanvas* dc) {
  if (dc) {
    // A printer or a bitmap: the pages alone, without the window's layers.
    if (PaintStateWord() & kPaintInProgress) return;
    PaintStateWord() |= kPaintInProgress;
    const uint8_t wasPrinting = Printing;
    Printing = 1;
    try {
      TFlagScope paint(*this, dsPaintingEnabled, false);
      PaintPages(*this, *dc, changedRanges, !(PaintStateWord() & kNoPageBackgrounds), false, false);
    } catch (...) {
      Printing = wasPrinting;
      PaintStateWord() &= ~kPaintInProgress;
      throw;
    }
    Printing = wasPrinting;
    PaintStateWord() &= ~kPaintInProgress;
    return;
  }
  if (!Form || (PaintStateWord() & kPaintInProgress) || !Form->Showing()) {
    UpdateRegion.reset();
    return;
  }
  // A partial paint draws onto the window's current pixels: only the rectangles it repainted are
  // copied, and everything else keeps what is on the screen.
  // Visible pages still to be laid out would be painted for the first time: in full.
  if (changedRanges && !FormattingComplete && LastVisiblePage() >= LaidOutPageCount(*this)) changedRanges = nullptr;
  if (changedRanges) {
    // Only the rows of the changed lines are filled and drawn again.
    TRegion band = ChangedLinesBand(*this, *changedRanges);
    if (band.IsEmpty()) band = TRegion(Form->TextRect);
    const bool drawn = Form->DrawOnPixels([&](TCanvas& window) {
      PendingPaintRanges = changedRanges;
      CopiedBounds() = TRect{};
      PaintWindow(window, band);
      return CopiedBounds();
    });
    PendingPaintRanges = nullptr;
    if (drawn) return;
  }
  // Otherwise the window paints through its paint handler, which comes back to PaintWindow with
  // the region, in full: a paint of the window's tree does not keep the old pixels. After an edit
  // that laid pages out again, the rows above the first one it changed keep theirs.
  TRect area = Form->TextRect;
  const int32_t top = TakeRepaintTop(*this);
  if (top != INT32_MIN) area.top = std::clamp(top, area.top, area.bottom);
  Form->InvalidateRect(area);
  Form->Update();
}

void TDoc::PaintWindow(TCanvas& window, const TRegion& invalid) {
  TCompoundFragment* changed = PendingPaintRanges;
  PendingPaintRanges = nullptr;
  TServiceBitmap* sb = SharedServiceBitmap();
  TDoc* active = GetActiveDoc();
  // A document behind a maximised active window cannot be seen; a paint inside a paint is not
  // done. Either way the update region is dropped.
  const bool hidden = active && active != this && IsDocumentOpen(this) && !Printing && active->Form &&
                      active->Form->WindowState == 2;
  if (!sb || !Form || (PaintStateWord() & kPaintInProgress) || hidden) {
    UpdateRegion.reset();
    if (sb) sb->ResetClip();
    return;
  }
  sb->FitWindow(Form->Width(), Form->Height());
  // At the density of the window's buffer, so that text and lines are as sharp as the window's own.
  sb->SetDeviceScale(Application().DeviceScale());
  sb->SetOrigin(0, 0);
  const int32_t pagesBefore = LaidOutPageCount(*this);
  for (int pass = 0; pass < 2; ++pass) {
    UpdateRegion = std::make_unique<TRegion>(invalid);
    PaintStateWord() |= kPaintInProgress;
    ++PaintCount;
    bool repeat = false;
    try {
      if (IsSpotlightOn()) GetSpotlightRange(SpotlightRange);
      SpotlightAcrossColumns = 0;
      for (TRegion& r : SelectionRegion) r.Clear();
      const bool spotlight = !Printing && IsSpotlightOn() && !IsTextRangeEmpty(SpotlightRange);
      TRect clip = IntersectRects(UpdateRegion->Bounds(), Form->TextRect);
      if (spotlight) clip = IntersectRects(TRect{clip.left - 5, clip.top - 5, clip.right + 5, clip.bottom + 5}, Form->TextRect);
      sb->SetClipRect(clip);
      const bool full = !changed || spotlight;
      const bool plain = ViewKind != 0 || (PaintStateWord() & kNoPageBackgrounds);
      bool fillPages = true;
      if (full) {
        sb->FillRect(clip, GetPaletteColor(plain ? 3 : 5));
        fillPages = !plain;
      } else if (ViewKind != 0) {
        sb->FillRect(clip, GetPaletteColor(3));
      }
      if (changed) DirtyRegion = std::make_unique<TRegion>();
      Form->HideCaret();
      {
        TFlagScope paint(*this, dsPaintingEnabled, false);
        const bool frames = ViewKind == 0 && !(PaintStateWord() & kNoPageBackgrounds) && full;
        PaintPages(*this, sb->Canvas(), changed, fillPages, frames, true);
      }
      if (spotlight) repeat = PaintSpotlight(clip, !full);
      if (!repeat) {
        for (int layer = 0; layer < 4; ++layer) {
          if (!EnterSelectionLayer(layer)) continue;
          const TColor colour = SelectionLayerColor(layer, GetPaletteColor(1));
          const std::vector<TRect>& rects = SelectionRegion[0].Rects();
          for (auto it = rects.rbegin(); it != rects.rend(); ++it)
            TintPixels(sb->Bitmap(), *it, colour, layer == 1, ScrollX, ScrollY);
          if (layer == 0 && IsHoverFramed())
            FrameRegion(*sb, SelectionRegion[0], GetPaletteColor(13), ScreenSize(ssHighlightFrame));
          LeaveSelectionLayer();
        }
        PaintPointEditHandles(*this, *sb);
        TCanvas& source = sb->Canvas();
        if (!changed) {
          window.CopyRect(clip, source, clip);
          CopiedBounds() = clip;
        } else {
          TRegion copies = *DirtyRegion;
          copies.Intersect(TRegion(clip));
          for (const TRect& r : copies.Rects()) window.CopyRect(r, source, r);
          CopiedBounds() = copies.Bounds();
        }
      }
      DirtyRegion.reset();
    } catch (...) {
      PaintStateWord() &= ~kPaintInProgress;
      DirtyRegion.reset();
      UpdateRegion.reset();
      sb->ResetClip();
      throw;
    }
    PaintStateWord() &= ~kPaintInProgress;
    for (TRegion& r : SelectionRegion) r.Clear();
    UpdateRegion.reset();
    sb->ResetClip();
    if (!repeat) break;
    changed = nullptr;  // the repeat paints in full at the new scroll position
  }
  PaintedOnce = 1;
  NoteFirstPageShown(*this);
  if (LaidOutPageCount(*this) != pagesBefore) RequestUIUpdate();
  // The paint hid the caret; a focused window shows it again once the paint is over.
  if (Form->Focused()) {
    PlaceSystemCaret();
    Form->MarkCaretShowPending();
  }
}

bool TDoc::PaintSpotlight(const TRect& clip, bool partial) {
  const uint32_t options = static_cast<uint32_t>(ViewOptions.Spotlight);
  const bool blur = options & 0x1;
  int32_t level = 0;
  for (int32_t bit = 4; bit >= 1; --bit)
    if (options & (0x1u << bit)) {
      level = bit;
      break;
    }
  if (!blur && level == 0 && !SpotlightRecentre) return false;
  TLine* first = PlacedLine(*this, SpotlightRange.Start.Pos, false);
  TLine* last = PlacedLine(*this, SpotlightRange.End.Pos, true);
  if (!first || !last) return false;
  if (first != last && ViewKind == 0 && first->Box->FindColumnBox() != last->Box->FindColumnBox()) {
    // Across columns only the caret's column of a one-paragraph range stays bright.
    if (!(options & 0x20) || SpotlightRange.Start.Pos.Par != SpotlightRange.End.Pos.Par) return false;
    TLine* caret = CaretLine();
    if (!caret || caret->Par->GetIndex() != SpotlightRange.Start.Pos.Par) return false;
    TBox* column = caret->Box->FindColumnBox();
    TPar& par = *caret->Par;
    int32_t lo = caret->Index, hi = caret->Index;
    auto inColumn = [&](int32_t j) {
      TLine* l = par.GetLine(j);
      return l->Box && l->Box->FindColumnBox() == column;
    };
    while (lo > 0 && inColumn(lo - 1)) --lo;
    while (hi + 1 < par.LineCount() && inColumn(hi + 1)) ++hi;
    first = par.GetLine(lo);
    last = par.GetLine(hi);
    SpotlightAcrossColumns = 1;
  }
  const TRect firstRect = LineWindowRect(*this, *first), lastRect = LineWindowRect(*this, *last);
  TRect band{Form->TextRect.left, firstRect.top - 1, Form->TextRect.right, lastRect.bottom + 1};
  if (ViewKind == 0 || IsTablePar(first->Par->GetIndex())) {
    TBox* box = first->Box->FindColumnBox();
    if (!box) box = first->Box;
    const TPoint o = box->ToDocCoords(0, 0);
    band.left = o.x + Form->TextRect.left - ScrollX - 1;
    band.right = o.x + box->PixelBounds.Width() + Form->TextRect.left - ScrollX + 1;
  }
  const int32_t minimum = ViewOptions.SpotlightH;
  if (band.Height() < minimum) {
    const int32_t grow = minimum - band.Height();
    band.top -= grow / 2;
    band.bottom += grow - grow / 2;
  }
  SpotlightRecentre = 0;
  if (options & 0x40) {
    const int32_t middle = (Form->TextRect.top + Form->TextRect.bottom) / 2;
    TPoint p{ScrollX, ScrollY + (band.top + band.bottom) / 2 - middle};
    ClampScrollPos(p);
    if (p.y != ScrollY) {
      TFlagScope quiet(*this, dsScrollWithoutPaint);
      ScrollTo(p);
      return true;
    }
  }
  TServiceBitmap& sb = *SharedServiceBitmap();
  const TRect rowLimit = partial && DirtyRegion ? DirtyRegion->Bounds() : TRect{};
  GreyOutsideBand(sb.Bitmap(), clip, band, level, blur, partial && DirtyRegion ? &rowLimit : nullptr);
  return false;
}
