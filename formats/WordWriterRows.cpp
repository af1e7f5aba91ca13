// The Word binary writer's table rows: the row-end paragraph of each row carries the row's
// table properties as paragraph sprms.
#include <algorithm>

#include "document/Document.h"
#include "document/Par.h"
#include "document/Tables.h"
#include "files/DocSave.h"
#include "formats/WordWriter.h"
#include "foundation/ColorReduce.h"

namespace {

constexpr auto Add8 = WordAdd8;
constexpr auto Add16 = WordAdd16;
constexpr auto Add32 = WordAdd32;
constexpr uint32_t kAutoShading = 0xFF000000u;

// Ten bytes: an automatic foreground, the given background and a zero pattern. The length bytes
// written before calls to it count on that size.
void AddShading(std::string& s, uint32_t colour) {
  Add32(s, 0xFF000000u);
  Add32(s, colour);
  Add16(s, 0);
}

// Sides as the file orders them (top, left, bottom, right) in the model's order (left, top,
// right, bottom).
constexpr int kFileSides[4] = {1, 0, 3, 2};

}  // namespace

// The indent is the smallest sum of left edge and left margin over the table's rows, so the rows
// of one table share a value. Rows at -108 and 0 with margins of 108 give 0 and 108, hence 0. The
// result is cached under the table's first paragraph, and a call for another table replaces it.
int32_t TWordDocWriter::TableIndent(int32_t par) {
  const int32_t first = Doc.GetTableFirstPar(par);
  if (first == IndentTableFirst) return IndentValue;
  const int32_t last = Doc.GetTableLastPar(par);
  int32_t indent = INT32_MAX;
  for (int32_t p = first, rowFirst = first; p <= last && p < Doc.ParCount(); ++p) {
    if (!Doc.IsRowEndPar(p)) continue;
    const TTableRow* row = Doc.GetTableRow(p);
    // rowFirst still names the first paragraph of the row that ends at p; it moves on before the
    // skip below, so that a skipped row does not lengthen the next one.
    const bool outside = Story == 0 && (p < MainRange.Start.Pos.Par || rowFirst > MainLastPar);
    rowFirst = p + 1;
    if (!row || outside) continue;
    const TRowFormat& f = row->Format;
    const int32_t margin = f.CellCount > 0 && f.Cells[0].LeftPadding != kNotPlaced ? f.Cells[0].LeftPadding : f.LeftPadding;
    indent = std::min(indent, f.LeftEdge + margin);
  }
  // No row of the table counted, so the row asked about gives the indent from its own edge and
  // default margin, or zero when it has no row data.
  if (indent == INT32_MAX) {
    const TTableRow* row = Doc.GetTableRow(par);
    indent = row ? row->Format.LeftEdge + row->Format.LeftPadding : 0;
  }
  IndentTableFirst = first;
  IndentValue = indent;
  return indent;
}

