// Drawing laid-out lines: what TLine::Draw puts on a canvas, stated through the canvas call
// recorder, and sample paragraphs compared with golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/PdfTarget.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Units.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "foundation/FormBase.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"

namespace {

// Where the tests put a line's top left corner, in pixels. The two values differ and are not zero,
// so a lost or swapped origin shows in the expected positions.
constexpr int32_t kX = 30, kY = 20;

// Shows or hides formatting marks (and field shading's setting) for a test's scope.
class TViewScope {
 public:
  // The members save the old values before the body changes them. Only bit 0x40 of the flags is
  // touched, but the field shading is overwritten even when the caller names no value for it.
  explicit TViewScope(bool marks, int32_t fieldShading = 2) : flags_(ViewOptions.Flags), shading_(ViewOptions.FldShading) {
    if (marks)
      ViewOptions.Flags |= 0x40;
    else
      ViewOptions.Flags &= ~0x40u;
    ViewOptions.FldShading = fieldShading;
  }
  // Puts back the whole flag word, which also undoes other flag changes made during the scope.
  // Nested scopes unwind from the inside out, as DrawSamples needs.
  ~TViewScope() {
    ViewOptions.Flags = flags_;
    ViewOptions.FldShading = shading_;
  }
  // A copy would restore the settings a second time, at the end of its own life.
  TViewScope(const TViewScope&) = delete;
  TViewScope& operator=(const TViewScope&) = delete;

 private:
  uint32_t flags_;
  int32_t shading_;
};

// A document in the layout test font (or a named face) whose paragraph 0 is broken for a width;
// its lines are drawn on a 32-bit image.
struct TLineFixture {
  std::unique_ptr<TDoc> Doc;
  TBitmap Image{400, 120, pf32bit};
  // The caller's items follow the font, size and language set here and can override them. The
  // lines are broken once, in the constructor; a test that changes the zoom later draws these same
  // lines. The default of 9000 twips keeps the short samples on one line, and a smaller width
  // forces a break.
  explicit TLineFixture(std::string_view par, int32_t width = 9000, std::string_view parFormat = "") {
    LayoutTestFont();
    std::string dump = "par 0 ";
    if (!parFormat.empty()) dump += "format{" + std::string(parFormat) + "} ";
    dump += R"({Font="Zex Layout Test"}{Size=24}{Language=1033})" + std::string(par) + "{containerbreak}\n";
    Doc = BuildDoc(dump);
    BreakIntoLines(*Doc->Par(0), 0, width, nullptr);
  }
  // The paragraph owns the line, so the reference is good only until the paragraph is broken again
  // or the fixture ends.
  TLine& Line(int32_t i = 0) { return *Doc->Par(0)->GetLine(i); }
  // The calls of drawing line i with a phase at (kX, kY).
  TCanvasRecorder Draw(uint8_t phase, int32_t i = 0) {
    // Calls are recorded while this object lives. Its recorder is moved out explicitly, since a
    // member is not moved by a plain return.
    TCanvasRecording recording(Image.Canvas());
    Line(i).Draw(Image.Canvas(), kX, kY, phase);
    return std::move(recording.Recorder);
  }
};

// The pointers lead into the recorder, which has to outlive them; that is why the tests keep the
// result of Draw in a named variable.
std::vector<const TCanvasCall*> Texts(const TCanvasRecorder& r) { return r.Of(ccText); }

std::string U8(const WideString& s) { return WideToUtf8(s); }

// Each text output as its text and face.
std::vector<std::string> RunsAndFaces(const TCanvasRecorder& r) {
  std::vector<std::string> out;
  for (const TCanvasCall* t : r.Of(ccText)) out.push_back(U8(t->Text) + " " + U8(t->Font.FaceName));
  return out;
}

// The shared font a text output was drawn in.
TSharedFont* FontOf(const TCanvasCall& text) {
  // Rebuilds the format from what the canvas call shows: face, weight, slant and pixel height. A
  // weight of 700 or more counts as bold. Tests take metrics from the font found this way instead
  // of fixed numbers.
  TCharFormat f = DefaultCharFormat;
  f.Font = FontHandle(FindInstalledFont(text.Font.FaceName, 0));
  f.Bold = text.Font.Weight >= 700 ? 1 : 0;
  f.Italic = text.Font.Italic ? 1 : 0;
  return SelectSharedFont(f, text.Font.Height, false, nullptr);
}

}  // namespace

// ----- Positions ---------------------------------------------------------------------------------

