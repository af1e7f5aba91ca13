// Files, folders and the places the system gives a program for its data: XDG base directories,
// mount points, removable media, the private temporary folder and careful deletion. Paths here are
// UTF-8 file-system paths; callers above the platform layer convert from and to UTF-16.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The user's home folder ($HOME, else the password database), without a trailing "/".
std::string SysHomeFolder();
// XDG base directories, without a trailing "/"; a relative or empty variable counts as unset.
std::string SysXdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string SysXdgCacheHome();   // $XDG_CACHE_HOME or ~/.cache
std::string SysXdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
// A user folder from user-dirs.dirs ("DOCUMENTS", "PICTURES", ...), without a trailing "/";
// the home folder joined with the given fallback when the file does not name one.
std::string SysXdgUserDir(const std::string& name, const std::string& fallback);

// The running program file (from /proc/self/exe).
std::string SysProgramFile();

// One line of /proc/self/mountinfo.
struct TMountInfo {
  unsigned Major = 0, Minor = 0;
  std::string MountPoint;  // with a trailing "/"
  std::string FsType;
  std::string Source;
};
std::vector<TMountInfo> SysReadMountInfo(const std::string& mountInfoPath = "/proc/self/mountinfo");
// The mount point (with "/") of the file system that holds path (an existing file or folder, or
// the nearest existing parent); "/" when it cannot be told.
std::string SysMountPointOf(const std::string& path);

// Whether the block device behind a file system reports removable media or sits on a USB or
// IEEE 1394 bus. sysRoot and udevRoot may be redirected for tests.
bool SysIsRemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys",
                          const std::string& udevRoot = "/run/udev/data");
// Whether the file system that holds path is removable.
bool SysIsRemovablePath(const std::string& path);

// Rough drive kinds of a path's file system.
enum TSysDriveType { sdtUnknown = 0, sdtRemovable = 2, sdtFixed = 3, sdtRemote = 4, sdtCdRom = 5, sdtRamDisk = 6 };
TSysDriveType SysDriveTypeOf(const std::string& path);
// The allocation unit of the file system that holds path (4096 when it cannot be told).
int64_t SysClusterSize(const std::string& path);

// lstat-based tests: a symbolic link is neither a file nor a folder here unless followed.
bool SysPathExists(const std::string& path);  // any entry, a dangling link included
bool SysFileExists(const std::string& path);  // a regular file (links followed)
bool SysDirExists(const std::string& path);   // a folder (links followed)
// Size of a file in bytes, -1 when it cannot be read.
int64_t SysFileSize(const std::string& path);
// Creates the folder and its missing parents with the given mode; true when it exists afterwards.
bool SysForceDirectories(const std::string& path, mode_t mode = 0777);

// The private temporary folder (with "/"): preferred is used when it is (or can be made) a real
// folder owned by this user and closed to others (0700); otherwise a fresh folder is made with
// mkdtemp under $TMPDIR or /tmp. Empty only when even that fails.
std::string SysPreparePrivateFolder(const std::string& preferred);
// Whether path is a folder (not a link) owned by this user that no one else may enter.
bool SysIsPrivateFolder(const std::string& path);
// Creates a new file with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600; returns the descriptor or -1
// (errno set).
int SysCreateExclusive(const std::string& path);

// Removes the entry name of the folder dirfd without following symbolic links: a link is
// removed as a link, a folder with everything in it. True on success.
bool SysRemoveTreeAt(int dirfd, const std::string& name);
// The same for a path.
bool SysRemoveTree(const std::string& path);
// Removes the entries of folder whose names begin with prefix; symbolic links are left alone
// (the program never makes them, so they are not its own). Returns the number removed.
int SysRemovePrefixedEntries(const std::string& folder, const std::string& prefix);
// Removes the regular files directly in folder whose names match; subfolders, links and other
// entries are left alone, and so is a folder that is itself a link. Returns the number removed.
int SysRemoveMatchingFiles(const std::string& folder, const std::function<bool(const std::string& name)>& match);

// How SysCopyFile makes its copy.
enum : uint32_t {
  scfOverwrite = 1,   // an existing dest is replaced (else a dest that exists fails the copy)
  scfNewPrivate = 2,  // dest must not exist and is made private to the user (0600); without this
                      // the copy is written beside dest, takes the source's permission bits and
                      // replaces dest when complete
  scfKeepTimes = 4,   // the copy keeps the source's access and last-write times
};
// Copies a file, streamed in fixed memory. False on any failure, leaving no partial copy.
bool SysCopyFile(const std::string& source, const std::string& dest, uint32_t flags);

// The user's logon name, empty on failure.
std::string SysUserLogonName();
// Whether the user's locale measures in metric units (LC_MEASUREMENT).
bool SysLocaleIsMetric();
