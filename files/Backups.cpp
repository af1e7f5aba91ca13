#include "files/Backups.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

const char16_t* const kBackupFolderMarker = u".zex-backup-folder";

namespace {

constexpr size_t kStampLength = 14;  // " YY-MM-DD HHMM"
constexpr int32_t kNoCountLimit = 9;

// The folder the settings fall back to: "Backup/" in the user data folder.
WideString DefaultBackupFolderPath() { return GetDataFilePath(u"Backup/"); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsStamp(WideStringView s) {
  static const char kPattern[] = " dd-dd-dd dddd";
  if (s.size() != kStampLength) return false;
  for (size_t i = 0; i < kStampLength; ++i) {
    if (kPattern[i] == 'd' ? !IsDigit(s[i]) : s[i] != static_cast<char16_t>(kPattern[i])) return false;
  }
  return true;
}

int64_t ModifiedSeconds(const WideString& path) { return DateTimeToSeconds(GetFileModifiedTime(path)); }

int CompareNoCase(const WideString& a, const WideString& b) {
  const WideString la = LowerCaseW(a), lb = LowerCaseW(b);
  return la < lb ? -1 : la > lb ? 1 : 0;
}

// A folder the program may tidy: the default backup folder, or one that holds the marker.
bool MayTidy(const WideString& folder) {
  return WithTrailingBackslash(folder) == WithTrailingBackslash(DefaultBackupFolderPath()) ||
         FileExists(WithTrailingBackslash(folder) + kBackupFolderMarker);
}

// Creates the backup folder when missing and marks it as the program's own.
void CreateBackupFolder(const WideString& folder) {
  if (DirectoryExists(folder)) return;
  if (!ForceDirectories(folder)) return;
  const std::string note = "Backup copies made by the program; old copies here are removed automatically.\n";
  TryWriteFileAtomic(WideToUtf8(folder + kBackupFolderMarker), note);
}

// A name and a path fit the file system: NAME_MAX bytes per name, PATH_MAX per path (UTF-8).
bool FitsFileSystem(const WideString& folder, const WideString& name, const WideString& subfolder) {
  const size_t nameBytes = WideToUtf8(name).size();
  if (nameBytes > NAME_MAX || WideToUtf8(subfolder).size() > NAME_MAX) return false;
  return WideToUtf8(folder).size() + WideToUtf8(subfolder).size() + 1 + nameBytes < PATH_MAX;
}

// "Report.rtf" becomes "Repor....rtf", then "Repo....rtf": one character less each time, with
// "..." before the extension. False when nothing is left to cut.
bool ShortenBaseName(WideString& baseName) {
  WideString stem = WithoutExtension(baseName);
  const WideString ext = ExtensionOfPath(baseName);
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, u"...") == 0) stem.resize(stem.size() - 3);
  while (!stem.empty() && stem.back() == u'.') stem.pop_back();
  if (stem.empty()) return false;
  stem.pop_back();
  baseName = stem + u"..." + ext;
  return true;
}