TEST(LineDraw, GlyphsStandAtTheScreenWidthsFromTheBoxOriginAndInset) {
  // A glyph's place is the sum of the drawing origin, the box's pixel inset and the widths before
  // it. The test adds these up on its own and compares them with both CharPixelX and the recorded
  // glyphs.
  struct Case {
    const char* what;
    int32_t zoom, inset;
  } cases[] = {{"100 %, no inset", 100, 0}, {"100 %, an inset of 7", 100, 7}, {"150 %, an inset of 3", 150, 3}};
  for (const Case& k : cases) {
    TLineFixture f(R"("Hello big world")");
    f.Doc->SetZoom(k.zoom);
    // The inset belongs to a box, so the line needs a page and a box around it before it is drawn.
    TPage* page = NewBox(f.Doc.get());
    TBox* box = AddChildBox(*page, bkBox, {0, 0, 9000, 2000});
    box->PixelInsets.left = k.inset;
    PlaceLine(*box, f.Line());
    const TCanvasRecorder r = f.Draw(2);
    TLine& line = f.Line();
    ASSERT_TRUE(line.Flags & lfPixelWidths) << k.what;
    // The widths are stored for the whole paragraph, so the line's first position is added to
    // reach its own. The flag is asserted first because the table is read only when it is set.
    const uint16_t* widths = PixelWidths(*line.Par) + line.PosStart;
    if (k.zoom == 100) {
      EXPECT_EQ(line.CharPixelX(0), line.ScreenStartX) << k.what;
    }
    const auto texts = Texts(r);
    ASSERT_FALSE(texts.empty()) << k.what;
    // Neither the sum nor the position restarts between text outputs, so a gap or overlap where
    // two runs meet fails the test.
    int32_t expected = kX + k.inset + line.CharPixelX(0);
    int32_t position = 0;
    for (const TCanvasCall* t : texts) {
      EXPECT_EQ(t->GlyphX.front(), kX + k.inset + line.CharPixelX(position)) << k.what;
      for (size_t g = 0; g < t->GlyphX.size(); ++g) {
        EXPECT_EQ(t->GlyphX[g], expected) << k.what << " glyph " << position;
        expected += widths[position++];
      }
      // The baseline lies the line's ascent below its top.
      EXPECT_EQ(t->Y, kY + MulDiv(line.Ascent, k.zoom, 1600)) << k.what;
    }
    EXPECT_EQ(U8(r.AllText()), "Hello big world") << k.what;
    page->Release();
  }
}

// ----- Runs --------------------------------------------------------------------------------------

TEST(LineDraw, SmallCapitalsDrawLowerCaseLettersAsSmallerCapitals) {
  // The small size in superscript is 80 % of 65 %, that is 52 %.
  struct Case {
    const char* what;
    const char* format;
    int32_t capital, small;  // per cent of the size
  } cases[] = {{"small capitals", "{SmallCaps=1}", 100, 80},
               {"small capitals in superscript", "{SmallCaps=1}{VertPos=1}", 65, 52}};
  for (const Case& k : cases) {
    TLineFixture f(std::string(k.format) + R"("Hello")");
    const TCanvasRecorder r = f.Draw(2);
    const auto texts = Texts(r);
    // The change of size splits the word into two outputs: the real capital, then the rest turned
    // into capitals.
    ASSERT_EQ(texts.size(), 2u) << k.what;
    EXPECT_EQ(U8(texts[0]->Text), "H") << k.what;
    EXPECT_EQ(U8(texts[1]->Text), "ELLO") << k.what;
    EXPECT_EQ(texts[0]->Font.Height, f.Doc->FontSizeToHeight(PercentOf(24, k.capital))) << k.what;
    EXPECT_EQ(texts[1]->Font.Height, f.Doc->FontSizeToHeight(PercentOf(24, k.small))) << k.what;
    EXPECT_EQ(texts[1]->X, kX + f.Line().CharPixelX(1)) << k.what;
  }
}

