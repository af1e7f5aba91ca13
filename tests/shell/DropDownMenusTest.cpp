// The menus that toolbar buttons drop down: named menus with their live lists, the columns
// gallery, the table gallery and its cache, and the arrangement of long menus in columns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commands/Command.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/ParFormat.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "docwindow/Clipboard.h"
#include "files/ClipLibrary.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "foundation/Messages.h"
#include "foundation/Settings.h"
#include "foundation/Units.h"
#include "layout/DocPreview.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/DropDowns.h"
#include "tests/shell/DropDownFixture.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScopedMetrics.h"

namespace {

TEST(ArrangeMenuColumnsTest, ColumnsFollowTheLargerRoomAboveOrBelow) {
  const TRect work{0, 0, 1000, 1000};
  struct TCase {
    int Count, Height, ControlTop, ControlBottom, Columns, Rows;
  } cases[] = {
      {0, 20, 0, 20, 0, 0},
      {10, 20, 0, 20, 1, 10},          // room for 49
      {100, 20, 0, 20, 3, 34},         // 49 a column below the button
      {100, 20, 960, 980, 3, 34},      // the same room above a button at the bottom
      {100, 20, 480, 500, 5, 20},      // 500 above: 24 a column
      {30, 100, 0, 20, 3, 10},         // never fewer than 12 a column
      {30, 100, 490, 510, 3, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " items of " << c.Height << " at " << c.ControlTop);
    const auto [columns, rows] = MenuColumnsFor(c.Count, {0, c.ControlTop, 50, c.ControlBottom}, work, c.Height);
    EXPECT_EQ(columns, c.Columns);
    EXPECT_EQ(rows, c.Rows);
  }
  // Items at multiples of the rows start columns.
  TMenuItem items;
  for (int i = 0; i < 7; ++i) items.Add(u"x");
  TScopedMetrics metrics;
  metrics.SetScreen(800, 12 * 30 + 4);
  const auto [columns, rows] = ArrangeMenuColumns(&items, {0, 0, 0, 0}, 60);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(items.Items(6)->Break, mbNone);
}

}  // namespace

class DropDownMenusTest : public DropDownFixture {
 protected:
  // The shared menu of a command as text: "caption/id" per item, "-" for separators, a "!"
  // before disabled items and "*" before checked ones.
  std::string MenuText(int32_t command) {
    DropDownMenus()->FillingCommand = command;
    TPopupMenu* menu = DropDownMenus()->MenuOf(command);
    DropDownMenus()->FillDropDown(menu);
    return Describe(menu->Items());
  }
  static std::string Describe(TMenuItem* root) {
    std::string s;
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* it = root->Items(i);
      if (!it->Visible) continue;
      if (!s.empty()) s += " | ";
      if (it->IsLine()) {
        s += "-";
        continue;
      }
      if (!it->Enabled) s += "!";
      if (it->Checked) s += "*";
      s += WideToUtf8(it->Caption) + "/" + std::to_string(it->Command());
    }
    return s;
  }
};

TEST_F(DropDownMenusTest, NamedMenusAndTheirLiveLists) {
  TClipboardManager& clip = TClipboardManager::Instance();
  clip.History.clear();
  // Only the paste options; the command layer hides those that need a table.
  std::string paste = MenuText(3360);
  EXPECT_NE(paste.find("Paste &Special.../3400"), std::string::npos) << paste;
  EXPECT_EQ(paste.find("-"), std::string::npos) << paste;
  EXPECT_EQ(paste.find("/355"), std::string::npos) << paste;
  for (const char* caption : {"first & one", "second"}) {
    auto item = std::make_unique<TClipHistoryItem>(0);
    item->Caption = Utf8ToWide(caption);
    clip.History.push_back(std::move(item));
  }
  paste = MenuText(3360);
  EXPECT_NE(paste.find("- | first && one/0 | second/1 | - | Cl&ear Clipboard History/355"), std::string::npos) << paste;
  clip.History.clear();

  EXPECT_EQ(MenuText(4040),
            "&Uppercase/3980 | &Lowercase/4000 | &Invert Case/4020 | - | &Sentence/4025 | &Heading/4030 | - | "
            "&Cycle Through Case/4035");
  EXPECT_EQ(MenuText(3960), "!(Empty)/0");
}

TEST_F(DropDownMenusTest, RecentFilesOfOneNameShowEnoughOfTheirPaths) {
  RecentLists[5] = std::make_unique<TFileList>(TFileList::flkFiles);
  RecentLists[5]->Add(u"/home/u/a/pic.png");
  RecentLists[5]->Add(u"/home/u/b/pic.png");
  RecentLists[5]->Add(u"/home/u/b/other&co.png");
  RecentLists[4] = std::make_unique<TFileList>(TFileList::flkFiles);
  EXPECT_EQ(MenuText(3620), "!(No history)/0");
  const std::string pictures = MenuText(3600);
  EXPECT_EQ(pictures.rfind("/home/u/a/pic.png/0 | /home/u/b/pic.png/1 | other&&co.png/2 | - | Remove &Obsolete/349", 0), 0u) << pictures;
  RecentLists[4]->Add(u"/home/u/doc.rtf");
  const std::string files = MenuText(3620);
  EXPECT_EQ(files.rfind("doc.rtf/0 | - | Remove &Obsolete/345 | Remove &All/346", 0), 0u) << files;
  RecentLists[4].reset();
  RecentLists[5].reset();
}

