// Saved searches and batches: the settings text read back as written (formats included), texts
// from other writers and damaged ones, saving the current search, the name checks, and batches
// run over two documents with one undo step each.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FindCommands.h"
#include "dialogs/StrEditForm.h"
#include "document/CommandLinks.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "controls/AdvCombo.h"
#include "foundation/FormLoading.h"
#include "panels/PanelHooks.h"
#include "panels/SavedSearches.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TestFolders.h"

namespace {

// WithReplace follows from the replace text: "dog" sets it to 1, the default empty text to 0. The
// first character is read directly, so the pointer must not be null.
TSavedSearch Search(const char16_t* name, uint8_t options, const char16_t* find, const char16_t* replace = u"") {
  TSavedSearch s;
  s.Name = name;
  s.Options = options;
  s.FindText = find;
  s.ReplaceText = replace;
  s.WithReplace = *replace ? 1 : 0;
  return s;
}

// Three searches with formats of every kind, in the order the list keeps them.
std::vector<TSavedSearch> ThreeSearches() {
  // The find text is a\*b: its backslash is special in RTF too, so it comes back intact only if
  // the encoder escapes it.
  TSavedSearch a = Search(u"Alpha", foExactMatch | foWildcards, u"a\\*b", u"c^t");
  a.FindFormat.Char.Bold = 1;
  // Half-points: this is the 14 pt that the LibreOffice test looks for in style f1.
  a.FindFormat.Char.Size = 28;
  a.ReplaceFormat.Par.Set(TParFormat::Alignment, 1);
  a.ReplaceFormat.Style = u"Heading 1";
  TSavedSearch b = Search(u"beta", foWholeWords, u"dog");
  b.FindFormat.Style = u"Quote";
  b.FindFormat.Char.Language = 0x409;
  TSavedSearch c = Search(u"Gamma | not", 0, u"");
  c.Name = u"Gamma";
  // An explicit "not italic" must come back as 0 and not as undefined. This entry has no find
  // text, so its format is all it searches for.
  c.FindFormat.Char.Italic = 0;
  // The names are in order without regard to case; by character code "Gamma" would come before
  // "beta".
  return {a, b, c};
}

// Runs each test on empty saved searches and batches, and answers message boxes from a script. The
// settings and histories it touches are global, so copies are taken in SetUp and put back in
// TearDown.
class SavedSearchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharClassesInit();
    InstallPanelHooks();
    SetSilentReplaceAll(ReplaceAllSilently);
    // Both copies have to be taken before the lines below clear the settings.
    links_ = ConfigLinks();
    general_ = GeneralOptions;
    ResetSearchFormats();
    // Drops the list held in memory. With the stored text cleared as well, the next call of
    // SavedSearches() starts from an empty list.
    ForgetSavedSearches();
    GeneralOptions.SavedSearches.clear();
    GeneralOptions.BFR.clear();
    // Stands in for the message box: it records the text and returns the next scripted answer, or
    // OK once the script is used up. The lambda captures the fixture, so TearDown has to remove
    // it.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      if (answers.empty()) return static_cast<int>(mrOk);
      const int next = answers.front();
      answers.pop_front();
      return next;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetMessageDlgHook(nullptr);
    SetStrEditFormHook(nullptr);
    // The callbacks a test installs capture its local variables by reference, so they must not
    // outlive it.
    BatchHost() = TBatchHost{};
    ConfigLinks() = links_;
    GeneralOptions = general_;
    ResetSearchFormats();
    ForgetSavedSearches();
  }
  // Texts of the boxes shown, oldest first; tests clear this between phases to count just the new
  // ones.
  std::vector<std::string> messages;
  // Answers are taken from the front, one for each box, including boxes that merely report
  // something.
  std::deque<int> answers;

 private:
  TConfigLinks links_;
  TGeneralOptions general_;
};

void ExpectSame(const std::vector<TSavedSearch>& got, const std::vector<TSavedSearch>& want) {
  // Ends this helper before the loop can index past the shorter list; the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(WideToUtf8(want[i].Name));
    EXPECT_EQ(got[i].Name, want[i].Name);
    EXPECT_TRUE(SameSearch(got[i], want[i])) << WideToUtf8(DescribeSavedSearch(got[i]));
  }
}

