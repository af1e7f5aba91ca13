// The main window without a display: its layout rules as tables (the document area, auto-hide,
// the command bars' mask, the Window menu's documents, the language check's rules), and on the
// fake clock its housekeeping (safe copies that wait for a pause but never more than a minute,
// the pools at high memory, the shared fonts), the end of the session and dropped files.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "commands/HistoryMenus.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/SmallDialogs.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocLoad.h"
#include "files/SafeCopies.h"
#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "foundation/TextSettings.h"
#include "foundation/Utils.h"
#include "foundation/UserActivity.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Fonts.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MinMaxInfo.h"
#include "shell/DocBar.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/MainTimers.h"
#include "shell/ProgramBlock.h"
#include "shell/CommandBarBand.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "platform/ui/StdControls.h"
#include "commands/Command.h"
#include "controls/CommandBar.h"
#include "controls/SchemeColors.h"
#include "foundation/ColorModes.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "shell/UIRefresh.h"
#include "shell/ToolbarCombos.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OutsideTools.h"
#include "tests/shell/MainWindowOnTheClock.h"
#include "tests/support/ScratchHome.h"

namespace {

// ---- Layout rules

TMainLayoutInput Window(int w, int h) {
  TMainLayoutInput in;
  in.ClientWidth = w;
  in.ClientHeight = h;
  in.MenuHeight = 20;
  in.BandRowsHeight = 52;
  in.BandSideWidth = 96;
  in.DocBarTabHeight = 26;
  in.StatusHeight = 22;
  in.OpenDocuments = 1;
  return in;
}

TEST(MainLayout, DocumentAreaFollowsTheBars) {
  struct TCase {
    const char* Name;
    std::function<void(TBarSettings&, TMainLayoutInput&)> Set;
    TRect Area;
  };
  const TCase cases[] = {
      // Menu 20, band 52 at the top, document bar of one row at the bottom, status 22, board 220.
      {"defaults", [](TBarSettings&, TMainLayoutInput&) {}, {0, 72, 780, 752}},
      {"no bars", [](TBarSettings& s, TMainLayoutInput&) {
         s.Toolbars[0] = 0;
         s.DocBar[0] = 0;
         s.ControlBoard[0] = 0;
         s.StatusBarShown = false;
       }, {0, 20, 1000, 800}},
      {"band at the left, two rows of tabs at the top", [](TBarSettings& s, TMainLayoutInput&) {
         s.Toolbars[2] = 1;
         s.DocBar[1] = 1;
         s.DocBar[2] = 2;
       }, {96, 72, 780, 778}},
      {"classic layout keeps the band at the top", [](TBarSettings& s, TMainLayoutInput&) {
         s.Toolbars[1] = 1;
         s.Toolbars[2] = 2;
       }, {0, 72, 780, 752}},
      {"document bar at the right, board at the left", [](TBarSettings& s, TMainLayoutInput&) {
         s.DocBar[1] = 4;
         s.BoardSide = 0;
       }, {220, 72, 880, 778}},
      {"embedded document bar takes no room", [](TBarSettings& s, TMainLayoutInput&) { s.DocBar[1] = 0; },
       {0, 72, 780, 778}},
      {"hidden with one document", [](TBarSettings& s, TMainLayoutInput&) { s.DocBarHideForOne = true; },
       {0, 72, 780, 778}},
      {"split boards", [](TBarSettings& s, TMainLayoutInput&) { s.ControlBoard[1] = 2; }, {220, 72, 780, 752}},
      {"a board with nothing to show takes no room", [](TBarSettings&, TMainLayoutInput& in) { in.BoardHasPanel[0] = false; },
       {0, 72, 1000, 752}},
      {"split boards, the second with nothing to show", [](TBarSettings& s, TMainLayoutInput& in) {
         s.ControlBoard[1] = 2;
         in.BoardHasPanel[1] = false;
       }, {220, 72, 1000, 752}},
      {"the boards stand aside in print preview", [](TBarSettings& s, TMainLayoutInput& in) {
         s.ControlBoard[1] = 2;
         in.PrintPreview = true;
       }, {0, 72, 1000, 752}},
      {"auto-hide band lies over the documents", [](TBarSettings& s, TMainLayoutInput&) { s.Toolbars[0] = 2; },
       {0, 20, 780, 752}},
      // Full screen keeps only what FS_GUI names.
      {"full screen, FS_GUI 0x80", [](TBarSettings& s, TMainLayoutInput& in) {
         in.FullScreen = true;
         s.FS_GUI = 0x80;
       }, {0, 0, 1000, 800}},
      {"full screen, the band hidden", [](TBarSettings& s, TMainLayoutInput& in) {
         in.FullScreen = true;
         in.BandAutoHidden = true;
         s.FS_GUI = 0x80;
       }, {0, 0, 1000, 800}},
      {"full screen, menu, status and board", [](TBarSettings& s, TMainLayoutInput& in) {
         in.FullScreen = true;
         s.FS_GUI = fsMenuBar | fsStatusBar | fsControlBoard;
       }, {0, 20, 780, 778}},
      {"customising shows every bar but the status bar", [](TBarSettings& s, TMainLayoutInput& in) {
         in.Customizing = true;
         in.FullScreen = true;
         s.Toolbars[0] = 0;
         s.FS_GUI = 0;
       }, {0, 72, 780, 774}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBarSettings s;
    TMainLayoutInput in = Window(1000, 800);
    c.Set(s, in);
    const TMainLayout l = ArrangeMainWindow(s, in);
    EXPECT_EQ(l.DocumentArea, c.Area);
    EXPECT_EQ(GetDocumentAreaSize(s, in), (TPoint{c.Area.Width(), c.Area.Height()}));
    // No bar overlaps the document area, apart from an auto-hiding band and the menu bar it
    // brings along in full screen.
    for (const TRect* bar : {&l.Menu, &l.DocBar, &l.Status, &l.Board, &l.SecondBoard}) {
      if (bar == &l.Menu && l.MenuOverlays) continue;
      const TRect cut{std::max(bar->left, l.DocumentArea.left), std::max(bar->top, l.DocumentArea.top),
                      std::min(bar->right, l.DocumentArea.right), std::min(bar->bottom, l.DocumentArea.bottom)};
      EXPECT_TRUE(cut.Width() <= 0 || cut.Height() <= 0);
    }
  }
  // Full screen without the menu bar: the band that shows brings the menu bar along above it,
  // both over the documents; hidden, neither shows.
  for (uint8_t side : {0, 1}) {
    SCOPED_TRACE(side);
    TBarSettings s;
    s.FS_GUI = 0x80;
    s.Toolbars[2] = side;
    TMainLayoutInput in = Window(1000, 800);
    in.FullScreen = true;
    TMainLayout l = ArrangeMainWindow(s, in);
    EXPECT_TRUE(l.MenuShown && l.MenuOverlays && l.BandShown && l.BandOverlays);
    EXPECT_EQ(l.Menu, (TRect{0, 0, 1000, 20}));
    EXPECT_EQ(l.Band.top, 20);
    EXPECT_EQ(l.DocumentArea.top, 0);
    in.BandAutoHidden = true;
    l = ArrangeMainWindow(s, in);
    EXPECT_FALSE(l.MenuShown || l.MenuOverlays || l.BandShown);
    // With the menu bar kept it is laid out as usual.
    s.FS_GUI = 0x80 | fsMenuBar;
    in.BandAutoHidden = false;
    l = ArrangeMainWindow(s, in);
    EXPECT_TRUE(l.MenuShown);
    EXPECT_FALSE(l.MenuOverlays);
    EXPECT_EQ(l.DocumentArea.top, 20);
  }
  // A side band is as long as the client less the menu, a top or bottom document bar and the status bar.
  TBarSettings side;
  side.Toolbars[2] = 2;
  EXPECT_EQ(GetBandLength(side, Window(1000, 800)), 800 - 20 - 26 - 22);
}

TEST(MainLayout, AutoHide) {
  TBarSettings s;
  EXPECT_FALSE(ToolbarsAutoHide(s, false, false));
  EXPECT_TRUE(ToolbarsAutoHide(s, true, false));  // full screen without FS_GUI bit 1
  s.FS_GUI |= fsToolbars;
  EXPECT_FALSE(ToolbarsAutoHide(s, true, false));
  s.Toolbars[0] = 2;
  EXPECT_TRUE(ToolbarsAutoHide(s, false, false));
  EXPECT_FALSE(ToolbarsAutoHide(s, false, true));  // customising

  struct TCase {
    const char* Name;
    std::function<void(TAutoHideState&)> Set;
    bool Hide;
  };
  const TCase cases[] = {
      {"mouse in the top strip", [](TAutoHideState& a) { a.Mouse = {500, 30}; }, false},
      {"mouse below it", [](TAutoHideState& a) { a.Mouse = {500, 300}; }, true},
      {"in the menu area in full screen", [](TAutoHideState& a) {
         a.Mouse = {500, 60};
         a.FullScreenMenuShown = true;
       }, false},
      {"a drop-down is open", [](TAutoHideState& a) {
         a.Mouse = {500, 300};
         a.DropDownOpen = true;
       }, false},
      {"a modal dialog", [](TAutoHideState& a) {
         a.Mouse = {500, 30};
         a.ModalDialog = true;
       }, true},
      {"inactive", [](TAutoHideState& a) {
         a.Mouse = {500, 30};
         a.AppInactive = true;
       }, true},
      {"customising", [](TAutoHideState& a) {
         a.ModalDialog = true;
         a.Customizing = true;
       }, false},
      {"left band strip", [](TAutoHideState& a) {
         a.Side = 1;
         a.BandDepth = 96;
         a.Mouse = {50, 500};
       }, false},
      {"on the menu bar the band brought along", [](TAutoHideState& a) {
         a.Side = 1;
         a.BandDepth = 96;
         a.MenuRect = {0, 0, 1000, 20};
         a.Mouse = {500, 10};
       }, false},
      {"right band, mouse at the left", [](TAutoHideState& a) {
         a.Side = 2;
         a.BandDepth = 96;
         a.Mouse = {50, 500};
       }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAutoHideState a;
    a.Client = {0, 0, 1000, 800};
    a.BandDepth = 52;
    a.MenuHeight = 20;
    c.Set(a);
    EXPECT_EQ(ShouldHideToolbars(a), c.Hide);
  }
}

TEST(MainLayout, CommandBarMask) {
  const uint32_t general = 0x7FFFFFFFu & ~kContextualBars;
  struct TCase {
    const char* Name;
    std::function<void(TBarContext&)> Set;
    uint32_t Mask;
  };
  const TCase cases[] = {
      {"no document", [](TBarContext&) {}, general},
      {"a table", [](TBarContext& c) { c.InTable = true; }, general | 1u << 19},
      {"a project", [](TBarContext& c) { c.ProjectOpen = true; }, general | 1u << 14},
      {"the embedded document bar", [](TBarContext& c) { c.DocBarEmbeddedShown = true; }, general | 1u << 31},
      {"the classic layout", [](TBarContext& c) { c.Classic = true; }, 1u << 7},
      {"classic in a table", [](TBarContext& c) {
         c.Classic = true;
         c.InTable = true;
       }, 1u << 7 | 1u << 19},
      {"both kinds of notes", [](TBarContext& c) {
         c.Footnotes = true;
         c.Endnotes = true;
       }, general | 1u << 24},
      {"a numbered list, hidden bar 2", [](TBarContext& c) {
         c.ListKind = 2;
         c.LayoutHidden = 1u << 2;
       }, (general | 1u << 17) & ~(1u << 2)},
      {"customising shows no context", [](TBarContext& c) {
         c.Customizing = true;
         c.InTable = true;
       }, general},
      {"customising with the contextual bars", [](TBarContext& c) {
         c.Customizing = true;
         c.LayoutShowsContextual = true;
       }, 0x7FFFFFFFu},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBarContext ctx;
    ctx.HasDocument = true;
    c.Set(ctx);
    if (std::string(c.Name) == "no document") ctx.HasDocument = false;
    EXPECT_EQ(CommandBarMask(ctx), c.Mask);
  }
  // The highest newly shown contextual bar becomes current.
  EXPECT_EQ(NewCurrentBar(general, general | 1u << 19 | 1u << 14), 19);
  EXPECT_EQ(NewCurrentBar(general | 1u << 19, general), -1);
}

TEST(MainMenuSections, TheWindowMenuRunIsEmptyWithoutDocumentsAndItsMarkerHidden) {
  // The numbered documents themselves are the command layer's (tests/commands).
  TMenuItem window;
  window.Add(u"&Cascade", 90000);
  window.Add(u"View Side by &Side", 90400);
  window.Add(u"?", 90300);
  ASSERT_TRUE(OpenDocumentList().empty());
  RebuildDynamicMenuRuns(&window);
  ASSERT_EQ(window.Count(), 3);
  EXPECT_FALSE(window.Items(2)->Visible);
  // The menu resource marks the run's place so.
  std::unique_ptr<TMainMenu> bar = std::make_unique<TMainMenu>(nullptr);
  LoadCustomMenu(bar.get(), "MAIN");
  bool marked = false;
  for (int i = 0; i < bar->Items()->Count(); ++i)
    for (int k = 0; k < bar->Items()->Items(i)->Count(); ++k) marked |= bar->Items()->Items(i)->Items(k)->Command() == 90300;
  EXPECT_TRUE(marked);
}

TEST(LanguageCheck, WinnerAndWhenToAsk) {
  struct TCase {
    const char* Name;
    std::vector<int64_t> Rejected;
    int32_t Default;
    int64_t Words, Chars;
    int32_t Winner;
  };
  const TCase cases[] = {
      {"fewest rejections", {40, 10, 30}, 0, 1000, 6000, 1},
      {"a tie goes to the default language", {10, 10, 30}, 1, 1000, 6000, 1},
      {"a tie without the default: the first", {10, 10, 30}, 2, 1000, 6000, 0},
      {"no dictionaries", {}, 0, 1000, 6000, -1},
      {"90 % rejected", {900, 950}, 0, 1000, 1000000, -1},
      {"just under 90 %", {899, 950}, 0, 1000, 1000000, 0},
      {"the total minus 10", {15, 30}, 0, 25, 1000000, -1},
      {"a seventieth of the characters", {100}, 0, 1000, 7000, -1},
      {"just under a seventieth", {99}, 0, 1000, 7000, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LanguageCheckWinner(c.Rejected, c.Default, c.Words, c.Chars), c.Winner);
  }
  TLanguageCheckCase base;
  base.BodyParagraphs = 100;
  base.SpellState = 3;
  base.Dictionaries = 1;
  base.MarkedWords = 50;
  EXPECT_TRUE(LanguageCheckWanted(base));
  auto with = [&](const std::function<void(TLanguageCheckCase&)>& set) {
    TLanguageCheckCase c = base;
    set(c);
    return LanguageCheckWanted(c);
  };
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.BodyParagraphs = 20000, c.MarkedWords = 20000; }));
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.MarkedWords = 49; }));
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.AskedBefore = true; }));
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.QuestionOff = true; }));
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.SpellState = 4; }));  // needs two dictionaries
  EXPECT_TRUE(with([](TLanguageCheckCase& c) { c.SpellState = 4, c.Dictionaries = 2; }));
  EXPECT_FALSE(with([](TLanguageCheckCase& c) { c.Dictionaries = 0; }));
}

