// Menus from resources, id-string tables and the other resource helpers: menus come from a
// language pack's "Menus\<name>.txt" when it has a good one, else from the built-in `_MENU`
// resource; id-string tables (COMMANDS, COMMANDHINTS, EVENTS, HELPINDEX) are looked up in place,
// with the pack's translations of the first three asked first. Also the process-wide drawing
// objects and managers made at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class TImage;

class TMenu;
class TMenuItem;
class TStringList;
class TGraphic;
class TBitmap;
class TCanvas;
class TServiceBitmap;

// A built-in resource is missing: a defect of the program, not a user situation.
class EResNotFound : public Exception {
  using Exception::Exception;
};

// ---- Menus

// Fills the menu (its items are cleared first) from the pack's menu file, else the resource.
void LoadCustomMenu(TMenu* menu, const std::string& name);
void LoadCustomMenu(TMenuItem* item, const std::string& name);
// Appends the items of a menu resource (pack first) as sub-items of the item.
void LoadSubMenuFromResource(TMenuItem* item, const std::string& name);
// Builds items from a menu stream into parent (for the loaders and tests). A damaged stream
// raises the silent abort.
void BuildMenuFromStream(TMenuItem* parent, std::string_view stream);
// The first item whose command is the id, depth first with the last items first; null if none.
TMenuItem* FindMenuItemByCommand(TMenuItem* menu, int command);
TMenuItem* FindMenuItemByCommand(TMenu* menu, int command);
// Command ids of the items that receive the PASTEOPTIONS and CELLALIGN menus.
constexpr int kPasteOptionsCommand = 3370;
constexpr int kCellAlignmentCommand = 16119;

// ---- Id-string tables

// Translation table numbers: 0 "Commands", 1 "CommandHints", 2 "Events"; 255 none.
enum : uint8_t { idtCommands = 0, idtCommandHints = 1, idtEvents = 2, idtNone = 255 };

// The data of an id-string resource (type = name); a missing one raises EResNotFound.
std::string_view IdStringResource(std::string_view name);
// The text of an id (pack translation first); empty when the id is absent. Data that is too
// short for its own count gives empty texts.
WideString GetIdString(std::string_view data, uint32_t id, uint8_t table);
// The list cleared and filled with every text in id order, each with its id as the object.
void GetAllIdStrings(std::string_view data, TStringList& list, uint8_t table);

struct TPackIdTable {
  std::vector<uint32_t> Ids;
  std::vector<WideString> Texts;
};
// The pack's translations of a table, loaded on first use and kept.
const TPackIdTable& LoadPackIdTable(uint8_t table);
// Parses a pack id table file; a bad line empties both lists.
TPackIdTable ParsePackIdTable(std::string_view text);
// Forgets loaded pack tables (after a language pack change in tests).
void ResetPackIdTables();

// ---- Other resources

// On first use fills list with the words of a TXT resource. Options: bit 0 keep it sorted
// (binary search), bit 1 compare case-sensitively.
void EnsureTxtResourceList(std::unique_ptr<TStringList>& list, std::string_view name, uint32_t options);
// Loads a picture from a resource; a missing resource raises EResNotFound.
void LoadGraphicResource(std::string_view name, std::string_view type, TGraphic& picture);
void LoadPNGResource(std::string_view name, TGraphic& picture);
void LoadJPEGResource(std::string_view name, TGraphic& picture);
// A PNG resource shown by an image control; a missing or damaged one leaves the control empty.
void LoadImageResource(TImage* image, std::string_view name);

// Shared glyphs: glyphs 0-22 are 16 x 16 cells at x = 16 x index, from 23 on 21 x 16 cells at
// x = 368 + 21 x (index - 23). The key colour olive becomes the given colour; at another screen
// resolution than 96 pixels per inch the glyph is resampled to the screen's size.
std::unique_ptr<TBitmap> CutSharedGlyph(TBitmap& strip, int index, uint32_t color, int pixelsPerInch);
// From the strip loaded by CreateSharedDrawingObjects (the PNG resource "SHAREDGLYPHS"); null when the
// program has no strip.
std::unique_ptr<TBitmap> GetSharedGlyph(int index, uint32_t color);
// Draws a shared glyph at (x, y) with its key colour in the canvas's brush colour; returns the
// glyph's width (that of its cell when the program has no strip).
int32_t DrawSharedGlyph(TCanvas& canvas, int32_t index, int32_t x, int32_t y);

// ---- Shared objects

// The character-set index of the system's ANSI code page.
int SharedCharSetIndex();
// The shared drawing objects: the service bitmap, the character-set index, a 32-bit scratch
// bitmap and the glyph strip. CreateSharedObjects (document/SharedObjects.h) creates them first,
// then the document model's managers; FreeSharedObjects frees them in reverse.
TBitmap* SharedScratchBitmap();
TServiceBitmap* SharedServiceBitmap();
// The service bitmap made ready to paint a whole control of this size at the given device scale:
// the shared one, or before the shared drawing objects exist (a dialog on its own) one of its own.
TServiceBitmap& ServiceBitmapForControl(int32_t width, int32_t height, int32_t deviceScale);
void CreateSharedDrawingObjects();
void FreeSharedDrawingObjects();
bool SharedDrawingObjectsCreated();
