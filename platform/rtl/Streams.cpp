/*
 * Reads and writes files and memory through one stream interface, and replaces files so that a
 * target holds its old content or the complete new one. File streams show what they do and deny
 * through lock marks, which later openers check. An atomic stream writes a new file beside the
 * target, holding the same marks, and Commit renames it into place; until then Discard or the
 * destructor removes it. A batch writes its files first, syncs once and then commits them one by
 * one. Failures are raised as exceptions with the system's error text, while plain Read and Write
 * return a short count.
 */
#include "platform/rtl/Streams.h"

#include <dirent.h>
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

// Needs nothing but Seek, so it serves streams without a quicker way; the position is put back
// afterwards.
int64_t TStream::GetSize() {
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// Delivers the full count or raises. After a failure part of the buffer may be filled and the
// position has moved. A count of 0 or less does nothing.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A count of 0 means the whole source from its beginning; any other count starts at the source's
// current position. 150000 bytes go as 65536, 65536 and 18928. Bytes written before a failure stay
// in this stream.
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

// The whole structure is zeroed because open-file-description locks require l_pid to be 0. A
// length of 1 keeps the four marks independent of each other.
struct flock MarkLock(short type, Mark m) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkBase + m;
  fl.l_len = 1;
  return fl;
}

// Asks whether an exclusive lock could be placed, since that conflicts even with the shared locks
// the marks are made of. Locks of the same open file description do not count. A failing query is
// taken as not held.
bool MarkHeldByOthers(int fd, Mark m) {
  struct flock fl = MarkLock(F_WRLCK, m);
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void TakeMark(int fd, Mark m) {
  // The lock is a shared one, so several holders can carry the same mark, such as two readers that
  // both deny writing.
  struct flock fl = MarkLock(F_RDLCK, m);
  fcntl(fd, F_OFD_SETLK, &fl);
}

std::string ErrorText(const std::string& what, const std::string& fileName, int err) {
  return "Cannot " + what + " file \"" + fileName + "\". " + strerror(err);
}

}  // namespace

// The low two bits of mode are the access, 0xF0 the share mode and the high byte the create
// request. The order matters: open, check the type, check the marks of others, take our own, and
// only then empty the file. The destructor does not run when a constructor throws, so each failure
// after the open closes the descriptor itself.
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
  // The check runs both ways: what we do against what others deny, and what we deny against what
  // others do. If one stream reads and denies writing, an opener for writing finds kDenyWrite held
  // and gets EBUSY, while a second reader that denies writing passes.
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

// Looks for marks without taking one. The locks belong to the open file, not to the process, so a
// stream open elsewhere in this process counts as another holder, and closing fd here leaves its
// marks in place. A link, a file that cannot be opened or one that is not regular gives false.
bool FileHeldByOthers(const std::string& fileName) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool held = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    for (Mark m : {kReading, kWriting, kDenyRead, kDenyWrite}) held = held || MarkHeldByOthers(fd, m);
  ::close(fd);
  return held;
}

TFileStream::~TFileStream() {
  // Closing the descriptor also drops its marks; there is no separate unlock.
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  lastError_ = 0;
  while (done < count) {
    // A short read is no failure yet, so the loop asks for the rest. At the end of the file the
    // count is short and lastError_ stays 0, which tells it apart from a read error.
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
  lastError_ = 0;
  while (done < count) {
    ssize_t n = FaultWrite(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts nothing would repeat forever, so it ends the loop as a full disk. A
    // short count therefore comes with a nonzero lastError_.
    if (n <= 0) {
      lastError_ = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, offset, whence);
  return r < 0 ? -1 : r;
}

// Asks the file system instead of seeking, so the position is not touched.
int64_t TFileStream::GetSize() {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (ftruncate(fd_, size) != 0) throw EWriteError(ErrorText("resize", fileName_, errno), errno);
  // A position left beyond the new end would make the next write leave a gap of zero bytes.
  if (GetPosition() > size) Seek(size, soBeginning);
}

void TFileStream::Sync() {
  if (FaultSync(fd_) != 0) throw EWriteError(ErrorText("write", fileName_, errno), errno);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek may have put the position past the end; avail is then negative and the read returns 0.
  int64_t avail = static_cast<int64_t>(data_.size()) - pos_;
  if (count > avail) count = avail;
  if (count <= 0) return 0;
  memcpy(buffer, data_.data() + pos_, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Existing bytes are overwritten and the buffer grows just for the part beyond its end: with 10
  // bytes, position 8 and count 5 it becomes 13 bytes long.
  if (pos_ + count > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + count));
  memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(data_.size());
  int64_t p = base + offset;
  // The position is held at 0 or above but may lie past the end; a later Write enlarges the buffer
  // to reach it.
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
  // Empties the file and writes into it directly; WriteFileAtomic is the way to keep the old
  // content until the new is complete.
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// Takes the whole source from its beginning, wherever its position was, replaces the present
// content and leaves our own position at 0.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t size = stream.GetSize();
  data_.resize(static_cast<size_t>(size));
  stream.ReadBuffer(data_.data(), size);
  pos_ = 0;
}

// Writes from the first byte whatever pos_ is, at the target's current position.
void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), GetSize()); }