TEST(FileDialogComponents, FiltersAndSeveralFiles) {
  const std::vector<TFileFilter> f = ParseFileFilter("Text (*.txt)|*.txt|All Files (*.*)|*.*|");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].Name, "All Files (*.*)");
  EXPECT_EQ(f[1].Patterns, "*.*");
  EXPECT_TRUE(ParseFileFilter("Name only|").empty());

  TExOpenDialog dlg(nullptr);
  dlg.MultiSelect = true;
  dlg.Filter = "RTF|*.rtf|Text|*.txt";
  dlg.FilterIndex = 1;
  SetFileDialogHook([](TFileDialogRequest& r) {
    EXPECT_TRUE(r.MultiSelect);
    EXPECT_EQ(r.Filters.size(), 2u);
    r.Folder = "/data";
    r.Paths = {"a.rtf", "/elsewhere/b.rtf"};
    r.FilterIndex = 1;
    return true;
  });
  int changes = 0;
  dlg.OnTypeChange = [&](TObject*) { ++changes; };
  ASSERT_TRUE(dlg.Execute());
  SetFileDialogHook(nullptr);
  EXPECT_EQ(dlg.Files, (std::vector<std::string>{"/data/a.rtf", "/elsewhere/b.rtf"}));
  EXPECT_EQ(dlg.FileName, "/data/a.rtf");
  EXPECT_EQ(dlg.FilterIndex, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(dlg.Execute());  // nobody answers: cancelled
}

