/*
 * Puts payload entries on disk and writes the records an installation leaves behind.
 * WriteSetupFile makes the folder, has TryWriteEntry write the entry, then adds the path to
 * session.Log and the size to BytesWritten. The record writers use what has gathered in the
 * session, so they belong after the files: WriteSetupRecords turns BytesWritten into the estimated
 * size, and WriteSetupUpdateLog reads UpdateFiles. They add log lines of their own, so
 * SaveSetupInstallLog has to come after them, and LoadSetupInstallLog before the first file.
 */
#include "setup/SetupInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>

#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/FileTypes.h"
#include "platform/sys/Files.h"
#include "platform/sys/ProgramVersion.h"
#include "platform/sys/Shell.h"

namespace {

// "/zex" gives "/", "/opt/zex" gives "/opt", and a bare "zex" gives an empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? "/" : slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The entry's local time, to the even second below; false for a time no calendar holds.
bool EntryTime(double days, struct timespec& out) {
  // Years 100 to 9999, the range of the date-time values.
  if (!(days > -657434.0 && days < 2958466.0)) return false;
  const TSystemTime t = DecodeDateTime(days);
  struct tm tm {};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  // Clearing the lowest bit rounds down to an even second: 37 becomes 36, and 36 stays.
  tm.tm_sec = t.Second & ~1;
  // A negative value has mktime work out whether daylight saving time held on that date.
  tm.tm_isdst = -1;
  const time_t s = mktime(&tm);
  if (s == static_cast<time_t>(-1)) return false;
  out.tv_sec = s;
  out.tv_nsec = 0;
  return true;
}

// One try at writing the entry: false with nothing changed at path when it failed.
bool TryWriteEntry(const TSetupEntry& entry, const std::string& path, bool program) {
  const std::string folder = FolderOf(path);
  struct stat st;
  // A rename cannot put a file in a directory's place, so the try ends before a temporary file is
  // made. lstat looks at a link itself, so a link to a directory passes and is replaced.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  static std::mt19937_64 random{std::random_device{}()};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    char suffix[20];
    snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    temp = folder + "/." + NameOf(path) + suffix + ".new";
    // The temporary file lies in the target's own folder because a rename works within one file
    // system. Mode 0600 keeps the half-written file to its owner until the fchmod below.
    fd = FaultOpen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return false;
  bool ok = true;
  const char* data = entry.Data;
  size_t left = entry.Size;
  while (ok && left > 0) {
    const ssize_t n = FaultWrite(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure; otherwise the loop could spin forever.
    if (n <= 0) ok = false;
    else data += n, left -= static_cast<size_t>(n);
  }
  // fchmod is not cut by the umask, as the mode given to open is.
  ok = ok && fchmod(fd, program ? 0755 : 0644) == 0;
  struct timespec times[2];
  // An entry whose time cannot be converted keeps the time of writing, and that is no failure.
  if (ok && EntryTime(entry.Time, times[1])) {
    times[0] = times[1];
    ok = futimens(fd, times) == 0;
  }
  // The data has to reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  ok = ok && FaultSync(fd) == 0;
  // close stands first so that the descriptor is released after a failure too; its own error also
  // counts.
  ok = close(fd) == 0 && ok;
  ok = ok && FaultRename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

std::string SetupProgramFile(const TSetupSession& session) {
  return session.InstallFolder + (session.Portable ? "/zex" : "/bin/zex");
}

std::string SetupInstallLogFile(const TSetupSession& session) { return session.InstallFolder + "/Install.log"; }

// Each round repeats both the folder and the file, so Retry also helps when the folder was the
// obstacle. The file's log line and bytes are added only after a complete write, so an ignored
// file is in neither.
bool WriteSetupFile(TSetupSession& session, const TSetupEntry& entry, const std::string& path, bool program) {
  while (true) {
    if (ForceFolders(FolderOf(path), &session.Log, session.AsRoot) && TryWriteEntry(entry, path, program)) {
      session.Log.Add(kLogFileCopy, path);
      session.BytesWritten += entry.Size;
      return true;
    }
    if (session.Silent || !session.AskOnError) return false;
    switch (session.AskOnError(FormatSetupText(GetSetupString(500), path, path))) {
      case TSetupAnswer::Retry: continue;
      case TSetupAnswer::Ignore: return !program;
      case TSetupAnswer::Abort: return false;
    }
  }
}

// With /opt/zex and sdkHidden this gives /opt/zex/share/Quorvale/Hidden/; a portable session
// ignores kind and gives /opt/zex/. Callers take an empty result as failure.
std::string GetSetupDataFolder(TSetupSession& session, int kind) {
  std::string folder = session.InstallFolder;
  if (!session.Portable) {
    folder += "/share/Quorvale";
    if (kind == sdkHidden) folder += "/Hidden";
    if (kind == sdkPublic) folder += "/Public";
  }
  return ForceFolders(folder, &session.Log, session.AsRoot) ? folder + "/" : std::string();
}

bool LoadSetupInstallLog(TSetupSession& session, bool allUsers) {
  return session.Log.Load(SetupInstallLogFile(session), UninstallRoots(session.InstallFolder, allUsers));
}

bool SaveSetupInstallLog(const TSetupSession& session) { return session.Log.Save(SetupInstallLogFile(session)); }

bool WriteSetupStamp(TSetupSession& session, TDateTime installTime) {
  const std::string hidden = GetSetupDataFolder(session, sdkHidden);
  if (hidden.empty()) return false;
  const std::string path = hidden + kInstallStampName;
  if (!WriteInstallStamp(path, installTime)) return false;
  session.Log.Add(kLogFileCopy, path);
  return true;
}

bool WriteSetupUpdateLog(TSetupSession& session, TDateTime installTime) {
  if (session.UpdateFiles.empty()) return true;
  const std::string root = GetSetupDataFolder(session, sdkRoot);
  if (root.empty()) return false;
  const std::string path = root + "Update.log";
  std::vector<std::string> old;
  ReadInstallLog(path, old);
  std::string text;
  for (const std::string& line : MergeUpdateLog(old, installTime, session.UpdateFiles)) text += line + "\r\n";
  if (!TryWriteFileAtomic(path, text)) return false;
  session.Log.Add(kLogFileCopy, path);
  return true;
}

bool WriteSetupRecords(TSetupSession& session, uint32_t flags) {
  const bool allUsers = (flags & sfAllUsers) != 0;
  const std::string program = SetupProgramFile(session);
  TInstallRecords r;
  r.InstallToAll = allUsers;
  r.MainDir = session.InstallFolder;
  r.Flags = flags;
  const int language = SetupStrings().Language;
  r.UiLang = language >= 0 && language < 8 ? kSetupLanguages[language].Code : "en";
  r.DisplayName = GetSetupString(20);
  r.UninstallCommand = {program, "-ui"};
  r.DisplayIcon = program;
  r.DisplayVersion = GetSetupString(0);
  // Whole KiB, rounded up: 1 byte gives 1, 1024 give 1, 1025 give 2. The cap keeps a huge count
  // from wrapping in 32 bits.
  r.EstimatedSize = static_cast<uint32_t>(std::min<uint64_t>((session.BytesWritten + 1023) / 1024, UINT32_MAX));
  r.Publisher = GetSetupString(960);
  const std::string path = InstallRecordsFile(allUsers);
  if (!WriteInstallRecords(path, r)) return false;
  session.Log.Add(kLogFileCopy, path);
  return true;
}

bool WriteSetupShortcuts(TSetupSession& session, uint32_t flags) {
  const bool allUsers = (flags & sfAllUsers) != 0;
  const std::string own = FileTypesDataHome(allUsers), other = FileTypesDataHome(!allUsers);
  // A launcher never stays in the scope not chosen.
  if (SysPathExists(DesktopEntryFile(other))) RemoveFileTypeEntries(other);
  std::vector<TFileTypeIcon> icons;
  for (int size : kFileTypeIconSizes) {
    const std::string name = "Icons\\" + std::to_string(size) + "x" + std::to_string(size) + "\\zex.png";
    for (const TSetupEntry* e : SelectSetupEntries(name)) icons.push_back({size, std::string(e->Bytes())});
  }
  const std::string program = SetupProgramFile(session);
  const TFileTypeTexts texts{GetSetupString(20), GetSetupString(220), GetSetupString(620), GetSetupString(640)};
  std::vector<std::string> written;
  bool ok = WriteFileTypeEntries(own, program, texts, icons, &written);
  // Logged whatever ok says, so that files reported by a partly failed call are in the log as
  // well.
  for (const std::string& f : written) session.Log.Add(kLogFileCopy, f);
  if (flags & sfDesktopShortcut) {
    std::string desktop;
    uid_t uid;
    gid_t gid;
    if (InstallDesktopFolder(session.AsRoot, desktop, uid, gid)) {
      std::string name = GetSetupString(20);
      // A slash in the product name would split the path. Only the file name is changed; the
      // shortcut's Name keeps the slash.
      for (char& c : name)
        if (c == '/') c = '-';
      const std::string path = desktop + "/" + name + ".desktop";
      TDesktopShortcut s;
      s.Target = program;
      s.WorkingFolder = session.InstallFolder;
      s.Name = GetSetupString(20);
      s.Description = GetSetupString(220);
      s.Icon = "zex";
      // Desktops start only the launchers on them that may be run.
      const bool made = WriteDesktopShortcut(path, s) && chmod(path.c_str(), 0755) == 0 &&
                        (!session.AsRoot || lchown(path.c_str(), uid, gid) == 0);
      if (made) session.Log.Add(kLogFileCopy, path);
      ok = made && ok;
    }
  }
  return ok;
}

bool WritePortableMarker(TSetupSession& session) {
  const std::string path = session.InstallFolder + "/Quorvale.ini";
  // A settings file already there keeps its contents, since its presence alone marks the copy as
  // portable.
  if (SysPathExists(path)) return true;
  return TryWriteFileAtomic(path, "");
}
