// Fault injection for the file layer, for tests: the Nth open, read, write, sync or rename made
// through the layer fails with an error of the test's choice (or a read comes back short), so that
// tests can walk a load or a save through every failure a full disk or a bad medium can give.
// Unarmed, each call costs one relaxed atomic load.
//
//   TFileFaultScope faults({{foWrite, 3, ENOSPC}});   // the third write fails with ENOSPC
//   ... run the save ...
//   EXPECT_EQ(faults.Fired(), 1);
//
// Only calls made on the thread that armed the hook count (worker threads of the program are
// left alone). Arming with no faults only counts the calls: FileOpCount tells how many of each
// kind a piece of work makes, so a test can then fail each one in turn.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <initializer_list>

enum TFileOp : uint8_t { foOpen, foRead, foWrite, foSync, foRename, foOpCount };

struct TFileFault {
  TFileOp Op = foOpen;
  int Nth = 1;       // which call of Op fails, counted from 1 since arming
  int Error = EIO;   // the errno it fails with
  bool ShortRead = false;  // a read returns ShortBytes bytes (no error) instead of failing
  int64_t ShortBytes = 0;
  bool Repeat = false;  // every call of Op from the Nth on fails, not only the Nth
};

// Arms the hook with the given faults (replacing earlier ones); counts restart at zero.
void ArmFileFaults(std::initializer_list<TFileFault> faults);
void DisarmFileFaults();
// Calls of a kind made since arming on the arming thread.
int FileOpCount(TFileOp op);
// How many calls the armed faults made fail (or cut short).
int FileFaultsFired();

class TFileFaultScope {
 public:
  explicit TFileFaultScope(std::initializer_list<TFileFault> faults = {}) { ArmFileFaults(faults); }
  ~TFileFaultScope() { DisarmFileFaults(); }
  TFileFaultScope(const TFileFaultScope&) = delete;
  TFileFaultScope& operator=(const TFileFaultScope&) = delete;
  int Count(TFileOp op) const { return FileOpCount(op); }
  int Fired() const { return FileFaultsFired(); }
};

// The calls of the file layer. Each behaves as the system call it names (-1 and errno on
// failure, EINTR included) unless an armed fault takes it.
namespace file_faults_detail {
extern std::atomic<bool> gArmed;
// The errno to fail a call of op with, 0 to let it through; for reads, *shortBytes >= 0 asks for
// a short read of that many bytes.
int Check(TFileOp op, int64_t* shortBytes);
}  // namespace file_faults_detail

inline int FaultOpen(const char* path, int flags, mode_t mode = 0) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) {
    if (int err = file_faults_detail::Check(foOpen, nullptr)) {
      errno = err;
      return -1;
    }
  }
  return ::open(path, flags, mode);
}

ssize_t FaultReadSlow(int fd, void* buffer, size_t count);
inline ssize_t FaultRead(int fd, void* buffer, size_t count) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) return FaultReadSlow(fd, buffer, count);
  return ::read(fd, buffer, count);
}

inline ssize_t FaultWrite(int fd, const void* buffer, size_t count) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) {
    if (int err = file_faults_detail::Check(foWrite, nullptr)) {
      errno = err;
      return -1;
    }
  }
  return ::write(fd, buffer, count);
}

inline int FaultSync(int fd) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) {
    if (int err = file_faults_detail::Check(foSync, nullptr)) {
      errno = err;
      return -1;
    }
  }
  return ::fsync(fd);
}

// syncfs counts as a sync.
inline int FaultSyncFs(int fd) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) {
    if (int err = file_faults_detail::Check(foSync, nullptr)) {
      errno = err;
      return -1;
    }
  }
  return ::syncfs(fd);
}

inline int FaultRename(const char* from, const char* to) {
  if (file_faults_detail::gArmed.load(std::memory_order_relaxed)) {
    if (int err = file_faults_detail::Check(foRename, nullptr)) {
      errno = err;
      return -1;
    }
  }
  return ::rename(from, to);
}
