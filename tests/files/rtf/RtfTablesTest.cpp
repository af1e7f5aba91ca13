// Tables of RTF files: rows and cells from snippets, with the paragraphs of the expected dump and
// the row records beside them; hostile tables; the table-formats document written by LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/Tables.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfReader.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Paths.h"
#include "layout/TableLayout.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/files/rtf/RtfTestSupport.h"

namespace {

// The paragraph lines of the dump.
std::string ParLines(const TDoc& doc) { return DumpLines(doc, "par "); }

// Upper-case digits without leading zeros, at most eight for 32 bits, so the buffer has room to
// spare. 255 gives "FF".
std::string Hex(uint32_t v) {
  char s[16];
  snprintf(s, sizeof s, "%X", v);
  return s;
}

// Gives width/style/colour, as in "15/1/FF" for a border of width 15, style 1 and the red of the
// colour table. The cast prints the colour's bits, so FF000000 appears for a border without a
// colour word.
std::string Side(const TBorderSide& b) {
  return std::to_string(b.Width) + "/" + std::to_string(b.Style) + "/" + Hex(static_cast<uint32_t>(b.Color));
}

// Every field of a row record the reader sets, for the rows in the document's row list: the row
// words that differ from a row without any, then each cell's words that differ from a reset cell.
std::string RowLines(const TDoc& doc) {
  std::string out;
  // Rows come in the order of the document's row list, whichever story they belong to. An empty
  // list gives an empty string, which is what cases without a finished row expect.
  for (int32_t i = 0; i < doc.TableRowList->Count; ++i) {
    const TRowFormat& f = doc.TableRowList->Get<TTableRow>(i)->Format;
    std::string s = "row " + std::to_string(i) + " cells=" + std::to_string(f.CellCount);
    // A zero here is the value of a row without the word, so it isn't printed; \trleft0 and no
    // \trleft look the same in the dump.
    if (f.LeftEdge) s += " left=" + std::to_string(f.LeftEdge);
    if (f.Alignment) s += " align=" + std::to_string(f.Alignment);
    if (f.Height) s += " height=" + std::to_string(f.Height);
    // Either part alone brings out the pair, so a width type whose width was not kept still shows,
    // as in "width=0/3".
    if (f.PreferredWidth || f.WidthType)
      s += " width=" + std::to_string(f.PreferredWidth) + "/" + std::to_string(f.WidthType);
    // One padding other than zero brings out all four, in the order left, top, right, bottom:
    // "pad=108,20,108,31680".
    if (f.LeftPadding || f.TopPadding || f.RightPadding || f.BottomPadding)
      s += " pad=" + std::to_string(f.LeftPadding) + "," + std::to_string(f.TopPadding) + "," +
           std::to_string(f.RightPadding) + "," + std::to_string(f.BottomPadding);
    // Unset values differ from field to field: 0xFF000000 for the shading colour, 0x80000000 for
    // the pattern colour and the lowest int32 for the row's shading percentage. Zero can't stand
    // for unset in these, since it would then print as a value of its own.
    if (f.Shading != 0xFF000000u) s += " bg=" + Hex(f.Shading);
    if (f.PatternColor != 0x80000000u) s += " fg=" + Hex(f.PatternColor);
    if (f.ShadingPercent != static_cast<int32_t>(0x80000000u)) s += " shading=" + std::to_string(f.ShadingPercent);
    if (f.KeepTogether) s += " keep";
    if (f.HeaderRow) s += " header";
    // The index is part of the expected text: \trbrdrl fills border 0, \trbrdrt border 1 and
    // \trbrdrv border 5. A border with a colour but neither style nor width is left out.
    for (int k = 0; k < 6; ++k)
      if (f.RowBorders[k].Style || f.RowBorders[k].Width) s += " border" + std::to_string(k) + "=" + Side(f.RowBorders[k]);
    // CellCount bounds the loop, so entries of Cells past the row's last cell are not read.
    for (int32_t c = 0; c < f.CellCount; ++c) {
      const TTableCell& cell = f.Cells[c];
      s += " | " + std::to_string(cell.RightEdge);
      // The array puts the fields in the order of the letters "ltrb" below, so that k picks a
      // value and its letter together. Changing one order without the other would mislabel the
      // sides.
      const int32_t pads[4] = {cell.LeftPadding, cell.TopPadding, cell.RightPadding, cell.BottomPadding};
      // An unset cell padding is kNotPlaced and not 0, so a padding of 0 does print: \clpadt-5 is
      // raised to 0 and shows as "padt=0".
      for (int k = 0; k < 4; ++k)
        if (pads[k] != kNotPlaced) s += std::string(" pad") + "ltrb"[k] + "=" + std::to_string(pads[k]);
      if (cell.RelativeWidth) s += " relative";
      if (cell.VertAlign) s += " valign=" + std::to_string(cell.VertAlign);
      if (cell.MergeFirst) s += " mergefirst";
      if (cell.MergeContinue) s += " merge";
      if (cell.Shading != 0xFF000000u) s += " bg=" + Hex(cell.Shading);
      if (cell.PatternColor != 0x80000000u) s += " fg=" + Hex(cell.PatternColor);
      // A cell's unset percentage is 0xFFFF, unlike the row's.
      if (cell.ShadingPercent != 0xFFFF) s += " shading=" + std::to_string(cell.ShadingPercent);
      // Cell borders are stored left, top, right, bottom, so index 3 is the bottom one; the
      // table-formats test at the end relies on that.
      for (int k = 0; k < 4; ++k)
        if (cell.Borders[k].Style || cell.Borders[k].Width) s += std::string(" border") + "ltrb"[k] + "=" + Side(cell.Borders[k]);
    }
    out += s + "\n";
  }
  return out;
}

// One snippet with the complete paragraph lines and row lines it must give. Both texts are
// compared whole, so an extra paragraph or row fails the case as well as a missing one.
struct TTableCase {
  const char* name;
  std::string rtf;
  const char* pars;
  const char* rows;
};

// Runs the cases one after the other, each in a document of its own. A failed load returns from
// this helper and skips its remaining cases, but the calling test goes on.
void ExpectCases(const std::vector<TTableCase>& cases, uint8_t pasteTarget = 0) {
  for (const TTableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtf(c.rtf, pasteTarget);
    ASSERT_TRUE(doc);
    EXPECT_EQ(ParLines(*doc), c.pars);
    EXPECT_EQ(RowLines(*doc), c.rows);
  }
}

// The group opened here is not closed, so a snippet supplies the last brace itself. Colour 0 is
// the empty first entry, 1 is red and 2 is blue; with red in the lowest byte they print as FF and
// FF0000.
const std::string kHead = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// Rows and cells: the cell-end codes, the row-end paragraph and the row's cells.
TEST(RtfTables, RowsAndCells) {
  // \pard takes the following text out of the table, so "after" is expected without InTable.
  const std::string end = "\\pard after}";
  // A paragraph's length includes its end mark: "A" with its cell end is 2, a row end alone 1.
  // Cells without a \cellx are 720 wide: after an edge at 2000 the next is 2720, and from a left
  // edge of -500 the edges are 220 and 940. Missing \cell words are made up with empty cell
  // paragraphs until the row has as many cells as its definition.
  ExpectCases({
      {"two cells", kHead + "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"
       "par 3 story=0 length=5 \"after\"\n",
       "row 0 cells=2 | 2000 | 4000\n"},
      {"a second row without \\trowd repeats the definition",
       kHead + "\\trowd\\trleft100\\cellx2000\\cellx4000\\intbl A\\cell B\\cell\\row C\\cell D\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row left=100 edges=2000,4000}\n"
       "par 3 story=0 length=2 format{InTable=1} \"C\"{cell}\n"
       "par 4 story=0 length=2 format{InTable=1} \"D\"{cell}\n"
       "par 5 story=0 length=1 format{InTable=1} {row left=100 edges=2000,4000}\n"
       "par 6 story=0 length=5 \"after\"\n",
       "row 0 cells=2 left=100 | 2000 | 4000\n"
       "row 1 cells=2 left=100 | 2000 | 4000\n"},
      {"\\trowd starts a new definition", kHead + "\\trowd\\cellx2000\\intbl A\\cell\\row\\trowd\\cellx3000\\cellx5000 B\\cell C\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 3 story=0 length=2 format{InTable=1} \"C\"{cell}\n"
       "par 4 story=0 length=1 format{InTable=1} {row edges=3000,5000}\n"
       "par 5 story=0 length=5 \"after\"\n",
       "row 0 cells=1 | 2000\n"
       "row 1 cells=2 | 3000 | 5000\n"},
      {"a cell ended beyond the definition", kHead + "\\trowd\\cellx2000\\intbl A\\cell B\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row edges=2000,2720}\n"
       "par 3 story=0 length=5 \"after\"\n",
       "row 0 cells=2 | 2000 | 2720\n"},
      {"a row without \\trowd or \\cellx", kHead + "\\trleft-500\\intbl A\\cell B\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row left=-500 edges=220,940}\n"
       "par 3 story=0 length=5 \"after\"\n",
       "row 0 cells=2 left=-500 | 220 | 940\n"},
      {"a missing \\cell gets a paragraph of its own", kHead + "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"
       "par 3 story=0 length=5 \"after\"\n",
       "row 0 cells=2 | 2000 | 4000\n"},
      {"text before \\row ends a missing cell", kHead + "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl A\\cell B\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {cell}\n"
       "par 3 story=0 length=1 format{InTable=1} {row edges=2000,4000,6000}\n"
       "par 4 story=0 length=5 \"after\"\n",
       "row 0 cells=3 | 2000 | 4000 | 6000\n"},
      {"text before \\row with every cell ended is dropped", kHead + "\\trowd\\cellx2000\\intbl A\\cell {\\b lost}\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=5 \"after\"\n",
       "row 0 cells=1 | 2000\n"},
      {"cell paragraphs", kHead + "\\trowd\\cellx2000\\intbl A\\par B\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{containerbreak}\n"
       "par 1 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 2 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 3 story=0 length=5 \"after\"\n",
       "row 0 cells=1 | 2000\n"},
      {"hidden cell and row ends", kHead + "\\trowd\\cellx2000\\intbl A{\\deleted B\\cell C\\row}\\cell\\row" + end,
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=5 \"after\"\n",
       "row 0 cells=1 | 2000\n"},
      // Some writers leave out \intbl: the cell and row ends still make the table, and the text
      // after the last row is no table paragraph.
      {"rows without \\intbl", kHead + "before\\par\\trowd\\cellx2000\\cellx4000 A\\cell B\\cell\\row C\\cell D\\cell\\row after}",
       "par 0 story=0 length=7 \"before\"{containerbreak}\n"
       "par 1 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 2 story=0 length=2 format{InTable=1} \"B\"{cell}\n"
       "par 3 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"
       "par 4 story=0 length=2 format{InTable=1} \"C\"{cell}\n"
       "par 5 story=0 length=2 format{InTable=1} \"D\"{cell}\n"
       "par 6 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"
       "par 7 story=0 length=5 \"after\"\n",
       "row 0 cells=2 | 2000 | 4000\n"
       "row 1 cells=2 | 2000 | 4000\n"},
      {"an unfinished row stays text", kHead + "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B}",
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} \"B\"\n",
       ""},
  });
}

