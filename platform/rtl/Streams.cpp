#include "platform/rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  int64_t done = 0;
  char buf[65536];
  while (done < count) {
    int64_t n = count - done < static_cast<int64_t>(sizeof buf) ? count - done : static_cast<int64_t>(sizeof buf);
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += n;
  }
  return done;
}

namespace {

// Share modes as open-file-description locks on single bytes far beyond any real file content:
// a holder marks what it does (reads, writes) and what it denies; an opener checks the marks of
// the others before it takes its own.
constexpr off_t kMarkBase = 0x7FFFFFFF00000000LL;
enum Mark { kReading = 0, kWriting = 1, kDenyRead = 2, kDenyWrite = 3 };

struct flock MarkLock(short type, Mark m) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkBase + m;
  fl.l_len = 1;
  return fl;
}

bool MarkHeldByOthers(int fd, Mark m) {
  struct flock fl = MarkLock(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void TakeMark(int fd, Mark m) {
  struct flock fl = MarkLock(F_RDLCK, m);
  fcntl(fd, F_OFD_SETLK, &fl);
}

std::string ErrorText(const std::string& what, const std::string& fileName, int err) {
  return "Cannot " + what + " file \"" + fileName + "\". " + strerror(err);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName) {
  bool create = (mode & 0xFF00) == fmCreate;
  uint32_t access = create ? fmOpenReadWrite : (mode & 3);
  uint32_t share = mode & 0xF0;
  bool reading = access == fmOpenRead || access == fmOpenReadWrite;
  bool writing = access == fmOpenWrite || access == fmOpenReadWrite;
  bool denyWrite = share == fmShareDenyWrite || share == fmShareExclusive;
  bool denyRead = share == fmShareDenyRead || share == fmShareExclusive;
  if (create && share == 0) denyWrite = denyRead = true;  // a created file is exclusive by default

  // Non-blocking and no controlling terminal: a FIFO or a device named as a file must not hang
  // the open; the type check below refuses it.
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
              (access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR);
  // Open without truncating first: truncation happens only once the share check has passed.
  if (create) flags |= O_CREAT;
  fd_ = FaultOpen(fileName.c_str(), flags, 0666);
  if (fd_ < 0) {
    int err = errno;
    if (create) throw EFCreateError(ErrorText("create", fileName, err), err);
    throw EFOpenError(ErrorText("open", fileName, err), err);
  }
  // Only regular files: a folder, a FIFO, a socket or a device is not a document.
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    ::close(fd_);
    fd_ = -1;
    if (create) throw EFCreateError(ErrorText("create", fileName, err), err);
    throw EFOpenError(ErrorText("open", fileName, err), err);
  }
  bool conflict = (writing && MarkHeldByOthers(fd_, kDenyWrite)) || (reading && MarkHeldByOthers(fd_, kDenyRead)) ||
                  (denyWrite && MarkHeldByOthers(fd_, kWriting)) || (denyRead && MarkHeldByOthers(fd_, kReading));
  if (conflict) {
    ::close(fd_);
    fd_ = -1;
    if (create) throw EFCreateError(ErrorText("create", fileName, EBUSY), EBUSY);
    throw EFOpenError(ErrorText("open", fileName, EBUSY), EBUSY);
  }
  if (reading) TakeMark(fd_, kReading);
  if (writing) TakeMark(fd_, kWriting);
  if (denyRead) TakeMark(fd_, kDenyRead);
  if (denyWrite) TakeMark(fd_, kDenyWrite);
  if (create && ftruncate(fd_, 0) != 0) {
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    throw EFCreateError(ErrorText("create", fileName, err), err);
  }
  if (reading) posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  lastError_ = 0;
  while (done < count) {
    ssize_t n = FaultRead(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) lastError_ = errno;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = FaultWrite(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  return r < 0 ? -1 : r;
}

int64_t TFileStream::GetSize() {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (ftruncate(fd_, size) != 0) throw EWriteError(ErrorText("resize", fileName_, errno), errno);
  if (GetPosition() > size) Seek(size, soBeginning);
}

void TFileStream::Sync() {
  if (FaultSync(fd_) != 0) throw EWriteError(ErrorText("write", fileName_, errno), errno);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t avail = static_cast<int64_t>(data_.size()) - pos_;
  if (count > avail) count = avail;
  if (count <= 0) return 0;
  memcpy(buffer, data_.data() + pos_, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  if (pos_ + count > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + count));
  memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(data_.size());
  int64_t p = base + offset;
  if (p < 0) p = 0;
  pos_ = p;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(size < 0 ? 0 : size));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t size = stream.GetSize();
  data_.resize(static_cast<size_t>(size));
  stream.ReadBuffer(data_.data(), size);
  pos_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), GetSize()); }

std::string ReadFileToString(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  int64_t size = f.GetSize();
  std::string data(static_cast<size_t>(size), '\0');
  f.ReadBuffer(data.data(), size);
  return data;
}

namespace {

std::string FolderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? "." : fileName.substr(0, slash == 0 ? 1 : slash);
}

void SyncFolder(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
}

// Writes the data to a new file beside fileName (with the permissions of the file it will
// replace); syncs it when asked. Returns the new file's name; raises on failure, leaving nothing.
std::string WriteBeside(const std::string& fileName, const void* data, size_t size, bool sync) {
  std::string tmp = fileName + ".tmp" + IntToHex(SecureRandom32(), 8);
  int fd = FaultOpen(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw EFCreateError(ErrorText("create", fileName, errno), errno);
  struct stat st;
  if (::stat(fileName.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int err = 0;
  while (left > 0) {
    ssize_t n = FaultWrite(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (!err && sync && FaultSync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    throw EWriteError(ErrorText("write", fileName, err), err);
  }
  return tmp;
}

}  // namespace

void WriteFileAtomic(const std::string& fileName, const void* data, size_t size) {
  std::string tmp = WriteBeside(fileName, data, size, true);
  if (FaultRename(tmp.c_str(), fileName.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw EWriteError(ErrorText("write", fileName, err), err);
  }
  SyncFolder(FolderOf(fileName));
}

TAtomicWriteBatch::~TAtomicWriteBatch() { Discard(); }

void TAtomicWriteBatch::Add(const std::string& fileName, const void* data, size_t size) {
  pending_.push_back({fileName, WriteBeside(fileName, data, size, false)});
}

void TAtomicWriteBatch::Discard() {
  for (const TPending& p : pending_) ::unlink(p.temporary.c_str());
  pending_.clear();
}

void TAtomicWriteBatch::Commit() {
  if (pending_.empty()) return;
  // One sync of the file system holding the new files puts all their data on disk before any
  // of them takes its target's name.
  int fd = ::open(pending_.front().temporary.c_str(), O_RDONLY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (FaultSyncFs(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err) {
    std::string name = pending_.front().target;
    Discard();
    throw EWriteError(ErrorText("write", name, err), err);
  }
  std::vector<std::string> folders;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const TPending& p = pending_[i];
    if (FaultRename(p.temporary.c_str(), p.target.c_str()) != 0) {
      err = errno;
      std::string name = p.target;
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
      Discard();
      for (const std::string& f : folders) SyncFolder(f);
      throw EWriteError(ErrorText("write", name, err), err);
    }
    std::string folder = FolderOf(p.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  pending_.clear();
  for (const std::string& f : folders) SyncFolder(f);
}

bool TryWriteFileAtomic(const std::string& fileName, std::string_view text) {
  try {
    WriteFileAtomic(fileName, text.data(), text.size());
    return true;
  } catch (const Exception&) {
    return false;
  }
}
