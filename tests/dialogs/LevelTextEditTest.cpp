// The level number text editor under scripted keys: placeholders edited as one item, the beeps at
// the ends and at the limit, paste stopping at a control character, scrolling with the caret,
// and the change callback.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/LevelTextEdit.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/headless/Driver.h"
#include "platform/sys/Clipboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/UiConsts.h"

namespace {

class LevelTextEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    edit = new TLevelTextEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 24);
    edit->OnChange = [this](TObject*) { ++changes; };
    form.SetBounds(0, 0, 200, 60);
    form.Show();
    edit->SetFocus();
    driver.Pump();
  }
  void TearDown() override { form.Hide(); }
  void Key(uint16_t vk, TShiftState shift = 0) {
    driver.PressKey(vk, shift);
    driver.Pump();
  }
  void Type(const std::u16string& text) {
    driver.TypeText(text);
    driver.Pump();
  }
  THeadlessDriver driver;
  TForm form{nullptr};
  TLevelTextEdit* edit = nullptr;
  int changes = 0;
};

TEST_F(LevelTextEdit, APlaceholderShowsItsNumberOnItsColourAndGoesWhole) {
  edit->OnPlaceholder = [](char16_t unit, WideString& text, TColor& color) {
    text = unit == 0 ? u"1" : u"a";
    color = LevelPlaceholderColor(unit);
  };
  edit->SetText(std::u16string{0, u'.'});
  ASSERT_EQ(edit->ItemCount(), 2);
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, edit->FontPixels, edit->FontBold);
  EXPECT_EQ(edit->ItemWidth(0), m.TextWidth(u"1"));
  // The digit on silver: the pixel under the first item, inside the edit.
  form.Invalidate();
  driver.Pump();
  TBitmap* picture = form.Buffer();
  ASSERT_NE(picture, nullptr);
  const int x = 10 + 3 + 1, y = 10 + 12;
  EXPECT_EQ(picture->GetPixel(x, y) & 0xFFFFFF, 0xC0C0C0u);
  // Backspace right after it removes the whole placeholder.
  Key(VK_RIGHT);
  EXPECT_EQ(changes, 0) << "a caret move is no edit";
  Key(VK_BACK);
  EXPECT_EQ(edit->Text(), u".");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edit->CaretPos(), 0);
}

TEST_F(LevelTextEdit, EndsAndTheLimitBeepAndChangeNothing) {
  edit->SetText(u"ab");
  struct Case {
    const char* What;
    int32_t Caret;
    uint16_t Vk;
  };
  for (const Case c : {Case{"Backspace at the start", 0, VK_BACK}, Case{"Delete at the end", 2, VK_DELETE}}) {
    SCOPED_TRACE(c.What);
    edit->SetCaretPos(c.Caret);
    const int32_t beeps = SystemSoundsAsked;
    Key(c.Vk);
    EXPECT_EQ(SystemSoundsAsked, beeps + 1);
    EXPECT_EQ(edit->Text(), u"ab");
    EXPECT_EQ(changes, 0);
  }
  // An empty text beeps both ways.
  edit->SetText(u"");
  const int32_t beeps = SystemSoundsAsked;
  Key(VK_BACK);
  Key(VK_DELETE);
  EXPECT_EQ(SystemSoundsAsked, beeps + 2);
  // The 256th item is refused with a beep.
  edit->SetText(std::u16string(254, u'x'));
  edit->SetCaretPos(254);
  Type(u"y");
  EXPECT_EQ(edit->ItemCount(), 255);
  const int32_t before = SystemSoundsAsked;
  Type(u"z");
  EXPECT_EQ(edit->ItemCount(), 255);
  EXPECT_EQ(SystemSoundsAsked, before + 1);
  EXPECT_EQ(edit->Text().back(), u'y');
}

TEST_F(LevelTextEdit, PasteStopsAtTheFirstControlCharacter) {
  edit->SetText(u"()");
  edit->SetCaretPos(1);
  ClipboardSetText(u"x\ty");
  Key('V', ssCtrl);
  EXPECT_EQ(edit->Text(), u"(x)");
  EXPECT_EQ(edit->CaretPos(), 2);
  EXPECT_EQ(changes, 1);
  ClipboardSetText(u"z");
  Key(VK_INSERT, ssShift);
  EXPECT_EQ(edit->Text(), u"(xz)");
  EXPECT_EQ(changes, 2);
}

TEST_F(LevelTextEdit, TheViewFollowsTheCaretAndAnEmptyTextShowsTheCaretAtThree) {
  edit->SetText(u"");
  EXPECT_EQ(edit->CaretX(), 3);
  EXPECT_EQ(Application().Caret().Owner, edit);
  EXPECT_EQ(Application().Caret().Pos.x, 3);
  edit->SetText(std::u16string(60, u'W'));
  EXPECT_EQ(edit->FirstVisible(), 0);
  const int32_t visible = edit->VisibleCount();
  ASSERT_LT(visible, 60);
  Key(VK_END);
  EXPECT_GT(edit->FirstVisible(), 0);
  EXPECT_LE(edit->CaretX(), edit->Width() - 3) << "the caret stays inside the edit";
  EXPECT_EQ(edit->FirstVisible() + edit->VisibleCount(), 60);
  Key(VK_HOME);
  EXPECT_EQ(edit->FirstVisible(), 0);
  EXPECT_EQ(edit->CaretX(), 3);
  // Moving right one step at a time past the edge scrolls by as little as needed.
  for (int i = 0; i <= visible; ++i) Key(VK_RIGHT);
  EXPECT_EQ(edit->CaretPos(), visible + 1);
  EXPECT_EQ(edit->FirstVisible(), 1);
  EXPECT_EQ(changes, 0);
}

}  // namespace