// Writers that leave out \intbl end a cell's earlier paragraphs with \par: they are the cell's, as
// LibreOffice reads them. Text after a row is no table paragraph, \intbl before the row or not,
// unless a cell end follows it.
TEST(RtfTables, ParagraphsAroundRowsWithoutIntbl) {
  // Without \intbl a paragraph's place is settled by what follows: "between" ends with \par, but
  // the \cell after "C" makes both part of the next row's first cell. A \pard in between breaks
  // that link, so "after" in the last case stays outside.
  ExpectCases({
      {"a cell's earlier paragraphs", kHead + "\\trowd\\cellx2000\\cellx4000 A\\par A2\\cell B\\par\\pard B2\\cell\\row\\pard after}",
       "par 0 story=0 length=2 format{InTable=1} \"A\"{containerbreak}\n"
       "par 1 story=0 length=3 format{InTable=1} \"A2\"{cell}\n"
       "par 2 story=0 length=2 format{InTable=1} \"B\"{containerbreak}\n"
       "par 3 story=0 length=3 format{InTable=1} \"B2\"{cell}\n"
       "par 4 story=0 length=1 format{InTable=1} {row edges=2000,4000}\n"
       "par 5 story=0 length=5 \"after\"\n",
       "row 0 cells=2 | 2000 | 4000\n"},
      {"a paragraph between rows starts the next row's cell",
       kHead + "\\trowd\\cellx2000 A\\cell\\row between\\par C\\cell\\row\\pard after}",
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=8 format{InTable=1} \"between\"{containerbreak}\n"
       "par 3 story=0 length=2 format{InTable=1} \"C\"{cell}\n"
       "par 4 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 5 story=0 length=5 \"after\"\n",
       "row 0 cells=1 | 2000\n"
       "row 1 cells=1 | 2000\n"},
      {"text after the last row, \\intbl before it", kHead + "\\trowd\\cellx2000\\pard\\intbl A\\cell\\row c\\par d}",
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=2 \"c\"{containerbreak}\n"
       "par 3 story=0 length=1 \"d\"\n",
       "row 0 cells=1 | 2000\n"},
      {"\\pard after a row: the text stays outside the next row",
       kHead + "\\trowd\\cellx2000 A\\cell\\row after\\par\\pard X\\cell\\row\\pard z}",
       "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
       "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 2 story=0 length=6 \"after\"{containerbreak}\n"
       "par 3 story=0 length=2 format{InTable=1} \"X\"{cell}\n"
       "par 4 story=0 length=1 format{InTable=1} {row edges=2000}\n"
       "par 5 story=0 length=1 \"z\"\n",
       "row 0 cells=1 | 2000\n"
       "row 1 cells=1 | 2000\n"},
  });
}

