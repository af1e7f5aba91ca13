/*
 * Finds the mount that holds the program and later tells whether it is still mounted. Start()
 * picks the mount from the table, checks that it may be watched and remembers its mount point and
 * device; Gone() reads the table afresh and looks for that same pair. The stored mount point also
 * serves as the sign that a watch is active.
 */
#include "shell/DriveWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// The mountinfo escapes of spaces and the like ("\040").
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(oct, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool Covers(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return true;
  // The character after the prefix must be a slash, so that /media/usb does not cover
  // /media/usb2/app.
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Whether a block device ("major:minor") is removable, by its sysfs entry (a partition asks its
// disk).
bool IsRemovable(const std::string& device) {
  // The sysfs entry is a symbolic link, so ".." leads to the directory above the real device,
  // which for a partition is its disk.
  for (const std::string& p : {"/sys/dev/block/" + device + "/removable", "/sys/dev/block/" + device + "/../removable"}) {
    std::ifstream in(p);
    int v = 0;
    if (in >> v) return v == 1;
  }
  return false;
}

}  // namespace

bool FindMountOf(const std::string& mountTable, const std::string& path, std::string& mountPoint,
                 std::string& device) {
  std::ifstream in(mountTable);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options ...
    std::istringstream f(line);
    std::string id, parent, dev, root, point;
    if (!(f >> id >> parent >> dev >> root >> point)) continue;
    point = Unescape(point);
    // The longest mount point that covers the path, the last one listed on ties.
    if (Covers(point, path) && (!found || point.size() >= mountPoint.size())) {
      mountPoint = point;
      device = dev;
      found = true;
    }
  }
  return found;
}

TDriveWatch::~TDriveWatch() { Stop(); }

bool TDriveWatch::Start(const std::string& mountTable, const std::string& programPath, bool removableOnly) {
  Stop();
  std::string point, device;
  // A program on the root mount is never watched, whatever removableOnly says.
  if (!FindMountOf(mountTable, programPath, point, device) || point == "/") return false;
  if (removableOnly && !IsRemovable(device)) return false;
  table_ = mountTable;
  mountPoint_ = point;
  device_ = device;
  // If this fails, fd_ stays -1 but the watch is still active: Gone() opens the table by its path
  // and does not need the descriptor.
  fd_ = open(mountTable.c_str(), O_RDONLY | O_CLOEXEC);
  return true;
}

void TDriveWatch::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  mountPoint_.clear();
  device_.clear();
}

bool TDriveWatch::Gone() const {
  if (!Active()) return false;
  std::ifstream in(table_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string id, parent, dev, root, point;
    // Both parts must match, so another device mounted at the same place counts as gone.
    if ((f >> id >> parent >> dev >> root >> point) && dev == device_ && Unescape(point) == mountPoint_) return false;
  }
  return true;
}
