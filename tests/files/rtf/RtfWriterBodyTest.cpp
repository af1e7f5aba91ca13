// The RTF writer's body: small documents with the fragments they must give (sections, tables,
// fields, bookmarks, notes, pictures and shapes), and round trips through our own reader.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/SaveStandIns.h"
#include "foundation/Containers.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/files/TextSamples.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/DocBuilder.h"

namespace {

struct TFragmentCase {
  const char* name;
  std::function<std::unique_ptr<TDoc>()> make;
  TRtfWriteSetup setup;
  // Each must be in the output (each must not); a string with "…" parts: those parts in that order.
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

// A table of one row of three cells (edges 1440, 2880, 4320) and a paragraph after it.
std::unique_ptr<TDoc> ThreeCells() {
  return BuildPars({R"("a"{cell})", R"("b"{cell})", R"("c"{cell})", R"({row})", R"("after")"});
}

// Two sections, each with a header that is one empty paragraph.
std::unique_ptr<TDoc> EmptyHeaders() {
  return BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#0,-,-,-,-\n"
      "section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#1,-,-,-,-\n"
      "par 0 \"one\"{section}\n"
      "par 1 \"two\"{containerbreak}\n"
      "par 2 story=3 {field< #0 kind 5}{containerbreak}{field> #0 kind 5}\n"
      "par 3 story=3 {field< #1 kind 5}{containerbreak}{field> #1 kind 5}\n");
}

TEST(RtfWriterBody, DocumentsGiveTheirFragments) {
  TRtfWriteSetup clipboard;
  clipboard.Clipboard = true;
  TRtfWriteSetup compact;
  compact.Compact = true;
  auto range = [](int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    TRtfWriteSetup s;
    s.Range = TextRange(sp, so, ep, eo);
    s.HasRange = true;
    return s;
  };
  const std::vector<TFragmentCase> cases = {
      {"a range ending inside a cell closes the row", ThreeCells, range(0, 0, 0, 2),
       {"\\trowd", "\\cellx1440\\intbl a\\cell\\row\\pard\\par"}, {"\\cellx2880", "b\\cell"}},
      {"two copied cells are shifted to the row's left edge", ThreeCells, range(1, 0, 2, 2),
       {"\\trleft0", "\\cellx1440…\\cellx2880\\intbl b\\cell…c\\cell\\row\\pard"}, {"\\cellx4320", "a\\cell"}},
      {"a whole table", ThreeCells, {},
       {"\\trowd", "\\trftsWidth2\\trwWidth5000", "\\cellx4320", "c\\cell…\\row…after"}, {"\\row\\pard"}},
      {"an empty header is left out of the first section only", EmptyHeaders, {},
       {"\\sect\\sectd…{\\header\\pard\\plain"}, {"{\\header…\\sect\\sectd"}},
      {"a hidden bookmark writes nothing",
       [] {
         return BuildPars({R"("a"{field< #0 kind 1 flags=2 "Hidden"}"b"{field> #0 kind 1}{field< #1 kind 1 "Shown"}"c"{field> #1 kind 1})"});
       },
       {},
       {"ab{\\*\\bkmkstart Shown}c{\\*\\bkmkend Shown}"},
       {"Hidden"}},
      {"a SYMBOL field writes its code and not its result",
       [] { return BuildPars({R"("x"{field< #0 kind 0 type 57 "SYMBOL 65 \\f Symbol"}"A"{field> #0 kind 0 type 57}"y")"}); },
       {},
       {"x{{\\field{\\*\\fldinst {SYMBOL 65 \\\\f Symbol}}{\\fldrslt {}}}}y"},
       {}},
      {"a hyperlink keeps its result",
       [] {
         return BuildPars({R"({field< #0 kind 0 type 88 "HYPERLINK \"http://a.example/\""}"site"{field> #0 kind 0 type 88})"});
       },
       {},
       {"{{\\field{\\*\\fldinst {HYPERLINK \"http://a.example/\"}}{\\fldrslt {site}}}}"},
       {}},
      {"fields write nothing with option 16",
       [] { return BuildPars({R"({field< #0 kind 0 type 88 "HYPERLINK x"}"site"{field> #0 kind 0 type 88})"}); },
       {0, sfNoFieldCodes},
       {"site"},
       {"\\field"}},
      {"a PNG is a Windows metafile on the clipboard",
       [] { return BuildPars({R"("a"{shape png 40x20}"b")"}); },
       clipboard,
       {"{\\pict", "\\wmetafile8\\picw1058\\pich529\\picwgoal600\\pichgoal300 0100090000"},
       {"\\pngblip"}},
      {"a PNG is a PNG blip in a compact file",
       [] { return BuildPars({R"("a"{shape png 40x20}"b")"}); },
       compact,
       {"\\pngblip\\picw1058\\pich529\\picwgoal600\\pichgoal300 89504e470d0a1a0a"},
       {"\\wmetafile"}},
      {"a JPEG on the clipboard carries its own data too",
       [] { return BuildPars({R"({shape jpeg 16x16})"}); },
       clipboard,
       {"{\\*\\jpegdata ffd8ff", "} 0100090000"},
       {"\\jpegblip"}},
      {"a floating shape",
       [] { return BuildPars({R"("a"{field< #0 kind 7 shape png 40x20 wrap=2 z=3}{field> #0 kind 7}"b")"}); },
       compact,
       {"{\\shp{\\*\\shpinst\\shpleft", "\\shpfhdr0\\shpwr2\\shpwrk0\\shpz3\\shpbxignore\\shpbyignore",
        "{\\sp{\\sn shapeType}{\\sv 75}}…{\\sp{\\sn pib}{\\sv {\\pict\\pngblip"},
       {}},
      {"a shape behind the text",
       [] {
         return BuildPars(
             {R"("a"{field< #0 kind 7 shape png 40x20 wrap=3 z=0 props=954:1}{field> #0 kind 7}"b")"});
       },
       compact,
       {"\\shpwr3\\shpwrk0\\shpz0\\shpfblwtxt1\\shpbxignore"},
       {}},
      {"a footnote follows its mark",
       [] {
         return BuildDoc(
             "par 0 \"x\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"y\"{containerbreak}\n"
             "par 1 story=1 {field< #1 kind 2 link=#0}{field< #2 kind 4}{notemark}{field> #2 kind 4}\" note\"{containerbreak}{field> #1 kind 2}\n");
       },
       {},
       {"\\fet0", "{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}",
        "x\\cs2\\chftn{\\footnote\\pard\\plain…\\cs2\\chftn\\cs1  note\r\n}\\cs1 y"},
       {"\\ftnalt", "note\\par}"}},
      {"sections write their settings and break kinds",
       [] {
         return BuildDoc(
             "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=2 break=0\n"
             "section 1 page=15840x12240 margins=720,720,720,720 columns=1\n"
             "par 0 \"one\"{section}\n"
             "par 1 \"two\"{containerbreak}\n");
       },
       {},
       {"\\paperw12240\\paperh15840\\margl1440", "\\cols2", "\\sectfullsaved",
        "\\sect\\sectd\\pgwsxn15840\\pghsxn12240\\marglsxn720", "\\sbknone"},
       {"\\colsx"}},
  };
  for (const TFragmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = c.make();
    const std::string rtf = WriteRtfToString(*doc, c.setup);
    for (const std::string& want : c.present) EXPECT_TRUE(ContainsInOrder(rtf, want)) << want << "\n" << rtf;
    for (const std::string& not_ : c.absent) EXPECT_FALSE(ContainsInOrder(rtf, not_)) << not_ << "\n" << rtf;
    EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
  }
}

// The dump with every picture as a metafile: outside picture mode the writer carries pictures as
// Windows metafiles.
std::string AsMetafiles(std::string dump) {
  for (const char* kind : {"png ", "jpeg ", "svg "})
    for (size_t at = dump.find(std::string(" ") + kind); at != std::string::npos; at = dump.find(std::string(" ") + kind, at))
      dump.replace(at + 1, strlen(kind), "emf ");
  return dump;
}

// Without what depends on the style sheet's numbering: style lines and character-style codes of a
// dump; the style sheet and \cs words of RTF. (The style sheet's own round trip is not settled:
// the added character styles come back as styles and move the numbers.)
std::string WithoutStyles(const std::string& text, bool rtf) {
  std::string out = text;
  if (rtf) {
    size_t at = out.find("{\\stylesheet");
    if (at != std::string::npos) {
      size_t end = at;
      for (int depth = 0; end < out.size(); ++end) {
        if (out[end] == '\\') {
          ++end;
          continue;
        }
        if (out[end] == '{') ++depth;
        if (out[end] == '}' && --depth == 0) break;
      }
      out.erase(at, end + 1 - at);
    }
  }
  const std::string key = rtf ? "\\cs" : "{CharStyle=";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
    size_t end = at + key.size();
    while (end < out.size() && (isdigit(static_cast<unsigned char>(out[end])) || out[end] == '-')) ++end;
    if (!rtf && end < out.size() && out[end] == '}') ++end;
    out.erase(at, end - at);
  }
  if (!rtf) {
    std::string kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("style ", 0) != 0) kept += line + "\n";
    out = kept;
  }
  return out;
}

// Every RTF fixture read and written gives a file that reads as the same words; read, written and
// read again it gives the same document, and writing that again gives the same bytes. (The first
// write settles what the file says beyond the model: the note references' character style, the
// style sheet.) In a compact file pictures keep their kind; in an ordinary one they become
// metafiles.
TEST(RtfWriterBody, FixturesRoundTrip) {
  const std::vector<std::string> fixtures = RtfFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const std::string& path : fixtures) {
    for (bool compact : {true, false}) {
      SCOPED_TRACE(path + (compact ? " compact" : " ordinary"));
      TRtfWriteSetup setup;
      setup.Compact = compact;
      std::unique_ptr<TDoc> first = LoadRtfFile(path);
      ASSERT_TRUE(first);
      std::unique_ptr<TDoc> second = LoadRtfMemory(WriteRtfToString(*first, setup));
      ASSERT_TRUE(second);
      // The same words (headers and footers may come in another order).
      std::vector<std::string> words1 = TextWords(DocumentText(*first)), words2 = TextWords(DocumentText(*second));
      std::sort(words1.begin(), words1.end());
      std::sort(words2.begin(), words2.end());
      EXPECT_EQ(words2, words1);
      const std::string written = WriteRtfToString(*second, setup);
      std::unique_ptr<TDoc> third = LoadRtfMemory(written);
      ASSERT_TRUE(third);
      // The reader may put attribute codes that cancel each other; compare what the text says.
      for (TDoc* d : {second.get(), third.get()})
        for (int32_t p = 0; p < d->ParCount(); ++p) d->Par(p)->NormalizeCodes();
      const std::string dump2 = WithoutStyles(StableDump(*second), false), dump3 = WithoutStyles(StableDump(*third), false);
      if (compact) {
        EXPECT_EQ(dump3, dump2);
      } else {
        EXPECT_EQ(AsMetafiles(dump3), AsMetafiles(dump2));
      }
      EXPECT_EQ(WithoutStyles(WriteRtfToString(*third, setup), true), WithoutStyles(written, true));
    }
  }
}