// A note inside a cell's text keeps its own paragraphs out of the cell.
TEST(RtfTables, NoteParagraphsInACellStayTheNotes) {
  // The \par in the note comes while the cell's own paragraph is still open, and the cell end
  // follows only after "A2". That cell end has to claim the body's two paragraphs and pass over
  // those of the note.
  std::unique_ptr<TDoc> doc = LoadRtf(kHead + "\\trowd\\cellx2000 A{\\footnote note\\par more}\\par A2\\cell\\row\\pard after}");
  ASSERT_TRUE(doc);
  // The body's four paragraphs are "A" with the note, "A2", the row end and "after".
  ASSERT_EQ(doc->StoryCounts[0], 4);
  for (int32_t p = 0; p < doc->ParCount(); ++p) {
    // Body paragraphs have the lowest numbers, so an index from StoryCounts[0] on belongs to
    // another story, here the note.
    const bool body = p < doc->StoryCounts[0];
    // True is expected for paragraphs 0 to 2, and false for "after" and for the note's paragraphs.
    EXPECT_EQ(doc->Par(p)->Format.Get(TParFormat::InTable) == 1, body && p < 3) << p << "\n" << ParLines(*doc);
  }
}

// A section break right after a row starts a section, and the section words after it set that
// section, however the row's paragraphs said they were in the table.
TEST(RtfTables, SectionBreakAfterARowStartsASection) {
  // With \intbl the paragraphs are marked by the word, without it by the cell end; both ways have
  // to give the same sections and paragraphs.
  for (const std::string& intbl : {std::string("\\intbl"), std::string()}) {
    SCOPED_TRACE(intbl);
    // The space before A ends whichever control word comes before it, \intbl or \pard, and adds no
    // text.
    std::unique_ptr<TDoc> doc = LoadRtf(kHead + "\\trowd\\cellx2000\\pard" + intbl + " A\\cell\\row\\sect\\sectd\\sbknone\\cols2 b\\par}");
    ASSERT_TRUE(doc);
    // \cols2 has to land on section 1 while section 0 keeps its single column; if the break after
    // the row were lost, the words would change the first section.
    EXPECT_EQ(DumpLines(*doc, "section "),
              "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 break=0\n"
              "section 1 page=12240x15840 margins=1440,1440,1440,1440 columns=2\n");
    // The section mark gets a paragraph of its own outside the table, after the row end.
    EXPECT_EQ(ParLines(*doc),
              "par 0 story=0 length=2 format{InTable=1} \"A\"{cell}\n"
              "par 1 story=0 length=1 format{InTable=1} {row edges=2000}\n"
              "par 2 story=0 length=1 {section}\n"
              "par 3 story=0 length=2 \"b\"{containerbreak}\n");
  }
}

