// LibreOffice-made .docx files of the .fodt fixtures: what the reader takes from the package
// agrees with what xmllint reads in the same parts (properties, settings, styles, list levels);
// the text agrees with LibreOffice's text export; styles and lists agree with the reader of the
// .rtf LibreOffice makes of the same fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Lists.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "document/Styles.h"
#include "files/DocLoad.h"
#include "foundation/Languages.h"
#include "foundation/Zip.h"
#include "platform/rtl/Streams.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"

using namespace docxtest;

namespace {

// The parts of a package written to files for xmllint, by entry name.
struct TExtracted {
  TScratch Scratch;
  std::map<std::string, std::string> Files;
  explicit TExtracted(const std::string& archive) {
    FILE* f = fopen(archive.c_str(), "rb");
    if (!f) return;
    TUnpackedZip zip(fileno(f), WideString());
    int n = 0;
    std::vector<std::string> names = {"word/styles.xml", "word/numbering.xml", "word/settings.xml",
                                      "docProps/core.xml", "docProps/app.xml", "word/document.xml",
                                      "word/footnotes.xml", "word/endnotes.xml"};
    for (int k = 1; k <= 9; k++)
      for (const char* kind : {"header", "footer"}) names.push_back("word/" + std::string(kind) + std::to_string(k) + ".xml");
    for (const std::string& name : names) {
      std::string bytes;
      if (!zip.ReadEntry(Utf8ToWide(name), bytes)) continue;
      const std::string path = Scratch.Path + "/" + std::to_string(n++) + ".xml";
      std::ofstream(path, std::ios::binary) << bytes;
      Files[name] = path;
    }
    fclose(f);
  }
};

// The value of an XPath expression over a part ("" when the part is missing).
std::string XPath(const TExtracted& parts, const std::string& part, const std::string& expr) {
  auto it = parts.Files.find(part);
  if (it == parts.Files.end()) return "";
  std::string out;
  EXPECT_TRUE(RunTool({"xmllint", "--xpath", expr, it->second}, 60, &out)) << expr << "\n" << out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// An element anywhere by its local name, and a "w:" attribute by local name.
std::string El(const std::string& name) { return "*[local-name()='" + name + "']"; }
std::string At(const std::string& name) { return "@*[local-name()='" + name + "']"; }

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

std::string Iso(TDateTime t) { return t == 0 ? "" : DateTimeToISO8601(t); }

std::string Num0(const std::string& s) { return s.empty() ? "0" : s; }

// A level's number text as the file writes it.
std::string LevelText(const WideString& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 9)
      out += "%" + std::to_string(c + 1);
    else
      out += WideToUtf8(WideString(1, c));
  }
  return out;
}

const std::map<std::string, int32_t> kNumberFormats = {
    {"decimal", 0},      {"upperRoman", 1},  {"lowerRoman", 2},   {"upperLetter", 3}, {"lowerLetter", 4},
    {"ordinal", 5},      {"cardinalText", 6}, {"ordinalText", 7}, {"decimalZero", 22}, {"bullet", 23},
    {"none", 255}};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

namespace {

void CheckPackageParts() {
  const auto& fixtures = ConvertedFixtures();
  ASSERT_FALSE(fixtures.empty());
  int lists = 0, styles = 0, withProperties = 0;
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.Name);
    std::unique_ptr<TDoc> doc = LoadDocxFile(f.Docx);
    ASSERT_TRUE(doc) << "LibreOffice made no readable " << f.Docx;
    ASSERT_EQ(doc->Format, dfDocx);
    TExtracted parts(f.Docx);

