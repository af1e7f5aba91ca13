// Formatting marks, tabs and inline markers of a drawn line: break labels, the line-break arrow,
// tab arrows and leaders, bar tabs, note reference marks, bookmark brackets and index-entry
// markers, character backgrounds and field shading, stated through the canvas call recorder.
// The layout test font at 12 points: letters 8 pixels, digits 10, space and punctuation 4.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/PdfTarget.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Units.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScopedMetrics.h"

namespace {

constexpr int32_t kX = 30, kY = 20;
constexpr char kFont[] = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

// The view settings of a test: formatting marks shown or not; put back afterwards.
class TMarksShown {
 public:
  explicit TMarksShown(bool shown) : saved_(ViewOptions) {
    ViewOptions.Flags = shown ? ViewOptions.Flags | 0x40 : ViewOptions.Flags & ~0x40u;
    ViewOptions.FldShading = 2;
  }
  ~TMarksShown() { ViewOptions = saved_; }
  TMarksShown(const TMarksShown&) = delete;
  TMarksShown& operator=(const TMarksShown&) = delete;

 private:
  TViewOptions saved_;
};

// A document built from a dump whose paragraph 0 is broken into lines, drawn on a white image.
struct TMarkedLine {
  std::unique_ptr<TDoc> Doc;
  TBitmap Image{400, 120, pf32bit};
  explicit TMarkedLine(const std::string& dump) {
    LayoutTestFont();
    Doc = BuildDoc(dump);
    Break();
  }
  void Break() { BreakIntoLines(*Doc->Par(0), 0, 9000, nullptr); }
  TLine& Line(int32_t i = 0) { return *Doc->Par(0)->GetLine(i); }
  int32_t At(int32_t position, int32_t line = 0) { return kX + Line(line).CharPixelX(position); }
  TCanvasRecorder Draw(uint8_t phase, int32_t line = 0) { return DrawOn(Image.Canvas(), phase, line); }
  TCanvasRecorder DrawOn(TCanvas& canvas, uint8_t phase, int32_t line = 0) {
    TCanvasRecording recording(canvas);
    Line(line).Draw(canvas, kX, kY, phase);
    return std::move(recording.Recorder);
  }
  void Whiten() { Image.Canvas().FillRectColor(TRect{0, 0, Image.Width(), Image.Height()}, 0xFFFFFF); }
};

// Paragraph 0 in the test font, with a paragraph format.
std::string Par0(const std::string& text, const std::string& format = "") {
  return "par 0 " + (format.empty() ? "" : "format{" + format + "} ") + kFont + text + "\n";
}

const TCanvasCall* TextCall(const TCanvasRecorder& r, const std::u16string& text) {
  for (const TCanvasCall* t : r.Of(ccText))
    if (t->Text == text) return t;
  return nullptr;
}

int32_t Measure(TCanvas& canvas, const TLogFont& font, const std::u16string& text) {
  canvas.Font = font;
  return canvas.TextWidth(text);
}

// The colour of formatting marks under the current colour scheme.
TColor MarksColour() { return static_cast<TColor>(GetPaletteColor(MarksColourDefined() ? 2 : 0)); }

void SetStops(TPar& par, std::initializer_list<std::array<int32_t, 3>> stops) {
  TTabTable table;
  for (const auto& s : stops) table.AddTabStop(s[0], s[1], s[2]);
  par.Format.Set(TParFormat::TabTable, TabManager()->Intern(table));
}

}  // namespace

// ----- Break labels ------------------------------------------------------------------------------

