/*
 * Works out where the program runs and, from that, where its data, temporary files and stored
 * paths belong. One static state behind S() holds the program location, the folder caches and the
 * system data; getters fill it on first use. A portable copy keeps its data beside the program,
 * other copies use the user's folders. LoadSysData reads the slots from which
 * ApplyUserFolderChange takes the user folder, so that call should come before the user data
 * folder is first asked for and cached. The remaining functions copy, delete, measure and name
 * files on top of the Sys layer.
 */
#include "foundation/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "platform/sys/Trash.h"

bool InstallToActive = false;
std::function<bool()> AnotherInstanceRunning;
std::function<bool(uint8_t& choice, bool& overwrite)> AskChangeUserFolder;

namespace {

const WideString kProductWord = u"Quorvale";
// CleanTempLeftovers deletes by this prefix, so it must match the names that MakeTempFileName and
// CreateTempSubfolder build.
const WideString kTempPrefix = u"~Qvl";

struct TPathState {
  bool located = false;
  WideString programFolder;
  WideString programDrive;
  bool removable = false;
  bool portable = false;
  WideString folderCache[6];
  WideString tempFolder;
  int32_t tempCounter = 0;
  std::vector<std::string> dirStack;
  std::vector<std::pair<std::string, bool>> removableCache;
  WideString userFolder;
  int32_t interfaceScale = 100;
  std::unique_ptr<TSysData> sysData;
  bool sysDataFailReported = false;
};

TPathState& S() {
  static TPathState s;
  return s;
}

std::string U8(const WideString& s) { return WideToUtf8(s); }
WideString W(const std::string& s) { return Utf8ToWide(s); }

// A lone "/" is kept, since stripping it would turn the root into an empty path.
WideString StripSlash(WideString s) {
  while (s.size() > 1 && s.back() == u'/') s.pop_back();
  return s;
}

void EnsureLocated() {
  // SetProgramLocation also sets located, so a location given explicitly is not replaced by
  // detection.
  if (!S().located) InitProgramLocation(W(SysProgramFile()));
}

bool StartsWith(const WideString& s, const WideString& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Where the program runs

bool IsUnderProgramFiles(const WideString& folder) {
  for (const char16_t* root : {u"/opt/", u"/usr/"}) {
    // The slash added to the folder makes "/opt" itself match, while "/optional" does not.
    if (StartsWith(WithTrailingBackslash(folder), root)) return true;
  }
  return false;
}

void InitProgramLocation(const WideString& programFile) {
  TPathState& s = S();
  s.located = true;
  size_t slash = programFile.rfind(u'/');
  s.programFolder = slash == WideString::npos ? GetCurrentFolder() : programFile.substr(0, slash + 1);
  // The drive is held without a trailing slash, and the root file system as an empty text.
  // OnProgramDrive and the "%%" form of stored paths rely on both.
  s.programDrive = StripSlash(W(SysMountPointOf(U8(s.programFolder))));
  if (s.programDrive == u"/") s.programDrive.clear();
  s.removable = SysIsRemovablePath(U8(s.programFolder));
  // A removable drive always makes the copy portable. Elsewhere an ini file beside the program
  // decides, except under "/opt/" and "/usr/", where the ini file does not count.
  s.portable =
      s.removable || (SysFileExists(U8(s.programFolder + u"Quorvale.ini")) && !IsUnderProgramFiles(s.programFolder));
}

void SetProgramLocation(const WideString& folder, const WideString& drive, bool removable, bool portable) {
  TPathState& s = S();
  s.located = true;
  s.programFolder = WithTrailingBackslash(folder);
  s.programDrive = drive;
  s.removable = removable;
  s.portable = portable;
}

const WideString& ProgramFolder() {
  EnsureLocated();
  return S().programFolder;
}

const WideString& ProgramDrive() {
  EnsureLocated();
  return S().programDrive;
}

bool ProgramOnRemovableDrive() {
  EnsureLocated();
  return S().removable;
}

bool IsPortableCopy() {
  EnsureLocated();
  return S().portable;
}

// The program location survives, as located and its fields are not touched. Pointers obtained from
// SysData() are dangling afterwards, because the object is freed here.
void ResetPathState() {
  TPathState& s = S();
  for (auto& f : s.folderCache) f.clear();
  s.tempFolder.clear();
  s.tempCounter = 0;
  s.dirStack.clear();
  s.removableCache.clear();
  s.userFolder.clear();
  s.interfaceScale = 100;
  s.sysData.reset();
  s.sysDataFailReported = false;
}

// ---------------------------------------------------------------------------------------------
// Data folders

WideString GetDocumentsFolder() { return WithTrailingBackslash(W(SysXdgUserDir("DOCUMENTS", "Documents"))); }

WideString GetPicturesFolder() { return WithTrailingBackslash(W(SysXdgUserDir("PICTURES", "Pictures"))); }

WideString GetDefaultUserFolder(const WideString& folder) {
  if (!folder.empty()) return folder;
  return GetDocumentsFolder() + kProductWord;
}

const WideString& UserFolder() { return S().userFolder; }

int32_t InterfaceScale() { return S().interfaceScale; }

WideString GetDataFolder(uint8_t kind) {
  // Bit 7 of the kind is ignored, so 0x83 asks for the same folder as 3.
  kind &= 0x7F;
  if (kind > 5) return WideString();
  TPathState& s = S();
  // Once named, a folder stays the same until its cache entry is cleared, even if the user folder
  // or the disk changes meanwhile.
  if (!s.folderCache[kind].empty()) return s.folderCache[kind];
  bool portable = IsPortableCopy();
  WideString r;
  switch (kind) {
    case dfkCommonData:
      if (portable) {
        r = ProgramFolder();
      } else {
        // The shared data that the installer put beside the program: <prefix>/share/Quorvale.
        WideString folder = StripSlash(ProgramFolder());
        // Only a program in a "bin" folder has shared data: "/usr/local/bin/" leads to
        // "/usr/local/share/Quorvale". If that folder does not exist, the one under Documents is
        // used.
        size_t slash = folder.rfind(u'/');
        if (slash != WideString::npos && folder.substr(slash) == u"/bin") {
          WideString shared = folder.substr(0, slash) + u"/share/" + kProductWord;
          if (SysDirExists(U8(shared))) r = shared;
        }
        if (r.empty()) r = GetDocumentsFolder() + kProductWord;
      }
      break;
    case dfkHiddenData:
      r = GetDataFolder(dfkCommonData) + u"Hidden";
      break;
    case dfkPublicData:
      r = GetDataFolder(dfkCommonData) + u"Public";
      break;
    case dfkAppData:
      r = portable ? ProgramFolder() : W(SysXdgDataHome()) + u"/" + kProductWord;
      break;
    case dfkUserData:
      if (portable) {
        r = ProgramFolder();
      } else {
        r = s.userFolder;
        // A stored folder that is gone, for instance on a drive that is not mounted, gives way to
        // the default. The stored setting itself is not changed.
        if (r.empty() || !DirectoryExists(r)) r = GetDefaultUserFolder(WideString());
      }
      break;
    case dfkDictionaries:
      // Built on the user data folder, so its cache entry has to be cleared together with that
      // one; ApplyUserFolderChange does so.
      r = GetDataFilePath(u"Spellcheck/");
      break;
  }
  if (r.empty()) return r;
  r = WithTrailingBackslash(r);
  s.folderCache[kind] = r;
  // The folder is named even when it cannot be made: its callers find out when they open files.
  ForceDirectories(r);
  return r;
}

WideString GetDataFilePath(const WideString& name) { return GetDataFolder(dfkUserData) + name; }

// ---------------------------------------------------------------------------------------------
// Temporary names

WideString GetTempFolder() {
  TPathState& s = S();
  if (!s.tempFolder.empty()) return s.tempFolder;
  // A portable copy leaves no temporary files on the host: its folder lies inside its own data.
  std::string preferred =
      IsPortableCopy() ? U8(GetDataFolder(dfkAppData)) + "Temp" : SysXdgCacheHome() + "/Quorvale/Temp";
  std::string folder = SysPreparePrivateFolder(preferred);
  // Never a fallback to the current folder: temporary files would land wherever the program runs.
  if (folder.empty()) throw EFCreateError("Cannot create the temporary folder \"" + preferred + "\"");
  s.tempFolder = WithTrailingBackslash(W(folder));
  return s.tempFolder;
}

namespace {

// Returns a name that was free at the moment of the test, without creating anything. The counter
// moves on even for taken names, so two calls in a row give different names although no file
// exists yet.
WideString NextTempName(const WideString& format, const WideString& ext) {
  WideString folder = GetTempFolder();
  for (;;) {
    WideString name = folder + FormatW(format, {TFormatArg(S().tempCounter), TFormatArg(ext)});
    ++S().tempCounter;
    // Any entry counts as taken, a folder or a link included.
    if (!SysPathExists(U8(name))) return name;
  }
}

}  // namespace

WideString MakeTempFileName(const WideString& ext) { return NextTempName(u"~Qvl%d%s", ext); }

WideString MakeTempFileNameOfKind(uint8_t kind) {
  static const char16_t* const kExts[] = {u".tmp", u".qad", u".rtf", u".bmp"};
  // The mask keeps the index inside the four entries: kind 5 gives ".qad", like kind 1.
  return MakeTempFileName(kExts[kind & 3]);
}

// Without the "~" these names do not match kTempPrefix, so CleanTempLeftovers leaves such files
// alone.
WideString MakePlainTempFileName(const WideString& ext) { return NextTempName(u"Qvl%d%s", ext); }

// Unlike MakeTempFileName, this reserves the name by creating the file exclusively, so two running
// copies cannot both get it.
WideString CreateTempFile(const WideString& ext) {
  for (int tries = 0; tries < 100000; ++tries) {
    WideString name = MakeTempFileName(ext);
    int fd = SysCreateExclusive(U8(name));
    if (fd >= 0 && SysCloseFile(fd)) return name;
    // Only a name that somebody else took in the meantime is worth another try. Any other error,
    // such as a full disk, would repeat for each name.
    if (fd >= 0 || errno != EEXIST)
      throw EFCreateError("Cannot create file \"" + U8(name) + "\". " + strerror(errno), errno);
  }
  throw EFCreateError("Cannot create a temporary file");
}

WideString CreateTempSubfolder() {
  WideString folder = GetTempFolder();
  for (int32_t i = 0;; ++i) {
    // Counts from 0 on its own instead of using tempCounter, so numbers freed by earlier clean-ups
    // are used again.
    WideString name = folder + FormatW(u"~Qvl%d", {TFormatArg(i)});
    if (SysPathExists(U8(name))) continue;
    if (SysMakeFolder(U8(name), 0700)) return name + u"/";
    // EEXIST means that another process made the folder between the test and the call; the loop
    // goes on with the next number.
    if (errno != EEXIST)
      throw EFCreateError("Cannot create folder \"" + U8(name) + "\". " + strerror(errno), errno);
  }
}

namespace {

// A file, or a file anywhere in a folder (links not followed), that another open file holds.
bool HoldsFileInUse(const std::string& path) {
  switch (SysEntryKindOf(path)) {
    case TSysEntryKind::File:
      return FileHeldByOthers(path);
    case TSysEntryKind::Folder: {
      TSysDirEntry e;
      for (TSysDirectory dir(path); dir.Next(e);)
        if (e.Kind != TSysEntryKind::Link && HoldsFileInUse(path + "/" + e.Name)) return true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// Deletes this program's leftovers from the temporary folder and tells whether none remain. With
// another instance running it touches nothing and still returns true, so true does not prove that
// the folder is empty.
bool CleanTempLeftovers() {
  if (AnotherInstanceRunning && AnotherInstanceRunning()) return true;
  std::string folder;
  try {
    folder = U8(GetTempFolder());
  } catch (const Exception&) {
    return true;  // no temporary folder, so nothing left in it
  }
  const std::string prefix = U8(kTempPrefix);
  // What another running copy holds open (its safe copies, its documents' copies, the files of a
  // folder it uses) stays: our exit must not take it away.
  bool clean = true;
  // The names are gathered before anything is deleted, so the listing is not changed while it is
  // being read.
  std::vector<std::string> names;
  TSysDirEntry entry;
  for (TSysDirectory dir(folder); dir.Next(entry);)
    if (entry.Name.compare(0, prefix.size(), prefix) == 0 && entry.Kind != TSysEntryKind::Link)
      names.push_back(entry.Name);
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (HoldsFileInUse(path)) {
      clean = false;
      continue;
    }
    SysRemoveTree(path);
  }
  // A setup program that the update check downloaded.
  std::string setup = folder + "Quorvale Word Processor Setup";
  // This may replace an earlier false. The second pass below restores it, because an entry that is
  // still held keeps its name in the folder.
  if (SysEntryKindOf(setup) == TSysEntryKind::File) clean = SysRemoveFile(setup);
  // Links are never ours and stay; anything else of ours that is still there could not go.
  for (TSysDirectory dir(folder); clean && dir.Next(entry);)
    clean = entry.Name.compare(0, prefix.size(), prefix) != 0 || entry.Kind == TSysEntryKind::Link;
  return clean;
}

// ---------------------------------------------------------------------------------------------
// Folders and path texts

WideString GetCurrentFolder() {
  std::string folder = SysCurrentFolder();
  // When the current folder cannot be determined, for instance because it was deleted, the root
  // stands in, so callers always get an absolute path.
  return folder.empty() ? u"/" : WithTrailingBackslash(W(folder));
}

// Each push needs a matching PopCurrentDir. The folders form a stack, so nested pairs return in
// reverse order.
void PushCurrentDir() { S().dirStack.push_back(U8(GetCurrentFolder())); }

void PopCurrentDir() {
  auto& st = S().dirStack;
  if (st.empty()) return;
  if (!SysSetCurrentFolder(st.back())) {
    // The folder went away; the current directory stays as it is.
  }
  // The entry goes even when the change of folder failed; otherwise the next pop would return to
  // the wrong level.
  st.pop_back();
}

WideString FolderOfPath(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? WideString() : path.substr(0, slash + 1);
}

WideString FileNameOfPath(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  return slash == WideString::npos ? path : path.substr(slash + 1);
}

WideString ExtensionOfPath(const WideString& path) {
  const WideString name = FileNameOfPath(path);
  const size_t dot = name.rfind(u'.');
  // A dot at the start marks a hidden file and not an extension: ".profile" has none, while
  // "a.tar.gz" gives ".gz".
  return dot == WideString::npos || dot == 0 ? WideString() : name.substr(dot);
}

WideString WithoutExtension(const WideString& path) { return path.substr(0, path.size() - ExtensionOfPath(path).size()); }

bool DirectoryExists(const WideString& path) { return !path.empty() && SysDirExists(U8(path)); }

bool FileExists(const WideString& path) { return !path.empty() && SysFileExists(U8(path)); }

bool ForceDirectories(const WideString& path) { return !path.empty() && SysForceDirectories(U8(path)); }

// A visible subfolder counts as content too, so true means that nothing visible at all is in the
// folder.
bool FolderHasNoFiles(const WideString& folder) {
  TSysDirEntry e;
  for (TSysDirectory dir(U8(folder)); dir.Next(e);)
    if (e.Name[0] != '.') return false;  // hidden entries do not count
  return true;
}

bool EndsWithBackslash(const WideString& path) { return !path.empty() && path.back() == u'/'; }

void IncludeTrailingBackslash(WideString& path) {
  // An empty path stays empty; adding a slash would turn "no folder" into the root.
  if (!path.empty() && path.back() != u'/') path += u'/';
}

WideString WithTrailingBackslash(const WideString& path) {
  WideString r = path;
  IncludeTrailingBackslash(r);
  return r;
}

WideString WithoutTrailingBackslash(const WideString& path) {
  WideString r = path;
  if (r.size() > 1 && r.back() == u'/') r.pop_back();
  return r;
}

WideString MakeSearchMask(const WideString& folder, const WideString& extMask) {
  return WithTrailingBackslash(folder) + u"*" + extMask;
}

// The root is a component of its own and empty components are skipped: "/a//b/" gives "/", "a" and
// "b".
void SplitPathComponents(const WideString& path, TStringList& list) {
  list.Clear();
  size_t i = 0;
  if (!path.empty() && path[0] == u'/') {
    list.Add(u"/");
    i = 1;
  }
  while (i < path.size()) {
    size_t next = path.find(u'/', i);
    if (next == WideString::npos) next = path.size();
    if (next > i) list.Add(path.substr(i, next - i));
    i = next + 1;
  }
}

WideString GetLongPath(const WideString& path) { return path; }

// Shortens in two stages until the text fits: first whole folders give way to one "...", then
// characters in the middle of the file name do. The result can still be wider than asked when the
// name is down to ten characters. The measure function decides the unit of width.
WideString ShortenPathToWidth(const WideString& path, const TTextWidthFunc& measure, int width, bool forceFullPath) {
  WideString text = path;
  bool fullPaths = (GeneralOptions.Flags >> 27) & 1;
  if (!forceFullPath && !fullPaths) {
    size_t slash = path.rfind(u'/');
    // A path ending in "/" has no file name to show and stays whole.
    if (slash != WideString::npos && slash + 1 < path.size()) text = path.substr(slash + 1);
  }
  if (measure(text) <= width) return text;
  // Head: up to the first "/" and the run of "/" after it.
  WideString head;
  size_t first = text.find(u'/');
  size_t pos = 0;
  if (first != WideString::npos) {
    pos = first;
    while (pos < text.size() && text[pos] == u'/') ++pos;
    // For an absolute path the head is just "/". For a relative one it includes the first folder,
    // which is then never removed: "a/b/c" has the head "a/".
    head = text.substr(0, pos);
  }
  std::vector<WideString> parts;
  while (pos <= text.size()) {
    size_t next = text.find(u'/', pos);
    if (next == WideString::npos) next = text.size();
    parts.push_back(text.substr(pos, next - pos));
    pos = next + 1;
  }
  auto join = [&]() {
    WideString r = head;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) r += u'/';
      r += parts[i];
    }
    return r;
  };
  int ellipsisDir = measure(u".../");
  bool removed = false;
  size_t removedAt = 0;
  while (parts.size() > 1 && measure(join()) + (removed ? ellipsisDir : 0) > width) {
    // The folder after the first part goes first, and the first part only when nothing else stands
    // before the name. "/home/docs/old/x.txt" shrinks to "/home/.../x.txt" and finally to
    // "/.../x.txt".
    removedAt = parts.size() == 2 ? 0 : 1;
    parts.erase(parts.begin() + static_cast<long>(removedAt));
    removed = true;
  }
  // The dots are inserted only now, so the loop above does not count them as a part; it adds their
  // width separately.
  if (removed) parts.insert(parts.begin() + static_cast<long>(removedAt), u"...");
  WideString& name = parts.back();
  int ellipsis = measure(u"...");
  bool cut = false;
  while (name.size() >= 11 && measure(join()) + (cut ? ellipsis : 0) > width) {
    // Each round drops one character just before the middle. "abcdefghijkl" loses the "f" at index
    // 5, and the insertion below puts the dots at that same index: "abcde...ghijkl".
    name.erase(name.size() / 2 - 1, 1);
    cut = true;
  }
  if (cut) name.insert((name.size() + 1) / 2 - 1, u"...");
  return join();
}

WideString RemoveInvalidFileNameChars(const WideString& text) {
  WideString r;
  for (char16_t c : text) {
    if (WideStringView(u"\"*/:<>?\\|").find(c) == WideStringView::npos) r += c;
  }
  return r;
}

// Tries the name out by creating a file in the temporary folder, so the file system itself judges
// length and characters. The answer therefore holds for that file system and may differ on another
// one.
bool IsValidFileName(const WideString& name) {
  // A separator or ".." would make the test name a file elsewhere.
  if (name.empty() || name.find(u'/') != WideString::npos || name.find(u'\\') != WideString::npos ||
      name.find(u"..") != WideString::npos || name.find(u'\0') != WideString::npos)
    return false;
  std::string path;
  try {
    path = U8(GetTempFolder() + name);
  } catch (const Exception&) {
    return false;  // nowhere to try the name
  }
  int fd = SysCreateExclusive(path);
  if (fd >= 0) {
    SysCloseFile(fd);
    // The name is valid whether or not the test file goes again; one left behind only makes the
    // next test of the name take the branch below.
    SysRemoveFile(path);
    return true;
  }
  if (errno != EEXIST) return false;
  // The name is taken by one of our own files: it can be opened, so it is valid.
  fd = SysOpenForReading(path, true);
  if (fd < 0) return false;
  SysCloseFile(fd);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Files

int64_t FileSizeOf(const WideString& path) {
  int64_t n = SysFileSize(U8(path));
  // A file that cannot be measured counts as 0, so callers cannot tell it from an empty one.
  return n < 0 ? 0 : n;
}

WideString FormatFileSize(int64_t n) {
  TFormatSettings& fs = FormatSettings();
  char oldSep = fs.ThousandSeparator;
  // The format settings are shared, so the separator is changed only for this call and put back at
  // the end.
  fs.ThousandSeparator = ' ';
  std::string r;
  if (n < 65535) {
    r = FormatMsg(SBytes924, {TFormatArg(Format("%.0n", {TFormatArg(static_cast<double>(n))}))});
  } else if (n < 16777215) {
    // Exact multiples of a megabyte are shown without decimals: 2097152 becomes 2 in megabytes,
    // while 2000000 becomes 1 953 in kilobytes.
    if (n % 1048576 == 0) {
      r = FormatMsg(SMB, {TFormatArg(Format("%.0n", {TFormatArg(static_cast<double>(n / 1048576))}))});
    } else {
      double kb = std::floor(static_cast<double>(n) / 1024.0 + 0.5);
      r = FormatMsg(SKB, {TFormatArg(Format("%.0n", {TFormatArg(kb)}))});
    }
  } else {
    // From 16777215 bytes up two decimals are shown: 20000000 / 1048576 gives 19.07.
    r = FormatMsg(SMB, {TFormatArg(Format("%.2n", {TFormatArg(static_cast<double>(n) / 1048576.0)}))});
  }
  fs.ThousandSeparator = oldSep;
  return W(r);
}

WideString FileSizeText(const WideString& path) { return FormatFileSize(FileSizeOf(path)); }

WideString FolderSizeText(const WideString& folder) { return FormatFileSize(GetFolderSizeOnDisk(folder)); }

int64_t GetClusterSize(const WideString& folder) { return SysClusterSize(U8(folder)); }

// Adds up the space that the files occupy and not their lengths. Links are left out, which also
// keeps the recursion from running in circles.
int64_t GetFolderSizeOnDisk(const WideString& folder) {
  std::string dir = U8(WithTrailingBackslash(folder));
  int64_t cluster = SysClusterSize(dir);
  int64_t total = 0;
  std::vector<std::string> subs;
  TSysDirEntry e;
  for (TSysDirectory list(dir); list.Next(e);) {
    if (e.Kind == TSysEntryKind::Folder)
      subs.push_back(e.Name);
    else if (e.Kind == TSysEntryKind::File)
      total += (e.Size + cluster - 1) / cluster * cluster;
  }
  for (const auto& sub : subs) total += GetFolderSizeOnDisk(W(dir + sub));
  return total;
}

bool FilesEqual(const WideString& a, const WideString& b) {
  try {
    // Comparing the sizes first avoids reading two files that cannot be equal. A negative size
    // means that the file could not be examined, and two such files do not count as equal.
    if (SysFileSize(U8(a)) != SysFileSize(U8(b)) || SysFileSize(U8(a)) < 0) return false;
    return ReadFileToString(U8(a)) == ReadFileToString(U8(b));
  } catch (const Exception&) {
    return false;
  }
}

namespace {

TDateTime DosRounded(time_t t) {
  TSystemTime st = LocalTimeOf(t);
  // Clearing the lowest bit rounds down to an even second: 37 becomes 36. Times compared with
  // these need the same rounding.
  st.Second &= ~1;  // file times of the old file systems have two-second steps
  try {
    return EncodeDateTime(st);
  } catch (const Exception&) {
    return Now();
  }
}

}  // namespace

TDateTime GetFileCreatedTime(const WideString& path) {
  time_t created, modified;
  // A file whose times cannot be read reports the present moment instead of an error.
  return SysFileTimes(U8(path), created, modified) ? DosRounded(created) : Now();
}

TDateTime GetFileModifiedTime(const WideString& path) {
  time_t created, modified;
  return SysFileTimes(U8(path), created, modified) ? DosRounded(modified) : Now();
}

int64_t DateTimeToSeconds(TDateTime dt) {
  double days = std::floor(dt);
  // Rounded to milliseconds first, because a day fraction is inexact and cutting it directly could
  // lose a second. With floor, times before day 0 work too: -0.25 is day -1 plus 64800 seconds, so
  // -21600.
  int64_t msOfDay = static_cast<int64_t>(std::llround((dt - days) * kMSecsPerDay));
  return static_cast<int64_t>(days) * 86400 + msOfDay / 1000;
}

void SaveStringToFile(const WideString& path, const std::string& data) {
  WriteFileAtomic(U8(path), data.data(), data.size());
}

bool RewindFile(int fd) { return SysRewindFile(fd); }

bool WipeAndDeleteFile(const WideString& path) {
  std::string p = U8(path);
  // The file goes even when its bytes could not all be overwritten; the result tells.
  bool wiped = SysWipeFile(p);
  return SysRemoveFile(p) && wiped;
}

bool DeleteToRecycleBin(const WideString& path) {
  std::string p = U8(StripSlash(path));
  // A portable copy, or the option in bit 15 of FlagsDOff, deletes at once without the trash.
  bool outright = IsPortableCopy() || ((GeneralOptions.FlagsDOff >> 15) & 1);
  if (!outright && SysMoveToTrash(p)) return true;
  // When the trash refuses the entry, it stays where it is; it is not deleted for good without the
  // user having chosen that.
  if (!outright) return false;
  return SysRemoveTree(p);
}

bool DeleteFolderTree(const WideString& folder, bool toRecycleBin) {
  std::string dir = U8(StripSlash(folder));
  if (toRecycleBin && !IsPortableCopy() && !((GeneralOptions.FlagsDOff >> 15) & 1)) return SysMoveToTrash(dir);
  return SysRemoveTree(dir);
}

// Looks only at the direct subfolders. One that holds nothing but an empty folder is not empty
// itself and stays.
bool RemoveEmptySubfolders(const WideString& folder) {
  std::string dir = U8(WithTrailingBackslash(folder));
  std::vector<std::string> subs;
  TSysDirEntry e;
  for (TSysDirectory list(dir); list.Next(e);)
    if (e.Kind == TSysEntryKind::Folder) subs.push_back(e.Name);
  bool ok = true;
  for (const auto& s : subs) {
    // A subfolder holding only hidden entries counts as empty but cannot be removed.
    if (FolderHasNoFiles(W(dir + s)) && !SysRemoveFolder(dir + s)) ok = false;
  }
  return ok;
}

namespace {

struct TEntry {
  std::string name;
  bool isDir;
};

// The visible entries of a folder (hidden ones when asked), links not followed, sorted by name.
std::vector<TEntry> ListFolder(const std::string& dir, bool hidden) {
  std::vector<TEntry> r;
  TSysDirEntry e;
  for (TSysDirectory list(dir); list.Next(e);) {
    if (!hidden && e.Name[0] == '.') continue;
    if (e.Kind == TSysEntryKind::Folder || e.Kind == TSysEntryKind::File)
      r.push_back({e.Name, e.Kind == TSysEntryKind::Folder});
  }
  // Directory listings come in no particular order; sorting makes the results repeatable.
  std::sort(r.begin(), r.end(), [](const TEntry& a, const TEntry& b) { return a.name < b.name; });
  return r;
}

// The mask is an ending such as ".qad", not a pattern, and is compared without regard to ASCII
// case. An empty mask or ".*" accepts names without an extension as well.
bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask.empty() || mask == ".*") return true;
  return name.size() >= mask.size() && SameTextAscii(name.substr(name.size() - mask.size()), mask);
}

// The flags are bits: 1 adds empty folders to the list, 2 includes hidden entries, 4 stays out of
// subfolders. The path in dir must end in "/".
void Collect(const std::string& dir, const std::string& mask, TStringList& list, uint32_t flags, bool top) {
  auto entries = ListFolder(dir, flags & 2);
  // Empty means without entries to list, not without matches: a folder whose files all fail the
  // mask is not added. The top folder itself is never added.
  if (entries.empty() && !top && (flags & 1)) list.Add(W(dir));
  for (const auto& e : entries) {
    if (e.isDir) {
      if (!(flags & 4)) Collect(dir + e.name + "/", mask, list, flags, false);
    } else if (MatchesMask(e.name, mask)) {
      list.Add(W(dir + e.name));
    }
  }
}

// Every entry of the tree (folders with "/"), relative to the top.
void CollectTree(const std::string& top, const std::string& rel, std::vector<std::string>& out) {
  for (const auto& e : ListFolder(top + rel, false)) {
    if (e.isDir) {
      out.push_back(rel + e.name + "/");
      CollectTree(top, rel + e.name + "/", out);
    } else {
      out.push_back(rel + e.name);
    }
  }
}

}  // namespace

void CollectFiles(const WideString& folder, const WideString& extMask, TStringList& list, uint32_t flags) {
  Collect(U8(WithTrailingBackslash(folder)), U8(extMask), list, flags, true);
}

// Copies the visible entries of one folder into another and, for a move, removes the originals
// only after the whole copy succeeded. A failed or cancelled copy thus leaves the source complete,
// but what was already copied stays at the destination. Hidden entries and links are not copied,
// and the source folder itself remains after a move.
bool CopyFolderTree(const WideString& source, const WideString& dest, bool overwrite, bool move) {
  std::string src = U8(WithTrailingBackslash(source));
  std::string dst = U8(WithTrailingBackslash(dest));
  // Collected first, so that entries made by the copy (a destination inside the source) are not
  // copied again.
  std::vector<std::string> entries;
  CollectTree(src, "", entries);
  // A folder's name with its "/" is the beginning of the names inside it, so sorting puts each
  // folder before its contents. The move below relies on the same order read backwards.
  std::sort(entries.begin(), entries.end());
  // A folder that cannot be made ends the copy: nothing could be put into it.
  auto makeFolder = [](const std::string& path) {
    if (SysForceDirectories(path)) return true;
    ShowFileError(W(path), 2);
    return false;
  };
  std::vector<std::string> copied;
  bool ok = makeFolder(dst);
  for (const auto& rel : entries) {
    if (!ok) break;
    if (rel.back() == '/') {
      ok = makeFolder(dst + rel);
      continue;
    }
    std::string to = dst + rel;
    if (!overwrite && SysPathExists(to)) continue;  // skipped: stays at the source
    // Source and destination are the same file. It is not put into copied, so a move does not
    // delete it.
    if (src + rel == to) continue;
    for (;;) {
      if (SysCopyFile(src + rel, to, scfOverwrite)) {
        copied.push_back(rel);
        break;
      }
      // The user may retry as often as needed; any other answer ends the whole copy, not just this
      // file.
      if (ShowFileError(W(to), 0) != mrRetry) {
        ok = false;
        break;
      }
    }
  }
  if (ok && move) {
    // Only what was copied leaves the source; folders go when they are empty afterwards. An entry
    // that cannot be removed stays behind as a second copy: the copy is whole, so the result is
    // still a success, and the user hears of the first such entry.
    bool told = false;
    auto leftBehind = [&told](const std::string& path) {
      if (!told) ShowFileError(W(path), 3);
      told = true;
    };
    for (const auto& rel : copied)
      if (!SysRemoveFile(src + rel) && errno != ENOENT) leftBehind(src + rel);
    // Backwards, so that inner folders go first and their parents are empty when their turn comes.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->back() != '/' || SysRemoveFolder(src + *it)) continue;
      // A folder still holding skipped files is meant to stay; one already gone is no loss.
      if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) leftBehind(src + *it);
    }
  }
  return ok;
}

