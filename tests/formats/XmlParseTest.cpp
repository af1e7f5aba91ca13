// The XML parser over a table of cases: each input with its switches and the tree it gives.
#include <gtest/gtest.h>

#include <string>

#include "formats/XML.h"
#include "tests/formats/XmlTestSupport.h"

namespace {

enum : int { kCollapse = 1, kMixed = 2, kOdf = 4 };

struct TSwitches {
  explicit TSwitches(int s) {
    XMLCollapseSpaces = (s & kCollapse) != 0;
    XMLMixedContent = (s & kMixed) != 0;
    XMLOpenDocumentMode = (s & kOdf) != 0;
  }
  ~TSwitches() { XMLCollapseSpaces = XMLMixedContent = XMLOpenDocumentMode = 0; }
};

std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; i++) s += "<e>";
  return s + "x";
}

// An input, the switches it is parsed with and the dump of the tree it gives.
struct TParseCase {
  const char* name;
  std::string input;
  int switches;
  std::string expected;
};

}  // namespace

TEST(XmlParse, TableOfCases) {
  const TParseCase cases[] = {
      {"single quotes are no value", "<a x='1' y=\"2\"/>", 0, "a(y=2)"},
      {"references", "<a>&#65;&#x42;&nbsp;&lt;</a>", 0, "a\"AB<\""},
      {"text runs join", "<a>x<b/>y</a>", 0, "a\"xy\"{b}"},
      {"mixed content", "<a>x<b/>y</a>", kMixed, "a{content:zex\"x\" b content:zex\"y\"}"},
      {"collapse trims", "<w:t>  a b  </w:t>", kCollapse, "w:t\"a b\""},
      {"collapse keeps preserved", "<w:t xml:space=\"preserve\">  a </w:t>", kCollapse,
       "w:t(xml:space=preserve)\"  a \""},
      {"preserve is inherited and ended by default",
       "<a xml:space=\"preserve\"><b xml:space=\"default\"> x </b><c> y </c></a>", kCollapse,
       "a(xml:space=preserve){b(xml:space=default)\"x\" c\" y \"}"},
      {"without collapse nothing is trimmed", "<w:t>  a  </w:t>", 0, "w:t\"  a  \""},
      {"raw CR LF are dropped", "<a>a\r\nb</a>", 0, "a\"ab\""},
      {"raw TAB stays, other controls go", "<a>a\tb\x01\x1F" "c</a>", 0, "a\"a\\tbc\""},
      {"marker inside an element", "<a><!-- zex:hilite=1 --></a>", 0, "a{!zex:hilite\"1\"}"},
      {"marker name up to the last equals sign", "<a><!-- zex:k=v=w --></a>", 0, "a{!zex:k=v\"w\"}"},
      {"marker with an empty value", "<a><!-- zex:k= --></a>", 0, "a{!zex:k}"},
      {"marker outside elements is ignored", "<!-- zex:x=1 --><a/>", 0, "a"},
      {"comment without a space is no marker", "<a><!--zex:x=1 --></a>", 0, "a"},
      {"comment without zex is no marker", "<a><!-- x=1 --></a>", 0, "a"},
      {"a less-than sign inside a comment", "<a><!-- x<y --><b/></a>", 0, "a{b}"},
      {"CDATA is dropped", "<a><![CDATA[x]]></a>", 0, "a"},
      {"CDATA holding markup", "<a><![CDATA[<b>]]><c/></a>", 0, "a{c}"},
      {"first end tag closes", "<a><b></a>", 0, "a{b}"},
      {"end tag names are not compared", "<a><b>x</c>y</a>", 0, "a\"y\"{b\"x\"}"},
      {"declaration, doctype and instruction", "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><?pi x?><a/>",
       0, "a"},
      {"entities are never declared nor expanded",
       "<!DOCTYPE a [<!ENTITY e \"boom\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&e;&x;!</a>", 0, "a\"!\""},
      {"character references XML forbids give nothing", "<a>&#0;&#1;&#xD800;&#xFFFE;&#x110000;.</a>", 0, "a\".\""},
      {"astral references give a pair", "<a>&#x1F600;&#128512;</a>", 0, "a\"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\""},
      {"line feed and tab references", "<a>&#9;&#10;&#xD;</a>", 0, "a\"\\t\\n\\r\""},
      {"decimal reference with a non-digit", "<a>&#12a;b</a>", 0, "a\"b\""},
      {"hexadecimal reference too long", "<a>&#x000000041;b</a>", 0, "a\"b\""},
      {"a stray ampersand ends at the markup", "<a>AT&T <b/>x;</a>", 0, "a\"ATx;\"{b}"},
      {"a stray ampersand in a value ends at the quote", "<a x=\"&q\" y=\"2\"/>", 0, "a(x=,y=2)"},
      {"valid UTF-8", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", 0, "a\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"overlong and stray bytes give U+FFFD", "<a>\xC0\x80|\x80|\xFF</a>", 0,
       "a\"\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\""},
      {"encoded surrogate gives U+FFFD", "<a>\xED\xA0\x80</a>", 0, "a\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"cut sequence", "<a>\xE2\x82</a>", 0, "a\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"U+FFFF is dropped", "<a>x\xEF\xBF\xBFy</a>", 0, "a\"xy\""},
      {"attribute value with references", "<a x=\"l1&#10;l2&quot;&amp;\"/>", 0, "a(x=l1\\nl2\"&)"},
      {"value left open", "<a x=\"1", 0, "a(x=1)"},
      {"attribute without a name", "<a =\"1\" b=\"2\"/>", 0, "a(b=2)"},
      {"attribute without a value", "<a b c=\"3\">t</a>", 0, "a(c=3)\"t\""},
      {"element left open", "<a><b>x", 0, "a{b\"x\"}"},
      {"text after the root is ignored", "<a/><b/>", 0, "a"},
      {"no element", "just text", 0, "none"},
      {"empty text", "", 0, "none"},
      {"only a comment", "<!-- zex:a=1 -->", 0, "none"},
      {"less-than at the end", "<a><", 0, "a"},
      {"OpenDocument keeps spaces of text elements",
       "<office:text xml:space=\"preserve\"> z <text:p> a </text:p><text:span> b </text:span>"
       "<number:text> n </number:text><text:note-citation> 1 </text:note-citation>"
       "<text:bookmark-start> s </text:bookmark-start></office:text>",
       kOdf,
       "office:text(xml:space=preserve)\"z\"{text:p\" a \" text:span\" b \" number:text\" n \" "
       "text:note-citation\"1\" text:bookmark-start\" s \"}"},
      {"OpenDocument runs as children", "<text:p>a <text:s/> b</text:p>", kOdf | kMixed,
       "text:p{content:zex\"a \" text:s content:zex\" b\"}"},
      {"xml:space is stored but not read in OpenDocument mode", "<a xml:space=\"preserve\"> x </a>", kOdf | kCollapse,
       "a(xml:space=preserve)\"x\""},
      {"nesting of 1000 is read", Nested(1000), 0, "depth"},
      {"nesting of 1001 is damage", Nested(1001), 0, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSwitches s(c.switches);
    if (c.expected == "depth") {
      TXMLWork work;
      TXML* root = ParseXML(c.input.c_str());
      ASSERT_NE(root, nullptr);
      int depth = 1;
      const TXML* n = root;
      while (n->Count) {
        n = n->Child(0);
        depth++;
      }
      EXPECT_EQ(depth, 1000);
      EXPECT_EQ(WideToUtf8(n->Text), "x");
      ReleaseXMLTree(root);
      continue;
    }
    EXPECT_EQ(ParseAndDump(c.input), c.expected);
  }
}

// Long runs are scanned many bytes at a time: whatever ends a plain stretch (a reference, a
// multi-byte character, a control byte, the terminator) is found at any offset of a run, in text
// and in values, and a run cut by the end of the text loses nothing before it.
TEST(XmlParse, SpecialBytesAtEveryOffsetOfLongRuns) {
  struct TPiece {
    const char* raw;       // as written in the text or value
    const char* expected;  // as the dump shows it
  };
  const TPiece pieces[] = {{"&amp;", "&"}, {"&#x42;", "B"}, {"\xC3\xA9", "\xC3\xA9"}, {"\t", "\\t"},
                           {"\x01", ""},   {"\x7F", "\x7F"}, {"\r\n", ""},           {"\xFF", "\xEF\xBF\xBD"}};
  for (int before = 0; before <= 40; before++) {
    const std::string a(size_t(before), 'a'), b(size_t(40 - before), 'b');
    for (const TPiece& piece : pieces) {
      SCOPED_TRACE(std::to_string(before) + " " + piece.expected);
      EXPECT_EQ(ParseAndDump("<e>" + a + piece.raw + b + "<c/>" + b + "</e>"),
                "e\"" + a + piece.expected + b + b + "\"{c}");
      EXPECT_EQ(ParseAndDump("<e v=\"" + a + piece.raw + b + "\" w=\"" + a + "<'>" + "\"/>"),
                "e(v=" + a + piece.expected + b + ",w=" + a + "<'>)");
    }
    // Cut by the end of the text, inside a text run and inside a value.
    SCOPED_TRACE(before);
    EXPECT_EQ(ParseAndDump("<e>" + a + "&lt;" + a), "e\"" + a + "<" + a + "\"");
    EXPECT_EQ(ParseAndDump("<e v=\"" + a), "e(v=" + a + ")");
  }
}

// Names are matched by namespace: a known namespace's elements and attributes get its usual
// prefix whatever prefix the text binds, and a usual prefix bound elsewhere is moved aside.
TEST(XmlParse, NamespacesTakeTheirUsualPrefixes) {
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
  const TParseCase cases[] = {
      {"usual prefixes stay", "<w:p xmlns:w=\"" + w + "\"><w:r w:rsid=\"1\"/></w:p>", 0,
       "w:p(xmlns:w=" + w + "){w:r(w:rsid=1)}"},
      {"another prefix", "<ns0:p xmlns:ns0=\"" + w + "\"><ns0:pPr><ns0:jc ns0:val=\"center\"/></ns0:pPr></ns0:p>", 0,
       "w:p(xmlns:w=" + w + "){w:pPr{w:jc(w:val=center)}}"},
      {"default namespace", "<document xmlns=\"" + w + "\" xmlns:q=\"" + rel + "\"><body><p q:id=\"r1\" x=\"1\"/></body></document>",
       0, "w:document(xmlns:w=" + w + ",xmlns:r=" + rel + "){w:body{w:p(r:id=r1,x=1)}}"},
      {"a declaration after the attributes it binds", "<a:p a:x=\"1\" xmlns:a=\"" + w + "\"/>", 0,
       "w:p(w:x=1,xmlns:w=" + w + ")"},
      {"usual prefix bound elsewhere moves aside",
       "<w:x xmlns:w=\"urn:other\" xmlns:k=\"" + w + "\"><w:p/><k:p/></w:x>", 0,
       "x-w:x(xmlns:x-w=urn:other,xmlns:w=" + w + "){x-w:p w:p}"},
      {"a binding holds inside its element only",
       "<r xmlns:w=\"" + w + "\"><a xmlns:w=\"urn:other\"><w:p/></a><w:p/></r>", 0,
       "r(xmlns:w=" + w + "){a(xmlns:x-w=urn:other){x-w:p} w:p}"},
      {"an unknown default namespace inside a known one",
       "<document xmlns=\"" + w + "\"><x xmlns=\"urn:other\"><y/></x><body/></document>", 0,
       "w:document(xmlns:w=" + w + "){x(xmlns=urn:other){y} w:body}"},
      {"unbound prefixes stay as written", "<w:p><w:r/></w:p>", 0, "w:p{w:r}"},
      {"xml attributes are never renamed", "<a:t xmlns:a=\"" + w + "\" xml:space=\"preserve\"> x </a:t>", kCollapse,
       "w:t(xmlns:w=" + w + ",xml:space=preserve)\" x \""},
      {"package relationships go unprefixed",
       "<pr:Relationships xmlns:pr=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<pr:Relationship Id=\"rId1\"/></pr:Relationships>",
       0, "Relationships(xmlns=http://schemas.openxmlformats.org/package/2006/relationships){Relationship(Id=rId1)}"},
      {"OpenDocument trimming follows the usual name",
       "<o:text xmlns:o=\"" + text + "\"><o:p> a </o:p><o:list> b </o:list></o:text>", kOdf,
       "text:text(xmlns:text=" + text + "){text:p\" a \" text:list\"b\"}"},
      {"strict WordprocessingML reads as transitional", "<s:p xmlns:s=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"/>", 0,
       "w:p(xmlns:w=http://purl.oclc.org/ooxml/wordprocessingml/main)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSwitches s(c.switches);
    EXPECT_EQ(ParseAndDump(c.input), c.expected);
  }
  // Looked up by the usual names.
  TXMLWork work;
  TXML* root = ParseXML(("<ns0:p xmlns:ns0=\"" + w + "\"><ns0:pPr><ns0:jc ns0:val=\"center\"/></ns0:pPr></ns0:p>").c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->FindWChild("pPr").FindWChild("jc").WAttrIs("val", "center"));
  ReleaseXMLTree(root);
}

// Deep or wide hostile inputs cost time in proportion to their size and end without harm.
TEST(XmlParse, HostileInputsEndSoundly) {
  TXMLWork work;
  // Deep nesting far past the limit, unclosed: damage, not a stack overflow.
  std::string deep;
  for (int i = 0; i < 200000; i++) deep += "<e a=\"1\">";
  EXPECT_EQ(ParseXML(deep.c_str()), nullptr);
  // The classic entity bomb: declarations are skipped, references give nothing.
  std::string bomb = "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; i++)
    bomb += "<!ENTITY " + std::string(1, char('a' + i)) + " \"" + std::string(10, '&') + "\">";
  bomb += "]><l>&j;&j;</l>";
  EXPECT_EQ(ParseAndDump(bomb), "l");
  // One huge attribute and a huge number of them.
  std::string big = "<a v=\"" + std::string(8 << 20, 'x') + "\"/>";
  TXML* root = ParseXML(big.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(XMLAttrValue(root->FirstAttr).size(), size_t(8 << 20));
  ReleaseXMLTree(root);
  std::string many = "<a";
  for (int i = 0; i < 100000; i++) many += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  many += "/>";
  root = ParseXML(many.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->LastAttr - root->FirstAttr + 1, 100000);
  std::string v;
  EXPECT_TRUE(root->GetAttr("n99999", v));
  EXPECT_EQ(v, "99999");
  ReleaseXMLTree(root);
  // A reference that never closes runs only to the end of its run.
  std::string amp = "<a>" + std::string(1 << 20, '&') + "</a>";
  EXPECT_EQ(ParseAndDump(amp), "a");
}

// A job inside another (a language pack read during a load) leaves the outer tree's attributes.
TEST(XmlParse, NestedWorkKeepsOuterAttributes) {
  BeginXMLWork();
  TXML* outer = ParseXML("<a x=\"outer\" y=\"2\"/>");
  ASSERT_NE(outer, nullptr);
  BeginXMLWork();
  TXML* inner = ParseXML("<b z=\"inner\"/>");
  ASSERT_NE(inner, nullptr);
  ReleaseXMLTree(inner);
  EndXMLWork();
  EXPECT_EQ(XMLWorkDepth(), 1);
  std::string v;
  EXPECT_TRUE(outer->GetAttr("x", v));
  EXPECT_EQ(v, "outer");
  EXPECT_TRUE(outer->AttrIs("y", "2"));
  ReleaseXMLTree(outer);
  EndXMLWork();
  EXPECT_EQ(XMLWorkDepth(), 0);
  EXPECT_EQ(XMLAttrCount(), 0);
}

TEST(XmlParse, LookupsAndNone) {
  TXMLWork work;
  TXML* root = ParseXML(
      "<w:document><w:body><w:p w:rsid=\"00AB\"><w:r><w:t>12</w:t></w:r></w:p>"
      "<w:p w:val=\"\" x=\"\xC3\xA9\"/><o:p/><Override PartName=\"/word/document.xml\" ContentType=\"c\"/>"
      "</w:body></w:document>");
  ASSERT_NE(root, nullptr);
  TXML& body = root->FindWChild("body");
  ASSERT_FALSE(body.IsNone());
  TXML& p = body.FindChild("w:p");
  EXPECT_EQ(p.FindWChild("r").FindWChild("t").TextAsInt(-1), 12);
  EXPECT_EQ(p.FindWChild("r").TextAsInt(-1), -1);
  // Lookups on nothing chain to nothing.
  EXPECT_TRUE(root->FindChild("x").FindChild("y").FindWChild("z").IsNone());
  EXPECT_EQ(&XMLNone.FindChild("a"), &XMLNone);
  EXPECT_EQ(XMLNone.Parent, &XMLNone);
  std::string v = "kept";
  EXPECT_FALSE(p.GetAttr("nope", v));
  EXPECT_EQ(v, "kept");
  EXPECT_FALSE(p.GetWAttr("nope", v));
  EXPECT_EQ(v, "");
  EXPECT_TRUE(p.GetWAttr("rsid", v));
  EXPECT_EQ(v, "00AB");
  EXPECT_TRUE(p.WAttrIs("rsid", "00AB"));
  TXML& p2 = *body.Child(1);
  EXPECT_FALSE(p2.WAttrIs("val", ""));  // present but empty
  EXPECT_TRUE(p2.AttrIs("w:val", ""));
  WideString w;
  EXPECT_TRUE(p2.GetAttrW("x", w));
  EXPECT_EQ(w, u"\u00E9");
  EXPECT_TRUE(p2.GetAttr("x", v));
  EXPECT_EQ(v, "\xE9");  // cut to the low byte
  EXPECT_EQ(&body.FindChild2("w:none", "o:p"), body.Child(2));
  EXPECT_EQ(&body.FindChild2("w:p", "o:p"), &p);
  EXPECT_EQ(&body.FindChildByAttr("Override", "PartName", "/word/document.xml"), body.Child(3));
  EXPECT_TRUE(body.FindChildByAttr("Override", "PartName", "/word/other.xml").IsNone());
  ReleaseXMLTree(root);
}

TEST(XmlParse, TextAsInt) {
  TXML& n = AllocXMLNode();
  struct {
    const char16_t* text;
    int32_t expected;
  } cases[] = {{u"0", 0},          {u"-17", -17},        {u"+5", 5},   {u"2147483647", 2147483647},
               {u"-2147483648", INT32_MIN}, {u"2147483648", 99}, {u"", 99}, {u"1 ", 99},
               {u"0x10", 99},      {u"-", 99}};
  for (const auto& c : cases) {
    n.Text = c.text;
    EXPECT_EQ(n.TextAsInt(99), c.expected) << WideToUtf8(c.text);
  }
  ReleaseXMLTree(&n);
}

// Released nodes come back from the pool clean; trimming frees them.
TEST(XmlParse, PoolReusesCleanNodes) {
  TXMLWork work;
  TXML* root = ParseXML("<a x=\"1\" xml:space=\"preserve\"><b>t</b></a>");
  ASSERT_NE(root, nullptr);
  root->Tag = 5;
  root->Parent = root;
  ReleaseXMLTree(root);
  const int32_t pooled = XMLNodePoolCount();
  EXPECT_GE(pooled, 2);
  TXML& n = AllocXMLNode();
  EXPECT_EQ(XMLNodePoolCount(), pooled - 1);
  EXPECT_TRUE(n.Name.empty() && n.Text.empty() && n.Path.empty());
  EXPECT_EQ(n.Count, 0);
  EXPECT_EQ(n.FirstAttr, -1);
  EXPECT_EQ(n.Preserve, 0);
  EXPECT_EQ(n.Tag, 0);
  EXPECT_EQ(n.Parent, nullptr);
  ReleaseXMLTree(&n);
  ReleaseXMLTree(&XMLNone);  // ignored
  TrimXMLNodePool();
  EXPECT_EQ(XMLNodePoolCount(), 0);
}
