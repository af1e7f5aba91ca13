// Document previews (a document file's first page painted into a bitmap) and page miniatures
// (paper, margins, text bars, columns, page-number mark, envelopes) drawn from page settings.
#include "layout/DocPreview.h"

#include <algorithm>
#include <cstdint>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/StandIns.h"
#include "files/DocLoad.h"
#include "foundation/ConfigMan.h"
#include "foundation/Units.h"
#include "layout/ScreenSizes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Theme.h"
#include "platform/ui/SystemMetrics.h"

// ----- TDocPreviewer ------------------------------------------------------------------------------

namespace {

// The static inside the function is built on first use, so a loader can be set before any other
// code here has run. Returning a reference lets SetPreviewLoader and Load work on the same object.
TPreviewLoader& PreviewLoader() {
  static TPreviewLoader loader;
  return loader;
}

}  // namespace

void SetPreviewLoader(TPreviewLoader loader) { PreviewLoader() = std::move(loader); }

// Defined here, where TDoc is a complete type, because the unique_ptr must be able to delete it.
TDocPreviewer::~TDocPreviewer() { Unload(); }

void TDocPreviewer::Unload() {
  Doc.reset();
  Loaded = 0;
}

// The previous document is released first, so a failed load leaves the previewer empty rather than
// with the old document. Doc and Loaded are set last: if creating the form throws, the half-made
// document is freed and Paint still finds nothing to draw.
bool TDocPreviewer::Load(const WideString& path, int32_t format) {
  Unload();
  std::unique_ptr<TDoc> doc = PreviewLoader() ? PreviewLoader()(path, format) : LoadDocumentWithoutWindow(path);
  if (!doc) return false;
  doc->SetFlag(dsOffScreen, true);
  // Laid out and painted as a window would show it, the window never shown.
  if (!doc->Form) {
    doc->Form = CreateDocForm(doc.get());
    doc->SetFlag(dsHasWindow, true);
  }
  Doc = std::move(doc);
  Loaded = 1;
  return true;
}

// The steps depend on each other: the bitmap gets its final size first, the form takes that size
// as its extent, then zoom, page arrangement and pagination follow, and painting comes last. The
// flags, zoom and scroll position set here stay on the document afterwards.
void TDocPreviewer::Paint(TBitmap& bitmap, bool fit) {
  if (!Loaded || !Doc || !Doc->Form) return;
  TDoc& doc = *Doc;
  if (!fit) {
    // Room for the first page at 100 % and, at least, for a whole monitor.
    const TPageParams& page = doc.GetPageSetupSection(0)->Page;
    const int32_t margin = ScreenSize(ssPreviewMargin);
    int32_t w = std::max(1, TwipsToPixels(page.Width) + margin), h = std::max(1, TwipsToPixels(page.Height) + margin);
    const TRect screen = PrimaryScreenRect();
    w = std::max(w, screen.Width());
    h = std::max(h, screen.Height());
    // The bitmap grows in each direction separately and does not shrink. A 2000 x 500 bitmap that
    // needs 1920 x 1200 becomes 2000 x 1200.
    if (bitmap.Width() < w || bitmap.Height() < h)
      bitmap.SetSize(std::max(bitmap.Width(), w), std::max(bitmap.Height(), h));
  }
  if (bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf32bit);
  doc.SetFlag(dsOffScreenPrepared, true);
  doc.Form->SetExtent(bitmap.Width(), bitmap.Height());
  doc.ScrollX = doc.ScrollY = 0;
  int32_t zoom = 100;
  // Reset first, so that a fitted paint done earlier does not carry over into one at 100 %.
  doc.FitMode = 0;
  if (fit) {
    doc.FitMode = 2;
    zoom = doc.ComputeFitZoom();
  }
  doc.SetZoom(zoom);
  doc.ArrangePages();
  doc.Paginate(0, 0);
  doc.PaintFirstPageOnly = 1;
  TCanvas& canvas = bitmap.Canvas();
  // The bitmap may be reused or larger than the page, so all of it is cleared before the document
  // is painted.
  canvas.FillRectColor(TRect{0, 0, bitmap.Width(), bitmap.Height()}, 0xFFFFFF);
  canvas.BkMode = bkTransparent;
  doc.Paint(0, nullptr, &canvas);
}

// ----- FitColumnWidths ---------------------------------------------------------------------------

