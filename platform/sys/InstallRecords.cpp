/*
 * Reads and writes the traces an installation leaves and decides which logged paths an uninstall
 * may touch. Text comes in through SplitLines and goes out in one piece through
 * TryWriteFileAtomic. A logged path is brought to canonical form and compared as text with the
 * resolved folders from UninstallRoots, and TInstallLog::Load puts an earlier log through the same
 * test. Both public folder makers share MakeFolders, which runs the guard over the whole path
 * before it makes anything. Apart from the lines a TInstallLog holds, nothing is kept between
 * calls.
 */
#include "platform/sys/InstallRecords.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/rtl/Streams.h"
#include "platform/sys/FileTypes.h"
#include "platform/sys/Files.h"
#include "platform/sys/SystemFolders.h"

namespace {

// Text made only of blanks returns early, so the length computed below never works with npos.
std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "/a/b" gives "/a"; a name without a slash and an entry directly under "/" both give an empty
// string.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Empty lines in the middle are kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // When no line end was found, end is the text's size, so start passes it and the loop ends.
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string InstallRecordsFile(bool allUsers) {
  return allUsers ? SystemFolders().Records + "/install.ini" : SysXdgConfigHome() + "/Quorvale/install.ini";
}

std::string JoinArgumentList(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& a : arguments) {
    // Each argument writes its quotes, even an empty one, so out is non-empty from the second
    // argument on and the separator is never missed.
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : a) {
      // The argument a"b is written as "a\"b", and SplitArgumentList takes the backslash off
      // again.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

// Words end at a blank or at a closing quote, so "a"b without a blank between gives two words, a
// and b.
std::vector<std::string> SplitArgumentList(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // A backslash makes the next character literal, whichever it is. One at the very end of
        // the line is kept as a character, but the quote is then unclosed and the whole result is
        // empty.
        if (c == '\\' && i < line.size()) {
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      // The words found so far are dropped too, so a caller never gets the first half of a damaged
      // command.
      if (!closed) return {};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    out.push_back(std::move(word));
  }
  return out;
}

bool ReadInstallRecords(const std::string& path, TInstallRecords& records) {
  // Reset before anything can fail, so no value of an earlier read survives in records.
  records = TInstallRecords();
  std::string text;
  try {
    if (!SysFileExists(path)) return false;
    text = ReadFileToString(path);
  } catch (...) {
    return false;
  }
  std::string section;
  bool sawAll = false;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // The two tests need different characters, so the line has at least two and size() - 2 cannot
    // wrap around.
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // Only the first '=' separates, so a value may hold further ones.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
    // Sets the field only when the whole value is a number that fits 32 bits; otherwise the field
    // keeps its default, so "FLAGS=7x" changes nothing.
    auto number = [&](uint32_t& out) {
      char* end = nullptr;
      const unsigned long v = strtoul(value.c_str(), &end, 10);
      // strtoul on an empty value also stops at the terminating zero, so without the first test an
      // empty value would be taken as 0.
      if (!value.empty() && end && !*end && v <= 0xFFFFFFFFul) out = static_cast<uint32_t>(v);
    };
    if (section == "Install") {
      if (key == "INSTALLTOALL") {
        records.InstallToAll = value == "1";
        // Noted for a value other than "1" as well: an explicit INSTALLTOALL wins over bit 0 of
        // FLAGS.
        sawAll = true;
      } else if (key == "MAINDIR") {
        records.MainDir = value;
      } else if (key == "FLAGS") {
        number(records.Flags);
      } else if (key == "UILANG") {
        records.UiLang = value;
      }
    } else if (section == "Uninstall") {
      if (key == "DisplayName")
        records.DisplayName = value;
      else if (key == "UninstallString")
        records.UninstallCommand = SplitArgumentList(value);
      else if (key == "DisplayIcon")
        records.DisplayIcon = value;
      else if (key == "DisplayVersion")
        records.DisplayVersion = value;
      else if (key == "EstimatedSize")
        number(records.EstimatedSize);
      else if (key == "Publisher")
        records.Publisher = value;
    }
  }
  // A file that has FLAGS but no INSTALLTOALL takes the scope from its bit 0.
  if (!sawAll) records.InstallToAll = (records.Flags & 1) != 0;
  return true;
}

bool WriteInstallRecords(const std::string& path, const TInstallRecords& records) {
  // A value is one line: a line break would start a key of its own.
  auto oneLine = [](std::string s) {
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
    return s;
  };
  // Bit 0 is rebuilt from InstallToAll so that the two keys cannot disagree in the file: Flags 7
  // with InstallToAll false is written as 6.
  const uint32_t flags = (records.Flags & ~1u) | (records.InstallToAll ? 1u : 0u);
  std::string text = "[Install]\nINSTALLTOALL=" + std::string(records.InstallToAll ? "1" : "0") + "\n";
  // Optional values are left out when empty or zero; reading the file back then leaves the field
  // at its empty or zero default.
  if (!records.MainDir.empty()) text += "MAINDIR=" + oneLine(records.MainDir) + "\n";
  text += "FLAGS=" + std::to_string(flags) + "\n";
  if (!records.UiLang.empty()) text += "UILANG=" + oneLine(records.UiLang) + "\n";
  // Line breaks are replaced after the arguments are joined, so one inside an argument comes back
  // as a space while the quoting stays whole.
  text += "\n[Uninstall]\nDisplayName=" + oneLine(records.DisplayName) +
          "\nUninstallString=" + oneLine(JoinArgumentList(records.UninstallCommand)) + "\n";
  if (!records.DisplayIcon.empty()) text += "DisplayIcon=" + oneLine(records.DisplayIcon) + "\n";
  if (!records.DisplayVersion.empty()) text += "DisplayVersion=" + oneLine(records.DisplayVersion) + "\n";
  if (records.EstimatedSize) text += "EstimatedSize=" + std::to_string(records.EstimatedSize) + "\n";
  if (!records.Publisher.empty()) text += "Publisher=" + oneLine(records.Publisher) + "\n";
  SysForceDirectories(FolderOf(path));
  return TryWriteFileAtomic(path, text);
}

bool ReadInstallLog(const std::string& path, std::vector<std::string>& lines) {
  // Cleared first, so a failed read leaves an empty list and not the caller's old lines.
  lines.clear();
  try {
    if (!SysFileExists(path)) return false;
    lines = SplitLines(ReadFileToString(path));
  } catch (...) {
    return false;
  }
  return true;
}

bool WriteInstallLog(const std::string& path, const std::vector<std::string>& lines) {
  // The byte-order mark and the CR LF ends are what SplitLines takes off, so a log written here
  // reads back as the same lines.
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text += l + "\r\n";
  return TryWriteFileAtomic(path, text);
}

// Works in two steps: the text is checked part by part, then only the folder goes through
// realpath. If /home/u/x links to /data, "/home/u/x/f" gives "/data/f", while "/home/u/x" itself
// stays as it is. The last part need not exist.
std::string CanonicalEntryPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // The root has no last part to set aside, so it leaves before the split.
  if (p == "/") return p;
  // "." and ".." are refused outright rather than resolved: a log that names them was not
  // written by the installer.
  size_t start = 1;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    // A doubled slash gives an empty part, which passes; realpath later folds it away within the
    // folder.
    const std::string part = p.substr(start, end - start);
    if (part == "." || part == "..") return {};
    start = end + 1;
  }
  const size_t slash = p.rfind('/');
  // For an entry directly under "/" the substring would be empty, which realpath cannot resolve.
  const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return {};
  std::string r = resolved;
  // When the folder resolves to "/" itself, a second slash would give "//name", which would no
  // longer compare equal to the canonical form.
  if (r != "/") r += '/';
  return r + p.substr(slash + 1);
}

