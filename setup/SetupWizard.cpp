/*
 * Drives an installation from the command line to the exit code, with a window or silently.
 * RunSetupWizard fills one TSetupState through InitSetupState; a silent run then goes straight to
 * RunSetupInstallStep, while the window edits the same state in UpdatePage and reaches the step
 * through GoToPage(3). The step writes files and records, test-runs the installed program and may
 * start it, and leaves its result in ExitCode and Done. As root, programs are started through
 * StartAsUser, which gives up root for the user behind sudo or pkexec when there is one.
 */
#include "setup/SetupWizard.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/types.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <cairo.h>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/InstallRecords.h"
#include "platform/sys/InstanceLock.h"
#include "platform/sys/InstanceSocket.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/PaintCanvas.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Theme.h"
#include "platform/ui/UiConsts.h"

namespace {

// Texts of the string table.
enum : int {
  // Get adds the language, 0 to 7, to a base number, so a text with all its translations takes up
  // eight numbers. The page titles rely on steps of 20: 280, 300 and 320 for pages 0, 1 and 2.
  kStrProductName = 240,
  kStrCaption = 260,
  kStrPageTitle = 280,
  kStrWelcome = 40,
  kStrLanguage = 60,
  kStrAccept = 80,
  kStrPortable = 100,
  kStrAllUsers = 140,
  kStrDesktop = 160,
  kStrLaunch = 200,
  kStrAcceptFirst = 400,
  kStrCloseRunning = 420,
  kStrQuit = 440,
  kStrPortableHelpEn = 460,
  kStrPortableHelpFr = 463,
  kStrPortableRefused = 480,
  kStrBack = 520,
  kStrNext = 540,
  kStrFinish = 560,
  kStrCancel = 580,
  kStrBrowse = 600,
  kStrPortableExplained = 660,
  kStrNotExecutable = 680,
  kStrDoesNotStart = 700,
  kStrNoUserToStart = 720,
  kStrLanguageNames = 940,
};

// WritePortableMarker spells the same name out for itself; the two have to stay equal, or a
// portable copy would not be recognised on the next run.
constexpr const char* kPortableMarker = "Quorvale.ini";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const std::string& S(int id) { return GetSetupString(id); }

std::string DefaultRoot() { return InstallProgramsFolder(); }

}  // namespace

// ---- Command line and language

TSetupCommandLine ParseSetupCommandLine(const std::vector<std::string>& args) {
  TSetupCommandLine r;
  // From the last to the first, so the first folder given wins.
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    const std::string& a = *it;
    if (a.size() < 2 || a[0] != '-') continue;
    if (a[1] == 'd' || a[1] == 'D') {
      r.HasFolder = true;
      // The folder is joined to the option: -d/opt/zex gives /opt/zex. A bare -d gives an empty
      // folder, with HasFolder still true.
      r.Folder = a.substr(2);
      // A shell does not normally expand a tilde inside a word such as -d~/zex, so it is done
      // here. substr(1) keeps the slash, and ~name stays as it is.
      if (r.Folder == "~" || r.Folder.rfind("~/", 0) == 0) r.Folder = SysHomeFolder() + r.Folder.substr(1);
    } else if (a[1] == 's' || a[1] == 'S') {
      r.Silent = true;
    }
  }
  return r;
}

int SetupLanguageForLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* locale = nullptr;
  // The order is that of POSIX, LC_ALL first; an empty variable counts as not set.
  for (const char* v : {lcAll, lcMessages, lang})
    if (v && *v) {
      locale = v;
      break;
    }
  if (!locale) return kSetupEnglish;
  const std::string l = Lower(locale);
  // Tested before the cut below, which would reduce zh_TW to zh and pick entry 6.
  if (l.rfind("zh_tw", 0) == 0) return 7;
  // de_AT.UTF-8 is cut to de and gives 0. C matches no code and falls back to English.
  const size_t end = l.find_first_of("_.@");
  const std::string code = l.substr(0, end);
  for (int i = 0; i < 7; ++i)
    if (code == kSetupLanguages[i].Code) return i;
  return kSetupEnglish;
}

// ---- A running copy

