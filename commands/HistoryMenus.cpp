/*
 * Builds the parts of a menu that change while the program runs and answers clicks on them.
 * RebuildDynamicMenuRuns goes through the menu tree, removes each old run and calls its builder,
 * which inserts the new items back to front at one fixed index. A favourite or history item
 * carries only a negated list index in its Tag, and the click handlers turn that back into an
 * entry, so the lists and the menu must still match when the user clicks. Window items carry
 * command ids instead and go to the command manager.
 */
#include "commands/HistoryMenus.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "commands/Command.h"
#include "commands/ParamCommands.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSoundOpen = 2020;
// Positions in RecentLists.
constexpr int kRecentDocsList = 2, kClosedDocsList = 3;
constexpr int32_t kRemoveObsolete = 340, kRemoveAll = 343;
// The window items take the ids from 90105 on, so nine of them end at 90113.
constexpr int32_t kActivateOther = 90100, kFirstWindowItem = 90105;
// Positive on purpose: a link's tag is 0 or negative, so a folder can't be taken for one.
constexpr intptr_t kFolderTag = 1;
constexpr int kShownWindows = 9;

// Links are desktop entries; a link file of the other kind's extension reads as one.
bool IsLinkPath(const fs::path& p) { return p.extension() == ".desktop" || p.extension() == ".lnk"; }

// Adds the links below dir, depth first. A folder that can't be read counts as one without links.
// A folder that holds only subfolders isn't listed itself, because those subfolders already are:
// with "a/b" empty, only "a/b/" is added.
void ScanFavorites(const fs::path& dir, std::vector<WideString>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The entries are gathered first, so the directory is closed again before the recursion goes
  // deeper.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  bool any = false;
  for (const fs::directory_entry& e : entries) {
    std::error_code e2;
    // Links to folders are not walked: they could lead out of the folder or loop.
    if (e.is_directory(e2) && !e.is_symlink(e2)) {
      ScanFavorites(e.path(), out);
      any = true;
    } else if (e.is_regular_file(e2) && IsLinkPath(e.path())) {
      out.push_back(Utf8ToWide(e.path().string()));
      any = true;
    }
  }
  if (!any) out.push_back(Utf8ToWide(dir.string()) + u"/");
}

WideString FavoritesRoot() { return FavoritesFolder(); }

TCanvas& CaptionCanvas() {
  // The measuring canvas is shared, so the menu font has to be set again before each measurement;
  // a font left by another user would give wrong widths.
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels);
  return c;
}

int HistoryWidthLimit() { return FileNameDisplayWidth; }

WideString ShortenForMenu(const WideString& path, bool forceFull) {
  TCanvas& c = CaptionCanvas();
  return ShortenPathToWidth(path, [&c](const WideString& t) { return static_cast<int>(c.TextWidth(t)); },
                            HistoryWidthLimit(), forceFull);
}

std::unique_ptr<TMenuItem> NewItem(const WideString& caption, intptr_t tag = 0) {
  auto item = std::make_unique<TMenuItem>();
  item->Caption = caption;
  item->Tag = tag;
  return item;
}

std::unique_ptr<TMenuItem> Separator() { return NewItem(u"-"); }

std::unique_ptr<TMenuItem> Marker(int32_t id) {
  auto item = NewItem(u"?", id);
  item->Visible = false;
  return item;
}

std::unique_ptr<TMenuItem> CommandItem(const WideString& caption, int32_t id) {
  auto item = NewItem(caption, id);
  item->OnClick = [](TObject* sender) { CommandManager()->OnClick(sender); };
  return item;
}

// Folders first, then the links; within each kind by caption, ignoring case. At every level.
void SortFavoriteItems(TMenuItem* menu) {
  std::vector<std::unique_ptr<TMenuItem>> items;
  while (menu->Count() > 0) items.push_back(menu->Extract(0));
  // The items were taken out of the menu first because it owns them. The stable sort keeps links
  // with equal captions in the order of the list.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    const bool fa = a->Tag == kFolderTag, fb = b->Tag == kFolderTag;
    if (fa != fb) return fa;
    return CompareTextW(a->Caption, b->Caption) < 0;
  });
  for (auto& item : items) {
    // The submenu is sorted before the move below, after which item is empty.
    if (item->Tag == kFolderTag) SortFavoriteItems(item.get());
    menu->Add(std::move(item));
  }
}

