// Box layout: paragraphs poured into chains of page bodies, with the test font (a plain line is
// 270 twips high). Expected layouts are tables of (paragraph, line, box, top in twips).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr int32_t kLine = 270;  // a plain line of the test font at 12 points

// A paragraph for BuildTestDoc: its format (the builder's format{...} content) and its text.
struct TParDesc {
  std::string Format;
  std::string Text;
};

// One list for paragraphs that say List=#0.
const char* kOneList = "list 0 single=1 id=1\n";

std::unique_ptr<TDoc> BuildTestDoc(const std::vector<TParDesc>& pars) {
  LayoutTestFont();
  std::string dump;
  for (const TParDesc& par : pars)
    if (par.Format.find("List=#0") != std::string::npos) {
      dump = kOneList;
      break;
    }
  for (size_t i = 0; i < pars.size(); ++i) {
    dump += "par " + std::to_string(i);
    if (!pars[i].Format.empty()) dump += " format{" + pars[i].Format + "}";
    dump += R"( {Font="Zex Layout Test"}{Size=24}{Language=1033})" + pars[i].Text;
    const std::string& text = pars[i].Text;
    const bool ownMark =
        text.find("{section}") != std::string::npos || text.ends_with("{cell}") || text.ends_with("{row}");
    if (!ownMark) dump += "{containerbreak}";
    dump += "\n";
  }
  return BuildDoc(dump);
}

// A page whose body area (in a single column) grows up to the page's height.
struct TBodyPage {
  TPage* Page;
  TBox* Area;
  TBodyPage(TDoc& doc, int32_t height, int32_t width) {
    Page = NewBox(&doc);
    Page->Bounds = {0, 0, width, height};
    TBox* body = AddChildBox(*Page, bkBox, {0, 0, width, 0}, bfBody);
    TBox* column = AddChildBox(*body, bkBox, {0, 0, width, 0}, bfColumn);
    column->ColumnIndex = 0xFF;
    Area = column->GetAreaBox(0);
  }
  ~TBodyPage() { Page->Release(); }
  TBodyPage(const TBodyPage&) = delete;
  TBodyPage& operator=(const TBodyPage&) = delete;
};

