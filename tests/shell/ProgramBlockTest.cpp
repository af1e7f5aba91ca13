// The program block with recording fakes in its slots: the order of the procedures and steps,
// the ends by the silent abort and by an error, a removed program drive, the restart for the
// uninstall, the metric scaling and the class registry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Units.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/Files.h"
#include "platform/ui/Component.h"
#include "platform/ui/FormText.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/Forms.h"
#include "shell/ProgramBlock.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScopedMetrics.h"

namespace {

class ProgramBlockTest : public ScratchHome {
 protected:
  void SetUp() override {
    ScratchHome::SetUp();
    ResetCommandLine();
    ProgramDriveRemoved = ClosingForDriveRemoval = SkipSettingsSaveAtExit = false;
  }
  void TearDown() override {
    ResetCommandLine();
    ProgramDriveRemoved = ClosingForDriveRemoval = SkipSettingsSaveAtExit = false;
    ScratchHome::TearDown();
  }
  // Every slot records its name; the command line is set as the arguments give it.
  void Record(TProgramBlock& b, const std::vector<std::string>& args = {"zex"}) {
    ParseCommandLine(args);
    for (TProgramSlot* s : b.AllSlots()) s->Run = [this, name = s->Name] { log.push_back(name); };
  }
  static std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }
  // zex.dat slot 8 holds the interface scale.
  void SetInterfaceScale(const char* percent) {
    TSysData d;
    d.WriteSlot(8, percent);
    d.Path = GetDataFolder(dfkAppData) + u"zex.dat";
    ASSERT_TRUE(d.Save());
    LoadSysData();
    ASSERT_EQ(InterfaceScale(), atoi(percent));
  }
  bool Logged(const std::string& name) const { return std::find(log.begin(), log.end(), name) != log.end(); }

  THeadlessDriver driver;
  std::vector<std::string> log;
};

TEST_F(ProgramBlockTest, ProceduresAndStepsRunInOrder) {
  TProgramBlock b;
  ASSERT_EQ(b.StartupProcedures.size(), 26u);
  ASSERT_EQ(b.ShutdownProcedures.size(), 11u);
  Record(b);
  EXPECT_EQ(b.Run(), 0);
  std::vector<std::string> expected{"LockInstance"};
  for (const TProgramSlot& s : b.StartupProcedures) expected.push_back(s.Name);
  for (const char* n : {"ApplyDataFolderChange", "OpenSettingsStore", "CreateManagers", "RunAfterInstallStep",
                        "HandOverToRunningInstance", "SetProgramTitle", "PlayStartSound", "CreateSharedGraphics",
                        "CreateToolbarManager", "CreateMainForm", "CreateMainMenus", "CreateFindAndDispatcher",
                        "LoadSettings", "SetMainCaption", "PrepareMainWindow", "ProcessStartup", "PostStartupFinished",
                        "ShowMainWindow", "RequestUIUpdate", "RegisterGlobalHotKeys", "MainLoop",
                        "UnregisterGlobalHotKeys", "SaveSettings", "FinishUpdateCheck", "FreeObjects",
                        "RunPendingProgram", "CleanTempLeftovers", "PurgeOldBackups"})
    expected.push_back(n);
  for (auto it = b.ShutdownProcedures.rbegin(); it != b.ShutdownProcedures.rend(); ++it) expected.push_back(it->Name);
  expected.push_back("UnlockInstance");
  EXPECT_EQ(log, expected);
  EXPECT_EQ(b.StartupProcedures.front().Name, "InitPlatform");
  EXPECT_EQ(b.ShutdownProcedures.back().Name, "DoneOle");
  EXPECT_TRUE(driver.PlainErrorBoxes.empty());
}

// The switches that add steps, and a portable copy that skips the data-folder step and never
// uninstalls.
TEST_F(ProgramBlockTest, SwitchesAndPortableCopy) {
  {
    TProgramBlock b;
    Record(b, {"zex", "-fs"});
    b.Run();
    EXPECT_TRUE(Logged("EnterFullScreen"));
  }
  std::string prog = root + "stick/";
  SysForceDirectories(prog);
  WriteFileAtomic(prog + "Quorvale.ini", "", 0);
  InitProgramLocation(W(prog + "zex"));
  ASSERT_TRUE(IsPortableCopy());
  log.clear();
  TProgramBlock b;
  Record(b, {"zex", "-ui"});
  b.Run();
  EXPECT_FALSE(Logged("ApplyDataFolderChange"));
  EXPECT_FALSE(Logged("UninstallProgram"));
  EXPECT_FALSE(Logged("EnterFullScreen"));
  EXPECT_TRUE(Logged("RunAfterInstallStep"));
  EXPECT_TRUE(Logged("MainLoop"));
}