// ---- The window on the fake clock

class MainWindow : public MainWindowOnTheClock {
 protected:
  void SetUp() override {
    ResetUserActivity();
    ResetSaveHousekeeping();
    MainWindowOnTheClock::SetUp();
  }
  // A document opened from a file into the main window and typed into.
  TDoc* OpenModified(const std::string& name) {
    GetDocDispatcher().OpenPath(Utf8ToWide(Put(name, "{\\rtf1 saved words\\par}")));
    EXPECT_FALSE(OpenDocumentList().empty());
    if (OpenDocumentList().empty()) return nullptr;
    TDoc* doc = OpenDocumentList().back();
    doc->InsertString(u"typed ", TextPos(0, 0), 0);
    doc->SetModified(true);
    doc->SetFlag(dsChangedSinceAutoSave, true);
    return doc;
  }
  static bool Exists(const WideString& path) {
    struct stat st;
    return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0;
  }
};

TEST_F(MainWindow, FormDialogsBarsAndTheDocumentArea) {
  TMainForm2* m = Main();
  EXPECT_STREQ(m->ClassName(), "TMainForm2");
  EXPECT_TRUE(m->IsMdiFrame);
  ASSERT_NE(m->OpenDocDlg, nullptr);
  EXPECT_EQ(m->OpenDocDlg->Title, "Open Document");
  EXPECT_TRUE(m->OpenDocDlg->MultiSelect);
  const std::vector<TFileFilter> open = ParseFileFilter(m->OpenDocDlg->Filter);
  ASSERT_EQ(open.size(), 9u);
  EXPECT_EQ(open[0].Name, "Rich Text Format (*.rtf)");
  EXPECT_EQ(open[7].Name, "All Document Types");
  const std::vector<TFileFilter> save = ParseFileFilter(m->SaveAsDlg->Filter);
  ASSERT_EQ(save.size(), 5u);
  EXPECT_EQ(save[4].Patterns, "*.txt");
  for (TExSaveDialog* d : {m->SaveAsZipDlg, m->SaveAsWebDlg, m->SaveAsEbookDlg, m->SaveAsPDFDlg, m->SaveDocProjectDlg}) {
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->PreviewEnabled);
    EXPECT_FALSE(ParseFileFilter(d->Filter).empty()) << d->Title;
  }
  EXPECT_TRUE(m->OpenDocDlg->PreviewEnabled);
  EXPECT_TRUE(m->OpenPicDlg->PictureDialog);
  EXPECT_TRUE(m->SavePicDlg->PictureDialog);
  EXPECT_FALSE(m->OpenDocProjectDlg->PreviewEnabled);
  EXPECT_EQ(m->SaveAsPDFDlg->Filter, "PDF (*.pdf)|*.pdf");
  EXPECT_STREQ(m->Band()->ClassName(), "TCommandBarBand");
  EXPECT_STREQ(m->DocBar()->ClassName(), "TDocBar");
  EXPECT_STREQ(m->StatusBar()->ClassName(), "TStatusBar");
  EXPECT_TRUE(m->Band()->Visible());
  EXPECT_TRUE(m->StatusBar()->Visible());
  EXPECT_EQ(MainClientRect(), m->DocumentArea());
  EXPECT_EQ(m->StatusBar()->BoundsRect().bottom, 800);

  // A document opens as a maximised child in the document area and names the title.
  const std::string path = Put("first.rtf", "{\\rtf1 words\\par}");
  GetDocDispatcher().OpenPath(Utf8ToWide(path));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  driver->Pump();
  TForm* child = m->ActiveMdiChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->BoundsRect(), m->DocumentArea());
  EXPECT_EQ(m->Caption(), u"Quorvale Word Processor - [first.rtf]");
  // A resize lays the bars and the document out again.
  m->SetBounds(0, 0, 700, 500);
  driver->Pump();
  EXPECT_EQ(child->BoundsRect(), m->DocumentArea());
  EXPECT_EQ(m->StatusBar()->BoundsRect().bottom, 500);
  EXPECT_EQ(m->Band()->Width(), 700);
  // Full screen with FS_GUI 0x80: only the documents are left.
  ViewOptions.FS_GUI = 0x80;
  m->SetFullScreen(true);
  EXPECT_EQ(m->DocumentArea(), (TRect{0, 0, 700, 500}));
  EXPECT_FALSE(m->StatusBar()->Visible());
  m->SetFullScreen(false);
  EXPECT_TRUE(m->StatusBar()->Visible());
  // The menu's Full Screen runs the command, which switches the frame and puts the document
  // window back where it was.
  const TRect placed = child->BoundsRect();
  RunMenuCommand(7000);
  driver->Pump();
  EXPECT_TRUE(FullScreenMode());
  EXPECT_EQ(m->DocumentArea(), (TRect{0, 0, 700, 500}));
  EXPECT_TRUE(child->Visible());
  RunMenuCommand(7000);
  driver->Pump();
  EXPECT_FALSE(FullScreenMode());
  EXPECT_TRUE(m->StatusBar()->Visible());
  EXPECT_EQ(child->BoundsRect(), placed);
  // The band shows the table bar only in context; the status bar keeps its fields.
  m->StatusBar()->SetMessage(2, u"Saving");
  m->StatusBar()->ProgressMax = 160;
  m->StatusBar()->SetProgress(500);
  EXPECT_EQ(m->StatusBar()->ProgressPos, 160);
  EXPECT_EQ(m->StatusBar()->ProgressBlocks(80), 8);
}

