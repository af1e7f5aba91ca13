// The .docx body: small packages zipped from hand-written parts, each with the text dump of its
// paragraphs (every story) and, where it matters, of rows, sections and shapes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Pictures.h"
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
      {"a note of a table cell is not in the table",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p></w:tc>"
       "</w:tr></w:tbl>",
       {{"word/footnotes.xml", Notes("footnote", "<w:footnote w:id=\"2\">" + P("note") + "</w:footnote>")}}, "",
       "\"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}{cell}\n{row edges=180}\n"
       "1:{field< #1 kind 2 link=#0}\"note\"{containerbreak}{field> #1 kind 2 link=#0}\n"},
      {"table without a grid", "<w:tbl><w:tr><w:tc>" + P("a") + "</w:tc><w:tc>" + P("b") + "</w:tc></w:tr></w:tbl>",
       {}, "", "\"a\"{cell}\n\"b\"{cell}\n{row edges=180,360}\n"},
      {"header without paragraphs and one with a single empty paragraph",
       P("body") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH1\"/>"
                   "<w:footerReference w:type=\"default\" r:id=\"rF1\"/></w:sectPr>",
       {{"word/header1.xml", Part("hdr", "")}, {"word/footer1.xml", Part("ftr", "<w:p/>")}},
       Rel("rH1", "header", "header1.xml") + Rel("rF1", "footer", "footer1.xml"),
       "\"body\"{containerbreak}\n3:{field< #0 kind 5}{containerbreak}{field> #0 kind 5}\n"},
      {"a paragraph's section properties are read once",
       "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH1\"/></w:sectPr></w:pPr>"
       "<w:r><w:t>one</w:t></w:r></w:p>" + P("two"),
       {{"word/header1.xml", Part("hdr", P("head"))}}, Rel("rH1", "header", "header1.xml"),
       "\"one\"{section}\n\"two\"{containerbreak}\n3:{field< #0 kind 5}\"head\"{containerbreak}{field> #0 kind 5}\n"},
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
       "<w:p><w:r><w:t xml:space=\"preserve\">before </w:t></w:r><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Fallback><w:pict><v:shape>"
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


namespace {

const std::string kPictureRels = Rel("rPng", "image", "media/p.png") + Rel("rSvg", "image", "media/s.svg") +
                                 Rel("rFn", "footnotes", "footnotes.xml");

// A w:drawing of the PNG (20 x 10 pixels, 300 x 150 twips), inline or anchored, shown at cx x cy EMU.
std::string Drawing(bool anchored, int64_t cx, int64_t cy, const std::string& inside = "",
                    const std::string& blipExtras = "") {
  const std::string kind = anchored ? "wp:anchor" : "wp:inline";
  return "<w:p><w:r><w:drawing><" + kind + (anchored ? " distL=\"114300\" behindDoc=\"1\" relativeHeight=\"7\"" : "") +
         "><wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>" + inside +
         "<wp:docPr id=\"1\" name=\"p\" descr=\"a&#10;b\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>"
         "<a:blip r:embed=\"rPng\">" + blipExtras + "</a:blip></pic:blipFill></pic:pic></a:graphicData></a:graphic></" +
         kind + "></w:drawing></w:r></w:p>";
}

std::unique_ptr<TDoc> LoadPictures(const std::string& body, TParts extra = {}) {
  extra["word/media/p.png"] = MakeTestPicture("png", 20, 10);
  extra["word/media/s.svg"] = MakeTestPicture("svg", 20, 10);
  return LoadBody(body, std::move(extra), kPictureRels);
}

TShape* OnlyShape(TDoc& doc) { return doc.Graphics && doc.Graphics->Count == 1 ? doc.Graphics->Get<TShape>(0) : nullptr; }

}  // namespace

