/*
 * Reads the favourites folder from disk on each request, keeping no list in memory, and adds,
 * offers or removes what it holds. Folders travel as relative paths, the empty one standing for
 * the favourites folder itself; the folder list, its captions and the chooser share one order, so
 * an index means the same folder in all three. Documents go from the open dialog through the
 * chooser to a file command, one record each. The chooser keeps its last answer in
 * GeneralOptions.FavSubfolder.
 */
#include "shell/Favorites.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "commands/FileCommands.h"
#include "commands/ParamCommands.h"
#include "document/CommandLinks.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Menus.h"

namespace fs = std::filesystem;

namespace {
constexpr int kOrgFavHelpId = 2700;
const char16_t* const kLinkExtension = u".desktop";

fs::path FolderPath() { return fs::path(WideToUtf8(WithoutTrailingBackslash(FavoritesFolder()))); }

// The file type test follows symbolic links, so these are ruled out separately; an entry whose
// type cannot be read counts as no link file.
bool IsLinkFile(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec) && !e.is_symlink(ec) && e.path().extension() == ".desktop";
}

// The document a link names, as a path of this system.
WideString LinkTarget(const WideString& link) { return DecodeFolderPath(ResolveShortcut(link)); }

// Subfolders depth-first; links to folders are not walked (they could lead out or loop).
void CollectFolders(const fs::path& dir, const std::string& relative, std::vector<WideString>& out) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // is_directory also follows symbolic links, hence the second test. An error left in ec here
    // does not end the loop, because increment sets ec afresh before the loop tests it.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    const std::string sub = relative + it->path().filename().string() + "/";
    out.push_back(Utf8ToWide(sub));
    CollectFolders(it->path(), sub, out);
  }
}
}  // namespace

std::vector<WideString> ListFavoriteFolders() {
  std::vector<WideString> folders{WideString()};
  CollectFolders(FolderPath(), "", folders);
  // The empty path sorts before any other, so the favourites folder stays at index 0.
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::vector<WideString> ListFavoriteLinks() {
  std::vector<WideString> links;
  const fs::path root = FolderPath();
  for (const WideString& sub : ListFavoriteFolders()) {
    std::error_code ec;
    for (fs::directory_iterator it(root / WideToUtf8(sub), ec), end; !ec && it != end; it.increment(ec))
      if (IsLinkFile(*it)) links.push_back(Utf8ToWide(it->path().string()));
  }
  std::sort(links.begin(), links.end());
  return links;
}

std::vector<WideString> FavoriteFolderCaptions(const std::vector<WideString>& folders) {
  std::vector<WideString> captions;
  for (const WideString& f : folders) {
    if (f.empty()) {
      captions.push_back(FileNameOfPath(WithoutTrailingBackslash(FavoritesFolder())));
      continue;
    }
    const WideString path = WithoutTrailingBackslash(f);
    // For "Work/2024/" the path is "Work/2024" with one slash, so the level is 2 and "2024"
    // follows ten spaces; "Work" follows five.
    const size_t level = static_cast<size_t>(std::count(path.begin(), path.end(), u'/')) + 1;
    captions.push_back(WideString(5 * level, u' ') + FileNameOfPath(path));
  }
  return captions;
}

TAddToFavForm::TAddToFavForm(TComponent* owner) : TStdDlgForm(owner) {
  RegisterMethod("LstBxDblClick", [this](TObject* sender) {
    ModalResult = mrOk;
    ConfirmOK(sender);
  });
}

std::function<int(const std::vector<WideString>& folders, int preselected)> ChooseFavoritesFolderHook;

bool ChooseFavoritesFolder(WideString& folder) {
  const std::vector<WideString> folders = ListFavoriteFolders();
  // Stays -1, with nothing preselected, when the remembered subfolder is no longer in the list.
  int preselected = -1;
  for (size_t i = 0; i < folders.size(); ++i)
    if (folders[i] == GeneralOptions.FavSubfolder) preselected = static_cast<int>(i);
  int chosen = -1;
  if (ChooseFavoritesFolderHook) {
    chosen = ChooseFavoritesFolderHook(folders, preselected);
  } else {
    std::unique_ptr<TAddToFavForm> f = CreateForm<TAddToFavForm>(nullptr);
    TListBox* list = f->Find<TListBox>("LstBx");
    if (!list) return false;
    list->Items = FavoriteFolderCaptions(folders);
    list->SetItemIndex(preselected);
    f->ActiveControl = list;
    if (f->ShowModal() != mrOk) return false;
    chosen = list->ItemIndex();
  }
  // The hook and the form both end here: an index outside the list counts as cancelling, and
  // neither folder nor the remembered subfolder changes.
  if (chosen < 0 || chosen >= static_cast<int>(folders.size())) return false;
  folder = folders[chosen];
  GeneralOptions.FavSubfolder = folder;
  return true;
}

bool AddDocumentsToFavorites(const std::vector<WideString>& files) {
  if (files.empty()) return false;
  WideString folder;
  // The list holds at least the favourites folder, so more than one entry means there is a
  // subfolder to choose. Otherwise folder stays empty, which names the favourites folder itself.
  if (ListFavoriteFolders().size() > 1 && !ChooseFavoritesFolder(folder)) return false;
  bool added = false;
  for (const WideString& file : files) {
    TFavoriteParams record{file, folder, WideString()};
    ExecuteCommandWithParam(200600, &record);
    added = true;
  }
  return added;
}

int RemoveObsoleteFavorites() {
  const std::vector<WideString> links = ListFavoriteLinks();
  int removed = 0;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    const WideString target = LinkTarget(*it);
    // A link that resolves to an empty path goes too, not just one whose document is missing.
    if (!target.empty() && FileExists(target)) continue;
    if (DeleteToRecycleBin(*it)) ++removed;
  }
  CommandStateFlags() |= kCmdReadFavorites;
  return removed;
}

