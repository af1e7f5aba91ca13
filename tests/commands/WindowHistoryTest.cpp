// The menus that follow the user's data (favourites, recent and recently closed documents, the
// window list) and the window commands, on real documents in a scratch home.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/HistoryMenus.h"
#include "commands/Menus.h"
#include "commands/ParamCommands.h"
#include "commands/WindowCommands.h"
#include "document/CommandLinks.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

namespace {

// The fixture runs the real dispatcher, recent lists and command flags, which are program-wide,
// inside a scratch home. SetUp clears what an earlier test could have left and installs hooks that
// write into the members below. TearDown has to take the hooks out again, because they capture
// this and the fixture object ends with its test. A typical test puts files on disk, opens or
// links them, rebuilds a menu and compares its text form from Shape.
class WindowHistory : public ScratchHome {
 protected:
  std::string dir;
  std::vector<int> sounds;
  std::vector<std::string> messages;
  // Counts the calls of the interface refresh. A test that checks it sets it to 0 first, so that
  // refreshes caused by opening documents do not count.
  int refreshes = 0;
  void SetUp() override {
    ScratchHome::SetUp();
    dir = Home() + "/docs/";
    SysForceDirectories(dir);
    // Events other than 2020 are dropped, so a test can compare the whole list with {2020} without
    // caring what else the program plays.
    SoundProbe().Played = [this](int e) {
      if (e == 2020) sounds.push_back(e);
    };
    InterfaceLink().Refresh = [this] { ++refreshes; };
    // A message box is answered with Cancel at once, so no test waits for a user.
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return static_cast<int>(mrCancel);
    });
    // The table may hold null slots, hence the check inside the loop. Without the clearing, paths
    // from an earlier test would turn up in the recent and recently closed menus.
    for (auto& list : RecentLists)
      if (list) list->Clear();
    // The flag makes the next rebuild read the favourites folder. The scratch home has changed, so
    // entries read earlier must not be used again.
    CommandStateFlags() |= kCmdReadFavorites;
    GetDocDispatcher().OpenCounter = 0;
  }
  // The order matters: documents close while the hooks and the scratch home still exist, and the
  // base class takes the home down last. The loop ends because closing removes the document from
  // the open list.
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    ChooseDocumentHook = nullptr;
    SetMessageDlgHook(nullptr);
    InterfaceLink().Refresh = nullptr;
    SoundProbe() = TSoundProbe{};
    SideBySide() = TSideBySideState{};
    ScratchHome::TearDown();
  }
  // Writes a minimal RTF file and returns its full path. The name may contain folders, which are
  // made first: "sub/a.rtf" creates dir + "sub/". Since dir ends in a slash, the search for the
  // last one always succeeds.
  std::string Put(const std::string& name) {
    const std::string path = dir + name;
    SysForceDirectories(path.substr(0, path.rfind('/') + 1));
    const std::string rtf = "{\\rtf1 Hello\\par}";
    WriteFileAtomic(path, rtf.data(), rtf.size());
    return path;
  }
  // Creates the file, opens it through the dispatcher and looks the document up by its path. A
  // failed opening is reported but does not stop the test, so a caller that goes on to use the
  // pointer may check it for null first.
  TDoc* Open(const std::string& name) {
    const std::string path = Put(name);
    EXPECT_TRUE(GetDocDispatcher().OpenDocument(W(path), 7, 0)) << name;
    return FindDocByPath(W(path));
  }
  // Puts a shell link into the favourites folder. A folder in the relative name becomes a submenu:
  // "Work/b.desktop" lands under Work. The name is appended directly, so FavoritesFolder() has to
  // end in a separator. The ASSERT leaves this helper, not the calling test.
  void Link(const std::string& relative, const std::string& target) {
    const std::string link = WideToUtf8(FavoritesFolder()) + relative;
    SysForceDirectories(link.substr(0, link.rfind('/') + 1));
    ASSERT_TRUE(CreateShellLink(W(link), W(target), nullptr, nullptr, {}));
  }
};

