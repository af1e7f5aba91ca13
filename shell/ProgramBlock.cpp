#include "shell/ProgramBlock.h"

#include "commands/HotKeys.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "controls/AdvCombo.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "dialogs/DialogHooks.h"
#include "dialogs/ListGallery.h"
#include "dialogs/SettingsDialogs.h"
#include "dialogs/BrowseStringList.h"
#include "dialogs/GoTo.h"
#include "dialogs/Symbols.h"
#include "document/DocFormBase.h"
#include "document/Document.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "files/Backups.h"
#include "files/Dispatcher.h"
#include "files/Startup.h"
#include "formats/Epub.h"
#include "formats/PdfOptions.h"
#include "language/SpellcheckManager.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/LangPacks.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "foundation/Sounds.h"
#include "panels/FindWindow.h"
#include "panels/PanelHooks.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/EndingSignals.h"
#include "platform/sys/Http.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "shell/Favorites.h"
#include "shell/Help.h"
#include "shell/UpdateCheck.h"
#include "shell/Instance.h"
#include "shell/LanguageHooks.h"
#include "shell/ToolDialogs.h"
#include "shell/MainForm.h"
#include "shell/Uninstall.h"

bool ProgramDriveRemoved = false;
bool ClosingForDriveRemoval = false;

namespace {

TProgramBlock* gCurrent = nullptr;

// The purge of old backup copies at exit ("Flags" bit 14).
constexpr uint32_t kPurgeBackupsAtExit = 0x4000;

// What a caught exception says.
std::string ExceptionText(const std::exception& e) { return e.what(); }

void ShowPlainError(const std::string& text) {
  if (TUiHost* host = Application().Host())
    host->ShowPlainErrorBox(text);
  else
    std::fprintf(stderr, "zex: %s\n", text.c_str());
}

// The procedure tables: each module's set-up at start-up, and its clean-up at shut-down. Most
// modules set themselves up on first use; their slots stay empty until they have work here.
const char* const kStartupNames[26] = {
    "InitPlatform",     "InitCompression",  "InitHttp",          "InitRunTime",      "InitThemes",
    "InitClassRegistry", "InitNotifications", "InitGraphics",     "InitVectorDrawing", "InitControls",
    "InitMenus",        "InitSettings",     "InitUtilities",     "InitCommandBars",  "InitSpellChecker",
    "InitThesaurus",    "InitDocumentUnit", "InitCommands",      "EnsureCharClasses", "InitFindReplace",
    "InitHotKeys",      "InitXml",          "InitOfficeXmlNames", "InitRtf",          "InitWordDocuments",
    "InitClipLibrary"};
const char* const kShutdownNames[11] = {
    "DoneClipLibrary", "DoneDocumentModel", "DoneSpellChecker", "DoneMenus",       "DoneSettings",
    "DoneCommandBars", "DoneControls",      "DoneGraphics",     "DoneThemes",      "DoneLocalization",
    "DoneOle"};
// The steps of the run in the order Run calls them.
const char* const kStepNames[] = {
    "LockInstance",          "UnlockInstance",        "ApplyDataFolderChange",
    "OpenSettingsStore",     "CreateManagers",        "UninstallProgram",      "RunAfterInstallStep",
    "HandOverToRunningInstance", "SetProgramTitle",   "PlayStartSound",        "CreateSharedGraphics",
    "CreateToolbarManager",  "CreateMainForm",        "CreateMainMenus",       "CreateFindAndDispatcher",
    "LoadSettings",          "SetMainCaption",        "PrepareMainWindow",     "EnterFullScreen",
    "ProcessStartup",        "PostStartupFinished",   "ShowMainWindow",        "RequestUIUpdate",
    "RegisterGlobalHotKeys", "MainLoop",              "UnregisterGlobalHotKeys", "SaveSettings",
    "FinishUpdateCheck",     "FreeObjects",           "RunPendingProgram",     "CleanTempLeftovers",
    "PurgeOldBackups"};

}  // namespace

