// Folded headings: which headings fold, the fold list and its lazy rebuild, opening folds, hidden
// notes, and layout with folds.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

struct TPar2 {
  std::string Format;  // the builder's format{...} content
  std::string Text;    // a quoted text and codes; a paragraph mark is added unless it ends a cell or row
};

// Pages of five lines; a window (folds are a view's).
std::unique_ptr<TDoc> FoldDoc(const std::vector<TPar2>& pars, const std::string& extra = "") {
  LayoutTestFont();
  std::string dump = "section 0 page=6000x2350 margins=500,500,500,500 columns=1\n";
  for (size_t i = 0; i < pars.size(); ++i) {
    const TPar2& p = pars[i];
    const bool ownMark = p.Text.ends_with("{cell}") || p.Text.ends_with("{row}");
    dump += "par " + std::to_string(i) + " story=0" + (p.Format.empty() ? "" : " format{" + p.Format + "}") + " " + kFont +
            p.Text + (ownMark ? "" : "{containerbreak}") + "\n";
  }
  return BuildDoc(dump + extra, true);
}

std::vector<std::pair<int32_t, int32_t>> FoldPairs(const TDoc& doc) {
  std::vector<std::pair<int32_t, int32_t>> out;
  if (const TList* folds = doc.FoldList())
    for (int32_t i = 0; i + 1 < folds->Count; i += 2)
      out.emplace_back(static_cast<int32_t>((*folds)[i]), static_cast<int32_t>((*folds)[i + 1]));
  return out;
}

using TPairs = std::vector<std::pair<int32_t, int32_t>>;
const char* kH1 = "OutlineLevel=0";
const char* kH1Folded = "OutlineLevel=0 Collapsed=1";
const char* kH2 = "OutlineLevel=1";
const char* kH2Folded = "OutlineLevel=1 Collapsed=1";

TEST(Folds, TheFoldListFollowsTheCollapsedHeadings) {
  struct TCase {
    const char* Name;
    std::vector<TPar2> Pars;
    TPairs Expected;
  };
  const std::vector<TCase> cases = {
      {"SameLevelNext", {{kH1Folded, R"("h")"}, {kH1, R"("next")"}, {"", R"("x")"}}, {}},
      {"HigherLevelNext", {{kH2Folded, R"("h")"}, {kH1, R"("up")"}, {"", R"("x")"}}, {}},
      {"SectionToTheNextHeadingOfItsLevel",
       {{kH1Folded, R"("h")"}, {"", R"("a")"}, {kH2, R"("sub")"}, {"", R"("b")"}, {kH1, R"("next")"}}, {{1, 3}}},
      {"SectionToTheEnd", {{"", R"("x")"}, {kH1Folded, R"("h")"}, {"", R"("a")"}, {"", R"("b")"}}, {{2, 3}}},
      // The table's paragraphs are headings of level 1, yet they go with the folded section.
      {"TableHiddenWhole",
       {{kH1Folded, R"("h")"}, {"", R"("a")"}, {kH1, R"("c1"{cell})"}, {kH1, R"("c2"{cell})"}, {"", "{row}"},
        {"", R"("b")"}, {kH1, R"("end")"}},
       {{1, 5}}},
      {"BodyTextNeverFolds", {{"OutlineLevel=9 Collapsed=1", R"("h")"}, {"", R"("a")"}}, {}},
      {"HeadingInATableNeverFolds",
       {{kH1Folded, R"("h"{cell})"}, {"", "{row}"}, {"", R"("a")"}}, {}},
      // Collapsed headings inside a fold start none of their own.
      {"Nested", {{kH1Folded, R"("h")"}, {kH2Folded, R"("sub")"}, {"", R"("a")"}, {kH1, R"("next")"}}, {{1, 2}}},
      {"TwoFolds",
       {{kH1Folded, R"("h")"}, {"", R"("a")"}, {kH1, R"("open")"}, {"", R"("b")"}, {kH1Folded, R"("h2")"}, {"", R"("c")"}},
       {{1, 1}, {5, 5}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = FoldDoc(c.Pars);
    EXPECT_EQ(FoldPairs(*doc), c.Expected);
  }
}

TEST(Folds, FoldableHeadings) {
  auto doc = FoldDoc({{kH1, R"("h")"},
                      {"", R"("a")"},
                      {kH1, R"("before table")"},
                      {"", R"("c"{cell})"},
                      {"", "{row}"},
                      {"", R"("body")"},
                      {kH2, R"("h2")"},
                      {kH1, R"("last")"}});
  // A deeper paragraph follows; a table follows a heading; nothing deeper; in a table; the last.
  const std::vector<std::pair<int32_t, bool>> cases = {{0, true},  {1, false}, {2, true},  {3, false},
                                                       {5, false}, {6, false}, {7, false}, {-1, false}};
  for (auto [par, foldable] : cases) EXPECT_EQ(doc->IsFoldableHeading(par), foldable) << par;
  // The setting that turns folding off.
  const int32_t colH = EditOptions.ColH;
  EditOptions.ColH = 2;
  EXPECT_FALSE(doc->IsFoldableHeading(0));
  doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);
  doc->FoldsStale = 1;
  EXPECT_EQ(doc->FoldList(), nullptr);
  EditOptions.ColH = colH;
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{1, 1}}));
}

