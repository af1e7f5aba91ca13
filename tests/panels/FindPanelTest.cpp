// The find panel: the background search in slices on a test clock (restarting from the first
// paragraph at each keystroke, the running count in the header), the results markup for one and
// several documents, too many matches, the scopes, and the panel standing aside while the
// Find/Replace window shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/HyperBox.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "panels/FindPanel.h"
#include "panels/FindWindow.h"
#include "panels/PanelHooks.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

// The markup made readable: codes as <n>, CR as "|", U+00A0 as "~".
std::string Readable(const WideString& markup) {
  std::string out;
  for (char16_t c : markup) {
    if (c == u'\r')
      out += "|";
    else if (c == 0xA0)
      out += "~";
    else if (c < 0x20)
      out += "<" + std::to_string(static_cast<int>(c)) + ">";
    else
      out += WideToUtf8(WideString(1, c));
  }
  return out;
}

class FindPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharClassesInit();
    InstallPanelHooks();
    links_ = ConfigLinks();
    ConfigLinks().FindHistory.clear();
    ConfigLinks().ReplaceHistory.clear();
    ConfigLinks().FindTextFlags = 0;
    ConfigLinks().FindSize = 0;
    ResetSearchFormats();
    SetSearchTickSource([this] { return clock += step; });
  }
  void TearDown() override {
    SetSearchTickSource(nullptr);
    while (CommandTargetDepth() > 0) PopActiveDocument();
    for (auto& d : docs) UnregisterOpenDoc(d.get());
    SetSelectedDocuments({});
    FreeFindReplaceForm();
    ConfigLinks() = links_;
    ResetSearchFormats();
  }
  TDoc* Doc(std::initializer_list<std::string_view> pars) { return Take(BuildPars(pars, true)); }
  TDoc* Take(std::unique_ptr<TDoc> doc) {
    docs.push_back(std::move(doc));
    RegisterOpenDoc(docs.back().get());
    while (CommandTargetDepth() > 0) PopActiveDocument();
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  void Search(const char16_t* text) { ConfigLinks().FindHistory = {text}; }
  // Slices until the document is finished: their number.
  int Slices(TDoc& d, uint32_t budget) {
    int n = 1;
    while (!SearchSlice(d, budget)) ++n;
    return n;
  }
  std::vector<std::unique_ptr<TDoc>> docs;
  uint32_t clock = 1000, step = 1;

 private:
  TConfigLinks links_;
};

TEST_F(FindPanelTest, SlicesStopAtTheirDeadlineAndEachKeystrokeStartsAgain) {
  TDoc* d = Take(BuildLongDocument(4));
  // Every search runs to its end in one slice with time enough: that many results.
  Search(u"e");
  RestartFindResults(*d);
  EXPECT_EQ(Slices(*d, 1000000), 1);
  const size_t all = FindResults(*d).Texts.size();
  ASSERT_GT(all, 20u);
  // A budget of a few ticks on a clock that moves one tick per look: several slices, each
  // going on from where the last stopped, and the same results.
  RestartFindResults(*d);
  EXPECT_GT(Slices(*d, 8), 3);
  EXPECT_EQ(FindResults(*d).Texts.size(), all);
  EXPECT_EQ(FindResults(*d).ResumePar, -1);
  EXPECT_TRUE(FindResults(*d).HasResults);
  // Typing "ca", then "cat": each keystroke starts again from paragraph 0 with no results.
  for (const char16_t* typed : {u"e", u"er"}) {
    Search(typed);
    RestartFindResults(*d);
    EXPECT_EQ(FindResults(*d).ResumePar, 0);
    EXPECT_FALSE(SearchSlice(*d, 8)) << "a slice does not reach the end";
    EXPECT_GT(FindResults(*d).ResumePar, 0);
    const size_t partial = FindResults(*d).Texts.size();
    EXPECT_LT(partial, all);
    // The header shows the count so far and a moving ellipsis.
    EXPECT_EQ(WideToUtf8(ResultsHeader(static_cast<int32_t>(partial), true, 0)),
              "Results (" + std::to_string(partial) + "...  ):");
    EXPECT_EQ(WideToUtf8(ResultsHeader(static_cast<int32_t>(partial), true, 300)),
              "Results (" + std::to_string(partial) + " ... ):");
    Slices(*d, 8);
    EXPECT_LE(FindResults(*d).Texts.size(), all);
    EXPECT_GT(FindResults(*d).Texts.size(), 0u);
  }
  EXPECT_EQ(WideToUtf8(ResultsHeader(0, true, 600)), "Results (  ...):");
  EXPECT_EQ(WideToUtf8(ResultsHeader(0, false, 0)), "Results:");
  EXPECT_EQ(WideToUtf8(ResultsHeader(7, false, 0)), "Results (7):");
}

