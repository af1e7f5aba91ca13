// The installer's wizard and install step: the command line, the language, the install folder,
// the check for a running copy, silent installs in a scratch home and the wizard's pages on the
// headless host.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/host/headless/Driver.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/InstanceLock.h"
#include "platform/sys/InstanceSocket.h"
#include "platform/sys/Shell.h"
#include "platform/sys/SystemFolders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/UiConsts.h"
#include "setup/SetupWizard.h"
#include "tests/setup/SetupSupport.h"

namespace fs = std::filesystem;

namespace {

// Follows the installer from its command line to its exit code: single rules first, then silent
// installs in a scratch home, then the wizard's form on the headless host. TSetupState carries
// everything between the stages; InitSetupState fills it from the arguments and the surroundings,
// and the install step or the form then works on it. The tests replace its message, start and
// running-check functions to record calls and choose answers. Real child processes play a running
// copy where the check itself is under test.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  SysForceDirectories(fs::path(path).parent_path().string());
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// Another process listening on an instance socket in folder, as a running copy does.
class ListeningCopy {
 public:
  // The folder must end in a slash, as Ready appends the socket name directly. The name carries
  // the child's own process id, which has to equal the one SpawnProgram returned. The wait gives
  // up after 250 rounds of 20 ms, about five seconds, and callers then check Ready themselves.
  explicit ListeningCopy(const std::string& folder) : folder_(folder) {
    const std::string script =
        "import os, socket, time\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(os.path.join('" + folder + "', 'instance-%d.sock' % os.getpid()))\n"
        "s.listen(4)\n"
        "time.sleep(60)\n";
    pid_ = SpawnProgram({"python3", "-c", script});
    for (int i = 0; i < 250 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~ListeningCopy() { Stop(); }
  bool Ready() const {
    return pid_ > 0 && SysPathExists(folder_ + "instance-" + std::to_string(pid_) + ".sock");
  }
  void Stop() {
    // After the first Stop the id is -1, so the destructor's call ends here. Without this test,
    // kill(-1) would signal every process the user may reach.
    if (pid_ <= 0) return;
    // SIGKILL leaves the child no chance to tidy up, so its socket file stays behind as after a
    // crash. waitpid then collects the child.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
};

TEST(SetupCommandLine, OnlyADashStartsASwitchAndTheFirstFolderWins) {
  const std::string home = SysHomeFolder();
  struct Case {
    std::vector<std::string> args;
    // hasFolder tells a bare "-d", which names an empty folder, from a command line without the
    // switch.
    bool silent, hasFolder;
    std::string folder;
  } cases[] = {
      {{}, false, false, ""},
      {{"-s"}, true, false, ""},
      {{"-silent"}, true, false, ""},
      {{"-S", "-dX"}, true, true, "X"},
      {{"-d/srv/a", "-d/srv/b"}, false, true, "/srv/a"},
      {{"-D~/apps/zex"}, false, true, home + "/apps/zex"},
      {{"/srv/x", "/s", "/d/srv/y"}, false, false, ""},
      {{"-", "-x", "s", "d/srv"}, false, false, ""},
      {{"-d"}, false, true, ""},
  };
  // Letters count in either case and the folder follows -d without a space. Arguments with a
  // leading slash are ignored even when they look like switches, as are unknown switches and a
  // lone dash.
  for (const Case& c : cases) {
    const TSetupCommandLine r = ParseSetupCommandLine(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(r.Silent, c.silent);
    EXPECT_EQ(r.HasFolder, c.hasFolder);
    EXPECT_EQ(r.Folder, c.folder);
  }
}

TEST(SetupLanguage, TheFirstLocaleVariableSetChoosesTheLanguage) {
  struct Case {
    // nullptr stands for a variable that is not set, and an empty one counts the same: two empty
    // values let LANG choose. Otherwise LC_ALL goes before LC_MESSAGES and that before LANG. A
    // language the installer lacks, such as Portuguese, gives English.
    const char *all, *messages, *lang;
    std::string code;
  } cases[] = {
      {nullptr, nullptr, "zh_TW.UTF-8", "zht"}, {nullptr, nullptr, "zh_CN.UTF-8", "zh"},
      {nullptr, nullptr, "zh_HK", "zh"},        {nullptr, nullptr, "de_AT.UTF-8", "de"},
      {nullptr, nullptr, "pl_PL", "pl"},        {nullptr, nullptr, "ja_JP.eucJP", "ja"},
      {nullptr, nullptr, "fr", "fr"},           {nullptr, nullptr, "es_MX@euro", "es"},
      {nullptr, nullptr, "pt_BR.UTF-8", "en"},  {nullptr, nullptr, "C", "en"},
      {nullptr, nullptr, nullptr, "en"},        {"", "", "de_DE", "de"},
      {"fr_FR", "de_DE", "pl_PL", "fr"},        {nullptr, "ja_JP", "de_DE", "ja"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kSetupLanguages[SetupLanguageForLocale(c.all, c.messages, c.lang)].Code, c.code)
        << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
}

// This fixture leaves HOME alone, so the tests on it may only form names under the home folder and
// must write below root.
class SetupFolder : public SetupScratch {};

// The same rule serves the program's copy dialog (its own tests give it its default roots).
TEST_F(SetupFolder, TypedTextNamesTheDestination) {
  const std::string mounts = root + "/mountinfo";
  // The text has the form of the kernel's mountinfo, with the mount point in the fifth field. It
  // makes /media/stick the root of a drive without mounting anything.
  WriteText(mounts,
            "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "40 22 8:17 / /media/stick rw,nosuid - vfat /dev/sdb1 rw\n");
  const std::string programs = InstallProgramsFolder(), home = SysHomeFolder();
  const std::string def = programs + "/Quorvale";
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", def},
      {"   ", def},
      {"relative/place", def},
      {"~/apps", home + "/apps"},
      {"/", "/Quorvale"},
      {"/media/stick", "/media/stick/Quorvale"},
      {"/media/stick/", "/media/stick/Quorvale"},
      {"/media/stick/Tools", "/media/stick/Tools"},
      {programs, def},
      {programs + "/", def},
      {"/opt", "/opt/Quorvale"},
      {"  /srv/apps//  ", "/srv/apps"},
  };
  // Blank or relative text gives the default folder. A mount point, the programs folder and /opt
  // get the program's folder appended, while an ordinary folder such as /media/stick/Tools is
  // taken as typed. Outer spaces and final slashes go first, so "/media/stick/" is still known as
  // a mount point.
  for (const Case& c : cases) EXPECT_EQ(NormalizeInstallPath(c.text, programs, mounts), c.expected) << '"' << c.text << '"';
  for (const char* refused : {"/opt/Quorvale", "/usr/local/Q", "/opt"}) EXPECT_FALSE(PortableInstallAllowed(refused)) << refused;
  // "/optional" only shares letters with /opt, and "usr" deep inside a home is not the system's,
  // so the rule must compare whole path parts from the root.
  for (const char* allowed : {"/optional/Q", "/media/stick/Quorvale", "/home/u/usr"})
    EXPECT_TRUE(PortableInstallAllowed(allowed)) << allowed;
}

TEST_F(SetupFolder, ARunningCopyIsAnAnsweringSocketOrAProcessOfTheProgramFile) {
  const std::string program = root + "/inst/bin/zex";
  // The probe swaps the instance folders and /proc for scratch ones, so a copy really running on
  // this machine cannot change the result.
  TRunningProbe probe;
  probe.InstanceFolders = {root + "/run/"};
  probe.ProcRoot = root + "/proc";
  SysForceDirectories(root + "/run");
  chmod((root + "/run").c_str(), 0700);
  // A process folder without an exe link must count as no match and not as an error.
  SysForceDirectories(probe.ProcRoot + "/7");
  EXPECT_FALSE(IsProgramRunning(program, probe));
  // A process of another program, then one of ours whose file was replaced meanwhile.
  symlink("/usr/bin/true", (probe.ProcRoot + "/7/exe").c_str());
  EXPECT_FALSE(IsProgramRunning(program, probe));
  SysForceDirectories(probe.ProcRoot + "/8");
  // Linux adds " (deleted)" to the exe link once the running file has been unlinked or replaced.
  // Such a process still counts as the program.
  symlink((program + " (deleted)").c_str(), (probe.ProcRoot + "/8/exe").c_str());
  EXPECT_TRUE(IsProgramRunning(program, probe));
  // With the matching process gone, only the socket can give the next positive answer.
  SysRemoveTree(probe.ProcRoot + "/8");
  // A copy listening in the instance folder; once it is gone, its socket answers no more.
  ListeningCopy copy(root + "/run/");
  ASSERT_TRUE(copy.Ready());
  EXPECT_TRUE(IsProgramRunning(program, probe));
  copy.Stop();
  // The killed copy's socket file is still in the folder, so finding the file is not enough:
  // something must accept the connection.
  EXPECT_FALSE(IsProgramRunning(program, probe));
}

TEST_F(SetupFolder, TheInstalledProgramMustAnswerItsVersion) {
  const std::string dir = root + "/p/";
  struct Case {
    const char* name;
    std::string script;
    mode_t mode;
    bool runs;
    // Part of what the function has to report. For "libs" it is the program's own error output,
    // for the other failures the installer's English text.
    std::string said;
  } cases[] = {
      {"good", "#!/bin/sh\necho zex 1.0\n", 0755, true, ""},
      {"libs", "#!/bin/sh\necho 'error while loading shared libraries: libx.so' >&2\nexit 127\n", 0755, false,
       "error while loading shared libraries: libx.so"},
      {"plain", "#!/bin/sh\nexit 0\n", 0644, false, "cannot run where it lies"},
      {"hangs", "#!/bin/sh\nexec sleep 30\n", 0755, false, "no answer"},
  };
  ASSERT_TRUE(LoadSetupStrings());
  SetupStrings().Language = kSetupEnglish;
  for (const Case& c : cases) {
    WriteText(dir + c.name, c.script, c.mode);
    std::string said;
    const auto start = std::chrono::steady_clock::now();
    // The limit of 500 has to cut off the script that sleeps for 30 seconds; the five seconds
    // below leave room for a slow machine and still catch a call that waits for the end.
    EXPECT_EQ(InstalledProgramRuns(dir + c.name, said, 500), c.runs) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    if (!c.runs) {
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
    }
  }
}

// ---- Installs in a scratch home

class SetupWizard : public SetupScratch {
 protected:
  TSetupState state;
  std::vector<std::string> said;
  std::string home, inst;

  void SetUp() override {
    SetupScratch::SetUp();
    home = root + "/home";
    inst = root + "/inst";
    for (const char* dir : {"/home/Desktop", "/home/.config", "/home/.local/share", "/run"}) SysForceDirectories(root + dir);
    // The XDG rules want the runtime folder open to its owner alone.
    chmod((root + "/run").c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    // The two user ids would name an invoking user when the tests run under sudo or pkexec, and
    // the two locale variables would outrank the LANG set below.
    for (const char* v : {"SUDO_UID", "PKEXEC_UID", "LC_ALL", "LC_MESSAGES"}) unsetenv(v);
    setenv("LANG", "en_US.UTF-8", 1);
    ASSERT_TRUE(LoadSetupStrings());
    ASSERT_TRUE(LoadSetupPayload());
    state.AsRoot = false;  // the user's own scope, also when the tests run as root
    // Questions are answered so that a test never waits: Yes to yes/no, and Abort to a failed
    // file, which makes one write failure end the install.
    state.Message = [this](const std::string& text, TSetupMessageKind, TSetupMessageButtons buttons) {
      said.push_back(text);
      return buttons == smbYesNo ? static_cast<int>(mrYes) : buttons == smbAbortRetryIgnore ? mrAbort : mrOk;
    };
    // The command is recorded and reported as started, so no installed program really runs.
    state.StartProgram = [this](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return true;
    };
  }
  void TearDown() override {
    // A test that returned early may have left faults armed, and they must not reach the cleanup
    // or the next test.
    DisarmFileFaults();
    WaitForSpawnedPrograms();
    SetupScratch::TearDown();
  }
  std::vector<std::vector<std::string>> started;

  // Call this after the test has set AsRoot and prepared the folder, because the flags and the
  // portable choice are worked out here.
  void Init(std::vector<std::string> args) { InitSetupState(state, args); }
  std::string RecordsFile() const { return home + "/.config/Quorvale/install.ini"; }
};

TEST_F(SetupWizard, ASilentInstallWritesTheProgramTheDataAndEveryRecord) {
  Init({"-s", "-d" + inst});
  EXPECT_EQ(state.InstallFolder, inst);
  EXPECT_FALSE(state.Flags & sfAllUsers) << "a user installs for themselves";
  ASSERT_TRUE(RunSetupInstallStep(state));
  EXPECT_EQ(state.ExitCode, kSetupExitOk);
  EXPECT_TRUE(said.empty());
  EXPECT_TRUE(started.empty()) << "a silent install starts nothing";
  for (const char* f : {"/bin/zex", "/License.txt", "/THIRD-PARTY.md", "/Install.log", "/share/Quorvale/Update.log",
                              "/share/Quorvale/Hidden/install_stamp"})
    EXPECT_TRUE(SysFileExists(inst + f)) << f;
  EXPECT_TRUE(access((inst + "/bin/zex").c_str(), X_OK) == 0);
  const std::vector<const TSetupEntry*> templates = SelectSetupEntries("Templates\\");
  ASSERT_FALSE(templates.empty());
  std::string firstTemplate = inst + "/share/Quorvale/Public/" + templates.front()->Name;
  // Container names use backslashes, the installed paths slashes.
  std::replace(firstTemplate.begin(), firstTemplate.end(), '\\', '/');
  EXPECT_TRUE(SysFileExists(firstTemplate)) << firstTemplate;
  // Data files are listed in the update log for the program and in the install log for the
  // uninstall.
  EXPECT_NE(ReadAll(inst + "/share/Quorvale/Update.log").find(firstTemplate), std::string::npos);
  EXPECT_NE(ReadAll(inst + "/Install.log").find(firstTemplate), std::string::npos);
  EXPECT_NE(ReadAll(inst + "/Install.log").find(inst + "/bin/zex"), std::string::npos);
  TInstallRecords records;
  ASSERT_TRUE(ReadInstallRecords(RecordsFile(), records));
  EXPECT_EQ(records.MainDir, inst);
  EXPECT_EQ(records.UiLang, "en");
  EXPECT_TRUE(SysFileExists(home + "/.local/share/applications/zex.desktop") ||
              !fs::is_empty(home + "/.local/share/applications"));

  // A second run finds the earlier install: its folder, flags and language.
  TSetupState again;
  again.AsRoot = false;
  // No folder is passed, so inst can only come from the records that the first run left in the
  // scratch home.
  InitSetupState(again, {});
  EXPECT_TRUE(again.PreviousInstall);
  EXPECT_EQ(again.InstallFolder, inst);
}

TEST_F(SetupWizard, ASilentInstallEndsWithItsExitCodeAndWritesNothingOnFailure) {
  struct Case {
    const char* name;
    int exit;
    // Runs after InitSetupState, so an armed fault meets the install step and not the preparation.
    std::function<void()> arrange;
  } cases[] = {
      {"running copy", kSetupExitRunning, [] {}},
      {"write failure", kSetupExitWriteFailed, [] { ArmFileFaults({{foWrite, 1, ENOSPC}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSetupState s;
    s.AsRoot = false;
    InitSetupState(s, {"-s", "-d" + inst});
    // Declared outside the if so that the copy goes on listening during the install step. Its
    // destructor ends it before the next case.
    std::unique_ptr<ListeningCopy> copy;
    if (c.exit == kSetupExitRunning) {
      copy = std::make_unique<ListeningCopy>(InstanceFolder());
      ASSERT_TRUE(copy->Ready());
    }
    c.arrange();
    // True means that the step is over, not that it succeeded. The outcome is in ExitCode, with
    // Done set in both failures.
    EXPECT_TRUE(RunSetupInstallStep(s));
    DisarmFileFaults();
    EXPECT_EQ(s.ExitCode, c.exit);
    EXPECT_TRUE(s.Done);
    EXPECT_FALSE(SysFileExists(inst + "/Install.log"));
    EXPECT_FALSE(SysFileExists(RecordsFile()));
    EXPECT_FALSE(SysFileExists(inst + "/bin/zex"));
    // The next case must start without leftovers, or its checks for missing files would prove
    // nothing.
    SysRemoveTree(inst);
  }
}

TEST_F(SetupWizard, TheInstalledProgramRunningBlocksTheInstall) {
  // A process whose program file is the one the install would replace.
  SysForceDirectories(inst + "/bin");
  // A copy of sleep under the program's path gives a live process whose exe link names that file.
  // It opens no instance socket, so only the process check can find it.
  ASSERT_TRUE(SysCopyFile("/bin/sleep", inst + "/bin/zex", 0));
  chmod((inst + "/bin/zex").c_str(), 0755);
  const pid_t pid = SpawnProgram({inst + "/bin/zex", "30"});
  ASSERT_GT(pid, 0);
  // The child may need a moment before its exe link shows the new path; the loop allows about two
  // seconds.
  for (int i = 0; i < 100 && !IsProgramRunning(inst + "/bin/zex"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Init({"-s", "-d" + inst});
  EXPECT_TRUE(RunSetupInstallStep(state));
  EXPECT_EQ(state.ExitCode, kSetupExitRunning);
  // The running check comes before the first write, so not even the licence is there.
  EXPECT_FALSE(SysFileExists(inst + "/License.txt"));
  kill(pid, SIGTERM);
}

TEST_F(SetupWizard, APortableCopyKeepsItsDataAndLeavesNoRecords) {
  // The file must be there before Init, which looks for it to decide that the copy is portable.
  WriteText(inst + "/Quorvale.ini", "");
  Init({"-s", "-d" + inst});
  EXPECT_TRUE(state.Portable) << "the settings file makes the copy portable";
  const std::vector<const TSetupEntry*> templates = SelectSetupEntries("Templates\\");
  ASSERT_FALSE(templates.empty());
  // A portable copy keeps its data right under the install folder, without the
  // share/Quorvale/Public levels, and its program without bin.
  std::string edited = inst + "/" + templates.front()->Name;
  std::replace(edited.begin(), edited.end(), '\\', '/');
  // Placed before the install, so the step meets an existing data file and has to leave it as it
  // is.
  WriteText(edited, "the user's own");
  ASSERT_TRUE(RunSetupInstallStep(state));
  EXPECT_EQ(state.ExitCode, kSetupExitOk);
  EXPECT_TRUE(SysFileExists(inst + "/zex"));
  EXPECT_EQ(ReadAll(edited), "the user's own");
  EXPECT_EQ(ReadAll(inst + "/Quorvale.ini"), "");
  for (const std::string& f : {inst + "/Install.log", inst + "/share", RecordsFile()}) EXPECT_FALSE(SysPathExists(f)) << f;
}

// As root the install is for everyone: its records and launcher go to the system folders (a
// scratch tree in a test build), and nothing of it to the user's own.
TEST_F(SetupWizard, AnInstallAsRootIsForEveryone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // Set before Init, which turns it into the all-users flag.
  state.AsRoot = true;
  Init({"-s", "-d" + inst});
  EXPECT_TRUE(state.Flags & sfAllUsers);
  ASSERT_TRUE(RunSetupInstallStep(state));
  EXPECT_EQ(state.ExitCode, kSetupExitOk);
  TInstallRecords records;
  ASSERT_TRUE(ReadInstallRecords(InstallRecordsFile(true), records));
  EXPECT_TRUE(records.InstallToAll);
  EXPECT_EQ(records.MainDir, inst);
  EXPECT_FALSE(SysFileExists(RecordsFile()));
  EXPECT_FALSE(fs::is_empty(SystemFolders().DataHome + "/applications"));
  EXPECT_FALSE(SysPathExists(home + "/.local/share/applications"));
  // The inherited TearDown removes only root, so the system folders are cleared here by name.
  SysRemoveTree(SystemFolders().DataHome);
  SysRemoveTree(SystemFolders().Records);
}

// ---- The wizard's pages

class SetupPages : public SetupWizard {
 protected:
  // The base SetUp has to come first, as it loads the strings and sets up the home the forms are
  // prepared in.
  void SetUp() override {
    SetupWizard::SetUp();
    PrepareSetupForms();
  }
  // Gives null when the name is unknown or belongs to another kind of control.
  static TButton* Button(THeadlessDriver& d, const char* name) { return dynamic_cast<TButton*>(d.FindControl(name)); }
  static TCheckBox* Box(THeadlessDriver& d, const char* name) { return dynamic_cast<TCheckBox*>(d.FindControl(name)); }
};

TEST_F(SetupPages, ThePagesFollowNextAndBackAndTheLicenceIsSkippedAfterAnEarlierInstall) {
  for (const bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "after an earlier install" : "first install");
    TSetupState s;
    s.AsRoot = false;
    s.Message = state.Message;
    InitSetupState(s, {"-d" + inst});
    // Set by hand after InitSetupState, since the scratch home holds no records of an earlier
    // install.
    s.PreviousInstall = previous;
    // Declared before the form, so the host outlives it: locals are destroyed in reverse order.
    THeadlessDriver driver;
    auto form = CreateForm<TMainForm>(s);
    form->GoToPage(0);
    form->Show();
    std::vector<int> pages{s.Page};
    const std::vector<const char*> presses =
        previous ? std::vector<const char*>{"NBtn", "BBtn"} : std::vector<const char*>{"NBtn", "NBtn", "BBtn", "BBtn"};
    for (const char* b : presses) {
      driver.Click(Button(driver, b));
      // The page is read only after the pending messages have been handled.
      driver.Pump();
      pages.push_back(s.Page);
    }
    // After an earlier install both directions pass over page 1: Next goes from 0 to 2, Back from
    // 2 to 0.
    EXPECT_EQ(pages, previous ? std::vector<int>({0, 2, 0}) : std::vector<int>({0, 1, 2, 1, 0}));
    EXPECT_FALSE(Button(driver, "BBtn")->Visible()) << "no Back on the first page";
    EXPECT_TRUE(form->WPan->Visible());
    EXPECT_FALSE(form->DPan->Visible());
  }
}

TEST_F(SetupPages, TheDestinationPageChecksItsEntries) {
  Init({"-d" + inst});
  THeadlessDriver driver;
  auto form = CreateForm<TMainForm>(state);
  form->GoToPage(0);
  form->Show();
  EXPECT_EQ(WideToUtf8(form->NBtn->Caption()), "&Next >");
  // An unchecked agreement keeps the licence page.
  form->GoToPage(1);
  // The box starts ticked, so one click clears it.
  driver.Click(form->LiBx);
  driver.Pump();
  EXPECT_FALSE(form->LiBx->Checked());
  // UpdatePage takes the control that was used; passing NBtn is the same as pressing Next.
  form->UpdatePage(form->NBtn);
  EXPECT_EQ(state.Page, 1);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Please accept the license agreement to continue.");
  form->LiBx->SetChecked(true);
  form->UpdatePage(form->NBtn);
  EXPECT_EQ(state.Page, 2);
  EXPECT_EQ(WideToUtf8(form->NBtn->Caption()), "&Finish");
  EXPECT_EQ(WideToUtf8(form->DEdt->Text()), inst);
  EXPECT_FALSE(form->ABx->Enabled()) << "the scope is who installs";

  // A folder holding a portable copy's settings forces portable: the box is disabled, the
  // all-users and desktop boxes go, the launch box stays.
  WriteText(root + "/stick/Quorvale.ini", "");
  // Setting the text runs the page's change handling at once. The state gets the normalised folder
  // without the final slash, while the edit is left alone so that typing is not disturbed.
  form->DEdt->SetText(Utf8ToWide(root + "/stick/"));
  EXPECT_EQ(state.InstallFolder, root + "/stick");
  EXPECT_EQ(WideToUtf8(form->DEdt->Text()), root + "/stick/") << "the edit keeps what was typed";
  EXPECT_TRUE(state.Portable);
  EXPECT_TRUE(form->PBx->Checked());
  EXPECT_FALSE(form->PBx->Enabled());
  EXPECT_FALSE(form->ABx->Visible());
  EXPECT_FALSE(form->DkBx->Visible());
  EXPECT_TRUE(form->LBx->Visible());
  // The button follows the box's right edge, so it has to move whenever the caption changes the
  // width.
  EXPECT_EQ(form->PIBtn->Left(), form->PBx->Left() + form->PBx->Width());

  // A portable copy under /opt is refused; a running copy keeps the page too.
  form->DEdt->SetText(u"/opt/Portable");
  // This folder holds no settings file, so the choice is free again, but the tick that the stick
  // forced stays until the user clears it.
  EXPECT_TRUE(form->PBx->Enabled());
  EXPECT_TRUE(state.Portable) << "portable stays chosen";
  said.clear();
  form->UpdatePage(form->NBtn);
  EXPECT_EQ(said, std::vector<std::string>{"A portable copy cannot be installed to this folder."});
  EXPECT_EQ(state.Page, 2);
  driver.Click(form->PBx);
  driver.Pump();
  EXPECT_FALSE(state.Portable);
  EXPECT_TRUE(form->ABx->Visible());
  driver.Click(form->DkBx);
  driver.Pump();
  EXPECT_FALSE(state.Flags & sfDesktopShortcut);
  form->DEdt->SetText(Utf8ToWide(inst));
  // Replaces the real check, so no process is needed. The folder itself is allowed now, which
  // leaves the running copy as the only reason to stay on the page.
  state.ProgramRunning = [](const std::string&) { return true; };
  said.clear();
  form->UpdatePage(form->NBtn);
  EXPECT_EQ(said, std::vector<std::string>{"Please close any running instance(s) of Quorvale Word Processor."});
  EXPECT_EQ(state.Page, 2);
  EXPECT_FALSE(state.Done);
  // Both refusals came before anything was written.
  EXPECT_FALSE(SysPathExists(inst));
}

// Every text of the pages exists in every language (a missing line would leave a control blank).
TEST_F(SetupPages, EveryLanguageNamesEveryControl) {
  Init({"-d" + inst});
  THeadlessDriver driver;
  auto form = CreateForm<TMainForm>(state);
  for (int language = 0; language < 8; ++language) {
    // The list may be ordered differently from the language numbers, so the row is looked up by
    // the number stored with it.
    form->LnBx->SetItemIndex(form->LnBx->IndexOfData(language));
    form->UpdatePage(form->LnBx);
    for (int page = 0; page < 3; ++page) {
      // A caption can depend on the page, as NBtn reads Next or Finish. Each language therefore
      // goes through all three pages, 288 captions in all.
      form->GoToPage(page);
      for (TControl* c : std::initializer_list<TControl*>{form->TLbl, form->WLbl, form->LnLbl, form->LiBx, form->BwBtn,
                                                          form->PBx, form->ABx, form->DkBx, form->LBx, form->BBtn,
                                                          form->NBtn, form->CBtn})
        EXPECT_FALSE(c->Caption().empty()) << c->Name() << " in " << kSetupLanguages[language].Code << " on page " << page;
      EXPECT_FALSE(form->Caption().empty());
    }
  }
}

TEST_F(SetupPages, FinishInstallsAndStartsTheProgramInTheChosenLanguage) {
  Init({"-d" + inst});
  THeadlessDriver driver;
  auto form = CreateForm<TMainForm>(state);
  form->GoToPage(0);
  form->LnBx->SetItemIndex(form->LnBx->IndexOfData(3));
  form->UpdatePage(form->LnBx);
  EXPECT_EQ(WideToUtf8(form->NBtn->Caption()), "&Suivant >");
  // Goes straight to the destination page; the licence check belongs to leaving page 1 with Next.
  form->GoToPage(2);
  form->UpdatePage(form->NBtn);
  EXPECT_TRUE(state.Done);
  EXPECT_EQ(form->ModalResult, mrOk);
  EXPECT_EQ(state.ExitCode, kSetupExitOk) << testing::PrintToString(said);
  ASSERT_EQ(started.size(), 1u);
  // The language picked in the wizard reaches the program as an argument and the records as
  // UiLang, so both must say "fr".
  EXPECT_EQ(started[0], (std::vector<std::string>{inst + "/bin/zex", "-uilp", "fr"}));
  TInstallRecords records;
  ASSERT_TRUE(ReadInstallRecords(RecordsFile(), records));
  EXPECT_EQ(records.UiLang, "fr");
}

// Cancel asks once: No keeps the window, Yes closes it, and a later close does not ask again.
TEST_F(SetupPages, CancelAsksBeforeClosing) {
  Init({"-d" + inst});
  state.Message = nullptr;  // the real message box, answered through the driver
  THeadlessDriver driver;
  auto form = CreateForm<TMainForm>(state);
  form->GoToPage(0);
  std::vector<std::string> questions;
  // Queues two steps: the first presses Cancel on the form, the second notes the question and
  // answers it. They run later, inside ShowModal, so button is captured by value and only the list
  // by reference.
  const auto answer = [&](const char* button) {
    driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("CBtn"); });
    driver.AddStep([&questions, button](THeadlessDriver& d, TWindow*) {
      if (auto* l = dynamic_cast<TLabel*>(d.FindControl("MsgLbl"))) questions.push_back(WideToUtf8(l->Caption()));
      d.ClickButton(button);
    });
  };
  answer("No");
  answer("Yes");
  // ShowModal returns only when the form closes, so both rounds must be queued before it. After No
  // the form is still open for the second Cancel.
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(questions, std::vector<std::string>(2, "Setup is not complete. Do you wish to quit this setup program?"));
  EXPECT_TRUE(state.Done);
  EXPECT_TRUE(form->CloseQuery());
  // All four steps were used, so the question came up exactly twice and CloseQuery did not need
  // another answer.
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_FALSE(SysPathExists(inst));
}

// As root, the program starts only as the user who asked for root.
TEST(SetupAsRoot, TheProgramStartsAsTheInvokingUserOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  char dirTemplate[] = "/tmp/zex-setup-root-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string dir = dirTemplate;
  // mkdtemp makes the folder for its owner alone; the other user must be able to enter it to run
  // the script.
  chmod(dir.c_str(), 0755);
  const std::string out = dir + "/out", program = dir + "/zex";
  WriteText(program, "#!/bin/sh\necho \"$(id -u) $(id -g) $HOME $1 $2\" > " + out + "\n", 0755);
  // Made in advance and writable by everyone, because the other user may not create files in this
  // folder.
  WriteText(out, "", 0666);
  chmod(out.c_str(), 0666);
  unsetenv("PKEXEC_UID");
  unsetenv("SUDO_UID");
  EXPECT_FALSE(StartInstalledProgram({program, "-uilp", "en"})) << "nobody to start it as";
  // An id is enough here: FindInvokingUser supplies the group and the home that the script's
  // output is compared with.
  setenv("SUDO_UID", "65534", 1);
  TInvokingUser user;
  ASSERT_TRUE(FindInvokingUser(user));
  ASSERT_TRUE(StartInstalledProgram({program, "-uilp", "de"}));
  std::string line;
  // The program runs on its own, so the test polls its output for up to about five seconds.
  for (int i = 0; i < 250 && (line = ReadAll(out)).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(line, std::to_string(user.Uid) + " " + std::to_string(user.Gid) + " " + user.Home + " -uilp de\n");
  unsetenv("SUDO_UID");
  // Collects the children that have ended, without waiting for others.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  fs::remove_all(dir);
}

// The installer program itself: without a display and without -s it explains and ends with 5.
TEST(SetupProgram, WithoutADisplayItNamesTheSilentSwitch) {
  const std::string log = std::string(ZEX_BINARY_DIR) + "/setup-scratch/no-display.log";
  // Both display variables are removed, so the result does not depend on the desktop the tests run
  // in. Only the error output goes to the log, which is where the explanation has to appear.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(ZEX_BINARY_DIR) + "/zex_setup -dX 2>" + log;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, so the exit code must be taken out of it, and only after a
  // normal end.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kSetupExitNoDisplay);
  const std::string said = ReadAll(log);
  EXPECT_NE(said.find("-s"), std::string::npos) << said;
  EXPECT_NE(said.find("-d"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
