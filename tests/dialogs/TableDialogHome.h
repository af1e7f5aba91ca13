// The home of the table dialogs' tests: a scratch home, the forms, the settings put back after
// each test, every message box answered (with answer) and its text kept, and documents built from
// a dump made the active document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/AdvCombo.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"

class TableDialogHome : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    InstallFormLoader();
    RegisterShellControls();
    general_ = GeneralOptions;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    GeneralOptions = general_;
    SetMessageDlgHook(nullptr);
    ScratchHome::TearDown();
  }
  TDoc* TargetDump(const std::string& dump) {
    docs.push_back(BuildDoc(dump, true));
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  void Script(std::vector<THeadlessDriver::TScriptStep> steps) {
    for (auto& s : steps) driver.AddStep(std::move(s));
  }
  THeadlessDriver driver;
  std::vector<std::unique_ptr<TDoc>> docs;
  std::vector<std::string> messages;
  int answer = mrOk;

 private:
  TGeneralOptions general_;
};
