/*
 * Builds a family and style index of font files and prepares font bytes for embedding. File paths
 * go through ReadFontFile, which finds the faces, and ReadFontNames, which appends paired entries
 * to FamilyNames and FontFiles. CompleteFontStyles must then sort the names and fill the missing
 * styles before FindFamily or FindStyle is used, since the lookup is a binary search. The cmap and
 * subset functions work on font bytes alone and share no state with the lists. Font data is
 * big-endian, so numbers pass through the small Get and Put helpers.
 */
#include "formats/FontLists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/Languages.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/FontFiles.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The bytes are widened before shifting because p[0] << 24 in a plain int would overflow from 0x80
// up.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// Keeps only the low 16 bits of v. Put32 relies on this: 0x12345678 is written as 12 34 by the
// first call and 56 78 by the second.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}

// Accepts the version number 0x00010000, used with TrueType outlines, or "OTTO", used with CFF
// outlines.
bool IsFontTag(const uint8_t* p) {
  return (p[0] == 0 && p[1] == 1 && p[2] == 0 && p[3] == 0) || std::memcmp(p, "OTTO", 4) == 0;
}

// Borrows the descriptor: the caller opens it, keeps it open while the source is read, and closes
// it afterwards.
class TFileFontSource : public TFontSource {
 public:
  explicit TFileFontSource(int fd) : fd_(fd) {
    struct stat st{};
    // For anything but a regular file the size stays 0, so every read of at least one byte fails
    // and the file is skipped.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    // Subtracting instead of adding offset and count avoids wraparound. With a size of 100 and an
    // offset of 90, a count of 20 is refused because only 10 bytes remain.
    if (offset > size_ || count > size_ - offset) return false;
    auto* p = static_cast<uint8_t*>(buffer);
    // pread may deliver fewer bytes than asked, so the loop goes on until all have arrived. An
    // error, or an end of file reached early because the file shrank, fails the whole read.
    while (count > 0) {
      ssize_t n = pread(fd_, p, count, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

struct TTableRef {
  uint32_t Offset = 0, Length = 0;
};

// The last directory entry with the tag whose table lies inside the file.
bool FindTable(const std::vector<uint8_t>& dir, int32_t numTables, const char* tag, uint64_t fileSize, TTableRef& ref) {
  // Searching from the end makes the last of several equal tags decide. If that entry does not fit
  // the file the result is false, and earlier duplicates are not tried.
  for (int32_t i = numTables - 1; i >= 0; --i) {
    const uint8_t* e = dir.data() + 16 * i;
    if (std::memcmp(e, tag, 4) != 0) continue;
    ref.Offset = Get32(e + 8);
    ref.Length = Get32(e + 12);
    return ref.Offset <= fileSize && ref.Length <= fileSize - ref.Offset;
  }
  return false;
}

// Whether the font whose offset table starts the data has a table with the tag.
bool HasTable(const std::vector<uint8_t>& font, const char* tag) {
  if (font.size() < 12) return false;
  const uint32_t n = Get16(font.data() + 4);
  // The second condition stops at a directory that is cut short, whatever table count the header
  // claims.
  for (uint32_t i = 0; i < n && 12 + 16ull * (i + 1) <= font.size(); ++i)
    if (std::memcmp(font.data() + 12 + 16 * i, tag, 4) == 0) return true;
  return false;
}

// Must order names by the same comparison FindFamily searches with, or the binary search would
// miss families.
bool LessName(const TFamilyName& a, const TFamilyName& b) { return CompareTextW(a.Name, b.Name) < 0; }

}  // namespace

bool TMemoryFontSource::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  if (offset > size_ || count > size_ - offset) return false;
  // The count is tested because memcpy with a null pointer is undefined even for zero bytes.
  if (count) std::memcpy(buffer, data_ + offset, count);
  return true;
}

// Tags are compared over four bytes, so "cvt " needs its trailing space. Callers pass the length
// 10 along with the array.
const char* const FontTablesForPDF[10] = {"cmap", "cvt ", "fpgm", "glyf", "head",
                                          "hhea", "hmtx", "loca", "maxp", "prep"};

int32_t TFontLists::FindFamily(WideStringView name) const {
  auto it = std::lower_bound(FamilyNames.begin(), FamilyNames.end(), name,
                             [](const TFamilyName& e, WideStringView n) { return CompareTextW(e.Name, n) < 0; });
  if (it == FamilyNames.end() || CompareTextW(it->Name, name) != 0) return -1;
  return static_cast<int32_t>(it - FamilyNames.begin());
}

// Walks the run of equal names that starts at FindFamily's index and returns the first entry with
// the style. The pointer leads into FontFiles, so adding or clearing entries can invalidate it.
const TFontFile* TFontLists::FindStyle(WideStringView family, int32_t style) const {
  int32_t i = FindFamily(family);
  if (i < 0) return nullptr;
  for (; i < static_cast<int32_t>(FamilyNames.size()) && CompareTextW(FamilyNames[i].Name, family) == 0; ++i) {
    const TFontFile& f = FontFiles[FamilyNames[i].File];
    if (f.Entry.ServedStyle == style) return &f;
  }
  return nullptr;
}

bool ReadFontNames(const std::string& path, const TFontSource& source, uint64_t offsetTable, int32_t collectionIndex,
                   int32_t numTables, TFontLists& lists) {
  if (numTables <= 0) return false;
  const uint64_t fileSize = source.Size();
  uint8_t first[4];
  if (!source.ReadAt(offsetTable, first, 4)) return false;
  std::vector<uint8_t> dir(static_cast<size_t>(numTables) * 16);
  // The directory follows the 12-byte offset table, with 16 bytes for each table.
  if (!source.ReadAt(offsetTable + 12, dir.data(), dir.size())) return false;

  TTableRef name;
  if (!FindTable(dir, numTables, "name", fileSize, name) || name.Length < 6) return false;
  uint8_t header[6];
  if (!source.ReadAt(name.Offset, header, 6)) return false;
  // Records past the end of the table are not read; those inside it still count.
  const uint32_t count = std::min<uint32_t>(Get16(header + 2), (name.Length - 6) / 12), storage = Get16(header + 4);
  std::vector<uint8_t> records(12ull * count);
  if (count && !source.ReadAt(name.Offset + 6, records.data(), records.size())) return false;

  std::vector<WideString> families;
  WideString postScript;
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* rec = records.data() + 12 * r;
    const uint16_t platform = Get16(rec), nameId = Get16(rec + 6);
    // Platforms 0 (Unicode) and 3 (Windows) store 16-bit big-endian text, which the loop below
    // decodes. Name 1 is the family and name 6 the PostScript name. Language is not checked, so
    // localized family names each become a family.
    if ((platform != 0 && platform != 3) || (nameId != 1 && nameId != 6)) continue;
    const uint32_t length = Get16(rec + 8), offset = Get16(rec + 10);
    // The string must lie inside the name table (an offset of 0 is the storage's first string).
    const uint64_t start = static_cast<uint64_t>(storage) + offset;
    if (start > name.Length || length > name.Length - start) continue;
    std::vector<uint8_t> bytes(length);
    if (length && !source.ReadAt(name.Offset + start, bytes.data(), length)) continue;
    WideString s;
    // An odd last byte is ignored: a length of 5 gives two characters. A zero character ends the
    // name early.
    for (uint32_t i = 0; i + 1 < length; i += 2) {
      char16_t c = Get16(bytes.data() + i);
      if (c == 0) break;
      s.push_back(c);
    }
    if (s.empty()) continue;
    if (nameId == 6) {
      // The last usable record wins here, while family names are collected.
      postScript = s;
    } else if (std::none_of(families.begin(), families.end(),
                            [&](const WideString& f) { return SameTextW(f, s); })) {
      families.push_back(s);
    }
  }
  if (families.empty()) return false;

  int32_t style = 0;
  TTableRef head;
  uint8_t headBytes[46];
  if (FindTable(dir, numTables, "head", fileSize, head) && head.Length >= 46 &&
      source.ReadAt(head.Offset, headBytes, 46))
    style = Get16(headBytes + 44) & 3;
  if (postScript.size() > 123) postScript.resize(123);
  for (auto it = families.rbegin(); it != families.rend(); ++it) {
    // The index is taken before the file entry is appended, so it is the position that entry is
    // about to get. Swapping the two steps would point one past it.
    lists.FamilyNames.push_back({*it, static_cast<int32_t>(lists.FontFiles.size())});
    TFontFile file;
    file.Path = path;
    file.Entry.PostScriptName = postScript;
    file.Entry.ServedStyle = file.Entry.RealStyle = style;
    file.Entry.CollectionIndex = collectionIndex;
    file.Entry.TrueTypeOutlines = std::memcmp(first, "OTTO", 4) != 0;
    lists.FontFiles.push_back(std::move(file));
  }
  return true;
}

bool ReadFontFile(const std::string& path, const TFontSource& source, TFontLists& lists) {
  uint8_t head[12];
  if (!source.ReadAt(0, head, 12)) return false;
  if (IsFontTag(head)) {
    // The result is dropped on purpose of the return value's meaning: true says the bytes are a
    // font, even if no usable name was found and nothing was added.
    ReadFontNames(path, source, 0, 0, Get16(head + 4), lists);
    return true;
  }
  if (std::memcmp(head, "ttcf", 4) != 0) return false;
  const uint32_t n = Get32(head + 8);
  // Checked before allocating, so a damaged face count cannot ask for more memory than the file's
  // own size. The 64-bit product cannot wrap.
  if (n == 0 || 12 + 4ull * n > source.Size()) return false;
  std::vector<uint8_t> offsets(4ull * n);
  if (!source.ReadAt(12, offsets.data(), offsets.size())) return false;
  // The index is signed and 64 bits wide so that it can hold every count and still drop below zero
  // to end the loop. A face that cannot be read is skipped and the others still count.
  for (int64_t index = static_cast<int64_t>(n) - 1; index >= 0; --index) {
    const uint32_t at = Get32(offsets.data() + 4 * index);
    uint8_t face[12];
    if (source.ReadAt(at, face, 12) && IsFontTag(face))
      ReadFontNames(path, source, at, static_cast<int32_t>(index), Get16(face + 4), lists);
  }
  return true;
}

void CompleteFontStyles(TFontLists& lists) {
  // Stability keeps entries of one family in reading order, which decides below which of two files
  // with the same style is used.
  std::stable_sort(lists.FamilyNames.begin(), lists.FamilyNames.end(), LessName);
  std::vector<TFamilyName>& names = lists.FamilyNames;
  // Groups from the last to the first, so that inserting after a group leaves the earlier ones
  // where they are.
  int32_t end = static_cast<int32_t>(names.size());
  while (end > 0) {
    int32_t start = end - 1;
    while (start > 0 && CompareTextW(names[start - 1].Name, names[end - 1].Name) == 0) --start;
    int32_t byStyle[4] = {-1, -1, -1, -1};  // the file entry serving each style
    for (int32_t i = start; i < end; ++i) {
      const int32_t s = lists.FontFiles[names[i].File].Entry.ServedStyle & 3;
      // The first entry of a style wins. Collections are read from the last face, so of two faces
      // equal in family and style the one with the higher index serves.
      if (byStyle[s] < 0) byStyle[s] = names[i].File;
    }
    // A group holds at least one entry, so this search ends at a filled slot.
    int32_t lowest = 0;
    while (byStyle[lowest] < 0) ++lowest;
    std::vector<TFamilyName> added;
    for (int32_t s = 0; s < 4; ++s) {
      if (byStyle[s] >= 0) continue;
      // Bold italic is taken from bold if present, else from italic; other gaps use the lowest
      // style there is. A family with styles 0 and 2 gets style 1 from 0 and style 3 from 2, the
      // latter stored as ServedStyle 3 and RealStyle 2.
      int32_t source = lowest;
      if ((s & 1) && byStyle[1] >= 0) source = 1;
      else if ((s & 2) && byStyle[2] >= 0) source = 2;
      // A copy, not a reference: the push_back below may move the whole vector.
      TFontFile file = lists.FontFiles[byStyle[source]];
      file.Entry.ServedStyle = s;
      file.Entry.RealStyle = source;
      added.push_back({names[end - 1].Name, static_cast<int32_t>(lists.FontFiles.size())});
      lists.FontFiles.push_back(std::move(file));
    }
    names.insert(names.begin() + end, added.begin(), added.end());
    end = start;
  }
}

// Appends to whatever the lists already hold, so FreeFontFileList comes first when a fresh index
// is wanted. Sorting and completing wait until all files are read, because a later file may supply
// a style that would otherwise be filled in.
void BuildFontFileListsFrom(const std::vector<std::string>& paths, TFontLists& lists) {
  for (const std::string& path : paths) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    TFileFontSource source(fd);
    ReadFontFile(path, source, lists);
    close(fd);
  }
  CompleteFontStyles(lists);
}

