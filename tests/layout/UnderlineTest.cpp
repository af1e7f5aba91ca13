// Underlines and spelling waves of a line: the bars and waves of each underline kind, how runs
// merge into one underline, and the spelling waves written into the service bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Units.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"
#include "foundation/FormBase.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Builds a small document from text notation, breaks its first paragraph into lines, draws a line
// at a fixed offset and compares the result with positions worked out from the font's ascent. The
// underline tests record the canvas calls and look at the fills and polylines; most spelling tests
// read pixels back instead, since the wave can go straight into the shared service bitmap. Drawing
// phase 6 is used for text with its underlines and phase 4 for the waves. View options, spelling
// options and the service bitmap outlive a test, so they are restored or wiped around each use.
constexpr int32_t kLeft = 30, kTop = 20;

// Paragraph 0 in the layout test font (18 points: an ascent of 20 pixels), one line wide.
struct TUnderlined {
  std::unique_ptr<TDoc> Doc;
  TBitmap Image{600, 140, pf32bit};
  // The text argument is raw document notation, so a test can pass format codes as well as quoted
  // text, and a later {Size=...} overrides the size set here. The default width is far more than
  // these short texts need; a test that wants two lines passes a smaller one.
  explicit TUnderlined(const std::string& text, int32_t halfPoints = 36, int32_t width = 12000) {
    LayoutTestFont();
    Doc = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=)" + std::to_string(halfPoints) + "}{Language=1033}" + text +
                   "{containerbreak}\n");
    // Lines exist only after this call, and Line() and X() depend on them. The null argument means
    // no wrap context, so no exclusion rectangles take part.
    BreakIntoLines(*Doc->Par(0), 0, width, nullptr);
  }
  TLine& Line() { return *Doc->Par(0)->GetLine(0); }
  // Gives the canvas x of the left edge of a position. For text of n characters X(n) is therefore
  // the right edge of the last one.
  int32_t X(int32_t position) { return kLeft + Line().CharPixelX(position); }
  TCanvasRecorder Draw(uint8_t phase = 6) {
    TCanvasRecording recording(Image.Canvas());
    Line().Draw(Image.Canvas(), kLeft, kTop, phase);
    // The recorder is a member of a local object, so without the move it would be copied. Calls
    // obtained through Of() are pointers, so callers keep the returned recorder alive while they
    // use them.
    return std::move(recording.Recorder);
  }
};

// The ascent of the font a text output used.
int32_t AscentOf(const TCanvasCall& text) {
  // Looks the font up again from the recorded face and height, so the expected distances follow
  // the font that was really drawn, not the size the test asked for.
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(FindInstalledFont(text.Font.FaceName, 0));
  return SelectSharedFont(f, text.Font.Height, false, nullptr)->MetricsAscent;
}

// Copies the rectangles in drawing order, which lets callers pass a temporary recorder and compare
// whole vectors.
std::vector<TRect> FillRects(const TCanvasRecorder& r) {
  std::vector<TRect> out;
  for (const TCanvasCall* c : r.Of(ccFill)) out.push_back(c->Rect);
  return out;
}

}  // namespace

// ----- Kinds -------------------------------------------------------------------------------------

