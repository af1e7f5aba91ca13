#include "shell/MainMenu.h"

#include "foundation/MenuResources.h"
#include "platform/ui/Menus.h"
#include "shell/MainForm.h"
#include "shell/StandIns.h"

TPopupMenu* GetPopupMenu(TPopupMenu*& menu, const std::string& name) {
  if (menu) return menu;
  TMainForm2* form = MainForm();
  auto* popup = new TPopupMenu(form);
  LoadCustomMenu(popup, name);
  popup->OnInitPopup = [](TMenu*, TMenuItem* parent) { UpdateMenuCommands(parent); };
  BindMenuCommands(popup->Items());
  menu = popup;
  return menu;
}

void CreateMainMenus(TMainForm2& form) {
  TMainMenu* menu = form.Menu();
  LoadCustomMenu(menu, "MAIN");
  BindMenuCommands(menu->Items());
  menu->AttachTo(&form);
  form.Band()->PopupMenu = GetPopupMenu(form.BandMenu, "TBAR");
  form.DocBar()->PopupMenu = GetPopupMenu(form.DocBarMenu, "DOCBAR");
  form.StatusBar()->PopupMenu = GetPopupMenu(form.StatusBarMenu, "STATBAR");
}