// The caption of a favourite: the file name of the document it leads to (the link's own name when
// it leads nowhere readable).
WideString FavoriteCaption(const WideString& link) {
  const WideString target = DecodeFolderPath(ResolveShortcut(link));
  const WideString name = FileNameOfPath(target.empty() ? WithoutExtension(link) : target);
  return EscapeMenuCaption(name);
}

// Places entry k of the list under holder. With the root "R/", the entry "R/a/x.desktop" gives a
// submenu "a" with one item in it. An entry outside the root is skipped.
void AddFavoriteItem(TMenuItem* holder, size_t k, const WideString& root) {
  const WideString& entry = FavoritesList()[k];
  if (entry.compare(0, root.size(), root) != 0) return;
  const WideString relative = entry.substr(root.size());
  TMenuItem* level = holder;
  size_t at = 0;
  // One submenu per folder on the way, found by its caption or made.
  for (size_t slash = relative.find(u'/'); slash != WideString::npos; slash = relative.find(u'/', at)) {
    const WideString caption = EscapeMenuCaption(relative.substr(at, slash - at));
    at = slash + 1;
    TMenuItem* found = nullptr;
    // The tag is compared too, so a link with the same caption as the folder isn't used as its
    // submenu.
    for (int i = 0; i < level->Count() && !found; ++i)
      if (level->Items(i)->Tag == kFolderTag && level->Items(i)->Caption == caption) found = level->Items(i);
    level = found ? found : level->Add(NewItem(caption, kFolderTag));
  }
  // A closing "/" leaves nothing after the last folder: for "a/" both at and the length are 2.
  // Such a folder gets one disabled item, so that its submenu can still open.
  if (at == relative.size()) {
    TMenuItem* empty = level->Add(NewItem(MsgW(SEmpty)));
    empty->Enabled = false;
    return;
  }
  // The tag is the index in the unsorted list, which stays right when SortFavoriteItems moves the
  // item.
  TMenuItem* item = level->Add(NewItem(FavoriteCaption(entry), -static_cast<intptr_t>(k)));
  item->OnClick = FavoriteItemClick;
}

// May be null; the callers test for it.
TFileList* RecentList(int n) { return RecentLists[n].get(); }

}  // namespace

WideString WindowCaption(TDoc* doc) {
  WideString caption;
  if (TForm* frame = DocFormFrame(doc->Form)) caption = frame->Caption();
  if (caption.empty()) caption = FileNameOfPath(doc->FileName);
  return caption;
}

bool IsDynamicPlaceholder(int32_t id) {
  return id == kFavoritesRunStart || id == kFavoritesRunEnd || id == kRecentRunStart || id == kRecentRunEnd ||
         id == kWindowRunStart || id == kWindowRunEnd;
}

std::vector<WideString>& FavoritesList() {
  static std::vector<WideString> list;
  return list;
}

void BuildFavoritesMenu(TMenuItem* menu, int index) {
  if (!menu) return;
  std::vector<WideString>& list = FavoritesList();
  const WideString root = FavoritesRoot();
  if (CommandStateFlags() & kCmdReadFavorites) {
    // The flag is cleared before the reading, so the folder is scanned once per request, even when
    // it doesn't exist and the list stays empty.
    CommandStateFlags() &= ~kCmdReadFavorites;
    list.clear();
    const fs::path dir(WideToUtf8(WithoutTrailingBackslash(root)));
    std::error_code ec;
    if (fs::is_directory(dir, ec)) ScanFavorites(dir, list);
    // The folder itself, empty, is no entry.
    list.erase(std::remove(list.begin(), list.end(), root), list.end());
  }
  // Without entries no end item is inserted either. The next rebuild then finds no end and deletes
  // nothing.
  if (list.empty()) return;
  TMenuItem holder;
  // The run is put together in a menu of its own, so that sorting can't touch the fixed items of
  // the real one.
  for (size_t k = 0; k < list.size(); ++k) AddFavoriteItem(&holder, k, root);
  SortFavoriteItems(&holder);
  holder.Insert(0, Separator());
  holder.Add(Marker(kFavoritesRunEnd));
  // Taken from the last to the first and inserted at the same index, the items keep their order.
  for (int i = holder.Count() - 1; i >= 0; --i) menu->Insert(index, holder.Extract(i));
  RemoveRedundantSeparators(menu);
}