std::string ReadFileToString(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  int64_t size = f.GetSize();
  std::string data(static_cast<size_t>(size), '\0');
  f.ReadBuffer(data.data(), size);
  return data;
}

// Device and inode tell which file it is, size and modification time whether it has changed. The
// time is in nanoseconds: 2 s and 5 ns give 2000000005. On failure out is left as it was.
bool FileIdentityOf(int fd, TFileIdentity& out) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  out.Device = static_cast<uint64_t>(st.st_dev);
  out.Inode = static_cast<uint64_t>(st.st_ino);
  out.Size = static_cast<int64_t>(st.st_size);
  out.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? "." : fileName.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Syncing the folder makes the rename itself durable. The new content is already on disk by then,
// and the target already carries it, so a failure here is not reported.
void SyncFolder(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
}

// New files are ".NAME.XXXXXXXX.tmp"; the name part is cut (at a character boundary) so that
// the whole fits the file system's limit of 255 bytes.
constexpr size_t kMaxNamePart = 255 - 14;

// The 14 bytes kept free are two dots, eight digits and ".tmp". A name of 300 bytes is cut at 241;
// if the byte there continues a UTF-8 character, the cut moves back to where that character
// starts.
std::string NewFilePrefix(const std::string& targetName) {
  size_t n = std::min(targetName.size(), kMaxNamePart);
  while (n > 0 && n < targetName.size() && (static_cast<unsigned char>(targetName[n]) & 0xC0) == 0x80) --n;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "." + substr + "." at -O2 and up.
  std::string prefix;
  prefix.reserve(n + 2);
  prefix += '.';
  prefix.append(targetName, 0, n);
  prefix += '.';
  return prefix;
}

// Accepts capital letters only and sets no length, so an empty text passes; both callers have
// checked the total length before.
bool IsHexDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// What the older writers left: "NAME.tmpXXXXXXXX", never locked.
bool IsOldNewFileName(const std::string& name, const std::string& targetName) {
  return name.size() == targetName.size() + 12 && name.compare(0, targetName.size(), targetName) == 0 &&
         name.compare(targetName.size(), 4, ".tmp") == 0 && IsHexDigits(std::string_view(name).substr(targetName.size() + 4));
}

// Takes the share-mode marks of a file open for reading and writing that denies writers. False
// when one of them is held against us: a remover of leftovers holds the file, which is about to go.
bool TakeWriterMarks(int fd) {
  // kDenyWrite comes first because it is the mark RemoveDeadAtomicWrites locks exclusively. Marks
  // taken before a failure go when the caller closes fd.
  for (Mark m : {kDenyWrite, kReading, kWriting}) {
    struct flock fl = MarkLock(F_RDLCK, m);
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) return false;
  }
  return true;
}

}  // namespace

// Follows links by hand so that a later rename replaces the final file and not the link to it. A
// path that does not exist is returned as it is, so a dangling link gives the name its target
// would have.
std::string ResolveLinkTarget(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    // The buffer has one byte more than the link's reported length, so a full buffer means the
    // link may have been cut; the path reached so far is returned then.
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return p;
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link.empty()) return p;
    // A relative link counts from the folder of the link itself: "/a/b/l" pointing to "../c"
    // becomes "/a/b/../c".
    if (link[0] != '/') {
      size_t slash = p.rfind('/');
      link = slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
    }
    p = link;
  }
  throw EFCreateError(ErrorText("create", path, ELOOP), ELOOP);
}