void ScaleMetric(int32_t& value, int32_t cap) {
  const int32_t percent = InterfaceScale();
  if (percent == 100) return;
  const int64_t p = cap != 0 && percent > cap ? cap : percent;
  // Rounded as MulDiv rounds: half away from zero.
  const int64_t v = static_cast<int64_t>(value) * p;
  value = static_cast<int32_t>(v >= 0 ? (v + 50) / 100 : (v - 50) / 100);
}

TProgramBlock* CurrentProgramBlock() { return gCurrent; }

TSystemMetrics ScaleSystemMetrics(TSystemMetrics m) {
  for (int32_t* v : {&m.ScrollBarWidth, &m.ScrollBarHeight, &m.MenuCheckWidth, &m.MenuCheckHeight, &m.DragWidth,
                     &m.DragHeight, &m.CaptionFont.Pixels, &m.StatusFont.Pixels, &m.MessageFont.Pixels,
                     &m.CheckBoxWidth, &m.CheckBoxSpacing, &m.SmallSpacing, &m.CharMapCellWidth,
                     &m.CharMapCellHeight})
    ScaleMetric(*v);
  int32_t percent = 100;
  ScaleMetric(percent);
  m.ScaleFactor = std::max(1, percent / 100);
  ScaleMetric(m.MenuFont.Pixels, 120);
  ScaleMetric(m.MenuBarHeight, 125);
  if (m.CaretWidth < 1) m.CaretWidth = 2;
  ScaleMetric(m.CaretWidth);
  return m;
}

void ApplySystemMetrics(const TSystemMetrics& m) {
  TSystemMetrics scaled = ScaleSystemMetrics(m);
  if (scaled.Monitors.empty()) scaled.Monitors.push_back(TMonitorMetrics{});
  SetInterfaceMetrics(scaled);
}

TProgramBlock::TProgramBlock(std::vector<std::string> arguments)
    : Arguments(std::move(arguments)) {
  for (const char* n : kStartupNames) StartupProcedures.push_back({n, nullptr});
  for (const char* n : kShutdownNames) ShutdownProcedures.push_back({n, nullptr});
  for (const char* n : kStepNames) Steps.push_back({n, nullptr});
  FillSlots();
}

TProgramBlock::~TProgramBlock() {
  if (signalsWatched_ && Application().Host()) Application().Host()->UnwatchDescriptor(EndingSignalDescriptor());
  if (Application().MainForm() == mainForm_.get()) Application().SetMainForm(nullptr);
  if (gCurrent == this) gCurrent = nullptr;
}

TProgramSlot& TProgramBlock::Slot(const std::string& name) {
  for (auto* table : {&StartupProcedures, &ShutdownProcedures, &Steps})
    for (TProgramSlot& s : *table)
      if (s.Name == name) return s;
  throw std::logic_error("The program block has no slot " + name);
}

std::vector<TProgramSlot*> TProgramBlock::AllSlots() {
  std::vector<TProgramSlot*> all;
  for (auto* table : {&StartupProcedures, &ShutdownProcedures, &Steps})
    for (TProgramSlot& s : *table) all.push_back(&s);
  return all;
}

void TProgramBlock::Call(const std::string& name) {
  TProgramSlot& s = Slot(name);
  if (s.Run) s.Run();
}

bool TProgramBlock::RunNeedsWindow() {
  // Printing to a printer named on the command line, or with the dialog switched off, asks
  // nothing of the user.
  const bool printsAlone =
      CommandLineFileAction == cfaPrint && (!CommandLinePrinterName.empty() || HasSwitch(swNoPrintDialog));
  return !printsAlone;
}

