// For the tests that find places in windows built without a display before they click them on a
// display: HOME in a folder of the test's own (so that the windows come at the default settings)
// for a scope, and the centre of a control in its top-level window's client area.
#pragma once

#include <stdlib.h>

#include <string>
#include <utility>

#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"
#include "platform/ui/Window.h"

// HOME points at the folder, with fresh path caches and settings, until the end of the scope;
// then HOME has its old value and the caches and settings start afresh again.
class TScopedHome {
 public:
  explicit TScopedHome(const std::string& home) {
    const char* old = getenv("HOME");
    had_ = old != nullptr;
    saved_ = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    ResetPathState();
    ResetSettings();
  }
  ~TScopedHome() {
    if (had_)
      setenv("HOME", saved_.c_str(), 1);
    else
      unsetenv("HOME");
    ResetPathState();
    ResetSettings();
  }
  TScopedHome(const TScopedHome&) = delete;
  TScopedHome& operator=(const TScopedHome&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// The XDG folders point into `home` as a program on the display test's X server has them, until
// the end of the scope; then they have their old values (or none) again.
class TScopedXdgFolders {
 public:
  explicit TScopedXdgFolders(const std::string& home) {
    for (size_t i = 0; i < 3; ++i) {
      const char* old = getenv(kNames[i]);
      saved_[i] = {old != nullptr, old ? old : ""};
      setenv(kNames[i], (home + kPlaces[i]).c_str(), 1);
    }
  }
  ~TScopedXdgFolders() {
    for (size_t i = 0; i < 3; ++i)
      if (saved_[i].first)
        setenv(kNames[i], saved_[i].second.c_str(), 1);
      else
        unsetenv(kNames[i]);
  }
  TScopedXdgFolders(const TScopedXdgFolders&) = delete;
  TScopedXdgFolders& operator=(const TScopedXdgFolders&) = delete;

 private:
  static constexpr const char* kNames[3] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
  static constexpr const char* kPlaces[3] = {"/.config", "/.local/share", "/.cache"};
  std::pair<bool, std::string> saved_[3];
};

// The centre of a window in the client area of the top-level window `top`.
inline TPoint CentreIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + w->Width() / 2, b.y - a.y + w->Height() / 2};
}