TEST(Underline, EachKindDrawsItsBarsOrWavesForAnAscentOf20Pixels) {
  struct Band {
    int32_t top, height;  // below the baseline
  };
  struct Piece {
    int32_t at, length;  // inside the pattern
  };
  struct Case {
    int32_t kind;
    std::vector<Band> bands;
    // The bar pattern repeats every period pixels, and each piece is an interval within one
    // repeat.
    int32_t period;  // 0: one solid bar per band
    std::vector<Piece> pieces;
    // Waves: their centres below the baseline in drawing order, pen width, amplitude.
    std::vector<int32_t> waves;
    int32_t width, amplitude;
  } cases[] = {
      {1, {{2, 1}}, 0, {}, {}, 0, 0},
      {3, {{1, 1}, {4, 1}}, 0, {}, {}, 0, 0},
      {4, {{2, 1}}, 4, {{0, 2}}, {}, 0, 0},
      {6, {{1, 2}}, 0, {}, {}, 0, 0},
      {7, {{2, 1}}, 15, {{0, 12}}, {}, 0, 0},
      {9, {{2, 1}}, 18, {{0, 12}, {14, 2}}, {}, 0, 0},
      {10, {{2, 1}}, 22, {{0, 12}, {14, 2}, {18, 2}}, {}, 0, 0},
      {39, {{2, 1}}, 33, {{0, 26}}, {}, 0, 0},
      {55, {{2, 2}}, 33, {{0, 26}}, {}, 0, 0},
      {11, {}, 0, {}, {2}, 1, 1},
      {27, {}, 0, {}, {2}, 2, 1},
      {43, {}, 0, {}, {4, 2}, 1, 1},
  };
  for (const Case& k : cases) {
    const std::string what = "kind " + std::to_string(k.kind);
    TUnderlined f("{Underline=" + std::to_string(k.kind) + R"(}{Color=255}"abcdefg")");
    const TCanvasRecorder r = f.Draw();
    ASSERT_EQ(r.Count(ccText), 1u) << what;
    ASSERT_EQ(AscentOf(*r.Of(ccText)[0]), 20) << what;
    // The Y of the text output serves as the baseline, and position 7 is the end of the seven
    // letters.
    const int32_t baseline = r.Of(ccText)[0]->Y, left = f.X(0), right = f.X(7);
    std::vector<TRect> expected;
    for (const Band& band : k.bands) {
      const int32_t top = baseline + band.top, bottom = top + band.height;
      if (k.period == 0) {
        expected.push_back({left, top, right, bottom});
        continue;
      }
      // The pattern is anchored at canvas x 0, not at the start of the text. With left at 30 and a
      // period of 22 the first repeat starts at 22, so its dash 22 to 34 is cut to 30 to 34, and
      // the dots follow at 36 and 40.
      for (int32_t x = left - left % k.period; x < right; x += k.period)
        for (const Piece& p : k.pieces) {
          const TRect bar{std::max(x + p.at, left), top, std::min(x + p.at + p.length, right), bottom};
          // A piece that ends at or before the left edge comes out empty and is not expected. With
          // left at 30 and a period of 4, the piece 28 to 30 vanishes and the first bar is 32 to
          // 34.
          if (bar.right > bar.left) expected.push_back(bar);
        }
    }
    EXPECT_EQ(FillRects(r), expected) << what;
    for (const TCanvasCall* c : r.Of(ccFill)) EXPECT_EQ(c->Color, 0x0000FFu) << what;
    const auto waves = r.Of(ccPolyline);
    ASSERT_EQ(waves.size(), k.waves.size()) << what;
    for (size_t w = 0; w < waves.size(); ++w) {
      // For kind 43 the lower wave comes first: its points lie 3 or 5 pixels below the baseline,
      // those of the second 1 or 3.
      const int32_t centre = baseline + k.waves[w];
      EXPECT_EQ(waves[w]->Pen.Width, k.width) << what;
      EXPECT_EQ(waves[w]->Pen.Color, 0x0000FFu) << what;
      ASSERT_FALSE(waves[w]->Points.empty()) << what;
      // The wave may overrun the text at either end; the check asks only that its points reach
      // both edges.
      EXPECT_LE(waves[w]->Points.front().x, left) << what;
      EXPECT_GE(waves[w]->Points.back().x, right) << what;
      for (const TPoint& p : waves[w]->Points)
        EXPECT_TRUE(p.y == centre - k.amplitude || p.y == centre + k.amplitude) << what << " y " << p.y;
    }
  }
}

