// The shortcut dialogs, answered by scripted input: the free-key list, the key of a symbol with its
// refusals and the question before a key changes owner, the list of assigned keys, and the Hot
// Keys dialog with its categories, assigning, removing, restoring and Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/HotKeyDialogs.h"
#include "commands/HotKeys.h"
#include "commands/StandIns.h"
#include "document/Managers.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/host/headless/Driver.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HotKeyBox.h"
#include "platform/ui/UiConsts.h"

namespace {

class HotKeyDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = HotKeyManager().Overrides;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answers.empty() ? mrOk : Next();
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    HotKeyManager().Overrides = saved_;
  }
  int Next() {
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  // A step that puts a key into the dialog's box and presses OK (Enter).
  static THeadlessDriver::TScriptStep EnterKey(THotKeyCode key) {
    return [key](THeadlessDriver& d, TWindow*) {
      auto* box = dynamic_cast<THotKey*>(d.FindControl("HotKey"));
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->Focused());
      box->SetHotKey(key);
      d.ClickButton("OK");
    };
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  std::vector<int> answers;

 private:
  std::string saved_;
};

TEST_F(HotKeyDialogs, ChooseHotKeyOffersTheFreeKeys) {
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, false);
  ASSERT_GE(free.size(), 2u);
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    auto* list = dynamic_cast<TListBox*>(d.FindControl("LstBx"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items.size(), free.size());
    EXPECT_EQ(list->ItemIndex(), 0);
    d.PressKey(VK_DOWN);
    d.PressKey(VK_RETURN);
  });
  THotKeyCode key = 0;
  EXPECT_TRUE(ChooseHotKey(key, false));
  EXPECT_EQ(key, free[1]);
  driver.AnswerWithKey(VK_ESCAPE);
  EXPECT_FALSE(ChooseHotKey(key, false));
  EXPECT_EQ(key, free[1]);
}

TEST_F(HotKeyDialogs, ASymbolKeyIsCheckedBeforeTheDialogCloses) {
  // A free key closes the dialog at once.
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, false);
  ASSERT_FALSE(free.empty());
  const THotKeyCode unowned = free[0];
  driver.AddStep(EnterKey(unowned));
  THotKeyCode key = 0;
  EXPECT_TRUE(ExecuteHotKeyForm(key, u"'Symbol' symbol #65", false));
  EXPECT_EQ(key, unowned);
  EXPECT_TRUE(messages.empty());

  // A reserved key is refused and the dialog stays; Esc then cancels it.
  const THotKeyCode left = MakeHotKey(0, VK_LEFT);
  ASSERT_TRUE(IsReservedHotKey(left));
  driver.AddStep(EnterKey(left));
  driver.AnswerWithKey(VK_ESCAPE);
  key = 0;
  EXPECT_FALSE(ExecuteHotKeyForm(key, u"'Symbol' symbol #65", false));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("is reserved"), std::string::npos);

  // A command's key: No keeps the dialog open, Yes takes the key from the command.
  const THotKeyCode ctrlS = MakeHotKey(4, 'S');
  const TCommandId save = HotKeyManager().FindCommandOfHotKey(ctrlS);
  ASSERT_GT(save, 0);
  messages.clear();
  answers = {mrNo, mrYes};
  driver.AddStep(EnterKey(ctrlS));
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("OK"); });
  EXPECT_TRUE(ExecuteHotKeyForm(key, u"'Symbol' symbol #65", false));
  EXPECT_EQ(key, ctrlS);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("already assigned"), std::string::npos);
  EXPECT_NE(messages[0].find("'Symbol' symbol #65"), std::string::npos);
  EXPECT_LT(HotKeyManager().FindCommandOfHotKey(ctrlS), 0);
}

