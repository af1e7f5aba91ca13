// Find and replace on the stored search through the command manager: find next in both
// directions with the loose and exact comparisons, whole words and the format criteria, the wrap
// question, replace and replace all as one undo step, find and select all, and the commands that
// need the find window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FindCommands.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "document/CommandLinks.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "files/ClipLibrary.h"
#include "files/Dispatcher.h"
#include "files/PictureExport.h"
#include "files/SaveStandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Sounds.h"
#include "panels/FindWindow.h"
#include "panels/SearchEngine.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Files.h"
#include "platform/ui/Forms.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {

class FindCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommandNeighbours();
    ResetSearchFormats();
    CharClassesInit();
    SetActiveDoc(nullptr);
    links_ = ConfigLinks();
    edit_ = EditOptions.Flags;
    general_ = GeneralOptions;
    if (TFindReplaceForm* w = FindReplaceForm()) w->Hide();
    // Ctrl+F and Ctrl+H open the window rather than the find panel.
    EditOptions.Flags &= ~0x200000u;
    SoundProbe().Played = [this](int e) { played.push_back(e); };
    SetMessageDlgHook([this](const std::string& text, uint8_t kind, uint16_t) {
      messages.push_back(text);
      if (kind != mkConfirmation || answers.empty()) return answer;
      const int next = answers.front();
      answers.pop_front();
      return next;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetActiveDoc(nullptr);
    ConfigLinks() = links_;
    EditOptions.Flags = edit_;
    GeneralOptions = general_;
    ResetSearchFormats();
    SoundProbe() = TSoundProbe{};
    SetMessageDlgHook(nullptr);
    FindQueueInterval() = 1000;
  }
  TDoc& Make(std::initializer_list<std::string_view> pars) { return Use(BuildPars(pars, true)); }
  TDoc& Use(std::unique_ptr<TDoc> built) {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    doc = std::move(built);
    PushActiveDocument(doc.get());
    return *doc;
  }
  // The questions asked since the messages were last cleared.
  std::vector<std::string> Questions() const {
    std::vector<std::string> out;
    for (const std::string& m : messages)
      if (m.find("Would you like") != std::string::npos) out.push_back(m);
    return out;
  }
  void Search(const std::u16string& find, uint8_t options, const std::u16string& replace = u"") {
    ConfigLinks().FindHistory = {find};
    ConfigLinks().ReplaceHistory = {replace};
    ConfigLinks().FindTextFlags = options;
  }
  void CaretAt(int32_t par, int32_t offset) {
    doc->DropSelection(0);
    doc->SetCaret(par, offset, 0, -1);
  }
  // The selection as "par,start-end" (one paragraph), or "-" without one.
  std::string Selected() {
    if (!doc->HasSelection()) return "-";
    std::string out;
    for (int32_t i = 0; i < doc->Selection->Count(); ++i) {
      const TTextRange& r = *doc->Selection->Ranges(i);
      if (i) out += " ";
      out += std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + "-" +
             std::to_string(r.End.Pos.Offset);
    }
    return out;
  }
  std::u16string Text() {
    std::u16string all;
    for (int32_t p = 0; p < doc->ParCount(); ++p) {
      if (p) all += u'|';
      for (int32_t o = 0; o + 1 < doc->ParLength(p); ++o) all += doc->CharAt(p, o);
    }
    return all;
  }
  std::unique_ptr<TDoc> doc;
  std::vector<int> played;
  std::vector<std::string> messages;
  int answer = mrYes;
  std::deque<int> answers;  // for the questions, in order, before answer
  TConfigLinks links_;
  uint32_t edit_ = 0;
  TGeneralOptions general_;
};

