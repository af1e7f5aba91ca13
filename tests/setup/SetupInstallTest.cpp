// The installer's writing steps in a scratch home: files from the payload, folders, the install
// and update logs, the records and the desktop's entries.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/FileTypes.h"
#include "platform/sys/Shell.h"
#include "platform/sys/SystemFolders.h"
#include "setup/SetupInstall.h"
#include "tests/setup/SetupSupport.h"
#include "tests/support/OutsideTools.h"

namespace fs = std::filesystem;

namespace {

// Calls the installer's writing functions one by one in a scratch home and compares the files on
// disk, the install log and the questions asked with exact expectations. SetUp points HOME and the
// XDG folders into the scratch root and gives the session a question handler that is fed from a
// list. The tests work on a session directly, so the order of their calls decides the order of the
// log lines. Failures come from armed file faults or from a path that cannot be a folder. A second
// run is played by a fresh session that shares only the disk with the first.
class SetupInstall : public SetupScratch {
 protected:
  TSetupSession session;
  std::vector<std::string> asked;
  std::vector<TSetupAnswer> answers;  // given in turn; Abort when they run out

  // The base SetUp comes first because it makes root, the start of each path set here.
  void SetUp() override {
    SetupScratch::SetUp();
    for (const char* dir : {"/home/Desktop", "/home/.config", "/home/.local/share"}) SysForceDirectories(root + dir);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    session.InstallFolder = root + "/inst";
    session.AsRoot = false;
    // Each question uses up one answer. A case that lists a single Retry and fails twice therefore
    // ends in Abort at the second question instead of looping.
    session.AskOnError = [this](const std::string& text) {
      asked.push_back(text);
      if (answers.empty()) return TSetupAnswer::Abort;
      const TSetupAnswer a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    ASSERT_TRUE(LoadSetupStrings());
    ASSERT_TRUE(LoadSetupPayload());
    // The string table belongs to the whole process, and one test here switches it to language 3.
    // Resetting it keeps the literal English texts below valid in whatever order the tests run.
    SetupStrings().Language = kSetupEnglish;
  }
  // Programs started by a step may still be writing, so they must end before the trees are
  // removed. The base removes root last.
  void TearDown() override {
    WaitForSpawnedPrograms();
    SysRemoveTree(SystemFolders().DataHome);
    SysRemoveTree(SystemFolders().Records);
    SetupScratch::TearDown();
  }
  static TSetupEntry Entry(const std::string& data, double time = 45000.5) {
    // An entry holds only a raw pointer to its bytes, so the strings live until the process ends.
    // Each sits behind its own unique_ptr because a short string keeps its bytes inside the
    // object, and a growing vector would move them from under the pointer.
    static std::vector<std::unique_ptr<std::string>> keep;
    keep.push_back(std::make_unique<std::string>(data));
    TSetupEntry e;
    e.Name = "x";
    e.Time = time;
    e.Size = static_cast<uint32_t>(data.size());
    e.Data = keep.back()->data();
    return e;
  }
  // The names in a folder, dot files included.
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The iterator gives names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SetupInstall, WritesAFileWithItsTimeToTheEvenSecondAndItsMode) {
  // 13.7 seconds must be stored as 12: the fraction goes and the odd second falls to the even one
  // below. Rounding to the nearest even second would give 14.
  TSystemTime t{2024, 5, 6, 0, 10, 20, 13, 700};
  const std::string program = session.InstallFolder + "/bin/zex", data = session.InstallFolder + "/share/a b/empty";
  // The literal is split because E is a hex digit and would otherwise become part of the \x
  // escape.
  ASSERT_TRUE(WriteSetupFile(session, Entry("\x7F" "ELF", EncodeDateTime(t)), program, true));
  ASSERT_TRUE(WriteSetupFile(session, Entry("", EncodeDateTime(t)), data, false));
  EXPECT_EQ(ReadAll(program), "\x7F" "ELF");
  struct stat st;
  ASSERT_EQ(lstat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  struct tm tm {};
  // tm_year counts from 1900 and tm_mon from 0, so these are 2024 and May. With tm_isdst at -1,
  // mktime works out itself whether summer time applies to this local time.
  tm.tm_year = 124, tm.tm_mon = 4, tm.tm_mday = 6, tm.tm_hour = 10, tm.tm_min = 20, tm.tm_sec = 12, tm.tm_isdst = -1;
  EXPECT_EQ(st.st_mtim.tv_sec, mktime(&tm));
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  ASSERT_EQ(lstat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, 0);
  // Parents are logged before children and a folder only when it was really made: the second file
  // finds the install folder in place and adds just the two levels under share. Folder lines end
  // in a slash, file lines do not.
  const std::vector<std::string> want = {"Made Dir: " + session.InstallFolder + "/", "Made Dir: " + session.InstallFolder + "/bin/",
                                         "File Copy: " + program, "Made Dir: " + session.InstallFolder + "/share/",
                                         "Made Dir: " + session.InstallFolder + "/share/a b/", "File Copy: " + data};
  EXPECT_EQ(session.Log.Lines(), want);
  EXPECT_TRUE(asked.empty());
}

TEST_F(SetupInstall, AFailedWriteKeepsTheOldFileAndAsksAboutIt) {
  const std::string path = session.InstallFolder + "/file";
  struct Case {
    TFileOp op;
    std::vector<TSetupAnswer> answers;
    bool program;
    bool result;
    // Retry leads to the new content, while Ignore and Abort must leave the old. Ignore counts as
    // success for a data file only.
    const char* content;  // afterwards
  } cases[] = {
      {foOpen, {TSetupAnswer::Retry}, true, true, "new"},
      {foWrite, {TSetupAnswer::Retry}, false, true, "new"},
      {foSync, {TSetupAnswer::Retry}, true, true, "new"},
      {foRename, {TSetupAnswer::Retry}, false, true, "new"},
      {foWrite, {TSetupAnswer::Ignore}, false, true, "old"},
      {foRename, {TSetupAnswer::Ignore}, true, false, "old"},  // a program left out stops the install
      {foSync, {TSetupAnswer::Abort}, false, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " program " << c.program);
    ASSERT_TRUE(SysForceDirectories(session.InstallFolder));
    ASSERT_TRUE(TryWriteFileAtomic(path, "old"));
    asked.clear();
    answers = c.answers;
    {
      // The scope ends before the next case writes its "old" file, so the fault cannot hit that
      // preparation. Fired shows that the write really reached the failing operation, and that the
      // retry met no second fault.
      TFileFaultScope faults({{c.op, 1, ENOSPC}});
      EXPECT_EQ(WriteSetupFile(session, Entry("new"), path, c.program), c.result);
      EXPECT_EQ(faults.Fired(), 1);
    }
    EXPECT_EQ(ReadAll(path), c.content);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Cannot create file \"" + path + "\".");
    EXPECT_EQ(Names(session.InstallFolder), std::vector<std::string>{"file"});  // no new file left over
  }
  // Silent: no question, a failure at once.
  session.Silent = true;
  // The last case left its question in the list and "old" in the file; the checks below build on
  // both facts.
  asked.clear();
  TFileFaultScope faults({{foWrite, 1, EIO}});
  EXPECT_FALSE(WriteSetupFile(session, Entry("new"), path, false));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(ReadAll(path), "old");
}

TEST_F(SetupInstall, GuardedFoldersRefuseLinksAndFoldersOthersMayWrite) {
  const std::string base = root + "/g";
  SysForceDirectories(base + "/real");
  // The modes are set outright, since a umask such as 002 would leave the folders writable by the
  // group and get even the good path refused.
  chmod(root.c_str(), 0755);
  chmod(base.c_str(), 0755);
  chmod((base + "/real").c_str(), 0755);
  ASSERT_EQ(symlink((base + "/real").c_str(), (base + "/link").c_str()), 0);
  SysForceDirectories(base + "/open");
  chmod((base + "/open").c_str(), 0777);
  SysForceDirectories(base + "/group");
  chmod((base + "/group").c_str(), 0775);
  // The scratch folder's own parents must pass for the cases to mean anything.
  ASSERT_TRUE(FolderPassesGuard(base + "/real/new")) << "the scratch folder lies under a folder others may write";
  // The cases put the bad folder in different places: a link on the way, a parent open to
  // everyone, a group-writable folder two levels above the target, and a link as the target
  // itself. The empty log shows that the refusal comes before any folder is made.
  for (const char* refused : {"/link/new", "/open/new", "/group/x/y", "/link"}) {
    TInstallLog log;
    EXPECT_FALSE(ForceFolders(base + refused, &log, true)) << refused;
    EXPECT_TRUE(log.Lines().empty()) << refused;
  }
  EXPECT_FALSE(fs::exists(base + "/real/new"));
  EXPECT_FALSE(fs::exists(base + "/open/new"));
  TInstallLog log;
  EXPECT_TRUE(ForceFolders(base + "/real/a/b", &log, true));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Made Dir: " + base + "/real/a/", "Made Dir: " + base + "/real/a/b/"}));
  // Unguarded (a user's own install), a link on the way is the user's business.
  EXPECT_TRUE(ForceFolders(base + "/link/c", nullptr, false));
}

TEST_F(SetupInstall, AReinstallExtendsTheLogOnceAndDropsForeignLines) {
  const std::string program = SetupProgramFile(session);
  ASSERT_TRUE(WriteSetupFile(session, Entry("1"), program, true));
  ASSERT_TRUE(WriteSetupStamp(session, 45000.25));
  ASSERT_TRUE(SaveSetupInstallLog(session));
  const std::vector<std::string> first = session.Log.Lines();
  // Someone adds lines that would make an uninstall reach outside the installation.
  std::vector<std::string> planted = first;
  planted.insert(planted.begin() + 1, "File Copy: /etc/passwd");
  planted.push_back("Made Dir: " + root + "/home/");
  // This line begins with the install folder, so comparing prefixes alone would let it through
  // although it leads outside.
  planted.push_back("File Copy: " + session.InstallFolder + "/../elsewhere");
  planted.push_back("FILE COPY: " + program);  // no action line
  planted.push_back(first[2]);                   // a line twice
  ASSERT_TRUE(WriteInstallLog(SetupInstallLogFile(session), planted));

  TSetupSession again;
  again.InstallFolder = session.InstallFolder;
  again.AsRoot = false;
  ASSERT_TRUE(LoadSetupInstallLog(again, false));
  ASSERT_TRUE(WriteSetupFile(again, Entry("2"), SetupProgramFile(again), true));
  ASSERT_TRUE(WriteSetupFile(again, Entry("3"), again.InstallFolder + "/License.txt", false));
  ASSERT_TRUE(WriteSetupFile(again, Entry("4"), again.InstallFolder + "/license.txt", false));  // another file
  ASSERT_TRUE(WriteSetupStamp(again, 45001.25));
  // Writing the program and the stamp again adds nothing, as their lines were loaded from the
  // earlier log. Only the two new files follow, and they count as two because their names differ
  // in case.
  std::vector<std::string> want = first;
  want.push_back("File Copy: " + again.InstallFolder + "/License.txt");
  want.push_back("File Copy: " + again.InstallFolder + "/license.txt");
  EXPECT_EQ(again.Log.Lines(), want);
}

TEST_F(SetupInstall, TheUpdateLogKeepsEachFileInTheBlockOfTheRunThatLastWroteIt) {
  const std::string a = session.InstallFolder + "/share/Quorvale/Public/Templates/a.rtf";
  const std::string b = session.InstallFolder + "/share/Quorvale/Public/Templates/B.rtf";
  const std::string c = session.InstallFolder + "/share/Quorvale/Public/Clip Library/c.txt";
  // Each run gets a session of its own, so the update log on disk is all that passes from one run
  // to the next.
  auto run = [&](TDateTime time, std::vector<std::string> files) {
    TSetupSession s;
    s.InstallFolder = session.InstallFolder;
    s.AsRoot = false;
    s.UpdateFiles = files;
    ASSERT_TRUE(WriteSetupUpdateLog(s, time));
    EXPECT_EQ(s.Log.Lines().back(), "File Copy: " + session.InstallFolder + "/share/Quorvale/Update.log");
  };
  const std::string upper = session.InstallFolder + "/share/Quorvale/Public/Templates/A.rtf";  // not a.rtf
  run(100.5, {b, a});
  run(200.5, {c, upper});
  run(300.5, {a, b});
  const std::string log = ReadAll(session.InstallFolder + "/share/Quorvale/Update.log");
  // The third run takes a and b out of the block of 100.5, which is then empty and loses its
  // marker too. The block of 200.5 keeps A.rtf, because paths are compared with regard to case.
  EXPECT_EQ(log, UpdateLogMarker(200.5) + "\r\n" + c + "\t!\r\n" + upper + "\t!\r\n" + UpdateLogMarker(300.5) + "\r\n" + a +
                     "\t!\r\n" + b + "\t!\r\n");
  // The marker is the stamp's bytes, least significant first.
  EXPECT_EQ(UpdateLogMarker(1.0), "*000000000000F03F");
  // A run that wrote no data file leaves the log alone.
  TSetupSession none;
  none.InstallFolder = session.InstallFolder;
  // An empty file list counts as success. Had the call written anything, a marker for 400.5 would
  // show up in the comparison.
  ASSERT_TRUE(WriteSetupUpdateLog(none, 400.5));
  EXPECT_EQ(ReadAll(session.InstallFolder + "/share/Quorvale/Update.log"), log);
}

TEST_F(SetupInstall, RecordsRoundTripAndAFailedWriteIsReported) {
  session.BytesWritten = 5000;
  SetupStrings().Language = 3;
  // The two flags together make the 6 expected below, and the all-users bit is not among them, so
  // InstallToAll reads back as false.
  ASSERT_TRUE(WriteSetupRecords(session, sfDesktopShortcut | sfStartProgram));
  TInstallRecords r;
  ASSERT_TRUE(ReadInstallRecords(InstallRecordsFile(false), r));
  EXPECT_FALSE(r.InstallToAll);
  EXPECT_EQ(r.MainDir, session.InstallFolder);
  EXPECT_EQ(r.Flags, 6u);
  EXPECT_EQ(r.UiLang, "fr");
  EXPECT_EQ(r.DisplayName, GetSetupString(20));
  EXPECT_EQ(r.UninstallCommand, (std::vector<std::string>{session.InstallFolder + "/bin/zex", "-ui"}));
  EXPECT_EQ(r.DisplayIcon, session.InstallFolder + "/bin/zex");
  EXPECT_EQ(r.DisplayVersion, GetSetupString(0));
  EXPECT_EQ(r.EstimatedSize, 5u);
  EXPECT_EQ(r.Publisher, GetSetupString(960));
  EXPECT_EQ(session.Log.Lines().back(), "File Copy: " + InstallRecordsFile(false));

  // Older files and files without the scope key read as before.
  struct {
    const char* text;
    bool all;
    uint32_t flags;
  } files[] = {{"[Install]\nINSTALLTOALL=1\n[Uninstall]\nDisplayName=Q\n", true, 7},
               {"[Install]\nFLAGS=6\n", false, 6},
               {"[Install]\nFLAGS=5\n", true, 5},
               {"[Install]\nINSTALLTOALL=0\nFLAGS=zz\n", false, 7}};
  // A missing or unreadable FLAGS gives 7. Without INSTALLTOALL the scope comes from the lowest
  // flag bit: 6 means one user, 5 means all. When the key is there it wins, so the last file is
  // for one user although its flags fall back to 7.
  for (const auto& f : files) {
    ASSERT_TRUE(TryWriteFileAtomic(root + "/r.ini", f.text));
    // r still holds the previous file's values, so this also shows that a read replaces them: the
    // last file must turn InstallToAll from true back to false.
    ASSERT_TRUE(ReadInstallRecords(root + "/r.ini", r));
    EXPECT_EQ(r.InstallToAll, f.all) << f.text;
    EXPECT_EQ(r.Flags, f.flags) << f.text;
  }

  // The records' folder is a file: the write fails and says so.
  ASSERT_TRUE(TryWriteFileAtomic(root + "/blocked", "x"));
  // A regular file in the folder's place stops root as well, which mere permission bits would not.
  setenv("XDG_CONFIG_HOME", (root + "/blocked").c_str(), 1);
  EXPECT_FALSE(WriteSetupRecords(session, 0));
}

TEST_F(SetupInstall, TheDesktopAcceptsTheEntriesAndAChangeOfScopeMovesThem) {
  REQUIRE_TOOL("desktop-file-validate");
  REQUIRE_TOOL("update-mime-database");
  REQUIRE_TOOL("xdg-mime");
  const std::string user = root + "/home/.local/share", system = SystemFolders().DataHome;
  ASSERT_TRUE(WriteSetupShortcuts(session, sfAllUsers | sfDesktopShortcut));
  WaitForSpawnedPrograms();
  EXPECT_TRUE(fs::exists(DesktopEntryFile(system)));
  const std::string shortcut = root + "/home/Desktop/" + GetSetupString(20) + ".desktop";
  for (const std::string& entry : {DesktopEntryFile(system), shortcut}) {
    std::string out;
    EXPECT_TRUE(RunTool({"desktop-file-validate", entry}, 60, &out)) << entry << out;
  }
  struct stat st;
  ASSERT_EQ(stat(shortcut.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Now for this user only: the all-users entries go, the user's come, and everything is logged.
  ASSERT_TRUE(WriteSetupShortcuts(session, 0));
  WaitForSpawnedPrograms();
  for (const std::string& f : FileTypeEntryFiles(system)) EXPECT_FALSE(fs::exists(f)) << f;
  for (const std::string& f : FileTypeEntryFiles(user)) {
    EXPECT_TRUE(fs::exists(f)) << f;
    const auto& lines = session.Log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "File Copy: " + f), lines.end()) << f;
  }
  const std::string text = ReadAll(DesktopEntryFile(user));
  // The path in Exec is quoted, so an install folder with spaces stays one argument.
  for (const std::string& line : {"Name=" + GetSetupString(20) + "\n", "Comment=" + GetSetupString(220) + "\n",
                                  "Exec=\"" + SetupProgramFile(session) + "\" %F\n", std::string("Icon=zex\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  // xdg-mime chooses its method by the desktop it finds, so the test fixes one and removes the
  // variable again afterwards.
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  ASSERT_TRUE(TryWriteFileAtomic(root + "/a.cod", std::string("\x01\x02zex\x03", 6)));
  std::string out;
  EXPECT_TRUE(RunTool({"xdg-mime", "query", "filetype", root + "/a.cod"}, 60, &out));
  // Only the type itself is compared; a charset after a semicolon or the line end is cut off.
  EXPECT_EQ(out.substr(0, out.find_first_of(";\n")), "application/x-zex-encrypted-document") << out;
  unsetenv("XDG_CURRENT_DESKTOP");
}

}  // namespace
