// The Find/Replace window by its components: what opening it puts into "Find what", tabs typed
// into the text boxes, the histories, the scope buttons, the format check boxes and their hints,
// the special-character menus and the messages for an empty "Find what".
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/AdvCombo.h"
#include "controls/CommandBar.h"
#include "document/CommandLinks.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MenuResources.h"
#include "panels/FindPattern.h"
#include "panels/FindWindow.h"
#include "panels/PanelHooks.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/KeyData.h"
#include "platform/ui/UiConsts.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"

namespace {

// The bit of EditOptions.Flags that makes opening the window take over the selection or the word
// at the caret.
constexpr uint32_t kFindWordAtCursor = 0x8;

// Gives each test a new window on known settings. The options, histories and search formats are
// global, so the fixture saves or resets them on both sides of a test; a setting that a new test
// changes must be covered here too, or it leaks into later tests.
class FindWindowTest : public ::testing::Test {
 protected:
  // The order matters: the settings are copied before they are changed, and the window is filled
  // only after they have their test values, so its controls start from a known state.
  void SetUp() override {
    CharClassesInit();
    InstallPanelHooks();
    links_ = ConfigLinks();
    general_ = GeneralOptions;
    edit_ = EditOptions.Flags;
    EditOptions.Flags &= ~0x200000u;  // the window is the search tool
    ConfigLinks().FindHistory.clear();
    ConfigLinks().ReplaceHistory.clear();
    ConfigLinks().FindTextFlags = 0;
    ConfigLinks().FindSize = 0;
    ResetSearchFormats();
    SearchWholeDocumentChosen() = false;
    // Message boxes are collected in messages and answered with OK, so no test waits for a user.
    // The lambda holds the fixture's address and must be removed before the fixture goes away.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return static_cast<int>(mrOk);
    });
    w = CreateFindReplaceForm();
    w->Page = 0;
    w->FillFromState();
    w->UpdateLayout(true);
  }
  // Runs while docs still owns its documents, because members are destroyed after TearDown. The
  // active documents are therefore popped before the objects they point to are deleted.
  void TearDown() override {
    w->Hide();
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetMessageDlgHook(nullptr);
    ConfigLinks() = links_;
    GeneralOptions = general_;
    EditOptions.Flags = edit_;
    ResetSearchFormats();
    SearchWholeDocumentChosen() = false;
    FreeFindReplaceForm();
  }
  // Builds a document and makes it the only active one. Earlier documents stay alive in docs until
  // the test ends, and the returned pointer stays valid when the vector grows, since only the
  // unique_ptr moves.
  TDoc* Doc(std::initializer_list<std::string_view> pars) {
    docs.push_back(BuildPars(pars, true));
    while (CommandTargetDepth() > 0) PopActiveDocument();
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  std::vector<std::unique_ptr<TDoc>> docs;
  std::vector<std::string> messages;
  // Not an owning pointer: the form is released by FreeFindReplaceForm in TearDown.
  TFindReplaceForm* w = nullptr;

 private:
  TConfigLinks links_;
  TGeneralOptions general_;
  uint32_t edit_ = 0;
};

TEST_F(FindWindowTest, OpeningTakesTheSelectionOrTheWordEscapedForWildcards) {
  EditOptions.Flags |= kFindWordAtCursor;
  struct Case {
    uint8_t Options;
    int32_t From, To;  // the selection; equal: the caret
    const char* Expected;
  };
  // In "x a*b word" the offsets 2 to 5 cover "a*b" and 6 to 10 cover "word"; a caret at 8 stands
  // inside "word". The star is escaped only in the row with foWildcards, because without it the
  // star is already an ordinary character.
  for (const Case c : {Case{foWildcards, 2, 5, "a\\*b"}, Case{0, 2, 5, "a*b"}, Case{0, 8, 8, "word"},
                       Case{foWildcards, 6, 10, "word"}}) {
    SCOPED_TRACE(c.Expected);
    TDoc* d = Doc({R"("x a*b word")"});
    ConfigLinks().FindTextFlags = c.Options;
    if (c.From == c.To)
      d->SetCaret(0, c.From, 0, -1);
    else
      d->SelectRange(0, c.From, 0, c.To, 0);
    ShowFindWindow(0);
    EXPECT_TRUE(FindWindowShown());
    EXPECT_EQ(WideToUtf8(w->FindCmbBx->Text()), c.Expected);
    // Hidden again so that the next case really opens the window, which is when the text is taken
    // over.
    w->Hide();
  }
  // Without the option the text stays what it was.
  EditOptions.Flags &= ~kFindWordAtCursor;
  w->FindCmbBx->SetText(u"kept");
  Doc({R"("other")"});
  // The argument selects the page, here the one with the replacement controls.
  ShowFindWindow(1);
  EXPECT_EQ(w->FindCmbBx->Text(), u"kept");
  EXPECT_EQ(w->Page, 1);
  EXPECT_TRUE(w->ReplaceCmbBx->Visible());
  EXPECT_TRUE(w->RplcAllBtn->Visible());
}

