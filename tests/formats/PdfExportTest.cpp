// PDF export: the content operators of text runs, fills, waves and pictures; the font objects
// (widths runs, subsets, ToUnicode); and whole exports by docconv judged by poppler and qpdf, with
// the document's state after an export.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/StateFlags.h"
#include "document/ViewState.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/PngImage.h"
#include "formats/PdfContent.h"
#include "formats/PdfDoc.h"
#include "formats/PdfExport.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

namespace {

// The content and font tests open their fonts by path, so the glyph numbers and widths they spell
// out (an "a" is glyph 0044, 444 thousandths of an em wide) depend on exactly these files.
const std::string kFonts = "/usr/share/fonts/truetype/";
const std::string kSerif = kFonts + "liberation2/LiberationSerif-Regular.ttf";
const std::string kSerifBold = kFonts + "liberation2/LiberationSerif-Bold.ttf";

// Callers remove the folder as their last step, so an ASSERT that ends a test early leaves its
// files behind for inspection. The check here is an EXPECT because an ASSERT can only be used in a
// function returning void.
std::string TempFolder() {
  // mkdtemp writes the unique name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/zex-pdfexport-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

// A one-page document at 72 pixels per inch (a pixel is a point) whose fonts are the files given.
struct TContentFixture {
  // Declared before Pdf, so it is destroyed after the document that was created from it.
  TPDFDoc_Options Options;
  std::unique_ptr<TPDFDoc> Pdf;
  // With no files the font lists stay as Create left them; otherwise they are emptied first, so
  // that a lookup can only find the files given. No TDocument is passed, because these tests call
  // the drawing methods directly.
  explicit TContentFixture(const std::vector<std::string>& files, int32_t pages = 1) {
    Options.Flags = 0;
    Pdf = TPDFDoc::Create(nullptr, pages, Options);
    if (!files.empty()) {
      FreeFontFileList(Pdf->FontLists);
      BuildFontFileListsFrom(files, Pdf->FontLists);
    }
    Pdf->Resolution = 72;
    Page(0);
  }
  // Makes page i the target of the drawing calls that follow. The height of 792 points (11 inches)
  // is what flips the y axis: y runs down from the top here and up from the bottom in the PDF, so
  // 200 becomes 792 - 200 = 592. Switch pages through this method, or the height will not be set.
  void Page(int32_t i) {
    Pdf->CurrentPage = Pdf->Page(i);
    Pdf->CurrentPage->Height = 792;
  }
  // A reference to the current page's own stream, so clearing it really drops what was drawn. It
  // follows CurrentPage, and after Page(1) it is another string.
  std::string& Content() { return Pdf->PageContent(); }
  // A run in Liberation Serif at 10 points (an em of 10 pixels) with the advances given, or the
  // font's own widths.
  std::string Run(const std::u16string& text, int32_t style, TColor color = 0, std::vector<double> advances = {}) {
    // Clearing first means that the result holds this run's operators only. The fonts keep what
    // earlier runs recorded, which FontsAndSubsets relies on to collect characters over several
    // runs.
    Content().clear();
    // Advances are in thousandths of an em, one for each UTF-16 unit. Leaving them out gives the
    // font's own widths, the case in which no spacing correction is needed.
    if (advances.empty()) advances = OwnWidths(text, style);
    Pdf->Advances = advances;
    // The last two arguments are the position: x 100 and y 200, which show up as "100 592" in the
    // text matrix.
    Pdf->DrawTextRun(u"Liberation Serif", false, style, u"Times New Roman", 10, 100, color, text.data(),
                     static_cast<int32_t>(text.size()), 100, 200);
    return Content();
  }
  // Each UTF-16 unit is looked up alone, so the halves of a surrogate pair would be measured as
  // two characters. Runs with a pair, or with a character the font lacks, therefore pass their
  // advances explicitly.
  std::vector<double> OwnWidths(const std::u16string& text, int32_t style) {
    TPDFFont* font = Pdf->FontForRun(u"Liberation Serif", false, style, u"Times New Roman", u"", 0);
    std::vector<double> w;
    for (char16_t c : text) w.push_back(font->File->Width(font->File->GlyphOf(c)));
    return w;
  }
};

TEST(PdfExport, TextRunOperators) {
  TContentFixture f({kSerif});
  // Black text: no colour and no q/Q.
  std::string black = f.Run(u"Hello", 0);
  // Looking for a bare letter works because the text is written as hexadecimal glyph numbers, so
  // no letter of the words themselves can appear in the stream.
  EXPECT_EQ(black.find('q'), std::string::npos) << black;
  EXPECT_EQ(black.find("rg"), std::string::npos) << black;
  EXPECT_NE(black.find("BT\n/F1 10 Tf\n1 0 0 1 100 592 Tm\n[<"), std::string::npos) << black;
  // Advances equal to the widths: one hexadecimal string.
  EXPECT_EQ(std::count(black.begin(), black.end(), '<'), 1) << black;
  // The stream must end right at ET: no Q, and no newline after it.
  EXPECT_TRUE(black.ends_with(">] TJ\nET")) << black;

  // Coloured text inside q/Q with its fill colour.
  std::string red = f.Run(u"Hi", 0, RGBColor(255, 0, 0));
  EXPECT_TRUE(red.starts_with("q\nBT\n")) << red;
  EXPECT_NE(red.find("1 0 0 rg\n["), std::string::npos) << red;
  EXPECT_TRUE(red.ends_with("ET\nQ")) << red;

  // Synthetic bold and italic: the family has no bold or italic file.
  std::string bold = f.Run(u"Hi", 1);
  // Bold is imitated by filling and stroking the glyphs (2 Tr) with a line of 0.333, a thirtieth
  // of the 10 point em. Line width and render mode are graphics state that outlives ET, so even
  // black text needs q/Q here.
  EXPECT_TRUE(bold.starts_with("q\n0.333 w\nBT\n2 Tr\n")) << bold;
  EXPECT_TRUE(bold.ends_with("ET\nQ")) << bold;
  std::string italic = f.Run(u"Hi", 2);
  // The slant is the third number of the text matrix; .1763 is the tangent of 10 degrees. BT
  // resets that matrix, so nothing leaks into later text and q/Q is not needed.
  EXPECT_NE(italic.find("1 0 0 .1763 1 100 592 Tm"), std::string::npos) << italic;
  EXPECT_EQ(italic.find('q'), std::string::npos) << italic;

  // Four thousandths more per character: a correction of -12 every third character.
  std::vector<double> wider = f.OwnWidths(u"aaaaaaa", 0);
  // The drift grows by 4 a character: 4 and 8 are let pass, and at 12 a correction is written and
  // the count starts again. Seven characters give groups of 3, 3 and 1, with the last 4 left
  // uncorrected.
  for (double& w : wider) w += 4;
  std::string spaced = f.Run(u"aaaaaaa", 0, 0, wider);
  // Numbers in a TJ array are subtracted from the position, so a negative one widens the gap: -12
  // moves the next glyph 12 thousandths of an em to the right.
  EXPECT_NE(spaced.find("[<004400440044>-12<004400440044>-12<0044>] TJ"), std::string::npos) << spaced;

  // A character the font lacks is glyph 0 of width 1000; a surrogate pair is one glyph whose
  // advance is the sum of its units'.
  std::string missing = f.Run(u"\u4E00a", 0, 0, {1000, 444});
  // The advances given match the glyph widths, 1000 for glyph 0 and 444 for "a", so both glyphs
  // share one string without a correction.
  EXPECT_NE(missing.find("[<00000044>] TJ"), std::string::npos) << missing;
  // The pair's units sum to 500 + 500 = 1000, the width of glyph 0. If each unit were drawn as its
  // own glyph there would be three glyph numbers, and a correction if only one of the halves were
  // counted.
  std::string pair = f.Run(u"\U0001D400a", 0, 0, {500, 500, 444});
  EXPECT_NE(pair.find("[<00000044>] TJ"), std::string::npos) << pair;
}

TEST(PdfExport, FillsWavesClipsAndPictures) {
  TContentFixture f({kSerif});
  // The rectangle is left, top, right, bottom. The PDF wants the lower left corner and a size: x
  // 10, y 792 - 60 = 732, width 30 - 10 = 20, height 60 - 20 = 40.
  f.Pdf->FillRect(TRect{10, 20, 30, 60}, RGBColor(0, 0, 255));
  EXPECT_EQ(f.Content(), "q\n0 0 1 rg\n10 732 20 40 re\nf\nQ");
  f.Content().clear();
  // The push opens a q that the pop closes with Q, so the two must come in pairs. "W n" makes the
  // rectangle the clip without painting it, and its lower edge is 792 - 100 = 692.
  f.Pdf->PushClipRect(TRect{0, 0, 100, 100});
  f.Pdf->PopClip();
  EXPECT_EQ(f.Content(), "q\n0 692 100 100 re\nW\nn\nQ");
  f.Content().clear();
  // The wave is clipped to x 0 to 8 over the whole page height, so only its sides are cut. It
  // swings one point either side of 792 - 100 = 692, between 693 and 691, in steps of 2 points,
  // which makes a period of 4.
  f.Pdf->DrawWavyLine(0, 8, 100, 4, 1, 1, RGBColor(255, 0, 0));
  EXPECT_EQ(f.Content(),
            "q\n0 0 8 792 re\nW\nn\n1 w\n1 j\n1 0 0 RG\n0 693 m\n2 691 l\n4 693 l\n6 691 l\n8 693 l\nS\nQ");

  // The same JPEG twice is one image object; each page names it once.
  const std::string jpeg = MakeTestPicture("jpeg", 8, 6);
  f.Content().clear();
  // Every call gets its own copy of the bytes, so the two pictures can only be recognised as one
  // by their content, not by a shared buffer. The differing last argument must not split them
  // either.
  f.Pdf->DrawJpeg(TRect{0, 0, 80, 60}, std::string(jpeg), 8, 6, false);
  f.Pdf->DrawJpeg(TRect{0, 100, 80, 160}, std::string(jpeg), 8, 6, true);
  EXPECT_EQ(f.Pdf->ImageObjects.size(), 1u);
  EXPECT_EQ(f.Pdf->CurrentPage->Images.size(), 1u);
  // An image fills the unit square, so the matrix carries its size and place: 80 wide, 60 high,
  // lower edge at 792 - 60 = 732.
  EXPECT_NE(f.Content().find("80 0 0 60 0 732 cm\n/Img1 Do\n"), std::string::npos) << f.Content();
  EXPECT_NE(f.Pdf->ImageObjects[0]->Dict.find("/ColorSpace/DeviceRGB/Subtype/Image/Filter/DCTDecode/Width 8/Height 6"),
            std::string::npos);
}

// A PDF widths array has two forms: "first last width" for consecutive glyphs of one width, and
// "first [w w ...]" for consecutive glyphs whose widths differ. In the first case glyphs 3 and 4
// share 500 and become a range, and 5 stands alone as a list.
TEST(PdfExport, WidthsRuns) {
  EXPECT_EQ(PdfWidthsRuns({3, 4, 5}, {500, 500, 600}), " 3 4 500 5 [600]");
  // Equal widths are not enough for a range: "7 9 250" would also claim glyph 8, which is not in
  // the input.
  EXPECT_EQ(PdfWidthsRuns({7, 9}, {250, 250}), " 7 [250] 9 [250]");
  // Glyph 0 is left out of the result. The arrays found in NoUsedCharacterGivesGlyphZeroOnly
  // already open with "[0 [1000]", and the leading space of each run lets it be appended to such a
  // beginning.
  EXPECT_EQ(PdfWidthsRuns({0, 3, 4, 5}, {1000, 1, 2, 3}), " 3 [1 2 3]");
  // Without glyphs the result is empty and not a pair of brackets, so it adds nothing to the array
  // it is joined to.
  EXPECT_EQ(PdfWidthsRuns({}, {}), "");
}

// Draws on two pages with a regular and a bold file, then checks which font objects share what.
// There is one object for each style used, while the file reading, the subset name and the written
// font file are shared wherever two styles come from the same file.
TEST(PdfExport, FontsAndSubsets) {
  TContentFixture f({kSerif, kSerifBold}, 2);
  f.Run(u"ab", 0);
  f.Page(1);
  f.Run(u"bc", 0);
  f.Run(u"B", 1);
  f.Run(u"I", 2);  // italic from the regular file
  ASSERT_EQ(f.Pdf->Fonts.size(), 3u);
  // The characters are gathered over the whole document: "ab" on the first page and "bc" on the
  // second give one subset, with "b" counted once.
  EXPECT_EQ(f.Pdf->Fonts[0]->UsedChars, (std::set<uint32_t>{'a', 'b', 'c'}));
  // FileStyle is the style of the file that was found, not the one asked for. The italic run got
  // the regular file, hence 0 for the third font, and its slant must come from the text matrix.
  EXPECT_EQ(f.Pdf->Fonts[1]->FileStyle, 1);
  EXPECT_EQ(f.Pdf->Fonts[2]->FileStyle, 0);
  EXPECT_EQ(f.Pdf->Fonts[2]->File, f.Pdf->Fonts[0]->File);  // one reading of the file
  // A subset's name is a tag of six letters, a plus sign and the base name, hence the 7.
  EXPECT_EQ(f.Pdf->Fonts[0]->SubsetName.size(), 7 + std::string("LiberationSerif").size());
  EXPECT_EQ(f.Pdf->Fonts[0]->SubsetName.substr(6), "+LiberationSerif");
  EXPECT_EQ(f.Pdf->Fonts[2]->SubsetName, f.Pdf->Fonts[0]->SubsetName);  // one base name, one tag
  EXPECT_NE(f.Pdf->Fonts[1]->SubsetName.substr(0, 6), f.Pdf->Fonts[0]->SubsetName.substr(0, 6));
  // The name recorded is the one the document asked for, with the style digit appended, and not
  // the family that was used for drawing.
  EXPECT_EQ(f.Pdf->Fonts[0]->DocNames, (std::vector<WideString>{u"Times New Roman0"}));
  ASSERT_TRUE(f.Pdf->WriteFonts());
  // Two font files (regular and bold), each a font-file stream with /Length1.
  int files = 0;
  // Object numbers start at 1, as PDF keeps object 0 for its list of free numbers. An entry may be
  // null, so it is tested before its flags are read.
  for (size_t n = 1; n < f.Pdf->Objects.size(); ++n)
    if (f.Pdf->Objects[n] && (f.Pdf->Objects[n]->Flags & pofLength1)) ++files;
  EXPECT_EQ(files, 2);
  // This depends on the order in which WriteFonts adds its objects: the last font's ToUnicode map
  // has to be the last object of all.
  const std::string unicode = *f.Pdf->Object(f.Pdf->Objects.size() - 1)->Data;  // the last font's ToUnicode
  // Only "I" was drawn with the third font, so its map has a single entry, from glyph 002c to
  // U+0049, although the font file is shared with the regular text.
  EXPECT_NE(unicode.find("1 beginbfchar\n<002c> <0049>\nendbfchar"), std::string::npos) << unicode;
}

TEST(PdfExport, NoUsedCharacterGivesGlyphZeroOnly) {
  TContentFixture f({kSerif});
  // The only character drawn is one the font lacks. It is shown as glyph 0, so the font still has
  // to be written although no character of it was used.
  f.Run(u"\u4E00", 0, 0, {1000});
  ASSERT_TRUE(f.Pdf->WriteFonts());
  bool sawWidths = false;
  for (size_t n = 1; n < f.Pdf->Objects.size(); ++n) {
    const TPDFObject* o = f.Pdf->Object(static_cast<int32_t>(n));
    // The widths array is found by its beginning and then compared as a whole, which proves that
    // nothing follows glyph 0.
    if ((o->Flags & pofRaw) && o->Dict.starts_with("[0 [1000]")) {
      EXPECT_EQ(o->Dict, "[0 [1000]]");
      sawWidths = true;
    }
    // The font file must be a real one even with glyph 0 alone, and not an empty stream.
    if (o->Flags & pofLength1) {
      EXPECT_GT(o->Data->size(), 100u);
    }
  }
  // Without this the test would pass if no object matched and the comparison in the loop never
  // ran.
  EXPECT_TRUE(sawWidths);
}

// Text in a symbol font uses private characters from U+F000 up. The font records the low part
// (F041 as 41), while the ToUnicode map must give back F041, so that copied text equals the
// document's.
TEST(PdfExport, SymbolFontMapsToPrivateUse) {
  const std::string symbol = kFonts + "libreoffice/opens___.ttf";
  if (!std::filesystem::exists(symbol)) GTEST_SKIP() << "no symbol font";
  TContentFixture f({symbol});
  // Run always draws Liberation Serif, so this test sets the advances and calls DrawTextRun
  // itself. There must be one advance for the single character.
  f.Pdf->Advances = {1000};
  const std::u16string text = u"\uF041";
  f.Pdf->DrawTextRun(u"OpenSymbol", true, 0, u"Symbol", 10, 100, 0, text.data(), 1, 0, 10);
  ASSERT_EQ(f.Pdf->Fonts.size(), 1u);
  EXPECT_EQ(f.Pdf->Fonts[0]->UsedChars, (std::set<uint32_t>{0x41}));
  ASSERT_TRUE(f.Pdf->WriteFonts());
  const std::string unicode = *f.Pdf->Object(f.Pdf->Objects.size() - 1)->Data;
  // The entry is expected only if the font has a glyph for the character; a character without one
  // has nothing to map.
  if (f.Pdf->Fonts[0]->File->GlyphOf(0x41)) {
    EXPECT_NE(unicode.find("> <f041>\n"), std::string::npos) << unicode;
  }
}

// ---- Whole exports

std::string WriteFixture(const std::string& folder) {
  const std::string path = folder + "/in.rtf";
  // The exports below look for these pieces: the title, two headings for the outline, serif in
  // four styles and a mono face for the font count, a link, and a page break that puts the table
  // on page 2. The stream is a temporary, so the file is complete and closed at the end of the
  // statement.
  std::ofstream(path) << R"({\rtf1\ansi{\fonttbl{\f0 Liberation Serif;}{\f1 DejaVu Sans Mono;}})"
                         R"({\colortbl;\red200\green0\blue0;})"
                         R"({\stylesheet{\s1\outlinelevel0\b\fs32 heading 1;}{\s2\outlinelevel1\b\fs28 heading 2;}})"
                         R"({\info{\title The Title}{\author An Author}})"
                         R"(\pard\s1\outlinelevel0\b\fs32 First heading\par)"
                         R"(\pard\plain\f0\fs24 Plain words {\b bold words} {\i italic words} {\b\i both words}.\par)"
                         R"(\pard\s2\outlinelevel1\b\fs28 Second heading\par)"
                         R"(\pard\plain{\f1 mono words} {\cf1 red words}\par)"
                         R"({\field{\*\fldinst HYPERLINK "https://example.org/x"}{\fldrslt link words}}\par)"
                         R"(\pard\page Last page words\par)"
                         R"(\trowd\cellx2000\cellx4000\pard\intbl cell one\cell cell two\cell\row})";
  return path;
}

// Converts the fixture once and lets independent readers judge the result, from the structure
// (qpdf) to fonts, title, page texts, outline and link. The structure is checked first because the
// later answers mean little for a broken file.
TEST(PdfExport, DocconvWritesAPdfThatPopplerAndQpdfAccept) {
  REQUIRE_TOOL("pdffonts");
  REQUIRE_TOOL("qpdf");
  const std::string folder = TempFolder();
  const std::string in = WriteFixture(folder), out = folder + "/out.pdf";
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", in, out, "--to", "pdf", "--outlines"}, 120, &output)) << output;
  ASSERT_TRUE(RunTool({"qpdf", "--check", out}, 60, &output)) << output;
  // Every font embedded, subset and with a ToUnicode map.
  ASSERT_TRUE(RunTool({"pdffonts", out}, 60, &output)) << output;
  std::istringstream lines(output);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    // Rows for subset fonts begin with a six-letter tag and a plus sign, so the seventh character
    // tells them from the header and the line of dashes. The length test comes first to keep the
    // index in range.
    if (line.size() < 20 || line[6] != '+') continue;
    ++fonts;
    // The three "yes" columns are embedded, subset and has a ToUnicode map. A font that falls
    // short in one of them fails here with its row shown.
    EXPECT_NE(line.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << line;
  }
  EXPECT_EQ(fonts, 5) << output;  // serif in four styles and mono
  ASSERT_TRUE(RunTool({"pdfinfo", out}, 60, &output)) << output;
  EXPECT_NE(output.find("Title:           The Title"), std::string::npos) << output;
  // The newline is part of the match, so that a count such as 20 does not pass as 2.
  EXPECT_NE(output.find("Pages:           2\n"), std::string::npos) << output;
  // The text of each page.
  ASSERT_TRUE(RunTool({"pdftotext", "-f", "1", "-l", "1", out, "-"}, 60, &output)) << output;
  for (const char* words : {"First heading", "Plain words bold words italic words both words.", "Second heading",
                            "mono words red words", "link words"})
    EXPECT_NE(output.find(words), std::string::npos) << words << "\n" << output;
  // Text from after the page break must not be on page 1, which shows that the break was kept and
  // not merely that the words exist.
  EXPECT_EQ(output.find("Last page"), std::string::npos);
  ASSERT_TRUE(RunTool({"pdftotext", "-f", "2", "-l", "2", out, "-"}, 60, &output)) << output;
  for (const char* words : {"Last page words", "cell one", "cell two"})
    EXPECT_NE(output.find(words), std::string::npos) << words << "\n" << output;
  // Outline entries follow the headings; the link carries its address.
  ASSERT_TRUE(RunTool({"qpdf", "--json", out}, 60, &output));
  EXPECT_NE(output.find("\"title\": \"First heading\""), std::string::npos);
  EXPECT_NE(output.find("\"title\": \"Second heading\""), std::string::npos);
  // Rewrites the file with its streams uncompressed and no object streams, so the link's
  // dictionary can be found by a plain text search.
  ASSERT_TRUE(RunTool({"qpdf", "--qdf", "--object-streams=disable", out, folder + "/q.pdf"}, 60, &output)) << output;
  std::ifstream q(folder + "/q.pdf", std::ios::binary);
  std::stringstream qs;
  qs << q.rdbuf();
  EXPECT_NE(qs.str().find("/URI (https://example.org/x)"), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(PdfExport, DocconvEncryptsWithThePasswordFile) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdftotext");
  const std::string folder = TempFolder();
  const std::string in = WriteFixture(folder), out = folder + "/out.pdf";
  // The file ends in a newline that is not part of the password: qpdf and pdftotext open the
  // result below without it.
  std::ofstream(folder + "/pw") << "secret77\n";
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", in, out, "--to", "pdf", "--password-file", folder + "/pw"}, 120,
                      &output))
      << output;
  ASSERT_TRUE(RunTool({"qpdf", "--password=secret77", "--show-encryption", out}, 60, &output)) << output;
  // Revision 4 of the standard security handler with the AESv2 crypt filter, which is AES with a
  // 128-bit key.
  EXPECT_NE(output.find("R = 4"), std::string::npos) << output;
  EXPECT_NE(output.find("AESv2"), std::string::npos) << output;
  ASSERT_TRUE(RunTool({"pdftotext", "-upw", "secret77", out, "-"}, 60, &output)) << output;
  EXPECT_NE(output.find("Plain words"), std::string::npos) << output;
  // A wrong password has to be refused; otherwise the text read just before could also have come
  // from a file that opens for anyone.
  EXPECT_FALSE(RunTool({"pdftotext", "-upw", "wrong", out, "-"}, 60));
  std::filesystem::remove_all(folder);
}

TEST(PdfExport, PicturesAreImagesOfTheirPixelSizeStoredOnce) {
  REQUIRE_TOOL("pdfimages");
  const std::string folder = TempFolder();
  const std::string out = folder + "/pictures.pdf";
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", ZEX_SOURCE_DIR "/tests/data/rtf/seeds/pictures.rtf", out, "--to",
                       "pdf"},
                      120, &output))
      << output;
  ASSERT_TRUE(RunTool({"pdfimages", "-list", out}, 60, &output)) << output;
  // The seed's 12 x 8 picture is placed five times: one image object.
  std::istringstream lines(output);
  std::string line;
  std::set<std::string> objects;
  int placed = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    // The header has "type" in the type column and the line of dashes has too few cells, so both
    // are passed over. Of the two-part object ID only the number is read.
    if (!(cells >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object) ||
        type != "image")
      continue;
    if (width == "12") {
      EXPECT_EQ(height, "8") << line;
      ++placed;
      objects.insert(object);
    }
    EXPECT_EQ(enc, "jpeg") << line;
  }
  // Five rows with one object number between them: the picture is drawn five times but stored
  // once. Counting the rows as well shows that no placement was lost.
  EXPECT_EQ(placed, 5) << output;
  EXPECT_EQ(objects.size(), 1u) << output;
  std::filesystem::remove_all(folder);
}

