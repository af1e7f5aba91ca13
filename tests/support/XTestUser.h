// A user at a private X server: keys and clicks sent through the XTest extension, and the place of
// a window found by its title with xwininfo.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/ChildProcess.h"

// Last: the X headers define macros (Bool, Status, None) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Bool
#undef Status
#undef None

class TUser {
 public:
  explicit TUser(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
  ~TUser() {
    if (x_) XCloseDisplay(x_);
  }
  TUser(const TUser&) = delete;
  TUser& operator=(const TUser&) = delete;
  bool Ok() const { return x_ != nullptr; }
  void Press(KeySym sym, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, sym), down ? True : False, CurrentTime);
    XFlush(x_);
    usleep(30000);
  }
  void Tap(KeySym key) {
    Press(key, true);
    Press(key, false);
  }
  void Chord(KeySym modifier, KeySym key) {
    Press(modifier, true);
    Tap(key);
    Press(modifier, false);
  }
  // Lower-case letters, digits, blanks and "." only: no shift state to track.
  void Type(const std::string& text) {
    for (char c : text) Tap(c == '.' ? XK_period : c == ' ' ? XK_space : static_cast<KeySym>(c));
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(x_, -1, x, y, CurrentTime);
    XFlush(x_);
    usleep(100000);
    XTestFakeButtonEvent(x_, 1, True, CurrentTime);
    XFlush(x_);
    usleep(50000);
    XTestFakeButtonEvent(x_, 1, False, CurrentTime);
    XFlush(x_);
    usleep(200000);
  }

 private:
  Display* x_;
};

// The window with this title: its id and the absolute place of its client area.
struct TWindowPlace {
  std::string Id;
  int X = 0, Y = 0, W = 0, H = 0;
};
inline bool FindWindow(const std::string& display, const std::string& title, TWindowPlace& out) {
  const std::string info = Shell("DISPLAY=" + display + " xwininfo -name '" + title + "' 2>/dev/null");
  auto field = [&info](const std::string& name, int& value) {
    const size_t at = info.find(name);
    return at != std::string::npos && std::sscanf(info.c_str() + at + name.size(), " %d", &value) == 1;
  };
  const size_t id = info.find("Window id: ");
  if (id == std::string::npos) return false;
  out.Id = info.substr(id + 11, info.find(' ', id + 11) - id - 11);
  return field("Absolute upper-left X:", out.X) && field("Absolute upper-left Y:", out.Y) && field("Width:", out.W) &&
         field("Height:", out.H);
}
