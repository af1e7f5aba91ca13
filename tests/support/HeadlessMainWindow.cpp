#include "tests/support/HeadlessMainWindow.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "controls/AdvCombo.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/SharedObjects.h"
#include "files/Dispatcher.h"
#include "language/SpellingPass.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormBase.h"
#include "foundation/Paths.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "shell/CommandBarBand.h"
#include "shell/MainForm.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/HeadlessPlaces.h"
#include "tests/support/Xvfb.h"

THeadlessMainWindow::THeadlessMainWindow(const std::string& home, int width, int height, bool toolbars)
    : toolbars_(toolbars) {
  const char* old = getenv("HOME");
  savedHome_ = old ? old : "";
  setenv("HOME", home.c_str(), 1);
  ResetPathState();
  ResetSettings();
  // The typing road of checking as you type, as the program links it at start-up: without it a
  // word being typed would be judged by the background pass, which the screen never does.
  savedSpellingLinks_ = SpellingLinks();
  InstallSpellingLinks();
  metrics_.SetResolution(96);
  // The default layout's button size follows the screen: the display tests' X server's.
  metrics_.SetScreen(kXvfbScreenWidth, kXvfbScreenHeight);
  // The bars' metrics, the layouts and the pictures, as the program block sets them up (the
  // Control Board's tabs take the button size even with the toolbars hidden).
  RegisterShellControls();
  InitCommandBars();
  CreateToolbarManager();
  LoadToolbarImages(ToolbarManager()->ActiveSettings().CompactSpacing, ToolbarManager()->ActiveSettings().ButtonSize);
  if (!toolbars) ViewOptions.Toolbars[0] = 0;
  // As the program block makes them before the window, with the interface colours it works out
  // when it loads the toolbar pictures (the scroll bars' tracks are painted in them).
  CreateSharedObjects();
  ComputeToolbarScheme();
  form_ = CreateMainForm();
  Application().SetMainForm(form_.get());
  StartupInProgress = false;
  form_->SetBounds(0, 0, width, height);
  form_->Show();
  if (toolbars) static_cast<TMainForm2*>(form_.get())->RefreshInterface();
}

THeadlessMainWindow::~THeadlessMainWindow() {
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  Application().SetMainForm(nullptr);
  form_.reset();
  FreeToolbarManager();
  FreeSharedObjects();
  StartupInProgress = true;
  SpellingLinks() = savedSpellingLinks_;
  setenv("HOME", savedHome_.c_str(), 1);
  ResetPathState();
}

TEdit* THeadlessMainWindow::ToolbarBox(int32_t command) {
  TCommandBarBand* band = static_cast<TMainForm2*>(form_.get())->Band();
  if (!band) return nullptr;
  for (TCommandBar* bar : band->Bars) {
    if (!bar || !bar->Showing()) continue;
    for (TWindow* c : bar->Children())
      if (auto* box = dynamic_cast<TCommandBarComboBox*>(c); box && box->Command() == command && box->Showing())
        return box->EditControl();
  }
  return nullptr;
}

bool THeadlessMainWindow::Open(const std::string& path) {
  if (!GetDocDispatcher().OpenPath(Utf8ToWide(path))) return false;
  // Time for the background pagination.
  driver_.AdvanceClock(3000, 100);
  return true;
}

void THeadlessMainWindow::Type(const std::string& text) {
  TDoc* doc = GetActiveDoc();
  if (!doc || !doc->Form) return;
  TApplication& app = Application();
  app.SetFocus(doc->Form);
  for (char c : text) {
    const uint16_t vk = c == ' ' ? static_cast<uint16_t>(VK_SPACE) : static_cast<uint16_t>(c - 'a' + 'A');
    app.KeyInput(WM_KEYDOWN, vk);
    app.CharInput(static_cast<char16_t>(c));
    app.KeyInput(WM_KEYUP, vk);
    driver_.Pump();
  }
  driver_.AdvanceClock(1000, 100);
}

void THeadlessMainWindow::SettleSpelling() {
  // Five seconds of quiet judge the pending word; the pass runs on the main window's timer.
  driver_.AdvanceClock(6000, 100);
}

TRect THeadlessMainWindow::DocumentArea() { return static_cast<TMainForm2*>(form_.get())->DocumentArea(); }

TRect THeadlessMainWindow::ActiveDocWindowArea() {
  TDoc* doc = GetActiveDoc();
  if (!doc || !doc->Form) return DocumentArea();
  const TPoint at = doc->Form->ClientToTopLevel({0, 0});
  return {at.x, at.y, at.x + doc->Form->Width(), at.y + doc->Form->Height()};
}

TBitmap& THeadlessMainWindow::Picture() {
  form_->Invalidate();
  return *form_->Buffer();
}

void LookWithoutADisplay(const std::string& root, int width, int height, const std::string& document,
                         const std::function<void(THeadlessMainWindow&, bool opened)>& look) {
  SysForceDirectories(root + "headless");
  const std::string copy = root + "headless/" + document.substr(document.rfind('/') + 1);
  EXPECT_TRUE(SysCopyFile(document, copy, scfOverwrite));
  TScopedUserFolders folders(root + "home");
  THeadlessMainWindow headless(root + "home", width, height, true);
  look(headless, headless.Open(copy));
}