// A PNG of RGBA rows (8 bits a channel), for fixtures with transparency.
std::string RgbaPng(int32_t width, int32_t height, const std::vector<uint32_t>& rgba) {
  // PNG stores its integers with the highest byte first. The cast keeps the low 8 bits of each
  // shifted value, so 0xFF0000FF gives the bytes ff 00 00 ff.
  auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
  };
  // The length of a chunk counts its data only, while the checksum covers the type and the data.
  // That is why the two are joined in body before crc32 runs.
  auto chunk = [&](std::string& png, const char* type, const std::string& data) {
    be32(png, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string raw;
  for (int32_t y = 0; y < height; ++y) {
    // Each PNG row starts with a filter byte; 0 means that the pixels follow unchanged.
    raw += '\0';
    // A pixel is 0xRRGGBBAA, and writing its highest byte first yields red, green, blue, alpha in
    // the order PNG wants.
    for (int32_t x = 0; x < width; ++x) be32(raw, rgba[static_cast<size_t>(y * width + x)]);
  }
  std::vector<Bytef> packed(compressBound(raw.size()));
  // Holds the buffer's capacity going in and the compressed size coming out; only that many bytes
  // go into the IDAT chunk.
  uLongf packedSize = packed.size();
  EXPECT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size()), Z_OK);
  std::string header;
  be32(header, static_cast<uint32_t>(width));
  be32(header, static_cast<uint32_t>(height));
  // The length is given because the literal contains zero bytes, which would end it early if it
  // were taken as a C string.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
  chunk(png, "IEND", "");
  return png;
}

