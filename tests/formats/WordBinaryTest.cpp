// The Word binary reader: LibreOffice-made .doc files of the fixtures against LibreOffice's text,
// antiword's text, olefile's properties and the RTF reader on the .rtf of the same fixture; Word 6
// files of the generator; the property decoders; hostile files under the sanitizers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Objects.h"
#include "document/Styles.h"
#include "document/Shapes.h"
#include "document/InlineCodes.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/FormatDetection.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
#include "formats/WordStructures.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "document/Pictures.h"
#include "platform/sys/CompoundFile.h"
#include "tests/support/CompoundFileWriter.h"
#include "tests/support/DocBuilder.h"
#include "foundation/Dialogs.h"
#include "fuzz/DocHarness.h"
#include "fuzz/Smoke.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/support/FixtureConversions.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/Word6FileWriter.h"

namespace {

// The words of a text; hyphens of every kind are left out, since the text exports write the
// no-break and optional hyphens each in their own way (ours as the unit 0x10).
std::vector<std::string> Words(std::string text) {
  for (const char* hyphen : {"\xE2\x80\x91", "\xC2\xAD", "-", "\x10"})
    for (size_t at; (at = text.find(hyphen)) != std::string::npos;) text.erase(at, strlen(hyphen));
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// The words without list labels ("1.", "a)", "1.a)", "iii.", bullets) and without the note
// numbers glued to their ends ("footnote1", "endnote1.").
std::multiset<std::string> WordsWithoutLabels(const std::string& text) {
  std::multiset<std::string> out;
  for (std::string w : Words(text)) {
    const bool label = w.size() <= 6 && (w.back() == '.' || w.back() == ')') &&
                       w.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.)") ==
                           std::string::npos &&
                       (std::isdigit(static_cast<unsigned char>(w[0])) || w.size() <= 5);
    if (label || w == "\xE2\x80\xA2" || w == "\xE2\x97\xA6" || w == "\xE2\x96\xAA" || w == "\xC2\xB7") continue;
    std::string tail;
    if (std::ispunct(static_cast<unsigned char>(w.back()))) tail = w.back(), w.pop_back();
    while (w.size() > 1 && std::isdigit(static_cast<unsigned char>(w.back())) && std::isalpha(static_cast<unsigned char>(w[0])))
      w.pop_back();
    out.insert(w + tail);
  }
  return out;
}

std::string WithoutBom(std::string s) {
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  return s;
}

// A scratch folder for one test.
struct TScratchDir {
  std::string Path;
  TScratchDir() {
    char tmpl[] = "/tmp/zex-doc-XXXXXX";
    if (mkdtemp(tmpl)) Path = tmpl;
  }
  ~TScratchDir() {
    std::error_code ec;
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  std::string Put(const std::string& name, const std::string& bytes) const {
    const std::string path = Path + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

std::unique_ptr<TDoc> LoadFile(const std::string& path) { return LoadDocumentWithoutWindow(Utf8ToWide(path)); }

// A memory load read as Word binary; nil when refused or aborted.
std::unique_ptr<TDoc> LoadBlock(const std::string& bytes) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDoc;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  try {
    if (!doc->Load(options)) return nullptr;
  } catch (const EAbort&) {
    return nullptr;
  }
  return doc;
}

// The body's text with paragraphs on lines, as the model holds it (codes left out, tabs as tabs).
std::string BodyText(TDoc& doc) {
  std::string out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TMemory& t = doc.Par(p)->Text;
    WideString line;
    for (int32_t at = 0; at + 1 < t.Size;) {
      const char16_t u = static_cast<char16_t>(GetLE16(t.Data + at));
      if (u == 0 && at + kInlineCodeSize <= t.Size) {
        if (t.Data[at + 2] == icSpecialChar && GetLE32(t.Data + at + 3) == scTab) line.push_back(u'\t');
        at += kInlineCodeSize;
        continue;
      }
      line.push_back(u);
      at += 2;
    }
    out += WideToUtf8(line) + "\n";
  }
  return out;
}

// The effective value of a character attribute at each text position of a paragraph.
struct TRunAttrs {
  std::string Text;
  int32_t Bold, Italic, Underline, Color, Size;
  bool operator==(const TRunAttrs&) const = default;
};

std::vector<TRunAttrs> Runs(const TPar& par) {
  std::vector<TRunAttrs> runs;
  TCharFormat f = DefaultCharFormat;
  const TMemory& t = par.Text;
  auto norm = [](int32_t v) { return v == kUndefined32 ? 0 : v; };
  for (int32_t at = 0; at + 1 < t.Size;) {
    const char16_t u = static_cast<char16_t>(GetLE16(t.Data + at));
    if (u == 0 && at + kInlineCodeSize <= t.Size) {
      const uint8_t kind = t.Data[at + 2];
      if (kind <= icLastFormat) f.Set(kind, GetLE32s(t.Data + at + 3));
      at += kInlineCodeSize;
      continue;
    }
    const TRunAttrs attrs{"", norm(f.Bold), norm(f.Italic), norm(f.Underline), norm(f.Color) & 0xFFFFFF, f.Size};
    if (runs.empty() || !(TRunAttrs{"", runs.back().Bold, runs.back().Italic, runs.back().Underline, runs.back().Color,
                                    runs.back().Size} == attrs))
      runs.push_back(attrs);
    runs.back().Text += WideToUtf8(WideString(1, u));
    at += 2;
  }
  return runs;
}

std::string BodyTextOf(const TPar& par) {
  std::string s;
  for (const TRunAttrs& r : Runs(par)) s += r.Text;
  return s;
}

bool HasSpecialChar(const TPar& par, int32_t value) {
  const TMemory& t = par.Text;
  for (int32_t at = 0; at + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + at) == 0) {
      if (t.Data[at + 2] == icSpecialChar && GetLE32s(t.Data + at + 3) == value) return true;
      at += kInlineCodeSize;
    } else {
      at += 2;
    }
  }
  return false;
}

// A paragraph with a style other than the first, a list, or a character style in its text.
bool TakesStyles(const TPar& par) {
  const int32_t style = par.Format.Get(TParFormat::Style), list = par.Format.Get(TParFormat::List);
  if ((style != kUndefined32 && style != 0) || (list != kUndefined32 && list != 0)) return true;
  const TMemory& t = par.Text;
  for (int32_t at = 0; at + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + at) == 0) {
      if (t.Data[at + 2] == caCharStyle && GetLE32s(t.Data + at + 3) >= 0) return true;
      at += kInlineCodeSize;
    } else {
      at += 2;
    }
  }
  return false;
}

std::string Describe(const std::vector<TRunAttrs>& runs) {
  std::string s;
  for (const TRunAttrs& r : runs)
    s += "[" + r.Text + " b" + std::to_string(r.Bold) + " i" + std::to_string(r.Italic) + " u" +
         std::to_string(r.Underline) + " c" + std::to_string(r.Color) + "]";
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LibreOffice-made files

TEST(WordBinaryFixtures, TextAgreesWithLibreOfficeAndAntiword) {
  const auto& fixtures = ConvertedFixtures();
  ASSERT_FALSE(fixtures.empty());
  int compared = 0, byAntiword = 0;
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.Name);
    if (!std::filesystem::exists(f.Doc)) continue;
    std::unique_ptr<TDoc> doc = LoadFile(f.Doc);
    ASSERT_TRUE(doc) << "the reader refused " << f.Doc;
    EXPECT_EQ(doc->Format, dfDoc);
    std::string ours;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", f.Doc}, 120, &ours)) << ours;
    const std::string text = WithoutBom(ReadFileToString(f.Text));
    if (f.Name == "notes" || f.Name == "lists" || f.Name == "structures") {
      // Their text shows the list labels and note numbers it computes; ours shows the notes'
      // and headers' texts after the body. Every word of theirs is ours.
      const std::multiset<std::string> a = WordsWithoutLabels(ours), b = WordsWithoutLabels(text);
      std::string missing;
      for (const std::string& w : b)
        if (a.count(w) < b.count(w)) missing += " " + w;
      EXPECT_TRUE(missing.empty()) << "words of LibreOffice's text missing from ours:" << missing;
      compared++;
      continue;
    }
    EXPECT_EQ(Words(ours), Words(text));
    compared++;
    // antiword reads only documents above a size; what it does read must agree, tables as
    // rows of cells between bars.
    if (HaveTool("antiword")) {
      std::string theirs;
      if (RunTool({"antiword", "-w", "0", f.Doc}, 60, &theirs) && theirs.find("too small") == std::string::npos &&
          !Words(theirs).empty()) {
        std::string cleaned;
        for (char c : theirs) cleaned.push_back(c == '|' ? ' ' : c);
        EXPECT_EQ(Words(ours), Words(cleaned));
        byAntiword++;
      }
    }
  }
  EXPECT_GE(compared, 3);
  if (RunningUnderCI()) {
    EXPECT_GE(byAntiword, 1);
  }
}