TEST_F(FindCommands, FindNextWalksTheMatchesWithTheOptions) {
  struct TCase {
    const char16_t* Find;
    uint8_t Options;
    int32_t Par, Offset;
    std::vector<std::string> Hits;  // after each F3; "-" nothing found
  };
  const TCase cases[] = {
      // Case and accents ignored; the last F3 wraps round to the first match.
      {u"cafe", 0, 0, 0, {"0,4-8", "0,13-17", "1,0-4", "1,5-9", "0,4-8"}},
      {u"cafe", kFindExactMatch, 0, 0, {"1,5-9", "1,5-9"}},
      {u"cafe", kFindWholeWords, 0, 9, {"0,13-17", "1,0-4", "0,4-8"}},
      {u"cafe", kFindBackward | kFindWholeWords, 1, 3, {"0,13-17", "0,4-8", "1,0-4"}},
      // A plain space finds the no-break space and "-" the dash.
      {u"two caf", 0, 0, 0, {"0,9-16"}},
      {u"a-b", 0, 1, 0, {"1,15-18"}},
      {u"^tx", 0, 0, 0, {"1,18-20"}},
      {u"zebra", 0, 0, 0, {"-"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.Find, c.Find + std::char_traits<char16_t>::length(c.Find))
                                    << " options " << int{c.Options});
    Make({R"("one Cafe two"{nbsp}"café")", R"("CAFE cafeteria a–b"{tab}"x")"});
    Search(c.Find, c.Options);
    CaretAt(c.Par, c.Offset);
    messages.clear();
    for (const std::string& hit : c.Hits) {
      played.clear();
      ExecuteCommand(3645);
      EXPECT_EQ(Selected(), hit);
      if (hit != "-") {
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), 2500);  // after the wrap question's own sound
      }
    }
    if (c.Hits.back() == "-") {
      EXPECT_EQ(messages.back(), "No (other) instance of the search item could be found.");
    }
  }
}

TEST_F(FindCommands, TheWrapQuestionAnsweredNoEndsTheSearch) {
  Make({R"("b a b")"});
  Search(u"a", 0);
  CaretAt(0, 3);
  answer = mrNo;
  ExecuteCommand(3645);
  EXPECT_EQ(Selected(), "-");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("reached one end"), std::string::npos);
  EXPECT_NE(messages[1].find("No (other) instance"), std::string::npos);
}

// A selection of some size is where the search looks: its matches first, then, when the user
// agrees, the rest of the document after it and, from the end, the whole document again. A few
// words selected within a paragraph are rather the text looked for: the search goes on after them.
TEST_F(FindCommands, ASelectionIsSearchedFirstAndThenTheRestOfTheDocument) {
  struct TStep {
    TCommandId Id;
    int Answer;            // to the question, when one is asked
    const char* Question;  // part of the question asked, or "" for none
    std::string Selected;  // afterwards
  };
  struct TCase {
    const char* What;
    int32_t From, FromOffset, To, ToOffset;
    std::vector<TStep> Steps;
  };
  const char* inSelection = "finished searching the selection";
  const char* atTheEnd = "reached one end of the document";
  const TCase cases[] = {
      {"two paragraphs, Yes",
       0, 3, 1, 4,
       {{3645, 0, "", "0,5-7"},
        {3645, 0, "", "1,0-2"},
        {3645, mrYes, inSelection, "2,2-4"},
        {3645, mrYes, atTheEnd, "0,0-2"},
        {3645, 0, "", "0,5-7"}}},
      // No keeps the last match selected; the next search asks again.
      {"two paragraphs, No",
       0, 3, 1, 4,
       {{3645, 0, "", "0,5-7"}, {3645, 0, "", "1,0-2"}, {3645, mrNo, inSelection, "1,0-2"},
        {3645, mrNo, inSelection, "1,0-2"}}},
      {"backward", 0, 3, 1, 4, {{4225, 0, "", "1,0-2"}, {4225, 0, "", "0,5-7"}, {4225, mrYes, inSelection, "0,0-2"}}},
      {"a few words", 0, 0, 0, 4, {{3645, 0, "", "0,5-7"}, {3645, 0, "", "1,0-2"}}},
      {"select all in it", 0, 3, 1, 4, {{3649, 0, "", "0,5-7 1,0-2"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Make({R"("ab x ab")", R"("ab y")", R"("z ab")"});
    Search(u"ab", 0);
    GeneralOptions.NavObjType = 0;
    doc->ViewKind = 0;
    doc->SelectRange(c.From, c.FromOffset, c.To, c.ToOffset, 0);
    for (const TStep& step : c.Steps) {
      messages.clear();
      answer = step.Answer;
      ExecuteCommand(step.Id);
      const std::vector<std::string> asked = Questions();
      if (*step.Question) {
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(step.Question), std::string::npos) << asked[0];
      } else {
        EXPECT_TRUE(asked.empty()) << asked[0];
      }
      EXPECT_EQ(Selected(), step.Selected);
    }
  }
}

// The search goes through the main text and the notes; the headers and footers are searched
// while one is edited, and then the question names them.
TEST_F(FindCommands, NotesAreSearchedAfterTheMainTextAndAHeaderOnItsOwn) {
  Use(BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#2,-,-,-,-\n"
      "par 0 story=0 \"ab\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\" x\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" ab note\"{containerbreak}{field> #1 kind 2}\n"
      "par 2 story=3 {field< #2 kind 5}\"head ab\"{containerbreak}{field> #2 kind 5}\n",
      true));
  Search(u"ab", 0);
  CaretAt(0, 0);
  std::vector<std::string> hits;
  for (int i = 0; i < 3; ++i) {
    ExecuteCommand(3645);
    hits.push_back(Selected());
  }
  EXPECT_EQ(hits, (std::vector<std::string>{"0,0-2", "1,2-4", "0,0-2"}));
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_NE(Questions()[0].find("end of the document"), std::string::npos);

  doc->ActiveHeaderFooter = doc->Sections->Get<TSection>(0)->HeaderFooter[1];
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  CaretAt(2, 0);
  messages.clear();
  ExecuteCommand(3645);
  const std::string inHeader = Selected();
  EXPECT_EQ(inHeader.substr(0, 2), "2,");
  answer = mrNo;
  ExecuteCommand(3645);
  EXPECT_EQ(Selected(), inHeader);
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0],
            "Quorvale has reached one end of the Header/Footer.\rWould you like to relaunch searching from the other end "
            "of the Header/Footer?");
}

