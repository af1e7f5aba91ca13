// Page miniatures (DrawPagePreview), column widths fitted to the text width, and document
// previews (TDocPreviewer) compared with the page painter. Set ZEX_PICTURE_DIR to keep the
// pictures as PNG files for looking at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/DocPreview.h"
#include "layout/PageImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/host/headless/Driver.h"
#include "foundation/Units.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Theme.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Without the variable nothing is written, so an ordinary run leaves no files; with it, the name
// is joined to the directory by a slash.
void Keep(TBitmap& image, const char* name) {
  if (const char* dir = std::getenv("ZEX_PICTURE_DIR")) image.Canvas().SaveToPngFile(std::string(dir) + "/" + name);
}

// A page of 8.5 by 11 inches in twips (1440 to the inch). The left margin of 1.5 inches and the
// right one of 0.75 differ, so that swapping them on mirrored pages can be seen.
TPageParams Letter(bool mirror) {
  TPageParams p;
  SetDefaultPageParams(p);
  p.Width = 12240;
  p.Height = 15840;
  p.MarginLeft = 2160;
  p.MarginRight = 1080;
  p.MarginTop = p.MarginBottom = 1440;
  p.MirrorMargins = mirror ? 1 : 0;
  // 12240 - 2160 - 1080 = 9000 twips. The sum is taken once: a caller that changes the margins
  // afterwards keeps the old TextWidth.
  p.TextWidth = p.Width - p.MarginLeft - p.MarginRight;
  return p;
}

// A miniature drawn into a fresh picture of the size.
std::unique_ptr<TBitmap> Miniature(int32_t w, int32_t h, const TPageParams& page, uint8_t flags, uint8_t bandMode,
                                   const TPageNumberMark* pn, const TColumnSettings* columns) {
  auto image = std::make_unique<TBitmap>(w, h, pf32bit);
  // The fill makes gaps visible: a pixel that DrawPagePreview leaves alone keeps this colour
  // instead of the window's.
  image->Canvas().FillRectColor(TRect{0, 0, w, h}, 0x123456);
  DrawPagePreview(image->Canvas(), TRect{0, 0, w, h}, page, flags, bandMode, pn, columns);
  return image;
}

// Both pictures need the same size, because the bounds come from the first one alone.
bool SamePixels(TBitmap& a, TBitmap& b) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

class DocPreview : public ::testing::Test {
 protected:
  // The driver is a member, so it already exists when the shared drawing objects are made here.
  void SetUp() override { CreateSharedDrawingObjects(); }
  THeadlessDriver driver;
};

}  // namespace

// Only the column widths are scaled; the spacing is taken off the text width first. In the first
// case 8640 - 720 leaves 7920 twips for widths that sum to 5760, a factor of 1.375: 4320 becomes
// 5940 and 1440 becomes 1980.
TEST(FitColumnWidths, UnequalWidthsAreScaledToTheTextWidth) {
  struct TCase {
    const char* Name;
    int32_t Count, Equal, W0, S0, W1;
    int32_t Out0, Out1;
  } cases[] = {
      {"3 and 1 inches, 0.5 spacing on 6 inches", 2, 0, 4320, 720, 1440, 5940, 1980},
      {"already fitting", 2, 0, 5940, 720, 1980, 5940, 1980},
      {"equal widths are the layout's", 2, 1, 4320, 720, 1440, 4320, 1440},
      {"one column", 1, 0, 4320, 720, 1440, 4320, 1440},
      {"no width to scale", 2, 0, 0, 720, 0, 0, 0},
  };
  TPageParams page = Letter(false);
  page.MarginLeft = page.MarginRight = 1800;  // a text width of 6 inches
  for (const TCase& c : cases) {
    TColumnSettings cols;
    cols.Count = c.Count;
    cols.EqualWidths = c.Equal;
    cols.Columns[0].Width = c.W0;
    cols.Columns[0].SpacingAfter = c.S0;
    cols.Columns[1].Width = c.W1;
    // The structure is changed in place. The expected numbers rest on the page width less its
    // margins, 12240 - 3600 = 8640; page.TextWidth still holds 9000, which would give 6210 for the
    // first column.
    FitColumnWidths(cols, page);
    EXPECT_EQ(cols.Columns[0].Width, c.Out0) << c.Name;
    EXPECT_EQ(cols.Columns[1].Width, c.Out1) << c.Name;
  }
}