TEST(WordBinaryFixtures, PropertiesAgreeWithOlefile) {
  if (!std::filesystem::exists("/usr/bin/python3") ||
      !RunTool({"/usr/bin/python3", "-c", "import olefile"}, 30)) {
    if (RunningUnderCI()) FAIL() << "python3-olefile is missing";
    GTEST_SKIP() << "python3-olefile is missing";
  }
  const char* script =
      "import olefile,sys\n"
      "m=olefile.OleFileIO(sys.argv[1]).get_metadata()\n"
      "for k in ['title','subject','author','keywords','comments','last_saved_by','num_pages','num_words','num_chars']:\n"
      "  v=getattr(m,k)\n"
      "  print(k+'='+('' if v is None else (v.decode('cp1252') if isinstance(v,bytes) else str(v))))\n";
  int withTitle = 0;
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    if (!std::filesystem::exists(f.Doc)) continue;
    std::string out;
    ASSERT_TRUE(RunTool({"/usr/bin/python3", "-c", script, f.Doc}, 60, &out)) << out;
    std::unique_ptr<TDoc> doc = LoadFile(f.Doc);
    ASSERT_TRUE(doc);
    const TDocProps& p = doc->DocProps;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t eq = line.find('=');
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      SCOPED_TRACE(key);
      const std::map<std::string, std::string> ours = {
          {"title", WideToUtf8(p.Title)},          {"subject", WideToUtf8(p.Subject)},
          {"author", WideToUtf8(p.Author)},        {"keywords", WideToUtf8(p.Keywords)},
          {"comments", WideToUtf8(p.Comments)},    {"last_saved_by", WideToUtf8(p.Auto.Last)},
          {"num_pages", std::to_string(p.Auto.Pages)}, {"num_words", std::to_string(p.Auto.Words)},
          {"num_chars", std::to_string(p.Auto.Chars)}};
      const bool count = key.compare(0, 4, "num_") == 0;
      if (ours.count(key) && !(count && value.empty())) {
        EXPECT_EQ(ours.at(key), value);
      }
      if (key == "title" && !value.empty()) {
        withTitle++;
      }
    }
  }
  EXPECT_GE(withTitle, 1);
}

// The same fixture through the RTF reader: paragraph text and properties, runs of direct
// formatting, table rows and cells agree.
TEST(WordBinaryFixtures, AgreesWithTheRtfReader) {
  int compared = 0, shaded = 0;
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    if (f.Name == "notes" || !std::filesystem::exists(f.Doc) || !std::filesystem::exists(f.Rtf)) continue;
    std::unique_ptr<TDoc> doc = LoadFile(f.Doc), rtf = LoadFile(f.Rtf);
    ASSERT_TRUE(doc && rtf);
    // A section break follows the paragraph mark in RTF; in a Word file it is the mark.
    std::vector<const TPar*> pa, pb;
    // The body: LibreOffice gives the two files different headers (see below).
    for (int32_t i = 0; i < doc->StoryCounts[0]; ++i) pa.push_back(doc->Par(i));
    for (int32_t i = 0; i < rtf->StoryCounts[0]; ++i)
      if (!(BodyTextOf(*rtf->Par(i)).empty() && HasInlineCode(rtf->Par(i)->Text, icSectionBreak))) pb.push_back(rtf->Par(i));
    // LibreOffice writes a column break into a .doc as a character inside the paragraph and into
    // RTF before the next one: such a paragraph of ours holds the text of two of RTF's.
    std::vector<std::pair<const TPar*, const TPar*>> pairs;
    for (size_t i = 0, j = 0; i < pa.size() && j < pb.size(); ++i, ++j) {
      if (HasSpecialChar(*pa[i], scColumnBreak) && j + 1 < pb.size()) {
        EXPECT_EQ(BodyTextOf(*pa[i]), BodyTextOf(*pb[j]) + BodyTextOf(*pb[j + 1]));
        ++j;
        continue;
      }
      pairs.push_back({pa[i], pb[j]});
    }
    ASSERT_EQ(pa.size() - std::count_if(pa.begin(), pa.end(), [](const TPar* p) { return HasSpecialChar(*p, scColumnBreak); }),
              pb.size() - 2 * std::count_if(pa.begin(), pa.end(), [](const TPar* p) { return HasSpecialChar(*p, scColumnBreak); }))
        << BodyText(*doc) << "----\n" << BodyText(*rtf);
    for (size_t i = 0; i < pairs.size(); ++i) {
      SCOPED_TRACE(i);
      const TPar& a = *pairs[i].first;
      const TPar& b = *pairs[i].second;
      EXPECT_EQ(BodyTextOf(a), BodyTextOf(b));
      // Styles, character styles and lists are read with the sections and fields: paragraphs
      // that take formatting from them are compared by their text alone.
      if (TakesStyles(b)) continue;
      // Alignment, indents, spacing and tab stops are the paragraph's own in both.
      for (int attr : {TParFormat::Alignment, TParFormat::LeftIndent, TParFormat::RightIndent, TParFormat::FirstIndent,
                       TParFormat::InTable})
        EXPECT_EQ(a.Format.Get(attr) == kUndefined32 ? 0 : a.Format.Get(attr),
                  b.Format.Get(attr) == kUndefined32 ? 0 : b.Format.Get(attr))
            << ParAttrNames[attr];
      const TTabTable* ta = TabManager()->Table(a.Format.Get(TParFormat::TabTable));
      const TTabTable* tb = TabManager()->Table(b.Format.Get(TParFormat::TabTable));
      EXPECT_EQ(ta ? ta->Count : 0, tb ? tb->Count : 0);
      if (ta && tb && ta->Count == tb->Count) {
        for (int32_t k = 0; k < ta->Count; ++k) EXPECT_EQ(ta->Stop(k), tb->Stop(k));
      }
      // Sizes come from the styles, which the reader does not take yet: the runs' bold, italic,
      // underline and colour are compared.
      std::vector<TRunAttrs> ra = Runs(a), rb = Runs(b);
      for (auto* runs : {&ra, &rb})
        for (TRunAttrs& r : *runs) r.Size = 0;
      auto merge = [](std::vector<TRunAttrs>& runs) {
        std::vector<TRunAttrs> out;
        for (const TRunAttrs& r : runs) {
          if (!out.empty() && out.back().Bold == r.Bold && out.back().Italic == r.Italic &&
              out.back().Underline == r.Underline && out.back().Color == r.Color)
            out.back().Text += r.Text;
          else
            out.push_back(r);
        }
        runs = out;
      };
      merge(ra);
      merge(rb);
      EXPECT_EQ(Describe(ra), Describe(rb));
    }
    // Table rows: cell counts and right edges (LibreOffice rounds edges differently by a twip).
    ASSERT_EQ(doc->TableRowList->Count, rtf->TableRowList->Count);
    for (int32_t i = 0; i < doc->TableRowList->Count; ++i) {
      const TRowFormat& a = doc->TableRowList->Get<TTableRow>(i)->Format;
      const TRowFormat& b = rtf->TableRowList->Get<TTableRow>(i)->Format;
      ASSERT_EQ(a.CellCount, b.CellCount);
      for (int32_t c = 0; c < a.CellCount; ++c) {
        EXPECT_NEAR(a.Cells[c].RightEdge, b.Cells[c].RightEdge, 1);
        EXPECT_EQ(a.Cells[c].MergeFirst, b.Cells[c].MergeFirst);
        EXPECT_EQ(a.Cells[c].MergeContinue, b.Cells[c].MergeContinue);
        EXPECT_EQ(a.Cells[c].Shading, b.Cells[c].Shading);
        if (a.Cells[c].Shading != 0xFF000000u) shaded++;
        for (int k = 0; k < 4; ++k) {
          SCOPED_TRACE(k);
          EXPECT_EQ(a.Cells[c].Borders[k].Width, b.Cells[c].Borders[k].Width);
          // A side without width is no border, whatever its style says.
          if (a.Cells[c].Borders[k].Width == 0) continue;
          EXPECT_EQ(a.Cells[c].Borders[k].Style, b.Cells[c].Borders[k].Style);
          EXPECT_EQ(a.Cells[c].Borders[k].Color & 0xFFFFFF, b.Cells[c].Borders[k].Color & 0xFFFFFF);
        }
      }
    }
    compared++;
  }
  EXPECT_GE(compared, 3);
  EXPECT_GE(shaded, 1);
}

namespace {

// A style as "name <- based-on name -> next name"; LibreOffice names its body text style
// differently in the two formats.
std::string StyleName(const TStyle* s) {
  if (!s) return "";
  if (s->Name == u"Text Body" || s->Name == u"Text body") return "Body Text";
  // And its note text styles take the built-in names in a .doc only.
  if (s->Name == u"Footnote Text") return "Footnote";
  if (s->Name == u"Endnote Text") return "Endnote";
  return WideToUtf8(s->Name);
}

std::set<std::string> StyleLines(const TDoc& doc) {
  std::set<std::string> out;
  const TStyleList& styles = *doc.Styles;
  for (int32_t i = 0; i < styles.Count; i++) {
    const TStyle& s = *styles.StyleAt(i);
    out.insert(StyleName(&s) + " <- " + StyleName(styles.StyleAt(s.BasedOn)));
  }
  return out;
}

std::string LevelText(const WideString& text) {
  std::string out;
  for (char16_t c : text) out += c < 9 ? "%" + std::to_string(c + 1) : WideToUtf8(WideString(1, c));
  return out;
}

// The list levels the paragraphs use, in order: each level's number format, start and text. A
// level without numbers (255) shows no text, whatever it holds; LibreOffice writes a bullet
// "\u2022" into a .doc as the Symbol font's character 0xB7.
std::vector<std::string> UsedLists(const TDoc& doc) {
  std::vector<std::string> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    const TParFormat& f = doc.Par(p)->Format;
    const int32_t handle = f.Get(TParFormat::List);
    if (handle == kUndefined32 || handle == 0) continue;
    const TAutoList* list = HandleTo<TAutoList>(static_cast<THandle32>(handle));
    if (!list) continue;
    const int32_t level = f.Get(TParFormat::ListLevel) == kUndefined32 ? 0 : f.Get(TParFormat::ListLevel);
    const TListLevel& L = list->Level(level);
    WideString text = L.NumberStyle == 255 ? WideString() : L.NumberText;
    for (char16_t& c : text)
      if (c == 0xB7) c = 0x2022;
    out.push_back("[" + std::to_string(L.NumberStyle) + "," + std::to_string(L.Start) + "," +
                  LevelText(text) + "]");
  }
  return out;
}