TRunningProbe DefaultRunningProbe() {
  TRunningProbe p;
  if (std::string own = InstanceFolder(); !own.empty()) p.InstanceFolders.push_back(own);
  if (geteuid() == 0) {
    // Every user's runtime folder: a copy of another user also holds the program file open.
    if (DIR* d = opendir("/run/user")) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') p.InstanceFolders.push_back(std::string("/run/user/") + e->d_name + "/zex/");
      closedir(d);
    }
  }
  return p;
}

// Looks first for a listening instance socket, which does not depend on where that copy is
// installed, then in ProcRoot for a process whose executable is programFile. A folder or link that
// cannot be read counts as nothing found.
bool IsProgramRunning(const std::string& programFile, const TRunningProbe& probe) {
  for (const std::string& folder : probe.InstanceFolders)
    for (const std::string& socket : InstanceSockets(folder))
      if (InstanceListening(socket)) return true;
  if (programFile.empty()) return false;
  DIR* d = opendir(probe.ProcRoot.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    char target[4096];
    const std::string link = probe.ProcRoot + "/" + e->d_name + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string exe(target, static_cast<size_t>(n));
    // A program file replaced while it runs reads as "<path> (deleted)".
    if (exe == programFile || exe == programFile + " (deleted)") {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// ---- Messages

int ShowSetupMessage(const std::string& text, TSetupMessageKind kind, TSetupMessageButtons buttons) {
  TForm box(nullptr);
  box.SetCaption(Utf8ToWide(S(kStrCaption)));
  TImage* icon = new TImage(&box);
  icon->SetParent(&box);
  icon->Icon = kind == smkError ? 2 : kind == smkQuestion ? 4 : 3;
  icon->SetBounds(12, 12, 32, 32);
  TLabel* label = new TLabel(&box);
  label->SetName("MsgLbl");
  label->SetParent(&box);
  label->SetAutoSize(false);
  label->WordWrap = true;
  WideString wide = Utf8ToWide(text);
  // Done before the wrapping below, so that these breaks count toward the height.
  std::replace(wide.begin(), wide.end(), u'|', u'\n');
  label->SetCaption(wide);
  const int lines = std::max<int>(1, static_cast<int>(WrapText(MeasureCanvas(), wide, 300).size()));
  const int textHeight = lines * (label->FontPixels + 4);
  label->SetBounds(56, 14, 300, textHeight);
  struct TChoice {
    const char16_t* Caption;
    int Result;
  };
  std::vector<TChoice> choices;
  if (buttons == smbYesNo) choices = {{u"&Yes", mrYes}, {u"&No", mrNo}};
  else if (buttons == smbAbortRetryIgnore) choices = {{u"&Abort", mrAbort}, {u"&Retry", mrRetry}, {u"&Ignore", mrIgnore}};
  else choices = {{u"OK", mrOk}};
  // 52 clears the icon, which ends at 44; 26 is the label's top of 14 plus a gap of 12. The larger
  // value holds, so a long text pushes the buttons down.
  const int width = 372, top = std::max(52, textHeight + 26);
  // Each button takes 79 pixels and a gap of 6, and the row ends 12 from the right edge: three
  // start at 372 - 12 - 255 + 6 = 111, and the last ends at 360.
  int x = width - 12 - static_cast<int>(choices.size()) * 85 + 6;
  for (size_t i = 0; i < choices.size(); ++i) {
    TButton* b = new TButton(&box);
    b->SetParent(&box);
    b->SetCaption(choices[i].Caption);
    b->ModalResult = choices[i].Result;
    b->Default = i == 0;
    b->Cancel = choices.size() == 1 || choices[i].Result == mrNo || choices[i].Result == mrAbort;
    b->SetBounds(x, top, 79, 24);
    x += 85;
  }
  box.SetClientSize(width, top + 36);
  return box.ShowModal();
}

// ---- Who the program starts as

bool FindInvokingUser(TInvokingUser& user) {
  for (const char* name : {"SUDO_UID", "PKEXEC_UID"}) {
    const char* v = getenv(name);
    if (!v || !*v) continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long uid = std::strtoul(v, &end, 10);
    // Trailing characters, overflow and 0 are refused: 1000x names nobody, and changing to root
    // would drop nothing.
    if (errno || *end || uid == 0) continue;
    passwd pw{}, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(static_cast<uid_t>(uid), &pw, buffer, sizeof buffer, &found) != 0 || !found) continue;
    user.Uid = found->pw_uid;
    user.Gid = found->pw_gid;
    user.Name = found->pw_name;
    user.Home = found->pw_dir;
    return true;
  }
  return false;
}

namespace {

// The environment of the program started for user: ours with their HOME, USER, LOGNAME and
// runtime folder, without sudo's and pkexec's variables and our own data folders (the display
// variables stay).
std::vector<std::string> UserEnvironment(const TInvokingUser& user) {
  std::vector<std::string> env;
  // Compared as prefixes: SUDO_ without an equals sign takes in SUDO_UID, SUDO_USER and the rest.
  static const char* const kDropped[] = {"HOME=", "USER=", "LOGNAME=", "XDG_RUNTIME_DIR=", "SUDO_", "PKEXEC_UID=",
                                         "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "MAIL="};
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (std::none_of(std::begin(kDropped), std::end(kDropped), [&](const char* p) { return v.rfind(p, 0) == 0; }))
      env.push_back(v);
  }
  env.push_back("HOME=" + user.Home);
  env.push_back("USER=" + user.Name);
  env.push_back("LOGNAME=" + user.Name);
  env.push_back("XDG_RUNTIME_DIR=/run/user/" + std::to_string(user.Uid));
  return env;
}

// Starts argv; as root as the invoking user, or (keepRoot) as root when there is none, else
// nothing. outFd, when not -1, takes the child's output. The child's id, or -1. Everything the
// child needs is prepared before the fork: after it, only plain system calls run.
pid_t StartAsUser(const std::vector<std::string>& argv, int outFd, bool keepRoot = false) {
  TInvokingUser user;
  bool drop = geteuid() == 0;
  if (drop && !FindInvokingUser(user)) {
    if (!keepRoot) return -1;
    drop = false;
  }
  std::vector<gid_t> groups(64);
  std::vector<std::string> env;
  if (drop) {
    int n = static_cast<int>(groups.size());
    // When 64 places are too few, the call returns -1 and puts the number needed into n, so a
    // second call with that size can succeed.
    if (getgrouplist(user.Name.c_str(), user.Gid, groups.data(), &n) < 0) {
      groups.resize(static_cast<size_t>(n));
      if (getgrouplist(user.Name.c_str(), user.Gid, groups.data(), &n) < 0) return -1;
    }
    groups.resize(static_cast<size_t>(n));
    env = UserEnvironment(user);
  }
  std::vector<char*> args, envp;
  // These pointers lead into argv and env, which must not change until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Groups and group id go first, since after setuid the process no longer has the right to change
  // them. The last setuid(0) has to fail: if it succeeds, root could be regained, and the child
  // exits.
  if (drop) {
    // Each step checked: a child that could not leave root must not go on.
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(user.Gid) != 0 || setuid(user.Uid) != 0 ||
        setuid(0) == 0)
      _exit(126);
  }
  if (outFd >= 0) {
    // The copies made by dup2 do not carry close-on-exec, so they survive the exec while the
    // pipe's original ends close.
    dup2(outFd, 1);
    dup2(outFd, 2);
  }
  // A signal mask passes through exec; clearing it keeps the program from starting with signals
  // blocked by the installer.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setsid();
  if (drop) execve(args[0], args.data(), envp.data());
  else execv(args[0], args.data());
  // Reached only when the exec failed. _exit skips the exit handlers and the output buffers copied
  // from the parent.
  _exit(127);
}

}  // namespace

bool StartInstalledProgram(const std::vector<std::string>& argv) {
  if (geteuid() != 0) return SpawnProgram(argv) > 0;
  return StartAsUser(argv, -1) > 0;
}

// Runs the program once with --version and accepts only a normal exit with status 0 in time.
// Otherwise message says why: not executable, a system error, no answer, or the program's own
// output.
bool InstalledProgramRuns(const std::string& program, std::string& message, int timeoutMs) {
  struct statvfs vfs {};
  if (access(program.c_str(), X_OK) != 0 || (statvfs(program.c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOEXEC))) {
    message = FormatSetupText(S(kStrNotExecutable), program, program);
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    message = std::strerror(errno);
    return false;
  }
  // "--version" answers before the program does anything else, so without an invoking user the
  // check may run as root: it proves the loader finds everything the program needs.
  const pid_t pid = StartAsUser({program, "--version"}, pipeFds[1], true);
  // Closed here so that no writing end stays open in the parent; otherwise read would never report
  // the end of the output.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    message = std::strerror(errno);
    return false;
  }
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    // The rest is worked out anew each round, so a program that keeps writing cannot push the
    // deadline back.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;  // the deadline is checked above
    char buf[1024];
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the limit so that the child does not block on a full pipe. At most 4095
    // + 1024 = 5119 bytes are kept.
    if (output.size() < 4096) output.append(buf, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  // The child has to be ended before the wait below, which has no time limit of its own.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  if (timedOut) output = "(no answer within " + std::to_string(timeoutMs / 1000) + " s)";
  // The last placeholder takes the output, or the program's path when there is none; earlier ones
  // get an empty text.
  message = FormatSetupText(S(kStrDoesNotStart), {}, output.empty() ? program : output);
  return false;
}

// ---- State and install step

namespace {

// A message of the wizard: through the state's hook when it has one.
int Say(TSetupState& s, const std::string& text, TSetupMessageKind kind, TSetupMessageButtons buttons) {
  return s.Message ? s.Message(text, kind, buttons) : ShowSetupMessage(text, kind, buttons);
}

}  // namespace

// Later sources override earlier ones: the locale and the defaults, then the records of a previous
// install, then the command line. The scope is set after them, because recorded flags may not fit
// who runs the installer now.
void InitSetupState(TSetupState& s, const std::vector<std::string>& args) {
  s.Language = SetupLanguageForLocale(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"));
  s.Flags = sfAllUsers | sfDesktopShortcut | sfStartProgram;
  TInstallRecords records;
  if (ReadInstallRecords(InstallRecordsFile(s.AsRoot), records)) {
    s.PreviousInstall = true;
    for (int i = 0; i < 8; ++i)
      if (Lower(records.UiLang) == kSetupLanguages[i].Code) s.Language = i;
    if (!records.MainDir.empty()) s.InstallFolder = records.MainDir;
    s.Flags = records.Flags & 7;
  }
  const TSetupCommandLine line = ParseSetupCommandLine(args);
  if (line.HasFolder) s.InstallFolder = line.Folder;
  s.Silent = line.Silent;
  // Who installs decides the scope: root for anyone, a user for themselves.
  s.Flags = s.AsRoot ? (s.Flags | sfAllUsers) : (s.Flags & ~uint32_t(sfAllUsers));
  SetupStrings().Language = s.Language;
  NormalizeSetupFolder(s);
}

// Sets Portable when the folder holds the marker but does not clear it otherwise, so a choice made
// by hand survives a change of folder. True tells the caller that the folder forces it.
bool NormalizeSetupFolder(TSetupState& s) {
  s.InstallFolder = NormalizeInstallPath(s.InstallFolder, DefaultRoot());
  if (SysFileExists(s.InstallFolder + "/" + kPortableMarker)) {
    s.Portable = true;
    return true;
  }
  return false;
}

// True means the wizard is finished, whether or not the install worked; ExitCode tells which.
// False keeps the window on its page, so that the user can choose another folder or close the
// running copy. The refusals come first, before anything is written; then follow files, records,
// the test run and the start.
bool RunSetupInstallStep(TSetupState& s) {
  const auto message = [&](int id, TSetupMessageKind kind, const std::string& value = {}) {
    const std::string text = value.empty() ? S(id) : FormatSetupText(S(id), value, value);
    if (s.Silent) std::fprintf(stderr, "zex_setup: %s\n", text.c_str());
    else Say(s, text, kind, smbOK);
  };
  if (s.Portable && !PortableInstallAllowed(s.InstallFolder)) {
    if (!s.Silent) {
      message(kStrPortableRefused, smkInformation);
      return false;
    }
    // Silent: the same refusal, told on the error output, for nothing is asked.
    message(kStrPortableRefused, smkInformation);
    s.ExitCode = kSetupExitWriteFailed;
    s.Done = true;
    return true;
  }
  TSetupSession session;
  session.InstallFolder = s.InstallFolder;
  session.Portable = s.Portable;
  session.Silent = s.Silent;
  session.AsRoot = s.AsRoot;
  if (!s.Silent)
    session.AskOnError = [&](const std::string& text) {
      const int r = Say(s, text, smkError, smbAbortRetryIgnore);
      // Any answer other than Retry and Ignore counts as Abort.
      return r == mrRetry ? TSetupAnswer::Retry : r == mrIgnore ? TSetupAnswer::Ignore : TSetupAnswer::Abort;
    };
  const std::string program = SetupProgramFile(session);
  const bool running = s.ProgramRunning ? s.ProgramRunning(program) : IsProgramRunning(program);
  if (running) {
    if (s.Silent) {
      message(kStrCloseRunning, smkInformation);
      s.ExitCode = kSetupExitRunning;
      s.Done = true;
      return true;
    }
    message(kStrCloseRunning, smkInformation);
    return false;
  }
  const uint32_t flags = s.Flags;
  // Loaded before the first write, so that new lines extend the earlier log. A first install has
  // none, so a false result does not stop the step.
  if (!s.Portable) LoadSetupInstallLog(session, (flags & sfAllUsers) != 0);

  // Every file is logged, the data files too: the uninstall removes exactly what the log names.
  struct TFile {
    const TSetupEntry* Entry;
    std::string Path;
    bool Program;
  };
  std::vector<TFile> files;
  bool ok = true;
  for (const TSetupEntry* e : SelectSetupEntries("zex")) files.push_back({e, program, true});
  for (const char* name : {"License.txt", "THIRD-PARTY.md"})
    for (const TSetupEntry* e : SelectSetupEntries(name)) files.push_back({e, s.InstallFolder + "/" + name, false});
  const std::string publicFolder = GetSetupDataFolder(session, sdkPublic);
  ok = !publicFolder.empty();
  if (!ok && s.Silent) std::fprintf(stderr, "zex_setup: the data folder in %s cannot be made.\n", s.InstallFolder.c_str());
  if (ok)
    for (const char* folder : {"Templates\\", "Clip Library\\"})
      for (const TSetupEntry* e : SelectSetupEntries(folder)) {
        std::string path = publicFolder + e->Name;
        std::replace(path.begin(), path.end(), '\\', '/');
        // A portable copy keeps the user's edited templates and clips.
        if (s.Portable && SysPathExists(path)) continue;
        files.push_back({e, path, false});
        session.UpdateFiles.push_back(path);
      }
  for (const TFile& f : files) {
    if (!ok) break;
    ok = WriteSetupFile(session, *f.Entry, f.Path, f.Program);
    if (!ok && s.Silent) std::fprintf(stderr, "zex_setup: %s\n", FormatSetupText(S(500), f.Path, f.Path).c_str());
  }
  if (!ok) {
    // Also after Abort in the wizard: the process must not end as if it had installed.
    s.ExitCode = kSetupExitWriteFailed;
    s.Done = true;
    return true;
  }
  bool recorded = true;
  if (s.Portable) {
    recorded = WritePortableMarker(session);
  } else {
    // One time for the stamp and the update log, so that both name the same install.
    const TDateTime installTime = Now();
    // A single & evaluates each operand, so one failed record does not stop the others from being
    // attempted.
    recorded = WriteSetupStamp(session, installTime) & WriteSetupShortcuts(session, flags) &
               WriteSetupUpdateLog(session, installTime) & WriteSetupRecords(session, flags) &
               SaveSetupInstallLog(session);
  }
  if (!recorded) {
    std::fprintf(stderr, "zex_setup: a record of the install could not be written.\n");
    s.ExitCode = kSetupExitNotRecorded;
  }
  // The records stay even when the program does not run, so that the uninstall still works.
  std::string why;
  if (!InstalledProgramRuns(program, why)) {
    if (s.Silent) std::fprintf(stderr, "zex_setup: %s\n", why.c_str());
    else Say(s, why, smkError, smbOK);
    s.ExitCode = kSetupExitNotRecorded;
    s.Done = true;
    return true;
  }
  if (!s.Silent && (flags & sfStartProgram)) {
    const std::vector<std::string> argv = {program, "-uilp", kSetupLanguages[s.Language].Code};
    TInvokingUser user;
    // Looked up here only to give this case its own message; StartAsUser finds the user again for
    // itself.
    if (s.AsRoot && !FindInvokingUser(user)) {
      Say(s, S(kStrNoUserToStart), smkInformation, smbOK);
    } else if (!(s.StartProgram ? s.StartProgram(argv) : StartInstalledProgram(argv))) {
      Say(s, FormatSetupText(S(kStrDoesNotStart), program, program), smkError, smbOK);
    }
  }
  s.Done = true;
  return true;
}

// ---- The window

namespace {

// The logo: a PNG resource decoded by cairo and laid on the panel's colour.
void LoadLogo(TImage* image, uint32_t background) {
  const TResource res = FindResource("PNG", "LOGO");
  if (!image || !res) return;
  struct TReader {
    const unsigned char* data;
    size_t left;
  } reader{reinterpret_cast<const unsigned char*>(res.Data), res.Size};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t {
        auto* r = static_cast<TReader*>(closure);
        // A request past the end fails as a whole, so cairo reports an error instead of the copy
        // running beyond the resource.
        if (length > r->left) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->data, length);
        r->data += length;
        r->left -= length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Rows may be padded, so they are addressed by the stride and not by w * 4.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* px = cairo_image_surface_get_data(s);
    image->PictureWidth = w;
    image->PictureHeight = h;
    image->Pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t argb;
        std::memcpy(&argb, px + y * stride + x * 4, 4);
        const uint32_t a = argb >> 24;
        // Premultiplied colour over the background (a TColor: red in the low byte).
        const auto mix = [&](int shift, int bgShift) {
          // The colour is already multiplied by alpha, so only the background is scaled: black at
          // alpha 128 over white gives 0 + 255 * 127 / 255 = 127.
          const uint32_t c = (argb >> shift) & 0xFF, bg = (background >> bgShift) & 0xFF;
          return std::min<uint32_t>(255, c + bg * (255 - a) / 255);
        };
        // cairo has red at bit 16 and blue at bit 0; the two change places.
        image->Pixels[static_cast<size_t>(y) * w + x] = mix(16, 0) | (mix(8, 8) << 8) | (mix(0, 16) << 16);
      }
  }
  cairo_surface_destroy(s);
}

}  // namespace

