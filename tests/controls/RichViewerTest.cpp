// The formatted text viewer with fixed character widths: the caret mark-up, the no-break rules
// of an English interface, words wider than the viewer, and narrowing to the line count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/RichViewer.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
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

class RichViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLang = GeneralOptions.UI_Lang;
    GeneralOptions.UI_Lang.clear();
    SetTextMeasure(&measure);
    form.SetBounds(100, 100, 600, 400);
    form.Show();
    viewer = new TRichViewer(&form);
    viewer->Show();
  }
  void TearDown() override {
    SetTextMeasure(nullptr);
    GeneralOptions.UI_Lang = savedLang;
  }
  // Lays text out with room for avail pixels of text.
  std::vector<std::string> Lay(const char16_t* text, int avail) {
    viewer->SetBounds(10, 10, avail + 2 * viewer->Margin(), 100);
    viewer->SetText(text);
    std::vector<std::string> out;
    for (const TRVLine& l : viewer->Lines()) {
      WideString s = viewer->Text().substr(l.Start, l.Length);
      for (char16_t& ch : s)
        if (ch == 0xA0) ch = u'_';  // no-break spaces shown as "_"
      out.push_back(WideToUtf8(s));
    }
    return out;
  }
  std::string savedLang;
  TFixedMeasure measure;
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
  TRichViewer* viewer = nullptr;
};

TEST_F(RichViewerTest, CaretMarkupSetsTheState) {
  // F1 in bold: 12 wide per character where the rest is 10.
  Lay(u"Press ^bF1^d for more details.", 500);
  ASSERT_EQ(viewer->Lines().size(), 1u);
  EXPECT_EQ(viewer->Lines()[0].Width, 60 + 24 + 180);
  // Crimson carries into the next line until "^A".
  EXPECT_EQ(Lay(u"^Dred^pmore^A^pafter", 500), (std::vector<std::string>{"^Dred^p", "more^A^p", "after"}));
  EXPECT_EQ(viewer->Lines()[1].State.Color, 5);
  EXPECT_EQ(TRichViewer::ColorOf(5), 0x3C14DCu);
  EXPECT_EQ(viewer->Lines()[2].State.Color, 0);
  EXPECT_EQ(TRichViewer::ColorOf(0), Theme::kTooltipText);
  // A letter outside the table is dropped with its caret; a caret at the very end is dropped.
  Lay(u"ab^xcd", 500);
  EXPECT_EQ(viewer->Lines()[0].Width, 40);
  EXPECT_FALSE(viewer->Lines()[0].State.Bold);
  for (const char16_t* t : {u"ab^", u"^", u"^^", u"^p^p", u"a^b"}) {
    Lay(t, 500);
    EXPECT_GE(viewer->Lines().size(), 1u) << WideToUtf8(t);
    TBitmap picture(200, 100);
    viewer->Paint(picture.Canvas());
  }
}

TEST_F(RichViewerTest, BreaksAtWordsWithTheNoBreakRules) {
  // An English interface never ends a line with the article; with a language set it may.
  EXPECT_EQ(Lay(u"I saw A cat", 70), (std::vector<std::string>{"I saw ", "A_cat"}));
  GeneralOptions.UI_Lang = "de";
  EXPECT_EQ(Lay(u"I saw A cat", 70), (std::vector<std::string>{"I saw A ", "cat"}));
  GeneralOptions.UI_Lang.clear();
  // "!" after a space never begins a line.
  EXPECT_EQ(Lay(u"Hello world !", 110), (std::vector<std::string>{"Hello ", "world_!"}));
  // A word wider than the viewer stands alone and is not cut.
  EXPECT_EQ(Lay(u"a verylongwordhere b", 50), (std::vector<std::string>{"a ", "verylongwordhere ", "b"}));
  // A line that ends with a space does not count it.
  Lay(u"ab cd", 30);
  EXPECT_EQ(viewer->Lines()[0].Width, 20);
}

TEST_F(RichViewerTest, ShrinkToFitKeepsTheLineCount) {
  const char16_t* hint = u"^bSave^b (Ctrl+S)^pSaves the active document under its name, in the format it was "
                         u"opened in, and keeps it open.^p^p^DThis command is currently unavailable because the "
                         u"document is read-only.^A";
  Lay(hint, 400);
  size_t lines = viewer->Lines().size();
  int width = viewer->Width();
  viewer->ShrinkToFit(60);
  EXPECT_LE(viewer->Lines().size(), lines);
  EXPECT_LE(viewer->Width(), width);
  int shrunk = viewer->Width();
  if (shrunk > 60) {
    viewer->SetBounds(10, 10, shrunk - 1, 100);
    EXPECT_GT(viewer->Lines().size(), lines);
  }
  // Already at the minimum: nothing changes.
  viewer->SetBounds(10, 10, 100, 100);
  viewer->ShrinkToFit(200);
  EXPECT_EQ(viewer->Width(), 100);
}

}  // namespace
