// Favourites: links (desktop entries) to the user's favourite documents in the favourites folder,
// optionally grouped in subfolders. Organize Favorites shows the folder, adds documents chosen in
// an open dialog and removes links whose documents are gone; Add to Favorites picks the subfolder.
#pragma once

#include <functional>
#include <vector>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TMenuItem;

// The favourites folder itself (an empty path) and each subfolder at any depth, as paths relative
// to the favourites folder with a closing "/", sorted.
std::vector<WideString> ListFavoriteFolders();
// The link files of the favourites folder and its subfolders (full paths), sorted.
std::vector<WideString> ListFavoriteLinks();
// The chooser's texts for the folders: the favourites folder's own name for the empty path, else
// the last part of the path after five spaces a level.
std::vector<WideString> FavoriteFolderCaptions(const std::vector<WideString>& folders);
// Asks for the subfolder (the last one used preselected); true with folder set when confirmed.
bool ChooseFavoritesFolder(WideString& folder);
// Tests answer the chooser: the folders offered and the one preselected in, the index chosen out
// (-1 cancels).
extern std::function<int(const std::vector<WideString>& folders, int preselected)> ChooseFavoritesFolderHook;
// Adds the files as favourites: to the subfolder the user picks when there are subfolders
// (cancelling adds nothing), else to the folder itself. False when nothing was added.
bool AddDocumentsToFavorites(const std::vector<WideString>& files);
// Deletes the links whose documents do not exist (to the trash unless that is switched off);
// returns how many went.
int RemoveObsoleteFavorites();

class TOrgFavForm : public TFormEx {
 public:
  explicit TOrgFavForm(TComponent* owner);
  const char* ClassName() const override { return "TOrgFavForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TOrgFavForm"}; }
  void ViewFldrBtnClick();
  void AddBtnClick();
  void RmvBtnClick();
};

class TAddToFavForm : public TStdDlgForm {
 public:
  explicit TAddToFavForm(TComponent* owner);
  const char* ClassName() const override { return "TAddToFavForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TAddToFavForm"}; }
};

// Runs Organize Favorites.
void OrganizeFavorites();
// Gives the file commands the folder list, the folder chooser and Organize Favorites.
void InstallFavorites();