// For the target "a.txt" the prefix is ".a.txt.", and a match has 7 + 8 + 4 = 19 bytes, as
// ".a.txt.0123ABCD.tmp" does.
bool IsAtomicNewFileName(const std::string& name, const std::string& targetName) {
  std::string prefix = NewFilePrefix(targetName);
  return name.size() == prefix.size() + 12 && name.compare(0, prefix.size(), prefix) == 0 &&
         IsHexDigits(std::string_view(name).substr(prefix.size(), 8)) && name.compare(prefix.size() + 8, 4, ".tmp") == 0;
}

int RemoveDeadAtomicWrites(const std::string& target) {
  std::string folder = FolderOf(target), targetName = NameOf(target);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  // From here the directory stream owns dfd and closedir closes it; it needs closing by hand only
  // when fdopendir fails.
  DIR* d = fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return 0;
  }
  // Names are collected first, so that no entry is removed while the folder is still being read.
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    if (IsAtomicNewFileName(e->d_name, targetName) || IsOldNewFileName(e->d_name, targetName)) names.push_back(e->d_name);
  }
  int removed = 0;
  for (const std::string& n : names) {
    // A live writer holds its marks from the moment its file exists; holding the deny-write mark
    // exclusively while removing keeps a writer that has just created the file from taking it.
    int fd = openat(dirfd(d), n.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    struct flock fl = MarkLock(F_WRLCK, kDenyWrite);
    // The lock request does not wait: it fails while a live writer holds its shared mark, and that
    // file is left alone. Closing fd afterwards drops the lock.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
        unlinkat(dirfd(d), n.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  closedir(d);
  return removed;
}

// Prepares the new file and leaves the target as it is. The target may be missing, but if it
// exists it must be a regular file. Leftovers of dead writers are cleared away before a new name
// is chosen.
TAtomicFileStream::TAtomicFileStream(const std::string& target) {
  target_ = ResolveLinkTarget(target);
  struct stat old;
  bool hadOld = ::stat(target_.c_str(), &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode)) {
    int err = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    throw EFCreateError(ErrorText("create", target, err), err);
  }
  RemoveDeadAtomicWrites(target_);
  std::string folder = FolderOf(target_);
  // The new file sits in the target's own folder because a rename cannot cross file systems. A
  // bare name such as "a.txt" gets no "./" in front.
  std::string prefix = (folder == "." && target_.find('/') == std::string::npos ? "" : folder + "/") +
                       NewFilePrefix(NameOf(target_));
  int fd = -1;
  for (int tries = 0;; ++tries) {
    newName_ = prefix + IntToHex(SecureRandom32(), 8) + ".tmp";
    // O_EXCL makes the open fail on a name that is taken, so a file of another writer is not
    // reused; a new random name is tried up to 100 times more.
    fd = FaultOpen(newName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      int err = errno;
      if (err == EEXIST && tries < 100) continue;
      newName_.clear();
      throw EFCreateError(ErrorText("create", target, err), err);
    }
    if (TakeWriterMarks(fd)) break;
    // A remover of leftovers took the file in the instant before our marks; it removes it.
    ::close(fd);
    if (tries >= 100) {
      newName_.clear();
      throw EFCreateError(ErrorText("create", target, EBUSY), EBUSY);
    }
  }
  // file_ takes over the descriptor, and with it the marks; Discard closes it by resetting file_.
  file_ = std::make_unique<TFileStream>(fd, target_);
  if (hadOld) {
    // The old owner and group where allowed (the group alone when we own the file), then the
    // old permission bits, which a change of owner may have cleared.
    if (old.st_gid != getegid() && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    if (old.st_uid != geteuid() && fchown(fd, old.st_uid, static_cast<gid_t>(-1)) != 0) {
    }
    // A refused change of owner or group is accepted, but losing the permission bits is not.
    // Discard is called here because the destructor does not run when the constructor throws.
    if (fchmod(fd, old.st_mode & 07777) != 0) {
      int err = errno;
      Discard();
      throw EFCreateError(ErrorText("create", target, err), err);
    }
  }
}

TAtomicFileStream::~TAtomicFileStream() { Discard(); }

// After Discard or TakeFile there is no file: reads and writes return 0, Seek and GetSize return
// -1, and LastError gives EBADF.
int64_t TAtomicFileStream::Read(void* buffer, int64_t count) { return file_ ? file_->Read(buffer, count) : 0; }
int64_t TAtomicFileStream::Write(const void* buffer, int64_t count) { return file_ ? file_->Write(buffer, count) : 0; }
int64_t TAtomicFileStream::Seek(int64_t offset, TSeekOrigin origin) { return file_ ? file_->Seek(offset, origin) : -1; }
int64_t TAtomicFileStream::GetSize() { return file_ ? file_->GetSize() : -1; }
void TAtomicFileStream::SetSize(int64_t size) {
  if (!file_) throw EWriteError(ErrorText("write", target_, EBADF), EBADF);
  file_->SetSize(size);
}
int TAtomicFileStream::LastError() const { return file_ ? file_->LastError() : EBADF; }

bool TAtomicFileStream::WriteAll(const void* data, size_t size) {
  return file_ && Write(data, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
}

// The data is synced before the rename, so that after a crash the target's name does not lead to
// content that is not on disk yet. With sync false the caller answers for that, as the batch does.
// A failure removes the new file and leaves the old target in place.
void TAtomicFileStream::Commit(bool sync) {
  int err = file_ ? 0 : EBADF;
  if (!err && sync && FaultSync(file_->Handle()) != 0) err = errno;
  if (!err && FaultRename(newName_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) {
    Discard();
    throw EWriteError(ErrorText("write", target_, err), err);
  }
  // Set right after the rename, so that Discard no longer removes anything. file_ stays open with
  // its marks, ready for TakeFile.
  committed_ = true;
  newName_.clear();
  if (sync) SyncFolder(FolderOf(target_));
  FileIdentityOf(file_->Handle(), identity_);
}

// Closes the file and removes it unless it was committed. Calling it again does nothing, so the
// destructor may follow an earlier call.
void TAtomicFileStream::Discard() {
  file_.reset();
  if (!committed_ && !newName_.empty()) ::unlink(newName_.c_str());
  newName_.clear();
}

// Hands the committed file over still open, with its marks in force and at its beginning, so no
// other writer can get in between. Gives nullptr before Commit or on a second call.
std::unique_ptr<TFileStream> TAtomicFileStream::TakeFile() {
  if (!committed_ || !file_) return nullptr;
  file_->Seek(0, soBeginning);
  return std::move(file_);
}

void WriteFileAtomic(const std::string& fileName, const void* data, size_t size) {
  TAtomicFileStream f(fileName);
  // When this raises, the destructor of f removes the new file and the target keeps its old
  // content.
  if (!f.WriteAll(data, size)) throw EWriteError(ErrorText("write", fileName, f.LastError()), f.LastError());
  f.Commit();
}

TAtomicWriteBatch::~TAtomicWriteBatch() = default;

// Writes the content under its temporary name at once; the target changes only in Commit. If this
// raises, files added earlier stay pending.
void TAtomicWriteBatch::Add(const std::string& fileName, const void* data, size_t size) {
  auto f = std::make_unique<TAtomicFileStream>(fileName);
  if (!f->WriteAll(data, size)) throw EWriteError(ErrorText("write", fileName, f->LastError()), f->LastError());
  pending_.push_back(std::move(f));
}

// Syncs through the first pending file, so the files of a batch belong on one file system. Each
// target is replaced whole, but the batch as a group is not undone when a later rename fails.
void TAtomicWriteBatch::Commit() {
  if (pending_.empty()) return;
  // One sync of the file system holding the new files puts all their data on disk before any
  // of them takes its target's name.
  int fd = ::open(pending_.front()->NewName().c_str(), O_RDONLY | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (FaultSyncFs(fd) != 0) err = errno;
    ::close(fd);
  }
  if (err) {
    // The name is copied first because clearing the list destroys the stream it comes from.
    // Clearing also removes the new files, so no target has changed at this point.
    std::string name = pending_.front()->Target();
    pending_.clear();
    throw EWriteError(ErrorText("write", name, err), err);
  }
  // A failed rename leaves the earlier files in place and removes the rest.
  std::vector<std::string> folders;
  try {
    for (auto& f : pending_) {
      // The data is already on disk, so Commit skips its own sync; each folder is noted once and
      // synced after the renames.
      f->Commit(false);
      std::string folder = FolderOf(f->Target());
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
  } catch (const Exception&) {
    // Streams already committed just close here, the others remove their new files. The folders of
    // finished renames are still synced before the error goes on.
    pending_.clear();
    for (const std::string& folder : folders) SyncFolder(folder);
    throw;
  }
  pending_.clear();
  for (const std::string& folder : folders) SyncFolder(folder);
}

// Turns a raised Exception into false, for callers that can do without the file; the reason is
// lost.
bool TryWriteFileAtomic(const std::string& fileName, std::string_view text) {
  try {
    WriteFileAtomic(fileName, text.data(), text.size());
    return true;
  } catch (const Exception&) {
    return false;
  }
}