void BuildFontFileLists(TFontLists& lists) { BuildFontFileListsFrom(ListInstalledFontFiles(), lists); }

void FreeFontFileList(TFontLists& lists) {
  lists.FamilyNames.clear();
  lists.FontFiles.clear();
}

void ReadFontCmap(TCanvas& canvas, std::vector<uint32_t>& chars, std::vector<uint32_t>* glyphs, bool allowFormat12,
                  bool* found) {
  const std::vector<uint8_t> table = canvas.CurrentFont().FontTable(0x636D6170);  // 'cmap'
  ReadFontCmapTable(table.data(), table.size(), chars, glyphs, allowFormat12, found);
}

void ReadFontCmapTable(const uint8_t* table, size_t size, std::vector<uint32_t>& chars, std::vector<uint32_t>* glyphs,
                       bool allowFormat12, bool* found) {
  chars.clear();
  if (glyphs) glyphs->clear();
  if (found) *found = false;
  ReadCmapCharacters(table, size, chars, glyphs, found, allowFormat12);
  // Strictly ascending codes need no repair, so the usual case ends here without building pairs.
  if (std::is_sorted(chars.begin(), chars.end()) &&
      std::adjacent_find(chars.begin(), chars.end()) == chars.end())
    return;
  // A damaged table can list ranges out of order or twice: the first mapping of a code stands.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // Code and glyph are joined so that sorting cannot separate them. Codes 65, 70, 65 with glyphs
  // 3, 8, 9 end up as 65 with 3 and 70 with 8; the stable sort is what keeps glyph 3 ahead of 9.
  for (size_t i = 0; i < chars.size(); ++i) pairs.emplace_back(chars[i], glyphs ? (*glyphs)[i] : 0);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              pairs.end());
  chars.clear();
  if (glyphs) glyphs->clear();
  for (const auto& [c, g] : pairs) {
    chars.push_back(c);
    if (glyphs) glyphs->push_back(g);
  }
}

