#include <gtest/gtest.h>

#include <memory>

#include "commands/Command.h"
#include "commands/Menus.h"
#include "commands/StandIns.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Tables.h"
#include "document/ViewState.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "platform/ui/Menus.h"
#include "tests/support/DocBuilder.h"

namespace {

class MenuBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    view_ = ViewOptions;
    // The automatic colour mode starts off, whatever settings an earlier test loaded.
    ColorModeBytes[1] = 0;
  }
  void TearDown() override {
    ViewOptions = view_;
    GeneralOptions.BFR.clear();
    ResetCommandNeighbours();
    while (CommandTargetDepth() > 0) PopActiveDocument();
  }
  TDoc* Target(std::unique_ptr<TDoc> doc) {
    doc_ = std::move(doc);
    PushActiveDocument(doc_.get());
    return doc_.get();
  }
  TViewOptions view_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(MenuBinding, ItemsRunTheirCommandsAndKeepTheirOwnHandlers) {
  TPopupMenu menu(nullptr);
  TMenuItem* sub = menu.Items()->Add(u"&View");
  TMenuItem* marks = sub->Add(u"&New", 100);
  int own = 0;
  TMenuItem* mine = menu.Items()->Add(u"&Mine", 120);
  mine->OnClick = [&](TObject*) { ++own; };
  BindMenuCommands(&menu);
  EXPECT_FALSE(sub->OnClick);
  ASSERT_TRUE(marks->OnClick);
  const int32_t runs = CommandManager()->ExecutorRuns;
  marks->Click();
  EXPECT_EQ(CommandManager()->ExecutorRuns, runs + 1);
  mine->Click();
  EXPECT_EQ(CommandManager()->ExecutorRuns, runs + 1);
  EXPECT_EQ(own, 1);
}

TEST_F(MenuBinding, RefreshGivesStatesCaptionsAndKeys) {
  TPopupMenu popup(nullptr);
  TMenuItem* ruler = popup.Items()->Add(u"Horizontal &Ruler", 6060);
  TMenuItem* undo = popup.Items()->Add(u"Undo typing\tCtrl+Z", 3840);
  TMenuItem* save = popup.Items()->Add(u"&Save", 180);
  TMenuItem* hidden = popup.Items()->Add(u"Placeholder", 1250);
  ViewOptions.Flags |= 0x1;  // whatever the ruler's state, a pop-up never shows it checked
  ruler->Checked = true;
  UpdateMenuCommands(popup.Items());
  EXPECT_FALSE(ruler->Checked);
  EXPECT_EQ(undo->Caption, u"&Undo");  // nothing to undo without a document
  EXPECT_FALSE(undo->Enabled);
  EXPECT_EQ(undo->ShortCutText, u"Ctrl+Z");
  EXPECT_EQ(save->ShortCutText, u"Ctrl+S");
  EXPECT_FALSE(hidden->Visible);
  // Nothing changed: no level is rebuilt.
  EXPECT_EQ(UpdateMenuCommands(popup.Items()), 0);
}