TEST_F(MainWindow, SafeCopiesWaitForAPauseButNeverMoreThanAMinute) {
  LoadSaveOptions.AutoSave = 1;
  TDoc* doc = OpenModified("typed.rtf");
  ASSERT_NE(doc, nullptr);
  Main()->Housekeeping.Start();
  const uint64_t start = THeadlessDriver::Tick();
  // Two minutes of a key every 100 ms.
  uint64_t written = 0;
  for (int i = 0; i < 1200 && !written; ++i) {
    driver->KeyDown('A');
    driver->KeyUp('A');
    driver->AdvanceClock(100, 50);
    if (doc->HasSafeCopy) written = THeadlessDriver::Tick();
  }
  ASSERT_NE(written, 0u) << "no safe copy in two minutes of typing";
  // It fell due a minute after the window started, and was written within the next minute.
  EXPECT_GE(written - start, 60000u);
  EXPECT_LE(written - start, 120000u);
  EXPECT_TRUE(Exists(doc->SafeCopyName));
  EXPECT_GT(Main()->TimerTicks[kHousekeepingTimer], 500);

  // Due again a minute after that. Quiet until 100 s, then typing until 125 s puts it off past
  // its time; a pause of five seconds writes it at once.
  doc->InsertString(u"more ", TextPos(0, 0), 0);
  doc->SetFlag(dsChangedSinceAutoSave, true);
  driver->AdvanceClock(start + 100000 - THeadlessDriver::Tick(), 100);
  ASSERT_TRUE(doc->ChangedSinceAutoSave());
  for (int i = 0; i < 250; ++i) {
    driver->KeyDown('B');
    driver->KeyUp('B');
    driver->AdvanceClock(100, 50);
  }
  EXPECT_TRUE(doc->ChangedSinceAutoSave());
  driver->AdvanceClock(4800, 100);
  EXPECT_TRUE(doc->ChangedSinceAutoSave());
  driver->AdvanceClock(300, 100);
  EXPECT_FALSE(doc->ChangedSinceAutoSave());
}

// Timers 9, 10 and 13 run only while they have work: the spelling indicator's animation while
// the active document is checked, the writing target's blink (at its own pace, not every 10 ms)
// while its start is unset, and the document bar's delayed activation once.
TEST_F(MainWindow, WorkTimersRunOnlyWhileTheyHaveWork) {
  GetDocDispatcher().OpenPath(Utf8ToWide(Put("a.rtf", "{\\rtf1 first\\par}")));
  GetDocDispatcher().OpenPath(Utf8ToWide(Put("b.rtf", "{\\rtf1 second\\par}")));
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  TDoc* first = OpenDocumentList()[0];
  TDoc* second = OpenDocumentList()[1];
  second->Activate();
  ASSERT_EQ(GetActiveDoc(), second);
  TStatusBar* bar = Main()->StatusBar();
  ViewOptions.SBarPanels3 = 0x1FFFFF & ~(1u << 13);
  second->WritingTargetRef = 0;
  RequestUIUpdate();
  driver->AdvanceClock(1000, 10);
  EXPECT_EQ(Main()->TimerTicks[kAnimationTimer], 0);
  EXPECT_EQ(Main()->TimerTicks[kLanguageCheckTimer], 0);
  EXPECT_TRUE(bar->SpellIndicator.Shown);
  EXPECT_TRUE(bar->SpellIndicator.AsYouType);
  EXPECT_EQ(bar->SpellIndicator.State, 1);

  // Checking: the frame steps every 300 ms and the indicator is handed each one. A word left by
  // typing keeps the pass from ending for five seconds.
  second->SpellState = ssChecking;
  second->SpellPending = 1;
  second->SpellPendingWord = TFoundWord{0, 0, 0, 0};
  second->SpellPendingTime = GetTickCount();
  RequestUIUpdate();
  driver->AdvanceClock(10, 10);
  driver->AdvanceClock(900, 10);
  EXPECT_EQ(Main()->TimerTicks[kAnimationTimer], 3);
  EXPECT_EQ(Main()->SpellFrame, 3);
  EXPECT_EQ(bar->SpellIndicator.State, ssChecking);
  EXPECT_EQ(bar->SpellIndicator.Frame, 3);
  driver->AdvanceClock(900, 10);
  EXPECT_EQ(Main()->SpellFrame, 0);  // 0, 1, ... 5, 0
  EXPECT_GT(Main()->TimerTicks[kLanguageCheckTimer], 100);  // the pass's 10 ms slices
  // Once nothing is pending, timer 9's pass ends the checking.
  second->SpellPending = 0;
  driver->AdvanceClock(100, 10);
  EXPECT_NE(second->SpellState, ssChecking);
  // Checked: the animation stops and rests at frame 0.
  second->SpellState = 4;
  driver->AdvanceClock(600, 10);
  const int32_t ticks = Main()->TimerTicks[kAnimationTimer];
  driver->AdvanceClock(1200, 10);
  EXPECT_EQ(Main()->TimerTicks[kAnimationTimer], ticks);
  EXPECT_EQ(bar->SpellIndicator.State, 4);
  EXPECT_EQ(bar->SpellIndicator.Frame, 0);
  // As-you-type spelling off: no animation even while checking.
  GeneralOptions.SCFlags &= ~0x80;
  second->SpellState = ssChecking;
  RequestUIUpdate();
  driver->AdvanceClock(1200, 10);
  EXPECT_EQ(Main()->TimerTicks[kAnimationTimer], ticks);
  EXPECT_FALSE(bar->SpellIndicator.AsYouType);
  GeneralOptions.SCFlags |= 0x80;
  second->SpellState = 2;

  // The writing-target panel blinks every 500 ms while the target's start is unset.
  ViewOptions.SBarPanels3 |= 1u << 13;
  second->WritingTargetRef = 0x7FFFFFFF;
  RequestUIUpdate();
  driver->AdvanceClock(10, 10);
  const int32_t before = Main()->TimerTicks[kLanguageCheckTimer];
  std::vector<uint8_t> phases;
  for (int i = 0; i < 4; ++i) {
    driver->AdvanceClock(500, 10);
    phases.push_back(bar->TargetBlinkPhase);
  }
  EXPECT_EQ(phases, (std::vector<uint8_t>{1, 0, 1, 0}));
  EXPECT_LE(Main()->TimerTicks[kLanguageCheckTimer] - before, 5);
  second->WritingTargetRef = 0;
  driver->AdvanceClock(1000, 10);
  const int32_t blinks = Main()->TimerTicks[kLanguageCheckTimer];
  driver->AdvanceClock(2000, 10);
  EXPECT_EQ(Main()->TimerTicks[kLanguageCheckTimer], blinks);

  // Timer 13: the document bar's activation a second later, once; a dropped request does nothing.
  Main()->ActivateLater(first);
  driver->AdvanceClock(900, 10);
  EXPECT_EQ(GetActiveDoc(), second);
  driver->AdvanceClock(200, 10);
  EXPECT_EQ(GetActiveDoc(), first);
  EXPECT_EQ(Main()->PendingActivation(), nullptr);
  const int32_t activations = Main()->TimerTicks[kDocBarActivationTimer];
  driver->AdvanceClock(2000, 10);
  EXPECT_EQ(Main()->TimerTicks[kDocBarActivationTimer], activations);
  Main()->ActivateLater(second);
  Main()->ActivateLater(nullptr);
  driver->AdvanceClock(2000, 10);
  EXPECT_EQ(GetActiveDoc(), first);
}

