// The link text box with fixed character widths: where lines break, what the mark-up does to the
// state, links with their ids and targets, hit testing, and mark-up that never closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/HyperBox.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Hints.h"
#include "platform/ui/TextMeasure.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// Every character 10 pixels wide, 12 in bold; lines 16 high.
class TFixedMeasure : public TTextMeasure {
 public:
  int32_t TextWidth(TCanvas& c, WideStringView text) override {
    return static_cast<int32_t>(text.size()) * (c.Font.Weight >= 700 ? 12 : 10);
  }
  int32_t TextHeight(TCanvas&) override { return 16; }
};

class HyperBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextMeasure(&measure);
    form.SetBounds(100, 100, 500, 400);
    form.Show();
    box = new THyperBox(&form);
    box->SetBounds(10, 10, 300, 200);
    box->Show();
  }
  void TearDown() override { SetTextMeasure(nullptr); }
  // The lines as texts, codes as \xNN escapes.
  std::vector<std::string> LineTexts() {
    std::vector<std::string> out;
    for (const THBLine& l : box->Lines()) {
      std::string s;
      for (int32_t i = l.Start; i < l.Start + l.Count; ++i) {
        char16_t ch = box->Text[i];
        if (ch < 32) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02X", ch);
          s += buf;
        } else {
          s += WideToUtf8(WideStringView(&ch, 1));
        }
      }
      out.push_back(s);
    }
    return out;
  }
  TFixedMeasure measure;
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  THyperBox* box = nullptr;
};

TEST_F(HyperBoxTest, LinesBreakForTheWidth) {
  struct Case {
    const char16_t* text;
    int width;  // of the text room: the box is 16 wider
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {u"a b c", 30, {"a b ", "c"}},
      // A long word breaks at the character that no longer fits.
      {u"abcdefgh", 35, {"abc", "def", "gh"}},
      // CJK breaks between any two ideographs.
      {u"\u65E5\u672C\u8A9E\u6587\u5B57", 25, {"日本", "語文", "字"}},
      // An item wider than an empty line stands alone on its line.
      {u"\x08" u"ab", 10, {"\\x08", "a", "b"}},
      {u"a\x08", 10, {"a", "\\x08"}},
      // A separator ends the line and takes one of its own; code 13 ends the line.
      {u"ab\x11" u"cd", 100, {"ab", "\\x11", "cd"}},
      {u"\x11" u"cd", 100, {"\\x11", "cd"}},
      {u"ab\rcd", 100, {"ab\\x0D", "cd"}},
      // Bold is wider: "Note:" in bold no longer fits in 55, the rest regular does.
      {u"\x0CNote:\x0C rest", 55, {"\\x0CNote", ":\\x0C ", "rest"}},
      {u"Note: rest", 55, {"Note: ", "rest"}},
      // Unclosed groups end with the text; nothing reads past it.
      {u"ab\x0E" u"255", 100, {"ab\\x0E255"}},
      {u"a\x12" u"12", 100, {"a\\x1212"}},
      {u"a\x13", 100, {"a\\x13"}},
      {u"\x01\x02" u"12", 100, {"\\x01\\x0212"}},
      {u"\x01\x02" u"1\x03\x04tar", 100, {"\\x01\\x021\\x03\\x04tar"}},
      {u"", 100, {}},
  };
  for (const Case& c : cases) {
    box->Text = c.text;
    box->BreakLines(c.width + 16);
    EXPECT_EQ(LineTexts(), c.lines) << WideToUtf8(c.text);
  }
  // Bold: the widths of the positions.
  box->Text = u"\x0CNote:\x0C rest";
  box->BreakLines(300);
  ASSERT_EQ(box->Lines().size(), 1u);
  EXPECT_EQ(box->Lines()[0].Widths[1], 12);
  EXPECT_EQ(box->Lines()[0].Widths[8], 10);
}

TEST_F(HyperBoxTest, StateCarriesFromLineToLine) {
  box->Text = u"\x0E" u"255\x0Ered\r\x0E\x0E" u"again\r\x10" u"65280\x10\x14" u"x\r\x0E" u"99999999999\x0Ey\r"
              u"\x0E" u"abc\x0Ez";
  box->BreakLines(300);
  const auto& lines = box->Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].State.Text, 255u);
  EXPECT_EQ(lines[2].State.Text, box->TextColor);
  EXPECT_EQ(lines[2].State.Back, 65280u);
  EXPECT_TRUE(lines[2].State.Indent1);
  EXPECT_TRUE(lines[3].State.Indent1);  // carries on
  // A number that does not parse or fit means the default.
  EXPECT_EQ(lines[4].State.Text, box->TextColor);
}