// The input must not lie inside out, since the kept entries point into data while out is being
// filled. On false, out is unchanged because every check comes before the first write.
bool CopyFontTables(const uint8_t* data, size_t size, uint64_t dirOffset, const char* const* tags, int32_t tagCount,
                    std::vector<uint8_t>& out) {
  if (dirOffset > size || size - dirOffset < 12) return false;
  const uint8_t* header = data + dirOffset;
  const uint32_t numTables = Get16(header + 4);
  if (16ull * numTables > size - dirOffset - 12) return false;
  std::vector<const uint8_t*> kept;
  for (uint32_t i = 0; i < numTables; ++i) {
    const uint8_t* e = header + 12 + 16 * i;
    // Null tags mark every table as wanted at once, and the tag loop is then not entered.
    bool wanted = !tags;
    for (int32_t t = 0; t < tagCount && !wanted; ++t) wanted = std::memcmp(e, tags[t], 4) == 0;
    if (!wanted) continue;
    const uint64_t offset = Get32(e + 8), length = Get32(e + 12);
    if (offset > size || length > size - offset) return false;
    kept.push_back(e);
  }
  const uint32_t n = static_cast<uint32_t>(kept.size());
  out.assign(header, header + 12);
  uint32_t power = 1, log2 = 0;
  // Finds the largest power of two not above n for the directory's binary search fields. Ten
  // tables give power 8 and log2 3, so the fields become 128, 3 and 32; with no tables all three
  // are 0.
  while (power * 2 <= n) {
    power *= 2;
    ++log2;
  }
  if (n == 0) power = 0;
  Put16(out.data() + 4, n);
  Put16(out.data() + 6, 16 * power);
  Put16(out.data() + 8, log2);
  Put16(out.data() + 10, 16 * n - 16 * power);
  // The whole directory goes in before any table data, so that out.size() below is the final
  // offset of each table. Tags, checksums and lengths are carried over and only offsets are
  // rewritten.
  for (const uint8_t* e : kept) out.insert(out.end(), e, e + 16);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = kept[i];
    const uint32_t offset = Get32(e + 8), length = Get32(e + 12);
    Put32(out.data() + 12 + 16 * i + 8, static_cast<uint32_t>(out.size()));
    // The padding that follows is not part of the recorded length: a 10-byte table takes 12 bytes
    // but is still listed as 10.
    out.insert(out.end(), data + offset, data + offset + length);
    while (out.size() % 4) out.push_back(0);
  }
  return true;
}