void TWordDocWriter::AppendRowSprms(int32_t par, std::string& out) {
  const TTableRow* row = Doc.GetTableRow(par);
  if (!row) return;
  const TRowFormat& f = row->Format;
  const int32_t count = std::clamp(f.CellCount, 0, kMaxRowCells);

  // The cells written: outside the note and header stories, the cells wholly before or after the
  // save range are left out.
  int32_t firstCell = 0, lastCell = count - 1;
  bool whole = true;
  if (Story == 0) {
    const int32_t rowFirst = Doc.GetRowFirstPar(par);
    for (int32_t p = rowFirst; p < par; ++p) {
      if (!Doc.EndsCell(p)) continue;
      const int32_t cell = Doc.GetCellIndex(p);
      if (cell < 0 || cell >= count) continue;
      // A cell ending before the range moves firstCell past it, and a cell starting after the
      // range pulls lastCell before it. With four cells and a range from cell 1 to cell 2, cell 0
      // gives firstCell 1, cell 3 gives lastCell 2, and two cells are written.
      if (p < MainRange.Start.Pos.Par) firstCell = std::max(firstCell, cell + 1);
      if (Doc.GetCellFirstPar(p) > MainLastPar) lastCell = std::min(lastCell, cell - 1);
    }
    // The preferred width is a share meant for the complete table, so a table cut by the range
    // goes without it. A row outside the range counts as whole.
    const bool rowOutside = par < MainRange.Start.Pos.Par || par > MainLastPar;
    whole = rowOutside || (Doc.GetTableFirstPar(par) >= MainRange.Start.Pos.Par && Doc.GetTableLastPar(par) <= MainLastPar);
  }
  const int32_t n = std::max(0, lastCell - firstCell + 1);
  // Leaving out leading cells moves the rest left, so the first written cell starts at LeftEdge.
  // With LeftEdge -108 and an omitted cell ending at 2000, shift is 2108; a next cell ending at
  // 5000 is written as 2892 and keeps its width of 3000.
  const int32_t shift = firstCell > 0 ? f.Cells[firstCell - 1].RightEdge - f.LeftEdge : 0;
  const TTableCell* cells = f.Cells + firstCell;

  Add16(out, 0x2417);  // sprmPFTtp
  Add8(out, 1);
  Add16(out, 0x9602);  // sprmTDxaGapHalf
  Add16(out, static_cast<uint32_t>(f.LeftPadding));

  Add16(out, 0xD608);  // sprmTDefTable
  // The data is one count byte, n + 1 edges of two bytes and n descriptors of twenty, or 22n + 3;
  // the format wants the length one higher. Two cells give 48.
  Add16(out, static_cast<uint32_t>(22 * n + 4));
  Add8(out, static_cast<uint32_t>(n));
  Add16(out, static_cast<uint32_t>(f.LeftEdge));
  for (int32_t i = 0; i < n; ++i) Add16(out, static_cast<uint32_t>(cells[i].RightEdge - shift));
  for (int32_t i = 0; i < n; ++i) {
    const TTableCell& c = cells[i];
    uint32_t flags = 0;
    if (c.RelativeWidth) flags |= 1u << 14;
    flags |= (c.VertAlign & 3u) << 7;
    if (c.MergeFirst) flags |= 1u << 6;
    if (c.MergeContinue) flags |= 1u << 5;
    Add16(out, flags);
    Add16(out, 0);
    for (int side : kFileSides) Add32(out, BorderToBrc80(c.Borders[side]));
  }

  Add16(out, 0x9407);  // sprmTDyaRowHeight
  Add16(out, static_cast<uint32_t>(f.Height));
  if (whole && f.PreferredWidth > 0) {
    Add16(out, 0xF614);  // sprmTTableWidth, in fiftieths of a percent
    Add8(out, 2);
    Add16(out, static_cast<uint32_t>(f.PreferredWidth));
  }
  if (f.KeepTogether) {
    Add16(out, 0x3403);
    Add8(out, 1);
  }
  if (f.HeaderRow) {
    Add16(out, 0x3404);
    Add8(out, 1);
  }
  Add16(out, 0x5400);  // sprmTJc90
  Add16(out, static_cast<uint32_t>(f.Alignment));
  Add16(out, 0x548A);  // sprmTJc
  Add16(out, static_cast<uint32_t>(f.Alignment));

  int32_t shaded = 0;  // the last shaded cell, 1-based
  for (int32_t i = 0; i < n; ++i)
    if (cells[i].Shading != kAutoShading) shaded = i + 1;
  // The list stops at the last shaded cell, and unshaded cells before it hold a place with index
  // 0. If just the second of three cells is shaded, two entries are written, four bytes.
  if (shaded > 0) {
    Add16(out, 0xD609);  // sprmTDefTableShd80
    Add8(out, static_cast<uint32_t>(2 * shaded));
    for (int32_t i = 0; i < shaded; ++i) {
      // The colour index fills bits 5 to 9, the background; index 7 becomes 0xE0.
      const int index = cells[i].Shading == kAutoShading ? 0 : NearestStdColorIndex(static_cast<TColor>(cells[i].Shading), 0xFFFFFF);
      Add16(out, static_cast<uint32_t>(index & 0x1F) << 5);
    }
  }
  if (f.Shading != kAutoShading) {
    Add16(out, 0xD660);  // sprmTShdTable
    Add8(out, 10);
    AddShading(out, f.Shading);
  }
  static const uint8_t kSideBits[4] = {1, 2, 4, 8};  // top, left, bottom, right
  for (int32_t i = 0; i < n; ++i) {
    const TTableCell& c = cells[i];
    const int32_t margins[4] = {c.TopPadding, c.LeftPadding, c.BottomPadding, c.RightPadding};
    for (int s = 0; s < 4; ++s) {
      // A margin the cell does not set itself is left to the row defaults written below.
      if (margins[s] == kNotPlaced) continue;
      Add16(out, 0xD632);  // sprmTCellPadding
      Add8(out, 6);
      // The pair is a half-open range of cells counted from the first written cell, not from the
      // model's first.
      Add8(out, static_cast<uint32_t>(i));
      Add8(out, static_cast<uint32_t>(i + 1));
      Add8(out, kSideBits[s]);
      Add8(out, 3);
      Add16(out, static_cast<uint32_t>(margins[s]));
    }
  }
  const int32_t defaults[4] = {f.TopPadding, f.LeftPadding, f.BottomPadding, f.RightPadding};
  for (int s = 0; s < 4; ++s) {
    if (defaults[s] == 0) continue;
    Add16(out, 0xD634);  // sprmTCellPaddingDefault
    Add8(out, 6);
    Add8(out, 0);
    Add8(out, 1);
    Add8(out, kSideBits[s]);
    Add8(out, 3);
    Add16(out, static_cast<uint32_t>(defaults[s]));
  }
  Add16(out, 0xF661);  // sprmTWidthIndent
  Add8(out, 3);
  Add16(out, static_cast<uint32_t>(TableIndent(par)));

  // The type and colour lists cover the n written cells in full, so one border with style 26 or
  // 27, or one visible border in a non-standard colour, is enough to bring the list for the row.
  bool ownTypes = false, ownColours = false;
  for (int32_t i = 0; i < n; ++i)
    for (const TBorderSide& b : cells[i].Borders) {
      if (b.Style == 26 || b.Style == 27) ownTypes = true;
      if (b.Style != 255 && IsNonStandardColor(static_cast<TColor>(b.Color))) ownColours = true;
    }
  if (ownTypes) {
    Add16(out, 0xD662);  // sprmTCellBrcType
    Add8(out, static_cast<uint32_t>(4 * n));
    for (int32_t i = 0; i < n; ++i)
      for (int side : kFileSides) Add8(out, static_cast<uint32_t>(cells[i].Borders[side].Style));
  }
  if (ownColours) {
    static const uint16_t kColourSprms[4] = {0xD61A, 0xD61B, 0xD61C, 0xD61D};  // top, left, bottom, right
    for (int s = 0; s < 4; ++s) {
      Add16(out, kColourSprms[s]);
      Add8(out, static_cast<uint32_t>(4 * n));
      for (int32_t i = 0; i < n; ++i) Add32(out, static_cast<uint32_t>(cells[i].Borders[kFileSides[s]].Color));
    }
  }
  // Both sprms carry the same full colours, which the palette indexes above can only approximate.
  if (shaded > 0)
    for (uint16_t code : {uint16_t(0xD612), uint16_t(0xD670)}) {  // sprmTDefTableShd, sprmTDefTableShdRaw
      Add16(out, code);
      Add8(out, static_cast<uint32_t>(10 * shaded));
      for (int32_t i = 0; i < shaded; ++i) AddShading(out, cells[i].Shading);
    }
  Add8(out, 6);
}
