/*
 * Tells whether another copy of the program runs, by flock locks on one file in a folder closed to
 * other users. Acquire settles the folder, tries the exclusive lock as a test and then takes the
 * shared one; AnotherCopyRunning needs the descriptor it leaves in fd_. The folder is checked
 * before the lock file is opened in it.
 */
#include "platform/sys/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// flock, again when a signal interrupted it.
int Flock(int fd, int op) {
  int rc;
  while ((rc = flock(fd, op)) != 0 && errno == EINTR) {
  }
  return rc;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& path, std::string* error) {
  // An existing entry is no failure here: the checks below judge whatever stands at the path.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(error, "cannot make the folder " + path + ": " + strerror(errno));
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return Fail(error, "cannot read the folder " + path + ": " + strerror(errno));
  if (S_ISLNK(st.st_mode)) return Fail(error, "the folder " + path + " is a link");
  if (!S_ISDIR(st.st_mode)) return Fail(error, path + " is not a folder");
  if (st.st_uid != geteuid()) return Fail(error, "the folder " + path + " belongs to another user");
  // Any right for group or others refuses the folder: 0700 passes, 0750 does not.
  if (st.st_mode & 077) return Fail(error, "the folder " + path + " is open to other users");
  return true;
}

std::string InstanceFolder(std::string* error) {
  std::string folder;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored like a missing one.
  if (runtime && runtime[0] == '/') {
    folder = std::string(runtime) + "/zex";
  } else {
    const char* tmp = getenv("TMPDIR");
    folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/zex-" + std::to_string(geteuid());
  }
  if (!EnsurePrivateFolder(folder, error)) return {};
  return folder + "/";
}

bool TInstanceLock::Acquire(const std::string& folderIn, std::string* error) {
  Release();
  anotherAtStart_ = false;
  std::string folder = folderIn.empty() ? InstanceFolder(error) : folderIn;
  if (folder.empty()) return false;
  // InstanceFolder has already checked its own folder, so only a given one is checked here.
  if (!folderIn.empty() && !EnsurePrivateFolder(folder, error)) return false;
  if (folder.back() != '/') folder += '/';
  const std::string path = folder + "instance.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(error, "cannot open " + path + ": " + strerror(errno));
  // Fails at once with EWOULDBLOCK when another copy holds the lock, shared or exclusive.
  if (Flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      close(fd);
      return Fail(error, "cannot lock " + path + ": " + strerror(errno));
    }
    anotherAtStart_ = true;
  }
  // The shared lock is the marker of this copy. Another copy holds the exclusive lock only for
  // the moment of its own test, so waiting for it is short.
  if (Flock(fd, LOCK_SH) != 0) {
    close(fd);
    return Fail(error, "cannot lock " + path + ": " + strerror(errno));
  }
  // Stored only after both lock steps, so Held() is false after a failed Acquire.
  fd_ = fd;
  return true;
}

bool TInstanceLock::AnotherCopyRunning() {
  if (fd_ < 0) return false;
  if (Flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  Flock(fd_, LOCK_SH);
  return false;
}

void TInstanceLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // drops the lock
  fd_ = -1;
}