TEST(LineMarks, BreakLabelsStandCentredBetweenSideLines) {
  struct Case {
    const char* what;
    std::string dump;
    int32_t position;  // of the break character in line 0
    const char16_t* label;
    size_t lines;     // side lines on each side
    int32_t spacing;  // from one dot or dash to the next
  } cases[] = {
      {"page break: dotted lines", Par0(R"({pagebreak}"ab"{containerbreak})"), 0, u"Page Break", 1, 2},
      {"column break: dashed lines", Par0(R"({columnbreak}"ab"{containerbreak})"), 0, u"Column Break", 1, 3},
      {"next-page section break: double dashed lines",
       "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 break=1\n" + Par0(R"("ab"{section})") +
           "par 1 " + kFont + R"("c"{containerbreak})" + "\n",
       2, u"Section Break (Next Page)", 2, 3},
  };
  for (const Case& k : cases) {
    TMarksShown marks(true);
    TMarkedLine f(k.dump);
    const TCanvasRecorder r = f.Draw(1);
    const TCanvasCall* label = TextCall(r, k.label);
    ASSERT_NE(label, nullptr) << k.what << ": " << WideToUtf8(r.AllText());
    const int32_t tw = Measure(f.Image.Canvas(), label->Font, k.label);
    const int32_t x0 = f.At(k.position);
    const int32_t s = std::max(f.At(k.position + 1) - x0, tw + 30);
    EXPECT_GE(s - tw, 30) << k.what;
    EXPECT_EQ(label->X, x0 + (s - tw) / 2) << k.what;
    // The side lines: one-pixel dots or dashes at even spacing, from x0 to the label's left and
    // from its right to x0 + s, in the marks colour.
    std::map<int32_t, std::vector<int32_t>> rows;
    for (const TCanvasCall* c : r.Of(ccFill)) {
      EXPECT_EQ(c->Rect.Width(), 1) << k.what;
      EXPECT_EQ(c->Rect.Height(), 1) << k.what;
      EXPECT_EQ(c->Color, label->Color) << k.what;
      rows[c->Rect.top].push_back(c->Rect.left);
    }
    EXPECT_EQ(label->Color, MarksColour()) << k.what;
    ASSERT_EQ(rows.size(), k.lines) << k.what;
    if (k.lines == 2) {
      EXPECT_EQ(rows.rbegin()->first - rows.begin()->first, 2) << k.what;
    }
    const int32_t labelLeft = label->X - 1, labelRight = labelLeft + tw + 2;
    for (const auto& [y, xs] : rows) {
      EXPECT_EQ(xs.front(), x0) << k.what;
      EXPECT_LT(xs.back(), x0 + s) << k.what;
      EXPECT_GE(xs.back(), x0 + s - k.spacing) << k.what;
      int32_t left = 0, right = 0;
      for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(xs[i] < labelLeft || xs[i] >= labelRight) << k.what << " at " << xs[i];
        (xs[i] < labelLeft ? left : right)++;
        if (i > 0 && xs[i - 1] < labelLeft && xs[i] >= labelRight) continue;
        if (i > 0) {
          EXPECT_EQ(xs[i] - xs[i - 1], k.spacing) << k.what << " at " << xs[i];
        }
      }
      EXPECT_GT(left, 0) << k.what;
      EXPECT_GT(right, 0) << k.what;
    }
  }
}

TEST(LineMarks, LineBreakArrow) {
  TMarksShown marks(true);
  TMarkedLine f(Par0(R"("ab"{linebreak}"cd"{containerbreak})"));
  const TCanvasRecorder r = f.Draw(1);
  const auto fills = r.Of(ccFill);
  ASSERT_EQ(fills.size(), 4u);
  // Stem, two bars of the head pointing left, the riser on the right, from the glyph box's corner.
  const int32_t x0 = f.At(2), y0 = fills[3]->Rect.top;
  const TRect expected[4] = {{0, 4, 9, 5}, {1, 3, 3, 6}, {2, 2, 4, 7}, {9, 0, 10, 4}};
  for (int i = 0; i < 4; ++i) {
    const TRect e{x0 + expected[i].left, y0 + expected[i].top, x0 + expected[i].right, y0 + expected[i].bottom};
    EXPECT_EQ(fills[i]->Rect, e) << i;
    EXPECT_EQ(fills[i]->Color, MarksColour()) << i;
  }
  EXPECT_GT(y0, kY);
  EXPECT_LT(y0 + 7, kY + f.Line().GetPixelHeight());
  {
    // The unit grows with the screen's resolution.
    TScopedMetrics metrics;
    metrics.SetResolution(192);
    const TCanvasRecorder wide = f.Draw(1);
    const auto bars = wide.Of(ccFill);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0]->Rect.Width(), 18);
    EXPECT_EQ(bars[0]->Rect.Height(), 2);
    EXPECT_EQ(bars[3]->Rect.left - bars[0]->Rect.left, 18);
  }
  // Not without marks.
  TMarksShown hidden(false);
  EXPECT_EQ(f.Draw(1).Count(ccFill), 0u);
}

// ----- Tabs --------------------------------------------------------------------------------------