bool IsRemovableDrive(const WideString& path) {
  std::string mount = SysMountPointOf(U8(path));
  // Remembered per mount point, since this may be asked for many paths on the same drive. The
  // answer is kept until ResetPathState, even if another medium is mounted there.
  auto& cache = S().removableCache;
  for (const auto& c : cache) {
    if (c.first == mount) return c.second;
  }
  bool r = SysIsRemovablePath(U8(path));
  cache.push_back({mount, r});
  return r;
}

int GetDriveTypeOf(const WideString& path) { return SysDriveTypeOf(U8(path)); }

WideString NewGuidString() {
  uint8_t b[16];
  SecureRandomBytes(b, sizeof b);
  // Bytes 6 and 8 carry the fixed bits of a random GUID, so the text always has a 4 as its 13th
  // digit and 8, 9, A or B as its 17th.
  b[6] = (b[6] & 0x0F) | 0x40;  // version 4
  b[8] = (b[8] & 0x3F) | 0x80;  // variant
  std::string r;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) r += '-';
    r += IntToHex(b[i], 2);
  }
  return W(AsciiUpper(r));
}

WideString GetUserLogonName() { return W(SysUserLogonName()); }

// ---------------------------------------------------------------------------------------------
// zex.dat

std::string TSysData::ReadSlot(uint8_t slot) const {
  int32_t pos = 0;
  while (Size - pos >= 8) {
    uint32_t id = GetLE32(Data + pos);
    uint32_t len = GetLE32(Data + pos + 4);
    // A length reaching past the end marks a damaged tail. The test subtracts from the size
    // instead of adding to the position, so a huge length cannot overflow.
    if (len > static_cast<uint32_t>(Size - pos - 8)) break;
    if ((id & 0xFF) == slot) return std::string(reinterpret_cast<const char*>(Data + pos + 8), len);
    pos += 8 + static_cast<int32_t>(len);
  }
  return std::string();
}