TEST_F(DropDownMenusTest, LanguageHistoryStandsAboveTheLanguageItems) {
  TList& history = LangManager()->History;
  history.Clear();
  history.Add(0x0407);
  history.Add(0x040C);
  const std::string text = MenuText(12440);
  const std::string german = WideToUtf8(EscapeMenuCaption(GetLanguageName(0x0407)));
  const std::string french = WideToUtf8(EscapeMenuCaption(GetLanguageName(0x040C)));
  EXPECT_EQ(text.rfind(german + "/-1031 | " + french + "/-1036 | - | ", 0), 0u) << text;
  EXPECT_NE(text.find("/12600"), std::string::npos);
  history.Clear();
}

TEST_F(DropDownMenusTest, UnderlineAndDateMenus) {
  doc->SelectRange(0, 0, 0, 3, 0);
  int32_t kind = 3;
  ExecuteCommandWithParam(212400, &kind);
  DropDownMenus()->FillingCommand = 12160;
  DropDownMenus()->FillDropDown(DropDownMenus()->UnderlineMenu);
  TMenuItem* root = DropDownMenus()->UnderlineMenu->Items();
  ASSERT_EQ(root->Count(), 18);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(root->Items(i)->Command(), kUnderlineMenuKinds[i]);
    EXPECT_EQ(root->Items(i)->Checked, kUnderlineMenuKinds[i] == 3) << i;
  }
  root->Items(4)->Click();  // kind 6
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(12160, cf, pf);
  EXPECT_EQ(cf.Underline, 6);
  // Date formats: the current date in each, the language's default checked.
  const std::string dates = MenuText(3540);
  EXPECT_EQ(dates.find("*"), 0u) << dates;
  EXPECT_NE(dates.find("/4260 | "), std::string::npos) << dates;
  EXPECT_NE(dates.find("/4261"), std::string::npos) << dates;
}

TEST_F(DropDownMenusTest, TheColumnsGalleryAppliesItsPreset) {
  DropDownMenus()->FillingCommand = 15600;
  DropDownMenus()->FillDropDown(DropDownMenus()->ColumnsMenu);
  TMenuItem* root = DropDownMenus()->ColumnsMenu->Items();
  ASSERT_EQ(root->Count(), 8);
  EXPECT_EQ(root->Items(4)->Caption, u"2 columns");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(root->Items(i)->Caption, MsgW(2810 + i));
    EXPECT_EQ(root->Items(i)->Break, i == 4 ? mbBreak : mbNone) << i;
  }
  root->Items(1)->Click();  // "3 columns"
  TColumnSettings columns;
  doc->GetSelectedSectionFormat(columns);
  // Equal widths passed as -1: a section of one column gets three of one width.
  EXPECT_EQ(columns.Count, 3);
  EXPECT_EQ(columns.Columns[0].Width, columns.Columns[2].Width);
  root->Items(3)->Click();  // "Left": two unequal columns
  doc->GetSelectedSectionFormat(columns);
  EXPECT_EQ(columns.Count, 2);
  EXPECT_EQ(columns.EqualWidths, 0);
  EXPECT_LT(columns.Columns[0].Width, columns.Columns[1].Width);
}

class TableGalleryTest : public DropDownMenusTest {
 protected:
  void SetUp() override {
    DropDownMenusTest::SetUp();
    char name[] = "/tmp/zex-tables-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    std::filesystem::create_directories(folder + "/Tables");
    SetClipLibraryFolderForTest(Utf8ToWide(folder + "/"));
    SetPreviewLoader([this](const WideString& path, int32_t) -> std::unique_ptr<TDoc> {
      ++loads;
      if (WideToUtf8(path).find("broken") != std::string::npos) return nullptr;
      return BuildPars({R"("cell")"});
    });
  }
  void TearDown() override {
    SetPreviewLoader(nullptr);
    SetClipLibraryFolderForTest(u"");
    std::filesystem::remove_all(folder);
    DropDownMenusTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text = "{\\rtf1 x}") {
    std::ofstream(folder + "/Tables/" + name) << text;
  }
  void SetTime(const std::string& name, std::time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, (folder + "/Tables/" + name).c_str(), times, 0);
  }
  std::string folder;
  int loads = 0;
};