TEST_F(SavedSearchesTest, ListComesBackAsWrittenWithItsFormats) {
  const std::vector<TSavedSearch> three = ThreeSearches();
  // Encoding and decoding are checked against each other here; the LibreOffice test further down
  // checks the same text with an outside reader.
  const std::string rtf = EncodeSavedSearches(three);
  ASSERT_FALSE(rtf.empty());
  EXPECT_EQ(rtf.find("\\\r"), std::string::npos) << "paragraph breaks are written as words";
  EXPECT_EQ(rtf.find('\n'), std::string::npos) << rtf;
  ExpectSame(DecodeSavedSearches(rtf), three);
  // Through the settings and the list's first use.
  SavedSearches() = three;
  SaveSavedSearches();
  // Without this the comparison would see the list assigned above; dropping it forces a read from
  // the settings.
  ForgetSavedSearches();
  ExpectSame(SavedSearches(), three);
  SavedSearches().clear();
  SaveSavedSearches();
  // An empty list is stored as an empty text, not as an RTF document without entries.
  EXPECT_TRUE(GeneralOptions.SavedSearches.empty());
}

TEST_F(SavedSearchesTest, ForeignAndDamagedTexts) {
  const std::string rtf = EncodeSavedSearches(ThreeSearches());
  // Edits a copy, so each case starts from the undamaged text. The check that the pattern exists
  // matters: otherwise a changed encoding would leave the text as it was and the case would test
  // nothing.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = rtf;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // A later writer's five flags: the fifth is skipped and the name still follows them.
  std::vector<TSavedSearch> got = DecodeSavedSearches(replaced("40100beta", "501001beta"));
  // An entry starts with its count of flags, then the flags, then the name: 40100beta is four
  // flags, 0100, and "beta". In 501001beta the count is five, so the name starts one character
  // later.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].Name, u"beta");
  EXPECT_EQ(got[1].Options, foWholeWords);
  // A malformed second entry keeps the first.
  got = DecodeSavedSearches(replaced("40100beta", "3beta"));
  // In 3beta no flag digits follow the 3. Reading stops there, so the intact third entry is lost
  // along with the second.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Name, u"Alpha");
  // A paragraph more: not five per entry, nothing is read.
  EXPECT_TRUE(DecodeSavedSearches(replaced("40100beta", "40100beta\\par extra")).empty());
  // A cut-off RTF text and a plain one both give an empty list.
  EXPECT_TRUE(DecodeSavedSearches("{\\rtf1 cut").empty());
  EXPECT_TRUE(DecodeSavedSearches("not rtf at all").empty());
}

TEST_F(SavedSearchesTest, SavingTheSameSearchAsksAndNamesAreChecked) {
  // The current search is taken from the newest history entries and the find flags, so setting
  // these is enough to define it.
  ConfigLinks().FindHistory = {u"cat"};
  ConfigLinks().ReplaceHistory = {u"dog"};
  ConfigLinks().FindSize = 1;
  // The direction is set so that the check below can show it is dropped from the saved options.
  ConfigLinks().FindTextFlags = foExactMatch | foBackward;
  std::vector<WideString> typed = {u"  Cats  "};
  std::vector<WideString> proposed;
  // Plays the name prompt. The proposed text is recorded before it is overwritten, and running out
  // of names counts as Cancel.
  SetStrEditFormHook([&](const WideString&, WideString& text) {
    proposed.push_back(text);
    if (typed.empty()) return false;
    text = typed.front();
    typed.erase(typed.begin());
    return true;
  });
  ASSERT_TRUE(SaveCurrentSearch());
  ASSERT_EQ(SavedSearches().size(), 1u);
  EXPECT_EQ(SavedSearches()[0].Name, u"Cats");
  EXPECT_EQ(SavedSearches()[0].Options, foExactMatch) << "never the direction";
  EXPECT_EQ(SavedSearches()[0].ReplaceText, u"dog");
  // The find text is what the prompt proposes as the name.
  EXPECT_EQ(proposed, std::vector<WideString>{u"cat"});
  // Saving writes to the settings at once, with no separate call of SaveSavedSearches().
  EXPECT_FALSE(GeneralOptions.SavedSearches.empty());

  // Again: asked whether to save it anyway; No leaves it.
  answers = {mrNo};
  messages.clear();
  // No names are left to type, but the single message shows that the question itself ended the
  // call.
  EXPECT_FALSE(SaveCurrentSearch());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "The current search has already been saved as \"Cats\". Save the current search under a new name anyway?");
  // Yes, then "a|b" refused by the prompt, then the name in another case replaces the search.
  answers = {mrYes, mrOk, mrYes};
  messages.clear();
  // The refused "a|b" leads to a second prompt within the same call, which is why one call uses up
  // two names and three answers.
  typed = {u"a|b", u"CATS"};
  EXPECT_TRUE(SaveCurrentSearch());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1], "'|' not allowed.");
  EXPECT_EQ(messages[2], "This name is already used by another saved search. Replace that saved search with the current search?");
  // Still one entry: the names match without regard to case, so the search is replaced and takes
  // the new spelling.
  ASSERT_EQ(SavedSearches().size(), 1u);
  EXPECT_EQ(SavedSearches()[0].Name, u"CATS");

  messages.clear();
  // The second argument lists the names already taken, compared without regard to case; the third
  // picks the wording for batches.
  EXPECT_FALSE(AcceptSearchName(u"cats", {u"Other", u"CATS"}, false));
  EXPECT_FALSE(AcceptSearchName(u"Run", {u"RUN"}, true));
  // An empty name is refused without a message, which is why three refusals leave two texts.
  EXPECT_FALSE(AcceptSearchName(u"", {}, false));
  EXPECT_TRUE(AcceptSearchName(u"new", {u"CATS"}, false));
  EXPECT_EQ(messages, (std::vector<std::string>{"This name is already used by another saved search.",
                                                "A Batch Find & Replace with this name already exists."}));
}