// Each tab becomes two characters, so the caret moves on by one for each tab before it. In
// "a\tb\tc" a caret at 5 has two tabs before it and ends at 7; in "a\tb" a caret at 1 stands
// before the tab and stays.
TEST_F(FindWindowTest, TabsBecomeCaretCodesWithTheCaretAfterThem) {
  struct Case {
    const char16_t* Text;
    int32_t Caret;
    const char16_t* Shown;
    int32_t CaretAfter;
  };
  for (const Case c : {Case{u"a\tb\tc", 5, u"a^tb^tc", 7}, Case{u"a\tb", 1, u"a^tb", 1}, Case{u"\t", 1, u"^t", 2},
                       Case{u"none", 2, u"none", 2}}) {
    // TabsAsCaretCodes changes the caret through its argument, so it gets a copy of the row's
    // value.
    int32_t caret = c.Caret;
    EXPECT_EQ(TabsAsCaretCodes(c.Text, caret), c.Shown);
    EXPECT_EQ(caret, c.CaretAfter);
  }
  // Pasted into either box: the box shows the codes and the caret stands after the last.
  w->Page = 1;
  w->UpdateLayout(true);
  for (TComboBox* box : {w->FindCmbBx, w->ReplaceCmbBx}) {
    TEdit* edit = box->EditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetText(u"[]");
    // The arguments are start and length, so this is a caret between the brackets. The five pasted
    // characters move it to 6 and the two tabs add one each, which gives the 8 expected below.
    edit->SetSel(1, 0);
    ClipboardSetText(u"x\ty\tz");
    edit->Perform(WM_KEYDOWN, 'V', KF_CTRLDOWN_BIT);
    EXPECT_EQ(box->Text(), u"[x^ty^tz]");
    EXPECT_EQ(edit->SelStart(), 8);
  }
}

// A new text goes to the top of the list and replaces an equal one. Without exact match "word"
// equals "Word", so a single entry remains, in the newest spelling. An empty text is not added.
TEST_F(FindWindowTest, HistoryKeepsCasesApartOnlyWithExactMatch) {
  struct Case {
    bool Exact;
    std::vector<WideString> Expected;
  };
  for (const Case& c : {Case{true, {u"word", u"Word", u"other"}}, Case{false, {u"word", u"other"}}}) {
    std::vector<WideString> h = {u"other"};
    AddToHistory(h, u"Word", c.Exact, 10);
    AddToHistory(h, u"word", c.Exact, 10);
    AddToHistory(h, u"", c.Exact, 10);
    EXPECT_EQ(h, c.Expected);
  }
  std::vector<WideString> h = {u"b", u"c", u"d"};
  // The limit applies after the insertion: a, b, c, d is cut to two, so the oldest entries go and
  // the new one stays.
  AddToHistory(h, u"a", true, 2);
  EXPECT_EQ(h, (std::vector<WideString>{u"a", u"b"})) << "cut to the length";
  // Through the window: each action puts its texts on top of the lists the box shows.
  Doc({R"("Word word")"});
  ConfigLinks().FindTextFlags = foExactMatch;
  w->FillFromState();
  for (const char16_t* text : {u"Word", u"word"}) {
    w->FindCmbBx->SetText(text);
    w->RunAction(0);
  }
  EXPECT_EQ(ConfigLinks().FindHistory, (std::vector<WideString>{u"word", u"Word"}));
  EXPECT_EQ(w->FindCmbBx->Items(), (std::vector<WideString>{u"word", u"Word"}));
}

