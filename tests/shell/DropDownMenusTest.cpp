// The menus that toolbar buttons drop down: named menus with their live lists, the columns
// gallery, the table gallery and its cache, the format-brush menu, the list galleries, the cell
// alignments' pictures, and the arrangement of long menus in columns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/Command.h"
#include "commands/HistoryMenus.h"
#include "commands/StandIns.h"
#include "controls/ToolbarImages.h"
#include "dialogs/ListGallery.h"
#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Lists.h"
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
#include "platform/ui/Theme.h"
#include "shell/DropDowns.h"
#include "tests/shell/DropDownFixture.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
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

// Every button with a named menu drops that menu's commands in their order, each bound to run its
// command (separators and the places of the live lists aside).
TEST_F(DropDownMenusTest, EachNamedMenuDropsItsCommands) {
  RecentLists[5].reset();
  struct TCase {
    int32_t Command;
    std::vector<int> Items;
  } cases[] = {
      {100, {1000, 1001, 1002, 1004, 1006, 105, 643}},
      {120, {1302, 122, 123}},
      {200, {220, 203, 205, 202, 225, 230, 231, 232, 235, 122, 123, 233}},
      {300, {300, 305, 320, 325}},
      {640, {620, 660, 647, 645, 642, 644, 641}},
      {850, {860}},
      {3360, {3380, 3381, 3382, 3383, 3384, 3400}},
      {3485, {3486}},
      {3580, {3000, 3001, 3022, 3002, 3003, 3010, 3004, 3005, 3006, 3007, 3025, 3026, 3027, 3008, 3009, 3011, 3012}},
      {3600, {349, 350, 3605}},
      {3740, {3760, 3785, 3780, 3800, 3805, 3810}},
      {4040, {3980, 4000, 4020, 4025, 4030, 4035}},
      {8127, {8129, 8130, 8131, 8132}},
      {9235, {9240, 9243, 9246}},
      {15001, {15081, 15082, 15086, 15087, 15083, 15084, 15085, 15088, 15089, 150206, 15095, 15096, 15000}},
      {15049, {15057, 15056, 15055, 15054, 15053, 15052, 15051, 15050}},
      {15640, {15650, 15651, 15652, 15653}},
      {15670, {3080, 3081, 3082, 3083}},
      {15810, {15811, 15812, 15813, 15814}},
      {15940, {15910, 15911, 15920, 15921, 15930}},
      {15950, {15951, 15952, 15953, 15954}},
      {16170, {16120, 16123, 16126, 16121, 16124, 16127, 16122, 16125, 16128}},
      {100000, {100070, 101125, 100090, 101220}},
      {101120, {101121, 101122, 101123, 101124, 101210}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    MenuText(c.Command);
    TMenuItem* root = DropDownMenus()->SharedMenu->Items();
    std::vector<int> ids;
    for (int i = 0; i < root->Count(); ++i) {
      TMenuItem* it = root->Items(i);
      if (it->IsLine() || it->Command() == 0 || IsDynamicPlaceholder(it->Command())) continue;
      ids.push_back(it->Command());
      EXPECT_TRUE(it->OnClick || it->Count() > 0) << it->Command() << " runs nothing";
    }
    EXPECT_EQ(ids, c.Items);
  }
}

// The format-brush menu lists the Format Palette's entries from 1 on, measured within their
// limits, drawn and applied by the palette: to the selection unless the brush edits its format.
TEST_F(DropDownMenusTest, TheFormatBrushMenuListsThePaletteFromItsSecondEntry) {
  TCommandNeighbours& palette = CommandNeighbours();
  std::vector<std::pair<int32_t, bool>> applied;
  std::vector<int32_t> drawn;
  palette.FormatPaletteEntries = 4;
  palette.FormatPaletteEntryName = [](int32_t n) { return u"Entry & " + IntToStrW(n); };
  palette.FormatPaletteEntryWidth = [](int32_t n) { return n == 1 ? 10 : n == 2 ? 200 : 900; };
  palette.DrawFormatPaletteEntry = [&drawn](int32_t n, TCanvas&, const TRect&, bool) { drawn.push_back(n); };
  palette.ApplyFormatPaletteEntry = [&applied](int32_t n, bool selection) { applied.emplace_back(n, selection); };
  EXPECT_EQ(MenuText(702), "Entry && 1/-1 | Entry && 2/-2 | Entry && 3/-3");
  TMenuItem* root = DropDownMenus()->FormatBrushMenu->Items();
  TBitmap bitmap(100, 40, pf32bit);
  const int widths[] = {ScaleByGuiFont(50), 200, ScaleByGuiFont(300)};
  for (int i = 0; i < 3; ++i) {
    int w = 0, h = 0;
    root->Items(i)->OnMeasureItem(root->Items(i), bitmap.Canvas(), w, h);
    EXPECT_EQ(w, widths[i]) << i;
    EXPECT_EQ(h, ScaleByGuiFont(28)) << i;
    root->Items(i)->OnDrawItem(root->Items(i), bitmap.Canvas(), {0, 0, 100, 28}, false);
  }
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 2, 3}));
  struct TCase {
    bool Selection;
    uint8_t Mode;
    bool SelectionVariant;
  } cases[] = {{true, 0, true}, {false, 0, false}, {true, 2, false}};
  for (const TCase& c : cases) {
    doc->SelectRange(0, 0, 0, c.Selection ? 3 : 0, 0);
    MouseToolMode() = c.Mode;
    applied.clear();
    root->Items(1)->Click();
    EXPECT_EQ(applied, (std::vector<std::pair<int32_t, bool>>{{2, c.SelectionVariant}})) << c.Selection << " " << int(c.Mode);
  }
  MouseToolMode() = 0;
  ResetCommandNeighbours();
  EXPECT_EQ(MenuText(702), "");
}

