// Outside judges of measuring and line breaking: hb-shape for the advances of whole lines in
// real fonts, and a word processor of another make for where generated paragraphs break.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Par.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

namespace {


// A file that cannot be opened reads as an empty string, without an error; the callers' later
// checks on the contents are what fail then.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder of this test process for the outside tools' files, removed with everything in it
// when the test is done.
struct TTempDir {
  std::string Path;
  // The process id keeps test processes running at once out of each other's folder. Ids are
  // reused, so whatever an earlier process left under the same name is removed before the folder
  // is made.
  explicit TTempDir(const char* name) : Path(std::string("/tmp/zex-layout-") + name + "-" + std::to_string(getpid())) {
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TTempDir() {
    // The overload that takes an error code reports a failed removal through it; an exception
    // leaving a destructor would end the test process.
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

}  // namespace


// One-line paragraphs with kerning on end within half a layout unit per character of the total
// advance that hb-shape gives (kerning on, ligatures off) at the 16-times em.
TEST(OutsideJudges, LineWidthsAgreeWithHbShape) {
  REQUIRE_TOOL("hb-shape");
  // The text goes between single quotes in the shell command and double quotes in the dump, so it
  // must hold neither. It is plain ASCII, so its byte count is also its number of characters,
  // which the position lookup below relies on.
  const std::string text = "AVATAR Toward Yellow: WAVE, Typography; LT yo. Kerning fits AV To Wa";
  for (const char* face : {"Liberation Serif", "Liberation Sans", "DejaVu Sans"}) {
    TLogFont log;
    log.FaceName = Utf8ToWide(face);
    log.Height = -1000;
    auto font = GetFont(log);
    // Font lookup may answer with a substitute family; this stops the test before a different face
    // is measured under the requested name.
    ASSERT_NE(WideToUtf8(font->FamilyName()).find(face), std::string::npos) << face << " is not installed";
    const int32_t upem = font->OutlineMetrics().EmSquare;
    const TTempDir temp("hb");
    std::string out = temp.Path + "/shape.txt";
    // hb-shape gets the very file the font lookup resolved, so both sides measure the same
    // outlines. Numeric glyph ids and no clusters keep the output to ids, offsets and advances,
    // which leaves the plus sign as a mark of advances alone.
    std::string cmd = "hb-shape --features=kern,-liga,-clig,-dlig,-calt --no-glyph-names --no-clusters '" +
                      font->FilePath() + "' '" + text + "' > '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string shaped = ReadFile(out);
    // Glyphs "[gid+advance|gid@x,y+advance|...]": the numbers after each "+".
    int64_t units = 0;
    // Parsing stops at the first character that is no digit, so "[36+1479|57+1366]" adds 1479 and
    // 1366 to give 2845 font units.
    for (size_t at = shaped.find('+'); at != std::string::npos; at = shaped.find('+', at + 1))
      units += std::strtoll(shaped.c_str() + at + 1, nullptr, 10);
    ASSERT_GT(units, 0) << shaped;
    for (int32_t points : {8, 11, 12, 72}) {
      std::string dump = "par 0 {Font=\"" + std::string(face) + "\"}{Size=" + std::to_string(2 * points) +
                         "}{Kerning=1}\"" + text + "\"{containerbreak}\n";
      auto doc = BuildDoc(dump);
      TPar& par = *doc->Par(0);
      // The width is far beyond what the text needs even at 72 points, so no break can fall inside
      // it and one line holds every advance.
      BreakIntoLines(par, 0, 0x7FFFFFF, nullptr);
      ASSERT_EQ(par.LineCount(), 1);
      TLine* line = par.GetLine(0);
      const int32_t n = static_cast<int32_t>(text.size());
      // Sizes are in half-points, so 12 points at 16 times is 384. The font height comes back
      // negative for an em height, hence the sign change.
      const double em = -Layout96::HalfPointsToFontHeight(16 * 2 * points);
      const double expected = static_cast<double>(units) * em / upem;
      // Rounding one advance to a whole unit is off by at most half a unit, and these errors can
      // add up over the line: for the 68 characters here the tolerance is 34 units.
      EXPECT_NEAR(line->X(n) - line->X(0), expected, 0.5 * n) << face << " " << points << " pt";
    }
  }
}

namespace {

// Flat OpenDocument text of the paragraphs: Letter, 1-inch margins, Liberation Serif 12 pt,
// single spacing, no kerning, hyphenation or widow control. The generated text is letters,
// spaces and punctuation only, so nothing needs escaping.
std::string FlatOdt(const std::vector<TGeneratedPar>& pars) {
  // The style names P, H, I, B and T declared here are the ones the loop below refers to; renaming
  // one means changing both places.
  std::string x = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph">
 <style:paragraph-properties fo:hyphenation-ladder-count="no-limit" fo:orphans="0" fo:widows="0" fo:line-height="100%" fo:margin-top="0in" fo:margin-bottom="0in"/>
 <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt" style:letter-kerning="false" fo:hyphenate="false" fo:language="en" fo:country="US"/>
</style:default-style>
<style:style style:name="Standard" style:family="paragraph"/>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/></style:page-layout>
<style:style style:name="P" style:family="paragraph" style:parent-style-name="Standard"/>
<style:style style:name="H" style:family="paragraph" style:parent-style-name="Standard"><style:text-properties fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:margin-left="0.5in"/></style:style>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="T" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
)";
  for (const TGeneratedPar& p : pars) {
    x += std::string("<text:p text:style-name=\"") + (p.Kind == gkHeading ? "H" : p.Kind == gkItem ? "I" : "P") + "\">";
    // Runs are joined with nothing between them, so a word whose formatting changes midway stays
    // one word.
    for (const TGeneratedRun& r : p.Runs) {
      if (r.Bold || r.Italic)
        x += std::string("<text:span text:style-name=\"") + (r.Bold ? "B" : "T") + "\">" + r.Text + "</text:span>";
      else
        x += r.Text;
    }
    x += "</text:p>\n";
  }
  x += "</office:text></office:body></office:document>\n";
  return x;
}

// Any stretch of whitespace separates words, so spaces hanging at a line's end, or a blank line,
// add none.
std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

}  // namespace

// The generated paragraphs broken here and by the other word processor: the share of its lines
// that end at the same word as ours.
TEST(OutsideJudges, LinesEndWhereAnotherWordProcessorEndsThem) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdftotext");
  const std::vector<TGeneratedPar> pars = GenerateLongText(12, 2612);
  const TTempDir temp("lo");
  const std::string& dir = temp.Path;
  {
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before the converter opens it.
    std::ofstream(dir + "/pars.fodt") << FlatOdt(pars);
  }
  // A profile inside the temporary folder keeps the run apart from the user's own settings and
  // from an instance already open. The steps are chained, so a failure in any of them makes the
  // whole command fail.
  std::string cmd = "cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir '" + dir + "' '" + dir + "/pars.fodt' >/dev/null 2>&1" +
                    " && pdftotext -bbox-layout '" + dir + "/pars.pdf' '" + dir + "/pars.html'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Their lines: the words of each <line> element.
  const std::string html = ReadFile(dir + "/pars.html");
  // Each entry is the running count of words at a line's end: lines of 3 and 4 words give 3 and 7.
  std::vector<int64_t> theirEnds;
  std::vector<std::string> theirWords;
  for (size_t l = html.find("<line"); l != std::string::npos; l = html.find("<line", l + 1)) {
    const size_t end = html.find("</line>", l);
    if (end == std::string::npos) break;
    // The search runs over the whole file, so the bound at the closing tag keeps the next line's
    // words out of this one.
    for (size_t w = html.find("<word", l); w != std::string::npos && w < end; w = html.find("<word", w + 1)) {
      const size_t open = html.find('>', w) + 1;
      theirWords.push_back(html.substr(open, html.find("</word>", open) - open));
    }
    theirEnds.push_back(static_cast<int64_t>(theirWords.size()));
  }
  // Ours.
  auto doc = BuildDoc(LongDocumentDump(pars));
  std::vector<int64_t> ourEnds;
  std::vector<std::string> ourWords;
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    TPar& par = *doc->Par(p);
    // 9360 twips is 6.5 inches, the Letter width of 12240 less two margins of 1440, matching the
    // page set up in the OpenDocument text.
    BreakIntoLines(par, 0, 9360, nullptr);
    for (const std::string& text : LineTexts(par)) {
      for (std::string& w : SplitWords(text)) ourWords.push_back(w);
      ourEnds.push_back(static_cast<int64_t>(ourWords.size()));
    }
  }
  // Running counts name the same word on both sides only if the streams are identical; one word
  // split or dropped would shift every later count.
  ASSERT_EQ(ourWords, theirWords) << "the two word streams differ";
  size_t same = 0;
  // Our counts never decrease, as the binary search needs. With ours at 5, 9, 14 and theirs at 5,
  // 10, 14, two of three agree. Paragraph ends coincide, so a disagreement cannot carry over into
  // the next paragraph.
  for (int64_t e : theirEnds)
    if (std::binary_search(ourEnds.begin(), ourEnds.end(), e)) ++same;
  const double share = static_cast<double>(same) / static_cast<double>(theirEnds.size());
  std::printf("lines ending at the same word: %zu of %zu (%.2f %%); our lines %zu\n", same, theirEnds.size(), 100 * share,
              ourEnds.size());
  // Of 1000 lines, at most 30 may end at another word.
  EXPECT_GE(share, 0.97);
}