struct TPlaced {
  int32_t Par, Line, Box, Top;
  bool operator==(const TPlaced&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPlaced& p) {
  return os << "(" << p.Par << ", " << p.Line << ", " << p.Box << ", " << p.Top << ")";
}

struct TPoured {
  std::vector<TPlaced> Lines;
  std::vector<TLine*> Order;  // the lines in the order they were placed
  std::vector<uint8_t> Results;
};

// Pours the whole document into pages of the given heights (the last height repeats) until the
// range is done; at most limit pages.
TPoured Pour(TDoc& doc, std::vector<int32_t> heights, int32_t width = 9360, int32_t limit = 2000) {
  TPoured out;
  TTextRange range = TextRange(0, 0, doc.ParCount() - 1, doc.ParLength(doc.ParCount() - 1) - 1);
  for (int32_t k = 0; k < limit; ++k) {
    TBodyPage page(doc, heights[std::min<size_t>(k, heights.size() - 1)], width);
    const uint8_t result = page.Area->LayoutRange(range);
    out.Results.push_back(result);
    TList* lines = page.Page->CollectLines(kAllAreas);
    for (int32_t i = 0; i < lines->Count; ++i) {
      TLine* line = lines->Get<TLine>(i);
      out.Lines.push_back({line->Par->GetIndex(), line->Index, k, line->Box->Bounds.top + line->Top});
      out.Order.push_back(line);
    }
    ReleaseList(lines);
    if (result & lrRangeDone) break;
  }
  return out;
}

// ----- Golden layouts ----------------------------------------------------------------------------

struct TGoldenCase {
  const char* Name;
  std::vector<TParDesc> Pars;
  std::vector<int32_t> Heights;
  int32_t Width;
  std::vector<TPlaced> Expected;
};

// Five words of four letters, one a line at a width of 1000 twips.
const char* kFiveLines = R"("aaaa aaaa aaaa aaaa aaaa")";
const char* kThreeLines = R"("aaaa aaaa aaaa")";
const char* kTwoLines = R"("aaaa aaaa")";

void PrintTo(const TGoldenCase& c, std::ostream* os) { *os << c.Name; }

class BoxLayoutGolden : public ::testing::TestWithParam<TGoldenCase> {};

TEST_P(BoxLayoutGolden, PlacesLinesAsExpected) {
  const TGoldenCase& c = GetParam();
  auto doc = BuildTestDoc(c.Pars);
  const TPoured poured = Pour(*doc, c.Heights, c.Width);
  EXPECT_EQ(poured.Lines, c.Expected);
}

// The tables keep one case to two lines.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    KeepsAndBreaks, BoxLayoutGolden,
    ::testing::Values(
        // The kept paragraph goes on with the first line of the next one.
        TGoldenCase{"KeepWithNextMovesThePair", {{"", R"("a")"}, {"", R"("b")"}, {"KeepWithNext=1", R"("c")"}, {"", R"("d")"}}, {3 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}, {2, 0, 1, 0}, {3, 0, 1, kLine}}},
        // At the top of a box the pair could go nowhere better: it is split.
        TGoldenCase{"KeepWithNextAtTopSplits", {{"KeepWithNext=1", R"("a")"}, {"", R"("b")"}}, {kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}}},
        // A chain of two kept paragraphs moves whole.
        TGoldenCase{"KeepChainMovesWhole", {{"", R"("a")"}, {"KeepWithNext=1", R"("b")"}, {"KeepWithNext=1", R"("c")"}, {"", kTwoLines}}, {4 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}, {2, 0, 0, 2 * kLine}, {3, 0, 0, 3 * kLine}, {3, 1, 1, 0}}},
        TGoldenCase{"OrphanMovesTwoLineParagraph", {{"", R"("a")"}, {"WidowControl=1", kTwoLines}}, {2 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, kLine}}},
        TGoldenCase{"WidowTakesSecondToLastLineAlong", {{"", R"("a")"}, {"WidowControl=1", kFiveLines}}, {5 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}, {1, 2, 0, 3 * kLine}, {1, 3, 1, 0}, {1, 4, 1, kLine}}},
        // Without widow control the last line goes on alone.
        TGoldenCase{"NoWidowControlSplitsAnywhere", {{"", R"("a")"}, {"", kFiveLines}}, {5 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}, {1, 2, 0, 3 * kLine}, {1, 3, 0, 4 * kLine}, {1, 4, 1, 0}}},
        // Three lines leave no room for two on each side: the paragraph moves whole.
        TGoldenCase{"ThreeLineParagraphMovesWhole", {{"", R"("a")"}, {"WidowControl=1", kThreeLines}}, {3 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, kLine}, {1, 2, 1, 2 * kLine}}},
        TGoldenCase{"KeepTogetherMovesWhole", {{"", R"("a")"}, {"KeepTogether=1", kThreeLines}}, {3 * kLine}, 1000,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, kLine}, {1, 2, 1, 2 * kLine}}},
        TGoldenCase{"KeepTogetherAtTopSplits", {{"KeepTogether=1", kThreeLines}}, {2 * kLine}, 1000,
                    {{0, 0, 0, 0}, {0, 1, 0, kLine}, {0, 2, 1, 0}}},
        TGoldenCase{"PageBreakBeforeEndsTheBox", {{"", R"("a")"}, {"PageBreakBefore=1", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}}},
        // A paragraph of a section break only adds no height: it joins the line before it. The
        // section end ends the box.
        TGoldenCase{"SectionBreakParagraphHasNoHeight", {{"", R"("a")"}, {"", R"({section})"}, {"", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 1, 0}}}),
    [](const ::testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Spacing, BoxLayoutGolden,
    ::testing::Values(
        // 240 after and 120 before are 240 apart, not 360.
        TGoldenCase{"AfterAndBeforeOverlap", {{"SpaceAfter=240", R"("a")"}, {"SpaceBefore=120", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine + 240}}},
        TGoldenCase{"AutoGives280",
                    {{"SpaceAfter=-20", R"("a")"}, {"SpaceBefore=-20", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine + 280}}},
        TGoldenCase{"AutoIsNoneInOneList", {{"SpaceAfter=-20 List=#0", R"("a")"}, {"SpaceBefore=-20 List=#0", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}}},
        // Auto before is nothing at the top of a box, even for the story's first paragraph.
        TGoldenCase{"AutoAtTopOfBox", {{"SpaceBefore=-20", R"("a")"}, {"", R"("b")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}}},
        TGoldenCase{
            "ContextualSpacingOfOneStyle",
            {{"SpaceAfter=240 ContextualSpacing=1", R"("a")"}, {"SpaceBefore=240 ContextualSpacing=1", R"("b")"}}, {10 * kLine}, 9360,
            {{0, 0, 0, 0}, {1, 0, 0, kLine}}},
        // The space before is dropped at the top of a later page ...
        TGoldenCase{"NoSpaceBeforeAtTopOfPage", {{"", R"("a")"}, {"SpaceBefore=240", R"("b")"}}, {kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}}},
        // ... but kept after a page break before it (the line's height includes it).
        TGoldenCase{"SpaceBeforeKeptWithPageBreakBefore", {{"", R"("a")"}, {"SpaceBefore=240 PageBreakBefore=1", R"("b")"}, {"", R"("c")"}}, {10 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, kLine + 240}}},
        // Only the space after overflows: the last line still fits.
        TGoldenCase{"SpaceAfterMayOverflow", {{"", R"("a")"}, {"SpaceAfter=240", R"("b")"}, {"", R"("c")"}}, {2 * kLine}, 9360,
                    {{0, 0, 0, 0}, {1, 0, 0, kLine}, {2, 0, 1, 0}}}),
    [](const ::testing::TestParamInfo<TGoldenCase>& info) { return std::string(info.param.Name); });
// clang-format on

// ----- Line numbers ------------------------------------------------------------------------------

struct TLineNumberCase {
  const char* Name;
  std::vector<TParDesc> Pars;
  int32_t Interval, Start;
  uint8_t Restart;
  int32_t PageHeight;
  std::vector<int32_t> Expected;  // the number of each placed line, in order
};

void PrintTo(const TLineNumberCase& c, std::ostream* os) { *os << c.Name; }

class BoxLayoutLineNumbers : public ::testing::TestWithParam<TLineNumberCase> {};

TEST_P(BoxLayoutLineNumbers, NumbersTheBodyLines) {
  const TLineNumberCase& c = GetParam();
  auto doc = BuildTestDoc(c.Pars);
  for (int32_t k = 0; k < doc->Sections->Count; ++k) {
    TPageParams& setup = doc->Sections->Get<TSection>(k)->Page;
    setup.LineNumberInterval = c.Interval;
    setup.LineNumberStart = c.Start;
    setup.SetLineNumberRestartKind(c.Restart);
  }
  // The pages stay: numbering continues from the lines placed on them.
  std::vector<std::unique_ptr<TBodyPage>> pages;
  std::vector<int32_t> numbers;
  TTextRange range = TextRange(0, 0, doc->ParCount() - 1, doc->ParLength(doc->ParCount() - 1) - 1);
  for (int32_t k = 0; k < 20; ++k) {
    pages.push_back(std::make_unique<TBodyPage>(*doc, c.PageHeight, 1000));
    const uint8_t result = pages.back()->Area->LayoutRange(range);
    TList* lines = pages.back()->Page->CollectLines(kAllAreas);
    for (int32_t i = 0; i < lines->Count; ++i) numbers.push_back(lines->Get<TLine>(i)->LineNumber);
    ReleaseList(lines);
    if (result & lrRangeDone) break;
  }
  EXPECT_EQ(numbers, c.Expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLayoutLineNumbers,
    ::testing::Values(
        // Every line holds its number; which of them show one is the drawing's matter.
        TLineNumberCase{"EveryLineFromTheStart", {{"", kTwoLines}, {"", R"("a")"}}, 5, 10, lnRestartEachPage, 10 * kLine, {10, 11, 12}},
        TLineNumberCase{"NoneWithoutInterval", {{"", kTwoLines}, {"", R"("a")"}}, 0, 1, lnContinuous, 10 * kLine, {0, 0, 0}},
        TLineNumberCase{"RestartOnEachPage", {{"", kThreeLines}, {"", R"("a")"}}, 1, 1, lnRestartEachPage, 2 * kLine, {1, 2, 1, 2}},
        TLineNumberCase{"ContinuousOverPages", {{"", kThreeLines}, {"", R"("a")"}}, 1, 1, lnContinuous, 2 * kLine, {1, 2, 3, 4}},
        // A paragraph that suppresses them is passed over.
        TLineNumberCase{"SuppressedParagraph", {{"", R"("a")"}, {"NoLineNumbers=1", kTwoLines}, {"", R"("b")"}}, 1, 1, lnContinuous, 10 * kLine, {1, 0, 0, 2}},
        // The paragraph of a section break only has none; the next section starts afresh.
        TLineNumberCase{"RestartInEachSection", {{"", R"("a")"}, {"", R"({section})"}, {"", R"("b")"}}, 1, 1, lnRestartEachSection, 10 * kLine, {1, 0, 1}},
        TLineNumberCase{"ContinuousOverSections", {{"", R"("a")"}, {"", R"("b"{section})"}, {"", R"("c")"}}, 1, 1, lnContinuous, 10 * kLine, {1, 2, 3}},
        // A new page in one section continues when numbering restarts per section only.
        TLineNumberCase{"SectionRestartIgnoresPages", {{"", kThreeLines}}, 1, 1, lnRestartEachSection, 2 * kLine, {1, 2, 3}},
        // Table paragraphs carry none, and the text after the table continues the count.
        TLineNumberCase{"TableSkipped", {{"", R"("a")"}, {"", R"("x"{cell})"}, {"", R"({row})"}, {"", R"("b")"}}, 1, 1, lnContinuous, 10 * kLine, {1, 0, 0, 2}}),
    [](const ::testing::TestParamInfo<TLineNumberCase>& info) { return std::string(info.param.Name); });
// clang-format on

// ----- Drop caps -----------------------------------------------------------------------------------

// A paragraph starting with a drop cap "A" of a half-point size (72 is three lines high, 360 twips
// wide) and the kind and distance given, followed by words of four letters.
std::string DropCapPar(int index, const std::string& format, int kind, int capSize, int words, int distance = 0) {
  std::string text;
  for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + "aaaa";
  const std::string cap = "#" + std::to_string(index) + " kind 8 dropcap=" + std::to_string(kind) + ",3," + std::to_string(distance) + ",0";
  return "par " + std::to_string(index) + (format.empty() ? "" : " format{" + format + "}") +
         R"( {Font="Zex Layout Test"}{Size=)" + std::to_string(capSize) + "}{Language=1033}{field< " + cap + "}\"A\"{field> " + cap +
         "}{Size=24}\"" + text + "\"{containerbreak}\n";
}

std::string PlainPar(int index, const std::string& text) {
  return "par " + std::to_string(index) + R"( {Font="Zex Layout Test"}{Size=24}{Language=1033}")" + text + "\"{containerbreak}\n";
}

// Pours a document into pages of a height whose column has a left inset; the lines of each page
// in the order of paragraph and line (a drop cap's own box comes after its lines box).
struct TCapPour {
  std::vector<TPlaced> Lines;
  std::vector<int32_t> TextX;  // per line of Lines: where its text starts, twips from the text edge
  std::vector<TRect> CapBoxes;  // the bounds of each drop-cap box, in its lines box
  std::vector<int32_t> HolderHeights;  // per drop-cap box: the height of its lines box
};

TCapPour PourCaps(TDoc& doc, int32_t height, int32_t width, int32_t inset, int32_t limit = 10) {
  TCapPour out;
  TTextRange range = TextRange(0, 0, doc.ParCount() - 1, doc.ParLength(doc.ParCount() - 1) - 1);
  for (int32_t k = 0; k < limit; ++k) {
    TPage* page = NewBox(&doc);
    page->Bounds = {0, 0, width + inset, height};
    TBox* body = AddChildBox(*page, bkBox, {0, 0, width + inset, 0}, bfBody);
    TBox* column = AddChildBox(*body, bkBox, {0, 0, width + inset, 0}, bfColumn);
    column->ColumnIndex = 0xFF;
    column->Insets.left = inset;
    TBox* area = column->GetAreaBox(0);
    const uint8_t result = area->LayoutRange(range);
    EXPECT_EQ(page->Snapshots ? page->Snapshots->Count : 0, 0);
    std::vector<TLine*> lines;
    TList* list = page->CollectLines(kAllAreas);
    for (int32_t i = 0; i < list->Count; ++i) lines.push_back(list->Get<TLine>(i));
    ReleaseList(list);
    std::stable_sort(lines.begin(), lines.end(), [](const TLine* a, const TLine* b) {
      return a->Par->GetIndex() != b->Par->GetIndex() ? a->Par->GetIndex() < b->Par->GetIndex() : a->Index < b->Index;
    });
    for (TLine* line : lines) {
      out.Lines.push_back({line->Par->GetIndex(), line->Index, k, line->Box->Bounds.top + line->Top});
      out.TextX.push_back((line->X(0) * 15 + 8) / 16);
    }
    for (int32_t i = 0; i < area->ChildCount(); ++i) {
      TBox* box = area->Child(i);
      for (int32_t j = 0; j < box->ChildCount(); ++j) {
        EXPECT_TRUE(box->Child(j)->Flags & bfExclusion);
        out.CapBoxes.push_back(box->Child(j)->Bounds);
        out.HolderHeights.push_back(box->Bounds.Height());
      }
    }
    page->Release();
    if (result & lrRangeDone) break;
  }
  return out;
}

struct TDropCapCase {
  const char* Name;
  std::string Dump;
  int32_t Height, Width, Inset;
  std::vector<TPlaced> Expected;
  std::vector<int32_t> TextX;
  std::vector<TRect> CapBoxes;
};

void PrintTo(const TDropCapCase& c, std::ostream* os) { *os << c.Name; }

class BoxLayoutDropCaps : public ::testing::TestWithParam<TDropCapCase> {};

TEST_P(BoxLayoutDropCaps, CapStandsInItsBoxAndTextGoesBeside) {
  const TDropCapCase& c = GetParam();
  LayoutTestFont();
  auto doc = BuildDoc(c.Dump);
  const TCapPour poured = PourCaps(*doc, c.Height, c.Width, c.Inset);
  EXPECT_EQ(poured.Lines, c.Expected);
  EXPECT_EQ(poured.TextX, c.TextX);
  EXPECT_EQ(poured.CapBoxes, c.CapBoxes);
  // The lines box holds the capital whole where the page has room for it.
  for (size_t k = 0; k < poured.CapBoxes.size(); ++k)
    EXPECT_GE(poured.HolderHeights[k], std::min(poured.CapBoxes[k].bottom, c.Height));
}

// At a width of 1100 twips one word fits beside the 360-twip capital, two below it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLayoutDropCaps,
    ::testing::Values(
        // Three lines beside the capital, the rest below it at full width.
        TDropCapCase{"DroppedThreeLines", DropCapPar(0, "", 1, 72, 7), 10000, 1100, 0,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, kLine}, {0, 3, 0, 2 * kLine}, {0, 4, 0, 3 * kLine}, {0, 5, 0, 4 * kLine}},
                     {0, 360, 360, 360, 0, 0},
                     {{-280, 0, 360, 3 * kLine}}},
        // The distance from the text widens the box and moves the lines beside further right.
        TDropCapCase{"DistanceFromText", DropCapPar(0, "", 1, 72, 7, 100), 10000, 1100, 0,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, kLine}, {0, 3, 0, 2 * kLine}, {0, 4, 0, 3 * kLine}, {0, 5, 0, 4 * kLine}},
                     {0, 460, 460, 460, 0, 0},
                     {{-280, 0, 460, 3 * kLine}}},
        // Below a line of another paragraph; the left indent moves capital and text.
        TDropCapCase{"IndentedBelowAnotherParagraph", PlainPar(0, "b") + DropCapPar(1, "LeftIndent=200", 1, 72, 4), 10000, 1300, 1440,
                     {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, kLine}, {1, 2, 0, 2 * kLine}, {1, 3, 0, 3 * kLine}, {1, 4, 0, 4 * kLine}},
                     {0, 0, 560, 560, 560, 200},
                     {{1440 - 80, kLine, 1440 + 560, 4 * kLine}}},
        // The next paragraph flows around the capital too.
        TDropCapCase{"NextParagraphGoesBesideToo", DropCapPar(0, "", 1, 72, 1) + PlainPar(1, "aaaa aaaa aaaa aaaa"), 10000, 1100, 0,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}, {1, 2, 0, 3 * kLine}},
                     {0, 360, 360, 360, 0},
                     {{-280, 0, 360, 3 * kLine}}},
        // In the margin the capital ends where the text starts: the lines keep their full width.
        TDropCapCase{"InTheMargin", DropCapPar(0, "", 2, 72, 4), 10000, 1100, 1440,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, kLine}},
                     {0, 0, 0},
                     {{1440 - 640, 0, 1440, 3 * kLine}}},
        // Without a margin to stand in it is pushed right until only its lead hangs over the
        // page's edge, and the text goes beside it.
        TDropCapCase{"InTheMarginWithoutRoom", DropCapPar(0, "", 2, 72, 4), 10000, 1100, 0,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, kLine}, {0, 3, 0, 2 * kLine}, {0, 4, 0, 3 * kLine}},
                     {0, 360, 360, 360, 0},
                     {{-280, 0, 360, 3 * kLine}}},
        // A box lower than the capital is grown to hold it: the capital is the first content.
        TDropCapCase{"GrowsTheBoxAtItsTop", DropCapPar(0, "", 1, 72, 2), kLine, 1100, 0,
                     {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 1, 0}},
                     {0, 360, 0},
                     {{-280, 0, 360, 3 * kLine}}},
        // Not at the top of the box, a capital without room goes on with its paragraph.
        TDropCapCase{"NoRoomForTheCapital", PlainPar(0, "b") + DropCapPar(1, "", 1, 72, 2), 3 * kLine, 1100, 0,
                     {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {1, 2, 1, kLine}},
                     {0, 0, 360, 360},
                     {{-280, 0, 360, 3 * kLine}}},
        // A small capital that fits while the line beside it does not is taken back.
        TDropCapCase{"NoRoomBesideTheCapital", PlainPar(0, "b") + DropCapPar(1, "", 1, 12, 1), kLine + 200, 1100, 0,
                     {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}},
                     {0, 0, 60},
                     {{-280, 0, 60, 135}}},
        // Widow and orphan control count the text lines, not the capital: one line alone beside
        // it moves the paragraph on, and three lines leave no widow checkpoint.
        TDropCapCase{"OrphanBesideTheCapital", PlainPar(0, "b") + DropCapPar(1, "WidowControl=1", 1, 24, 5), 2 * kLine, 1100, 0,
                     {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}, {1, 2, 1, kLine}, {1, 3, 2, 0}},
                     {0, 0, 120, 0, 0},
                     {{-280, 0, 120, kLine}}}),
    [](const ::testing::TestParamInfo<TDropCapCase>& info) { return std::string(info.param.Name); });