// A successful hand-over ends by the silent abort: nothing is freed or saved, nothing is shown,
// and the last steps still run.
TEST_F(ProgramBlockTest, SilentAbortSkipsTheOrderlyShutdown) {
  TProgramBlock b;
  Record(b);
  b.Slot("HandOverToRunningInstance").Run = [this] {
    log.push_back("HandOverToRunningInstance");
    throw EAbort();
  };
  EXPECT_EQ(b.Run(), 0);
  for (const char* n : {"SetProgramTitle", "CreateMainForm", "MainLoop", "SaveSettings", "FreeObjects"})
    EXPECT_FALSE(Logged(n)) << n;
  const std::vector<std::string> tail(log.end() - 16, log.end());
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 4),
            Names({"HandOverToRunningInstance", "RunPendingProgram", "CleanTempLeftovers", "PurgeOldBackups"}));
  EXPECT_EQ(log.back(), "UnlockInstance");
  EXPECT_TRUE(driver.PlainErrorBoxes.empty());
}

// Another exception is shown once, in the host's plain box; the exit status says it.
TEST_F(ProgramBlockTest, AnErrorIsShownOnce) {
  TProgramBlock b;
  Record(b);
  b.Slot("MainLoop").Run = [] { throw std::runtime_error("The loop broke."); };
  EXPECT_EQ(b.Run(), 1);
  EXPECT_EQ(driver.PlainErrorBoxes, std::vector<std::string>{"The loop broke."});
  EXPECT_FALSE(Logged("SaveSettings"));
  EXPECT_FALSE(Logged("FreeObjects"));
  EXPECT_TRUE(Logged("RunPendingProgram"));
  EXPECT_TRUE(Logged("CleanTempLeftovers"));
  EXPECT_EQ(log.back(), "UnlockInstance");
}

// With the program's drive gone nothing is written to it and no error is shown; closing for the
// removal starts no pending program and no restart.
TEST_F(ProgramBlockTest, RemovedProgramDriveWritesNothing) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    log.clear();
    ProgramDriveRemoved = ClosingForDriveRemoval = false;
    TProgramBlock b;
    Record(b);
    b.Slot("MainLoop").Run = [fails] {
      ProgramDriveRemoved = ClosingForDriveRemoval = true;
      if (fails) throw std::runtime_error("The drive went away.");
    };
    EXPECT_EQ(b.Run(), fails ? 1 : 0);
    for (const char* n : {"SaveSettings", "CleanTempLeftovers", "PurgeOldBackups", "RunPendingProgram"})
      EXPECT_FALSE(Logged(n)) << n;
    EXPECT_EQ(Logged("FreeObjects"), !fails);
    EXPECT_TRUE(driver.PlainErrorBoxes.empty());
  }
  // A run that only printed skips the save as well.
  log.clear();
  ProgramDriveRemoved = ClosingForDriveRemoval = false;
  TProgramBlock b;
  Record(b);
  b.Slot("ProcessStartup").Run = [] { SkipSettingsSaveAtExit = true; };
  b.Run();
  EXPECT_FALSE(Logged("SaveSettings"));
}

// "ui" runs the uninstall in this copy, with the rights it has, and then ends silently: no
// hand-over, no window.
TEST_F(ProgramBlockTest, UninstallRunsInThisCopyAndEndsSilently) {
  TProgramBlock b;
  Record(b, {"zex", "-ui", "/d/a.rtf"});
  b.Slot("UninstallProgram").Run = [this] {
    log.push_back("UninstallProgram");
    throw EAbort();
  };
  EXPECT_EQ(b.Run(), 0);
  EXPECT_TRUE(Logged("ApplyDataFolderChange"));
  EXPECT_TRUE(Logged("UninstallProgram"));
  for (const char* n : {"RunAfterInstallStep", "HandOverToRunningInstance", "CreateMainForm", "MainLoop", "SaveSettings"})
    EXPECT_FALSE(Logged(n)) << n;
  EXPECT_EQ(log.back(), "UnlockInstance");
  EXPECT_TRUE(driver.PlainErrorBoxes.empty());
}