bool SameFile(const WideString& a, const WideString& b) {
  struct stat sa, sb;
  return ::stat(WideToUtf8(a).c_str(), &sa) == 0 && ::stat(WideToUtf8(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool UsesSubfolders() { return (LoadSaveOptions.Flags & lsfBackupSubfolders) && LoadSaveOptions.Backup_MaxFiles > 0; }

// The name with the tag of the original's folder before its extension.
WideString WithFolderTag(const WideString& baseName, const WideString& tag) {
  return WithoutExtension(baseName) + tag + ExtensionOfPath(baseName);
}

// The target of a copy with the base name shortened until it fits (the folder's tag is never
// cut); empty when even the shortest name does not fit.
WideString BackupTarget(const WideString& folder, WideString baseName, const WideString& tag, const WideString& source) {
  for (;;) {
    const WideString grouped = WithFolderTag(baseName, tag);
    const WideString sub = UsesSubfolders() ? grouped : WideString();
    const WideString name = MakeBackupFileName(grouped, source);
    if (FitsFileSystem(folder, name, sub)) return folder + (sub.empty() ? WideString() : sub + u"/") + name;
    if (!ShortenBaseName(baseName)) return {};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

WideString BackupFolderTag(const WideString& originalPath) {
  // FNV-1a over the folder's bytes: the same folder gives the same tag in every run and build.
  uint32_t hash = 2166136261u;
  for (const unsigned char c : WideToUtf8(WithTrailingBackslash(FolderOfPath(originalPath)))) {
    hash ^= c;
    hash *= 16777619u;
  }
  char tag[16];
  snprintf(tag, sizeof tag, " (%08x)", hash);
  return Utf8ToWide(tag);
}

WideString BackupGroupName(const WideString& originalPath) {
  return WithFolderTag(FileNameOfPath(originalPath), BackupFolderTag(originalPath));
}

WideString MakeBackupFileName(const WideString& baseName, const WideString& source) {
  const TSystemTime t = DecodeDateTime(GetFileModifiedTime(source));
  char stamp[32];
  snprintf(stamp, sizeof stamp, " %.2d-%.2d-%.2d %.2d%.2d", t.Year % 100, t.Month, t.Day, t.Hour, t.Minute);
  const WideString file = FileNameOfPath(baseName);
  return WithoutExtension(file) + Utf8ToWide(stamp) + ExtensionOfPath(file);
}

void SplitBackupFileName(const WideString& path, WideString& name, WideString& stamp) {
  const WideString file = FileNameOfPath(path);
  const WideString stem = WithoutExtension(file), ext = ExtensionOfPath(file);
  stamp.clear();
  name = file;
  if (stem.size() <= kStampLength) return;
  const WideStringView tail = WideStringView(stem).substr(stem.size() - kStampLength);
  if (!IsStamp(tail)) return;
  stamp = WideString(tail);
  name = stem.substr(0, stem.size() - kStampLength) + ext;
}

void SortBackupFiles(std::vector<TBackupEntry>& entries) {
  std::vector<TBackupEntry> stamped;
  for (TBackupEntry& e : entries) {
    SplitBackupFileName(e.Path, e.Name, e.Stamp);
    // A file without a stamp is no copy of ours: it stays, untouched.
    if (!e.Stamp.empty()) stamped.push_back(std::move(e));
  }
  std::stable_sort(stamped.begin(), stamped.end(), [](const TBackupEntry& a, const TBackupEntry& b) {
    const int byName = CompareNoCase(a.Name, b.Name);
    return byName != 0 ? byName < 0 : a.Stamp < b.Stamp;
  });
  entries = std::move(stamped);
}

// ---------------------------------------------------------------------------------------------
// Settings

int64_t BackupMinIntervalSeconds(int32_t index) {
  static const int32_t kMinutes[16] = {1, 2, 5, 10, 15, 20, 30, 45, 60, 120, 180, 240, 300, 360, 540, 720};
  return static_cast<int64_t>(kMinutes[std::clamp(index, 0, 15)]) * 60;
}

int32_t BackupCopiesKept(int32_t index) {
  static const int32_t kKept[9] = {1, 2, 3, 4, 6, 10, 20, 30, 50};
  return index >= 0 && index < kNoCountLimit ? kKept[index] : 0;
}

WideString BackupFolderPath() {
  const WideString folder = LoadSaveOptions.BackupFolder.empty() ? DefaultBackupFolderPath() : LoadSaveOptions.BackupFolder;
  return WithTrailingBackslash(folder);
}

// ---------------------------------------------------------------------------------------------
// BackupDocFile

bool BackupDocFile(TDoc* doc, const WideString& path, uint8_t flags) {
  const TLoadSaveOptions& o = LoadSaveOptions;
  if (!(o.Flags & lsfBackups) && !(flags & (bfEvenIfOff | bfTidyOnly))) return true;
  const WideString folder = BackupFolderPath();
  bool makeCopy = false;
  if (!(flags & bfTidyOnly)) {
    CreateBackupFolder(folder);
    makeCopy = true;
  }
  const bool tidy = MayTidy(folder);

  TStringList files;
  if (DirectoryExists(folder)) CollectFiles(folder, WideString(), files, 0);
  std::vector<TBackupEntry> entries;
  for (int i = 0; i < files.Count(); ++i) entries.push_back({files[i], {}, {}, i});
  SortBackupFiles(entries);

  // Copies older than the set age.
  if (tidy && (o.Flags & lsfRemoveOldBackups)) {
    const int64_t limit = DateTimeToSeconds(Now()) - static_cast<int64_t>(o.Backup_AutoRemoveAfter) * 86400;
    std::erase_if(entries, [&](const TBackupEntry& e) { return ModifiedSeconds(e.Path) < limit && DeleteToRecycleBin(e.Path); });
  }

  // The original's full path names the group: copies of files of one name in different folders
  // never mix (the folder's tag is part of the copy's name).
  WideString source, original, target, ownName;
  if (makeCopy) {
    if (!path.empty()) {
      source = path;
    } else if (doc) {
      doc->GetFileName(source);
    }
    if (source.empty() || !FileExists(source)) makeCopy = false;
    if (flags & bfPathIsName) {
      original = path;
    } else if (doc && (doc->Format == dfOdt || doc->Format == dfWri)) {
      WideString name;
      doc->GetFileName(name);
      original = WithoutExtension(name) + u".rtf";
    } else if (doc) {
      doc->GetFileName(original);
    }
    if (FileNameOfPath(original).empty()) makeCopy = false;
  }
  const WideString baseName = FileNameOfPath(original), tag = BackupFolderTag(original);
  if (makeCopy) {
    target = BackupTarget(folder, baseName, tag, source);
    WideString stamp;
    if (!target.empty())
      SplitBackupFileName(target, ownName, stamp);
    else
      ownName = WithFolderTag(baseName, tag);
  }

  // Each group of copies of one name: the interval test for the document's own, and the count.
  // The own group's surplus goes only once the new copy is in place: a copy that fails leaves
  // the old ones.
  const int32_t maxIndex = o.Backup_MaxFiles;
  const int64_t minInterval = BackupMinIntervalSeconds(o.Backup_MinDiff);
  std::vector<WideString> replaced;
  for (size_t s = 0; s < entries.size();) {
    size_t e = s + 1;
    while (e < entries.size() && CompareNoCase(entries[e].Name, entries[s].Name) == 0) ++e;
    const bool own = makeCopy && CompareNoCase(entries[s].Name, ownName) == 0;
    bool copyFollows = own;
    if (own && !(flags & bfNoInterval)) {
      const int64_t diff = ModifiedSeconds(source) - ModifiedSeconds(entries[e - 1].Path);
      if (diff < minInterval) {
        makeCopy = false;
        copyFollows = false;
      }
    }
    if (tidy && maxIndex < kNoCountLimit) {
      const size_t keep = static_cast<size_t>(BackupCopiesKept(maxIndex)) - (copyFollows ? 1 : 0);
      const size_t count = e - s;
      if (count > keep) {
        // The oldest go, from the newest of them down to the oldest.
        const size_t cut = count - keep;
        for (size_t i = s + cut; i-- > s;) {
          if (copyFollows)
            replaced.push_back(entries[i].Path);
          else
            DeleteToRecycleBin(entries[i].Path);
        }
      }
    }
    s = e;
  }
  if (tidy) RemoveEmptySubfolders(folder);
  if (!makeCopy) return true;

  for (;;) {
    bool ok = false;
    if (!target.empty()) {
      ForceDirectories(FolderOfPath(target));
      ok = (flags & bfMove) ? MoveFileReplacing(source, target) : CopyFileReplacing(source, target);
    }
    if (ok) {
      if (doc) {
        doc->NoteBackupCopy();
        doc->LastBackupTime = Now();
      }
      // A copy of the same minute has just replaced its namesake: that one is not removed.
      for (const WideString& old : replaced)
        if (!SameFile(old, target)) DeleteToRecycleBin(old);
      return true;
    }
    const WideString shown = target.empty() ? folder + MakeBackupFileName(WithFolderTag(baseName, tag), source) : target;
    if (ShowMessageDlgFmtW(Msg(SErrorCreatingBackupFile), shown, mkError, mbRetryCancel) != mrRetry) return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Timed backups and the settings file

void MakeTimedBackups() {
  static bool running = false;
  if (running || !(LoadSaveOptions.Flags & lsfBackups)) return;
  running = true;
  struct TDone {
    ~TDone() { running = false; }
  } done;
  const TDateTime now = Now();
  const int64_t interval = BackupMinIntervalSeconds(LoadSaveOptions.Backup_MinDiff);
  const std::vector<TDoc*> docs = OpenDocumentList();
  for (TDoc* doc : docs) {
    if (!IsDocumentOpen(doc)) continue;
    if (DateTimeToSeconds(now) - DateTimeToSeconds(doc->LastBackupTime) <= interval) continue;
    if (!doc->Modified || doc->BackupPoint == doc->HistoryIndex) continue;
    if (!doc->IsHandleUsable() || !IsWritableFormat(doc->Format)) continue;
    // Every attempt, also a failed or cancelled one, waits out the interval before the next:
    // the tick comes every 100 ms.
    doc->LastBackupTime = now;
    if (!BackupDocFile(doc, WideString(), 0)) continue;
    // Then the state being edited, written to a temporary file that is moved into the folder.
    WideString temp;
    try {
      temp = MakeTempFileNameOfKind(tfkTmp);
    } catch (const Exception&) {
      continue;
    }
    doc->MakingBackup = 1;
    const int32_t written = doc->SaveToFile(temp, 0);
    doc->MakingBackup = 0;
    if (written == srSaved) BackupDocFile(doc, temp, bfNoInterval | bfMove);
    ::unlink(WideToUtf8(temp).c_str());
  }
}

void LinkBackupSettingsFile() {
  ConfigLinks().BackupSettingsFile = [](const WideString& path) { BackupDocFile(nullptr, path, bfPathIsName); };
}
