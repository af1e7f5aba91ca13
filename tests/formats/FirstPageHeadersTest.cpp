// Documents with first-page, even and default headers as LibreOffice makes them: a "First Page"
// master page followed by another, and a master page with first-page headers of its own, read
// from OpenDocument and from LibreOffice's .docx of the same files. Every page shows the headers
// LibreOffice shows on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/LabelledText.h"
#include "tests/formats/OdtTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

namespace {

// Only the first paragraph names style P1, so the style passed in by the case decides which master
// page the document opens with. Each paragraph repeats a 28-character sentence 40 times, about
// 1,120 characters, so the 14 paragraphs OdtOf asks for come to more than 15,000 and run over the
// three pages the PDF test needs.
std::string Lorem(int paragraphs, const std::string& tag) {
  std::string body;
  for (int i = 0; i < paragraphs; i++) {
    body += "<text:p" + std::string(i == 0 ? " text:style-name=\"P1\"" : "") + ">" + tag + std::to_string(i) + " ";
    for (int k = 0; k < 40; k++) body += "Lorem ipsum dolor sit amet. ";
    body += "</text:p>";
  }
  return body;
}

// Every master page refers to this one layout by the name pm1, so a change of master page alters
// the headers and footers but neither the paper nor the margins.
const std::string kLayout =
    "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" "
    "fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/><style:header-style/>"
    "<style:footer-style/></style:page-layout>";

// The extra attributes are pasted directly behind a closing quote, so a non-empty attrs has to
// begin with a space.
std::string Master(const std::string& name, const std::string& inner, const std::string& attrs = "") {
  return "<style:master-page style:name=\"" + name + "\" style:page-layout-name=\"pm1\"" + attrs + ">" + inner +
         "</style:master-page>";
}

// The element name serves both tags: Part("header-left", "Even header") gives
// <style:header-left><text:p>Even header</text:p></style:header-left>. The text goes in unescaped,
// so it must hold no XML markup characters.
std::string Part(const char* element, const std::string& text) {
  return std::string("<style:") + element + "><text:p>" + text + "</text:p></style:" + element + ">";
}

struct TCase {
  const char* Name;
  std::string Masters;
  std::string FirstParagraphStyle;  // the automatic style of the first paragraph
};

// Both cases use the same wording for the same slot, which lets one set of expectations check
// them. Only the second has first and even footers, so the slot test leaves those two out.
const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"a first page master followed by another",
       Master("Standard", Part("header", "Default header") + Part("header-left", "Even header") + Part("footer", "Default footer")) +
           Master("First_20_Page", Part("header", "First header"), " style:display-name=\"First Page\" style:next-style-name=\"Standard\""),
       "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"First_20_Page\"/>"},
      {"first-page headers of the master page itself",
       Master("Standard", Part("header", "Default header") + Part("header-left", "Even header") + Part("header-first", "First header") +
                              Part("footer", "Default footer") + Part("footer-left", "Even footer") +
                              Part("footer-first", "First footer")),
       "<style:style style:name=\"P1\" style:family=\"paragraph\"/>"},
  };
  return cases;
}

std::string OdtOf(const TCase& c) {
  docxtest::TParts parts{
      {"content.xml", odttest::Content(Lorem(14, "Body "), c.FirstParagraphStyle)},
      {"styles.xml", odttest::Styles("<style:style style:name=\"Standard\" style:family=\"paragraph\"/>", kLayout, c.Masters)},
      {"META-INF/manifest.xml",
       "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
       "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>"}};
  return odttest::OdtPackage(parts);
}

// The text of a header or footer slot of the first section ("-" when the slot is empty).
std::string SlotText(TDoc& doc, int slot) {
  // The slot holds the field whose codes enclose the header's text; that text itself lies among
  // the document's ordinary paragraphs and is found by the field's handle.
  const TField* f = doc.Sections->Get<TSection>(0)->HeaderFooter[slot];
  if (!f) return "-";
  std::string text;
  // Declared outside the paragraph loop because a field may open in one paragraph and close in a
  // later one; the text of such paragraphs is joined without a separator.
  bool inside = false;
  for (int32_t p = 0; p < doc.ParCount(); p++) {
    const TMemory& t = doc.Par(p)->Text;
    // Text is stored as two-byte units mixed with longer inline codes, so the step differs per
    // item, and the bound keeps the read of Data[b + 1] inside the buffer.
    for (int32_t b = 0; b + 2 <= t.Size;) {
      if (IsInlineCodeAt(t, b)) {
        const uint8_t kind = InlineCodeKind(t, b);
        // Start and end codes of other fields carry another handle and leave the state alone, so a
        // field nested in the header does not end the collecting early.
        if ((kind == icFieldStart || kind == icFieldEnd) && InlineCodeValue(t, b) == static_cast<int32_t>(f->Handle))
          inside = kind == icFieldStart;
        // The whole code is stepped over; otherwise its payload would be read as characters.
        b += kInlineCodeSize;
        continue;
      }
      // The low byte comes first: 0x46 0x00 is 'F'. The cast to char below keeps the low byte
      // only, which is enough for the ASCII texts of the cases.
      const char16_t c = static_cast<char16_t>(t.Data[b] | t.Data[b + 1] << 8);
      if (inside && c >= u' ') text += static_cast<char>(c);
      b += 2;
    }
  }
  return text;
}

