/*
 * Builds a whole compound file as one string. AddStream collects named streams, and Serialize lays
 * them out in two passes: it first counts the sectors of each part, then fills an image of the
 * final size. The sectors follow in a fixed order: large streams, mini stream, mini allocation
 * table, directory, allocation table, master-table sectors. The header takes the first 512 bytes,
 * so sector k begins at (k + 1) * 512, which is the "+ 1" in the offsets. BuildPropertySetStream
 * is independent of the class and returns bytes that can be handed to AddStream.
 */
#include "platform/sys/CompoundFileWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/rtl/Bytes.h"

namespace {

constexpr uint32_t kSector = 512, kMiniSector = 64, kMiniCutoff = 4096;
// Markers in the allocation tables in place of a next-sector number: unused, last of a chain, a
// sector of the allocation table itself, and a sector of the master table.
constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

void Put16(std::string& s, size_t at, uint32_t v) { PutLE16(&s[at], static_cast<uint16_t>(v)); }
void Put32(std::string& s, size_t at, uint32_t v) { PutLE32(&s[at], v); }
void Add16(std::string& s, uint32_t v) {
  s.append(2, '\0');
  Put16(s, s.size() - 2, v);
}
void Add32(std::string& s, uint32_t v) {
  s.append(4, '\0');
  Put32(s, s.size() - 4, v);
}

// Rounds up: 513 bytes in sectors of 512 give (513 + 511) / 512 = 2, and 0 bytes give 0.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// The directory's order: shorter names first, then by the upper-cased units.
bool NameLess(const WideString& a, const WideString& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    // The letters a to z are folded here; other units compare by their value as they stand.
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return x < y;
  }
  return false;
}

bool NameEqual(const WideString& a, const WideString& b) { return !NameLess(a, b) && !NameLess(b, a); }

}  // namespace

void TCompoundFileWriter::AddStream(const WideString& name, std::string bytes) {
  for (TStream& s : streams_)
    if (NameEqual(s.Name, name)) {
      // A replaced stream keeps its place in the list and the spelling it was first added with.
      s.Bytes = std::move(bytes);
      return;
    }
  // The name field of a directory entry has 64 bytes including the terminating zero, which leaves
  // 31 units.
  streams_.push_back({name.substr(0, 31), std::move(bytes)});
}

bool TCompoundFileWriter::HasStream(const WideString& name) const {
  return std::any_of(streams_.begin(), streams_.end(), [&](const TStream& s) { return NameEqual(s.Name, name); });
}