// The plain line lies 2 pixels below the baseline. Shadow moves the coloured line to 2 + 1 = 3 and
// puts the grey one at 4; emboss and engrave leave the grey line at 2 and move the coloured one a
// pixel down and right, or up and left. The grey line is drawn first in all three.
TEST(Underline, ShadowEmbossAndEngraveAddAGreyLine) {
  struct Fill {
    TColor colour;
    int32_t dx, top;  // top below the baseline
  };
  struct Case {
    const char* what;
    const char* format;
    std::vector<Fill> fills;
  } cases[] = {
      // The shadow 1 pixel right and down; both lines 4 % of the ascent lower.
      {"shadow", "{Shadow=1}", {{0xC0C0C0, 1, 4}, {0x0000FF, 0, 3}}},
      {"emboss", "{Emboss=1}", {{0x808080, 0, 2}, {0x0000FF, 1, 3}}},
      {"engrave", "{Engrave=1}", {{0x808080, 0, 2}, {0x0000FF, -1, 1}}},
  };
  for (const Case& k : cases) {
    TUnderlined f(std::string(k.format) + R"({Underline=1}{Color=255}"abc")");
    const TCanvasRecorder r = f.Draw();
    // The baseline is taken from a line without the effect, so any shift the effect gives the text
    // cannot leak into the expected positions.
    TUnderlined plain(R"("abc")");
    const int32_t baseline = plain.Draw().Of(ccText)[0]->Y;
    const auto fills = r.Of(ccFill);
    ASSERT_EQ(fills.size(), k.fills.size()) << k.what;
    for (size_t i = 0; i < fills.size(); ++i) {
      const Fill& e = k.fills[i];
      EXPECT_EQ(fills[i]->Color, e.colour) << k.what << " " << i;
      EXPECT_EQ(fills[i]->Rect, (TRect{f.X(0) + e.dx, baseline + e.top, f.X(3) + e.dx, baseline + e.top + 1}))
          << k.what << " " << i;
    }
  }
}

// ----- Stretches ---------------------------------------------------------------------------------

TEST(Underline, NeighbouringRunsShareOneUnderlineOfTheLargerFont) {
  struct Case {
    const char* what;
    const char* text;
    size_t larger;  // the text output of the larger font
  } cases[] = {
      {"another face, twice the size", R"({Size=24}"ab"{Font="DejaVu Sans"}{Size=48}"cd")", 1},
      {"a larger superscript sets the line higher", R"({Size=24}"ab"{VertPos=1}{Size=72}"cd")", 1},
      {"the larger run first", R"({Size=48}"ab"{Size=24}"cd")", 0},
  };
  for (const Case& k : cases) {
    TUnderlined f(std::string("{Underline=1}") + k.text);
    const TCanvasRecorder r = f.Draw();
    const auto texts = r.Of(ccText);
    ASSERT_EQ(texts.size(), 2u) << k.what;
    // The baseline is that of the larger run itself, so for the superscript the expected line
    // rises with the raised text.
    const int32_t a = AscentOf(*texts[k.larger]), baseline = texts[k.larger]->Y;
    // The line starts 12 % of the ascent below the baseline and is 7 % thick, each at least one
    // pixel. An ascent of 20 gives 2 and 1.
    const int32_t top = baseline + std::max(1, PercentOf(a, 12));
    // A single rectangle from the first to the last position shows that the runs were merged; one
    // bar per run would fail here.
    EXPECT_EQ(FillRects(r), (std::vector<TRect>{{f.X(0), top, f.X(4), top + std::max(1, PercentOf(a, 7))}})) << k.what;
  }
}

