// Copying the program to another location: the destination a typed text names, the folders of
// an installed copy, and the records an installation leaves (records file, install log, stamp).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/SystemFolders.h"
#include "shell/InstallStamp.h"
#include "shell/InstallTo.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Threads.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "foundation/FormLoading.h"
#include "platform/sys/Shell.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

#include <chrono>
#include <thread>

namespace {

// Follows a copy of the program from the typed destination to the dialog that drives it. The
// destination text is normalised, a job builder turns the current program location into pairs of
// source and target, and TInstallThread works through them while the main thread answers its
// questions; an installed copy then gets its records, log and stamp. The program location is
// global, so the tests set it before they ask for a folder or a job. Whoever runs the thread must
// keep calling CheckSynchronize, or its questions are never answered.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A file that is missing or empty gives an empty string, so a comparison with the expected text
  // fails without a separate check.
  ss << f.rdbuf();
  return ss.str();
}

class InstallTo : public ScratchHome {};

TEST_F(InstallTo, NormalizeInstallFolderNamesTheDestination) {
  // The default depends on who runs the tests: root installs for everyone, other users below their
  // own home.
  const std::string programs = geteuid() == 0 ? "/opt" : Home() + "/.local/opt";
  // The program sits on the root file system here: a portable copy defaults to the home folder.
  SetProgramLocation(W(root + "prefix/bin/"), u"", false, false);
  struct Case {
    std::string text;
    bool portable;
    std::string expected;
  } cases[] = {
      {"", false, programs + "/Quorvale"},
      {"   ", false, programs + "/Quorvale"},
      {"relative/place", false, programs + "/Quorvale"},
      {"/opt", false, "/opt/Quorvale"},
      {"/opt/", false, "/opt/Quorvale"},
      {programs, false, programs + "/Quorvale"},
      {"/", true, "/Quorvale"},
      {"  /media/stick/Tools//  ", true, "/media/stick/Tools"},
      {root + "dest/", true, root + "dest"},
      {"", true, Home() + "/Quorvale"},
  };
  // Blank or relative text falls back to the default. Otherwise blanks around the text and slashes
  // at its end are dropped. "Quorvale" is added when an installed copy is aimed at a programs
  // folder itself ("/opt" becomes "/opt/Quorvale") or a portable one at the root;
  // "/media/stick/Tools" stays as typed.
  for (const Case& c : cases)
    EXPECT_EQ(WideToUtf8(NormalizeInstallFolder(W(c.text), c.portable)), c.expected) << '"' << c.text << '"';
  // On a drive of its own, a portable copy defaults to that drive's root.
  SetProgramLocation(W("/media/stick/zex/"), u"/media/stick", true, true);
  EXPECT_EQ(WideToUtf8(NormalizeInstallFolder(u"", true)), "/media/stick/Quorvale");
}

TEST_F(InstallTo, APortableCopyIsRefusedUnderTheProgramsFolders) {
  // Whole folder names are compared, starting at the root: "/opt" is refused but "/optional" is
  // not, and a "usr" further down the path does not count.
  for (const char* refused : {"/usr/local/Quorvale", "/opt/Quorvale", "/opt", "/usr"})
    EXPECT_FALSE(PortableTargetAllowed(W(refused))) << refused;
  for (const char* allowed : {"/media/stick/Quorvale", "/optional/Quorvale", "/home/u/usr"})
    EXPECT_TRUE(PortableTargetAllowed(W(allowed))) << allowed;
}