// The buttons depend on whether the selection crosses a paragraph's end, not on its length:
// offsets 4 to 13 select "two three" inside one paragraph and do not show them.
TEST_F(FindWindowTest, AParagraphSpanningSelectionShowsTheScopeButtons) {
  ConfigLinks().FindSize = 1;
  w->FillFromState();
  TDoc* d = Doc({R"("one two three four")", R"("five six")"});
  struct Case {
    int32_t FromPar, From, ToPar, To;
    bool Radios;
  };
  for (const Case c : {Case{0, 0, 1, 4, true}, Case{0, 4, 0, 13, false}, Case{0, 0, 0, 0, false}}) {
    SCOPED_TRACE(c.To);
    if (c.FromPar == c.ToPar && c.From == c.To)
      d->SetCaret(0, 0, 0, -1);
    else
      d->SelectRange(c.FromPar, c.From, c.ToPar, c.To, 0);
    w->UpdateSearchScopeControls();
    EXPECT_EQ(w->SelRadBtn->Visible(), c.Radios);
    EXPECT_EQ(w->SearchScopeLbl2->Visible(), c.Radios);
    if (c.Radios) {
      EXPECT_TRUE(w->SelRadBtn->Checked());
      EXPECT_FALSE(w->WholeDocRadBtn->Checked());
    }
  }
  // The scope the search keeps to, and the document remainder after it.
  d->SearchScope = 1;
  d->SetCaret(0, 0, 0, -1);
  w->UpdateSearchScopeControls();
  EXPECT_TRUE(w->SelRadBtn->Visible());
  d->SearchScope = 2;
  w->UpdateSearchScopeControls();
  EXPECT_FALSE(w->SelRadBtn->Visible());
  EXPECT_EQ(w->SearchScopeLbl->Caption(), u"Searching document remainder");
}

TEST_F(FindWindowTest, UncheckingFormatForgetsTheCriteria) {
  ConfigLinks().FindSize = 1;
  w->Page = 1;
  w->FillFromState();
  w->UpdateLayout(true);
  w->Ready = true;
  ASSERT_TRUE(w->FindFmtChkBx->Visible());
  w->FindFmtChkBx->SetChecked(true);
  EXPECT_TRUE(w->FormatBtns[0][0]->Visible()) << "the bar shows under the checked box";
  // Both formats are filled directly, not through the window, so FindStateChanged is called before
  // the button's hint is read.
  FindFormat().Char.Bold = 1;
  ReplaceFormat().Style = u"Quote";
  FindStateChanged();
  EXPECT_EQ(WideToUtf8(w->FormatBtns[0][0]->Hint), "Search for bold");
  w->FindFmtChkBx->SetChecked(false);
  EXPECT_TRUE(FindFormat().IsEmpty());
  EXPECT_FALSE(w->FormatBtns[0][0]->Visible());
  EXPECT_FALSE(ReplaceFormat().IsEmpty()) << "the other field keeps its own";
  w->FindFmtChkBx->SetChecked(true);
  EXPECT_TRUE(FindFormat().IsEmpty()) << "checking again starts with none";
  // Less hides the options and forgets both.
  w->MoreLessBtn->Click();
  EXPECT_FALSE(w->More());
  EXPECT_FALSE(w->OptPanel->Visible());
  EXPECT_FALSE(w->RplcFmtChkBx->Checked());
  EXPECT_TRUE(ReplaceFormat().IsEmpty());
  EXPECT_EQ(w->MoreLessBtn->Caption(), u"More");
}