void BuildRecentDocumentsMenu(TMenuItem* menu, int index) {
  if (!menu) return;
  TFileList* recent = RecentList(kRecentDocsList);
  if (recent && recent->Count() > 0) {
    // Everything goes in at the same index, so the calls stand in reverse order: in the menu the
    // documents come first, then the two remove commands, then the end item.
    menu->Insert(index, Marker(kRecentRunEnd));
    menu->Insert(index, Separator());
    menu->Insert(index, CommandItem(MsgW(SRemoveAll), kRemoveAll));
    menu->Insert(index, CommandItem(MsgW(SRemoveObsolete), kRemoveObsolete));
    menu->Insert(index, Separator());
    AddHistoryItems(menu, *recent, index, 0);
    menu->Insert(index, Separator());
    RemoveRedundantSeparators(menu);
  }
  // The loop below runs backwards, so a deletion doesn't shift the entries still to be tested. It
  // changes the stored list itself, not just the menu.
  TFileList* closed = RecentList(kClosedDocsList);
  // A document that is open again is no longer a closed one.
  if (closed)
    for (int i = closed->Count() - 1; i >= 0; --i)
      if (FindDocByPath(closed->Get(i))) closed->Delete(i);
  for (int i = 0; i < menu->Count(); ++i) {
    TMenuItem* sub = menu->Items(i);
    if (sub->Command() != kRecentlyClosedMenu) continue;
    sub->Clear();
    if (!closed || closed->Count() == 0) {
      sub->Add(NewItem(MsgW(SEmpty)))->Enabled = false;
    } else {
      AddHistoryItems(sub, *closed, 0, kClosedHistoryBase);
    }
  }
}

void AddHistoryItems(TMenuItem* menu, const TFileList& list, int index, int32_t base) {
  std::vector<WideString> paths;
  paths.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) paths.push_back(list.Get(i));
  const std::vector<int32_t> ambiguous = AmbiguousNameIndexes(paths);
  for (int k = list.Count() - 1; k >= 0; --k) {
    // The binary search relies on AmbiguousNameIndexes returning its indexes in ascending order.
    const bool twin = std::binary_search(ambiguous.begin(), ambiguous.end(), k);
    // With base 256 the entry 2 is tagged -258. The recent documents use base 0, so their list
    // must not grow beyond 256 entries or its tags would run into those of the closed ones.
    auto item = NewItem(EscapeMenuCaption(ShortenForMenu(paths[static_cast<size_t>(k)], twin)), -(base + k));
    item->OnClick = HistoryItemClick;
    menu->Insert(index, std::move(item));
  }
}

void BuildWindowListMenu(TMenuItem* menu, int index) {
  if (!menu) return;
  const std::vector<TDoc*>& docs = OpenDocumentList();
  if (docs.empty()) return;
  TDoc* active = GetActiveDoc();
  menu->Insert(index, Marker(kWindowRunEnd));
  menu->Insert(index, Separator());
  const int count = static_cast<int>(docs.size());
  const int shown = std::min(kShownWindows, count);
  // Only the first nine documents get an item. With twelve open, the remaining three are reached
  // through the extra command.
  if (count > kShownWindows) {
    TMenuItem* other = menu->Insert(index, CommandItem(MsgW(SOtherWindows), kActivateOther));
    // The search stops at the end of the shown documents when the active one isn't among them, and
    // the extra command then carries the check mark.
    other->Checked = std::find(docs.begin(), docs.begin() + shown, active) == docs.begin() + shown;
  }
  for (int k = shown - 1; k >= 0; --k) {
    TDoc* doc = docs[static_cast<size_t>(k)];
    // The numbers 1 to 9 serve as access keys, one digit each.
    const WideString caption =
        u"&" + IntToStrW(k + 1) + u" " + EscapeMenuCaption(ShortenForMenu(WindowCaption(doc), true));
    TMenuItem* item = menu->Insert(index, CommandItem(caption, kFirstWindowItem + k));
    item->Checked = doc == active;
  }
  menu->Insert(index, Separator());
  RemoveRedundantSeparators(menu);
}

bool OnlyPlaceholdersBefore(const TMenuItem* menu, int index) {
  for (int i = 0; i < index; ++i)
    if (!IsDynamicPlaceholder(menu->Items(i)->Command())) return false;
  return true;
}

bool OnlyPlaceholdersAfter(const TMenuItem* menu, int index) {
  for (int i = index + 1; i < menu->Count(); ++i)
    if (!IsDynamicPlaceholder(menu->Items(i)->Command())) return false;
  return true;
}