TEST_F(SavedSearchesTest, DescriptionLines) {
  TSavedSearch s = Search(u"x", foWholeWords | foExactMatch, u"cat", u"dog");
  s.FindFormat.Style = u"Quote";
  s.ReplaceFormat.Char.Language = 0x409;
  // Lines end in a bare carriage return. The find format reads as "Search for", the replace format
  // as "Mark found text with", and 0x409 is shown by its language name.
  EXPECT_EQ(WideToUtf8(DescribeSavedSearch(s)),
            "Find what:\rcat\rSearch for \"Quote\" style\r\rReplace with:\rdog\r"
            "Mark found text with the \"English (United States)\" language\r\rOptions: whole words, exact match.");
  // The whole-words bit stays set here; it is the text that leaves it out.
  s.Options = foWholeWords | foWildcards;
  EXPECT_NE(WideToUtf8(DescribeSavedSearch(s)).find("Options: use wildcards."), std::string::npos)
      << "whole words only without wildcards";
}

// Joins the paragraphs of the first story with "|", so "bird" and "the bird" give "bird|the bird".
// The last character of each paragraph's length is left off, as it is not part of the visible
// text.
std::u16string Text(TDoc& d) {
  std::u16string out;
  for (int32_t p = 0; p < d.StoryCounts[0]; ++p) {
    TPlainText t(*d.Par(p));
    if (p) out += u'|';
    out += std::u16string(t.Text, static_cast<size_t>(d.ParLength(p) - 1));
  }
  return out;
}

TEST_F(SavedSearchesTest, BatchOverTwoDocumentsUndoesInOneStepEach) {
  // The searches feed each other: "two" also finds the dogs that "one" has just made, so their
  // order shows in the counts. "three" needs whole words, or the a in "and" would be replaced too.
  SavedSearches() = {Search(u"one", 0, u"cat", u"dog"), Search(u"two", 0, u"dog", u"bird"),
                     Search(u"three", foWholeWords, u"a", u"the")};
  std::unique_ptr<TDoc> first = BuildPars({R"("a cat and a dog")"}, true);
  std::unique_ptr<TDoc> second = BuildPars({R"("cat")", R"("a cat")"}, true);
  // Whole dumps, not just the text, so the undo check at the end also notices a difference left in
  // anything else they record.
  const std::string before1 = DumpDocument(*first), before2 = DumpDocument(*second);
  std::vector<TDoc*> order;
  // The second document comes first on purpose, so the recorded order shows that the batch follows
  // this list.
  BatchHost().Documents = [&] { return std::vector<TDoc*>{second.get(), first.get()}; };
  // Empties the stack before pushing, so the given document is the sole command target.
  BatchHost().Activate = [&](TDoc& d) {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    PushActiveDocument(&d);
    order.push_back(&d);
  };
  // An unrelated search that the batch must put back, since it runs its own searches in between.
  ConfigLinks().FindHistory = {u"kept"};
  ConfigLinks().FindTextFlags = foBackward;
  // The first part is the batch's name, the rest are saved searches in the order they run.
  const std::optional<int32_t> total = RunBatch(u"Run|one|two|three");
  ASSERT_TRUE(total.has_value());
  // cat->dog (1 + 2), dog->bird (2 + 2), a->the (2 + 1).
  EXPECT_EQ(*total, 10);
  EXPECT_EQ(Text(*first), u"the bird and the bird");
  EXPECT_EQ(Text(*second), u"bird|the bird");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Search complete. Replaced 10 occurrence(s).");
  // Two entries for three searches: each document is activated once and gets all its searches
  // before the next one's turn.
  EXPECT_EQ(order, (std::vector<TDoc*>{second.get(), first.get()}));
  EXPECT_EQ(ConfigLinks().FindHistory, std::vector<WideString>{u"kept"}) << "the search before the batch";
  EXPECT_EQ(ConfigLinks().FindTextFlags, foBackward);
  // Each document had five replacements from three searches (1 + 2 + 2 in the first, 2 + 2 + 1 in
  // the second), yet one run of the command must bring back its earlier dump.
  for (TDoc* d : {first.get(), second.get()}) {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    PushActiveDocument(d);
    ExecuteCommand(3840);
  }
  EXPECT_EQ(DumpDocument(*first), before1);
  EXPECT_EQ(DumpDocument(*second), before2);
}