    // Properties.
    const TDocProps& p = doc->DocProps;
    const std::string core = XPath(parts, "docProps/core.xml",
                                   "concat(string(//" + El("title") + "),'|',string(//" + El("subject") + "),'|',string(//" +
                                       El("creator") + "),'|',string(//" + El("keywords") + "),'|',string(//" +
                                       El("lastModifiedBy") + "),'|',string(//" + El("created") + "),'|',string(//" +
                                       El("modified") + "))");
    EXPECT_EQ(core, WideToUtf8(p.Title) + "|" + WideToUtf8(p.Subject) + "|" + WideToUtf8(p.Author) + "|" +
                        WideToUtf8(p.Keywords) + "|" + WideToUtf8(p.Auto.First) + "|" + Iso(p.Auto.Created) + "|" +
                        Iso(p.Auto.Revised));
    const std::vector<std::string> app = Split(
        XPath(parts, "docProps/app.xml",
              "concat(string(//" + El("Pages") + "),'|',string(//" + El("Words") + "),'|',string(//" + El("Characters") +
                  "),'|',string(//" + El("CharactersWithSpaces") + "))"),
        '|');
    ASSERT_EQ(app.size(), 4u);
    EXPECT_EQ(Num0(app[0]), std::to_string(p.Auto.Pages));
    EXPECT_EQ(Num0(app[1]), std::to_string(p.Auto.Words));
    EXPECT_EQ(Num0(app[2]), std::to_string(p.Auto.Chars));
    EXPECT_EQ(Num0(app[3]), std::to_string(p.Auto.CharsWithSpaces));
    if (!p.Title.empty()) withProperties++;

    // Settings.
    const std::vector<std::string> settings = Split(
        XPath(parts, "word/settings.xml",
              "concat(string(//" + El("zoom") + "/" + At("percent") + "),'|',string(//" + El("defaultTabStop") + "/" +
                  At("val") + "),'|',count(//" + El("mirrorMargins") + "),'|',count(//" + El("evenAndOddHeaders") +
                  "),'|',string(//" + El("autoHyphenation") + "/" + At("val") + "),'|',count(//" + El("autoHyphenation") + "))"),
        '|');
    ASSERT_EQ(settings.size(), 6u);
    const TSection& section = *doc->Sections->Get<TSection>(0);
    EXPECT_EQ(settings[0].empty() ? "100" : settings[0], std::to_string(doc->Zoom));
    EXPECT_EQ(settings[1].empty() ? "720" : settings[1], std::to_string(doc->DefaultTabInterval));
    EXPECT_EQ(settings[2], std::to_string(section.Page.MirrorMargins));
    EXPECT_EQ(settings[3], std::to_string(section.Page.FacingPages));
    const bool hyphenate = settings[5] == "1" && (settings[4].empty() || settings[4] == "true" || settings[4] == "1");
    EXPECT_EQ(doc->HyphenationOptions[0] & 0xFF, hyphenate ? 1u : 0u);

    // Paragraph styles: names, based-on and next links.
    const std::string styleSet = "(//" + El("style") + "[" + At("type") + "='paragraph'])";
    const int count = std::stoi(Num0(XPath(parts, "word/styles.xml", "count" + styleSet)));
    std::string expr = "concat(''";
    for (int i = 1; i <= count; i++) {
      const std::string s = styleSet + "[" + std::to_string(i) + "]";
      expr += ",string(" + s + "/" + At("styleId") + "),'|',string(" + s + "/" + El("name") + "/" + At("val") + "),'|',string(" +
              s + "/" + El("basedOn") + "/" + At("val") + "),'|',string(" + s + "/" + El("next") + "/" + At("val") + "),'~'";
    }
    expr += ")";
    const TStyleList& list = *doc->Styles;
    for (const std::string& record : Split(XPath(parts, "word/styles.xml", expr), '~')) {
      if (record.empty()) continue;
      const std::vector<std::string> v = Split(record, '|');
      ASSERT_EQ(v.size(), 4u) << record;
      SCOPED_TRACE(record);
      const int32_t index = const_cast<TStyleList&>(list).FindByFileId(v[0]);
      ASSERT_GE(index, 0);
      const TStyle& s = *list.StyleAt(index);
      EXPECT_EQ(WideToUtf8(s.Name), v[1]);
      EXPECT_EQ(s.BasedOn >= 0 ? list.StyleAt(s.BasedOn)->FileId : "", v[2]);
      EXPECT_EQ(list.StyleAt(s.NextStyle)->FileId, v[3].empty() ? v[0] : v[3]);
      styles++;
    }

