// The plain-text reader through a file load: lines and line ends, marks and encodings, the File
// Conversion dialog and the remembered choice, a zero character, text cut by the window, and the
// memory an empty line takes.
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/PlainText.h"
#include "foundation/ConfigMan.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/OutsideTools.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the program holds: the address checker's count of the bytes asked for in a
// sanitized build, the allocator's count of the bytes in use (with its block headers) otherwise.
int64_t BytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

class PlainTextTest : public TFilesTest {
 protected:
  void SetUp() override {
    TFilesTest::SetUp();
    savedFlags = GeneralOptions.FlagsDOff;
  }
  void TearDown() override {
    GeneralOptions.FlagsDOff = savedFlags;
    TFilesTest::TearDown();
  }
  uint32_t savedFlags = 0;
};

std::string Utf16LE(const WideString& w) {
  std::string out;
  for (char16_t c : w) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

TEST_F(PlainTextTest, LinesEncodingsAndLineEnds) {
  struct {
    const char* what;
    std::string bytes;
    std::string text;
    int32_t encoding, lineEnds;
    bool asked;
  } rows[] = {
      {"empty file", "", "", 0, 0, false},
      {"CR LF", "a\r\nb", "a|b", 0, 0, false},
      {"CR CR", "a\r\rb", "a||b", 0, 1, false},
      {"single CRs", "a\rb\rc", "a|b|c", 0, 1, false},
      {"single LFs", "a\nb\nc\n", "a|b|c", 0, 2, false},
      {"LF LF", "a\n\nb", "a||b", 0, 2, false},
      {"LF CR", "a\n\rb", "a|b", 0, 3, false},
      {"a mix", "a\r\n\r\rb", "a|||b", 0, 0, false},
      {"tab and control characters", "a\tb\x01" "c", "a\tbc", 0, 0, false},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80", 1, 0, false},
      {"UTF-16 with its mark", "\xFF\xFE" + Utf16LE(u"x\u00e9\r\ny"), "x\xC3\xA9|y", 2, 0, true},
      {"UTF-16 without a mark", Utf16LE(u"Hello\r\nworld"), "Hello|world", 2, 0, true},
      {"Windows-1251", WideToCodePage(u"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", 1251),
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", 5, 0, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    proposals.clear();
    RememberedTextEncoding() = TRememberedTextEncoding();
    auto doc = Load(Put("t.txt", r.bytes));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Format, 6);
    EXPECT_EQ(Text(*doc), r.text);
    EXPECT_EQ(doc->TextEncoding, r.encoding);
    EXPECT_EQ(doc->LineBreaks, r.lineEnds);
    EXPECT_EQ(!proposals.empty(), r.asked);
    if (r.asked) {
      EXPECT_EQ(proposals[0], r.encoding);
    }
    EXPECT_FALSE(doc->IsReadOnly());
    EXPECT_TRUE(messages.empty());
  }
}

// The user's choice wins, is remembered for the same file (paths compare case-sensitively) and
// asked again for another; Cancel fails the load without an error box of its own.
TEST_F(PlainTextTest, ConfirmedEncodingIsRememberedAndCancelFails) {
  const std::string bytes = Utf16LE(u"\u00e9t\u00e9");
  std::string path = Put("a.txt", "\xFF\xFE" + bytes), other = Put("A.txt", "\xFF\xFE" + bytes);
  answer = 2;
  ASSERT_TRUE(Load(path));
  EXPECT_EQ(proposals.size(), 1u);
  EXPECT_EQ(RememberedTextEncoding().Code, 2);
  answer = -1;
  auto again = Load(path);  // remembered: no dialog
  ASSERT_TRUE(again);
  EXPECT_EQ(proposals.size(), 1u);
  EXPECT_EQ(again->TextEncoding, 2);
  EXPECT_FALSE(Load(other));  // another file asks, and Cancel fails the load
  EXPECT_EQ(proposals.size(), 2u);
  EXPECT_EQ(RememberedTextEncoding().Code, -1);
  EXPECT_TRUE(messages.empty()) << messages[0];
  // Bit 5 of FlagsDOff asks every time, also for plain UTF-8.
  GeneralOptions.FlagsDOff |= 0x20;
  answer = 6;
  auto asked = Load(Put("u.txt", "plain"));
  ASSERT_TRUE(asked);
  EXPECT_EQ(proposals.back(), 0);
  EXPECT_EQ(asked->TextEncoding, 6);
}

// A zero character ends the text; the document opens read-only with a warning naming the file,
// so that saving cannot replace the file with the part before it.
TEST_F(PlainTextTest, ZeroCharacterCutsTheTextAndOpensReadOnly) {
  std::string path = Put("z.txt", std::string("ab\r\ncd\0ef\r\ngh", 13));
  auto doc = Load(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(*doc), "ab|cd");
  EXPECT_TRUE(doc->IsReadOnly());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
}

// The window holds 64 KB at first: a UTF-8 character cut by its end is no reason to read the file
// as a code page, and the text across the refill comes out whole.
TEST_F(PlainTextTest, Utf8CharacterCutByTheWindow) {
  std::string bytes(65535, 'a');
  bytes += "\xC3\xA9tail";
  auto doc = Load(Put("long.txt", bytes));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->TextEncoding, 0);
  EXPECT_TRUE(proposals.empty());
  std::string text = Text(*doc);
  EXPECT_EQ(text.size(), 65535u + 6u);
  EXPECT_EQ(text.substr(65535), "\xC3\xA9tail");
}

}  // namespace

