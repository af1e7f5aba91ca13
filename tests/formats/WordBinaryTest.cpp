// The Word binary reader: LibreOffice-made .doc files of the fixtures against LibreOffice's text,
// antiword's text, olefile's properties and the RTF reader on the .rtf of the same fixture; Word 6
// files of the generator; the property decoders; hostile files under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/InlineCodes.h"
#include "document/Managers.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/DocLoad.h"
#include "files/ReadContext.h"
#include "formats/WordBinary.h"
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
    // Notes and headers come with their events, list labels with the lists: fixtures that have
    // them are left to those.
    if (f.Name == "notes" || f.Name == "lists" || f.Name == "structures") continue;
    std::string ours;
    ASSERT_TRUE(RunTool({ZEX_BINARY_DIR "/docconv", "--text", f.Doc}, 120, &ours)) << ours;
    EXPECT_EQ(Words(ours), Words(WithoutBom(ReadFileToString(f.Text))));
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
    // The structures fixture's notes and text boxes come with the reader's events.
    if (f.Name == "notes" || f.Name == "structures" || !std::filesystem::exists(f.Doc) ||
        !std::filesystem::exists(f.Rtf))
      continue;
    std::unique_ptr<TDoc> doc = LoadFile(f.Doc), rtf = LoadFile(f.Rtf);
    ASSERT_TRUE(doc && rtf);
    // A section break follows the paragraph mark in RTF; in a Word file it is the mark.
    std::vector<const TPar*> pa, pb;
    for (int32_t i = 0; i < doc->ParCount(); ++i) pa.push_back(doc->Par(i));
    for (int32_t i = 0; i < rtf->ParCount(); ++i)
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

TEST(WordBinaryHostile, FuzzSmokePass) {
  std::vector<std::vector<uint8_t>> seeds = FuzzSeedFiles(ZEX_TEST_DATA "/files/seeds/doc");
  ASSERT_GE(seeds.size(), 4u);
  for (const std::string& s : Word6Seeds()) seeds.emplace_back(s.begin(), s.end());
  FuzzSmokePass(seeds, FuzzDocLoad, 30);
}