TEST_F(HotKeyDialogs, TheAssignedListMarksTheUsersKeysAndSorts) {
  THotKeyManager& m = HotKeyManager();
  const THotKeyCode ctrlS = MakeHotKey(4, 'S');
  const TCommandId save = m.FindCommandOfHotKey(ctrlS);
  ASSERT_GT(save, 0);
  THotKeyList free;
  m.CollectFreeHotKeys(free, false);
  ASSERT_FALSE(free.empty());
  m.AddCommandHotKey(save, free[0]);
  const std::vector<WideString> complexSaved = m.ComplexCmdHotKeys[1];
  TComplexParam size;
  size.Number = 21;
  m.ComplexCmdHotKeys[1].push_back(u"not a number\t12");  // a damaged line is passed over
  m.AddComplexCmdHotKey(1, size, free.size() > 1 ? free[1] : free[0]);
  const std::vector<TAssignedHotKeyLine> lines = AssignedHotKeyLines();
  m.ComplexCmdHotKeys[1] = complexSaved;
  ASSERT_FALSE(lines.empty());
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i - 1].Text, lines[i].Text);
  auto find = [&](THotKeyCode key) -> const TAssignedHotKeyLine* {
    const WideString prefix = HotKeyCodeText(key) + u"\t";
    for (const TAssignedHotKeyLine& l : lines)
      if (l.Text.rfind(prefix, 0) == 0) return &l;
    return nullptr;
  };
  ASSERT_NE(find(ctrlS), nullptr);
  EXPECT_FALSE(find(ctrlS)->UserMade);
  ASSERT_NE(find(free[0]), nullptr);
  EXPECT_TRUE(find(free[0])->UserMade);
  if (free.size() > 1) {
    ASSERT_NE(find(free[1]), nullptr);
    EXPECT_NE(find(free[1])->Text.find(u"10.5"), WideString::npos);
  }
  const WideString text = AssignedHotKeysText(lines);
  EXPECT_NE(text.find(find(ctrlS)->Text + u"\r\n"), WideString::npos);
  // The dialog lists them; Close (Esc) ends it.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    auto* list = dynamic_cast<TListBox*>(d.FindControl("LstBx"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->Items.size(), lines.size() - 1);
    d.PressKey(VK_ESCAPE);
  });
  ShowAssignedHotKeys();
  EXPECT_EQ(driver.PendingSteps(), 0u);
}

// The Hot Keys dialog driven as a user drives it: categories and commands clicked, keys pressed
// into the box, buttons clicked; each step runs when the dialog waits for input.
class HotKeysDialog : public HotKeyDialogs {
 protected:
  void SetUp() override {
    HotKeyDialogs::SetUp();
    THotKeyManager& m = HotKeyManager();
    for (int i = 0; i < 4; ++i) complex_[i] = m.ComplexCmdHotKeys[i];
    symbols_ = m.SymbolHotKeys;
    sizes_ = GeneralOptions.FontSizes;
  }
  void TearDown() override {
    THotKeyManager& m = HotKeyManager();
    for (int i = 0; i < 4; ++i) m.ComplexCmdHotKeys[i] = complex_[i];
    m.SymbolHotKeys = symbols_;
    GeneralOptions.FontSizes = sizes_;
    HotKeyNeighbours().FormatPaletteKeys.clear();
    HotKeyDialogs::TearDown();
  }
  static TListBox* List(THeadlessDriver& d, const char* name) {
    auto* list = dynamic_cast<TListBox*>(d.FindControl(name));
    if (!list) throw std::runtime_error(std::string("no list ") + name);
    return list;
  }
  static THotKey* Box(THeadlessDriver& d) { return dynamic_cast<THotKey*>(d.FindControl("HotKey")); }
  static std::vector<std::string> Texts(TListBox* list) {
    std::vector<std::string> out;
    for (const WideString& s : list->Items) out.push_back(WideToUtf8(s));
    return out;
  }
  // Clicks the item with this text in a list; false when it has none.
  static bool Pick(TListBox* list, const WideString& text) {
    for (size_t i = 0; i < list->Items.size(); ++i)
      if (list->Items[i] == text) {
        list->SetFocus();
        list->SetItemIndex(static_cast<int>(i));
        list->Click();
        return true;
      }
    return false;
  }
  // A step that clicks a category and a command of it (by caption).
  static THeadlessDriver::TScriptStep Select(const char* category, TCommandId id) {
    return [category, id](THeadlessDriver& d, TWindow*) {
      ASSERT_TRUE(Pick(List(d, "CatLstBx"), Utf8ToWide(category))) << category;
      ASSERT_TRUE(Pick(List(d, "CmdLstBx"), GetCommandCaption(id, 2))) << id;
    };
  }
  // A step that presses a key (and a chord's second key) into the box.
  static THeadlessDriver::TScriptStep Press(uint16_t vk, TShiftState shift, uint16_t second = 0) {
    return [vk, shift, second](THeadlessDriver& d, TWindow*) {
      Box(d)->SetFocus();
      d.PressKey(vk, shift);
      if (second) d.PressKey(second);
    };
  }
  // Clicks a button and handles the click before the step goes on.
  static void ClickNow(THeadlessDriver& d, const char* button) {
    d.ClickButton(button);
    d.Pump();
  }
  THotKeyList CommandKeys(TCommandId id) { return HotKeyManager().GetCommandHotKeys(id); }

