// The .docx writer's tables: the rows a range touches as one w:tbl with its grid, the rows'
// differences from the first and the cells, whose paragraphs the body writer writes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/Document.h"
#include "document/Tables.h"
#include "document/TextPos.h"
#include "files/DocSave.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"

namespace {

// Stands for "no colour of its own"; row and cell shading are tested against it before a fill is
// written.
constexpr uint32_t kAutoShading = 0xFF000000u;

// The index of an edge among the column edges.
int32_t EdgeIndex(const std::vector<int32_t>& edges, int32_t value) {
  // The binary search needs ascending edges and gives the first one not below the value. With
  // edges 0, 2000 and 5000, 2000 gives 1, 2001 gives 2, and 6000 gives 3, one past the end.
  return static_cast<int32_t>(std::lower_bound(edges.begin(), edges.end(), value) - edges.begin());
}

}  // namespace

void TDocxWriter::WriteDxaWidth(int32_t value, TXML& element) {
  element.AddWAttr("type", "dxa");
  element.AddWAttrInt("w", value);
}

// Without compare, as for the table's own properties, margins and alignment are written in full.
// With the first row as compare, only those that differ are written, so a later row's exceptions
// stay small.
void TDocxWriter::WriteRowFormat(const TTableRow* compare, const TTableRow& row, TXML& element) {
  const TRowFormat& f = row.Format;
  const TRowFormat* c = compare ? &compare->Format : nullptr;
  TXML& margins = element.AddWChild("tblCellMar");
  const struct {
    const char* Name;
    int32_t TRowFormat::*Field;
  } kMargins[4] = {{"left", &TRowFormat::LeftPadding},
                   {"right", &TRowFormat::RightPadding},
                   {"top", &TRowFormat::TopPadding},
                   {"bottom", &TRowFormat::BottomPadding}};
  for (const auto& m : kMargins)
    if (!c || c->*m.Field != f.*m.Field) WriteDxaWidth(f.*m.Field, margins.AddWChild(m.Name));
  static const char* const kJc[3] = {"left", "center", "right"};
  // An alignment outside 0 to 2 falls back to "left" instead of indexing past the table.
  if (!c || c->Alignment != f.Alignment) element.AddWChild("jc").AddWVal(kJc[f.Alignment >= 0 && f.Alignment < 3 ? f.Alignment : 0]);
  if (f.PreferredWidth != 0) {
    TXML& w = element.AddWChild("tblW");
    w.AddWAttr("type", "pct");
    w.AddWAttrInt("w", f.PreferredWidth);
  }
  // A row's own colour is written even if the first row has the same. An auto row after a coloured
  // first row needs an explicit "auto", or the table's fill would show through.
  if (f.Shading != kAutoShading)
    element.AddWChild("shd").AddWAttr("fill", DocxColorValue(static_cast<int32_t>(f.Shading)));
  else if (c && c->Shading != kAutoShading)
    element.AddWChild("shd").AddWAttr("fill", "auto");
}

