// The program's main window on the headless host's fake clock, in a scratch home: 1000 x 800 on a
// work area of that size, start-up over; afterwards its documents close and the window goes.
// Fixtures reset what else they need before calling SetUp and after their own TearDown steps.
#pragma once

#include <memory>
#include <string>

#include "files/Dispatcher.h"
#include "files/SafeCopies.h"
#include "foundation/InterfaceLink.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "shell/MainForm.h"
#include "tests/support/ScratchHome.h"

class MainWindowOnTheClock : public ScratchHome {
 protected:
  std::unique_ptr<THeadlessDriver> driver;
  std::unique_ptr<TForm> form;
  TMainForm2* Main() { return static_cast<TMainForm2*>(form.get()); }

  // Between the fresh settings and the window: settings the window is to start with.
  virtual void BeforeMainWindow() {}

  void SetUp() override {
    ScratchHome::SetUp();
    BeforeMainWindow();
    driver = std::make_unique<THeadlessDriver>(1000000);
    driver->SetWorkArea({0, 0, 1000, 800});
    form = CreateMainForm();
    Application().SetMainForm(form.get());
    StartupInProgress = false;
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
  }
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    GetDocDispatcher().SafeCopies.clear();
    GetDocDispatcher().SafeCopyLocks.clear();
    Application().SetMainForm(nullptr);
    form.reset();
    StartupInProgress = true;
    driver.reset();
    Application().ResetTerminated();
    ClearUIUpdateRequest();
    ScratchHome::TearDown();
  }
  // A file of the scratch folder with these bytes; its path.
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = root + name;
    WriteFileAtomic(path, bytes.data(), bytes.size());
    return path;
  }
};