// Sections' page set-up and header slots, stories, fields by kind and type, bookmarks by name and
// pictures.
std::map<std::string, std::string> Structure(const TDoc& doc) {
  std::map<std::string, std::string> out;
  for (int32_t i = 0; i < doc.Sections->Count; ++i) {
    const TSection& s = *doc.Sections->Get<TSection>(i);
    const TPageParams& p = s.Page;
    std::string slots;
    for (TField* f : s.HeaderFooter) slots += f ? "x" : "-";
    // Columns are left out: LibreOffice's RTF gives a section's columns to the section before.
    out["section " + std::to_string(i)] = std::to_string(p.Width) + "x" + std::to_string(p.Height) + " " +
                                          std::to_string(p.MarginLeft) + "," + std::to_string(p.MarginRight) + "," +
                                          std::to_string(p.MarginTop) + "," + std::to_string(p.MarginBottom) + " title " +
                                          std::to_string(p.TitlePage);
    out["slots " + std::to_string(i)] = slots;
  }
  std::map<std::string, int32_t> counts;
  for (int32_t i = 0; i < doc.Fields->Count; i++) {
    const TField& f = *doc.Fields->Get<TField>(i);
    counts["field kind " + std::to_string(f.Kind) + (f.Kind == fkField ? " type " + std::to_string(f.Type) : "")]++;
    if (f.Kind == fkBookmark) out["bookmark " + WideToUtf8(f.Code)] = "yes";
    if (f.Kind == fkField && f.Type != 4) out["code " + WideToUtf8(f.Code)] = "yes";
  }
  for (const auto& [k, v] : counts) out[k] = std::to_string(v);
  out["pictures"] = std::to_string(doc.Graphics->Count);
  return out;
}

template <class C>
std::string Difference(const C& a, const C& b) {
  std::string s;
  for (const auto& x : a)
    if (std::find(b.begin(), b.end(), x) == b.end()) s += "  doc only: " + x + "\n";
  for (const auto& x : b)
    if (std::find(a.begin(), a.end(), x) == a.end()) s += "  rtf only: " + x + "\n";
  return s;
}

std::vector<std::string> Lines(const std::map<std::string, std::string>& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k + ": " + v);
  return out;
}

}  // namespace

// Styles and their based-on links, the lists the paragraphs use, sections with their page set-up
// and header slots, notes, bookmarks, fields and pictures agree with the RTF reader's of the same
// fixture.
// A character style gives a run only what it sets itself: LibreOffice's note anchors and link
// characters keep the font of the text around them (not the file's first font, which they took
// when the style's defaults filled what it leaves open).
TEST(WordBinaryFixtures, CharacterStylesSetOnlyWhatTheyDefine) {
  std::unique_ptr<TDoc> doc = LoadFile(ZEX_TEST_DATA "/files/seeds/doc/structures.doc");
  ASSERT_TRUE(doc);
  TPar& par = *doc->Par(0);
  std::u16string text;
  {
    TPlainText t(par);
    text.assign(t.Text, static_cast<size_t>(par.Length));
  }
  TCharFormat around, f;
  doc->GetParCharFormat(par, 0, around);
  const struct {
    const char* name;
    size_t at;
  } places[] = {{"the link", text.find(u"link")},
                {"the footnote's anchor", text.find(u"footnote") + 8},
                {"the endnote's anchor", text.find(u"endnote") + 7}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.name);
    ASSERT_LT(p.at, text.size());
    // The format a character is written in is the one in force after it.
    doc->GetParCharFormat(par, static_cast<int32_t>(p.at) + 1, f);
    EXPECT_EQ(f.Font, around.Font);
    EXPECT_EQ(f.Kerning, around.Kerning);
  }
  doc->GetParCharFormat(par, static_cast<int32_t>(places[0].at) + 1, f);
  EXPECT_EQ(f.Underline, 1) << "what the link style sets stays";
}

TEST(WordBinaryFixtures, StructuresAgreeWithTheRtfReader) {
  int compared = 0, notes = 0, headers = 0, lists = 0;
  for (const auto& f : ConvertedFixtures()) {
    SCOPED_TRACE(f.Name);
    if (!std::filesystem::exists(f.Doc) || !std::filesystem::exists(f.Rtf)) continue;
    std::unique_ptr<TDoc> doc = LoadFile(f.Doc), rtf = LoadFile(f.Rtf);
    ASSERT_TRUE(doc && rtf);
    const std::set<std::string> sa = StyleLines(*doc), sb = StyleLines(*rtf);
    // LibreOffice writes every style it knows into a .doc, only the used ones into RTF: the RTF
    // reader's styles are all in the .doc with the same base.
    std::string missing;
    for (const std::string& l : sb)
      if (!sa.count(l)) missing += "  rtf only: " + l + "\n";
    EXPECT_TRUE(missing.empty()) << missing;
    const std::vector<std::string> la = UsedLists(*doc), lb = UsedLists(*rtf);
    EXPECT_EQ(la, lb) << Difference(la, lb);
    lists += static_cast<int>(la.size());
    std::map<std::string, std::string> a = Structure(*doc), b = Structure(*rtf);
    // What LibreOffice writes differently in the two formats: its .rtf repeats a header or
    // footer in every slot of every section and numbers pages with a PAGE field of its own; a
    // .doc keeps the index entries as XE fields (type 4), which the RTF reader makes none of.
    for (auto* m : {&a, &b})
      for (auto it = m->begin(); it != m->end();) {
        const std::string& k = it->first;
        if (k.rfind("slots", 0) == 0 || k == "field kind 5" || k == "field kind 0 type 4" || k == "field kind 0 type 33" ||
            k == "code PAGE" || k.rfind("code XE", 0) == 0 || k == "field kind 4")
          it = m->erase(it);
        else
          ++it;
      }
    // LibreOffice writes the structures fixture's first-page style into RTF as a section of its
    // own with a title page, into a .doc as the one section's headers.
    if (f.Name == "structures")
      for (auto* m : {&a, &b}) m->erase("section 0"), m->erase("section 1");
    EXPECT_EQ(a, b) << Difference(Lines(a), Lines(b));
    if (doc->StoryCounts[1] > 0) notes++;
    if (doc->StoryCounts[3] > 0) headers++;
    compared++;
  }
  EXPECT_GE(compared, 3);
  EXPECT_GE(notes, 1);
  EXPECT_GE(headers, 1);
  EXPECT_GE(lists, 1);
}

// Our .rtf of each .doc, converted by LibreOffice (in one run) to flat OpenDocument, keeps the
// fixture's formatting, lists, notes, headers, bookmarks and links.
TEST(WordBinaryFixtures, RoundTripThroughOurRtf) {
  REQUIRE_TOOL("soffice");
  const std::map<std::string, std::vector<std::string>> checks = {
      {"formatting",
       {"span|big|fo:font-weight=bold|fo:font-style=italic|fo:font-size=20pt", "span|Red|fo:color=#ff0000",
        "span|struck|style:text-line-through-style=solid", "par|Justified|fo:text-align=justify|fo:line-height=150%",
        "par|Chapter One|fo:font-weight=bold"}},
      {"sections", {"page|fo:page-width=15840tw|fo:page-height=12240tw", "page|fo:page-width=12240tw|fo:page-height=15840tw",
                    "columns|2"}},
      {"lists", {"list|First numbered item|1|.", "list|Second numbered item|1|."}},
      {"structures", {"note|Footnote with a table.", "note|Endnote text.", "header|Title head", "footer|Title foot",
                      "bookmark|Marked", "link|https://example.com/page", "list|Alpha|1|."}},
  };
  TScratchDir scratch;
  std::vector<std::string> rtfs;
  for (const auto& f : ConvertedFixtures()) {
    if (!checks.count(f.Name) || !std::filesystem::exists(f.Doc)) continue;
    rtfs.push_back(scratch.Path + "/" + f.Name + ".rtf");
    std::string out;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", f.Doc, rtfs.back(), "--to", "rtf"}, 120, &out)) << out;
  }
  ASSERT_EQ(rtfs.size(), checks.size());
  ASSERT_TRUE(ConvertWithLibreOffice("doc-roundtrip", rtfs, "fodt", scratch.Path));
  for (const auto& [name, list] : checks) {
    SCOPED_TRACE(name);
    std::vector<std::string> checker = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", scratch.Path + "/" + name + ".fodt"};
    checker.insert(checker.end(), list.begin(), list.end());
    std::string report;
    EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  }
}