// Thickness depends on whether the whole stretch is bold, not on which run comes first: 7 % of 20
// gives 1 pixel for both mixed orders, 11 % gives 2 for the bold one.
TEST(Underline, AStretchOfPartlyBoldRunsHasTheNonBoldThickness) {
  struct Case {
    const char* text;
    int32_t height;  // 7 % of the ascent of 20, or 11 % when all is bold
  } cases[] = {{R"("ab"{Bold=1}"cd")", 1}, {R"({Bold=1}"ab"{Bold=0}"cd")", 1}, {R"({Bold=1}"abcd")", 2}};
  for (const Case& k : cases) {
    TUnderlined f(std::string("{Underline=1}") + k.text);
    const auto fills = FillRects(f.Draw());
    ASSERT_EQ(fills.size(), 1u) << k.text;
    EXPECT_EQ(fills[0].left, f.X(0)) << k.text;
    EXPECT_EQ(fills[0].right, f.X(4)) << k.text;
    EXPECT_EQ(fills[0].bottom - fills[0].top, k.height) << k.text;
  }
}

TEST(Underline, TheParagraphMarkIsNotUnderlined) {
  const uint32_t flags = ViewOptions.Flags;
  ViewOptions.Flags |= 0x40;  // the mark is drawn and has a width
  TUnderlined f(R"({Underline=1}"abc")");
  const auto fills = FillRects(f.Draw());
  // Restored before the assertions, because a failing ASSERT returns at once and would leave the
  // global flag set for later tests.
  ViewOptions.Flags = flags;
  // Without a mark of some width the right edge checked below would prove nothing.
  ASSERT_GT(f.X(4), f.X(3));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].left, f.X(0));
  EXPECT_EQ(fills[0].right, f.X(3));
}

TEST(Underline, WordsOnlySkipsSpacesAndTabsButNotDigitsOrPunctuation) {
  // The positions are a b at 0 and 1, two spaces at 2 and 3, c at 4, the tab at 5 and "1,2." at 6
  // to 9, which gives the three spans below.
  TUnderlined f(R"({Underline=2}"ab  c"{tab}"1,2.")");
  const auto fills = FillRects(f.Draw());
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const TRect& r : fills) spans.push_back({r.left, r.right});
  EXPECT_EQ(spans, (std::vector<std::pair<int32_t, int32_t>>{{f.X(0), f.X(2)}, {f.X(4), f.X(5)}, {f.X(6), f.X(10)}}));
}

TEST(Underline, DashesOfSeparateRunsKeepOnePhaseAcrossThePage) {
  for (int32_t scroll : {0, 5, 1234}) {
    TUnderlined f(R"({Underline=7}"abc"{Underline=0}"xx"{Underline=7}"defgh")");
    // Scrolling is set after the layout and affects only where the dash pattern falls.
    f.Doc->ScrollX = scroll;
    const auto fills = FillRects(f.Draw());
    // The underlined runs start at positions 0 and 5; the plain "xx" fills 3 and 4.
    const int32_t starts[2] = {f.X(0), f.X(5)};
    int32_t inside = 0;
    for (const TRect& r : fills) {
      EXPECT_FALSE(r.right > f.X(3) && r.left < f.X(5)) << "the plain run stays bare, scroll " << scroll;
      // Dashes are anchored to the scrolled page, with 12 pixels drawn in every 15. At scroll 5 a
      // run starting at x 30 has phase 35 % 15 = 5, so 7 pixels of its first dash remain and the
      // next starts at x 40. The second remainder keeps the phase from being negative.
      const int32_t phase = ((scroll + r.left) % 15 + 15) % 15;
      if (r.left == starts[0] || r.left == starts[1]) {
        EXPECT_LT(phase, 12) << "a cut first dash, scroll " << scroll;
      } else {
        EXPECT_EQ(phase, 0) << "dash at " << r.left << ", scroll " << scroll;
        ++inside;
      }
    }
    // Makes sure that enough uncut dashes were seen for the phase check to mean something.
    EXPECT_GE(inside, 3) << scroll;
  }
}

