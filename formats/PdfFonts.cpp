// The fonts of an exported PDF: one Type0 font over a CIDFontType2 per face and style used, whose
// CIDs are the glyph ids of the embedded file, with its widths and a ToUnicode map; the subsets
// are cut once per font file after the last page.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/PdfDoc.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// FindRunFont passes each name through ResolveFontFamily and stops at the first usable one, so the
// order is a preference. If all nine fail, it takes the first usable family in FontLists.
const char* const PDFFallbackFaces[9] = {"Arial",   "Times New Roman", "Verdana", "Tahoma", "Microsoft Sans Serif",
                                         "Georgia", "Cambria",         "Calibri", "Aptos"};

namespace {

// The text must fit in 255 characters, because n is the length before any truncation. Long lists
// are therefore formatted piece by piece and joined by the callers. A formatting error gives an
// empty string.
std::string Fmt(const char* format, auto... args) {
  char buffer[256];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// Font tables are big-endian. Reading byte by byte makes host byte order and alignment irrelevant,
// but the caller must have checked that the bytes exist.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A table of the face at collectionIndex; empty when the file has no such table or it does not fit.
std::string_view FindTable(std::string_view file, int32_t collectionIndex, const char* tag) {
  const auto* d = reinterpret_cast<const uint8_t*>(file.data());
  const size_t size = file.size();
  // Kept in 64 bits, like the table offsets below, so that sums of 32-bit values from the file
  // cannot wrap round and slip past the size checks.
  uint64_t dir = 0;
  if (size >= 12 && std::memcmp(d, "ttcf", 4) == 0) {
    if (collectionIndex < 0 || static_cast<uint32_t>(collectionIndex) >= U32(d + 8) ||
        12 + 4ull * (collectionIndex + 1) > size)
      return {};
    // In a collection, each face has its own table directory at this offset. A plain font file has
    // its directory at 0, and collectionIndex is then ignored.
    dir = U32(d + 12 + 4 * collectionIndex);
  }
  if (dir + 12 > size) return {};
  const uint32_t n = U16(d + dir + 4);
  if (dir + 12 + 16ull * n > size) return {};
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = d + dir + 12 + 16 * i;
    if (std::memcmp(e, tag, 4) != 0) continue;
    const uint64_t offset = U32(e + 8), length = U32(e + 12);
    if (offset + length > size) return {};
    // Table offsets count from the start of the file, also within a collection. The result is a
    // view into the file's bytes and is valid only as long as they are.
    return file.substr(offset, length);
  }
  return {};
}

// Fills out from the tables that are present and long enough; whatever is missing keeps its
// default. An unreadable file leaves the character lists empty, so every lookup gives glyph 0 and
// every width 1000.
void ReadFileData(const std::string& path, int32_t collectionIndex, TPDFFontFileData& out) {
  out.Read = true;
  std::string file;
  try {
    file = ReadFileToString(path);
  } catch (const std::exception&) {
    return;
  }
  const std::string_view cmap = FindTable(file, collectionIndex, "cmap");
  bool found = false;
  ReadFontCmapTable(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size(), out.Chars, &out.Glyphs, true, &found);
  auto bytes = [](std::string_view t) { return reinterpret_cast<const uint8_t*>(t.data()); };
  const std::string_view head = FindTable(file, collectionIndex, "head");
  if (head.size() >= 54) {
    // The lower limit of 16 keeps ToThousandths from dividing by zero when the file holds 0 here.
    out.UnitsPerEm = std::max<int32_t>(16, U16(bytes(head) + 18));
    for (int i = 0; i < 4; ++i) out.BBox[i] = S16(bytes(head) + 36 + 2 * i);
  }
  const std::string_view hhea = FindTable(file, collectionIndex, "hhea");
  const std::string_view hmtx = FindTable(file, collectionIndex, "hmtx");
  const std::string_view maxp = FindTable(file, collectionIndex, "maxp");
  if (hhea.size() >= 36 && maxp.size() >= 6) {
    out.Ascent = S16(bytes(hhea) + 4);
    // The file stores the descent as a negative number below the baseline. It is held as positive
    // here, and WriteFonts negates it again for the descriptor.
    out.Descent = -S16(bytes(hhea) + 6);
    const uint32_t glyphs = U16(bytes(maxp) + 4);
    // Limited to the four-byte records that hmtx really holds, so the loop never reads past the
    // table. With 3 metrics of 500, 600 and 700 and 5 glyphs, Advances becomes 500, 600, 700, 700,
    // 700.
    const uint32_t metrics = std::min<uint32_t>(U16(bytes(hhea) + 34), static_cast<uint32_t>(hmtx.size() / 4));
    out.Advances.resize(glyphs);
    uint16_t last = 0;
    for (uint32_t g = 0; g < glyphs; ++g) {
      if (g < metrics) last = U16(bytes(hmtx) + 4 * g);
      out.Advances[g] = last;  // glyphs past the last metric share its advance
    }
  }
  const std::string_view os2 = FindTable(file, collectionIndex, "OS/2");
  // Read after hhea on purpose: when this table is long enough, its ascent and descent replace the
  // ones taken above.
  if (os2.size() >= 78) {
    out.AvgWidth = S16(bytes(os2) + 2);
    out.CapHeight = S16(bytes(os2) + 68);  // the typographic ascent
    out.Ascent = U16(bytes(os2) + 74);
    out.Descent = U16(bytes(os2) + 76);
  }
  const std::string_view post = FindTable(file, collectionIndex, "post");
  // A signed 16.16 fixed-point number: 0xFFF40000 is -786432, which divided by 65536 gives -12
  // degrees.
  if (post.size() >= 8) out.ItalicAngle = static_cast<int32_t>(U32(bytes(post) + 4)) / 65536.0;
  // Must come last, since the thousandths are computed from both UnitsPerEm and Advances.
  out.BuildLookups();
}

// The document font name of a run as DocNames holds it.
WideString DocName(const WideString& name, int32_t style) { return name + static_cast<char16_t>(u'0' + style); }

}  // namespace