// clang-format on

TEST(BoxLayout, SectionMarkJoinsTheLineBeforeOnItsBaseline) {
  struct TCase {
    const char* Name;
    const char* Before;
    uint16_t SpaceBefore;  // what the mark's paragraph takes
  };
  for (const TCase& c : {TCase{"after a paragraph's only line", R"("a")", 240}, TCase{"after a second line", kTwoLines, 0}}) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildTestDoc({{"SpaceBefore=240 SpaceAfter=120", c.Before}, {"SpaceBefore=100 SpaceAfter=100", R"({section})"}});
    TBodyPage page(*doc, 10000, 1000);
    TTextRange range = TextRange(0, 0, 1, 0);
    page.Area->LayoutRange(range);
    TPar& mark = *doc->Par(1);
    const TLine& before = *doc->Par(0)->GetLine(doc->Par(0)->LineCount() - 1);
    const TLine& line = *mark.GetLine(0);
    EXPECT_EQ(line.Box, before.Box);
    EXPECT_EQ(line.Top, before.Top);
    EXPECT_TRUE(before.Flags & lfRowContinues);
    EXPECT_TRUE(line.Flags & lfSameRow);
    EXPECT_EQ(line.X(0), before.LastX());
    EXPECT_GE(line.LastX() - line.X(0), 150);
    EXPECT_EQ(mark.ResolvedSpaceBefore, c.SpaceBefore);
    EXPECT_EQ(mark.ResolvedSpaceAfter, 0);
  }
}