TEST_F(MainWindow, PoolsAtHighMemoryAndTheSharedFonts) {
  THousekeeping& h = Main()->Housekeeping;
  uint64_t memory = 0;
  int trims = 0;
  h.Memory = [&] { return memory; };
  h.TrimPools = [&] { ++trims; };
  for (uint64_t figure : {uint64_t{100} << 20, kPoolTrimMemory, kPoolTrimMemory + 1, uint64_t{3} << 30}) {
    memory = figure;
    h.Tick();
  }
  EXPECT_EQ(trims, 2);
  // The real figure and the real pools.
  (void)MemoryInUse();
  EmptyPools();

  // Timer 2 keeps the 128 most used fonts and the one in use.
  ClearSharedFonts();
  TCharFormat cf = DefaultCharFormat;
  TSharedFont* inUse = SelectSharedFont(cf, 7, false, nullptr);
  for (int height = 8; height < 8 + 200; ++height) {
    TSharedFont* f = SelectSharedFont(cf, height, false, nullptr);
    f->UseCount = 1000 + height;
  }
  inUse = SelectSharedFont(cf, 7, false, nullptr);
  ASSERT_EQ(SharedFontCount(), 201);
  driver->AdvanceClock(10000, 1000);
  EXPECT_EQ(SharedFontCount(), 128);
  EXPECT_EQ(CurrentSharedFont(), inUse);
  ClearSharedFonts();
}

TEST_F(MainWindow, TimerTwoAnnouncesChangedFonts) {
  // Nothing installed since fontconfig read its folders: nothing to read again.
  EXPECT_FALSE(ReloadChangedSystemFonts());
  bool changed = false;
  int notices = 0;
  Main()->Housekeeping.FontsChanged = [&] { return std::exchange(changed, false); };
  form->SetHandler(WM_FONTCHANGE, [&](TMessage&) { ++notices; });
  driver->AdvanceClock(10000, 1000);
  EXPECT_EQ(notices, 0);
  changed = true;
  driver->AdvanceClock(10000, 1000);
  EXPECT_EQ(notices, 1);
  driver->AdvanceClock(10000, 1000);
  EXPECT_EQ(notices, 1);
}

TEST_F(MainWindow, FloatingWindowsFollowTheMainWindow) {
  // The work area's origin on the screen, taken again when the window moves.
  driver->SetWorkArea({30, 40, 1000, 800});
  form->SetBounds(60, 70, 800, 600);
  EXPECT_EQ(TextSettings().WorkspaceOffsetX, 30);
  EXPECT_EQ(TextSettings().WorkspaceOffsetY, 40);
  TRect screen;
  WorkspaceToScreenRect({10, 10, 110, 60}, screen);
  EXPECT_EQ(screen, (TRect{40, 50, 140, 100}));
  driver->SetWorkArea({0, 0, 1000, 800});
  form->SetBounds(60, 70, 800, 600);
  EXPECT_EQ(TextSettings().WorkspaceOffsetY, 0);

  // A floating window is first placed centred over the main window, its margin in status-bar
  // heights above the main window's bottom; later showings keep where the user put it.
  const int status = Main()->StatusBar()->Height();
  ASSERT_GT(status, 0);
  for (uint8_t margin : {uint8_t{0}, uint8_t{2}}) {
    TFloatingNonModalForm floating(nullptr);
    floating.SetBounds(0, 0, 200, 100);
    floating.PlacementMargin = margin;
    floating.ShowFloating(true);
    EXPECT_TRUE(floating.Visible());
    EXPECT_EQ(floating.BoundsRect(), (TRect{360, 570 - margin * status, 560, 670 - margin * status}))
        << int(margin);
    floating.Hide();
    floating.SetBounds(5, 6, 200, 100);
    floating.ShowFloating(true);
    EXPECT_EQ(floating.Left(), 5);
  }
}

