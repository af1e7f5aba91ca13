// Font lists, character maps and subsets: the installed fonts, fixture fonts made with fontTools
// (a lone regular, a regular and italic pair, a collection, a font without a PostScript name, a
// family name at string offset 0), and subsets read back by fontTools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "formats/FontLists.h"
#include "fuzz/SfntHarness.h"
#include "foundation/Languages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/FontFiles.h"
#include "platform/rtl/Strings.h"
#include "tests/support/OutsideTools.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";
const std::string kScript = std::string(ZEX_SOURCE_DIR) + "/tests/formats/FontFixtures.py";
const std::string kSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in;
// it must be used directly in the test body. Under CI a missing fontTools is a failure, so the
// tests cannot drop out unnoticed there.
#define REQUIRE_FONTTOOLS()                                                        \
  do {                                                                             \
    if (!RunTool({kPython, "-c", "import fontTools"}, 60)) {                       \
      if (RunningUnderCI()) FAIL() << "python3-fonttools is missing";              \
      GTEST_SKIP() << "python3-fonttools is missing";                              \
    }                                                                              \
  } while (0)

std::string TempFolder() {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/zex-fonts-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are written
  // out before an outside tool opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, not an error, so callers check the size or
// compare it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries of a family: served style -> the file entry.
std::map<int, TFontFile> Family(const TFontLists& lists, WideStringView name) {
  std::map<int, TFontFile> styles;
  int i = lists.FindFamily(name);
  // Walking on from the found index works only because FamilyNames is sorted, which puts entries
  // of one family side by side. An unknown family has a negative index and gives an empty map.
  for (; i >= 0 && i < static_cast<int>(lists.FamilyNames.size()) && SameTextW(lists.FamilyNames[i].Name, name); ++i) {
    const TFontFile& f = lists.FontFiles[lists.FamilyNames[i].File];
    // emplace keeps the first entry of a style and drops a second one, so a map of four does not
    // rule out duplicates; the fixture test counts the raw lists for that.
    styles.emplace(f.Entry.ServedStyle, f);
  }
  return styles;
}

}  // namespace