TEST_F(InstallTo, GetNonPortableFolderNamesAndMakesTheFolders) {
  const std::string dest = root + "dest";
  const std::string data = Home() + "/.local/share/Quorvale/";
  // Asking for a folder also makes it. The slash at the end of the destination is not doubled in
  // the result.
  EXPECT_EQ(WideToUtf8(GetNonPortableFolder(1, W(dest + "/"))), dest + "/share/Quorvale/Hidden/");
  EXPECT_TRUE(SysDirExists(dest + "/share/Quorvale/Hidden"));
  // Without the per-user folder, the user folder is "Quorvale" in the documents folder.
  EXPECT_EQ(WideToUtf8(GetNonPortableFolder(4, W(dest))), Home() + "/Documents/Quorvale/");
  // The order matters: folder 4 was asked for while the data folder did not exist yet. This call
  // makes it, and zex.dat is then written into it.
  EXPECT_EQ(WideToUtf8(GetNonPortableFolder(3, W(dest))), data);
  EXPECT_TRUE(SysDirExists(data));
  // With it, slot 6 of its zex.dat names the user folder.
  TSysData sys;
  sys.WriteSlot(6, root + "elsewhere");
  // The data goes to disk as the raw bytes of the block, exactly Size of them.
  ASSERT_TRUE(TryWriteFileAtomic(data + "zex.dat", std::string_view(reinterpret_cast<const char*>(sys.Data), static_cast<size_t>(sys.Size))));
  // The same question as before now has another answer, and the folder named by the slot is made
  // as well.
  EXPECT_EQ(WideToUtf8(GetNonPortableFolder(4, W(dest))), root + "elsewhere/");
  EXPECT_TRUE(SysDirExists(root + "elsewhere"));
}