// Text files taken to RTF and back with docconv are unchanged (UTF-8, LF line ends, no final
// line end, as the text writer writes them).
TEST(RtfWriterBody, TextFilesRoundTripThroughDocconv) {
  namespace fs = std::filesystem;
  const std::string dir = (fs::temp_directory_path() / ("zex-rtfw-text-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto docconv = [](std::vector<std::string> args) {
    args.insert(args.begin(), ZEX_BINARY_DIR "/docconv");
    std::string out;
    EXPECT_TRUE(RunTool(args, 120, &out)) << out;
  };
  std::vector<std::pair<std::string, std::string>> files;
  // Text of the code page 1252 (the other code pages' letters wait for the fonts docconv's writer
  // names: it writes an empty font table).
  for (const TTextSample& s : kTextSamples)
    if (s.Code == 6) files.push_back({s.Name, std::string(s.Utf8) + "\nSecond line.\n\n\tTabbed {braces} \\ back"});
  files.push_back({"ascii", "Just plain words.\nAnd more."});
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string txt = dir + "/" + name + ".txt", rtf = dir + "/" + name + ".rtf", back = dir + "/" + name + "-back.txt";
    std::ofstream(txt, std::ios::binary) << text;
    docconv({txt, rtf, "--to", "rtf"});
    docconv({rtf, back, "--to", "txt", "--encoding", "1", "--line-ends", "2"});
    std::string again = ReadWholeFile(back);
    if (again.compare(0, 3, "\xEF\xBB\xBF") == 0) again.erase(0, 3);
    EXPECT_EQ(again, text);
  }
  fs::remove_all(dir);
}

}  // namespace