TEST(LineMarks, TabLeaders) {
  struct Case {
    const char* what;
    int32_t alignment, leader;
    char16_t c;
  } cases[] = {
      {"a centred tab splits the leftover width evenly before the dots", tabCenter, tlDots, u'.'},
      {"a right tab puts the leftover width before the hyphens", tabRight, tlHyphens, u'-'},
      {"an underline runs a fifth longer, clipped to the tab", tabLeft, tlUnderline, u'_'},
  };
  for (const Case& k : cases) {
    TMarksShown marks(false);
    // The underline leader in a face whose underscore lies below the baseline.
    const std::string face = k.leader == tlUnderline ? R"({Font="Liberation Serif"})" : "";
    TMarkedLine f(Par0(face + R"({tab}"bb"{containerbreak})"));
    // At 2910 twips (194 pixels) the tabs leave widths that the leader characters do not divide.
    SetStops(*f.Doc->Par(0), {{2910, k.alignment, k.leader}});
    f.Break();
    f.Image.Canvas().FillRectColor(TRect{0, 0, f.Image.Width(), f.Image.Height()}, 0xFFFFFF);
    const TCanvasRecorder r = f.Draw(7);
    const auto texts = r.Of(ccText);
    ASSERT_EQ(texts.size(), 2u) << k.what;
    const TCanvasCall& leader = *texts[0];
    const int32_t left = f.At(0), w = f.At(1) - left;
    const int32_t cw = Measure(f.Image.Canvas(), leader.Font, std::u16string(1, k.c));
    ASSERT_GT(cw, 0) << k.what;
    const int32_t rest = w % cw;
    int32_t n = w / cw;
    if (k.leader == tlUnderline) n += std::max(1, PercentOf(n, 20));
    EXPECT_EQ(leader.Text, std::u16string(static_cast<size_t>(n), k.c)) << k.what;
    if (k.leader == tlUnderline) {
      EXPECT_EQ(leader.X, left) << k.what;
      // Clipped to the tab while it is written, the clip put back after.
      const auto clips = r.Of(ccClip);
      ASSERT_EQ(clips.size(), 2u) << k.what;
      EXPECT_TRUE(clips[0]->HasClip) << k.what;
      EXPECT_EQ(clips[0]->Rect.left, left) << k.what;
      EXPECT_EQ(clips[0]->Rect.right, left + w) << k.what;
      EXPECT_FALSE(clips[1]->HasClip) << k.what;
      // The underscores below the baseline are not clipped away.
      int32_t ink = 0;
      for (int32_t x = left + 2; x < left + w - 2; ++x)
        for (int32_t y = 0; y < f.Image.Height(); ++y) ink += (f.Image.Canvas().GetPixel(x, y) & 0xFF) < 128;
      EXPECT_GE(ink, w - 4) << k.what;
      continue;
    }
    EXPECT_GT(rest, 1) << k.what;
    EXPECT_EQ(leader.X, left + (k.alignment == tabCenter ? rest / 2 : rest)) << k.what;
    for (size_t g = 1; g < leader.GlyphX.size(); ++g) EXPECT_EQ(leader.GlyphX[g] - leader.GlyphX[g - 1], cw) << k.what;
    EXPECT_EQ(leader.Y, texts[1]->Y) << k.what;  // on the text's baseline
  }
}

TEST(LineMarks, TabLeadersGoToThePdfPage) {
  for (const int32_t leader : {tlDots, tlUnderline}) {
    TMarkedLine f(Par0(R"({tab}"bb"{containerbreak})"));
    SetStops(*f.Doc->Par(0), {{2910, tabRight, leader}});
    f.Break();
    TRecordingPdfTarget pdf;
    f.Doc->PdfTarget = &pdf;
    f.Doc->Printing = 1;
    f.Draw(7);
    f.Doc->PdfTarget = nullptr;
    f.Doc->Printing = 0;
    const auto texts = pdf.Of(pcText);
    ASSERT_EQ(texts.size(), 2u) << leader;
    const TPdfCall& dots = *texts[0];
    EXPECT_EQ(dots.Text, std::u16string(dots.Text.size(), leader == tlDots ? u'.' : u'_')) << leader;
    ASSERT_EQ(dots.GlyphWidths.size(), dots.Text.size()) << leader;
    EXPECT_EQ(dots.GlyphWidths.front(), dots.GlyphWidths.back()) << leader;
    EXPECT_EQ(dots.Y, texts[1]->Y) << leader;
    // The underline is clipped to the tab.
    const auto clips = pdf.Of(pcPushClip);
    ASSERT_EQ(clips.size(), leader == tlUnderline ? 1u : 0u) << leader;
    if (!clips.empty()) {
      EXPECT_EQ(clips[0]->Rect, (TRect{f.At(0), clips[0]->Rect.top, f.At(1), clips[0]->Rect.bottom})) << leader;
    }
    EXPECT_EQ(pdf.ClipDepth, 0) << leader;
  }
}