TEST_F(InstallTo, TheRecordsFileRoundTrips) {
  const std::string path = InstallRecordsFile(false);
  EXPECT_EQ(path, Home() + "/.config/Quorvale/install.ini");
  EXPECT_EQ(InstallRecordsFile(true), SystemFolders().Records + "/install.ini");
  TInstallRecords r;
  r.InstallToAll = true;
  r.DisplayName = "Quorvale Word Processor";
  // Quotes, a blank and a backslash in one argument: it must come back as one string, with "-ui"
  // still separate.
  r.UninstallCommand = {root + "my \"odd\" place\\bin/zex", "-ui"};
  ASSERT_TRUE(WriteInstallRecords(path, r));
  // The text is checked too, because a key renamed in both the writer and the reader would still
  // survive the round trip.
  const std::string text = Slurp(path);
  for (const char* line : {"[Install]\n", "INSTALLTOALL=1\n", "[Uninstall]\n", "DisplayName=Quorvale Word Processor\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  TInstallRecords back;
  ASSERT_TRUE(ReadInstallRecords(path, back));
  EXPECT_TRUE(back.InstallToAll);
  EXPECT_EQ(back.DisplayName, r.DisplayName);
  EXPECT_EQ(back.UninstallCommand, r.UninstallCommand);
  EXPECT_FALSE(ReadInstallRecords(root + "none.ini", back));
  // An unclosed quote voids the whole list instead of giving a partial one. Below, a run of blanks
  // separates just once, while blanks inside quotes are kept.
  EXPECT_TRUE(SplitArgumentList("\"open").empty());
  EXPECT_EQ(SplitArgumentList("plain  \"two words\""), (std::vector<std::string>{"plain", "two words"}));
}

TEST_F(InstallTo, TheInstallLogAndTheStamp) {
  const std::string log = root + "Install.log";
  // The installer's log: a byte-order mark and CR LF ends; read back without either.
  const std::vector<std::string> lines = {"Made Dir: /a", "File Copy: /a/f", "Other: x", ""};
  ASSERT_TRUE(WriteInstallLog(log, lines));
  EXPECT_EQ(Slurp(log).substr(0, 3), "\xEF\xBB\xBF");
  std::vector<std::string> back;
  ASSERT_TRUE(ReadInstallLog(log, back));
  // The empty last line survives too, so the reader does not trim the end of the list.
  EXPECT_EQ(back, lines);
  // Also without the mark, and with bare line feeds.
  ASSERT_TRUE(TryWriteFileAtomic(log, "Made Dir: /b\nFile Copy: /b/g"));
  ASSERT_TRUE(ReadInstallLog(log, back));
  // The last line counts even though no line feed follows it.
  EXPECT_EQ(back, (std::vector<std::string>{"Made Dir: /b", "File Copy: /b/g"}));
  EXPECT_FALSE(ReadInstallLog(root + "missing.log", back));

  const std::string stamp = root + "Hidden/install_stamp";
  // Writing the stamp does not make its folder; without this step it would fail.
  SysForceDirectories(root + "Hidden");
  // The fraction .75 is exact in binary, so the value can be compared with == after the round
  // trip.
  ASSERT_TRUE(WriteInstallStamp(Utf8ToWide(stamp), 46372.75));
  const std::string bytes = Slurp(stamp);
  ASSERT_EQ(bytes.size(), 8u);
  double value = 0;
  // Copied byte by byte, since the string's buffer need not be aligned for a double.
  std::memcpy(&value, bytes.data(), 8);
  EXPECT_EQ(value, 46372.75);
}

TEST_F(InstallTo, CanonicalEntryPathKeepsTheLastLinkAndRefusesDots) {
  SysForceDirectories(root + "real/inner");
  ASSERT_EQ(symlink((root + "real").c_str(), (root + "via").c_str()), 0);
  ASSERT_EQ(symlink("/etc/passwd", (root + "real/out").c_str()), 0);
  struct Case {
    std::string path, expected;
  } cases[] = {
      {root + "via/inner/f", root + "real/inner/f"},  // a link among the folders is followed
      {root + "real/out", root + "real/out"},         // a link at the end is the entry itself
      {root + "via", root + "via"},
      {root + "real/inner/", root + "real/inner"},
      {root + "real/../real/f", ""},
      {root + "real/./f", ""},
      {"relative/f", ""},
      {root + "missing/f", ""},
  };
  // An empty result means refused: a relative path, a "." or ".." part, or a folder that does not
  // exist. The entry itself may be missing: nothing named f is ever made, yet "via/inner/f"
  // resolves to "real/inner/f".
  for (const Case& c : cases) EXPECT_EQ(CanonicalEntryPath(c.path), c.expected) << c.path;
  // A folder counts as inside itself, with or without a slash at the end. "/ab" only shares
  // letters with "/a" and is outside.
  EXPECT_TRUE(PathInsideFolder("/a/b", "/a"));
  EXPECT_TRUE(PathInsideFolder("/a", "/a/"));
  EXPECT_FALSE(PathInsideFolder("/ab", "/a"));
  EXPECT_FALSE(PathInsideFolder("/a", "/a/b"));
}

using TPairs = std::vector<std::pair<std::string, std::string>>;

// Needs a path with a slash in it, as everything before the last one is made as folders. A failed
// write ends only this helper; the calling test goes on with the failure recorded.
void Put(const std::string& path) {
  SysForceDirectories(path.substr(0, path.rfind('/')));
  ASSERT_TRUE(TryWriteFileAtomic(path, "x"));
}

TEST_F(InstallTo, ThePortableJobListsTheProgramTheUserDataAndTheSettings) {
  SetProgramLocation(W(root + "inst/bin/"), u"", false, false);
  // Asked for only after the location is set, because the data folders of an installed copy and a
  // portable one differ.
  const std::string data = WideToUtf8(GetDataFolder(dfkUserData));
  const std::string appData = WideToUtf8(GetDataFolder(dfkAppData));
  Put(data + "Templates/a.rtf");
  Put(data + "b.txt");
  Put(data + "Quorvale.ini");  // replaced by the settings of the copy
  ASSERT_EQ(symlink("/etc", (data + "ln").c_str()), 0);
  Put(appData + "zex.dat");
  const std::string d = root + "stick/Quorvale/";
  const TCopyJob job = BuildPortableJob(W(root + "stick/Quorvale"), root + "settings.ini");
  // A path ending in a slash stands for a folder, which comes before its contents. The program is
  // the running one from SysProgramFile, not a file of the folder set above, and the settings come
  // last under the name the copy will look for.
  EXPECT_EQ(job.Pairs, (TPairs{{SysProgramFile(), d + "zex"},
                               {data, d},
                               {data + "Templates/", d + "Templates/"},
                               {data + "Templates/a.rtf", d + "Templates/a.rtf"},
                               {data + "b.txt", d + "b.txt"},
                               {appData + "zex.dat", d + "zex.dat"},
                               {root + "settings.ini", d + "Quorvale.ini"}}));
  // The link to /etc is neither copied nor entered, just counted.
  EXPECT_EQ(job.SkippedLinks, 1);
}

TEST_F(InstallTo, TheNonPortableJobSpreadsThePortableFolder) {
  const std::string stick = root + "stick/";
  for (const char* f : {"zex", "zex.dat", "Quorvale.ini", "Temp/~Qvl1.tmp", "Templates/a.rtf", "notes.txt"}) Put(stick + f);
  ASSERT_EQ(symlink("/etc", (stick + "link").c_str()), 0);
  SetProgramLocation(W(stick), u"", false, true);
  const std::string docs = Home() + "/Documents/Quorvale/";
  const TCopyJob job = BuildNonPortableJob(W(root + "dest"));
  // User files go to the documents folder, the program to bin and zex.dat to the per-user data.
  // The portable folder's own zex, its Quorvale.ini and everything in Temp are left out; the
  // program again comes from SysProgramFile.
  EXPECT_EQ(job.Pairs, (TPairs{{stick + "Templates/", docs + "Templates/"},
                               {stick + "Templates/a.rtf", docs + "Templates/a.rtf"},
                               {stick + "notes.txt", docs + "notes.txt"},
                               {SysProgramFile(), root + "dest/bin/zex"},
                               {stick + "zex.dat", Home() + "/.local/share/Quorvale/zex.dat"}}));
  EXPECT_EQ(job.SkippedLinks, 1);
}

// Runs the thread to its end, serving its questions as the main loop would.
void RunToEnd(TInstallThread& t) {
  t.Start();
  for (int i = 0; i < 20000 && !t.Finished(); ++i) {
    // Runs the thread's waiting questions here, on the main thread. Without it a thread that asks
    // would wait for good.
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Once more for anything queued between the last round and the thread's end.
  CheckSynchronize();
  t.WaitFor();
}

TEST_F(InstallTo, TheThreadCopiesFileByFileAndAsksAboutFailures) {
  Put(root + "src/a");
  Put(root + "src/c");
  ASSERT_EQ(symlink((root + "src/a").c_str(), (root + "src/ln").c_str()), 0);
  Put(root + "blocker");  // a file where a folder should be: its target cannot be written
  // Builds a new job each time, as every thread takes over the one it is given.
  auto makeJob = [&] {
    TCopyJob job;
    // The order of the pairs carries the test: the fourth is the one that fails, and the last is a
    // good file that shows whether the copy went on after it.
    job.Pairs = {{root + "src/", root + "out/new/"},
                 {root + "src/a", root + "out/a"},
                 {root + "src/ln", root + "out/ln"},
                 {root + "src/a", root + "blocker/b"},
                 {root + "src/missing", root + "out/missing"},
                 {root + "src/c", root + "out/c"}};
    return job;
  };
  struct Case {
    const char* name;
    std::vector<int> answers;
    uint8_t state;
    bool lastCopied;
    // Counts the pairs dealt with, not the files written: Ignore reaches all 6 although the link,
    // the blocked file and the missing one leave nothing behind, while Abort at the fourth pair
    // stops at 3.
    int count;
  } cases[] = {
      {"Ignore", {mrIgnore}, isFinished, true, 6},
      {"Retry, then Ignore", {mrRetry, mrIgnore}, isFinished, true, 6},
      {"Abort", {mrAbort}, isAborted, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has to make the folders itself, or the list of made folders would be empty from
    // the second case on.
    SysRemoveTree(root + "out");
    TInstallThread t(makeJob());
    std::vector<std::string> asked;
    t.AskOnError = [&](const std::string& text) {
      EXPECT_TRUE(IsMainThread());
      asked.push_back(text);
      // The first question takes answer 0, and so on; the last answer repeats if more are asked.
      // The index thus stays in range, and the count check below reports the surplus.
      return c.answers[std::min(asked.size(), c.answers.size()) - 1];
    };
    RunToEnd(t);
    EXPECT_EQ(t.State, c.state);
    EXPECT_EQ(t.CopiedCount, c.count);
    // Only the blocked target asks, once more after each Retry. The missing source is passed over
    // without a question.
    ASSERT_EQ(asked.size(), c.answers.size());
    EXPECT_EQ(asked[0], "Error writing file \"" + root + "blocker/b\".");
    EXPECT_TRUE(SysFileExists(root + "out/a"));
    EXPECT_FALSE(SysPathExists(root + "out/ln"));
    EXPECT_FALSE(SysPathExists(root + "out/missing"));
    EXPECT_EQ(SysFileExists(root + "out/c"), c.lastCopied);
    EXPECT_EQ(t.SkippedLinks(), 1);
    // Outer folders come first: "out" was made on the way to "out/new".
    EXPECT_EQ(t.MadeFolders(), (std::vector<std::string>{root + "out", root + "out/new"}));
  }
  // Retry succeeds once the cause is gone.
  TInstallThread t(makeJob());
  t.AskOnError = [&](const std::string&) {
    SysRemoveTree(root + "blocker");
    return static_cast<int>(mrRetry);
  };
  RunToEnd(t);
  EXPECT_EQ(t.State, isFinished);
  // No pair names "blocker" as a folder, so the retry made it for the file once the old one was
  // out of the way.
  EXPECT_TRUE(SysFileExists(root + "blocker/b"));
}

// The copies made by the jobs: a portable one is portable where it lies, an installed one finds
// its shared data and leaves its records.
TEST_F(InstallTo, TheCopiesRunWhereTheyWereMade) {
  REQUIRE_TOOL("desktop-file-validate");
  SetProgramLocation(W(root + "inst/bin/"), u"", false, false);
  const std::string dest = root + "portable";
  const std::string settings = root + "settings.ini";
  // The job only notes this path, so the settings must be on disk before the thread runs.
  ConfigMan()->Save(DynamicOptions, W(settings));
  TInstallThread portable(BuildPortableJob(W(dest), settings));
  RunToEnd(portable);
  ASSERT_EQ(portable.State, isFinished);
  EXPECT_TRUE(SysFileExists(dest + "/zex"));
  // Forgets the location set at the start of the test; the next call works it out anew from the
  // program's path.
  ResetPathState();
  InitProgramLocation(W(dest + "/zex"));
  EXPECT_TRUE(IsPortableCopy());
  EXPECT_EQ(WideToUtf8(SettingsFilePath()), dest + "/Quorvale.ini");
  // The program itself, copied the same way, runs from there.
  TCopyJob program;
  // The target ends in a slash, so the file keeps its name and replaces the zex that the first job
  // took from SysProgramFile.
  program.AddFile(std::string(ZEX_BINARY_DIR) + "/zex", dest + "/");
  TInstallThread copy(std::move(program));
  RunToEnd(copy);
  std::string version;
  EXPECT_TRUE(RunTool({dest + "/zex", "--version"}, 60, &version)) << version;
  EXPECT_EQ(version.rfind("zex ", 0), 0u) << version;

  // From that portable copy, an installed one in the scratch home.
  SysForceDirectories(Home() + "/Desktop");
  const std::string inst = Home() + "/.local/opt/Quorvale";
  std::vector<std::string> made;
  // Makes the destination ahead of the thread and notes the folders that were new. The thread will
  // not report these, so its own list is appended later, before the log is written.
  ASSERT_TRUE(ForceFoldersLogged(inst, made));
  TInstallThread installed(BuildNonPortableJob(W(inst)));
  RunToEnd(installed);
  ASSERT_EQ(installed.State, isFinished);
  made.insert(made.end(), installed.MadeFolders().begin(), installed.MadeFolders().end());
  ASSERT_TRUE(FinishNonPortableCopy(W(inst), made));
  // Programs started by the finishing step have to end before the files are checked.
  WaitForSpawnedPrograms();
  std::vector<std::string> log;
  ASSERT_TRUE(ReadInstallLog(inst + "/Install.log", log));
  const std::string entry = Home() + "/.local/share/applications/zex.desktop";
  // These lines may stand anywhere in the log; only the program's own line has a fixed place, the
  // last.
  for (const std::string& line :
       {"Made Dir: " + inst, "Made Dir: " + inst + "/bin", "Made Dir: " + inst + "/share/Quorvale/Hidden",
        "File Copy: " + entry, "File Copy: " + Home() + "/Desktop/Quorvale Word Processor.desktop",
        "File Copy: " + Home() + "/.config/Quorvale/install.ini",
        "File Copy: " + inst + "/share/Quorvale/Hidden/install_stamp", "File Copy: " + inst + "/bin/zex"})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  EXPECT_EQ(log.back(), "File Copy: " + inst + "/bin/zex");
  EXPECT_EQ(SysFileSize(inst + "/share/Quorvale/Hidden/install_stamp"), 8);
  EXPECT_TRUE(SysFileExists(Home() + "/Documents/Quorvale/Quorvale.ini"));
  TInstallRecords records;
  ASSERT_TRUE(ReadInstallRecords(Home() + "/.config/Quorvale/install.ini", records));
  EXPECT_EQ(records.UninstallCommand, (std::vector<std::string>{inst + "/bin/zex", "-ui"}));
  // The path is quoted because a home folder may contain blanks; %F is where the desktop puts the
  // files to open.
  EXPECT_NE(Slurp(entry).find("Exec=\"" + inst + "/bin/zex\" %F"), std::string::npos) << Slurp(entry);
  std::string out;
  for (const std::string& launcher : {entry, Home() + "/Desktop/Quorvale Word Processor.desktop"})
    EXPECT_TRUE(RunTool({"desktop-file-validate", launcher}, 60, &out)) << out;
  // The installed copy finds its shared data beside it.
  ResetPathState();
  InitProgramLocation(W(inst + "/bin/zex"));
  EXPECT_FALSE(IsPortableCopy());
  EXPECT_EQ(WideToUtf8(GetDataFolder(dfkCommonData)), inst + "/share/Quorvale/");
}

// The dialog in a portable copy, answered by a script: a file that cannot be written is ignored
// or aborts the copy; another running copy stops it before anything is made.
TEST_F(InstallTo, TheDialogMakesAnInstalledCopyAndHandlesFailures) {
  const std::string stick = root + "stick/";
  for (const char* f : {"zex", "zex.dat", "Quorvale.ini", "Templates/a.rtf", "notes.txt"}) Put(stick + f);
  SetProgramLocation(W(stick), u"", false, true);
  // A file where the installed copy's Templates folder would go: a.rtf cannot be written.
  Put(Home() + "/Documents/Quorvale/Templates");
  InstallFormLoader();
  struct Case {
    const char* name;
    int answer;      // to the error about a.rtf
    bool another;    // another copy runs
    bool result;
  } cases[] = {
      {"Ignore", mrIgnore, false, true},
      {"Abort", mrAbort, false, false},
      {"another copy runs", mrIgnore, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives dest-I, dest-A and dest-a, so no case finds the files of an earlier one. The documents
    // folder, with the blocking file in it, is shared by all three.
    const std::string dest = root + std::string("dest-") + c.name[0];
    std::vector<std::string> boxes;
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) {
      boxes.push_back(text);
      // The write error gets the case's answer. Other boxes get OK where they have that button and
      // Yes where they do not.
      if (text.find("Error writing file") != std::string::npos) return c.answer;
      return static_cast<int>((buttons & mbOK) ? mrOk : mrYes);
    });
    AnotherInstanceRunning = [&] { return c.another; };
    // The steps are queued beforehand, because RunInstallToDialog returns only when its dialogs
    // are closed. Each step acts on the dialog open at that moment: the first page, the
    // destination, the progress form.
    THeadlessDriver driver;
    driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("OKBtn"); });
    driver.AddStep([&](THeadlessDriver& d, TWindow*) {
      auto* edit = dynamic_cast<TEdit*>(d.FindControl("DestDirEdt"));
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(WideToUtf8(edit->Text()), geteuid() == 0 ? "/opt/Quorvale" : Home() + "/.local/opt/Quorvale");
      // What the user types next replaces the default.
      EXPECT_EQ(Application().Focused(), edit);
      EXPECT_EQ(edit->SelStart(), 0);
      EXPECT_EQ(edit->SelLength(), static_cast<int>(edit->Text().size()));
      edit->SetText(W(dest));
      d.ClickButton("OKBtn");
    });
    driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
      auto* form = dynamic_cast<TInstallToForm2*>(modal);
      ASSERT_NE(form, nullptr);
      // After the refusal this form stays open with nothing copied, so the script has to close it.
      if (c.another) {
        d.ClickButton("CancelBtn");
        return;
      }
      // This step runs on the main thread and holds up its loop, so it must serve the thread's
      // questions and move the clock itself until the form sets its result.
      for (int i = 0; i < 20000 && form->ModalResult == mrNone; ++i) {
        CheckSynchronize();
        d.AdvanceClock(50, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    EXPECT_EQ(RunInstallToDialog(), c.result);
    // A dialog that closed too early would leave steps unused.
    EXPECT_EQ(driver.PendingSteps(), 0u);
    // Both hooks refer to variables of this round and must be gone before the round ends.
    SetMessageDlgHook(nullptr);
    AnotherInstanceRunning = nullptr;
    WaitForSpawnedPrograms();
    ASSERT_FALSE(boxes.empty());
    if (c.another) {
      // The refusal is the only box: the user is not asked to confirm a destination that cannot be
      // used yet.
      EXPECT_EQ(boxes, std::vector<std::string>{"Please close other running instances of Quorvale."});
      EXPECT_FALSE(SysPathExists(dest));
      continue;
    }
    EXPECT_EQ(boxes[0], "Quorvale will be installed to " + dest + ".");
    EXPECT_EQ(boxes[1], "Error writing file \"" + Home() + "/Documents/Quorvale/Templates/a.rtf\".");
    // The log belongs to the finishing step, so an aborted copy has none.
    EXPECT_EQ(SysFileExists(dest + "/Install.log"), c.result);
    if (c.result) {
      EXPECT_TRUE(SysFileExists(dest + "/bin/zex"));
      EXPECT_TRUE(SysFileExists(Home() + "/Documents/Quorvale/notes.txt"));
      EXPECT_NE(boxes.back().find("successfully installed"), std::string::npos) << boxes.back();
    }
  }
}

// Closing while the copy runs asks first; No lets the copy go on, Abort ends it.
TEST_F(InstallTo, ClosingDuringTheCopyAsksFirst) {
  THeadlessDriver driver;
  InstallFormLoader();
  std::unique_ptr<TInstallToForm2> form = CreateForm<TInstallToForm2>();
  Put(root + "src/a");
  Put(root + "blocker");
  TCopyJob job;
  // The first file fails: its question waits for the main thread, which keeps the copy running.
  job.Pairs = {{root + "src/a", root + "blocker/a"}, {root + "src/a", root + "out/a"}};
  // Attached by hand instead of through the dialog, so the test decides when the thread's question
  // is served.
  form->InstallThread = std::make_unique<TInstallThread>(std::move(job));
  form->InstallThread->AskOnError = [](const std::string&) { return static_cast<int>(mrIgnore); };
  form->InstallThread->Start();
  // The hook reads this by reference; changing it later changes the reply without setting the hook
  // again.
  int answer = mrNo;
  std::vector<std::string> boxes;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    boxes.push_back(text);
    return answer;
  });
  // No means that the form may not close. The thread must be left copying and not held, or the
  // installation would stand still.
  EXPECT_FALSE(form->CloseQuery());
  EXPECT_EQ(form->InstallThread->State, isCopying);
  EXPECT_FALSE(form->InstallThread->Held);
  answer = mrAbort;
  EXPECT_TRUE(form->CloseQuery());
  // The state changes at once, even while the thread is still waiting for its question to be
  // served.
  EXPECT_EQ(form->InstallThread->State, isAborted);
  EXPECT_EQ(boxes, std::vector<std::string>(2, "Are you sure that you want to abort the installation?"));
  SetMessageDlgHook(nullptr);
  // The question is still open, so a bare WaitFor would block both threads: one waiting for the
  // end, the other for an answer.
  while (!form->InstallThread->Finished()) {
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  form->InstallThread->WaitFor();
  // The question was answered with Ignore, yet the second file is not copied: the abort outweighs
  // the answer.
  EXPECT_FALSE(SysPathExists(root + "out/a"));
}

}  // namespace