TEST_F(DocxBody, DrawingMLPictures) {
  struct TScaleCase {
    int64_t Cx;
    int32_t Expected;
  } scales[] = {{2 * 300 * 635, 200}, {15 * 300 * 635, 1000}, {300 * 635, 100}};
  for (const TScaleCase& c : scales) {
    auto doc = LoadPictures(Drawing(false, c.Cx, 150 * 635));
    ASSERT_TRUE(doc);
    TShape* s = OnlyShape(*doc);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Props.ScaleX, c.Expected) << c.Cx;
    EXPECT_EQ(s->Props.ScaleY, 100);
    EXPECT_EQ(s->Props.WrapType, 0);
    EXPECT_EQ(s->Props.Description, u"a\rb");
    EXPECT_EQ(s->Picture->Kind, pkPNG);
    EXPECT_EQ(DumpParText(*doc->Par(0)).find("{shape"), 0u);
  }
  // The temporary file a picture keeps goes with the document.
  {
    auto doc = LoadPictures(Drawing(false, 300 * 635, 150 * 635));
    ASSERT_TRUE(doc && OnlyShape(*doc));
    const std::string file = WideToUtf8(OnlyShape(*doc)->Picture->FileName);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    doc.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // A picture in two forms gives one shape, of the DrawingML form.
  {
    std::string choice = Drawing(false, 2 * 300 * 635, 150 * 635);
    choice = choice.substr(choice.find("<w:drawing>"), choice.find("</w:drawing>") + 12 - choice.find("<w:drawing>"));
    auto doc = LoadPictures("<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"wps\">" + choice +
                            "</mc:Choice><mc:Fallback><w:pict><v:shape style=\"width:1in;height:1in\"><v:imagedata "
                            "r:id=\"rPng\"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>");
    ASSERT_TRUE(doc && OnlyShape(*doc));
    EXPECT_EQ(OnlyShape(*doc)->Props.ScaleX, 200);
  }
  // The SVG form of a picture is preferred.
  auto svg = LoadPictures(Drawing(false, 300 * 635, 150 * 635, "",
                                  "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
                                  "<asvg:svgBlip r:embed=\"rSvg\"/></a:ext></a:extLst>"));
  ASSERT_TRUE(svg && OnlyShape(*svg));
  EXPECT_EQ(OnlyShape(*svg)->Picture->Kind, pkSVG);
  // Floating: centred between the margins, offset from the paragraph, behind the text.
  auto floating = LoadPictures(Drawing(true, 300 * 635, 150 * 635,
                                       "<wp:positionH relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionH>"
                                       "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>63500</wp:posOffset>"
                                       "</wp:positionV><wp:wrapTight wrapText=\"right\"><wp:wrapPolygon>"
                                       "<wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/><wp:lineTo x=\"0\" "
                                       "y=\"21600\"/></wp:wrapPolygon></wp:wrapTight>"));
  ASSERT_TRUE(floating);
  TShape* f = OnlyShape(*floating);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Props.GetProp(spPosH), 2);
  EXPECT_EQ(f->Props.GetProp(spPosRelH), 0);
  EXPECT_EQ(f->Props.GetProp(spPosRelV), 2);
  EXPECT_EQ(f->Props.GetProp(spBehindDocument), 1);
  EXPECT_EQ(f->Props.GetProp(spWrapDistLeft), 114300);
  EXPECT_EQ(f->Props.Rect.left, 0);
  EXPECT_EQ(f->Props.Rect.top, 100);
  EXPECT_EQ(f->Props.Rect.right, 300);
  EXPECT_EQ(f->Props.Rect.bottom, 250);
  EXPECT_EQ(f->Props.WrapType, 4);
  EXPECT_EQ(f->Props.WrapSide, 2);
  EXPECT_EQ(f->Props.WrapPolygon.size(), 2u);
  EXPECT_EQ(DumpParText(*floating->Par(0)).find("{field< #0 kind 7"), 0u);
  // An anchor in a footnote stays inline.
  const std::string note = "<w:footnote w:id=\"1\">" + Drawing(true, 300 * 635, 150 * 635) + "</w:footnote>";
  auto inNote = LoadPictures("<w:p><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>",
                             {{"word/footnotes.xml", Notes("footnote", note)}});
  ASSERT_TRUE(inNote && OnlyShape(*inNote));
  EXPECT_EQ(OnlyShape(*inNote)->Props.WrapType, 0);
  EXPECT_NE(Pars(*inNote).find("1:{field< #1 kind 2 link=#0}{shape"), std::string::npos) << Pars(*inNote);
}

