// The uninstall of an installed copy, in a scratch install folder: what the log names goes, in
// reverse order, and only when it belongs to the installation; the early exits change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/Shell.h"
#include "shell/Uninstall.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

namespace {

// Runs UninstallProgram on a scratch install folder and checks what is left on disk, what the user
// was told and whether file types were unregistered. The fixture puts one program file in the
// folder and swaps the message box and three uninstall services for lambdas that read or write its
// own fields. A test sets those fields, writes the install log, runs the uninstall, then looks at
// the folder and at the recorded box texts. The hooks are global and hold a pointer to the
// fixture, so TearDown has to replace them.
class Uninstall : public ScratchHome {
 protected:
  std::string inst;  // the install folder, with "/"
  // Box texts in the order shown. The same answer is returned to the question and to the closing
  // note.
  std::vector<std::string> boxes;
  int answer = mrYes;
  bool otherCopy = false;
  // Written with a trailing "/", as the hook in SetUp appends one before comparing. Set to inst +
  // "A/", it makes the folder inst + "A" read-only for the uninstall; left empty, it matches no
  // folder.
  std::string unwritable;
  int unregistered = 0;

  void SetUp() override {
    ScratchHome::SetUp();
    inst = root + "inst/";
    SysForceDirectories(inst + "bin");
    Put(inst + "bin/zex");
    SetProgramLocation(W(inst + "bin/"), u"", false, false);
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      boxes.push_back(text);
      return answer;
    });
    UninstallServices().OtherCopyRunning = [this] { return otherCopy; };
    UninstallServices().UnregisterFileTypes = [this](const std::string&) { ++unregistered; };
    UninstallServices().FolderWritable = [this](const std::string& folder) { return folder + "/" != unwritable; };
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    // Assigning a fresh struct drops the three lambdas at once, so none is called with a fixture
    // that is gone.
    UninstallServices() = TUninstallServices();
    ScratchHome::TearDown();
  }
  // The path needs a "/", since everything before the last one is created as a folder. A failed
  // ASSERT here leaves only this helper, not the calling test.
  static void Put(const std::string& path) {
    SysForceDirectories(path.substr(0, path.rfind('/')));
    ASSERT_TRUE(TryWriteFileAtomic(path, "x"));
  }
  void Log(const std::vector<std::string>& lines) { ASSERT_TRUE(WriteInstallLog(inst + "Install.log", lines)); }
  static bool Exists(const std::string& p) { return SysPathExists(p); }
};

TEST_F(Uninstall, RemovesWhatTheLogNamesInReverseOrder) {
  Put(inst + "A/B/f");
  Put(inst + "C/f2");
  Put(inst + "C/mine");  // added by the user: C and its parents stay
  Put(inst + "keep1");
  Put(inst + "keep2");
  // Lines stand in order of creation, each folder before its contents, so reading them backwards
  // empties A/B before removing it, and then A. The keep1 line in lower case and the keep2 line
  // with a leading space are not taken as entries: the prefix has to match exactly, from the first
  // character.
  Log({"Made Dir: " + inst + "bin", "File Copy: " + inst + "bin/zex", "Made Dir: " + inst + "A",
       "Made Dir: " + inst + "A/B", "File Copy: " + inst + "A/B/f", "file copy: " + inst + "keep1",
       " File Copy: " + inst + "keep2", "Made Dir: " + inst + "C", "File Copy: " + inst + "C/f2"});
  UninstallProgram();
  for (const char* gone : {"A/B/f", "A/B", "A", "C/f2", "bin/zex", "bin", "Install.log"}) EXPECT_FALSE(Exists(inst + gone)) << gone;
  for (const char* kept : {"keep1", "keep2", "C/mine"}) EXPECT_TRUE(Exists(inst + kept)) << kept;
  EXPECT_EQ(unregistered, 1);
  ASSERT_EQ(boxes.size(), 2u);  // the question, then the closing note naming the user folder
  EXPECT_NE(boxes[1].find(WideToUtf8(GetDataFolder(dfkUserData))), std::string::npos) << boxes[1];
  // The install path would appear in the note only if something from there were listed. Folder C,
  // left because of the user's file, is not reported.
  EXPECT_EQ(boxes[1].find(inst), std::string::npos) << boxes[1];

  // With everything gone, the install folder itself goes too.
  fs::remove_all(inst);
  SysForceDirectories(inst + "bin");
  Put(inst + "bin/zex");
  // This time the log's first line is the install folder itself, so it comes up last, when bin is
  // gone. Install.log lies in it too and must be deleted before the folder can go.
  Log({"Made Dir: " + inst, "Made Dir: " + inst + "bin", "File Copy: " + inst + "bin/zex"});
  UninstallProgram();
  EXPECT_FALSE(Exists(inst));
  EXPECT_TRUE(Exists(root));
}