 private:
  std::vector<WideString> complex_[4], symbols_;
  std::vector<int32_t> sizes_;
};

constexpr TCommandId kSave = 180, kPrint = 280, kBold = 12120, kNextMisspelling = 845;
const THotKeyCode kCtrlS = MakeHotKey(4, 'S'), kF2 = MakeHotKey(0, VK_F2), kCtrlP = MakeHotKey(4, 'P');

TEST_F(HotKeysDialog, ListsTheCategoriesAndWhatEachHolds) {
  GeneralOptions.FontSizes = {16, 21, 24};
  const std::vector<uint32_t> palette = ColorPalette;
  ColorPalette = {kAutomaticColor, 0x0000FF, 0x00FF00};
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    const std::vector<std::string> cats = Texts(List(d, "CatLstBx"));
    // 28 command categories (the custom ones left out), "All Commands", the four value kinds.
    ASSERT_EQ(cats.size(), 33u);
    EXPECT_EQ(cats[0], "File");
    EXPECT_EQ(cats[7], "Hyperlink History");  // the line break of the name is a blank
    EXPECT_EQ(cats[27], "Help");
    EXPECT_EQ(std::vector<std::string>(cats.begin() + 28, cats.end()),
              (std::vector<std::string>{"All Commands", "Fonts", "Font Sizes", "Font Colors", "Highlight Colors"}));
    // Opened on File: its first command selected with its keys.
    TListBox* commands = List(d, "CmdLstBx");
    EXPECT_EQ(commands->ItemIndex(), 0);
    EXPECT_EQ(commands->Items[0], GetCommandCaption(CommandCategory(0)[0], 2));
    EXPECT_EQ(Box(d)->Text(), u"");  // no "(None)" in this box
    EXPECT_FALSE(d.FindButton("Assign")->Enabled());
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->Width(), 505);
    // "All Commands" is sorted by caption and holds no id of 200000 and above.
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"All Commands"));
    const std::vector<std::string> all = Texts(commands);
    EXPECT_GT(all.size(), 300u);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(std::count(all.begin(), all.end(), WideToUtf8(GetCommandCaption(212100, 2))), 0);
    // Sizes in points from half-points; colours start with the automatic one.
    // An item wider than the list shows whole as its hint, a short one none.
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Font"));
    auto hintOver = [&](const WideString& text) {
      for (size_t i = 0; i < commands->Items.size(); ++i)
        if (commands->Items[i] == text) {
          const TRect r = commands->ItemRect(static_cast<int>(i));
          d.MouseMove(commands, commands->Width() / 2, (r.top + r.bottom) / 2);
          d.Pump();
          return WideToUtf8(commands->Hint);
        }
      return std::string("(not shown)");
    };
    size_t longest = 0;
    for (size_t i = 0; i < commands->Items.size() && static_cast<int>(i) < commands->VisibleItemCount(); ++i)
      if (commands->Items[i].size() > commands->Items[longest].size()) longest = i;
    const WideString wide = commands->Items[longest];
    ASSERT_GT(wide.size(), 30u);
    EXPECT_EQ(hintOver(wide), WideToUtf8(wide));
    EXPECT_EQ(hintOver(GetCommandCaption(kBold, 2)), "");
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Font Sizes"));
    EXPECT_EQ(Texts(commands), (std::vector<std::string>{"8 pt", "10.5 pt", "12 pt"}));
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Font Colors"));
    EXPECT_EQ(Texts(commands)[0], "Auto");
    EXPECT_EQ(Texts(commands), (std::vector<std::string>{"Auto", WideToUtf8(GetColorName(0x0000FF)), WideToUtf8(GetColorName(0x00FF00))}));
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Highlight Colors"));
    EXPECT_EQ(Texts(commands)[0], "(None)");
    // A category without items leaves nothing selected and the key controls disabled.
    GeneralOptions.FontSizes.clear();
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Font Sizes"));
    EXPECT_EQ(commands->ItemIndex(), -1);
    EXPECT_FALSE(commands->Enabled());
    EXPECT_EQ(Texts(List(d, "AssignedLstBx")), std::vector<std::string>{"(None)"});
    for (const char* name : {"HotKey", "AssignedLstBx"}) EXPECT_FALSE(d.FindControl(name)->Enabled()) << name;
    for (const char* name : {"Remove", "...", "Restore Original Hot Keys"}) EXPECT_FALSE(d.FindButton(name)->Enabled()) << name;
    ClickNow(d, "Cancel");
  });
  ExecuteCommand(642);
  ColorPalette = palette;
  EXPECT_EQ(driver.PendingSteps(), 0u);
}