// A binary search, so Chars must be ascending and Glyphs parallel to it. Once BmpGlyphs is built,
// GlyphOf comes here only for code points from U+10000 up.
uint32_t TPDFFontFileData::SearchGlyph(uint32_t cp) const {
  auto it = std::lower_bound(Chars.begin(), Chars.end(), cp);
  if (it == Chars.end() || *it != cp) return 0;
  return Glyphs[static_cast<size_t>(it - Chars.begin())];
}

// Rounds to the nearest integer, halves away from zero, by adding or subtracting half the divisor
// first. With 2048 units per em, 1229 units give (1229000 + 1024) / 2048 = 600, and -1229 gives
// -600. The product is 64-bit so that it cannot overflow.
int32_t TPDFFontFileData::ToThousandths(int32_t units) const {
  const int64_t v = int64_t(units) * 1000;
  return static_cast<int32_t>((v >= 0 ? v + UnitsPerEm / 2 : v - UnitsPerEm / 2) / UnitsPerEm);
}

int32_t TPDFFontFileData::UnitsWidth(uint32_t glyph) const {
  // The same value as the /DW that WriteFonts writes, so a glyph without an advance has one width
  // throughout.
  if (glyph >= Advances.size()) return 1000;
  return ToThousandths(Advances[glyph]);
}

void TPDFFontFileData::BuildLookups() {
  BmpGlyphs.clear();
  Thousandths.clear();
  if (Chars.size() != Glyphs.size()) return;
  // Built in a local vector so that an early return leaves both lookup tables empty, which sends
  // GlyphOf and Width to the lists. That happens when a glyph id does not fit in 16 bits.
  std::vector<uint16_t> bmp(0x10000, 0);
  for (size_t i = 0; i < Chars.size(); ++i) {
    if (Chars[i] >= 0x10000) continue;
    if (Glyphs[i] > 0xFFFF) return;
    bmp[Chars[i]] = static_cast<uint16_t>(Glyphs[i]);
  }
  BmpGlyphs = std::move(bmp);
  Thousandths.resize(Advances.size());
  for (size_t g = 0; g < Advances.size(); ++g) Thousandths[g] = ToThousandths(Advances[g]);
}

