// The handlers that pop-up menus and prompts hand over: going to a bookmark by its place in the
// list, the Format Brush's palette entry, the name checks of bookmarks and clips, and the Zozoz
// Eriz options panel.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FormatCommands.h"
#include "commands/ItemHandlers.h"
#include "commands/NameChecks.h"
#include "commands/ZozozErizOptions.h"
#include "controls/ValEdit.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/FormatBrush.h"
#include "document/ParFormat.h"
#include "document/StandIns.h"
#include "docwindow/ClipLib.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormBase.h"
#include "language/SpellcheckManager.h"
#include "panels/BookmarkPanels.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

namespace {

// Adds recorded message boxes and restored options to the scratch home. The base is set up first
// and torn down last, so everything here happens while the scratch home exists.
class ItemHandlers : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    // Bookmark names are judged by the word classes, which the program sets up at start.
    CharClassesInit();
    // Whole copies are taken because the tests flip single bits in these global options, and
    // TearDown writes the copies back.
    general_ = GeneralOptions;
    edit_ = EditOptions;
    FormatBrush() = TFormatBrush{};
    // Every message is answered with the current value of answer, so a test sets that member
    // before the call that asks.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    SetMessageDlgHook(nullptr);
    // The clip test installs a source that names its own scratch folder, which must not outlive
    // the test.
    SetClipCurrentFolderSource(nullptr);
    FormatBrush() = TFormatBrush{};
    GeneralOptions = general_;
    EditOptions = edit_;
    // Destroyed only after the stack has been emptied, since the stack holds bare pointers to it.
    doc.reset();
    ScratchHome::TearDown();
  }
  // Takes ownership and makes the document the command target. Call it once per test, or pop
  // first, because a second call destroys the document the stack still points to.
  TDoc& Use(std::unique_ptr<TDoc> d) {
    doc = std::move(d);
    PushActiveDocument(doc.get());
    return *doc;
  }
  std::unique_ptr<TDoc> doc;
  std::vector<std::string> messages;
  int answer = mrOk;

 private:
  TGeneralOptions general_;
  TEditOptions edit_;
};

// The index counts in the order the list is shown, by place or by name. Field marks take up no
// offset, so "zeta" starts at 4, after "one ", and "alpha" at 4 + 3 + 7 = 14. Sorted by name,
// alpha comes first and index 0 leads to 14.
TEST_F(ItemHandlers, GoToBookmarkByIndexFollowsTheListAsItIsSorted) {
  TDoc& d = Use(BuildPars({R"("one "{field< #0 kind 1 "zeta"}"two"{field> #0 kind 1}" three "{field< #1 kind 1 "alpha"}"four"{field> #1 kind 1})"},
                          true));
  struct {
    const char* name;
    bool byName;
    int32_t index;
    int32_t caret;  // -1: the caret stays
  } cases[] = {
      {"by place, first", false, 0, 4},
      {"by place, second", false, 1, 14},
      {"by name, first", true, 0, 14},
      {"by name, second", true, 1, 4},
      {"before the list", false, -1, -1},
      {"past the list", true, 2, -1},
  };
  for (const auto& c : cases) {
    // Bit 0x20000 switches the list to sorting by name; the other flags are left alone.
    GeneralOptions.Flags = c.byName ? GeneralOptions.Flags | 0x20000 : GeneralOptions.Flags & ~0x20000u;
    // Offset 1 belongs to neither bookmark, so finding the caret still there proves that an index
    // outside the list moved nothing.
    d.SetCaret(0, 1, 0, 0);
    GoToBookmarkByIndex(c.index);
    EXPECT_EQ(d.Caret.Pos.Offset == 1 ? -1 : d.Caret.Pos.Offset, c.caret) << c.name;
  }
}

// Either kind of attribute, character or paragraph, is enough to drop the entry. A brush that
// carries nothing keeps "Title".
TEST_F(ItemHandlers, TheBrushForgetsItsPaletteEntryOnlyWhenItCarriesAFormat) {
  struct {
    const char* name;
    bool bold, indent;
    std::u16string entry, left;
  } cases[] = {
      {"a font attribute", true, false, u"Title", u""},
      {"a paragraph attribute", false, true, u"Title", u""},
      {"nothing carried", false, false, u"Title", u"Title"},
      {"no entry", true, true, u"", u""},
  };
  for (const auto& c : cases) {
    // A fresh brush for every row, or the bold of the first would still be carried in the third.
    FormatBrush() = TFormatBrush{};
    FormatBrush().PaletteEntry = c.entry;
    if (c.bold) FormatBrush().CharFormat.Bold = 1;
    if (c.indent) FormatBrush().ParFormat.Set(TParFormat::LeftIndent, 720);
    ForgetBrushPaletteEntry();
    EXPECT_EQ(FormatBrush().PaletteEntry, c.left) << c.name;
  }
}