// Replace All asks to go on after a round that replaced anything, and the whole scope is then
// searched again; a pass that completes an earlier one stops where that began. At most 16 wraps;
// both directions; every case is one undo step.
TEST_F(FindCommands, ReplaceAllAsksAgainAfterARoundThatReplaced) {
  struct TCase {
    const char* What;
    std::vector<std::string> Pars;
    int32_t From, FromOffset, To, ToOffset;  // a selection, or the caret when empty
    std::u16string Find, With;
    std::deque<int> Answers;  // then No
    std::u16string After;
    size_t Questions;
    int Replaced;
    uint8_t Options = 0;
  };
  const std::deque<int> always(20, mrYes);
  const TCase cases[] = {
      {"halving, Yes", {R"("aaaa")"}, 0, 0, 0, 0, u"aa", u"a", {mrYes, mrYes}, u"a", 2, 3},
      {"halving, No", {R"("aaaa")"}, 0, 0, 0, 0, u"aa", u"a", {mrNo}, u"aa", 1, 2},
      // A pass that lengthened the text bounds the next one by where it began: each "a" is
      // replaced once, however often the wrap is accepted.
      {"growing", {R"("a")"}, 0, 0, 0, 0, u"a", u"ab", always, u"ab", 1, 1},
      {"doubling from the middle", {R"("aaaa")"}, 0, 2, 0, 2, u"a", u"aa", always, u"aaaaaaaa", 2, 4},
      // The pass before the start does not search what the first pass put in.
      {"from the middle", {R"("a cat and a cat")", R"("cat")"}, 0, 6, 0, 6, u"cat", u"cats", {mrYes},
       u"a cats and a cats|cats", 2, 3},
      {"selection, No", {R"("cat cat")", R"("cat cat")", R"("cat")"}, 0, 4, 1, 3, u"cat", u"dog", {mrNo},
       u"cat dog|dog cat|cat", 1, 2},
      {"selection, then the rest", {R"("cat cat")", R"("cat cat")", R"("cat")"}, 0, 4, 1, 3, u"cat", u"dog", always,
       u"dog dog|dog dog|dog", 3, 5},
      // The selection grows with what is put in.
      {"selection of words", {R"("cat one two three four five cat six cat")"}, 0, 0, 0, 31, u"cat", u"lions", {mrNo},
       u"lions one two three four five lions six cat", 1, 2},
      {"halving backward", {R"("aaaa")"}, 0, 4, 0, 4, u"aa", u"a", {mrYes, mrYes}, u"a", 2, 3, kFindBackward},
      {"from the middle backward, No", {R"("a cat and a cat")", R"("cat")"}, 0, 6, 0, 6, u"cat", u"dog", {mrNo},
       u"a dog and a cat|cat", 1, 1, kFindBackward},
      {"from the middle backward", {R"("a cat and a cat")", R"("cat")"}, 0, 6, 0, 6, u"cat", u"cats", {mrYes},
       u"a cats and a cats|cats", 2, 3, kFindBackward},
      {"selection backward, then the rest", {R"("cat cat")", R"("cat cat")", R"("cat")"}, 0, 4, 1, 3, u"cat", u"dog",
       always, u"dog dog|dog dog|dog", 3, 5, kFindBackward},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string dump;
    for (size_t i = 0; i < c.Pars.size(); ++i) dump += "par " + std::to_string(i) + " " + c.Pars[i] + "{containerbreak}\n";
    Use(BuildDoc(dump, true));
    const std::string before = DumpDocument(*doc);
    Search(c.Find, c.Options, c.With);
    if (c.From == c.To && c.FromOffset == c.ToOffset)
      CaretAt(c.From, c.FromOffset);
    else
      doc->SelectRange(c.From, c.FromOffset, c.To, c.ToOffset, 0);
    answers = c.Answers;
    answer = mrNo;
    messages.clear();
    ExecuteCommand(3648);
    EXPECT_EQ(Text(), c.After);
    EXPECT_EQ(Questions().size(), c.Questions);
    EXPECT_EQ(messages.back(), "Search complete. Replaced " + std::to_string(c.Replaced) + " occurrence(s).");
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
    EXPECT_EQ(doc->UndoOperation(), nullptr) << "one undo step";
  }
}