TEST(LineDraw, OutlineEmbossAndEngraveDrawOffsetCopies) {
  {
    TLineFixture f(R"({Outline=1}{Color=255}"ab")");
    const TCanvasRecorder r = f.Draw(2);
    const auto texts = Texts(r);
    // Eight copies in the text colour, one pixel away in each direction, and then the body on top
    // of them in palette colour 3.
    ASSERT_EQ(texts.size(), 9u);
    const TCanvasCall& last = *texts.back();
    EXPECT_EQ(last.Color, static_cast<TColor>(GetPaletteColor(3)));
    // The order counts as well: x changes slowest, and the centre is left out because the last
    // output covers it.
    const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(texts[i]->X - last.X, offsets[i][0]) << i;
      EXPECT_EQ(texts[i]->Y - last.Y, offsets[i][1]) << i;
      EXPECT_EQ(texts[i]->Color, 0x0000FFu) << i;
    }
  }
  struct Case {
    const char* what;
    const char* format;
    // The direction from the grey copy to the text: 1 puts the text below and to the right of it,
    // -1 above and to the left.
    int sign;
  } cases[] = {{"emboss", "{Emboss=1}", 1}, {"engrave", "{Engrave=1}", -1}};
  for (const Case& k : cases) {
    TLineFixture f(std::string(k.format) + R"({Color=16711680}"ab")");
    const TCanvasRecorder r = f.Draw(2);
    const auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 2u) << k.what;
    // The shift is 2 % of the line height, but at least one pixel, or in small fonts the copy
    // would vanish under the text.
    const int32_t e = std::max(1, PercentOf(FontOf(*texts[1])->LineHeight, 2));
    EXPECT_EQ(texts[0]->Color, 0x808080u) << k.what;
    EXPECT_EQ(texts[1]->Color, 0xFF0000u) << k.what;
    EXPECT_EQ(texts[1]->X - texts[0]->X, k.sign * e) << k.what;
    EXPECT_EQ(texts[1]->Y - texts[0]->Y, k.sign * e) << k.what;
  }
}

TEST(LineDraw, StrikeOutBars) {
  struct Case {
    const char* what;
    const char* format;
    // The percentage tells how far the upper bar lies below the cell top, measured on the font's
    // ascent.
    int32_t bars, percent;
    TColor colour;
  } cases[] = {
      {"single strike", "{Strike=1}{Color=255}", 1, 70, 0x0000FF},
      {"double strike alone: two bars, the upper at 60 %", "{DoubleStrike=1}{Color=255}", 2, 60, 0x0000FF},
      {"white embossed text is struck out in the automatic colour", "{Strike=1}{Emboss=1}{Color=16777215}", 1, 70,
       static_cast<TColor>(GetPaletteColor(0))},
  };
  for (const Case& k : cases) {
    TLineFixture f(std::string(k.format) + R"("abc")");
    // Phase is a set of bits. 6 leaves out bit 1, the background, so that the fills recorded are
    // the bars alone.
    const TCanvasRecorder r = f.Draw(6);
    const auto fills = r.Of(ccFill);
    ASSERT_EQ(fills.size(), static_cast<size_t>(k.bars)) << k.what;
    TSharedFont* font = FontOf(*Texts(r).front());
    const int32_t a = font->MetricsAscent, t = std::max(1, PercentOf(a, 7));
    // Text is recorded at its baseline; going up by the ascent gives the cell top from which the
    // bars are measured.
    const int32_t top = Texts(r).front()->Y - a;  // the run's cell top
    EXPECT_EQ(fills[0]->Rect.top, top + PercentOf(a, k.percent)) << k.what;
    EXPECT_EQ(fills[0]->Rect.bottom - fills[0]->Rect.top, t) << k.what;
    EXPECT_EQ(fills[0]->Rect.left, kX + f.Line().CharPixelX(0)) << k.what;
    EXPECT_EQ(fills[0]->Rect.right, kX + f.Line().CharPixelX(3)) << k.what;
    EXPECT_EQ(fills[0]->Color, k.colour) << k.what;
    if (k.bars == 2) {
      // Two thicknesses from top to top leave a gap of one thickness between the bars.
      EXPECT_EQ(fills[1]->Rect.top, fills[0]->Rect.top + 2 * t) << k.what;
    }
  }
}

TEST(LineDraw, HyphenOfAHyphenatedLineEndsAtTheLastBoundary) {
  // A line broken (as at a hyphenation point) before the paragraph's end.
  TLineFixture f(R"("abcd efgh")", 700);
  ASSERT_GE(f.Doc->Par(0)->LineCount(), 2);
  TLine& line = f.Line();
  // The flag is set by hand, so the test needs no dictionary.
  line.Flags |= lfHyphen;
  const TCanvasRecorder r = f.Draw(2);
    const auto texts = Texts(r);
  ASSERT_FALSE(texts.empty());
  const TCanvasCall& hyphen = *texts.back();
  EXPECT_EQ(U8(hyphen.Text), "-");
  TSharedFont* font = FontOf(hyphen);
  // The hyphen is placed by its right edge: its width is taken off the end of the last position,
  // which here is the space after abcd.
  EXPECT_EQ(hyphen.X + font->GetCharWidth(u'-'), kX + line.CharPixelX(line.PosCount));
}

