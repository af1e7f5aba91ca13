// Parsing archive entries, and package targets as archive keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "files/ReadContext.h"
#include "foundation/Zip.h"
#include "formats/XML.h"
#include "fuzz/DocLoadHarness.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/XmlTestSupport.h"
#include "tests/support/OutsideTools.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An archive with a stored, a deflated, an empty, a text-only and a damaged entry.
std::string MakeArchive(const std::string& folder) {
  const std::string path = folder + "/entries.zip";
  TZipFile zip;
  EXPECT_TRUE(zip.Open(Utf8ToWide(path)));
  const std::string doc = "<a x=\"1\"><b>t</b></a>";
  zip.Store = true;
  EXPECT_TRUE(zip.AddData(doc.data(), doc.size(), u"stored.xml"));
  zip.Store = false;
  EXPECT_TRUE(zip.AddData(doc.data(), doc.size(), u"word/deflated.xml"));
  EXPECT_TRUE(zip.AddData("", 0, u"empty.xml"));
  EXPECT_TRUE(zip.AddData("no element", 10, u"text.xml"));
  zip.Store = true;
  EXPECT_TRUE(zip.AddData(doc.data(), doc.size(), u"damaged.xml"));
  EXPECT_TRUE(zip.Close());
  // Spoil the stored copy of damaged.xml: its checksum no longer holds.
  std::string bytes = ReadAll(path);
  size_t at = bytes.rfind("<b>t</b>");
  EXPECT_NE(at, std::string::npos);
  bytes[at + 3] = 'X';
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(XmlEntry, EntriesFromFileAndMemory) {
  char tmpl[] = "/tmp/zex-xmlentry-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = MakeArchive(tmpl);
  const std::string bytes = ReadAll(path);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  TUnpackedZip fromFile(fileno(f), WideString());
  TUnpackedZip fromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), WideString());
  struct {
    const char16_t* key;
    const char* expected;
  } cases[] = {
      {u"stored.xml", "a(x=1){b\"t\"}"},  {u"word/deflated.xml", "a(x=1){b\"t\"}"},
      {u"WORD/Deflated.xml", "a(x=1){b\"t\"}"},  // keys compare without regard to case
      {u"missing.xml", "none"},           {u"empty.xml", "none"},
      {u"text.xml", "none"},              {u"damaged.xml", "none"},
      {u"word\\deflated.xml", "none"},    // keys hold "/"
  };
  for (TUnpackedZip* zip : {&fromFile, &fromMemory}) {
    TXMLWork work;
    TList trees;
    int found = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(WideToUtf8(c.key));
      TXML& root = ParseEntry(*zip, c.key, trees);
      EXPECT_EQ(root.IsNone() ? "none" : DumpXML(root), c.expected);
      if (!root.IsNone()) {
        found++;
        EXPECT_EQ(root.Path, c.key);
        EXPECT_EQ(trees.Last(), reinterpret_cast<TListItem>(&root));
      }
    }
    EXPECT_EQ(trees.Count, found);
    for (int32_t i = 0; i < trees.Count; i++) ReleaseXMLTree(trees.Get<TXML>(i));
  }
  fclose(f);
  // A block that is no archive gives no entries.
  TUnpackedZip junk(reinterpret_cast<const uint8_t*>("PK\3\4 not really"), 16, WideString());
  EXPECT_EQ(junk.Count(), 0);
  RunTool({"rm", "-rf", tmpl}, 10);
}

TEST(XmlEntry, PackageTargetsAsKeys) {
  struct {
    const char16_t* folder;
    const char16_t* target;
    const char* expected;
  } cases[] = {
      {u"word", u"media/image1.png", "word/media/image1.png"},
      {u"word", u"../customXml/item1.xml", "customXml/item1.xml"},
      {u"word", u"./styles.xml", "word/styles.xml"},
      {u"word", u"/word/document.xml", "word/document.xml"},
      {u"word", u"\\word\\media\\a.png", "word/media/a.png"},
      {u"word/sub", u"..//../x.xml", "x.xml"},
      {u"word", u"../../x.xml", ""},  // above the root: no entry
      {u"", u"Pictures/a.png", "Pictures/a.png"},
      {u"", u"/", ""},
      {u"a", u"b/", "a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.target));
    EXPECT_EQ(WideToUtf8(ResolveZipTarget(c.folder, c.target)), c.expected);
  }
  EXPECT_EQ(WideToUtf8(NormalizeZipPath(u"/a//b\\\\c/./d/../e")), "a/b/c/e");
  EXPECT_EQ(WideToUtf8(NormalizeZipPath(u"..")), "");
}

// The package form of fuzz input: named parts zipped, stored, so that mutations reach the XML.
TEST(XmlEntry, PackageFormOfFuzzInput) {
  const std::string input =
      "dropped\n=== [Content_Types].xml\n<Types><Default Extension=\"xml\"/></Types>\n=== word/document.xml\n"
      "<w:document><w:body/></w:document>";
  const std::string package = FuzzPackageBytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ASSERT_EQ(package.compare(0, 2, "PK"), 0);
  EXPECT_EQ(FuzzPackageBytes(reinterpret_cast<const uint8_t*>(package.data()), package.size()), package);
  TUnpackedZip zip(reinterpret_cast<const uint8_t*>(package.data()), package.size(), WideString());
  ASSERT_EQ(zip.Count(), 2);
  TXMLWork work;
  TList trees;
  EXPECT_EQ(DumpXML(ParseEntry(zip, u"[Content_Types].xml", trees)), "Types{Default(Extension=xml)}");
  EXPECT_EQ(DumpXML(ParseEntry(zip, u"word/document.xml", trees)), "w:document{w:body}");
  for (int32_t i = 0; i < trees.Count; i++) ReleaseXMLTree(trees.Get<TXML>(i));
  // A header line right after another one, with and without a line end at the end of the input.
  for (const std::string twoHeaders : {"=== a.xml\n=== b.xml", "=== a.xml\n=== b.xml\n<b/>"}) {
    const std::string made = FuzzPackageBytes(reinterpret_cast<const uint8_t*>(twoHeaders.data()), twoHeaders.size());
    TUnpackedZip two(reinterpret_cast<const uint8_t*>(made.data()), made.size(), WideString());
    EXPECT_EQ(two.Count(), 2) << twoHeaders;
  }
}