TEST(Underline, TheCompositionIsDottedInRedBelowTheText) {
  TUnderlined f(R"("abcdef")");
  // The composition covers text already in the paragraph, positions 2 and 3, so the dots must stay
  // between X(2) and X(4).
  f.Doc->Composition = std::make_unique<WideString>(u"cd");
  f.Doc->CompositionStart = TextPos(0, 2);
  const TCanvasRecorder r = f.Draw();
  f.Doc->Composition.reset();
  const int32_t baseline = r.Of(ccText)[0]->Y;
  const auto fills = FillRects(r);
  ASSERT_FALSE(fills.empty());
  for (const TRect& bar : fills) {
    EXPECT_GE(bar.left, f.X(2));
    EXPECT_LE(bar.right, f.X(4));
    // 15 % of the ascent lower, then the light group's 12 %.
    EXPECT_EQ(bar.top, baseline + 3 + 2);
  }
  // The text sets no colour of its own, so the red can only come from the composition.
  for (const TCanvasCall* c : r.Of(ccFill)) EXPECT_EQ(c->Color, 0x0000FFu);
}

// ----- Spelling waves ----------------------------------------------------------------------------

namespace {

// Marks the positions [offset, offset + length) of paragraph 0 as misspelled (array form).
void MarkMisspelled(TPar& par, int32_t offset, int32_t length) {
  TParExtra& spelling = par.MakeExtra();
  // The marks count only while this equals the current generation; a paragraph holding 0 here is
  // drawn without waves.
  spelling.SpellGeneration = SpellingGeneration();
  spelling.SpellCheckedStart = 0;
  spelling.SpellCheckedEnd = par.Length;
  spelling.SpellMarkWord = 1;
  spelling.SpellRanges = std::make_unique<TMemory>();
  // One record takes 6 bytes: a 4-byte little-endian offset, then a 2-byte length. Offset 4 and
  // length 4 give 04 00 00 00 04 00.
  spelling.SpellRanges->SetSize(6);
  PutLE32(spelling.SpellRanges->Data, static_cast<uint32_t>(offset));
  PutLE16(spelling.SpellRanges->Data + 4, static_cast<uint16_t>(length));
}

// The spelling settings for a test's scope.
struct TSpellSettings {
  // These initialisers run before the constructor body, so they hold the old settings by the time
  // the body overwrites them.
  int32_t flags = GeneralOptions.SCFlags;
  uint32_t colour = GeneralOptions.SCULColor;
  uint8_t style = GeneralOptions.SCULStyle;
  // The default turns on both showing marks (0x100) and checking as you type (0x80); clearing
  // either one gives the 0x0F0 and 0x170 of the cases below.
  TSpellSettings(uint8_t edgeStyle, int32_t scFlags = 0x1F0) {
    GeneralOptions.SCFlags = scFlags;
    GeneralOptions.SCULColor = 0x0000FF;
    GeneralOptions.SCULStyle = edgeStyle;
  }
  ~TSpellSettings() {
    GeneralOptions.SCFlags = flags;
    GeneralOptions.SCULColor = colour;
    GeneralOptions.SCULStyle = style;
  }
};

TServiceBitmap& CleanServiceBitmap() {
  CreateSharedDrawingObjects();
  TServiceBitmap& service = *SharedServiceBitmap();
  // The bitmap is shared, so a clip or origin left by earlier drawing would keep the white fill
  // from covering all of it. Both are reset before the fill.
  service.ResetClip();
  service.SetOrigin(0, 0);
  service.FillRect(TRect{0, 0, service.Width, service.Height}, 0xFFFFFF);
  return service;
}

// The rows of a column of the service bitmap holding a colour.
std::vector<int32_t> RowsOf(TServiceBitmap& b, int32_t x, int32_t top, int32_t bottom, uint32_t colour) {
  std::vector<int32_t> rows;
  for (int32_t y = top; y < bottom; ++y)
    if (b.GetPixel(x, y) == colour) rows.push_back(y);
  return rows;
}

}  // namespace