TEST_F(FindPanelTest, ResultsMarkupOfOneAndOfSeveralDocuments) {
  TDoc* one = Doc({R"("a cat")", R"("cat")"});
  Search(u"cat");
  RestartFindResults(*one);
  Slices(*one, 100);
  ASSERT_EQ(FindResults(*one).Texts.size(), 2u);
  const std::string single = Readable(ResultsMarkup({one}, false));
  EXPECT_EQ(single.find("<16>"), 0u) << single;
  EXPECT_NE(single.find("|1.~<1><2>1000:0<3><15>a<15><12>cat<12><15>|cat<15><1>|"), std::string::npos) << single;
  EXPECT_NE(single.find("|2.~<1><2>1000:1<3><15>a cat|<15><12>cat<12><15><15><1>|"), std::string::npos) << single;
  // With the replace part shown each line ends with its replace link.
  const std::string replace = Readable(ResultsMarkup({one}, true));
  EXPECT_NE(replace.find("<1> <1><2>10000:0<3><18>18<18><1>|"), std::string::npos) << replace;
  // Several documents: a header with the name and the count, and the end of each section.
  TDoc* two = Doc({R"("no match here")"});
  RestartFindResults(*two);
  Slices(*two, 100);
  const std::string several = Readable(ResultsMarkup({one, two}, false));
  EXPECT_EQ(several.find("<1><2>50:0<3><12>"), 0u) << several;
  EXPECT_NE(several.find("<14>8421504<14>(2)<14><14><1>"), std::string::npos) << several;
  EXPECT_NE(several.find("<1><2>50:1<3><12>"), std::string::npos) << several;
  EXPECT_NE(several.find("(0)<14><14><1>|No matches.|"), std::string::npos) << several;
  // A collapsed section shows its header alone.
  FindResults(*one).Shown = false;
  EXPECT_EQ(Readable(ResultsMarkup({one, two}, false)).find("1000:"), std::string::npos);
}

TEST_F(FindPanelTest, TooManyMatches) {
  // Any character of a long document: far more than 40,000 matches.
  TDoc* d = Take(BuildLongDocument(20));
  ConfigLinks().FindTextFlags = foWildcards;
  Search(u"?");
  RestartFindResults(*d);
  Slices(*d, 100000);
  EXPECT_EQ(static_cast<int32_t>(FindResults(*d).Texts.size()), kTooManyFindResults) << "the search stops there";
  EXPECT_EQ(Readable(ResultsMarkup({d}, false)), "|Too many matches.|");
}

TEST_F(FindPanelTest, ScopesAndTheSelectedDocuments) {
  TDoc* a = Doc({R"("a")"});
  TDoc* b = Doc({R"("b")"});
  EXPECT_EQ(DocumentsToSearch(0), std::vector<TDoc*>{b});
  EXPECT_EQ(DocumentsToSearch(2), (std::vector<TDoc*>{a, b}));
  // One selected document is no selection: the active one.
  SetSelectedDocuments({a});
  EXPECT_EQ(DocumentsToSearch(1), std::vector<TDoc*>{b});
  SetSelectedDocuments({a, b});
  EXPECT_EQ(DocumentsToSearch(1), (std::vector<TDoc*>{a, b}));
}

TEST_F(FindPanelTest, ThePanelStandsAsideWhileTheWindowShows) {
  TDoc* other = Doc({R"("b")"});
  TDoc* d = Doc({R"("a cat")"});
  auto panel = std::make_unique<TFindPanel>(nullptr);
  panel->SetBounds(0, 0, 240, 400);
  // "Search selected documents" only while more than one is selected; the choice falls back.
  SetSelectedDocuments({other, d});
  panel->UpdatePanel();
  EXPECT_EQ(panel->ScopeBox->Count(), 3);
  panel->Scope = 1;
  SetSelectedDocuments({});
  panel->UpdatePanel();
  EXPECT_EQ(panel->ScopeBox->Count(), 2);
  EXPECT_EQ(panel->Scope, 0);
  // Typing searches: the box text heads the history.
  panel->FindBox->EditControl()->SetText(u"cat");
  ASSERT_FALSE(ConfigLinks().FindHistory.empty());
  EXPECT_EQ(ConfigLinks().FindHistory.front(), u"cat");
  while (FindPanelIdleStep() || FindResults(*d).ResumePar >= 0) SearchSlice(*d, 100);
  panel->UpdatePanel();
  EXPECT_EQ(panel->ResultsLbl->Caption(), u"Results (1):");
  EXPECT_NE(panel->Results->Text.find(u"1001:0"), WideString::npos) << "the second open document";
  // The window shown: the panel's controls are off and its box says why.
  const uint32_t edit = EditOptions.Flags;
  EditOptions.Flags &= ~0x200000u;  // the window, not the panel, is the search tool
  ShowFindWindow(0);
  EditOptions.Flags = edit;
  panel->UpdatePanel();
  EXPECT_FALSE(panel->FindBox->Enabled());
  EXPECT_EQ(WideToUtf8(panel->Results->Text),
            "This tool is unavailable because the \"Find/Replace\" dialog is displaying.");
  FindReplaceForm()->Hide();
  panel->UpdatePanel();
  EXPECT_TRUE(panel->FindBox->Enabled());
}

}  // namespace
