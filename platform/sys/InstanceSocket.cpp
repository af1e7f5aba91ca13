/*
 * Carries one short request from a copy of the program to a running one over a Unix socket and
 * brings back a 32-bit answer. CallInstance builds the request and TInstanceServer::Serve takes it
 * apart, so a change of the format must be made in both. Descriptors are non-blocking, and ReadAll
 * and WriteAll wait for them under a deadline. InstanceSockets finds the other copies by the names
 * InstanceSocketName gives. THandOverLock is independent of the sockets: a lock file with one
 * holder at a time.
 */
#include "platform/sys/InstanceSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'Z', 'X', 'I', '1'};
// Magic at 0, code at 4, text length at 5. The length is in the machine's own byte order, which is
// enough because both ends run on the same machine.
constexpr size_t kHeaderSize = 4 + 1 + 4;

using Clock = std::chrono::steady_clock;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // Never negative, because poll takes a negative time as waiting without end.
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for events or the deadline passes.
bool WaitReady(int fd, short events, Clock::time_point end) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out anew on each round, so signals cannot stretch the deadline.
    const int rc = poll(&p, 1, MsLeft(end));
    // Also the case for an error or a hang-up; the caller's next recv or send then reports it.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads exactly n bytes of a non-blocking descriptor before the deadline.
bool ReadAll(int fd, char* buf, size_t n, Clock::time_point end) {
  size_t got = 0;
  while (got < n) {
    // Tried before waiting, so data that is already there is read without a poll.
    const ssize_t r = recv(fd, buf + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    // The other side closed before all n bytes came; a partial message counts as a failure.
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitReady(fd, POLLIN, end)) return false;
  }
  return true;
}

bool WriteAll(int fd, const char* buf, size_t n, Clock::time_point end) {
  size_t sent = 0;
  while (sent < n) {
    // MSG_NOSIGNAL turns a vanished receiver into an error; without it SIGPIPE would by default
    // end the process.
    const ssize_t r = send(fd, buf + sent, n - sent, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitReady(fd, POLLOUT, end)) return false;
  }
  return true;
}

