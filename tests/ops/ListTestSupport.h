// Helpers of the list tests.
#pragma once

#include <cstdlib>
#include <string>

// A dump without the lists from index n on (and their level lines): lists that operations added
// stay with the document after undo, unused. Everything else is kept byte for byte.
inline std::string WithoutListsFrom(const std::string& dump, int n) {
  std::string out;
  bool dropping = false;
  for (size_t at = 0; at < dump.size();) {
    size_t end = dump.find('\n', at);
    end = end == std::string::npos ? dump.size() : end + 1;
    const std::string line = dump.substr(at, end - at);
    if (line.rfind("list ", 0) == 0)
      dropping = std::atoi(line.c_str() + 5) >= n;
    else if (line.rfind("level ", 0) != 0)
      dropping = false;
    if (!dropping) out += line;
    at = end;
  }
  return out;
}