TEST(LineMarks, TabArrowWithMarksShown) {
  TMarksShown marks(true);
  TMarkedLine f(Par0(R"("a"{tab}"b"{containerbreak})"));
  const TCanvasRecorder r = f.Draw(1);
  const auto fills = r.Of(ccFill);
  ASSERT_GE(fills.size(), 2u);
  // The shaft, one pixel high and centred in the tab; then the head's bars, tallest first,
  // stepping right from the centre.
  const TRect shaft = fills[0]->Rect;
  const int32_t cx = (f.At(1) + f.At(2)) / 2;
  EXPECT_EQ(shaft.Height(), 1);
  EXPECT_EQ(shaft.left + shaft.right, 2 * cx);
  for (size_t i = 1; i < fills.size(); ++i) {
    EXPECT_EQ(fills[i]->Rect.left, cx + 2 * static_cast<int32_t>(i - 1)) << i;
    EXPECT_EQ(fills[i]->Rect.top + fills[i]->Rect.bottom, 2 * shaft.top + 1) << i;  // centred on the shaft
    if (i > 1) {
      EXPECT_EQ(fills[i - 1]->Rect.Height() - fills[i]->Rect.Height(), 2) << i;
    }
    EXPECT_LT(fills[i]->Rect.right, shaft.right + 1) << i;
    EXPECT_EQ(fills[i]->Color, MarksColour()) << i;
  }
  EXPECT_EQ(fills.back()->Rect.Height(), 3);
  // Without marks and without a leader a tab draws nothing.
  TMarksShown hidden(false);
  EXPECT_EQ(f.Draw(7).Count(ccFill), 0u);
}

TEST(LineMarks, BarTabsInvertOnPixelsAndAreFilledWhenPrinting) {
  struct Case {
    const char* what;
    int32_t zoom;
    int target;  // 0 the image, 1 a PDF, 2 a printer page
  } cases[] = {{"inverted on the image at 100 %", 100, 0},
               {"one point is four pixels at 300 %", 300, 0},
               {"filled in the PDF", 100, 1},
               {"filled on a printer page", 100, 2}};
  for (const Case& k : cases) {
    TMarkedLine f(Par0(R"("ab"{containerbreak})"));
    SetStops(*f.Doc->Par(0), {{1440, tabBar, 0}, {2880, tabLeft, 0}});
    f.Doc->SetZoom(k.zoom);
    f.Break();
    const int32_t left = kX + f.Doc->TwipsToPixelsX(1440);
    const TRect bar{left, kY, left + (k.zoom == 300 ? 4 : 1), kY + f.Line().GetPixelHeight()};
    const TColor black = static_cast<TColor>(GetPaletteColor(0));
    if (k.target == 0) {
      const TCanvasRecorder r = f.Draw(4);
      const auto inverted = r.Of(ccInvert);
      ASSERT_EQ(inverted.size(), 1u) << k.what;
      EXPECT_EQ(inverted[0]->Rect, bar) << k.what;
      EXPECT_EQ(r.Count(ccFill), 0u) << k.what;
      // Phases without decorations leave it out.
      EXPECT_EQ(f.Draw(3).Count(ccInvert), 0u) << k.what;
    } else if (k.target == 1) {
      TRecordingPdfTarget pdf;
      f.Doc->PdfTarget = &pdf;
      f.Doc->Printing = 1;
      const TCanvasRecorder r = f.Draw(7);
      f.Doc->PdfTarget = nullptr;
      f.Doc->Printing = 0;
      EXPECT_EQ(r.Count(ccInvert), 0u) << k.what;
      const auto fills = pdf.Of(pcFill);
      ASSERT_EQ(fills.size(), 1u) << k.what;
      EXPECT_EQ(fills[0]->Rect, bar) << k.what;
      EXPECT_EQ(fills[0]->Color, black) << k.what;
    } else {
      cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
      std::unique_ptr<TCanvas> page = TCanvas::CreateForCairoSurface(surface, 400, 120);
      cairo_surface_destroy(surface);
      EXPECT_FALSE(page->HasPixels());
      f.Doc->Printing = 1;
      const TCanvasRecorder r = f.DrawOn(*page, 7);
      f.Doc->Printing = 0;
      EXPECT_EQ(r.Count(ccInvert), 0u) << k.what;
      const auto fills = r.Of(ccFill);
      ASSERT_EQ(fills.size(), 1u) << k.what;
      EXPECT_EQ(fills[0]->Rect, bar) << k.what;
      EXPECT_EQ(fills[0]->Color, black) << k.what;
    }
  }
}