// What a list of the dialogs draws, item by item: the text calls of one paint of it.
std::vector<TCanvasCall> TextsPainted(TWindow* dialog, TListBox* list) {
  TCanvasRecorder recorder;
  TCanvas& canvas = dialog->Buffer()->Canvas();
  canvas.SetRecorder(&recorder);
  list->Invalidate();
  dialog->Update();
  canvas.SetRecorder(nullptr);
  std::vector<TCanvasCall> texts;
  for (const TCanvasCall* c : recorder.Of(ccText)) texts.push_back(*c);
  return texts;
}

TEST_F(HotKeysDialog, FontsInTheirOwnFaceAndTheUsersKeysInBold) {
  THotKeyManager& m = HotKeyManager();
  THotKeyList free;
  m.CollectFreeHotKeys(free, false);
  ASSERT_FALSE(free.empty());
  m.AddCommandHotKey(kBold, free[0]);
  driver.AddStep([&](THeadlessDriver& d, TWindow* dialog) {
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Fonts"));
    TListBox* fonts = List(d, "CmdLstBx");
    ASSERT_FALSE(fonts->Items.empty()) << "no fonts installed";
    int drawn = 0;
    for (const TCanvasCall& c : TextsPainted(dialog, fonts))
      if (std::find(fonts->Items.begin(), fonts->Items.end(), c.Text) != fonts->Items.end()) {
        EXPECT_EQ(c.Font.FaceName, c.Text);
        ++drawn;
      }
    EXPECT_GT(drawn, 0);
    ClickNow(d, "Show All Assigned Hot Keys...");
  });
  // The assigned keys: the user's in bold, the key and the name in two columns.
  driver.AddStep([&](THeadlessDriver& d, TWindow* dialog) {
    TListBox* list = List(d, "LstBx");
    const WideString own = HotKeyCodeText(free[0]), builtIn = HotKeyCodeText(kCtrlS);
    for (size_t i = 0; i < list->Items.size(); ++i)
      if (list->Items[i].rfind(own + u"\t", 0) == 0 || list->Items[i].rfind(builtIn + u"\t", 0) == 0)
        list->SetItemIndex(static_cast<int>(i));
    std::map<WideString, const TCanvasCall*> byText;
    const std::vector<TCanvasCall> texts = TextsPainted(dialog, list);
    for (const TCanvasCall& c : texts) byText[c.Text] = &c;
    int keysSeen = 0;
    for (const auto& [text, weight] : {std::pair{own, 700}, std::pair{builtIn, 400}}) {
      auto it = byText.find(text);
      if (it == byText.end()) continue;  // not in view
      ++keysSeen;
      EXPECT_EQ(it->second->Font.Weight, weight) << WideToUtf8(text);
    }
    EXPECT_GT(keysSeen, 0);
    // The names stand in one column, right of every key.
    int nameColumn = -1;
    for (const TCanvasCall& c : texts)
      if (c.Text == GetCommandCaption(kBold, 2) || c.Text == GetCommandCaption(kSave, 2)) {
        if (nameColumn < 0) nameColumn = c.X;
        EXPECT_EQ(c.X, nameColumn);
      }
    d.PressKey(VK_ESCAPE);
  });
  driver.AddStep([](THeadlessDriver& d, TWindow*) { ClickNow(d, "Cancel"); });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
}