// Puts a tag of six random capitals and a plus sign before the name, as PDF requires for subset
// fonts. SubsetBaseNames and SubsetTags are parallel: a base name seen before gets its earlier
// tag, a new one a tag not yet in use.
std::string TPDFDoc::MakeSubsetName(const std::string& baseName) {
  auto it = std::find(SubsetBaseNames.begin(), SubsetBaseNames.end(), baseName);
  size_t index = static_cast<size_t>(it - SubsetBaseNames.begin());
  if (it == SubsetBaseNames.end()) {
    std::string tag;
    do {
      uint8_t random[6];
      SecureRandomBytes(random, 6);
      tag.clear();
      // Maps each byte to a letter: 0 gives A, 27 gives B and 51 gives Z.
      for (uint8_t r : random) tag.push_back(static_cast<char>('A' + r % 26));
    } while (std::find(SubsetTags.begin(), SubsetTags.end(), tag) != SubsetTags.end());
    SubsetTags.push_back(tag);
    SubsetBaseNames.push_back(baseName);
    index = SubsetBaseNames.size() - 1;
  }
  return SubsetTags[index] + "+" + baseName;
}

TPDFFont* TPDFDoc::FontForRun(const WideString& faceName, bool symbol, int32_t style, const WideString& docName,
                              const char16_t* text, int32_t count) {
  TLastRunFont& last = lastRunFont_;
  TPDFFont* font = nullptr;
  // The document name is compared too, although it does not affect the face chosen, because
  // FindRunFont also has to record each new name in DocNames. The kept pointer stays valid as
  // Objects grows, since the vector holds owning pointers and the fonts themselves do not move.
  if (last.Font && last.Style == style && last.Symbol == symbol && last.Face == faceName && last.DocName == docName) {
    font = last.Font;
  } else {
    font = FindRunFont(faceName, symbol, style, docName);
    if (!font) return nullptr;
    last = TLastRunFont{faceName, docName, symbol, style, font};
  }
  if (font->UsedBmp.empty()) font->UsedBmp.resize(0x10000 / 64, 0);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A
      // surrogate without its partner is recorded as it stands.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // Symbol characters are recorded by their low byte, so F041 and 0041 count as one character.
    // WriteFonts adds F000 back for the ToUnicode map.
    if (font->Symbol && cp > 0xF000 && cp <= 0xF0FF) cp -= 0xF000;
    if (cp < 0x10000) {
      // The bitmap spares a set insertion for each repeated character. U+0041 is 65, so it is bit
      // 1 of word 1. Code points from U+10000 up have no bit and go straight to the set, which
      // drops duplicates itself.
      uint64_t& word = font->UsedBmp[cp >> 6];
      const uint64_t bit = uint64_t(1) << (cp & 63);
      if (word & bit) continue;
      word |= bit;
    }
    font->UsedChars.insert(cp);
  }
  return font;
}

