// The tabs dialog and its position dialog as the Tabs command meets them: stops added, moved,
// realigned and deleted, the limit of 50, the default spacing shown or hidden, the list's texts
// in the measurement unit, and its picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/TabStops.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Units.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/StdControls.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScriptedDialog.h"

namespace {

// What the dialog edits, kept as one record so that a run can work on its own copy and the test
// can compare the copy with the input. Table is an index into TabManager, with 0 for no stops.
struct TTabs {
  int32_t DefaultTab = 720;
  int32_t Table = 0;
};

// Stops are sorted before the table is interned, so the list passed in may be in any order.
int32_t Intern(const std::vector<uint32_t>& stops) {
  TTabTable t;
  for (uint32_t s : stops) t.Add(s);
  t.Sort();
  return TabManager()->Intern(t);
}

// Index 0 is not looked up. It gives an empty list, as does an index without a table or a table
// without stops, so a test that cares which one it got must also check the index.
std::vector<uint32_t> Stops(int32_t index) {
  std::vector<uint32_t> out;
  if (const TTabTable* t = index ? TabManager()->Table(index) : nullptr)
    for (int32_t i = 0; i < t->Count; ++i) out.push_back(t->Stop(i));
  return out;
}

TDialogStep Act(std::function<void(TEditTabsForm&)> act) {
  // ASSERT_NE returns from this step only: if another window is modal, act is skipped and the
  // failure recorded, but the test itself goes on.
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<TEditTabsForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// The position dialog answered: a position typed, then OK.
TDialogStep Position(const char16_t* typed) {
  // Only the pointer is captured, so the text must outlive the script. String literals do.
  return [typed](THeadlessDriver& d, TWindow* modal) {
    auto* f = dynamic_cast<TEditTabStopForm*>(modal);
    ASSERT_NE(f, nullptr);
    f->Edt->SetText(typed);
    d.ClickButton("OK");
  };
}
// There is no check of the form's type here, so the same step answers the tabs dialog or the
// position dialog. The order of the steps decides which one is modal when it runs.
TDialogStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}
// Presses a button of the tabs dialog; the position dialog it opens takes the next steps.
TDialogStep Click(TButton* TEditTabsForm::*button) {
  // The button is named by a pointer to member because the form does not exist until the dialog
  // runs. It is looked up in the live form when the step is taken.
  return Act([button](TEditTabsForm& f) { (f.*button)->Click(); });
}

class TabStops : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFormLoader();
    RegisterShellControls();
    // The unit is a global setting, so it is saved before it is overwritten and put back in
    // TearDown. With inches set, a typed 1 means position 1440.
    unit_ = GeneralOptions.Measurements;
    GeneralOptions.Measurements = muInch;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    GeneralOptions.Measurements = unit_;
  }
  // select is the index of the stop selected when the dialog opens, counted in the sorted table;
  // -1 selects none. The lambda passes the record's fields by reference, so the dialog's results
  // land in the Out that is returned.
  TScriptedDialogResult<TTabs> Run(const TTabs& in, int32_t select, std::vector<TDialogStep> steps) {
    return RunScriptedDialog<TTabs>(
        driver, in, [select](TTabs& t) { return ExecuteEditTabsForm(t.DefaultTab, t.Table, select); }, steps);
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;
  int32_t unit_ = 0;
};

