// Packed lexicon files (.zlx) as written and read, damaged files, word-list files, and the table
// that shares loaded lexicons between dictionaries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "language/Lexicon.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/TestFolders.h"

namespace {

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A .zlx file of a raw word stream with the header values given.
std::string ZlxFile(std::string_view stream, uint32_t n, uint32_t p, uint32_t s, bool tab = false) {
  uLongf size = compressBound(static_cast<uLong>(stream.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
            static_cast<uLong>(stream.size()), 9);
  packed.resize(size);
  return U32(kLexiconSignature) + U32(n) + U32(p) + U32(s) + U32(0) + std::string(1, tab ? 1 : 0) +
         std::string(3, '\0') + packed;
}

// The inflated word stream of a .zlx file.
std::string StreamOf(const std::string& file) {
  const uint8_t* h = reinterpret_cast<const uint8_t*>(file.data());
  uLongf size = h[8] | h[9] << 8 | h[10] << 16 | static_cast<uint32_t>(h[11]) << 24;
  std::string out(size, '\0');
  if (size) uncompress(reinterpret_cast<Bytef*>(out.data()), &size, h + 24, static_cast<uLong>(file.size() - 24));
  out.resize(size);
  return out;
}

std::vector<std::string> WordsOf(const TSpellcheckLexicon& lexicon) {
  std::vector<std::string> words;
  for (uint32_t i = 0; i < lexicon.PackedCount(); ++i) words.emplace_back(lexicon.PackedEntry(i));
  return words;
}

std::vector<std::string> LinesOf(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(WideToUtf8(list[i]));
  return lines;
}

}  // namespace

// The stream of the file format's own example, and the writer's stream for each way of coding
// a word: shared bytes, the case switch of a twin, the explicit count before a word that begins
// below 0x40.
TEST(LexiconFile, ExampleStreamAndWriterCodings) {
  const std::string example("able\x7F\x04\x00\x7F\x02out\x00\x7F", 14);
  auto lexicon = ReadPackedLexicon(ZlxFile(example, 3, 14, 16), u"example.zlx");
  EXPECT_EQ(WordsOf(*lexicon), (std::vector<std::string>{"able", "Able", "about"}));
  EXPECT_EQ(lexicon->PackedWord(static_cast<uint32_t>(lexicon->FindPacked("ABOUT"))), "about");
  EXPECT_EQ(lexicon->FindPacked("abut"), -1);

  struct {
    std::vector<std::string> words;
    std::string stream;
    std::vector<std::string> order;
  } cases[] = {
      {{"about", "Able", "able"}, example, {"able", "Able", "about"}},
      {{"Hello", "hello"}, std::string("hello\x7F\x05\x00\x7F", 9), {"hello", "Hello"}},
      {{"3D", "-ism"}, std::string("-ism\x7F\x00" "3D\x7F", 9), {"-ism", "3D"}},
      {{"abd", "abc", "ab", "abc"}, "ab\x7F\x02" "c\x7F\x02" "d\x7F", {"ab", "abc", "abd"}},
      // Dropped: empty, a control byte first, the end mark or a NUL inside.
      {{"", "\x1F" "x", "a\x7F" "b", std::string("a\0b", 3), "ok"}, "ok\x7F", {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order.front());
    const std::string file = EncodePackedLexicon(c.words, false);
    EXPECT_EQ(StreamOf(file), c.stream);
    auto decoded = ReadPackedLexicon(file, u"x.zlx");
    EXPECT_EQ(WordsOf(*decoded), c.order);
  }
}

// A lexicon that breaks a bound of its header or of its stream is refused as a whole; the loader
// names the fault and nothing is kept.
TEST_F(ScratchHome, DamagedLexiconFilesAreRefused) {
  const uint32_t cap = kLexiconMaxStreamBytes;
  // Each case is refused for its own fault: the bounds of the header are checked before anything
  // is allocated or inflated.
  struct {
    const char* fault;
    std::string file;
  } cases[] = {
      {"shorter than the header says", ZlxFile("able\x7F", 1, 10, 5)},
      {"shorter than the header says", ZlxFile("able\x7F" "baker\x7F", 2, 11, 11).substr(0, 30)},
      {"no end mark", ZlxFile("able", 1, 4, 5)},
      {"repeats more of the word before it", ZlxFile("ab\x7F\x05" "c\x7F", 2, 6, 10)},
      {"ends before the last word", ZlxFile("ab\x7F" "cd\x7F", 3, 6, 20)},
      {"larger than any lexicon", ZlxFile("", 0, cap + 1, 0)},
      {"more words than the word stream", ZlxFile("ab\x7F", 2, 3, 6)},
      {"more words than the word stream", ZlxFile("ab\x7F", 0xFFFFFFFF, 3, 6)},
      {"a pool larger than the words", ZlxFile("ab\x7F", 1, 3, 3 + 64 + 1)},
      {"a pool larger than the words", ZlxFile("ab\x7F", 1, 3, 0xFFFFFFFF)},
      {"need more room than the header", ZlxFile("ab\x7F" "cd\x7F", 2, 6, 4)},
      {"an empty word", ZlxFile(std::string("ab\x7F\x00\x00\x7F", 6), 2, 6, 10)},
  };
  const std::string folder = root + "lex/";
  SysForceDirectories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string path = folder + "english.zlx";
    WriteFileAtomic(path, c.file.data(), c.file.size());
    for (bool editable : {false, true}) {
      TLexiconLoad load = LoadLexiconFile(Utf8ToWide(path), true, editable);
      EXPECT_EQ(load.Lexicon, nullptr);
      EXPECT_NE(load.Error.find(c.fault), std::string::npos) << load.Error;
    }
    EXPECT_EQ(ReadWholeFile(path), c.file);  // a damaged file is left as it is
  }
  // The bounds hold exactly at their limits.
  const std::string fine = ZlxFile("ab\x7F", 1, 3, 3 + 64);
  EXPECT_NE(ReadPackedLexicon(fine, u"x.zlx"), nullptr);
}

TEST_F(ScratchHome, WordListFilesLoseCommentsAndEmptyLines) {
  const std::string folder = root + "lex/";
  SysForceDirectories(folder);
  const std::string path = folder + "My Dictionary 1.tlx";
  const std::string text = "zebra\r\n#comment\r\n;semicolon\r\n\r\nice cream cone\r\n\xC3\xA9" "clair\r\nApple\r\n";
  WriteFileAtomic(path, text.data(), text.size());

  TSharedLexiconTable table;
  TLexiconLoad load = LoadLexiconFile(Utf8ToWide(path), false, true);
  ASSERT_NE(load.Lexicon, nullptr) << load.Error;
  TSpellcheckLexicon* lexicon = table.Add(std::move(load.Lexicon));
  lexicon->UseCount++;
  // In the order of the language: the accented letter sorts with its base letter.
  EXPECT_EQ(LinesOf(lexicon->Words), (std::vector<std::string>{"Apple", "\xC3\xA9" "clair", "ice cream cone", "zebra"}));
  EXPECT_EQ(lexicon->Editable, 1);
  EXPECT_EQ(lexicon->Modified, 1);
  EXPECT_EQ(load.MaxSpaces, 2);
  EXPECT_GE(lexicon->Alphabet.IndexOf(u"Z"), 0);
  EXPECT_LT(lexicon->Alphabet.IndexOf(u"#"), 0);

  // Nothing is written while the drive is held; the last release writes the list back.
  LexiconWritesHeld = [] { return true; };
  EXPECT_FALSE(lexicon->SaveIfModified());
  LexiconWritesHeld = nullptr;
  EXPECT_EQ(ReadWholeFile(path), text);
  EXPECT_TRUE(table.Release(lexicon));
  EXPECT_EQ(ReadWholeFile(path), "Apple\r\n\xC3\xA9" "clair\r\nice cream cone\r\nzebra\r\n");
  EXPECT_EQ(table.Count(), 0);
}

// What a file gives by how the dictionary uses it.
TEST_F(ScratchHome, LexiconFileKinds) {
  const std::string folder = root + "lex/";
  SysForceDirectories(folder);
  const std::string words = folder + "words.dic", missing = folder + "missing.tlx";
  WriteFileAtomic(words, "2\nfoo/S\nbar\n", 12);
  // The .dic of a hunspell dictionary only holds its place in the search order.
  TLexiconLoad dic = LoadLexiconFile(Utf8ToWide(words), false, false);
  ASSERT_NE(dic.Lexicon, nullptr);
  EXPECT_EQ(dic.Lexicon->Editable, 0);
  EXPECT_FALSE(dic.Lexicon->IsPacked());
  EXPECT_EQ(dic.Lexicon->Words.Count(), 0);
  // The own engine reads any file that is not packed as a word list.
  TLexiconLoad list = LoadLexiconFile(Utf8ToWide(words), true, false);
  ASSERT_NE(list.Lexicon, nullptr);
  EXPECT_EQ(list.Lexicon->Words.Count(), 3);
  // A missing fixed lexicon fails; a missing editable one is made empty.
  EXPECT_EQ(LoadLexiconFile(Utf8ToWide(missing), true, false).Lexicon, nullptr);
  TLexiconLoad made = LoadLexiconFile(Utf8ToWide(missing), true, true);
  ASSERT_NE(made.Lexicon, nullptr);
  EXPECT_EQ(made.Lexicon->Editable, 1);
  EXPECT_EQ(made.Lexicon->Words.Count(), 0);
  EXPECT_EQ(ReadWholeFile(missing), "");
  EXPECT_EQ(SortedFolderEntries(folder), "missing.tlx words.dic ");
}

// Two dictionaries listing the same lexicon file share one load.
TEST_F(ScratchHome, SharedLexiconIsLoadedOnceAndCounted) {
  const std::string path = root + "english.zlx";
  const std::string file = EncodePackedLexicon({"alpha", "beta"}, false);
  WriteFileAtomic(path, file.data(), file.size());
  TSharedLexiconTable table;
  int loads = 0;
  auto use = [&](const WideString& name) {
    TSpellcheckLexicon* lexicon = table.Find(name);
    if (!lexicon) {
      ++loads;
      lexicon = table.Add(LoadLexiconFile(name, true, false).Lexicon);
    }
    lexicon->UseCount++;
    return lexicon;
  };
  TSpellcheckLexicon* first = use(Utf8ToWide(path));
  TSpellcheckLexicon* second = use(Utf8ToWide(root + "ENGLISH.ZLX"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(first->UseCount, 2);
  EXPECT_FALSE(table.Release(first));
  EXPECT_EQ(table.Find(Utf8ToWide(path)), first);
  EXPECT_TRUE(table.Release(first));
  EXPECT_EQ(table.Find(Utf8ToWide(path)), nullptr);
  // A lexicon made in memory is freed at once.
  EXPECT_TRUE(table.Release(NewWordListLexicon().release()));
}

TEST_F(ScratchHome, UserDictionaryPathTakesTheFirstFreeNumber) {
  const WideString first = MakeUserDictionaryPath();
  EXPECT_EQ(first, GetDataFolder(dfkDictionaries) + u"My Dictionary 1.tlx");
  WriteFileAtomic(WideToUtf8(first), "", 0);
  EXPECT_EQ(MakeUserDictionaryPath(), GetDataFolder(dfkDictionaries) + u"My Dictionary 2.tlx");
}