TPDFFont* TPDFDoc::FindRunFont(const WideString& faceName, bool symbol, int32_t style, const WideString& docName) {
  const auto usable = [&](WideStringView family) {
    const TFontFile* f = FontLists.FindStyle(family, style);
    // TrueType outlines are required because the file is embedded as FontFile2 under a
    // CIDFontType2 font.
    return f && f->Entry.TrueTypeOutlines;
  };
  WideString face = faceName.substr(0, 31);
  if (!usable(face)) {
    face.clear();
    for (const char* fallback : PDFFallbackFaces) {
      const WideString resolved = ResolveFontFamily(Utf8ToWide(fallback));
      if (usable(resolved)) {
        face = resolved;
        break;
      }
    }
    if (face.empty()) {
      for (const TFamilyName& f : FontLists.FamilyNames) {
        if (usable(f.Name)) {
          face = f.Name;
          break;
        }
      }
    }
    if (face.empty()) return nullptr;
  }
  TPDFFont* font = nullptr;
  // Compared by the face finally chosen, not the one asked for, so two missing faces that fall
  // back to the same family share one font object.
  for (auto it = Fonts.rbegin(); it != Fonts.rend(); ++it) {
    if ((*it)->Style == style && SameTextW((*it)->FaceName, face)) {
      font = *it;
      break;
    }
  }
  if (!font) {
    const TFontFile* file = FontLists.FindStyle(face, style);
    const int32_t number = static_cast<int32_t>(Objects.size());
    // Added here directly because the object must be a TPDFFont. Its number has to equal its index
    // in Objects. The dictionary stays empty until WriteFonts, when all the characters are known.
    Objects.push_back(std::make_unique<TPDFFont>(this, number, pofMember));
    font = static_cast<TPDFFont*>(Objects.back().get());
    font->FaceName = face;
    font->Symbol = symbol;
    font->Style = style;
    font->FileStyle = file->Entry.RealStyle;
    // An index obtained by pointer subtraction, so file must point into FontFiles, and the index
    // holds only while that list is unchanged.
    font->FileEntry = static_cast<int32_t>(file - FontLists.FontFiles.data());
    font->CollectionIndex = file->Entry.CollectionIndex;
    std::string base = WideToUtf8(file->Entry.PostScriptName.substr(0, 123));
    if (base.empty()) {
      // A name of letters and digits only, as a font name in the file would be.
      for (char c : WideToUtf8(face))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) base.push_back(c);
      // Follows the style of the file found, not the style wanted: a face "My Font 2" whose file
      // is bold becomes "MyFont2,Bold".
      static const char* const suffix[4] = {"", ",Bold", ",Italic", ",BoldItalic"};
      base += suffix[file->Entry.RealStyle & 3];
    }
    font->SubsetName = MakeSubsetName(base);
    // WriteFonts builds the same key to find this entry, so the two must stay alike. Fonts that
    // use the same face of the same file share one set of metrics, read only once.
    std::unique_ptr<TPDFFontFileData>& data = FileData[file->Path + "\r" + std::to_string(font->CollectionIndex)];
    if (!data) {
      data = std::make_unique<TPDFFontFileData>();
      ReadFileData(file->Path, font->CollectionIndex, *data);
    }
    font->File = data.get();
    Fonts.push_back(font);
  }
  const WideString name = DocName(docName, style);
  if (std::find(font->DocNames.begin(), font->DocNames.end(), name) == font->DocNames.end())
    font->DocNames.push_back(name);
  return font;
}

// Writes consecutive glyphs of equal width as "first last width" and other consecutive glyphs as
// "first [widths]". Glyphs 3, 4, 5, 9 with widths 500, 500, 600, 700 give " 3 4 500 5 [600] 9
// [700]". Both lists must have the same length.
std::string PdfWidthsRuns(const std::vector<uint32_t>& glyphs, const std::vector<int32_t>& widths) {
  std::string out;
  size_t i = 0;
  const size_t n = glyphs.size();
  while (i < n) {
    // Glyph 0 is left out because the caller has already written its width as "0 [1000]".
    if (glyphs[i] == 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j + 1 < n && glyphs[j + 1] == glyphs[j] + 1) ++j;
    size_t k = i;
    while (k + 1 <= j && widths[k + 1] == widths[k]) ++k;
    if (k > i) {
      out += Fmt(" %u %u %d", glyphs[i], glyphs[k], widths[i]);
      // Only the equal-width part is consumed; the rest of the consecutive run is looked at afresh
      // in the next round.
      i = k + 1;
    } else {
      out += Fmt(" %u [", glyphs[i]);
      for (size_t m = i; m <= j; ++m) out += Fmt(m == i ? "%d" : " %d", widths[m]);
      out += ']';
      i = j + 1;
    }
  }
  return out;
}