TEST_F(MainWindow, MaximisedGeometryOfFullScreen) {
  auto ask = [&] {
    TMinMaxInfo info{};
    form->Perform(WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    return info;
  };
  // Outside full screen only the smallest size is asked for.
  TMinMaxInfo info = ask();
  EXPECT_EQ(info.MinTrackSize, (TPoint{320, 240}));
  EXPECT_EQ(info.MaxSize, (TPoint{}));
  // Full screen with the panels kept: the work area, worked out once while full screen lasts.
  driver->SetWorkArea({0, 30, 1000, 800});
  ViewOptions.FS_GUI = 0x80;
  Main()->SetFullScreen(true);
  info = ask();
  EXPECT_EQ(info.MaxPosition, (TPoint{0, 30}));
  EXPECT_EQ(info.MaxSize, (TPoint{1000, 770}));
  driver->SetWorkArea({0, 0, 1000, 800});
  EXPECT_EQ(ask().MaxSize, (TPoint{1000, 770}));
  // Entered again, it is worked out again; true full screen asks for nothing more.
  Main()->SetFullScreen(false);
  Main()->SetFullScreen(true);
  EXPECT_EQ(ask().MaxSize, (TPoint{1000, 800}));
  Main()->SetFullScreen(false);
  ViewOptions.FS_GUI = 0;
  Main()->SetFullScreen(true);
  EXPECT_EQ(ask().MaxSize, (TPoint{}));
  Main()->SetFullScreen(false);
  ViewOptions.FS_GUI = 0x80;
}

// A right click on the band, the document bar or the status bar opens that bar's pop-up menu at
// the pointer; a left click opens nothing.
TEST_F(MainWindow, BarsOpenTheirMenusOnARightClick) {
  // Two documents: by default the document bar hides while only one is open.
  GetDocDispatcher().OpenPath(Utf8ToWide(Put("a.rtf", "{\\rtf1 text\\par}")));
  GetDocDispatcher().OpenPath(Utf8ToWide(Put("b.rtf", "{\\rtf1 more\\par}")));
  Main()->ArrangeBars();
  struct TCase {
    const char* Name;
    TControl* Bar;
    TPopupMenu* Menu;
    int FirstCommand;
  } cases[] = {
      {"band", Main()->Band(), Main()->BandMenu, 6078},
      {"document bar", Main()->DocBar(), Main()->DocBarMenu, 0},
      {"status bar", Main()->StatusBar(), Main()->StatusBarMenu, 6140},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(c.Bar->Visible());
    ASSERT_NE(c.Menu, nullptr);
    int opened = 0;
    TPoint at{-1, -1};
    c.Menu->OnPopup = [&](TObject*) { ++opened; };
    driver->AddStep([&](THeadlessDriver& d, TWindow*) {
      ASSERT_FALSE(OpenMenuWindows().empty());
      const TRect r = OpenMenuWindows().front()->BoundsRect();
      at = {r.left, r.top};
      d.PressKey(VK_ESCAPE);
    });
    driver->MouseMove(c.Bar, 30, 5);
    driver->MouseDown(c.Bar, 30, 5, WM_RBUTTONDOWN);
    driver->MouseUp(c.Bar, 30, 5, WM_RBUTTONUP);
    driver->Pump();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(driver->PendingSteps(), 0u);
    // At the pointer (moved up when the work area has no room below it).
    const TPoint pointer = Application().CursorPos();
    EXPECT_EQ(at.x, pointer.x);
    EXPECT_LE(at.y, pointer.y);
    if (c.FirstCommand) {
      EXPECT_EQ(c.Menu->Items()->Items(0)->Command(), c.FirstCommand);
    }
    driver->MouseDown(c.Bar, 30, 5);
    driver->MouseUp(c.Bar, 30, 5);
    driver->Pump();
    EXPECT_EQ(opened, 1);
    c.Menu->OnPopup = nullptr;
  }
}

// The toolbar layouts, as the settings make them at start-up, for one test.
struct TToolbarManagerScope {
  TToolbarManagerScope() { CreateToolbarManager(); }
  ~TToolbarManagerScope() { FreeToolbarManager(); }
};

// The Table toolbar comes onto the band while the caret stands in a table and goes when it leaves.
TEST_F(MainWindow, TheTableToolbarFollowsTheCaret) {
  TToolbarManagerScope toolbars;
  Main()->Band()->RequestRebuild();
  GetDocDispatcher().OpenPath(Utf8ToWide(
      Put("t.rtf", "{\\rtf1 \\trowd\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row\\pard after\\par}")));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  TDoc* doc = OpenDocumentList().back();
  ASSERT_TRUE(doc->IsTablePar(0));
  TCommandBarBand* band = Main()->Band();
  auto caretAt = [&](int32_t par) {
    doc->Selection->Reset();
    doc->Caret.Pos = TTextPos{par, 0};
    doc->SelectionChanged();
    RunUpdateUI();
    driver->Pump();
  };
  const int32_t after = doc->StoryCounts[0] - 1;
  ASSERT_FALSE(doc->IsTablePar(after));
  caretAt(after);
  EXPECT_FALSE(band->CurrentMask & (1u << 19));
  caretAt(0);
  EXPECT_TRUE(band->CurrentMask & (1u << 19));
  EXPECT_TRUE(band->Bars[19]->Visible());
  EXPECT_EQ(band->CurrentBar, 19) << "the newly shown toolbar becomes current";
  caretAt(after);
  EXPECT_FALSE(band->CurrentMask & (1u << 19));
  EXPECT_FALSE(band->Bars[19]->Visible());
}

// A new button size (the images loaded again with the settings) builds the toolbars again with
// buttons of that size, and the band takes the height of their rows.
TEST_F(MainWindow, TheToolbarsFollowTheButtonSize) {
  TToolbarManagerScope toolbars;
  TCommandBarBand* band = Main()->Band();
  band->RequestRebuild();
  RunUpdateUI();
  for (int32_t size : {0, 2, 1}) {
    SCOPED_TRACE(size);
    LoadToolbarImages(true, size);
    RunUpdateUI();
    driver->Pump();
    const TToolbarMetrics& tm = ToolbarMetrics();
    TCommandBarButton* button = nullptr;
    for (TWindow* c : band->Bars[0]->Children())
      if ((button = dynamic_cast<TCommandBarButton*>(c)) && !button->IsArrowPart) break;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->ImageHeight, tm.ImageSize);
    EXPECT_EQ(button->Height(), tm.ButtonExtent);
    EXPECT_EQ(band->RowsHeight, (tm.ButtonExtent + tm.Margin) * 3 + tm.Margin);
    EXPECT_EQ(band->Height(), band->RowsHeight);
  }
}