TEST_F(SavedSearchesTest, BatchNamingAMissingSearchDoesNotRun) {
  SavedSearches() = {Search(u"one", 0, u"cat", u"dog")};
  std::unique_ptr<TDoc> d = BuildPars({R"("cat")"}, true);
  WideString edited;
  // No valid position, so a callback that never ran would show in the check below.
  int32_t item = -1;
  BatchHost().Documents = [&] { return std::vector<TDoc*>{d.get()}; };
  BatchHost().EditBatch = [&](const WideString& batch, int32_t at) {
    edited = batch;
    item = at;
  };
  // The names are checked before anything is replaced: "one" exists and would have turned "cat"
  // into "dog", yet the text is unchanged.
  EXPECT_FALSE(RunBatch(u"Run|one|gone").has_value());
  EXPECT_EQ(messages, std::vector<std::string>{"No saved search named \"gone\"."});
  // The editor is given the batch's name alone, and the position counts the searches without that
  // name.
  EXPECT_EQ(edited, u"Run");
  EXPECT_EQ(item, 1) << "the editor opens on the missing search";
  EXPECT_EQ(Text(*d), u"cat");
}

TEST_F(SavedSearchesTest, BatchLinesKeepTheirOrderOfSearches) {
  SetBatchLines({u"zeta|b|a", u"Alpha|x"});
  // Lines are sorted by batch name and separated by CR LF, with none at the end. The searches
  // inside a line keep their order, b before a, because that is the order they run in.
  EXPECT_EQ(GeneralOptions.BFR, u"Alpha|x\r\nzeta|b|a");
  EXPECT_EQ(BatchLines(), (std::vector<WideString>{u"Alpha|x", u"zeta|b|a"}));
  EXPECT_EQ(SplitBatchLine(u"zeta|b|a"), (std::vector<WideString>{u"zeta", u"b", u"a"}));
  EXPECT_EQ(JoinBatchLine({u"zeta", u"a", u"b"}), u"zeta|a|b");
}

