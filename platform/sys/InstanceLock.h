// The per-user marker of a running copy: a lock file in a private folder of the user's runtime
// folder. Each copy holds a shared lock on it for its whole run; a copy that can take the lock
// exclusively knows that no other copy runs. A copy that ends, also by a crash, drops its lock
// with its descriptors, so no stale marker is ever left behind.
#pragma once

#include <string>

class TInstanceLock {
 public:
  TInstanceLock() = default;
  ~TInstanceLock() { Release(); }
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Opens the lock file in folder (InstanceFolder() when empty), notes whether another copy holds
  // it and takes the shared lock. False with a description in error when the folder or the file
  // cannot be used; the copy then runs as if it were alone.
  bool Acquire(const std::string& folder = {}, std::string* error = nullptr);
  // Whether another copy held the lock when Acquire ran.
  bool AnotherCopyAtStart() const { return anotherAtStart_; }
  // Whether another copy holds the lock now (tries to take ours exclusively and gives it back).
  bool AnotherCopyRunning();
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool anotherAtStart_ = false;
};

// The program's private per-user folder for the lock and the hand-over sockets (with "/"):
// $XDG_RUNTIME_DIR/zex/, or zex-<uid>/ in the system temporary folder without a runtime folder;
// made with mode 0700. Empty with a description in error when it is a link, is not ours or is
// open to others.
std::string InstanceFolder(std::string* error = nullptr);
// Checks and, when missing, makes such a folder.
bool EnsurePrivateFolder(const std::string& path, std::string* error = nullptr);
