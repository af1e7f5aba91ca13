// A scratch home whose templates folder holds the built-in templates, for the dialogs' Default
// buttons. The home lies in the build folder, outside the temporary folders, where nothing is
// saved in place. Every message box is answered Yes and its text kept.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "files/Templates.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/ScratchHome.h"

class TemplateHome : public ScratchHome {
 protected:
  explicit TemplateHome(const char* name) : name_(name) {}
  void SetUp() override {
    ScratchHome::SetUp();
    home_ = std::string(ZEX_BINARY_DIR) + "/" + name_ + "-" + std::to_string(getpid());
    ASSERT_TRUE(SysForceDirectories(home_));
    setenv("HOME", home_.c_str(), 1);
    ResetPathState();
    InitProgramLocation(Utf8ToWide(root + "prefix/bin/zex"));
    InstallFormLoader();
    RegisterShellControls();
    WriteBuiltinTemplates();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrYes;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    ScratchHome::TearDown();
    SysRemoveTree(home_);
  }
  THeadlessDriver driver;
  std::vector<std::string> messages;

 private:
  const char* name_;
  std::string home_;
};
