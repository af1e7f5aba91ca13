// The RTF reader's pictures and shapes: snippets with the paragraphs and shapes they give, the
// drawing properties the dump does not show, and hostile picture data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <sstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfReader.h"
#include "foundation/Containers.h"
#include "foundation/HexText.h"
#include "tests/support/DocBuilder.h"
#include "tests/files/FilesTestSupport.h"

namespace {

// Keeps just the dump lines that begin with "par" and ends each with a line feed, so a case states
// its paragraphs and is not disturbed by the rest of the dump.
std::string ParLines(const TDoc& doc) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line))
    if (line.compare(0, 3, "par") == 0) out += line + "\n";
  return out;
}

// The string is sized to two digits per byte beforehand because BytesToHexText writes straight
// into its buffer; the count passed is that of the bytes, not of the digits.
std::string Hex(const std::string& bytes) {
  std::string out(bytes.size() * 2, '0');
  BytesToHexText(reinterpret_cast<const uint8_t*>(bytes.data()), out.data(), static_cast<int32_t>(bytes.size()));
  return out;
}

// Gives a zlib stream. compressBound supplies the worst-case size for the buffer, compress2
// replaces size with the length it really wrote, and the resize cuts off the unused tail.
std::string Deflate(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), 9);
  out.resize(size);
  return out;
}

// Held as hex digits, ready to paste into a \pict group. Two digits make one byte, so cutting it
// after 7 digits splits a pair.
const std::string kPng100x50 = Hex(MakeTestPicture("png", 100, 50));
const std::string kSvg40x20 =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\" "
    "fill=\"red\"/></svg>";

// Builds a shape of type 75 whose pib property holds the PNG. The props text goes in as raw RTF
// between those two, so its braces must balance; it may hold \sp groups as well as shape words,
// which then follow \shpwr0 and the rectangle.
std::string FloatingShape(const std::string& props) {
  return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000\\shpwr0{\\sp{\\sn shapeType}{\\sv 75}}" +
         props + "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + kPng100x50 + "}}}}}";
}

struct TCase {
  const char* name;
  // A std::string rather than a C string, because the \bin case embeds raw PNG bytes and these
  // include zeros.
  std::string rtf;
  std::string pars;
  // Stays zero unless a case names a target; ptInNote makes the same floating shape come out
  // inline.
  uint8_t pasteTarget = 0;
};

