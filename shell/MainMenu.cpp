#include "shell/MainMenu.h"

#include "commands/ItemHandlers.h"
#include "commands/Menus.h"
#include "docwindow/ContextMenus.h"
#include "foundation/MenuResources.h"
#include "platform/ui/Menus.h"
#include "shell/MainForm.h"
#include "shell/DocBar.h"
#include "shell/CommandBarBand.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"

TPopupMenu* GetPopupMenu(TPopupMenu*& menu, const std::string& name) {
  if (menu) return menu;
  TMainForm2* form = MainForm();
  auto* popup = new TPopupMenu(form);
  LoadCustomMenu(popup, name);
  popup->OnInitPopup = [](TMenu*, TMenuItem* parent) { UpdateMenuCommands(parent); };
  BindMenuCommands(popup);
  menu = popup;
  return menu;
}

namespace {
// Exit, Full Screen and the numbered documents are run by the main window itself until the
// command layer's window and file handlers take them over.
void BindShellItems(TMenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) BindShellItems(item->Items(i));
  const int id = item->Command();
  if (id == 360 || id == 7000 || (id >= 90105 && id <= 90113))
    item->OnClick = [id](TObject*) { RunMenuCommand(id); };
}
}  // namespace

void CreateMainMenus(TMainForm2& form) {
  TMainMenu* menu = form.Menu();
  LoadCustomMenu(menu, "MAIN");
  BindShellItems(menu->Items());
  BindMenuCommands(menu);
  menu->AttachTo(&form);
  form.Band()->PopupMenu = GetPopupMenu(form.BandMenu, "TBAR");
  form.DocBar()->PopupMenu = GetPopupMenu(form.DocBarMenu, "DOCBAR");
  form.StatusBar()->PopupMenu = GetPopupMenu(form.StatusBarMenu, "STATBAR");
  // The document window's context menus belong to this main window: made again for a new one.
  static TPopupMenu* contextMenus[kContextMenuCount];
  for (TPopupMenu*& menu : contextMenus) menu = nullptr;
  TContextMenuServices& services = ContextMenuServices();
  services.Menu = [](int index) { return GetPopupMenu(contextMenus[index], kContextMenuNames[index]); };
  services.Refresh = [](TMenuItem* root) { UpdateMenuCommands(root); };
  services.Bind = BindMenuCommands;
  services.PanTimer = [&form](bool on) { form.SetPanning(on); };
  InstallItemHandlers();
}