// Placeholders are invisible, so two separators with only placeholders between them look adjacent.
// At the start of the menu the answer is false; OnlyPlaceholdersBefore covers that case.
bool SeparatorBefore(const TMenuItem* menu, int index) {
  for (int i = index - 1; i >= 0; --i) {
    const TMenuItem* item = menu->Items(i);
    if (IsDynamicPlaceholder(item->Command())) continue;
    return item->IsLine();
  }
  return false;
}

void RemoveRedundantSeparators(TMenuItem* menu) {
  if (!menu) return;
  // Going backwards, a deletion leaves the earlier indexes valid, and a separator that becomes the
  // last one by it is caught in the next round. Of several in a row between items, the first one
  // stays.
  for (int i = menu->Count() - 1; i >= 0; --i) {
    if (!menu->Items(i)->IsLine()) continue;
    if (OnlyPlaceholdersBefore(menu, i) || OnlyPlaceholdersAfter(menu, i) || SeparatorBefore(menu, i)) menu->Delete(i);
  }
}

void FavoriteItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  // A folder's tag of 1 becomes -1 here and is rejected below, as is an index beyond the end of
  // the list.
  const intptr_t k = -item->Tag;
  const std::vector<WideString>& list = FavoritesList();
  if (k < 0 || static_cast<size_t>(k) >= list.size()) return;
  const WideString target = DecodeFolderPath(ResolveShortcut(list[static_cast<size_t>(k)]));
  if (target.empty()) return;
  if (GetDocDispatcher().OpenPath(target)) PlayEventSound(kSoundOpen);
}

void HistoryItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  // The tag -258 gives 258, which is entry 2 of the closed documents; a result below 256 is an
  // entry of the recent ones.
  intptr_t index = -item->Tag;
  if (index < 0) return;
  TFileList* list = RecentList(kRecentDocsList);
  if (index >= kClosedHistoryBase) {
    index -= kClosedHistoryBase;
    list = RecentList(kClosedDocsList);
  }
  if (!list || index >= list->Count()) return;
  // A copy: opening changes the list.
  const WideString path = list->Get(static_cast<int>(index));
  if (GetDocDispatcher().OpenDocument(path, 7, 0)) PlayEventSound(kSoundOpen);
}

// One pass counts the names with their case folded and a second collects those counted more than
// once: "a/x.txt", "b/X.txt" and "c/y.txt" give 0 and 1.
std::vector<int32_t> AmbiguousNameIndexes(const std::vector<WideString>& paths) {
  std::unordered_map<WideString, int32_t> seen;
  std::vector<WideString> keys;
  keys.reserve(paths.size());
  for (const WideString& p : paths) {
    keys.push_back(FoldCaseW(FileNameOfPath(p)));
    ++seen[keys.back()];
  }
  std::vector<int32_t> result;
  for (size_t i = 0; i < keys.size(); ++i)
    if (seen[keys[i]] > 1) result.push_back(static_cast<int32_t>(i));
  return result;
}

void RebuildDynamicMenuRuns(TMenuItem* menu) {
  if (!menu) return;
  // Submenus come first, so those a builder adds further down aren't walked. The menu of closed
  // documents is left out because BuildRecentDocumentsMenu fills it.
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Count() > 0 && menu->Items(i)->Command() != kRecentlyClosedMenu)
      RebuildDynamicMenuRuns(menu->Items(i));
  struct TRun {
    int32_t Start, End;
    void (*Build)(TMenuItem*, int);
  };
  static const TRun kRuns[] = {{kFavoritesRunStart, kFavoritesRunEnd, BuildFavoritesMenu},
                               {kRecentRunStart, kRecentRunEnd, BuildRecentDocumentsMenu},
                               {kWindowRunStart, kWindowRunEnd, BuildWindowListMenu}};
  for (const TRun& run : kRuns) {
    // Looked up anew for each run, since the run built before may have moved the items.
    int start = -1;
    for (int i = 0; i < menu->Count() && start < 0; ++i)
      if (menu->Items(i)->Command() == run.Start) start = i;
    if (start < 0) continue;
    menu->Items(start)->Visible = false;
    int end = start + 1;
    while (end < menu->Count() && menu->Items(end)->Command() != run.End) ++end;
    // Deletes backwards from the end item and keeps the start item. If there is no end item,
    // nothing is deleted, as the items that follow may be fixed ones.
    if (end < menu->Count())
      for (int i = end; i > start; --i) menu->Delete(i);
    run.Build(menu, start + 1);
  }
}