// ----- Note marks --------------------------------------------------------------------------------

namespace {

// A footnote reference with a mark text after "a", in a section with a note numbering format.
struct TNoteLine : TMarkedLine {
  TField* Mark = nullptr;
  TNoteLine(int32_t format, const char* text)
      : TMarkedLine("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 footnotes=1," +
                    std::to_string(format) + ",1,0\n" +
                    Par0(R"("a"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}" bb"{containerbreak})") +
                    R"(par 1 story=1 {field< #1 kind 2 link=#0}"note"{containerbreak}{field> #1 kind 2})" + "\n") {
    Mark = Doc->FindFieldOfKindAt(TTextPos{0, 1}, fkNoteMark, nullptr);
    if (!Mark) return;
    Mark->NoteNumberText = Utf8ToWide(text);
    Break();
  }
};

}  // namespace

TEST(LineMarks, NoteMarksDrawTheirTextInTheReservedWidth) {
  struct Case {
    const char* what;
    int32_t format;
    const char* text;
    bool spread;
  } cases[] = {
      {"repeated symbols keep the reserved width exactly", 9, "**", true},
      {"three of them", 9, "***", true},
      {"other formats take each character's own advance", 0, "**", false},
      {"one character stands at the boundary", 9, "*", false},
  };
  for (const Case& k : cases) {
    TMarksShown marks(false);
    TNoteLine f(k.format, k.text);
    ASSERT_NE(f.Mark, nullptr) << k.what;
    // The screen widths give the reference more room than its characters take (as rounding at
    // a zoom does).
    f.Draw(2);
    ASSERT_TRUE(f.Line().Flags & lfPixelWidths) << k.what;
    const int32_t w = 23;
    const_cast<uint16_t*>(PixelWidths(*f.Doc->Par(0)))[1] = w;
    const TCanvasRecorder r = f.Draw(7);
    std::vector<int32_t> offsets, expected;
    int32_t cw = 0;
    for (const TCanvasCall* t : r.Of(ccText)) {
      if (t->Text != u"*") continue;
      offsets.push_back(t->X - f.At(1));
      cw = Measure(f.Image.Canvas(), t->Font, u"*");
    }
    // The reserved width on the screen is dealt out a pixel at a time, the first characters
    // taking the odd pixels.
    const int32_t n = static_cast<int32_t>(strlen(k.text));
    for (int32_t i = 0, x = 0; i < n; ++i) {
      expected.push_back(x);
      x += k.spread ? w / n + (i < w % n ? 1 : 0) : cw;
    }
    EXPECT_EQ(offsets, expected) << k.what << " in " << w;
    EXPECT_NE(n * cw, w) << k.what;
  }
  // A reference without a mark text shows a question mark.
  TNoteLine f(0, "");
  const TCanvasRecorder r = f.Draw(7);
  EXPECT_NE(TextCall(r, u"?"), nullptr);
}

TEST(LineMarks, NoteMarkFrameIsXoredOnTheScreenOnly) {
  TMarksShown marks(true);
  TNoteLine f(0, "12");
  f.Whiten();
  f.Draw(1);
  TCanvas& c = f.Image.Canvas();
  const int32_t left = f.At(1), right = f.At(2);
  // Along the frame's top and left edges every other pixel is inverted; inside nothing is.
  int32_t top = -1;
  for (int32_t y = kY; y < kY + 40 && top < 0; ++y)
    if (c.GetPixel(left, y) != 0xFFFFFFu || c.GetPixel(left + 1, y) != 0xFFFFFFu) top = y;
  ASSERT_GE(top, kY);
  for (int32_t x = left; x < right; ++x)
    EXPECT_EQ(c.GetPixel(x, top), ((x + top) & 1) ? 0xFFFFFFu : 0x000000u) << x;
  for (int32_t y = top; y < top + 5; ++y) EXPECT_EQ(c.GetPixel(left, y), ((left + y) & 1) ? 0xFFFFFFu : 0x000000u) << y;
  EXPECT_EQ(c.GetPixel(left + 3, top + 3), 0xFFFFFFu);
  // Drawing it again puts the pixels back.
  f.Draw(1);
  for (int32_t x = left; x < right; ++x) EXPECT_EQ(c.GetPixel(x, top), 0xFFFFFFu) << x;
}