// RTF carries pictures as hexadecimal text. Taking each byte as unsigned char matters: a negative
// char would be widened and print as ffffff89 instead of 89.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[3];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

// One line of "pdfimages -list" for an image (or a soft mask).
struct TListedImage {
  std::string Width, Height, Color, Components, Encoding, Object;
};

// Returns the rows of one type in the order pdfimages lists them. A soft mask is a row of its own
// with type "smask", so asking for "image" does not count it. Header and dashes drop out as they
// have no such type.
std::vector<TListedImage> ListedImages(const std::string& output, const std::string& kind = "image") {
  std::vector<TListedImage> images;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string page, num, type, bpc, interp, generation;
    TListedImage i;
    if (cells >> page >> num >> type >> i.Width >> i.Height >> i.Color >> i.Components >> bpc >> i.Encoding >>
            interp >> i.Object &&
        type == kind)
      images.push_back(i);
  }
  return images;
}

TEST(PdfExport, GreyJpegStaysGreyAndTransparentPngKeepsItsAlpha) {
  REQUIRE_TOOL("pdfimages");
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdftoppm");
  const std::string folder = TempFolder();
  // A 16 x 8 one-component JPEG (a grey ramp), and an 8 x 6 PNG whose left half is opaque red and
  // whose right half is fully transparent black, in a table cell shaded blue.
  const std::string grey =
      "ffd8ffe000104a46494600010100000100010000ffdb00430006040506050406060506070706080a100a0a09090a140e0f0c10171418"
      "18171416161a1d251f1a1b231c1616202c20232627292a29191f2d302d283025282928ffc0000b080008001001011100ffc400150001"
      "0100000000000000000000000000000001ffc400171000030100000000000000000000000000001864a2ffda0008010100003f008bcc"
      "790bcc793fffd9";
  std::vector<uint32_t> pixels(8 * 6);
  // The first four pixels of each row of eight are opaque red. The others have zero alpha and zero
  // colour, so a lost alpha channel would show as black.
  for (int32_t i = 0; i < 8 * 6; ++i) pixels[static_cast<size_t>(i)] = i % 8 < 4 ? 0xFF0000FFu : 0x00000000u;
  const std::string png = Hex(RgbaPng(8, 6, pixels));
  const std::string in = folder + "/in.rtf", out = folder + "/out.pdf";
  // The goal sizes are in twips, twenty to a point: the PNG's 960 x 720 is 48 x 36 points, so its
  // red half is 24 x 36. The cell's shading is colour 1, blue.
  std::ofstream(in) << R"({\rtf1\ansi{\fonttbl{\f0 Liberation Serif;}}{\colortbl;\red0\green0\blue255;})"
                    << R"(Grey {\pict\jpegblip\picw16\pich8\picwgoal480\pichgoal240 )" << grey << "}\\par\n"
                    << R"(\trowd\clcbpat1\cellx4000\pard\intbl Clear {\pict\pngblip\picw8\pich6\picwgoal960\pichgoal720 )"
                    << png << "}\\cell\\row\\pard\\par}";
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", in, out, "--to", "pdf"}, 120, &output)) << output;
  ASSERT_TRUE(RunTool({"pdfimages", "-list", out}, 60, &output)) << output;
  const std::vector<TListedImage> images = ListedImages(output), masks = ListedImages(output, "smask");
  ASSERT_EQ(images.size(), 2u) << output;
  // The JPEG goes in as it is: one grey component.
  EXPECT_EQ(images[0].Width + "x" + images[0].Height, "16x8") << output;
  EXPECT_EQ(images[0].Color, "gray") << output;
  EXPECT_EQ(images[0].Components, "1") << output;
  EXPECT_EQ(images[0].Encoding, "jpeg") << output;
  ASSERT_TRUE(RunTool({"qpdf", "--show-object=" + images[0].Object, out}, 60, &output)) << output;
  EXPECT_NE(output.find("/ColorSpace /DeviceGray"), std::string::npos) << output;
  EXPECT_NE(output.find("/Filter /DCTDecode"), std::string::npos) << output;
  // The PNG at its pixel size, its pixels kept, with its alpha as a soft mask.
  EXPECT_EQ(images[1].Width + "x" + images[1].Height, "8x6") << output;
  EXPECT_EQ(images[1].Color, "rgb") << output;
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_EQ(masks[0].Width + "x" + masks[0].Height + " " + masks[0].Color, "8x6 gray");
  ASSERT_TRUE(RunTool({"qpdf", "--show-object=" + images[1].Object, out}, 60, &output)) << output;
  EXPECT_NE(output.find("/SMask "), std::string::npos) << output;
  // Drawn, its clear half shows the cell's blue under it, not the black of its colour values.
  ASSERT_TRUE(RunTool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", out, folder + "/page"}, 60,
                      &output))
      << output;
  std::ifstream file(folder + "/page.ppm", std::ios::binary);
  std::string magic;
  int32_t width = 0, height = 0, depth = 0;
  file >> magic >> width >> height >> depth;
  // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
  // general could swallow pixel bytes that have the value of a space or newline.
  file.get();
  ASSERT_EQ(magic, "P6");
  std::string rgb(static_cast<size_t>(width) * height * 3, '\0');
  file.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  auto at = [&](int32_t x, int32_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
    return std::array<int32_t, 3>{p[0], p[1], p[2]};
  };
  // The red half: 24 x 36 points.
  int32_t left = width, right = -1, top = height, bottom = -1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto c = at(x, y);
      // The loose limits accept smoothed or slightly shifted reds but neither the blue cell nor
      // white paper.
      if (c[0] > 200 && c[1] < 60 && c[2] < 60) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  ASSERT_GT(right, left);
  // Both ends are included, hence the + 1. At 72 pixels per inch a pixel is a point, and the
  // tolerance of 2 covers edges that do not fall on whole pixels.
  EXPECT_NEAR(right - left + 1, 24, 2);
  EXPECT_NEAR(bottom - top + 1, 36, 2);
  // Samples the clear half near its top, middle and bottom, two rows in from the edges to miss
  // smoothed pixels. It is 24 points wide, so 12 to the right of the red is its middle. Black
  // would fail the blue limit and white the other two.
  for (int32_t y : {top + 2, (top + bottom) / 2, bottom - 2}) {
    const auto clear = at(right + 12, y);
    EXPECT_LT(clear[0], 40) << y;
    EXPECT_LT(clear[1], 40) << y;
    EXPECT_GT(clear[2], 200) << y;
  }
  std::filesystem::remove_all(folder);
}