bool TPDFDoc::WriteFonts() {
  TPDFDoc_Options_GenerateSubsettedFonts* ebook = Options.SubsetFonts;
  // One embedded font file, shared by all fonts with the same path and collection index. Used
  // collects the characters of all of them, so that a single subset serves every one.
  struct TGroup {
    std::string Key;
    int32_t FileEntry = 0;
    int32_t CollectionIndex = 0;
    std::set<uint32_t> Used;
    std::vector<WideString> Names;
    TPDFObject* FontFile = nullptr;
  };
  std::vector<TGroup> groups;
  std::vector<TPDFFont*> fonts;
  for (TPDFFont* font : Fonts) {
    if (ebook && std::any_of(ebook->Excluded.begin(), ebook->Excluded.end(),
                             [&](const WideString& e) { return SameTextW(e, font->FaceName); }))
      continue;
    fonts.push_back(font);
    const std::string key = FontLists.FontFiles[font->FileEntry].Path + "\r" + std::to_string(font->CollectionIndex);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const TGroup& g) { return g.Key == key; });
    if (it == groups.end()) {
      groups.push_back(TGroup{key, font->FileEntry, font->CollectionIndex, {}, {}, nullptr});
      it = groups.end() - 1;
    }
    it->Used.insert(font->UsedChars.begin(), font->UsedChars.end());
    for (const WideString& n : font->DocNames)
      if (std::find(it->Names.begin(), it->Names.end(), n) == it->Names.end()) it->Names.push_back(n);
    font->Group = static_cast<int32_t>(it - groups.begin());
  }

  bool ok = true;
  for (size_t g = 0; g < groups.size(); ++g) {
    TGroup& group = groups[g];
    const TPDFFontFileData& data = *FileData[group.Key];
    std::vector<uint32_t> glyphs;
    for (uint32_t cp : group.Used) {
      auto it = std::lower_bound(data.Chars.begin(), data.Chars.end(), cp);
      if (it != data.Chars.end() && *it == cp) glyphs.push_back(data.Glyphs[static_cast<size_t>(it - data.Chars.begin())]);
    }
    // A subset is cut even when none of the characters has a glyph; it then asks for glyph 0
    // alone.
    if (glyphs.empty()) glyphs.push_back(0);
    // The font file is a stream, and a PDF stream cannot be a member of an object stream, hence
    // false.
    group.FontFile = NewObject(false);
    group.FontFile->Flags |= pofLength1;
    std::vector<uint8_t> bytes;
    if (!MakeFontSubset(FontLists.FontFiles[group.FileEntry].Path, glyphs, group.CollectionIndex, bytes, !ebook))
      ok = false;
    group.FontFile->StreamData().assign(bytes.begin(), bytes.end());
    if (ebook) {
      const std::string path = WideToUtf8(ebook->Folder) + std::to_string(g) + ".ttf";
      try {
        TAtomicFileStream file(path);
        if (!file.WriteAll(bytes.data(), bytes.size())) return false;
        file.Commit();
      } catch (const std::exception&) {
        return false;
      }
      // Reached only after the file is committed, so FontMap never names a file that was not
      // written. The number is the group's index, which is also the file's name: group 0 is 0.ttf.
      for (const WideString& n : group.Names) ebook->FontMap.emplace_back(n, static_cast<int32_t>(g));
    }
  }

  for (TPDFFont* font : fonts) {
    const TPDFFontFileData& data = *font->File;
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> widths;
    // Both lists follow the ascending order of UsedChars, with an entry even for characters
    // without a glyph. The ToUnicode loop below relies on this to pair them by position.
    for (uint32_t cp : font->UsedChars) {
      const uint32_t glyph = data.GlyphOf(cp);
      glyphs.push_back(glyph);
      widths.push_back(glyph ? data.Width(glyph) : 1000);
    }
    font->Dict.clear();
    font->AddNameValue("BaseFont", font->SubsetName);
    TPDFObject* d = NewObject(true);
    // The object is a bare array, not a dictionary, so it must be written without the << >>
    // brackets. The same holds for the widths object below.
    d->Flags |= pofRaw;
    TPDFObject* c = NewObject(true);
    c->AddNameValue("BaseFont", font->SubsetName);
    TPDFObject* s = NewObject(true);
    s->AddInteger("Supplement", 0);
    s->AddString("Registry", "Adobe");
    s->AddString("Ordering", "Identity");
    c->AddRef("CIDSystemInfo", s->Number);
    c->AddInteger("DW", 1000);
    c->AddNameValue("Subtype", "CIDFontType2");
    TPDFObject* f = NewObject(true);
    f->AddNameValue("FontName", font->SubsetName);
    f->AddRef("FontFile2", groups[font->Group].FontFile->Number);
    f->AddNameValue("Type", "FontDescriptor");
    c->AddRef("FontDescriptor", f->Number);
    TPDFObject* w = NewObject(true);
    w->Flags |= pofRaw;
    // The descriptor's flag bits: 4 marks a symbolic font, 32 a nonsymbolic one.
    f->AddInteger("Flags", font->Symbol ? 4 : 32);
    f->AddInteger("Ascent", data.ToThousandths(data.Ascent));
    f->AddInteger("Descent", -data.ToThousandths(data.Descent));
    f->AddInteger("CapHeight", data.ToThousandths(data.CapHeight));
    f->AddArray("FontBBox", Fmt("%d %d %d %d", data.ToThousandths(data.BBox[0]), data.ToThousandths(data.BBox[1]),
                                data.ToThousandths(data.BBox[2]), data.ToThousandths(data.BBox[3])));
    // The tables read hold no stem width, so a tenth of the average character width stands for it:
    // 441 gives 44.
    f->AddInteger("StemV", data.ToThousandths(data.AvgWidth) / 10);
    f->Dict += "/ItalicAngle " + PdfNumber(data.ItalicAngle);
    w->Dict = "[0 [1000]" + PdfWidthsRuns(glyphs, widths) + "]";
    c->AddRef("W", w->Number);
    // Together with Identity-H this makes each two-byte code in the page text the glyph id itself,
    // so the embedded subset must keep the glyph numbers of the original file.
    c->AddNameValue("CIDToGIDMap", "Identity");
    c->AddNameValue("Type", "Font");
    d->Dict = Fmt("[%d 0 R]", c->Number);
    font->AddRef("DescendantFonts", d->Number);
    font->AddNameValue("Encoding", "Identity-H");
    font->AddNameValue("Subtype", "Type0");
    TPDFObject* t = NewObject(false);
    // bfchar blocks hold at most 100 entries each.
    std::string& cmap = t->StreamData();
    cmap =
        "/CIDInit /ProcSet findresource begin\n10 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry (Adobe)\n"
        "/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::string> entries;
    size_t i = 0;
    for (uint32_t cp : font->UsedChars) {
      // Advanced before the test below, so that skipped characters do not shift the pairing with
      // glyphs.
      const uint32_t glyph = glyphs[i++];
      if (glyph == 0) continue;
      // Changes the loop's copy only, not UsedChars: 0x41 is written as F041, undoing the
      // reduction in FontForRun.
      if (font->Symbol && cp < 0x100) cp += 0xF000;
      // Characters beyond the 16-bit range map to their surrogate pair, so text extraction keeps them.
      if (cp > 0xFFFF)
        entries.push_back(
            Fmt("<%.4x> <%.4x%.4x>\n", glyph, 0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF)));
      else
        entries.push_back(Fmt("<%.4x> <%.4x>\n", glyph, cp));
    }
    // 250 entries give blocks of 100, 100 and 50. The second condition lets an empty list through
    // once, which writes a single block of 0 entries.
    for (size_t b = 0; b < entries.size() || (b == 0 && entries.empty()); b += 100) {
      const size_t end = std::min(entries.size(), b + 100);
      cmap += Fmt("%d beginbfchar\n", static_cast<int>(end - b));
      for (size_t e = b; e < end; ++e) cmap += entries[e];
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    font->AddRef("ToUnicode", t->Number);
    font->AddNameValue("Type", "Font");
  }
  // The eBook pass needs only the font files and its document is not saved, so it gets no outline.
  if (!ebook) WriteOutline();
  return ok;
}