    // Lists: each instance's levels as its abstract definition gives them.
    const int nums = std::stoi(Num0(XPath(parts, "word/numbering.xml", "count(//" + El("num") + ")")));
    for (int i = 1; i <= nums; i++) {
      const std::string num = "(//" + El("num") + ")[" + std::to_string(i) + "]";
      const std::vector<std::string> ids =
          Split(XPath(parts, "word/numbering.xml",
                      "concat(string(" + num + "/" + At("numId") + "),'|',string(" + num + "/" + El("abstractNumId") + "/" +
                          At("val") + "))"),
                '|');
      ASSERT_EQ(ids.size(), 2u);
      const TAutoList* ours = nullptr;
      for (int32_t k = 0; k < doc->ListOfLists->Count && !ours; k++)
        if (doc->ListOfLists->Get<TAutoList>(k)->ListId == std::stoi(ids[0])) ours = doc->ListOfLists->Get<TAutoList>(k);
      ASSERT_TRUE(ours) << "list " << ids[0];
      const std::string abs = "//" + El("abstractNum") + "[" + At("abstractNumId") + "='" + ids[1] + "']";
      std::string levels = "concat(''";
      for (int l = 0; l < 9; l++) {
        const std::string lvl = abs + "/" + El("lvl") + "[" + At("ilvl") + "='" + std::to_string(l) + "']";
        for (const std::string& q : {lvl + "/" + El("numFmt") + "/" + At("val"), lvl + "/" + El("start") + "/" + At("val"),
                                     lvl + "/" + El("lvlText") + "/" + At("val"), lvl + "/" + El("lvlJc") + "/" + At("val"),
                                     lvl + "/" + El("pPr") + "/" + El("ind") + "/" + At("left"),
                                     lvl + "/" + El("pPr") + "/" + El("ind") + "/" + At("hanging")})
          levels += ",string(" + q + "),'|'";
        levels += ",'~'";
      }
      levels += ")";
      const std::vector<std::string> records = Split(XPath(parts, "word/numbering.xml", levels), '~');
      for (int l = 0; l < 9; l++) {
        SCOPED_TRACE("list " + ids[0] + " level " + std::to_string(l));
        const std::vector<std::string> v = Split(records[static_cast<size_t>(l)], '|');
        ASSERT_GE(v.size(), 6u);
        const TListLevel& L = ours->Levels[l];
        if (!v[0].empty() && kNumberFormats.count(v[0])) {
          EXPECT_EQ(L.NumberStyle, kNumberFormats.at(v[0]));
        }
        if (!v[1].empty()) {
          EXPECT_EQ(std::to_string(L.Start), v[1]);
        }
        EXPECT_EQ(LevelText(L.NumberText), v[2]);
        EXPECT_EQ(L.Alignment, v[3] == "center" ? 1 : v[3] == "right" || v[3] == "end" ? 2 : 0);
        if (!v[4].empty()) {
          EXPECT_EQ(std::to_string(L.ParFormat.Get(TParFormat::LeftIndent)), v[4]);
        }
        if (!v[5].empty()) {
          EXPECT_EQ(std::to_string(-L.ParFormat.Get(TParFormat::FirstIndent)), v[5]);
        }
      }
      lists++;
    }
  }
  EXPECT_GE(lists, 2);
  EXPECT_GE(styles, 6);
  EXPECT_GE(withProperties, 1);
}

// List labels and note numbers ("1.", "a)", "iv", "*", a bullet) are left aside: the text export
// writes them where our text has none.
bool IsLabelWord(const std::string& w) {
  if (w.size() > 8) return false;
  // Labels of several levels: "1.a)", "2.1.".
  if (w.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.)") == std::string::npos &&
      std::isalnum(static_cast<unsigned char>(w[0])) && (w.back() == '.' || w.back() == ')') &&
      std::count_if(w.begin(), w.end(), [](char c) { return c == '.' || c == ')'; }) >= 2)
    return true;
  if (w == "\xE2\x80\xA2" || w == "\xEF\x82\xB7" || w == "\xE2\x96\xAA" || w == "\xE2\x97\xA6" || w == "*" ||
      w == "-" || w == "o")
    return true;
  size_t n = 0;
  while (n < w.size() && std::isalnum(static_cast<unsigned char>(w[n]))) n++;
  const bool alnum = n > 0 && n <= 4;
  return alnum && (n == w.size() || (n + 1 == w.size() && (w[n] == '.' || w[n] == ')'))) &&
         (std::isdigit(static_cast<unsigned char>(w[0])) || n == w.size() - 1 || n <= 2);
}

