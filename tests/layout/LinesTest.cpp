// Lines of a paragraph: breaking from a line index, the empty paragraph, the drop-cap line, the
// line pool, and properties of the lines of random paragraphs.
#include <gtest/gtest.h>

#include <random>

#include "document/Document.h"
#include "document/Par.h"
#include "foundation/CharSets.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

struct LineRecord {
  int32_t PosStart, PosCount, ByteStart, ByteLength, StartFormat, Ascent, Descent;
  std::vector<int32_t> X;
  bool operator==(const LineRecord&) const = default;
};

std::vector<LineRecord> Record(TPar& par) {
  std::vector<LineRecord> out;
  for (int32_t i = 0; i < par.LineCount(); ++i) {
    TLine* l = par.GetLine(i);
    LineRecord r{l->PosStart, l->PosCount, l->ByteStart, l->ByteLength, l->StartFormat, l->Ascent, l->Descent, {}};
    for (int32_t k = 0; k <= l->PosCount; ++k) r.X.push_back(l->X(k));
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(Lines, EmptyParagraphHasOneLine) {
  auto doc = TestFontDoc({""});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 3000, nullptr);
  ASSERT_EQ(par.LineCount(), 1);
  TLine* line = par.GetLine(0);
  EXPECT_EQ(line->PosCount, 1);  // the paragraph mark
  EXPECT_EQ(line->Ascent, 216);
  EXPECT_EQ(line->Descent, 72);
  EXPECT_EQ(line->Height, Div16Rounded(Layout96::PixelsToTwips(216 + 72)));
}

TEST(Lines, BreakingFromInsideAndBeyond) {
  auto doc = TestFontDoc({R"("aaaa bbbb "{Bold=1}"cccc dddd "{Italic=1}"eeee")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 1000, nullptr);
  const auto whole = Record(par);
  ASSERT_EQ(whole.size(), 5u);
  // From inside: the line and all later ones are made again, the same.
  for (int32_t from = 1; from < 5; ++from) {
    BreakIntoLines(par, from, 1000, nullptr);
    EXPECT_EQ(Record(par), whole) << from;
  }
  // Beyond the last line: the lines dropped come back in the format in force after the last.
  for (int32_t keep : {2, 4}) {
    BreakIntoLines(par, 0, 1000, nullptr);
    for (int32_t i = par.LineCount() - 1; i >= keep; --i) par.GetLine(i)->Release();
    par.Lines->SetCount(keep);
    BreakIntoLines(par, 9, 1000, nullptr);
    // The format codes at the start of a line are taken before it (the state has them already).
    auto again = Record(par);
    ASSERT_EQ(again.size(), whole.size());
    for (size_t i = 0; i < again.size(); ++i) {
      if (static_cast<int32_t>(i) >= keep) again[i].StartFormat = whole[i].StartFormat;
      EXPECT_EQ(again[i], whole[i]) << keep << " " << i;
    }
  }
  // A narrower width from line 2 on changes only those lines.
  BreakIntoLines(par, 2, 400, nullptr);
  auto narrow = Record(par);
  EXPECT_EQ(narrow[0], whole[0]);
  EXPECT_EQ(narrow[1], whole[1]);
  EXPECT_GT(narrow.size(), whole.size());
}

TEST(Lines, DropCapLine) {
  LayoutTestFont();
  auto doc = BuildDoc(
      R"(par 0 format{LineSpacing=-900} {Font="Zex Layout Test"}{Size=24}{field< #0 kind 8 dropcap=1,3,0,0}"A"{field> #0 kind 8 dropcap=1,3,0,0}"bc def"{containerbreak})");
  TPar& par = *doc->Par(0);
  ASSERT_TRUE(par.Flags & pfDropCap);
  BreakIntoLines(par, 0, 200, nullptr);
  ASSERT_EQ(par.LineCount(), 1);
  TLine* cap = par.GetLine(0);
  EXPECT_TRUE(cap->Flags & lfDropCap);
  EXPECT_EQ(cap->PosCount, 1);
  EXPECT_EQ(cap->X(0), 0);
  EXPECT_EQ(cap->Height, 900);
  // The rest from line 1 on.
  BreakIntoLines(par, 1, 200, nullptr);
  EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"A", "b", "c ", "d", "e", "f"}));
}

