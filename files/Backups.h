// Backup copies: before a document file is overwritten, and from time to time while a document
// is edited, a copy of the file goes into the backup folder under the document's name with the
// time of the version it holds and a tag of its folder ("Report (9cbbcb26) 24-05-01 1230.rtf").
// BackupDocFile makes the copy and tidies the folder: copies older than the set age, and each
// document's copies beyond the set count, are removed. Only files whose names carry a backup stamp are ever removed, and only in
// the default backup folder or in one that holds the folder marker that the program writes when it
// creates a backup folder: a folder that the user chose receives copies and is never tidied.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TDoc;

// Flags of BackupDocFile.
enum : uint8_t {
  bfNoInterval = 1,  // no minimum-interval test: always make the copy
  bfMove = 2,        // move the file instead of copying it
  bfEvenIfOff = 4,   // run even when backups are switched off
  bfTidyOnly = 8,    // tidy only: no copy, and the folder is not created
  bfPathIsName = 16, // Path is the file to back up and also gives the base name
};

// Makes one backup copy and tidies the backup folder. Doc: the document (or nil); Path: the file
// to back up (empty: the document's file). True when the caller may go on (also when no copy was
// needed or backups are off); false when a copy failed and the user chose Cancel.
bool BackupDocFile(TDoc* doc, const WideString& path, uint8_t flags);

// Copies are grouped by the original's full path: the name of a copy carries a tag of the
// original's folder, " (" + eight hex digits of a fixed hash of the folder + ")", before its
// extension. BackupFolderTag gives the tag; BackupGroupName the original's name with it
// ("/a/Report.rtf" -> "Report (9cbbcb26).rtf"), which is also the name of its subfolder. Copies
// made before the tag existed keep their names and are tidied by age as before.
WideString BackupFolderTag(const WideString& originalPath);
WideString BackupGroupName(const WideString& originalPath);

// The stamped name of a copy: base name without extension + " YY-MM-DD HHMM" (the last-write
// time of source) + extension.
WideString MakeBackupFileName(const WideString& baseName, const WideString& source);
// Splits a file name (a path's folder is dropped) into the name without its 14-character stamp
// (extension kept) and the stamp; the stamp is empty when the name carries none.
void SplitBackupFileName(const WideString& path, WideString& name, WideString& stamp);

// One file of a backup folder with its index in the folder's list.
struct TBackupEntry {
  WideString Path;
  WideString Name;  // the file name without its stamp (extension kept)
  WideString Stamp;
  int32_t Index = 0;
};
// Drops the entries without a stamp (the files stay on disk) and sorts the rest into groups of
// equal names (without regard to case), each group oldest first.
void SortBackupFiles(std::vector<TBackupEntry>& entries);

// The backup folder (with "/"): the setting, or the default "Backup/" in the user data folder.
WideString BackupFolderPath();
// The marker file the program writes into every backup folder it creates.
extern const char16_t* const kBackupFolderMarker;

// The timed backups of the housekeeping tick: each open document that changed since its last
// copy, longer ago than the minimum interval, gets a copy of its file and one of its current state.
void MakeTimedBackups();

// The settings file's copy before it is rewritten: BackupDocFile(none, path, 16).
void LinkBackupSettingsFile();

// The minimum interval between two copies of a document in seconds, and the copies kept per
// document (0: no limit), for the settings' indexes.
int64_t BackupMinIntervalSeconds(int32_t index);
int32_t BackupCopiesKept(int32_t index);
