// LibreOffice-made .odt files of the .fodt fixtures: the text agrees with LibreOffice's text export;
// notes, bookmarks, page sizes and columns agree with what xmllint counts in the package's parts;
// the paragraphs, sections and notes agree with the reader of the .rtf LibreOffice makes of the
// same fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Par.h"
#include "document/ParList.h"
#include "files/DocLoad.h"
#include "formats/Odt.h"
#include "foundation/Zip.h"
#include "platform/rtl/Streams.h"
#include "tests/formats/OdtTestSupport.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

namespace {

std::unique_ptr<TDoc> LoadFile(const std::string& path) { return LoadDocumentWithoutWindow(Utf8ToWide(path)); }

// content.xml and styles.xml of a package written to files for xmllint.
struct TParts {
  docxtest::TScratch Scratch;
  std::map<std::string, std::string> Files;
  explicit TParts(const std::string& archive) {
    FILE* f = fopen(archive.c_str(), "rb");
    if (!f) return;
    TUnpackedZip zip(fileno(f), WideString());
    for (const char* name : {"content.xml", "styles.xml"}) {
      std::string bytes;
      if (!zip.ReadEntry(Utf8ToWide(name), bytes)) continue;
      const std::string path = Scratch.Path + "/" + name;
      std::ofstream(path, std::ios::binary) << bytes;
      Files[name] = path;
    }
    fclose(f);
  }
  std::string XPath(const std::string& part, const std::string& expr) const {
    auto it = Files.find(part);
    if (it == Files.end()) return "";
    std::string out;
    RunTool({"xmllint", "--xpath", expr, it->second}, 60, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
};

std::string El(const std::string& name) { return "*[local-name()='" + name + "']"; }
std::string At(const std::string& name) { return "@*[local-name()='" + name + "']"; }

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// LibreOffice's text export with the list labels it computes taken off the lines' starts.
std::vector<std::string> TheirWords(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (!w.empty()) {
      const std::string& first = w[0];
      const bool bullet = first == "\xE2\x80\xA2" || first == "\xE2\x97\xA6" || first == "\xE2\x96\xAA" ||
                          first == "*" || first == "-";
      const bool number = first.size() >= 2 && first.size() <= 8 && (first.back() == '.' || first.back() == ')') &&
                          isalnum(static_cast<unsigned char>(first[first.size() - 2]));
      if (bullet || number) w.erase(w.begin());
    }
    words.insert(words.end(), w.begin(), w.end());
  }
  return words;
}

int32_t CountNotes(const TDoc& doc, uint8_t endnote) {
  int32_t n = 0;
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    const TField* f = doc.Fields->Get<TField>(i);
    if (f && f->Kind == fkNoteBody && f->NoteFlag == endnote) n++;
  }
  return n;
}

std::set<std::string> Bookmarks(const TDoc& doc) {
  std::set<std::string> out;
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    const TField* f = doc.Fields->Get<TField>(i);
    if (f && f->Kind == fkBookmark) out.insert(WideToUtf8(f->Code));
  }
  return out;
}

// The values of an attribute in xmllint's output ("name=\"value\"" items).
std::vector<std::string> AttrValues(const std::string& out, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = name + "=\"";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
    at += key.size();
    const size_t end = out.find('"', at);
    if (end == std::string::npos) break;
    values.push_back(out.substr(at, end - at));
  }
  return values;
}

void CheckText(const TConvertedFixture& f) {
  std::string ours;
  ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", f.Odt}, 120, &ours)) << ours;
  // The plain-text writer gives a no-break hyphen as U+0010; their export as U+2011.
  for (size_t at = ours.find('\x10'); at != std::string::npos; at = ours.find('\x10', at))
    ours.replace(at, 1, "\xE2\x80\x91");
  EXPECT_EQ(Words(ours), TheirWords(ReadFileToString(f.Text)));
}

void CheckParts(const TConvertedFixture& f, const TDoc& doc) {
  const TParts parts(f.Odt);
  const std::string notes = "//" + El("note") + "[" + At("note-class") + "='";
  EXPECT_EQ(std::to_string(CountNotes(doc, 0)), parts.XPath("content.xml", "count(" + notes + "footnote'])"));
  EXPECT_EQ(std::to_string(CountNotes(doc, 1)), parts.XPath("content.xml", "count(" + notes + "endnote'])"));
  const std::vector<std::string> names = AttrValues(
      parts.XPath("content.xml", "//" + El("bookmark") + "/" + At("name") + " | //" + El("bookmark-start") + "/" + At("name")), "name");
  EXPECT_EQ(Bookmarks(doc), std::set<std::string>(names.begin(), names.end()));
  // Every page layout a master page uses gives the size of some section, and the most columns of
  // a page or a text section are those of some section.
  std::set<std::string> sizes;
  int32_t mostColumns = 1;
  for (int32_t i = 0; i < doc.Sections->Count; i++) {
    const TSection& s = *doc.Sections->Get<TSection>(i);
    sizes.insert(std::to_string(s.Page.Width) + "x" + std::to_string(s.Page.Height));
    mostColumns = std::max(mostColumns, s.Columns.Count);
  }
  const std::string used = "//" + El("page-layout") + "[" + At("name") + "=//" + El("master-page") + "/" + At("page-layout-name") +
                           "]/" + El("page-layout-properties");
  const std::string widths = parts.XPath("styles.xml", used + "/" + At("page-width"));
  const std::string heights = parts.XPath("styles.xml", used + "/" + At("page-height"));
  const std::vector<std::string> w = AttrValues(widths, "page-width"), h = AttrValues(heights, "page-height");
  ASSERT_EQ(w.size(), h.size());
  ASSERT_FALSE(w.empty());
  // The first layout is the standard page's; one that only some master page no paragraph uses makes no section.
  const std::string size = std::to_string(OdtLengthToTwips(w[0])) + "x" + std::to_string(OdtLengthToTwips(h[0]));
  EXPECT_TRUE(sizes.count(size)) << size;
  std::string columns = parts.XPath("content.xml", "string(//" + El("columns") + "[not(" + At("column-count") + " < //" + El("columns") +
                                                       "/" + At("column-count") + ")]/" + At("column-count") + ")");
  const std::string pageColumns = parts.XPath("styles.xml", "string(" + used + "/" + El("columns") + "/" + At("column-count") + ")");
  int32_t theirColumns = std::max(columns.empty() ? 1 : std::stoi(columns), pageColumns.empty() ? 1 : std::stoi(pageColumns));
  EXPECT_EQ(mostColumns, theirColumns);
}

