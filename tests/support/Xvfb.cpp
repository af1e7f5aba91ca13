/*
 * Runs a private Xvfb as a child process and learns its display through a pipe. The server picks a
 * free number and writes it with a newline, and Start turns that into ":N". The destructor ends
 * and reaps the child, also when Start got no number.
 */
#include "tests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

bool TXvfb::Start() {
  int fds[2];
  if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return false;
  std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(kXvfbScreenWidth) + "x" + std::to_string(kXvfbScreenHeight) + "x24";
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test process, also when that one dies without its destructors.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl took effect would never trigger the signal.
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    close(fds[0]);
    execve("/usr/bin/Xvfb", const_cast<char**>(argv), environ);
    _exit(127);
  }
  // While this copy stayed open, a server that died early would give no end of file, just the
  // timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    pid_ = -1;
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each byte, not to the whole number.
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  return true;
}

TXvfb::~TXvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool DisplayRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}
