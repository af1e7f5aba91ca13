// The program on a private X server with a window manager: `zex -dss a.rtf` (an RTF file written
// by LibreOffice) maps its main window titled with the document, and the document area on the
// screen is the headless picture of the same window; in the program's own process the window is
// resized, put in full screen both ways (as the window manager's state shows; it comes back at its
// place and size) and given the dark decorations.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/SchemeColors.h"
#include "document/Document.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include <gtk/gtk.h>

#include "foundation/ColorModes.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "panels/ControlBoard.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "shell/DocBarLayout.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/CommandBarBand.h"
#include "shell/StandIns.h"
#include "shell/StatusBar.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/ScopedMetrics.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

const TConvertedFixture* FormattingRtf() {
  for (const TConvertedFixture& f : ConvertedFixtures())
    if (f.Name == "formatting" && access(f.Rtf.c_str(), R_OK) == 0) return &f;
  return nullptr;
}

TMainLayoutInput LayoutFor(int width, int height, TStatusBar& status) {
  TMainLayoutInput in;
  in.ClientWidth = width;
  in.ClientHeight = height;
  in.OpenDocuments = 1;
  in.MenuHeight = TMainMenu::BarHeight;
  in.StatusHeight = status.Height();
  const TDocBarMetrics bar = ScaledDocBarMetrics();
  in.DocBarMargins = bar.Edge + bar.Grip;
  // The default settings' board holds the clip library, which it shows.
  in.BoardHasPanel[0] = true;
  return in;
}

class MainWindowOnTheDisplay : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-mainwin-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SysForceDirectories(root + "home");
    SysForceDirectories(root + "tmp");
  }
  void TearDown() override { SysRemoveTree(root); }
  bool NeedTool(const char* tool) {
    if (!Shell(std::string("command -v ") + tool).empty()) return true;
    if (DisplayRequired()) ADD_FAILURE() << tool << " is missing (scripts/install-deps.sh installs it)";
    return false;
  }
};

TEST_F(MainWindowOnTheDisplay, ProgramShowsTheDocumentOfItsCommandLine) {
  if (!NeedTool("openbox") || !NeedTool("xwininfo") || !NeedTool("import")) GTEST_SKIP() << "tools missing";
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const TConvertedFixture* fixture = FormattingRtf();
  ASSERT_NE(fixture, nullptr) << "LibreOffice did not convert the fixture";
  const std::string doc = root + "a.rtf";
  ASSERT_TRUE(SysCopyFile(fixture->Rtf, doc, 0));
  TChild wm;
  ASSERT_TRUE(StartWindowManager(wm, xvfb.Display(), root + "openbox.log")) << "the window manager did not start";
  TChild zex;
  // The toolbars hidden: the headless window below builds none (the band has display tests of its
  // own), so both windows give the documents the same area.
  const std::string settings = root + "settings.ini";
  std::ofstream(settings) << "[View]\nToolbars=0\n";
  ASSERT_TRUE(zex.Start({std::string(ZEX_BINARY_DIR) + "/zex", "-dss", "-sfn", settings, doc},
                        ProgramEnvironment(root, xvfb.Display()), root + "zex.log"));
  TXWindow placed;
  const std::string title = "Quorvale Word Processor - [a.rtf]";
  ASSERT_TRUE(WaitForWindow(xvfb.Display(), title, placed, 60))
      << "no window titled with the document; the program said:\n"
      << Shell("cat " + root + "zex.log");
  const TRect window{placed.X, placed.Y, placed.X + placed.W, placed.Y + placed.H};
  // Painted: wait until the document area holds text.
  TStatusBar status(nullptr);
  // By default the document bar hides while one document is open.
  TBarSettings bars;
  bars.DocBarHideForOne = true;
  bars.Toolbars[0] = 0;
  // The Control Board at its default side, the left, as wide as its tabs need at the button size
  // the program takes for the screen (the headless window sets the metrics up as the program does).
  bars.BoardSide = 0;
  {
    THeadlessMainWindow probe(root + "home", window.Width(), window.Height());
    bars.BoardWidth = ControlBoardWidth(0);
  }
  const TMainLayout layout = ArrangeMainWindow(bars, LayoutFor(window.Width(), window.Height(), status));
  const TRect area = layout.DocumentArea;
  TBitmap screen;
  const TRect onScreen{window.left + area.left, window.top + area.top, window.left + area.right,
                       window.top + area.bottom};
  ASSERT_TRUE(WaitFor([&] {
    if (!WindowPicture(xvfb.Display(), "root", root + "screen.ppm", screen)) return false;
    int64_t dark = 0;
    for (int y = onScreen.top; y < onScreen.bottom; ++y)
      for (int x = onScreen.left; x < onScreen.right; ++x) dark += (screen.GetPixel(x, y) & 0xFF) < 64;
    return dark > 500;
  }, 30)) << "the document never showed";
  usleep(500000);
  ASSERT_TRUE(WindowPicture(xvfb.Display(), "root", root + "screen.ppm", screen));
  EXPECT_EQ(zex.Stop(SIGTERM), 0) << Shell("cat " + root + "zex.log");
  wm.Stop(SIGTERM);

  // The same window without a display.
  THeadlessMainWindow headless(root + "home", window.Width(), window.Height());
  ASSERT_TRUE(headless.Open(doc));
  EXPECT_EQ(headless.DocumentArea(), area);
  TBitmap& picture = headless.Picture();
  const double share = DifferentShare(screen, onScreen, picture, area);
  if (share > 0.01) {
    screen.Canvas().SaveToPngFile(::testing::TempDir() + "/mainwindow-screen.png");
    picture.Canvas().SaveToPngFile(::testing::TempDir() + "/mainwindow-headless.png");
  }
  EXPECT_LE(share, 0.01) << "pictures kept in " << ::testing::TempDir();
}

