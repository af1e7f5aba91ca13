// A small writer of compound files (version 3, 512-byte sectors) for tests and fuzz seeds: the
// streams sit in the root storage; those under 4096 bytes go into the mini stream. One sector of
// the allocation table, so files stay below 64 KB. The layout is returned so that tests can damage
// chosen parts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/Types.h"

struct TCompoundLayout {
  std::string Bytes;
  uint32_t FatSector = 0, DirStart = 0, MiniFatStart = 0xFFFFFFFE, MiniStreamStart = 0xFFFFFFFE;
  std::vector<uint32_t> StreamStarts;  // by stream, in the big or the mini table
  // The file offset of a sector and of a table entry.
  static size_t SectorOffset(uint32_t s) { return (size_t(s) + 1) * 512; }
  size_t FatEntryOffset(uint32_t s) const { return SectorOffset(FatSector) + 4 * s; }
  size_t DirEntryOffset(uint32_t entry) const { return SectorOffset(DirStart + entry / 4) + 128 * (entry % 4); }
};

inline TCompoundLayout WriteCompoundFile(const std::vector<std::pair<WideString, std::string>>& streams) {
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD;
  TCompoundLayout out;
  std::vector<std::string> sectors;  // sector contents, 512 bytes each
  std::vector<uint32_t> fat;
  auto addChain = [&](const std::string& data, size_t unit, std::vector<std::string>& into,
                      std::vector<uint32_t>& table) -> uint32_t {
    if (data.empty()) return kEnd;
    uint32_t first = uint32_t(into.size());
    for (size_t at = 0; at < data.size(); at += unit) {
      std::string s = data.substr(at, unit);
      s.resize(unit, '\0');
      into.push_back(s);
      table.push_back(at + unit < data.size() ? uint32_t(into.size()) : kEnd);
    }
    return first;
  };
  sectors.push_back(std::string(512, '\0'));  // the allocation table itself
  fat.push_back(kFat);

  std::vector<std::string> miniSectors;
  std::vector<uint32_t> miniFat;
  for (const auto& [name, data] : streams) {
    if (data.size() < 4096) out.StreamStarts.push_back(addChain(data, 64, miniSectors, miniFat));
    else out.StreamStarts.push_back(addChain(data, 512, sectors, fat));
  }
  std::string miniStream;
  for (const std::string& s : miniSectors) miniStream += s;
  out.MiniStreamStart = addChain(miniStream, 512, sectors, fat);
  std::string miniFatBytes;
  for (uint32_t v : miniFat) {
    char b[4];
    PutLE32(b, v);
    miniFatBytes.append(b, 4);
  }
  while (miniFatBytes.size() % 512) miniFatBytes.append("\xFF\xFF\xFF\xFF", 4);
  out.MiniFatStart = addChain(miniFatBytes, 512, sectors, fat);

  std::string dir;
  auto entry = [&](const WideString& name, uint8_t type, uint32_t right, uint32_t child, uint32_t start,
                   uint64_t size) {
    std::string e(128, '\0');
    for (size_t i = 0; i < name.size() && i < 31; ++i) PutLE16(&e[2 * i], name[i]);
    PutLE16(&e[0x40], uint16_t((std::min<size_t>(name.size(), 31) + 1) * 2));
    e[0x42] = char(type);
    e[0x43] = 1;  // black
    PutLE32(&e[0x44], 0xFFFFFFFF);
    PutLE32(&e[0x48], right);
    PutLE32(&e[0x4C], child);
    PutLE32(&e[0x74], start);
    PutLE64(&e[0x78], size);
    dir += e;
  };
  entry(u"Root Entry", 5, 0xFFFFFFFF, streams.empty() ? 0xFFFFFFFF : 1, out.MiniStreamStart, miniStream.size());
  for (size_t i = 0; i < streams.size(); ++i)
    entry(streams[i].first, 2, i + 1 < streams.size() ? uint32_t(i + 2) : 0xFFFFFFFF, 0xFFFFFFFF,
          out.StreamStarts[i], streams[i].second.size());
  while (dir.size() % 512) dir += std::string(128, '\0');
  out.DirStart = addChain(dir, 512, sectors, fat);

  if (fat.size() > 128) return out;  // too big for one table sector: Bytes stays empty
  for (size_t i = 0; i < 128; ++i) PutLE32(&sectors[0][4 * i], i < fat.size() ? fat[i] : kFree);

  std::string header(512, '\0');
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  memcpy(&header[0], sig, 8);
  PutLE16(&header[0x18], 0x3E);
  PutLE16(&header[0x1A], 3);
  PutLE16(&header[0x1C], 0xFFFE);
  PutLE16(&header[0x1E], 9);
  PutLE16(&header[0x20], 6);
  PutLE32(&header[0x2C], 1);
  PutLE32(&header[0x30], out.DirStart);
  PutLE32(&header[0x38], 4096);
  PutLE32(&header[0x3C], out.MiniFatStart);
  PutLE32(&header[0x40], miniFat.empty() ? 0 : uint32_t((miniFat.size() * 4 + 511) / 512));
  PutLE32(&header[0x44], kEnd);
  PutLE32(&header[0x48], 0);
  for (int i = 0; i < 109; ++i) PutLE32(&header[0x4C + 4 * i], i == 0 ? 0 : kFree);
  out.Bytes = header;
  for (const std::string& s : sectors) out.Bytes += s;
  return out;
}