TEST(RtfPictures, SnippetsGiveTheirPicturesAndShapes) {
  // The raw bytes serve the \bin case. Its count is this string's size, without the space that
  // ends the control word, so braces or backslashes among the bytes are not read as RTF.
  const std::string binPng = MakeTestPicture("png", 100, 50);
  // Goals are in twips, 15 to a pixel: 1440 by 720 gives 96x48. Without goals the size comes from
  // the picture itself, and \picscalex50 leaves no scale. With goals the scales are kept within 1
  // to 1000, so 0 and 5000 become 1 and 1000. The four bytes after \bin4 are two braces, a
  // backslash and a brace; the next brace closes the group, and b is text again. A \pict without a
  // type word gives no shape, even with good PNG data.
  const TCase cases[] = {
      {"inline picture with goals", "{\\rtf1 a{\\pict\\pngblip\\picwgoal1440\\pichgoal720 " + kPng100x50 + "}b}",
       "par 0 story=0 length=3 \"a\"{shape png 96x48 props=120:1}\"b\"\n"},
      {"measured picture", "{\\rtf1 {\\pict\\pngblip\\picscalex50 " + kPng100x50 + "}}",
       "par 0 story=0 length=1 {shape png 100x50 props=120:1}\n"},
      {"hex data with line ends and a split pair", "{\\rtf1 {\\pict\\pngblip " + kPng100x50.substr(0, 7) + "\r\n" +
                                                      kPng100x50.substr(7) + "}}",
       "par 0 story=0 length=1 {shape png 100x50 props=120:1}\n"},
      {"svgdata over PNG",
       "{\\rtf1 {\\pict\\pngblip{\\*\\svgdata " + Hex(Deflate(kSvg40x20)) + "}\\picwgoal0 " + kPng100x50 + "}}",
       "par 0 story=0 length=1 {shape svg 40x20 props=120:1}\n"},
      {"damaged svgdata falls back to the PNG",
       "{\\rtf1 {\\pict\\pngblip{\\*\\svgdata 789c0102}" + kPng100x50 + "}}",
       "par 0 story=0 length=1 {shape png 100x50 props=120:1}\n"},
      {"raw PNG after \\bin", "{\\rtf1 a{\\pict\\pngblip\\bin" + std::to_string(binPng.size()) + " " + binPng + "}b}",
       "par 0 story=0 length=3 \"a\"{shape png 100x50 props=120:1}\"b\"\n"},
      {"\\bin4 with braces that are data", "{\\rtf1 a{\\pict\\jpegblip\\bin4 {}\\}}b}", "par 0 story=0 length=2 \"ab\"\n"},
      {"scales are limited",
       "{\\rtf1 {\\pict\\pngblip\\picscalex0\\picscaley5000\\picwgoal1500\\pichgoal750 " + kPng100x50 + "}}",
       "par 0 story=0 length=1 {shape png 100x50 scale=1,1000 props=120:1}\n"},
      {"an EMF", "{\\rtf1 {\\pict\\emfblip " + Hex(MakeTestPicture("emf", 20, 10)) + "}}",
       "par 0 story=0 length=1 {shape emf 20x10 props=120:1}\n"},
      {"undecodable and empty pictures are dropped",
       "{\\rtf1 a{\\pict\\pngblip 0102030405}b{\\pict\\pngblip}c{\\pict " + kPng100x50 + "}d}",
       "par 0 story=0 length=4 \"abcd\"\n"},
      {"deleted pictures are dropped", "{\\rtf1 a{\\deleted{\\pict\\pngblip " + kPng100x50 + "}}b}",
       "par 0 story=0 length=2 \"ab\"\n"},
      {"horizontal rule", "{\\rtf1 {\\pict{\\*\\picprop{\\sp{\\sn fHorizRule}{\\sv 1}}}\\pngblip}}",
       "par 0 story=0 length=1 {shape rule png 0x0 props=120:1,443:1,508:0,917:30,946:1,947:1}\n"},
      {"floating picture frame", "{\\rtf1 a" + FloatingShape("") + "b}",
       "par 0 story=0 length=2 \"a\"{field< #0 kind 7 shape png 100x50 wrap=2 z=0 rect=0,0,2000,1000 props=120:1,944:1}"
       "{field> #0 kind 7 shape png 100x50 wrap=2 z=0 rect=0,0,2000,1000 props=120:1,944:1}\"b\"\n"},
      {"the same shape in a note is inline", "{\\rtf1 a" + FloatingShape("") + "b}",
       "par 0 story=0 length=3 \"a\"{shape png 100x50 props=120:1}\"b\"\n", ptInNote},
      {"other shapes are dropped",
       "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + kPng100x50 +
           "}}}}{\\shprslt{\\pict\\pngblip " + kPng100x50 + "}}}b}",
       "par 0 story=0 length=2 \"ab\"\n"},
      {"shppict and nonshppict", "{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + kPng100x50 +
                                     "}}{\\nonshppict{\\pict\\pngblip " + kPng100x50 + "}}}",
       "par 0 story=0 length=1 {shape png 100x50 props=120:1}\n"},
      {"text box leaves its text",
       "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt b\\par c}}}d}",
       "par 0 story=0 length=3 \"ab\"{containerbreak}\npar 1 story=0 length=2 \"cd\"\n"},
      {"a text box's table leaves the row around the shape whole",
       "{\\rtf1 \\trowd\\cellx2000\\cellx4000 \\intbl a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}"
       "{\\shptxt b\\par \\trowd\\cellx1000 \\intbl c\\cell\\row d}}}e\\cell f\\cell\\row}",
       "par 0 story=0 length=3 format{InTable=1} \"ab\"{containerbreak}\n"
       "par 1 story=0 length=2 format{InTable=1} \"c\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row edges=1000}\n"
       "par 3 story=0 length=3 format{InTable=1} \"de\"{cell}\n"
       "par 4 story=0 length=2 format{InTable=1} \"f\"{cell}\n"
       "par 5 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"},
  };
  // The trace adds the case's name to a failure message, as the cases share the same checks.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtfMemory(c.rtf, c.pasteTarget);
    // A fatal check, because the next line dereferences the document; it ends the test, while a
    // failed EXPECT lets the remaining cases run.
    ASSERT_TRUE(doc);
    EXPECT_EQ(ParLines(*doc), c.pars);
  }
}