namespace {

// Memory blocks (clipboard text) never ask: the detected encoding is taken. A document made from
// UTF-16 clipboard text is UTF-16 little-endian whatever its bytes, and one that is to stay empty
// reads nothing. A zero character cuts the text but marks nothing read-only (there is no file).
TEST_F(PlainTextTest, MemoryBlocks) {
  struct {
    const char* what;
    std::string bytes;
    bool utf16Clipboard, staysEmpty;
    std::string text;
    int32_t encoding;
  } rows[] = {
      {"code page", WideToCodePage(u"\u00c0 bient\u00f4t", 1252), false, false, "\xC3\x80 bient\xC3\xB4t", 6},
      {"UTF-16 clipboard text", Utf16LE(u"a\u0100b"), true, false, "a\xC4\x80" "b", 2},
      {"UTF-16 clipboard text, odd length", "ab\r", true, false, "\xE6\x89\xA1", 2},
      {"stays empty", "text", false, true, "", -1},
      {"zero character", std::string("ab\0cd", 5), false, false, "ab", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->FromUtf16Clipboard = r.utf16Clipboard;
    doc->StaysEmpty = r.staysEmpty;
    TDocOpeningOptions options;
    options.Kind = 1;
    options.Format = 6;
    options.Address = reinterpret_cast<const uint8_t*>(r.bytes.data());
    options.Length = int32_t(r.bytes.size());
    ASSERT_TRUE(doc->Load(options));
    EXPECT_EQ(Text(*doc), r.text);
    EXPECT_EQ(doc->TextEncoding, r.encoding);
    EXPECT_FALSE(doc->IsReadOnly());
  }
  EXPECT_TRUE(proposals.empty());
  EXPECT_TRUE(messages.empty());
}

// The last line has no line end: the count leaves it out, as for every format.
TEST_F(PlainTextTest, DocconvInfoAndText) {
  std::string path = Put("ru.txt", WideToCodePage(u"\u041f\u0440\u0438\u0432\u0435\u0442\r\r\u043c\u0438\u0440", 1251));
  std::string out;
  setenv("LSAN_OPTIONS", "print_suppressions=0", 1);  // its output is compared
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--info", path}, 60, &out)) << out;
  EXPECT_EQ(out, "format: TXT\nencoding: windows-1251\nline ends: CR\nparagraphs: 2\n");
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", path}, 60, &out)) << out;
  EXPECT_EQ(out, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\n\xD0\xBC\xD0\xB8\xD1\x80\n");
}

// A text of millions of empty lines fits in memory: an empty paragraph holds under 190 bytes,
// counted as the difference between two loads so that what every document holds drops out.
TEST_F(PlainTextTest, AnEmptyLineTakesLittleMemory) {
  auto bytesHeld = [&](int lines) -> int64_t {
    const std::string path = Put("empty.txt", std::string(static_cast<size_t>(lines), '\n'));
    const int64_t before = BytesInUse();
    auto doc = Load(path);
    const int64_t held = BytesInUse() - before;
    EXPECT_TRUE(doc && doc->ParCount() == lines) << lines;  // the last line end closes the last line
    return held;
  };
  constexpr int kFew = 10000, kMany = 50000;
  bytesHeld(kFew);  // what the first load of a run sets up for good (pools, scratch buffers) drops out
  const int64_t few = bytesHeld(kFew), many = bytesHeld(kMany);
  EXPECT_LE((many - few) / (kMany - kFew), 190) << few << " then " << many << " bytes";
}

}  // namespace