TEST(BoxLayout, LinesPastARangeEndAreBrokenAgainWhereTheyGo) {
  auto doc = BuildTestDoc({{"", kFiveLines}});
  TPar& par = *doc->Par(0);
  TBodyPage first(*doc, 10000, 1000);
  // The range ends inside line 1 (offsets 5 to 9).
  TTextRange range = TextRange(0, 0, 0, 7);
  EXPECT_TRUE(first.Area->LayoutRange(range) & lrRangeDone);
  ASSERT_EQ(par.LineCount(), 5);
  EXPECT_EQ(first.Area->CountLines(kAllAreas), 2);
  EXPECT_EQ(range.Start.Pos, TextPos(0, 10));
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(par.GetLine(i)->Width, i < 2 ? 1000 : kUndefined32) << "line " << i;
  // The rest, in a narrower box, is broken for it.
  TBodyPage second(*doc, 10000, 800);
  range = TextRange(0, 10, 0, par.Length - 1);
  EXPECT_TRUE(second.Area->LayoutRange(range) & lrRangeDone);
  for (int32_t i = 2; i < par.LineCount(); ++i) EXPECT_EQ(par.GetLine(i)->Width, 800) << "line " << i;
  EXPECT_EQ(second.Area->CountLines(kAllAreas), par.LineCount() - 2);
}

// In the draft views widow and orphan control and keeping lines together do not apply; keeping
// with the next paragraph does.
TEST(BoxLayout, DraftViewKeepsOnlyParagraphsWithTheNext) {
  struct TCase {
    const char* Name;
    std::vector<TParDesc> Pars;
    int32_t Height;
    std::vector<TPlaced> Expected;
  };
  const std::vector<TCase> cases = {
      {"WidowControlOff", {{"", R"("a")"}, {"WidowControl=1", kFiveLines}}, 5 * kLine,
       {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}, {1, 2, 0, 3 * kLine}, {1, 3, 0, 4 * kLine}, {1, 4, 1, 0}}},
      {"OrphanControlOff", {{"", R"("a")"}, {"WidowControl=1", kTwoLines}}, 2 * kLine,
       {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 1, 0}}},
      {"KeepTogetherOff", {{"", R"("a")"}, {"KeepTogether=1", kThreeLines}}, 3 * kLine,
       {{0, 0, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}, {1, 2, 1, 0}}},
      {"KeepWithNextMovesThePair", {{"", R"("a")"}, {"", R"("b")"}, {"KeepWithNext=1", R"("c")"}, {"", R"("d")"}}, 3 * kLine,
       {{0, 0, 0, 0}, {1, 0, 0, kLine}, {2, 0, 1, 0}, {3, 0, 1, kLine}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildTestDoc(c.Pars);
    doc->ViewKind = 1;
    for (int32_t k = 0; k < doc->Sections->Count; ++k) doc->Sections->Get<TSection>(k)->Page.TextWidth = 1000;
    EXPECT_EQ(Pour(*doc, {c.Height}, 1000).Lines, c.Expected);
  }
}

TEST(BoxLayout, FoldedParagraphsTakeNoRoom) {
  auto doc = BuildTestDoc(
      {{"OutlineLevel=0 Collapsed=1", R"("h")"}, {"", R"("a")"}, {"", R"("b")"}, {"OutlineLevel=0", R"("c")"}});
  doc->SetFlag(dsHasWindow, true);  // folds are a view's
  EXPECT_EQ(Pour(*doc, {10 * kLine}).Lines, (std::vector<TPlaced>{{0, 0, 0, 0}, {3, 0, 0, kLine}}));
  // A fold that reaches the range's end ends it.
  doc->Par(3)->Format.Set(TParFormat::OutlineLevel, 9);
  doc->FoldsStale = 1;
  const TPoured poured = Pour(*doc, {10 * kLine});
  EXPECT_EQ(poured.Lines, (std::vector<TPlaced>{{0, 0, 0, 0}}));
  EXPECT_TRUE(poured.Results.back() & lrRangeDone);
}

// ----- Forced growth ------------------------------------------------------------------------------

TEST(BoxLayout, ContentTallerThanEveryBoxIsStillPlacedOneLineABox) {
  // One unbreakable word of 500 letters in a narrow box, and boxes lower than a line.
  auto doc = BuildTestDoc(
      {{"WidowControl=1 KeepTogether=1 KeepWithNext=1", "\"" + std::string(500, 'a') + "\""}, {"", R"("b")"}});
  const TPoured poured = Pour(*doc, {100}, 1000);
  TPar& par = *doc->Par(0);
  ASSERT_GT(par.LineCount(), 10);
  ASSERT_EQ(poured.Lines.size(), static_cast<size_t>(par.LineCount() + 1));
  for (size_t i = 0; i < poured.Lines.size(); ++i) {
    EXPECT_EQ(poured.Lines[i].Box, static_cast<int32_t>(i));
    EXPECT_EQ(poured.Lines[i].Top, 0);
  }
  EXPECT_TRUE(poured.Results.back() & lrRangeDone);
}

TEST(BoxLayout, BodyBelowAFullHeaderIsAtItsTopAndStillTakesALine) {
  auto doc = BuildTestDoc({{"", R"("h")"}, {"", R"("a")"}, {"", R"("b")"}});
  TPage* page = NewBox(doc.get());
  page->Bounds = {0, 0, 9360, kLine};
  TBox* header = AddChildBox(*page, bkBox, {0, 0, 9360, 0}, bfFlow, 3);
  TTextRange headerRange = TextRange(0, 0, 0, 1);
  EXPECT_TRUE(header->LayoutRange(headerRange) & lrRangeDone);
  TBox* body = AddChildBox(*page, bkBox, {0, kLine, 9360, kLine}, bfBody);
  TBox* column = AddChildBox(*body, bkBox, {0, 0, 9360, 0}, bfColumn);
  TBox* area = column->GetAreaBox(0);
  EXPECT_TRUE(area->IsAtTop());
  TTextRange range = TextRange(1, 0, 2, 1);
  EXPECT_TRUE(area->LayoutRange(range) & lrBoxFull);
  EXPECT_EQ(area->CountLines(kAllAreas), 1);
  EXPECT_EQ(range.Start.Pos, TextPos(2, 0));
  page->Release();
}

TEST(BoxLayout, GrowChildIsAllOrNothingUnlessForced) {
  auto doc = BuildTestDoc({{"", R"("a")"}});
  TBodyPage page(*doc, 1000, 9360);
  TBox* lines = AddChildBox(*page.Area, bkBox, {0, 0, 9360, 0}, bfText, 0);
  int32_t granted = -1;
  EXPECT_TRUE(page.Area->GrowChild(lines, 600, false, granted));
  EXPECT_EQ(granted, 600);
  EXPECT_FALSE(page.Area->GrowChild(lines, 600, false, granted));
  EXPECT_EQ(lines->Bounds.Height(), 600);
  EXPECT_TRUE(page.Area->GrowChild(lines, 600, true, granted));
  EXPECT_EQ(granted, 400);
  EXPECT_EQ(lines->Bounds.Height(), 1000);
  // A maximum height cuts even forced growth; with no room left it fails.
  lines->MaxHeight = 1000;
  EXPECT_FALSE(page.Area->GrowChild(lines, 10, true, granted));
}

// ----- Header and footer --------------------------------------------------------------------------

TEST(BoxLayout, HeaderTakesEveryLineAndFooterSitsAtTheBottom) {
  auto doc = BuildTestDoc({{"", kThreeLines}, {"", kTwoLines}});
  TPage* page = NewBox(doc.get());
  page->Bounds = {0, 0, 1000, 5000};
  page->HeaderPar = 0;
  page->FooterPar = 1;
  page->HeaderBox = AddChildBox(*page, bkBox, {0, 0, 1000, 0}, bfFlow, 3);
  page->HeaderBox->MaxHeight = kLine;  // the header is cut only by its maximum height
  page->FooterBox = AddChildBox(*page, bkBox, {0, 4000, 1000, 5000}, bfFlow | bfFromBottom, 3);
  page->LayoutHeaderFooter(0);
  page->LayoutHeaderFooter(1);
  EXPECT_EQ(page->HeaderBox->CountLines(kAllAreas), 3);
  EXPECT_EQ(page->FooterBox->CountLines(kAllAreas), 2);
  TBox* footerLines = page->FooterBox->Child(0);
  EXPECT_EQ(footerLines->Bounds.bottom, 1000);
  EXPECT_EQ(footerLines->Bounds.top, 1000 - 2 * kLine);
  EXPECT_EQ(page->Snapshots ? page->Snapshots->Count : 0, 0);
  page->Release();
}