// A floating picture with square wrapping and a text box, as LibreOffice writes them into a .doc:
// the picture is anchored with its rectangle; the text box's paragraphs join the text at its
// anchor.
TEST(WordBinaryFixtures, FloatingPictureAndTextBox) {
  REQUIRE_TOOL("soffice");
  TScratchDir scratch;
  ASSERT_TRUE(ConvertWithLibreOffice("doc-drawing", {ZEX_TEST_DATA "/formats/doc/drawing.fodt"}, "doc:MS Word 97",
                                     scratch.Path));
  std::unique_ptr<TDoc> doc = LoadFile(scratch.Path + "/drawing.doc");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->Graphics->Count, 1);
  const TShape& shape = *doc->Graphics->Get<TShape>(0);
  EXPECT_EQ(shape.Props.WrapType, 2);
  EXPECT_TRUE(shape.Props.HasRect());
  EXPECT_NEAR(shape.Props.Rect.right - shape.Props.Rect.left, 1440, 20);
  ASSERT_TRUE(shape.Picture);
  EXPECT_EQ(shape.Picture->Kind, pkPNG);
  int anchors = 0;
  for (int32_t i = 0; i < doc->Fields->Count; ++i) {
    const TField& f = *doc->Fields->Get<TField>(i);
    if (f.Kind == fkAnchoredObject && f.Object == &shape) anchors++;
  }
  EXPECT_EQ(anchors, 1);
  const std::string body = BodyText(*doc);
  const size_t box = body.find("Inside the box.\nSecond box line.\n");
  EXPECT_NE(box, std::string::npos) << body;
  EXPECT_LT(box, body.find("after.")) << body;
}

// ---------------------------------------------------------------------------------------------
// Word 6 files of the generator

namespace {

TWord6Spec SampleSpec() {
  TWord6Spec spec;
  spec.Fonts = {{"Liberation Serif", 0, ""}, {"No Such Face Anywhere", 77, "Liberation Sans"}, {"Liberation Mono", 238, ""}};
  TWord6Par p1;
  p1.Runs = {{"Plain ", false, 0, -1}, {"bold", true, 28, 0}, {" caf\xE9", false, 0, 1}};
  TWord6Par p2;
  p2.Alignment = 2;
  p2.LeftIndent = 720;
  p2.Runs = {{"Czech \xE8\x9A end", false, 0, 2}};
  TWord6Par p3;
  p3.Runs = {{"Tail ", false, 0, -1}, {"strong", true, 0, -1}};
  spec.Pars = {p1, p2, p3};
  spec.Title = "Generated title";
  spec.Author = "Gen Author";
  return spec;
}

const std::string kSampleText = "Plain bold caf\xC3\xA9\nCzech \xC4\x8D\xC5\xA1 end\nTail strong\n";

}  // namespace

TEST(WordBinaryWord6, GeneratedFilesRead) {
  struct {
    const char* what;
    bool complex, shortBins;
  } cases[] = {{"non-complex 8-bit text from fcMin", false, false},
               {"complex, pieces out of order", true, false},
               {"bin table shorter than the FKP pages", false, true}};
  TScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWord6Spec spec = SampleSpec();
    spec.Complex = c.complex;
    spec.ShortBinTable = c.shortBins;
    const std::string bytes = MakeWord6File(spec);
    ASSERT_FALSE(bytes.empty());
    for (int memory = 0; memory < 2; ++memory) {
      SCOPED_TRACE(memory ? "from memory" : "from a file");
      std::unique_ptr<TDoc> doc = memory ? LoadBlock(bytes) : LoadFile(dir.Put("w6.doc", bytes));
      ASSERT_TRUE(doc);
      EXPECT_EQ(BodyText(*doc), kSampleText);
      // Bold on the second run and on the last (which lies on the second FKP page).
      std::vector<TRunAttrs> first = Runs(*doc->Par(0)), last = Runs(*doc->Par(2));
      ASSERT_GE(first.size(), 2u) << Describe(first);
      EXPECT_EQ(first[1].Text, "bold");
      EXPECT_EQ(first[1].Bold, 1);
      EXPECT_EQ(first[1].Size, 28);
      ASSERT_EQ(last.size(), 2u) << Describe(last);
      EXPECT_EQ(last[1].Bold, 1);
      EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Alignment), 2);
      EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 720);
      EXPECT_EQ(WideToUtf8(doc->DocProps.Title), "Generated title");
      EXPECT_EQ(WideToUtf8(doc->DocProps.Author), "Gen Author");
    }
  }
}

// The open dialog's preview reads the properties alone.
namespace {

// A Word 6 ANLD: number format, text before and after (8-bit), start value.
std::string Anld(uint8_t nfc, const std::string& before, const std::string& after, int16_t start) {
  std::string a(52, '\0');
  a[0] = static_cast<char>(nfc);
  a[1] = static_cast<char>(before.size());
  a[2] = static_cast<char>(after.size());
  a[3] = 0x10;  // bold given
  a[4] = 0x08;  // bold
  PutLE16(&a[10], static_cast<uint16_t>(start));
  for (size_t i = 0; i < before.size() + after.size(); ++i) a[20 + i] = (before + after)[i];
  // sprmPNLvlAnm (level 1), then sprmPAnld with its length byte.
  return std::string("\x0D\x01", 2) + std::string(1, '\x0C') + std::string(1, static_cast<char>(a.size())) + a;
}

const TAutoList* ListOf(const TPar& par) {
  const int32_t handle = par.Format.Get(TParFormat::List);
  return handle == kUndefined32 || handle == 0 ? nullptr : HandleTo<TAutoList>(static_cast<THandle32>(handle));
}

}  // namespace

// Paragraph numbering (ANLD), a first-page header alone, a bookmark with an 8-bit name and a
// SYMBOL field without a result.
TEST(WordBinaryWord6, ListsHeadersBookmarksAndSymbols) {
  TWord6Spec spec;
  TWord6Par intro, one, two, symbol;
  intro.Runs = {{"Caf\xE9 intro", false, 0, -1}};
  one.Runs = {{"First", false, 0, -1}};
  one.Sprms = Anld(0, "(", ")", 3);
  two.Runs = {{"Second", false, 0, -1}};
  two.Sprms = Anld(4, "", std::string(1, '\0'), 0);
  symbol.Runs = {{"\x13", false, 0, -1, true}, {"SYMBOL 65 \\f \"Symbol\"", false, 0, -1}, {"\x15", false, 0, -1, true},
                 {" end", false, 0, -1}};
  // A paragraph between the numbered ones: numbering of neighbours joins into one list.
  spec.Pars = {intro, one, symbol, two};
  TWord6Par head, tail;
  head.Runs = {{"Cover head", false, 0, -1}};
  spec.HeaderPars = {head, tail};
  spec.HeaderCps = {0, 11, 12};
  spec.HeaderFlags = 0x10;
  spec.Bookmarks = {{"Caf\xE9", 0, 4}};
  spec.FieldBegins = {{uint32_t(std::string("Caf\xE9 intro\rFirst\r").size()), 57}};
  std::unique_ptr<TDoc> doc = LoadBlock(MakeWord6File(spec));
  ASSERT_TRUE(doc);

  // Lists: the texts around the number, "." for a lone 0, the start value and the bold label.
  const TAutoList* first = ListOf(*doc->Par(1));
  const TAutoList* second = ListOf(*doc->Par(3));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(ListOf(*doc->Par(0)), nullptr);
  EXPECT_EQ(first->Levels[0].Strings[0], "(");
  EXPECT_EQ(first->Levels[0].Strings[1], ")");
  EXPECT_EQ(first->Levels[0].Start, 3);
  EXPECT_EQ(first->Levels[0].CharFormat.Bold, 1);
  EXPECT_EQ(second->Levels[0].NumberStyle, 4);
  EXPECT_EQ(second->Levels[0].Strings[1], ".");

  // The header: the first-page slot alone, the other five were empty texts.
  ASSERT_GE(doc->Sections->Count, 1);
  const TSection& section = *doc->Sections->Get<TSection>(0);
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(section.HeaderFooter[slot] != nullptr, slot == hfFirstHeader);
  }
  EXPECT_NE(BodyText(*doc).find("Cover head"), std::string::npos);

  // The bookmark and the SYMBOL field.
  int bookmarks = 0, symbols = 0;
  for (int32_t i = 0; i < doc->Fields->Count; ++i) {
    const TField& f = *doc->Fields->Get<TField>(i);
    if (f.Kind == fkBookmark) {
      EXPECT_EQ(f.Code, u"Caf\u00E9");
      bookmarks++;
    }
    if (f.Kind == fkField && f.Type == 57) {
      EXPECT_NE(WideToUtf8(f.Code).find("SYMBOL 65"), std::string::npos);
      symbols++;
    }
  }
  EXPECT_EQ(bookmarks, 1);
  EXPECT_EQ(symbols, 1);
  EXPECT_EQ(BodyTextOf(*doc->Par(2)), "A end");
}