TEST(Lines, PoolDoublesAndTrims) {
  TrimLayoutPools();
  EXPECT_EQ(LinePoolSlots(), 32);
  EXPECT_EQ(LinePoolCount(), 0);
  auto doc = TestFontDoc({R"("a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 100, nullptr);  // a line per letter
  const int32_t lines = par.LineCount();
  ASSERT_GT(lines, 32);
  par.ClearLines(0, 0);
  EXPECT_EQ(LinePoolCount(), lines);
  EXPECT_EQ(LinePoolSlots(), 64);
  // Lines come back from the pool, and a released line leaves its box.
  BreakIntoLines(par, 0, 100, nullptr);
  EXPECT_EQ(LinePoolCount(), 0);
  TBox box;
  box.Lines = AcquireList();
  box.Lines->Add(par.GetLine(0));
  par.GetLine(0)->Box = &box;
  EXPECT_TRUE(par.IsPaginated() || !(par.Flags & pfLaidOut));
  par.ClearLines(0, 0);
  EXPECT_EQ(box.Lines->Get<TLine>(0), nullptr);
  TrimLayoutPools();
  EXPECT_EQ(LinePoolSlots(), 32);
  EXPECT_EQ(LinePoolCount(), 0);
}

TEST(Lines, PaginatedLineInfoKeepsThePlacement) {
  auto doc = TestFontDoc({R"("a")"});
  TPar& par = *doc->Par(0);
  BreakIntoLines(par, 0, 1000, nullptr);
  TLine* line = par.GetLine(0);
  TBox box;
  line->Box = &box;
  line->BoxIndex = 3;
  line->Top = 720;
  line->LineNumber = 7;
  line->Flags |= lfSegment | lfFixedTop | lfDrawn;
  TPaginatedLineInfo info = TPaginatedLineInfo::CreateFromLine(*line);
  line->Box = nullptr;
  BreakIntoLines(par, 0, 1000, nullptr);
  line = par.GetLine(0);
  info.RestoreLine(*line);
  EXPECT_EQ(line->Box, &box);
  EXPECT_EQ(line->BoxIndex, 3);
  EXPECT_EQ(line->Top, 720);
  EXPECT_EQ(line->LineNumber, 7);
  EXPECT_EQ(line->Flags & (lfSegment | lfFixedTop | lfDrawn), lfSegment | lfFixedTop);
  line->Box = nullptr;
}

// The layout a document holds breaks its paragraphs for the section's text width.
TEST(Lines, DocumentLayoutBreaksForTheTextWidth) {
  auto doc = TestFontDoc({R"("aaaa bbbb")"});
  TPar& par = *doc->Par(0);
  par.ClearLines(1, 0);
  EXPECT_TRUE(par.Flags & pfLaidOut);
  EXPECT_EQ(par.LineCount(), 1);
  par.ClearLines(1, 700);
  EXPECT_EQ(LineTexts(par), (std::vector<std::string>{"aaaa ", "bbbb"}));
  par.ClearLines(0, 0);
  EXPECT_FALSE(par.Flags & pfLaidOut);
}

// Random paragraphs: every line but the last ends at a break opportunity, or is a word cut
// because it fills the line alone; what it holds without hanging spaces fits; the next word
// would not have fitted; positions never decrease; the lines cover the text once; and breaking
// again from any line gives the same lines.
TEST(Lines, PropertiesOfRandomParagraphs) {
  std::mt19937 rng(26);
  const char* pieces[] = {"a", "bb", "ccc", "dddd", "eeeee", "ffffffffffff", "gg-hh", "ii-!", "jjjjjjjjjjjjjjjjjjjj"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    int words = 1 + static_cast<int>(rng() % 40);
    for (int w = 0; w < words; ++w) {
      if (w) text += rng() % 5 == 0 ? "  " : " ";
      text += pieces[rng() % std::size(pieces)];
    }
    const int32_t width = 300 + static_cast<int32_t>(rng() % 3000);
    auto doc = TestFontDoc({"\"" + text + "\""});
    TPar& par = *doc->Par(0);
    BreakIntoLines(par, 0, width, nullptr);
    TPlainText plain(par);
    const WideString all(plain.Text, static_cast<size_t>(par.Length));
    int32_t nextPos = 0, nextByte = 0;
    for (int32_t i = 0; i < par.LineCount(); ++i) {
      TLine* l = par.GetLine(i);
      SCOPED_TRACE(text + " width " + std::to_string(width) + " line " + std::to_string(i));
      EXPECT_EQ(l->PosStart, nextPos);
      EXPECT_EQ(l->ByteStart, nextByte);
      nextPos += l->PosCount;
      nextByte += l->ByteLength;
      for (int32_t k = 0; k < l->PosCount; ++k) EXPECT_LE(l->X(k), l->X(k + 1));
      ASSERT_GT(l->PosCount, 0);
      int32_t end = l->PosStart + l->PosCount;
      int32_t content = end;
      while (content > l->PosStart && (all[content - 1] == u' ' || all[content - 1] == 0x02)) --content;
      const bool alone = all.substr(l->PosStart, content - l->PosStart).find(u' ') == WideString::npos;
      // What the line holds without hanging spaces fits, unless it is one character.
      if (content - l->PosStart > 1) {
        EXPECT_LE(Div16Rounded(Layout96::PixelsToTwips(l->X(content - l->PosStart))), width);
      }
      if (i + 1 == par.LineCount()) continue;
      const char16_t last = all[end - 1];
      const bool atOpportunity = last == u' ' || (last == u'-' && all[end] != u'!');
      EXPECT_TRUE(atOpportunity || alone);
      // The next line's first word (up to its first opportunity) would not have fitted.
      int32_t next = end;
      while (next < par.Length && all[next] != u' ' && !(all[next] == u'-' && next + 1 < par.Length && all[next + 1] != u'!')) ++next;
      if (next < par.Length && all[next] == u'-') ++next;
      TLine* n = par.GetLine(i + 1);
      int32_t wordWidth = n->X(std::min(next - end, n->PosCount)) - n->X(0);
      if (next - end <= n->PosCount && atOpportunity) {
        EXPECT_GT(Div16Rounded(Layout96::PixelsToTwips(l->X(l->PosCount) + wordWidth)), width);
      }
    }
    EXPECT_EQ(nextPos, par.Length);
    EXPECT_EQ(nextByte, par.Text.Size);
    const auto whole = Record(par);
    for (int32_t from = 1; from < par.LineCount(); ++from) {
      BreakIntoLines(par, from, width, nullptr);
      ASSERT_EQ(Record(par), whole) << text << " from " << from;
    }
  }
}