// A change of colour mode while the program runs reaches every bar at once: a toolbar of the
// band, the document bar and the status bar repaint in the dark mode's bar background, and back.
TEST_F(MainWindow, TheBarsRepaintInTheNewColourMode) {
  TToolbarManagerScope toolbars;
  struct TModeBack {
    uint8_t docBar[3] = {ViewOptions.DocBar[0], ViewOptions.DocBar[1], ViewOptions.DocBar[2]};
    ~TModeBack() {
      std::copy(docBar, docBar + 3, ViewOptions.DocBar);
      ApplyColorMode(0);
      ComputeToolbarScheme();
    }
  } modeBack;
  // The document bar on a side of its own, above the documents.
  ViewOptions.DocBar[0] = 1;
  ViewOptions.DocBar[1] = dbpTop;
  ViewOptions.DocBar[2] = 1;
  TMainForm2* m = Main();
  TCommandBarBand* band = m->Band();
  band->RequestRebuild();
  // Two documents: the document bar may be set to hide for one.
  for (const char* name : {"c.rtf", "d.rtf"}) GetDocDispatcher().OpenPath(Utf8ToWide(Put(name, "{\\rtf1 words\\par}")));
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  RunUpdateUI();
  driver->Pump();
  TCommandBar* bar = band->Bars[0];
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->Visible());
  ASSERT_TRUE(m->DocBar()->Visible());
  // A point of a control, in the main window's pixels, that none of its children covers.
  auto origin = [&](TWindow* w) {
    TPoint p{0, 0};
    for (; w && w != m; w = w->Parent()) p.x += w->Left(), p.y += w->Top();
    return p;
  };
  auto bare = [&](TWindow* w) {
    for (int32_t y = 1; y < w->Height() - 1; ++y)
      for (int32_t x = 1; x < w->Width() - 1; ++x) {
        bool covered = false;
        for (TWindow* c : w->Children())
          if (c->Visible() && c->BoundsRect().Contains(x, y)) covered = true;
        if (!covered) return TPoint{origin(w).x + x, origin(w).y + y};
      }
    ADD_FAILURE() << w->ClassName() << " has no bare point";
    return origin(w);
  };
  TStatusBar* status = m->StatusBar();
  const TPoint statusPoint{origin(status).x + 1, origin(status).y + status->Height() - 1};
  const std::vector<std::pair<const char*, TPoint>> points = {
      {"toolbar", bare(bar)}, {"document bar", bare(m->DocBar())}, {"status bar", statusPoint}};
  // Painted first in the light mode, so that a bar left out of the repaint keeps light pixels.
  const uint8_t modes[] = {0, 1, 0, 2};
  for (uint8_t mode : modes) {
    SCOPED_TRACE(int(mode));
    ApplyColorMode(mode);
    ApplyGuiColors();
    driver->Pump();
    const TColor expected = ToolbarColorsForBase(ColorModes()[mode].InterfaceColor).Background;
    EXPECT_EQ(SchemeColors().Dark, mode == 1);
    EXPECT_EQ(bar->Background, expected);
    TBitmap* picture = m->Buffer();
    ASSERT_NE(picture, nullptr);
    for (const auto& [name, p] : points) EXPECT_EQ(picture->GetPixel(p.x, p.y) & 0xFFFFFF, expected) << name;
  }
  EXPECT_NE(ToolbarColorsForBase(ColorModes()[1].InterfaceColor).Background,
            ToolbarColorsForBase(ColorModes()[0].InterfaceColor).Background);
}

// The commands that give a toolbar box the keyboard reach the band's boxes: the box has it with
// its whole text selected. The zoom box is on no toolbar by default: its command opens the Zoom
// dialog's command until a toolbar carries the box.
TEST_F(MainWindow, CommandsGiveToolbarBoxesTheKeyboard) {
  TToolbarManagerScope toolbars;
  GetDocDispatcher().OpenPath(Utf8ToWide(Put("a.rtf", "{\\rtf1 words\\par}")));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  TDoc* doc = OpenDocumentList().back();
  driver->Pump();
  ResetExecutedCommands();
  int zoomDialogs = 0;
  SetZoomFormHook([&] { ++zoomDialogs; });
  ExecuteCommand(6160);
  SetZoomFormHook(nullptr);
  EXPECT_EQ(LastExecutedCommand(), 6200) << "no zoom box: the Zoom dialog's command";
  EXPECT_EQ(zoomDialogs, 1);
  ToolbarManager()->ActiveSettings().CommandLists[5] = std::vector<uint32_t>{kZoomCombo, 6000};
  Main()->Band()->RequestRebuild();
  RunUpdateUI();
  driver->Pump();
  struct TCase {
    TCommandId Command;
    int32_t Box;
  };
  for (const TCase& c : {TCase{12060, kFontCombo}, TCase{12080, kSizeCombo}, TCase{9060, kStyleCombo},
                         TCase{6160, kZoomCombo}, TCase{209050, kStyleCombo}}) {
    SCOPED_TRACE(c.Command);
    ASSERT_NE(doc->Form, nullptr);
    Application().SetFocus(doc->Form);
    if (c.Command == 209050) {
      WideString none;
      ExecuteCommandWithParam(c.Command, &none);  // a style without a name asks for one in the box
    } else {
      ExecuteCommand(c.Command);
    }
    TWindow* focused = Application().Focused();
    TCommandBarComboBox* box = nullptr;
    for (TWindow* w = focused; w && !box; w = w->Parent()) box = dynamic_cast<TCommandBarComboBox*>(w);
    ASSERT_NE(box, nullptr) << "the keyboard is not in a toolbar box";
    EXPECT_EQ(box->Command(), c.Box);
    if (auto* edit = dynamic_cast<TEdit*>(focused)) {
      EXPECT_FALSE(edit->Text().empty());
      EXPECT_EQ(edit->SelStart(), 0);
      EXPECT_EQ(edit->SelLength(), static_cast<int>(edit->Text().size()));
    }
  }
}

// Full screen without the menu bar: the pointer at the top edge shows the band and the menu bar
// with it, over the documents; the menu bar goes with the band.
TEST_F(MainWindow, FullScreenBandBringsTheMenuBarAlong) {
  ViewOptions.FS_GUI = 0x80;
  Main()->SetFullScreen(true);
  Application().ActivateWindow(form.get());
  TWindow* menuBar = Main()->Menu()->Bar();
  ASSERT_NE(menuBar, nullptr);
  driver->MouseMove(form.get(), 500, 400);
  driver->Pump();
  EXPECT_FALSE(menuBar->Visible());
  EXPECT_FALSE(Main()->Band()->Visible());
  const TRect area = Main()->DocumentArea();
  EXPECT_EQ(area.top, 0);
  driver->MouseMove(form.get(), 500, 5);
  driver->Pump();
  EXPECT_TRUE(menuBar->Visible());
  EXPECT_TRUE(Main()->Band()->Visible());
  EXPECT_EQ(menuBar->Top(), 0);
  EXPECT_EQ(Main()->Band()->Top(), menuBar->Height());
  EXPECT_EQ(Main()->DocumentArea(), area);  // the documents do not move
  // The pointer on the band keeps both.
  driver->MouseMove(form.get(), 500, menuBar->Height() + 30);
  driver->Pump();
  EXPECT_TRUE(menuBar->Visible());
  driver->MouseMove(form.get(), 500, 400);
  driver->Pump();
  EXPECT_FALSE(menuBar->Visible());
  EXPECT_FALSE(Main()->Band()->Visible());
  Main()->SetFullScreen(false);
  EXPECT_TRUE(menuBar->Visible());
}

TEST_F(MainWindow, EndOfTheSessionKeepsTheModifiedDocumentForRecovery) {
  LoadSaveOptions.AutoSave = 0;
  TDoc* doc = OpenModified("unsaved.rtf");
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->HasSafeCopy);
  Application().PostMessage(form.get(), WM_ENDSESSION, 1);
  driver->Pump();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_TRUE(SkipSettingsSaveAtExit);
  SkipSettingsSaveAtExit = false;
  // The next start finds the safe copy.
  TDocDispatcher& d = GetDocDispatcher();
  ASSERT_TRUE(d.CollectSafeCopies());
  ASSERT_EQ(d.SafeCopies.size(), 1u);
}