// Esc stops a long Replace All: what was replaced stays, as one undo step, and nothing more is
// said. The status bar shows the progress meanwhile; the key reaches the search through the
// message queue, which the search works off while it runs: other keys are dropped, and what
// else was posted is handled after the search.
TEST_F(FindCommands, EscStopsALongReplaceAllAndKeepsWhatWasReplaced) {
  std::string dump;
  for (int i = 0; i < 150; ++i) dump += "par " + std::to_string(i) + " \"cat\"{containerbreak}\n";
  Use(BuildDoc(dump, true));
  const std::string before = DumpDocument(*doc);
  THeadlessDriver driver;
  TForm* form = new TForm(nullptr);
  form->SetBounds(0, 0, 200, 100);
  form->Show();
  form->SetFocus();
  int typed = 0;
  std::vector<bool> postedDuringSearch;
  form->SetHandler(WM_CHAR, [&](TMessage&) { ++typed; });
  form->SetHandler(WM_APP, [&](TMessage&) { postedDuringSearch.push_back(CommandStateFlags() & kCmdLongOperation); });
  FindQueueInterval() = 0;
  const TInterfaceLink::TProgress progress = InterfaceLink().Progress;
  int64_t total = 0;
  WideString caption;
  std::vector<int64_t> positions;
  bool ended = false;
  InterfaceLink().Progress.Begin = [&](int64_t t, const WideString& text) {
    total = t;
    caption = text;
  };
  InterfaceLink().Progress.Set = [&](int64_t p) {
    positions.push_back(p);
    if (p == 50) {
      driver.TypeText(u"x");
      form->Post(WM_APP);
    }
    if (p == 60) driver.PressKey(VK_ESCAPE);
  };
  InterfaceLink().Progress.End = [&](bool) { ended = true; };
  Search(u"cat", 0, u"dog");
  CaretAt(0, 0);
  messages.clear();
  ExecuteCommand(3648);
  InterfaceLink().Progress = progress;
  EXPECT_TRUE(postedDuringSearch.empty());
  driver.Pump();
  EXPECT_EQ(postedDuringSearch, std::vector<bool>{false});
  EXPECT_EQ(typed, 0);
  delete form;
  EXPECT_EQ(total, 150);
  EXPECT_EQ(WideToUtf8(caption), "Searching... Press Esc to cancel.");
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 60);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(messages.empty()) << messages[0];
  int dogs = 0;
  for (int32_t p = 0; p < doc->ParCount(); ++p) dogs += doc->CharAt(p, 0) == u'd';
  EXPECT_EQ(dogs, 60);
  EXPECT_EQ(CommandStateFlags() & (kCmdLongOperation | kCmdCancelRequested), 0u);
  ExecuteCommand(3840);
  EXPECT_EQ(DumpDocument(*doc), before);
  EXPECT_EQ(doc->UndoOperation(), nullptr) << "one undo step";
}

TEST_F(FindCommands, FormatCriteriaNarrowTheMatches) {
  Make({R"("ab "{Bold=1}"ab"{Bold=0}" ab")"});  // only the second "ab" is bold
  Search(u"ab", 0);
  FindFormat().Char.Bold = 1;
  CaretAt(0, 0);
  ExecuteCommand(3645);
  EXPECT_EQ(Selected(), "0,3-5");
  ResetSearchFormats();
  FindFormat().Char.Bold = 0;
  ExecuteCommand(3645);
  EXPECT_EQ(Selected(), "0,6-8");
}

