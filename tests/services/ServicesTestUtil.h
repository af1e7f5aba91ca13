// Helpers shared by the services tests: a private temporary folder, files, and outside tools.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"

class TTempDir {
 public:
  TTempDir() {
    char tmpl[] = "/tmp/zex-svc-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  WideString W(const std::string& name) const { return Utf8ToWide(path_ + "/" + name); }

 private:
  std::string path_;
};

// Records the text of every message box while it lives, answering each with answer.
class TMessageLog {
 public:
  explicit TMessageLog(int answer = mrCancel) {
    SetMessageDlgHook([this, answer](const std::string& text, uint8_t, uint16_t) {
      Texts.push_back(text);
      return answer;
    });
  }
  ~TMessageLog() { SetMessageDlgHook(nullptr); }
  TMessageLog(const TMessageLog&) = delete;
  TMessageLog& operator=(const TMessageLog&) = delete;
  std::string Last() const { return Texts.empty() ? std::string() : Texts.back(); }
  std::vector<std::string> Texts;
};

// A file in the user data folder (of the scratch home the test set up).
inline std::string DataPath(const std::string& name) { return WideToUtf8(GetDataFilePath(Utf8ToWide(name))); }

inline void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << data;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// Runs a command line built by the test from its own fixed strings and temporary paths; returns
// the exit status and the standard output.
inline int RunTool(const std::string& command, std::string* output = nullptr) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

inline std::string PseudoRandomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// One element of a container file: length, kind, name length, name, data.
inline std::string ContainerElement(const std::string& name, const std::string& data, uint8_t kind = 0) {
  std::string e(4, '\0');
  uint32_t length = static_cast<uint32_t>(2 + name.size() + data.size());
  for (int i = 0; i < 4; i++) e[static_cast<size_t>(i)] = static_cast<char>(length >> (8 * i));
  e += static_cast<char>(kind);
  e += static_cast<char>(name.size());
  return e + name + data;
}

inline std::string ContainerSignature(uint32_t sig) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[static_cast<size_t>(i)] = static_cast<char>(sig >> (8 * i));
  return s;
}

#include "platform/rtl/Threads.h"
// The test program's main thread is the program's main thread.
inline const bool kServicesMainThreadSet = (SetMainThread(), true);