TEST_F(HotKeysDialog, TakingCtrlSForPrintAndRestoringSave) {
  answers = {mrYes};
  driver.AddStep(Select("File", kPrint));
  driver.AddStep(Press('S', ssCtrl));
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(Box(d)->HotKey(), kCtrlS);
    EXPECT_TRUE(d.FindButton("Assign")->Enabled());
    ClickNow(d, "Assign");
    // Asked, naming the owner; Yes moved the key.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The \"Ctrl+S\" hot key is already assigned to the \"Save document\" command.\r"
                           "Would you like to reassign this hot key to the \"" +
                               WideToUtf8(GetCommandCaption(kPrint, 2)) + "\" command?");
    EXPECT_EQ(CommandKeys(kSave), THotKeyList{kF2});
    EXPECT_EQ(CommandKeys(kPrint), (THotKeyList{kCtrlP, kCtrlS}));
    EXPECT_EQ(Texts(List(d, "AssignedLstBx")), (std::vector<std::string>{"Ctrl+P", "Ctrl+S"}));
    EXPECT_TRUE(Box(d)->Focused());
    EXPECT_FALSE(d.FindButton("Assign")->Enabled());  // the box was cleared
  });
  driver.AddStep(Select("File", kSave));
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(Texts(List(d, "AssignedLstBx")), std::vector<std::string>{"F2"});
    EXPECT_EQ(Texts(List(d, "OriginalLstBx")), (std::vector<std::string>{"Ctrl+S", "F2"}));
    ASSERT_TRUE(d.FindButton("Restore Original Hot Keys")->Enabled());
    ClickNow(d, "Restore Original Hot Keys");
    EXPECT_EQ(CommandKeys(kSave), (THotKeyList{kCtrlS, kF2}));
    EXPECT_EQ(CommandKeys(kPrint), THotKeyList{kCtrlP});
    EXPECT_FALSE(d.FindButton("Restore Original Hot Keys")->Enabled());
    // Remove takes the selected line's key.
    List(d, "AssignedLstBx")->SetItemIndex(1);
    ClickNow(d, "Remove");
    EXPECT_EQ(CommandKeys(kSave), THotKeyList{kCtrlS});
    ClickNow(d, "OK");
  });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(CommandKeys(kSave), THotKeyList{kCtrlS});  // OK keeps the change
  HotKeyManager().DeleteOverride(kSave);
}

TEST_F(HotKeysDialog, RefusedKeys) {
  const THotKeyCode ctrlKX = MakeHotKey(4, 'K', 'X');
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, false);
  ASSERT_FALSE(free.empty());
  driver.AddStep(Select("All Commands", kNextMisspelling));
  driver.AddStep(Press('K', ssCtrl, 'X'));
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(Box(d)->HotKey(), ctrlKX);
    EXPECT_EQ(Box(d)->Text(), u"Ctrl+K, X");
    ClickNow(d, "Assign");
    // The global command takes no chord: the message lists the three prefixes.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"Show next misspelling\" command cannot be associated"), std::string::npos);
    EXPECT_NE(messages[0].find(":\r\rCtrl+K\rCtrl+Shift+K\rAlt+Shift+K"), std::string::npos) << messages[0];
    EXPECT_TRUE(CommandKeys(kNextMisspelling).empty());
    EXPECT_TRUE(Box(d)->Focused());
    // A key of one stroke is taken.
    Box(d)->SetHotKey(free[0]);
    ClickNow(d, "Assign");
    EXPECT_EQ(CommandKeys(kNextMisspelling), THotKeyList{free[0]});
    // A reserved key is refused.
    messages.clear();
    Box(d)->SetHotKey(MakeHotKey(4, VK_F4));
    ASSERT_TRUE(IsReservedHotKey(Box(d)->HotKey()));
    ClickNow(d, "Assign");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The \"Ctrl+F4\" hot key is reserved. Please choose another hot key.");
    EXPECT_EQ(CommandKeys(kNextMisspelling), THotKeyList{free[0]});
    ClickNow(d, "Cancel");
  });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_TRUE(CommandKeys(kNextMisspelling).empty());  // Cancel took it back
}

