// What the spelling benchmarks share: a scratch home of their own with the settings they start
// from, and the time an outside program takes.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <string>

#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Paths.h"

// A new home under /tmp (pattern ends in XXXXXX) with the word classes and the default spelling
// options; false when it cannot be made.
inline bool SpellBenchHome(std::string pattern, std::string& home) {
  if (!mkdtemp(pattern.data())) return false;
  home = pattern;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
  ResetPathState();
  CharClassesInit();
  GeneralOptions.SCFlags = 0x01F0;
  return true;
}

// Seconds a shell command ran; -1 when it failed.
inline double RunSeconds(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