std::string TCompoundFileWriter::Serialize() const {
  // Directory entries 1..n in name order, so that a balanced tree is the middle of each span.
  std::vector<const TStream*> sorted;
  // The pointers refer into streams_, which must not change until the image is done.
  for (const TStream& s : streams_) sorted.push_back(&s);
  std::sort(sorted.begin(), sorted.end(), [](const TStream* a, const TStream* b) { return NameLess(a->Name, b->Name); });
  const uint32_t n = static_cast<uint32_t>(sorted.size());

  // Sizes of the parts.
  uint32_t bigSectors = 0, miniSectors = 0;
  for (const TStream* s : sorted) {
    if (s->Bytes.size() >= kMiniCutoff)
      bigSectors += CeilDiv(s->Bytes.size(), kSector);
    else
      miniSectors += CeilDiv(s->Bytes.size(), kMiniSector);
  }
  // Eight mini sectors fit in a sector: 9 of them are 576 bytes and take 2 sectors. Their table
  // needs 4 bytes for each, so one sector of it covers 128.
  const uint32_t miniStreamSectors = CeilDiv(uint64_t(miniSectors) * kMiniSector, kSector);
  const uint32_t miniFatSectors = CeilDiv(uint64_t(miniSectors) * 4, kSector);
  // The root entry adds one to n, and four entries of 128 bytes fill a sector.
  const uint32_t dirSectors = CeilDiv(uint64_t(n + 1) * 128, kSector);
  const uint32_t base = bigSectors + miniStreamSectors + miniFatSectors + dirSectors;
  uint32_t fatSectors = 1, difatSectors = 0;
  // The allocation table must also cover its own sectors and those of the master table, so its
  // size is found by trial. With base 128, one table sector gives a total of 129, more than its
  // 128 entries; two give 130, which 256 entries cover.
  for (;;) {
    difatSectors = fatSectors > 109 ? CeilDiv(fatSectors - 109, 127) : 0;
    const uint32_t total = base + fatSectors + difatSectors;
    if (uint64_t(fatSectors) * 128 >= total) break;
    ++fatSectors;
  }
  const uint32_t total = base + fatSectors + difatSectors;
  std::vector<uint32_t> fat(size_t(fatSectors) * 128, kFree);
  std::vector<uint32_t> miniFat(size_t(miniFatSectors) * 128, kFree);
  // Links count consecutive sectors: start 5 and count 3 write 6, 7 and the end mark at 5, 6 and
  // 7. A count of 0 writes nothing.
  auto chain = [](std::vector<uint32_t>& table, uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) table[start + i] = i + 1 < count ? start + i + 1 : kEnd;
  };

  // One sector more than total, for the header. The zero fill also pads the last sector of a
  // stream, since only its own bytes are copied in.
  std::string file(size_t(total + 1) * kSector, '\0');
  std::vector<uint32_t> starts(n, kEnd);
  uint32_t next = 0, nextMini = 0;
  const uint32_t miniStreamStart = bigSectors;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string& b = sorted[i]->Bytes;
    // An empty stream takes no sector; its start stays the end mark and its size 0.
    if (b.empty()) continue;
    if (b.size() >= kMiniCutoff) {
      const uint32_t count = CeilDiv(b.size(), kSector);
      starts[i] = next;
      chain(fat, next, count);
      memcpy(&file[size_t(next + 1) * kSector], b.data(), b.size());
      next += count;
    } else {
      const uint32_t count = CeilDiv(b.size(), kMiniSector);
      starts[i] = nextMini;
      chain(miniFat, nextMini, count);
      // nextMini counts from the start of the mini stream, not of the file: mini sector 3 lies 192
      // bytes into it.
      memcpy(&file[size_t(miniStreamStart + 1) * kSector + size_t(nextMini) * kMiniSector], b.data(), b.size());
      nextMini += count;
    }
  }
  // To the main table the mini stream is one ordinary chain, whose start the root entry records.
  chain(fat, miniStreamStart, miniStreamSectors);
  const uint32_t miniFatStart = miniStreamStart + miniStreamSectors;
  chain(fat, miniFatStart, miniFatSectors);
  for (uint32_t i = 0; i < miniFatSectors; ++i)
    for (uint32_t k = 0; k < 128; ++k) Put32(file, size_t(miniFatStart + i + 1) * kSector + 4 * k, miniFat[size_t(i) * 128 + k]);
  const uint32_t dirStart = miniFatStart + miniFatSectors;
  chain(fat, dirStart, dirSectors);
  const uint32_t fatStart = dirStart + dirSectors;
  // Table sectors are marked by kind rather than chained; they are found through the master table.
  for (uint32_t i = 0; i < fatSectors; ++i) fat[fatStart + i] = kFatSect;
  const uint32_t difatStart = fatStart + fatSectors;
  for (uint32_t i = 0; i < difatSectors; ++i) fat[difatStart + i] = kDifSect;

  // The directory: a balanced tree from the sorted span (every level but the last full).
  std::vector<uint32_t> left(n + 1, kNoStream), right(n + 1, kNoStream);
  std::vector<int> depth(n + 1, 0);
  int maxDepth = 0;
  // Returns the entry number of the middle of [lo, hi), one above its sorted index because entry 0
  // is the root storage. For n = 4 the top is entry 3, its children are 2 and 4, and entry 1 hangs
  // left of 2 at depth 2.
  std::function<uint32_t(uint32_t, uint32_t, int)> build = [&](uint32_t lo, uint32_t hi, int d) -> uint32_t {
    if (lo >= hi) return kNoStream;
    const uint32_t mid = lo + (hi - lo) / 2;
    depth[mid + 1] = d;
    maxDepth = std::max(maxDepth, d);
    left[mid + 1] = build(lo, mid, d + 1);
    right[mid + 1] = build(mid + 1, hi, d + 1);
    return mid + 1;
  };
  const uint32_t rootChild = build(0, n, 0);
  const size_t dirAt = size_t(dirStart + 1) * kSector;
  auto entry = [&](uint32_t index, const WideString& name, uint8_t type, uint8_t colour, uint32_t l, uint32_t r,
                   uint32_t child, uint32_t start, uint32_t size) {
    const size_t at = dirAt + size_t(index) * 128;
    for (size_t k = 0; k < name.size() && k < 31; ++k) Put16(file, at + 2 * k, name[k]);
    // The length is in bytes and counts the terminating zero: "Root Entry" has 10 units and gives
    // 22.
    Put16(file, at + 64, static_cast<uint32_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
    file[at + 66] = static_cast<char>(type);
    file[at + 67] = static_cast<char>(colour);
    Put32(file, at + 68, l);
    Put32(file, at + 72, r);
    Put32(file, at + 76, child);
    Put32(file, at + 116, start);
    Put32(file, at + 120, size);
  };
  // The root entry's start and size describe the mini stream, and its child is the top of the
  // stream tree. The size is that of whole mini sectors, padding included.
  entry(0, u"Root Entry", 5, 1, kNoStream, kNoStream, rootChild, miniSectors ? miniStreamStart : kEnd,
        miniSectors * kMiniSector);
  for (uint32_t i = 0; i < n; ++i) {
    // The deepest level red: every path then passes the same number of black nodes.
    const bool red = depth[i + 1] == maxDepth && maxDepth > 0;
    entry(i + 1, sorted[i]->Name, 2, red ? 0 : 1, left[i + 1], right[i + 1], kNoStream, starts[i],
          static_cast<uint32_t>(sorted[i]->Bytes.size()));
  }
  // Fills up the last directory sector. The links must be set, as a zero left there would mean
  // entry 0, the root.
  for (uint32_t i = n + 1; i < dirSectors * 4; ++i) {
    const size_t at = dirAt + size_t(i) * 128;
    Put32(file, at + 68, kNoStream);
    Put32(file, at + 72, kNoStream);
    Put32(file, at + 76, kNoStream);
  }

  // Written out last of the tables because the chains and marks above must all be in place.
  for (uint32_t i = 0; i < fatSectors; ++i)
    for (uint32_t k = 0; k < 128; ++k) Put32(file, size_t(fatStart + i + 1) * kSector + 4 * k, fat[size_t(i) * 128 + k]);
  // The master table: 109 entries in the header, 127 in each further sector and its link.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    const size_t at = size_t(difatStart + d + 1) * kSector;
    for (uint32_t k = 0; k < 127; ++k) {
      // The header lists table sectors 0 to 108, so the first master sector begins at 109 and the
      // second at 236.
      const uint32_t f = 109 + d * 127 + k;
      Put32(file, at + 4 * k, f < fatSectors ? fatStart + f : kFree);
    }
    Put32(file, at + 508, d + 1 < difatSectors ? difatStart + d + 1 : kEnd);
  }

  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  memcpy(&file[0], kSignature, 8);
  Put16(file, 0x18, 0x003E);
  Put16(file, 0x1A, 0x0003);
  Put16(file, 0x1C, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 for 512 and 6 for 64.
  Put16(file, 0x1E, 9);
  Put16(file, 0x20, 6);
  Put32(file, 0x2C, fatSectors);
  Put32(file, 0x30, dirStart);
  Put32(file, 0x38, kMiniCutoff);
  Put32(file, 0x3C, miniFatSectors ? miniFatStart : kEnd);
  Put32(file, 0x40, miniFatSectors);
  Put32(file, 0x44, difatSectors ? difatStart : kEnd);
  Put32(file, 0x48, difatSectors);
  for (uint32_t k = 0; k < 109; ++k) Put32(file, 0x4C + 4 * k, k < fatSectors ? fatStart + k : kFree);
  return file;
}