// The list galleries: "none" and the gallery's lists of the button's kind; a click applies its
// list through the button's command with the gallery's choice swapped for one run, and the list
// of the selection is framed.
TEST_F(DropDownMenusTest, AListGalleryItemAppliesItsListThroughTheCommand) {
  TAutoList numbers, dots, dashes;
  numbers.SingleLevel = dots.SingleLevel = dashes.SingleLevel = 1;
  numbers.Levels[0].NumberText = WideString(u"\x00.", 2);
  dots.Levels[0].NumberStyle = dashes.Levels[0].NumberStyle = 23;
  dots.Levels[0].NumberText = u"\x2022";
  dashes.Levels[0].NumberText = u"-";
  ListGalleryLists() = {&numbers, &dots, &dashes};
  ListGalleryDefault(0) = 0;
  auto listOfPar = [this] { return ListOfFormat(doc->Par(0)->Format); };
  auto open = [this](int32_t command) {
    MenuText(command);
    return DropDownMenus()->SharedMenu->Items();
  };
  TMenuItem* root = open(9320);
  ASSERT_EQ(root->Count(), 3);
  EXPECT_EQ(root->Items(0)->Tag, -1);
  EXPECT_EQ(root->Items(2)->Tag, 1);
  int w = 0, h = 0;
  TBitmap bitmap(ScaleByGuiFont(70), ScaleByGuiFont(50), pf32bit);
  root->Items(1)->OnMeasureItem(root->Items(1), bitmap.Canvas(), w, h);
  EXPECT_EQ(w, ScaleByGuiFont(70));
  EXPECT_EQ(h, ScaleByGuiFont(50));
  // Dashes: the second bullet list, not the default one.
  root->Items(2)->Click();
  ASSERT_NE(listOfPar(), nullptr);
  EXPECT_TRUE(listOfPar()->SameAs(dashes, 0));
  EXPECT_EQ(ListGalleryDefault(0), 0);
  EXPECT_EQ(CommandStateFlags() & 0x100, 0u);
  // The paragraph's list is framed in the selection colour, the others plainly.
  root = open(9320);
  const TRect r{0, 0, bitmap.Width(), bitmap.Height()};
  for (int i = 1; i <= 2; ++i) {
    root->Items(i)->OnDrawItem(root->Items(i), bitmap.Canvas(), r, false);
    EXPECT_EQ(bitmap.GetPixel(2, r.bottom / 2), i == 2 ? Theme::kSelection : 0xC0C0C0u) << i;
  }
  // Dots over dashes: a bulleted paragraph keeps a list when the gallery chooses one.
  root->Items(1)->Click();
  ASSERT_NE(listOfPar(), nullptr);
  EXPECT_TRUE(listOfPar()->SameAs(dots, 0));
  // "None" takes the list away.
  open(9320)->Items(0)->Click();
  EXPECT_EQ(listOfPar(), nullptr);
  // Numbering offers "none" and the numbered list at its size.
  root = open(9321);
  ASSERT_EQ(root->Count(), 2);
  root->Items(1)->OnMeasureItem(root->Items(1), bitmap.Canvas(), w, h);
  EXPECT_EQ(w, ScaleByGuiFont(90));
  EXPECT_EQ(h, ScaleByGuiFont(120));
  ListGalleryLists().clear();
  ResetFormatNeighbours();
}

// Without lists put in place the drop-downs offer the built-in gallery: "none" and every list of
// the button's kind.
TEST_F(DropDownMenusTest, TheListDropDownsOfferTheBuiltInGallery) {
  FreeListGallery();
  const std::string saved = GeneralOptions.ListGallery;
  GeneralOptions.ListGallery.clear();
  for (auto [command, count] : {std::pair{9320, 1 + 8}, {9321, 1 + 7}, {9322, 1 + 5}}) {
    MenuText(command);
    TMenuItem* root = DropDownMenus()->SharedMenu->Items();
    ASSERT_EQ(root->Count(), count) << command;
    EXPECT_EQ(root->Items(0)->Tag, -1) << command;
  }
  FreeListGallery();
  GeneralOptions.ListGallery = saved;
}

