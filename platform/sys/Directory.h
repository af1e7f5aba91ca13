// Folder listing and the single-entry operations of the file layer: making and removing folders,
// removing, renaming and replacing files, file facts and read-only views. Like platform/sys/Files.h
// it works on UTF-8 file-system paths; every failure is reported (false or -1, errno set).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// ---------------------------------------------------------------------------------------------
// Listing

enum class TSysEntryKind : uint8_t { Other, File, Folder, Link };

struct TSysDirEntry {
  std::string Name;
  TSysEntryKind Kind = TSysEntryKind::Other;  // as the entry itself is: links are not followed
  int64_t Size = 0;                           // of a file
};

// The entries of one folder in the order the file system gives them, "." and ".." left out.
//   for (TSysDirectory dir(path); dir.Next(entry);) ...
class TSysDirectory {
 public:
  explicit TSysDirectory(const std::string& folder);
  ~TSysDirectory();
  TSysDirectory(const TSysDirectory&) = delete;
  TSysDirectory& operator=(const TSysDirectory&) = delete;

  // False when the folder could not be opened (errno set); it then lists nothing.
  bool IsOpen() const { return dir_ != nullptr; }
  // The next entry; false at the end. An entry that vanishes while it is listed is skipped.
  bool Next(TSysDirEntry& entry);

 private:
  void* dir_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Entries

// Creates one folder (its parent must exist). False when it could not be made; errno is EEXIST
// when something of that name is already there.
bool SysMakeFolder(const std::string& path, mode_t mode = 0777);
// Removes an empty folder. False otherwise; errno is ENOTEMPTY (or EEXIST) when it still holds
// entries.
bool SysRemoveFolder(const std::string& path);
// Removes a file, or a link as a link.
bool SysRemoveFile(const std::string& path);
// What the entry at path is, links not followed; Other also when there is none.
TSysEntryKind SysEntryKindOf(const std::string& path);
// Renames an entry, replacing a file at the new name.
bool SysRenameEntry(const std::string& from, const std::string& to);
// Renames an entry only when nothing has the new name (errno EEXIST otherwise); the check and the
// rename are one step, so an entry that appears meanwhile is never replaced.
bool SysRenameNoReplace(const std::string& from, const std::string& to);

// The last change and the birth of a file (its last change where the file system keeps no birth
// time), links followed. False when the file cannot be reached.
bool SysFileTimes(const std::string& path, time_t& created, time_t& modified);

// The current folder ("/" joined paths, no final "/"); empty when it cannot be told.
std::string SysCurrentFolder();
bool SysSetCurrentFolder(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Open files

// Opens a file for reading; links are followed unless noLinks. -1 on failure.
int SysOpenForReading(const std::string& path, bool noLinks = false);
// Creates the new file tempPath, never an existing one and never through a link, meant to replace
// target: it gets the permission bits of the file at target when there is one. Open for reading
// and writing; -1 on failure.
int SysCreateReplacement(const std::string& tempPath, const std::string& target);
bool SysCloseFile(int fd);
// Writes all bytes (retrying short writes); false on the first failure.
bool SysWriteAll(int fd, const void* data, size_t size);
// Empties the file and moves to its start.
bool SysTruncateFile(int fd);
bool SysRewindFile(int fd);
bool SysSyncFile(int fd);
// Overwrites a regular file with zero bytes over its whole length and syncs it; true when done,
// and for an entry that holds no bytes of its own (a link). Links are not followed.
bool SysWipeFile(const std::string& path);

struct TSysFileInfo {
  int64_t Size = 0;
  time_t Modified = 0;
  bool Regular = false;
  bool Writable = false;  // by its owner
};
bool SysFileInfoOf(int fd, TSysFileInfo& info);

// A read-only view of a whole regular file open at fd (the caller keeps and closes fd). Empty
// (Data null) when the file is empty, not regular or cannot be mapped.
class TSysFileView {
 public:
  explicit TSysFileView(int fd);
  ~TSysFileView();
  TSysFileView(const TSysFileView&) = delete;
  TSysFileView& operator=(const TSysFileView&) = delete;

  const uint8_t* Data() const { return static_cast<const uint8_t*>(data_); }
  size_t Size() const { return size_; }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};
