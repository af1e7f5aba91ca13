// A main-window stand-in with the drop-down menus and a one-paragraph document as the command
// target, for the drop-down tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Forms.h"
#include "shell/DropDowns.h"
#include "tests/support/DocBuilder.h"

// Builds the process-wide state a drop-down test needs, then restores the option colours and mouse
// mode and empties the command target stack, so none of these carries over to the next test.
class DropDownFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallCommandLayer();
    ResetColorSettings();
    form.SetBounds(0, 0, 800, 600);
    form.Show();
    CreateSharedPopupMenus(&form);
    doc = BuildPars({R"("one two three")"}, true);
    PushActiveDocument(doc.get());
    fontColor = GeneralOptions.FontCol;
    highlight = GeneralOptions.HiliteCol;
    MouseToolMode() = 0;
  }
  // Popping until the depth is zero also removes documents a test pushed itself, before doc is
  // destroyed.
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    // The form outlives this call, as members are destroyed only after TearDown.
    FreeSharedPopupMenus();
    GeneralOptions.FontCol = fontColor;
    GeneralOptions.HiliteCol = highlight;
    MouseToolMode() = 0;
  }
  // Declared before the form, so it is constructed first and destroyed last.
  THeadlessDriver driver;
  TForm form{nullptr};
  std::unique_ptr<TDoc> doc;
  uint32_t fontColor = 0, highlight = 0;
};
