// Favourites: the folder list and its captions, adding documents with and without subfolders,
// removing links whose documents are gone, and the menu items of the links.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/FileCommands.h"
#include "commands/ParamCommands.h"
#include "document/CommandLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"
#include "shell/Favorites.h"
#include "commands/HistoryMenus.h"
#include "document/CommandLinks.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

// Runs the favourites code against real folders and link files in a scratch home. SetUp makes the
// two folders and replaces two process-wide hooks: command 200600 then adds a favourite directly,
// and the folder chooser notes in offered how many folders it was given and answers with choice.
// The tests write documents through Doc, act through the shell functions and read the outcome back
// from disk through Links. TearDown clears the chooser and puts the saved command links back,
// because both outlive the fixture.
class FavoritesTest : public ScratchHome {
 protected:
  std::string favorites, docs;
  std::vector<int> offered;  // how many folders each chooser question offered
  // An index into the folders offered, or -1 for a cancelled question. Index 0 is the favourites
  // folder itself, so 1 is the first subfolder.
  int choice = -1;
  TCommandLinks savedLinks;
  void SetUp() override {
    ScratchHome::SetUp();
    // Ends in a slash: the tests append names to it directly, and Links cuts exactly this length
    // off each path.
    favorites = WideToUtf8(FavoritesFolder());
    docs = root + "docs/";
    fs::create_directories(favorites);
    fs::create_directories(docs);
    savedLinks = CommandLinks();
    // The parameterised command 200600 adds the favourite.
    CommandLinks().ExecuteWithParam = [](TCommandId id, void* param) {
      // The pointer arrives untyped, so whoever runs 200600 must pass a TFavoriteParams. Other ids
      // do nothing here.
      if (id == 200600) AddFavorite(*static_cast<TFavoriteParams*>(param));
    };
    ChooseFavoritesFolderHook = [this](const std::vector<WideString>& folders, int) {
      offered.push_back(static_cast<int>(folders.size()));
      return choice;
    };
  }
  void TearDown() override {
    ChooseFavoritesFolderHook = nullptr;
    CommandLinks() = savedLinks;
    ScratchHome::TearDown();
  }
  // Writes the document before returning its path, so a link made to it points at a file that
  // exists.
  std::string Doc(const std::string& name) {
    std::ofstream(docs + name) << "{\\rtf1 x}";
    return docs + name;
  }
  std::vector<std::string> Links() {
    std::vector<std::string> out;
    for (const WideString& l : ListFavoriteLinks()) out.push_back(WideToUtf8(l).substr(favorites.size()));
    return out;
  }
};

TEST_F(FavoritesTest, FoldersAreListedDepthFirstAndShownIndentedByLevel) {
  fs::create_directories(favorites + "Work/Old");
  fs::create_directories(favorites + "Home");
  const std::vector<WideString> folders = ListFavoriteFolders();
  // The empty first entry is the favourites folder itself; the others are relative to it, sorted
  // by name and not by age (Work was made before Home).
  EXPECT_EQ(folders, (std::vector<WideString>{u"", u"Home/", u"Work/", u"Work/Old/"}));
  // Five spaces for each level and only the last part of the path: "Work/Old/" is two levels down,
  // so it becomes ten spaces and "Old".
  EXPECT_EQ(FavoriteFolderCaptions(folders),
            (std::vector<WideString>{u"Favorites", u"     Home", u"     Work", u"          Old"}));
  // A link to a folder outside is not walked.
  fs::create_directory_symlink(docs, favorites + "Outside");
  EXPECT_EQ(ListFavoriteFolders().size(), 4u);
}

