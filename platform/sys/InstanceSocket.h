// The channel between copies of the program: every running main window listens on a Unix socket
// "instance-<pid>.sock" in the private per-user folder (InstanceFolder), and a starting copy (or
// the installer) finds the running ones by the sockets there. One request per connection: "ZXI1",
// a request byte, a 32-bit length and that many bytes; the answer is a 32-bit number. Numbers are
// in the machine's byte order: both ends run on the same machine.
//
// A starting copy takes the hand-over lock ("handover.lock" in the same folder) while it hands
// its files over, so that the requests of two starting copies do not interleave.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The longest request text (a path, or an activation token) that travels.
constexpr uint32_t kInstanceRequestMax = 64 * 1024;

// The listening end of a running copy.
class TInstanceServer {
 public:
  TInstanceServer() = default;
  ~TInstanceServer() { Stop(); }
  TInstanceServer(const TInstanceServer&) = delete;
  TInstanceServer& operator=(const TInstanceServer&) = delete;

  // Listens on instance-<pid>.sock in folder (with "/"; the socket is readable by its owner
  // only). False with a description in error when the socket cannot be made.
  bool Start(const std::string& folder, std::string* error = nullptr);
  // Stops listening and removes the socket.
  void Stop();
  bool Listening() const { return fd_ >= 0; }
  // The listening descriptor: readable when a connection waits.
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Takes every waiting connection. A connection of another user is closed unanswered; a request
  // that is malformed, too long or does not arrive within deadlineMs is closed unanswered too.
  // Each well-formed request is handed to handle, whose result is the answer. Gives the number of
  // requests handled.
  using THandler = std::function<uint32_t(uint8_t code, const std::string& text)>;
  int Serve(const THandler& handle, int deadlineMs = 1000);

  // The user id a connection must come from (the process's own by default; tests change it).
  uid_t AllowedUid;
  bool AllowedUidSet = false;

 private:
  int fd_ = -1;
  std::string path_;
};

enum class TInstanceCall {
  Answered,   // the answer arrived
  Gone,       // nobody listens there (a copy that died: its socket was removed)
  NoAnswer,   // connected, but no answer in time or the connection was closed unanswered
};

// Sends one request to the socket at path and waits up to timeoutMs for the answer. A socket that
// refuses connections is deleted when it is ours.
TInstanceCall CallInstance(const std::string& socketPath, uint8_t code, const std::string& text, uint32_t& answer,
                           int timeoutMs = 2000);
// Whether a copy listens at path (it is connected to and left at once); a socket that refuses
// connections is deleted when it is ours.
bool InstanceListening(const std::string& socketPath);
// The instance sockets of a folder, oldest copy first (by the socket's change time, then name),
// without the one of this process.
std::vector<std::string> InstanceSockets(const std::string& folder);
// The socket name of a process.
std::string InstanceSocketName(pid_t pid);

// The hand-over lock: an exclusive lock on handover.lock, which a copy that dies gives back at
// once.
class THandOverLock {
 public:
  THandOverLock() = default;
  ~THandOverLock() { Release(); }
  THandOverLock(const THandOverLock&) = delete;
  THandOverLock& operator=(const THandOverLock&) = delete;
  // Tries to take the lock up to tries times, intervalMs apart. False when another copy still
  // holds it then (the caller goes on without it) or the file cannot be used.
  bool Acquire(const std::string& folder, int tries = 51, int intervalMs = 100);
  void Release();
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};