TEST(BoxLayout, HeaderFlowsAroundItsOwnShape) {
  LayoutTestFont();
  std::string words;
  for (int i = 0; i < 20; ++i) words += "aaaa ";
  auto doc =
      BuildDoc(std::string("par 0 story=0 {Font=\"Zex Layout Test\"}{Size=24}{Language=1033}\"x\"") +
               "{field< #0 kind 7 shape png 40x40 wrap=2 z=0}{field> #0 kind 7}\"" + words + "\"{containerbreak}\n");
  for (int32_t i = 0; i < doc->Graphics->Count; ++i) doc->Graphics->Get<TShape>(i)->Layer = 3;
  TPage* page = NewBox(doc.get());
  page->Bounds = {0, 0, 4000, 20000};
  page->HeaderPar = 0;
  page->FooterPar = -1;
  page->HeaderBox = AddChildBox(*page, bkBox, {0, 0, 4000, 0}, bfFlow, 3);
  page->LayoutHeaderFooter(0);
  TPar& par = *doc->Par(0);
  EXPECT_EQ(page->HeaderBox->CountLines(kAllAreas), par.LineCount());
  EXPECT_GT(par.GetLine(0)->X(0), 0) << "the first line starts right of the shape";
  EXPECT_EQ(par.GetLine(par.LineCount() - 1)->X(0), 0) << "the last line is below it";
  // The page's own shapes are back as they were, and no snapshot is left.
  EXPECT_EQ(page->Shapes->Count, 0);
  EXPECT_EQ(page->Snapshots ? page->Snapshots->Count : 0, 0);
  page->Release();
}

// ----- Property: random documents poured into random boxes ----------------------------------------

struct TTreeRecord {
  TBox* Box;
  int32_t Children, Lines, Bottom, Mark;
  bool operator==(const TTreeRecord&) const = default;
};

void Describe(TBox& box, std::vector<TTreeRecord>& out) {
  out.push_back({&box, box.ChildCount(), box.Lines ? box.Lines->Count : 0, box.Bounds.bottom, box.LayoutMark});
  for (int32_t i = 0; i < box.ChildCount(); ++i) Describe(*box.Child(i), out);
}

// A paragraph marked as starting with a drop cap that it no longer holds is broken as usual,
// beside the capital before it.
TEST(BoxLayoutDropCaps, MarkWithoutDropCapFlowsAroundTheCapitalBefore) {
  LayoutTestFont();
  auto doc = BuildDoc(DropCapPar(0, "", 1, 72, 1) + PlainPar(1, "aaaa aaaa"));
  doc->Par(1)->Flags |= pfDropCap;
  const TCapPour poured = PourCaps(*doc, 10000, 1100, 0);
  EXPECT_EQ(poured.Lines, (std::vector<TPlaced>{{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, kLine}, {1, 1, 0, 2 * kLine}}));
  EXPECT_EQ(poured.TextX, (std::vector<int32_t>{0, 360, 360, 360}));
}

TEST(BoxLayoutDropCaps, HitTestingAndLineQueriesReachTheCapital) {
  LayoutTestFont();
  auto doc = BuildDoc(DropCapPar(0, "", 1, 72, 7));
  TBodyPage page(*doc, 10000, 1100);
  TTextRange range = TextRange(0, 0, 0, doc->ParLength(0) - 1);
  ASSERT_TRUE(page.Area->LayoutRange(range) & lrRangeDone);
  page.Page->ComputePixelGeometry();
  TBox* lines = page.Area->Child(0);
  TBox* capBox = lines->Child(0);
  // The capital's box spans -280..360 twips (-19..24 pixels) across and 54 pixels down.
  EXPECT_EQ(page.Page->FindBoxAt(10, 20, kAllAreas, false), capBox);
  EXPECT_EQ(page.Page->FindBoxAt(40, 20, kAllAreas, false), lines);
  EXPECT_EQ(page.Page->FindFirstLine(kAllAreas), doc->Par(0)->GetLine(1));
  EXPECT_EQ(page.Page->CountLines(kAllAreas), doc->Par(0)->LineCount());
  // The capital is drawn from its own box: its line keeps no neighbour's gap.
  TLine* cap = doc->Par(0)->GetLine(0);
  EXPECT_EQ(cap->GetPixelHeight(), doc->TwipsToPixelsY(cap->Height));
  EXPECT_EQ(page.Page->LineIndexOnPage(*cap), doc->Par(0)->LineCount() - 1);
}

TEST(BoxLayoutDropCaps, CheckpointsTakeTheCapitalsBoxAlong) {
  LayoutTestFont();
  auto doc = BuildDoc(DropCapPar(0, "", 1, 72, 7) + PlainPar(1, "b"));
  TBodyPage page(*doc, 10000, 1100);
  std::vector<TTreeRecord> empty, withCap, restored;
  Describe(*page.Page, empty);
  page.Page->SaveLayoutState();
  TTextRange first = TextRange(0, 0, 0, doc->ParLength(0) - 1);
  ASSERT_TRUE(page.Area->LayoutRange(first) & lrRangeDone);
  TBox* lines = page.Area->Child(0);
  ASSERT_EQ(lines->ChildCount(), 1);
  TBox* capBox = lines->Child(0);
  TLine* cap = doc->Par(0)->GetLine(0);
  EXPECT_EQ(cap->Box, capBox);
  Describe(*page.Page, withCap);

  // A checkpoint after the capital keeps its box and line when restored.
  page.Page->SaveLayoutState();
  TTextRange second = TextRange(1, 0, 1, doc->ParLength(1) - 1);
  ASSERT_TRUE(page.Area->LayoutRange(second) & lrRangeDone);
  page.Page->RestoreLayoutState();
  page.Page->DropLastLayoutState();
  Describe(*page.Page, restored);
  EXPECT_EQ(restored, withCap);
  EXPECT_EQ(cap->Box, capBox);
  EXPECT_EQ(doc->Par(1)->GetLine(0)->Box, nullptr);

  // One from before it takes the box back to its pool and the line out of it.
  page.Page->RestoreLayoutState();
  page.Page->DropLastLayoutState();
  restored.clear();
  Describe(*page.Page, restored);
  EXPECT_EQ(restored, empty);
  EXPECT_EQ(cap->Box, nullptr);
  EXPECT_TRUE(BoxPoolContains(capBox));
}