TEST(WordBinaryWord6, PropertiesOnly) {
  const std::string bytes = MakeWord6File(SampleSpec());
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  doc->ReadPropertiesOnly = 1;
  TDocOpeningOptions options;
  options.Kind = 1;
  options.Format = dfDoc;
  options.Address = reinterpret_cast<const uint8_t*>(bytes.data());
  options.Length = static_cast<int32_t>(bytes.size());
  ASSERT_TRUE(doc->Load(options));
  EXPECT_EQ(WideToUtf8(doc->DocProps.Title), "Generated title");
  EXPECT_EQ(BodyText(*doc), "\n");
}

// A font whose primary face is not installed is found by its alternate name, and its Macintosh
// character set reads as the Western one.
TEST(WordBinaryWord6, AlternateFontNameAndMacCharacterSet) {
  // The program knows the installed fonts before it opens a file; a test run alone does not.
  FontManager();
  std::unique_ptr<TDoc> doc = LoadBlock(MakeWord6File(SampleSpec()));
  ASSERT_TRUE(doc);
  const TRegFont* sans = FindInstalledFont(u"Liberation Sans", 0);
  if (!sans || !sans->Installed) GTEST_SKIP() << "Liberation Sans is not installed";
  TCharFormat f = DefaultCharFormat;
  const TMemory& t = doc->Par(0)->Text;
  bool found = false;
  for (int32_t at = 0; at + 1 < t.Size;) {
    if (GetLE16(t.Data + at) == 0 && at + kInlineCodeSize <= t.Size) {
      if (t.Data[at + 2] <= icLastFormat) f.Set(t.Data[at + 2], GetLE32s(t.Data + at + 3));
      at += kInlineCodeSize;
      continue;
    }
    if (GetLE16(t.Data + at) == 0xE9) {
      EXPECT_EQ(f.Font, FontHandle(sans));
      found = true;
    }
    at += 2;
  }
  EXPECT_TRUE(found) << "the \xC3\xA9 of the Macintosh-set font reads through code page 1252";
}

TEST(WordBinaryWord6, LibreOfficeReadsTheSameWords) {
  REQUIRE_TOOL("soffice");
  TScratchDir dir;
  std::vector<std::string> paths;
  for (bool complex : {false, true}) {
    TWord6Spec spec = SampleSpec();
    spec.Complex = complex;
    paths.push_back(dir.Put(complex ? "complex.doc" : "plain.doc", MakeWord6File(spec)));
  }
  std::vector<std::string> files = paths;
  ASSERT_TRUE(ConvertWithLibreOffice("word6", files, "txt:Text (encoded):UTF8", dir.Path));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string ours;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", path}, 60, &ours)) << ours;
    const std::string txt = path.substr(0, path.size() - 4) + ".txt";
    EXPECT_EQ(Words(ours), Words(WithoutBom(ReadFileToString(txt))));
  }
}

// The refusal of encrypted files: the message with the path, and no document.
TEST(WordBinaryWord6, EncryptedFileIsRefused) {
  TWord6Layout layout = BuildWord6Stream(SampleSpec());
  PutLE16(&layout.Stream[0x0A], GetLE16(&layout.Stream[0x0A]) | 0x0100);
  TScratchDir dir;
  const std::string path = dir.Put("locked.doc", PackWord6File(layout.Stream));
  std::vector<std::string> messages;
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    messages.push_back(text);
    return 1;
  });
  std::unique_ptr<TDoc> doc = LoadFile(path);
  SetMessageDlgHook(nullptr);
  EXPECT_FALSE(doc);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("locked.doc"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("encrypted"), std::string::npos) << messages[0];
}

// ---------------------------------------------------------------------------------------------
// Decoders