TOrgFavForm::TOrgFavForm(TComponent* owner) : TFormEx(owner) {
  RegisterMethod("ViewFldrBtnClick", [this](TObject*) { ViewFldrBtnClick(); });
  RegisterMethod("AddBtnClick", [this](TObject*) { AddBtnClick(); });
  RegisterMethod("RmvBtnClick", [this](TObject*) { RmvBtnClick(); });
  OnCreate = [this](TObject*) {
    SetHelpId(kOrgFavHelpId);
    if (TEdit* e = Find<TEdit>("FldrEdt")) e->SetText(WithoutTrailingBackslash(FavoritesFolder()));
  };
}

void TOrgFavForm::ViewFldrBtnClick() {
  const WideString folder = FavoritesFolder();
  // The folder may not exist yet, so it is made before the desktop is asked to show it.
  ForceDirectories(folder);
  ShellOpen(folder);
}

void TOrgFavForm::AddBtnClick() {
  TFileDialogRequest request;
  request.Title = Msg(2891);
  request.MultiSelect = true;
  if (!ExecuteFileDialog(request)) return;
  std::vector<WideString> files;
  // Falls back to the single Path when the dialog filled no list; blank paths are dropped, and
  // with none left the call below adds nothing.
  for (const std::string& p : request.Paths.empty() ? std::vector<std::string>{request.Path} : request.Paths)
    if (!p.empty()) files.push_back(Utf8ToWide(p));
  AddDocumentsToFavorites(files);
}

void TOrgFavForm::RmvBtnClick() {
  RemoveObsoleteFavorites();
  if (TControl* b = Find<TControl>("RmvBtn")) b->SetEnabled(false);
}

void OrganizeFavorites() {
  std::unique_ptr<TOrgFavForm> f = CreateForm<TOrgFavForm>(nullptr);
  f->ShowModal();
}

void InstallFavorites() {
  TFileCommandHost& host = FileCommandHost();
  host.FavoriteFolders = [] { return ListFavoriteFolders(); };
  // This hook only picks a folder; it creates no link.
  host.AddToFavorites = [](WideString& folder) { return ChooseFavoritesFolder(folder); };
  host.OrganizeFavorites = [] { OrganizeFavorites(); };
}
