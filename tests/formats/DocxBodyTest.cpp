// The .docx body: small packages zipped from hand-written parts, each with the text dump of its
// paragraphs (every story) and, where it matters, of rows, sections and shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/support/DocBuilder.h"

class TStringList;
void CharClassesInit();
extern TStringList* FieldTypeNames;

using namespace docxtest;

namespace {

const char* const kNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\"";

std::string Doc(const std::string& body) {
  return std::string("<w:document") + kNs + "><w:body>" + body + "</w:body></w:document>";
}

[[maybe_unused]] std::string Rels(const std::string& rels) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
         "</Relationships>";
}

[[maybe_unused]] std::string Rel(const std::string& id, const std::string& kind, const std::string& target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
         kind + "\" Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

[[maybe_unused]] std::string P(const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; }

// Every paragraph's text dump, one a line, with the story of each.
std::string Pars(const TDoc& doc) {
  std::string out;
  int32_t story = 0, left = doc.StoryCounts[0];
  for (int32_t i = 0; i < doc.ParCount(); i++) {
    while (left == 0 && story < 3) left = doc.StoryCounts[++story];
    left--;
    out += (story ? std::to_string(story) + ":" : std::string()) + DumpParText(*doc.Par(i)) + "\n";
  }
  return out;
}

}  // namespace

struct DocxBody : ::testing::Test {
  void SetUp() override {
    if (!FieldTypeNames) CharClassesInit();
  }
};

// A package of the body and further parts; the main part's relationships come with rels.
std::unique_ptr<TDoc> LoadBody(const std::string& body, TParts extra = {}, const std::string& rels = "") {
  TParts parts = std::move(extra);
  parts["word/document.xml"] = Doc(body);
  if (!rels.empty()) parts["word/_rels/document.xml.rels"] = Rels(rels);
  return LoadDocxMemory(Package(parts));
}

std::string Notes(const std::string& kind, const std::string& notes) {
  return std::string("<w:") + kind + "s" + kNs + ">" + notes + "</w:" + kind + "s>";
}

std::string Part(const std::string& root, const std::string& content) {
  return "<w:" + root + kNs + ">" + content + "</w:" + root + ">";
}

struct TBodyCase {
  const char* Name;
  std::string Body;
  TParts Extra;
  std::string Rels;
  std::string Expected;
};

