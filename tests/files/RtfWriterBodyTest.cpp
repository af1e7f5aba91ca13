// The RTF writer's body: small documents with the fragments they must give (sections, tables,
// fields, bookmarks, notes, pictures and shapes), and round trips through our own reader.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Shapes.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/SaveStandIns.h"
#include "foundation/Containers.h"
#include "tests/files/RtfWriterTestSupport.h"
#include "tests/files/TextSamples.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/DocBuilder.h"

namespace {

// One row of the table test below: a document to build, the setup to write it with, and the
// fragments its RTF must and must not hold.
struct TFragmentCase {
  const char* name;
  // A function and not a finished document, so each document is built only when the loop reaches
  // its case and is released before the next one.
  std::function<std::unique_ptr<TDoc>()> make;
  TRtfWriteSetup setup;
  // Each must be in the output (each must not); a string with "…" parts: those parts in that order.
  std::vector<std::string> present;
  // These go through the same in-order search, so a pattern with "…" is refused only when its
  // parts occur in that order. "{\\header…\\sect\\sectd" still allows a header that comes after
  // the section break.
  std::vector<std::string> absent;
};

// A table of one row of three cells (edges 1440, 2880, 4320) and a paragraph after it.
std::unique_ptr<TDoc> ThreeCells() {
  // The strings become paragraphs 0 to 4: the three cells, the row end and the closing text. The
  // ranges in the cases count on these indexes.
  return BuildPars({R"("a"{cell})", R"("b"{cell})", R"("c"{cell})", R"({row})", R"("after")"});
}

// Two sections, each with a header that is one empty paragraph.
std::unique_ptr<TDoc> EmptyHeaders() {
  // Each section names its own header field in the second slot (#0 and #1), and each header
  // paragraph holds nothing but that field's start and end around the container break.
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
  // Takes start paragraph and offset, then end paragraph and offset. range(1, 0, 2, 2) on
  // ThreeCells starts before "b" and ends behind the cell mark after "c", so the first cell stays
  // outside.
  auto range = [](int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    TRtfWriteSetup s;
    s.Range = TextRange(sp, so, ep, eo);
    s.HasRange = true;
    return s;
  };
  // Some expected numbers are derived. The copied cells "b" and "c" end at 2880 and 4320; less the
  // 1440 where "b" starts, that gives \cellx1440 and \cellx2880. A 40x20 picture at 96 dots per
  // inch is 40 * 2540 / 96 = 1058 by 529 hundredths of a millimetre, and at 15 twips a pixel its
  // goal size is 600 by 300.
  const std::vector<TFragmentCase> cases = {
      {"a range ending inside a cell closes the row", ThreeCells, range(0, 0, 0, 2),
       {"\\trowd", "\\cellx1440\\cellx2880\\cellx4320", "a\\cell\\row\\pard\\par"}, {"b\\cell"}},
      {"two copied cells are shifted to the row's left edge", ThreeCells, range(1, 0, 2, 2),
       {"\\trleft0", "\\cellx1440\\cellx2880", "b\\cell…c\\cell\\row\\pard"}, {"\\cellx4320", "a\\cell"}},
      {"a whole table", ThreeCells, {},
       {"\\trowd", "\\trftsWidth2\\trwWidth5000", "\\cellx4320", "c\\cell…\\row…after"}, {"\\row\\pard"}},
      {"an empty header is left out of the first section only", EmptyHeaders, {},
       {"\\sect\\sectd…{\\header\\pard\\plain"}, {"{\\header…\\sect\\sectd"}},
      {"a hidden bookmark writes nothing",
       [] {
         // The wanted fragment has "a" directly before the start of Shown, so the "b" inside the
         // hidden bookmark has to be missing too, not just the bookmark's marks.
         return BuildPars({R"("a"{field< #0 kind 1 flags=2 "Hidden"}"b"{field> #0 kind 1}{field< #1 kind 1 "Shown"}"c"{field> #1 kind 1})"});
       },
       {},
       {"a{\\*\\bkmkstart Shown}", "{\\*\\bkmkend Shown}"},
       {"Hidden"}},
      {"a SYMBOL field writes its code and not its result",
       [] { return BuildPars({R"("x"{field< #0 kind 0 type 57 "SYMBOL 65 \\f Symbol"}"A"{field> #0 kind 0 type 57}"y")"}); },
       {},
       {"x{{\\field{\\*\\fldinst SYMBOL 65 \\\\f Symbol}{\\fldrslt {}}}}y"},
       {}},
      {"a hyperlink keeps its result",
       [] {
         return BuildPars({R"({field< #0 kind 0 type 88 "HYPERLINK \"http://a.example/\""}"site"{field> #0 kind 0 type 88})"});
       },
       {},
       {"{{\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}{\\fldrslt {site}}}}"},
       {}},
      {"fields write nothing with option 16",
       [] { return BuildPars({R"({field< #0 kind 0 type 88 "HYPERLINK x"}"site"{field> #0 kind 0 type 88})"}); },
       {0, sfRtfOption16},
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
      {"a footnote follows its mark",
       [] {
         // The mark in the text (#0) and the note body (#1) link to each other, and the body lies
         // in a story of its own. The writer must bring it in right behind the mark, before "y",
         // and without a \par ahead of the note's closing brace.
         return BuildDoc(
             "par 0 \"x\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"y\"{containerbreak}\n"
             "par 1 story=1 {field< #1 kind 2 link=#0}{field< #2 kind 4}{notemark}{field> #2 kind 4}\" note\"{containerbreak}{field> #1 kind 2}\n");
       },
       {},
       {"\\fet0", "{\\*\\ftnsep\\pard\\plain\\chftnsep\\par}",
        "x\\cs", "\\chftn{\\footnote\\pard\\plain…\\chftn…note}…y"},
       {"\\ftnalt", "note\\par}"}},
      {"sections write their settings and break kinds",
       [] {
         // The two page sizes differ so that they can be told apart: the first must appear as the
         // document's paper size, the second as section settings after \sect\sectd.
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
    // Each string is searched for separately, so the order between two entries of a list is not
    // checked; only "…" within one string does that.
    for (const std::string& want : c.present) EXPECT_TRUE(ContainsInOrder(rtf, want)) << want << "\n" << rtf;
    for (const std::string& not_ : c.absent) EXPECT_FALSE(ContainsInOrder(rtf, not_)) << not_ << "\n" << rtf;
    // Braces balance.
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
      if (rtf[i] == '\\') {
        ++i;
        continue;
      }
      depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
      // Depth may reach 0 only at a closing brace that is the very last byte. "{a}" passes with
      // depths 1, 1, 0, while "{a}b" stops at its brace, because the outer group closed too early.
      ASSERT_GE(depth, rtf[i] == '}' && i + 1 == rtf.size() ? 0 : 1) << i;
    }
    // Catches the opposite case, a group still open at the end, which the check inside the loop
    // lets through.
    EXPECT_EQ(depth, 0);
  }
}

// Every RTF fixture read, written and read again gives the same document; writing that again
// gives the same bytes.
TEST(RtfWriterBody, FixturesRoundTrip) {
  const std::vector<std::string> fixtures = RtfFixtures();
  // Without this an empty fixture list would pass with nothing tested.
  ASSERT_FALSE(fixtures.empty());
  for (const std::string& path : fixtures) {
    SCOPED_TRACE(path);
    std::unique_ptr<TDoc> first = LoadRtfFile(path);
    ASSERT_TRUE(first);
    const std::string written = WriteRtfToString(*first, {});
    std::unique_ptr<TDoc> second = LoadRtfBytes(written);
    ASSERT_TRUE(second);
    EXPECT_EQ(StableDump(*second), StableDump(*first));
    // Compared with our own first output and not with the fixture's bytes, since another program
    // may spell the same document differently.
    EXPECT_EQ(WriteRtfToString(*second, {}), written);
  }
}

// Text files taken to RTF and back with docconv are unchanged (UTF-8, LF line ends, no final
// line end, as the text writer writes them).
TEST(RtfWriterBody, TextFilesRoundTripThroughDocconv) {
  namespace fs = std::filesystem;
  const std::string dir = (fs::temp_directory_path() / ("zex-rtfw-text-" + std::to_string(getpid()))).string();
  // Clears what an earlier run with the same process number may have left behind.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The arguments come by value because the program's path is put in front of them. A failed run
  // is reported with the tool's output, and the test goes on to the next file.
  auto docconv = [](std::vector<std::string> args) {
    args.insert(args.begin(), ZEX_BINARY_DIR "/docconv");
    std::string out;
    EXPECT_TRUE(RunTool(args, 120, &out)) << out;
  };
  std::vector<std::pair<std::string, std::string>> files;
  // The added lines bring an empty line, a tab, and the braces and backslash that RTF itself uses
  // as syntax and that must therefore be escaped and restored.
  for (const TTextSample& s : kTextSamples) files.push_back({s.Name, std::string(s.Utf8) + "\nSecond line.\n\n\tTabbed {braces} \\ back"});
  files.push_back({"ascii", "Just plain words.\nAnd more."});
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string txt = dir + "/" + name + ".txt", rtf = dir + "/" + name + ".rtf", back = dir + "/" + name + "-back.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before
    // docconv opens it.
    std::ofstream(txt, std::ios::binary) << text;
    docconv({txt, rtf, "--to", "rtf"});
    docconv({rtf, back, "--to", "txt", "--encoding", "1", "--line-ends", "2"});
    std::string again = ReadWholeFile(back);
    // A leading byte-order mark is accepted but not required. On a file shorter than three bytes
    // the comparison just fails and nothing is erased.
    if (again.compare(0, 3, "\xEF\xBB\xBF") == 0) again.erase(0, 3);
    EXPECT_EQ(again, text);
  }
  fs::remove_all(dir);
}

}  // namespace
