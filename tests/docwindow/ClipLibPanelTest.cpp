// The clip library panel in a plain window on the headless host, over scratch library folders:
// when the tree is built again, the thumbnail grids, the selection kept and followed, drags and
// keys of the clip list, and the preview of a table clip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/TreeView.h"
#include "document/CommandLinks.h"
#include "docwindow/ClipLibPanel.h"
#include "files/ClipLibrary.h"
#include "foundation/ConfigMan.h"
#include "foundation/PendingUIMarks.h"
#include "foundation/Sounds.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Forms.h"
#include "tests/support/DocBuilder.h"
#include "tests/docwindow/ClipLibScratch.h"

namespace {

// A typical test writes clip files, opens the panel on one of them, changes the disk, an option or
// a pending mark, refreshes, and reads back the list, the folder and the recent clip. Options,
// marks, command links and the sound probe are shared with the panel as global state, so the
// fixture swaps its own values in and puts the saved ones back. Input goes through the headless
// driver and has to be pumped before its effects are checked. Commands the panel asks for land in
// this vector, which is at namespace scope so that the captureless hook can reach it.
std::vector<TCommandId> executed;

class ClipLibPanelTest : public ClipLibScratch {
 protected:
  void SetUp() override {
    ClipLibScratch::SetUp();
    // The flags and links are copied before they are changed, so TearDown can put back exactly
    // what was there.
    savedFlags_ = EditOptions.Flags;
    EditOptions.Flags |= 1u;  // drag and drop on
    savedLinks_ = CommandLinks();
    executed.clear();
    // The commands are noted, not run: the panel's part is which command it asks for.
    CommandLinks().Execute = [](TCommandId id) { executed.push_back(id); };
    // The hook holds this fixture's address, so TearDown has to clear it before the fixture is
    // destroyed.
    SoundProbe().Played = [this](int event) { sounds.push_back(event); };
    form.SetBounds(50, 50, 260, 700);
    form.Show();
  }
  void TearDown() override {
    // The panel goes first, while its window, the recording hooks and the scratch library still
    // exist. In a test that never called Open the pointer is null and the delete does nothing.
    delete panel;
    panel = nullptr;
    Application().SetKeyDown(VK_LBUTTON, false);
    CommandLinks() = savedLinks_;
    SoundProbe().Played = nullptr;
    EditOptions.Flags = savedFlags_;
    ClipLibScratch::TearDown();
  }
  // The panel filling the window, refreshed once with a clip made current.
  void Open(const std::string& recentRel = "") {
    // The recent clip is set before the panel exists, so the first refresh already finds it and
    // can select it. An empty argument leaves the option as it was.
    if (!recentRel.empty()) ClipLibraryOptions.RecentClip = Utf8ToWide(root + recentRel);
    panel = new TClipLibPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 240, 680);
    panel->Show();
    panel->Refresh();
    driver.Pump();
  }
  std::string Current() const {
    const WideString& c = ClipLibraryOptions.RecentClip;
    // Cuts the scratch root off, so root + "Text/a.txt" reads as "Text/a.txt". The recent clip
    // must lie under the root: substr throws for a path shorter than it.
    return c.empty() ? "" : WideToUtf8(c).substr(root.size());
  }
  std::string Items() const {
    std::string s;
    // Every item is followed by a space, the last one too, so two clips read "a.txt b.txt " and an
    // empty list reads as an empty string.
    for (const WideString& w : panel->List->Items) s += WideToUtf8(w) + " ";
    return s;
  }
  // Selects a folder's node as a click in the tree would.
  void ChooseFolder(const std::string& rel) {
    TClipLibFolder* f = ClipLibrary().Root->FindByPath(Utf8ToWide(root + rel));
    // A failed assertion leaves this helper only; the calling test runs on.
    ASSERT_NE(f, nullptr) << rel;
    int32_t id = -1;
    // The node id is the folder's position in the ForEach walk, counted from 0, so this relies on
    // the tree numbering its nodes in the same order. The counter lives in the mutable lambda and
    // has to advance for every folder, not just up to the match.
    ClipLibrary().Root->ForEach([&, n = 0](TClipLibFolder& g) mutable {
      if (&g == f) id = n;
      ++n;
    });
    panel->Tree->SetSelectedId(id);
    // The change handler is called by hand after the selection is set, and the refresh then fills
    // the list from the chosen folder.
    panel->Tree->OnChange(panel->Tree);
    panel->Refresh();
  }
  TPoint ItemCentre(int index) const {
    const TRect r = panel->List->ItemRect(index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // Declared before the form, so it is constructed first and outlives the form on destruction.
  THeadlessDriver driver;
  TForm form{nullptr};
  TClipLibPanel* panel = nullptr;
  std::vector<int> sounds;

 private:
  uint32_t savedFlags_ = 0;
  TCommandLinks savedLinks_;
};

TEST_F(ClipLibPanelTest, TheTreeIsBuiltAgainOnlyWhenTheFoldersChange) {
  Write("Text/a.txt");
  Open("Text/a.txt");
  EXPECT_EQ(panel->TreeBuilds, 1);
  EXPECT_EQ(WideToUtf8(panel->CurrentFolder), root + "Text/");
  EXPECT_EQ(Items(), "a.txt ");
  EXPECT_EQ(Current(), "Text/a.txt");

  struct Case {
    const char* what;
    std::function<void()> change;
    int builds;  // the tree builds after the refresh
    const char* items;
  } cases[] = {
      {"nothing marked", [&] { Write("Text/b.txt"); }, 1, "a.txt "},
      {"a file added", [&] { PendingUIMarks().ClipLibraryChanged = 1; }, 1, "a.txt b.txt "},
      {"a folder added", [&] { SysForceDirectories(root + "Text/Sub"), PendingUIMarks().ClipLibraryChanged = 1; }, 2,
       "a.txt b.txt "},
      {"the reload mark", [&] { PendingUIMarks().ClipTreeReload = 1; }, 3, "a.txt b.txt "},
      {"the changed mark with no change", [&] { PendingUIMarks().ClipLibraryChanged = 1; }, 3, "a.txt b.txt "},
  };
  // The cases build on each other and the build count is a running total: 1, 1, 2, 3, 3. The file
  // written in the first case stays unseen until the second sets the changed mark, and that mark
  // adds a build only when a folder has appeared.
  for (const Case& c : cases) {
    c.change();
    panel->Refresh();
    EXPECT_EQ(panel->TreeBuilds, c.builds) << c.what;
    EXPECT_EQ(Items(), c.items) << c.what;
    EXPECT_EQ(Current(), "Text/a.txt") << c.what;
    EXPECT_EQ(PendingUIMarks().ClipLibraryChanged, 0) << c.what;
    EXPECT_EQ(PendingUIMarks().ClipTreeReload, 0) << c.what;
  }
}

// A clip saved elsewhere (the symbol window's) is shown at once: its folder chosen in the tree,
// the clip selected in the list and current.
TEST_F(ClipLibPanelTest, ANewClipIsShownInItsFolder) {
  Write("Text/a.txt");
  Write("Symbols/Old.rtf");
  Open("Text/a.txt");
  Write("Symbols/New.rtf");
  ShowNewClip(Utf8ToWide(root + "Symbols/New.rtf"));
  EXPECT_EQ(WideToUtf8(panel->CurrentFolder), root + "Symbols/");
  EXPECT_EQ(Items(), "New.rtf Old.rtf ");
  // "New.rtf" sorts before "Old.rtf", hence index 0. The test itself sets no mark and calls no
  // refresh after ShowNewClip.
  EXPECT_EQ(panel->List->ItemIndex(), 0);
  EXPECT_EQ(Current(), "Symbols/New.rtf");
}

TEST_F(ClipLibPanelTest, ThumbnailGridsAndThePreviewArea) {
  Write("Symbols/alpha.rtf", R"({\rtf1\ansi a\par})");
  Write("Symbols/beta.rtf", R"({\rtf1\ansi b\par})");
  Write("Images/one.png", MakeTestPicture("png", 20, 20));
  Write("Images/two.png", MakeTestPicture("png", 20, 20));
  Write("Text/a.txt");
  struct Case {
    const char* clip;
    int cell;  // the grid's cell width, 0 for a plain list
    int itemHeight;
    bool bottom;  // the preview's panel shown
  } cases[] = {
      {"Symbols/beta.rtf", 35, ScaleByGuiFont(ClipPreviewSize() - 8 + 2), false},
      {"Images/two.png", 50, ScaleByGuiFont(ClipPreviewSize() + 2), true},
      {"Text/a.txt", 0, 0, true},
  };
  Open("Symbols/beta.rtf");
  for (const Case& c : cases) {
    const std::string folder = std::string(c.clip).substr(0, std::string(c.clip).find('/') + 1);
    ChooseFolder(folder);
    ClipLibraryOptions.RecentClip = Utf8ToWide(root + c.clip);
    // ChooseFolder has already refreshed once, so the reload mark makes the next refresh take up
    // the recent clip set just above.
    PendingUIMarks().ClipTreeReload = 1;
    panel->Refresh();
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(Current(), c.clip);
    EXPECT_EQ(panel->ThumbnailsActive, c.cell != 0);
    EXPECT_EQ(panel->ThumbnailsBox->Visible(), c.cell != 0);
    EXPECT_EQ(panel->BottomPanel->Visible(), c.bottom);
    if (c.cell) {
      // The column count is rounded to the nearest whole cell, not down. With an unscaled cell of
      // 50, a width of 230 gives (230 + 25) / 50 = 5 columns, where plain division gives 4.
      EXPECT_EQ(panel->List->Columns, (panel->List->Width() + ScaleByGuiFont(c.cell) / 2) / ScaleByGuiFont(c.cell));
      EXPECT_EQ(panel->List->ItemHeight(), c.itemHeight);
    } else {
      EXPECT_LE(panel->List->Columns, 1);
    }
  }
}

TEST_F(ClipLibPanelTest, TurningThumbnailsOffKeepsTheSelectedClip) {
  for (const char* name : {"a.png", "b.png", "c.png"}) Write(std::string("Images/") + name, MakeTestPicture("png", 8, 8));
  Open("Images/c.png");
  ASSERT_TRUE(panel->ThumbnailsActive);
  ASSERT_EQ(panel->List->ItemIndex(), 2);
  // Off comes before on, so both directions are covered and the second pass has to bring the grid
  // back with the third clip still selected.
  for (const bool on : {false, true}) {
    panel->ThumbnailsBox->SetChecked(on);
    panel->Refresh();
    EXPECT_EQ(panel->ThumbnailsActive, on);
    EXPECT_EQ((ClipLibraryOptions.Flags & 1) != 0, on);
    EXPECT_EQ(panel->List->ItemIndex(), 2);
    EXPECT_EQ(Current(), "Images/c.png");
  }
}

TEST_F(ClipLibPanelTest, AClipDeletedOnDiskGoesAtTheRefreshAfterTheChangedMark) {
  Write("Text/a.txt");
  Write("Text/b.txt");
  Open("Text/b.txt");
  ASSERT_EQ(::unlink((root + "Text/b.txt").c_str()), 0);
  panel->Refresh();
  EXPECT_EQ(Items(), "a.txt b.txt ");
  PendingUIMarks().ClipLibraryChanged = 1;
  panel->Refresh();
  EXPECT_EQ(Items(), "a.txt ");
  // Deleting the current clip leaves no clip current; the selection does not move on to the
  // remaining a.txt.
  EXPECT_EQ(Current(), "");
  // The last clip gone: "(None)" in a disabled list and no preview button.
  ASSERT_EQ(::unlink((root + "Text/a.txt").c_str()), 0);
  PendingUIMarks().ClipLibraryChanged = 1;
  panel->Refresh();
  EXPECT_EQ(Items(), "(None) ");
  EXPECT_FALSE(panel->List->Enabled());
  EXPECT_FALSE(panel->PreviewButton->Visible());
}

TEST_F(ClipLibPanelTest, ADragStartsOnlyBeyondTheDragDistance) {
  Write("Text/a.txt");
  Open("Text/a.txt");
  const TPoint p = ItemCentre(0);
  // The limit is inclusive: a move of d - 1 pixels is still a click, a move of exactly d starts
  // the drag.
  const int d = InterfaceMetrics().DragWidth;
  struct Case {
    const char* what;
    int dx;
    bool dragOption;
    bool drags;
  } cases[] = {
      {"inside the distance", d - 1, true, false},
      {"beyond it", d, true, true},
      {"drag and drop off", d + 5, false, false},
  };
  for (const Case& c : cases) {
    sounds.clear();
    if (!c.dragOption) EditOptions.Flags &= ~1u;
    driver.MouseMove(panel->List, p.x, p.y);
    driver.MouseDown(panel->List, p.x, p.y);
    // A drag lets go far from any document: nothing is dropped.
    driver.AddStep([&](THeadlessDriver& dr, TWindow*) { dr.MouseUp(panel->List, p.x + c.dx, p.y); });
    driver.MouseMove(panel->List, p.x + c.dx, p.y);
    driver.Pump();
    if (!c.drags) driver.MouseUp(panel->List, p.x + c.dx, p.y);
    driver.Pump();
    // Turned on again within the loop, so a case without the option does not affect the one after
    // it.
    EditOptions.Flags |= 1u;
    // One recorded sound event is the sign that a drag began; an empty list means it never did.
    EXPECT_EQ(sounds, c.drags ? std::vector<int>{10000} : std::vector<int>{}) << c.what;
    EXPECT_TRUE(executed.empty()) << c.what;
    EXPECT_FALSE(DragInProgress()) << c.what;
  }
}

TEST_F(ClipLibPanelTest, KeysAndDoubleClicksAskForTheClipCommands) {
  Write("Text/a.txt");
  Open("Text/a.txt");
  // Key presses go to the focused control, so the list needs the focus before Delete is sent.
  panel->List->SetFocus();
  driver.PressKey(VK_DELETE);
  driver.Pump();
  EXPECT_EQ(executed, std::vector<TCommandId>{5205});
  executed.clear();
  const TPoint p = ItemCentre(0);
  driver.MouseDown(panel->List, p.x, p.y, WM_LBUTTONDBLCLK);
  driver.MouseUp(panel->List, p.x, p.y);
  driver.Pump();
  EXPECT_EQ(executed, std::vector<TCommandId>{5200});
}

TEST_F(ClipLibPanelTest, ATablesClipIsPreviewedAtThePanelsWidth) {
  // The last cell ends at 8600 twips, about 573 pixels at 96 to the inch. That is far wider than
  // the 240 pixel panel, so the table fits only if it is laid out anew.
  const std::string table =
      "{\\rtf1\\ansi \\trowd\\cellx2800\\cellx5600\\cellx8600 \\intbl p\\cell \\intbl q\\cell \\intbl r\\cell \\row }";
  Write("Tables/Grid.rtf", table);
  ClipLibraryOptions.Flags = 3;
  Open("Tables/Grid.rtf");
  ASSERT_TRUE(panel->BottomPanel->Visible());
  ASSERT_TRUE(panel->PreviewArea->Visible());
  // Opening only marks the preview as stale; the idle call below draws it and clears the mark.
  ASSERT_EQ(PendingUIMarks().ClipPreviewStale, 1);
  ClipLibPreviewIdle();
  EXPECT_EQ(PendingUIMarks().ClipPreviewStale, 0);
  ASSERT_TRUE(panel->PreviewShown);
  ASSERT_NE(panel->PreviewArea->Picture, nullptr);
  // The image fills the area; the table inside it was laid out within the area's width less a
  // scroll bar.
  const int32_t laidOut = panel->PreviewArea->Width() - 4 - InterfaceMetrics().ScrollBarWidth;
  TBitmap& b = *panel->PreviewArea->Picture;
  EXPECT_EQ(b.Width(), panel->PreviewArea->Width() - 4);
  // The bounds start crossed over, so an image without dark pixels gives a negative width and
  // fails the first check below.
  int left = b.Width(), right = -1;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if ((b.GetPixel(x, y) & 0xFF) < 128) left = std::min(left, x), right = std::max(right, x);
  // The lower bound rules out an image where only a letter or a sliver of the table was drawn; the
  // upper one shows that the table was narrowed to fit.
  EXPECT_GT(right - left, laidOut / 2);
  EXPECT_LE(right - left, laidOut);
  // The same clip outside "Tables" is shown at its own size, wider than the area.
  Write("Text/Grid.rtf", table);
  ClipLibraryOptions.RecentClip = Utf8ToWide(root + "Text/Grid.rtf");
  // Called directly, so the new recent clip is previewed without a refresh or an idle step.
  panel->UpdatePreview();
  ASSERT_TRUE(panel->PreviewShown);
  EXPECT_GT(panel->PreviewArea->Picture->Width(), panel->PreviewArea->Width());

  // A clip that cannot be read shows "(None)".
  Write("Tables/Broken.png", "not a picture");
  ClipLibraryOptions.RecentClip = Utf8ToWide(root + "Tables/Broken.png");
  panel->UpdatePreview();
  EXPECT_FALSE(panel->PreviewShown);
}

}  // namespace
