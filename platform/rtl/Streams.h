// Streams: files with share modes, memory. Share modes are advisory locks among the programs that
// ask for them (open file description locks): a file that zex holds open denying write cannot be
// opened for writing by another zex, while other programs are not held back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // The error of the last Read (errno), 0 when it met none; Read itself returns the bytes moved.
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

// Reads a whole file; raises EFOpenError / EReadError.
std::string ReadFileToString(const std::string& fileName);
// Writes a whole file safely: to a new file beside it, synced, then renamed over the old one,
// so that a failure leaves the old file intact. Raises EFCreateError / EWriteError.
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
  void Discard();
  struct TPending {
    std::string target, temporary;
  };
  std::vector<TPending> pending_;
};