TEST_F(HotKeysDialog, TheDotsButtonPutsAFreeKeyIntoTheBox) {
  THotKeyList free;
  HotKeyManager().CollectFreeHotKeys(free, true);
  ASSERT_GE(free.size(), 2u);
  driver.AddStep(Select("Font", kBold));
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("..."); });
  // The list of free keys, chords among them: the second one chosen.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(List(d, "LstBx")->Items.size(), free.size());
    d.PressKey(VK_DOWN);
    d.PressKey(VK_RETURN);
  });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(Box(d)->HotKey(), free[1]);
    EXPECT_TRUE(d.FindButton("Assign")->Enabled());
    ClickNow(d, "Cancel");
  });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(messages.size(), 0u);  // Cancel asks nothing
}

TEST_F(HotKeysDialog, AFontSizeKeyIsALineOfItsList) {
  GeneralOptions.FontSizes = {21};
  const THotKeyCode key = MakeHotKey(4 | 1, VK_F11);
  ASSERT_LT(HotKeyManager().FindCommandOfHotKey(key), 0);
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    ASSERT_TRUE(Pick(List(d, "CatLstBx"), u"Font Sizes"));
    EXPECT_EQ(List(d, "CmdLstBx")->Items, std::vector<WideString>{u"10.5 pt"});
    EXPECT_TRUE(List(d, "OriginalLstBx")->Items.empty());
    Box(d)->SetHotKey(key);
    ClickNow(d, "Assign");
    EXPECT_EQ(HotKeyManager().ComplexCmdHotKeys[1].back(), u"21\t" + Utf8ToWide(std::to_string(key)));
    EXPECT_EQ(Texts(List(d, "AssignedLstBx")), std::vector<std::string>{WideToUtf8(HotKeyCodeText(key))});
    EXPECT_TRUE(d.FindButton("Restore Original Hot Keys")->Enabled());
    // A second key replaces the first: a value has one key.
    const size_t lines = HotKeyManager().ComplexCmdHotKeys[1].size();
    Box(d)->SetHotKey(MakeHotKey(4 | 1, VK_F10));
    ClickNow(d, "Assign");
    EXPECT_EQ(HotKeyManager().ComplexCmdHotKeys[1].size(), lines);
    ClickNow(d, "Remove");
    EXPECT_EQ(HotKeyManager().ComplexCmdHotKeys[1].size(), lines - 1);
    ClickNow(d, "OK");
  });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
}

// A key taken from each kind of owner after Yes, and what Cancel gives back: the commands' and
// the value lists' keys, not a symbol's or a Format Palette entry's.
TEST_F(HotKeysDialog, KeysTakenFromTheirOwnersAndCancel) {
  THotKeyManager& m = HotKeyManager();
  THotKeyList free;
  m.CollectFreeHotKeys(free, false);
  ASSERT_GE(free.size(), 4u);
  struct Owner {
    const char* what;
    std::function<void(THotKeyCode)> give;
    std::string named;
    std::function<bool(THotKeyCode)> has;
    bool backAfterCancel;
  } owners[] = {
      {"a command", [&](THotKeyCode k) { m.AddCommandHotKey(kPrint, k); }, "\"Print",
       [&](THotKeyCode k) { return m.FindCommandOfHotKey(k) == kPrint; }, true},
      {"a font", [&](THotKeyCode k) { m.AddComplexCmdHotKey(0, {u"Serif", 0}, k); }, "(Serif)",
       [&](THotKeyCode k) {
         int32_t kind = 0;
         TComplexParam p;
         return m.FindComplexCmdHotKey(k, kind, p) >= 0;
       },
       true},
      {"a palette entry",
       [&](THotKeyCode k) { HotKeyNeighbours().FormatPaletteKeys = {{u"Default", 0}, {u"Heading look", k}}; },
       "\"Format Palette item (Heading look)\"", [&](THotKeyCode k) { return HotKeyNeighbours().FormatPaletteKeys[1].Key == k; },
       false},
      {"a symbol", [&](THotKeyCode k) { m.SymbolHotKeys.push_back(u"Symbol\t65\t" + Utf8ToWide(std::to_string(k))); },
       "\"'Symbol' symbol #65\"", [&](THotKeyCode k) {
         int32_t ch = 0;
         WideString font;
         return m.FindSymbolByHotKey(k, ch, font) >= 0;
       },
       false},
  };
  for (size_t i = 0; i < std::size(owners); ++i) {
    const Owner& o = owners[i];
    SCOPED_TRACE(o.what);
    const THotKeyCode key = free[i];
    o.give(key);
    ASSERT_TRUE(o.has(key));
    messages.clear();
    answers = {mrNo, mrYes};
    driver.AddStep(Select("Font", kBold));
    driver.AddStep([&](THeadlessDriver& d, TWindow*) {
      Box(d)->SetHotKey(key);
      ClickNow(d, "Assign");  // No: nothing moves
      EXPECT_TRUE(o.has(key));
      EXPECT_EQ(CommandKeys(kBold).size(), 1u);
      ClickNow(d, "Assign");  // Yes
      EXPECT_FALSE(o.has(key));
      EXPECT_EQ(m.FindCommandOfHotKey(key), kBold);
      ClickNow(d, "Cancel");
    });
    ExecuteCommand(642);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find(o.named), std::string::npos) << messages[0];
    EXPECT_EQ(m.FindCommandOfHotKey(key) == kBold, false);
    EXPECT_EQ(o.has(key), o.backAfterCancel);
    m.DeleteOverride(kPrint);
  }
  // The assigned list names the palette entry and the symbol as the user's keys.
  HotKeyNeighbours().FormatPaletteKeys[1].Key = free[2];
  bool palette = false;
  for (const TAssignedHotKeyLine& l : AssignedHotKeyLines())
    if (l.Text == HotKeyCodeText(free[2]) + u"\tFormat Palette item (Heading look)") palette = l.UserMade;
  EXPECT_TRUE(palette);
}