TMainForm::TMainForm(TSetupState& state) : TForm(nullptr), State(state) {}

// Looks up the controls, fills in what does not change with the language, and ends with a first
// UpdatePage for the rest. The handlers are attached after the initial values, so that setting
// those does not run them.
void TMainForm::Loaded() {
  TForm::Loaded();
  TPan = Find<TPanel>("TPan");
  WPan = Find<TPanel>("WPan");
  LPan = Find<TPanel>("LPan");
  DPan = Find<TPanel>("DPan");
  TLbl = Find<TLabel>("TLbl");
  WLbl = Find<TLabel>("WLbl");
  LnLbl = Find<TLabel>("LnLbl");
  Img = Find<TImage>("Img");
  LnBx = Find<TComboBox>("LnBx");
  LMemo = Find<TMemo>("LMemo");
  LiBx = Find<TCheckBox>("LiBx");
  PBx = Find<TCheckBox>("PBx");
  ABx = Find<TCheckBox>("ABx");
  DkBx = Find<TCheckBox>("DkBx");
  LBx = Find<TCheckBox>("LBx");
  DEdt = Find<TEdit>("DEdt");
  BwBtn = Find<TButton>("BwBtn");
  PIBtn = Find<TButton>("PIBtn");
  BBtn = Find<TButton>("BBtn");
  NBtn = Find<TButton>("NBtn");
  CBtn = Find<TButton>("CBtn");
  if (!TPan || !WPan || !LPan || !DPan || !TLbl || !WLbl || !LnLbl || !Img || !LnBx || !LMemo || !LiBx || !PBx || !ABx ||
      !DkBx || !LBx || !DEdt || !BwBtn || !PIBtn || !BBtn || !NBtn || !CBtn)
    throw std::runtime_error("The installer's form lacks its controls");
  TPan->Color = 0xFFFFFF;
  TLbl->FontBold = true;
  LoadLogo(Img, Theme::kWindow);
  SetupStrings().FillingLanguageList = true;
  for (int i = 0; i < 8; ++i) LnBx->AddItem(Utf8ToWide(S(kStrLanguageNames + i)), i);
  SetupStrings().FillingLanguageList = false;
  LMemo->ReadOnly = true;
  const std::vector<const TSetupEntry*> licence = SelectSetupEntries("License.txt");
  if (!licence.empty()) {
    WideString text = Utf8ToWide(licence.back()->Bytes());
    LMemo->SetText(text);
  }
  LMemo->SetBounds(LMemo->Left(), LMemo->Top(), LMemo->Width(), LiBx->Top() - LiBx->Height() / 2 - LMemo->Top());
  LiBx->SetChecked(true);
  PIBtn->SetCaption(u"?");
  // The three page panels share one place, and UpdatePage shows the one that belongs to
  // State.Page.
  LPan->SetBounds(WPan->Left(), WPan->Top(), WPan->Width(), WPan->Height());
  DPan->SetBounds(WPan->Left(), WPan->Top(), WPan->Width(), WPan->Height());
  // Both scopes are decided by who runs the installer.
  ABx->SetEnabled(false);
  const TNotifyEvent handler = [this](TObject* sender) { UpdatePage(sender); };
  LnBx->OnChange = handler;
  LnBx->OnSelect = handler;
  DEdt->OnChange = handler;
  for (TControl* c : std::initializer_list<TControl*>{BwBtn, PIBtn, PBx, ABx, DkBx, LBx, BBtn, NBtn, CBtn}) c->OnClick = handler;
  HandlerGate = 1;
  UpdatePage(nullptr);
}