bool PeerUid(int fd, uid_t& uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials, so they do not depend on anything the other side sends.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  uid = cred.uid;
  return true;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminating zero needs a place too, so a path exactly as long as the array is already too
  // long. A cut path would name another file.
  if (path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Removes a socket that nobody listens at, when it is a socket of ours (never a file that took
// its place, nor another user's).
void RemoveDeadSocket(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid()) unlink(path.c_str());
}

// Connects to the socket at path. -1 with gone set when nobody listens there.
int Connect(const std::string& path, bool& gone) {
  gone = false;
  sockaddr_un addr;
  if (!SocketAddress(path, addr)) {
    // Nobody can listen at a path that does not fit an address, so it counts as gone and not as
    // busy.
    gone = true;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int rc;
  while ((rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    // Only a copy of the same user is spoken to.
    uid_t uid;
    // A listener of another user ends in -1 with gone left false, and its socket file is not
    // touched.
    if (PeerUid(fd, uid) && uid == geteuid()) return fd;
    close(fd);
    return -1;
  }
  // Kept because close and RemoveDeadSocket may change errno.
  const int err = errno;
  close(fd);
  // The file exists but has no listener, which is what a copy that ended without Stop leaves
  // behind.
  if (err == ECONNREFUSED) {
    RemoveDeadSocket(path);
    gone = true;
  } else if (err == ENOENT || err == ENOTSOCK) {
    gone = true;
  }
  // EAGAIN: the copy's queue of connections is full; it is busy, not gone.
  return -1;
}

}  // namespace

// InstanceSockets takes this name apart by fixed lengths, so the two must change together.
std::string InstanceSocketName(pid_t pid) { return "instance-" + std::to_string(pid) + ".sock"; }

bool TInstanceServer::Start(const std::string& folderIn, std::string* error) {
  Stop();
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string path = folder + InstanceSocketName(getpid());
  sockaddr_un addr;
  if (!SocketAddress(path, addr)) return Fail(error, "the socket path " + path + " is too long");
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Fail(error, std::string("cannot make a socket: ") + strerror(errno));
  // A socket left by an earlier process of the same number is dead: ours is alive.
  RemoveDeadSocket(path);
  // Made with the owner's rights only: nobody else may even connect.
  const mode_t old = umask(077);
  const int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The umask holds for the whole process, so the old one is put back straight after bind has made
  // the file.
  umask(old);
  if (rc != 0 || listen(fd, 16) != 0) {
    // The text is put together before close, which may change errno.
    const std::string text = "cannot listen on " + path + ": " + strerror(errno);
    close(fd);
    return Fail(error, text);
  }
  // Set only once the socket listens, so after a failure Stop has nothing to close or unlink.
  fd_ = fd;
  path_ = path;
  return true;
}

void TInstanceServer::Stop() {
  // Guards the unlink as well: only a socket this server has bound is removed, and a second call
  // does nothing.
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(path_.c_str());
  path_.clear();
}

int TInstanceServer::Serve(const THandler& handle, int deadlineMs) {
  int handled = 0;
  // Takes the waiting connections one after another and returns when none is left. fd_ is tested
  // on each round, so a handler may call Stop and end the loop.
  while (fd_ >= 0) {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      // ECONNABORTED means this caller left before it was accepted; others may still wait.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: nothing waits any more
    }
    // Closes the connection at the end of each round, including the ones that leave by continue.
    struct TClose {
      int fd;
      ~TClose() { close(fd); }
    } closer{c};
    uid_t uid;
    if (!PeerUid(c, uid) || uid != (AllowedUidSet ? AllowedUid : geteuid())) continue;
    // Counted for each connection, so a silent sender holds up the others for at most this long.
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    char header[kHeaderSize];
    if (!ReadAll(c, header, sizeof header, end) || memcmp(header, kMagic, 4) != 0) continue;
    const uint8_t code = static_cast<uint8_t>(header[4]);
    uint32_t length;
    memcpy(&length, header + 5, 4);
    // Checked before the string is made, so the sender's number cannot ask for more memory than
    // the limit.
    if (length > kInstanceRequestMax) continue;
    std::string text(length, '\0');
    if (length && !ReadAll(c, text.data(), length, end)) continue;
    // Counts requests handed to the handler, whether or not the answer reaches the sender.
    ++handled;
    const uint32_t answer = handle(code, text);
    // The sender may have given up; its answer is then lost, which it counts as no answer.
    WriteAll(c, reinterpret_cast<const char*>(&answer), sizeof answer, Clock::now() + std::chrono::milliseconds(deadlineMs));
  }
  return handled;
}

TInstanceCall CallInstance(const std::string& socketPath, uint8_t code, const std::string& text, uint32_t& answer,
                           int timeoutMs) {
  // Stays 0 unless the result is Answered.
  answer = 0;
  if (text.size() > kInstanceRequestMax) return TInstanceCall::NoAnswer;
  bool gone;
  const int fd = Connect(socketPath, gone);
  if (fd < 0) return gone ? TInstanceCall::Gone : TInstanceCall::NoAnswer;
  // One deadline for sending and for the answer together, so the time the other copy's handler
  // takes counts too.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string request(kMagic, 4);
  request += static_cast<char>(code);
  const uint32_t length = static_cast<uint32_t>(text.size());
  request.append(reinterpret_cast<const char*>(&length), 4);
  request += text;
  // Read into a local first, so half an answer never reaches the caller.
  uint32_t value = 0;
  const bool ok = WriteAll(fd, request.data(), request.size(), end) &&
                  ReadAll(fd, reinterpret_cast<char*>(&value), sizeof value, end);
  close(fd);
  if (!ok) return TInstanceCall::NoAnswer;
  answer = value;
  return TInstanceCall::Answered;
}

bool InstanceListening(const std::string& socketPath) {
  bool gone;
  const int fd = Connect(socketPath, gone);
  // A copy that is busy or could not be reached for another reason counts as listening; only gone
  // means no.
  if (fd < 0) return !gone;
  // Nothing is sent, so Serve sees the connection end before a header and does not count it.
  close(fd);
  return true;
}

std::vector<std::string> InstanceSockets(const std::string& folderIn) {
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  struct TEntry {
    timespec Changed;
    std::string Path;
  };
  std::vector<TEntry> found;
  // Left out of the list so that a copy does not find itself.
  const std::string own = InstanceSocketName(getpid());
  // A folder that cannot be opened gives an empty list.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // 14 is the length of "instance-" (9) and ".sock" (5), so at least one character must stand
      // between them and the subtraction below cannot wrap. "instance-42.sock" has 16 characters
      // and gives "42".
      if (name == own || name.rfind("instance-", 0) != 0 || name.size() <= 14 ||
          name.compare(name.size() - 5, 5, ".sock") != 0)
        continue;
      const std::string digits = name.substr(9, name.size() - 14);
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      struct stat st;
      // Also passes over an entry that vanished after readdir returned it.
      if (lstat((folder + name).c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      found.push_back({st.st_ctim, folder + name});
    }
    closedir(d);
  }
  // Longest unchanged first; the path decides between equal times, so the order does not depend on
  // how the folder lists its entries.
  std::sort(found.begin(), found.end(), [](const TEntry& a, const TEntry& b) {
    if (a.Changed.tv_sec != b.Changed.tv_sec) return a.Changed.tv_sec < b.Changed.tv_sec;
    if (a.Changed.tv_nsec != b.Changed.tv_nsec) return a.Changed.tv_nsec < b.Changed.tv_nsec;
    return a.Path < b.Path;
  });
  std::vector<std::string> paths;
  for (TEntry& e : found) paths.push_back(std::move(e.Path));
  return paths;
}

bool THandOverLock::Acquire(const std::string& folderIn, int tries, int intervalMs) {
  // Gives back a lock held from an earlier call, so its descriptor is not lost when fd_ is set
  // anew.
  Release();
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  fd_ = open((folder + "handover.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return false;
  for (int i = 0; i < tries; ++i) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return true;
    }
    // Only a held lock or a signal is worth another try, and an interrupted attempt uses up one of
    // them.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    // No pause after the last try: 3 tries at 50 ms wait twice, about 100 ms in all.
    if (i + 1 < tries) usleep(static_cast<useconds_t>(intervalMs) * 1000);
  }
  return false;
}

void THandOverLock::Release() {
  if (fd_ >= 0) close(fd_);  // gives the lock back
  fd_ = -1;
  held_ = false;
}