TEST_F(DocPreview, UndefinedSizesAndRectanglesWithoutRoomDrawOnlyTheEmptyRectangle) {
  TPageParams undefined;
  ClearPageParams(undefined);
  TPageParams noMirrorFlag = Letter(false);
  // 0x80 stands for an undefined flag, beside the defined values 0 and 1. Everything else on this
  // page is valid, so the flag alone must stop the drawing.
  noMirrorFlag.MirrorMargins = 0x80;
  struct TCase {
    const char* Name;
    int32_t W, H;
    TPageParams Page;
  } cases[] = {{"undefined", 60, 80, undefined},
               {"mirror flag undefined", 60, 80, noMirrorFlag},
               {"narrower than the margin", 8, 80, Letter(false)},
               {"mirrored, no room for the gap", 14, 80, Letter(true)}};
  for (const TCase& c : cases) {
    // ppFrame is passed on purpose: where no page can be drawn, its frame must be missing too.
    auto image = Miniature(c.W, c.H, c.Page, ppFrame, 0, nullptr, nullptr);
    // ASSERT ends the whole test at the first wrong pixel, which spares a failure message for each
    // of several thousand pixels.
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) ASSERT_EQ(image->GetPixel(x, y), Theme::kWindow) << c.Name << " " << x << "," << y;
  }
}

// Each pair of pictures differs in LineBetween alone, so a difference can come from nothing else.
// One column must ignore the setting, two must show it.
TEST_F(DocPreview, LinesBetweenColumnsNeedMoreThanOneColumn) {
  TColumnSettings cols;
  cols.Count = 1;
  cols.LineBetween = 0;
  auto without = Miniature(120, 150, Letter(false), 0, 0, nullptr, &cols);
  cols.LineBetween = 1;
  auto with = Miniature(120, 150, Letter(false), 0, 0, nullptr, &cols);
  EXPECT_TRUE(SamePixels(*without, *with));
  cols.Count = 2;
  cols.LineBetween = 0;
  auto two = Miniature(120, 150, Letter(false), 0, 0, nullptr, &cols);
  cols.LineBetween = 1;
  auto twoLines = Miniature(120, 150, Letter(false), 0, 0, nullptr, &cols);
  EXPECT_FALSE(SamePixels(*two, *twoLines));
}

TEST_F(DocPreview, RandomRectanglesAndPageSettingsDrawWithoutFault) {
  // The fixed seed repeats the same cases on every run of a build, so a failure can be reproduced.
  std::mt19937 random(4711);
  auto any = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  auto value = [&]() -> int32_t {
    // Half of the draws (3 to 5) are plausible sizes in twips. The rest are split evenly between
    // the undefined value, numbers from nearly the whole range that provoke overflow, and zero or
    // small negatives.
    switch (any(0, 5)) {
      case 0:
        return kUndefined32;
      case 1:
        return any(INT32_MIN + 1, INT32_MAX);
      case 2:
        return any(-2000, 0);
      default:
        return any(0, 40000);
    }
  };
  // One target serves all rounds, as no pixels are checked: the test passes when every call
  // returns.
  TBitmap target(60, 60, pf32bit);
  for (int i = 0; i < 3000; ++i) {
    TPageParams p;
    SetDefaultPageParams(p);
    p.Width = value();
    p.Height = value();
    p.MarginLeft = value();
    p.MarginRight = value();
    p.MarginTop = value();
    p.MarginBottom = value();
    p.TextWidth = value();
    p.MirrorMargins = static_cast<uint8_t>(any(0, 3) == 0 ? 0x80 : any(0, 1));
    TColumnSettings cols;
    // A quarter of the counts are undefined; the others include negatives, zero and far more
    // columns than a page can hold.
    cols.Count = any(0, 3) == 0 ? kUndefined32 : any(-2, 70);
    cols.EqualWidths = any(0, 1);
    cols.Spacing = value();
    cols.LineBetween = any(0, 1);
    // Every entry is filled whatever Count says, so unused columns hold odd values too.
    for (TColumnDef& d : cols.Columns) {
      d.Width = value();
      d.SpacingAfter = value();
    }
    TPageNumberMark pn{static_cast<uint8_t>(any(0, 1)), static_cast<uint8_t>(any(0, 6))};
    const TRect r{any(-5, 20), any(-5, 20), 0, 0};
    // Corners start between -5 and 20 and sides are 0 to 50 long, so rectangles can be empty or
    // reach past the 60 pixel target on any side, up to 70.
    const TRect rect{r.left, r.top, r.left + any(0, 50), r.top + any(0, 50)};
    DrawPagePreview(target.Canvas(), rect, p, static_cast<uint8_t>(any(0, 3)), static_cast<uint8_t>(any(0, 6)),
                    any(0, 1) ? &pn : nullptr, any(0, 1) ? &cols : nullptr);
    TColumnSettings fitted = cols;
    FitColumnWidths(fitted, p);
  }
}

