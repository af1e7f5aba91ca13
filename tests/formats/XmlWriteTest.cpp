// The XML writer: escaping, markers, raw markup and the three ways out (buffer, file, ZIP), with
// xmllint judging that what we write is well-formed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "foundation/Zip.h"
#include "formats/XML.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/XmlTestSupport.h"
#include "tests/support/OutsideTools.h"

namespace {

std::string Written(TXML& root) {
  std::unique_ptr<TMemory> out = root.SaveXML("", 0, smBuffer);
  return std::string(out->AsStringView());
}

std::string TempFolder() {
  char tmpl[] = "/tmp/zex-xmlwrite-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the parser gives back of a text we wrote: the units XML cannot hold are gone, a lone
// surrogate is U+FFFD, and in element text a raw line feed is dropped.
WideString ReadBack(WideStringView s, bool attribute) {
  WideString r;
  for (size_t i = 0; i < s.size(); i++) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      r += c;
      r += s[++i];
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      r += u'\xFFFD';
    } else if (IsXMLChar(c) && !(c == u'\n' && !attribute)) {
      r += c;
    }
  }
  return r;
}

}  // namespace

TEST(XmlWrite, EscapingAndShapes) {
  TXMLWork work;
  struct {
    const char* name;
    const char16_t* attr;  // nullptr: no attribute
    const char16_t* text;
    std::string expected;
  } cases[] = {
      {"attribute rules", u"a\nb\"c&d'e<f>g", u"", "<x v=\"a&#xA;b&quot;c&amp;d&apos;e&lt;f&gt;g\"/>"},
      {"text rules", nullptr, u"a\nb\"c&d'e<f>g", "<x>a\nb\"c&amp;d'e&lt;f&gt;g</x>"},
      {"empty element", nullptr, u"", "<x/>"},
      {"controls dropped, CR kept as a reference", u"\x01\t\x0B\r", u"a\x01\x08\x0C\x1F\t\rb",
       "<x v=\"\t&#xD;\">a\t&#xD;b</x>"},
      {"surrogates", nullptr, u"\U0001F600|\xD800|\xDC00x|\xFFFE\xFFFF|\x00E9\x20AC",
       "<x>\xF0\x9F\x98\x80|\xEF\xBF\xBD|\xEF\xBF\xBDx||\xC3\xA9\xE2\x82\xAC</x>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXML& root = AllocXMLNode();
    root.Name = "x";
    if (c.attr) root.AddAttrW("v", c.attr);
    root.Text = c.text;
    EXPECT_EQ(Written(root), c.expected);
    ReleaseXMLTree(&root);
  }
}

TEST(XmlWrite, MarkersRawPreserveAndPrettyPrint) {
  TXMLWork work;
  TXML& root = AllocXMLNode();
  root.Name = "w:document";
  root.AddAttrURI("xmlns:w", "/wordprocessingml/2006/main");
  root.AddAttrURI("xmlns:x", "urn:x");
  TXML& body = root.AddWChild("body");
  TXML& marker = body.AddChildText("zex:hilite", u"1");
  marker.Tag = kXMLMarkerTag;
  body.AddWChild("t").Text = u" lead";
  body.AddChildInt("n", -5);
  TXML& raw = body.AddChild("raw");
  raw.Text = WideString(1, u'\0') + u"<b>&</b>";
  TXML& p = body.AddWChild("p");
  p.AddWVal("v");
  p.AddWAttrInt("sz", 24);
  p.AddWAttrW("s", u"\u00E9");
  EXPECT_EQ(Written(root),
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:x=\"urn:x\">"
            "<w:body><!-- zex:hilite=1 --><w:t> lead</w:t><n>-5</n><raw><b>&</b>\r\n</raw>"
            "<w:p w:val=\"v\" w:sz=\"24\" w:s=\"\xC3\xA9\"/></w:body></w:document>");
  root.Preserve = 1;
  XMLPrettyPrint = 1;
  const std::string pretty = Written(root);
  XMLPrettyPrint = 0;
  EXPECT_NE(pretty.find("<w:t xml:space=\"preserve\"> lead</w:t>"), std::string::npos);
  EXPECT_EQ(pretty.substr(0, 14), "\r\n<w:document ");
  EXPECT_NE(pretty.find("\r\n<w:body>\r\n<!-- zex:hilite=1 -->\r\n<w:t"), std::string::npos);
  EXPECT_NE(pretty.find("\r\n</w:body>\r\n</w:document>"), std::string::npos);
  ReleaseXMLTree(&root);
  // A marker read back is a marker again.
  const std::string text = "<a><!-- zex:k=v=w --><!-- zex:b=1 --><c/></a>";
  TXML* read = ParseXML(text.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Written(*read), text);
  ReleaseXMLTree(read);
}

// Random texts of every awkward kind: what we write is well-formed for xmllint, and reads back as
// it went in, less what XML cannot hold.
TEST(XmlWrite, RandomTextsAreWellFormedAndReadBack) {
  REQUIRE_TOOL("xmllint");
  TXMLWork work;
  std::mt19937 random(42);
  const char16_t pool[] = {u'a', u'<', u'>', u'&', u'"', u'\'', u'\n', u'\r', u'\t', u'\x01', u'\x1F', u' ',
                           0xD83D, 0xDE00, 0xDC00, 0xFFFE, 0xFFFF, 0x00E9, 0x20AC, u']', u';', u'#', u'=', u'-'};
  auto randomText = [&] {
    WideString s;
    for (int n = random() % 40; n > 0; n--) s += pool[random() % (sizeof pool / sizeof pool[0])];
    return s;
  };
  TXML& root = AllocXMLNode();
  root.Name = "r";
  std::vector<WideString> attrs, texts;
  for (int i = 0; i < 300; i++) {
    TXML& c = root.AddChild("c");
    attrs.push_back(randomText());
    texts.push_back(randomText());
    c.AddAttrW("a", attrs.back());
    // Text that begins with U+0000 is raw markup, the caller's to make well-formed.
    if (!texts.back().empty() && texts.back()[0] == 0) texts.back()[0] = u'a';
    c.Text = texts.back();
  }
  const std::string folder = TempFolder();
  root.Path = Utf8ToWide(folder + "/random.xml");
  root.SaveXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 1 << 16, smFile);
  std::string out;
  EXPECT_TRUE(RunTool({"xmllint", "--noout", folder + "/random.xml"}, 60, &out)) << out;
  const std::string written = FileText(folder + "/random.xml");
  TXML* back = ParseXML(written.c_str());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Count, 300);
  for (int i = 0; i < 300; i++) {
    SCOPED_TRACE(i);
    WideString a;
    EXPECT_TRUE(back->Child(i)->GetAttrW("a", a));
    EXPECT_EQ(a, ReadBack(attrs[size_t(i)], true));
    EXPECT_EQ(back->Child(i)->Text, ReadBack(texts[size_t(i)], false));
  }
  ReleaseXMLTree(back);
  ReleaseXMLTree(&root);
  RunTool({"rm", "-rf", folder}, 10);
}