TEST_F(DocxBody, SmallPackages) {
  const std::string fldBegin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
  const std::string fldSep = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  const std::string fldEnd = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  auto instr = [](const std::string& code) { return "<w:r><w:instrText>" + code + "</w:instrText></w:r>"; };
  std::string seventy = "<w:tbl><w:tr>";
  for (int i = 0; i < 70; i++) seventy += "<w:tc>" + P("c" + std::to_string(i)) + "</w:tc>";
  seventy += "</w:tr></w:tbl>";
  const std::vector<TBodyCase> cases = {
      {"drop cap joins the next paragraph",
       "<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\"/></w:pPr><w:r><w:t>D</w:t></w:r></w:p>" + P("rop"),
       {}, "",
       "{field< #0 kind 8 dropcap=1,3,0,0}\"D\"{field> #0 kind 8 dropcap=1,3,0,0}\"rop\"{containerbreak}\n"},
      {"field without a separate part, then one with an empty result",
       "<w:p>" + fldBegin + instr("PAGE") + fldEnd + "<w:r><w:t>x</w:t></w:r></w:p><w:p>" + fldBegin + instr("DATE") +
           fldSep + fldEnd + "</w:p>",
       {}, "",
       "{field< #0 kind 0 type 33 \"PAGE\"}\" \"{field> #0 kind 0 type 33 \"PAGE\"}\"x\"{containerbreak}\n"
       "{field< #1 kind 0 type 31 \"DATE\"}\" \"{field> #1 kind 0 type 31 \"DATE\"}{containerbreak}\n"},
      {"bookmark end at a paragraph start",
       "<w:p><w:bookmarkStart w:id=\"1\" w:name=\"bm\"/><w:r><w:t>a</w:t></w:r></w:p><w:p><w:bookmarkEnd w:id=\"1\"/>"
       "<w:r><w:t>b</w:t></w:r></w:p>",
       {}, "",
       "{field< #0 kind 1 \"bm\"}\"a\"{containerbreak}{field> #0 kind 1 \"bm\"}\n\"b\"{containerbreak}\n"},
      {"custom footnote mark",
       "<w:p><w:r><w:t>x</w:t></w:r><w:r><w:footnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t>"
       "</w:r></w:p>",
       {{"word/footnotes.xml", Notes("footnote", "<w:footnote w:id=\"2\">" + P("note") + "</w:footnote>")}}, "",
       "\"x\"{field< #0 kind 3 link=#1}\"*\"{field> #0 kind 3 link=#1}{containerbreak}\n"
       "1:{field< #1 kind 2 link=#0}\"note\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"automatic endnote mark, and a note without paragraphs",
       "<w:p><w:r><w:endnoteReference w:id=\"3\"/></w:r><w:r><w:footnoteReference w:id=\"9\"/></w:r></w:p>",
       {{"word/endnotes.xml", Notes("endnote", "<w:endnote w:id=\"3\">" + P("end") + "</w:endnote>")}}, "",
       "{field< #0 kind 3 flags=1 link=#3}{notemark}{field> #0 kind 3 flags=1 link=#3}"
       "{field< #1 kind 3 flags=1 link=#2}{notemark}{field> #1 kind 3 flags=1 link=#2}{containerbreak}\n"
       "1:{field< #2 kind 2 link=#1}\" \"{containerbreak}{field> #2 kind 2 link=#1}\n"
       "2:{field< #3 kind 2 endnote link=#0}\"end\"{containerbreak}{field> #3 kind 2 endnote link=#0}\n"},
      {"table in a cell, two-column span, page break in a cell, section properties in a cell",
       "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
       "<w:tr><w:tc><w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>c1</w:t><w:br w:type=\"page\"/></w:r></w:p></w:tc>"
       "<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:tbl><w:tr><w:tc>" + P("inner") +
           "</w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>" + P("after"),
       {}, "",
       "\"c1\"{linebreak}{cell}\n\"inner\"{containerbreak}\n{cell}\n{row edges=1000,6000}\n\"after\"{containerbreak}\n"},
      {"table without a grid", "<w:tbl><w:tr><w:tc>" + P("a") + "</w:tc><w:tc>" + P("b") + "</w:tc></w:tr></w:tbl>",
       {}, "", "\"a\"{cell}\n\"b\"{cell}\n{row edges=180,360}\n"},
      {"header without paragraphs and one with a single empty paragraph",
       P("body") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH1\"/>"
                   "<w:footerReference w:type=\"default\" r:id=\"rF1\"/></w:sectPr>",
       {{"word/header1.xml", Part("hdr", "")}, {"word/footer1.xml", Part("ftr", "<w:p/>")}},
       Rel("rH1", "header", "header1.xml") + Rel("rF1", "footer", "footer1.xml"),
       "\"body\"{containerbreak}\n3:{field< #0 kind 5}{containerbreak}{field> #0 kind 5}\n"},
      {"seventy cells in a row: the cells past the row's room join its last cell", seventy, {}, "", ""},
      {"external picture target",
       "<w:p><w:r><w:pict><v:shape style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"rP\"/></v:shape></w:pict>"
       "</w:r></w:p>",
       {}, Rel("rP", "image", "file:///C:/My%20Pics/a.png", true),
       "{field< #0 kind 0 type 67 \"INCLUDEPICTURE \\\"file:///C:/My Pics/a.png\\\"\"}\" \"{field> #0 kind 0 type 67 "
       "\"INCLUDEPICTURE \\\"file:///C:/My Pics/a.png\\\"\"}{containerbreak}\n"},
      {"hyperlink to a bookmark and to a target",
       "<w:p><w:hyperlink w:anchor=\"bm\"><w:r><w:t>in</w:t></w:r></w:hyperlink><w:hyperlink r:id=\"rL\">"
       "<w:r><w:t>out</w:t></w:r></w:hyperlink></w:p>",
       {}, Rel("rL", "hyperlink", "http://a.com/", true),
       "{field< #0 kind 0 type 88 \"HYPERLINK \\\\l \\\"bm\\\"\"}\"in\"{field> #0 kind 0 type 88 \"HYPERLINK \\\\l "
       "\\\"bm\\\"\"}{field< #1 kind 0 type 88 \"HYPERLINK \\\"http://a.com/\\\"\"}\"out\"{field> #1 kind 0 type 88 "
       "\"HYPERLINK \\\"http://a.com/\\\"\"}{containerbreak}\n"},
      {"text box in the flow",
       "<w:p><w:r><w:t xml:space=\"preserve\">before </w:t></w:r><w:r><mc:AlternateContent xmlns:mc=\"mc\"><mc:Fallback><w:pict><v:shape>"
       "<v:textbox><w:txbxContent>" + P("box1") + P("box2") +
           "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
           "<w:r><w:t>after</w:t></w:r></w:p>",
       {}, "",
       "\"before box1\"{containerbreak}\n\"box2\"{containerbreak}\n\"after\"{containerbreak}\n"},
  };
  for (const TBodyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = LoadBody(c.Body, c.Extra, c.Rels);
    ASSERT_TRUE(doc);
    if (!c.Expected.empty()) {
      EXPECT_EQ(Pars(*doc), c.Expected);
    }
  }
}

TEST_F(DocxBody, RowsKeepTheirRoomAndText) {
  std::string row = "<w:tbl><w:tr>";
  for (int i = 0; i < 70; i++) row += "<w:tc>" + P("c" + std::to_string(i)) + "</w:tc>";
  auto doc = LoadBody(row + "</w:tr></w:tbl>");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->TableRowList->Count, 1);
  EXPECT_EQ(doc->TableRowList->Get<TTableRow>(0)->Format.CellCount, kMaxRowCells);
  const std::string text = Pars(*doc);
  for (int i = 0; i < 70; i++) EXPECT_NE(text.find("\"c" + std::to_string(i) + "\""), std::string::npos) << i;
  // The 63rd cell holds the paragraphs of the cells past it and ends with the last of them.
  EXPECT_NE(text.find("\"c62\"{containerbreak}\n"), std::string::npos);
  EXPECT_NE(text.find("\"c69\"{cell}\n{row"), std::string::npos);
}