// ----- Bookmarks and index entries -----------------------------------------------------------------

TEST(LineMarks, BookmarkBracketsAndIndexEntryMarkers) {
  // The expected fills from the boundary x of the marker and the top and bottom of the line's text.
  using TExpect = std::function<std::vector<TRect>(int32_t x, int32_t top, int32_t bottom)>;
  struct Case {
    const char* what;
    const char* text;
    bool overtype;
    int32_t position;  // of the marker (a bookmark's end at position + 2)
    TExpect fills;
  } cases[] = {
      {"a bookmark: \"[\" at its start, \"]\" at its end",
       R"("a"{field< #0 kind 1 "Mark"}"bc"{field> #0 kind 1}"d"{containerbreak})", false, 1,
       [](int32_t x, int32_t t, int32_t b) {
         const int32_t e = x + 16;  // the end, two letters on
         return std::vector<TRect>{{x - 2, t, x + 3, t + 2}, {x - 2, b - 2, x + 3, b}, {x - 2, t, x, b},
                                   {e - 5, t, e, t + 2},     {e - 5, b - 2, e, b},     {e - 2, t, e, b}};
       }},
      {"a hidden bookmark shows nothing",
       R"("a"{field< #0 kind 1 flags=2 "Mark"}"bc"{field> #0 kind 1 flags=2}"d"{containerbreak})", false, 1,
       [](int32_t, int32_t, int32_t) { return std::vector<TRect>{}; }},
      {"the place of typing over several ranges: a bar at its start, marks hidden",
       R"("a"{field< #0 kind 1 flags=6 "T"}"bc"{field> #0 kind 1 flags=6}"d"{containerbreak})", true, 1,
       [](int32_t x, int32_t t, int32_t b) { return std::vector<TRect>{{x - 1, t, x + 1, b}}; }},
      {"an index entry: a funnel, a stem and a base",
       R"("a"{field< #0 kind 0 type XE "XE \"apple\""}{field> #0 kind 0 type XE}"b"{containerbreak})", false, 1,
       [](int32_t x, int32_t t, int32_t b) {
         const int32_t x1 = x - 4;
         std::vector<TRect> out;
         for (int32_t i = 1; i <= 4; ++i) {
           out.push_back({x1 + i - 1, t + i, x1 + i + 1, t + i + 1});
           out.push_back({x1 + 7 - i, t + i, x1 + 9 - i, t + i + 1});
         }
         out.push_back({x1 + 3, t + 4, x1 + 5, b - 2});
         out.push_back({x1, b - 2, x1 + 8, b});
         return out;
       }},
  };
  for (const Case& k : cases) {
    TMarksShown marks(!k.overtype);
    TMarkedLine f(Par0(k.text));
    f.Doc->OvertypeMulSel = k.overtype ? 1 : 0;
    const TCanvasRecorder r = f.Draw(1);
    f.Doc->OvertypeMulSel = 0;
    TLine& line = f.Line();
    ASSERT_EQ(f.At(k.position + 2) - f.At(k.position), 16) << k.what;
    const int32_t bottom = kY + MulDiv(line.Ascent + line.Descent, 100, 1600);
    std::vector<TRect> drawn;
    for (const TCanvasCall* c : r.Of(ccFill)) drawn.push_back(c->Rect);
    EXPECT_EQ(drawn, k.fills(f.At(k.position), kY, bottom)) << k.what;
    const TColor expected =
        k.overtype ? static_cast<TColor>(ContrastToGivenBackground(0x0000FF, GetPaletteColor(3))) : MarksColour();
    for (const TCanvasCall* c : r.Of(ccFill)) EXPECT_EQ(c->Color, expected) << k.what;
  }
}

// ----- Character backgrounds and field shading ---------------------------------------------------

