// Streams: files with share modes, memory. Share modes are advisory locks among the programs that
// ask for them (open file description locks): a file that zex holds open denying write cannot be
// opened for writing by another zex, while other programs are not held back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/FileIdentity.h"
#include "platform/rtl/Types.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream : public TObject {
 public:
  // Read and Write move at most count bytes and return how many moved.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual void SetSize(int64_t size) = 0;

  int64_t GetPosition() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  // These raise EReadError / EWriteError when not every byte moves.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0); returns the count.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// Open modes: one access mode ORed with one share mode.
enum : uint32_t {
  fmCreate = 0xFF00,  // create or truncate, read and write access
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError (EFCreateError for fmCreate) naming the file when it cannot be opened,
  // including when another holder's share mode forbids the access (ErrorCode EBUSY) and when it
  // is not a regular file (EISDIR for a folder, ENODEV for a FIFO, socket or device).
  TFileStream(const std::string& fileName, uint32_t mode);
  // Takes over an open descriptor (closed by the stream), named fileName.
  TFileStream(int fd, const std::string& fileName) : fd_(fd), fileName_(fileName) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // Flushes to the disk; raises EWriteError on failure.
  void Sync();

  int Handle() const { return fd_; }
  // The error of the last Read or Write (errno; ENOSPC for a write that moved nothing), 0 when it
  // met none; Read and Write themselves return the bytes moved.
  int LastError() const { return lastError_; }
  const std::string& FileName() const { return fileName_; }

 private:
  int fd_ = -1;
  int lastError_ = 0;
  std::string fileName_;
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear() { data_.clear(); pos_ = 0; }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// Whether another open file (of this or another process) holds share-mode marks on the file: it
// is in use by a running copy. Takes no mark itself and follows no link (a link is not held).
bool FileHeldByOthers(const std::string& fileName);

// Reads a whole file; raises EFOpenError / EReadError.
std::string ReadFileToString(const std::string& fileName);

// A file written safely: every byte goes to a new file beside the target, which replaces the target
// only when it is complete and on disk. A crash, a full disk, an I/O error or a cancelled save
// therefore never damages the old file.
// - The target is the file a symbolic link points to (links stay links). A target that exists
//   must be a regular file.
// - The new file is hidden, named after the target (".NAME.XXXXXXXX.tmp", so that it is never
//   taken for a document), created with O_EXCL, with the old file's permission bits and owner
//   (a new target gets 0666 less the umask), and it carries the share-mode lock of a file open
//   for reading and writing that denies writers, like TFileStream(fmOpenReadWrite |
//   fmShareDenyWrite).
// - A new file left by a writer that died keeps its hidden name; creating the next one for the
//   same target removes every such leftover whose lock can be taken, and the files the older
//   ("NAME.tmpXXXXXXXX") writers left.
// - Unless committed, the new file is removed when the stream is destroyed; the target stays as
//   it was. Hard links to the old file keep the old content.
class TAtomicFileStream : public TStream {
 public:
  // Raises EFCreateError naming the target (ErrorCode errno) when no new file can be made.
  explicit TAtomicFileStream(const std::string& target);
  ~TAtomicFileStream() override;
  TAtomicFileStream(const TAtomicFileStream&) = delete;
  TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  // Returns how many bytes moved; after a short count LastError() tells why.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // Writes every byte; false on the first failure, with LastError() set (ENOSPC for a write that
  // moved nothing).
  bool WriteAll(const void* data, size_t size);
  int LastError() const;

  // Puts the new file in place: syncs it, renames it over the target and syncs the folder (no
  // syncs when sync is false: for a caller that syncs the file system and the folders itself). Raises EWriteError
  // (ErrorCode errno); the new file is then removed and the target untouched.
  void Commit(bool sync = true);
  // Removes the new file; nothing after Commit.
  void Discard();
  // After Commit: the file, still open for reading and writing with its lock, named as the
  // target; the stream keeps nothing.
  std::unique_ptr<TFileStream> TakeFile();

  const std::string& Target() const { return target_; }
  const std::string& NewName() const { return newName_; }
  bool Committed() const { return committed_; }
  // The file as it was put in place (valid after Commit).
  const TFileIdentity& Identity() const { return identity_; }

 private:
  std::unique_ptr<TFileStream> file_;  // the new file, named as the target
  std::string target_, newName_;
  bool committed_ = false;
  TFileIdentity identity_;
};

// The file a path names after its symbolic links are followed (relative links against the folder
// of the link); the path itself when it is no link. Raises EFCreateError (ELOOP) for a cycle.
std::string ResolveLinkTarget(const std::string& path);
// Whether name (a bare file name) is a new file that TAtomicFileStream makes for target's name.
bool IsAtomicNewFileName(const std::string& name, const std::string& targetName);
// Removes the new files of dead writers beside target (see TAtomicFileStream); returns how many.
int RemoveDeadAtomicWrites(const std::string& target);

// Writes a whole file safely through TAtomicFileStream. Raises EFCreateError / EWriteError.
void WriteFileAtomic(const std::string& fileName, const void* data, size_t size);
// The same for callers that report a failure themselves: false instead of an exception.
bool TryWriteFileAtomic(const std::string& fileName, std::string_view text);

// Writes several whole files safely with one sync for all of them: each goes to a new file
// beside its target; Commit syncs them together, renames each over its target and syncs each
// folder once. Files not committed (a failure, or the batch dropped) are removed again, so no
// target is ever left half written.
class TAtomicWriteBatch {
 public:
  TAtomicWriteBatch() = default;
  ~TAtomicWriteBatch();
  TAtomicWriteBatch(const TAtomicWriteBatch&) = delete;
  TAtomicWriteBatch& operator=(const TAtomicWriteBatch&) = delete;
  // Writes the data to the new file; raises EFCreateError / EWriteError.
  void Add(const std::string& fileName, const void* data, size_t size);
  // Raises EWriteError; files renamed before a failure stay (complete) in place.
  void Commit();

 private:
  std::vector<std::unique_ptr<TAtomicFileStream>> pending_;
};