std::multiset<std::string> TextWords(const std::string& text) {
  std::multiset<std::string> out;
  for (std::string w : Words(text)) {
    // A number that ends a word, or stands before its last punctuation, is a note's mark.
    if (w.size() > 2 && std::ispunct(static_cast<unsigned char>(w.back())) &&
        std::isdigit(static_cast<unsigned char>(w[w.size() - 2])) && std::isalpha(static_cast<unsigned char>(w[0]))) {
      const char last = w.back();
      w.pop_back();
      while (!w.empty() && std::isdigit(static_cast<unsigned char>(w.back()))) w.pop_back();
      w += last;
    }
    while (!w.empty() && std::isdigit(static_cast<unsigned char>(w.back())) && w.size() > 1 &&
           !std::isdigit(static_cast<unsigned char>(w[0])))
      w.pop_back();
    if (!IsLabelWord(w)) out.insert(w);
  }
  return out;
}

int32_t Count(const TExtracted& parts, const std::string& part, const std::string& expr) {
  return std::stoi(Num0(XPath(parts, part, "count(" + expr + ")")));
}

void CheckText() {
  int checked = 0;
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    std::string ours;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", f.Docx}, 120, &ours)) << ours;
    // The plain-text writer gives a no-break hyphen as U+0010; their export as U+2011.
    for (size_t at = ours.find('\x10'); at != std::string::npos; at = ours.find('\x10', at))
      ours.replace(at, 1, "\xE2\x80\x91");
    std::string theirs = ReadFileToString(f.Text);
    if (theirs.compare(0, 3, "\xEF\xBB\xBF") == 0) theirs.erase(0, 3);
    if (f.Name == "formatting") {
      EXPECT_EQ(Words(ours), Words(theirs));
    }
    // Every word of their export is ours; the notes, headers and footers the export leaves out
    // may add words of ours.
    const std::multiset<std::string> a = TextWords(ours), b = TextWords(theirs);
    std::multiset<std::string> missing;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(missing, missing.end()));
    EXPECT_TRUE(missing.empty()) << [&] {
      std::string s = "words of LibreOffice's text missing from ours:";
      for (const auto& w : missing) s += " " + w;
      return s;
    }();
    checked++;
  }
  EXPECT_GE(checked, 3);
}

// The body's tables, rows and cells, the notes, the headers and footers and the pictures agree
// with the counts of their elements in the parts.
void CheckStructures() {
  int tables = 0, notes = 0, headers = 0;
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    std::unique_ptr<TDoc> doc = LoadDocxFile(f.Docx);
    ASSERT_TRUE(doc);
    TExtracted parts(f.Docx);
    const std::string doc_ = "word/document.xml";
    const std::string outer = "//" + El("body") + "//" + El("tbl") + "[not(ancestor::" + El("tbl") + ")]";
    int32_t rows = 0, cells = 0, tableStarts = 0;
    bool inTable = false;
    for (int32_t i = 0; i < doc->StoryCounts[0]; i++) {
      const std::string text = DumpParText(*doc->Par(i));
      const size_t row = text.find("{row");
      if (row != std::string::npos) {
        rows++;
        if (!inTable) tableStarts++;
        inTable = true;
        const size_t edges = text.find("edges=", row);
        if (edges != std::string::npos) {
          const std::string list = text.substr(edges + 6, text.find_first_of(" }", edges) - edges - 6);
          cells += static_cast<int32_t>(std::count(list.begin(), list.end(), ',')) + 1;
        }
      } else if (!doc->Par(i)->Format.Get(TParFormat::InTable)) {
        inTable = false;
      }
    }
    EXPECT_EQ(tableStarts, Count(parts, doc_, outer));
    EXPECT_EQ(rows, Count(parts, doc_, outer + "/" + El("tr")));
    EXPECT_EQ(cells, Count(parts, doc_, outer + "/" + El("tr") + "/" + El("tc")));
    tables += tableStarts;
    int32_t marks = 0, containers = 0;
    for (int32_t i = 0; i < doc->Fields->Count; i++) {
      const TField& field = *doc->Fields->Get<TField>(i);
      marks += field.Kind == fkNoteMark;
      containers += field.Kind == fkHeaderFooter;
    }
    EXPECT_EQ(marks, Count(parts, doc_, "//" + El("footnoteReference") + "|//" + El("endnoteReference")));
    EXPECT_EQ(containers, Count(parts, doc_, "//" + El("headerReference") + "|//" + El("footerReference")));
    notes += marks;
    headers += containers;
    int32_t blips = 0;
    for (const auto& [name, path] : parts.Files)
      if (name.rfind("word/", 0) == 0 && name != "word/styles.xml" && name != "word/numbering.xml" &&
          name != "word/settings.xml")
        blips += Count(parts, name, "//" + El("blip"));
    EXPECT_EQ(doc->Graphics->Count, blips);
  }
  EXPECT_GE(tables, 1);
  EXPECT_GE(notes, 1);
  EXPECT_GE(headers, 1);
}