void TProgramBlock::FillSlots() {
  // ---- the procedure tables
  Slot("InitPlatform").Run = [this] {
    // Font names, optional entry points, OLE and the locale stack have no work here: the font
    // layer maps the faces, and the rest does not exist on this system.
    ParseCommandLine(Arguments);
    InitProgramLocation(CommandLineProgramPath);
    LoadSysData();  // zex.dat: the interface scale
    ApplySystemMetrics(SystemMetrics());
  };
  Slot("InitHttp").Run = [] { InitHttp(); };
  Slot("InitClassRegistry").Run = [] {
    RegisterStandardControls();
    RegisterShellControls();
    InstallFormLoader();
  };
  Slot("InitSettings").Run = [] {
    ResetSettings();
    LinkLanguagePacks();
    LinkBackupSettingsFile();
    LinkDocsToReload();
  };
  Slot("InitSpellChecker").Run = [] { InstallLanguageHooks(); };
  // Each dictionary writes its changed word lists and settings as it goes.
  Slot("DoneSpellChecker").Run = [] { FreeSpellcheckManager(); };
  Slot("InitDocumentUnit").Run = [] {
    InitDocumentUnit();
    InstallPanelHooks();
  };
  Slot("EnsureCharClasses").Run = [] { EnsureCharClasses(); };

  // ---- the instance lock
  Slot("LockInstance").Run = [this] {
    std::string error;
    if (!lock_.Acquire({}, &error)) std::fprintf(stderr, "zex: %s; other copies are not detected\n", error.c_str());
    anotherCopy_ = lock_.AnotherCopyAtStart();
    AnotherInstanceRunning = [this] { return lock_.AnotherCopyRunning(); };
  };
  Slot("UnlockInstance").Run = [this] {
    AnotherInstanceRunning = nullptr;
    lock_.Release();
  };

  // ---- start-up
  // An uninstall reads where the user folder is but moves nothing.
  Slot("ApplyDataFolderChange").Run = [] { ApplyUserFolderChange(HasSwitch(swUninstall)); };
  Slot("OpenSettingsStore").Run = [] { OpenSettings(); };
  // The uninstall runs before any window of this copy and then ends the run silently.
  Slot("UninstallProgram").Run = [] {
    // Its questions come without the event sounds; the run ends after it.
    SuspendSounds();
    UninstallProgram();
    throw EAbort();
  };
  Slot("HandOverToRunningInstance").Run = [this] {
    if (HandOverToRunningInstance(anotherCopy_)) throw EAbort();
  };
  Slot("CreateSharedGraphics").Run = [] { CreateSharedObjects(); };
  Slot("CreateMainForm").Run = [this] { MakeMainForm(); };
  Slot("CreateFindAndDispatcher").Run = [] {
    GetDocDispatcher();
    InstallOpenLinkServices();
    InstallPdfExportServices();
    InstallEbookExportServices();
    // The find window lives from here to shut-down, hidden until asked for.
    CreateFindReplaceForm();
  };
  Slot("LoadSettings").Run = [] {
    ConfigMan()->Load();
    HotKeyManager().LoadFromSettings();
    // The toolbar images follow the loaded layout and colour mode.
    if (TToolbarManager* m = ToolbarManager())
      LoadToolbarImages(m->ActiveSettings().CompactSpacing, m->ActiveSettings().ButtonSize);
  };
  // The command bars' metrics and width tables, scaled once before any window.
  Slot("InitCommandBars").Run = [] { InitCommandBars(); };
  Slot("CreateToolbarManager").Run = [] { CreateToolbarManager(); };
  Slot("DoneCommandBars").Run = [] {
    FreeToolbarImages();
    FreeToolbarManager();
  };
  Slot("InitUtilities").Run = [] {
    StartupInProgress = true;
    InstallHelp();
    InstallFavorites();
    InstallToolDialogs();
    InstallDialogHooks();
  };
  Slot("SetMainCaption").Run = [] {
    if (TMainForm2* f = ::MainForm()) f->UpdateMainWindowCaption();
  };
  Slot("PostStartupFinished").Run = [] {
    if (TMainForm2* f = ::MainForm()) Application().PostMessage(f, WM_STARTUPDONE);
  };
  Slot("PrepareMainWindow").Run = [this] {
    if (TMainForm2* f = ::MainForm()) f->ApplyPlacement();
    if (!CommandLinePrinterName.empty()) {
      // The window stays minimised: it is never shown.
      mainMinimized_ = true;
      return;
    }
    const bool safeCopies = GetDocDispatcher().CollectSafeCopies();
    if (safeCopies || !OpenDocumentList().empty() || CommandLineFileAction != cfaNone) {
      UpdateUI();
      if (mainForm_) mainForm_->Show();
    }
  };
  Slot("ProcessStartup").Run = [] {
    // A printer named by its address is added for this run under the name the print server
    // gives it.
    const std::string printer = WideToUtf8(CommandLinePrinterName);
    if (printer.rfind("ipp://", 0) == 0 || printer.rfind("ipps://", 0) == 0) {
      std::string error;
      const std::string name = AddPrintDestination(printer, {}, &error);
      if (name.empty()) {
        // Nothing can be printed there: the run fails with this one message.
        ShowError(std::string(Msg(SCannotInitializePrinter)) + " (" + printer + ": " + error + ")");
        PrintRunFailed = true;
        SkipSettingsSaveAtExit = true;
        Application().Terminate();
        return;
      }
      CommandLinePrinterName = Utf8ToWide(name);
    }
    GetDocDispatcher().ProcessStartup();
  };
  Slot("ShowMainWindow").Run = [this] {
    if (!mainForm_ || mainMinimized_) return;
    UpdateUI();
    mainForm_->Show();
    // The documents the start-up opened while the window was hidden could not take the keyboard
    // then; shown, it would go to the first box of the toolbars.
    if (TDoc* doc = GetActiveDoc(); doc && doc->Form && doc->Form->CanFocus()) doc->Form->SetFocus();
  };
  Slot("RequestUIUpdate").Run = [] { RequestUIUpdate(); };
  Slot("MainLoop").Run = [] {
    TApplication& app = Application();
    // Without a display nothing can arrive: the run ends after its start-up work.
    if (!app.Host()) return;
    // The first pass with nothing to do is the end of the start-up; the start-up benchmark asks
    // for a line then.
    const bool report = getenv("ZEX_REPORT_FIRST_IDLE") != nullptr;
    auto idle = app.OnIdle;
    app.OnIdle = [report, idle, reported = false]() mutable {
      if (report && !reported) {
        reported = true;
        std::printf("zex: first idle pass\n");
        std::fflush(stdout);
      }
      if (idle) idle();
    };
    struct TRestore {
      std::function<void()> idle;
      ~TRestore() { Application().OnIdle = idle; }
    } restore{idle};
    app.Run();
  };

  Slot("RegisterGlobalHotKeys").Run = [] { HotKeyManager().RegisterGlobalHotKeys(); };
  Slot("UnregisterGlobalHotKeys").Run = [] { HotKeyManager().UnregisterGlobalHotKeys(); };

  // ---- shut-down
  Slot("SaveSettings").Run = [] {
    if (TMainForm2* f = ::MainForm()) f->StorePlacement();
    StoreSymbolWindowSettings();
    HotKeyManager().SaveToSettings();
    SaveSettings(true);
  };
  Slot("FreeObjects").Run = [this] { FreeObjects(); };
  Slot("RunAfterInstallStep").Run = [] {
    if (!IsPortableCopy()) RunAfterInstallStep();
  };
  Slot("FinishUpdateCheck").Run = [] { FinishUpdateCheck(); };
  Slot("RunPendingProgram").Run = [] { RunPendingProgram(); };
  Slot("CleanTempLeftovers").Run = [] { CleanTempLeftovers(); };
  Slot("PurgeOldBackups").Run = [] {
    if (GeneralOptions.Flags & kPurgeBackupsAtExit) BackupDocFile(nullptr, {}, bfTidyOnly);
  };
}

