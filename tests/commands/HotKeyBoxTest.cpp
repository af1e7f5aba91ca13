// The key box of the shortcut dialogs, driven by key presses: which keys it takes, chords, and
// the texts it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/HotKeys.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HotKeyBox.h"
#include "platform/ui/UiConsts.h"

namespace {

class HotKeyBox : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 100);
    box = new THotKey(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 200, 24);
    box->OnHotKeyChange = [this](TObject*) { ++changes; };
    form->Show();
    box->SetFocus();
  }
  void TearDown() override { delete form; }
  void Press(uint16_t vk, TShiftState shift = 0) {
    driver.PressKey(vk, shift);
    driver.Pump();
  }
  std::string Shown() const { return WideToUtf8(box->Text()); }
  THeadlessDriver driver;
  TForm* form = nullptr;
  THotKey* box = nullptr;
  int changes = 0;
};

TEST_F(HotKeyBox, TakesShortcutsAndLeavesTypingAlone) {
  EXPECT_EQ(Shown(), "(None)");
  struct Case {
    uint16_t vk;
    TShiftState shift;
    THotKeyCode want;  // 0: the box keeps what it had
  } cases[] = {
      {'A', ssShift, 0},                       // types a capital
      {'A', 0, 0},                             // types a letter
      {'A', ssCtrl, MakeHotKey(4, 'A')},       // Ctrl+A
      {VK_F4, 0, MakeHotKey(0, VK_F4)},        // F4
      {'A', ssAlt, MakeHotKey(2, 'A')},        // Alt+A
      {VK_SPACE, ssCtrl, MakeHotKey(4, ' ')},  // Ctrl+Space, though it is a space
      {VK_TAB, 0, MakeHotKey(0, VK_TAB)},      // Tab is the box's, not the dialog's
  };
  THotKeyCode last = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    Press(c.vk, c.shift);
    if (c.want) last = c.want;
    EXPECT_EQ(box->HotKey(), last);
    if (last) {
      EXPECT_EQ(box->Text(), HotKeyCodeText(last));
    }
  }
  EXPECT_TRUE(box->Focused());
  // Esc and the lock keys give no key.
  box->SetHotKey(MakeHotKey(0, VK_ESCAPE));
  EXPECT_EQ(box->HotKey(), 0u);
  EXPECT_EQ(Shown(), "(None)");
  EXPECT_GT(changes, 0);
}

TEST_F(HotKeyBox, ChordsWaitForTheSecondKey) {
  const THotKeyCode ctrlK = MakeHotKey(4, 'K');
  ASSERT_TRUE(HotKeyManager().IsChordPrefix(ctrlK));
  Press('K', ssCtrl);
  EXPECT_TRUE(box->Waiting());
  EXPECT_EQ(box->Text(), HotKeyCodeText(ctrlK) + u", ");
  Press('X');
  EXPECT_FALSE(box->Waiting());
  EXPECT_EQ(box->HotKey(), MakeHotKey(4, 'K', 'X'));
  EXPECT_EQ(box->Text(), HotKeyCodeText(MakeHotKey(4, 'K', 'X')));
  // Without chords a prefix clears the box.
  box->AllowChords = false;
  Press('K', ssCtrl);
  EXPECT_FALSE(box->Waiting());
  EXPECT_EQ(box->HotKey(), 0u);
  // Leaving the box while it waits drops the half chord.
  box->AllowChords = true;
  Press('K', ssCtrl);
  ASSERT_TRUE(box->Waiting());
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetFocus();
  driver.Pump();
  EXPECT_FALSE(box->Waiting());
  EXPECT_EQ(box->HotKey(), 0u);
  EXPECT_EQ(Shown(), "(None)");
}

TEST_F(HotKeyBox, ModifiersAloneShowWhileHeld) {
  driver.KeyDown(VK_CONTROL);
  driver.KeyDown(VK_SHIFT);
  driver.Pump();
  EXPECT_EQ(Shown(), "Ctrl+Shift+");
  EXPECT_EQ(box->HotKey(), 0u);
  driver.KeyUp(VK_SHIFT);
  driver.Pump();
  EXPECT_EQ(Shown(), "Ctrl+");
  driver.KeyUp(VK_CONTROL);
  driver.Pump();
  EXPECT_EQ(Shown(), "(None)");
}

}  // namespace