// An export changes the document's zoom, scrolling and view options for its own layout. Unusual
// values are set beforehand, so that anything not put back shows up, after a successful export as
// well as after a failed one.
TEST(PdfExport, StateComesBackAndThePasswordIsWiped) {
  const std::string folder = TempFolder();
  auto doc = BuildPars({R"("one")", R"("two"{pagebreak}"three")"});
  doc->SetZoom(75);
  // ViewOptions is shared by the whole process, so the test keeps the flags and puts them back at
  // its end for the tests that follow.
  const uint32_t flags = ViewOptions.Flags;
  ViewOptions.Flags |= kViewWhiteSpaceHidden;
  doc->ScrollX = 3;
  doc->ScrollY = 40;
  TPDFDoc_Options options;
  options.Password = "abcdef";
  ASSERT_TRUE(ExportPDF(*doc, Utf8ToWide(folder + "/a.pdf"), options));
  EXPECT_EQ(doc->Zoom, 75);
  // One PDF page per laid-out page.
  std::string info;
  // A missing pdfinfo leaves out only the page count; the checks of the document's state need no
  // tool and still run.
  if (HaveTool("pdfinfo")) {
    ASSERT_TRUE(RunTool({"pdfinfo", "-upw", "abcdef", folder + "/a.pdf"}, 60, &info)) << info;
    EXPECT_NE(info.find("Pages:           " + std::to_string(doc->Pages->Count) + "\n"), std::string::npos) << info;
  }
  EXPECT_TRUE(ViewOptions.Flags & kViewWhiteSpaceHidden);
  EXPECT_EQ(doc->ScrollX, 3);
  EXPECT_EQ(doc->ScrollY, 40);
  EXPECT_EQ(doc->PdfTarget, nullptr);
  // The export clears the password in the caller's own options, so it must be set again before the
  // next export.
  EXPECT_TRUE(options.Password.empty());
  // A file that cannot be made: false after the message, the state as before.
  options.Password = "abcdef";
  // The folder "missing" does not exist, so the output file cannot be created there. The password
  // must be gone after this path too.
  EXPECT_FALSE(ExportPDF(*doc, Utf8ToWide(folder + "/missing/a.pdf"), options));
  EXPECT_EQ(doc->Zoom, 75);
  EXPECT_TRUE(options.Password.empty());
  ViewOptions.Flags = flags;
  std::filesystem::remove_all(folder);
}