TEST(WordBinaryProps, SprmSizes) {
  struct {
    bool word97;
    std::vector<uint8_t> bytes;
    size_t size;
  } cases[] = {
      {true, {0x35, 0x08, 1}, 3},                    // spra 0
      {true, {0x43, 0x4A, 24, 0}, 4},                // spra 2
      {true, {0x12, 0x64, 0, 0, 0, 0}, 6},           // spra 3
      {true, {0x14, 0xF6, 2, 0, 0}, 5},              // spra 7
      {true, {0x4D, 0xC6, 10}, 13},                  // variable: a length byte
      {true, {0x08, 0xD6, 7, 0}, 10},                // table definition: a u16 length plus 1
      {true, {0x15, 0xC6, 5}, 8},                    // tab changes with an ordinary length
      {true, {0x15, 0xC6, 255, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 4 * 2 + 3 * 1 + 3 + 2},  // the 255 rule
      {false, {85, 1}, 2},
      {false, {99, 24, 0}, 3},
      {false, {20, 0, 0, 0, 0}, 5},
      {false, {3, 4}, 6},                            // variable
      {false, {190, 5, 0}, 7},                       // table definition
      {false, {23, 255, 1, 0, 0, 0, 0, 2}, 4 * 1 + 3 * 2 + 3 + 1},
      {false, {187}, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    std::vector<uint8_t> room = c.bytes;
    room.resize(64, 0);
    EXPECT_EQ(SprmSize(c.word97, room.data(), room.size()), c.size);
  }
  EXPECT_EQ(Word6SprmLength(187), 12);
  EXPECT_EQ(Word6SprmLength(200), 4);
  EXPECT_EQ(Word6SprmLength(208), 0);
}

TEST(WordBinaryProps, Borders) {
  TBorderSide s;
  DecodeBrc16(0, s);
  EXPECT_EQ(s.Width, 0); EXPECT_EQ(s.Style, 0); EXPECT_EQ(s.Color, 0);
  DecodeBrc16(0xFFFF, s);
  EXPECT_EQ(s.Style, 255); EXPECT_EQ(s.Color, kAutoColor);
  DecodeBrc16(2 | (1 << 3) | (6 << 6) | (3 << 11), s);  // width code 2, single, red, 3 points away
  EXPECT_EQ(s.Width, 30); EXPECT_EQ(s.Style, 1); EXPECT_EQ(s.Color, 0x0000FF); EXPECT_EQ(s.Spacing, 60);
  DecodeBrc16(6, s);
  EXPECT_EQ(s.Width, 15); EXPECT_EQ(s.Style, 6);
  DecodeBrc16(7, s);
  EXPECT_EQ(s.Width, 15); EXPECT_EQ(s.Style, 22);

  DecodeBrc80(0xFFFFFFFFu, s);
  EXPECT_EQ(s.Style, 255);
  DecodeBrc80(0, s);
  EXPECT_EQ(s.Style, 0);
  DecodeBrc80(12 | (3u << 8) | (2u << 16) | (4u << 24), s);  // 1.5 pt double, blue
  EXPECT_EQ(s.Width, 30); EXPECT_EQ(s.Style, 3); EXPECT_EQ(s.Color, 0xFF0000); EXPECT_EQ(s.Spacing, 80);
  DecodeBrc80(8 | (40u << 8), s);
  EXPECT_EQ(s.Style, 1);  // unknown styles become single

  const uint8_t brc[8] = {0x11, 0x22, 0x33, 0x00, 16, 1, 2, 0};
  DecodeBrc(brc, s);
  EXPECT_EQ(s.Width, 40); EXPECT_EQ(s.Style, 1); EXPECT_EQ(s.Color, 0x332211); EXPECT_EQ(s.Spacing, 40);
  const uint8_t none[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  DecodeBrc(none, s);
  EXPECT_EQ(s.Style, 255);
}

TEST(WordBinaryProps, PaletteUnderlinesAndPrm0) {
  EXPECT_EQ(IcoToColor(0), kAutoColor);
  EXPECT_EQ(IcoToColor(1), 0x000000);
  EXPECT_EQ(IcoToColor(2), 0xFF0000);  // blue, red in the low byte
  EXPECT_EQ(IcoToColor(6), 0x0000FF);  // red
  EXPECT_EQ(IcoToColor(16), 0xC0C0C0);
  EXPECT_EQ(IcoToColor(17), kAutoColor);
  EXPECT_EQ(MapWordUnderline(0), 0);
  EXPECT_EQ(MapWordUnderline(3), 3);
  EXPECT_EQ(MapWordUnderline(43), 43);
  EXPECT_EQ(MapWordUnderline(5), 1);
  EXPECT_EQ(Prm0Sprm(0x55), 0x0835);  // bold
  EXPECT_EQ(Prm0Sprm(0x18), 0x2416);  // in table
  EXPECT_EQ(Prm0Sprm(0x05), 0x2403);  // alignment
  EXPECT_EQ(Prm0Sprm(0x00), 0);
}

namespace {

// A reader over an empty document, for the sprm interpreters.
struct TReaderFixture {
  std::unique_ptr<TDoc> Doc{CreateDocWithoutWindow()};
  TDocReadContext Ctx;
  TWordReader R{Ctx, *Doc};
  TReaderFixture() {
    Ctx.Doc = Doc.get();
    R.Word97 = true;
  }
};

}  // namespace

TEST(WordBinaryProps, TogglesOverABoldStyle) {
  TReaderFixture f;
  struct {
    int32_t run, expected;
  } cases[] = {{0x81, 0}, {0x80, 1}, {0, 0}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    f.R.ToggleRef = DefaultCharFormat;
    f.R.ToggleRef.Bold = 1;
    f.R.CurChar = TWordCharProps();
    f.R.CurChar.Char = DefaultCharFormat;
    f.R.CurChar.Char.Bold = 1;
    TWordCharProps run;
    const uint8_t sprm[3] = {0x35, 0x08, static_cast<uint8_t>(c.run)};
    ApplyCharSprms(f.R, sprm, 3, run);
    MergeRunChar(f.R, run);
    EXPECT_EQ(f.R.CurChar.Char.Bold, c.expected);
  }
  // 0x81 on 0x81 leaves the attribute undefined.
  TWordCharProps run;
  const uint8_t twice[6] = {0x35, 0x08, 0x81, 0x35, 0x08, 0x81};
  ApplyCharSprms(f.R, twice, 6, run);
  EXPECT_EQ(run.Char.Bold, kUndefined32);
}

TEST(WordBinaryProps, PapxCountByteZero) {
  uint8_t page[512] = {};
  page[100] = 0;  // Word 97: the count in the next byte
  page[101] = 2;
  uint8_t* papx = page + 102;
  papx[0] = 0, papx[1] = 0;
  const uint8_t* start = nullptr;
  size_t length = 0;
  ASSERT_TRUE(WordRunBytes(true, page, 100, true, start, length));
  EXPECT_EQ(start, page + 102);
  EXPECT_EQ(length, 4u);
  // Word 6 takes the 0 as the count itself.
  ASSERT_TRUE(WordRunBytes(false, page, 100, true, start, length));
  EXPECT_EQ(length, 0u);
  // A property that would pass the page's end is refused.
  page[500] = 20;
  EXPECT_FALSE(WordRunBytes(true, page, 500, false, start, length));
  EXPECT_FALSE(WordRunBytes(true, page, 600, false, start, length));
  EXPECT_FALSE(WordRunBytes(true, page, 510, true, start, length));
}

namespace {

std::vector<uint8_t> DefTable(int count, int width) {
  std::vector<uint8_t> op;
  const uint16_t cb = static_cast<uint16_t>(1 + 2 * (count + 1) + 1);
  op = {0x08, 0xD6, static_cast<uint8_t>(cb), static_cast<uint8_t>(cb >> 8), static_cast<uint8_t>(count)};
  for (int i = 0; i <= count; ++i) {
    const int x = i * width;
    op.push_back(static_cast<uint8_t>(x));
    op.push_back(static_cast<uint8_t>(x >> 8));
  }
  return op;
}

}  // namespace

TEST(WordBinaryProps, TableCellSprms) {
  TReaderFixture f;
  TWordParProps pp;
  std::vector<uint8_t> s = DefTable(2, 1000);
  // sprmTInsert at the cell count: two cells of 500 after the last.
  const std::vector<uint8_t> insert = {0x21, 0x76, 2, 2, 0xF4, 0x01};
  s.insert(s.end(), insert.begin(), insert.end());
  ApplyParSprms(f.R, s.data(), s.size(), pp, false);
  ASSERT_EQ(pp.CellCount, 4);
  EXPECT_EQ(pp.Bounds[2], 2000);
  EXPECT_EQ(pp.Bounds[3], 2500);
  EXPECT_EQ(pp.Bounds[4], 3000);
  // sprmTDxaCol over cells 0 and 1: both 700 wide, the later boundaries move by the change.
  const std::vector<uint8_t> col = {0x23, 0x76, 0, 2, 0xBC, 0x02};
  ApplyParSprms(f.R, col.data(), col.size(), pp, false);
  EXPECT_EQ(pp.Bounds[1], 700);
  EXPECT_EQ(pp.Bounds[2], 1400);
  EXPECT_EQ(pp.Bounds[3], 1900);
  EXPECT_EQ(pp.Bounds[4], 2400);
  // sprmTDelete of cell 1.
  const std::vector<uint8_t> del = {0x22, 0x56, 1, 2};
  ApplyParSprms(f.R, del.data(), del.size(), pp, false);
  EXPECT_EQ(pp.CellCount, 3);
  EXPECT_EQ(pp.Bounds[2], 1200);

  // 255 cells declared, then more inserted: the row keeps the model's 63.
  TWordParProps wide;
  std::vector<uint8_t> many = DefTable(255, 10);
  for (int i = 0; i < 4; ++i) many.insert(many.end(), {0x21, 0x76, 0, 255, 10, 0});
  ApplyParSprms(f.R, many.data(), many.size(), wide, false);
  EXPECT_EQ(wide.CellCount, kWordMaxCells);
  TRowFormat row;
  BuildTableRow(wide, row);
  EXPECT_EQ(row.CellCount, kMaxRowCells);
}

TEST(WordBinaryProps, OperandPastItsListIsNotRead) {
  TReaderFixture f;
  // Each list cut right inside its last operand, in a buffer of exactly that size.
  const std::vector<std::vector<uint8_t>> lists = {
      {0x03, 0x24, 1, 0x0F, 0x84, 0x10},          // alignment, then a left indent missing a byte
      {0x4D, 0xC6, 10, 0, 0, 0},                  // shading longer than the list
      {0x15, 0xC6, 255, 200},                     // tab changes counting past the list
      {0x08, 0xD6, 0xFF, 0xFF, 63},               // a table definition longer than the list
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(testing::PrintToString(l));
    std::unique_ptr<uint8_t[]> exact(new uint8_t[l.size()]);
    memcpy(exact.get(), l.data(), l.size());
    TWordParProps pp;
    ApplyParSprms(f.R, exact.get(), l.size(), pp, false);
    EXPECT_EQ(pp.Par.Get(TParFormat::LeftIndent), kUndefined32);
    EXPECT_EQ(pp.CellCount, kUndefined32);
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile files

// ---------------------------------------------------------------------------------------------
// Units over a reader set up by hand

namespace {

// A reader of a Word 97 layout whose table stream holds the bytes given; FIB fields are set by
// the test.
struct TBareReader {
  std::unique_ptr<TDoc> Doc;
  TDocReadContext Ctx;
  std::string File;
  TCompoundFile Storage;
  std::unique_ptr<TWordReader> R;
  // doc: the document read into (an empty one when none is given).
  explicit TBareReader(const std::string& table, std::unique_ptr<TDoc> doc = nullptr)
      : Doc(doc ? std::move(doc) : std::unique_ptr<TDoc>(CreateDocWithoutWindow())) {
    Ctx.Doc = Doc.get();
    File = WriteCompoundFile({{u"WordDocument", std::string(1024, '\0')}, {u"1Table", table}}).Bytes;
    EXPECT_TRUE(Storage.OpenMemory(File.data(), File.size()));
    R = std::make_unique<TWordReader>(Ctx, *Doc);
    R->S = std::make_shared<TWordStructures>();
    R->Word97 = true;
    R->Fib.assign(kWordHeadSize, 0);
    R->Storage = &Storage;
    R->MainStream = Storage.FindStream(u"WordDocument");
    R->TableStream = Storage.FindStream(u"1Table");
    R->MainSize = Storage.StreamSize(R->MainStream);
    R->TableSize = Storage.StreamSize(R->TableStream);
  }
  void SetFib(uint32_t offset, uint32_t value) { PutLE32(R->Fib.data() + offset, value); }
};

void Add16(std::string& s, uint32_t v) { s.push_back(char(v & 0xFF)), s.push_back(char((v >> 8) & 0xFF)); }
void Add32(std::string& s, uint32_t v) { Add16(s, v & 0xFFFF), Add16(s, v >> 16); }

// A level: start, number format, and the text "%1.".
std::string Lvl(int32_t start) {
  std::string l(28, '\0');
  PutLE32(&l[0], static_cast<uint32_t>(start));
  Add16(l, 2);
  Add16(l, 0);
  Add16(l, '.');
  return l;
}

// A table stream of one list (lsid 0x1234; single-level or of nine levels) and three overrides of
// it, the second starting level `level` at 7; lfoAt and lfoSize give where the overrides lie.
std::string OneListWithOverrides(bool single, uint8_t level, uint32_t& lfoAt, uint32_t& lfoSize) {
  std::string table;
  Add16(table, 1);  // one LSTF
  std::string lstf(28, '\0');
  PutLE32(&lstf[0], 0x1234);
  lstf[26] = single ? 1 : 0;
  table += lstf;
  for (int l = 0; l < (single ? 1 : 9); ++l) table += Lvl(1);
  lfoAt = static_cast<uint32_t>(table.size());
  std::string lfo;
  Add32(lfo, 3);
  for (uint8_t levels : {0, 1, 0}) {
    std::string e(16, '\0');
    PutLE32(&e[0], 0x1234);
    e[12] = static_cast<char>(levels);
    lfo += e;
  }
  Add32(lfo, 0xFFFFFFFF);
  Add32(lfo, 0xFFFFFFFF);
  Add32(lfo, 7);  // iStartAt
  lfo += std::string(1, static_cast<char>(0x10 | level)) + std::string(3, '\0');  // the level, fStartAt
  Add32(lfo, 0xFFFFFFFF);
  lfoSize = static_cast<uint32_t>(lfo.size());
  return table + lfo;
}

// The list a paragraph takes from sprmPIlfo with an override number (undefined when none).
int32_t ListOfOverride(TWordReader& r, uint16_t ilfo) {
  uint8_t op[2];
  PutLE16(op, ilfo);
  TWordSprm sprm;
  sprm.Code = 0x460B;
  sprm.Op = op;
  sprm.Len = 2;
  TWordParProps pp;
  ApplyWordListSprm(r, sprm, pp);
  return pp.Par.Get(TParFormat::List);
}

}  // namespace

// The overrides of one list: none makes a list of the definition, a start override of level 3
// makes a list of its own with that start, and a second override without any reuses the first.
TEST(WordBinaryUnits, ListOverridesAndTheListOfAParagraph) {
  uint32_t lfoAt = 0, lfoSize = 0;
  const std::string table = OneListWithOverrides(false, 3, lfoAt, lfoSize);
  TBareReader b(table);
  b.SetFib(0x2E2, 0);
  b.SetFib(0x2E6, 30);
  b.SetFib(0x2EA, lfoAt);
  b.SetFib(0x2EE, lfoSize);
  ReadWordLists(*b.R);
  TList* lists = b.Doc->ListOfLists;
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->Count, 2);
  const TAutoList& shared = *lists->Get<TAutoList>(0);
  const TAutoList& started = *lists->Get<TAutoList>(1);
  EXPECT_EQ(shared.Levels[3].Start, 1);
  EXPECT_EQ(started.Levels[3].Start, 7);
  EXPECT_EQ(started.Levels[0].NumberText, WideString(u"\u0000.", 2));
  ASSERT_TRUE(shared.Spare);
  EXPECT_EQ(shared.Spare->Count, 2);

  // sprmPIlfo: ilfo counts from 1; an unknown one leaves the paragraph alone.
  const struct {
    uint16_t Ilfo;
    const TAutoList* List;
  } cases[] = {{1, &shared}, {2, &started}, {3, &shared}, {9, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ilfo);
    EXPECT_EQ(ListOfOverride(*b.R, c.Ilfo), c.List ? static_cast<int32_t>(c.List->Handle) : kUndefined32);
  }
}

// Overrides of one list share its numbering as Word shows it: one with a start value starts the
// count again at its first paragraph, and a later paragraph of a plain override continues that
// count (1, 2, 7, 8, 9), not its own (1, 2, 7, 8, 3).
TEST(WordBinaryUnits, OverridesOfOneListShareItsCount) {
  uint32_t lfoAt = 0, lfoSize = 0;
  const std::string table = OneListWithOverrides(true, 0, lfoAt, lfoSize);
  TBareReader b(table, BuildPars({R"("a")", R"("b")", R"("c")", R"("d")", R"("e")", R"("f")"}));
  b.SetFib(0x2E2, 0);
  b.SetFib(0x2E6, 30);
  b.SetFib(0x2EA, lfoAt);
  b.SetFib(0x2EE, lfoSize);
  ReadWordLists(*b.R);
  const uint16_t ilfos[] = {1, 1, 2, 2, 3, 1};
  for (int32_t p = 0; p < 6; ++p) {
    const int32_t list = ListOfOverride(*b.R, ilfos[p]);
    ASSERT_NE(list, kUndefined32) << p;
    b.Doc->Par(p)->Format.Set(TParFormat::List, list);
  }
  ChainListReferences(b.Ctx, b.R->S->ListRefs);
  b.Doc->RenumberLists();
  std::string labels;
  for (int32_t p = 0; p < 6; ++p) {
    const std::string label = WideToUtf8(b.Doc->Par(p)->GetListLabelText());
    labels += label.substr(0, label.find_first_of(" \t")) + " ";
  }
  EXPECT_EQ(labels, "1. 2. 7. 8. 9. 10. ");
}

// An event table's CPs count from its story's start, behind the comment story when it has one.
TEST(WordBinaryUnits, NextEventCpCountsFromTheStory) {
  TBareReader b("");
  TWordReader& r = *b.R;
  const int32_t lengths[7] = {10, 5, 0, 4, 6, 0, 0};
  for (int i = 0; i < 7; ++i) r.StoryLength[i] = lengths[i];
  for (int i = 0; i < 7; ++i) r.StoryStart[i + 1] = r.StoryStart[i] + r.StoryLength[i];
  r.S->Tables[5].Story = 4;
  r.S->Tables[5].Cps = {0, 3, 6};
  r.S->Tables[0].Cps = {4};
  r.S->Tables[0].Data = {0, 0, 0, 0};
  const struct {
    int32_t Story, Expected;
  } cases[] = {{4, 19}, {0, 4}, {1, 0x1FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Story);
    r.Story = c.Story;
    HandleWordEvents(r, -1);
    EXPECT_EQ(r.NextEventCp, c.Expected);
  }
}

namespace {

// An FBSE followed by an EMF blip of the bytes, deflated; uncompressed names the size the
// metafile header states.
std::string EmfBlip(const std::string& emf, uint32_t uncompressed) {
  uLongf n = compressBound(emf.size());
  std::string packed(n, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(emf.data()), emf.size(), 9);
  packed.resize(n);
  std::string blip;
  Add16(blip, 0x3D40);
  Add16(blip, 0xF01A);
  Add32(blip, static_cast<uint32_t>(16 + 34 + packed.size()));
  blip += std::string(16, 'u');
  std::string head(34, '\0');
  PutLE32(&head[0], uncompressed);
  head[32] = 0;  // deflate
  blip += head + packed;
  std::string fbse;
  Add16(fbse, 0x0022);
  Add16(fbse, 0xF007);
  Add32(fbse, static_cast<uint32_t>(36 + blip.size()));
  std::string body(36, '\0');
  body[0] = 2;
  PutLE32(&body[20], static_cast<uint32_t>(blip.size()));
  return fbse + body + blip;
}

}  // namespace

// A deflated EMF blip is stored inflated; one that inflates past its stated size is dropped.
TEST(WordBinaryUnits, CompressedMetafileBlips) {
  TBareReader b("");
  std::string emf;
  for (int i = 0; i < 300; ++i) emf.push_back(static_cast<char>(' ' + i % 60));
  for (uint32_t stated : {uint32_t(emf.size()), 100u}) {
    SCOPED_TRACE(stated);
    const std::string bytes = EmfBlip(emf, stated);
    TShape shape(b.Doc.get());
    const bool read = ReadWordBlip(*b.R, shape, reinterpret_cast<const uint8_t*>(bytes.data()), 0, bytes.size(), false,
                                   1440, 720);
    EXPECT_EQ(read, stated == emf.size());
    if (read) {
      ASSERT_TRUE(shape.Picture);
      EXPECT_EQ(shape.Picture->Kind, pkMetafile);
      EXPECT_EQ(shape.Picture->ReadData(), emf);
    }
  }
}

// An inline metafile picture of a Word 6 file: its goal size and its scale, at most 1000 %.
TEST(WordBinaryUnits, PictureScales) {
  for (const auto& [mx, percent] : std::vector<std::pair<uint16_t, int32_t>>{{5000, 500}, {20000, 1000}, {1000, 100}}) {
    SCOPED_TRACE(mx);
    std::string picf(68, '\0');
    picf += std::string(18, 'm');
    PutLE32(&picf[0], static_cast<uint32_t>(picf.size()));
    PutLE16(&picf[4], 68);
    PutLE16(&picf[6], 8);  // anisotropic
    PutLE16(&picf[28], 1440);
    PutLE16(&picf[30], 720);
    PutLE16(&picf[32], mx);
    PutLE16(&picf[34], mx);
    TWord6Spec spec;
    TWord6Par par;
    par.Runs = {{"a", false, 0, -1}, {"\x01", false, 0, -1, false, picf}, {"b", false, 0, -1}};
    spec.Pars = {par};
    std::unique_ptr<TDoc> doc = LoadBlock(MakeWord6File(spec));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Graphics->Count, 1);
    const TShape& shape = *doc->Graphics->Get<TShape>(0);
    EXPECT_EQ(shape.Props.NaturalWidth, 1440);
    EXPECT_EQ(shape.Props.NaturalHeight, 720);
    EXPECT_EQ(shape.Props.ScaleX, percent);
    EXPECT_EQ(shape.Props.ScaleY, percent);
    EXPECT_EQ(shape.Picture->ReadData(), std::string(18, 'm'));
  }
}

namespace {

// An STD of a paragraph style (sti user-defined) with a name, based on another and with two
// empty UPXs.
std::string Std(const std::u16string& name, uint32_t basedOn) {
  std::string d;
  Add16(d, 0x0FFE);
  Add16(d, 1 | (basedOn << 4));
  Add16(d, 2 | (0 << 4));
  Add16(d, 0);
  Add16(d, 0);
  Add16(d, static_cast<uint32_t>(name.size()));
  for (char16_t c : name) Add16(d, c);
  Add16(d, 0);
  if (d.size() % 2) d.push_back('\0');
  Add16(d, 2);
  Add16(d, 0);  // PAPX: istd
  Add16(d, 0);  // CHPX: none
  std::string out;
  Add16(out, static_cast<uint32_t>(d.size()));
  return out + d;
}

}  // namespace

// Damage that points somewhere it should not: reading goes on without it, under the sanitizers.
TEST(WordBinaryHostile, IndexesAndLinksThatPointNowhere) {
  {
    SCOPED_TRACE("a style cycle, a name with a comma after its first letter");
    std::string stsh;
    Add16(stsh, 18);
    std::string stshi(18, '\0');
    PutLE16(&stshi[0], 3);
    PutLE16(&stshi[2], 10);
    stsh += stshi;
    stsh += Std(u"Alpha,A", 1) + Std(u"Beta", 2) + Std(u"Gamma", 0);
    TBareReader b(stsh);
    b.SetFib(0xA2, 0);
    b.SetFib(0xA6, static_cast<uint32_t>(stsh.size()));
    ReadWordStyles(*b.R);
    const TStyleList& styles = *b.Doc->Styles;
    ASSERT_GE(styles.Count, 3);
    std::set<std::string> names;
    for (int32_t i = 0; i < styles.Count; ++i) names.insert(WideToUtf8(styles.StyleAt(i)->Name));
    EXPECT_TRUE(names.count("Alpha")) << styles.StyleAt(0)->Name.size();
    // Following the based-on links ends.
    for (int32_t i = 0; i < styles.Count; ++i) {
      int32_t at = i, steps = 0;
      while (at >= 0 && steps <= styles.Count) at = styles.StyleAt(at)->BasedOn, ++steps;
      EXPECT_LE(steps, styles.Count) << i;
    }
  }
  {
    SCOPED_TRACE("an override of an unknown list");
    std::string table;
    Add16(table, 1);
    std::string lstf(28, '\0');
    PutLE32(&lstf[0], 5);
    lstf[26] = 1;  // simple
    table += lstf + Lvl(1);
    const uint32_t lfoAt = static_cast<uint32_t>(table.size());
    std::string lfo;
    Add32(lfo, 1);
    std::string e(16, '\0');
    PutLE32(&e[0], 999);
    lfo += e;
    Add32(lfo, 0xFFFFFFFF);
    table += lfo;
    TBareReader b(table);
    b.SetFib(0x2E6, 30);
    b.SetFib(0x2EA, lfoAt);
    b.SetFib(0x2EE, static_cast<uint32_t>(lfo.size()));
    ReadWordLists(*b.R);
    EXPECT_TRUE(!b.Doc->ListOfLists || b.Doc->ListOfLists->Count == 0);
  }
  {
    SCOPED_TRACE("a blip record longer than its entry");
    TBareReader b("");
    std::string bytes = EmfBlip(std::string(64, 'e'), 64);
    PutLE32(&bytes[36 + 8 + 4], 100000);
    TShape shape(b.Doc.get());
    EXPECT_FALSE(ReadWordBlip(*b.R, shape, reinterpret_cast<const uint8_t*>(bytes.data()), 0, bytes.size(), false, 1, 1));
  }
  {
    SCOPED_TRACE("fields nested a thousand deep, a bookmark end past its table");
    TWord6Spec spec;
    TWord6Par par;
    par.Runs = {{std::string(1000, '\x13'), false, 0, -1, true}, {"PAGE", false, 0, -1},
                {std::string(1000, '\x15'), false, 0, -1, true}, {"after", false, 0, -1}};
    spec.Pars = {par};
    spec.Bookmarks = {{"Far", 0, 1}};
    TWord6Layout layout = BuildWord6Stream(spec);
    // The bookmark's start names end entry 7, which does not exist.
    const uint32_t bkf = GetLE32(reinterpret_cast<const uint8_t*>(layout.Stream.data()) + 0x108);
    PutLE16(&layout.Stream[bkf + 8], 7);
    std::unique_ptr<TDoc> doc = LoadBlock(PackWord6File(layout.Stream));
    ASSERT_TRUE(doc);
    EXPECT_NE(BodyText(*doc).find("after"), std::string::npos);
    for (int32_t i = 0; i < doc->Fields->Count; ++i) EXPECT_NE(doc->Fields->Get<TField>(i)->Kind, fkBookmark);
  }
}

TEST(WordBinaryHostile, DamagedFilesFailCleanly) {
  const TWord6Layout good = BuildWord6Stream(SampleSpec());
  struct {
    const char* what;
    size_t offset;
    uint32_t value;
  } damages[] = {
      {"font table fc + lcb past the stream", 0xD4, 0xFFFFFF00u},
      {"bin table past the stream", 0xB8, 0x7FFFFFF0u},
      {"huge ccpText", 0x34, 0x7FFFFFFFu},
      {"negative ccpFtn", 0x38, 0xFFFFFFFFu},
      {"text start past the stream", 0x18, 0x7FFFFF00u},
  };
  // A complex file whose stories are longer than its pieces.
  {
    TWord6Spec spec = SampleSpec();
    spec.Complex = true;
    TWord6Layout layout = BuildWord6Stream(spec);
    PutLE32(&layout.Stream[0x34], layout.TextBytes + 40);
    EXPECT_FALSE(LoadBlock(PackWord6File(layout.Stream)));
  }
  TScratchDir dir;
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::string stream = good.Stream;
    PutLE32(&stream[d.offset], d.value);
    const std::string bytes = PackWord6File(stream);
    EXPECT_FALSE(LoadFile(dir.Put("bad.doc", bytes)));
    EXPECT_FALSE(LoadBlock(bytes));
  }
  // A CHPX offset past its page, a PAPX count past its page: those runs keep the previous
  // properties and the text reads.
  {
    std::string stream = good.Stream;
    const size_t chp = size_t(good.ChpPages[0]) * 512;
    const uint32_t crun = static_cast<uint8_t>(stream[chp + 511]);
    for (uint32_t i = 0; i < crun; ++i) stream[chp + 4 * (crun + 1) + i] = static_cast<char>(0xFF);
    const size_t pap = size_t(good.PapPage) * 512;
    const uint32_t prun = static_cast<uint8_t>(stream[pap + 511]);
    for (uint32_t i = 0; i < prun; ++i) stream[pap + 4 * (prun + 1) + 7 * i] = static_cast<char>(0xFE);
    std::unique_ptr<TDoc> doc = LoadBlock(PackWord6File(stream));
    ASSERT_TRUE(doc);
    EXPECT_EQ(BodyText(*doc), kSampleText);
  }
  // A looping allocation chain: the stream cannot be read.
  {
    std::string stream = good.Stream;
    stream.resize(std::max<size_t>(stream.size(), 8192), '\0');
    TCompoundLayout layout = WriteCompoundFile({{u"WordDocument", stream}});
    const uint32_t first = layout.StreamStarts[0];
    PutLE32(&layout.Bytes[layout.FatEntryOffset(first + 2)], first);
    EXPECT_FALSE(LoadFile(dir.Put("loop.doc", layout.Bytes)));
    EXPECT_FALSE(LoadBlock(layout.Bytes));
  }
}

// Files found by fuzzing with layout after the read: a main story that ends without its paragraph
// mark (its text held no paragraph of the body), and cells that no row end closes at the end of
// the body and of a note. Each loads with its body paragraphs closed, lays out to its end with
// every body paragraph placed, and exports as PDF and HTML.
TEST(WordBinaryHostile, DamagedFilesLayOut) {
  TScratchDir dir;
  const struct {
    const char* file;
    const char* words;  // words the export shows
  } cases[] = {
      {"doc-crash-empty-main-story.doc", ""},
      {"doc-timeout-endless-pages.doc", "Closing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(ZEX_TEST_DATA "/formats/seeds/layout/") + c.file;
    std::unique_ptr<TDoc> doc = LoadFile(path);
    ASSERT_TRUE(doc);
    ASSERT_GE(doc->StoryCounts[0], 1);
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p) EXPECT_GT(doc->Par(p)->Length, 0) << p;
    doc->Paginate(0, 20);
    EXPECT_TRUE(doc->FormattingComplete);
    EXPECT_LE(doc->Pages->Count, 2);
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p) {
      const TPar& par = *doc->Par(p);
      ASSERT_GT(par.LineCount(), 0) << p;
      const TLine* line = par.GetLine(par.LineCount() - 1);
      EXPECT_TRUE(line->Box && line->Box->Page) << p;
    }
    for (const char* kind : {"pdf", "html"}) {
      std::string out;
      const std::string target = dir.Path + "/" + c.file + "." + kind;
      EXPECT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", path, target, "--to", kind}, 120, &out)) << kind << ": " << out;
      EXPECT_TRUE(std::filesystem::exists(target)) << kind;
    }
    if (*c.words && (HaveTool("pdftotext") || RunningUnderCI())) {
      std::string text;
      ASSERT_TRUE(RunTool({"pdftotext", dir.Path + "/" + c.file + ".pdf", "-"}, 60, &text));
      EXPECT_NE(text.find(c.words), std::string::npos) << text;
    }
  }
}

TEST(WordBinaryHostile, FuzzSmokePass) {
  std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/files/seeds/doc");
  ASSERT_GE(seeds.size(), 4u);
  for (const std::string& s : Word6Seeds()) seeds.emplace_back(s.begin(), s.end());
  FuzzSmokePass(seeds, FuzzDocLoad, 30);
}