void FitColumnWidths(TColumnSettings& columns, const TPageParams& page) {
  // The upper limit on Count also keeps the loops below inside the Columns array.
  if (columns.Count <= 1 || columns.Count > kMaxColumns || columns.EqualWidths) return;
  // The stored text width is a fallback; when the page width and both side margins are defined,
  // the width is worked out from them.
  int64_t textWidth = page.TextWidth;
  if (page.Width != kUndefined32 && page.MarginLeft != kUndefined32 && page.MarginRight != kUndefined32)
    textWidth = int64_t{page.Width} - page.MarginLeft - page.MarginRight;
  int64_t widths = 0, spacings = 0;
  for (int32_t i = 0; i < columns.Count; ++i) {
    widths += columns.Columns[i].Width;
    // The last column's spacing is left out, as no column follows it.
    if (i < columns.Count - 1) spacings += columns.Columns[i].SpacingAfter;
  }
  // Nothing to scale from: the widths stay as they are.
  if (widths <= 0 || widths > INT32_MAX || widths + spacings == textWidth) return;
  // Spacings wider than the text leave a room of 0, and every column then gets width 0.
  const int32_t room = static_cast<int32_t>(std::clamp<int64_t>(textWidth - spacings, 0, INT32_MAX));
  // Widths keep their proportions while spacings stay untouched. With widths 2000 and 4000,
  // spacing 600 and a text width of 9600, the room is 9000 and the widths become 3000 and 6000.
  // Each width is rounded on its own, so the sum can miss the room by a few twips.
  for (int32_t i = 0; i < columns.Count; ++i)
    columns.Columns[i].Width = MulDiv(columns.Columns[i].Width, room, static_cast<int32_t>(widths));
}

// ----- DrawPagePreview ---------------------------------------------------------------------------

namespace {

bool Defined(int32_t v) { return v != kUndefined32; }

// The miniature's drawing: pixels of the bitmap, twips divided by the scale.
struct TMiniature {
  TCanvas& C;
  // Twips per pixel as a whole number; it must be at least 1, since Px divides by it.
  int32_t Scale;
  int32_t Unit = ScreenSize(ssMiniUnit);
  // At least 1, or the loop in Bars would not advance.
  int32_t Pitch = std::max(1, ScreenSize(ssMiniLinePitch));
  int32_t Px(int32_t twips) const { return static_cast<int32_t>(int64_t{twips} / Scale); }
  // Twips as pixels no less than 0 and no more than a limit.
  int32_t PxIn(int32_t twips, int32_t limit) const { return std::clamp(Px(twips), 0, std::max(0, limit)); }
  // Empty or inverted rectangles draw nothing, so callers pass computed edges unchecked; a
  // shortened bar in a column under 6 pixels wide simply vanishes.
  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor c) {
    if (right > left && bottom > top) C.FillRectColor(TRect{left, top, right, bottom}, c);
  }
  // Bars every pitch from top to bottom; with paragraph ends, every bar at offset 4 (mod 6) is
  // shorter by 6 pixels.
  void Bars(int32_t left, int32_t right, int32_t top, int32_t bottom, bool paragraphEnds, TColor c) {
    // A bar is drawn only when its full height fits. With a pitch of 2 the offsets run 0, 2, 4, so
    // every third bar is short; a pitch of 3 does not reach offset 4 (mod 6), and no bar is.
    for (int32_t y = top; y + Unit <= bottom; y += Pitch) {
      const int32_t end = paragraphEnds && (y - top) % 6 == 4 ? right - 6 : right;
      Fill(left, y, end, y + Unit, c);
    }
  }
};

// The text area of one page, in bands; columns from the record where a band is in columns.
void DrawPageText(TMiniature& m, const TRect& text, const TPageParams& page, uint8_t bandMode,
                  const TColumnSettings* columns) {
  const int bands = bandMode == 1 ? 2 : (bandMode >= 2 && bandMode <= 4) ? 3 : 1;
  const int columnBand = bands == 1 ? 0 : 1;
  const int32_t height = text.bottom - text.top;
  const TColor grey = static_cast<TColor>(GetPaletteColor(7));
  const TColor black = static_cast<TColor>(GetPaletteColor(0));
  for (int b = 0; b < bands; ++b) {
    const int32_t top = text.top + height * b / bands;
    // Each band but the last gives up one pitch as a gap. A height of 90 in three bands with pitch
    // 2 gives 0-28, 30-58 and 60-90. Multiplying before dividing makes the last band end exactly
    // at the text's bottom.
    const int32_t bottom = text.top + height * (b + 1) / bands - (b + 1 < bands ? m.Pitch : 0);
    // Bands without several columns are one block of bars. Black without paragraph ends marks the
    // band a columns record applies to, grey the surrounding text.
    if (b != columnBand || !columns || columns->Count <= 1) {
      m.Bars(text.left, text.right, top, bottom, !(b == columnBand && columns), b == columnBand && columns ? black : grey);
      continue;
    }
    const int32_t n = std::min(columns->Count, kMaxColumns);
    for (int32_t i = 0; i < n; ++i) {
      TColumnGeometry g;
      GetColumnGeometry(*columns, page, i, g);
      const int32_t textWidth = text.right - text.left;
      const int32_t left = text.left + m.PxIn(g.Left, textWidth);
      // Limited to what is left of the text area, so a column cannot run past its right edge.
      const int32_t right = left + m.PxIn(g.Width, text.right - left);
      m.Bars(left, right, top, bottom, false, black);
      // The line is drawn with the column to its right, so the first column has none.
      if (columns->LineBetween && i > 0) {
        const int32_t x = text.left + m.PxIn(g.ZoneLeft, textWidth - m.Unit);
        m.Fill(x, top, x + m.Unit, bottom, black);
      }
    }
  }
}