// A value of the same length is replaced in place; otherwise the old record is removed and a new
// one goes to the end, so the order of slots is not fixed. Appending needs data made of whole
// records, which Repair ensures after loading: a record behind a damaged one would not be found.
void TSysData::WriteSlot(uint8_t slot, const std::string& value) {
  int32_t pos = 0;
  while (Size - pos >= 8) {
    uint32_t id = GetLE32(Data + pos);
    uint32_t len = GetLE32(Data + pos + 4);
    if (len > static_cast<uint32_t>(Size - pos - 8)) break;
    if ((id & 0xFF) == slot) {
      if (len == value.size()) {
        if (len) memcpy(Data + pos + 8, value.data(), len);
        return;
      }
      Delete(pos, 8 + static_cast<int32_t>(len));
      break;
    }
    pos += 8 + static_cast<int32_t>(len);
  }
  uint8_t head[8];
  PutLE32(head, slot);
  PutLE32(head + 4, static_cast<uint32_t>(value.size()));
  Append(head, 8);
  Append(value.data(), static_cast<int32_t>(value.size()));
}

TDateTime TSysData::GetSaveTime() const {
  std::string v = ReadSlot(1);
  // The time is the 8 bytes of a double. A missing slot, another length, or a value that is
  // infinite or not a number all give 0.
  if (v.size() != 8) return 0;
  uint64_t bits = GetLE64(reinterpret_cast<const uint8_t*>(v.data()));
  double d;
  memcpy(&d, &bits, 8);
  return std::isfinite(d) ? d : 0;
}

