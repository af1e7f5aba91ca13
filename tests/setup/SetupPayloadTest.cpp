// Reading the installer's resources: inflating, the container and its damage, the string table.
#include <map>

#include "platform/sys/ProgramVersion.h"
#include "setup/SetupPayload.h"
#include "tests/setup/SetupSupport.h"

namespace {

// Packs containers and string tables in memory, reads them back through the installer's loaders,
// and then damages them in one way at a time. Inflating and parsing are first tested apart, then
// together through LoadSetupPayloadFrom, where a failure in either must leave no entries. The
// loaded entries and the string table are shared by the whole process, so each test that looks
// something up loads its own data first. The last test reads the resources really packed into the
// installer and checks that they are complete.
TEST(SetupInflate, GrowsFromATinyStartAndRefusesCutOrLongStreams) {
  std::string text;
  // The numbers run through 0 to 999 five times in mixed order, 19450 bytes in all. Starts of 1
  // and 255 must therefore grow the buffer, the third fits exactly, and the last is too large and
  // must be cut back to the text.
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919 % 1000) + ",";
  const std::string packed = Deflated(text);
  std::string out;
  for (size_t start : {size_t{1}, size_t{255}, text.size(), text.size() * 2}) {
    ASSERT_TRUE(InflateSetupResource(packed, start, out)) << start;
    EXPECT_EQ(out, text) << start;
  }
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x20;
  std::string badSum = packed;
  badSum.back() ^= 1;  // the Adler-32
  // Taking five bytes off the end removes the four-byte checksum and one byte of data, and two
  // bytes are just the zlib header. A surplus byte after a complete stream is refused as well.
  for (const std::string& bad : {packed.substr(0, packed.size() - 5), packed.substr(0, 2), flipped, badSum,
                                 packed + "x", std::string()}) {
    EXPECT_FALSE(InflateSetupResource(bad, 1, out));
    // out still held the full text before the first bad stream, so a failed call has to clear it.
    EXPECT_TRUE(out.empty());
  }
}

TEST(SetupContainer, ReadsEntriesAndRefusesDamageWithoutEntries) {
  // 255 is the longest name that the single length byte can state.
  const std::string longName(255, 'n');
  const std::string good = PackedEntry("zex", 46000.5, "ELF") + PackedEntry("Templates\\Letters\\A.rtf", 1.25, "{\\rtf1}") +
                           PackedEntry("empty", 2, "") + PackedEntry(longName, 3, "z");
  std::vector<TSetupEntry> entries;
  ASSERT_TRUE(ParseSetupContainer(good, entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].Name, "Templates\\Letters\\A.rtf");
  EXPECT_EQ(entries[1].Time, 1.25);
  EXPECT_EQ(entries[1].Bytes(), "{\\rtf1}");
  EXPECT_EQ(entries[2].Size, 0u);
  EXPECT_EQ(entries[3].Name, longName);

  std::string sizePastEnd = PackedEntry("a", 1, "abc");
  // The length byte, the one-letter name and eight bytes of time take up offsets 0 to 9, so offset
  // 10 is the lowest byte of the size.
  sizePastEnd[1 + 1 + 8] = 4;  // four data bytes claimed, three there
  std::string lengthPastEnd = PackedEntry("abc", 1, "");
  // The whole entry is 16 bytes long, so a name of 40 runs past its end.
  lengthPastEnd[0] = 40;
  struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"cut inside the header", good + PackedEntry("x", 1, "data").substr(0, 6)},
      {"a size past the end", PackedEntry("ok", 1, "1") + sizePastEnd},
      {"a name length past the end", lengthPastEnd},
      {"a parent part", PackedEntry("..\\x", 1, "x")},
      {"an absolute name", PackedEntry("\\etc\\x", 1, "x")},
      {"an empty part", PackedEntry("a\\\\b", 1, "x")},
      {"a dot part", PackedEntry("a\\.\\b", 1, "x")},
      {"a folder", PackedEntry("a\\", 1, "")},
      {"an empty name", PackedEntry("", 1, "x")},
      {"a control character", PackedEntry("a\nb", 1, "x")},
      {"a slash", PackedEntry("a/../../b", 1, "x")},
      {"broken UTF-8", PackedEntry("a\xC3", 1, "x")},
  };
  // entries is still filled from the good container, and some cases begin with valid entries.
  // Neither the old ones nor those read before the damage may remain.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSetupContainer(c.data, entries, &error)) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // The whole load refuses a damaged stream as well as damaged contents, and keeps no entries.
  ASSERT_TRUE(LoadSetupPayloadFrom(Deflated(good)));
  EXPECT_EQ(SetupEntries().size(), 4u);
  const std::string packed = Deflated(good);
  // All the data is there and only the last checksum byte is missing, yet the four entries loaded
  // above must go.
  EXPECT_FALSE(LoadSetupPayloadFrom(packed.substr(0, packed.size() - 1)));
  EXPECT_TRUE(SetupEntries().empty());
  EXPECT_FALSE(LoadSetupPayloadFrom(Deflated(PackedEntry("..\\x", 1, "x"))));
  EXPECT_TRUE(SetupEntries().empty());
}