// The marks of page numbers "outside" on facing pages: each at the outer edge of its page.
TEST_F(DocPreview, PicturesMirroredPagesColumnsAndAnEnvelope) {
  const TPageNumberMark outside{1, 4};
  auto mirrored = Miniature(240, 160, Letter(true), ppFrame, 0, &outside, nullptr);
  Keep(*mirrored, "preview-mirrored.png");
  // The black marks in the bottom margin: one near each page's outer edge.
  const TColor black = static_cast<TColor>(GetPaletteColor(0)) & 0xFFFFFF;
  // -1 means that no mark was found, which the assertions below report before the positions are
  // compared.
  int32_t leftMark = -1, rightMark = -1;
  for (int32_t y = 120; y < 160; ++y)
    for (int32_t x = 0; x < 240; ++x)
      if ((mirrored->GetPixel(x, y) & 0xFFFFFF) == black) {
        // Frames are one pixel high lines; the marks are short.
        if (mirrored->GetPixel(x, y - 1) == mirrored->GetPixel(x, y) && mirrored->GetPixel(x + 3, y) != mirrored->GetPixel(x, y)) {
          // The scan runs row by row from the top: leftMark keeps its first hit, while rightMark
          // is overwritten up to the last one.
          if (x < 120 && leftMark < 0) leftMark = x;
          if (x >= 120) rightMark = x;
        }
      }
  ASSERT_GE(leftMark, 0);
  ASSERT_GE(rightMark, 0);
  EXPECT_LT(leftMark, 60);    // the left page's left part
  EXPECT_GT(rightMark, 180);  // the right page's right part

  TColumnSettings three;
  three.Count = 3;
  three.LineBetween = 1;
  // This picture is for looking at; no expectation follows it.
  auto columns = Miniature(160, 200, Letter(false), ppFrame, 2, nullptr, &three);
  Keep(*columns, "preview-columns.png");

  TPageParams envelope;
  SetDefaultPageParams(envelope);
  envelope.Width = EnvelopeOptions.Width;
  envelope.Height = EnvelopeOptions.Height;
  envelope.MarginLeft = envelope.MarginRight = envelope.MarginTop = envelope.MarginBottom = 0;
  envelope.MirrorMargins = 0;
  auto env = Miniature(240, 150, envelope, ppFrame | ppEnvelope, 0, nullptr, nullptr);
  Keep(*env, "preview-envelope.png");
  // The same page drawn without ppEnvelope must differ, which shows that the flag adds something.
  // The temporary picture lives until the comparison has ended.
  EXPECT_FALSE(SamePixels(*env, *Miniature(240, 150, envelope, ppFrame, 0, nullptr, nullptr)));
}

namespace {

// Both the previewer's loader and the reference build from this text, so differences between their
// pictures come from the painting. The bold title, grey text and shaded band give the cells
// distinct brightness.
const char* kPreviewDump =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
    "par 0 story=0 format{OutlineLevel=0} {Font=\"Liberation Sans\"}{Size=40}{Bold=1}\"A preview title\"{containerbreak}\n"
    "par 1 story=0 {Font=\"Liberation Serif\"}{Size=24}\"The first page of a document, painted small. "
    "It carries enough words to make several lines, so that a thumbnail shows grey text under a bold title "
    "and the two can be told apart.\"{containerbreak}\n"
    "par 2 story=0 format{Shading=0xC0C0F0} {Font=\"Liberation Serif\"}{Size=24}\"A shaded paragraph.\"{containerbreak}\n";

// The mean brightness of a grid of cells over a rectangle of a picture.
std::vector<double> Cells(TBitmap& image, const TRect& r, int n) {
  // Cells are stored row by row: cell (cx, cy) is at cy * n + cx.
  std::vector<double> out(size_t(n * n), 0);
  std::vector<int> count(size_t(n * n), 0);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint32_t c = image.GetPixel(x, y);
      // Integer division keeps the index below n: with n = 12 and a width of 240, the last offset
      // 239 gives 239 * 12 / 240 = 11. An empty rectangle does not get here, so the divisor is not
      // zero.
      const int cx = (x - r.left) * n / (r.right - r.left), cy = (y - r.top) * n / (r.bottom - r.top);
      out[size_t(cy * n + cx)] += ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3.0;
      ++count[size_t(cy * n + cx)];
    }
  // A rectangle with fewer pixels than cells across leaves some cells without any; the divisor of
  // 1 keeps those at 0.
  for (size_t i = 0; i < out.size(); ++i) out[i] /= std::max(1, count[i]);
  return out;
}

}  // namespace