// The hook throws in the middle of a two-page export. The exception has to reach the caller, but
// only after the view, the printing and layout flags and the password have been dealt with.
TEST(PdfExport, AnExceptionWhilePaintingLeavesTheStateAsBefore) {
  const std::string folder = TempFolder();
  auto doc = BuildPars({R"("one"{pagebreak}"two")"});
  doc->SetZoom(120);
  doc->ScrollY = 17;
  const uint32_t flags = ViewOptions.Flags;
  ViewOptions.Flags |= kViewWhiteSpaceHidden;
  const bool screen = ScreenPaletteCurrent();
  const uint8_t printing = doc->Printing;
  PdfExportPageHook() = [](int32_t page) {
    if (page == 1) throw std::runtime_error("painting failed");
  };
  TPDFDoc_Options options;
  options.Password = "abcdef";
  EXPECT_THROW(ExportPDF(*doc, Utf8ToWide(folder + "/a.pdf"), options), std::runtime_error);
  // The hook is global: left in place it would make later exports in the same process throw.
  PdfExportPageHook() = nullptr;
  EXPECT_EQ(doc->Zoom, 120);
  EXPECT_EQ(doc->ScrollY, 17);
  EXPECT_TRUE(ViewOptions.Flags & kViewWhiteSpaceHidden);
  EXPECT_EQ(ScreenPaletteCurrent(), screen);
  EXPECT_EQ(doc->Printing, printing);
  EXPECT_EQ(doc->PdfTarget, nullptr);
  // These flags mark work in progress; if one stayed set, the document would go on as if the
  // export were still running.
  EXPECT_FALSE(doc->Flag(dsScrollWithoutPaint) || doc->Flag(dsRelayingOut) || doc->Flag(dsLayoutReset));
  EXPECT_TRUE(options.Password.empty());
  // An export that breaks off must not leave a partly written PDF behind under the requested name.
  EXPECT_FALSE(std::filesystem::exists(folder + "/a.pdf"));
  ViewOptions.Flags = flags;
  std::filesystem::remove_all(folder);
}