bool MakeFontSubsetFrom(const uint8_t* data, size_t size, const std::vector<uint32_t>& glyphs, int32_t collectionIndex,
                        std::vector<uint8_t>& out, bool pdfTables) {
  const bool collection = size >= 12 && std::memcmp(data, "ttcf", 4) == 0;
  std::vector<uint8_t> subset = SubsetFontGlyphs(data, size, static_cast<uint32_t>(collectionIndex), glyphs);
  // The subsetter makes an empty font of bytes that are none; that counts as failing.
  if (HasTable(subset, "head") && HasTable(subset, "maxp") && (!pdfTables || HasTable(subset, "glyf"))) {
    if (!pdfTables) {
      out = std::move(subset);
      return true;
    }
    if (CopyFontTables(subset.data(), subset.size(), 0, FontTablesForPDF, 10, out)) return true;
  }
  // The whole face: a collection gives the face's own tables, since a reader of the embedded font
  // expects one font.
  if (collection && collectionIndex >= 0 && 12 + 4ull * (collectionIndex + 1) <= size &&
      static_cast<uint32_t>(collectionIndex) < Get32(data + 8)) {
    // Table offsets in a collection count from the start of the file, so the whole data is passed
    // along with the position of the face's directory.
    const uint32_t at = Get32(data + 12 + 4 * collectionIndex);
    if (CopyFontTables(data, size, at, pdfTables ? FontTablesForPDF : nullptr, pdfTables ? 10 : 0, out)) return true;
  }
  // Reached by single fonts and by collections whose face could not be copied. All tables stay in,
  // even with pdfTables.
  out.assign(data, data + size);
  return true;
}

bool MakeFontSubset(const std::string& path, const std::vector<uint32_t>& glyphs, int32_t collectionIndex,
                    std::vector<uint8_t>& out, bool pdfTables) {
  std::string bytes;
  // A failed read is the one case that returns false; out is then left as it was.
  try {
    bytes = ReadFileToString(path);
  } catch (const std::exception&) {
    return false;
  }
  return MakeFontSubsetFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), glyphs, collectionIndex, out,
                            pdfTables);
}