TEST_F(FindCommands, ReplaceAllIsOneUndoStepAndCountsTheReplacements) {
  struct TCase {
    int32_t Par, Offset;
    int Answer;
    std::u16string After;
    std::string Message;
  };
  const TCase cases[] = {
      {0, 0, mrYes, u"a dog and a dog|dog", "Search complete. Replaced 3 occurrence(s)."},
      // From the middle: the wrap question, then the text before the start.
      {0, 6, mrYes, u"a dog and a dog|dog", "Search complete. Replaced 3 occurrence(s)."},
      {0, 6, mrNo, u"a cat and a dog|dog", "Search complete. Replaced 2 occurrence(s)."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Offset << " answer " << c.Answer);
    Make({R"("a cat and a cat")", R"("cat")"});
    const std::string before = DumpDocument(*doc);
    Search(u"cat", 0, u"dog");
    CaretAt(c.Par, c.Offset);
    answer = c.Answer;
    messages.clear();
    ExecuteCommand(3648);
    EXPECT_EQ(Text(), c.After);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.Message);
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
    EXPECT_EQ(doc->UndoOperation(), nullptr) << "one undo step";
  }
}

TEST_F(FindCommands, ReplaceAllPutsTheReplaceSidesFormat) {
  Make({R"("cat cat")"});
  Search(u"cat", 0, u"lion");
  ReplaceFormat().Char.Italic = 1;
  CaretAt(0, 0);
  ExecuteCommand(3648);
  EXPECT_EQ(Text(), u"lion lion");
  TCharFormat f;
  doc->GetCharFormat(0, 6, f);
  EXPECT_EQ(f.Italic, 1);
  doc->GetCharFormat(0, 5, f);  // the space between
  EXPECT_NE(f.Italic, 1);
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), u"cat cat");
}

TEST_F(FindCommands, ReplaceReplacesTheSelectedMatchAndFindsTheNext) {
  Make({R"("cat cat cow")"});
  Search(u"cat", 0, u"ox");
  CaretAt(0, 0);
  ExecuteCommand(3646);  // nothing selected yet: the first match is found
  EXPECT_EQ(Text(), u"cat cat cow");
  EXPECT_EQ(Selected(), "0,0-3");
  ExecuteCommand(3646);
  EXPECT_EQ(Text(), u"ox cat cow");
  EXPECT_EQ(Selected(), "0,3-6");
  ExecuteCommand(3647);  // repeats the replace
  EXPECT_EQ(Text(), u"ox ox cow");
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), u"ox cat cow");
}