TEST_F(SavedSearchesTest, EditorRenamesDeletesAndChooses) {
  InstallFormLoader();
  RegisterShellControls();
  SavedSearches() = {Search(u"alpha", 0, u"a"), Search(u"beta", foExactMatch, u"b"), Search(u"gamma", 0, u"c")};
  THeadlessDriver driver;
  // One click on Rename uses all three: a refused name brings the prompt back.
  std::vector<WideString> typed = {u"a|b", u"ALPHA", u" zed "};
  SetStrEditFormHook([&](const WideString& caption, WideString& text) {
    EXPECT_EQ(caption, u"Rename Search");
    if (typed.empty()) return false;
    text = typed.front();
    typed.erase(typed.begin());
    return true;
  });
  // Steps are queued before the dialog opens, because the call that shows it returns only once it
  // is closed. The form starts on entry 1, "beta", as asked for in that call.
  driver.AddStep(ActOn<TEditSavedSearchForm>([](TEditSavedSearchForm& f) {
    EXPECT_EQ(f.LstBx->ItemIndex(), 1);
    EXPECT_EQ(f.DescMemo->Text(), u"Find what:\r\nb\r\n\r\nOptions: exact match.");
    // The accepted name loses its outer blanks and is sorted in, and the selection follows it from
    // 1 to 2.
    f.RenBtn->Click();  // "a|b" and "ALPHA" refused, then " zed "
    EXPECT_EQ(f.LstBx->Items, (std::vector<WideString>{u"alpha", u"gamma", u"zed"}));
    EXPECT_EQ(f.LstBx->ItemIndex(), 2);
    f.DelBtn->Click();  // the last: the previous is selected
    EXPECT_EQ(f.LstBx->ItemIndex(), 1);
    f.DelBtn->Click();
    // The third deletion empties the list, which leaves nothing for either button to act on.
    f.DelBtn->Click();
    EXPECT_FALSE(f.RenBtn->Enabled());
    EXPECT_FALSE(f.DelBtn->Enabled());
  }));
  driver.AddStep(PressButton("Cancel"));
  // Cancel gives no value and drops the rename and the deletions alike, so the dialog's changes
  // take effect on OK.
  EXPECT_FALSE(ExecuteEditSavedSearchesForm(ssfEdit, 1).has_value());
  EXPECT_EQ(messages, (std::vector<std::string>{"'|' not allowed.", "This name is already used by another saved search."}));
  EXPECT_EQ(SavedSearches().size(), 3u) << "Cancel keeps the list";

  driver.AddStep(ActOn<TEditSavedSearchForm>([](TEditSavedSearchForm& f) { f.DelBtn->Click(); }));
  driver.AddStep(PressButton("OK"));
  // After "alpha" is deleted the selection stays at 0, now "beta", and that index is the result.
  EXPECT_EQ(ExecuteEditSavedSearchesForm(ssfEdit, 0), std::optional<int32_t>(0));
  // Forces a read from the settings, so the size below proves the change was stored and not just
  // kept in memory.
  ForgetSavedSearches();
  ASSERT_EQ(SavedSearches().size(), 2u) << "stored";
  EXPECT_EQ(SavedSearches()[0].Name, u"beta");

  driver.AddStep(ActOn<TEditSavedSearchForm>([](TEditSavedSearchForm& f) {
    EXPECT_EQ(f.Caption(), u"Choose Saved Search");
    EXPECT_FALSE(f.DescMemo->Visible());
    f.LstBx->SetItemIndex(1);
    // The handler is called directly, as setting the index is no double click. It closes the
    // dialog by itself, so no OK step follows.
    f.LstBx->OnDblClick(f.LstBx);
  }));
  EXPECT_EQ(ExecuteEditSavedSearchesForm(ssfChoose), std::optional<int32_t>(1));
  // Checks inside a step that never ran would pass unnoticed, so the queue has to be empty.
  EXPECT_EQ(driver.PendingSteps(), 0u);
}

// The batch editor: a new batch refused with "|" and under a taken name, searches added through
// the choose dialog and moved, and OK refused while a batch names no or a missing search.
TEST_F(SavedSearchesTest, BatchEditorBuildsAndChecksBatches) {
  InstallFormLoader();
  RegisterShellControls();
  SavedSearches() = {Search(u"alpha", 0, u"a"), Search(u"beta", 0, u"b")};
  // This batch names a search that does not exist, which is what makes the first OK fail later on.
  SetBatchLines({u"Old|gone"});
  THeadlessDriver driver;
  std::vector<WideString> typed = {u"x|y", u"OLD", u"New"};
  SetStrEditFormHook([&](const WideString& caption, WideString& text) {
    EXPECT_EQ(caption, u"New Batch Find & Replace");
    if (typed.empty()) return false;
    text = typed.front();
    typed.erase(typed.begin());
    return true;
  });
  driver.AddStep(ActOn<TBFRForm>([](TBFRForm& f) {
    EXPECT_EQ(f.LstBx->Items, std::vector<WideString>{u"Old"});
    EXPECT_EQ(WideToUtf8(f.IncludedHint(0)), "No saved search named \"gone\".");
    f.NewBtn->Click();  // "x|y" and "OLD" refused, then "New"
    // The new batch is sorted in before "Old" and selected. It has no searches yet, so there is
    // nothing to move up.
    EXPECT_EQ(f.LstBx->Items, (std::vector<WideString>{u"New", u"Old"}));
    EXPECT_EQ(f.LstBx->ItemIndex(), 0);
    EXPECT_FALSE(f.UpBtn->Enabled());
  }));
  // Two searches added through the choose dialog: beta, then alpha.
  for (int pick : {1, 0}) {
    // The click opens the choose dialog, so the two steps after it in the queue act on that dialog
    // and not on this one.
    driver.AddStep(ActOn<TBFRForm>([](TBFRForm& f) { f.AddBtn->Click(); }));
    // The pick is captured by value because the step runs long after this loop has ended.
    driver.AddStep(ActOn<TEditSavedSearchForm>([pick](TEditSavedSearchForm& f) { f.LstBx->SetItemIndex(pick); }));
    driver.AddStep(PressButton("OK"));
  }
  driver.AddStep(ActOn<TBFRForm>([](TBFRForm& f) {
    EXPECT_EQ(f.LstBx2->Items, (std::vector<WideString>{u"beta", u"alpha"}));
    // The search added last is selected, so Up moves "alpha" to the front and the selection goes
    // with it.
    EXPECT_EQ(f.LstBx2->ItemIndex(), 1);
    f.UpBtn->Click();
    EXPECT_EQ(f.LstBx2->Items, (std::vector<WideString>{u"alpha", u"beta"}));
    EXPECT_EQ(f.LstBx2->ItemIndex(), 0);
    EXPECT_FALSE(f.UpBtn->Enabled());
    EXPECT_TRUE(f.DnBtn->Enabled());
  }));
  // OK: "Old" names a missing search; it and its item are selected and the dialog stays.
  driver.AddStep(PressButton("OK"));
  // Runs after the refused OK, so the dialog must still be open. Deleting "Old" leaves just "New",
  // whose searches both exist, and the next OK is accepted.
  driver.AddStep(ActOn<TBFRForm>([](TBFRForm& f) {
    EXPECT_EQ(f.LstBx->ItemIndex(), 1);
    EXPECT_EQ(f.LstBx2->ItemIndex(), 0);
    f.DelBtn->Click();
  }));
  driver.AddStep(PressButton("OK"));
  EXPECT_TRUE(ExecuteBFRForm());
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(messages, (std::vector<std::string>{"'|' not allowed.", "A Batch Find & Replace with this name already exists.",
                                                "No saved search named \"gone\"."}));
  // The searches are stored in the order they were moved to, not the order they were added in.
  EXPECT_EQ(BatchLines(), std::vector<WideString>{u"New|alpha|beta"});
}

