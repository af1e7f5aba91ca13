/*
 * Reads compound files from a descriptor or a memory copy. Opening goes in a fixed order: the
 * header gives the sector sizes, the allocation tables are loaded with them, and the directory is
 * then found by following a chain in those tables. A failure at any of these steps closes the
 * object, so it is either fully loaded or empty. Stream reads turn a stream's chain into file
 * offsets, with one more mapping for small streams, which are packed into the root entry's chain.
 * ReadPropertySet works apart from the class, on the bytes of a stream already read.
 */
#include "platform/sys/CompoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
// Divides both sector sizes evenly, 4 entries in 512 bytes and 32 in 4096, so an entry does not
// straddle two sectors.
constexpr size_t kEntrySize = 128;

bool SameName(WideStringView a, WideStringView b) { return a.size() == b.size() && AsciiUpperW(a) == AsciiUpperW(b); }

}  // namespace

bool SysIsCompoundFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; fstat then turns such files away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  uint8_t head[8];
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(kHeaderSize) &&
            pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && memcmp(head, kSignature, 8) == 0;
  close(fd);
  return ok;
}

TCompoundFile::~TCompoundFile() { Close(); }

// Returns the object to its unopened state and may be called repeatedly. The sector lists must go
// with the file: they are keyed by entry index, and the next file would otherwise be read through
// the old one's sectors.
void TCompoundFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  memory_ = false;
  block_.clear();
  sectorLists_.clear();
  fileSize_ = 0;
  fat_.clear();
  miniFat_.clear();
  miniStreamSectors_.clear();
  entries_.clear();
}

bool TCompoundFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  // Compares by subtraction because offset + count could wrap around; the first test keeps the
  // difference from going below zero.
  if (offset > fileSize_ || count > fileSize_ - offset) return false;
  if (memory_) {
    if (count) memcpy(buffer, block_.data() + offset, count);
    return true;
  }
  auto* p = static_cast<uint8_t*>(buffer);
  // pread may deliver less than asked, so the loop goes on from where it stopped. A return of 0
  // means the file has shrunk since it was opened, and the read fails.
  while (count > 0) {
    ssize_t n = pread(fd_, p, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += uint64_t(n);
    count -= size_t(n);
  }
  return true;
}

bool TCompoundFile::ReadSector(uint32_t sector, uint8_t* buffer) const {
  if (sector > kMaxRegularSector) return false;
  // The header takes up the place of one sector, so sector n starts at (n + 1) * sectorSize_:
  // sector 3 of 512 bytes is at 2048. The cast keeps the product in 64 bits.
  return ReadAt((uint64_t(sector) + 1) * sectorSize_, buffer, sectorSize_);
}

// Follows the links from start: with the table {1, 2, end} and start 0 the result is {0, 1, 2}, or
// {0, 1} for a limit of 2. A chain that ends before the limit still gives true, so a caller that
// needs a certain length must check the size of out.
bool TCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
                          std::vector<uint32_t>& out) const {
  out.clear();
  std::vector<bool> seen(table.size(), false);
  for (uint32_t s = start; s != kEndOfChain && out.size() < limit;) {
    if (s >= table.size() || seen[s]) return false;  // off the table, or a loop
    seen[s] = true;
    out.push_back(s);
    s = table[s];
  }
  return true;
}

bool TCompoundFile::Open(const std::string& path) {
  Close();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(kHeaderSize)) {
    close(fd);
    return false;
  }
  // From here on Close owns the descriptor; the failures above close it themselves.
  fd_ = fd;
  fileSize_ = uint64_t(st.st_size);
  return OpenHeader();
}

bool TCompoundFile::OpenMemory(const void* data, size_t size) {
  Close();
  if (!data || size < kHeaderSize) return false;
  // Copied, so the caller may free its block as soon as this returns.
  block_.assign(static_cast<const char*>(data), size);
  memory_ = true;
  fileSize_ = size;
  return OpenHeader();
}

