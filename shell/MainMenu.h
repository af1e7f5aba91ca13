// The main window's menus: the main menu from the MAIN menu resource (or the language pack's
// file) with its items bound to their commands, and the pop-up menus asked for by name, each
// made on first use and kept while the main window lives.
#pragma once

#include <memory>
#include <string>

class TMainForm2;
class TMainMenu;
class TPopupMenu;

// Fills the main window's menu from "MAIN", binds its items to their commands and attaches it;
// makes the pop-up menus of the command-bar band ("TBAR"), the document bar ("DOCBAR") and the
// status bar ("STATBAR").
void CreateMainMenus(TMainForm2& form);
// The menu in the variable; made on first use from the named menu resource, owned by the main
// window, its items bound to their commands and refreshed from them before it opens.
TPopupMenu* GetPopupMenu(TPopupMenu*& menu, const std::string& name);
