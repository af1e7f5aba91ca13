/*
 * Turns ending signals into bytes in a pipe: the handler writes the signal number, and the message
 * loop watches the read end and takes it with TakeEndingSignal. CatchEndingSignals fills the state
 * that the others use, and gRead below zero means that nothing is caught.
 */
#include "platform/sys/EndingSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

int gRead = -1;
std::atomic<int> gWrite{-1};
struct sigaction gOld[kCount];
bool gCaught[kCount] = {};

// A signal handler: one byte with the signal's number into the pipe (a full pipe holds plenty
// already).
void OnEndingSignal(int sig) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const int fd = gWrite.load(std::memory_order_relaxed);
  const unsigned char b = static_cast<unsigned char>(sig);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

bool CatchEndingSignals() {
  if (gRead >= 0) return true;
  int fds[2];
  // Non-blocking, so that neither the handler nor an empty read can hang.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gRead = fds[0];
  gWrite.store(fds[1]);
  struct sigaction action = {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    gCaught[i] = false;
    // gCaught stays false for an ignored signal, so release leaves it alone.
    if (sigaction(kEndingSignals[i], nullptr, &gOld[i]) != 0 || gOld[i].sa_handler == SIG_IGN) continue;
    gCaught[i] = sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
  return true;
}

int EndingSignalDescriptor() { return gRead; }

int TakeEndingSignal() {
  if (gRead < 0) return 0;
  unsigned char b = 0;
  ssize_t n;
  while ((n = read(gRead, &b, 1)) < 0 && errno == EINTR) {
  }
  return n == 1 ? b : 0;
}

void ReleaseEndingSignals() {
  if (gRead < 0) return;
  for (int i = 0; i < kCount; ++i)
    if (gCaught[i]) sigaction(kEndingSignals[i], &gOld[i], nullptr);
  const int pending = TakeEndingSignal();
  close(gWrite.exchange(-1));
  close(gRead);
  gRead = -1;
  // Raised after the old actions are back, so that they receive it.
  if (pending != 0) raise(pending);
}