void TProgramBlock::MakeMainForm() {
  mainForm_ = CreateMainForm();
  Application().SetMainForm(mainForm_.get());
  if (TMainForm2* f = ::MainForm()) {
    f->InstanceMark.Start(f);
    CountInstanceWindows = [] { return CountInstanceSockets(); };
    FactorySettingsLinks().BringTestCopyToFront = [] { return BringTestCopyToFront(); };
  }
  WatchEndingSignals();
}

void TProgramBlock::WatchEndingSignals() {
  TUiHost* host = Application().Host();
  const int fd = EndingSignalDescriptor();
  if (!host || fd < 0 || signalsWatched_) return;
  // An ending signal reaches the main window as the end of the session.
  signalsWatched_ = host->WatchDescriptor(fd, [] {
    while (TakeEndingSignal() != 0) {
      if (TWindow* main = Application().MainForm())
        Application().PostMessage(main, WM_ENDSESSION, 1);
      else
        Application().Terminate();
    }
  });
}

void TProgramBlock::FreeObjects() {
  // The documents go first, each closed without questions: the close query has run. They are
  // freed in full, so that what the run leaves behind shows under the leak checker.
  while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  FreeListGallery();
  FreeSymbolWindow();
  FreeGoToForm();
  FreeFindReplaceForm();
  FreeBrowseStrList();
  if (signalsWatched_ && Application().Host()) Application().Host()->UnwatchDescriptor(EndingSignalDescriptor());
  signalsWatched_ = false;
  Application().SetMainForm(nullptr);
  CountInstanceWindows = nullptr;
  FactorySettingsLinks().BringTestCopyToFront = nullptr;
  mainForm_.reset();
  FreeSharedObjects();
}