TEST(LineDraw, FontsOfTheRun) {
  {
    // Two fallback fonts in one run: one output each.
    TLineFixture f(R"("abcd")");
    TPar& par = *f.Doc->Par(0);
    const int32_t a = FontHandle(FindInstalledFont(u"Liberation Serif", 0));
    const int32_t b = FontHandle(FindInstalledFont(u"DejaVu Sans", 0));
    auto& held = par.MakeExtra().PositionFonts;
    held = std::make_unique<TMemory>();
    // Four bytes at the head, then one 32-bit font handle for each position of the paragraph. The
    // entries after the first four stay 0.
    held->SetSize(4 + 4 * par.Length);
    std::fill(held->Data, held->Data + held->Size, uint8_t{0});
    const int32_t fonts[4] = {a, a, b, b};
    // Data is a byte buffer, so the handles are copied in rather than written through an integer
    // pointer.
    for (int i = 0; i < 4; ++i) memcpy(held->Data + 4 + 4 * i, &fonts[i], 4);
    EXPECT_EQ(RunsAndFaces(f.Draw(2)), (std::vector<std::string>{"ab Liberation Serif", "cd DejaVu Sans"}));
  }
  {
    // A SYMBOL field's result in the named face, then the previous font again.
    TLineFixture f(R"("a"{field< #0 kind 0 type 57 "SYMBOL 120 \\f \"DejaVu Sans\""}"x"{field> #0 kind 0 type 57}"bc")");
    // The field's start, code and end give no output of their own; only the x between them is
    // drawn, in the face that the code names.
    EXPECT_EQ(RunsAndFaces(f.Draw(2)),
              (std::vector<std::string>{"a Zex Layout Test", "x DejaVu Sans", "bc Zex Layout Test"}));
  }
}

TEST(LineDraw, AnInlinePictureStandsOnTheBaselineAcrossItsAdvance) {
  TLineFixture f(R"("ab"{shape png 20x10}"c")");
  TLine& line = f.Line();
  const TCanvasRecorder background = f.Draw(1);
  // Phase 1 draws the picture together with the backgrounds.
  const auto pictures = background.Of(ccPicture);
  ASSERT_EQ(pictures.size(), 1u);
  const TRect r = pictures[0]->Rect;
  // The picture takes up position 2 as a character does, so its sides are the boundaries 2 and 3.
  EXPECT_EQ(r.left, kX + line.CharPixelX(2));
  EXPECT_EQ(r.right, kX + line.CharPixelX(3));
  // Ascents are in sixteenths of a pixel and the zoom is in per cent, hence the divisor 16 * 100.
  EXPECT_EQ(r.bottom, kY + MulDiv(line.Ascent, 100, 1600));
  EXPECT_GT(r.Height(), 0);
  // Text phases leave the picture alone; the text around it is drawn.
  const TCanvasRecorder text = f.Draw(2);
  EXPECT_EQ(text.Count(ccPicture), 0u);
  EXPECT_EQ(U8(text.AllText()), "abc");
}

// ----- Lines -------------------------------------------------------------------------------------

TEST(LineDraw, BreakAndSpecialCharacters) {
  // The degree sign in UTF-8, which stands for a no-break space while marks are shown. The bytes
  // C2 B6 further down are the paragraph sign at the end.
  const std::string nbsp = "\xC2\xB0";
  struct Case {
    const char* what;
    const char* text;
    int32_t width;
    bool marks;
    std::string drawn;  // the line's text output, joined
  } cases[] = {
      {"a line of a page break alone, without marks", R"({pagebreak}"ab")", 9000, false, ""},
      {"a line of a page break alone, with marks", R"({pagebreak}"ab")", 9000, true, "Page Break"},
      {"non-breaking hyphen and space without marks", R"("a"{nbhyphen}"b"{nbsp}"c")", 9000, false, "a-b c"},
      {"non-breaking hyphen and space with marks", R"("a"{nbhyphen}"b"{nbsp}"c")", 9000, true,
       "a-b" + nbsp + "c\xC2\xB6"},
      {"an optional hyphen inside a line is invisible", R"("ab"{opthyphen}"cd")", 9000, false, "abcd"},
      {"an optional hyphen ending a line draws a hyphen", R"("abcd"{opthyphen}"efgh")", 700, false, "abcd-"},
  };
  for (const Case& k : cases) {
    // Set before the fixture is built, so that the line is both broken and drawn under the same
    // view setting.
    TViewScope view(k.marks);
    TLineFixture f(k.text, k.width);
    if (std::string(k.text).starts_with("{pagebreak}")) {
      // The break ends its line at once: it is the only position there, and it does not count as
      // content.
      ASSERT_EQ(f.Line().PosCount, 1) << k.what;
      EXPECT_FALSE(f.Line().HasContent()) << k.what;
    }
    // All three phase bits together, so that marks are recorded along with the text.
    const TCanvasRecorder r = f.Draw(7);
    EXPECT_EQ(U8(r.AllText()), k.drawn) << k.what;
    if (k.marks && std::string(k.text).find("nbhyphen") != std::string::npos) {
      // The marks stand in the marks colour when the colour scheme gives them one.
      const TColor marks = static_cast<TColor>(GetPaletteColor(MarksColourDefined() ? 2 : 0));
      for (const TCanvasCall* t : Texts(r)) {
        if (t->Text == u"\u00B0") {
          EXPECT_EQ(t->Color, marks) << k.what;
        }
      }
    }
  }
}

TEST(LineDraw, SelectedZeroWidthCharactersGiveATwoPixelRectangle) {
  // The shared service bitmap has to exist before the test asks for its origin.
  CreateSharedDrawingObjects();
  TLineFixture f(R"("ab"{opthyphen}"cd")");
  EnsureFragment(f.Doc->Selection);
  f.Doc->Selection->Reset();
  // Paragraph 0 from position 2 to 3, which is just the optional hyphen.
  f.Doc->Selection->AddRangeRec(TextRange(0, 2, 0, 3));
  // Emptied first, so that the bounds come from this one drawing.
  f.Doc->SelectionRegion[0] = TRegion();
  f.Draw(1);
  const TRect bounds = f.Doc->SelectionRegion[0].Bounds();
  TServiceBitmap* service = SharedServiceBitmap();
  // The character itself has no width; without the fixed two pixels its selection could not be
  // seen.
  EXPECT_EQ(bounds.right - bounds.left, 2);
  // The region is kept in the service bitmap's coordinates, so the bitmap's origin is added to the
  // place of the line.
  EXPECT_EQ(bounds.left, kX + f.Line().CharPixelX(2) + service->Origin.x);
  EXPECT_EQ(bounds.bottom - bounds.top, f.Line().GetPixelHeight());
}

// A shading of 0 is the colour black, not the absence of shading. Only text in the automatic
// colour turns white on it; a colour set in the format stays.
TEST(LineDraw, AutomaticTextOnABlackParagraphIsWhite) {
  struct Case {
    const char* what;
    const char* format;
    const char* text;
    TColor colour;
  } cases[] = {
      {"automatic text on black shading", "Shading=0", R"("ab")", 0xFFFFFF},
      {"coloured text keeps its colour", "Shading=0", R"({Color=255}"ab")", 0x0000FF},
      {"automatic text without shading", "", R"("ab")", static_cast<TColor>(GetPaletteColor(0))},
  };
  for (const Case& k : cases) {
    TLineFixture f(k.text, 9000, k.format);
    const TCanvasRecorder r = f.Draw(2);
    const auto texts = Texts(r);
    ASSERT_EQ(texts.size(), 1u) << k.what;
    EXPECT_EQ(texts[0]->Color, k.colour) << k.what;
  }
}

TEST(LineDraw, PrintPreviewHidesMarksAndFieldShading) {
  struct Case {
    const char* what;
    bool preview;
    bool shaded, marks;
  } cases[] = {{"the screen shows marks and shades the field", false, true, true},
               {"print preview shows neither", true, false, false}};
  for (const Case& k : cases) {
    // Marks and field shading are both switched on, so that in the second row only the preview
    // mode can hide them.
    TViewScope view(true, 2);
    TLineFixture f(R"("a"{nbsp}{field< #0 kind 0 type 31 "DATE"}"b"{field> #0 kind 0 type 31}"c")");
    f.Doc->PreviewMode = k.preview ? 1 : 0;
    const TCanvasRecorder r = f.Draw(7);
    const auto fills = r.Of(ccFill);
    // 0xC0C0C0 is the grey that shades a field; other fills are left out of account.
    const bool shaded = std::any_of(fills.begin(), fills.end(), [](const TCanvasCall* c) { return c->Color == 0xC0C0C0; });
    EXPECT_EQ(shaded, k.shaded) << k.what;
    EXPECT_EQ(r.AllText().find(u'\u00B0') != WideString::npos, k.marks) << k.what;
    // Preview may suppress the marks only while it draws; the user's setting has to be the same
    // afterwards.
    EXPECT_EQ(ViewOptions.Flags & 0x40, 0x40u) << k.what;
    f.Doc->PreviewMode = 0;
  }
}

TEST(LineDraw, BackgroundPhaseWidensThePaintedExtent) {
  struct Case {
    uint8_t phase;
    // Phase 7 contains the background bit and still leaves the extent alone; of the values tried
    // here only a pass of phase 1 by itself widens it.
    bool widens;
  } cases[] = {{1, true}, {2, false}, {7, false}};
  for (const Case& k : cases) {
    TLineFixture f(R"("ab")");
    // The extent starts inside out, with its top below its bottom, so the first line painted sets
    // both ends exactly.
    f.Doc->PaintedTop = 1000;
    f.Doc->PaintedBottom = 0;
    f.Draw(k.phase);
    EXPECT_EQ(f.Doc->PaintedTop, k.widens ? kY : 1000) << int(k.phase);
    EXPECT_EQ(f.Doc->PaintedBottom, k.widens ? kY + f.Line().GetPixelHeight() : 0) << int(k.phase);
  }
}

TEST(LineDraw, LinesOutsideTheUpdateRegionAreNotDrawn) {
  struct Case {
    const char* what;
    // The last region covers only the rows from 15 to 16, wholly above the line's top at 20, and
    // still lets the line be drawn.
    TRect region;
    bool drawn;
  } cases[] = {{"the region holds the line", {0, 0, 400, 100}, true},
               {"the region lies below the line", {0, 200, 400, 300}, false},
               {"the region only meets the line's margin of 5 pixels", {0, kY - 5, 400, kY - 4}, true}};
  for (const Case& k : cases) {
    TLineFixture f(R"("ab")");
    f.Doc->UpdateRegion = std::make_unique<TRegion>(k.region);
    const TCanvasRecorder r = f.Draw(7);
    EXPECT_EQ(r.Count(ccText) > 0, k.drawn) << k.what;
    // The flag is clear after Draw has returned, whether or not the line was drawn.
    EXPECT_FALSE(f.Line().Flags & lfDrawn) << k.what;
    f.Doc->UpdateRegion.reset();
  }
}

TEST(LineDraw, GreyedLinesAndTheKeepMarker) {
  {
    // In spotlight mode the lines outside the caret's paragraph are greyed.
    TLineFixture f(R"({Color=255}"ab")");
    f.Doc->Spotlight = 1;
    // The caret decides which paragraph stays lit. Moving it to paragraph 1 greys the line of
    // paragraph 0 without any change to the text.
    f.Doc->Caret.Pos = TextPos(0, 0);
    const TCanvasRecorder lit = f.Draw(2);
    ASSERT_EQ(lit.Count(ccText), 1u);
    EXPECT_EQ(Texts(lit)[0]->Color, 0x0000FFu);
    f.Doc->Caret.Pos = TextPos(1, 0);
    const TCanvasRecorder greyed = f.Draw(2);
    ASSERT_EQ(greyed.Count(ccText), 1u);
    // The grey replaces even a colour set in the format, here red.
    EXPECT_EQ(Texts(greyed)[0]->Color, static_cast<TColor>(ContrastToBackground(0xC0C0C0)));
    f.Doc->Spotlight = 0;
  }
  struct Case {
    const char* what;
    const char* format;
    bool marks;
    size_t squares;
  } cases[] = {{"keep with next, marks shown", "KeepWithNext=1", true, 1},
               {"keep with next, marks hidden", "KeepWithNext=1", false, 0},
               {"no keep option", "", true, 0}};
  for (const Case& k : cases) {
    TViewScope view(k.marks);
    TLineFixture f(R"("ab")", 9000, k.format);
    const TCanvasRecorder r = f.Draw(1);
    // 60 twips are 4 pixels at 100 %, and the marker never gets smaller than one pixel.
    const int32_t side = std::max(1, f.Doc->TwipsToPixelsX(60));
    size_t squares = 0;
    // The marker is told from other fills by its shape and place: a square of exactly this side
    // that starts near the line's left edge.
    for (const TCanvasCall* c : r.Of(ccFill))
      if (c->Rect.right - c->Rect.left == side && c->Rect.bottom - c->Rect.top == side && c->Rect.left < kX + side)
        ++squares;
    EXPECT_EQ(squares, k.squares) << k.what;
  }
}

TEST(LineDraw, TheTypedCharacterIsLeftToTheTypingAnimation) {
  TLineFixture f(R"("abc")");
  // State 2 asks the drawing to record the character at TypingFeedbackPos; once that is done the
  // state moves on to 3.
  f.Doc->TypingFeedbackState = 2;
  f.Doc->TypingFeedbackPos = TextPos(0, 1);
  const TCanvasRecorder r = f.Draw(2);
  // A space takes the place of the b, so the c stays where it was while the animation draws the
  // letter itself.
  EXPECT_EQ(U8(r.AllText()), "a c");
  EXPECT_EQ(f.Doc->TypingFeedbackState, 3);
  EXPECT_EQ(f.Doc->TypingFeedbackChar, u'b');
  EXPECT_EQ(f.Doc->TypingFeedbackCellLeft, kX + f.Line().CharPixelX(1));
  EXPECT_EQ(f.Doc->TypingFeedbackBaseline, Texts(r)[0]->Y);
  // Recorded once: the next drawing leaves the record as it is but still keeps the cell empty.
  f.Doc->TypingFeedbackCellLeft = -1;
  // The -1 written before this call would be overwritten if the cell were recorded again.
  const TCanvasRecorder again = f.Draw(2);
  EXPECT_EQ(U8(again.AllText()), "a c");
  EXPECT_EQ(f.Doc->TypingFeedbackCellLeft, -1);
  f.Doc->TypingFeedbackState = 0;
}

// ----- The fill rule and failures ------------------------------------------------------------------

namespace {
// Every step, an exclusive or followed by a multiplication by an odd number, can be undone, so a
// change to a single byte always changes the result. The value is compared only within one test.
uint64_t HashPixels(TServiceBitmap& b) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* p = b.Bits();
  // Four bytes a pixel. The cast comes first so that the product is formed in size_t and not in 32
  // bits.
  for (size_t i = 0, n = static_cast<size_t>(b.Width) * b.Height * 4; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
}  // namespace

TEST(LineDraw, AnotherTargetsBackgroundsStayOutOfTheServiceBitmap) {
  CreateSharedDrawingObjects();
  TServiceBitmap& service = *SharedServiceBitmap();
  // 65535 is yellow in the blue-green-red order of colours; -16777216 returns to the automatic
  // background, so only bcd is shaded.
  TLineFixture f(R"("a"{BackColor=65535}"bcd"{BackColor=-16777216}"e")");
  const uint64_t before = HashPixels(service);
  f.Line().Draw(f.Image.Canvas(), kX, kY, 7);
  EXPECT_EQ(HashPixels(service), before);
  // The background stands on the picture itself.
  const int32_t x = kX + (f.Line().CharPixelX(1) + f.Line().CharPixelX(4)) / 2;
  // Taken from the middle of the shaded letters and one row below the top of the line, where the
  // fill shows.
  EXPECT_EQ(f.Image.Canvas().GetPixel(x, kY + 1), 0x00FFFFu);
  // Drawn for the service bitmap, the fill lands in its rows.
  service.ResetClip();
  // With the origin at 0 the drawing position and the pixel read back below use the same
  // coordinates.
  service.SetOrigin(0, 0);
  f.Line().Draw(service.Canvas(), kX, kY, 1);
  EXPECT_NE(HashPixels(service), before);
  EXPECT_EQ(service.GetPixel(x, kY + 1), 0x00FFFFu);
}

namespace {
// A PDF page that fails on the first text it is given.
class TFailingPdf : public TRecordingPdfTarget {
 public:
  // Throws in the middle of a line, after Draw has already changed the view settings for the
  // preview.
  void TextOut(const TCharFormat&, int32_t, const char16_t*, int32_t, int32_t) override {
    throw std::runtime_error("the page cannot take text");
  }
};
}  // namespace

TEST(LineDraw, AFailureInPrintPreviewLeavesTheViewSettingAsItWas) {
  TViewScope view(true);
  TLineFixture f(R"("ab")");
  TFailingPdf pdf;
  f.Doc->PreviewMode = 1;
  f.Doc->PdfTarget = &pdf;
  // Taken after the scope has switched the marks on, so a drawing that fails to restore them shows
  // up as a difference.
  const uint32_t flags = ViewOptions.Flags;
  EXPECT_THROW(f.Line().Draw(f.Image.Canvas(), kX, kY, 7), std::runtime_error);
  EXPECT_EQ(ViewOptions.Flags, flags);
  EXPECT_FALSE(f.Line().Flags & lfDrawn);
  // The document holds a plain pointer to a local object that is destroyed before the fixture, so
  // it is cleared here.
  f.Doc->PdfTarget = nullptr;
  f.Doc->PreviewMode = 0;
}

TEST(LineDraw, RunsGoToThePdfPageWithTheirWidths) {
  TLineFixture f(R"("ab"{Bold=1}"cd")");
  TRecordingPdfTarget pdf;
  f.Doc->PdfTarget = &pdf;
  f.Line().Draw(f.Image.Canvas(), kX, kY, 7);
  f.Doc->PdfTarget = nullptr;
  // The change to bold ends one run and starts the next, so the page receives two outputs.
  const auto texts = pdf.Of(pcText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(U8(texts[0]->Text), "ab");
  EXPECT_EQ(U8(texts[1]->Text), "cd");
  EXPECT_EQ(texts[1]->Format.Bold, 1);
  EXPECT_EQ(texts[0]->X, kX + f.Line().CharPixelX(0));
  EXPECT_EQ(texts[1]->X, kX + f.Line().CharPixelX(2));
  // One width for each character of the run, so that the page can place the glyphs as the layout
  // did.
  ASSERT_EQ(texts[0]->GlyphWidths.size(), 2u);
  EXPECT_GT(texts[0]->GlyphWidths[0], 0);
}

// ----- Golden pictures ---------------------------------------------------------------------------

namespace {

// Sample paragraphs drawn one line under another into a white picture at a zoom.
void DrawSamples(const std::string& face, int32_t zoom, TBitmap& image) {
  const std::string font = "{Font=\"" + face + "\"}";
  const std::string pars[] = {
      font + R"({Size=16}"Eight points, then "{Size=24}"twelve "{Size=48}"24 "{Size=72}"and 36.")",
      font + R"({Size=24}"Plain, "{Bold=1}"bold, "{Bold=0}{Italic=1}"italic, "{Bold=1}"both."{Bold=0}{Italic=0})",
      font + R"({Size=24}{SmallCaps=1}"Small Capitals"{SmallCaps=0}" x"{VertPos=1}"2"{VertPos=0}" H"{VertPos=2}"2"{VertPos=0}"O")",
      font + R"({Size=24}{Color=255}"Red "{Color=32768}"green "{Color=16711680}"blue "{Color=-16777216}{BackColor=65535}"shaded"{BackColor=-16777216}" text")",
      font + R"({Size=24}"Marks:"{tab}"a b"{nbsp}"c"{nbhyphen}"d")",
  };
  std::string dump;
  int i = 0;
  // Paragraphs are numbered from 0 and each closes with its own container break; the loop further
  // down relies on these numbers.
  for (const std::string& p : pars) dump += "par " + std::to_string(i++) + " " + p + "{containerbreak}\n";
  auto doc = BuildDoc(dump);
  doc->SetZoom(zoom);
  TCanvas& dc = image.Canvas();
  // Clears the whole picture, since every pixel takes part in the comparison.
  dc.FillRectColor(TRect{0, 0, image.Width(), image.Height()}, 0xFFFFFF);
  TViewScope view(false);
  int32_t y = 4;
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    // Only the last sample, paragraph 4, shows formatting marks. The inner scope ends with each
    // pass and gives back the hidden state set above.
    TViewScope marks(p == 4);
    // 8000 twips are about 533 pixels at 100 % and 800 at 150 %. With the left margin of 4 both
    // fit the picture widths of 560 and 840.
    BreakIntoLines(*doc->Par(p), 0, 8000, nullptr);
    for (int32_t l = 0; l < doc->Par(p)->LineCount(); ++l) {
      TLine& line = *doc->Par(p)->GetLine(l);
      line.Draw(dc, 4, y, 7);
      // The next line starts where this one ends, across paragraphs too, with no space added
      // between them.
      y += line.GetPixelHeight();
    }
  }
}

}  // namespace

TEST(LineDraw, SampleParagraphsMatchTheirGoldenPictures) {
  struct Case {
    const char* face;
    int32_t zoom;
    const char* file;
  } cases[] = {{"Liberation Serif", 100, "serif-100"},
               {"Liberation Serif", 150, "serif-150"},
               {"DejaVu Sans", 100, "sans-100"},
               {"DejaVu Sans", 150, "sans-150"}};
  for (const Case& k : cases) {
    // The picture grows with the zoom, 560 * 1.5 = 840 and 140 * 1.5 = 210, so both sizes hold the
    // same samples.
    TBitmap image(k.zoom == 100 ? 560 : 840, k.zoom == 100 ? 140 : 210, pf32bit);
    DrawSamples(k.face, k.zoom, image);
    // Each face and zoom has its own picture, for example render/lines-serif-100.png. A wanted
    // change in drawing means renewing all four.
    EXPECT_TRUE(MatchesGoldenPicture(image, std::string("render/lines-") + k.file + ".png")) << k.file;
  }
}