TEST_F(TabStops, StopsAreAddedMovedRealignedAndDeleted) {
  const uint32_t left1 = PackTabStop(1440, tabLeft, tlNone), rightDots2 = PackTabStop(2880, tabRight, tlDots);
  struct Case {
    const char* Name;
    std::vector<uint32_t> In;
    int32_t Select;
    std::vector<TDialogStep> Steps;
    std::vector<uint32_t> Out;
  } cases[] = {
      {"a new stop, sorted in", {rightDots2}, -1,
       {Click(&TEditTabsForm::AddTabStopBtn), Position(u"1"),
        Act([](TEditTabsForm& f) { EXPECT_EQ(f.TabStopLstBx->ItemIndex(), 0); }), Press("OK")},
       {left1, rightDots2}},
      {"a position that exists only selects its stop", {left1, rightDots2}, 0,
       {Click(&TEditTabsForm::AddTabStopBtn), Position(u"2"),
        Act([](TEditTabsForm& f) {
          // The typed 2 is 2880, the position of the second stop, so the selection moves from
          // index 0 to 1 and the option buttons follow that stop.
          EXPECT_EQ(f.TabStopLstBx->ItemIndex(), 1);
          EXPECT_TRUE(f.OptionButtons[2]->Checked());  // right
          EXPECT_TRUE(f.OptionButtons[6]->Checked());  // dots
        }),
        Press("OK")},
       {left1, rightDots2}},
      {"a stop moved keeps its alignment and leader", {rightDots2}, 0,
       {Click(&TEditTabsForm::EditTabStopBtn), Position(u"3"), Press("OK")},
       {PackTabStop(4320, tabRight, tlDots)}},
      {"a stop moved onto another goes into it", {left1, rightDots2}, 0,
       {Click(&TEditTabsForm::EditTabStopBtn), Position(u"2"), Press("OK")},
       {rightDots2}},
      {"bar clears and disables the leaders, left brings back none", {rightDots2}, 0,
       {Act([](TEditTabsForm& f) {
          // Button 4 makes the stop a bar. Buttons 5 to 8 are the leaders: 5 none, 6 dots, 8
          // underline.
          f.OptionButtons[4]->Click();
          for (int k = 5; k < 9; ++k) {
            EXPECT_FALSE(f.OptionButtons[k]->Enabled()) << k;
            EXPECT_FALSE(f.OptionButtons[k]->Checked()) << k;
          }
          // The form's own table changes with the click, before OK. The leader is dropped from the
          // packed stop too, not just from the buttons.
          EXPECT_EQ(f.Table.Stop(0), PackTabStop(2880, tabBar, tlNone));
          // Back to left: the dots were lost when the bar was chosen, so the leader is now none
          // and has to be chosen again.
          f.OptionButtons[0]->Click();
          EXPECT_TRUE(f.OptionButtons[5]->Enabled());
          EXPECT_TRUE(f.OptionButtons[5]->Checked());
          f.OptionButtons[8]->Click();  // underline leader
        }),
        Press("OK")},
       {PackTabStop(2880, tabLeft, tlUnderline)}},
      {"every stop deleted", {left1, rightDots2}, 1,
       {Act([](TEditTabsForm& f) {
          // The dialog opens with the second stop selected. The second click finds something to
          // delete only if the first one leaves the remaining stop selected.
          f.DelTabStopBtn->Click();
          f.DelTabStopBtn->Click();
          EXPECT_FALSE(f.DelTabStopBtn->Enabled());
          EXPECT_FALSE(f.EditTabStopBtn->Enabled());
          for (TRadioButton* b : f.OptionButtons) EXPECT_FALSE(b->Enabled());
        }),
        Press("OK")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto result = Run(TTabs{720, Intern(c.In)}, c.Select, c.Steps);
    EXPECT_TRUE(result.Ok);
    // The stops are compared rather than the index, since the index depends on what the manager
    // already holds.
    EXPECT_EQ(Stops(result.Out.Table), c.Out);
    // An empty table is always table 0.
    if (c.Out.empty()) {
      // Stops gives an empty list for other indexes too, so the index is checked by itself.
      EXPECT_EQ(result.Out.Table, 0);
    }
    EXPECT_EQ(result.Out.DefaultTab, 720);
  }
  // No case may show a message, not even the one that adds a position already taken.
  EXPECT_TRUE(messages.empty());
}

TEST_F(TabStops, TheFiftyFirstStopIsRefused) {
  std::vector<uint32_t> fifty;
  // Fifty different positions, 100 to 5000, fill the table exactly to its limit.
  for (int32_t i = 1; i <= 50; ++i) fifty.push_back(PackTabStop(i * 100, tabLeft, tlNone));
  const TTabs in{720, Intern(fifty)};
  // The refusal comes before the position dialog opens, so Cancel goes to the tabs dialog. If the
  // position dialog did open, it would take the Cancel and leave no step to close the tabs dialog.
  const auto result = Run(in, -1, {Click(&TEditTabsForm::AddTabStopBtn), Press("Cancel")});
  EXPECT_FALSE(result.Ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Too many tab stops.");
  EXPECT_TRUE(SameRecordBytes(in, result.Out));
}

TEST_F(TabStops, PositionsOutsideTheirRangeKeepTheDialogsOpen) {
  // The position dialog: empty, then too far right, then right.
  const auto result = Run(TTabs{0, 0}, -1,
                          {Click(&TEditTabsForm::AddTabStopBtn), Press("OK"), Position(u"23"), Position(u"0.5"),
                           Act([](TEditTabsForm& f) { EXPECT_FALSE(f.DefTabStopUpDnEdt->Visible()); }), Press("OK")});
  EXPECT_TRUE(result.Ok);
  // Only the accepted 0.5 inch is stored: 0.5 x 1440 = 720.
  EXPECT_EQ(Stops(result.Out.Table), (std::vector<uint32_t>{PackTabStop(720, tabLeft, tlNone)}));
  EXPECT_EQ(result.Out.DefaultTab, 0);  // hidden: left alone
  // One message for the empty position and one for 23 inches.
  EXPECT_EQ(messages.size(), 2u);
  // The default spacing: out of range keeps the dialog open; a new one is written back.
  messages.clear();
  const auto spacing = Run(TTabs{720, 0}, -1,
                           {Act([](TEditTabsForm& f) { f.DefTabStopUpDnEdt->SetText(u"30"); }), Press("OK"),
                            Act([](TEditTabsForm& f) { f.DefTabStopUpDnEdt->SetText(u"0.25"); }), Press("OK")});
  EXPECT_TRUE(spacing.Ok);
  // 0.25 x 1440 = 360. The refused 30 leaves no trace but its message.
  EXPECT_EQ(spacing.Out.DefaultTab, 360);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("must be between"), std::string::npos) << messages[0];
}

TEST_F(TabStops, ListShowsPositionsInTheMeasurementUnit) {
  // 720 is 0.5 inch or 1.27 cm. 1134 is 0.7875 inch, shown rounded as 0.79, and 2 cm to two
  // decimals.
  const int32_t table = Intern({PackTabStop(720, tabLeft, tlNone), PackTabStop(1134, tabLeft, tlNone)});
  struct Case {
    int32_t Unit;
    int32_t DefaultTab;
    std::vector<WideString> Texts;
  } cases[] = {
      {muInch, 720, {u"0.5\"", u"0.79\""}},
      {muCentimetre, 720, {u"1.27 cm", u"2 cm"}},
      {muCentimetre, 0, {u"1.27", u"2"}},  // without the default spacing: no unit
  };
  for (const Case& c : cases) {
    // The unit has to be set before Prepare, which fills the list. TearDown restores the user's
    // unit after the last case.
    GeneralOptions.Measurements = c.Unit;
    auto f = CreateForm<TEditTabsForm>();
    f->Prepare(c.DefaultTab, table, -1);
    EXPECT_EQ(f->TabStopLstBx->Items, c.Texts) << c.Unit << " " << c.DefaultTab;
  }
}

TEST_F(TabStops, DialogMatchesItsGoldenPicture) {
  auto f = CreateForm<TEditTabsForm>();
  // The second stop is selected, so the picture shows the buttons for a decimal stop with dots.
  f->Prepare(720, Intern({PackTabStop(1440, tabLeft, tlNone), PackTabStop(2880, tabDecimal, tlDots)}), 1);
  f->Show();
  // Pending work is run before the buffer is read; the form is shown without a modal loop that
  // would do it.
  driver.Pump();
  ASSERT_NE(f->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*f->Buffer(), "dialogs/tabs.png"));
  f->Hide();
}

}  // namespace