bool TCompoundFile::OpenHeader() {
  uint8_t header[kHeaderSize];
  if (!ReadAt(0, header, sizeof header) || memcmp(header, kSignature, 8) != 0 || GetLE16(header + 0x1C) != 0xFFFE) {
    Close();
    return false;
  }
  uint16_t major = GetLE16(header + 0x1A), shift = GetLE16(header + 0x1E), miniShift = GetLE16(header + 0x20);
  // Accepts 512-byte sectors with version 3 and 4096-byte sectors with version 4, both with
  // 64-byte mini sectors. Later code relies on the sector size being a multiple of 64 and of the
  // entry size.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || miniShift != 6) {
    Close();
    return false;
  }
  sectorSize_ = 1u << shift;
  miniSectorSize_ = 1u << miniShift;
  miniCutoff_ = GetLE32(header + 0x38);
  // The tables come first: LoadDirectory follows its chain through fat_.
  if (!LoadTables(header) || !LoadDirectory(GetLE32(header + 0x30))) {
    Close();
    return false;
  }
  return true;
}

bool TCompoundFile::LoadTables(const uint8_t* header) {
  const uint64_t sectorsInFile = fileSize_ / sectorSize_;  // an upper bound for every count below
  const uint32_t perSector = sectorSize_ / 4;
  uint32_t fatSectors = GetLE32(header + 0x2C);
  // The count comes from the file; bounding it here also keeps the reservation for fat_ below
  // within the size of the file.
  if (fatSectors > sectorsInFile) return false;

  // The sector numbers of the allocation table: 109 in the header, the rest in the master chain,
  // whose sectors each end with the number of the next one.
  std::vector<uint32_t> fatSectorList;
  // The 109 numbers of 4 bytes from 0x4C fill the header exactly to its end at 512.
  for (int i = 0; i < 109 && fatSectorList.size() < fatSectors; ++i)
    fatSectorList.push_back(GetLE32(header + 0x4C + 4 * i));
  uint32_t masterSector = GetLE32(header + 0x44), masterCount = GetLE32(header + 0x48);
  if (masterCount > sectorsInFile) return false;
  std::vector<uint8_t> buffer(sectorSize_);
  std::vector<bool> seenMaster;
  for (uint32_t i = 0; i < masterCount && fatSectorList.size() < fatSectors; ++i) {
    // Checked before seenMaster is resized, so a wild sector number can't ask for a huge bitmap.
    if (masterSector > kMaxRegularSector || masterSector >= sectorsInFile) return false;
    if (seenMaster.size() <= masterSector) seenMaster.resize(masterSector + 1, false);
    if (seenMaster[masterSector]) return false;
    seenMaster[masterSector] = true;
    if (!ReadSector(masterSector, buffer.data())) return false;
    // Leaves out the last slot, which is the link: a 512-byte sector holds 127 numbers and the
    // link.
    for (uint32_t k = 0; k + 1 < perSector && fatSectorList.size() < fatSectors; ++k)
      fatSectorList.push_back(GetLE32(buffer.data() + 4 * k));
    masterSector = GetLE32(buffer.data() + 4 * (perSector - 1));
  }
  // The master chain ended before it named as many sectors as the header claims.
  if (fatSectorList.size() < fatSectors) return false;

  fat_.clear();
  fat_.reserve(size_t(fatSectors) * perSector);
  for (uint32_t s : fatSectorList) {
    if (!ReadSector(s, buffer.data())) return false;
    for (uint32_t k = 0; k < perSector; ++k) fat_.push_back(GetLE32(buffer.data() + 4 * k));
  }
  // Entries past the file's end can only lead outside it: cut the table there.
  if (fat_.size() > sectorsInFile) fat_.resize(size_t(sectorsInFile));

  uint32_t miniStart = GetLE32(header + 0x3C), miniCount = GetLE32(header + 0x40);
  miniFat_.clear();
  // Without a mini table miniFat_ stays empty, and reading a non-empty small stream then fails in
  // Chain.
  if (miniCount > 0 && miniStart != kEndOfChain) {
    std::vector<uint32_t> chain;
    if (!Chain(fat_, miniStart, miniCount, chain)) return false;
    for (uint32_t s : chain) {
      if (!ReadSector(s, buffer.data())) return false;
      for (uint32_t k = 0; k < perSector; ++k) miniFat_.push_back(GetLE32(buffer.data() + 4 * k));
    }
  }
  return true;
}