// range is both input and output: its start moves past what was written, so the caller can go on
// from there.
void TDocxWriter::WriteTable(TTextRange& range, TXML& parent) {
  const int32_t last = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
  struct TRowPart {
    TTableRow* Row;
    TTextRange Range;  // the part of the row inside the saved range
  };
  std::vector<TRowPart> parts;
  std::vector<TTableRow*> rows;
  // Gathers the rows before anything is written, because the indent and the grid depend on all of
  // them.
  for (int32_t p = range.Start.Pos.Par; p <= last && Doc.IsTablePar(p);) {
    TTextRange rowRange;
    Doc.GetRowRange(p, rowRange);
    TTableRow* row = Doc.GetTableRow(rowRange.End.Pos.Par);
    TTextRange part;
    // A row ending before p would keep the loop from advancing, so it ends the table, as does a
    // row outside the range.
    if (!row || rowRange.End.Pos.Par < p || !IntersectTextRanges(&part, range, rowRange)) break;
    parts.push_back({row, part});
    rows.push_back(row);
    p = rowRange.End.Pos.Par + 1;
  }
  if (parts.empty()) {
    // A table paragraph without a row record: written as a plain paragraph.
    const int32_t p = range.Start.Pos.Par;
    Story.TableDepth++;
    TTextRange one = range;
    // Covers just the first paragraph, cut at the range's end if that lies in it; the start then
    // moves to the next paragraph.
    one.End.Pos = p == range.End.Pos.Par ? range.End.Pos : TTextPos{p, Doc.ParLength(p)};
    WriteRange(one, parent);
    Story.TableDepth--;
    range.Start.Pos = {p + 1, 0};
    return;
  }

  Story.TableDepth++;
  TXML& tbl = parent.AddWChild("tbl");
  int32_t indent = parts[0].Row->Format.LeftEdge;
  for (const TRowPart& r : parts) indent = std::min(indent, r.Row->Format.LeftEdge);
  TXML& tblPr = tbl.AddWChild("tblPr");
  WriteRowFormat(nullptr, *parts[0].Row, tblPr);
  WriteDxaWidth(indent, tblPr.AddWChild("tblInd"));
  tblPr.AddWChild("tblLayout").AddWAttr("type", "fixed");

  const std::vector<int32_t> edges = Doc.GetTableColumnEdges(range.Start.Pos.Par, &rows, false);
  TXML& grid = tbl.AddWChild("tblGrid");
  // Edges 0, 2000 and 5000 give two grid columns, 2000 and 3000 wide.
  for (size_t i = 0; i + 1 < edges.size(); i++) grid.AddWChild("gridCol").AddWAttrInt("w", edges[i + 1] - edges[i]);

  for (size_t i = 0; i < parts.size(); i++) {
    const TTableRow& row = *parts[i].Row;
    const TRowFormat& f = row.Format;
    // Bounds the indexes into Cells below, whatever count the row holds.
    const int32_t count = std::clamp(f.CellCount, 0, kMaxRowCells);
    TXML& tr = tbl.AddWChild("tr");
    if (i > 0) WriteRowFormat(parts[0].Row, row, tr.AddWChild("tblPrEx"));
    TXML& trPr = tr.AddWChild("trPr");
    const int32_t before = EdgeIndex(edges, f.LeftEdge);
    if (before > 0) trPr.AddWChild("gridBefore").AddWAttrInt("val", before);
    const int32_t lastEdge = count > 0 ? f.Cells[count - 1].RightEdge : f.LeftEdge;
    // Grid columns right of the last cell: with three edges and a row ending at the second, 3 - 1
    // - 1 = 1.
    const int32_t after = static_cast<int32_t>(edges.size()) - 1 - EdgeIndex(edges, lastEdge);
    if (after > 0) trPr.AddWChild("gridAfter").AddWAttrInt("val", after);
    if (f.LeftEdge != indent) WriteDxaWidth(f.LeftEdge, trPr.AddWChild("wBefore"));
    TXML& height = trPr.AddWChild("trHeight");
    height.AddWAttrInt("val", std::abs(f.Height));
    // The sign of Height carries the rule: -400 becomes 400 "exact", 400 becomes "atLeast" and 0
    // "auto".
    height.AddWAttr("hRule", f.Height == 0 ? "auto" : f.Height < 0 ? "exact" : "atLeast");
    if (f.KeepTogether) trPr.AddWChild("cantSplit");
    if (f.HeaderRow) trPr.AddWChild("tblHeader");

    const TTextRange& stored = parts[i].Range;
    bool anyCell = false;
    for (int32_t p = stored.Start.Pos.Par; p <= stored.End.Pos.Par && !Doc.IsRowEndPar(p);) {
      const int32_t index = Doc.GetCellIndex(p);
      if (index < 0 || index >= count) break;
      const TTableCell& cell = f.Cells[index];
      TXML& tc = tr.AddWChild("tc");
      anyCell = true;
      TXML& tcPr = tc.AddWChild("tcPr");
      const int32_t left = index == 0 ? f.LeftEdge : f.Cells[index - 1].RightEdge;
      // With edges 0, 2000 and 5000, a cell from 0 to 5000 spans 2 - 0 = 2 grid columns.
      const int32_t span = EdgeIndex(edges, cell.RightEdge) - EdgeIndex(edges, left);
      if (span > 1) tcPr.AddWChild("gridSpan").AddWAttrInt("val", span);
      TXML& mar = tcPr.AddWChild("tcMar");
      const std::pair<const char*, int32_t> margins[4] = {
          {"left", cell.LeftPadding}, {"right", cell.RightPadding}, {"top", cell.TopPadding}, {"bottom", cell.BottomPadding}};
      // A side left at kNotPlaced is omitted, so the table's or row's cell margin applies to it.
      for (const auto& [name, value] : margins)
        if (value != kNotPlaced) WriteDxaWidth(value, mar.AddWChild(name));
      if (cell.RelativeWidth) AddMarker(tcPr, "zex:tcRelativeWidth", WideStringView());
      if (cell.MergeFirst)
        tcPr.AddWChild("vMerge").AddWVal("restart");
      else if (cell.MergeContinue)
        tcPr.AddWChild("vMerge").AddWVal("continue");
      tcPr.AddWChild("vAlign").AddWVal(cell.VertAlign == 1 ? "center" : cell.VertAlign == 2 ? "bottom" : "top");
      TXML& borders = tcPr.AddWChild("tcBorders");
      // Borders is stored as left, top, right, bottom, which is why the indexes run 0, 2, 1, 3
      // here.
      WriteBorder(cell.Borders[0], borders.AddWChild("left"));
      WriteBorder(cell.Borders[2], borders.AddWChild("right"));
      WriteBorder(cell.Borders[1], borders.AddWChild("top"));
      WriteBorder(cell.Borders[3], borders.AddWChild("bottom"));
      if (cell.Shading != kAutoShading)
        tcPr.AddWChild("shd").AddWAttr("fill", DocxColorValue(static_cast<int32_t>(cell.Shading)));

      TTextRange cellRange, content;
      Doc.GetCellRange(p, cellRange);
      if (!IntersectTextRanges(&content, cellRange, stored)) content = cellRange;
      WriteRange(content, tc);
      // A cell holds at least one paragraph.
      if (tc.Child(tc.Count - 1)->Name != "w:p") tc.AddWChild("p");
      // Content ending before p would make the loop repeat the same cell.
      if (content.End.Pos.Par < p) break;
      p = content.End.Pos.Par + 1;
    }
    // A row holds at least one cell.
    if (!anyCell) tr.AddWChild("tc").AddWChild("p");
  }
  Story.TableDepth--;

  range.Start.Pos = parts.back().Range.End.Pos;
  // If the last part ends at its paragraph's end, the caller resumes at the start of the next one;
  // otherwise it resumes inside the paragraph.
  if (range.Start.Pos.Offset >= Doc.ParLength(range.Start.Pos.Par)) range.Start.Pos = {range.Start.Pos.Par + 1, 0};
}