TEST(PdfExport, ContinuousLayoutIsPagedForTheExportAndComesBack) {
  const std::string folder = TempFolder();
  auto doc = BuildPars({R"("one")", R"("two"{pagebreak}"three")"});
  doc->SetZoom(90);
  doc->SetViewKind(1);
  // Lays out the whole document before the counts are taken, so that the page and line numbers
  // compared later describe a finished layout.
  doc->FormatAllPages();
  const uint32_t flags = ViewOptions.Flags;
  ViewOptions.Flags |= kViewWhiteSpaceHidden;
  doc->ScrollX = 5;
  doc->ScrollY = 60;
  const int32_t pages = doc->Pages->Count;
  const int32_t lines = doc->Par(0)->LineCount();
  const int32_t lock = UIRefreshLock();
  // What the painting sees: the paged layout, the interface refresh held.
  std::vector<std::pair<int32_t, int32_t>> seen;
  // Records the state during painting, which cannot be seen from outside once the export returns.
  // It captures locals by reference, so it has to be replaced before this test ends.
  PdfExportPageHook() = [&](int32_t) { seen.emplace_back(doc->ViewKind, UIRefreshLock()); };
  TPDFDoc_Options options;
  ASSERT_TRUE(ExportPDF(*doc, Utf8ToWide(folder + "/a.pdf"), options));
  // One call for each page: the break in the second paragraph makes two. With no calls the loop
  // below would check nothing.
  ASSERT_EQ(seen.size(), 2u);
  for (auto [kind, held] : seen) {
    EXPECT_EQ(kind, 0);
    // The export holds the refresh lock exactly once on top of whatever was held before, and
    // same() expects the old count afterwards.
    EXPECT_EQ(held, lock + 1);
  }
  // Used after the successful and the failed export, with the label telling which one broke. The
  // page and line counts show that the continuous layout itself was rebuilt, and not only its view
  // kind set back.
  auto same = [&](const char* when) {
    EXPECT_EQ(doc->ViewKind, 1) << when;
    EXPECT_EQ(doc->Zoom, 90) << when;
    EXPECT_EQ(doc->ScrollX, 5) << when;
    EXPECT_EQ(doc->ScrollY, 60) << when;
    EXPECT_EQ(doc->ExportLayoutEntered, 0) << when;
    EXPECT_TRUE(ViewOptions.Flags & kViewWhiteSpaceHidden) << when;
    EXPECT_EQ(UIRefreshLock(), lock) << when;
    EXPECT_EQ(doc->Pages->Count, pages) << when;
    EXPECT_EQ(doc->Par(0)->LineCount(), lines) << when;
  };
  same("after the export");
  // The same when the painting fails.
  PdfExportPageHook() = [](int32_t page) {
    if (page == 1) throw std::runtime_error("painting failed");
  };
  EXPECT_THROW(ExportPDF(*doc, Utf8ToWide(folder + "/b.pdf"), options), std::runtime_error);
  PdfExportPageHook() = nullptr;
  same("after a failed export");
  ViewOptions.Flags = flags;
  std::filesystem::remove_all(folder);
}

// The mean grey level (0 black, 765 white: red + green + blue) of each 8 x 8 cell of a PNG file.
std::vector<int32_t> CellGreys(const std::string& path, TPoint& size) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  TPNGImage png;
  png.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  size = TPoint{png.Width(), png.Height()};
  std::vector<int32_t> cells;
  // Cells run row by row, so an index means the same place in two pictures of equal size. A strip
  // narrower than 8 pixels at the right or bottom is ignored; a page of 816 x 1056 divides evenly
  // into 102 x 132 cells.
  for (int32_t y = 0; y + 8 <= size.y; y += 8)
    for (int32_t x = 0; x + 8 <= size.x; x += 8) {
      int32_t sum = 0;
      for (int32_t dy = 0; dy < 8; ++dy)
        for (int32_t dx = 0; dx < 8; ++dx) {
          const TColor c = png.GetPixel(x + dx, y + dy);
          sum += GetRValue(c) + GetGValue(c) + GetBValue(c);
        }
      cells.push_back(sum / 64);
    }
  return cells;
}

TEST(PdfExport, FirstPageLooksAsTheRendererPaintsIt) {
  REQUIRE_TOOL("pdftoppm");
  // Lies in the build folder and is not removed at the end, so the PDF and both pictures can be
  // looked at after a failure. It is emptied at the start so that no picture from an earlier run
  // is compared.
  const std::string folder = std::string(ZEX_BINARY_DIR) + "/pdf-page-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string sample = std::string(ZEX_TEST_DATA) + "/render/sample.txt";
  std::ifstream in(sample);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = BuildDoc(text);
  TPDFDoc_Options options;
  ASSERT_TRUE(ExportPDF(*doc, Utf8ToWide(folder + "/sample.pdf"), options));
  std::string output;
  // 96 pixels per inch here corresponds to 100 percent zoom in the renderer, so both pictures
  // should have the same size.
  ASSERT_TRUE(RunTool({"pdftoppm", "-r", "96", "-f", "1", "-l", "1", "-png", "-singlefile", folder + "/sample.pdf",
                       folder + "/pdf"},
                      120, &output))
      << output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/zexrender", "--zoom", "100", "--out", folder, "--prefix", "render", sample},
                      120, &output))
      << output;
  TPoint pdfSize, renderSize;
  const std::vector<int32_t> pdf = CellGreys(folder + "/pdf.png", pdfSize);
  const std::vector<int32_t> render = CellGreys(folder + "/render-001.png", renderSize);
  // A Letter page of 8.5 x 11 inches at 96 pixels per inch. Both sizes are ASSERTs because the
  // loop indexes both lists by the length of one.
  ASSERT_EQ(pdfSize, (TPoint{816, 1056}));
  ASSERT_EQ(renderSize, pdfSize);
  // Glyph edges are smoothed and placed to the pixel differently: cells may differ a little.
  int32_t worst = 0, inked = 0;
  int64_t total = 0;
  for (size_t i = 0; i < pdf.size(); ++i) {
    const int32_t d = std::abs(pdf[i] - render[i]);
    worst = std::max(worst, d);
    total += d;
    // White is 765, so a cell below 700 has some ink in it. The count guards against two blank
    // pages that would agree perfectly.
    if (render[i] < 700) ++inked;
  }
  EXPECT_GT(inked, 200);  // the page is not blank
  // Glyphs a pixel apart at 96 dpi differ by up to about a fifth of a cell's range; a missing
  // word, rule or picture by more.
  EXPECT_LT(worst, 200) << "worst cell";
  // The mean catches a small difference spread over the whole page, which the limit on the worst
  // cell would let through.
  EXPECT_LT(total / static_cast<int64_t>(pdf.size()), 4) << "mean cell";
}

// The words of a text; a tab's dot leader (drawn as text in the PDF) separates words.
std::multiset<std::string> WordSet(std::string text) {
  // Replaces each run of three or more dots by one space, so "Chapter.....7" gives "Chapter" and
  // "7". Shorter runs stay, and a full stop remains part of its word.
  for (size_t at = text.find("..."); at != std::string::npos; at = text.find("...", at)) {
    size_t end = at;
    while (end < text.size() && text[end] == '.') ++end;
    text.replace(at, end - at, " ");
  }
  std::multiset<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.insert(w);
  return words;
}

// Takes away one occurrence for each word of b, as erasing by iterator removes a single element.
// {the, the, end} without {the} leaves {the, end}, so a word lost once among several is still
// noticed.
std::multiset<std::string> Without(std::multiset<std::string> a, const std::multiset<std::string>& b) {
  for (const std::string& w : b)
    if (auto it = a.find(w); it != a.end()) a.erase(it);
  return a;
}

TEST(PdfExport, FilesLibreOfficeMadeKeepTheirWords) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdftotext");
  const std::string folder = TempFolder();
  int checked = 0;
  for (const auto& f : ConvertedFixtures()) {
    if (f.Name != "formatting") continue;
    std::ifstream in(f.Text, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string theirs = text.str();
    // Drops the UTF-8 byte order mark, which would otherwise stick to the first word and make it
    // differ from ours.
    if (theirs.compare(0, 3, "\xEF\xBB\xBF") == 0) theirs.erase(0, 3);
    for (const std::string& source : {f.Docx, f.Rtf}) {
      SCOPED_TRACE(source);
      const std::string out = folder + "/" + f.Name + ".pdf";
      std::string output;
      ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", source, out, "--to", "pdf"}, 120, &output)) << output;
      ASSERT_TRUE(RunTool({"pdftotext", out, "-"}, 60, &output)) << output;
      // The same words; pdftotext may set a raised run apart on a line of its own ("x2." as "x ."
      // and "2"), so the words are compared as their characters.
      const auto chars = [](const std::multiset<std::string>& words) {
        std::multiset<char> c;
        for (const std::string& w : words) c.insert(w.begin(), w.end());
        return c;
      };
      EXPECT_EQ(chars(WordSet(output)), chars(WordSet(theirs))) << output;
      // The comparison of characters ignores their order, so this one checks whole words too. At
      // most one may be missing, which allows for the word that the raised run splits.
      EXPECT_LE(Without(WordSet(theirs), WordSet(output)).size(), 1u) << output;
      ++checked;
    }
  }
  // The DOCX and the RTF of the one fixture. It also fails if no fixture of that name exists, when
  // the loop would check nothing.
  EXPECT_EQ(checked, 2);
  std::filesystem::remove_all(folder);
}