TEST(LineMarks, BreaksEndTheCharacterBackgroundScan) {
  struct Case {
    const char* what;
    const char* text;
    int32_t positions;  // of line 0
    int32_t end;        // of the background
  } cases[] = {
      {"a page break kept on the line of its mark: neither gets the background",
       R"({BackColor=65535}"ab"{pagebreak}{containerbreak})", 4, 2},
      {"a background closed before the mark", R"({BackColor=65535}"ab"{BackColor=-16777216}"c"{containerbreak})", 4, 2},
      {"the paragraph mark ends it too", R"({BackColor=65535}"abc"{containerbreak})", 4, 3},
  };
  for (const Case& k : cases) {
    TMarksShown marks(true);
    // Not the story's last paragraph: a page break just before the mark shares the mark's line.
    TMarkedLine f(Par0(k.text) + "par 1 " + kFont + R"("z"{containerbreak})" + "\n");
    ASSERT_EQ(f.Line().PosCount, k.positions) << k.what;
    ASSERT_TRUE(f.Line().Flags & lfShaded) << k.what;
    const TCanvasRecorder r = f.Draw(1);
    std::vector<TRect> yellow;
    for (const TCanvasCall* c : r.Of(ccFill))
      if (c->Color == 0x00FFFF) yellow.push_back(c->Rect);
    ASSERT_EQ(yellow.size(), 1u) << k.what;
    EXPECT_EQ(yellow[0].left, f.At(0)) << k.what;
    EXPECT_EQ(yellow[0].right, f.At(k.end)) << k.what;
  }
}

TEST(LineMarks, FieldShading) {
  struct Case {
    const char* what;
    int32_t type;
    const char* code;
    bool shaded;
  } cases[] = {{"DATE is shaded", 31, "DATE", true},
               {"HYPERLINK is not", 88, R"(HYPERLINK \"http://a.com\")", false},
               {"SYMBOL is not", 57, "SYMBOL 120", false}};
  for (const Case& k : cases) {
    TMarksShown marks(false);
    const std::string type = std::to_string(k.type);
    TMarkedLine f(Par0(R"("a"{field< #0 kind 0 type )" + type + " \"" + k.code + R"("}"bc"{field> #0 kind 0 type )" + type +
                       R"(}"d"{containerbreak})"));
    ASSERT_TRUE(f.Line().Flags & lfFieldShading) << k.what;
    const TCanvasRecorder r = f.Draw(1);
    std::vector<TRect> silver;
    for (const TCanvasCall* c : r.Of(ccFill))
      if (c->Color == 0xC0C0C0) silver.push_back(c->Rect);
    ASSERT_EQ(silver.size(), k.shaded ? 1u : 0u) << k.what;
    // A line found without shaded fields is not searched again.
    EXPECT_EQ((f.Line().Flags & lfFieldShading) != 0, k.shaded) << k.what;
    if (!k.shaded) continue;
    EXPECT_EQ(silver[0].left, f.At(1)) << k.what;
    EXPECT_EQ(silver[0].right, f.At(3)) << k.what;
    EXPECT_EQ(silver[0].top, kY) << k.what;
    EXPECT_EQ(silver[0].bottom, kY + f.Line().GetPixelHeight()) << k.what;
  }
}

// ----- The font of mark glyphs ---------------------------------------------------------------------

TEST(LineMarks, MarkGlyphsTheFontLacksComeFromTheNormalStyle) {
  TMarksShown marks(true);
  // The test font has the paragraph mark's glyph but not the degree sign of a no-break space.
  TMarkedLine f(Par0(R"("a"{nbsp}"b"{containerbreak})"));
  TCharFormat normal = DefaultCharFormat;
  f.Doc->Styles->StyleAt(0)->GetFormats(&normal, nullptr, 0);
  TRegFont* normalFont = FontOfHandle(normal.Font);
  ASSERT_NE(normalFont, nullptr);
  ASSERT_NE(normalFont->FaceName, u"Zex Layout Test");
  std::map<std::u16string, std::u16string> faces;
  const TCanvasRecorder r = f.Draw(7);
  for (const TCanvasCall* t : r.Of(ccText)) faces[t->Text] = t->Font.FaceName;
  EXPECT_EQ(faces[u"\u00B0"], normalFont->FaceName);
  EXPECT_EQ(faces[u"b\u00B6"], u"Zex Layout Test");
  EXPECT_EQ(faces[u"a"], u"Zex Layout Test");
}