TEST_F(HotKeysDialog, OkWithAKeyWaitingInTheBoxAsks) {
  THotKeyManager& m = HotKeyManager();
  THotKeyList free;
  m.CollectFreeHotKeys(free, false);
  ASSERT_FALSE(free.empty());
  answers = {mrNo, mrYes};
  driver.AddStep(Select("Font", kBold));
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    Box(d)->SetHotKey(free[0]);
    ClickNow(d, "OK");  // No: the dialog stays
  });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Are you sure that you want to close this dialog without assigning the \"" +
                               WideToUtf8(HotKeyCodeText(free[0])) + "\" hot key to the \"Bold\" command?");
    ClickNow(d, "OK");  // Yes: closed, the key not assigned
  });
  ExecuteCommand(642);
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_LT(m.FindCommandOfHotKey(free[0]), 0);
}

TEST_F(HotKeysDialog, RestoreAllKeepsSymbolAndPaletteKeys) {
  THotKeyManager& m = HotKeyManager();
  m.RemoveCommandHotKey(kSave, kCtrlS);
  m.AddComplexCmdHotKey(1, {u"", 24}, MakeHotKey(5, VK_F12));
  m.SymbolHotKeys.push_back(u"Symbol\t66\t" + Utf8ToWide(std::to_string(MakeHotKey(5, VK_F11))));
  HotKeyNeighbours().FormatPaletteKeys = {{u"Default", 0}, {u"Quote", MakeHotKey(5, VK_F10)}};
  const std::vector<WideString> symbols = m.SymbolHotKeys;
  answers = {mrNo, mrYes};
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    ClickNow(d, "Restore All...");
    EXPECT_EQ(CommandKeys(kSave), THotKeyList{kF2});
    ClickNow(d, "Restore All...");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "Do you want to restore the original hot keys of Quorvale?");
    EXPECT_EQ(Texts(List(d, "AssignedLstBx")).front(), "Ctrl+N");  // File's first command shows its key
    ClickNow(d, "OK");
  });
  ExecuteCommand(642);
  EXPECT_EQ(m.Overrides, std::string(4, '\0'));
  EXPECT_EQ(CommandKeys(kSave), (THotKeyList{kCtrlS, kF2}));
  for (const auto& lines : m.ComplexCmdHotKeys) EXPECT_TRUE(lines.empty());
  EXPECT_EQ(m.SymbolHotKeys, symbols);
  EXPECT_EQ(HotKeyNeighbours().FormatPaletteKeys[1].Key, MakeHotKey(5, VK_F10));
}

}  // namespace
