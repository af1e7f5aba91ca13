// What the fuzz entries of the readers share with each other and with the smoke test: a private
// scratch home for the process, an in-memory file for readers that take a path or a file handle,
// and the check that ends a run when a reader breaks one of its promises.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/ConfigLinks.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"

// A broken promise is a finding like a crash: the fuzzer keeps the input that caused it.
inline void FuzzCheck(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

// The scratch home (with "/" at the end), made on first use: HOME, the XDG folders and TMPDIR
// point into it, so that no run touches the user's files; it is removed at exit. It lives in
// shared memory when the system has it, since the readers sync what they write.
inline const std::string& FuzzScratch() {
  struct TScratch {
    std::string root;
    ~TScratch() {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    }
  };
  static const TScratch scratch{[] {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    // A run that ends in a finding skips the clean-up: homes of runs that are gone go first.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
      std::string name = entry.path().filename().string();
      struct stat st;
      if (name.rfind("zex-fuzz-", 0) != 0 || lstat(entry.path().c_str(), &st) != 0 || st.st_uid != getuid()) continue;
      pid_t owner = static_cast<pid_t>(atol(name.c_str() + 9));
      if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
    std::string tmpl = base + "/zex-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    FuzzCheck(mkdtemp(tmpl.data()) != nullptr, "the scratch home can be made");
    std::string r = tmpl + "/";
    setenv("HOME", (r + "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (r + "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (r + "home/.cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (r + "home/.config").c_str(), 1);
    setenv("TMPDIR", (r + "tmp").c_str(), 1);
    std::filesystem::create_directories(r + "home");
    std::filesystem::create_directories(r + "tmp");
    std::filesystem::create_directories(r + "prefix/bin");
    ResetPathState();
    InitProgramLocation(Utf8ToWide(r + "prefix/bin/zex"));
    SetMainThread();
    // Message boxes are answered at once (a damaged element file reports itself in one).
    SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrCancel); });
    return r;
  }()};
  return scratch.root;
}

// One in-memory file per process, refilled for every input; readers open it by Path() or use
// its handle.
class TFuzzFile {
 public:
  static TFuzzFile& Get() {
    static TFuzzFile file;
    return file;
  }
  void Put(const uint8_t* data, size_t size) {
    FuzzCheck(ftruncate(fd_, 0) == 0, "the in-memory file can be emptied");
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      FuzzCheck(n > 0, "the in-memory file takes the input");
      done += static_cast<size_t>(n);
    }
  }
  void Put(std::string_view s) { Put(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  TFuzzFile() : fd_(memfd_create("zex-fuzz", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    FuzzCheck(fd_ >= 0, "an in-memory file can be made");
  }
  int fd_;
  std::string path_;
};