// Replace All with the pattern language: group references, paragraph marks (the story's last
// stays), and formats put on the found text alone.
TEST_F(FindCommands, ReplaceAllWithPatterns) {
  struct TCase {
    const char* What;
    std::vector<std::string> Pars;
    std::u16string Find, With;
    uint8_t Options;
    std::u16string After;
    int Replaced;
  };
  const TCase cases[] = {
      {"group swap", {R"("xabcdx abcd")"}, u"(ab)(cd)", u"\\2\\1", kFindWildcards, u"xcdabx cdab", 2},
      {"word swap", {R"("one two, three four")"}, u"(<[a-z]@>) (<[a-z]@>)", u"\\2 \\1", kFindWildcards,
       u"two one, four three", 2},
      {"paragraph marks doubled", {R"("ab")", R"("cd")"}, u"^p", u"^p^p", 0, u"ab||cd", 1},
      {"found text kept", {R"("cat dog")"}, u"cat", u"[^&]", 0, u"[cat] dog", 1},
      {"tab by a space", {R"("a"{tab}"b")"}, u"^t", u" ", 0, u"a b", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string dump;
    for (size_t i = 0; i < c.Pars.size(); ++i) dump += "par " + std::to_string(i) + " " + c.Pars[i] + "{containerbreak}\n";
    Use(BuildDoc(dump, true));
    const std::string before = DumpDocument(*doc);
    Search(c.Find, c.Options, c.With);
    CaretAt(0, 0);
    answer = mrNo;
    messages.clear();
    ExecuteCommand(3648);
    EXPECT_EQ(Text(), c.After);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Search complete. Replaced " + std::to_string(c.Replaced) + " occurrence(s).");
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
}

// Found text that the replacement keeps keeps its formatting: a group used in order stays where
// it is, one used out of order or twice is copied with its formatting; "^c" pastes the clipboard
// with its formatting. Each is one undo step.
TEST_F(FindCommands, KeptAndPastedTextKeepsItsFormatting) {
  ASSERT_TRUE(ClipboardSetData({{kMimeRtf, R"({\rtf1\ansi plain{\i slanted}})"}}));
  struct TCase {
    const char* What;
    std::u16string Find, With;
    uint8_t Options;
    std::u16string After;
    // Per character of the paragraph: 'b' bold, 'i' italic, '.' neither, '?' a new character
    // (not looked at).
    const char* Formats;
  } cases[] = {
      {"pairs swapped", u"(ab)(cd)", u"\\2\\1", kFindWildcards, u"xcdabx", "...bb."},
      {"a group twice", u"(ab)cd", u"\\1-\\1", kFindWildcards, u"xab-abx", ".bb?bb."},
      {"found text around", u"bc", u"<^&>", 0, u"xa<bc>dx", ".b?b.?.."},
      {"the clipboard at plain text", u"cd", u"[^c]", 0, u"xab[plainslanted]x", ".bb?.....iiiiiii?."},
  };
  EditOptions.Flags &= ~0x20u;  // no spaces added around pasted words
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // "ab" bold, "cd" not.
    Make({R"("x"{Bold=1}"ab"{Bold=0}"cdx")"});
    const std::string before = DumpDocument(*doc);
    Search(c.Find, c.Options, c.With);
    CaretAt(0, 0);
    answer = mrNo;
    ExecuteCommand(3648);
    EXPECT_EQ(Text(), c.After);
    std::string formats;
    for (int32_t o = 0; o + 1 < doc->ParLength(0); ++o) {
      TCharFormat f;
      doc->GetCharFormat(0, o + 1, f);
      const size_t i = static_cast<size_t>(o);
      formats += i < strlen(c.Formats) && c.Formats[i] == '?' ? '?' : f.Bold == 1 ? 'b' : f.Italic == 1 ? 'i' : '.';
    }
    EXPECT_EQ(formats, c.Formats);
    ExecuteCommand(3840);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
  ClipboardClear();
}

// Doubling every paragraph mark of a long document replaces each once and ends (its ctest entry
// has a short time limit: a cost that grew with each replacement kept it running for hours),
// and one undo takes the whole document back. A mark before a table, which stays, counts as one
// of the two.
TEST_F(FindCommands, ReplaceAllOverALongDocumentEnds) {
  Use(BuildStructuredLongDocument(100, 26, "Liberation Serif", true));
  const std::u16string before = Text();
  const int32_t pars = doc->ParCount();
  Search(u"^p", 0, u"^p^p");
  CaretAt(0, 0);
  answer = mrNo;
  messages.clear();
  ExecuteCommand(3648);
  ASSERT_FALSE(messages.empty());
  const std::string done = messages.back();
  ASSERT_EQ(done.rfind("Search complete. Replaced ", 0), 0u) << done;
  const int32_t replaced = std::stoi(done.substr(26));
  EXPECT_GT(replaced, pars / 2);
  EXPECT_EQ(doc->ParCount(), pars + replaced);
  ExecuteCommand(3840);
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(doc->ParCount(), pars);
}

TEST_F(FindCommands, AnEmptyReplacementWithAFormatFormatsTheText) {
  Make({R"("cat dog cat")"});
  Search(u"cat", 0, u"");
  ReplaceFormat().Char.Italic = 1;
  CaretAt(0, 0);
  ExecuteCommand(3648);
  EXPECT_EQ(Text(), u"cat dog cat");
  TCharFormat f;
  for (int32_t offset : {1, 11}) {
    doc->GetCharFormat(0, offset, f);
    EXPECT_EQ(f.Italic, 1) << offset;
  }
  doc->GetCharFormat(0, 6, f);
  EXPECT_NE(f.Italic, 1);
}

TEST_F(FindCommands, SelectAllStopsAtTheSelectionsLimit) {
  const std::string many = "\"" + std::string(40000, 'a') + "\"";
  Make({many});
  Search(u"a", kFindExactMatch);
  CaretAt(0, 0);
  ExecuteCommand(3649);
  EXPECT_EQ(doc->Selection->Count(), 32767);
  EXPECT_EQ(messages.back(),
            "Quorvale found too many items. They cannot all be selected together.\rOnly the first 32767 items were "
            "actually selected.");
}

TEST_F(FindCommands, FindAndSelectAllSelectsEveryMatch) {
  Make({R"("x ab y ab")", R"("ab")"});
  Search(u"ab", 0);
  CaretAt(1, 2);
  ExecuteCommand(3649);
  EXPECT_EQ(Selected(), "0,2-4 0,7-9 1,0-2");
  EXPECT_EQ(messages.back(), "Search complete. Quorvale found and selected 3 occurrence(s).");
}

TEST_F(FindCommands, WithoutASearchTheFindWindowIsAskedForAndNothingElseHappens) {
  Make({R"("abc")"});
  ConfigLinks().FindHistory.clear();
  ExecuteCommand(3645);
  ASSERT_TRUE(FindWindowShown());
  EXPECT_EQ(FindReplaceForm()->Page, 0);
  for (TCommandId id : {3646, 3648}) {
    FindReplaceForm()->Hide();
    ExecuteCommand(id);
    EXPECT_TRUE(FindWindowShown());
    EXPECT_EQ(FindReplaceForm()->Page, 1);
  }
  FindReplaceForm()->Hide();
  EXPECT_EQ(Text(), u"abc");
  // Wildcards are searched; a text the pattern language refuses says why and finds nothing.
  Search(u"b*c", kFindWildcards);
  ExecuteCommand(3645);
  EXPECT_EQ(Selected(), "0,1-3");
  CaretAt(0, 0);
  messages.clear();
  Search(u"a^&", 0);
  ExecuteCommand(3645);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("pattern is invalid."), std::string::npos);
  EXPECT_NE(messages[0].find("\"^&\" is not allowed."), std::string::npos);
  EXPECT_EQ(Selected(), "-");
}

TEST_F(FindCommands, OptionSwitchesAndTheDialogCommand) {
  Make({R"("abc")"});
  ConfigLinks().FindTextFlags = 0;
  ExecuteCommand(3670);
  ExecuteCommand(3671);
  EXPECT_EQ(ConfigLinks().FindTextFlags, kFindWholeWords | kFindExactMatch);
  ExecuteCommand(3672);
  EXPECT_EQ(ConfigLinks().FindTextFlags & kFindWildcards, kFindWildcards);
  EditOptions.Flags |= 0x200000;
  ExecuteCommand(3676);
  EXPECT_TRUE(FindWindowShown());
  EXPECT_EQ(EditOptions.Flags & 0x200000, 0x200000u) << "the panel stays preferred";
  ExecuteCommand(3675);
  EXPECT_EQ(EditOptions.Flags & 0x200000, 0u);
  // Clear Search History is offered while either history holds an item.
  struct THistories {
    std::vector<WideString> Find, Replace;
  };
  for (const THistories& h : {THistories{{u"x"}, {u"y"}}, THistories{{}, {u"y"}}, THistories{{u"x"}, {}}}) {
    ConfigLinks().FindHistory = h.Find;
    ConfigLinks().ReplaceHistory = h.Replace;
    EXPECT_TRUE(IsCommandEnabled(3669));
    ExecuteCommand(3669);
    EXPECT_TRUE(ConfigLinks().FindHistory.empty());
    EXPECT_TRUE(ConfigLinks().ReplaceHistory.empty());
    EXPECT_FALSE(IsCommandEnabled(3669));
  }
}

// F3 reaches find next through the hot-key manager; browsing by Find goes either way and keeps
// the direction option.
TEST_F(FindCommands, F3AndBrowsingByFind) {
  Make({R"("ab ab ab")"});
  Search(u"ab", 0);
  CaretAt(0, 4);
  EXPECT_TRUE(HotKeyManager().TranslateKey(0, VK_F3));
  EXPECT_EQ(Selected(), "0,6-8");
  GeneralOptions.NavObjType = 0;
  doc->ViewKind = 0;  // browsing by Find is offered in the page view
  ExecuteCommand(4225);
  EXPECT_EQ(Selected(), "0,3-5");
  ExecuteCommand(4225);
  EXPECT_EQ(Selected(), "0,0-2");
  ExecuteCommand(4226);
  EXPECT_EQ(Selected(), "0,3-5");
  EXPECT_EQ(ConfigLinks().FindTextFlags, 0);
  ConfigLinks().FindHistory.clear();
  ExecuteCommand(4226);
  ASSERT_TRUE(FindWindowShown());
  EXPECT_EQ(FindReplaceForm()->Page, 0);
}

// Save selection as: while its dialog runs the command says it saves a part (state bit 13) and
// what kind of table selection it is, and table cells go to the clip library's Tables folder;
// all come back afterwards, and Cancel writes nothing.
TEST_F(FindCommands, SaveSelectionAsMarksThePartWhileItsDialogRuns) {
  struct TSeen {
    uint32_t State = 0;
    uint8_t Kind = 0;
    WideString Folder;
    int Dialogs = 0;
  };
  static TSeen seen;
  const WideString folder = ClipLibraryOptions.AddTextClip_RecentFolder;
  SetFileDialogHook([](TFileDialogRequest&) {
    seen.State = CommandStateFlags();
    seen.Kind = ClipboardTableSelectionKind();
    seen.Folder = ClipLibraryOptions.AddTextClip_RecentFolder;
    ++seen.Dialogs;
    return false;
  });
  struct TCase {
    TCommandId Id;
    const char* What;
    bool Cells;
  };
  char folderName[] = "/tmp/zex-findcmd-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  SetClipLibraryFolderForTest(Utf8ToWide(std::string(folderName) + "/Clips"));
  std::filesystem::create_directories(std::string(folderName) + "/Clips/Mine");  // a folder forgotten when missing
  for (const TCase c : {TCase{3680, "text", false}, TCase{3680, "a whole row", true}, TCase{5250, "text", false},
                        TCase{5250, "a whole row", true}}) {
    SCOPED_TRACE(testing::Message() << c.Id << " " << c.What);
    Make({R"("a1"{cell})", R"("a2"{cell})", R"({row edges=2000,4000})", R"("after text")"});
    if (c.Cells)
      doc->SelectRange(0, 0, 2, 0, 0);
    else
      doc->SelectRange(3, 0, 3, 5, 0);
    const std::string before = DumpDocument(*doc);
    seen = TSeen{};
    const uint32_t state = CommandStateFlags();
    const uint8_t kind = c.Cells ? doc->GetTableSelectionKind() : 0;
    ClipLibraryOptions.AddTextClip_RecentFolder = u"Mine";
    ExecuteCommand(c.Id);
    EXPECT_EQ(seen.Dialogs, 1);
    EXPECT_NE(seen.State & 0x2000u, 0u);
    EXPECT_EQ(seen.Kind, kind);
    EXPECT_EQ(seen.Folder, c.Cells ? u"Tables" : u"Mine");
    EXPECT_EQ(ClipLibraryOptions.AddTextClip_RecentFolder, u"Mine");
    EXPECT_EQ(CommandStateFlags(), state);
    EXPECT_EQ(ClipboardTableSelectionKind(), 0);
    EXPECT_EQ(DumpDocument(*doc), before);
  }
  ClipLibraryOptions.AddTextClip_RecentFolder = folder;
  SetFileDialogHook(nullptr);
  SetClipLibraryFolderForTest(WideString());
  SysRemoveTree(folderName);
}

// Add to Clip Library writes the selected text into the library where its dialog proposes;
// Save picture as writes the selected picture, and without one asks nothing.
TEST_F(FindCommands, ClipLibraryAndPictureCommandsWriteTheirFiles) {
  char folderName[] = "/tmp/zex-findcmd-XXXXXX";
  ASSERT_NE(mkdtemp(folderName), nullptr);
  const std::string root = std::string(folderName) + "/";
  SetClipLibraryFolderForTest(Utf8ToWide(root + "Clips"));
  const TClipLibraryOptions clipOptions = ClipLibraryOptions;
  const TPictureExportState pictureState = PictureExportState();
  PictureExportState().Folder = Utf8ToWide(root);
  std::vector<std::string> asked;
  SetFileDialogHook([&](TFileDialogRequest& r) {
    asked.push_back(r.FileName);
    r.Path = r.FileName.find('/') == 0 ? r.FileName : r.Folder + r.FileName;
    return true;
  });
  struct TCase {
    TCommandId Id;
    int32_t From, To;  // offsets of the selection in the first paragraph
    size_t Dialogs;
    std::string Written;  // relative to the folder, or "" for nothing
  };
  const TCase cases[] = {
      {5250, 0, 5, 1, "Clips/First.rtf"},
      {3700, 5, 6, 1, "Img001.png"},
      {3700, 0, 5, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    Make({R"("First"{shape png 8x8}" one.")"});
    doc->SelectRange(0, c.From, 0, c.To, 0);
    asked.clear();
    played.clear();
    ExecuteCommand(c.Id);
    EXPECT_EQ(asked.size(), c.Dialogs);
    if (!c.Written.empty()) {
      EXPECT_TRUE(SysPathExists(root + c.Written)) << (asked.empty() ? "" : asked[0]);
    }
  }
  SetFileDialogHook(nullptr);
  ClipLibraryOptions = clipOptions;
  PictureExportState() = pictureState;
  SetClipLibraryFolderForTest(WideString());
  SysRemoveTree(root);
}

}  // namespace