// LibreOffice reads the stored text as the RTF it is: five paragraphs per search, and the
// styles that hold the formats.
TEST_F(SavedSearchesTest, StoredTextIsRtfThatLibreOfficeReads) {
  const std::string rtf = EncodeSavedSearches(ThreeSearches());
  // An array and not a pointer, because mkdtemp writes the final name over the X characters.
  char tmpl[] = "/tmp/zex-saved-searches-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  {
    // The inner block closes the stream, so the file is fully written before the converter opens
    // it.
    std::ofstream out(dir / "searches.rtf", std::ios::binary);
    out << rtf;
  }
  ASSERT_TRUE(ConvertWithLibreOffice("saved-searches", {(dir / "searches.rtf").string()}, "fodt", dir.string()));
  // Read into memory before the folder is removed on the next line.
  const std::string fodt = ReadWholeFile((dir / "searches.fodt").string());
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(fodt.empty());
  // Other element names can begin with the same letters, so a hit counts only if a blank, ">" or
  // "/" comes next.
  size_t paragraphs = 0;
  for (size_t at = fodt.find("<text:p"); at != std::string::npos; at = fodt.find("<text:p", at + 1))
    if (fodt.compare(at, 8, "<text:p ") == 0 || fodt.compare(at, 8, "<text:p>") == 0 || fodt.compare(at, 8, "<text:p/") == 0)
      ++paragraphs;
  // Three searches of five paragraphs make 15.
  EXPECT_GE(paragraphs, 15u);
  EXPECT_LE(paragraphs, 16u) << "the body's own last paragraph at most";
  EXPECT_NE(fodt.find("40100beta"), std::string::npos);
  // Style f1 is bold 14 pt; r1 centred.
  auto styleBody = [&](const std::string& name) {
    const size_t at = fodt.find("style:name=\"" + name + "\"");
    if (at == std::string::npos) return std::string();
    return fodt.substr(at, fodt.find("</style:style>", at) - at);
  };
  // f1 carries the first search's find format, whose size 28 is 14 pt, and r1 its replace format,
  // whose alignment 1 is centred.
  const std::string f1 = styleBody("f1"), r1 = styleBody("r1");
  EXPECT_NE(f1.find("fo:font-weight=\"bold\""), std::string::npos) << f1;
  EXPECT_NE(f1.find("fo:font-size=\"14pt\""), std::string::npos) << f1;
  EXPECT_NE(r1.find("fo:text-align=\"center\""), std::string::npos) << r1;
}

}  // namespace
