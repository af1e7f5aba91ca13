#include "platform/sys/InstallRecords.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>

#include "platform/rtl/Streams.h"
#include "platform/sys/Files.h"

namespace {

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> SplitLines(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string InstallRecordsFile(bool allUsers) {
  return allUsers ? std::string("/etc/Quorvale/install.ini") : SysXdgConfigHome() + "/Quorvale/install.ini";
}

std::string JoinArgumentList(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& a : arguments) {
    if (!out.empty()) out += ' ';
    out += '"';
    for (char c : a) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> SplitArgumentList(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '\\' && i < line.size()) {
          word += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          word += c;
        }
      }
      if (!closed) return {};
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    out.push_back(std::move(word));
  }
  return out;
}

bool ReadInstallRecords(const std::string& path, TInstallRecords& records) {
  records = TInstallRecords();
  std::string text;
  try {
    if (!SysFileExists(path)) return false;
    text = ReadFileToString(path);
  } catch (...) {
    return false;
  }
  std::string section;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
    if (section == "Install" && key == "INSTALLTOALL")
      records.InstallToAll = value == "1";
    else if (section == "Uninstall" && key == "DisplayName")
      records.DisplayName = value;
    else if (section == "Uninstall" && key == "UninstallString")
      records.UninstallCommand = SplitArgumentList(value);
  }
  return true;
}

bool WriteInstallRecords(const std::string& path, const TInstallRecords& records) {
  // A value is one line: a line break would start a key of its own.
  auto oneLine = [](std::string s) {
    for (char& c : s)
      if (c == '\n' || c == '\r') c = ' ';
    return s;
  };
  std::string text = "[Install]\nINSTALLTOALL=" + std::string(records.InstallToAll ? "1" : "0") +
                     "\n\n[Uninstall]\nDisplayName=" + oneLine(records.DisplayName) +
                     "\nUninstallString=" + oneLine(JoinArgumentList(records.UninstallCommand)) + "\n";
  SysForceDirectories(FolderOf(path));
  return TryWriteFileAtomic(path, text);
}

bool ReadInstallLog(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  try {
    if (!SysFileExists(path)) return false;
    lines = SplitLines(ReadFileToString(path));
  } catch (...) {
    return false;
  }
  return true;
}

bool WriteInstallLog(const std::string& path, const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& l : lines) text += l + "\r\n";
  return TryWriteFileAtomic(path, text);
}

std::string CanonicalEntryPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return p;
  // "." and ".." are refused outright rather than resolved: a log that names them was not
  // written by the installer.
  size_t start = 1;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part == "." || part == "..") return {};
    start = end + 1;
  }
  const size_t slash = p.rfind('/');
  const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
  char resolved[PATH_MAX];
  if (!realpath(folder.c_str(), resolved)) return {};
  std::string r = resolved;
  if (r != "/") r += '/';
  return r + p.substr(slash + 1);
}

bool PathInsideFolder(const std::string& path, const std::string& root) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.empty() || path.empty()) return false;
  if (path == r) return true;
  if (r == "/") return path[0] == '/';
  return path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/';
}