TEST_F(FavoritesTest, AddingAsksForTheFolderOnlyWhenThereAreSubfolders) {
  // No subfolders: no question, the links land in the folder itself.
  EXPECT_TRUE(AddDocumentsToFavorites({W(Doc("a.rtf")), W(Doc("b.rtf"))}));
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ(Links(), (std::vector<std::string>{"a.desktop", "b.desktop"}));
  EXPECT_EQ(ResolveShortcut(FavoritesFolder() + u"a.desktop"), W(docs + "a.rtf"));

  fs::create_directories(favorites + "Work");
  // Cancelling the folder choice adds nothing.
  choice = -1;
  EXPECT_FALSE(AddDocumentsToFavorites({W(Doc("c.rtf"))}));
  // Two entries for one subfolder: the favourites folder itself is offered too.
  EXPECT_EQ(offered, std::vector<int>{2});
  EXPECT_EQ(Links().size(), 2u);
  // The chosen subfolder takes the link and is remembered.
  choice = 1;
  EXPECT_TRUE(AddDocumentsToFavorites({W(Doc("c.rtf"))}));
  EXPECT_EQ(Links(), (std::vector<std::string>{"Work/c.desktop", "a.desktop", "b.desktop"}));
  EXPECT_EQ(GeneralOptions.FavSubfolder, u"Work/");
  // The file commands reach the same chooser.
  InstallFavorites();
  WideString folder;
  EXPECT_TRUE(FileCommandHost().AddToFavorites(folder));
  // choice is still 1, so the answer comes back as the path of the subfolder, not as its index.
  EXPECT_EQ(folder, u"Work/");
  EXPECT_EQ(FileCommandHost().FavoriteFolders().size(), 2u);
  // The host outlives the test; hooks left in it would let later tests reach the favourites code.
  FileCommandHost().AddToFavorites = nullptr;
  FileCommandHost().FavoriteFolders = nullptr;
  FileCommandHost().OrganizeFavorites = nullptr;
}

TEST_F(FavoritesTest, RemoveObsoleteKeepsLinksWhoseDocumentsExistAndDisablesItsButton) {
  GeneralOptions.FlagsDOff |= 1u << 15;  // deleted outright, not to the trash
  fs::create_directories(favorites + "Sub");
  ASSERT_TRUE(CreateShellLink(W(favorites + "kept.desktop"), W(Doc("kept.rtf")), nullptr, nullptr, {}));
  // This document is only named, never written, which is what makes the link obsolete. The same
  // goes for gone2 in the subfolder.
  ASSERT_TRUE(CreateShellLink(W(favorites + "gone.desktop"), W(docs + "gone.rtf"), nullptr, nullptr, {}));
  ASSERT_TRUE(CreateShellLink(W(favorites + "Sub/gone2.desktop"), W(docs + "gone2.rtf"), nullptr, nullptr, {}));
  std::ofstream(favorites + "notes.txt") << "not a link";
  std::unique_ptr<TOrgFavForm> f = CreateForm<TOrgFavForm>(nullptr);
  EXPECT_EQ(f->Find<TEdit>("FldrEdt")->Text(), WithoutTrailingBackslash(FavoritesFolder()));
  EXPECT_EQ(f->HelpId(), 2700);
  TControl* button = f->Find<TControl>("RmvBtn");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->Enabled());
  f->RmvBtnClick();
  // One click clears the subfolder as well: Sub/gone2.desktop is gone along with gone.desktop.
  EXPECT_EQ(Links(), std::vector<std::string>{"kept.desktop"});
  EXPECT_TRUE(fs::exists(favorites + "notes.txt"));
  EXPECT_FALSE(button->Enabled());
}

TEST_F(FavoritesTest, TheMenuShowsSubfoldersAsSubmenusThenTheLinks) {
  fs::create_directories(favorites + "Work");
  // The link and its document have different names, so the captions below show which of the two
  // was used.
  ASSERT_TRUE(CreateShellLink(W(favorites + "Letter.desktop"), W(Doc("l.rtf")), nullptr, nullptr, {}));
  ASSERT_TRUE(CreateShellLink(W(favorites + "Work/Plan.desktop"), W(Doc("p.rtf")), nullptr, nullptr, {}));
  TMenuItem menu;
  menu.Insert(0, std::make_unique<TMenuItem>())->Caption = u"Organize";
  CommandStateFlags() |= kCmdReadFavorites;
  // Builds in front of the item at index 0, so Organize moves from 0 to 3.
  BuildFavoritesMenu(&menu, 0);
  // The submenu, the link (named after its document), the run's hidden end, Organize.
  ASSERT_EQ(menu.Count(), 4);
  EXPECT_EQ(menu.Items(0)->Caption, u"Work");
  ASSERT_EQ(menu.Items(0)->Count(), 1);
  EXPECT_EQ(menu.Items(0)->Items(0)->Caption, u"p.rtf");
  EXPECT_EQ(menu.Items(1)->Caption, u"l.rtf");
  EXPECT_TRUE(menu.Items(1)->OnClick);
  EXPECT_FALSE(menu.Items(2)->Visible);
  EXPECT_EQ(menu.Items(3)->Caption, u"Organize");
}