// A menu's items as text: captions, "-" for separators, "[id]" for hidden items, a submenu's items
// in braces, a check mark as "*".
std::string Shape(const TMenuItem* menu) {
  std::string out;
  for (int i = 0; i < menu->Count(); ++i) {
    const TMenuItem* item = menu->Items(i);
    if (!out.empty()) out += " | ";
    if (!item->Visible) {
      // A hidden item is written as its command id alone. The continue skips its caption, marks
      // and children, so the run markers show up as "[1250]" or "[1300]".
      out += "[" + std::to_string(item->Command()) + "]";
      continue;
    }
    out += WideToUtf8(item->Caption);
    if (item->Checked) out += "*";
    if (!item->Enabled) out += "(off)";
    // The children go through the same function. A folder Archive with one disabled item "(Empty)"
    // therefore reads "Archive {(Empty)(off)}".
    if (item->Count() > 0) out += " {" + Shape(item) + "}";
  }
  return out;
}

// Builds a menu from pairs of caption and command id, in the given order. The caption "?" is used
// for the placeholders that a rebuild fills in and hides.
std::unique_ptr<TMenuItem> Menu(const std::vector<std::pair<const char16_t*, int>>& items) {
  auto menu = std::make_unique<TMenuItem>();
  for (const auto& [caption, id] : items) {
    TMenuItem* item = menu->Add(caption, id);
    // The stale child "old" is there to be replaced. If a rebuild appended to the submenu instead
    // of emptying it, "old" would appear in the compared text.
    if (id == kRecentlyClosedMenu) item->Add(u"old", 0);
  }
  return menu;
}

// Searches depth first, an item before its own children, and returns null when nothing matches.
// The comparison is with the stored caption, so an ampersand in a file name must be given doubled,
// as in "R&&D.rtf".
TMenuItem* FindCaption(TMenuItem* menu, const std::u16string& caption) {
  for (int i = 0; i < menu->Count(); ++i) {
    if (menu->Items(i)->Caption == caption) return menu->Items(i);
    if (TMenuItem* inner = FindCaption(menu->Items(i), caption)) return inner;
  }
  return nullptr;
}

