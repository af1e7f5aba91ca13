// Helpers of the list tests.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>

// A dump without the lists from index n on (and their level lines): lists that operations added
// stay with the document after undo, unused.
inline std::string WithoutListsFrom(const std::string& dump, int n) {
  std::istringstream in(dump);
  std::string line, out;
  bool dropping = false;
  while (std::getline(in, line)) {
    if (line.rfind("list ", 0) == 0) dropping = std::atoi(line.c_str() + 5) >= n;
    else if (line.rfind("level ", 0) != 0) dropping = false;
    if (!dropping) out += line + '\n';
  }
  return out;
}