TEST_F(ProgramBlockTest, ScaleMetricKeepsToItsCap) {
  ASSERT_NO_FATAL_FAILURE(SetInterfaceScale("150"));
  struct {
    int32_t value, cap, scaled;
  } cases[] = {{16, 0, 24}, {17, 0, 26}, {15, 120, 18}, {20, 125, 25}, {20, 200, 30}, {-3, 0, -5}};
  for (auto c : cases) {
    int32_t v = c.value;
    ScaleMetric(v, c.cap);
    EXPECT_EQ(v, c.scaled) << c.value << " cap " << c.cap;
  }
  ASSERT_NO_FATAL_FAILURE(SetInterfaceScale("100"));
  int32_t v = 17;
  ScaleMetric(v, 120);
  EXPECT_EQ(v, 17);
}

// At 150 % the menu font keeps to 120 %, the menu bar to 125 %, the rest scales in full; the
// display's screen and timings reach the parts that keep them.
TEST_F(ProgramBlockTest, SystemMetricsAreScaledAndApplied) {
  ASSERT_NO_FATAL_FAILURE(SetInterfaceScale("150"));
  TSystemMetrics m;
  m.MenuFont.Pixels = m.CaptionFont.Pixels = 20;
  m.MenuBarHeight = 20;
  m.CaretWidth = 0;  // none given
  m.CaretBlinkTime = 0;
  m.PixelsPerInch = 120;
  m.Monitors = {{{0, 0, 2560, 1440}, {0, 32, 2560, 1440}, true}, {{2560, 0, 4480, 1080}, {2560, 0, 4480, 1080}, false}};
  TScopedMetrics saved;
  ApplySystemMetrics(m);
  const TSystemMetrics& s = InterfaceMetrics();
  EXPECT_EQ(s.ScrollBarWidth, 26);  // 17 at 150 %
  EXPECT_EQ(s.DragWidth, 6);
  EXPECT_EQ(s.MenuFont.Pixels, 24);
  EXPECT_EQ(s.CaptionFont.Pixels, 30);
  EXPECT_EQ(s.MenuBarHeight, 25);
  EXPECT_EQ(s.CaretWidth, 3);
  EXPECT_EQ(PrimaryScreenRect(), (TRect{0, 0, 2560, 1440}));
  EXPECT_EQ(ScreenPixelsPerInch(), 120);
  EXPECT_EQ(TwipsToPixels(1440), 120);
  ASSERT_EQ(s.Monitors.size(), 2u);
  EXPECT_EQ(s.Monitors[1].Bounds.left, 2560);
  EXPECT_EQ(Application().CaretBlinkTime(), 0u);
  // The main window's placement is stored per primary screen size.
  EXPECT_EQ(ScreenSizeSuffix(), "_2560x1440");
  // Without a display the built-in values hold.
  const TSystemMetrics builtIn = SystemMetrics();
  EXPECT_EQ(builtIn.InterfaceFont.Face, u"Liberation Sans");
  EXPECT_EQ(builtIn.InterfaceFont.Pixels, 12);
  EXPECT_EQ(builtIn.PixelsPerInch, 96);
}

// The class registry holds the classes that exist; a form that names another class fails to load.
TEST_F(ProgramBlockTest, ClassRegistryRefusesUnknownClasses) {
  TProgramBlock b;
  b.Slot("InitClassRegistry").Run();
  for (const char* name : {"TButton", "TLabel", "TEdit", "TComboBox", "TPageControl", "TTabSheet", "TPaintBox",
                           "TTrackBar", "TUpDownEdit", "TAdvComboBox"})
    EXPECT_NE(FindComponentClass(name), nullptr) << name;
  EXPECT_EQ(FindComponentClass("TNoSuchBox"), nullptr);
  const auto savedLoader = FormResourceLoader;
  FormResourceLoader = [](TForm* f) {
    std::string stream;
    EXPECT_TRUE(ConvertFormText("object F: TF\n  object T: TNoSuchBox\n  end\nend\n", stream));
    ReadComponentStream(stream, f, false);
    return true;
  };
  TForm form(nullptr);
  EXPECT_THROW(form.LoadForm(), EReadError);
  FormResourceLoader = savedLoader;
}

}  // namespace
