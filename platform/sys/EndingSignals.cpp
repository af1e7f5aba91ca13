#include "platform/sys/EndingSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace {

int gFd = -1;

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

bool BlockEndingSignals() {
  if (gFd >= 0) return true;
  sigset_t set = EndingSet();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  gFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (gFd < 0) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

int EndingSignalDescriptor() { return gFd; }

int TakeEndingSignal() {
  if (gFd < 0) return 0;
  signalfd_siginfo info;
  ssize_t n;
  while ((n = read(gFd, &info, sizeof info)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void UnblockEndingSignals() {
  if (gFd >= 0) close(gFd);
  gFd = -1;
  sigset_t set = EndingSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}