void TProgramBlock::InitializeSubsystems() {
  Call("LockInstance");
  for (TProgramSlot& s : StartupProcedures)
    if (s.Run) s.Run();
}

void TProgramBlock::FinalizeSubsystems() {
  for (auto it = ShutdownProcedures.rbegin(); it != ShutdownProcedures.rend(); ++it)
    if (it->Run) it->Run();
  Call("UnlockInstance");
}

int TProgramBlock::Run() {
  gCurrent = this;
  exitStatus_ = 0;
  InitializeSubsystems();
  if (!IsPortableCopy()) Call("ApplyDataFolderChange");
  Call("OpenSettingsStore");
  Call("CreateManagers");
  try {
    if (!IsPortableCopy() && HasSwitch(swUninstall))
      Call("UninstallProgram");
    else
      Call("RunAfterInstallStep");
    Call("HandOverToRunningInstance");
    if (!Application().Host() && RunNeedsWindow()) {
      std::fprintf(stderr, "zex: this run needs a display, and none could be opened (is DISPLAY set?)\n");
      exitStatus_ = 1;
      throw EAbort();
    }
    Call("SetProgramTitle");
    Call("PlayStartSound");
    Call("CreateSharedGraphics");
    Call("CreateToolbarManager");
    Call("CreateMainForm");
    Call("CreateMainMenus");
    Call("CreateFindAndDispatcher");
    Call("LoadSettings");
    Call("SetMainCaption");
    Call("PrepareMainWindow");
    if (HasSwitch(swFullScreen)) Call("EnterFullScreen");
    Call("ProcessStartup");
    Call("PostStartupFinished");
    Call("ShowMainWindow");
    Call("RequestUIUpdate");
    Call("RegisterGlobalHotKeys");
    Call("MainLoop");
    // The orderly shut-down.
    Call("UnregisterGlobalHotKeys");
    if (!ProgramDriveRemoved && !SkipSettingsSaveAtExit) Call("SaveSettings");
    if (PrintRunFailed) exitStatus_ = 1;
    Call("FinishUpdateCheck");
    Call("FreeObjects");
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    exitStatus_ = 1;
    if (!ProgramDriveRemoved) ShowPlainError(ExceptionText(e));
  }
  if (!ClosingForDriveRemoval) Call("RunPendingProgram");
  if (!ProgramDriveRemoved) {
    Call("CleanTempLeftovers");
    Call("PurgeOldBackups");
  }
  FinalizeSubsystems();
  return exitStatus_;
}