TEST(RtfPictures, ShapePropertiesPolygonAndDescription) {
  // The extra properties mix good and bad values: the polygon's second number matches its three
  // points, fFilled has a value that is not a number, and one name is unknown. The document must
  // load in spite of them.
  std::unique_ptr<TDoc> doc = LoadRtfMemory(
      "{\\rtf1 " +
      FloatingShape("{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;3;(0,0);(21600,0);(0,21600)}}"
                    "{\\sp{\\sn fFilled}{\\sv x}}{\\sp{\\sn FILLCOLOR}{\\sv 255}}{\\sp{\\sn unknownName}{\\sv 5}}"
                    "{\\sp{\\sn wzDescription}{\\sv A \\u8364?}}\\shpwr4\\shpwrk3\\shpz4") +
      "}");
  ASSERT_TRUE(doc);
  // Fatal, so that the shape is fetched only when index 0 exists.
  ASSERT_EQ(doc->Graphics->Count, 1);
  const TShape* s = doc->Graphics->Get<TShape>(0);
  const std::vector<TPoint> polygon{{0, 0}, {21600, 0}, {0, 21600}};
  EXPECT_EQ(s->Props.WrapPolygon, polygon);
  // A value that cannot be read leaves the property unset, which differs from storing 0.
  EXPECT_FALSE(s->Props.HasProp(spFilled));
  // Property names match without regard to case: the snippet spells this one FILLCOLOR.
  EXPECT_EQ(s->Props.GetProp(spFillColor), 255);
  EXPECT_EQ(s->Props.WrapSide, 3);
  EXPECT_EQ(s->Props.ZOrder, 0);  // the loader numbers the floating shapes from 0
  EXPECT_EQ(s->Props.Description, u"A \u20AC");
}

// Bytes that end too early, counts that lie, data that inflates without end and nesting without
// end: the reader's documented result or a failed load, never a crash or an unbounded allocation.
TEST(RtfPictures, HostileInputIsBounded) {
  // 70 << 20 is 73,400,320 zero bytes, which deflate to a tiny fraction of that. The snippet stays
  // small while its svgdata would inflate to 70 MiB.
  std::string bomb(70 << 20, '\0');
  const std::string bombHex = Hex(Deflate(bomb));
  // Clearing keeps the capacity, so shrink_to_fit asks for the memory back before the loads begin.
  bomb.clear();
  bomb.shrink_to_fit();
  std::string nested;
  // Each round opens two groups, so 200,000 are left open.
  for (int i = 0; i < 100000; ++i) nested += "{\\shp{\\*\\shpinst ";
  // A \bin count larger than the input takes the rest of it, so b is lost and the load still
  // succeeds; a negative count takes nothing, and b remains. Outside a picture \bin3 passes over
  // two braces and a backslash, which leaves b as text and not as the bold word. Hex data cut off
  // by the end of the input still gives its picture.
  const struct {
    const char* name;
    std::string rtf;
    const char* pars;  // nullptr: the load fails
  } cases[] = {
      {"\\bin count beyond the file", "{\\rtf1 a{\\pict\\pngblip\\bin100 xyz", "par 0 story=0 length=1 \"a\"\n"},
      {"\\bin2147483647", "{\\rtf1 a{\\pict\\pngblip\\bin2147483647 xyz}b}", "par 0 story=0 length=1 \"a\"\n"},
      {"\\bin beyond 2^32", "{\\rtf1 a{\\pict\\pngblip\\bin4294967300 xyz}b}",
       "par 0 story=0 length=1 \"a\"\n"},
      {"\\bin-5", "{\\rtf1 a{\\pict\\pngblip\\bin-5 }b}", "par 0 story=0 length=2 \"ab\"\n"},
      {"\\bin outside a picture", "{\\rtf1 a\\bin3 {}\\b}", "par 0 story=0 length=2 \"ab\"\n"},
      {"unterminated hex data", "{\\rtf1 a{\\pict\\pngblip " + kPng100x50,
       "par 0 story=0 length=2 \"a\"{shape png 100x50 props=120:1}\n"},
      {"a zlib bomb in svgdata", "{\\rtf1 {\\pict\\pngblip{\\*\\svgdata " + bombHex + "}" + kPng100x50 + "}}",
       "par 0 story=0 length=1 {shape png 100x50 props=120:1}\n"},
      {"100,000 nested shapes", "{\\rtf1 " + nested, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtfMemory(c.rtf);
    // No document is expected here, so the case must end before the checks that dereference it.
    if (!c.pars) {
      EXPECT_FALSE(doc);
      continue;
    }
    ASSERT_TRUE(doc);
    EXPECT_EQ(ParLines(*doc), c.pars);
  }
}

}  // namespace