// A style list as "name <- based-on name -> next name" lines, sorted, and the list definitions as
// their levels' number formats, starts, texts and alignments, sorted; the lines named in allowed
// (with their reasons beside them at the call) left out.
// What LibreOffice writes differently in the two formats, made alike before comparing.
std::string Canonical(const TStyle* s) {
  if (!s) return "";
  // LibreOffice's "Text body" becomes "Body Text" in .docx (the built-in name there) and
  // "Text Body" in .rtf.
  if (s->Name == u"Text Body") return "Body Text";
  // And its note text styles take the built-in names in .docx only.
  if (s->Name == u"Footnote Text") return "Footnote";
  if (s->Name == u"Endnote Text") return "Endnote";
  return WideToUtf8(s->Name);
}

std::set<std::string> StyleLines(const TDoc& doc) {
  std::set<std::string> out;
  const TStyleList& styles = *doc.Styles;
  for (int32_t i = 0; i < styles.Count; i++) {
    const TStyle& s = *styles.StyleAt(i);
    out.insert(Canonical(&s) + " <- " + Canonical(styles.StyleAt(s.BasedOn)) + " -> " + Canonical(styles.StyleAt(s.NextStyle)));
  }
  return out;
}

std::multiset<std::string> ListLines(const TDoc& doc) {
  std::multiset<std::string> out;
  for (int32_t i = 0; i < doc.ListOfLists->Count; i++) {
    const TAutoList& list = *doc.ListOfLists->Get<TAutoList>(i);
    std::string line = "single=" + std::to_string(list.SingleLevel);
    for (int l = 0; l < list.UsedLevelCount(); l++) {
      TListLevel L = list.Levels[l];
      // LibreOffice writes a bullet "\u2022" in .docx as the Symbol font's private character
      // U+F0B7, in .rtf as itself.
      for (char16_t& c : L.NumberText)
        if (c == 0xF0B7) c = 0x2022;
      line += " [" + std::to_string(L.NumberStyle) + "," + std::to_string(L.Start) + "," + LevelText(L.NumberText) + "," +
              std::to_string(L.Alignment) + "]";
    }
    out.insert(line);
  }
  return out;
}


// What both readers must build alike: sections, stories, rows with their cells, fields by kind and
// Word type, and pictures.
std::map<std::string, int32_t> Structure(const TDoc& doc) {
  std::map<std::string, int32_t> out;
  out["sections"] = doc.Sections->Count;
  for (int story = 1; story < 4; story++) out["story " + std::to_string(story)] = doc.StoryCounts[story];
  out["rows"] = doc.TableRowList->Count;
  for (int32_t i = 0; i < doc.TableRowList->Count; i++) out["cells"] += doc.TableRowList->Get<TTableRow>(i)->Format.CellCount;
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    const TField& f = *doc.Fields->Get<TField>(i);
    out["field kind " + std::to_string(f.Kind) + (f.Kind == fkField ? " type " + std::to_string(f.Type) : "")]++;
  }
  out["pictures"] = doc.Graphics->Count;
  return out;
}

