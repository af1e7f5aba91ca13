// Entry point of zex. Until the main window exists, zex shows a window with the program's name
// and a line saying that the document window is not built yet. With a display it runs on the GTK
// host; without one the same window is built on the headless host, where nobody can use it, so
// zex prints that line and ends.
#include <cstdio>
#include <memory>

#include "document/SharedObjects.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace {

constexpr char kNotBuiltYet[] = "The document window is not built yet.";
constexpr int kExitCommand = 360;

// host is null on the headless host: the window is built and taken down without a loop.
int RunPlaceholderWindow(TGtkHost* host) {
  if (host) {
    FolderPickerHook = [host](const std::string& caption, std::string& folder) {
      return host->PickFolder(caption, folder);
    };
    SetFileDialogHook([host](TFileDialogRequest& request) { return host->RunFileDialog(request); });
  }
  CreateSharedObjects();
  TForm form(nullptr);
  form.SetCaption(MsgW(SProgramName));
  form.SetBounds(120, 100, 640, 400);
  form.Color = Theme::kFieldBack;
  TMainMenu menu(&form);
  LoadCustomMenu(&menu, "MAIN");
  menu.AttachTo(&form);
  menu.OnItemClick = [&form](TMenuItem* item) {
    if (item->Command() == kExitCommand) form.Close();
  };
  // F10 and Alt with a menu's letter open the menu bar from the keyboard.
  form.KeyPreview = true;
  form.OnKeyDown = [&menu](TObject*, uint16_t& key, TShiftState shift) {
    bool letter = (shift & ssAlt) && !(shift & ssCtrl) && key >= 'A' && key <= 'Z';
    if ((key == VK_F10 && !shift) || letter)
      if (menu.KeyboardOpen(key == VK_F10 ? VK_F10 : 0, letter ? static_cast<char16_t>(key) : 0)) key = 0;
  };
  auto* text = new TLabel(&form);
  text->SetCaption(Utf8ToWide(kNotBuiltYet));
  text->Color = form.Color;
  text->SetBounds(24, TMainMenu::BarHeight + 24, 592, 20);
  form.OnClose = [](TObject*) { Application().Terminate(); };
  form.Show();
  if (host) {
    Application().Run();
  } else {
    std::printf("zex: %s\n", kNotBuiltYet);
    std::fflush(stdout);
  }
  form.Hide();
  FreeSharedObjects();
  RunPendingProgram();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetMainThread();
  SetProgramArguments(argc, argv);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  if (host) return RunPlaceholderWindow(host.get());
  THeadlessDriver headless;
  return RunPlaceholderWindow(nullptr);
}