TEST(SpellingWave, EdgeStylesWriteAWaveOneScreenUnitThickIntoTheServiceBitmap) {
  ASSERT_EQ(GetPaletteColor(3), 0xFFFFFF);  // the page background the edges blend into
  struct Case {
    uint8_t style;
    bool edges;
    // Red stays at 255 while green and blue fall: by an eighth for style 2, 255 - 31 = 224 or
    // 0xE0, and by half for style 4, 255 - 127 = 128 or 0x80.
    uint32_t edge;  // 1/8 of the way from white to red for style 2
  } cases[] = {{0, false, 0}, {2, true, 0xE0E0FF}, {4, true, 0x8080FF}};
  for (const Case& k : cases) {
    TSpellSettings settings(k.style);
    TServiceBitmap& service = CleanServiceBitmap();
    TUnderlined f(R"("abc wrng def")", 24);
    MarkMisspelled(*f.Doc->Par(0), 4, 4);
    // This divides the ascent by 16 to get pixels: an ascent of 320 would put the baseline 20
    // pixels below the top.
    const int32_t baseline = kTop + MulDiv(f.Line().Ascent, 100, 1600);
    f.Line().Draw(service.Canvas(), kLeft, kTop, 4);
    // The wave runs 0, -1, 0, +1 around two units below the baseline, one period of 4 pixels.
    static constexpr int32_t kWave[4] = {0, -1, 0, 1};
    // The end is inclusive: the wave also covers the column at the right edge of the word.
    for (int32_t x = f.X(4); x <= f.X(8); ++x) {
      // The wave's phase counts from the left of the line, not from the word. A column 29 pixels
      // in has 29 % 4 = 1 and so lies one pixel above the centre, at baseline + 1.
      const int32_t y = baseline + 2 + kWave[(x - kLeft) % 4];
      // Comparing the whole list checks the place and the thickness at once, since a second red
      // row would make it longer.
      EXPECT_EQ(RowsOf(service, x, kTop, kTop + 60, 0x0000FF), std::vector<int32_t>{y}) << int(k.style) << " x " << x;
      // Style 0 writes no edge pixels: the page stays white above and below.
      const uint32_t edge = k.edges ? k.edge : 0xFFFFFF;
      EXPECT_EQ(service.GetPixel(x, y - 1), edge) << int(k.style) << " x " << x;
      EXPECT_EQ(service.GetPixel(x, y + 1), edge) << int(k.style) << " x " << x;
    }
    // Nothing outside the word.
    EXPECT_TRUE(RowsOf(service, f.X(4) - 2, kTop, kTop + 60, 0x0000FF).empty()) << int(k.style);
    EXPECT_TRUE(RowsOf(service, f.X(8) + 2, kTop, kTop + 60, 0x0000FF).empty()) << int(k.style);
  }
}

TEST(SpellingWave, DrawnOnlyWhenShownCheckedAndEditable) {
  struct Case {
    const char* what;
    int32_t flags;
    // 1 stands for the current spelling generation, 0 for a stale one; the real value is filled in
    // below.
    int32_t generation;
    bool readOnly, preview, packed;
    bool drawn;
  } cases[] = {
      {"checked with a mark", 0x1F0, 1, false, false, false, true},
      {"the mark packed into the mark word", 0x1F0, 1, false, false, true, true},
      {"marks not shown", 0x0F0, 1, false, false, false, false},
      {"not checking as you type", 0x170, 1, false, false, false, false},
      {"changed since it was checked", 0x1F0, 0, false, false, false, false},
      {"a read-only document", 0x1F0, 1, true, false, false, false},
      {"print preview", 0x1F0, 1, false, true, false, false},
  };
  for (const Case& k : cases) {
    TSpellSettings settings(0, k.flags);
    TServiceBitmap& service = CleanServiceBitmap();
    TUnderlined f(R"("abc wrng def")", 24);
    TPar& par = *f.Doc->Par(0);
    MarkMisspelled(par, 4, 4);
    if (k.packed) {
      // With the array gone, the mark can be found only in the mark word.
      par.Extra->SpellRanges.reset();
      // Offset and length share the low bits, the length in the lowest six: 4 * 64 + 4 = 260 means
      // offset 4, length 4. A length of 64 or more would run into the offset.
      par.Extra->SpellMarkWord = 0x80000000u | (1u << 28) | (4 * 64 + 4);
    }
    par.Extra->SpellGeneration = k.generation ? SpellingGeneration() : 0;
    f.Doc->SpellState = ssClean;
    f.Doc->SetFlag(dsReadOnly, k.readOnly);
    f.Doc->PreviewMode = k.preview ? 1 : 0;
    f.Line().Draw(service.Canvas(), kLeft, kTop, 4);
    const int32_t middle = (f.X(4) + f.X(8)) / 2;
    EXPECT_EQ(RowsOf(service, middle, kTop, kTop + 60, 0x0000FF).size(), k.drawn ? 1u : 0u) << k.what;
    f.Doc->SetFlag(dsReadOnly, false);
    f.Doc->PreviewMode = 0;
  }
}