bool TCompoundFile::LoadDirectory(uint32_t start) {
  std::vector<uint32_t> chain;
  // The directory's length comes from its chain alone. The table size serves as the limit because
  // a chain without a loop can't be longer.
  if (!Chain(fat_, start, fat_.size(), chain) || chain.empty()) return false;
  std::vector<uint8_t> buffer(sectorSize_);
  entries_.clear();
  for (uint32_t s : chain) {
    if (!ReadSector(s, buffer.data())) return false;
    for (uint32_t off = 0; off + kEntrySize <= sectorSize_; off += kEntrySize) {
      const uint8_t* e = buffer.data() + off;
      TCompoundEntry entry;
      uint16_t nameBytes = GetLE16(e + 0x40);
      // The stored length is in bytes and counts the terminating zero: 10 bytes give 10 / 2 - 1 =
      // 4 characters. A length out of range gives an empty name.
      size_t chars = nameBytes >= 2 && nameBytes <= 64 ? nameBytes / 2 - 1 : 0;
      for (size_t i = 0; i < chars; ++i) entry.Name.push_back(char16_t(GetLE16(e + 2 * i)));
      entry.Type = e[0x42];
      entry.Left = GetLE32(e + 0x44);
      entry.Right = GetLE32(e + 0x48);
      entry.Child = GetLE32(e + 0x4C);
      entry.Start = GetLE32(e + 0x74);
      entry.Size = GetLE64(e + 0x78);
      if (sectorSize_ == 512) entry.Size &= 0xFFFFFFFF;  // version 3 files may leave junk in the high half
      // Unused entries are kept too, since Left, Right and Child are positions in this list.
      entries_.push_back(std::move(entry));
    }
  }
  // FindStream and the mini stream below both take entry 0 to be the root.
  if (entries_.empty() || entries_[0].Type != 5) return false;
  // The mini stream lives in the root entry's chain.
  const TCompoundEntry& root = entries_[0];
  miniStreamSectors_.clear();
  if (root.Size > 0) {
    // Rounds up to whole sectors: 1000 bytes in sectors of 512 need 2. A shorter chain counts as
    // damage.
    uint64_t need = (root.Size + sectorSize_ - 1) / sectorSize_;
    if (!Chain(fat_, root.Start, need, miniStreamSectors_) || miniStreamSectors_.size() < need) return false;
  }
  return true;
}

int TCompoundFile::FindChild(int storage, WideStringView name) const {
  if (storage < 0 || size_t(storage) >= entries_.size()) return -1;
  // The children form a binary tree over the left and right links; walk all of it (the order the
  // format asks for is not to be trusted in a damaged file), each entry once.
  std::vector<bool> seen(entries_.size(), false);
  // A stack of its own instead of recursion, so a long one-sided tree can't exhaust the call
  // stack.
  std::vector<uint32_t> pending{entries_[size_t(storage)].Child};
  while (!pending.empty()) {
    uint32_t i = pending.back();
    pending.pop_back();
    if (i == kNoEntry || i >= entries_.size() || seen[i]) continue;
    seen[i] = true;
    const TCompoundEntry& e = entries_[i];
    // An unused entry (type 0) is not matched, but its links are still followed.
    if (e.Type != 0 && SameName(e.Name, name)) return int(i);
    pending.push_back(e.Left);
    pending.push_back(e.Right);
  }
  return -1;
}

int TCompoundFile::FindStream(WideStringView name) const {
  int i = FindChild(0, name);
  return i >= 0 && entries_[size_t(i)].Type == 2 ? i : -1;
}