// Compares text only and follows no link, so both paths must be resolved beforehand.
bool PathInsideFolder(const std::string& path, const std::string& root) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.empty() || path.empty()) return false;
  if (path == r) return true;
  // The general test below looks for a slash after the root's text, which "/" already ends with,
  // so it needs its own case.
  if (r == "/") return path[0] == '/';
  // The slash after the prefix is what keeps "/opt/ab" from counting as inside "/opt/a".
  return path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/';
}

namespace {

// Unlike CanonicalEntryPath this also follows a link in the last part, so it tells where an entry
// leads. Empty when the path cannot be resolved, as with a link to nothing.
std::string RealOrEmpty(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsLinkEntry(const std::string& path) {
  // lstat looks at the entry itself, not its target; an entry that cannot be read counts as no
  // link.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 text are where
    // char is signed; hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool InstallDesktopFolder(bool asRoot, std::string& desktop, uid_t& uid, gid_t& gid) {
  // The process's own ids are set first, so both outputs hold a value on each way out.
  uid = geteuid();
  gid = getegid();
  if (!asRoot) {
    desktop = SysXdgUserDir("DESKTOP", "Desktop");
    return SysDirExists(desktop);
  }
  const char* asked = getenv("SUDO_UID");
  // PKEXEC_UID is asked only when SUDO_UID is unset or empty; a malformed SUDO_UID ends in false
  // instead.
  if (!asked || !*asked) asked = getenv("PKEXEC_UID");
  if (!asked || !*asked) return false;
  char* end = nullptr;
  const unsigned long id = strtoul(asked, &end, 10);
  // Trailing characters after the number are refused, and so is 0, since root asking for root
  // names no other user.
  if (*end || id == 0) return false;
  const struct passwd* pw = getpwuid(static_cast<uid_t>(id));
  if (!pw || !pw->pw_dir) return false;
  desktop = std::string(pw->pw_dir) + "/Desktop";
  struct stat st;
  // lstat refuses a link named Desktop, and the owner must be the very user whose ids are handed
  // back.
  if (lstat(desktop.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != pw->pw_uid) return false;
  uid = pw->pw_uid;
  gid = pw->pw_gid;
  return true;
}

std::vector<std::string> UninstallRoots(const std::string& installFolder, bool allUsers) {
  const std::string dataHome = FileTypesDataHome(allUsers);
  std::string askingDesktop;
  uid_t uid;
  gid_t gid;
  // An ordinary user never reaches the call, because the test for root comes first; askingDesktop
  // is then simply skipped below.
  if (geteuid() != 0 || !InstallDesktopFolder(true, askingDesktop, uid, gid)) askingDesktop.clear();
  std::vector<std::string> roots;
  for (const std::string& r : {installFolder, dataHome + "/applications", dataHome + "/mime", dataHome + "/icons",
                               SysXdgUserDir("DESKTOP", "Desktop"), askingDesktop, FolderOf(InstallRecordsFile(allUsers))}) {
    if (r.empty()) continue;
    // Resolved because PathInsideFolder compares them as text with canonical paths; an unresolved
    // link in a root would match nothing. The same folder may appear twice, which changes no
    // result.
    std::string real = RealOrEmpty(r);
    if (!real.empty()) roots.push_back(real);
  }
  return roots;
}

bool LoggedPathContained(const std::string& path, const std::vector<std::string>& roots, std::string* canonical) {
  const std::string c = CanonicalEntryPath(path);
  // Filled in before the verdict, so a caller gets the canonical form of a refused path too, or an
  // empty string when there is none.
  if (canonical) *canonical = c;
  // One matching root is enough. The empty test matters for links: one that leads nowhere resolves
  // to an empty string and is therefore refused.
  auto inside = [&](const std::string& p) {
    if (p.empty()) return false;
    for (const std::string& r : roots)
      if (PathInsideFolder(p, r)) return true;
    return false;
  };
  if (!inside(c)) return false;
  // A link is removed as itself, but one that leads out of the installation is left alone too.
  return !IsLinkEntry(c) || inside(RealOrEmpty(c));
}

bool TInstallLog::Load(const std::string& path, const std::vector<std::string>& roots) {
  std::vector<std::string> lines;
  const bool read = ReadInstallLog(path, lines);
  // The old lines go even when the read failed, so Load replaces the log and never adds to it.
  lines_.clear();
  for (const std::string& line : lines) {
    std::string entry;
    // sizeof counts the terminating zero, hence the - 1: "File Copy: " is 11 characters, and the
    // path starts right after them. Lines with neither prefix are dropped.
    if (line.compare(0, sizeof(kLogFileCopy) - 1, kLogFileCopy) == 0)
      entry = line.substr(sizeof(kLogFileCopy) - 1);
    else if (line.compare(0, sizeof(kLogMadeDir) - 1, kLogMadeDir) == 0)
      entry = line.substr(sizeof(kLogMadeDir) - 1);
    else
      continue;
    // The canonical form serves only this test; the line is kept in the spelling it was read with.
    if (!LoggedPathContained(entry, roots)) continue;
    if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
  }
  return read;
}

void TInstallLog::Add(const char* prefix, const std::string& path) {
  if (Suppressed) return;
  // The prefix is joined as it is, so it must bring its own colon and space, as kLogFileCopy and
  // kLogMadeDir do. New lines go to the end, which keeps the log in the order of the actions.
  const std::string line = prefix + path;
  // Exactly: file names differing in case name different files here.
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
}

namespace {

// Whether an existing entry may hold what an install as root makes: a real folder (no link) that
// only root or we own and nobody else may write to.
bool GuardedPartOk(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return false;
  // For a process running as root the two owners are the same; the second matters only for other
  // users.
  if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
  // Mode 0755 passes; 0775 and 0757 do not.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder's parts from the root down ("/a", "/a/b", ...), without a final "/"; empty for a
// relative path or one with a "." or ".." part.
std::vector<std::string> PartsOf(const std::string& folder) {
  std::vector<std::string> parts;
  if (folder.empty() || folder[0] != '/') return parts;
  size_t start = 1;
  while (start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string part = folder.substr(start, end - start);
    if (part == "." || part == "..") return {};
    // Each entry extends the one before it and empty parts are skipped, so "/a//b/" gives "/a" and
    // "/a/b".
    if (!part.empty()) parts.push_back((parts.empty() ? std::string() : parts.back()) + "/" + part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool FolderPassesGuard(const std::string& folder) {
  const std::vector<std::string> parts = PartsOf(folder);
  // PartsOf gives an empty list both for "/" and for a path it refuses; the comparison tells the
  // two apart.
  if (parts.empty()) return folder == "/";
  struct stat st;
  // The list starts below "/", so the root is checked on its own.
  if (lstat("/", &st) != 0 || !GuardedPartOk(st)) return false;
  // The order from the outside in matters: once a part is missing, nothing below it can exist, and
  // the check may stop there.
  for (const std::string& p : parts) {
    if (lstat(p.c_str(), &st) != 0) return true;  // the rest is made by us
    if (S_ISLNK(st.st_mode) || !GuardedPartOk(st)) return false;
  }
  return true;
}

namespace {

// Makes the missing parts of folder from the outside in, telling made of each.
template <typename TMade>
bool MakeFolders(const std::string& folder, bool guarded, TMade made) {
  const std::vector<std::string> parts = PartsOf(folder);
  if (parts.empty()) return folder == "/";
  // Run over the whole path before the first mkdir, so a refused folder leaves no new parents
  // behind.
  if (guarded && !FolderPassesGuard(folder)) return false;
  for (const std::string& p : parts) {
    struct stat st;
    // stat follows links, so without the guard a link to a folder counts as an existing folder.
    if (stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // Parts made before a failure stay and were already told to made, so a log matches the disk
    // even then. Mode 0755 gives group and others no write right and the umask can only take
    // rights away, so a new folder meets GuardedPartOk.
    if (mkdir(p.c_str(), 0755) != 0) return false;
    // Made but not ours after all (a link put in its place meanwhile): stop.
    if (guarded && (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !GuardedPartOk(st))) return false;
    made(p);
  }
  return true;
}

}  // namespace

bool ForceFolders(const std::string& folder, TInstallLog* log, bool guarded) {
  return MakeFolders(folder, guarded, [&](const std::string& p) {
    if (log) log->Add(kLogMadeDir, p + "/");
  });
}

bool ForceFoldersLogged(const std::string& folder, std::vector<std::string>& made) {
  return MakeFolders(folder, false, [&](const std::string& p) { made.push_back(p); });
}

TDateTime ReadInstallStamp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char b[8];
  if (!f || !f.read(reinterpret_cast<char*>(b), 8)) return 0;
  uint64_t bits = 0;
  // The file holds the least significant byte first; going from the last byte down rebuilds the
  // value whatever the machine's byte order. The bytes 00 00 00 00 00 00 F0 3F give 1.0.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  const TDateTime t = std::bit_cast<double>(bits);
  // A damaged stamp must not read as "later than everything".
  return t == t ? t : 0;
}

bool WriteInstallStamp(const std::string& path, TDateTime stamp) {
  const uint64_t bits = std::bit_cast<uint64_t>(stamp);
  char b[8];
  // Byte i takes bits 8*i to 8*i + 7, the order ReadInstallStamp expects.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  // The length is given because the stamp may hold zero bytes, at which a plain C string would
  // end.
  return TryWriteFileAtomic(path, std::string_view(b, 8));
}

std::string UpdateLogMarker(TDateTime stamp) {
  const uint64_t bits = std::bit_cast<uint64_t>(stamp);
  std::string marker = "*";
  // Two digits and the terminating zero. A stamp of 1.0 gives "*000000000000F03F".
  char hex[3];
  for (int i = 0; i < 8; ++i) {
    snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
    marker += hex;
  }
  return marker;
}

std::vector<std::string> MergeUpdateLog(const std::vector<std::string>& old, TDateTime stamp,
                                        std::vector<std::string> files) {
  // The ending is added before sorting and comparing, so the files can be matched directly with
  // the old log's finished lines.
  for (std::string& f : files) f += "\t!";
  // The stable sort leaves names that differ only in case in the order they were given.
  std::stable_sort(files.begin(), files.end(), LessNoCase);
  std::vector<std::string> kept;
  for (const std::string& line : old) {
    // Dropping empty lines also lets the loop below read the first character of each kept line.
    if (line.empty()) continue;
    if (std::find(files.begin(), files.end(), line) != files.end()) continue;
    kept.push_back(line);
  }
  // A marker heads no file when the next kept line is a marker too, or there is none.
  std::vector<std::string> merged;
  for (size_t i = 0; i < kept.size(); ++i) {
    // With "*A", "x", "*B", "y" in the old log and x written again, "*A" is followed directly by
    // "*B" and goes, while "*B" keeps y.
    if (kept[i][0] == '*' && (i + 1 == kept.size() || kept[i + 1][0] == '*')) continue;
    merged.push_back(kept[i]);
  }
  // Written even when files is empty; the next merge then drops it as a marker without files.
  merged.push_back(UpdateLogMarker(stamp));
  merged.insert(merged.end(), files.begin(), files.end());
  return merged;
}

// ---- The install folder

std::string InstallProgramsFolder() {
  if (geteuid() == 0) return "/opt";
  return SysHomeFolder() + "/.local/opt";
}

std::string NormalizeInstallPath(const std::string& text, const std::string& defaultRoot,
                                 const std::string& mountInfo) {
  std::string folder = text;
  const auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!folder.empty() && space(folder.front())) folder.erase(0, 1);
  while (!folder.empty() && (space(folder.back()) || (folder.back() == '/' && folder.size() > 1))) folder.pop_back();
  // Only the home folder's own "~" is expanded; "~name" stays relative and ends up as defaultRoot
  // below. This has to come before the test for a leading slash.
  if (folder == "~" || folder.rfind("~/", 0) == 0) folder = SysHomeFolder() + folder.substr(1);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder[0] != '/') folder = defaultRoot;
  bool root = folder == "/" || folder == defaultRoot || folder == InstallProgramsFolder() || folder == "/opt";
  // The mount table is read only when the cheaper comparisons have not settled the matter.
  if (!root)
    for (const TMountInfo& m : SysReadMountInfo(mountInfo))
      if (m.MountPoint == folder + "/") root = true;
  // "/opt" becomes "/opt/Quorvale", while "/opt/x" stays unless it is one of the other roots. "/"
  // is emptied first so that the result does not start with two slashes.
  if (root) folder = (folder == "/" ? std::string() : folder) + "/Quorvale";
  return folder;
}

bool PortableInstallAllowed(const std::string& folder) {
  // With the final slash added, "/opt" itself is refused while "/optional" is allowed.
  const std::string f = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
  return f.rfind("/opt/", 0) != 0 && f.rfind("/usr/", 0) != 0;
}
