// Menus bound to the command layer: each item with a command id runs it when clicked and is
// brought up to date before its menu opens (enabled, checked, visible, captions that follow the
// state, the hot-key text and accelerator letters that do not clash). Definitions:
// commands/Menus.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMenu;
class TMenuItem;

// Items with a command and no click handler of their own run it through the command manager.
// Items drawn as pictures (the wrapping-style heading and styles, the positions, the cell
// alignments) get the owner-draw handlers the shell installs in MenuItemDrawers.
void BindMenuCommands(TMenu* menu);
void BindMenuItemCommands(TMenuItem* item);
// The refresh of a menu (its root item, or a sub-menu about to open). Returns how many levels
// changed their item list (0 when nothing but states changed).
int UpdateMenuCommands(TMenuItem* menu);
// The owner-draw handlers of picture items, installed by the shell (unset: plain items).
struct TMenuItemDrawers {
  std::function<void(TMenuItem* item)> Attach;
};
TMenuItemDrawers& MenuItemDrawers();
// Tests see each refresh before it runs.
extern std::function<void(TMenuItem*)> OnUpdateMenuCommands;
// The per-item refresh; items whose visible or caption changed add their parent to the list.
void UpdateMenuItems(TMenuItem* item, std::vector<TMenuItem*>& changed, bool popup);
// The accelerator letter a caption marks with "&", upper-cased; 0 when none.
char16_t AccelCharOf(const std::u16string& caption);
// The vertical cell alignment (0 top, 1 centre, 2 bottom) and the paragraph alignment of the
// selected cells, 0x80000000 where they differ; -1 and -1 outside a single table.
void CellAlignmentOfSelection(int32_t& vertical, int32_t& horizontal);
// Gives every child whose letter an earlier sibling already uses a letter of its own.
void AssignMenuAccelerators(TMenuItem* item);