// One handler serves all these controls. The buttons act and return; other senders first update
// State, and then the captions and values are set from it. A null sender is a plain refresh.
void TMainForm::UpdatePage(TObject* sender) {
  if (sender == BwBtn) {
    std::string folder = State.InstallFolder;
    if (FolderPickerHook && FolderPickerHook(S(kStrBrowse), folder)) DEdt->SetText(Utf8ToWide(folder));
    return;
  }
  if (sender == PIBtn) {
    const std::string& address = S(State.Language == 3 ? kStrPortableHelpFr : kStrPortableHelpEn);
    // Without an address, or when the desktop cannot open it, the explanation is shown instead.
    if (address.empty() || !LaunchWithDesktop(address))
      Say(State, S(kStrPortableExplained), smkInformation, smbOK);
    return;
  }
  if (sender == BBtn || sender == NBtn) {
    const int step = sender == BBtn ? -1 : 1;
    int target = State.Page + step;
    // After an earlier install the licence page is passed over in both directions: 0 goes to 2,
    // and 2 goes back to 0.
    if (target == 1 && State.PreviousInstall) target += step;
    GoToPage(target);
    return;
  }
  if (sender == CBtn) {
    ModalResult = mrCancel;
    return;
  }
  // Setting the controls below can raise their events again; the gate turns such nested calls
  // away.
  if (HandlerGate == 0) return;
  --HandlerGate;
  // The destructor reopens the gate on every way out, an exception included.
  struct TReopen {
    int& gate;
    ~TReopen() { ++gate; }
  } reopen{HandlerGate};
  if (sender == LnBx && LnBx->ItemIndex() >= 0) State.Language = static_cast<int>(LnBx->ItemData(LnBx->ItemIndex()));
  if (sender == DEdt) State.InstallFolder = WideToUtf8(DEdt->Text());
  // The folder the text names; a folder that holds a portable copy's settings makes it portable.
  const bool forced = NormalizeSetupFolder(State);
  PBx->SetEnabled(!forced);
  if (sender == PBx && !forced) State.Portable = PBx->Checked();
  const auto setFlag = [&](uint32_t bit, bool on) { State.Flags = on ? (State.Flags | bit) : (State.Flags & ~bit); };
  if (sender == DkBx) setFlag(sfDesktopShortcut, DkBx->Checked());
  if (sender == LBx) setFlag(sfStartProgram, LBx->Checked());
  SetupStrings().Language = State.Language;

  const WideString caption = Utf8ToWide(S(kStrCaption));
  SetCaption(caption);
  TLbl->SetCaption(Utf8ToWide(S(kStrPageTitle + 20 * State.Page)));
  WLbl->SetCaption(Utf8ToWide(FormatSetupText(S(kStrWelcome), S(kStrProductName), "")));
  LnLbl->SetCaption(Utf8ToWide(S(kStrLanguage)));
  LnBx->SetItemIndex(LnBx->IndexOfData(State.Language));
  LiBx->SetCaption(Utf8ToWide(S(kStrAccept)));
  // Not while the user types: the normalised folder would overwrite the unfinished text.
  if (sender != DEdt) DEdt->SetText(Utf8ToWide(State.InstallFolder));
  BwBtn->SetCaption(Utf8ToWide(S(kStrBrowse)));
  PBx->SetCaption(Utf8ToWide(S(kStrPortable)));
  TCanvas& measure = MeasureCanvas();
  SetUiFont(measure, PBx->FontPixels, false);
  const int pbxWidth = measure.TextWidth(StripAccelerator(PBx->Caption())) + 2 * PBx->Height();
  PBx->SetBounds(PBx->Left(), PBx->Top(), pbxWidth, PBx->Height());
  PBx->SetChecked(State.Portable);
  PIBtn->SetBounds(PBx->Left() + PBx->Width(), PIBtn->Top(), PIBtn->Width(), PIBtn->Height());
  ABx->SetCaption(Utf8ToWide(S(kStrAllUsers)));
  DkBx->SetCaption(Utf8ToWide(S(kStrDesktop)));
  LBx->SetCaption(Utf8ToWide(S(kStrLaunch)));
  ABx->SetChecked(State.Flags & sfAllUsers);
  DkBx->SetChecked(State.Flags & sfDesktopShortcut);
  LBx->SetChecked(State.Flags & sfStartProgram);
  BBtn->SetCaption(Utf8ToWide(S(kStrBack)));
  BBtn->SetVisible(State.Page != 0);
  NBtn->SetCaption(Utf8ToWide(S(State.Page == 2 ? kStrFinish : kStrNext)));
  CBtn->SetCaption(Utf8ToWide(S(kStrCancel)));
  ABx->SetVisible(!State.Portable);
  DkBx->SetVisible(!State.Portable);
  WPan->SetVisible(State.Page == 0);
  LPan->SetVisible(State.Page == 1);
  DPan->SetVisible(State.Page == 2);
}