// Walks no more of the chain than maxBytes calls for. After a false result out may hold partly
// filled data and must not be used.
bool TCompoundFile::ReadStream(int index, std::string& out, uint64_t maxBytes) const {
  out.clear();
  if (!IsOpen() || index < 0 || size_t(index) >= entries_.size()) return false;
  const TCompoundEntry& e = entries_[size_t(index)];
  if (e.Type != 2) return false;
  uint64_t want = std::min(e.Size, maxBytes);
  // Checked before the resize, so a false size in the directory can't cause an allocation larger
  // than the file.
  if (want > fileSize_) return false;  // no stream holds more than the file
  if (want == 0) return true;
  // Decided by the full size, not by want: with a cutoff of 4096, the first 100 bytes of a
  // 5000-byte stream still come from regular sectors.
  const bool mini = e.Size < miniCutoff_;
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  std::vector<uint32_t> chain;
  uint64_t units = (want + unit - 1) / unit;
  if (!Chain(mini ? miniFat_ : fat_, e.Start, units, chain) || chain.size() < units) return false;
  out.resize(size_t(want));
  uint64_t done = 0;
  for (uint32_t s : chain) {
    // The last sector is seldom full: 5000 bytes in sectors of 512 take 10, with 392 bytes from
    // the last.
    size_t count = size_t(std::min<uint64_t>(unit, want - done));
    uint64_t offset;
    if (mini) {
      // A mini sector lies inside a sector of the mini stream.
      uint64_t at = uint64_t(s) * miniSectorSize_;
      uint64_t big = at / sectorSize_;
      if (big >= miniStreamSectors_.size()) return false;
      // Mini sector 10 starts at byte 640 of the mini stream. With 512-byte sectors that is byte
      // 128 of the second sector in miniStreamSectors_.
      offset = (uint64_t(miniStreamSectors_[size_t(big)]) + 1) * sectorSize_ + at % sectorSize_;
    } else {
      offset = (uint64_t(s) + 1) * sectorSize_;
    }
    if (!ReadAt(offset, out.data() + done, count)) return false;
    done += count;
  }
  return true;
}

bool TCompoundFile::ReadStream(WideStringView name, std::string& out, uint64_t maxBytes) const {
  // A missing name arrives as index -1, which the other overload rejects after emptying out.
  return ReadStream(FindStream(name), out, maxBytes);
}

uint64_t TCompoundFile::StreamSize(int entry) const {
  // An empty stream gives 0 as well, so the result doesn't tell whether the entry is a stream.
  if (entry < 0 || size_t(entry) >= entries_.size() || entries_[size_t(entry)].Type != 2) return 0;
  return entries_[size_t(entry)].Size;
}

// Expects the index of a stream entry, which ReadStreamRange has checked. The cache changes inside
// const calls, so threads sharing one object need a lock around range reads.
const std::vector<uint32_t>* TCompoundFile::StreamSectors(int entry) const {
  if (auto it = sectorLists_.find(entry); it != sectorLists_.end()) return &it->second;
  const TCompoundEntry& e = entries_[size_t(entry)];
  if (e.Size > fileSize_) return nullptr;  // no stream holds more than the file
  const bool mini = e.Size < miniCutoff_;
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  const uint64_t units = (e.Size + unit - 1) / unit;
  std::vector<uint32_t> chain;
  if (!Chain(mini ? miniFat_ : fat_, e.Start, units, chain) || chain.size() < units) return nullptr;
  // Map nodes don't move, so the pointer stays valid while other lists are added, until Close. A
  // damaged chain is not remembered and is walked again on the next call.
  return &sectorLists_.emplace(entry, std::move(chain)).first->second;
}

