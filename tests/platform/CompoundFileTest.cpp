// The read-only compound-file reader: streams found by name, big and small, and damaged files
// (loops, numbers out of range, cut files) that must give false without reading outside the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/rtl/Bytes.h"
#include "platform/rtl/Streams.h"
#include "platform/sys/CompoundFile.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"
#include "tests/support/CompoundFileWriter.h"

namespace {

// Builds well-formed compound files in memory with WriteCompoundFile and reads them back through
// TCompoundFile, from disk or from memory, whole or by range. The layout returned by the writer
// tells where single table and directory entries lie, so the damage test can overwrite exactly one
// link or size and see whether opening or reading fails. The property set test needs no compound
// file: it assembles the bytes of one stream by hand and passes them to ReadPropertySet.
class CompoundFileTest : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/zex-compound-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
  }
  void TearDown() override { SysRemoveTree(root); }
  // Every call writes the same path, so a second Put replaces the file of the first.
  std::string Put(const std::string& bytes) {
    std::string path = root + "file.bin";
    WriteFileAtomic(path, bytes.data(), bytes.size());
    return path;
  }
};

// Byte i is the seed plus i * 7 modulo 251, so the pattern repeats after 251 bytes, which divides
// no power-of-two sector size. Neighbouring sectors therefore differ, and a sector read twice or
// in the wrong order changes the result.
std::string Pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7 % 251);
  return s;
}

TEST_F(CompoundFileTest, ReadsBigAndSmallStreamsByName) {
  // Streams below 4096 bytes live in the mini stream: 9000 bytes go through the main table, 300
  // through the mini table.
  const std::string big = Pattern(9000, 'a'), small = Pattern(300, 'q'), empty;
  TCompoundLayout f = WriteCompoundFile({{u"WordDocument", big}, {u"1Table", small}, {u"Empty", empty}});
  ASSERT_FALSE(f.Bytes.empty());
  std::string path = Put(f.Bytes);
  EXPECT_TRUE(SysIsCompoundFile(path));
  TCompoundFile cf;
  ASSERT_TRUE(cf.Open(path));
  std::string out;
  EXPECT_TRUE(cf.ReadStream(u"WordDocument", out));
  EXPECT_EQ(out, big);
  // 0x600 limits the read to the first 1536 of 9000 bytes.
  EXPECT_TRUE(cf.ReadStream(u"worddocument", out, 0x600));  // names compare without case; a prefix
  EXPECT_EQ(out, big.substr(0, 0x600));
  EXPECT_TRUE(cf.ReadStream(u"1Table", out));
  EXPECT_EQ(out, small);
  // out still holds the small stream here, so success must also clear it. An empty stream is thus
  // told from a missing one, which gives false.
  EXPECT_TRUE(cf.ReadStream(u"Empty", out));
  EXPECT_EQ(out, "");
  EXPECT_EQ(cf.FindStream(u"Missing"), -1);
  EXPECT_FALSE(cf.ReadStream(u"Missing", out));
  EXPECT_FALSE(cf.ReadStream(0, out));  // the root is no stream
}

TEST_F(CompoundFileTest, NotACompoundFile) {
  // The inputs are an empty file, the bare eight-byte signature with no header behind it, and 600
  // bytes that are long enough for a header but begin wrongly.
  for (const std::string& bytes : {std::string(), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
                                   std::string(600, 'x')}) {
    std::string path = Put(bytes);
    EXPECT_FALSE(SysIsCompoundFile(path));
    TCompoundFile cf;
    EXPECT_FALSE(cf.Open(path));
  }
  TCompoundFile cf;
  EXPECT_FALSE(cf.Open(root));  // a folder
  EXPECT_FALSE(cf.Open(root + "missing"));
}