TEST_F(DocPreview, APreviewThumbnailMatchesThePagePainterScaled) {
  // The loader stays installed beyond the previewer, so it is taken out again at the end of the
  // test.
  SetPreviewLoader([](const WideString& path, int32_t) -> std::unique_ptr<TDoc> {
    if (path != u"sample.rtf") return nullptr;
    return BuildDoc(kPreviewDump);
  });
  TDocPreviewer previewer;
  // A loader that returns null makes Load fail with Loaded at 0, and the same previewer must still
  // load a good file afterwards.
  EXPECT_FALSE(previewer.Load(u"missing.rtf", 7));
  EXPECT_EQ(previewer.Loaded, 0);
  ASSERT_TRUE(previewer.Load(u"sample.rtf", 7));
  EXPECT_EQ(previewer.Loaded, 1);
  TBitmap thumb(240, 320, pf32bit);
  previewer.Paint(thumb, true);
  Keep(thumb, "preview-thumbnail.png");
  TDoc& doc = *previewer.Doc;
  // The page where the window shows it, and the part of it in the picture.
  const TRect page = OffsetRect(doc.GetPageRect(0), -doc.ScrollX, -doc.ScrollY);
  const TRect shown = IntersectRects(page, TRect{0, 0, 240, 320});
  // More than 100 pixels each way gives each of the 12 by 12 cells at least 8 pixels a side,
  // enough for a meaningful mean.
  ASSERT_GT(shown.Width(), 100);
  ASSERT_GT(shown.Height(), 100);

  // The page painter (as zexrender uses it) at 100 %, compared cell by cell.
  auto reference = BuildDoc(kPreviewDump);
  // The pages must be laid out before page 0 can be fetched and painted.
  reference->FormatAllPages();
  std::unique_ptr<TBitmap> full = PaintPageImage(*reference->Pages->Get<TPage>(0));
  Keep(*full, "preview-reference.png");
  const int n = 12;
  // Maps a thumbnail coordinate to the full picture. If the page were 200 pixels wide in the
  // thumbnail and 800 in full, 50 pixels from its edge would become 200. The ratio of the widths
  // serves the heights too, as the page keeps its proportions.
  auto scaled = [&](int32_t v, int32_t origin) { return (v - origin) * full->Width() / page.Width(); };
  const std::vector<double> a = Cells(thumb, shown, n);
  const std::vector<double> b = Cells(*full,
                                      TRect{scaled(shown.left, page.left), scaled(shown.top, page.top),
                                            scaled(shown.right, page.left), scaled(shown.bottom, page.top)},
                                      n);
  double worst = 0;
  // The worst cell counts, not the average, so a misplaced title or band cannot be hidden by many
  // matching cells. The limit of 24 is on a brightness scale of 0 to 255.
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  EXPECT_LT(worst, 24.0);

  // Unfitted, the picture grows to the monitor and shows the page at 100 %.
  TBitmap big(10, 10, pf32bit);
  // Paint resizes the bitmap it is given, here from 10 by 10.
  previewer.Paint(big, false);
  EXPECT_GE(big.Width(), 1920);
  EXPECT_GE(big.Height(), TwipsToPixels(15840));
  // This has to be read before Unload, since doc refers to the document that the previewer then
  // gives up.
  EXPECT_EQ(doc.Zoom, 100);
  previewer.Unload();
  EXPECT_EQ(previewer.Doc, nullptr);
  SetPreviewLoader(nullptr);
}