TEST_F(DocxBody, VmlPicturesAndRules) {
  auto doc = LoadPictures(
      "<w:p><w:r><w:pict><v:shape style=\"position:absolute;width:1in;height:36pt\"><v:imagedata r:id=\"rPng\"/>"
      "<o:lock aspectratio=\"t\"/></v:shape></w:pict></w:r></w:p>");
  ASSERT_TRUE(doc);
  TShape* s = OnlyShape(*doc);
  ASSERT_TRUE(s);
  // 914,400 and 457,200 EMU over 300 and 150 twips.
  EXPECT_EQ(s->Props.ScaleX, 480);
  EXPECT_EQ(s->Props.ScaleY, 480);
  EXPECT_EQ(s->Props.GetProp(spLockAspectRatio), 1);
  auto rule = LoadPictures(
      "<w:p><w:r><w:pict><v:shape o:hr=\"t\" o:hrpct=\"500\" o:hralign=\"center\" fillcolor=\"#FF0000\" "
      "style=\"width:0;height:1.5pt\"/></w:pict></w:r></w:p>");
  ASSERT_TRUE(rule);
  TShape* r = OnlyShape(*rule);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Props.GetProp(spFillColor), 0x0000FF);
  EXPECT_EQ(r->Props.GetProp(spPctHR), 500);
  EXPECT_EQ(r->Props.GetProp(spAlignHR), 1);
  EXPECT_EQ(r->Props.GetProp(spHeightHR), 30);
  EXPECT_TRUE(r->IsHorizontalRule());
}

TEST_F(DocxBody, SectionsAndTheirHeaders) {
  const std::string first =
      "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/><w:pgMar w:top=\"-1000\" "
      "w:bottom=\"900\" w:left=\"800\" w:right=\"700\" w:header=\"600\" w:footer=\"500\"/><w:pgNumType "
      "w:fmt=\"lowerRoman\" w:start=\"3\"/></w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p>";
  const std::string last =
      "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rH\"/><w:footerReference w:type=\"first\" r:id=\"rF\"/>"
      "<w:type w:val=\"continuous\"/><w:cols w:equalWidth=\"0\" w:sep=\"1\"><w:col w:w=\"3000\" w:space=\"400\"/>"
      "<w:col w:w=\"0\"/><w:col w:w=\"5000\"/></w:cols><w:titlePg/></w:sectPr>";
  auto doc = LoadBody(first + P("two") + last,
                      {{"word/header1.xml", Part("hdr", P("even head"))}, {"word/footer1.xml", Part("ftr", P("first foot"))}},
                      Rel("rH", "header", "header1.xml") + Rel("rF", "footer", "footer1.xml"));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Sections->Count, 2);
  const TSection& s0 = *doc->Sections->Get<TSection>(0);
  const TSection& s1 = *doc->Sections->Get<TSection>(1);
  EXPECT_EQ(s0.Page.Width, 15840);
  EXPECT_EQ(s0.Page.Landscape, 1);
  EXPECT_EQ(s0.Page.MarginTop, 1000);
  EXPECT_EQ(s0.Page.FooterDistance, 500);
  EXPECT_EQ(s0.PageNumFormat, 3);
  EXPECT_EQ(s0.PageNumStart, 3);
  EXPECT_EQ(s1.BreakKind, 0);
  EXPECT_EQ(s1.Columns.Count, 2);
  EXPECT_EQ(s1.Columns.EqualWidths, 0);
  EXPECT_EQ(s1.Columns.LineBetween, 1);
  EXPECT_EQ(s1.Columns.Columns[0].Width, 3000);
  EXPECT_EQ(s1.Columns.Columns[0].SpacingAfter, 400);
  EXPECT_EQ(s1.Columns.Columns[1].Width, 5000);
  EXPECT_EQ(s1.Page.TitlePage, 1);
  ASSERT_TRUE(s1.HeaderFooter[0]);
  ASSERT_TRUE(s1.HeaderFooter[5]);
  EXPECT_FALSE(s1.HeaderFooter[1]);
  EXPECT_EQ(Pars(*doc),
            "\"one\"{section}\n\"two\"{containerbreak}\n"
            "3:{field< #0 kind 5}\"even head\"{containerbreak}{field> #0 kind 5}\n"
            "3:{field< #1 kind 5}\"first foot\"{containerbreak}{field> #1 kind 5}\n");
}