TEST(SetupContainer, SelectsByNameOrFolderWithoutRegardToCase) {
  ASSERT_TRUE(LoadSetupPayloadFrom(Deflated(PackedEntry("zex", 1, "a") + PackedEntry("Templates\\B.rtf", 1, "b") +
                                            PackedEntry("TEMPLATES\\a.rtf", 1, "c") + PackedEntry("Templatesx", 1, "d"))));
  auto names = [](const std::vector<const TSetupEntry*>& v) {
    std::string s;
    for (const TSetupEntry* e : v) s += e->Name + ";";
    return s;
  };
  // A final backslash asks for everything in that folder, in container order and with the stored
  // spelling. Without it the name must match whole, so "Templates" finds nothing and "Templatesx"
  // is never taken for part of the folder.
  EXPECT_EQ(names(SelectSetupEntries("templates\\")), "Templates\\B.rtf;TEMPLATES\\a.rtf;");
  EXPECT_EQ(names(SelectSetupEntries("ZEX")), "zex;");
  EXPECT_EQ(names(SelectSetupEntries("Templates")), "");
}

TEST(SetupStrings, LooksUpByLanguageWithTheBaseLineAsFallback) {
  ASSERT_TRUE(LoadSetupStringsFrom(Deflated("000 5.0\r\n460 https://h/en\r\n463 https://h/fr\r\n500 Datei %s|zwei\r\n"
                                            "501 File %s\r\n940 Deutsch\r\n941 English\r\n")));
  TSetupStrings& s = SetupStrings();
  for (int language = 0; language < 8; ++language) {
    s.Language = language;
    EXPECT_EQ(GetSetupString(460), language == 3 ? "https://h/fr" : "https://h/en") << language;
    EXPECT_EQ(GetSetupString(0), "5.0") << language;
    EXPECT_EQ(GetSetupString(500), language == 1 ? "File %s" : "Datei %s\rzwei") << language;
  }
  s.Language = 1;
  // With this flag set the id is taken as it stands. Otherwise language 1 would turn 940 into 941.
  s.FillingLanguageList = true;
  EXPECT_EQ(GetSetupString(940), "Deutsch");
  s.FillingLanguageList = false;
  EXPECT_EQ(GetSetupString(940), "English");
  // An unknown id gives an empty text, while one malformed line makes the whole table fail to
  // load.
  EXPECT_EQ(GetSetupString(777), "");
  EXPECT_FALSE(LoadSetupStringsFrom(Deflated("000 ok\r\nbad line\r\n")));
}

TEST(SetupStrings, FormatFillsTheLastPlaceholderWithTheSecondValue) {
  EXPECT_EQ(FormatSetupText("install %s (version 5%s) now", "Q", ""), "install Q (version 5) now");
  EXPECT_EQ(FormatSetupText("%s and %s and %s", "a", "b"), "a and a and b");
  // A lone placeholder is also the last one, so it takes the second value and the first goes
  // unused.
  EXPECT_EQ(FormatSetupText("Cannot create file \"%s\".", "a", "/x/y"), "Cannot create file \"/x/y\".");
  EXPECT_EQ(FormatSetupText("none", "a", "b"), "none");
}

// The table packed into the installer: every translated text carries its English line's
// placeholders, and the texts named single have one line for every language.
TEST(SetupStrings, ThePackedTableIsCompleteInEveryLanguage) {
  ASSERT_TRUE(LoadSetupStrings());
  ASSERT_TRUE(LoadSetupPayload());
  TSetupStrings& s = SetupStrings();
  auto placeholders = [](const std::string& t) {
    size_t n = 0;
    for (size_t p = t.find("%s"); p != std::string::npos; p = t.find("%s", p + 2)) ++n;
    return n;
  };
  for (int base : {20, 40, 60, 100, 140, 160, 200, 220, 240, 260, 280, 300, 320, 400, 420, 440, 480, 500, 520, 540, 560,
                   580, 600, 620, 640}) {
    s.Language = kSetupEnglish;
    const std::string english = GetSetupString(base);
    ASSERT_FALSE(english.empty()) << base;
    for (int language = 0; language < 8; ++language) {
      s.Language = language;
      // The flag fetches the base line itself. Comparing addresses rather than texts then tells a
      // real translation from the fallback, even where both read the same. Language 0 is exempt
      // because the base line is its own.
      s.FillingLanguageList = true;
      const std::string& fallback = GetSetupString(base);
      s.FillingLanguageList = false;
      const std::string& text = GetSetupString(base);
      EXPECT_TRUE(language == 0 || &text != &fallback) << base << " lacks language " << language;
      EXPECT_EQ(placeholders(text), placeholders(english)) << base << "/" << language;
    }
  }
  for (int single : {0, 880, 900, 920, 960}) {
    // Eight lookups must end in a single key, which shows that no language has a differing line of
    // its own.
    std::map<std::string, int> seen;
    for (int language = 0; language < 8; ++language) {
      s.Language = language;
      ++seen[GetSetupString(single)];
    }
    EXPECT_EQ(seen.size(), 1u) << single;
  }
  s.Language = kSetupEnglish;
  EXPECT_EQ(GetSetupString(0), ProgramVersionDotted());
  EXPECT_NE(GetSetupString(40).find(GetSetupString(0)), std::string::npos);
  for (int id = 940; id < 948; ++id) EXPECT_FALSE(GetSetupString(id).empty()) << id;
  // The payload holds the program, the licence and the data folders.
  for (const char* name : {"zex", "License.txt", "THIRD-PARTY.md", "Icons\\48x48\\zex.png"})
    EXPECT_EQ(SelectSetupEntries(name).size(), 1u) << name;
  // These are lower bounds, so adding templates or clips does not break the test.
  EXPECT_GE(SelectSetupEntries("Templates\\").size(), 8u);
  EXPECT_GE(SelectSetupEntries("Clip Library\\").size(), 14u);
}

}  // namespace
