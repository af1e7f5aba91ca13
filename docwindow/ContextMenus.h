// The document window's context menus: the small menus merged into one pop-up by what lies under
// a right click, and the spell-check menu of a misspelled word with its run-time items
// (suggestions, dictionaries, languages, clipboard commands).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

class TDoc;
class TMenu;
class TMenuItem;
class TPopupMenu;

// An item a menu gets at run time (a suggestion -1 - k, a user dictionary k, a language -id).
// Its value is kept apart from the tag, which is the item's command: the command layer refreshes
// items by their command, and these have none.
class TRunTimeMenuItem : public TMenuItem {
 public:
  intptr_t Value = 0;
};
// The value of a run-time item (0 for any other sender).
intptr_t RunTimeItemValue(TObject* sender);

// The context menus by index; bit i of a menu set asks for menu i.
enum : uint8_t {
  cmClipboard = 0,
  cmTextFormat = 1,
  cmPicture = 2,
  cmHorizontalLine = 3,
  cmField = 4,
  cmHyperlink = 5,
  cmToc = 6,
  cmFootnote = 7,
  cmEndnote = 8,
  cmFootEndnote = 9,
  cmBulletList = 10,
  cmNumberList = 11,
  cmTable = 12,
  cmIndex = 13,
  cmHeading = 14,
  cmDropCap = 15,
};
constexpr int kContextMenuCount = 16;
extern const char* const kContextMenuNames[kContextMenuCount];
constexpr uint16_t MenuBit(uint8_t index) { return static_cast<uint16_t>(1u << index); }

// What the layers above give the menus; the shell and the command layer install them. Unset, a
// menu is loaded from its resource and kept here, its items run their commands, nothing refreshes
// them, and a pop-up is tracked by the menu itself.
struct TContextMenuServices {
  // The kept pop-up menu of a context menu index, made on first use.
  std::function<TPopupMenu*(int index)> Menu;
  // Brings a menu's items up to date from the command layer (captions, states, hot keys).
  std::function<void(TMenuItem* root)> Refresh;
  // Binds a menu's items to their commands.
  std::function<void(TMenu* menu)> Bind;
  // Tracks a pop-up at a screen point clear of the exclusion rectangle; answers the command chosen.
  // Tests look at the menu here instead of tracking it.
  std::function<int(TPopupMenu& menu, int x, int y, const TRect* exclude)> Track;
  // The command layer's handlers of run-time items (the item is the sender; its tag tells which).
  TNotifyEvent SuggestionClick, AutoCorrectSuggestionClick, LanguageClick, AddToDictionaryClick,
      EditDictionaryClick;
  // Starts or stops the main window's pan timer, which calls MiddleButtonPanStep.
  std::function<void(bool on)> PanTimer;
};
TContextMenuServices& ContextMenuServices();
// Drops the menus kept without a shell (tests between cases).
void ResetContextMenus();

// The pop-up menu of a context menu index (kept after its first use).
TPopupMenu* ContextMenu(int index);
// One pop-up made of copies of the items of the menus in order, nil entries standing for
// separators (each menu's own pop-up handler runs first; trailing separators dropped), refreshed
// and tracked at the screen point. The merged pop-up stays until the next one is built.
int ShowMergedPopup(int x, int y, TPopupMenu* const* menus, int count, const TRect* exclude);
TPopupMenu* MergedPopup();

// The spell-check menu: one pop-up rebuilt from its resource each time.
TPopupMenu* SpellMenu();
void BuildSpellMenu(const std::string& name);
// Inserts one item per suggestion before the item of the placeholder command (tag -1 - i).
void AddSuggestionItems(int placeholder, const TNotifyEvent& handler);
// Inserts the recent languages (at most six) and the word's own language before item 820.
void AddLanguageItems(int32_t wordLanguage);
// Appends Cut, Copy, Paste and Delete with their hot-key texts when the document has a selection.
void AddClipboardItems(TDoc& doc);
// Appends a context menu's items, after a separator when asked.
void AppendContextMenu(int index, bool separator);