// The package written as folder/name.docx, with LibreOffice's PDF of it (folder/name.pdf) and
// ours (folder/ours.pdf).
void PdfsOfBoth(const docxtest::TParts& parts, const std::string& folder, const std::string& name) {
  // An ASSERT in here only returns from this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The result is always ours.pdf, so each call needs a
  // folder of its own or overwrites the one before.
  const std::string docx = folder + "/" + name + ".docx";
  std::ofstream(docx, std::ios::binary) << docxtest::Package(parts);
  ASSERT_TRUE(ConvertWithLibreOffice(name, {docx}, "pdf", folder));
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", docx, folder + "/ours.pdf", "--to", "pdf"}, 120, &output)) << output;
}

// A Word bullet list whose labels are private characters of Symbol and Wingdings (faces Debian
// does not ship), beside an "o" of Courier New: where LibreOffice's PDF shows each item's label,
// ours shows the character the face stands for, drawn with a real glyph (poppler reads only
// glyphs that have one back as text) of a face that has it.
TEST(PdfExport, WordBulletLabelsOfSymbolFacesShowAsLibreOfficeShowsThem) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdffonts");
  // An entry's index serves as the list level, as the number in its paragraph's "Item" text and as
  // the index into both label lists.
  struct TLevel {
    const char* Text;  // lvlText, UTF-8
    const char* Font;
    const char* Shown;  // what our label shows, UTF-8
  } levels[] = {
      {"\xEF\x82\xB7", "Symbol", "\xE2\x80\xA2"},    {"o", "Courier New", "o"},
      {"\xEF\x82\xA7", "Wingdings", "\xE2\x96\xAA"}, {"\xEF\x83\x98", "Wingdings", "\xE2\x9E\xA2"},
      {"\xEF\x83\xBC", "Wingdings", "\xE2\x9C\x94"}, {"\xEF\x81\xB6", "Wingdings", "\xE2\x9D\x96"},
  };
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  std::string numbering = "<w:numbering " + w + "><w:abstractNum w:abstractNumId=\"0\">";
  std::string body;
  for (size_t i = 0; i < std::size(levels); ++i) {
    const std::string n = std::to_string(i), font = levels[i].Font;
    // Indents are in twips: each level moves in another 720 (half an inch), and the hanging 360
    // leaves a quarter of an inch for the label. The font is set on the level, so it applies to
    // the label and not to the item's text.
    numbering += "<w:lvl w:ilvl=\"" + n + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"" +
                 levels[i].Text + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + std::to_string(720 * (i + 1)) +
                 "\" w:hanging=\"360\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\"" + font +
                 "\" w:hint=\"default\"/></w:rPr></w:lvl>";
    body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + n + "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:rPr>"
            "<w:u w:val=\"single\"/></w:rPr><w:t>Item" + n + "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> plain</w:t></w:r></w:p>";
  }
  numbering += "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  // Left open on purpose: each relationship part adds its entries and the closing tag.
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  docxtest::TParts parts = {
      {"word/document.xml", "<w:document " + w + "><w:body>" + body + "</w:body></w:document>"},
      {"word/numbering.xml", numbering},
      {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/_rels/document.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type + "numbering\" Target=\"numbering.xml\"/></Relationships>"},
  };
  const std::string folder = TempFolder(), ours = folder + "/ours.pdf";
  ASSERT_NO_FATAL_FAILURE(PdfsOfBoth(parts, folder, "bullets"));
  std::string output;
  // The label of item k: the word before "Itemk".
  const auto labels = [](const std::string& pdf) {
    std::string text;
    EXPECT_TRUE(RunTool({"pdftotext", "-enc", "UTF-8", pdf, "-"}, 60, &text)) << text;
    std::vector<std::string> words, out;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    // The 6 must match the number of levels, since the loop further down reads a label for each of
    // them.
    for (size_t k = 0; k < 6; ++k) {
      const auto at = std::find(words.begin(), words.end(), "Item" + std::to_string(k));
      // A missing item, or one with no word before it, still gets an entry. That keeps the indexes
      // aligned and lets the comparison report the level.
      out.push_back(at == words.end() || at == words.begin() ? "<none>" : *(at - 1));
    }
    return out;
  };
  const std::vector<std::string> theirs = labels(folder + "/bullets.pdf"), mine = labels(ours);
  for (size_t k = 0; k < std::size(levels); ++k) {
    SCOPED_TRACE(k);
    // LibreOffice shows the label as the face's private character or as what it stands for.
    EXPECT_TRUE(theirs[k] == levels[k].Text || theirs[k] == levels[k].Shown) << theirs[k];
    EXPECT_EQ(mine[k], levels[k].Shown);
  }
  ASSERT_TRUE(RunTool({"pdffonts", ours}, 60, &output)) << output;
  EXPECT_NE(output.find("OpenSymbol"), std::string::npos) << output;
  std::filesystem::remove_all(folder);
}