void CheckAgainstRtf() {
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    std::unique_ptr<TDoc> docx = LoadDocxFile(f.Docx);
    std::unique_ptr<TDoc> rtf = LoadDocumentWithoutWindow(Utf8ToWide(f.Rtf));
    ASSERT_TRUE(docx && rtf);
    ASSERT_EQ(rtf->Format, dfRtf);
    std::set<std::string> a = StyleLines(*docx), b = StyleLines(*rtf);
    std::set<std::string> onlyDocx, onlyRtf;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(onlyDocx, onlyDocx.end()));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::inserter(onlyRtf, onlyRtf.end()));
    EXPECT_TRUE(onlyDocx.empty() && onlyRtf.empty()) << "docx only:\n" << [&] {
      std::string s;
      for (const auto& l : onlyDocx) s += "  " + l + "\n";
      s += "rtf only:\n";
      for (const auto& l : onlyRtf) s += "  " + l + "\n";
      return s;
    }();
    EXPECT_EQ(ListLines(*docx), ListLines(*rtf));
    std::map<std::string, int32_t> a2 = Structure(*docx), b2 = Structure(*rtf);
    // What LibreOffice writes differently in the two formats, or one reader keeps and the other
    // drops: its .rtf ends the last section with a section of its own, repeats a header or footer
    // in every slot and adds a PAGE field; the RTF reader makes no field of an index entry and no
    // number mark at a note text's start.
    for (const char* key : {"sections", "story 3", "field kind 5", "field kind 0 type 33", "field kind 0 type 4",
                            "field kind 4"}) {
      a2.erase(key);
      b2.erase(key);
    }
    EXPECT_EQ(a2, b2) << [&] {
      std::string s;
      std::set<std::string> keys;
      for (const auto& [k, v] : a2) keys.insert(k);
      for (const auto& [k, v] : b2) keys.insert(k);
      for (const std::string& k : keys)
        if (a2[k] != b2[k]) s += "  " + k + ": docx " + std::to_string(a2[k]) + ", rtf " + std::to_string(b2[k]) + "\n";
      return s;
    }();
  }
}

}  // namespace

// One test for the three checks, so that the fixtures are converted by one soffice run.
TEST(DocxFixtures, LibreOfficeFilesAgree) {
  REQUIRE_TOOL("xmllint");
  REQUIRE_TOOL("soffice");
  {
    SCOPED_TRACE("package parts against xmllint");
    CheckPackageParts();
  }
  {
    SCOPED_TRACE("text against LibreOffice's text export");
    CheckText();
  }
  {
    SCOPED_TRACE("tables, notes, headers and pictures against xmllint");
    CheckStructures();
  }
  {
    SCOPED_TRACE("styles and lists against the .rtf of the same fixture");
    CheckAgainstRtf();
  }
}

// The .docx of a fixture, written as RTF by us and converted by LibreOffice to flat OpenDocument,
// keeps the source's formatting and structures.
TEST(DocxFixtures, RoundTripThroughRtf) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("python3");
  const std::map<std::string, std::vector<std::string>> checks = {
      {"formatting",
       {"par|Justified|fo:text-align=justify", "span|struck|style:text-line-through-style=solid",
        "span|Red|fo:color=#ff0000", "span|big|fo:font-size=20pt"}},
      {"sections", {"page|fo:page-width=15840tw|fo:page-height=12240tw|fo:margin-left=1080tw", "columns|2"}},
      {"structures",
       {"table|3|3", "merged", "bookmark|Marked", "link|https://example.com/page", "note|Footnote with a table",
        "note|Endnote text", "header|Title head", "footer|Title foot"}},
  };
  TScratch scratch;
  std::vector<std::string> written;
  for (const auto& f : ConvertedFixtures()) {
    if (!checks.count(f.Name)) continue;
    const std::string rtf = scratch.Path + "/" + f.Name + ".rtf";
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", f.Docx, rtf, "--to", "rtf"}, 120, &out)) << out;
    written.push_back(rtf);
  }
  ASSERT_EQ(written.size(), checks.size());
  ASSERT_TRUE(ConvertWithLibreOffice("docx-round-trip", written, "fodt", scratch.Path));
  for (const auto& [name, list] : checks) {
    SCOPED_TRACE(name);
    std::vector<std::string> argv = {"python3", std::string(ZEX_TEST_DATA) + "/../files/check_fodt.py",
                                     scratch.Path + "/" + name + ".fodt"};
    argv.insert(argv.end(), list.begin(), list.end());
    std::string out;
    EXPECT_TRUE(RunTool(argv, 60, &out)) << out;
  }
}
