/*
 * Moves a file or folder to the trash by renaming it, so the trash must lie on the same file
 * system. SysMoveToTrash makes the path absolute, lets SysTrashFolderFor pick the home trash or
 * one at the top of the path's mount, and has PrepareTrash create and check it. It then writes an
 * info record before moving the item, and removes that record if the move fails.
 */
#include "platform/sys/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/sys/Files.h"

namespace {

std::string StripSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // lstat judges a symbolic link by where the link itself lies, since the link is what gets moved,
  // not its target.
  return lstat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A trash folder with its "files" and "info" subfolders, created privately when missing.
bool PrepareTrash(const std::string& trash) {
  if (!SysForceDirectories(trash, 0700)) return false;
  struct stat st;
  // lstat refuses a symbolic link in place of the folder, and the owner must be the effective
  // user.
  if (lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  for (const char* sub : {"/files", "/info"}) {
    std::string p = trash + sub;
    // The result is ignored because the folder may already exist; the check that follows decides.
    mkdir(p.c_str(), 0700);
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

// Percent-encodes a path for the Path= line of the info file.
std::string EncodeTrashPath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : path) {
    if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      // Each byte becomes two hex digits: a space (0x20) gives %20, and a multi-byte UTF-8
      // character gives one group per byte.
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

}  // namespace

std::string SysTrashFolderFor(const std::string& path) {
  std::string p = StripSlash(path);
  std::string home = SysXdgDataHome() + "/Trash";
  SysForceDirectories(SysXdgDataHome(), 0700);
  if (SameDevice(p, SysXdgDataHome())) return home;
  std::string top = StripSlash(SysMountPointOf(p));
  if (top.empty()) top = "/";
  // An empty base keeps the root from producing a double slash: "/.Trash-1000" for user 1000.
  std::string base = top == "/" ? "" : top;
  // $topdir/.Trash must be a real folder with the sticky bit; its per-user subfolder is used.
  std::string shared = base + "/.Trash";
  struct stat st;
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
    return shared + "/" + std::to_string(geteuid());
  return base + "/.Trash-" + std::to_string(geteuid());
}

bool SysMoveToTrash(const std::string& path) {
  std::string p = StripSlash(path);
  if (p.empty() || !SysPathExists(p)) return false;
  if (p[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    p = std::string(cwd) + "/" + p;
  }
  std::string trash = SysTrashFolderFor(p);
  if (trash.empty() || !PrepareTrash(trash)) return false;
  size_t slash = p.rfind('/');
  std::string name = p.substr(slash + 1);
  char when[32];
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &tmv);
  // The info file is created exclusively first; it reserves the name in "files".
  for (int n = 0; n < 10000; ++n) {
    // Tries "a.txt", then "a.txt.1", "a.txt.2" and so on until a name is free.
    std::string entry = n == 0 ? name : name + "." + std::to_string(n);
    std::string info = trash + "/info/" + entry + ".trashinfo";
    int fd = SysCreateExclusive(info);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    std::string text = "[Trash Info]\nPath=" + EncodeTrashPath(p) + "\nDeletionDate=" + when + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    std::string dest = trash + "/files/" + entry;
    if (ok && !SysPathExists(dest) && rename(p.c_str(), dest.c_str()) == 0) return true;
    // Withdraws the record so that none stays without its item. A name already taken in "files"
    // leads to the next number; any other failure gives up.
    unlink(info.c_str());
    if (ok && SysPathExists(dest)) continue;
    return false;
  }
  return false;
}