// Every installed family ends up with the four styles, the real files where they exist.
TEST(FontLists, InstalledFamiliesHaveFourStyles) {
  TFontLists lists;
  BuildFontFileLists(lists);
  ASSERT_TRUE(lists.Available());
  // Equal neighbours are allowed, since a family has one entry per served style. Family depends on
  // this order.
  for (size_t i = 1; i < lists.FamilyNames.size(); ++i)
    EXPECT_LE(CompareTextW(lists.FamilyNames[i - 1].Name, lists.FamilyNames[i].Name), 0);
  std::set<WideString> checked;
  for (const TFamilyName& f : lists.FamilyNames) {
    // The set skips the family's remaining entries, so each spelling is looked up once.
    if (!checked.insert(f.Name).second) continue;
    std::map<int, TFontFile> styles = Family(lists, f.Name);
    EXPECT_EQ(styles.size(), 4u) << WideToUtf8(f.Name);
  }
  // Asked for in lower case to show that the lookup ignores case.
  std::map<int, TFontFile> sans = Family(lists, u"liberation sans");
  // The size is asserted before indexing because operator[] on a map would quietly insert a blank
  // entry for a missing style.
  ASSERT_EQ(sans.size(), 4u);
  // The style numbers are bits, 1 for bold and 2 for italic, so 3 is bold italic. A real style
  // equal to the served one means that no style had to be completed from another file.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(sans[s].Entry.RealStyle, s);
  EXPECT_EQ(sans[1].Path, "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
  EXPECT_EQ(sans[0].Entry.PostScriptName, u"LiberationSans");
  EXPECT_TRUE(sans[0].Entry.TrueTypeOutlines);
  // CFF-flavoured fonts are listed but marked: they cannot be embedded as TrueType.
  std::map<int, TFontFile> nimbus = Family(lists, u"Nimbus Sans");
  if (!nimbus.empty() && nimbus[0].Path.ends_with(".otf")) {
    EXPECT_FALSE(nimbus[0].Entry.TrueTypeOutlines);
  }
  FreeFontFileList(lists);
  EXPECT_FALSE(lists.Available());
}

TEST(FontLists, FixtureFontsAndStyleCompletion) {
  REQUIRE_FONTTOOLS();
  const std::string folder = TempFolder();
  ASSERT_TRUE(RunTool({kPython, kScript, "fixtures", folder}, 120));
  TFontLists lists;
  // The last two paths are a file that does not exist and a Python script. Both must be passed
  // over without an entry and without stopping the rest, which the totals at the end confirm.
  BuildFontFileListsFrom({folder + "/solo.ttf", folder + "/pair-regular.ttf", folder + "/pair-italic.ttf",
                          folder + "/nops.ttf", folder + "/zero.ttf", folder + "/two.ttc", folder + "/missing.ttf",
                          kScript},
                         lists);
  // A lone regular file serves all four styles, the three completed ones with RealStyle 0.
  std::map<int, TFontFile> solo = Family(lists, u"Zex Solo");
  ASSERT_EQ(solo.size(), 4u);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(solo[s].Path, folder + "/solo.ttf");
    EXPECT_EQ(solo[s].Entry.RealStyle, 0);
  }
  // Regular and italic: bold from the regular file, bold italic from the italic one.
  std::map<int, TFontFile> pair = Family(lists, u"ZEX PAIR");
  ASSERT_EQ(pair.size(), 4u);
  // Indexed by served style. Style 3, bold italic, takes the italic file and keeps its real style
  // 2, which tells a user of the entry that bold is still absent from the outlines.
  const std::pair<std::string, int> expected[4] = {
      {"/pair-regular.ttf", 0}, {"/pair-regular.ttf", 0}, {"/pair-italic.ttf", 2}, {"/pair-italic.ttf", 2}};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(pair[s].Path, folder + expected[s].first) << s;
    EXPECT_EQ(pair[s].Entry.RealStyle, expected[s].second) << s;
  }
  // No PostScript name: an empty one. A family name at string offset 0 is read.
  std::map<int, TFontFile> nops = Family(lists, u"Zex NoPS");
  ASSERT_EQ(nops.size(), 4u);
  EXPECT_EQ(nops[1].Entry.PostScriptName, u"");
  EXPECT_EQ(nops[1].Entry.RealStyle, 1);
  EXPECT_EQ(nops[0].Entry.RealStyle, 1);  // the lowest style there is
  std::map<int, TFontFile> zero = Family(lists, u"Zex Zero");
  ASSERT_EQ(zero.size(), 4u);
  EXPECT_EQ(zero[0].Entry.PostScriptName, u"ZexZero-0");
  // A collection: one family per font with its index.
  std::map<int, TFontFile> a = Family(lists, u"Zex Coll A"), b = Family(lists, u"Zex Coll B");
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(a[1].Entry.CollectionIndex, 0);
  EXPECT_EQ(a[1].Entry.RealStyle, 1);
  EXPECT_EQ(b[2].Entry.CollectionIndex, 1);
  EXPECT_EQ(b[2].Entry.RealStyle, 2);
  EXPECT_EQ(b[2].Path, folder + "/two.ttc");
  // Six families, Solo, Pair, NoPS, Zero, Coll A and Coll B, with four styles each make 24
  // entries. Completed styles get file entries of their own even when they share a path, hence the
  // equal counts below.
  EXPECT_EQ(lists.FamilyNames.size(), 6u * 4);
  EXPECT_EQ(lists.FontFiles.size(), lists.FamilyNames.size());
}

