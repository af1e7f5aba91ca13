// The dialogs that ask for one key, answered by scripted input: the free-key list, and the key of
// a symbol with its refusals and the question before a key changes owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/FileCommands.h"
#include "commands/HotKeyDialogs.h"
#include "commands/HotKeys.h"
#include "foundation/Dialogs.h"
#include "platform/host/headless/Driver.h"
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

TEST_F(HotKeyDialogs, CancelGivesTheCommandKeysBack) {
  THotKeyManager& m = HotKeyManager();
  const THotKeyCode ctrlS = MakeHotKey(4, 'S');
  const TCommandId save = m.FindCommandOfHotKey(ctrlS);
  ASSERT_GT(save, 0);
  const std::vector<WideString> symbols = m.SymbolHotKeys;
  bool answer = false;
  FileCommandHost().ToolDialog = [&](const std::string& name) {
    EXPECT_EQ(name, "THotKeysForm");
    m.RemoveCommandHotKey(save, ctrlS);
    TComplexParam size;
    size.Number = 24;
    m.AddComplexCmdHotKey(1, size, MakeHotKey(4 | 1, VK_F12));
    m.SymbolHotKeys.push_back(u"Symbol\t65\t1234");
    return answer;
  };
  const std::vector<WideString> sizes = m.ComplexCmdHotKeys[1];
  ExecuteCommand(642);
  EXPECT_EQ(m.FindCommandOfHotKey(ctrlS), save);
  EXPECT_EQ(m.ComplexCmdHotKeys[1], sizes);
  EXPECT_EQ(m.SymbolHotKeys.size(), symbols.size() + 1);  // kept after Cancel
  answer = true;
  ExecuteCommand(642);
  EXPECT_LT(m.FindCommandOfHotKey(ctrlS), 0);
  EXPECT_EQ(m.ComplexCmdHotKeys[1].size(), sizes.size() + 1);
  FileCommandHost().ToolDialog = nullptr;
  m.ComplexCmdHotKeys[1] = sizes;
  m.SymbolHotKeys = symbols;
}

}  // namespace