// A footnote whose paragraph has space after (as pandoc's footnote style inherits it): the space
// would fall in the bottom margin, so the first page holds as much body text as LibreOffice puts
// there. Judged by the first body word of each page in LibreOffice's PDF and ours.
TEST(PdfExport, AFootnotesSpaceAfterLeavesThePageBreakWhereLibreOfficePutsIt) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdftotext");
  REQUIRE_TOOL("pdfinfo");
  // Words no two of which are the same: "w0", "w1", ...; the note's are "n0", "n1", ...
  const auto words = [](const char* prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(prefix) + std::to_string(i);
    return out;
  };
  const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  // Only the footnote style has space after: 600 twips, which is 30 points or about two lines of
  // the 12 point text. The defaults set it to zero, so body paragraphs cannot blur the result.
  const std::string styles =
      "<w:styles " + w + "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Serif\" "
      "w:hAnsi=\"Liberation Serif\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
      "<w:spacing w:after=\"0\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"FootnoteText\"><w:name w:val=\"footnote text\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"600\"/></w:pPr></w:style></w:styles>";
  // The reference stands right after the first word, which puts the note on page 1, and 1100 words
  // are enough to run past that page. The text area is 15840 - 1330 - 1440 = 13070 twips high, and
  // the note takes its share of it.
  const std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">start </w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> " + words("w", 1100) + "</w:t></w:r></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1330\" w:right=\"1440\" w:bottom=\"1440\" "
      "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  const std::string notes =
      "<w:footnotes " + w + "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
      "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>"
      "<w:footnote w:id=\"1\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r><w:footnoteRef/></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> " + words("n", 20) + "</w:t></w:r></w:p></w:footnote></w:footnotes>";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  docxtest::TParts parts = {
      {"word/document.xml", "<w:document " + w + "><w:body>" + body + "</w:body></w:document>"},
      {"word/styles.xml", styles},
      {"word/footnotes.xml", notes},
      {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + type + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/_rels/document.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + type + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
           type + "footnotes\" Target=\"footnotes.xml\"/></Relationships>"},
  };
  const std::string folder = TempFolder();
  ASSERT_NO_FATAL_FAILURE(PdfsOfBoth(parts, folder, "note"));
  // The first body word ("wN") of each page.
  const auto pageStarts = [](const std::string& pdf) {
    std::vector<std::string> starts;
    std::string info;
    EXPECT_TRUE(RunTool({"pdfinfo", pdf}, 60, &info)) << info;
    // The newline in front ties the match to the start of a line. It counts among the 7 characters
    // skipped to reach the number, and stoi passes over the spaces before it.
    const size_t at = info.find("\nPages:");
    const int count = at == std::string::npos ? 0 : std::stoi(info.substr(at + 7));
    for (int p = 1; p <= count; ++p) {
      std::string text;
      EXPECT_TRUE(RunTool({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"}, 60, &text));
      std::istringstream in(text);
      std::string word;
      // Skips "start", the reference mark and the note's "n" words, stopping at the first "w"
      // followed by a digit.
      while (in >> word && !(word.size() > 1 && word[0] == 'w' && std::isdigit(static_cast<unsigned char>(word[1])))) {
      }
      starts.push_back(word);
    }
    return starts;
  };
  const std::vector<std::string> theirs = pageStarts(folder + "/note.pdf");
  // A single page would have no break to compare.
  ASSERT_GE(theirs.size(), 2u);
  // Comparing the lists also compares the number of pages, not just their first words.
  EXPECT_EQ(pageStarts(folder + "/ours.pdf"), theirs);
  std::filesystem::remove_all(folder);
}

// A paragraph boxed with \box (as LibreOffice writes a border on every side) and shaded keeps its
// box in the PDF: four strips drawn after the shading and enclosing it; a boxed paragraph without
// shading gets its four as well.
TEST(PdfExport, BoxedAndShadedParagraphKeepsItsBox) {
  REQUIRE_TOOL("qpdf");
  const std::string folder = TempFolder();
  const std::string in = folder + "/box.rtf", out = folder + "/box.pdf", plain = folder + "/q.pdf";
  // Colour 2 is the shading, 200 200 255, and colour 1 the black border. Borders are 10 twips
  // (half a point) wide and stand 72 twips (3.6 points) off the text.
  std::ofstream(in) << "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}{\\colortbl;\\red0\\green0\\blue0;"
                       "\\red200\\green200\\blue255;}\\f0\\fs24 Before.\\par"
                       "\\pard\\box\\brdrs\\brdrw10\\brdrcf1\\brsp72\\cbpat2 Boxed and shaded.\\par"
                       "\\pard Between.\\par\\pard\\box\\brdrs\\brdrw10\\brdrcf1\\brsp72 Boxed only.\\par\\pard After.\\par}";
  std::string output;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", in, out, "--to", "pdf"}, 120, &output)) << output;
  ASSERT_TRUE(RunTool({"qpdf", "--qdf", "--object-streams=disable", out, plain}, 60, &output)) << output;
  // The filled rectangles of the page in order, with their fill colours.
  struct TFill {
    std::string Color;
    double X, Y, W, H;
  };
  std::vector<TFill> fills;
  std::ifstream q(plain, std::ios::binary);
  // A fill colour stays in force until the next one, so it is kept from line to line and attached
  // to each rectangle that follows.
  std::string color;
  for (std::string line; std::getline(q, line);) {
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " rg") == 0) color = line.substr(0, line.size() - 3);
    double x, y, w, h;
    char re[3] = {};
    if (line.size() > 3 && line.compare(line.size() - 3, 3, " re") == 0 &&
        std::sscanf(line.c_str(), "%lf %lf %lf %lf %2s", &x, &y, &w, &h, re) == 5)
      fills.push_back({color, x, y, w, h});
  }
  // The shading is recognised by its red part: 200 / 255 is 0.784.
  const auto shading = std::find_if(fills.begin(), fills.end(), [](const TFill& f) { return f.Color.rfind("0.78", 0) == 0; });
  ASSERT_NE(shading, fills.end());
  std::vector<TFill> strips;
  // Only strips after the shading count, because one drawn earlier would be painted over by it.
  for (auto f = shading + 1; f != fills.end(); ++f)
    if (f->Color == "0 0 0") strips.push_back(*f);
  // Four for the shaded paragraph and four for the one that is only boxed. They come in drawing
  // order, so the first four are the shaded one's.
  ASSERT_EQ(strips.size(), 8u);
  double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
  for (size_t i = 0; i < 4; ++i) {
    left = std::min(left, strips[i].X);
    bottom = std::min(bottom, strips[i].Y);
    right = std::max(right, strips[i].X + strips[i].W);
    top = std::max(top, strips[i].Y + strips[i].H);
  }
  // The strips' outer edges must reach at least as far as the shading on all four sides; 0.01
  // allows for the rounding of written numbers.
  EXPECT_LE(left, shading->X + 0.01);
  EXPECT_LE(bottom, shading->Y + 0.01);
  EXPECT_GE(right, shading->X + shading->W - 0.01);
  EXPECT_GE(top, shading->Y + shading->H - 0.01);
  std::filesystem::remove_all(folder);
}

TEST(PdfExport, WithoutFontsNothingIsWritten) {
  const std::string folder = TempFolder();
  const std::string in = WriteFixture(folder), out = folder + "/out.pdf";
  // A configuration that names no font folder, so fontconfig finds no fonts. The cache goes into
  // the test's folder to keep the user's own out of it.
  std::ofstream(folder + "/fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << folder
                                        << "/cache</cachedir></fontconfig>\n";
  std::string output;
  // The variable is set through env for this one process, so the fonts of the test program itself
  // are not affected.
  EXPECT_FALSE(RunTool({"/usr/bin/env", "FONTCONFIG_FILE=" + folder + "/fonts.conf", ZEX_BINARY_DIR "/docconv", in, out,
                        "--to", "pdf"},
                       120, &output));
  EXPECT_NE(output.find("font"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove_all(folder);
}

TEST(PdfExport, FontCollectionWritesOneSubsetPerFace) {
  // The slash at the end matters below, where file names are appended directly.
  const std::string folder = TempFolder() + "/";
  auto doc = BuildPars({R"({Font="Liberation Serif"}"serif "{Bold=1}"bold")", R"({Font="DejaVu Sans Mono"}"mono")"});
  TPDFDoc_Options_GenerateSubsettedFonts request;
  request.Folder = Utf8ToWide(folder);
  request.Excluded = {u"DejaVu Sans Mono"};
  const int32_t zoom = doc->Zoom;
  ASSERT_TRUE(ExportPdfFontCollection(*doc, request));
  EXPECT_EQ(doc->Zoom, zoom);
  // Regular and bold serif; the mono face is excluded.
  ASSERT_EQ(request.FontMap.size(), 2u);
  // Each entry pairs the family and its style digit with the number of the file written: bold
  // serif is "Liberation Serif1" in 1.ttf.
  EXPECT_EQ(request.FontMap[0], (std::pair<WideString, int32_t>{u"Liberation Serif0", 0}));
  EXPECT_EQ(request.FontMap[1], (std::pair<WideString, int32_t>{u"Liberation Serif1", 1}));
  for (const char* name : {"0.ttf", "1.ttf"}) {
    std::ifstream in(folder + name, std::ios::binary);
    // Zeroed first, so a missing or short file leaves zeros that cannot match the TrueType version
    // 00 01 00 00. The length is passed to the strings because of those zero bytes.
    char head[4] = {};
    in.read(head, 4);
    EXPECT_EQ(std::string(head, 4), std::string("\0\1\0\0", 4)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "2.ttf"));
  std::filesystem::remove_all(folder);
}

}  // namespace