// The header and footer lines of each page of a PDF: its lines that name one.
std::vector<std::string> PageHeaders(const std::string& pdf) {
  std::vector<std::string> pages;
  std::string info;
  // A PDF that cannot be read gives an empty list; for LibreOffice's file the minimum page count
  // in the test then fails, so two unreadable files cannot pass as equal.
  if (!RunTool({"pdfinfo", pdf}, 60, &info)) return pages;
  const size_t at = info.find("Pages:");
  // Adding 6 skips "Pages:" itself; stoi passes over the padding blanks and stops after the
  // digits.
  const int count = at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
  for (int p = 1; p <= count; p++) {
    std::string text;
    // Equal first and last page numbers limit the output to one page, and the final "-" sends it
    // to standard output.
    RunTool({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"}, 60, &text);
    std::string found;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      // The last line may lack a newline; it then ends with the text, and from moves past the size
      // to stop the loop.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(from, end - from);
      // The leading blank matches "First header" or "Default footer", while the body's "Body 3
      // Lorem ipsum" lines contain neither word.
      if (line.find(" header") != std::string::npos || line.find(" footer") != std::string::npos) found += line + "; ";
      from = end + 1;
    }
    // Pages without such a line are added too, so entry 0 is always page 1 and a missing header
    // shows up on its own page.
    pages.push_back(found);
  }
  return pages;
}

}  // namespace

TEST(FirstPageHeaders, OpenDocumentMasterPagesGiveEverySlot) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    auto doc = odttest::LoadOdtBlock(OdtOf(c));
    ASSERT_TRUE(doc);
    const TSection& s = *doc->Sections->Get<TSection>(0);
    // Expected in both cases: the separate first-page master has to end up in the first section's
    // own first-page slot, not in a section of its own.
    EXPECT_EQ(s.Page.TitlePage, 1);
    EXPECT_EQ(SlotText(*doc, hfFirstHeader), "First header");
    EXPECT_EQ(SlotText(*doc, hfOddHeader), "Default header");
    EXPECT_EQ(SlotText(*doc, hfEvenHeader), "Even header");
    EXPECT_EQ(SlotText(*doc, hfOddFooter), "Default footer");
  }
}

// Our PDF of the OpenDocument file and of LibreOffice's .docx of it show on each page the headers
// and footers LibreOffice's PDF shows.
TEST(FirstPageHeaders, EveryPageShowsWhatLibreOfficeShows) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pdftotext");
  labelled::TScratchFolder dir;
  std::vector<std::string> files;
  std::vector<TLibreOfficeJob> jobs;
  for (size_t i = 0; i < Cases().size(); i++) {
    // Every later name is built by appending to this path, for example case0.odt, case0.odt.lo.pdf
    // and case0.odt.docx, so the second loop needs only the .odt path.
    const std::string odt = dir.Write("case" + std::to_string(i) + ".odt", OdtOf(Cases()[i]));
    files.push_back(odt);
    jobs.push_back({odt, odt + ".lo.pdf", "writer_pdf_Export", ""});
    jobs.push_back({odt, odt + ".docx", "MS Word 2007 XML", ""});
  }
  // All conversions are collected first and run as one batch; the loop below reads their results,
  // so nothing after this makes sense if it fails.
  ASSERT_TRUE(RunLibreOfficeBatch(dir.Path + "lo-profile", jobs));
  for (const std::string& odt : files) {
    const std::vector<std::string> expected = PageHeaders(odt + ".lo.pdf");
    // Three pages are the least that show each kind of header: first on page 1, even on page 2,
    // default on page 3.
    ASSERT_GE(expected.size(), 3u) << odt;
    for (const std::string& file : {odt, odt + ".docx"}) {
      SCOPED_TRACE(file);
      std::string out;
      ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", file, file + ".ours.pdf", "--to", "pdf"}, 120, &out)) << out;
      EXPECT_EQ(labelled::Joined(PageHeaders(file + ".ours.pdf")), labelled::Joined(expected));
    }
  }
}