// Names, counts and offsets that point outside the table or the file are refused, not followed.
TEST(FontLists, DamagedNameTablesAreBounded) {
  std::vector<uint8_t> font = ReadFile(kSans);
  ASSERT_GT(font.size(), 1000u);
  // Font files store numbers with the high byte first: 0x01 0x02 reads as 258.
  auto get16 = [&](size_t at) { return font[at] << 8 | font[at + 1]; };
  auto get32 = [&](size_t at) { return uint32_t(get16(at)) << 16 | get16(at + 2); };
  const int tables = get16(4);
  size_t dirName = 0;
  // The table directory starts after a 12-byte header and has 16-byte records: tag, checksum,
  // offset at +8 and length at +12. Zero can mean "not found" because no record starts there.
  for (int i = 0; i < tables; ++i)
    if (std::memcmp(&font[12 + 16 * i], "name", 4) == 0) dirName = 12 + 16 * i;
  ASSERT_GT(dirName, 0u);
  const uint32_t name = get32(dirName + 8);
  // Each case overwrites bytes at an absolute position in the font. In the name table the record
  // count is at +2 and the offset of the string storage at +4.
  struct {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    bool listed;
  } cases[] = {
      {"table beyond the file", dirName + 8, {0x7F, 0xFF, 0xFF, 0xF0}, false},
      {"length beyond the file", dirName + 12, {0x7F, 0xFF, 0xFF, 0xF0}, false},
      {"record count beyond the table: the records inside it are read", name + 2, {0xFF, 0xFF}, true},
      {"storage beyond the table", name + 4, {0xFF, 0xF0}, false},
      {"directory count beyond the file", 4, {0x7F, 0xFF}, false},
      {"intact", 0, {0, 1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for every case, so the damage does not add up. The intact case writes the version
    // number the font already starts with, which shows that the setup itself yields a listed font.
    std::vector<uint8_t> damaged = font;
    std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(c.at));
    TFontLists lists;
    TMemoryFontSource source(damaged.data(), damaged.size());
    ReadFontFile("damaged.ttf", source, lists);
    EXPECT_EQ(lists.Available(), c.listed);
    // The cuts leave nothing, one byte less than the 12-byte header, a directory broken off in its
    // sixth record (12 + 5 * 16 = 92), and a name table that ends 4 bytes into its first record.
    // None leaves a complete name, so nothing may be listed, whatever the damage.
    for (size_t cut : {size_t(0), size_t(11), size_t(100), size_t(name + 10)}) {
      TFontLists part;
      TMemoryFontSource truncated(damaged.data(), cut);
      ReadFontFile("cut.ttf", truncated, part);
      EXPECT_FALSE(part.Available()) << cut;
    }
  }
}

TEST(FontLists, CmapOfTheSelectedFont) {
  // The bitmap is needed only for its canvas, through which the font is selected.
  TBitmap bitmap(10, 10, pf24bit);
  bitmap.Canvas().Font.FaceName = u"Liberation Sans";
  bitmap.Canvas().Font.Height = -20;
  std::vector<uint32_t> chars, glyphs;
  bool found = false;
  ReadFontCmap(bitmap.Canvas(), chars, &glyphs, true, &found);
  EXPECT_TRUE(found);
  // The two lists run in parallel: the glyph of chars[i] is glyphs[i]. The lookup of 'A' below
  // relies on it.
  ASSERT_EQ(chars.size(), glyphs.size());
  EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
  auto a = std::find(chars.begin(), chars.end(), uint32_t('A'));
  ASSERT_NE(a, chars.end());
  EXPECT_EQ(glyphs[a - chars.begin()], 36u);
}

TEST(FontLists, SubsetsKeepGlyphIdsAndThePdfTables) {
  REQUIRE_FONTTOOLS();
  const std::string folder = TempFolder();
  std::string output;
  ASSERT_TRUE(RunTool({kPython, kScript, "gids", kSans, "Ab"}, 60, &output));
  std::istringstream ids(output);
  std::vector<uint32_t> glyphs;
  // Reads numbers until extraction fails at the end of the output; "Ab" must give exactly two.
  for (uint32_t g; ids >> g;) glyphs.push_back(g);
  ASSERT_EQ(glyphs.size(), 2u);

  std::vector<uint8_t> pdf;
  ASSERT_TRUE(MakeFontSubset(kSans, glyphs, 0, pdf, true));
  const std::vector<uint8_t> whole = ReadFile(kSans);
  // Two glyphs out of the whole font must shrink it to less than a quarter, so a subset that is
  // merely the full file fails here.
  EXPECT_LT(pdf.size(), whole.size() / 4);
  WriteFile(folder + "/pdf.ttf", pdf);
  ASSERT_TRUE(RunTool({kPython, kScript, "pdfsubset", kSans, folder + "/pdf.ttf", "Ab"}, 60, &output)) << output;
  // The variable still held the glyph ids from the first call, so this also relies on RunTool
  // replacing the text instead of appending to it.
  EXPECT_EQ(output, "ok\n");

  // The eBook font files keep what the subsetter gives.
  std::vector<uint8_t> ebook;
  ASSERT_TRUE(MakeFontSubset(kSans, glyphs, 0, ebook, false));
  EXPECT_EQ(ebook, SubsetFontGlyphs(whole.data(), whole.size(), 0, glyphs));
  // The same glyphs give a larger file here, because the PDF variant leaves out tables that the
  // eBook one keeps.
  EXPECT_GT(ebook.size(), pdf.size());

  // Bytes that cannot be cut are embedded whole; a collection's face comes out as a font of its own.
  const std::vector<uint8_t> junk(64, 7);
  std::vector<uint8_t> out;
  // Unparsable bytes count as success with the input handed back unchanged, whereas a file that
  // cannot be read returns false, as the missing path below shows.
  ASSERT_TRUE(MakeFontSubsetFrom(junk.data(), junk.size(), glyphs, 0, out, true));
  EXPECT_EQ(out, junk);
  EXPECT_FALSE(MakeFontSubset(folder + "/missing.ttf", glyphs, 0, out, true));
}

TEST(FontLists, CollectionFacesAreCutOnTheirOwn) {
  REQUIRE_FONTTOOLS();
  const std::string folder = TempFolder();
  ASSERT_TRUE(RunTool({kPython, kScript, "fixtures", folder}, 120));
  std::vector<uint8_t> face;
  // Index 1 picks the second face, the one the fixture test finds as Zex Coll B with real style 2.
  ASSERT_TRUE(MakeFontSubset(folder + "/two.ttc", {36, 69}, 1, face, true));
  WriteFile(folder + "/face.ttf", face);
  std::string output;
  ASSERT_TRUE(RunTool({kPython, "-c",
                       "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                       "print(sorted(f.keys())[1:3], f['head'].macStyle)",
                       folder + "/face.ttf"},
                      60, &output));
  // fontTools adds a GlyphOrder key, which sorts ahead of lower-case tags, and the slice skips it.
  // A remaining table with a capital tag, such as OS/2 or GSUB, would shift the slice and fail the
  // comparison. The macStyle of 2 is the italic bit, so the italic face was cut and not its
  // neighbour.
  EXPECT_EQ(output, "['cmap', 'cvt '] 2\n");
}

// The fuzz target's seeds start valid: the cut font and the collection of two copies are listed.
TEST(FontLists, FuzzSeedsAreFonts) {
  const std::vector<std::string> seeds = SfntSeeds();
  ASSERT_GE(seeds.size(), 2u);
  // Only the first two seeds are promised to be fonts; further ones are not looked at.
  for (int i = 0; i < 2; ++i) {
    TFontLists lists;
    // The source is given a pointer into the seed's own bytes, so seeds has to stay alive and
    // unchanged while the font is read.
    TMemoryFontSource source(reinterpret_cast<const uint8_t*>(seeds[i].data()), seeds[i].size());
    EXPECT_TRUE(ReadFontFile("seed", source, lists));
    // With a single family the list holds just the faces read, one and two: ReadFontFile does not
    // complete the four styles as the list builders do.
    EXPECT_EQ(lists.FontFiles.size(), i == 0 ? 1u : 2u);
    for (const TFontFile& f : lists.FontFiles) EXPECT_EQ(f.Entry.PostScriptName, u"LiberationSans");
    if (i == 1) {
      // Both copies have the same PostScript name, so only the index tells them apart. A sum of 1
      // means one is 0 and the other 1, in either order.
      EXPECT_EQ(lists.FontFiles[0].Entry.CollectionIndex + lists.FontFiles[1].Entry.CollectionIndex, 1);
    }
  }
}