TEST_F(HyperBoxTest, LinksReportTheirIdsAndPlainLinksNothing) {
  box->HandOnLinks = true;
  box->Text = u"x" + MakeHyperBoxLink(7, u"go") + u" \x01\x02" u"7:3\x03\x04http://a\x04there\x01 \x05\x02" u"9\x03plain\x05";
  box->BreakLines(400);
  ASSERT_EQ(box->Links().size(), 3u);
  EXPECT_EQ(box->Links()[0]->Id, 7);
  EXPECT_EQ(box->Links()[0]->SecondId, 0);
  EXPECT_EQ(box->Links()[1]->Id, 7);
  EXPECT_EQ(box->Links()[1]->SecondId, 3);
  EXPECT_EQ(box->Links()[1]->Target, "http://a");
  EXPECT_TRUE(box->Links()[2]->Plain);
  std::vector<std::pair<int, bool>> clicks;
  box->OnLinkClick = [&](THyperBox&, THyperBoxHLink& l, TPoint, bool dbl) { clicks.push_back({l.Id, dbl}); };
  int y = box->TopMargin + 5;
  // "x" is at 8..18, "go" at 18..38, the space, "there" at 48..98, the space, "plain" at 108..158.
  driver.MouseMove(box, 20, y);
  driver.Pump();
  EXPECT_EQ(box->HotLink(), box->Links()[0].get());
  EXPECT_EQ(box->Cursor, crHandPoint);
  driver.MouseDown(box, 20, y);
  driver.MouseUp(box, 20, y);
  // Pressed on one link, released on another: no click.
  driver.MouseDown(box, 30, y);
  driver.MouseMove(box, 60, y);
  driver.MouseUp(box, 60, y);
  // The plain link: never reported, hinted or shown with the hand.
  driver.MouseMove(box, 120, y);
  driver.MouseDown(box, 120, y);
  driver.MouseUp(box, 120, y);
  driver.Pump();
  EXPECT_EQ(box->Cursor, crDefault);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, bool>>{{7, false}}));
  int hinted = 0;
  box->OnLinkHint = [&](THintInfo& h, int32_t id, int32_t second) {
    ++hinted;
    h.HintStr = Utf8ToWide(std::to_string(id) + "/" + std::to_string(second));
  };
  THintInfo info;
  info.CursorPos = {120, y};
  EXPECT_NE(box->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)), 0);
  info.CursorPos = {60, y};
  EXPECT_EQ(box->Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)), 0);
  EXPECT_EQ(info.HintStr, u"7/3");
  EXPECT_EQ(info.ReshowTimeout, 300u);
  EXPECT_EQ(hinted, 1);
}

TEST_F(HyperBoxTest, HitTestingFollowsIndentsCentringAndAlignment) {
  // The break width is 300 - 16 = 284; each link text is 20 wide.
  struct Case {
    const char16_t* prefix;
    int left;  // of the link text
  } cases[] = {{u"", 8}, {u"\x14", 8 + 12}, {u"\x15", 8 + 22}, {u"\x16", 8 + (284 - 20) / 2}, {u"\x17", 8 + 284 - 20}};
  for (const Case& c : cases) {
    box->Text = WideString(c.prefix) + MakeHyperBoxLink(1, u"ab");
    box->LeftOffset = 0;
    box->BreakLines(300);
    int y = box->TopMargin + 3;
    EXPECT_EQ(box->LinkAt(c.left - 1, y), nullptr) << c.left;
    EXPECT_NE(box->LinkAt(c.left, y), nullptr) << c.left;
    EXPECT_NE(box->LinkAt(c.left + 19, y), nullptr) << c.left;
    EXPECT_EQ(box->LinkAt(c.left + 20, y), nullptr) << c.left;
    box->LeftOffset = 5;
    EXPECT_NE(box->LinkAt(c.left + 5, y), nullptr) << c.left;
    EXPECT_EQ(box->LinkAt(c.left + 4, y), nullptr) << c.left;
    // Below the last line nothing.
    EXPECT_EQ(box->LinkAt(c.left + 5, y + 16), nullptr);
  }
}

TEST_F(HyperBoxTest, TheScrollBarShowsOnlyWhenLinesAreHidden) {
  int32_t top = 3;
  box->VisibleLines = 5;
  box->Text = u"a\rb";
  box->BreakLines(300, &top);
  EXPECT_FALSE(box->ScrollBar().Visible());
  EXPECT_EQ(top, 0);
  WideString ten;
  for (int i = 0; i < 10; ++i) ten += u"line\r";
  box->Text = ten;
  top = 7;
  box->BreakLines(300, &top);
  EXPECT_TRUE(box->ScrollBar().Visible());
  EXPECT_EQ(top, 5);  // at most line count - visible lines
  EXPECT_EQ(box->ScrollBar().Max, 9);
  EXPECT_EQ(box->ScrollBar().Position, 5);
  EXPECT_EQ(box->BreakWidth(), 300 - 16 - 17);
  // The bar scrolls the box through the caller's variable.
  box->ScrollBar().SetPosition(2);
  EXPECT_EQ(top, 2);
  box->ScrollBar().SetPosition(9);
  EXPECT_EQ(top, 5);
  TBitmap picture(300, 200);
  box->Paint(picture.Canvas());
}

}  // namespace
