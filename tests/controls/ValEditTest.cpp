// Number edits: formatting and reading back under two decimal separators, the value's events,
// validation messages, up-down steps and the 32-bit scroll bar.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "controls/ValEdit.h"
#include "foundation/Dialogs.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace {

class ValEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetBounds(100, 100, 400, 300);
    form.Show();
  }
  void TearDown() override {
    SetDecimalSeparatorForTest(0);
    SetMessageDlgHook(nullptr);
  }
  // A loaded edit (tracking its text) with two decimal digits and the tail " pt".
  template <class T = TValEdit>
  T* PointEdit() {
    auto* e = new T(&form);
    e->SetTailString(u" pt");
    e->Min = -100000;
    e->Max = 100000;
    e->Loaded();
    return e;
  }
  THeadlessDriver driver;
  TForm form{nullptr};
};

// The decimal separator as written in the tables below.
WideString WithSeparator(const char* text, char16_t separator) {
  WideString s = Utf8ToWide(text);
  for (char16_t& c : s)
    if (c == u'#') c = separator;
  return s;
}

TEST_F(ValEditTest, FormatsAndReadsNumbersUnderEitherSeparator) {
  struct Shown {
    int32_t value;
    const char* text;
  };
  const Shown shown[] = {{1250, "12#5 pt"}, {100, "1 pt"}, {5, "0#05 pt"}, {-1250, "-12#5 pt"}, {0, "0 pt"}};
  struct Read {
    const char* text;
    bool valid;
    int32_t value;
  };
  const Read read[] = {
      {"12,5", true, 1250},     {"12.567", true, 1256},  {".5", true, 50},         {"-.5", true, -50},
      {"12pt", true, 1200},     {"12 pt", true, 1200},   {"12 PT", false, 0},      {"12#5 pt", true, 1250},
      {"99999999999", false, 0}, {"pt", false, 0},       {"1x", false, 0},         {"-0#05", true, -5},
  };
  for (char16_t separator : {u'.', u'\u066B'}) {
    SetDecimalSeparatorForTest(separator);
    TValEdit* e = PointEdit();
    for (const Shown& s : shown)
      EXPECT_EQ(e->FormatValue(s.value), WithSeparator(s.text, separator)) << s.value << " " << int(separator);
    for (const Read& r : read) {
      int32_t v = -1;
      WideString text = WithSeparator(r.text, separator);
      EXPECT_EQ(e->ParseText(text, v), r.valid) << r.text << " " << int(separator);
      if (r.valid) {
        EXPECT_EQ(v, r.value) << r.text << " " << int(separator);
      }
    }
  }
}

TEST_F(ValEditTest, RomanLetterSymbolAndTwoDigitKindsGoBothWays) {
  struct Case {
    int32_t kind;
    int32_t value;
    const char16_t* text;
  };
  const Case cases[] = {{vkUpperRoman, 14, u"XIV"}, {vkLowerRoman, 14, u"xiv"}, {vkUpperLetter, 3, u"C"},
                        {vkUpperLetter, 27, u"AA"}, {vkLowerLetter, 28, u"bb"}, {vkSymbol, 5, u"**"},
                        {vkSymbol, 2, u"\u2020"},   {vkTwoDigits, 5, u"05"},    {vkTwoDigits, 123, u"123"}};
  auto* e = new TValEdit(&form);
  e->SetSepDigits(0);  // as the dialogs that use these kinds have it
  for (const Case& c : cases) {
    e->SetKind(c.kind);
    EXPECT_EQ(e->FormatValue(c.value), c.text) << c.kind << " " << c.value;
    int32_t v = 0;
    EXPECT_TRUE(e->ParseText(c.text, v)) << c.kind;
    EXPECT_EQ(v, c.value) << c.kind;
  }
  // Texts that are none of these.
  const std::pair<int32_t, const char16_t*> invalid[] = {
      {vkUpperLetter, u"AB"}, {vkUpperLetter, u"1"}, {vkSymbol, u"*\u2020"}, {vkUpperRoman, u"Q"}, {vkUpperRoman, u""}};
  for (const auto& [kind, text] : invalid) {
    e->SetKind(kind);
    int32_t v = 0;
    EXPECT_FALSE(e->ParseText(text, v)) << kind << " " << WideToUtf8(text);
  }
  // Lower-case Roman numerals are read in any case.
  e->SetKind(vkLowerRoman);
  int32_t v = 0;
  EXPECT_TRUE(e->ParseText(u"XiV", v));
  EXPECT_EQ(v, 14);
}

TEST_F(ValEditTest, ValueFollowsTheTextAndSetValueStaysIdleWhenTheTextAgrees) {
  SetDecimalSeparatorForTest(u'.');
  TValEdit* e = PointEdit();
  int changes = 0;
  e->OnValChange = [&](TObject*) { ++changes; };
  e->SetValue(1250);
  EXPECT_EQ(e->Text(), u"12.5 pt");
  EXPECT_EQ(changes, 1);
  // A text that already reads as the value is kept as typed, with no event.
  e->SetText(u"12,50");
  changes = 0;
  e->SetValue(1250);
  EXPECT_EQ(e->Text(), u"12,50");
  EXPECT_EQ(changes, 0);
  // Every change while tracking reports, valid or not; an invalid text keeps the value.
  e->SetFocus();
  e->SetSel(0, 100);
  driver.TypeText(u"7x");
  driver.Pump();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(e->Value(), 700);
  EXPECT_FALSE(e->IsValueValid());
  int32_t v = 0;
  EXPECT_FALSE(e->GetValidValue(v));
  // Outside the range with the check on: ignored; with it off: kept and shown.
  e->SetValue(200000);
  EXPECT_EQ(e->Value(), 700);
  e->RangeCheck = false;
  e->SetValue(200000);
  EXPECT_EQ(e->Value(), 200000);
  EXPECT_EQ(e->Text(), u"2000 pt");
  EXPECT_TRUE(e->IsValueValid());
  // Undefined shows nothing until a value comes.
  e->SetUndefined(true);
  EXPECT_EQ(e->Text(), u"");
  e->SetUndefined(false);
  EXPECT_EQ(e->Text(), u"2000 pt");
}