void DrawEnvelope(TMiniature& m, const TRect& paper) {
  const TEnvelopeOptions& e = EnvelopeOptions;
  const int32_t w = paper.right - paper.left, h = paper.bottom - paper.top;
  const TColor grey = static_cast<TColor>(GetPaletteColor(7));
  if (!e.Flags[0]) {
    // Positions are ten-thousandths of the paper, independent of the twips scale: 2500 on paper
    // 200 pixels wide is 50 pixels from the left.
    const int32_t x = paper.left + MulDiv(w, e.RA_Left, 10000), y = paper.top + MulDiv(h, e.RA_Top, 10000);
    for (int32_t dy = 0; dy < h / 7; dy += 2) m.Fill(x, y + dy, std::min(paper.right, x + w / 4), y + dy + m.Unit, grey);
  }
  const int32_t x = paper.left + MulDiv(w, e.DA_Left, 10000), y = paper.top + MulDiv(h, e.DA_Top, 10000);
  for (int32_t dy = 0; dy < h / 3 && y + dy < paper.bottom; dy += 3)
    m.Fill(x, y + dy, std::min(paper.right, x + w / 3), y + dy + m.Unit, grey);
  // The square in the top right corner is sized from both sides of the paper: 200 x 112 gives a
  // side of 19. The grey fill goes first because the four black edges are drawn over it.
  const int32_t side = (w + h) / 16;
  const int32_t right = paper.right - w / 20, top = paper.top + h / 20;
  const TColor black = static_cast<TColor>(GetPaletteColor(0));
  m.Fill(right - side, top, right, top + side, grey);
  m.Fill(right - side, top, right, top + m.Unit, black);
  m.Fill(right - side, top + side - m.Unit, right, top + side, black);
  m.Fill(right - side, top, right - side + m.Unit, top + side, black);
  m.Fill(right - m.Unit, top, right, top + side, black);
}

// One page: the paper, its text or envelope, its page-number mark and its frame. right tells
// the right-hand page of a pair (or a single page).
void DrawOnePage(TMiniature& m, const TRect& paper, const TPageParams& page, bool rightPage, uint8_t flags,
                 uint8_t bandMode, const TPageNumberMark* pageNumber, const TColumnSettings* columns) {
  m.Fill(paper.left, paper.top, paper.right, paper.bottom, static_cast<TColor>(GetPaletteColor(3)));
  // Margins beyond the paper (or negative) are cut to it.
  const int32_t pw = paper.right - paper.left, ph = paper.bottom - paper.top;
  TRect text{paper.left + m.PxIn(page.MarginLeft, pw), paper.top + m.PxIn(page.MarginTop, ph),
             paper.right - m.PxIn(page.MarginRight, pw), paper.bottom - m.PxIn(page.MarginBottom, ph)};
  // Overlapping margins collapse the text area instead of inverting it: on paper 100 pixels wide,
  // margins of 70 and 60 give left 70 and right 40, which is raised to 70.
  text.right = std::max(text.left, text.right);
  text.bottom = std::max(text.top, text.bottom);
  if (flags & ppEnvelope) {
    DrawEnvelope(m, paper);
  } else if (!(columns && !Defined(columns->Count))) {
    // A columns record with an undefined count leaves the page without text.
    DrawPageText(m, text, page, bandMode, columns);
  }
  if (pageNumber && !(flags & ppEnvelope)) {
    int32_t position = pageNumber->Position;
    // The inner edge is the left one on a right-hand page and the right one on a left-hand page. A
    // single page counts as right-hand.
    if (position == 3) position = rightPage ? 0 : 2;
    if (position == 4) position = rightPage ? 2 : 0;
    const int32_t w = 2 * m.Unit, h = 3 * m.Unit;
    const int32_t x = position == 0 ? text.left : position == 1 ? (text.left + text.right - w) / 2 : text.right - w;
    // Centred between the text and the paper's edge: text ending at 180, paper at 200 and a mark 3
    // high give y = 188.
    const int32_t y = pageNumber->Footer ? (text.bottom + paper.bottom - h) / 2 : (paper.top + text.top - h) / 2;
    m.Fill(x, y, x + w, y + h, static_cast<TColor>(GetPaletteColor(0)));
  }
  if (flags & ppFrame) {
    const TColor frame = static_cast<TColor>(GetPaletteColor(0)), shadow = 0x808080;
    const int32_t u = m.Unit;
    m.Fill(paper.left - u, paper.top - u, paper.right + u, paper.top, frame);
    m.Fill(paper.left - u, paper.bottom, paper.right + u, paper.bottom + u, frame);
    m.Fill(paper.left - u, paper.top, paper.left, paper.bottom, frame);
    m.Fill(paper.right, paper.top, paper.right + u, paper.bottom, frame);
    // Frame and shadow lie outside the paper. With Unit 1, the left page's shadow (3 pixels) and
    // the right page's frame (1) fit in the 5-pixel gap of a mirrored pair.
    m.Fill(paper.right + u, paper.top + 2 * u, paper.right + 3 * u, paper.bottom + 3 * u, shadow);
    m.Fill(paper.left + 2 * u, paper.bottom + u, paper.right + u, paper.bottom + 3 * u, shadow);
  }
}

}  // namespace

