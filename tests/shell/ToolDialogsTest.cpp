// The tool commands open their dialogs through the handler the shell installs: the formats dialog
// keeps what OK confirms and nothing on Cancel, the copy dialog opens and cancels, and a dialog
// that does not exist yet opens nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "commands/FileCommands.h"
#include "commands/ToolCommands.h"
#include "files/DocFormat.h"
#include "files/Templates.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/StdControls.h"
#include "shell/ToolDialogs.h"
#include "tests/support/ScratchHome.h"

namespace {

class ToolDialogs : public ScratchHome {
 protected:
  void TearDown() override {
    FileCommandHost().ToolDialog = nullptr;
    SetMessageDlgHook(nullptr);
    ScratchHome::TearDown();
  }
};

TEST_F(ToolDialogs, CommandsOpenTheirDialogsThroughTheShell) {
  // The templates the formats dialog names exist: it has nothing to report.
  ASSERT_TRUE(EnsureTemplatesFolder());
  for (const char* name : {"Normal.rtf", "Plain.rtf"}) std::ofstream(WideToUtf8(TemplateFilePath()) + name) << "x";
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return int(mrOk);
  });
  InstallToolDialogs();
  DynamicOptions.DefDocTemplates.reset();
  struct Case {
    const char* name;
    TCommandId command;
    const char* form;
    int choose;          // the entry chosen in the formats dialog's list of formats (-1: none)
    const char* button;  // how the dialog is left
    int32_t format;      // the default format afterwards
  } cases[] = {
      {"formats, OK", 643, "TDocFmtAssocForm", 2, "OK", dfDocx},
      {"formats, Cancel", 643, "TDocFmtAssocForm", 4, "Cancel", dfDocx},
      {"copy dialog", 660, "TInstallToForm2", -1, "Cancel", dfDocx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THeadlessDriver driver;
    std::string opened;
    driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
      opened = modal->ClassName();
      if (c.choose >= 0) {
        auto* combo = dynamic_cast<TComboBox*>(d.FindControl("CmbBx"));
        ASSERT_NE(combo, nullptr);
        combo->ChooseItem(c.choose);
      }
      d.ClickButton(c.button);
    });
    ExecuteToolCommand(c.command);
    EXPECT_EQ(opened, c.form);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    ASSERT_NE(DynamicOptions.DefDocTemplates, nullptr);
    EXPECT_EQ(DynamicOptions.DefDocTemplates->DefDocFmt, c.format);
  }
  // A dialog not built yet: nothing opens and nothing is reported done.
  THeadlessDriver driver;
  bool opened = false;
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    opened = true;
    d.ClickButton("Cancel");
  });
  EXPECT_FALSE(RunToolDialog("TWordCountForm"));
  EXPECT_FALSE(opened);
  EXPECT_EQ(messages, std::vector<std::string>{});
}

}  // namespace