TEST_F(MainWindow, DroppedFilesOpen) {
  const std::string path = Put("dropped.rtf", "{\\rtf1 dropped\\par}");
  EditOptions.Flags |= 1;
  form->Hide();
  form->Show();
  ASSERT_TRUE(AcceptsFiles(form->Handle()));
  // Dropped on a bar, the drop reaches the window that takes files.
  const TRect status = Main()->StatusBar()->BoundsRect();
  ASSERT_TRUE(DeliverFileDrop(form.get(), status.left + 5, status.top + 5, "file://" + path + "\r\n"));
  driver->Pump();
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(OpenDocumentList()[0]->FileName, Utf8ToWide(path));
}

TEST_F(MainWindow, DriveRemovedClosesWithoutSettings) {
  form->Perform(WM_DEVICECHANGE, 0x8001, 6);  // a query: nothing to do without one
  EXPECT_FALSE(ProgramDriveRemoved);
  form->Perform(WM_DEVICECHANGE, 0x8004, 2);  // another kind of device
  EXPECT_FALSE(ProgramDriveRemoved);
  form->Perform(WM_DEVICECHANGE, 0x8004, 6);
  EXPECT_TRUE(ProgramDriveRemoved);
  EXPECT_TRUE(ClosingForDriveRemoval);
  EXPECT_TRUE(Application().Terminated());
  ProgramDriveRemoved = ClosingForDriveRemoval = false;
}

}  // namespace

namespace {

TEST_F(MainWindow, ProgramDriveGoneClosesWithoutSettings) {
  const std::string program = root + "stick/bin/zex";
  const std::string base = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  const std::string stick = "96 22 8:17 / " + root + "stick rw,nosuid - vfat /dev/sdb1 rw\n";
  const std::string table = Put("mountinfo", base + stick);
  std::string point, device;
  ASSERT_TRUE(FindMountOf(table, program, point, device));
  EXPECT_EQ(point, root + "stick");
  EXPECT_EQ(device, "8:17");
  ASSERT_TRUE(FindMountOf(table, root + "sticky/zex", point, device));
  EXPECT_EQ(point, "/");
  TMainForm2* m = Main();
  m->DriveWatch.Stop();
  ASSERT_TRUE(m->DriveWatch.Start(table, program, false));
  driver->AdvanceClock(10000, 1000);
  EXPECT_FALSE(Application().Terminated());
  Put("mountinfo", base);
  driver->AdvanceClock(10000, 1000);
  EXPECT_TRUE(ProgramDriveRemoved);
  EXPECT_TRUE(ClosingForDriveRemoval);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(m->DriveWatch.Active());
  ProgramDriveRemoved = ClosingForDriveRemoval = false;
}

}  // namespace

// The desktop portal under dbus-run-session, played by a small fake (tests/data/portal): the query
// of the session's end with a modified document holds the logout until nothing is modified and is
// always answered; the end writes the safe copies.
TEST_F(MainWindow, SessionEndThroughTheDesktopPortal) {
  const bool tools = HaveTool("dbus-run-session") &&
                     Shell("/usr/bin/python3 -c 'import dbus, gi' 2>&1 && echo ok").find("ok") != std::string::npos;
  if (!tools) {
    if (RunningUnderCI()) FAIL() << "dbus-run-session or python3-dbus/python3-gi is missing (scripts/install-deps.sh)";
    GTEST_SKIP() << "dbus-run-session or python3-dbus is missing";
  }
  TChild bus;
  const std::string log = root + "portal.log";
  ASSERT_TRUE(bus.Start({"dbus-run-session", "--", "/usr/bin/python3", std::string(ZEX_TEST_DATA) + "/portal/fake_portal.py"},
                        {}, log));
  std::string address;
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("address ", 0) == 0) address = line.substr(8);
    return !address.empty();
  }, 20)) << Shell("cat " + log);
  const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string oldAddress = old ? old : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  GDBusConnection* test = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(test, nullptr);
  auto fake = [&](const char* method, GVariant* params) {
    return g_dbus_connection_call_sync(test, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.zex.FakePortal", method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                                       nullptr, nullptr);
  };
  auto counts = [&] {
    std::pair<uint32_t, uint32_t> c{99, 99};
    if (GVariant* r = fake("Counts", nullptr)) {
      g_variant_get(r, "(uu)", &c.first, &c.second);
      g_variant_unref(r);
    }
    return c;
  };
  auto pumpUntil = [&](const std::function<bool()>& cond) {
    for (int i = 0; i < 400 && !cond(); ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      driver->Pump();
      usleep(10000);
    }
    return cond();
  };
  auto emit = [&](uint32_t state) {
    if (GVariant* r = fake("EmitState", g_variant_new("(u)", state))) g_variant_unref(r);
  };

  Main()->StartSessionPortal();
  ASSERT_TRUE(Main()->SessionPortal.Started());
  LoadSaveOptions.AutoSave = 0;
  TDoc* doc = OpenModified("asked.rtf");
  ASSERT_NE(doc, nullptr);
  // The session is about to end: the modified document holds the logout, and the query is answered.
  emit(2);
  EXPECT_TRUE(pumpUntil([&] { return counts() == std::make_pair(1u, 1u); })) << counts().first;
  EXPECT_TRUE(Main()->SessionPortal.HoldingLogout());
  // Nothing modified any more: the next tick lets the logout go.
  doc->SetModified(false);
  doc->SetFlag(dsChangedSinceAutoSave, false);
  ASSERT_FALSE(doc->NeedsSaving());
  driver->AdvanceClock(200, 100);
  EXPECT_TRUE(pumpUntil([&] { return counts().first == 0; }));
  EXPECT_FALSE(Main()->SessionPortal.HoldingLogout());
  // Nothing modified: the query is answered and nothing is held.
  emit(2);
  EXPECT_TRUE(pumpUntil([&] { return counts() == std::make_pair(0u, 2u); }));
  // Typed into again, the session ends: the safe copy is left for the next start.
  doc->InsertString(u"again ", TextPos(0, 0), 0);
  doc->SetModified(true);
  emit(3);
  EXPECT_TRUE(pumpUntil([&] { return Application().Terminated(); }));
  EXPECT_TRUE(OpenDocumentList().empty());
  SkipSettingsSaveAtExit = false;
  TDocDispatcher& d = GetDocDispatcher();
  ASSERT_TRUE(d.CollectSafeCopies());
  EXPECT_EQ(d.SafeCopies.size(), 1u);

  Main()->SessionPortal.Stop();
  if (GVariant* r = fake("Quit", nullptr)) g_variant_unref(r);
  g_object_unref(test);
  EXPECT_EQ(bus.WaitExit(10), 0);
  if (old)
    setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