TEST_F(WindowHistory, FavoritesShowFoldersFirstSortedWithoutStraySeparators) {
  const std::string letter = Put("letter.rtf"), plan = Put("plan.rtf"), amp = Put("R&D.rtf");
  struct TCase {
    const char* Name;
    std::function<void()> Make;
    std::string Shape;
  };
  // The cases share one home and build on each other: first no folder, then an empty one, then the
  // same folder filled. Changing their order would change what they test.
  const TCase cases[] = {
      {"no favourites folder", [] {}, "Organize | [1250]"},
      {"an empty favourites folder", [] { ForceDirectories(FavoritesFolder()); }, "Organize | [1250]"},
      {"folders before links, each sorted, an empty folder marked",
       [&] {
         Link("zebra.desktop", letter);
         // The link names and the target names sort in opposite ways on purpose. Link a points to
         // R&D.rtf and link b to plan.rtf, yet plan.rtf is expected first, so both the caption and
         // the order come from the target.
         Link("Work/b.desktop", plan);
         Link("Work/a.desktop", amp);
         fs::create_directories(WideToUtf8(FavoritesFolder()) + "Archive");
       },
       "Organize | [1250] | - | Archive {(Empty)(off)} | Work {plan.rtf | R&&D.rtf} | letter.rtf | [1251]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Make();
    // The previous rebuild cleared the flag. Without setting it again, the links this case has
    // just made would not be read.
    CommandStateFlags() |= kCmdReadFavorites;
    auto menu = Menu({{u"Organize", 1270}, {u"?", kFavoritesRunStart}});
    RebuildDynamicMenuRuns(menu.get());
    EXPECT_EQ(Shape(menu.get()), c.Shape);
    // A second refresh gives the same menu, without reading the folder again.
    EXPECT_EQ(CommandStateFlags() & kCmdReadFavorites, 0u);
    RebuildDynamicMenuRuns(menu.get());
    EXPECT_EQ(Shape(menu.get()), c.Shape);
  }
}

TEST_F(WindowHistory, AFavoriteOpensItsDocumentAndOnlyAnOpeningPlaysTheSound) {
  const std::string kept = Put("kept.rtf");
  Link("kept.desktop", kept);
  Link("gone.desktop", dir + "gone.rtf");
  auto menu = Menu({{u"?", kFavoritesRunStart}});
  BuildFavoritesMenu(menu.get(), 1);
  // The menu still offers a link whose target does not exist. It is clicked first, while the sound
  // list is empty, so the single 2020 found later can belong only to the document that did open.
  TMenuItem* gone = FindCaption(menu.get(), u"gone.rtf");
  ASSERT_NE(gone, nullptr);
  gone->Click();
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(OpenDocumentList().empty());
  FindCaption(menu.get(), u"kept.rtf")->Click();
  EXPECT_EQ(sounds, std::vector<int>{2020});
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(OpenDocumentList()[0]->FileName, W(kept));
}

TEST_F(WindowHistory, RecentDocumentsShowPathsOnlyForNamesTwoFilesShare) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Recent;
    std::string Shape;
  };
  const TCase cases[] = {
      {"no recent documents", {}, "[1300] | Recently &Closed {(Empty)(off)} | - | Backups"},
      {"one of a name shows the name, twins their paths",
       {"/a/same.rtf", "/b/SAME.rtf", "/c/one&only.rtf"},
       "[1300] | /a/same.rtf | /b/SAME.rtf | one&&only.rtf | - | Remove Obsolete | Remove All | - | [1301] | "
       "Recently &Closed {(Empty)(off)} | - | Backups"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RecentLists[2]->Clear();
    for (const std::string& path : c.Recent) RecentLists[2]->Add(W(path));
    auto menu = Menu({{u"?", kRecentRunStart}, {u"Recently &Closed", kRecentlyClosedMenu}, {u"-", 0}, {u"Backups", 122}});
    RebuildDynamicMenuRuns(menu.get());
    EXPECT_EQ(Shape(menu.get()), c.Shape);
    // Item 0 is the hidden start marker, so entry k stands at 1 + k. Its tag is the negated index:
    // 0, -1 and -2 for the three paths.
    for (size_t k = 0; k < c.Recent.size(); ++k) EXPECT_EQ(menu->Items(1 + static_cast<int>(k))->Tag, -static_cast<intptr_t>(k));
  }
  // Names are compared without folder and case: x.rtf at 0 matches X.RTF at 2, and y.rtf at 1
  // matches the bare y.rtf at 3. Index 4, "z", has no twin and is left out.
  EXPECT_EQ(AmbiguousNameIndexes({u"/a/x.rtf", u"/b/y.rtf", u"/c/X.RTF", u"y.rtf", u"z"}), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(WindowHistory, AReopenedDocumentLeavesRecentlyClosed) {
  TDoc* a = Open("a.rtf");
  Open("b.rtf");
  ASSERT_NE(a, nullptr);
  GetDocDispatcher().CloseDoc(a, true);
  auto menu = Menu({{u"?", kRecentRunStart}, {u"Recently &Closed", kRecentlyClosedMenu}});
  RebuildDynamicMenuRuns(menu.get());
  // The submenu is found from the end, because the rebuild inserts a varying number of recent
  // documents before it.
  TMenuItem* closed = menu->Items(menu->Count() - 1);
  ASSERT_EQ(Shape(closed), "a.rtf");
  // The first closed document has index 0, so its tag is the negated base alone. The base keeps
  // these tags apart from those of the recent documents, which start at 0.
  EXPECT_EQ(closed->Items(0)->Tag, -kClosedHistoryBase);
  // Whatever the openings above recorded is dropped, so that the comparison below sees the click
  // alone.
  sounds.clear();
  closed->Items(0)->Click();
  EXPECT_EQ(sounds, std::vector<int>{2020});
  ASSERT_NE(FindDocByPath(W(dir + "a.rtf")), nullptr);
  RebuildDynamicMenuRuns(menu.get());
  EXPECT_EQ(Shape(menu->Items(menu->Count() - 1)), "(Empty)(off)");
}

TEST_F(WindowHistory, TheWindowListNumbersNineDocumentsAndOffersTheRest) {
  std::vector<TDoc*> docs;
  for (int i = 1; i <= 12; ++i) docs.push_back(Open("doc" + std::to_string(i) + ".rtf"));
  struct TCase {
    int Active;  // index of the active document
    bool OtherChecked;
  };
  // Index 10 is the eleventh document, which has no numbered item, so the check mark goes to
  // Other. Index 8 is the last one with a number and index 1 an ordinary one.
  const TCase cases[] = {{10, true}, {1, false}, {8, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Active);
    docs[static_cast<size_t>(c.Active)]->Activate();
    auto menu = Menu({{u"&Cascade", 90000}, {u"-", 0}, {u"View Side by &Side", 90400}, {u"?", kWindowRunStart}});
    RebuildDynamicMenuRuns(menu.get());
    // Cascade, the line, side by side, the start, a line, nine documents, Other, the end.
    ASSERT_EQ(menu->Count(), 16);
    EXPECT_TRUE(menu->Items(4)->IsLine());
    for (int k = 0; k < 9; ++k) {
      const TMenuItem* item = menu->Items(5 + k);
      // The ids run from 90105 for the first document to 90113 for the ninth. The caption starts
      // with the number as its accelerator, "&1 " for k = 0.
      EXPECT_EQ(item->Command(), 90105 + k);
      EXPECT_EQ(item->Caption.substr(0, 3), u"&" + IntToStrW(k + 1) + u" ");
      EXPECT_EQ(item->Checked, k == c.Active);
    }
    EXPECT_EQ(menu->Items(14)->Command(), 90100);
    EXPECT_EQ(menu->Items(14)->Caption, MsgW(SOtherWindows));
    EXPECT_EQ(menu->Items(14)->Checked, c.OtherChecked);
    EXPECT_FALSE(menu->Items(15)->Visible);
  }
  // Clicking a numbered item runs its command: the third document becomes active.
  auto menu = Menu({{u"?", kWindowRunStart}});
  BuildWindowListMenu(menu.get(), 1);
  // In this menu the documents follow the start marker directly, without a line between them. Item
  // 3 is therefore the third document, with command 90107.
  menu->Items(3)->Click();
  EXPECT_EQ(GetActiveDoc(), docs[2]);
}

TEST_F(WindowHistory, SeparatorsThatLeadEndOrRepeatGo) {
  struct TCase {
    std::vector<std::pair<const char16_t*, int>> Items;
    std::string Shape;
  };
  // Hidden items do not count as neighbours. A line after a leading [1250] still leads the menu
  // and goes, and of two lines with only [1300] between them the first one stays.
  const TCase cases[] = {
      {{{u"-", 0}, {u"a", 10}}, "a"},
      {{{u"?", 1250}, {u"-", 0}, {u"a", 10}}, "[1250] | a"},
      {{{u"a", 10}, {u"-", 0}, {u"?", 1251}}, "a | [1251]"},
      {{{u"a", 10}, {u"-", 0}, {u"?", 1300}, {u"-", 0}, {u"b", 11}}, "a | - | [1300] | b"},
      {{{u"a", 10}, {u"-", 0}, {u"b", 11}}, "a | - | b"},
      {{{u"-", 0}, {u"?", 90300}, {u"-", 0}}, "[90300]"},
  };
  for (const TCase& c : cases) {
    auto menu = Menu(c.Items);
    // No rebuild runs here, so the placeholders are hidden by hand, as they would be in a menu
    // that has been filled.
    for (int i = 0; i < menu->Count(); ++i)
      if (IsDynamicPlaceholder(menu->Items(i)->Command())) menu->Items(i)->Visible = false;
    RemoveRedundantSeparators(menu.get());
    EXPECT_EQ(Shape(menu.get()), c.Shape);
  }
}

TEST_F(WindowHistory, UndoMinimizeAllRestoresOnlyWhatMinimizeAllDid) {
  TDoc* docs[3] = {Open("a.rtf"), Open("b.rtf"), Open("c.rtf")};
  // State 1 is minimised; 0 and 2 are the two other states. The third window starts out minimised,
  // so Minimize all has nothing to do for it and Undo must leave it alone.
  docs[0]->Form->WindowState = 2;
  docs[1]->Form->WindowState = 0;
  docs[2]->Form->WindowState = 1;
  auto states = [&] {
    std::string s;
    for (TDoc* d : docs) s += std::to_string(d->Form->WindowState);
    return s;
  };
  // Nothing was minimised by Minimize all: Undo is refused, and run anyway it changes nothing.
  EXPECT_FALSE(IsCommandEnabled(90080));
  refreshes = 0;
  UndoMinimizeAll();
  EXPECT_EQ(states(), "201");
  EXPECT_EQ(refreshes, 0);

  ExecuteCommand(90060);
  EXPECT_EQ(states(), "111");
  // Two windows changed state, but the interface is refreshed once for the whole command.
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(IsCommandEnabled(90060));
  EXPECT_TRUE(IsCommandEnabled(90080));
  // The user restores the second window by hand.
  docs[1]->Form->WindowState = 2;
  ExecuteCommand(90080);
  // The first window returns to its earlier 2. The second keeps the 2 set by hand instead of
  // falling back to its remembered 0, and the third stays at 1 because it was minimised
  // beforehand.
  EXPECT_EQ(states(), "221");
  EXPECT_EQ(refreshes, 2);
  EXPECT_FALSE(IsCommandEnabled(90080));
}

TEST_F(WindowHistory, WindowCommandsActivateArrangeAndSetStates) {
  TDoc* docs[4] = {Open("a.rtf"), Open("b.rtf"), Open("c.rtf"), Open("d.rtf")};
  docs[3]->Form->WindowState = 1;
  struct TCase {
    TCommandId Id;
    TDoc* Active;  // made active first
    TDoc* ActiveAfter;
  };
  // The command id is 90105 plus the document's index, so 90107 means docs[2]. The second case
  // picks the document that is already active, which must stay active.
  const TCase cases[] = {{90107, docs[0], docs[2]}, {90107, docs[2], docs[2]}, {90105, docs[3], docs[0]}};
  for (const TCase& c : cases) {
    c.Active->Activate();
    ExecuteCommand(c.Id);
    EXPECT_EQ(GetActiveDoc(), c.ActiveAfter) << c.Id;
  }
  // Activate document asks for the document, the active one preselected; Cancel changes nothing.
  std::vector<WideString> offered;
  // The hook reads answer by reference, so changing the variable changes the next reply. -1 stands
  // for Cancel, other values are indexes into the offered list.
  int preselected = -1, answer = -1;
  ChooseDocumentHook = [&](const WideString& caption, const std::vector<WideString>& items, int pre) {
    EXPECT_EQ(caption, MsgW(SActivateWindow));
    offered = items;
    preselected = pre;
    return answer;
  };
  ExecuteCommand(90100);
  EXPECT_EQ(offered.size(), 4u);
  // The last case above left docs[0] active, hence index 0.
  EXPECT_EQ(preselected, 0);
  EXPECT_EQ(GetActiveDoc(), docs[0]);
  answer = 1;
  ExecuteCommand(90100);
  EXPECT_EQ(GetActiveDoc(), docs[1]);
  // The active window's state.
  ExecuteCommand(90162);
  EXPECT_EQ(docs[1]->Form->WindowState, 2);
  // A state command is off while the window already has that state.
  EXPECT_FALSE(IsCommandEnabled(90162));
  ExecuteCommand(90160);
  EXPECT_EQ(docs[1]->Form->WindowState, 0);
  // Cascade and tile place the windows that are not minimised inside the document area, apart.
  docs[3]->Form->WindowState = 1;
  for (TCommandId id : {90000, 90020, 90040}) {
    SCOPED_TRACE(id);
    ExecuteCommand(id);
    const TRect area = MainClientRect();
    std::vector<TRect> placed;
    for (int i = 0; i < 3; ++i) {
      const TRect r = docs[i]->Form->Placement;
      // The arranged windows end in state 0, whichever of the states that are not minimised they
      // had before.
      EXPECT_EQ(docs[i]->Form->WindowState, 0);
      EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom);
      EXPECT_FALSE(r.IsEmpty());
      for (const TRect& p : placed) EXPECT_FALSE(p == r);
      placed.push_back(r);
    }
    EXPECT_EQ(docs[3]->Form->WindowState, 1);
  }
}

// Tile Horizontally stacks wide windows one above the other; Tile Vertically puts tall windows
// side by side. Each fills the document area.
TEST_F(WindowHistory, TileHorizontallyStacksAndTileVerticallyPutsSideBySide) {
  for (int count : {2, 3}) {
    SCOPED_TRACE(std::to_string(count) + " windows");
    // The documents are closed at the end of each pass, because the tile commands arrange all open
    // windows and the next count must start from none.
    std::vector<TDoc*> docs;
    for (int i = 0; i < count; ++i) docs.push_back(Open("tile" + std::to_string(i) + ".rtf"));
    const TRect area = MainClientRect();
    for (TCommandId id : {90020, 90040}) {
      SCOPED_TRACE(id);
      ExecuteCommand(id);
      for (int i = 0; i < count; ++i) {
        const TRect r = docs[i]->Form->Placement;
        if (id == 90020) {
          EXPECT_EQ(r.Width(), area.Width());
          // Each window is expected at the whole-number quotient. A document area whose size did
          // not divide by the count would leave pixels uncovered or fail here, so the size in use
          // has to suit both 2 and 3.
          EXPECT_EQ(r.Height(), area.Height() / count);
        } else {
          EXPECT_EQ(r.Height(), area.Height());
          EXPECT_EQ(r.Width(), area.Width() / count);
        }
      }
    }
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  }
}

TEST_F(WindowHistory, SideBySideItemNamesTheOtherDocumentOrClosesThePair) {
  TDoc* a = Open("a.rtf");
  // The item stands alone, outside any menu. The update finds its command through the Tag and
  // writes the caption that fits the open documents.
  TMenuItem item;
  item.Caption = u"?";
  item.Tag = 90400;
  auto caption = [&item] {
    std::vector<TMenuItem*> changed;
    UpdateMenuItems(&item, changed, false);
    return item.Caption;
  };
  EXPECT_EQ(caption(), u"View Side by Side With ...");
  TDoc* b = Open("b&c.rtf");
  // Opening b may have made it active. With a active, the other document is clearly b.
  a->Activate();
  // The other document is named, its "&" doubled so that it marks no accelerator.
  EXPECT_NE(WindowCaption(b).find(u"b&c"), WideString::npos);
  const WideString named = caption();
  EXPECT_TRUE(named.starts_with(u"View Side by Side &With \"")) << WideToUtf8(named);
  EXPECT_NE(named.find(u"b&&c"), WideString::npos) << WideToUtf8(named);
  ExecuteCommand(90400);
  ASSERT_TRUE(SideBySide().Shown);
  EXPECT_EQ(caption(), u"Close Side by Side");
  ExecuteCommand(90407);
  // With the pair closed and three documents open, there is no single other document to name, so
  // the general caption returns.
  Open("c.rtf");
  EXPECT_EQ(caption(), u"View Side by Side With ...");
}

TEST_F(WindowHistory, SideBySideAsksWhichDocumentOnlyWithMoreThanTwo) {
  TDoc* a = Open("a.rtf");
  TDoc* b = Open("b.rtf");
  int asked = 0, answer = -1;
  std::vector<WideString> offered;
  ChooseDocumentHook = [&](const WideString& caption, const std::vector<WideString>& items, int) {
    ++asked;
    EXPECT_EQ(caption, MsgW(SViewSideBySideWith));
    offered = items;
    return answer;
  };
  // Two documents: the other one, without a question.
  a->Activate();
  ExecuteCommand(90400);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(SideBySide().Shown);
  EXPECT_EQ(SideBySide().Docs[0], a);
  EXPECT_EQ(SideBySide().Docs[1], b);
  // Swapping exchanges the places and the sides.
  const TRect left = a->Form->Placement, right = b->Form->Placement;
  ExecuteCommand(90406);
  EXPECT_EQ(a->Form->Placement, right);
  EXPECT_EQ(b->Form->Placement, left);
  EXPECT_EQ(SideBySide().Docs[0], b);
  ExecuteCommand(90407);
  EXPECT_FALSE(SideBySide().Shown);
  // Three documents: the user is asked (the target left out); Cancel changes nothing.
  TDoc* c = Open("c.rtf");
  c->Activate();
  ExecuteCommand(90400);
  EXPECT_EQ(asked, 1);
  // The active document c is left out, so the list holds a and b.
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_FALSE(SideBySide().Shown);
  EXPECT_EQ(SideBySide().Docs[0], nullptr);
  // The answer is an index into the offered list {a, b}, so 1 picks b, while the active c takes
  // the first place.
  answer = 1;
  ExecuteCommand(90400);
  EXPECT_TRUE(SideBySide().Shown);
  EXPECT_EQ(SideBySide().Docs[0], c);
  EXPECT_EQ(SideBySide().Docs[1], b);
}

TEST(MdiArrangement, CascadeAndTileStayInsideTheArea) {
  // The area is 1000 by 600 and does not start at 0, so an arrangement that forgot to add the
  // origin would leave it.
  const TRect area{10, 20, 1010, 620};
  for (int count : {1, 2, 3, 5, 12}) {
    // Kind 0 is the cascade with a step of 24, 1 the horizontal tiling and 2 the vertical one.
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::to_string(count) + " windows, arrangement " + std::to_string(kind));
      const std::vector<TRect> rects =
          kind == 0 ? CascadeChildRects(area, count, 24) : TileChildRects(area, count, kind == 1);
      ASSERT_EQ(static_cast<int>(rects.size()), count);
      int64_t covered = 0;
      for (const TRect& r : rects) {
        EXPECT_TRUE(r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom);
        EXPECT_FALSE(r.IsEmpty());
        covered += int64_t{r.Width()} * r.Height();
      }
      // Tiles fill the area without overlapping.
      if (kind != 0) {
        // The sizes must add up to 600000. Three vertical tiles cannot all be 333 wide, as that
        // leaves one column of the 1000 uncovered, so the remainder has to go to some tile.
        EXPECT_EQ(covered, int64_t{area.Width()} * area.Height());
      }
      // Up to three tiles: horizontal ones are as wide as the area, vertical ones as high.
      if (kind != 0 && count <= 3) {
        for (const TRect& r : rects) EXPECT_EQ(kind == 1 ? r.Width() : r.Height(), kind == 1 ? area.Width() : area.Height());
      }
    }
  }
}

}  // namespace