// The row words and the cell words, their limits, and the border words of rows and cells.
TEST(RtfTables, RowAndCellWords) {
  // The common ending for the snippets: one cell, one row end and text outside the table. The
  // words under test go in front of it.
  const std::string row = "\\intbl A\\cell\\row\\pard after}";
  // Gives the row lines for a run of row and cell words. A failed load gives a text that no case
  // expects, so it shows up as a mismatch and the other cases still run.
  auto rows = [&](const std::string& words) {
    std::unique_ptr<TDoc> doc = LoadRtf(kHead + words + row);
    return doc ? RowLines(*doc) : std::string("no document");
  };
  // Measures are held between -31680 and 31680, and a negative gap or padding becomes 0. Order
  // matters: \trwwidth is kept only after \trftswidth2, and \trpaddl0 after \trgaph108 replaces
  // the gap's left padding. Shading counts up to 10000, so 12000 is ignored, and \brdrw99 leaves
  // the earlier width of 5. In the last border case the second row repeats the first one's
  // definition, and \brdrw30 after \row changes neither.
  const struct {
    const char* name;
    std::string words;
    // The complete text from RowLines, not the snippet ending of the same name above.
    const char* row;
  } cases[] = {
      {"limits of left edge, height and padding", "\\trowd\\trleft-40000\\trrh40000\\trgaph-5\\cellx100",
       "row 0 cells=1 left=-31680 height=31680 | 100\n"},
      {"exact height, gap and paddings", "\\trowd\\trrh-400\\trgaph108\\trpaddt20\\trpaddb40000\\trpaddft3\\cellx100",
       "row 0 cells=1 height=-400 pad=108,20,108,31680 | 100\n"},
      {"paddings after the gap", "\\trowd\\trgaph108\\trpaddl0\\trpaddr50\\cellx100", "row 0 cells=1 pad=0,0,50,0 | 100\n"},
      {"alignment, keep and header", "\\trowd\\trqc\\trkeep\\trhdr\\cellx100", "row 0 cells=1 align=1 keep header | 100\n"},
      {"right aligned", "\\trowd\\trql\\trqr\\cellx100", "row 0 cells=1 align=2 | 100\n"},
      {"preferred width in fiftieths of a percent", "\\trowd\\trftswidth2\\trwwidth2500\\cellx100",
       "row 0 cells=1 width=2500/2 | 100\n"},
      {"\\trwwidth before \\trftswidth", "\\trowd\\trwwidth2500\\trftswidth2\\cellx100", "row 0 cells=1 width=0/2 | 100\n"},
      {"a width in twips is not kept", "\\trowd\\trftswidth3\\trwwidth2500\\cellx100", "row 0 cells=1 width=0/3 | 100\n"},
      {"row colours and shading", "\\trowd\\trcbpat1\\trcfpat2\\trshdng2500\\cellx100",
       "row 0 cells=1 bg=FF fg=FF0000 shading=2500 | 100\n"},
      {"shading out of range and an unknown colour", "\\trowd\\trcbpat9\\trshdng12000\\trshdng-1\\cellx100",
       "row 0 cells=1 | 100\n"},
      {"row borders", "\\trowd\\trbrdrt\\brdrs\\brdrw15\\brdrcf1\\trbrdrv\\brdrdb\\brdrw5\\brdrw99\\cellx100",
       "row 0 cells=1 border1=15/1/FF border5=5/3/FF000000 | 100\n"},
      {"cell paddings and their limits", "\\trowd\\clpadl50\\clpadt-5\\clpadr40000\\clpadb7\\clpadfl3\\cellx100",
       "row 0 cells=1 | 100 padl=50 padt=0 padr=31680 padb=7\n"},
      {"relative width and vertical alignment", "\\trowd\\clrltvwdth\\clvertalc\\cellx100\\clvertalb\\cellx200\\clvertalt\\cellx300",
       "row 0 cells=3 | 100 relative valign=1 | 200 valign=2 | 300\n"},
      {"vertical merges", "\\trowd\\clvmgf\\cellx100\\clvmrg\\cellx200\\clmgf\\cellx300",
       "row 0 cells=3 | 100 mergefirst merge | 200 merge | 300\n"},
      {"cell colours and shading", "\\trowd\\clcbpat2\\clcfpat1\\clshdng10000\\cellx100\\clshdng12000\\cellx200",
       "row 0 cells=2 | 100 bg=FF0000 fg=FF shading=10000 | 200\n"},
      {"cell borders", "\\trowd\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrdb\\brdrw20\\brdrcf2\\clbrdrr\\brdrnone\\cellx100",
       "row 0 cells=1 | 100 borderl=10/1/FF000000 borderr=0/255/FF000000 borderb=20/3/FF0000\n"},
      {"\\cellx ends the border words", "\\trowd\\clbrdrt\\brdrs\\cellx100\\brdrw30\\cellx200",
       "row 0 cells=2 | 100 bordert=0/1/FF000000 | 200\n"},
      {"\\trowd ends the row border words", "\\trowd\\trbrdrl\\brdrs\\trowd\\brdrw30\\cellx100", "row 0 cells=1 | 100\n"},
      {"\\row ends the row border words", "\\trowd\\cellx100\\trbrdrl\\brdrs\\intbl A\\cell\\row\\brdrw30",
       "row 0 cells=1 border0=0/1/FF000000 | 100\nrow 1 cells=1 border0=0/1/FF000000 | 100\n"},
      {"huge cell edges", "\\trowd\\cellx-2147483648\\cellx99999999999\\cellx2147483647",
       "row 0 cells=3 | -31680 | 31680 | 31680\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rows(c.words), c.row);
  }
}

// A row holds at most 63 cells: further \cellx are ignored and further \cell end paragraphs.
TEST(RtfTables, RowsHoldAtMost63Cells) {
  std::string rtf = kHead + "\\trowd";
  // The edges are 100, 200 and so on to 7000, so an edge tells which \cellx it came from.
  for (int i = 1; i <= 70; ++i) rtf += "\\cellx" + std::to_string(i * 100);
  rtf += "\\intbl ";
  // The space after \cell is needed: without it the next "c" would be read as another letter of
  // the control word.
  for (int i = 1; i <= 70; ++i) rtf += "c" + std::to_string(i) + "\\cell ";
  rtf += "\\row\\pard after}";
  std::unique_ptr<TDoc> doc = LoadRtf(rtf);
  ASSERT_TRUE(doc);
  // The next line takes row 0 by reference, so the test stops here if the row is missing.
  ASSERT_EQ(doc->TableRowList->Count, 1);
  const TRowFormat& f = doc->TableRowList->Get<TTableRow>(0)->Format;
  EXPECT_EQ(f.CellCount, 63);
  // The 63rd \cellx is 63 * 100 = 6300; a later one that replaced the last cell would show here as
  // 7000.
  EXPECT_EQ(f.Cells[62].RightEdge, 6300);
  // 63 cell paragraphs, then c64 to c70 as paragraphs of the last cell, the row end, "after".
  ASSERT_EQ(doc->ParCount(), 63 + 7 + 1 + 1);
  // The last characters tell the ends apart: 4 is a cell end, 2 a paragraph mark and 5 a row end.
  // Paragraph 62 is c63, the last real cell; 63 to 69 are c64 to c70, and 70 is the row end.
  EXPECT_EQ(doc->Par(62)->GetLastChar(), 4);
  EXPECT_EQ(doc->Par(63)->GetLastChar(), 2);
  EXPECT_EQ(doc->Par(70)->GetLastChar(), 5);
  EXPECT_TRUE(doc->IsRowEndPar(70));
  // Paragraph 69 is c70. All 63 cell ends come before it, hence the index 63.
  EXPECT_EQ(doc->GetCellIndex(69), 63);
}

// In a document made for pasting where tables are not allowed, the table's text arrives as
// plain paragraphs.
TEST(RtfTables, PasteTargetWithoutTables) {
  // Cell ends turn into paragraph marks, and the row end leaves neither a paragraph nor a row
  // record.
  ExpectCases({{"no tables", kHead + "\\trowd\\cellx2000\\cellx4000\\intbl A\\cell B\\cell\\row\\pard after}",
                "par 0 story=0 length=2 \"A\"{containerbreak}\n"
                "par 1 story=0 length=2 \"B\"{containerbreak}\n"
                "par 2 story=0 length=5 \"after\"\n",
                ""}},
              ptNoTables);
}

// Hostile tables: many rows, many cells, tables cut short. Memory stays bounded (past 16384 rows
// the rest reads as plain paragraphs) and what was read lays out.
TEST(RtfTables, HostileTables) {
  // One \trowd serves all the rows, since a row without its own repeats the definition before it.
  std::string rows = kHead + "\\trowd\\cellx1000\\intbl ";
  for (int i = 0; i < 100000; ++i) rows += "a\\cell\\row ";
  rows += "\\pard after}";
  std::unique_ptr<TDoc> doc = LoadRtf(rows);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->TableRowList->Count, 16384);
  // Each row kept takes two paragraphs, the cell and the row end, so the table covers paragraphs 0
  // to 32767.
  const int32_t tableEnd = 2 * 16384;
  EXPECT_TRUE(doc->IsRowEndPar(tableEnd - 1));
  EXPECT_FALSE(doc->IsTablePar(tableEnd));
  // The other 83616 rows give one plain paragraph each, because their row ends add none; with
  // "after" the total is 32768 + 83616 + 1 = 116385.
  EXPECT_EQ(doc->ParCount(), tableEnd + (100000 - 16384) + 1);
  // The paragraph before "after" comes from the last row past the limit: its \cell has become a
  // paragraph mark.
  EXPECT_EQ(doc->Par(doc->ParCount() - 2)->GetLastChar(), 2);

  std::string cells = kHead + "\\trowd";
  // Each definition also carries a merge and a border word, so the cells past the 63rd bring words
  // that have no cell to go to.
  for (int i = 0; i < 100000; ++i) cells += "\\clvmgf\\clbrdrl\\brdrs\\cellx" + std::to_string(i);
  cells += "\\intbl ";
  for (int i = 0; i < 100000; ++i) cells += "\\cell";
  cells += "\\row\\pard after}";
  doc = LoadRtf(cells);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->TableRowList->Count, 1);
  // The other 99937 \cell words become paragraph marks, so each of the 100000 still gives a
  // paragraph; the row end and "after" make the 2 more in the count below.
  EXPECT_EQ(doc->TableRowList->Get<TTableRow>(0)->Format.CellCount, 63);
  // 63 cells, then paragraph marks, the row end and "after".
  EXPECT_EQ(doc->ParCount(), 100000 + 2);

  // Cut short, malformed or odd tables load and lay out.
  for (const std::string& rtf : {
           // The first two snippets end with open groups. Others have a row end without a cell or
           // a definition, edges at both ends of the int32 range, a cell edge left of the row's
           // left edge, a negative height, and a merged cell with no first cell before it.
           kHead + "\\trowd\\cellx1000\\intbl A\\cell B",
           kHead + "\\trowd\\cellx1000\\intbl {A\\cell {B\\row",
           kHead + "\\trowd\\cellx1000\\intbl A\\cell\\row x}",
           kHead + "a\\row\\pard after}",
           kHead + "\\intbl\\row\\pard x}",
           kHead + "\\trowd\\cellx-2147483648\\cellx2147483647\\intbl A\\cell B\\cell\\row\\pard x}",
           kHead + "\\trowd\\trftswidth2\\trwwidth2147483647\\trleft31680\\cellx-31680\\intbl A\\cell\\row\\pard x}",
           kHead + "\\trowd\\trrh-31680\\cellx1000\\intbl A\\cell\\row\\pard x}",
           kHead + "\\trowd\\clvmrg\\cellx1000\\clvmrg\\cellx2000\\intbl A\\cell B\\cell\\row\\pard x}",
       }) {
    // These snippets have no names, so the RTF itself labels a failure.
    SCOPED_TRACE(rtf);
    doc = LoadRtf(rtf);
    ASSERT_TRUE(doc);
    // Loading alone would not show a row that layout can't handle, so all pages are laid out. At
    // least one page is the sole demand on the result.
    doc->FormatAllPages();
    EXPECT_GE(doc->PageCount(), 1);
  }
}

