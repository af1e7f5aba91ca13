/*
 * Wraps POSIX calls for listing folders, changing single entries and working with open
 * descriptors. TSysDirectory and TSysFileView own what they open and give it back in their
 * destructors, while the plain functions hand descriptors to the caller. Several calls go through
 * the Fault functions in place of the system call. Where cleanup follows a failure, errno is saved
 * around it so that the caller sees the first cause.
 */
#include "platform/sys/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/rtl/FileFaults.h"

// ---------------------------------------------------------------------------------------------
// Listing

TSysDirectory::TSysDirectory(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // On success the stream owns fd and closedir closes it; on failure it is still ours to close.
  DIR* d = fdopendir(fd);
  if (!d) {
    int err = errno;
    close(fd);
    errno = err;
    return;
  }
  dir_ = d;
}

TSysDirectory::~TSysDirectory() {
  if (dir_) closedir(static_cast<DIR*>(dir_));
}

namespace {

TSysEntryKind KindOf(const struct stat& st) {
  return S_ISREG(st.st_mode)   ? TSysEntryKind::File
         : S_ISDIR(st.st_mode) ? TSysEntryKind::Folder
         : S_ISLNK(st.st_mode) ? TSysEntryKind::Link
                               : TSysEntryKind::Other;
}

}  // namespace

bool TSysDirectory::Next(TSysDirEntry& entry) {
  if (!dir_) return false;
  DIR* d = static_cast<DIR*>(dir_);
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // Looked up relative to the open folder, so the listing holds even if the folder's path
    // changes meanwhile.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.Name = e->d_name;
    entry.Kind = KindOf(st);
    entry.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Entries

bool SysMakeFolder(const std::string& path, mode_t mode) { return !path.empty() && mkdir(path.c_str(), mode) == 0; }

bool SysRemoveFolder(const std::string& path) { return !path.empty() && rmdir(path.c_str()) == 0; }

bool SysRemoveFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

TSysEntryKind SysEntryKindOf(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0 ? KindOf(st) : TSysEntryKind::Other;
}

bool SysRenameEntry(const std::string& from, const std::string& to) { return FaultRename(from.c_str(), to.c_str()) == 0; }

bool SysRenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the flag or the call is not supported; any other one is the real
  // result, such as EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on an existing name as the flag would.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // For a moment the file has both names. If the old one cannot be removed, the new one is taken
  // away again, so a failure leaves the entry as it was.
  if (unlink(from.c_str()) != 0) {
    const int saved = errno;
    unlink(to.c_str());
    errno = saved;
    return false;
  }
  return true;
}

bool SysFileTimes(const std::string& path, time_t& created, time_t& modified) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return false;
  modified = static_cast<time_t>(sx.stx_mtime.tv_sec);
  // The mask tells whether the file system supplied a birth time; without that bit the field means
  // nothing.
  created = (sx.stx_mask & STATX_BTIME) ? static_cast<time_t>(sx.stx_btime.tv_sec) : modified;
  return true;
}

std::string SysCurrentFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    // ERANGE means that the buffer is too small: it doubles from 4096 bytes up to 1 MiB, and then
    // the search gives up.
    if (errno != ERANGE || buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool SysSetCurrentFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

// ---------------------------------------------------------------------------------------------
// Open files

int SysOpenForReading(const std::string& path, bool noLinks) {
  return FaultOpen(path.c_str(), O_RDONLY | O_CLOEXEC | (noLinks ? O_NOFOLLOW : 0));
}

int SysCreateReplacement(const std::string& tempPath, const std::string& target) {
  int fd = FaultOpen(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return -1;
  struct stat st;
  // The mode given to open is cut by the umask, so the target's bits are set explicitly. Without a
  // target stat fails and the new file keeps the default mode.
  if (stat(target.c_str(), &st) == 0 && fchmod(fd, st.st_mode & 07777) != 0) {
    int err = errno;
    close(fd);
    unlink(tempPath.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

bool SysCloseFile(int fd) { return fd >= 0 && close(fd) == 0; }

bool SysWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = FaultWrite(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied; going on could loop for ever.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Truncating does not move the file position; without the seek the next write would leave a gap of
// zeros at the start.
bool SysTruncateFile(int fd) { return fd >= 0 && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

bool SysRewindFile(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool SysSyncFile(int fd) { return FaultSync(fd) == 0; }

bool SysWipeFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    // O_NOFOLLOW reports a link as ELOOP, but so does a loop of links among the folders above;
    // lstat tells them apart.
    return errno == ELOOP && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok && S_ISREG(st.st_mode)) {
    static const std::vector<char> zeros(65536, 0);
    for (int64_t left = st.st_size; ok && left > 0;) {
      // Written in blocks of up to 64 KiB: 100000 bytes go out as 65536 and then 34464.
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
      ok = SysWriteAll(fd, zeros.data(), n);
      left -= static_cast<int64_t>(n);
    }
    ok = ok && fsync(fd) == 0;
  }
  // close comes first in the condition so that the descriptor is released even after a failed
  // write.
  return close(fd) == 0 && ok;
}

bool SysFileInfoOf(int fd, TSysFileInfo& info) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  info.Size = static_cast<int64_t>(st.st_size);
  info.Modified = st.st_mtime;
  info.Regular = S_ISREG(st.st_mode);
  info.Writable = (st.st_mode & S_IWUSR) != 0;
  return true;
}

TSysFileView::TSysFileView(int fd) {
  struct stat st;
  // mmap refuses a length of 0, so an empty file ends here with a null view.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  if (static_cast<uint64_t>(st.st_size) > SIZE_MAX) return;
  size_t size = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) return;
  // Set only after a successful mapping, as the destructor unmaps whatever is not null.
  data_ = view;
  size_ = size;
}

TSysFileView::~TSysFileView() {
  if (data_) munmap(data_, size_);
}