// A blank, reserved or malformed name is refused outright with one message, and case does not
// matter for a reserved name. A name already in use is a question instead, and the user's answer
// decides the result.
TEST_F(ItemHandlers, BookmarkNames) {
  Use(BuildPars({R"("one "{field< #0 kind 1 "Taken"}"two"{field> #0 kind 1})"}, true));
  struct {
    const char* name;
    std::u16string bookmark;
    int answer;
    bool accepted;
    std::vector<std::string> messages;
  } cases[] = {
      {"empty", u"", mrOk, false, {"This value cannot be blank."}},
      {"reserved in small letters", u"_picturebullets", mrOk, false,
       {"\"_picturebullets\" is a reserved bookmark name. Please choose another name."}},
      {"a leading digit", u"2nd", mrOk, false,
       {"A bookmark name can contain only letters, digits, and underscores, and cannot begin with a digit."}},
      {"a space", u"two words", mrOk, false,
       {"A bookmark name can contain only letters, digits, and underscores, and cannot begin with a digit."}},
      {"taken, answered No", u"Taken", mrNo, false, {"?"}},
      {"taken, answered Yes", u"Taken", mrYes, true, {"?"}},
      {"free", u"Fresh_1", mrOk, true, {}},
  };
  for (const auto& c : cases) {
    messages.clear();
    answer = c.answer;
    EXPECT_EQ(ValidateBookmarkName(c.bookmark), c.accepted) << c.name;
    // "?" stands for the question about the bookmark already there, whatever its wording.
    if (c.messages.size() == 1 && c.messages[0] == "?") {
      // Stops the test when no question came, because the next line reads the first message.
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_NE(messages[0].find("Taken"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(messages, c.messages) << c.name;
    }
  }
}

// A clip is a file in the current folder, so the checks cover length, characters and clashes with
// other clips. 128 characters pass and 129 do not. An empty name is refused without any message.
TEST_F(ItemHandlers, ClipNames) {
  const std::string folder = root + "clips/";
  SysForceDirectories(folder);
  // Two clips and one file with another extension: "other" clashes with Other.rtf despite its
  // case, but "Picture" is free because Picture.png is no clip.
  for (const char* name : {"Mine.rtf", "Other.rtf", "Picture.png"}) std::ofstream(folder + name) << "x";
  // The folder is captured by value, so the source does not depend on this function's local
  // variable.
  SetClipCurrentFolderSource([folder] { return Utf8ToWide(folder); });
  // The path of the clip being named, which lets "Mine" keep its own name without counting as a
  // duplicate.
  const WideString mine = Utf8ToWide(folder + "Mine.rtf");
  const std::string invalid = "The clip name contains invalid character: ";
  struct {
    const char* name;
    std::u16string clip;
    bool accepted;
    std::string message;
  } cases[] = {
      {"empty", u"", false, ""},
      {"128 characters", std::u16string(128, u'a'), true, ""},
      {"129 characters", std::u16string(129, u'a'), false, "The clip name is too long."},
      {"a slash", u"a/b", false, invalid + "\"/\""},
      {"a control character", u"a\tb", false, invalid + "\"\t\""},
      {"one dot", u".", false, invalid + "\".\""},
      {"two dots", u"..", false, invalid + "\".\""},
      {"another clip's name, other case", u"other", false,
       "A clip with same name (\"other.rtf\") is already present in the current clip folder. Please choose a different "
       "name."},
      {"its own name", u"Mine", true, ""},
      {"a name used with another extension", u"Picture", true, ""},
  };
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(ValidateClipName(c.clip, mine), c.accepted) << c.name;
    // A row with an empty text expects no message at all, not a blank one.
    EXPECT_EQ(messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.name;
  }
}

// The list editor's stand-in: a dialog with its list at the top and a button below it.
class ZozozErizPanel : public ItemHandlers {
 protected:
  void SetUp() override {
    ItemHandlers::SetUp();
    form = std::make_unique<TStdDlgForm>(nullptr);
    form->SetBounds(0, 0, 400, 260);
    list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(8, 8, 384, 150);
    button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(300, 200, 80, 24);
  }
  void TearDown() override {
    // The panel goes before the form whose controls it works with.
    panel.reset();
    form.reset();
    ItemHandlers::TearDown();
  }
  std::unique_ptr<TStdDlgForm> form;
  TListBox* list = nullptr;
  TButton* button = nullptr;
  std::unique_ptr<TZozozErizOptions> panel;
  // Handed to the panel by reference: ticking the collecting box changes this variable directly.
  bool collect = true;
};

// The panel makes room for itself: the form grows, and what lay below the given line moves down by
// the same amount. The list ends at 8 + 150 = 158, above the line at 160, and stays, while the
// button at 200 moves to 200 + grown.
TEST_F(ZozozErizPanel, ItGrowsTheEditorBelowItsListAndShowsTheSettings) {
  // Bit 12 of the edit flags is the enabling box and bit 14 the excluding one. They are set to
  // opposite values so that a mix-up would show.
  EditOptions.Flags |= 1u << 12;
  EditOptions.Flags &= ~(1u << 14);
  EditOptions.SuggAddedLength = 3;
  panel = BuildZozozErizOptions(*form, 160, collect);
  const int32_t grown = form->Height() - 260;
  EXPECT_GT(grown, 0);
  EXPECT_EQ(button->Top(), 200 + grown);
  EXPECT_EQ(list->Top(), 8);
  EXPECT_GE(panel->EnableBox->Top(), 160);
  // The last control must end above the moved button, or the two would overlap.
  EXPECT_LT(panel->LengthEdit->Top() + panel->LengthEdit->Height(), button->Top());
  EXPECT_TRUE(panel->EnableBox->Checked());
  EXPECT_TRUE(panel->CollectBox->Checked());
  EXPECT_FALSE(panel->ExcludeBox->Checked());
  EXPECT_EQ(panel->LengthEdit->Value(), 3);
  EXPECT_EQ(WideToUtf8(panel->EnableBox->Caption()), "E&nable Zozoz Eriz");
}

TEST_F(ZozozErizPanel, EnablingRules) {
  // With this bit already set, switching the box on asks nothing, so the rows below test the
  // enabling rules alone.
  GeneralOptions.SCFlags |= 0x80;
  panel = BuildZozozErizOptions(*form, 160, collect);
  // Collecting and the length depend on the main box only, while excluding needs the main box and
  // collecting together.
  struct {
    bool on, collecting;
    bool collectEnabled, excludeEnabled, lengthEnabled;
  } cases[] = {
      {true, true, true, true, true},
      {true, false, true, false, true},
      {false, true, false, false, false},
      {false, false, false, false, false},
  };
  for (const auto& c : cases) {
    panel->EnableBox->SetChecked(c.on);
    panel->CollectBox->SetChecked(c.collecting);
    EXPECT_EQ(collect, c.collecting);
    // Each box writes its setting at once; there is no separate step that applies the panel.
    EXPECT_EQ((EditOptions.Flags >> 12) & 1, c.on ? 1u : 0u);
    EXPECT_EQ(panel->CollectBox->Enabled(), c.collectEnabled) << c.on << c.collecting;
    EXPECT_EQ(panel->ExcludeBox->Enabled(), c.excludeEnabled) << c.on << c.collecting;
    EXPECT_EQ(panel->LengthEdit->Enabled(), c.lengthEnabled) << c.on << c.collecting;
  }
  panel->EnableBox->SetChecked(true);
  // Starts from a known unticked state, since the initial one comes from the options, and then
  // checks the bit in both directions.
  panel->ExcludeBox->SetChecked(false);
  EXPECT_EQ(EditOptions.Flags & (1u << 14), 0u);
  panel->ExcludeBox->SetChecked(true);
  EXPECT_NE(EditOptions.Flags & (1u << 14), 0u);
  panel->LengthEdit->SetText(u"7");
  EXPECT_EQ(EditOptions.SuggAddedLength, 7);
}

// The feature needs checking as you type, bit 0x80. If that is off, ticking the box asks first: No
// unticks the box and leaves both settings off, and Yes turns both on and resets the spell checker
// once.
TEST_F(ZozozErizPanel, SwitchingOnAsksForCheckingAsYouType) {
  struct {
    const char* name;
    int answer;
    bool on;
  } cases[] = {
      {"No", mrNo, false},
      {"Yes", mrYes, true},
  };
  for (const auto& c : cases) {
    GeneralOptions.SCFlags &= ~0x80u;
    EditOptions.Flags &= ~(1u << 12);
    panel = BuildZozozErizOptions(*form, 160, collect);
    // The counter belongs to a shared manager, so only its growth during this round is compared.
    const int32_t resets = SpellcheckManager().Resets;
    messages.clear();
    answer = c.answer;
    panel->EnableBox->SetChecked(true);
    EXPECT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(panel->EnableBox->Checked(), c.on) << c.name;
    EXPECT_EQ((EditOptions.Flags >> 12) & 1, c.on ? 1u : 0u) << c.name;
    EXPECT_EQ((GeneralOptions.SCFlags >> 7) & 1, c.on ? 1 : 0) << c.name;
    EXPECT_EQ(SpellcheckManager().Resets, resets + (c.on ? 1 : 0)) << c.name;
    // Building a panel enlarges its form, so the next round needs a new form of the original size.
    // The old panel is released before its form is replaced.
    panel.reset();
    form = std::make_unique<TStdDlgForm>(nullptr);
    form->SetBounds(0, 0, 400, 260);
  }
}

}  // namespace