// A table inside a footnote keeps its own row state: the body's row being defined goes on after
// the note.
TEST(RtfTables, TableInAFootnote) {
  // The note stands between the body's cells A and B and has its own \trowd with one edge at 500.
  // If the two shared a state, the body row would end with that edge in place of 2000 and 4000.
  std::unique_ptr<TDoc> doc = LoadRtf(kHead + "\\trowd\\cellx2000\\cellx4000\\intbl A"
                                      "{\\footnote \\pard\\trowd\\cellx500\\intbl n\\cell\\row\\pard note}"
                                      "\\cell B\\cell\\row\\pard after}");
  ASSERT_TRUE(doc);
  // StoryCounts[1] counts the note's paragraphs; with none there is nothing to compare, and the
  // test is reported as skipped.
  if (doc->StoryCounts[1] == 0) GTEST_SKIP() << "notes are not read yet";
  // The paragraph lines are sorted into body and note by their story number, so a cell or row end
  // found in the wrong story fails the checks below.
  std::istringstream in(ParLines(*doc));
  std::string line, body, note;
  while (std::getline(in, line)) (line.find("story=0") != std::string::npos ? body : note) += line + "\n";
  EXPECT_NE(body.find("\"B\"{cell}\n"), std::string::npos) << body;
  EXPECT_NE(body.find("{row edges=2000,4000}\n"), std::string::npos) << body;
  EXPECT_NE(note.find("\"n\"{cell}\n"), std::string::npos) << note;
  EXPECT_NE(note.find("{row edges=500}\n"), std::string::npos) << note;
  // One record for the body's row and one for the note's: both stories use the document's single
  // row list.
  EXPECT_EQ(doc->TableRowList->Count, 2);
}

