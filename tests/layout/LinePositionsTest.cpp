// Character positions on screen: the pixel-width table, hit testing, the characters in a span and
// the questions about a line's end. With the layout test font a letter is 8 pixels wide at 100 %.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "platform/gfx/Direct2D.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

// Text drawn at the layout positions (the renderer that can do so is there and chosen).
class LayoutPositionsScope {
 public:
  LayoutPositionsScope() : available_(DirectWriteAvailable), render_(GeneralOptions.TxtRender) {
    DirectWriteAvailable = true;
    GeneralOptions.TxtRender = 3;
  }
  ~LayoutPositionsScope() {
    DirectWriteAvailable = available_;
    GeneralOptions.TxtRender = render_;
  }

 private:
  bool available_;
  int32_t render_;
};

void SetZoom(TDoc& doc, int32_t zoom) { doc.Zoom = doc.Zoom2 = zoom; }

// The screen x (pixels at the zoom) of each boundary of a line from its table.
std::vector<int64_t> ScreenXs(TLine& line, int32_t zoom) {
  line.BuildPixelWidths();
  const uint16_t* widths = PixelWidths(*line.Par) + line.PosStart;
  std::vector<int64_t> out;
  const double start = line.X(0) * static_cast<double>(zoom) / 1600;
  int64_t x = static_cast<int64_t>(std::floor(start + 0.5));
  out.push_back(x);
  for (int32_t k = 0; k < line.PosCount; ++k) out.push_back(x += widths[k]);
  return out;
}

}  // namespace

// With layout positions an offset is the stored x in whole pixels; with the table at 100 % it is
// the line's screen start plus the widths before it, exactly.
TEST(LinePositions, CharOffsetX) {
  auto doc = TestFontDoc({R"("ab cd"{tab}"e")"});
  TPar& par = *doc->Par(0);
  par.Format.Set(TParFormat::LeftIndent, 100);  // the line starts at 107 units, 6.69 pixels
  BreakIntoLines(par, 0, 9360, nullptr);
  TLine& line = *par.GetLine(0);
  {
    LayoutPositionsScope layout;
    ASSERT_TRUE(line.DrawsAtLayoutPositions());
    for (int32_t i = 0; i <= line.PosCount; ++i) EXPECT_EQ(line.CharOffsetX(i), Div16Rounded(line.X(i))) << i;
    EXPECT_FALSE(line.Flags & lfPixelWidths);
  }
  ASSERT_FALSE(line.DrawsAtLayoutPositions());
  EXPECT_EQ(line.CharOffsetX(0), Div16Rounded(line.X(0)));
  ASSERT_TRUE(line.Flags & lfPixelWidths);
  EXPECT_EQ(line.ScreenStartX, 7);
  int32_t sum = 0;
  for (int32_t i = 0; i <= line.PosCount; ++i) {
    EXPECT_EQ(line.CharOffsetX(i), line.ScreenStartX + sum) << i;
    if (i < line.PosCount) sum += PixelWidths(par)[line.PosStart + i];
  }
  // The test font's letters are whole pixels: the screen agrees with the layout.
  for (int32_t i = 0; i <= line.PosCount; ++i) EXPECT_EQ(line.CharOffsetX(i), Div16Rounded(line.X(i))) << i;
}