// Cuts the data after the last whole record. With one record of 8 + 3 bytes in a file of 15, the 4
// bytes left cannot hold a header and the size becomes 11.
void TSysData::Repair() {
  int32_t pos = 0;
  while (Size - pos >= 8) {
    int32_t len = static_cast<int32_t>(GetLE32(Data + pos + 4));
    if (len < 0 || len > Size - pos - 8) break;
    pos += 8 + len;
  }
  SetSize(pos);
}

bool TSysData::Save() {
  TDateTime now = Now();
  uint64_t bits;
  memcpy(&bits, &now, 8);
  uint8_t b[8];
  PutLE64(b, bits);
  // The save time is part of the data, so it has to be written before the file is.
  WriteSlot(1, std::string(reinterpret_cast<char*>(b), 8));
  try {
    WideString folder = Path.substr(0, Path.rfind(u'/') + 1);
    if (!ForceDirectories(folder)) throw EFCreateError("Cannot create folder \"" + U8(folder) + "\"");
    WriteFileAtomic(U8(Path), Data, static_cast<size_t>(Size));
    S().sysDataFailReported = false;
    return true;
  } catch (const Exception&) {
    // The user is told once per series of failures; the next successful save rearms the message.
    if (!S().sysDataFailReported) {
      S().sysDataFailReported = true;
      ShowError(FormatMsg(SSysDataNotSaved, {TFormatArg(Path)}));
    }
    return false;
  }
}

