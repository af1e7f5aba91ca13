// The watch on the drive the program runs from: when the program lies on a removable drive and
// that drive's mount goes away, the program closes at once and writes nothing there. The mount
// table (/proc/self/mountinfo) announces changes as an exceptional condition on its descriptor;
// the main window's cache-trim timer checks as well.
#pragma once

#include <string>

class TDriveWatch {
 public:
  ~TDriveWatch();
  // Starts watching the mount that holds the program; false (nothing watched) when the program's
  // mount is not found or, with removableOnly, does not lie on a removable drive.
  bool Start(const std::string& mountTable, const std::string& programPath, bool removableOnly);
  void Stop();
  bool Active() const { return !mountPoint_.empty(); }
  const std::string& MountPoint() const { return mountPoint_; }
  // The table's descriptor for the loop to watch (-1: none).
  int Descriptor() const { return fd_; }
  // True when the watched mount is no longer in the table.
  bool Gone() const;

 private:
  std::string table_, mountPoint_, device_;
  int fd_ = -1;
};

// The mount point and the device ("major:minor") of the mount that holds a path, from a mount
// table in the mountinfo format; false when none does.
bool FindMountOf(const std::string& mountTable, const std::string& path, std::string& mountPoint, std::string& device);