// A cell alignment shows its own picture, the text lines standing where the alignment puts them,
// and a frame while it is the selection's alignment.
TEST_F(DropDownMenusTest, CellAlignmentsShowTheirPictures) {
  if (!ToolbarStrip()) LoadToolbarImages(true, 1);
  MenuText(16170);
  TMenuItem* root = DropDownMenus()->SharedMenu->Items();
  ASSERT_EQ(root->Count(), 9);
  // The blue of the text lines, and the middle of where it shows.
  auto lines = [](TMenuItem* item, bool checked, TBitmap& b) {
    item->Checked = checked;
    item->OnDrawItem(item, b.Canvas(), {0, 0, b.Width(), b.Height()}, false);
    int n = 0, sx = 0, sy = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if ((b.GetPixel(x, y) & 0xFFFFFF) == 0xA46534) ++n, sx += x, sy += y;
    return n ? TPoint{sx / n, sy / n} : TPoint{-1, -1};
  };
  TBitmap b(60, ScaleByGuiFont(33), pf32bit);
  const TPoint topLeft = lines(root->Items(0), false, b);     // 16120
  const TPoint centre = lines(root->Items(4), false, b);      // 16124
  const TPoint bottomRight = lines(root->Items(8), true, b);  // 16128, checked
  ASSERT_GE(topLeft.x, 0);
  EXPECT_LT(topLeft.x, centre.x);
  EXPECT_LT(centre.x, bottomRight.x);
  EXPECT_LT(topLeft.y, centre.y);
  EXPECT_LT(centre.y, bottomRight.y);
  // The checked one is framed.
  int accent = 0;
  for (int x = 0; x < b.Width(); ++x) accent += (b.GetPixel(x, b.Height() / 2) & 0xFFFFFF) == Theme::kAccent;
  EXPECT_EQ(accent, 4);
}

// The Open button's menu starts with the recent documents, then its own commands.
TEST_F(DropDownMenusTest, TheOpenDropDownListsTheRecentDocumentsFirst) {
  RecentLists[2] = std::make_unique<TFileList>(TFileList::flkFiles);
  RecentLists[2]->Add(u"/home/u/a.rtf");
  RecentLists[2]->Add(u"/home/u/b&c.rtf");
  const std::string text = MenuText(120);
  EXPECT_EQ(text.rfind("a.rtf/0 | b&&c.rtf/-1 | - | ", 0), 0u) << text;
  EXPECT_NE(text.find("Recently &Closed/1302 | - | &View Backups.../122"), std::string::npos) << text;
  RecentLists[2].reset();
}

// A language of the history sets the selection's language and comes first in the history.
TEST_F(DropDownMenusTest, ALanguageItemSetsTheSelectionsLanguage) {
  TList& history = LangManager()->History;
  history.Clear();
  history.Add(0x0407);
  history.Add(0x040C);
  doc->SelectRange(0, 0, 0, 3, 0);
  MenuText(12440);
  TMenuItem* french = DropDownMenus()->LanguageMenu->Items()->Items(1);
  ASSERT_EQ(french->Command(), -0x040C);
  french->Click();
  TCharFormat cf;
  TParFormat pf;
  CommandFormats(12440, cf, pf);
  EXPECT_EQ(cf.Language, 0x040C);
  ASSERT_GT(history.Count, 0);
  EXPECT_EQ(static_cast<int32_t>(history[0]), 0x040C);
  history.Clear();
}

// A template clicked in the gallery is inserted at the caret, though the clip library's panel
// shows no clip; the panel's current clip stays what it was.
TEST_F(TableGalleryTest, AClickedTemplateInsertsItsTable) {
  Write("Grid.rtf", "{\\rtf1\\ansi \\trowd\\cellx2000\\cellx4000 \\intbl Alpha\\cell Beta\\cell\\row \\pard\\par}");
  DropDownMenus()->FillingCommand = 15900;
  DropDownMenus()->FillDropDown(DropDownMenus()->InsertTableMenu);
  TMenuItem* root = DropDownMenus()->InsertTableMenu->Items();
  ASSERT_EQ(root->Items(0)->Caption, u"Grid");
  ClipLibraryCurrentFile() = u"before";
  doc->SelectRange(0, 0, 0, 0, 0);
  root->Items(0)->Click();
  const std::string text = BodyText(*doc);
  EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
  bool row = false;
  for (int32_t p = 0; p < doc->ParCount() && !row; ++p) row = doc->IsRowEndPar(p);
  EXPECT_TRUE(row) << text;
  EXPECT_EQ(ClipLibraryCurrentFile(), u"before");
  EXPECT_FALSE(CommandNeighbours().ClipCurrent);
  ClipLibraryCurrentFile().clear();
}
