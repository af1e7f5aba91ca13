// The runs of menu items that follow the user's data: the favourites (links in the favourites
// folder), the recent and recently closed documents, and the list of open windows. A menu
// resource marks where each run goes by an invisible start item (1250, 1300, 90300); the builders
// insert the run after it, ending with its invisible end item (1251, 1301, 90301), so that the
// next refresh can find and delete the old run. Definitions: commands/HistoryMenus.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;
class TMenuItem;
class TObject;
class TFileList;

constexpr int32_t kFavoritesRunStart = 1250, kFavoritesRunEnd = 1251;
constexpr int32_t kRecentRunStart = 1300, kRecentRunEnd = 1301, kRecentlyClosedMenu = 1302;
constexpr int32_t kWindowRunStart = 90300, kWindowRunEnd = 90301;
// The tag of a recently closed document's item is -(256 + its index).
constexpr int32_t kClosedHistoryBase = 256;

// The start and end items of the runs: never shown.
bool IsDynamicPlaceholder(int32_t id);
// The name a document's window shows (its frame's caption, else its file name).
WideString WindowCaption(TDoc* doc);

// The favourites' link files, as paths: read again from the folder when CommandStateFlags asks
// (at start and after a favourite was added). A subfolder without links is listed as its path
// with a closing "/", so that the menu can show it as an empty submenu.
std::vector<WideString>& FavoritesList();

// The builders: each inserts its run at the index (the place after the start item).
void BuildFavoritesMenu(TMenuItem* menu, int index);
void BuildRecentDocumentsMenu(TMenuItem* menu, int index);
void BuildWindowListMenu(TMenuItem* menu, int index);
// One item per entry of the list, tagged -(base + index), its caption the path shortened to the
// width limit (the file name alone when no other entry has that name).
void AddHistoryItems(TMenuItem* menu, const TFileList& list, int index, int32_t base);
// Frees the separators that lead or end the menu (placeholders aside) or follow another one.
void RemoveRedundantSeparators(TMenuItem* menu);
bool OnlyPlaceholdersBefore(const TMenuItem* menu, int index);
bool OnlyPlaceholdersAfter(const TMenuItem* menu, int index);
bool SeparatorBefore(const TMenuItem* menu, int index);

// The clicks of the entries: a favourite opens its link's target, a history item its path; the
// opening sound plays only when a document opened.
void FavoriteItemClick(TObject* sender);
void HistoryItemClick(TObject* sender);

// The indexes of the paths whose file name (any case) is also another path's file name, ascending.
std::vector<int32_t> AmbiguousNameIndexes(const std::vector<WideString>& paths);

// Finds each run's start item in the menu and its submenus, deletes the old run (up to its end
// item) and builds the run again.
void RebuildDynamicMenuRuns(TMenuItem* menu);
