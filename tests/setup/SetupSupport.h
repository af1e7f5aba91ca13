// Small helpers of the installer's tests: packed containers and tables made in memory, and a
// scratch folder (outside /tmp, whose sticky world-writable folder a guarded install refuses).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/Files.h"

inline std::string Deflated(const std::string& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), 9);
  out.resize(size);
  return out;
}

// One container entry as stored.
inline std::string PackedEntry(const std::string& name, double time, const std::string& data) {
  std::string e(1, static_cast<char>(name.size()));
  e += name;
  const uint64_t bits = std::bit_cast<uint64_t>(time);
  for (int i = 0; i < 8; ++i) e += static_cast<char>(bits >> (8 * i));
  for (int i = 0; i < 4; ++i) e += static_cast<char>(data.size() >> (8 * i));
  return e + data;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SetupScratch : public ::testing::Test {
 protected:
  std::string root;  // with no final "/"
  void SetUp() override {
    std::string base = std::string(ZEX_BINARY_DIR) + "/setup-scratch";
    SysForceDirectories(base);
    std::string pattern = base + "/XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // The all-users folders of this test, apart from those of tests running beside it.
    setenv("ZEX_TEST_SYSTEM_ROOT", (root + "/system-root").c_str(), 1);
  }
  void TearDown() override { SysRemoveTree(root); }
};
