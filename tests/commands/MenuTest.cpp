#include <gtest/gtest.h>

#include <memory>

#include "commands/Command.h"
#include "commands/Menus.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "platform/ui/Menus.h"

namespace {

class MenuBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    view_ = ViewOptions;
  }
  void TearDown() override { ViewOptions = view_; }
  TViewOptions view_;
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