TEST_F(TableGalleryTest, PreviewsAreBuiltOnceAndAgainWhenAFileChanges) {
  EXPECT_EQ(MenuText(15900), "!(Empty)/0");
  Write("b.rtf");
  Write("a.docx");
  Write("broken.doc");
  Write("notes.txt");
  SetTime("b.rtf", 1700000000);
  std::string text = MenuText(15900);
  EXPECT_EQ(text.rfind("a/0 | b/1 | broken/2 | ", 0), 0u) << text;
  EXPECT_EQ(loads, 3);
  TDropDownMenus* m = DropDownMenus();
  ASSERT_EQ(m->TableTemplates.size(), 3u);
  EXPECT_NE(m->TableTemplates[0].Preview, nullptr);
  EXPECT_EQ(m->TableTemplates[2].Preview, nullptr);  // unreadable: an item without a picture
  MenuText(15900);
  EXPECT_EQ(loads, 3);
  // The same time of day on another day is a change.
  SetTime("b.rtf", 1700000000 + 86400);
  MenuText(15900);
  EXPECT_EQ(loads, 6);
  EXPECT_EQ(m->PreviewBuilds, 2);
  // So is a new size at the same time.
  Write("b.rtf", "{\\rtf1 longer}");
  SetTime("b.rtf", 1700000000 + 86400);
  MenuText(15900);
  EXPECT_EQ(m->PreviewBuilds, 3);
}

TEST_F(TableGalleryTest, OnlyTheColumnsThatFitAcrossTheMonitorAreKept) {
  TScopedMetrics metrics;
  // Room for two previews across; 12 items a column.
  metrics.SetScreen(ScaleByGuiFont(250) * 2 + 10, 400);
  for (int i = 0; i < 40; ++i) Write("t" + std::to_string(100 + i) + ".rtf");
  DropDownMenus()->FillingCommand = 15900;
  DropDownMenus()->FillDropDown(DropDownMenus()->InsertTableMenu);
  TMenuItem* root = DropDownMenus()->InsertTableMenu->Items();
  int columns = 1;
  for (int i = 0; i < root->Count(); ++i) columns += root->Items(i)->Break != mbNone ? 1 : 0;
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(root->Count(), 24);
  EXPECT_EQ(root->Items(root->Count() - 1)->Command(), 5260);
  // A click inserts the clip and puts the current clip back.
  ClipLibraryCurrentFile() = u"before";
  ResetExecutedCommands();
  root->Items(0)->Click();
  EXPECT_EQ(LastExecutedCommand(), 5200);
  EXPECT_EQ(ClipLibraryCurrentFile(), u"before");
  ClipLibraryCurrentFile().clear();
}

TEST_F(DropDownMenusTest, PictureItemsAreDrawnAndMeasuredByTheirKind) {
  MenuText(15001);
  TMenuItem* root = DropDownMenus()->SharedMenu->Items();
  ASSERT_GT(root->Count(), 2);
  TMenuItem* heading = root->Items(0);
  TMenuItem* inLine = root->Items(1);
  ASSERT_EQ(heading->Command(), 150204);
  ASSERT_EQ(inLine->Command(), 15081);
  EXPECT_TRUE(heading->OnDrawItem && inLine->OnDrawItem);
  TMenuItem* position = nullptr;
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i)->Command() == 150206) position = root->Items(i)->Items(0);
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->Command(), 15097);
  EXPECT_TRUE(position->OnDrawItem);
  TBitmap bitmap(300, 120, pf32bit);
  TCanvas& c = bitmap.Canvas();
  SetUiFont(c, InterfaceMetrics().MenuFont.Pixels, false);
  const int text = UiLineHeight(c);
  struct TCase {
    TMenuItem* Item;
    int Width, Height;
  } cases[] = {
      {heading, c.TextWidth(MsgW(342)) + 8, 2 * text},
      {inLine, c.TextWidth(StripAccelerator(inLine->Caption)) + std::max(36, text) + 6 + 8, std::max(36, text) + 6},
      {position, 40 + 3 * InterfaceMetrics().ScrollBarHeight, 56 + 3 * InterfaceMetrics().ScrollBarHeight},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Item->Command());
    int w = 0, h = 0;
    k.Item->OnMeasureItem(k.Item, c, w, h);
    EXPECT_EQ(w, k.Width);
    EXPECT_EQ(h, k.Height);
  }
  // A checked style is framed in red.
  inLine->Checked = true;
  inLine->OnDrawItem(inLine, c, {0, 0, 300, 42}, false);
  EXPECT_EQ(bitmap.GetPixel(3, 2), 0x0000FFu);
  inLine->Checked = false;
  inLine->OnDrawItem(inLine, c, {0, 0, 300, 42}, false);
  EXPECT_EQ(bitmap.GetPixel(3, 2), 0xD3D3D3u);
  // The cell alignments are measured to their pictures.
  MenuText(16170);
  TMenuItem* cell = DropDownMenus()->SharedMenu->Items()->Items(0);
  ASSERT_EQ(cell->Command(), 16120);
  int w = 0, h = 0;
  cell->OnMeasureItem(cell, c, w, h);
  EXPECT_EQ(w, InterfaceMetrics().MenuCheckWidth);
  EXPECT_EQ(h, ScaleByGuiFont(33));
}