TEST(SpellingWave, AnotherTargetGetsTheWaveAndTheServiceBitmapStaysAsItWas) {
  TSpellSettings settings(0);
  TServiceBitmap& service = CleanServiceBitmap();
  TUnderlined f(R"("abc wrng def")", 24);
  MarkMisspelled(*f.Doc->Par(0), 4, 4);
  // Painted white first, so that a red pixel in the column can only come from the wave.
  f.Image.Canvas().FillRectColor(TRect{0, 0, f.Image.Width(), f.Image.Height()}, 0xFFFFFF);
  f.Line().Draw(f.Image.Canvas(), kLeft, kTop, 4);
  const int32_t middle = (f.X(4) + f.X(8)) / 2;
  EXPECT_TRUE(RowsOf(service, middle, kTop, kTop + 60, 0x0000FF).empty());
  int32_t red = 0;
  for (int32_t y = kTop; y < kTop + 60; ++y) red += f.Image.Canvas().GetPixel(middle, y) == 0x0000FFu;
  EXPECT_EQ(red, 1);
}

TEST(SpellingWave, AMarkAcrossTwoLinesIsCutToEach) {
  TSpellSettings settings(0);
  // The width holds "abcdef " but not the second word as well, so the line breaks at position 7.
  TUnderlined f(R"("abcdef ghijkl")", 24, 1100);
  TPar& par = *f.Doc->Par(0);
  ASSERT_EQ(par.LineCount(), 2);
  ASSERT_EQ(par.GetLine(1)->PosStart, 7);
  MarkMisspelled(par, 3, 7);
  // The mark covers paragraph positions 3 to 10. The first line takes 3 to 7; the second starts at
  // 7, so the rest becomes 0 to 3 there.
  const int32_t ends[2][2] = {{3, 7}, {0, 3}};  // line positions
  for (int32_t i = 0; i < 2; ++i) {
    TLine& line = *par.GetLine(i);
    TCanvasRecording recording(f.Image.Canvas());
    line.Draw(f.Image.Canvas(), kLeft, kTop, 4);
    // Start values beyond any real column: if nothing is drawn they stay as they are and both
    // comparisons below fail.
    int32_t first = 1 << 30, last = -1;
    for (const TCanvasCall* c : recording.Recorder.Of(ccFill)) {
      EXPECT_EQ(c->Color, 0x0000FFu) << i;
      // On this canvas the wave arrives as fills one pixel wide, so the smallest and largest left
      // edges are its first and last columns.
      EXPECT_EQ(c->Rect.right - c->Rect.left, 1) << i;
      first = std::min(first, c->Rect.left);
      last = std::max(last, c->Rect.left);
    }
    EXPECT_EQ(first, kLeft + line.CharPixelX(ends[i][0])) << i;
    EXPECT_EQ(last, kLeft + line.CharPixelX(ends[i][1])) << i;
  }
}