// The body as lines of paragraph text, alignment, list membership and left indent, the sections'
// page sizes and the note counts. Left out, with the reasons: empty paragraphs (LibreOffice's
// .rtf puts one before a section break), the columns of sections (its .rtf gives a section's
// columns to the section before) and page sizes closer than 20 twips (the .odt writes them in
// centimetres to the thousandth).
std::vector<std::string> BodyLines(TDoc& doc) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < doc.StoryCounts[0]; i++) {
    TPar& p = *doc.Par(i);
    std::string text;
    {
      TPlainText plain(p);
      for (int32_t k = 0; k < p.Length; k++) {
        const char16_t c = plain.Text[k];
        if (c >= 32) text += WideToUtf8(WideString(1, c));
      }
    }
    if (text.empty()) continue;
    const int32_t list = p.Format.Get(TParFormat::List);
    out.push_back(text + " | align " + std::to_string(p.Format.Get(TParFormat::Alignment)) + " | list " +
                  std::to_string(list != 0 && list != kUndefined32) + " | left " + std::to_string(p.Format.Get(TParFormat::LeftIndent)));
  }
  for (int32_t i = 0; i < doc.Sections->Count; i++) {
    const TSection& s = *doc.Sections->Get<TSection>(i);
    out.push_back("section " + std::to_string((s.Page.Width + 10) / 20) + "x" + std::to_string((s.Page.Height + 10) / 20));
  }
  out.push_back("notes " + std::to_string(CountNotes(doc, 0)) + "," + std::to_string(CountNotes(doc, 1)));
  return out;
}

void CheckAgainstRtf(const TConvertedFixture& f, TDoc& odt) {
  std::unique_ptr<TDoc> rtf = LoadFile(f.Rtf);
  ASSERT_TRUE(rtf);
  EXPECT_EQ(BodyLines(odt), BodyLines(*rtf));
}

// What each fixture's formatting looks like to tests/files/check_fodt.py.
const std::map<std::string, std::vector<std::string>> kRoundTripChecks = {
    {"formatting",
     {"span|big|fo:font-weight=bold|fo:font-style=italic|fo:font-size=20pt", "span|Red|fo:color=#ff0000",
      "span|struck|style:text-line-through-style=solid", "par|Justified|fo:text-align=justify|fo:line-height=150%",
      "par|Indented right|fo:text-align=end|fo:margin-left=720tw", "par|Chapter One|fo:font-weight=bold"}},
    {"sections", {"page|fo:page-width=15840tw|fo:page-height=12240tw", "page|fo:page-width=12240tw|fo:page-height=15840tw", "columns|2"}},
    {"lists", {"list|First numbered item|1|.", "list|Second numbered item|1|."}},
};

// Our .rtf of each .odt, converted by LibreOffice (in one run) to flat OpenDocument, keeps the
// fixture's formatting.
void CheckRoundTrips(const std::vector<TConvertedFixture>& fixtures) {
  docxtest::TScratch scratch;
  std::vector<std::string> rtfs;
  for (const auto& f : fixtures) {
    if (!kRoundTripChecks.count(f.Name)) continue;
    rtfs.push_back(scratch.Path + "/" + f.Name + ".rtf");
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", f.Odt, rtfs.back(), "--to", "rtf"}, 120, &out)) << out;
  }
  ASSERT_EQ(rtfs.size(), kRoundTripChecks.size());
  ASSERT_TRUE(ConvertWithLibreOffice("odt-roundtrip", rtfs, "fodt", scratch.Path));
  for (const auto& [name, checks] : kRoundTripChecks) {
    SCOPED_TRACE(name);
    std::vector<std::string> checker = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/" + name + ".fodt"};
    checker.insert(checker.end(), checks.begin(), checks.end());
    std::string report;
    EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  }
}

}  // namespace

// One test for the checks, so that the fixtures are converted by one soffice run.
TEST(OdtFixtures, LibreOfficeFilesAgree) {
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("soffice");
  const auto& fixtures = ConvertedFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.Name);
    std::unique_ptr<TDoc> doc = LoadFile(f.Odt);
    ASSERT_TRUE(doc) << "LibreOffice made no readable " << f.Odt;
    ASSERT_EQ(doc->Format, dfOdt);
    // The .docx tests' structures fixture is compared by its package parts only: LibreOffice's
    // text export writes its note numbers into the words, and its .rtf starts a second section.
    const bool partsOnly = f.Name == "structures";
    if (!partsOnly) {
      SCOPED_TRACE("text against LibreOffice's text export");
      CheckText(f);
    }
    {
      SCOPED_TRACE("package parts against xmllint");
      CheckParts(f, *doc);
    }
    if (!partsOnly) {
      SCOPED_TRACE("the .rtf of the same fixture");
      CheckAgainstRtf(f, *doc);
    }
  }
  SCOPED_TRACE("our .rtf of each as LibreOffice reads it");
  CheckRoundTrips(fixtures);
}
