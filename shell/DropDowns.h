// The menus that toolbar buttons drop down: one shared menu filled from a named menu resource
// each time it opens, the menus of their own for the format brush, columns, the table gallery,
// underline kinds and languages, and the document colour palette that the four colour commands
// open in place of a menu. The command bars reach them through CommandBarLinks().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Menus.h"

class TBitmap;
class TColorPalForm;
class TForm;

// A table template of the gallery: its file, what its cache entry was made from (the full
// modification time and the size) and its preview (none when the file could not be read).
struct TTableTemplate {
  WideString Path;
  WideString Caption;
  int64_t ModifiedNs = 0;
  int64_t Size = 0;
  std::shared_ptr<TBitmap> Preview;
};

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

  // The builders of the menus with items of their own.
  void FillPasteHistory();
  void FillRecentFiles(bool pictures);
  void FillUnderlineMenu();
  void FillColumnsMenu();
  void FillTableGallery();
  void FillLanguageMenu();
  void FillDateTimeFormats(bool time);
  void FillFormatBrushMenu();
  // The list gallery of bullets (kind 0), numbering (1) or outline lists (2) in the shared menu.
  void FillListGallery(int kind);

  // The table gallery's templates and previews, as last built; how often previews were made.
  std::vector<TTableTemplate> TableTemplates;
  int32_t PreviewBuilds = 0;
  // The templates of the folder now, sorted by name, without previews.
  static std::vector<TTableTemplate> ListTableTemplates();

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
  // The language menu's pictures: the spelling button's at the index that marks a language
  // with a dictionary.
  std::unique_ptr<TImageList> languageImages_;
  TColorPalForm* palette_ = nullptr;
  int32_t paletteCommand_ = 0;
  bool paletteShown_ = false;
};

// The menus of the main window; null before CreateSharedPopupMenus.
TDropDownMenus* DropDownMenus();
// Creates the menus (owned by the window) and links them to the command bars.
void CreateSharedPopupMenus(TForm* owner);
void FreeSharedPopupMenus();

// The screen rectangle of the button whose menu is opening (empty at the origin without one).
TRect OpeningControlRect();

// Splits the items into columns that fit the work area above or below the control (a screen
// rectangle): items at each positive multiple of the rows start a column. Returns the columns
// and the rows.
std::pair<int, int> ArrangeMenuColumns(TMenuItem* items, const TRect& control, int itemHeight);
// The same for a count of items in a work area.
std::pair<int, int> MenuColumnsFor(int count, const TRect& control, const TRect& workArea, int itemHeight);

// The underline kinds the underline menu offers, in order.
extern const int32_t kUnderlineMenuKinds[18];

// The owner drawing of picture items that menus bound to the commands get: the "Wrapping style"
// heading and other separators, the wrapping styles and positions with their glyphs framed
// (red while checked), and the cell alignments' size.
void DrawCommandMenuItem(TMenuItem* item, TCanvas& canvas, const TRect& rect, bool selected);
void MeasureCommandMenuItem(TMenuItem* item, TCanvas& canvas, int& width, int& height);
void MeasureCellAlignItem(TMenuItem* item, TCanvas& canvas, int& width, int& height);
// A cell alignment shows its command's toolbar picture, framed while checked.
void DrawCellAlignItem(TMenuItem* item, TCanvas& canvas, const TRect& rect, bool selected);
// Installs them into the command layer's menu binding.
void InstallMenuItemDrawers();

// The colour of the current selection for a colour command (0x80000000 where it differs).
uint32_t CurrentCommandColor(int32_t command);
// While the Format Brush edits its stored format: that format's font colour (705) or highlight
// (704), 0x80000000 when it carries none; false otherwise.
bool StoredFormatColor(int32_t command, uint32_t& color);