// The picture is built in a bitmap of the rectangle's size and copied over in one step, also when
// no page can be drawn, so the rectangle's old content is replaced either way.
void DrawPagePreview(TCanvas& canvas, const TRect& rect, const TPageParams& pageIn, uint8_t flags, uint8_t bandMode,
                     const TPageNumberMark* pageNumber, const TColumnSettings* columns) {
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  TBitmap image(width, height, pf32bit);
  TCanvas& c = image.Canvas();
  // The dialog's background where no page is.
  c.FillRectColor(TRect{0, 0, width, height}, Theme::kWindow);
  TPageParams page = pageIn;
  if (columns) page.MirrorMargins = 0;
  // A MirrorMargins of 0x80 also counts as undefined, but a columns record has already cleared it
  // above.
  const bool defined = Defined(page.Width) && Defined(page.Height) && Defined(page.MarginLeft) &&
                       Defined(page.MarginRight) && Defined(page.MarginTop) && Defined(page.MarginBottom) &&
                       page.MirrorMargins != 0x80 && page.Width > 0 && page.Height > 0;
  const int32_t mirror = page.MirrorMargins ? 1 : 0;
  const int32_t M = ScreenSize(ssPreviewMargin);
  // Twips per pixel; a rectangle with no room left inside the margin shows no page (the
  // division would be by zero or a negative room).
  const int64_t roomW = int64_t{width} - M - 5 * mirror, roomH = int64_t{height} - M;
  if (defined && roomW > 0 && roomH > 0) {
    // The tighter direction decides. A page of 12240 x 15840 twips in a room of 150 x 180 pixels
    // gives 81 and 88, so the scale is 88 and the page 139 x 180 pixels. A mirrored pair counts
    // the width twice.
    const int64_t scale = std::max<int64_t>({1, (1 + mirror) * int64_t{page.Width} / roomW, page.Height / roomH});
    if (page.TextWidth <= 0)
      page.TextWidth = static_cast<int32_t>(
          std::clamp<int64_t>(int64_t{page.Width} - page.MarginLeft - page.MarginRight, 0, INT32_MAX));
    TMiniature m{c, static_cast<int32_t>(std::min<int64_t>(scale, INT32_MAX))};
    const int32_t pw = m.Px(page.Width), ph = m.Px(page.Height);
    const int32_t total = (1 + mirror) * pw + 5 * mirror;
    const int32_t left = (width - total) / 2, top = (height - ph) / 2;
    if (mirror) {
      // The settings describe the right-hand page; the left one is its mirror image, with the side
      // margins exchanged.
      TPageParams leftPage = page;
      std::swap(leftPage.MarginLeft, leftPage.MarginRight);
      DrawOnePage(m, TRect{left, top, left + pw, top + ph}, leftPage, false, flags, bandMode, pageNumber, columns);
      DrawOnePage(m, TRect{left + pw + 5, top, left + 2 * pw + 5, top + ph}, page, true, flags, bandMode, pageNumber,
                  columns);
    } else {
      DrawOnePage(m, TRect{left, top, left + pw, top + ph}, page, true, flags, bandMode, pageNumber, columns);
    }
  }
  canvas.CopyRect(rect, c, TRect{0, 0, width, height});
}