// Decides whether page may be entered before State.Page changes, so a refusal leaves the window as
// it was. Page 3 has no panel; it stands for the install step.
void TMainForm::GoToPage(int page) {
  TWindow* focus = nullptr;
  switch (page) {
    case 0:
      focus = LnBx;
      break;
    case 1:
      focus = LMemo;
      break;
    case 2:
      // The box starts checked in Loaded, so the way that skips the licence page gets through as
      // well.
      if (!LiBx->Checked()) {
        Say(State, S(kStrAcceptFirst), smkInformation, smbOK);
        return;
      }
      focus = DEdt;
      break;
    case 3:
      if (RunSetupInstallStep(State)) ModalResult = mrOk;
      return;
    default:
      return;
  }
  // State.Page comes first because UpdatePage shows the panels by it; the focus comes last, when
  // its control can be visible.
  State.Page = page;
  UpdatePage(nullptr);
  if (focus && focus->Visible()) focus->SetFocus();
}

bool TMainForm::CloseQuery() {
  // After a finished install step Done is already true and nothing is asked. Yes sets it as well,
  // so the question is not repeated.
  if (!State.Done && !State.Silent)
    State.Done = Say(State, S(kStrQuit), smkQuestion, smbYesNo) == mrYes;
  if (!State.Done) return false;
  return TForm::CloseQuery();
}

// ---- The run

void PrepareSetupForms() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStandardControls();
  FormResourceLoader = &ReadBuiltInFormResources;
}

int RunSetupWizard(const std::vector<std::string>& args, bool haveHost) {
  TSetupState state;
  InitSetupState(state, args);
  if (state.Silent) {
    // Silent: the pages pass by themselves; only the install step has work to do.
    RunSetupInstallStep(state);
    return state.ExitCode;
  }
  if (!haveHost) {
    std::fputs("zex_setup: no display. Install without a window with -s (and -d<folder> for the folder).\n", stderr);
    return kSetupExitNoDisplay;
  }
  PrepareSetupForms();
  state.Message = [](const std::string& text, TSetupMessageKind kind, TSetupMessageButtons buttons) {
    return ShowSetupMessage(text, kind, buttons);
  };
  auto form = CreateForm<TMainForm>(state);
  form->GoToPage(0);
  form->ShowModal();
  // Leaving before the install step returns the code the state started with.
  return state.ExitCode;
}
