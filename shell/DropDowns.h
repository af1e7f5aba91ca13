// The menus that toolbar buttons drop down: one shared menu filled from a named menu resource
// each time it opens, the menus of their own for the format brush, columns, the table gallery,
// underline kinds and languages, and the document colour palette that the four colour commands
// open in place of a menu. The command bars reach them through CommandBarLinks().
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/Menus.h"

class TColorPalForm;
class TForm;

class TDropDownMenus {
 public:
  explicit TDropDownMenus(TForm* owner);
  // The command whose menu is being filled.
  int32_t FillingCommand = 0;
  TPopupMenu* SharedMenu = nullptr;
  TPopupMenu* FormatBrushMenu = nullptr;
  TPopupMenu* ColumnsMenu = nullptr;
  TPopupMenu* InsertTableMenu = nullptr;
  TPopupMenu* UnderlineMenu = nullptr;
  TPopupMenu* LanguageMenu = nullptr;

  // The menu a button of the command opens.
  TPopupMenu* MenuOf(int32_t command) const;
  // The pop-up event of every menu: fills the menu that is opening for the command of the button
  // that opened it (FillingCommand when no button did).
  void FillDropDown(TPopupMenu* menu);
  // Loads a named menu into the shared menu, bound to the commands and up to date.
  void LoadSharedMenu(const std::string& name);

  // The colour palette of 704, 705, 12150 and 16180 (made on first use).
  TColorPalForm* PaletteForm() const { return palette_; }
  bool PaletteShown() const { return paletteShown_; }
  // Prepares the palette for the command: the automatic entry and the current colour.
  void PreparePalette(int32_t command);
  // Shows the palette under the screen rectangle of the button and runs until it closes.
  void ShowPalette(int32_t command, const TRect& button);
  // A colour was chosen in the palette for the command.
  void PaletteColorChosen(int32_t command, uint32_t color);

 private:
  TForm* owner_;
  TColorPalForm* palette_ = nullptr;
  int32_t paletteCommand_ = 0;
  bool paletteShown_ = false;
};

// The menus of the main window; null before CreateSharedPopupMenus.
TDropDownMenus* DropDownMenus();
// Creates the menus (owned by the window) and links them to the command bars.
void CreateSharedPopupMenus(TForm* owner);
void FreeSharedPopupMenus();

// The colour of the current selection for a colour command (0x80000000 where it differs).
uint32_t CurrentCommandColor(int32_t command);