TEST_F(ValEditTest, ValidateNamesTheRangeInTheEditsOwnFormAndFocusesIt) {
  SetDecimalSeparatorForTest(u'.');
  std::vector<std::string> shown;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    shown.push_back(text);
    return 1;
  });
  TValEdit* e = PointEdit();
  auto* other = new TEdit(&form);
  e->Min = 100;
  e->Max = 5000;
  e->SetValue(1000);
  other->SetFocus();
  EXPECT_TRUE(e->Validate());
  e->SetText(u"60");
  EXPECT_FALSE(e->Validate());
  EXPECT_TRUE(e->Focused());
  e->SetText(u"six");
  other->SetFocus();
  EXPECT_FALSE(e->CheckOnConfirm());
  EXPECT_TRUE(e->Focused());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "The number must be between 1 pt and 50 pt.");
  EXPECT_EQ(shown[1], "The specified number is invalid.");
  EXPECT_TRUE(IsAutoText(u"aUTO"));
  EXPECT_FALSE(IsAutoText(u"Autos"));
}

TEST_F(ValEditTest, UpDownStepsToMultiplesWithinTheEnds) {
  auto* e = new TUpDownEdit(&form);
  e->SetSepDigits(0);
  e->SetIncrement(5);
  e->Min = INT32_MIN;
  e->Max = INT32_MAX;
  e->Loaded();
  int steps = 0;
  e->OnStep = [&](TObject*) { ++steps; };
  struct Case {
    int32_t from;
    uint16_t key;
    int32_t to;
  };
  const Case cases[] = {{13, VK_UP, 15},
                        {-13, VK_DOWN, -15},
                        {15, VK_UP, 20},
                        {INT32_MAX - 2, VK_UP, INT32_MAX},
                        {INT32_MIN + 2, VK_DOWN, INT32_MIN},
                        {7, VK_PRIOR, 8},
                        {7, VK_NEXT, 6}};
  e->SetFocus();
  for (const Case& c : cases) {
    e->SetValue(c.from);
    driver.PressKey(c.key);
    driver.Pump();
    EXPECT_EQ(e->Value(), c.to) << c.from << " key " << c.key;
  }
  EXPECT_EQ(steps, 7);
  // Page keys step to the next whole unit of the shown number.
  e->SetSepDigits(2);
  e->SetValue(150);
  driver.PressKey(VK_PRIOR);
  driver.Pump();
  EXPECT_EQ(e->Value(), 200);
  EXPECT_EQ(e->Text(), u"2");
  // A leading "+" stays.
  e->SetSepDigits(0);
  e->SetText(u"+10");
  driver.PressKey(VK_UP);
  driver.Pump();
  EXPECT_EQ(e->Text(), u"+15");
  // The button steps by the increment, stands right of the edit and follows its state.
  TUpDown* b = e->Button();
  e->SetBounds(10, 20, 70, 23);
  EXPECT_EQ(b->Parent(), &form);
  EXPECT_EQ(b->BoundsRect(), (TRect{81, 20, 81 + b->Width(), 43}));
  driver.MouseDown(b, 5, 3);
  driver.MouseUp(b, 5, 3);
  driver.Pump();
  EXPECT_EQ(e->Value(), 20);
  e->SetEnabled(false);
  EXPECT_FALSE(b->Enabled());
  e->Hide();
  EXPECT_FALSE(b->Visible());
  e->Show();
  e->SetEnabled(true);
  EXPECT_TRUE(b->Visible() && b->Enabled());
}

TEST_F(ValEditTest, ScrollBarCountsIn32BitsAndKeepsWithinItsRange) {
  auto* bar = new TScrollBar95(&form);
  bar->SetParams(INT32_MAX - 3, INT32_MIN, INT32_MAX);
  bar->LargeChange = 1000;
  bar->SetPageSize(10);
  int changes = 0;
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->Perform(WM_HSCROLL, SB_PAGEDOWN);
  EXPECT_EQ(bar->Position(), INT32_MAX);
  bar->Perform(WM_HSCROLL, SB_TOP);
  EXPECT_EQ(bar->Position(), INT32_MIN);
  bar->Perform(WM_HSCROLL, SB_LINEUP);
  EXPECT_EQ(bar->Position(), INT32_MIN);
  bar->Perform(WM_HSCROLL, SB_LINEDOWN);
  EXPECT_EQ(bar->Position(), INT32_MIN + 1);
  EXPECT_EQ(changes, 3);
  // Dragging the thumb to the far end reaches the maximum.
  bar->SetBounds(0, 0, 200, 17);
  bar->SetParams(0, 0, 1000);
  driver.MouseDown(bar, 20, 8);
  driver.MouseMove(bar, 199, 8);
  driver.MouseUp(bar, 199, 8);
  driver.Pump();
  EXPECT_EQ(bar->Position(), 1000);
  // A click on the arrow steps one line.
  driver.MouseDown(bar, 3, 8);
  driver.MouseUp(bar, 3, 8);
  driver.Pump();
  EXPECT_EQ(bar->Position(), 999);
}

}  // namespace
