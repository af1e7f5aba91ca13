/*
 * Answers questions about folders, mounts and drives from the environment, /proc, udev and sysfs,
 * and creates, copies and deletes files. The mount queries share one route: the path is resolved
 * to its nearest existing part, the mount table is read afresh, and the deepest mount point above
 * it decides the answer. Deletion works relative to open folder descriptors without following
 * links, SysRemoveTreeAt and RemoveChildren calling each other down the tree. Failures are
 * reported through the return value.
 */
#include "platform/sys/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"

namespace {

// An unset, empty or relative variable gives an empty string, which makes the callers use their
// default. Trailing slashes go: "/data//" becomes "/data", while "/" stays.
std::string EnvAbsolute(const char* name) {
  const char* v = getenv(name);
  if (!v || v[0] != '/') return std::string();
  std::string s(v);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Undoes the octal escapes of /proc/self/mountinfo ("\040" for a blank).
std::string UnescapeMountField(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    // Three characters must follow the backslash; a shorter or non-octal tail is copied as it
    // stands. "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const char* p = s.c_str() + i + 1;
      if (p[0] >= '0' && p[0] <= '7' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7') {
        r += static_cast<char>((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
        i += 3;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}

// Reads to the end of the stream instead of asking for the size, because files under /proc report
// a size of 0. Callers cannot tell a missing file from an empty one.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::string();
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool RemoveChildren(int fd);

}  // namespace

std::string SysHomeFolder() {
  std::string h = EnvAbsolute("HOME");
  if (!h.empty()) return h;
  struct passwd* pw = getpwuid(getuid());
  if (pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    std::string s(pw->pw_dir);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return "/";
}

std::string SysXdgDataHome() {
  std::string v = EnvAbsolute("XDG_DATA_HOME");
  return v.empty() ? SysHomeFolder() + "/.local/share" : v;
}

std::string SysXdgCacheHome() {
  std::string v = EnvAbsolute("XDG_CACHE_HOME");
  return v.empty() ? SysHomeFolder() + "/.cache" : v;
}

std::string SysXdgConfigHome() {
  std::string v = EnvAbsolute("XDG_CONFIG_HOME");
  return v.empty() ? SysHomeFolder() + "/.config" : v;
}

// Keeps the last valid line for the name, so a later entry overrides an earlier one, and an
// invalid entry leaves the earlier result in place. With the home folder /home/me,
// XDG_DOCUMENTS_DIR="$HOME/Papers" gives /home/me/Papers.
std::string SysXdgUserDir(const std::string& name, const std::string& fallback) {
  // The file holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents"; only "$HOME/..." and absolute
  // paths are valid values.
  std::string home = SysHomeFolder();
  std::istringstream in(ReadSmallFile(SysXdgConfigHome() + "/user-dirs.dirs"));
  std::string key = "XDG_" + name + "_DIR=";
  std::string line, found;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
    v = v.substr(1, v.size() - 2);
    std::string r;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) {
        r += v[++i];
      } else {
        r += v[i];
      }
    }
    // Only a whole "$HOME" component is replaced: "$HOMEWORK/x" fails the test on r[5], then the
    // absolute-path test as well, and is skipped.
    if (r.compare(0, 5, "$HOME") == 0 && (r.size() == 5 || r[5] == '/')) {
      r = home + r.substr(5);
    } else if (r.empty() || r[0] != '/') {
      continue;
    }
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    found = r;
  }
  if (!found.empty()) return found;
  return home == "/" ? "/" + fallback : home + "/" + fallback;
}

std::string SysProgramFile() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::vector<TMountInfo> SysReadMountInfo(const std::string& mountInfoPath) {
  std::vector<TMountInfo> result;
  std::istringstream in(ReadSmallFile(mountInfoPath));
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::istringstream ls(line);
    std::string id, parent, devno, root, mountPoint, options, field;
    if (!(ls >> id >> parent >> devno >> root >> mountPoint >> options)) continue;
    // The number of optional fields varies from line to line, so they are skipped up to the lone
    // "-"; type and source follow it.
    while (ls >> field && field != "-") {
    }
    TMountInfo m;
    ls >> m.FsType >> m.Source;
    // Unescaping comes after the line has been split, since a decoded blank would otherwise break
    // one field into two.
    m.FsType = UnescapeMountField(m.FsType);
    m.Source = UnescapeMountField(m.Source);
    size_t colon = devno.find(':');
    if (colon == std::string::npos) continue;
    m.Major = static_cast<unsigned>(strtoul(devno.c_str(), nullptr, 10));
    m.Minor = static_cast<unsigned>(strtoul(devno.c_str() + colon + 1, nullptr, 10));
    // The closing slash lets MountFor compare plain prefixes: "/mnt/a/" does not match "/mnt/ab/".
    m.MountPoint = WithSlash(UnescapeMountField(mountPoint));
    result.push_back(m);
  }
  return result;
}

namespace {

// The nearest existing folder of path, resolved.
std::string ResolveExisting(const std::string& path) {
  std::string p = path;
  while (!p.empty()) {
    char* r = realpath(p.c_str(), nullptr);
    if (r) {
      std::string s(r);
      free(r);
      return s;
    }
    // Starting at the second to last character skips a trailing slash: "/a/b/" is cut at index 2
    // to "/a", not to "/a/b".
    size_t slash = p.find_last_of('/', p.size() > 1 ? p.size() - 2 : 0);
    if (slash == std::string::npos) break;
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  return "/";
}

// Returns a pointer into mounts, valid while the caller keeps that vector unchanged, or null when
// no mount point matches. For "/media/disk/x" both "/" and "/media/disk/" match, and the longer
// one wins.
const TMountInfo* MountFor(const std::vector<TMountInfo>& mounts, const std::string& resolved) {
  // The last of the longest matching mount points: later mounts hide earlier ones.
  const TMountInfo* best = nullptr;
  std::string p = WithSlash(resolved);
  for (const auto& m : mounts) {
    if (p.compare(0, m.MountPoint.size(), m.MountPoint) == 0 &&
        (!best || m.MountPoint.size() >= best->MountPoint.size()))
      best = &m;
  }
  return best;
}

}  // namespace

std::string SysMountPointOf(const std::string& path) {
  auto mounts = SysReadMountInfo();
  const TMountInfo* m = MountFor(mounts, ResolveExisting(path));
  return m ? m->MountPoint : "/";
}

// Tries three sources in turn: udev's properties, bus names in the resolved sysfs path, then the
// removable flag. A device found in none of them counts as not removable.
bool SysIsRemovableDevice(unsigned major, unsigned minor, const std::string& sysRoot, const std::string& udevRoot) {
  std::string devno = std::to_string(major) + ":" + std::to_string(minor);
  // udev's record of the device names its bus.
  std::istringstream udev(ReadSmallFile(udevRoot + "/b" + devno));
  std::string line;
  while (std::getline(udev, line)) {
    if (line == "E:ID_BUS=usb" || line == "E:ID_BUS=ieee1394" || line == "E:ID_DRIVE_FLASH_SD=1" ||
        line == "E:ID_USB_DRIVER=usb-storage")
      return true;
  }
  // The sysfs path of the device shows the bus it sits on; a partition's "removable" flag is kept
  // by its parent disk.
  char* real = realpath((sysRoot + "/dev/block/" + devno).c_str(), nullptr);
  if (!real) return false;
  std::string dev(real);
  free(real);
  if (dev.find("/usb") != std::string::npos || dev.find("/firewire") != std::string::npos ||
      dev.find("/ieee1394") != std::string::npos)
    return true;
  // Looks in the device's own folder, then in its parent. For a path ending in "sdb/sdb1" the
  // partition has no such file, which reads as empty, so the second round takes the flag of "sdb".
  for (int up = 0; up < 2 && !dev.empty(); ++up) {
    std::string flag = ReadSmallFile(dev + "/removable");
    if (!flag.empty()) return flag[0] == '1';
    size_t slash = dev.rfind('/');
    if (slash == std::string::npos) break;
    dev.resize(slash);
  }
  return false;
}

bool SysIsRemovablePath(const std::string& path) {
  auto mounts = SysReadMountInfo();
  const TMountInfo* m = MountFor(mounts, ResolveExisting(path));
  if (!m || m->Major == 0) return false;  // virtual and network file systems have no block device
  return SysIsRemovableDevice(m->Major, m->Minor);
}

// The order of the tests matters. Network file systems and tmpfs have major number 0, so their
// names are tested before that number makes them unknown; optical formats come before the device
// check, which could call the same disc removable.
TSysDriveType SysDriveTypeOf(const std::string& path) {
  auto mounts = SysReadMountInfo();
  const TMountInfo* m = MountFor(mounts, ResolveExisting(path));
  if (!m) return sdtUnknown;
  const std::string& t = m->FsType;
  if (t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "sshfs" || t.compare(0, 5, "fuse.") == 0)
    return sdtRemote;
  if (t == "iso9660" || t == "udf") return sdtCdRom;
  if (t == "tmpfs" || t == "ramfs") return sdtRamDisk;
  if (m->Major == 0) return sdtUnknown;
  return SysIsRemovableDevice(m->Major, m->Minor) ? sdtRemovable : sdtFixed;
}

int64_t SysClusterSize(const std::string& path) {
  struct statvfs sv;
  if (statvfs(ResolveExisting(path).c_str(), &sv) != 0 || sv.f_frsize == 0) return 4096;
  return static_cast<int64_t>(sv.f_frsize);
}

bool SysPathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool SysFileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SysDirExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t SysFileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Makes the parents first by recursion: for "/a/b/c" with only "/a" present, the inner call
// creates "/a/b". The results of mkdir and the inner call are ignored, since another process may
// create the folder meanwhile; the final test decides. The umask still reduces mode.
bool SysForceDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (SysDirExists(p)) return true;
  size_t slash = p.rfind('/');
  if (slash != std::string::npos && slash > 0) SysForceDirectories(p.substr(0, slash), mode);
  mkdir(p.c_str(), mode);
  return SysDirExists(p);
}

bool SysIsPrivateFolder(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  // lstat judges the entry itself, which is why trailing slashes had to go: with one, a link to a
  // folder would be followed.
  if (lstat(p.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string SysPreparePrivateFolder(const std::string& preferred) {
  if (!preferred.empty()) {
    std::string p = preferred;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0) SysForceDirectories(p.substr(0, slash), 0700);
    struct stat st;
    // The result of mkdir is not used: SysIsPrivateFolder judges whatever stands there afterwards,
    // including a folder someone else made between the two calls.
    if (lstat(p.c_str(), &st) != 0) mkdir(p.c_str(), 0700);
    if (SysIsPrivateFolder(p)) return WithSlash(p);
  }
  // The preferred folder is a link, someone else's or open to others: use a fresh one instead.
  std::string base = EnvAbsolute("TMPDIR");
  if (base.empty()) base = "/tmp";
  std::string tmpl = base + "/Quorvale-XXXXXX";
  // mkdtemp replaces the X's inside its argument, so it needs a writable copy with a terminating
  // zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return std::string();
  return WithSlash(std::string(buf.data()));
}

// O_EXCL makes the check for an existing entry and the creation one step, so two callers racing
// for a name cannot both get it.
int SysCreateExclusive(const std::string& path) {
  return FaultOpen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

namespace {

// Takes over fd: closedir closes it on the normal way and the failure branch closes it directly,
// so the caller must not.
bool RemoveChildren(int fd) {
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool ok = true;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names.push_back(e->d_name);
  }
  // The call stands left of &&, so the remaining entries are still removed after one has failed.
  for (const auto& n : names) ok = SysRemoveTreeAt(dirfd(d), n) && ok;
  closedir(d);
  return ok;
}

}  // namespace

bool SysRemoveTreeAt(int dirfd, const std::string& name) {
  struct stat st;
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    // If the folder is swapped for a link after the check above, O_NOFOLLOW makes the open fail
    // instead of leading the deletion elsewhere.
    int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = RemoveChildren(fd);
    return unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
  }
  return unlinkat(dirfd, name.c_str(), 0) == 0;
}

bool SysRemoveTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  // Splits the path into parent and entry: "/a/b" gives "/a" and "b", "/b" gives "/" and "b", a
  // bare "b" gives "." and "b". Links within the parent part are followed.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = SysRemoveTreeAt(fd, name);
  close(fd);
  return ok;
}

namespace {

// Removes the entries of folder (opened without following a link) whose names match and whose
// kind (lstat's) the second test accepts; returns the number removed.
int RemoveEntriesNoFollow(const std::string& folder, const std::function<bool(const char* name)>& match,
                          const std::function<bool(mode_t mode)>& removable, bool trees) {
  // A trailing "/" would make the system follow a link however the folder is opened.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 && match(e->d_name)) names.push_back(e->d_name);
  int removed = 0;
  for (const auto& n : names) {
    struct stat st;
    if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !removable(st.st_mode)) continue;
    if (trees ? SysRemoveTreeAt(dirfd(d), n) : unlinkat(dirfd(d), n.c_str(), 0) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

}  // namespace

// An empty prefix matches every name and would clear the folder of everything but links, so
// callers must pass a real one.
int SysRemovePrefixedEntries(const std::string& folder, const std::string& prefix) {
  return RemoveEntriesNoFollow(
      folder, [&](const char* name) { return strncmp(name, prefix.c_str(), prefix.size()) == 0; },
      [](mode_t mode) { return !S_ISLNK(mode); }, true);
}

int SysRemoveMatchingFiles(const std::string& folder, const std::function<bool(const std::string& name)>& match) {
  return RemoveEntriesNoFollow(
      folder, [&](const char* name) { return match(name); }, [](mode_t mode) { return S_ISREG(mode); }, false);
}

// One read loop serves both ways of writing: straight into a new private file, or through
// TAtomicFileStream. scfNewPrivate takes precedence: even combined with scfOverwrite, an existing
// dest fails the copy.
bool SysCopyFile(const std::string& source, const std::string& dest, uint32_t flags) {
  const bool newPrivate = (flags & scfNewPrivate) != 0;
  if (!newPrivate && !(flags & scfOverwrite) && SysPathExists(dest)) return false;
  // A new private file: closed in any case, and removed again unless the copy is whole.
  struct TNewFile {
    const std::string& path;
    int fd = -1;
    bool Finish(bool whole) {
      if (fd < 0) return whole;
      // A write error may surface only at close, so a failing close also discards the copy.
      // Setting fd to -1 then makes the destructor's call do nothing.
      if (close(fd) != 0) whole = false;
      fd = -1;
      if (!whole) unlink(path.c_str());
      return whole;
    }
    ~TNewFile() { Finish(false); }
  } created{dest};
  try {
    // Others may hold the source denying writers; reading beside them is allowed.
    TFileStream in(source, fmOpenRead | fmShareDenyNone);
    struct stat st;
    // Asks the open handle, not the path, so bits and times belong to the very file being read,
    // and the access time is taken before the copy's own reads can change it.
    if (fstat(in.Handle(), &st) != 0) return false;
    std::unique_ptr<TAtomicFileStream> replacing;
    if (newPrivate) {
      created.fd = SysCreateExclusive(dest);
      if (created.fd < 0) return false;
    } else {
      replacing = std::make_unique<TAtomicFileStream>(dest);
    }
    auto writeAll = [&](const uint8_t* data, size_t size) {
      if (replacing) return replacing->WriteAll(data, size);
      // write may take fewer bytes than offered, so the loop goes on from done; an interrupted
      // call is repeated.
      for (size_t done = 0; done < size;) {
        const ssize_t w = write(created.fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
      }
      return true;
    };
    bool ok = true;
    std::vector<uint8_t> buffer(1 << 16);
    while (ok) {
      const int64_t n = in.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
      if (n < 0 || (n == 0 && in.LastError() != 0)) ok = false;
      if (n <= 0) break;
      ok = writeAll(buffer.data(), static_cast<size_t>(n));
    }
    const std::string& written = newPrivate ? dest : replacing->NewName();
    // Permissions are set before Commit, so the new dest does not appear first with other bits.
    // The mask drops the file-type bits: 0100644 becomes 0644.
    if (ok && !newPrivate && ::chmod(written.c_str(), st.st_mode & 07777) != 0) ok = false;
    if (ok && (flags & scfKeepTimes)) {
      // Set after the last write, which would itself change the write time. utimensat expects the
      // access time first.
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (::utimensat(AT_FDCWD, written.c_str(), times, 0) != 0) ok = false;
    }
    if (newPrivate) return created.Finish(ok);
    if (ok) replacing->Commit();
    return ok;
  } catch (const Exception&) {
    return false;
  }
}

std::string SysUserLogonName() {
  struct passwd* pw = getpwuid(geteuid());
  if (pw && pw->pw_name) return pw->pw_name;
  const char* u = getenv("USER");
  return u ? u : "";
}

bool SysLocaleIsMetric() {
#ifdef _NL_MEASUREMENT_MEASUREMENT
  locale_t loc = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(0));
  if (!loc) return true;
  const char* m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
  // The item is one byte holding a number, hence 2 and not '2'; other values count as metric. It
  // belongs to loc, so it is read before freelocale.
  bool metric = !(m && m[0] == 2);
  freelocale(loc);
  return metric;
#else
  return true;
#endif
}