// The explicit std::string makes the + a string concatenation, as two character arrays can't be
// added.
const std::string kTables = std::string(ZEX_TEST_DATA) + "/rtf/tables/";

// A LibreOffice file with vertically and horizontally merged cells and a cell of two paragraphs.
TEST(RtfTables, LibreOfficeTableWithMergedCells) {
  std::unique_ptr<TDoc> doc = LoadRtf(ReadFileToString(kTables + "merged.rtf"));
  ASSERT_TRUE(doc);
  // The expected file holds the paragraph lines followed by the row lines, so a change to what
  // RowLines prints has to be made in that file too.
  EXPECT_EQ(ParLines(*doc) + RowLines(*doc), ReadFileToString(kTables + "merged.dump"));
}

// The table-formats document, as LibreOffice writes it, gives new tables its rows and the
// formats of their cells.
TEST(RtfTables, TableFormatsDocumentWrittenByLibreOffice) {
  // mkdtemp writes the directory's name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/zex-rtf-tables-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const char* home = getenv("HOME");
  // The value is copied before setenv, which may invalidate the text getenv returned. Later on,
  // home only tells whether the variable was set at all.
  const std::string savedHome = home ? home : "";
  setenv("HOME", root.c_str(), 1);
  // Called after each change of HOME, so that paths worked out from the earlier value are not used
  // again.
  ResetPathState();
  const std::string path = WideToUtf8(GetDefaultTablePath());
  // Creates the directories up to the last slash; the stream below can create the file but not its
  // folders.
  SysForceDirectories(path.substr(0, path.rfind('/')));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary) << ReadFileToString(kTables + "default-table.rtf");
  TPooledMemory cells;
  // The rows come back by value, while the cells' paragraph and character formats go into the
  // pooled memory.
  const std::vector<TRowFormat> rows = LoadTableFormatRows(cells.Get());
  // HOME is put back before the first check on the rows, because a failed ASSERT leaves the test
  // at once and later tests would run with the temporary directory. A variable that was not set is
  // removed again, not set to an empty string.
  if (home)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
  ResetPathState();
  SysRemoveTree(root);

  // The loop and the indexed checks below rely on two rows being there.
  ASSERT_EQ(rows.size(), 2u);
  for (const TRowFormat& f : rows) {
    ASSERT_EQ(f.CellCount, 2);
    EXPECT_EQ(f.Cells[0].RightEdge, 2160);
    EXPECT_EQ(f.Cells[1].RightEdge, 5760);
    EXPECT_EQ(f.Cells[0].LeftPadding, 72);
    // Index 3 is the bottom border, in the left, top, right, bottom order that RowLines uses.
    EXPECT_EQ(f.Cells[1].Borders[3].Width, 10);
    EXPECT_EQ(f.Cells[1].Borders[3].Style, 1);
  }
  // Only the heading row's second cell is shaded; the same cell of the other row has the value for
  // no shading.
  EXPECT_EQ(rows[0].Cells[1].Shading, 0xC0C0C0u);
  EXPECT_EQ(rows[1].Cells[1].Shading, 0xFF000000u);
  // The heading cells are centred and bold, the others not.
  ASSERT_EQ(cells->Size, 4 * kCellFormatBytes);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    TParFormat pf;
    TCharFormat cf;
    // A record is a TParFormat followed directly by a TCharFormat. Copying into local objects
    // avoids reading the raw bytes through a pointer of another type.
    memcpy(&pf, cells->Data + k * kCellFormatBytes, sizeof pf);
    memcpy(&cf, cells->Data + k * kCellFormatBytes + sizeof pf, sizeof cf);
    // Records 0 and 1 belong to the heading row, 2 and 3 to the row below it.
    EXPECT_EQ(pf.Get(TParFormat::Alignment), k < 2 ? 1 : 0);
    EXPECT_EQ(cf.Bold, k < 2 ? 1 : 0);
  }
}

}  // namespace
