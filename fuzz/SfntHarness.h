// The font-file reader of font lists and embedding: the bytes as a font file (or collection)
// through the name reader and the style completion, the character map reader over its "cmap"
// table, and a subset of a few of the glyphs it maps. Damaged fonts may be refused, never followed
// outside their bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/FontLists.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Streams.h"

namespace fuzzsfnt {

inline uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t Get32(const uint8_t* p) { return Get16(p) << 16 | Get16(p + 2); }
inline void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The bytes of the table with the tag of the font whose offset table is at dir, cut to the data.
inline std::vector<uint8_t> Table(const uint8_t* data, size_t size, size_t dir, const char* tag) {
  if (dir > size || size - dir < 12) return {};
  const uint32_t n = Get16(data + dir + 4);
  for (uint32_t i = 0; i < n && dir + 12 + 16ull * (i + 1) <= size; ++i) {
    const uint8_t* e = data + dir + 12 + 16 * i;
    if (std::memcmp(e, tag, 4) != 0) continue;
    const uint64_t offset = Get32(e + 8), length = Get32(e + 12);
    if (offset > size) return {};
    return std::vector<uint8_t>(data + offset, data + offset + std::min<uint64_t>(length, size - offset));
  }
  return {};
}

}  // namespace fuzzsfnt

inline void FuzzSfnt(const uint8_t* data, size_t size) {
  TFontLists lists;
  TMemoryFontSource source(data, size);
  ReadFontFile("fuzz.ttf", source, lists);
  CompleteFontStyles(lists);
  FuzzCheck(lists.FamilyNames.size() == lists.FontFiles.size(), "every family entry has its file entry");
  for (const TFamilyName& f : lists.FamilyNames) {
    FuzzCheck(f.File >= 0 && f.File < int32_t(lists.FontFiles.size()), "a family entry names a file entry");
    FuzzCheck(!f.Name.empty(), "family names are not empty");
    const TFontFileEntry& e = lists.FontFiles[f.File].Entry;
    FuzzCheck(e.PostScriptName.size() <= 123 && e.ServedStyle >= 0 && e.ServedStyle < 4, "entries are in range");
  }
  for (size_t i = 0; i < lists.FamilyNames.size(); ++i) {
    if (i > 0 && SameTextW(lists.FamilyNames[i - 1].Name, lists.FamilyNames[i].Name)) continue;
    int32_t served = 0;
    for (size_t j = i; j < lists.FamilyNames.size() && SameTextW(lists.FamilyNames[j].Name, lists.FamilyNames[i].Name);
         ++j)
      served |= 1 << lists.FontFiles[lists.FamilyNames[j].File].Entry.ServedStyle;
    FuzzCheck(served == 15, "every family serves the four styles");
  }

  const size_t dir = size >= 16 && std::memcmp(data, "ttcf", 4) == 0 ? fuzzsfnt::Get32(data + 12) : 0;
  const std::vector<uint8_t> cmap = fuzzsfnt::Table(data, size, dir, "cmap");
  std::vector<uint32_t> chars, glyphs;
  bool found = false;
  ReadFontCmapTable(cmap.data(), cmap.size(), chars, &glyphs, true, &found);
  FuzzCheck(chars.size() == glyphs.size(), "each character has its glyph");
  FuzzCheck(std::adjacent_find(chars.begin(), chars.end(), std::greater_equal<uint32_t>()) == chars.end(),
            "characters ascend");

  std::vector<uint32_t> keep(glyphs.begin(), glyphs.begin() + std::min<size_t>(glyphs.size(), 4));
  std::vector<uint8_t> out;
  FuzzCheck(MakeFontSubsetFrom(data, size, keep, 0, out, size % 2 == 0), "a subset of bytes in memory is made");
  FuzzCheck(!out.empty() || size == 0, "the subset, or the whole bytes, are there");
}

// Seeds: a small font cut from a font CI installs, a collection of two of them, and truncated and
// damaged copies.
inline std::vector<std::string> SfntSeeds() {
  const std::string whole = ReadFileToString("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  std::vector<uint8_t> small;
  const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
  FuzzCheck(MakeFontSubsetFrom(bytes, whole.size(), {36, 37, 68, 69}, 0, small, false), "the seed font is cut");
  std::vector<std::string> seeds;
  const std::string font(small.begin(), small.end());
  seeds.push_back(font);
  // Two copies in a collection: each face's table offsets move by where it starts.
  std::string ttc = std::string("ttcf\0\1\0\0\0\0\0\2", 12) + std::string(8, '\0');
  for (int i = 0; i < 2; ++i) {
    const uint32_t base = uint32_t(ttc.size());
    fuzzsfnt::Put32(reinterpret_cast<uint8_t*>(ttc.data()) + 12 + 4 * i, base);
    std::string face = font;
    auto* f = reinterpret_cast<uint8_t*>(face.data());
    for (uint32_t t = 0; t < fuzzsfnt::Get16(f + 4); ++t)
      fuzzsfnt::Put32(f + 12 + 16 * t + 8, fuzzsfnt::Get32(f + 12 + 16 * t + 8) + base);
    ttc += face;
  }
  seeds.push_back(ttc);
  seeds.push_back(font.substr(0, font.size() / 2));
  seeds.push_back(font.substr(0, 12 + 16 * 3));
  std::string damaged = font;
  for (size_t i = 12 + 8; i + 4 <= 12 + 16 * fuzzsfnt::Get16(small.data() + 4); i += 16 * 3)
    damaged[i] = '\x7F';  // some table offsets far beyond the end
  seeds.push_back(damaged);
  return seeds;
}