// A real executable is copied over the dummy, so that a process is running from bin/zex during the
// uninstall. Deleting a file on Linux takes away its name, while the running process keeps the
// contents.
TEST_F(Uninstall, TheRunningProgramFileIsRemovedWhileItRuns) {
  std::error_code ec;
  fs::copy_file("/bin/sleep", inst + "bin/zex", fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec);
  chmod((inst + "bin/zex").c_str(), 0755);
  const pid_t pid = SpawnProgram({inst + "bin/zex", "30"});
  ASSERT_GT(pid, 0);
  Log({"Made Dir: " + inst + "bin", "File Copy: " + inst + "bin/zex"});
  UninstallProgram();
  EXPECT_FALSE(Exists(inst + "bin/zex"));
  // Signal 0 delivers nothing and only tells whether the process exists. The 30 seconds given to
  // sleep keep it alive up to this point.
  EXPECT_EQ(kill(pid, 0), 0);  // still running
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST_F(Uninstall, PathsOutsideTheInstallationAreRefusedAndListed) {
  const std::string outside = root + "outside/";
  Put(outside + "victim");
  Put(outside + "sub/victim3");
  ASSERT_EQ(symlink((outside).c_str(), (inst + "link").c_str()), 0);           // a folder leading out
  ASSERT_EQ(symlink((outside + "victim").c_str(), (inst + "last").c_str()), 0);  // a file leading out
  // One path for each way out: a plain outside path, one that starts with the install folder but
  // climbs out with "..", a file and a folder reached through a linked folder, a link whose target
  // is outside, and a relative path. Comparing the beginning of the text alone would let four of
  // them pass.
  const std::vector<std::string> refused = {outside + "victim", inst + "../outside/victim", inst + "link/sub/victim3",
                                            inst + "link/sub", inst + "last", "relative/victim"};
  std::vector<std::string> lines;
  for (const std::string& p : refused) lines.push_back((p == inst + "link/sub" ? "Made Dir: " : "File Copy: ") + p);
  Log(lines);
  UninstallProgram();
  for (const char* kept : {"victim", "sub/victim3", "sub"}) EXPECT_TRUE(Exists(outside + kept)) << kept;
  EXPECT_TRUE(Exists(inst + "last"));
  ASSERT_EQ(boxes.size(), 2u);
  // The closing note has to show each refused path as the log spells it, not in a resolved form.
  for (const std::string& p : refused) EXPECT_NE(boxes[1].find(p), std::string::npos) << p << "\n" << boxes[1];
}

TEST_F(Uninstall, EarlyExitsChangeNothing) {
  Put(inst + "A/f");
  const std::vector<std::string> log = {"Made Dir: " + inst + "A", "File Copy: " + inst + "A/f"};
  // Each row has a single reason to stop and leaves the other conditions favourable. The text in
  // said is looked for in the last box shown, which for the answer No is the question itself.
  struct Case {
    const char* name;
    bool other;
    int answer;
    bool writable;
    bool logged;
    std::string said;
  } cases[] = {
      {"another copy runs", true, mrYes, true, true, "There are running instances"},
      {"the answer is No", false, mrNo, true, true, "completely remove"},
      {"a folder the user may not change", false, mrYes, false, true, inst + "A/f"},
      {"no log", false, mrYes, true, false, "Cannot open install log file (\"" + inst + "Install.log\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    otherCopy = c.other;
    answer = c.answer;
    unwritable = c.writable ? "" : inst + "A/";
    // The log is written anew on each turn, and removed for the last row, where the uninstall must
    // not create one either.
    if (c.logged)
      Log(log);
    else
      fs::remove(inst + "Install.log");
    UninstallProgram();
    EXPECT_TRUE(Exists(inst + "A/f"));
    EXPECT_TRUE(Exists(inst + "bin/zex"));
    EXPECT_EQ(Exists(inst + "Install.log"), c.logged);
    // The counter is not reset between rows, so one unregistering in any of them fails here.
    EXPECT_EQ(unregistered, 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(c.said), std::string::npos) << boxes.back();
  }
}

TEST_F(Uninstall, TheSharedDataGoesAsTheLogNamesIt) {
  // Fallen back to the documents folder: the user's own files there stay.
  Log({"File Copy: " + inst + "bin/zex"});
  const std::string docs = WideToUtf8(GetDataFolder(dfkCommonData));
  ASSERT_EQ(docs, Home() + "/Documents/Quorvale/");
  Put(docs + "letter.rtf");
  UninstallProgram();
  EXPECT_TRUE(Exists(docs + "letter.rtf"));
  // Beside the program: what the installer logged goes, a file the user put there stays with
  // its folders.
  ResetPathState();
  // Resetting the path state means the program location has to be given again before the second
  // half.
  SetProgramLocation(W(inst + "bin/"), u"", false, false);
  const std::string shared = inst + "share/Quorvale/";
  Put(inst + "bin/zex");
  Put(shared + "Hidden/install_stamp");
  Put(shared + "Public/Templates/sample.rtf");
  Put(shared + "Public/Templates/mine.rtf");
  Put(shared + "Update.log");
  // Folders are logged with a closing "/" here and without one in the first test; both spellings
  // must work. The unlogged mine.rtf keeps Templates and each folder above it, whereas Hidden held
  // only a logged file and goes.
  Log({"Made Dir: " + inst, "Made Dir: " + inst + "bin/", "File Copy: " + inst + "bin/zex", "Made Dir: " + inst + "share/",
       "Made Dir: " + shared, "Made Dir: " + shared + "Hidden/", "File Copy: " + shared + "Hidden/install_stamp",
       "Made Dir: " + shared + "Public/", "Made Dir: " + shared + "Public/Templates/",
       "File Copy: " + shared + "Public/Templates/sample.rtf", "File Copy: " + shared + "Update.log"});
  UninstallProgram();
  for (const char* gone : {"bin", "share/Quorvale/Hidden", "share/Quorvale/Update.log", "share/Quorvale/Public/Templates/sample.rtf"})
    EXPECT_FALSE(Exists(inst + gone)) << gone;
  EXPECT_TRUE(Exists(shared + "Public/Templates/mine.rtf"));
  EXPECT_TRUE(Exists(docs + "letter.rtf"));
}

TEST_F(Uninstall, TheDocumentTypesAreUnregistered) {
  REQUIRE_TOOL("update-mime-database");
  REQUIRE_TOOL("xdg-mime");
  // The counting hook is taken out, so the uninstall does its own unregistering.
  UninstallServices().UnregisterFileTypes = nullptr;
  ASSERT_TRUE(RegisterFileTypes(false, inst + "bin/zex"));
  // Registration starts other programs; the uninstall must not begin while they still work on the
  // same files.
  WaitForSpawnedPrograms();
  const std::string entry = DesktopEntryFile(Home() + "/.local/share");
  ASSERT_TRUE(Exists(entry));
  Log({"File Copy: " + entry, "File Copy: " + inst + "bin/zex"});
  UninstallProgram();
  WaitForSpawnedPrograms();
  EXPECT_FALSE(Exists(entry));
  // The xdg tools choose how to look up a type by the desktop named here, so it is set for the
  // query and removed afterwards.
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  const std::string doc = root + "a.cod";
  ASSERT_TRUE(TryWriteFileAtomic(doc, "\x01\x02zex\x03"));
  std::string out;
  RunTool({"xdg-mime", "query", "filetype", doc}, 60, &out);
  unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_EQ(out.find("x-zex"), std::string::npos) << out;
}

}  // namespace