bool TCompoundFile::ReadStreamRange(int entry, uint64_t offset, void* out, size_t count) const {
  if (!IsOpen() || entry < 0 || size_t(entry) >= entries_.size() || entries_[size_t(entry)].Type != 2) return false;
  const TCompoundEntry& e = entries_[size_t(entry)];
  if (offset > e.Size || count > e.Size - offset) return false;
  if (count == 0) return true;
  const std::vector<uint32_t>* sectors = StreamSectors(entry);
  if (!sectors) return false;
  // Must be the same choice as in StreamSectors, or the listed numbers would be taken for sectors
  // of the wrong kind.
  const bool mini = e.Size < miniCutoff_;
  const uint32_t unit = mini ? miniSectorSize_ : sectorSize_;
  auto* p = static_cast<uint8_t*>(out);
  while (count > 0) {
    // Offset 1300 with a unit of 512 gives index 2 and 276 within it, so the first piece has at
    // most 236 bytes. Later pieces start at 0 within their sectors.
    const uint64_t index = offset / unit, within = offset % unit;
    if (index >= sectors->size()) return false;
    const uint32_t s = (*sectors)[size_t(index)];
    const size_t n = size_t(std::min<uint64_t>(unit - within, count));
    uint64_t at;
    if (mini) {
      const uint64_t pos = uint64_t(s) * miniSectorSize_ + within;
      const uint64_t big = pos / sectorSize_;
      if (big >= miniStreamSectors_.size()) return false;
      at = (uint64_t(miniStreamSectors_[size_t(big)]) + 1) * sectorSize_ + pos % sectorSize_;
    } else {
      at = (uint64_t(s) + 1) * sectorSize_ + within;
    }
    // A failure here can leave the front of the caller's buffer already written.
    if (!ReadAt(at, p, n)) return false;
    p += n;
    offset += n;
    count -= n;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Property sets

const uint8_t kSummaryInformationId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                           0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// Kept in the order the stream stores, because ReadPropertySet compares the 16 bytes as they are.
// The extern declaration in the header gives the constant external linkage, which a const at
// namespace scope lacks by default.
const uint8_t kDocSummaryInformationId[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                              0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// After 28 header bytes comes a list of 20-byte records, a format id and the section's offset. A
// section starts with its length and property count, then pairs of id and offset, counted from the
// section's start.
bool ReadPropertySet(const std::string& stream, const uint8_t formatId[16], TPropertySet& out) {
  out = TPropertySet();
  const auto* b = reinterpret_cast<const uint8_t*>(stream.data());
  const uint64_t size = stream.size();
  if (size < 28 || GetLE16(b) != 0xFFFE) return false;
  const uint32_t sections = GetLE32(b + 24);
  // The second condition ends the loop at the last record that fits, whatever count the stream
  // claims; with 64-bit i the product can't overflow.
  for (uint64_t i = 0; i < sections && 28 + 20 * (i + 1) <= size; ++i) {
    const uint8_t* entry = b + 28 + 20 * i;
    if (memcmp(entry, formatId, 16) != 0) continue;
    const uint64_t start = GetLE32(entry + 16);
    if (start > size || size - start < 8) return false;
    // A length that runs past the stream is cut to what is there, and the checks below use the cut
    // value.
    const uint64_t length = std::min<uint64_t>(GetLE32(b + start), size - start);
    const uint32_t count = GetLE32(b + start + 4);
    // A pair takes 8 bytes after the 8-byte section head, so a length of 48 allows at most 5
    // properties.
    if (length < 8 || count > (length - 8) / 8) return false;
    const uint8_t* s = b + start;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t id = GetLE32(s + 8 + 8 * k);
      const uint64_t at = GetLE32(s + 12 + 8 * k);
      // A property with a bad offset is passed over and the others are still read.
      if (at > length || length - at < 4) continue;
      const uint16_t type = GetLE16(s + at);
      const uint64_t room = length - at - 4;
      const uint8_t* v = s + at + 4;
      TPropertyValue value;
      value.Type = type;
      if (type == 2 && room >= 2) {
        value.Int = GetLE16s(v);
      } else if (type == 3 && room >= 4) {
        value.Int = GetLE32s(v);
      } else if (type == 30 && room >= 4) {
        const uint64_t n = std::min<uint64_t>(GetLE32(v), room - 4);
        value.Text.assign(reinterpret_cast<const char*>(v + 4), size_t(n));
      } else {
        continue;
      }
      // VT_I2 is signed, so code page 65001 arrives as -535; the mask turns it back into 65001.
      if (id == 1 && type == 2) out.CodePage = value.Int & 0xFFFF;
      // When an id occurs twice, the later value replaces the earlier one.
      out.Values[id] = std::move(value);
    }
    // A text ends at its first zero: a 16-bit one in a set of code page 1200 (UTF-16).
    for (auto& [id, value] : out.Values) {
      if (value.Type != 30) continue;
      std::string& t = value.Text;
      size_t end = t.size();
      if (out.CodePage == 1200) {
        // Steps by whole 16-bit units: in UTF-16LE the letter A is 41 00, and a search for a
        // single zero byte would cut the text after its first byte. This pass waits until all
        // properties are read because the code page may follow the texts.
        for (size_t k = 0; k + 1 < t.size(); k += 2)
          if (t[k] == '\0' && t[k + 1] == '\0') {
            end = k;
            break;
          }
        // Drops the odd byte of a text cut in the middle of a unit.
        end &= ~size_t(1);
      } else {
        // Without a zero, find gives npos, the largest value, and min keeps the full length.
        end = std::min(end, t.find('\0'));
      }
      t.resize(end);
    }
    return true;
  }
  return false;
}