// ZIP mode leaves the bytes for the ZIP writer, which takes them instead of the (empty) file.
TEST(XmlWrite, ZipModeAndFileMode) {
  TXMLWork work;
  const std::string folder = TempFolder();
  TXML& root = AllocXMLNode();
  root.Name = "a";
  root.AddAttr("x", "1");
  root.AddChildText("b", u"t\u00E9");
  root.Path = Utf8ToWide(folder + "/word/sub/document.xml");
  EXPECT_EQ(root.SaveXML("<?xml?>", 64, smZip), nullptr);
  EXPECT_TRUE(PendingZipEntry.Active);
  EXPECT_EQ(FileText(folder + "/word/sub/document.xml"), "");  // the folders were made
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(Utf8ToWide(folder + "/p.zip")));
    ASSERT_TRUE(zip.AddFile(root.Path, u"word/document.xml"));
    ASSERT_TRUE(zip.Close());
  }
  EXPECT_FALSE(PendingZipEntry.Active);
  root.Path = Utf8ToWide(folder + "/plain/a.xml");
  EXPECT_EQ(root.SaveXML("", 0, smFile), nullptr);
  EXPECT_EQ(FileText(folder + "/plain/a.xml"), "<a x=\"1\"><b>t\xC3\xA9</b></a>");

  FILE* f = fopen((folder + "/p.zip").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  TUnpackedZip unpacked(fileno(f), WideString());
  TList trees;
  TXML& parsed = ParseEntry(unpacked, u"word/document.xml", trees);
  ASSERT_FALSE(parsed.IsNone());
  EXPECT_EQ(DumpXML(parsed), "a(x=1){b\"t\xC3\xA9\"}");
  EXPECT_EQ(WideToUtf8(parsed.Path), "word/document.xml");
  for (int32_t i = 0; i < trees.Count; i++) ReleaseXMLTree(trees.Get<TXML>(i));
  fclose(f);
  ReleaseXMLTree(&root);
  RunTool({"rm", "-rf", folder}, 10);
}

// A file that cannot be written is an error, not a quiet loss.
TEST(XmlWrite, UnwritableFileRaises) {
  TXMLWork work;
  TXML& root = AllocXMLNode();
  root.Name = "a";
  root.Path = u"/proc/zex-no/such.xml";
  EXPECT_THROW(root.SaveXML("", 0, smFile), Exception);
  ReleaseXMLTree(&root);
}
