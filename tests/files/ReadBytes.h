// A file's bytes read without a share mode: the save tests read files the document keeps open
// with its lock, which a reader that denies writers could not open.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
