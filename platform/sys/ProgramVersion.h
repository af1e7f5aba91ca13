// The program's version, read by the program and by its installer: major, minor, release and
// build as two decimal digits each after the major (5.0.2.3 is 50002003).
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kProgramVersion = 50002003;

// "5.0.2.3".
inline std::string ProgramVersionDotted(int32_t v = kProgramVersion) {
  return std::to_string(v / 10000000) + "." + std::to_string(v / 100000 % 100) + "." + std::to_string(v / 1000 % 100) +
         "." + std::to_string(v % 1000);
}