std::string BuildPropertySetStream(const uint8_t formatId[16], const std::vector<TPropertyToWrite>& props) {
  std::string section;
  // Room for the section's size, filled in once the values are appended.
  Add32(section, 0);
  Add32(section, static_cast<uint32_t>(props.size()));
  const size_t table = section.size();
  section.append(props.size() * 8, '\0');
  // In a set of code page 1200 a text is UTF-16 and ends with a 16-bit zero.
  bool unicode = false;
  // Looked up before any value is written, so the code page property may stand anywhere in the
  // list.
  for (const TPropertyToWrite& p : props) unicode = unicode || (p.Id == 1 && p.Type == 2 && p.Int == 1200);
  const size_t zero = unicode ? 2 : 1;
  for (size_t i = 0; i < props.size(); ++i) {
    const TPropertyToWrite& p = props[i];
    Put32(section, table + 8 * i, p.Id);
    // Offsets count from the start of the section. With two properties the first value lies at 8 +
    // 2 * 8 = 24.
    Put32(section, table + 8 * i + 4, static_cast<uint32_t>(section.size()));
    Add16(section, p.Type);
    Add16(section, 0);
    if (p.Type == 2) {
      Add16(section, static_cast<uint16_t>(p.Int));
      Add16(section, 0);
    } else if (p.Type == 3) {
      Add32(section, static_cast<uint32_t>(p.Int));
    } else {
      // The length counts the terminating zero but not the padding: 4 bytes of UTF-16 text give 6,
      // and two more zero bytes bring the value to a multiple of 4.
      Add32(section, static_cast<uint32_t>(p.Text.size() + zero));
      section += p.Text;
      section.append(zero, '\0');
      while (section.size() % 4) section += '\0';
    }
  }
  Put32(section, 0, static_cast<uint32_t>(section.size()));

  std::string out;
  Add16(out, 0xFFFE);
  Add16(out, 0);
  Add32(out, 0x00020006);  // written on a 32-bit Windows 6 system, as readers expect
  out.append(reinterpret_cast<const char*>(formatId), 16);
  Add32(out, 1);
  out.append(reinterpret_cast<const char*>(formatId), 16);
  // The section's offset in the stream: 2 + 2 + 4 + 16 + 4 + 16 + 4 = 48 bytes precede it.
  Add32(out, 48);
  return out + section;
}