// The state keeps ownership. A pointer returned here becomes invalid when LoadSysData or
// ResetPathState runs.
TSysData* SysData() {
  if (!S().sysData) LoadSysData();
  return S().sysData.get();
}

void LoadSysData() {
  auto data = std::make_unique<TSysData>();
  data->Path = GetDataFolder(dfkAppData) + u"zex.dat";
  try {
    if (SysFileExists(U8(data->Path))) data->SetString(ReadFileToString(U8(data->Path)));
  } catch (const Exception&) {
    // An unreadable file is treated like a missing one, and the program starts with empty data.
    data->SetSize(0);
  }
  data->Repair();
  int32_t scale = StrToIntDef(data->ReadSlot(8), 100);
  // A value outside 100 to 150 is rejected and not moved to the nearest limit: 200 gives 100, not
  // 150.
  S().interfaceScale = scale >= 100 && scale <= 150 ? scale : 100;
  S().sysData = std::move(data);
}

// Slot 6 holds the user folder in use and slot 7 the one asked for; a difference between them is a
// change still to be made. An empty text stands for the default folder. A portable copy has no
// such setting and returns at once.
void ApplyUserFolderChange(bool uninstalling) {
  if (IsPortableCopy()) return;
  TSysData* data = SysData();
  TPathState& s = S();
  s.userFolder = W(data->ReadSlot(6));
  if (uninstalling) return;
  WideString asked = W(data->ReadSlot(7));
  if (asked == s.userFolder) return;
  bool switchFolder = false;
  if (!(AnotherInstanceRunning && AnotherInstanceRunning())) {
    // With nothing visible in the old folder there is nothing to carry over, so the user is not
    // asked.
    if (FolderHasNoFiles(GetDefaultUserFolder(s.userFolder))) {
      switchFolder = true;
    } else {
      uint8_t choice = 2;
      bool overwrite = true;
      bool confirmed = AskChangeUserFolder ? AskChangeUserFolder(choice, overwrite) : false;
      if (confirmed) {
        // Choice 0 switches without taking the files along, 2 moves them and the other values copy
        // them. After a failed copy the old folder stays in use.
        if (choice == 0) {
          switchFolder = true;
        } else {
          switchFolder =
              CopyFolderTree(GetDefaultUserFolder(s.userFolder), GetDefaultUserFolder(asked), overwrite, choice == 2);
        }
      }
    }
  }
  if (switchFolder) {
    s.userFolder = asked;
    data->WriteSlot(6, U8(asked));
    // Both cached paths were derived from the old folder; left in place, they would keep sending
    // files there.
    s.folderCache[dfkUserData].clear();
    s.folderCache[dfkDictionaries].clear();
  }
  // Makes the slots agree again, so a change that was declined or failed does not raise the
  // question once more.
  data->WriteSlot(7, U8(s.userFolder));
  data->Save();
}