// SpecialCodesOfField returns indexes into CaretCodeTable. The menu follows the order of that
// table, so moving a code in one means moving it in the other.
TEST_F(FindWindowTest, EachFieldsMenuHoldsOnlyItsCodes) {
  auto letters = [](int field) {
    std::string s;
    for (int i : SpecialCodesOfField(field)) s += CaretCodeTable[i].Letter;
    return s;
  };
  EXPECT_EQ(letters(0), "plnmbtgfews~-+=^?#$UL");
  EXPECT_EQ(letters(1), "plnmts~-+=^&c");
  // The menu resource has one item per code in the table's order, then the symbol item.
  TPopupMenu menu(nullptr);
  LoadCustomMenu(&menu, "FINDCODES");
  ASSERT_EQ(menu.Items()->Count(), 25);
  EXPECT_EQ(menu.Items()->Items(0)->Caption, u"&Paragraph End Mark");
  EXPECT_EQ(menu.Items()->Items(21)->Caption, u"Find What Text");
  EXPECT_EQ(menu.Items()->Items(24)->Caption, u"Symbols && Characters...");
  // An item replaces the box's selection with its code.
  w->FindCmbBx->SetText(u"abc");
  w->FindCmbBx->EditControl()->SetSel(1, 1);
  // Field 0 and item 5. Counted from 0 in "plnmbt...", item 5 is "t", so the selected "b" gives
  // way to "^t".
  w->InsertSpecialItem(0, 5);
  EXPECT_EQ(w->FindCmbBx->Text(), u"a^tc");
}

// One format has something set for each kind, so each hint must pick out its own part: kind 0
// names italic and leaves out the language, which is also stored in Char but belongs to kind 3.
TEST_F(FindWindowTest, FormatHintsOfTheFourKinds) {
  TSearchFormat none;
  TSearchFormat set;
  set.Char.Italic = 1;
  set.Char.Language = 0x040C;
  set.Par.Set(TParFormat::Alignment, 1);
  set.Style = u"Quote";
  struct Case {
    int Kind;
    bool Replace;
    const char* Empty;
    const char* Set;
  };
  for (const Case& c : {
           Case{0, false, "No font format specified to search for", "Search for italic"},
           Case{0, true, "No font format specified to format found text with", "Format found text with italic"},
           Case{1, false, "No paragraph format specified to search for", "Search for centered alignment"},
           Case{1, true, "No paragraph format specified to format found text with",
                "Format found text with centered alignment"},
           Case{2, false, "No style specified to search for", "Search for \"Quote\" style"},
           Case{2, true, "No style specified to apply to found text", "Apply \"Quote\" style to found text"},
           Case{3, false, "No language specified to search for",
                "Search for text marked with the \"French (France)\" language"},
           Case{3, true, "No language specified to mark found text with",
                "Mark found text with the \"French (France)\" language"},
       }) {
    SCOPED_TRACE(c.Empty);
    EXPECT_EQ(WideToUtf8(FormatButtonHint(c.Kind, c.Replace, none)), c.Empty);
    EXPECT_EQ(WideToUtf8(FormatButtonHint(c.Kind, c.Replace, set)), c.Set);
  }
}

// The advice follows what the window offers at that moment: the Format box is mentioned only when
// the options are shown, and the buttons below it only when it is checked.
TEST_F(FindWindowTest, EmptyFindWhatSaysWhatIsMissing) {
  TDoc* d = Doc({R"("abc")"});
  w->FindCmbBx->SetText(WideString());
  struct Case {
    bool More, Checked;
    const char* Message;
  };
  for (const Case& c :
       {Case{false, false, "Please specify text to find."},
        Case{true, false,
             "Please either specify text to find, or check \"Format\" below the \"Find what\" box and specify a "
             "format pattern to search for."},
        Case{true, true,
             "Please either specify text to find, or use the buttons below the \"Find what\" box to specify a format "
             "pattern to search for."}}) {
    SCOPED_TRACE(c.Message);
    ConfigLinks().FindSize = c.More;
    w->FillFromState();
    w->FindFmtChkBx->SetChecked(c.Checked);
    messages.clear();
    w->RunAction(0);
    EXPECT_EQ(messages, std::vector<std::string>{c.Message});
    EXPECT_TRUE(ConfigLinks().FindHistory.empty()) << "nothing ran";
  }
  // A format pattern stands for the text.
  FindFormat().Char.Bold = 0;
  messages.clear();
  w->RunAction(0);
  EXPECT_TRUE(messages.empty());
  ASSERT_TRUE(d->HasSelection()) << "the not-bold text is found";
  const TTextRange found = *d->Selection->Ranges(0);
  EXPECT_EQ(found.Start.Pos.Offset, 0);
  // "abc" ends at offset 3; the looser check also accepts a match that runs on past the letters.
  EXPECT_GE(found.End.Pos.Offset, 3);
}

}  // namespace