// Items whose visibility, check mark or default follow the state of the command target.
TEST_F(MenuBinding, StateRulesOfItems) {
  TPopupMenu popup(nullptr);
  auto add = [&](int id) { return popup.Items()->Add(u"Item", id); };
  TMenuItem* prevBookmark = add(4510);
  TMenuItem* batch = add(3681);
  TMenuItem* autoColor = add(8139);
  TMenuItem* spacing = add(9246);
  TMenuItem* nextPage = add(15651);
  TMenuItem* continuous = add(15650);
  TMenuItem* newRtf = add(1000);
  TMenuItem* clip = add(5200);
  struct Case {
    TMenuItem* item;
    bool visible, checked, isDefault;
  };
  auto check = [&](std::initializer_list<Case> cases) {
    UpdateMenuCommands(popup.Items());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item->Command());
      EXPECT_EQ(c.item->Visible, c.visible);
      EXPECT_EQ(c.item->Checked, c.checked);
      EXPECT_EQ(c.item->Default, c.isDefault);
    }
  };
  // Without a document: no bookmarks, no batch list, no automatic colour mode.
  check({{prevBookmark, false, false, false},
         {batch, false, false, false},
         {autoColor, false, false, false},
         {spacing, true, false, false},
         {nextPage, true, false, false},
         {continuous, true, false, false},
         {newRtf, true, false, true},
         {clip, true, false, true}});

  // Space before only: the both-ways item hides; a selection in the paragraph of a next-page break
  // checks its type.
  TDoc* doc = Target(BuildPars({R"(format{SpaceBefore=240}"one"{section})", R"("two")"}, true));
  doc->SelectRange(0, 0, 0, 2, 0);
  GeneralOptions.BFR = u"a\tb";
  CommandNeighbours().AutoColorModeAvailable = true;
  check({{prevBookmark, false, false, false},
         {batch, true, false, false},
         {autoColor, true, false, false},
         {spacing, false, false, false},
         {nextPage, true, true, false},
         {continuous, true, false, false}});
}

TEST_F(MenuBinding, CellAlignmentItemsFollowTheSelectedCells) {
  TDoc* doc = Target(BuildPars(
      {R"(format{Alignment=1}"a"{cell})", R"(format{Alignment=1}"b"{cell})", R"({row})", R"("after")"}, true));
  TTableRow* row = doc->GetTableRow(0);
  ASSERT_NE(row, nullptr);
  row->Format.Cells[0].VertAlign = 2;
  row->Format.Cells[1].VertAlign = 2;
  int32_t vertical = 0, horizontal = 0;
  doc->SetCaret(0, 0, 0, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  EXPECT_EQ(vertical, 2);
  EXPECT_EQ(horizontal, 1);

  TPopupMenu popup(nullptr);
  std::vector<TMenuItem*> items;
  for (int id = 16120; id <= 16128; ++id) items.push_back(popup.Items()->Add(u"?", id));
  UpdateMenuCommands(popup.Items());
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(items[i]->Checked, i == 7) << i;  // bottom row, centre column
    EXPECT_EQ(items[i]->Caption, u"");
  }
  // Cells that differ leave the vertical alignment undefined; outside a table both are -1.
  row->Format.Cells[1].VertAlign = 0;
  doc->SelectRange(0, 0, 1, 1, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  EXPECT_EQ(vertical, static_cast<int32_t>(0x80000000u));
  EXPECT_EQ(horizontal, 1);
  doc->DropSelection(0);
  doc->SetCaret(3, 0, 0, 0);
  CellAlignmentOfSelection(vertical, horizontal);
  EXPECT_EQ(vertical, -1);
  EXPECT_EQ(horizontal, -1);
}

TEST_F(MenuBinding, AcceleratorsDoNotClash) {
  struct Case {
    std::u16string caption;
    char16_t accel;
  } cases[] = {{u"&Copy", u'C'}, {u"Cu&t", u'T'}, {u"A&&B", 0}, {u"&", 0}, {u"x&y", u'Y'}, {u"none", 0}};
  for (const Case& c : cases) EXPECT_EQ(AccelCharOf(c.caption), c.accel);

  TPopupMenu menu(nullptr);
  TMenuItem* copy = menu.Items()->Add(u"&Copy", 3340);
  TMenuItem* cut = menu.Items()->Add(u"&Cut", 3420);
  TMenuItem* close = menu.Items()->Add(u"&Close && Go\tCtrl+W", 140);
  TMenuItem* other = menu.Items()->Add(u"&Paste", 3360);
  AssignMenuAccelerators(menu.Items());
  EXPECT_EQ(copy->Caption, u"&Copy");
  EXPECT_EQ(cut->Caption, u"C&ut");
  EXPECT_EQ(close->Caption, u"C&lose && Go\tCtrl+W");
  EXPECT_EQ(other->Caption, u"&Paste");
}

}  // namespace