// The window manager's state of the window with a title.
std::string WindowState(const std::string& display, const std::string& title) {
  return Shell("DISPLAY=" + display + " xprop -name '" + title + "' _NET_WM_STATE 2>/dev/null");
}

// Where the window with a title is on the screen: its client area's place and size.
TRect OnScreen(const std::string& display, const std::string& title) {
  const std::string info = Shell("DISPLAY=" + display + " xwininfo -name '" + title + "' 2>/dev/null");
  auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  const int x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
  return TRect{x, y, x + field("Width:"), y + field("Height:")};
}

TEST_F(MainWindowOnTheDisplay, ResizeFullScreenAndDarkDecorations) {
  if (!NeedTool("openbox") || !NeedTool("xprop") || !NeedTool("xwininfo")) GTEST_SKIP() << "tools missing";
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  TChild wm;
  ASSERT_TRUE(StartWindowManager(wm, xvfb.Display(), root + "openbox.log"));
  __lsan::ScopedDisabler noLeakChecks;
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  // The settings file of the light/dark preference lies in a folder of the test's own.
  const char* oldConfig = getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  SysForceDirectories(root + "config/gtk-3.0");
  setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
  std::unique_ptr<TGtkHost> host = TGtkHost::Create();
  ASSERT_NE(host, nullptr);
  ResetSettings();
  auto form = CreateMainForm();
  auto* main = static_cast<TMainForm2*>(form.get());
  Application().SetMainForm(form.get());
  StartupInProgress = false;
  form->SetBounds(50, 50, 640, 480);
  form->Show();
  auto settle = [&](const std::function<bool()>& cond) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!cond() && Clock::now() < end) {
      host->Flush();
      Application().ProcessMessages();
      usleep(5000);
    }
    return cond();
  };
  const std::string title = WideToUtf8(form->Caption());
  ASSERT_TRUE(settle([&] { return host->AllWindowsDrawn(); }));
  EXPECT_EQ(main->StatusBar()->BoundsRect().bottom, form->Height());

  // A resize lays the bars out again.
  form->SetBounds(form->Left(), form->Top(), 800, 560);
  ASSERT_TRUE(settle([&] { return main->StatusBar()->BoundsRect().bottom == 560; }));
  EXPECT_EQ(main->Band()->Width(), 800);
  EXPECT_EQ(MainClientRect(), main->DocumentArea());

  // Full screen, FS_GUI 0: the display's full-screen state, every bar gone.
  ViewOptions.FS_GUI = 0;
  const TRect placed = form->BoundsRect();
  main->SetFullScreen(true);
  EXPECT_TRUE(settle([&] { return WindowState(xvfb.Display(), title).find("_NET_WM_STATE_FULLSCREEN") !=
                                  std::string::npos; }))
      << WindowState(xvfb.Display(), title);
  EXPECT_TRUE(settle([&] { return form->Width() == 1024 && form->Height() == 768; }));
  EXPECT_EQ(main->DocumentArea(), (TRect{0, 0, form->Width(), form->Height()}));
  main->SetFullScreen(false);
  EXPECT_TRUE(settle([&] { return WindowState(xvfb.Display(), title).find("FULLSCREEN") == std::string::npos; }));
  // Back at the place and size it had, on the screen and for the program (the resize just
  // before full screen may not have reached the window manager yet).
  auto backInPlace = [&] {
    return settle([&] { return OnScreen(xvfb.Display(), title) == placed && form->BoundsRect() == placed; });
  };
  EXPECT_TRUE(backInPlace()) << OnScreen(xvfb.Display(), title).left << "," << OnScreen(xvfb.Display(), title).top;

  // FS_GUI 0x80: maximised without decorations, the panels left in place.
  ViewOptions.FS_GUI = 0x80;
  main->SetFullScreen(true);
  EXPECT_TRUE(settle([&] {
    const std::string s = WindowState(xvfb.Display(), title);
    return s.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos && s.find("FULLSCREEN") == std::string::npos;
  })) << WindowState(xvfb.Display(), title);
  main->SetFullScreen(false);
  EXPECT_TRUE(backInPlace()) << OnScreen(xvfb.Display(), title).Width();

  // The dark variant of the decorations.
  ColorModeBytes[0] = 1;
  main->ApplyDarkTitleBar();
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_TRUE(dark);
  ColorModeBytes[0] = 0;
  main->ApplyDarkTitleBar();
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  EXPECT_FALSE(dark);

  // The dark colour mode while the program runs: the status bar on the screen turns to the dark
  // scheme's bar background, and back to the light one.
  for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    ApplyColorMode(mode);
    ApplyGuiColors();
    const TColor wanted = ToolbarColorsForBase(ColorModes()[mode].InterfaceColor).Background;
    TStatusBar* status = main->StatusBar();
    TColor seen = 0;
    EXPECT_TRUE(settle([&] {
      TBitmap shot;
      const TPoint p = ScreenPoint(status, 1, status->Height() - 1);
      if (!host->Screenshot({p.x, p.y, p.x + 1, p.y + 1}, shot)) return false;
      seen = shot.GetPixel(0, 0) & 0xFFFFFF;
      return seen == wanted;
    })) << "mode " << int(mode) << ": " << std::hex << seen << " on the screen, " << wanted << " wanted";
  }

  // The desktop's changes reach the main window as its messages: the focus entering and leaving
  // the application, another owner of the clipboard, the theme, the dark preference (not our own
  // change of it) and the settings file that holds it. (One process keeps one display: these
  // checks share the display of the ones above.)
  std::vector<std::pair<uint32_t, uintptr_t>> heard;
  for (uint32_t msg : {WM_ACTIVATEAPP, WM_DRAWCLIPBOARD, WM_SYSCOLORCHANGE, WM_THEMECHANGED, WM_SETTINGCHANGE})
    form->SetHandler(msg, [&heard](TMessage& m) { heard.emplace_back(m.Msg, m.WParam); });
  auto count = [&](uint32_t msg, uintptr_t wParam = ~uintptr_t{0}) {
    int n = 0;
    for (const auto& [m, w] : heard)
      if (m == msg && (wParam == ~uintptr_t{0} || w == wParam)) ++n;
    return n;
  };
  // Activation: the focus goes from the main window to a window not of ours, and comes back.
  host->WindowShown(form.get(), true);
  for (int i = 0; i < 60; ++i) {
    host->Flush();
    Application().ProcessMessages();
    usleep(5000);
  }
  heard.clear();
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "another program");
  gtk_widget_show_all(other);
  gtk_window_present(GTK_WINDOW(other));
  EXPECT_TRUE(settle([&] { return count(WM_ACTIVATEAPP, 0) == 1; }));
  gtk_widget_destroy(other);
  host->WindowShown(form.get(), true);
  EXPECT_TRUE(settle([&] { return count(WM_ACTIVATEAPP, 1) == 1; }));

  // Another owner takes the clipboard.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "elsewhere", -1);
  EXPECT_TRUE(settle([&] { return count(WM_DRAWCLIPBOARD) >= 1; }));

  // The theme changes.
  GtkSettings* settings = gtk_settings_get_default();
  gchar* oldTheme = nullptr;
  g_object_get(settings, "gtk-theme-name", &oldTheme, nullptr);
  g_object_set(settings, "gtk-theme-name", "HighContrast", nullptr);
  EXPECT_TRUE(settle([&] { return count(WM_THEMECHANGED) == 1 && count(WM_SYSCOLORCHANGE) == 1; }));
  g_object_set(settings, "gtk-theme-name", oldTheme, nullptr);
  g_free(oldTheme);

  // The dark preference: our own decorations are no notice, the desktop's change is one.
  const int before = count(WM_SETTINGCHANGE);
  ColorModeBytes[0] = 1;
  main->ApplyDarkTitleBar();
  ColorModeBytes[0] = 0;
  main->ApplyDarkTitleBar();
  for (int i = 0; i < 20; ++i) {
    host->Flush();
    Application().ProcessMessages();
    usleep(5000);
  }
  EXPECT_EQ(count(WM_SETTINGCHANGE), before);
  g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  EXPECT_TRUE(settle([&] { return count(WM_SETTINGCHANGE) == before + 1; }));
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_TRUE(settle([&] { return count(WM_SETTINGCHANGE) == before + 2; }));
  // The settings file that holds the preference is written.
  {
    std::ofstream ini(root + "config/gtk-3.0/settings.ini");
    ini << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  }
  EXPECT_TRUE(settle([&] { return count(WM_SETTINGCHANGE) >= before + 3; }));


  Application().SetMainForm(nullptr);
  form.reset();
  StartupInProgress = true;
  host->Flush();
  host.reset();
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  wm.Stop(SIGTERM);
}


}  // namespace
