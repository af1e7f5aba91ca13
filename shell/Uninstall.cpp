/*
 * Removes an installed copy by working backwards through its install log. UninstallProgram first
 * gathers and tests everything: other running copies, the user's consent, the log, the scope and
 * each logged path. Only when every existing entry can be removed does it delete files, folders,
 * the log and the records, and then unregister the file types. Paths outside the allowed roots are
 * left alone and listed in the closing message. TUninstallServices lets a caller replace three of
 * the steps.
 */
#include "shell/Uninstall.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/InstallRecords.h"
#include "shell/Instance.h"

namespace {

struct TLogEntry {
  bool folder = false;
  std::string path;       // as logged
  std::string canonical;  // folders resolved, last part kept
};

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string RealOrEmpty(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string s;
  for (const std::string& p : paths) s += (s.empty() ? "" : "\r") + p;
  return s;
}

}  // namespace

// "/opt/x/bin/" gives "/opt/x/". A program folder of "/bin" itself stays as it is, because its
// only slash is at position 0.
WideString InstallFolderOf(const WideString& programFolder) {
  WideString f = WithoutTrailingBackslash(programFolder);
  const size_t slash = f.rfind(u'/');
  if (slash != WideString::npos && slash > 0 && f.substr(slash) == u"/bin") f.resize(slash);
  return WithTrailingBackslash(f);
}

TUninstallServices& UninstallServices() {
  static TUninstallServices s;
  return s;
}

void UninstallProgram() {
  TUninstallServices& services = UninstallServices();
  const bool otherCopy = services.OtherCopyRunning ? services.OtherCopyRunning() : !FindInstanceWindow(imAny).empty();
  if (otherCopy) {
    ShowInfo(Msg(SThereAreRunningInstancesOf));
    return;
  }
  if (!AskYesNo(Msg(SAreYouSureThatYou))) return;
  const std::string install = WideToUtf8(InstallFolderOf(ProgramFolder()));
  const std::string log = install + "Install.log";
  std::vector<std::string> lines;
  if (!ReadInstallLog(log, lines)) {
    ShowErrorFmtW(Msg(SCannotOpenInstallLogFile), Utf8ToWide(log));
    return;
  }

  // The scope the copy was installed for: all users when the system's records name this program.
  const std::string program = WideToUtf8(ProgramFolder()) + "zex";
  TInstallRecords records;
  const bool allUsers = ReadInstallRecords(InstallRecordsFile(true), records) && !records.UninstallCommand.empty() &&
                        RealOrEmpty(records.UninstallCommand[0]) == RealOrEmpty(program);
  // Both places are settled before anything is deleted, because the scope rests on the records
  // file and the program's path, which the removal may take away.
  const std::string recordsFile = InstallRecordsFile(allUsers);
  const std::string dataHome = FileTypesDataHome(allUsers);

  // Only what lies in the installation's own places may go: the install folder, the launcher's,
  // MIME and icon folders of the scope, the desktop folder and the records file's folder.
  const std::vector<std::string> roots = UninstallRoots(install, allUsers);

  std::vector<TLogEntry> entries;
  std::vector<std::string> refused;
  // Read from the last line to the first, so a folder logged before its contents is tried after
  // them, when rmdir can find it empty.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    TLogEntry e;
    // The constants are arrays, so sizeof less one is the prefix length without the terminating
    // zero. Lines with neither prefix are skipped.
    if (it->compare(0, sizeof(kLogFileCopy) - 1, kLogFileCopy) == 0) {
      e.path = it->substr(sizeof(kLogFileCopy) - 1);
    } else if (it->compare(0, sizeof(kLogMadeDir) - 1, kLogMadeDir) == 0) {
      e.folder = true;
      e.path = it->substr(sizeof(kLogMadeDir) - 1);
    } else {
      continue;
    }
    if (!LoggedPathContained(e.path, roots, &e.canonical)) {
      refused.push_back(e.path);
      continue;
    }
    entries.push_back(std::move(e));
  }

  // Nothing goes unless everything can: a partly removed installation would neither run nor
  // uninstall again.
  std::vector<std::string> locked;
  // Deleting an entry needs write permission on the folder that holds it, not on the entry. An
  // entry that no longer exists blocks nothing.
  auto checkWritable = [&](const std::string& entry) {
    const std::string folder = FolderOf(entry);
    const bool writable =
        services.FolderWritable ? services.FolderWritable(folder) : access(folder.c_str(), W_OK) == 0;
    if (SysPathExists(entry) && !writable) locked.push_back(entry);
  };
  for (const TLogEntry& e : entries) checkWritable(e.canonical);
  checkWritable(log);
  if (!locked.empty()) {
    ShowError(FormatMsg(SUninstallLeftInPlace, {Listed(locked)}));
    return;
  }

  for (const TLogEntry& e : entries) {
    struct stat st;
    // lstat looks at a symbolic link itself, not at its target, so the link is what gets removed.
    // Entries already gone are passed over.
    if (lstat(e.canonical.c_str(), &st) != 0) continue;
    if (e.folder) {
      // A logged folder goes only if it is still a real folder, and rmdir refuses one with
      // contents, so files added later survive.
      if (S_ISDIR(st.st_mode)) rmdir(e.canonical.c_str());
    } else if (!S_ISDIR(st.st_mode)) {
      unlink(e.canonical.c_str());
    }
  }
  // The log goes after the entries it names, since a new attempt would need it.
  unlink(log.c_str());

  // The records file, when it describes this copy, and the folders left empty.
  if (ReadInstallRecords(recordsFile, records) &&
      (records.UninstallCommand.empty() || !SysPathExists(records.UninstallCommand[0])))
    unlink(recordsFile.c_str());
  rmdir(FolderOf(recordsFile).c_str());
  // The program folder comes first: when it is the "bin" inside the install folder, the latter is
  // not empty until it has gone.
  rmdir(WideToUtf8(WithoutTrailingBackslash(ProgramFolder())).c_str());
  rmdir(install.c_str());

  if (services.UnregisterFileTypes)
    services.UnregisterFileTypes(dataHome);
  else
    RegisterFileTypes(true, {}, dataHome);

  std::string text = FormatMsg(SUninstallationCompleteYouMightNeed, {GetDataFolder(dfkUserData)});
  if (!refused.empty()) text += "\r\r" + FormatMsg(SUninstallLeftInPlace, {Listed(refused)});
  ShowInfo(text);
}
