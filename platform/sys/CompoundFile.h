// A read-only reader of compound files (structured storage): the header, the sector allocation
// tables (the master table included), the directory and the streams, found by name. The file is
// outside data: every sector number and offset is checked against the file before it is read, a
// chain that loops or runs off the table ends the read, and a damaged file gives false, never a
// crash. Paths are UTF-8 file-system paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

// Whether the file starts with the compound-file signature (D0 CF 11 E0 A1 B1 1A E1) and has
// at least a whole header.
bool SysIsCompoundFile(const std::string& path);

// One entry of the directory.
struct TCompoundEntry {
  WideString Name;
  uint8_t Type = 0;  // 1 storage, 2 stream, 5 the root storage
  uint32_t Left = 0xFFFFFFFF, Right = 0xFFFFFFFF, Child = 0xFFFFFFFF;
  uint32_t Start = 0;
  uint64_t Size = 0;
};

class TCompoundFile {
 public:
  TCompoundFile() = default;
  ~TCompoundFile();
  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  // Opens the file on a read-only descriptor of its own (no lock is taken, so it also opens a file
  // that another descriptor of this process holds) and reads its header, allocation tables and
  // directory. False when it is not a regular file, not a compound file, or damaged.
  bool Open(const std::string& path);
  // The same over a copy of a block of memory (memory loads, fuzzing).
  bool OpenMemory(const void* data, size_t size);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_; }

  const std::vector<TCompoundEntry>& Entries() const { return entries_; }
  // The index of the entry with this name among the children of the storage (0 is the root),
  // compared without regard to ASCII case as the format wants; -1 when there is none.
  int FindChild(int storage, WideStringView name) const;
  // A stream directly in the root storage: its entry index, or -1.
  int FindStream(WideStringView name) const;

  // Up to maxBytes bytes of the stream from its start (all of it by default). False when the
  // entry is no stream or its chain is damaged (loops, ends early, points outside the file).
  bool ReadStream(int entry, std::string& out, uint64_t maxBytes = UINT64_MAX) const;
  bool ReadStream(WideStringView name, std::string& out, uint64_t maxBytes = UINT64_MAX) const;
  // The size of a stream entry (0 for any other entry).
  uint64_t StreamSize(int entry) const;
  // count bytes of a stream from offset, through the stream's sector list (built on the first read
  // and kept). False when the range is not wholly inside the stream or the chain is damaged.
  bool ReadStreamRange(int entry, uint64_t offset, void* out, size_t count) const;

 private:
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const;
  bool ReadSector(uint32_t sector, uint8_t* buffer) const;
  // The sectors of a chain in the big table (or the mini table); false on a loop or a bad link.
  // Stops after limit sectors.
  bool Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
             std::vector<uint32_t>& out) const;
  bool LoadTables(const uint8_t* header);
  bool LoadDirectory(uint32_t start);

  bool OpenHeader();
  // The sector list of a stream: false when its chain is damaged or too short for its size.
  const std::vector<uint32_t>* StreamSectors(int entry) const;

  int fd_ = -1;
  bool memory_ = false;
  std::string block_;  // the file of a memory open
  mutable std::map<int, std::vector<uint32_t>> sectorLists_;
  uint64_t fileSize_ = 0;
  uint32_t sectorSize_ = 512, miniSectorSize_ = 64, miniCutoff_ = 4096;
  std::vector<uint32_t> fat_, miniFat_;
  std::vector<uint32_t> miniStreamSectors_;
  std::vector<TCompoundEntry> entries_;
};

// A property set of a property-set stream (the summary information streams): the section of a
// format id, its code page and its properties by id. Only 16- and 32-bit integers and 8-bit
// strings are kept.
struct TPropertyValue {
  uint16_t Type = 0;  // 2 VT_I2, 3 VT_I4, 30 VT_LPSTR
  int32_t Int = 0;
  std::string Text;   // VT_LPSTR bytes (UTF-16LE in a set of code page 1200), without the terminating zero
};
struct TPropertySet {
  int32_t CodePage = 0;  // property 1; 0 when missing
  std::map<uint32_t, TPropertyValue> Values;
};
// The format ids of the summary information and the document summary information sets.
extern const uint8_t kSummaryInformationId[16];
extern const uint8_t kDocSummaryInformationId[16];
// Reads the section with the format id from the stream bytes; every offset and count is checked
// against the stream. False when there is no such section or it is damaged.
bool ReadPropertySet(const std::string& stream, const uint8_t formatId[16], TPropertySet& out);