// ---------------------------------------------------------------------------------------------
// Stored path forms

namespace {

// Whether path lies on the program's drive (the mount point of the file system holding it).
bool OnProgramDrive(const WideString& path) {
  const WideString& drive = ProgramDrive();
  if (path.empty() || path[0] != u'/') return false;
  if (drive.empty()) return true;
  // The character after the drive must be a slash; otherwise "/media/usb2/a" would count as lying
  // on "/media/usb".
  return path.size() > drive.size() && StartsWith(path, drive) && path[drive.size()] == u'/';
}

}  // namespace

// Stores a path so that it survives a move of its base. With the user data in
// "/home/u/Documents/Quorvale/", its folder "Templates/" becomes "%Templates/". On a removable
// drive "/media/usb", the path "/media/usb/docs/" becomes "%%/docs/". Other paths stay as they
// are.
WideString EncodeFolderPath(const WideString& path) {
  WideString data = GetDataFolder(dfkUserData);
  // Tested first, because on a removable drive the user data lies on the program's drive as well,
  // and the shorter form is wanted for it.
  if (!data.empty() && StartsWith(path, data)) return u"%" + path.substr(data.size());
  if (ProgramOnRemovableDrive() && !InstallToActive && OnProgramDrive(path))
    return u"%%" + path.substr(ProgramDrive().size());
  return path;
}