TEST(Folds, QueriesAndTheirLazyRebuild) {
  auto doc = FoldDoc({{"", R"("x")"}, {kH1Folded, R"("h")"}, {"", R"("a")"}, {"", R"("b")"}, {kH1, R"("next")"}});
  struct TQuery {
    int32_t Par;
    bool Hidden;
    int32_t VisibleBefore;
  };
  for (const TQuery& q : std::vector<TQuery>{{0, false, 0}, {1, false, 1}, {2, true, 1}, {3, true, 1}, {4, false, 4}}) {
    EXPECT_EQ(doc->IsParHidden(q.Par), q.Hidden) << q.Par;
    EXPECT_EQ(doc->VisibleParBefore(q.Par), q.VisibleBefore) << q.Par;
  }
  int32_t first, last;
  EXPECT_TRUE(doc->FindFold(3, first, last));
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(2, 3));
  EXPECT_FALSE(doc->FindFold(4, first, last));
  EXPECT_EQ(first, -1);
  // A position in a fold moves to the end of the heading.
  TLinePos in{}, out{};
  in.Pos = TTextPos{3, 1};
  doc->MoveOutOfFold(out, in);
  EXPECT_EQ(out.Pos.Par, 1);
  EXPECT_EQ(out.Pos.Offset, doc->ParLength(1));

  // A change of the attribute alone is not seen until something marks the folds stale.
  doc->Par(1)->Format.Set(TParFormat::Collapsed, 0);
  EXPECT_TRUE(doc->IsParHidden(2));
  doc->FoldsStale = 1;
  EXPECT_FALSE(doc->IsParHidden(2));
  // A change of the paragraph list is seen by itself.
  doc->Par(1)->Format.Set(TParFormat::Collapsed, 1);
  doc->FoldsStale = 1;
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{2, 3}}));
  doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);  // not seen yet
  doc->Par(0)->Format.Set(TParFormat::OutlineLevel, 0);
  TPar* moved = doc->Par(0);
  doc->Paragraphs->Move(0, 1, 3);  // "h" "a" "b" "x" "next", nothing else changed
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{1, 2}}));
  doc->Paragraphs->Move(3, 1, 0);
  ASSERT_EQ(doc->Par(0), moved);
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{2, 3}}));  // "x" is followed by a heading of its level
  // An operation marks them stale.
  doc->Par(4)->Format.Set(TParFormat::OutlineLevel, 9);
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{2, 3}}));
  doc->SelectRange(0, 0, 0, 0, 0);
  WideString typed = u"y";
  doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&typed));
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{2, 4}}));

  // Without a window nothing is folded.
  auto plain = BuildDoc("par 0 format{OutlineLevel=0 Collapsed=1} \"h\"{containerbreak}\npar 1 \"a\"{containerbreak}\n");
  EXPECT_FALSE(plain->IsParHidden(1));
  EXPECT_EQ(plain->FoldList(), nullptr);
}