TEST(BoxLayoutProperty, RandomDocumentsPourSoundly) {
  std::mt19937 random(29);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<TParDesc> pars;
    const int n = 1 + static_cast<int>(random() % 10);
    for (int p = 0; p < n; ++p) {
      std::string format;
      const auto flag = [&](const char* name, int percent) {
        if (static_cast<int>(random() % 100) < percent) format += std::string(format.empty() ? "" : " ") + name + "=1";
      };
      flag("KeepWithNext", 30);
      flag("WidowControl", 60);
      flag("KeepTogether", 15);
      if (p > 0) flag("PageBreakBefore", 8);
      if (random() % 3 == 0)
        format += std::string(format.empty() ? "" : " ") + "SpaceBefore=" + std::to_string(random() % 4 * 120);
      if (random() % 3 == 0)
        format += std::string(format.empty() ? "" : " ") + "SpaceAfter=" + std::to_string(random() % 4 * 120);
      std::string text;
      const int words = 1 + static_cast<int>(random() % 14);
      for (int w = 0; w < words; ++w) text += std::string(w ? " " : "") + std::string(1 + random() % 7, 'a');
      std::string cap;
      if (random() % 8 == 0) {
        // A drop cap of two or three lines.
        const std::string field = "#" + std::to_string(p) + " kind 8 dropcap=1,3,0,0";
        cap = "{field< " + field + "}{Size=" + std::to_string(48 + random() % 2 * 24) + "}\"A\"{field> " + field + "}{Size=24}";
      }
      pars.push_back({format, cap + "\"" + text + "\""});
    }
    auto doc = BuildTestDoc(pars);
    TDoc& d = *doc;
    std::vector<int32_t> heights;
    for (int k = 0; k < 400; ++k) heights.push_back(100 + static_cast<int32_t>(random() % 2500));

    std::vector<TLine*> order;
    std::vector<int32_t> boxOf;  // per placed line: its box number
    std::vector<bool> firstInBox;
    TTextRange range = TextRange(0, 0, n - 1, d.ParLength(n - 1) - 1);
    bool done = false;
    for (int k = 0; k < 400 && !done; ++k) {
      TBodyPage page(d, heights[k], 1500);
      // Restoring a checkpoint taken before the layout gives the tree back as it was.
      std::vector<TTreeRecord> before, restored;
      Describe(*page.Page, before);
      page.Page->SaveLayoutState();
      TTextRange trial = range;
      page.Area->LayoutRange(trial);
      ASSERT_EQ(page.Page->Snapshots->Count, 1) << "box layout left a checkpoint behind";
      page.Page->RestoreLayoutState();
      page.Page->DropLastLayoutState();
      Describe(*page.Page, restored);
      ASSERT_EQ(before, restored);

      const uint8_t result = page.Area->LayoutRange(range);
      done = result & lrRangeDone;
      TList* list = page.Page->CollectLines(kAllAreas);
      ASSERT_GT(list->Count, 0) << "a box took nothing";
      // A drop cap's line sits in a box of its own after the lines beside it: order them.
      std::vector<TLine*> lines;
      for (int32_t i = 0; i < list->Count; ++i) lines.push_back(list->Get<TLine>(i));
      ReleaseList(list);
      std::stable_sort(lines.begin(), lines.end(), [](const TLine* a, const TLine* b) {
        return a->Par->GetIndex() != b->Par->GetIndex() ? a->Par->GetIndex() < b->Par->GetIndex() : a->Index < b->Index;
      });
      for (size_t i = 0; i < lines.size(); ++i) {
        TLine* line = lines[i];
        order.push_back(line);
        boxOf.push_back(k);
        firstInBox.push_back(i == 0);
        // No line reaches below its box, except a forced first line; a last line's space after
        // may hang over.
        const bool lastOfPar = line->Index == line->Par->LineCount() - 1;
        const int32_t top = line->Box->Bounds.top + line->Top;
        const int32_t bottom = top + line->Height - (lastOfPar ? line->Par->ResolvedSpaceAfter : 0);
        if (i > 0 && top > 0) {
          EXPECT_LE(bottom, heights[k]) << "par " << line->Par->GetIndex() << " line " << line->Index;
        }
      }
    }
    ASSERT_TRUE(done);

    // Every line of every paragraph placed once, in order.
    std::vector<TLine*> all;
    for (int p = 0; p < n; ++p)
      for (int32_t i = 0; i < d.Par(p)->LineCount(); ++i) all.push_back(d.Par(p)->GetLine(i));
    ASSERT_EQ(order, all);

    // Where each paragraph's lines went.
    std::vector<std::vector<size_t>> placedOf(n);
    for (size_t i = 0; i < order.size(); ++i) placedOf[order[i]->Par->GetIndex()].push_back(i);
    const auto attr = [&](int p, int index) {
      const int32_t v = d.Par(p)->Format.Get(index);
      return v != kUndefined32 && v != 0;
    };
    for (int p = 0; p < n; ++p) {
      const std::vector<size_t>& at = placedOf[p];
      // Pieces: runs of lines in one box.
      std::vector<std::pair<size_t, size_t>> pieces;  // first index into order, count
      for (size_t j = 0; j < at.size(); ++j) {
        if (j == 0 || boxOf[at[j]] != boxOf[at[j - 1]])
          pieces.push_back({at[j], 1});
        else
          ++pieces.back().second;
      }
      if (attr(p, TParFormat::WidowControl) && !attr(p, TParFormat::KeepTogether) && pieces.size() > 1) {
        EXPECT_TRUE(pieces.front().second >= 2 || firstInBox[pieces.front().first]) << "orphan of par " << p;
        EXPECT_TRUE(pieces.back().second >= 2 || firstInBox[pieces[pieces.size() - 2].first]) << "widow of par " << p;
      }
      if (attr(p, TParFormat::KeepTogether) && pieces.size() > 1) {
        EXPECT_TRUE(firstInBox[pieces.front().first]) << "par " << p << " kept together was split";
      }
      // A kept paragraph ends its box only when its chain started at the top of a box.
      if (attr(p, TParFormat::KeepWithNext) && p + 1 < n && !attr(p + 1, TParFormat::PageBreakBefore)) {
        const size_t last = at.back(), next = placedOf[p + 1].front();
        if (boxOf[last] != boxOf[next]) {
          int s = p;
          // A page break before a paragraph starts a chain of its own.
          while (s > 0 && attr(s - 1, TParFormat::KeepWithNext) && !attr(s, TParFormat::PageBreakBefore)) --s;
          EXPECT_TRUE(firstInBox[placedOf[s].front()]) << "keep with next broken after par " << p;
        }
      }
    }
  }
}

}  // namespace

namespace {

// ----- Footnotes -----------------------------------------------------------------------------------

// Body paragraphs "a", "b" and "c"; "b" refers to a footnote of three lines (at 1000 twips).
std::unique_ptr<TDoc> NoteDoc() {
  LayoutTestFont();
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  return BuildDoc(
      "par 0 story=0 " + font + "\"a\"{containerbreak}\n" + "par 1 story=0 " + font +
      "\"b\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}{containerbreak}\n" +
      "par 2 story=0 " + font + "\"c\"{containerbreak}\n" + "par 3 story=1 {field< #1 kind 2 link=#0}" + font +
      "\"aaaa aaaa aaaa\"{containerbreak}{field> #1 kind 2 link=#0}\n");
}

struct TNotePour {
  std::vector<TPlaced> Body, Notes;
  int32_t PendingAfterFirst = 0;  // note ranges still pending on the first page
};

TNotePour PourWithNotes(TDoc& doc, std::vector<int32_t> heights) {
  TNotePour out;
  TTextRange range = TextRange(0, 0, 2, doc.ParLength(2) - 1);
  for (size_t k = 0; k < heights.size(); ++k) {
    TBodyPage page(doc, heights[k], 1000);
    page.Page->FootnoteNumber = 1;
    const uint8_t result = page.Area->LayoutRange(range);
    if (k == 0) out.PendingAfterFirst = page.Page->PendingNotes1 ? page.Page->PendingNotes1->Count() : 0;
    TList* lines = page.Page->CollectLines(kAllAreas);
    for (int32_t i = 0; i < lines->Count; ++i) {
      TLine* line = lines->Get<TLine>(i);
      (line->Box->Area == 0 ? out.Body : out.Notes)
          .push_back({line->Par->GetIndex(), line->Index, static_cast<int32_t>(k), line->Top});
    }
    ReleaseList(lines);
    if (result & lrRangeDone) break;
  }
  return out;
}

TEST(BoxLayoutNotes, FootnoteSharesThePageOfItsReference) {
  auto doc = NoteDoc();
  // Room for the text, the separator and the three note lines.
  TNotePour fits = PourWithNotes(*doc, {3 * kLine + 270 + 3 * kLine});
  EXPECT_EQ(fits.Body, (std::vector<TPlaced>{{0, 0, 0, 0}, {1, 0, 0, kLine}, {2, 0, 0, 2 * kLine}}));
  EXPECT_EQ(fits.Notes, (std::vector<TPlaced>{{3, 0, 0, 0}, {3, 1, 0, kLine}, {3, 2, 0, 2 * kLine}}));
  EXPECT_EQ(fits.PendingAfterFirst, 0);
  EXPECT_EQ(doc->Par(1)->GetLine(0)->FootnoteRef->NoteNumber, 1);

  // The note does not fit below "b": "b" goes on with it.
  TNotePour moves = PourWithNotes(*doc, {2 * kLine + 270 + 2 * kLine, 10000});
  EXPECT_EQ(moves.Body, (std::vector<TPlaced>{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, kLine}}));
  EXPECT_EQ(moves.Notes, (std::vector<TPlaced>{{3, 0, 1, 0}, {3, 1, 1, kLine}, {3, 2, 1, 2 * kLine}}));
}

// A note's own mark shows its reference's number: laid out again under another number, its line
// is measured anew.
TEST(BoxLayoutNotes, NoteAreaMeasuresTheNotesOwnMarkAnew) {
  LayoutTestFont();
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  auto doc = BuildDoc("par 0 story=0 " + font + "\"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}{containerbreak}\n" +
                      "par 1 story=1 {field< #1 kind 2 link=#0}" + font +
                      "{field< #2 kind 4}{notemark}{field> #2 kind 4}\" note\"{containerbreak}{field> #1 kind 2}\n");
  TField* reference = doc->FindFieldOfKindAt(TTextPos{0, 1}, fkNoteMark, nullptr);
  ASSERT_NE(reference, nullptr);
  TPar& note = *doc->Par(1);
  const auto markWidth = [&](const char* number) {
    reference->NoteNumberText = Utf8ToWide(number);
    TBodyPage page(*doc, 10000, 4000);
    TBox* area = page.Area->FindColumnBox()->GetAreaBox(1);
    TTextRange range = TextRange(1, 0, 1, note.Length - 1);
    EXPECT_TRUE(area->LayoutRange(range) & lrRangeDone);
    return note.GetLine(0)->X(1) - note.GetLine(0)->X(0);
  };
  EXPECT_EQ(markWidth("1"), 160);
  EXPECT_EQ(markWidth("12"), 2 * 160);
  EXPECT_EQ(markWidth("12"), 2 * 160);
}