TEST_F(DocxBody, TableStylesAndConditionalParts) {
  const std::string styles = Part(
      "styles",
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"Plain\"><w:tblPr><w:tblCellMar><w:left w:w=\"50\" "
      "w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:basedOn w:val=\"Grid\"/><w:tblPr><w:jc w:val=\"center\"/>"
      "</w:tblPr><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr><w:tcPr><w:shd w:val=\"clear\" "
      "w:fill=\"FF0000\"/></w:tcPr></w:tblStylePr></w:style>");
  auto row = [](const std::string& cnf, const std::string& text) {
    return "<w:tr><w:trPr><w:cnfStyle w:val=\"" + cnf + "\"/></w:trPr><w:tc>" + P(text) + "</w:tc></w:tr>";
  };
  auto doc = LoadBody("<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
                      "</w:tblGrid>" + row("100000000000", "head") + row("000000000000", "body") + "</w:tbl>",
                      {{"word/styles.xml", styles}});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->TableRowList->Count, 2);
  const TRowFormat& head = doc->TableRowList->Get<TTableRow>(0)->Format;
  const TRowFormat& body = doc->TableRowList->Get<TTableRow>(1)->Format;
  EXPECT_EQ(head.Alignment, 1);  // the table's style, its based-on loop cut
  EXPECT_EQ(head.LeftPadding, 50);  // the default table style
  EXPECT_EQ(head.Cells[0].Shading, 0x0000FFu);
  EXPECT_NE(body.Cells[0].Shading, 0x0000FFu);
  TCharFormat cf;
  doc->GetCharFormat(0, 1, cf);
  EXPECT_EQ(cf.Bold, 1);
  doc->GetCharFormat(2, 1, cf);
  EXPECT_EQ(cf.Bold, 0);
}

TEST_F(DocxBody, PasteTargetWithoutTables) {
  TParts parts{{"word/document.xml",
                Doc("<w:tbl><w:tr><w:tc>" + P("a") + "</w:tc><w:tc>" + P("b") + "</w:tc></w:tr></w:tbl>" +
                    "<w:p><w:r><w:t>c</w:t><w:br w:type=\"page\"/></w:r></w:p>")}};
  const std::string bytes = Package(parts);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  doc->PasteTarget = ptNoTables | ptInTable;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDocx;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  ASSERT_TRUE(doc->Load(options));
  EXPECT_EQ(doc->TableRowList->Count, 0);
  EXPECT_EQ(Pars(*doc).find("\"a\"{containerbreak}\n\"b\"{containerbreak}\n\"c\"{linebreak}"), 0u) << Pars(*doc);
}

TEST_F(DocxBody, StyleListLevelIndents) {
  const std::string numbering = Part(
      "numbering",
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
  const std::string styles = Part(
      "styles",
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"L\"><w:name w:val=\"Listed\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/>"
      "</w:numPr></w:pPr></w:style>");
  auto doc = LoadBody("<w:p><w:pPr><w:pStyle w:val=\"L\"/></w:pPr><w:r><w:t>item</w:t></w:r></w:p>",
                      {{"word/numbering.xml", numbering}, {"word/styles.xml", styles}});
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), 1440);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::FirstIndent), -360);
}

TEST_F(DocxBody, NoteOfACellIsNotInTheTable) {
  auto doc = LoadBody(
      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p></w:tc>"
      "</w:tr></w:tbl>" + P("after"),
      {{"word/footnotes.xml", Notes("footnote", "<w:footnote w:id=\"2\">" + P("note") + P("second") + "</w:footnote>")}});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->StoryCounts[1], 2);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::InTable), 1);
  EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::InTable), 0);  // "after"
  EXPECT_EQ(doc->Par(doc->StoryCounts[0])->Format.Get(TParFormat::InTable), 0);
}

TEST_F(DocxBody, PictureBullets) {
  const std::string numbering = Part(
      "numbering",
      "<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape style=\"width:9pt;height:9pt\"><v:imagedata "
      "r:id=\"rB\"/></v:shape></w:pict></w:numPicBullet>"
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"o\"/>"
      "<w:lvlPicBulletId w:val=\"0\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
  auto doc = LoadBody(P("x"), {{"word/numbering.xml", numbering},
                               {"word/_rels/numbering.xml.rels", Rels(Rel("rB", "image", "media/b.png"))},
                               {"word/media/b.png", MakeTestPicture("png", 12, 12)}});
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->ListOfLists->Count, 1);
  const TShape* bullet = doc->ListOfLists->Get<TAutoList>(0)->Levels[0].Picture;
  ASSERT_TRUE(bullet);
  EXPECT_EQ(bullet->Props.ScaleX, 100);  // 9 pt over 12 pixels of 15 twips
}