WideString DecodeFolderPath(const WideString& text) {
  if (text.empty()) return text;
  // Must come before the test for a single "%", which also matches this form.
  if (StartsWith(text, u"%%")) return ProgramDrive() + text.substr(2);
  if (text[0] == u'%') return GetDataFilePath(text.substr(1));
  return text;
}

// Repairs an absolute path saved when the drive was mounted elsewhere. With the drive now at
// "/media/usb", two components, "/mnt/stick/docs/a.qad" loses its first two and becomes
// "/media/usb/docs/a.qad". A mount point of a different depth is not recognised.
void FixPathDriveLetter(WideString& path) {
  if (!IsPortableCopy() || path.empty() || path[0] != u'/') return;
  const WideString& drive = ProgramDrive();
  // A path that already lies on the drive, or whose file exists where it points, needs no repair.
  if (drive.empty() || OnProgramDrive(path) || FileExists(path)) return;
  // The old drive is the same number of leading components as the program's drive has now.
  size_t components = static_cast<size_t>(std::count(drive.begin(), drive.end(), u'/'));
  size_t pos = 0;
  for (size_t i = 0; i < components; ++i) {
    pos = path.find(u'/', pos + 1);
    if (pos == WideString::npos) return;
  }
  WideString candidate = drive + path.substr(pos);
  // The new path is taken only if its file exists, so a wrong guess leaves the caller's text
  // unchanged.
  if (FileExists(candidate)) path = candidate;
}