TEST(LinePositions, HitTestX) {
  auto doc = TestFontDoc({R"("abc def")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 500, nullptr);  // "abc " and "def"
  ASSERT_EQ(par.LineCount(), 2);
  struct Case {
    int32_t line, x, index;
  } cases[] = {
      {1, -5, 0}, {1, 3, 0},  {1, 4, 1},  // half-way chooses the right boundary
      {1, 5, 1},  {1, 12, 2}, {1, 24, 3}, {1, 100, 3},  // right of the last: before the mark
      {0, 100, 4},                                      // not the paragraph's last line
  };
  for (bool layout : {true, false}) {
    std::unique_ptr<LayoutPositionsScope> scope(layout ? new LayoutPositionsScope : nullptr);
    for (const Case& c : cases)
      EXPECT_EQ(par.GetLine(c.line)->HitTestX(c.x), c.index) << c.line << " " << c.x << (layout ? " layout" : " table");
  }
}

// A new zoom leaves the widths alone until a line of the paragraph is measured again; then every
// line of that paragraph, and only of that one, has to be measured anew.
TEST(LinePositions, ZoomChangeInvalidatesWhenDrawn) {
  auto doc = TestFontDoc({R"("aaa bbb ccc")", R"("ddd eee fff")"});
  std::vector<TLine*> lines;
  for (int32_t p = 0; p < 2; ++p) {
    BreakIntoLines(*doc->Par(p), 0, 600, nullptr);
    for (int32_t i = 0; i < doc->Par(p)->LineCount(); ++i) lines.push_back(doc->Par(p)->GetLine(i));
  }
  const int32_t first = doc->Par(0)->LineCount();
  for (TLine* line : lines) line->CharOffsetX(1);
  SetZoom(*doc, 200);
  for (TLine* line : lines) EXPECT_TRUE(line->Flags & lfPixelWidths);
  lines[1]->BuildPixelWidths();
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ((lines[i]->Flags & lfPixelWidths) != 0, i == 1 || static_cast<int32_t>(i) >= first) << i;
  EXPECT_EQ(PixelWidthKey(*doc->Par(0)), 200u | (200u << 16));
  EXPECT_EQ(PixelWidthKey(*doc->Par(1)), 100u | (100u << 16));
  EXPECT_EQ(lines[1]->CharOffsetX(1), 8);  // 16 pixels at 200 %
}

TEST(LinePositions, CharsInSpan) {
  auto doc = TestFontDoc({R"("abcdef")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 9360, nullptr);
  TLine& line = *par.GetLine(0);
  TDocFormBase form(doc.get());
  doc->Form = &form;
  struct Case {
    int32_t zoom, a, b, first, end;
  } cases[] = {
      {100, 10, 30, 1, 4}, {100, 30, 10, 1, 4}, {100, 10, 10, 0, 0}, {100, 0, 100, 0, 6},  // not the mark
      {100, 12, 13, 2, 2}, {100, 4, 12, 1, 1},  {100, 3, 13, 0, 2},  {200, 20, 60, 1, 4},
  };
  for (const Case& c : cases) {
    SetZoom(*doc, c.zoom);
    form.SelectionSpanX[0] = c.a;
    form.SelectionSpanX[1] = c.b;
    int32_t first = -1, end = -1;
    line.CharsInSpan(first, end);
    EXPECT_EQ(first, c.first) << c.zoom << " " << c.a << " " << c.b;
    EXPECT_EQ(end, c.end) << c.zoom << " " << c.a << " " << c.b;
  }
  doc->Form = nullptr;
}

TEST(LinePositions, LineEnds) {
  LayoutTestFont();
  struct Case {
    const char* text;
    int32_t sectionBreakKind;  // of a section break ending the paragraph, -1 none
    bool page, hard, breakOnly;
  } cases[] = {
      {R"("aa"{pagebreak}"bb"{containerbreak})", -1, true, true, false},
      {R"({pagebreak}"bb"{containerbreak})", -1, true, true, true},
      {R"("aa"{columnbreak}"bb"{containerbreak})", -1, true, true, false},
      {R"("aa"{linebreak}"bb"{containerbreak})", -1, false, true, false},
      {R"("aa"{pagebreak}{containerbreak})", -1, true, true, false},  // the break before the mark
      {R"("aa bb"{containerbreak})", -1, false, false, false},
      {R"("aa"{section})", 1, true, false, false},
      {R"("aa"{section})", 0, false, false, false},
  };
  for (const Case& c : cases) {
    auto doc = BuildDoc(std::string(R"(par 0 {Font="Zex Layout Test"}{Size=24})") + c.text + "\npar 1 \"c\"{containerbreak}\n");
    TPar& par = *doc->Par(0);
    if (c.sectionBreakKind >= 0) {
      ASSERT_NE(par.GetEndObject(), nullptr) << c.text;
      par.GetEndObject()->BreakKind = static_cast<uint8_t>(c.sectionBreakKind);
    }
    BreakIntoLines(par, 0, 9360, nullptr);
    const TLine& line = *par.GetLine(0);
    EXPECT_EQ(line.EndsWithPageBreak(), c.page) << c.text;
    EXPECT_EQ(line.EndsWithHardBreak(), c.hard) << c.text;
    EXPECT_EQ(line.IsBreakOnly(), c.breakOnly) << c.text;
  }
}

TEST(LinePositions, HoldsSelectedObject) {
  LayoutTestFont();
  auto doc = BuildDoc(R"(par 0 {Font="Zex Layout Test"}{Size=24}"aa bb "{shape png 20x20}" cc"{containerbreak})");
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 600, nullptr);  // "aa ", "bb ", the picture and " cc"
  doc->Selection->SetCount(0);
  doc->Selection->AddRange(TTextPos{0, 6}, TTextPos{0, 7});
  ASSERT_TRUE(doc->IsSingleObjectSelected());
  std::vector<bool> holds;
  for (int32_t i = 0; i < par.LineCount(); ++i) holds.push_back(par.GetLine(i)->HoldsSelectedObject());
  EXPECT_EQ(std::count(holds.begin(), holds.end(), true), 1);
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    const TLine& line = *par.GetLine(i);
    EXPECT_EQ(holds[i], line.PosStart <= 6 && 6 < line.PosStart + line.PosCount) << i;
  }
}

TEST(LinePositions, Utf16RunLengthAndWidths) {
  const uint8_t bytes[] = {'a', 0, 'b', 0, 0, 0, 'c', 0};
  EXPECT_EQ(Utf16RunLength(bytes, 8), 2);
  EXPECT_EQ(Utf16RunLength(bytes, 4), 2);
  EXPECT_EQ(Utf16RunLength(bytes + 6, 2), 1);
  const int32_t positions[] = {10, 30, 30, 70000};
  uint16_t widths[3];
  WidthsFromPositions(positions, widths, 3);
  EXPECT_EQ(widths[0], 20);
  EXPECT_EQ(widths[1], 0);
  EXPECT_EQ(widths[2], 0xFFFF);
}

// Text that grew without the paragraph being normalised again (normalising drops the table)
// gets a larger table before its widths are written.
TEST(LinePositions, TableGrowsWithTheText) {
  auto doc = TestFontDoc({R"("aaa bbb ccc")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 2000, nullptr);
  for (int32_t i = 0; i < par.LineCount(); ++i) par.GetLine(i)->CharOffsetX(par.GetLine(i)->PosCount);
  const int32_t capacity = PixelWidthCapacity(par);
  ASSERT_EQ(capacity, par.Length);

  std::vector<uint8_t> more;
  for (int32_t i = 0; i < 600; ++i) {
    const char16_t c = i % 5 == 4 ? u' ' : static_cast<char16_t>(u'a' + i % 26);
    more.push_back(static_cast<uint8_t>(c));
    more.push_back(0);
  }
  par.Text.Insert(par.Text.Size - kInlineCodeSize, more.data(), static_cast<int32_t>(more.size()));
  par.Length += 600;
  par.TextChanged();
  par.Flags |= pfNormalized;  // laid out again as it stands
  BreakIntoLines(par, 0, 2000, nullptr);
  ASSERT_GT(par.LineCount(), 10);
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    TLine& line = *par.GetLine(i);
    EXPECT_EQ(line.CharOffsetX(line.PosCount), Div16Rounded(line.X(line.PosCount))) << i;
    EXPECT_TRUE(line.Flags & lfPixelWidths) << i;
  }
  EXPECT_GE(PixelWidthCapacity(par), par.Length);
}

// Random lines in several fonts, sizes and alignments at zooms from 50 % to 400 %: the screen x of
// every boundary stays near the layout x scaled to the zoom (two pixels at 100 % for left and
// centred lines, one for right-aligned and justified ones, scaled with the zoom, and one pixel of
// a correction step), and tabs and justified spaces end at their layout position unless the text
// before them already reaches past it.
TEST(LinePositions, ScreenWidthsFollowTheLayout) {
  LayoutTestFont();
  std::mt19937 random(27);
  const char* faces[] = {"Zex Layout Test", "DejaVu Sans", "Liberation Serif"};
  const int32_t sizes[] = {16, 20, 21, 24, 30, 47};
  const int32_t zooms[] = {50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
  for (int trial = 0; trial < 24; ++trial) {
    std::string text;
    const int words = 8 + static_cast<int>(random() % 20);
    for (int w = 0; w < words; ++w) {
      const int letters = 1 + static_cast<int>(random() % 9);
      std::string word;
      for (int l = 0; l < letters; ++l) word.push_back(static_cast<char>((random() % 4 == 0 ? 'A' : 'a') + random() % 26));
      text += "\"" + word + "\"";
      text += random() % 7 == 0 ? "{tab}" : random() % 9 == 0 ? "{nbsp}" : "\" \"";
    }
    const int32_t alignment = static_cast<int32_t>(random() % 4);
    const std::string dump = "par 0 format{Alignment=" + std::to_string(alignment) + "} {Font=\"" + faces[trial % 3] +
                             "\"}{Size=" + std::to_string(sizes[random() % 6]) + "}" + text + "{containerbreak}\n";
    auto doc = BuildDoc(dump);
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, 3000 + static_cast<int32_t>(random() % 4000), nullptr);
    const double allowed = alignment == 0 || alignment == 1 ? 2 : 1;
    TPlainText plain(par);
    for (int32_t zoom : zooms) {
      SetZoom(*doc, zoom);
      for (int32_t i = 0; i < par.LineCount(); ++i) {
        TLine& line = *par.GetLine(i);
        const std::vector<int64_t> xs = ScreenXs(line, zoom);
        for (int32_t k = 1; k <= line.PosCount; ++k) {
          const double layout = line.X(k) * static_cast<double>(zoom) / 1600;
          EXPECT_LE(std::abs(xs[k] - layout), allowed * zoom / 100 + 1)
              << dump << "zoom " << zoom << " line " << i << " boundary " << k;
          const char16_t c = plain.Text[line.PosStart + k - 1];
          if (c == 0x09 || (alignment == 3 && (c == 0x20 || c == 0x0B))) {
            const int64_t target = static_cast<int64_t>(std::floor(layout + 0.5));
            EXPECT_EQ(xs[k], std::max(xs[k - 1], target)) << dump << "zoom " << zoom << " line " << i << " boundary " << k;
          }
        }
      }
    }
  }
}