// Each damage either makes the file unreadable or the stream unreadable; nothing reads outside
// the file (ASan watches) and no loop runs forever.
TEST_F(CompoundFileTest, DamagedFilesGiveFalse) {
  const std::string big = Pattern(9000, 'a'), small = Pattern(300, 'q');
  TCompoundLayout f = WriteCompoundFile({{u"WordDocument", big}, {u"Small", small}});
  struct Case {
    const char* what;
    // Changes a copy of the intact file in place, at offsets taken from the layout f.
    std::function<void(std::string&)> damage;
    bool opens;  // the file still opens; only the streams fail
  } cases[] = {
      {"a big chain loops", [&](std::string& b) { PutLE32(&b[f.FatEntryOffset(f.StreamStarts[0] + 3)], f.StreamStarts[0]); }, true},
      {"a big chain points past the table", [&](std::string& b) { PutLE32(&b[f.FatEntryOffset(f.StreamStarts[0] + 1)], 0x00FFFFFF); }, true},
      {"a big chain ends early", [&](std::string& b) { PutLE32(&b[f.FatEntryOffset(f.StreamStarts[0] + 1)], 0xFFFFFFFE); }, true},
      {"a stream larger than the file", [&](std::string& b) { PutLE32(&b[f.DirEntryOffset(1) + 0x78], 0x7FFFFFFF); }, true},
      {"a stream starts out of range", [&](std::string& b) { PutLE32(&b[f.DirEntryOffset(1) + 0x74], 0xFFFFFFF0); }, true},
      {"a mini chain loops", [&](std::string& b) {
         // Table entries are four bytes each. The second mini sector's entry now names the first
         // again, and as 300 bytes need five mini sectors of 64, the reader meets the loop before
         // it has enough data.
         PutLE32(&b[TCompoundLayout::SectorOffset(f.MiniFatStart) + 4 * (f.StreamStarts[1] + 1)], f.StreamStarts[1]);
       }, true},
      {"the directory chain loops", [&](std::string& b) { PutLE32(&b[f.FatEntryOffset(f.DirStart)], f.DirStart); }, false},
      {"the directory starts outside the file", [&](std::string& b) { PutLE32(&b[0x30], 5000); }, false},
      {"the table sector lies outside the file", [&](std::string& b) { PutLE32(&b[0x4C], 90000); }, false},
      {"the table has more sectors than the file", [&](std::string& b) { PutLE32(&b[0x2C], 0x40000000); }, false},
      {"the list of table sectors is damaged", [&](std::string& b) {
         PutLE32(&b[0x2C], 200);  // more than the header's 109 entries: the master chain is read
         // With 200 table sectors claimed, 91 do not fit in the header. These two fields send the
         // reader to sector 0 for them, as the first and single sector of the master list.
         PutLE32(&b[0x44], 0);
         PutLE32(&b[0x48], 1);
       }, false},
      {"the mini stream is longer than its chain", [&](std::string& b) { PutLE32(&b[f.DirEntryOffset(0) + 0x78], 0x100000); }, false},
      {"a bad sector size", [&](std::string& b) { PutLE16(&b[0x1E], 20); }, false},
      {"the file is cut in the directory", [&](std::string& b) { b.resize(TCompoundLayout::SectorOffset(f.DirStart) + 10); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the intact bytes, so damages do not add up and the offsets in f stay
    // right.
    std::string bytes = f.Bytes;
    c.damage(bytes);
    TCompoundFile cf;
    bool opened = cf.Open(Put(bytes));
    EXPECT_EQ(opened, c.opens);
    if (!opened) continue;
    std::string a, b;
    bool bigOk = cf.ReadStream(u"WordDocument", a), smallOk = cf.ReadStream(u"Small", b);
    // At least one stream must fail or come back different. The other may still be read: a loop in
    // the mini chain, for example, does not touch the big stream's chain.
    EXPECT_FALSE(bigOk && a == big && smallOk && b == small);
  }
}

}  // namespace

// The same file from memory, and byte ranges of streams through their sector lists: ranges across
// sector boundaries agree with the whole stream, ranges past the end are refused.
TEST_F(CompoundFileTest, MemoryOpenAndStreamRanges) {
  const std::string big = Pattern(9000, 'a'), small = Pattern(300, 'k');
  const std::string bytes = WriteCompoundFile({{u"Big", big}, {u"Small", small}}).Bytes;
  TCompoundFile file;
  ASSERT_TRUE(file.OpenMemory(bytes.data(), bytes.size()));
  struct {
    const char16_t* name;
    const std::string* data;
  } streams[] = {{u"Big", &big}, {u"Small", &small}};
  for (const auto& s : streams) {
    const int entry = file.FindStream(s.name);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(file.StreamSize(entry), s.data->size());
    // 60 to 69 crosses the edge of a 64-byte mini sector, 500 to 529 that of a 512-byte sector,
    // and 250 to 299 ends exactly with the small stream.
    for (auto [offset, count] : std::initializer_list<std::pair<size_t, size_t>>{{0, 10}, {60, 10}, {500, 30}, {250, 50}}) {
      // Leaves out 500 + 30 for the small stream, which has only 300 bytes.
      if (offset + count > s.data->size()) continue;
      std::string got(count, '\0');
      ASSERT_TRUE(file.ReadStreamRange(entry, offset, got.data(), count));
      EXPECT_EQ(got, s.data->substr(offset, count));
    }
    char b[4];
    // The range starts inside the stream and ends two bytes past it; it is refused as a whole, not
    // shortened.
    EXPECT_FALSE(file.ReadStreamRange(entry, s.data->size() - 2, b, 4));
    // In 64 bits this offset plus 4 wraps round to 2, so a bounds check that simply adds the two
    // would let it through.
    EXPECT_FALSE(file.ReadStreamRange(entry, UINT64_MAX - 1, b, 4));
  }
  // 100 bytes cannot hold the 512-byte header. The object was open before, and the new attempt
  // must still give false.
  EXPECT_FALSE(file.OpenMemory(bytes.data(), 100));
}

// A summary stream: the section of the format id with its code page, numbers and texts; offsets
// that point outside the stream skip their property.
TEST_F(CompoundFileTest, PropertySets) {
  // A section is its size, the number of properties, a pair of id and offset for each, and then
  // the values. Offsets count from the start of the section.
  std::string section;
  auto add32 = [](std::string& s, uint32_t v) {
    char b[4];
    PutLE32(b, v);
    s.append(b, 4);
  };
  // A placeholder for the size, filled in once the values are appended.
  add32(section, 0);
  add32(section, 4);
  // Size and count take 8 bytes and the four pairs 32, so the first value lies at 40.
  const uint32_t base = 8 + 32;
  std::string values;
  add32(section, 1), add32(section, base);
  add32(values, 2), add32(values, 1252);
  // The offset is taken before the value is appended: 8 bytes of values stand there already, which
  // gives 48.
  add32(section, 2), add32(section, base + uint32_t(values.size()));
  // Type 30 is a text with its length in bytes, here 6 with the closing zero. Two more zeros pad
  // it to a multiple of four, so the next value starts at 64.
  add32(values, 30), add32(values, 6), values += std::string("Title\0\0\0", 8);
  add32(section, 14), add32(section, base + uint32_t(values.size()));
  add32(values, 3), add32(values, 42);
  add32(section, 15), add32(section, 0x7FFFFFF0);  // outside
  section += values;
  // 40 bytes of head and 32 of values make 72.
  PutLE32(&section[0], uint32_t(section.size()));
  std::string stream(28, '\0');
  PutLE16(&stream[0], 0xFFFE);
  PutLE32(&stream[24], 1);
  // The format id fills bytes 28 to 43 and the offset after it 44 to 47, so the section starts at
  // 48.
  stream.append(reinterpret_cast<const char*>(kSummaryInformationId), 16);
  add32(stream, 48);
  stream += section;
  TPropertySet set;
  ASSERT_TRUE(ReadPropertySet(stream, kSummaryInformationId, set));
  EXPECT_EQ(set.CodePage, 1252);
  EXPECT_EQ(set.Values[2].Text, "Title");
  EXPECT_EQ(set.Values[14].Int, 42);
  // count is used because indexing with [] would itself add the entry.
  EXPECT_EQ(set.Values.count(15), 0u);
  EXPECT_FALSE(ReadPropertySet(stream, kDocSummaryInformationId, set));
  // Cut at 60, the stream keeps 12 of the section's 72 bytes.
  EXPECT_FALSE(ReadPropertySet(stream.substr(0, 60), kSummaryInformationId, set));
}