TEST(BoxLayoutNotes, ReferenceFirstOnThePageStaysAndItsNoteContinues) {
  LayoutTestFont();
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  auto doc =
      BuildDoc("par 0 story=0 " + font +
               "\"b\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}{containerbreak}\n" +
               "par 1 story=0 " + font + "\"c\"{containerbreak}\n" + "par 2 story=0 " + font +
               "\"d\"{containerbreak}\n" + "par 3 story=1 {field< #1 kind 2 link=#0}" + font +
               "\"aaaa aaaa aaaa\"{containerbreak}{field> #1 kind 2 link=#0}\n");
  TNotePour poured = PourWithNotes(*doc, {kLine + 270 + kLine, 10000});
  EXPECT_EQ(poured.Body, (std::vector<TPlaced>{{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 1, kLine}}));
  EXPECT_EQ(poured.Notes.front(), (TPlaced{3, 0, 0, 0}));
  EXPECT_EQ(poured.PendingAfterFirst, 1);
}

}  // namespace

namespace {

// ----- Floating shapes ----------------------------------------------------------------------------

struct TShapePour {
  int32_t Passes = 0;
  TRect Shape{};  // the shape's rectangle relative to the lines box's inner corner
  std::vector<TLine*> Lines;
};

// Lays paragraph 0 into one tall page, laying it out again while shapes move.
void PourAround(TDoc& doc, TShapePour& out) {
  TBodyPage page(doc, 20000, 4000);
  TTextRange range = TextRange(0, 0, 0, doc.ParLength(0) - 1);
  const TTextRange start = range;
  page.Page->SaveLayoutState();
  uint8_t result = 0;
  do {
    if (out.Passes > 0) {
      page.Page->Flags |= bfKeepShapes;
      page.Page->RestoreLayoutState();
      page.Page->Flags &= ~bfKeepShapes;
      range = start;
    }
    ++out.Passes;
    result = page.Area->LayoutRange(range);
  } while ((result & lrShapesMoved) && out.Passes < 5);
  page.Page->DropLastLayoutState();
  ASSERT_TRUE(result & lrRangeDone);
  ASSERT_EQ(page.Page->Shapes->Count, 1);
  TBox* lines = page.Area->Child(0);
  const TPoint origin = lines->OffsetToAncestorTwips(0, 0, page.Page);
  const TRect& r = page.Page->Shapes->Get<TShape>(0)->Current;
  out.Shape = {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  for (int32_t i = 0; i < doc.Par(0)->LineCount(); ++i) out.Lines.push_back(doc.Par(0)->GetLine(i));
  for (TLine* line : out.Lines) EXPECT_EQ(line->Box, lines);
}

struct TShapeCase {
  const char* Name;
  const char* Wrap;
  bool Triangle;  // a custom wrap polygon: the triangle of the top-left, top-right and bottom-left corners
};

void PrintTo(const TShapeCase& c, std::ostream* os) { *os << c.Name; }

class BoxLayoutShapes : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(BoxLayoutShapes, ShapeCausesOneRelayoutAndTextGoesAround) {
  const TShapeCase& c = GetParam();
  LayoutTestFont();
  std::string words;
  for (int i = 0; i < 40; ++i) words += "aaaa ";
  auto doc = BuildDoc(std::string("par 0 story=0 {Font=\"Zex Layout Test\"}{Size=24}{Language=1033}\"x\"") +
                      "{field< #0 kind 7 shape png 80x80 " + c.Wrap + " z=0}{field> #0 kind 7}\"" + words +
                      "\"{containerbreak}\n");
  if (c.Triangle)
    for (int32_t i = 0; i < doc->Graphics->Count; ++i)
      doc->Graphics->Get<TShape>(i)->Props.WrapPolygon = {{0, 0}, {21600, 0}, {0, 21600}};
  TShapePour poured;
  PourAround(*doc, poured);
  EXPECT_EQ(poured.Passes, 2);
  const TRect& shape = poured.Shape;
  std::vector<int32_t> lefts;
  for (TLine* line : poured.Lines) {
    if (line->Top >= shape.bottom || line->Top + line->Height <= shape.top) continue;
    // The line is shorter and its text keeps clear of the shape (of its triangle).
    const int32_t left = line->X(0) * 15 / 16, right = line->LastX() * 15 / 16;
    lefts.push_back(left);
    EXPECT_LT(line->Width - left, 4000) << "line " << line->Index;
    const int32_t edge =
        c.Triangle ? shape.left + shape.Width() * (shape.bottom - line->Top) / shape.Height() - 8 : shape.right;
    EXPECT_TRUE(right <= shape.left || left >= edge)
        << "line " << line->Index << " [" << left << ", " << right << "] crosses the shape";
  }
  ASSERT_GE(lefts.size(), 3u);
  // Square wrapping keeps every line beside the shape at one edge; the triangle lets lower lines
  // start further left.
  if (c.Triangle)
    EXPECT_LT(lefts.back(), lefts.front());
  else
    EXPECT_EQ(lefts.back(), lefts.front());
}

// Lays a range out into a page, again from the same start while shapes move (at most 5 times).
uint8_t LayOutPage(TBodyPage& page, TTextRange& range) {
  const TTextRange start = range;
  page.Page->SaveLayoutState();
  uint8_t result = 0;
  for (int pass = 0; pass < 5; ++pass) {
    if (pass > 0) {
      page.Page->Flags |= bfKeepShapes;
      page.Page->RestoreLayoutState();
      page.Page->Flags &= ~bfKeepShapes;
      range = start;
    }
    result = page.Area->LayoutRange(range);
    if (!(result & lrShapesMoved)) break;
  }
  page.Page->DropLastLayoutState();
  return result;
}

// Two shapes of 1200 x 600 twips anchored in paragraph 0 (its only line), the second 300 twips
// below the first.
std::unique_ptr<TDoc> TwoShapeDoc() {
  LayoutTestFont();
  return BuildDoc(
      "par 0 story=0 {Font=\"Zex Layout Test\"}{Size=24}{Language=1033}\"x\""
      "{field< #0 kind 7 shape png 80x40 wrap=2 rect=0,0,1200,600 z=0}{field> #0 kind 7}"
      "{field< #1 kind 7 shape png 80x40 wrap=2 rect=0,300,1200,900 z=1}{field> #1 kind 7}\"y\"{containerbreak}\n");
}

TEST(BoxLayoutShapes, PlacingRecordsTheAnchorLineAndPage) {
  auto doc = TwoShapeDoc();
  TBodyPage page(*doc, 20000, 4000);
  page.Page->PageIndex = 4;
  TTextRange range = TextRange(0, 0, 0, doc->ParLength(0) - 1);
  EXPECT_TRUE(LayOutPage(page, range) & lrRangeDone);
  ASSERT_EQ(page.Page->Shapes->Count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TShape& shape = *page.Page->Shapes->Get<TShape>(i);
    EXPECT_EQ(shape.AnchorLineStart, 0);
    EXPECT_EQ(shape.AnchorPage, 4);
  }
  // In the print layout view shapes may overlap.
  EXPECT_EQ(page.Page->Shapes->Get<TShape>(1)->Current.top - page.Page->Shapes->Get<TShape>(0)->Current.top, 300);
}

TEST(BoxLayoutShapes, DraftViewMovesAShapeBelowTheOnesInItsWay) {
  auto doc = TwoShapeDoc();
  doc->ViewKind = 1;
  TBodyPage page(*doc, 20000, 4000);
  TTextRange range = TextRange(0, 0, 0, doc->ParLength(0) - 1);
  EXPECT_TRUE(LayOutPage(page, range) & lrRangeDone);
  ASSERT_EQ(page.Page->Shapes->Count, 2);
  const TRect& first = page.Page->Shapes->Get<TShape>(0)->Current;
  const TRect& second = page.Page->Shapes->Get<TShape>(1)->Current;
  EXPECT_EQ(second.top, first.bottom);
  EXPECT_EQ(second.Height(), 600);
}

// A rectangle from an edit is taken whole, or only down (width 0) or only across (height 0); the
// offsets then give it on every later layout.
TEST(BoxLayoutShapes, EditedRectangleIsKeptAndItsOffsetsFollow) {
  const auto placedRect = [](const TRect& edit) {
    auto doc = TwoShapeDoc();
    TShape* shape = doc->Graphics->Get<TShape>(0);
    shape->LayoutWords[0] = edit.left;
    shape->LayoutWords[1] = edit.top;
    shape->LayoutWords[2] = edit.right;
    shape->LayoutWords[3] = edit.bottom;
    TRect rects[2];
    for (TRect& rect : rects) {
      TBodyPage page(*doc, 20000, 4000);
      TTextRange range = TextRange(0, 0, 0, doc->ParLength(0) - 1);
      EXPECT_TRUE(LayOutPage(page, range) & lrRangeDone);
      rect = shape->Current;
      EXPECT_EQ(shape->LayoutWords[0] | shape->LayoutWords[1] | shape->LayoutWords[2] | shape->LayoutWords[3], 0);
    }
    EXPECT_EQ(rects[1], rects[0]) << "laid out again from its offsets";
    return rects[0];
  };
  const TRect plain = placedRect({0, 0, 0, 0});
  EXPECT_EQ(plain.Height(), 600);
  EXPECT_EQ(placedRect({1000, 2000, 2200, 2600}), (TRect{1000, 2000, 2200, 2600}));
  EXPECT_EQ(placedRect({0, 3000, 0, 3600}), (TRect{plain.left, 3000, plain.right, 3600}));
  EXPECT_EQ(placedRect({2000, 0, 3200, 0}), (TRect{2000, plain.top, 3200, plain.bottom}));
}

// A row that jumped below a top-and-bottom shape keeps its top only on the page of the shape: on
// the next page it goes at the top.
TEST(BoxLayoutShapes, LineBelowAShapeStartsTheNextPageAtItsTop) {
  LayoutTestFont();
  std::string words;
  for (int i = 0; i < 6; ++i) words += " aaaa";
  // The shape is 600 twips below its anchor line and spans the column.
  auto doc = BuildDoc(std::string("par 0 story=0 {Font=\"Zex Layout Test\"}{Size=24}{Language=1033}\"x\"") +
                      "{field< #0 kind 7 shape png 80x40 wrap=1 rect=0,600,1200,1200 z=0}{field> #0 kind 7}\"" + words +
                      "\"{containerbreak}\n");
  TPar& par = *doc->Par(0);
  TTextRange range = TextRange(0, 0, 0, par.Length - 1);
  std::vector<TPlaced> placed;
  for (int32_t k = 0; k < 2; ++k) {
    TBodyPage page(*doc, k == 0 ? 1300 : 10000, 1000);
    const uint8_t result = LayOutPage(page, range);
    TList* lines = page.Page->CollectLines(kAllAreas);
    for (int32_t i = 0; i < lines->Count; ++i) {
      const TLine* line = lines->Get<TLine>(i);
      placed.push_back({0, line->Index, k, line->Box->Bounds.top + line->Top});
    }
    ReleaseList(lines);
    if (result & lrRangeDone) break;
  }
  // Lines 0 and 1 above the shape (600..1200), line 2 jumped below it and did not fit.
  EXPECT_EQ(placed, (std::vector<TPlaced>{{0, 0, 0, 0}, {0, 1, 0, kLine}, {0, 2, 1, 0}, {0, 3, 1, kLine}, {0, 4, 1, 2 * kLine},
                                          {0, 5, 1, 3 * kLine}}));
}

INSTANTIATE_TEST_SUITE_P(WrapKinds, BoxLayoutShapes,
                         ::testing::Values(TShapeCase{"Square", "wrap=2", false},
                                           TShapeCase{"TightPolygon", "wrap=4", true}),
                         [](const ::testing::TestParamInfo<TShapeCase>& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// Random documents with footnotes: every body line is placed once and in order, and a footnote
// starts on the page of its reference line unless that line is the first of its page.
TEST(BoxLayoutProperty, FootnotesGoWithTheirReferences) {
  std::mt19937 random(2929);
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  const auto words = [&](int most) {
    std::string text;
    const int n = 1 + static_cast<int>(random() % most);
    for (int w = 0; w < n; ++w) text += std::string(w ? " " : "") + std::string(1 + random() % 6, 'a');
    return text;
  };
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 1 + static_cast<int>(random() % 8);
    std::vector<bool> noted(n);
    int notes = 0;
    for (int p = 0; p < n; ++p) notes += (noted[p] = random() % 2 == 0) ? 1 : 0;
    std::string dump;
    int mark = 0;
    for (int p = 0; p < n; ++p) {
      dump += "par " + std::to_string(p) + " story=0 format{WidowControl=1} " + font + "\"" + words(10) + "\"";
      if (noted[p]) {
        const std::string ids = "#" + std::to_string(mark) + " kind 3 flags=1 link=#" + std::to_string(notes + mark);
        dump += "{field< " + ids + "}{notemark}{field> " + ids + "}";
        ++mark;
      }
      dump += "{containerbreak}\n";
    }
    for (int k = 0; k < notes; ++k) {
      const std::string ids = "#" + std::to_string(notes + k) + " kind 2 link=#" + std::to_string(k);
      dump += "par " + std::to_string(n + k) + " story=1 {field< " + ids + "}" + font + "\"" + words(12) +
              "\"{containerbreak}{field> " + ids + "}\n";
    }
    LayoutTestFont();
    auto doc = BuildDoc(dump);
    TDoc& d = *doc;
    TTextRange range = TextRange(0, 0, n - 1, d.ParLength(n - 1) - 1);
    std::vector<TLine*> order;
    bool done = false;
    for (int k = 0; k < 300 && !done; ++k) {
      TBodyPage page(d, 300 + static_cast<int32_t>(random() % 2500), 1500);
      page.Page->FootnoteNumber = 1;
      done = page.Area->LayoutRange(range) & lrRangeDone;
      TList* lines = page.Page->CollectLines(kAllAreas);
      std::vector<int32_t> notesHere;
      std::vector<TLine*> refs;
      bool first = true;
      for (int32_t i = 0; i < lines->Count; ++i) {
        TLine* line = lines->Get<TLine>(i);
        if (line->Box->Area != 0) {
          notesHere.push_back(line->Par->GetIndex());
          continue;
        }
        order.push_back(line);
        if (line->FootnoteRef && !first) refs.push_back(line);
        first = false;
      }
      ReleaseList(lines);
      ASSERT_FALSE(order.empty());
      for (TLine* ref : refs) {
        TTextRange body;
        ASSERT_TRUE(d.CopyFieldRange(ref->FootnoteRef->LinkedField, body));
        EXPECT_NE(std::find(notesHere.begin(), notesHere.end(), body.Start.Pos.Par), notesHere.end())
            << "the note of par " << ref->Par->GetIndex() << " is not on its page";
      }
    }
    ASSERT_TRUE(done);
    std::vector<TLine*> all;
    for (int p = 0; p < n; ++p)
      for (int32_t i = 0; i < d.Par(p)->LineCount(); ++i) all.push_back(d.Par(p)->GetLine(i));
    ASSERT_EQ(order, all);
  }
}

}  // namespace

namespace {

TEST(BoxLayout, ALineBreakKeepsTheColumnAndAColumnBreakEndsIt) {
  LayoutTestFont();
  const std::string font = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
  auto doc = BuildDoc("section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=2\n"
                      "par 0 " + font + R"("a"{linebreak}"b"{containerbreak})" + "\n"
                      "par 1 " + font + R"("c"{columnbreak}"d"{containerbreak})" + "\n"
                      "par 2 " + font + R"("e"{containerbreak})" + "\n");
  doc->FormatAllPages();
  ASSERT_EQ(doc->Pages->Count, 1);
  const auto column = [&](int32_t par, int32_t line) {
    const TLine* l = doc->GetLine(par, line);
    return l && l->Box ? l->Box->FindColumnBox() : nullptr;
  };
  ASSERT_EQ(doc->Par(0)->LineCount(), 2);
  ASSERT_EQ(doc->Par(1)->LineCount(), 2);
  ASSERT_NE(column(0, 0), nullptr);
  EXPECT_EQ(column(0, 1), column(0, 0));
  EXPECT_EQ(column(1, 0), column(0, 0));
  EXPECT_NE(column(1, 1), column(0, 0));
  EXPECT_EQ(column(2, 0), column(1, 1));
  // A line break is no hard break: the next paragraph still keeps with it.
  EXPECT_FALSE(ParHoldsPageOrColumnBreak(*doc->Par(0)));
  EXPECT_TRUE(ParHoldsPageOrColumnBreak(*doc->Par(1)));
}

}  // namespace