TEST(Folds, OpeningNestedFolds) {
  auto doc = FoldDoc({{kH1Folded, R"("h")"}, {kH2Folded, R"("sub")"}, {"", R"("a")"}, {kH1, R"("next")"}});
  doc->FormatAllPages();
  // Opening the inner heading leaves the outer one closed.
  doc->Par(1)->Format.Set(TParFormat::Collapsed, 0);
  doc->FoldsStale = 1;
  EXPECT_EQ(FoldPairs(*doc), (TPairs{{1, 2}}));
  doc->Par(1)->Format.Set(TParFormat::Collapsed, 1);
  doc->FoldsStale = 1;
  // Toggling a heading shows it: a heading hidden by an outer fold opens that fold too.
  TLinePos inner{};
  inner.Pos = TTextPos{1, 0};
  doc->ToggleFold(inner);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Collapsed), 0);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Collapsed), 0);
  doc->Par(0)->Format.Set(TParFormat::Collapsed, 1);
  doc->Par(1)->Format.Set(TParFormat::Collapsed, 1);
  doc->FoldsStale = 1;
  // Unfolding a selection in the inner section opens both, one after the other.
  TPooledFragment f(AcquireFragmentWithRange(TextRange(2, 0, 2, 1)));
  EXPECT_TRUE(doc->UnfoldSelection(*f));
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Collapsed), 0);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Collapsed), 0);
  EXPECT_EQ(FoldPairs(*doc), TPairs{});
  EXPECT_FALSE(doc->UnfoldSelection(*f));
}

TEST(Folds, ANoteWhoseReferenceIsFoldedIsHidden) {
  auto doc = FoldDoc(
      {{kH1Folded, R"("h")"},
       {"", R"("b"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1})"},
       {kH1, R"("c"{field< #2 kind 3 flags=1 link=#3}{notemark}{field> #2 kind 3 flags=1 link=#3})"}},
      "par 3 story=1 {field< #1 kind 2 link=#0}" + kFont + "\"folded note\"{containerbreak}{field> #1 kind 2 link=#0}\n" +
          "par 4 story=1 {field< #3 kind 2 link=#2}" + kFont + "\"open note\"{containerbreak}{field> #3 kind 2 link=#2}\n");
  ASSERT_EQ(doc->GetStoryOfPar(3), 1);
  EXPECT_TRUE(doc->IsNoteRefFolded(3));
  EXPECT_TRUE(doc->IsParHidden(3));
  EXPECT_FALSE(doc->IsParHidden(4));
  EXPECT_EQ(doc->VisibleParBefore(3), 2);
  // Unfolding the note opens the heading that hides its reference.
  TPooledFragment f(AcquireFragmentWithRange(TextRange(3, 0, 3, 2)));
  EXPECT_TRUE(doc->UnfoldSelection(*f));
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Collapsed), 0);
  EXPECT_FALSE(doc->IsParHidden(3));
}

// ----- Layout with folds ----------------------------------------------------------------------

int32_t PageCount(TDoc& doc) { return doc.Pages ? doc.Pages->Count : 0; }

// Where each paragraph's lines are: page and top of each placed line.
std::vector<std::vector<std::pair<int32_t, int32_t>>> Placement(TDoc& doc) {
  std::vector<std::vector<std::pair<int32_t, int32_t>>> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    out.emplace_back();
    TPar& par = *doc.Par(p);
    for (int32_t i = 0; i < par.LineCount(); ++i)
      if (const TLine* line = par.GetLine(i); line->Box && line->Box->Page)
        out.back().emplace_back(line->Box->Page->PageIndex, line->Top);
  }
  return out;
}

TEST(Folds, FoldingTakesTheSectionOffThePagesAndUnfoldingPutsItBack) {
  std::vector<TPar2> pars = {{kH1, R"("h")"}};
  for (int i = 0; i < 12; ++i) pars.push_back({"", "\"p" + std::to_string(i) + "\""});
  pars.push_back({kH1, R"("end")"});
  auto doc = FoldDoc(pars);
  doc->FormatAllPages();
  const int32_t pages = PageCount(*doc);
  const auto before = Placement(*doc);
  ASSERT_EQ(pages, 3);

  TLinePos heading{};
  heading.Pos = TTextPos{0, 0};
  doc->ToggleFold(heading);
  doc->FormatAllPages();
  EXPECT_EQ(PageCount(*doc), 1);
  for (int32_t p = 1; p <= 12; ++p) EXPECT_TRUE(Placement(*doc)[static_cast<size_t>(p)].empty()) << p;
  EXPECT_FALSE(Placement(*doc)[13].empty());

  doc->ToggleFold(heading);
  doc->FormatAllPages();
  EXPECT_EQ(PageCount(*doc), pages);
  EXPECT_EQ(Placement(*doc), before);

  // Making a folded paragraph visible opens its heading first.
  doc->ToggleFold(heading);
  TLinePos inside{};
  inside.Pos = TTextPos{7, 0};
  doc->MakeVisible(inside, 0);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Collapsed), 0);
  EXPECT_FALSE(Placement(*doc)[7].empty());
  EXPECT_EQ(inside.Page, before[7][0].first);
}

}  // namespace
