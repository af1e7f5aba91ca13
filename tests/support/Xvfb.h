// An X server of our own on a free display, for the tests that run the GTK host or the program
// itself under a display; stopped by its process id when the object goes, and by the system when
// the test process ends without its destructors.
#pragma once

#include <sys/types.h>

#include <string>

// The size of the server's one screen.
constexpr int kXvfbScreenWidth = 1024, kXvfbScreenHeight = 768;

class TXvfb {
 public:
  TXvfb() = default;
  ~TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  // Starts the server; false when it cannot start here.
  bool Start();
  // The display name (":N").
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Without a display such a test cannot run: a skip on a developer's machine, a failure on the CI
// machine (CI=true), where the display is part of what is checked.
bool DisplayRequired();
