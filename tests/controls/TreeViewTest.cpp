// The own tree view: the mark-up of a small tree, collapsing the parent of the selection,
// ScrollIntoView and a top-line variable shared by two views.
#include <gtest/gtest.h>

#include <string>

#include "controls/SchemeColors.h"
#include "controls/TreeView.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/TextMeasure.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class TFixedMeasure : public TTextMeasure {
 public:
  int32_t TextWidth(TCanvas&, WideStringView text) override { return static_cast<int32_t>(text.size()) * 10; }
  int32_t TextHeight(TCanvas&) override { return 16; }
};

// Codes as \xNN escapes.
std::string Escaped(const WideString& s) {
  std::string out;
  for (char16_t ch : s) {
    if (ch < 32) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out;
}

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextMeasure(&measure);
    form.SetBounds(100, 100, 500, 500);
    form.Show();
  }
  void TearDown() override { SetTextMeasure(nullptr); }
  TTreeView* MakeTree(int maxHeight) {
    auto* t = new TTreeView(&form);
    t->MaxHeight = maxHeight;
    t->SetBounds(10, 10, 200, 100);
    t->Show();
    return t;
  }
  TFixedMeasure measure;
  TScopedMetrics metrics;
  THeadlessDriver driver;
  TForm form{nullptr};
};

TEST_F(TreeViewTest, MarkupOfASmallTreeAndCollapsingTheSelectedNodesParent) {
  TTreeView* tree = MakeTree(300);
  TTreeNode* a = tree->Root().Add(u"A", 1);
  a->Add(u"B", 2);
  a->Add(u"C\x01", 3);  // a code in a caption is shown as a space
  tree->Root().Add(u"D", 4);
  tree->SetSelectedId(2);
  tree->Rebuild();
  const TSchemeColors& s = SchemeColors();
  auto n = [](uint32_t v) { return std::to_string(v); };
  std::string expected = " \\x01\\x02-2\\x03\\x06\\x01 \\x0C\\x01\\x021\\x03A\\x01\\x0C\\x0D"
                         "\\x10" + n(s.Selection) + "\\x10\\x0E" + n(s.Window) + "\\x0E \\x0B  \\x0B \\x0C\\x01\\x022\\x03B\\x01\\x0C"
                         "\\x10" + n(ToolbarColors().Background) + "\\x10\\x0E" + n(s.Text) + "\\x0E\\x0D"
                         " \\x0B  \\x0B \\x01\\x023\\x03C \\x01\\x0D"
                         " \\x0B \\x01\\x024\\x03D\\x01";
  EXPECT_EQ(Escaped(tree->Box().Text), expected);
  EXPECT_EQ(tree->VisibleLineCount(), 4);
  EXPECT_FALSE(tree->VertBar().Visible());
  EXPECT_FALSE(tree->HorzBar().Visible());
  // Clicking A's box collapses it: the hidden selection moves to A.
  int changes = 0, expands = 0;
  tree->OnChange = [&](TObject*) { ++changes; };
  tree->OnExpand = [&](TObject*) { ++expands; };
  int y = tree->Box().TopMargin + 3;
  driver.MouseMove(&tree->Box(), 8 + 10 + 3, y);
  driver.MouseDown(&tree->Box(), 8 + 10 + 3, y);
  driver.MouseUp(&tree->Box(), 8 + 10 + 3, y);
  driver.Pump();
  EXPECT_TRUE(a->Collapsed);
  EXPECT_EQ(tree->SelectedId(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(expands, 1);
  EXPECT_EQ(tree->VisibleIndexOf(4), 1);
  EXPECT_EQ(tree->VisibleIndexOf(2), -1);
  // Clicking D's caption selects it; a double click activates it.
  int activations = 0;
  tree->OnActivate = [&](TObject*) { ++activations; };
  int x = 8 + 10 + 11 + 10 + 5, y2 = y + 16;
  driver.MouseMove(&tree->Box(), x, y2);
  driver.MouseDown(&tree->Box(), x, y2);
  driver.MouseUp(&tree->Box(), x, y2);
  driver.Pump();
  EXPECT_EQ(tree->SelectedId(), 4);
  driver.MouseMove(&tree->Box(), x, y2);
  driver.DoubleClick(&tree->Box());
  driver.Pump();
  EXPECT_EQ(changes, 2);
  a->ExpandParents();
  EXPECT_NE(tree->Root().FindById(3), nullptr);
  EXPECT_EQ(tree->Root().FindById(9), nullptr);
}

TEST_F(TreeViewTest, ScrollIntoViewAndASharedTopLine) {
  int32_t top = 0;
  // Room for five lines: 2 for the frame, twice the top margin, five lines of 16.
  TTreeView* one = MakeTree(2 + 2 * 2 + 5 * 16);
  TTreeView* two = MakeTree(2 + 2 * 2 + 5 * 16);
  for (TTreeView* t : {one, two}) {
    t->SetTopLineVariable(&top);
    for (int i = 0; i < 20; ++i) t->Root().Add(u"n", i);
    t->Rebuild();
  }
  EXPECT_EQ(one->VisibleLineCount(), 5);
  EXPECT_TRUE(one->VertBar().Visible());
  EXPECT_EQ(one->Height(), 5 * 16 + 2 + 2 + 2);
  one->ScrollIntoView(15);
  EXPECT_EQ(top, 11);
  one->ScrollIntoView(13);
  EXPECT_EQ(top, 11);
  one->ScrollIntoView(3);
  EXPECT_EQ(top, 3);
  // The second view shows the same top line once rebuilt; its bar moves both.
  two->Rebuild();
  EXPECT_EQ(two->Box().TopLine(), 3);
  two->VertBar().SetPosition(8);
  EXPECT_EQ(top, 8);
  one->Rebuild();
  EXPECT_EQ(one->Box().TopLine(), 8);
  EXPECT_EQ(one->VertBar().Position, 8);
  // Past the end the top line is held at the last full page.
  two->VertBar().SetPosition(16);
  EXPECT_EQ(top, 15);
}

}  // namespace
