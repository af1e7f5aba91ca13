// List numbers of files from other programs: list instances that share a definition, restarts,
// numbering switched off, in Office Open XML, the Word binary format and OpenDocument, with
// LibreOffice's text export of the same files as the judge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/DocSave.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/formats/LabelledText.h"
#include "tests/formats/OdtTestSupport.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"

using namespace docxtest;
using namespace labelled;

namespace {

// Checks the number or letter shown before each list paragraph once a document is loaded.
// Hand-written paragraph items become WordprocessingML parts, are zipped into a package and
// loaded, and the resulting labelled lines are compared with expected ones. The same packages,
// Word binary conversions of them and a pandoc document are then compared with LibreOffice's text
// export, which needs the conversions to run in order. A last test does the same for one
// OpenDocument text whose lists continue and restart one another.
const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A paragraph of a hand-written package: its text, its numbering (-1 none, 0 switched off, else
// the w:numId), its level (-1: the numbering names no level) and its style.
struct TItem {
  // Goes into the XML as it stands, without escaping, so it must hold no ampersand or angle
  // bracket.
  const char* Text;
  int Num = -1;
  // The default 0 alone writes no numbering; with Num at -1, only a level of 1 or more does.
  int Level = 0;
  // Null leaves out the style element, so the paragraph falls to the default style, Normal.
  const char* Style = nullptr;
};

// Two levels, "1." and "1.1.".
const std::string kAbstract =
    "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/>"
    "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2.\"/><w:lvlJc w:val=\"left\"/>"
    "<w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>";

// Instances of definition 0: 1 and 2 plain, 3 starting again at 1, 4 at 7, 5 with a level of its
// own (which starts it again too).
const std::string kNums =
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/>"
    "</w:lvlOverride></w:num>"
    "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"7\"/>"
    "</w:lvlOverride></w:num>";

// Numbered names instance 1 but no level, so its paragraphs count at level 0 without numbering of
// their own. A paragraph that gives only level 1 takes the instance from here: after "2. s2" it
// shows "2.1.", and the next plain Numbered paragraph shows "3.".
const std::string kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Numbered\"><w:name w:val=\"Numbered\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>";

// Writes one paragraph with only the properties its item sets, so that what is missing must come
// from the style. {"s1", -1, 0, "Numbered"} gives a style and no w:numPr, while {"off", 0} gives
// w:ilvl 0 and w:numId 0.
std::string Paragraph(const TItem& item) {
  std::string pPr;
  // The schema fixes the order of the children: w:pStyle comes before w:numPr, and inside that
  // w:ilvl before w:numId.
  if (item.Style) pPr += "<w:pStyle w:val=\"" + std::string(item.Style) + "\"/>";
  // An instance or a level of 1 and up is enough. With -1 and level 1 the element holds w:ilvl
  // alone, which changes the level and leaves the style's instance in force.
  if (item.Num >= 0 || item.Level >= 1) {
    pPr += "<w:numPr>";
    if (item.Level >= 0) pPr += "<w:ilvl w:val=\"" + std::to_string(item.Level) + "\"/>";
    if (item.Num >= 0) pPr += "<w:numId w:val=\"" + std::to_string(item.Num) + "\"/>";
    pPr += "</w:numPr>";
  }
  return "<w:p>" + (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + "<w:r><w:t>" + item.Text + "</w:t></w:r></w:p>";
}

// The parts written with another prefix for the WordprocessingML namespace, as some generators
// bind it.
std::string Prefixed(std::string xml, const std::string& prefix) {
  // The four leads cover opening tags, closing tags, attributes and the namespace declaration.
  // With ns0, "<w:p>" becomes "<ns0:p>", " w:val=" becomes " ns0:val=" and "xmlns:w=" becomes
  // "xmlns:ns0=". This is a plain text search, so an item's text with " w:" in it would change
  // too.
  for (const char* lead : {"<", "</", " ", "xmlns:"}) {
    const std::string tail = std::string(lead) == "xmlns:" ? "w=" : "w:";
    // Dropping the first character of the tail removes the old "w" and keeps the colon or equals
    // sign after it.
    const std::string from = lead + tail, to = lead + prefix + tail.substr(1);
    // The search goes on behind the replacement, so text just written is not matched again, even
    // if the new prefix resembles the old.
    for (size_t at = 0; (at = xml.find(from, at)) != std::string::npos; at += to.size()) xml.replace(at, from.size(), to);
  }
  return xml;
}

// Wraps the items in a document part and adds the same numbering and styles parts each time, so
// cases differ only in their paragraphs and prefix.
std::string DocxOf(const std::vector<TItem>& items, const std::string& prefix = "w") {
  std::string body;
  for (const TItem& item : items) body += Paragraph(item);
  TParts parts;
  // Each part declares the namespace on its own root, so declaration and uses are renamed together
  // and the part stays well formed.
  auto part = [&](const std::string& root, const std::string& content) {
    std::string xml = "<w:" + root + " xmlns:w=\"" + kW + "\">" + content + "</w:" + root + ">";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + (prefix == "w" ? xml : Prefixed(xml, prefix));
  };
  parts["word/document.xml"] = part("document", "<w:body>" + body + "</w:body>");
  parts["word/numbering.xml"] = part("numbering", kAbstract + kNums);
  parts["word/styles.xml"] = part("styles", kStyles);
  parts["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\""
      " Target=\"word/document.xml\"/></Relationships>";
  // The document part reaches its numbering and styles through these relationships; their targets
  // are relative to the word folder.
  parts["word/_rels/document.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\""
      " Target=\"numbering.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""
      " Target=\"styles.xml\"/></Relationships>";
  return Package(parts);
}

// Opens both the .docx and the .doc files below; only the path is passed, not the format.
std::unique_ptr<TDoc> LoadFile(const std::string& path) { return LoadDocumentWithoutWindow(Utf8ToWide(path)); }

// The hand-written packages: each paragraph list with the labels it shows.
struct TListCase {
  const char* Name;
  std::vector<TItem> Items;
  // One line for each item, in order: the label, a space and the text, or the text alone where no
  // number shows.
  std::vector<std::string> Expected;
};

// Instances of one definition share a running count. In the first case instance 1 reaches 2, so
// instance 2 goes on with 3 and 4. Instance 3 restarts at 1 on its first use only: after the
// unnumbered paragraph it goes on with 3. Instance 4 starts at 7, and instance 1, coming back
// after 8, shows 9. The cases are built on the first call and shared by both .docx tests.
const std::vector<TListCase>& ListCases() {
  static const std::vector<TListCase> cases = {
      {"instances of one definition",
       {{"a1", 1}, {"a2", 1}, {"b1", 2}, {"b2", 2}, {"c1", 3}, {"c2", 3}, {"off", 0}, {"c3", 3}, {"d1", 4}, {"d2", 4}, {"e1", 1}},
       {"1. a1", "2. a2", "3. b1", "4. b2", "1. c1", "2. c2", "off", "3. c3", "7. d1", "8. d2", "9. e1"}},
      {"a restart under each heading",
       {{"Heading"}, {"x1", 3}, {"x2", 3}, {"Heading"}, {"y1", 4}, {"y2", 4}, {"y3", 4}},
       {"Heading", "1. x1", "2. x2", "Heading", "7. y1", "8. y2", "9. y3"}},
      {"a style's numbering switched off and its level changed",
       {{"s1", -1, 0, "Numbered"}, {"s2", -1, 0, "Numbered"}, {"soff", 0, 0, "Numbered"}, {"sub", -1, 1, "Numbered"},
        {"s3", -1, 0, "Numbered"}, {"plain off", 0}},
       {"1. s1", "2. s2", "soff", "2.1. sub", "3. s3", "plain off"}},
  };
  return cases;
}

}  // namespace

TEST(DocxListNumbering, RestartsContinuationsAndSwitchedOffNumbering) {
  for (const TListCase& c : ListCases()) {
    // The labels must not depend on the prefix, since XML names are matched by namespace.
    for (const char* prefix : {"w", "ns0"}) {
      SCOPED_TRACE(std::string(c.Name) + " with the prefix " + prefix);
      auto doc = LoadDocxMemory(DocxOf(c.Items, prefix));
      ASSERT_TRUE(doc);
      EXPECT_EQ(Joined(LabelledParagraphs(*doc)), Joined(c.Expected));
    }
  }
}

// LibreOffice's text export of the same packages, of its own Word binary conversions of them, and
// of a pandoc document with restarted lists shows the numbers we show.
TEST(DocxListNumbering, LibreOfficeShowsTheSameNumbers) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("pandoc");
  TScratchFolder dir;
  std::vector<std::string> docx;
  for (size_t i = 0; i < ListCases().size(); i++)
    docx.push_back(dir.Write("case" + std::to_string(i) + ".docx", DocxOf(ListCases()[i].Items, i % 2 ? "ns0" : "w")));
  // Numbering that starts again under a second heading, a list that begins at 5, then bullets
  // followed by a list from 1.
  const std::string markdown = dir.Write("restarts.md",
                                         "# First\n\n1. one\n2. two\n3. three\n\n# Second\n\n1. alpha\n2. beta\n\n"
                                         "Text between.\n\n5. five\n6. six\n\n- bullet\n- bullet\n\n1. again\n");
  ASSERT_TRUE(ConvertWithPandoc(markdown, "markdown", dir.Path + "pandoc.docx", "docx"));
  docx.push_back(dir.Path + "pandoc.docx");
  std::vector<TLibreOfficeJob> jobs;
  for (const std::string& d : docx) {
    // Output names append to the whole input name, so case0.docx gives case0.docx.txt,
    // case0.docx.doc and later case0.docx.doc.txt, and none overwrites another.
    jobs.push_back({d, d + ".txt", "Text (encoded)", "UTF8"});
    jobs.push_back({d, d + ".doc", "MS Word 97", ""});
  }
  // The Word binary files, made by the jobs before.
  for (const std::string& d : docx) jobs.push_back({d + ".doc", d + ".doc.txt", "Text (encoded)", "UTF8"});
  // The order of the jobs matters: each .doc has to exist before the job that exports its text.
  ASSERT_TRUE(RunLibreOfficeBatch(dir.Path + "lo-profile", jobs));
  for (const std::string& d : docx) {
    for (const std::string& file : {d, d + ".doc"}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(SysPathExists(file + ".txt"));
      auto doc = LoadFile(file);
      ASSERT_TRUE(doc);
      const std::vector<std::string> expected = LibreOfficeLines(file + ".txt");
      // Keeps an empty or cut-off export from passing as agreement; the shortest hand-written case
      // has six lines.
      ASSERT_GT(expected.size(), 3u);
      EXPECT_EQ(Joined(LabelledParagraphs(*doc)), Joined(expected));
    }
  }
}

// OpenDocument lists: a list continued by text:continue-numbering and by text:continue-list, and
// an item that starts the numbering again with text:start-value.
TEST(OdtListNumbering, ContinuationsAndRestartsAsLibreOfficeShowsThem) {
  // Level 2 shows only its own letter, so a nested item reads "a." and not "2.a.".
  const std::string autos =
      "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-suffix=\".\" "
      "style:num-format=\"1\"/><text:list-level-style-number text:level=\"2\" style:num-suffix=\".\" style:num-format=\"a\"/>"
      "</text:list-style>";
  // The list after "between" continues the count to 3, and list3, continuing list1, goes on with 4
  // before its restart at 1. The list without a continue attribute begins at 1. The last one
  // continues list3, whose top level ended at 2, and so shows 3 in spite of the fresh list between
  // them.
  const std::string body =
      "<text:list text:style-name=\"L1\" xml:id=\"list1\"><text:list-item><text:p>one</text:p></text:list-item>"
      "<text:list-item><text:p>two</text:p></text:list-item></text:list>"
      "<text:p>between</text:p>"
      "<text:list text:style-name=\"L1\" text:continue-numbering=\"true\"><text:list-item><text:p>three</text:p>"
      "</text:list-item></text:list>"
      "<text:list text:style-name=\"L1\" xml:id=\"list3\" text:continue-list=\"list1\"><text:list-item><text:p>four</text:p>"
      "</text:list-item><text:list-item text:start-value=\"1\"><text:p>restarted</text:p></text:list-item>"
      "<text:list-item><text:p>next</text:p><text:list><text:list-item><text:p>sub</text:p></text:list-item>"
      "<text:list-item text:start-value=\"5\"><text:p>sub restarted</text:p></text:list-item></text:list></text:list-item>"
      "</text:list>"
      "<text:p>between</text:p>"
      "<text:list text:style-name=\"L1\"><text:list-item><text:p>fresh</text:p></text:list-item></text:list>"
      "<text:list text:style-name=\"L1\" text:continue-list=\"list3\"><text:list-item><text:p>continued</text:p>"
      "</text:list-item></text:list>";
  TParts parts{{"content.xml", odttest::Content(body, autos)},
               {"META-INF/manifest.xml",
                "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
                "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                "</manifest:manifest>"}};
  // The same bytes go to our reader and, further down, to LibreOffice.
  const std::string package = odttest::OdtPackage(parts);
  auto doc = odttest::LoadOdtBlock(package);
  ASSERT_TRUE(doc);
  const std::vector<std::string> ours = LabelledParagraphs(*doc);
  // A start value of 5 in the lettered level gives "e.".
  EXPECT_EQ(Joined(ours), Joined({"1. one", "2. two", "between", "3. three", "4. four", "1. restarted", "2. next", "a. sub",
                                  "e. sub restarted", "between", "1. fresh", "3. continued"}));
  // Outside CI a machine without soffice stops here, with the hand-written labels already checked.
  if (!HaveTool("soffice") && !RunningUnderCI()) return;
  REQUIRE_TOOL("soffice");
  TScratchFolder dir;
  const std::string file = dir.Write("lists.odt", package);
  ASSERT_TRUE(RunLibreOfficeBatch(dir.Path + "lo-profile", {{file, file + ".txt", "Text (encoded)", "UTF8"}}));
  EXPECT_EQ(Joined(ours), Joined(LibreOfficeLines(file + ".txt")));
}
