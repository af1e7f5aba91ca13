// ZIP archives: TZipFile writes an archive entry by entry (deflated or stored), ZipFolder packs a
// folder tree, TUnpackedZip reads an archive through a read-only mapping of the file.
//
// Archives come from outside (documents, language packs, dictionaries), so the reader trusts
// nothing in them: every offset and size is checked against the file, entries whose data ranges
// overlap make the whole archive unreadable, names that could leave the target folder are not
// listed, and inflation is bounded per entry and per archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"

class TAtomicFileStream;
class TMemory;
class TStream;
class TSysFileView;

// The ZIP CRC-32 (reflected polynomial 0xEDB88320, initial and final inversion) over a block;
// start with crc 0.
uint32_t CRC32(uint32_t crc, const void* data, size_t length);

// ---------------------------------------------------------------------------------------------
// Writer switches, set by a format writer around one archive and cleared afterwards.

// An XML part left by the XML writer in ZIP mode: when TZipFile::AddFile is asked for exactly
// this path, it takes the bytes from Data instead of the file (which still gives time and
// attributes) and clears the hand-over.
struct TPendingZipEntry {
  WideString Path;
  std::string Data;  // UTF-8
  bool Active = false;
  void Clear() {
    Path.clear();
    Data.clear();
    Data.shrink_to_fit();
    Active = false;
  }
};
extern TPendingZipEntry PendingZipEntry;
// When not empty, ZipFolder first writes a stored entry "mimetype" with this text.
extern std::string ZipMimeType;
// Paths as found in the folder and the paths to read instead (same index).
struct TZipSourceMap {
  std::vector<WideString> Found;
  std::vector<WideString> Replacement;
  void Clear() {
    Found.clear();
    Replacement.clear();
  }
};
extern TZipSourceMap ZipSourceMap;
// ZipFolder stores ".jpg", ".jpeg" and ".png" files instead of deflating them.
extern bool ZipStoreImages;
// TZipFile::AddFile reports its progress ("Zipping file ...") while on.
extern bool ZipShowProgress;

// Bounds of the reader: the largest entry it inflates, and the most bytes one TUnpackedZip
// inflates over its life (a guard against archives that expand without end).
extern uint32_t ZipMaxEntrySize;
extern uint64_t ZipMaxArchiveInflate;

// ---------------------------------------------------------------------------------------------

class TZipFile : public TObject {
 public:
  TZipFile();
  ~TZipFile() override;
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Starts a new archive. The archive is built under a temporary name beside the path and
  // replaces the file at the path only when Close succeeds. False when it cannot be created.
  bool Open(const WideString& path);
  // Starts a new archive written into a stream its caller owns and puts in place (a save
  // routine's new file, or memory); the stream is empty and at its start.
  bool Open(TStream& out);
  // Adds one file under the entry name (a second entry of the same name becomes "name (2).ext").
  bool AddFile(const WideString& sourcePath, const WideString& entryName);
  // Adds bytes from memory as an entry dated now.
  bool AddData(const void* data, size_t size, const WideString& entryName);
  // Writes the central directory and puts the archive in place. False, with no new archive on
  // disk (an older file at the path is left as it was), when anything failed.
  bool Close();
  // Abandons the archive being built; an older file at the path stays.
  void Cancel() { Discard(); }

  bool Store = false;  // the next entries are stored instead of deflated
  bool Failed() const { return failed_; }
  int Count() const { return count_; }

 private:
  bool BeginEntry(const WideString& entryName, uint16_t dosTime, uint16_t dosDate, uint32_t attributes);
  bool FeedEntry(const uint8_t* data, size_t size);
  bool EndEntry();
  bool FlushOutput();
  void Discard();
  WideString UniqueName(const WideString& entryName) const;

  WideString path_;
  TStringList names_;
  bool failed_ = false;
  std::unique_ptr<TAtomicFileStream> file_;
  TStream* out_ = nullptr;  // file_, or the caller's stream
  std::unique_ptr<TMemory> directory_;
  int count_ = 0;
  struct TDeflateState;
  std::unique_ptr<TDeflateState> deflate_;
  bool entryStored_ = false;
  uint32_t crc_ = 0;
  uint64_t totalIn_ = 0, totalOut_ = 0;
  int64_t localOffset_ = 0;
  std::vector<uint8_t> record_;  // the current entry's central record with its name
  std::vector<uint8_t> output_;  // compressed output waiting for the file
  size_t pending_ = 0;
};

// Packs every file of the folder tree into one archive (entries sorted by path, names relative
// to the folder with "/"). True when every entry was added and the archive was written.
bool ZipFolder(const WideString& folder, const WideString& archivePath);
// The same into a stream the caller owns: nothing is put in place, the caller keeps or drops
// what was written.
bool ZipFolder(const WideString& folder, TStream& out);

// ---------------------------------------------------------------------------------------------

struct TZipEntry {
  const uint8_t* Data = nullptr;  // inside the mapped view
  uint32_t CompressedSize = 0;
  uint32_t Size = 0;
  uint32_t Crc = 0;
  bool Deflated = false;
  bool Extracted = false;
};

// The list holds one item per readable file entry, sorted without regard to case; the key is the
// prefix followed by the entry name (folders separated by "/"), the object the entry's index.
class TUnpackedZip : public TStringList {
 public:
  // Reads the directory of the archive open at fileHandle (the caller keeps and closes it).
  // prefix is a folder path ending in "/", or empty. A damaged archive gives an empty or partial
  // list, never an error.
  TUnpackedZip(int fileHandle, const WideString& prefix);
  // The same over an archive in memory (a memory load); the block must outlive the reader.
  TUnpackedZip(const uint8_t* data, size_t size, const WideString& prefix);
  ~TUnpackedZip() override;
  TUnpackedZip(const TUnpackedZip&) = delete;
  TUnpackedZip& operator=(const TUnpackedZip&) = delete;

  // Extracts the entry to destination, or to the key taken as a path when destination is empty
  // (only once). The file appears complete or not at all. False when no entry has the key, or
  // when the entry is damaged, too large, or cannot be written.
  bool ExtractFile(const WideString& key, const WideString& destination);
  // Extracts the entries of the keys (each to the key taken as a path) with one sync for all of
  // them. False, with none of them in place, when one is missing, damaged or cannot be written.
  bool ExtractFiles(const std::vector<WideString>& keys);
  // Inflates the entry into memory; false when it is missing or damaged.
  bool ReadEntry(const WideString& key, std::string& data);

  const TZipEntry* FindEntry(const WideString& key) const;
  int EntryIndexOf(int listIndex) const { return static_cast<int>(GetObject(listIndex)); }

 private:
  void ReadDirectory(const uint8_t* base, size_t size, const WideString& prefix);
  // The entry's bytes into out; false when it is damaged or passes a bound.
  bool Inflate(TZipEntry& entry, std::string& out);

  std::unique_ptr<TSysFileView> view_;
  std::vector<TZipEntry> entries_;
  uint64_t inflated_ = 0;
};

// Whether an entry name, with "/" separators, stays inside the folder it is extracted to: not
// absolute, no drive letter, no ".." component, no NUL.
bool IsSafeEntryName(const WideString& name);
