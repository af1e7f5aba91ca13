// For the tests that find places in windows built without a display before they click them on a
// display: HOME in a folder of the test's own (so that the windows come at the default settings)
// for a scope, and the centre of a control in its top-level window's client area.
#pragma once

#include <stdlib.h>

#include <map>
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

// The per-user folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME) as a program run with
// HOME at this folder has them, until the end of the scope; then they have their old values.
class TScopedUserFolders {
 public:
  explicit TScopedUserFolders(const std::string& home) {
    for (const auto& [name, below] : kFolders) {
      if (const char* v = getenv(name)) saved_[name] = v;
      setenv(name, (home + below).c_str(), 1);
    }
  }
  ~TScopedUserFolders() {
    for (const auto& [name, below] : kFolders)
      if (auto it = saved_.find(name); it != saved_.end())
        setenv(name, it->second.c_str(), 1);
      else
        unsetenv(name);
  }
  TScopedUserFolders(const TScopedUserFolders&) = delete;
  TScopedUserFolders& operator=(const TScopedUserFolders&) = delete;

 private:
  static constexpr std::pair<const char*, const char*> kFolders[] = {
      {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"}, {"XDG_CACHE_HOME", "/.cache"}};
  std::map<std::string, std::string> saved_;
};

// The centre of a window in the client area of the top-level window `top`.
inline TPoint CentreIn(TWindow* w, TWindow* top) {
  const TPoint a = w->ScreenToClient({0, 0}), b = top->ScreenToClient({0, 0});
  return {b.x - a.x + w->Width() / 2, b.y - a.y + w->Height() / 2};
}
