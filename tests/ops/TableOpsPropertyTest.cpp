// Random table operations on random tables: after every step the tables keep their structure,
// the repair pass has nothing left to do, and the queries agree with counting; undoing
// everything gives the first document byte for byte, redoing everything the last.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ops/TableOpsSupport.h"

namespace {

// "before", a table of 1 to 4 rows of 1 to 4 cells (now and then a grid with vertically
// merged cells, or a cell of two paragraphs), "after".
std::string RandomTable(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int32_t par = 0;
  std::string dump = TextLine(par, "before");
  int rows = pick(1, 4);
  bool grid = pick(0, 1) == 0;
  int gridCells = pick(1, 4);
  // In a grid a column may be merged over a run of rows.
  int mergedColumn = grid && rows > 1 ? pick(0, gridCells - 1) : -1;
  int mergeFrom = mergedColumn >= 0 ? pick(0, rows - 2) : 0, mergeTo = mergedColumn >= 0 ? pick(mergeFrom + 1, rows - 1) : -1;
  for (int r = 0; r < rows; ++r) {
    int cells = grid ? gridCells : pick(1, 4);
    std::string merges;
    for (int c = 0; c < cells; ++c) {
      int mark = c == mergedColumn && r >= mergeFrom && r <= mergeTo ? (r == mergeFrom ? 1 : 2) : 0;
      merges += (c ? "," : "") + std::to_string(mark);
      std::string text = mark == 2 ? "" : "r" + std::to_string(r) + "c" + std::to_string(c);
      if (mark != 2 && pick(0, 5) == 0)
        dump += "par " + std::to_string(par++) + " format{InTable=1} \"" + text + "x\"{containerbreak}\n";
      dump += "par " + std::to_string(par++) + " \"" + text + "\"{cell}\n";
    }
    dump += "par " + std::to_string(par++) + " {row merge=" + merges + "}\n";
  }
  dump += TextLine(par, "after");
  return dump;
}

std::vector<int32_t> CellParagraphs(TDoc& doc) {
  std::vector<int32_t> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p)
    if (doc.IsTablePar(p) && !doc.IsRowEndPar(p)) out.push_back(p);
  return out;
}

// Gives cells that are not placed yet (new tables) the edges layout would spread them to, as a
// row-format change: merged cells are told apart by their edges.
void PlaceEdges(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) {
    if (!doc.IsRowEndPar(p)) continue;
    TTableRow* row = doc.GetTableRow(p);
    bool unplaced = false;
    for (int32_t c = 0; c < row->Format.CellCount; ++c) unplaced |= row->Format.Cells[c].RightEdge == kNotPlaced;
    if (!unplaced) continue;
    TFormatRowsArgs args;
    args.TablePar = p;
    args.Rows.push_back(row);
    TRowFormat f = row->Format;
    for (int32_t c = 0; c < f.CellCount; ++c) f.Cells[c].RightEdge = f.LeftEdge + 1440 * (c + 1);
    args.Formats.push_back(f);
    doc.DoOperation1(okFormatRows, Arg(&args));
  }
}

// One random table operation; its name for the trace.
std::string RandomStep(TDoc& doc, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<int32_t> cells = CellParagraphs(doc);
  if (cells.empty()) {
    int32_t p = doc.ParCount() - 1;
    PlaceCaret(doc, p, 0);
    doc.DoOperation4(okInsertTable, pick(1, 3), pick(1, 4), 0, 0);
    PlaceEdges(doc);
    return "insert table";
  }
  int32_t at = cells[static_cast<size_t>(pick(0, static_cast<int>(cells.size()) - 1))];
  PlaceCaret(doc, at, 0);
  // A selection from a cell to the next cell of its row (or the cell itself).
  auto selectTwoCells = [&] {
    int32_t last = doc.GetCellLastPar(at);
    if (!doc.IsRowEndPar(last + 1)) last = doc.GetCellLastPar(last + 1);
    Select(doc, doc.GetCellFirstPar(at), 0, last, doc.ParLength(last));
  };
  switch (pick(0, 13)) {
    case 0:
      doc.DoOperation0(okInsertRowsAbove);
      return "rows above";
    case 1:
      doc.DoOperation0(okInsertRowsBelow);
      return "rows below";
    case 2:
      if (pick(0, 1)) selectTwoCells();
      doc.DoOperation0(pick(0, 1) ? okInsertColumnsLeft : okInsertColumnsRight);
      return "columns";
    case 3: {
      int mode = pick(0, 1);
      doc.DoOperation1(okInsertCells, mode);
      return mode ? "cells down" : "cells right";
    }
    case 4: {
      if (pick(0, 1)) selectTwoCells();
      int mode = pick(0, 2);
      doc.DoOperation1(okDeleteCells, mode);
      return "delete mode " + std::to_string(mode);
    }
    case 5:
      if (pick(0, 9) == 0) {
        doc.DoOperation1(okDeleteCells, 3);
        return "delete table";
      }
      doc.DoOperation1(okDeleteCells, 2);
      return "delete row";
    case 6: {
      // A block: two cells side by side, or a cell and the cell below it.
      if (pick(0, 1)) {
        selectTwoCells();
      } else {
        int32_t below = doc.GetRowEndPar(at) + 1;
        if (!doc.IsTablePar(below)) return "no merge";
        TTextRange cell;
        doc.GetCellRangeByIndex(below, doc.GetCellIndex(at), cell);
        if (!doc.IsTablePar(cell.End.Pos.Par) || doc.IsRowEndPar(cell.End.Pos.Par)) return "no merge";
        Select(doc, doc.GetCellFirstPar(at), 0, cell.End.Pos.Par, cell.End.Pos.Offset);
      }
      doc.DoOperation0(okMergeCells);
      return "merge";
    }
    case 7: {
      GeneralOptions.TblData[1] = static_cast<uint8_t>(pick(1, 3));
      GeneralOptions.TblData[2] = static_cast<uint8_t>(pick(1, 3));
      doc.DoOperation0(okSplitCells);
      return "split " + std::to_string(GeneralOptions.TblData[1]) + "x" + std::to_string(GeneralOptions.TblData[2]);
    }
    case 8:
      doc.DoOperation0(okSplitTable);
      return "split table";
    case 9: {
      int32_t last = doc.GetTableLastPar(at) - 1;
      PlaceCaret(doc, last, 0);
      doc.DoOperation0(okGoToNextCell);
      return "tab";
    }
    case 10: {
      TFormatRowsArgs args;
      args.TablePar = at;
      args.Rows.push_back(doc.GetTableRow(at));
      TRowFormat f = args.Rows[0]->Format;
      f.Height = pick(-2, 2) * 200;
      f.HeaderRow = static_cast<uint8_t>(pick(0, 1));
      args.Formats.push_back(f);
      doc.DoOperation1(okFormatRows, Arg(&args));
      return "row format";
    }
    case 11: {
      GeneralOptions.TableToText_CellSep = 9;
      int32_t first = doc.GetTableFirstPar(at);
      int32_t columns = 1;
      for (int32_t p = first; p <= doc.GetTableLastPar(at); ++p)
        if (doc.IsRowEndPar(p)) columns = std::max(columns, doc.GetCellIndex(p));
      doc.DoOperation0(okConvertTableToText);
      if (doc.HasSelection()) doc.DoOperation3(okConvertTextToTable, columns, 0, 9);
      PlaceEdges(doc);
      return "to text and back";
    }
    case 12:
      doc.DoOperation0(okDistributeColumnsEvenly);
      return "even columns";
    default: {
      // Typing over the whole of two cells empties them.
      selectTwoCells();
      doc.DoOperation4(okReplaceText, Arg(doc.Selection), 0, 0, 0);
      return "delete cell texts";
    }
  }
}

}  // namespace

TEST(TableOpsProperty, RandomOperationsKeepTablesWhole) {
  TSettingsScope settings;
  uint8_t savedTbl[3] = {GeneralOptions.TblData[0], GeneralOptions.TblData[1], GeneralOptions.TblData[2]};
  int32_t savedSep = GeneralOptions.TableToText_CellSep;
  TMessageCapture messages;
  std::mt19937 rng(19);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string dump = RandomTable(rng);
    auto doc = BuildDoc(dump, true);
    // Row formats given by the table dialog are followed by the repair pass.
    doc->NormalizeAfterRowFormat = 1;
    // The random table starts repaired (its all-continuation rows gone), outside the history.
    TOperation* repair = doc->BeginOperation(0);
    doc->NormalizeTable(1);
    doc->PopOperation();
    delete repair;
    ASSERT_EQ(CheckTables(*doc), "") << dump;
    const std::string start = TableState(*doc);
    std::string trail;
    for (int step = 0; step < 12; ++step) {
      std::string shape;
      for (int32_t p = 0; p < doc->ParCount(); ++p)
        if (doc->IsTablePar(p) && (p == 0 || !doc->IsTablePar(p - 1))) shape += Grid(*doc, p) + " @ " + Edges(*doc, p) + "\n";
      trail += RandomStep(*doc, rng) + "; ";
      for (int32_t p = 0; p < doc->ParCount(); ++p)
        if (doc->IsTablePar(p) && (p == 0 || !doc->IsTablePar(p - 1))) shape += "-> " + Grid(*doc, p) + " @ " + Edges(*doc, p) + "\n";
      SCOPED_TRACE(shape);
      SCOPED_TRACE(trail);
      ASSERT_EQ(CheckTables(*doc), "") << dump;
      ASSERT_EQ(RenormalizeChanges(*doc), 0) << dump;
      for (int32_t p = 0; p < doc->ParCount(); ++p)
        if (doc->IsRowEndPar(p)) {
          ASSERT_LE(doc->GetTableRow(p)->Format.CellCount, kMaxRowCells);
        }
    }
    const std::string end = TableState(*doc);
    doc->UndoAll();
    ASSERT_EQ(TableState(*doc), start) << dump << trail;
    doc->RedoAll();
    ASSERT_EQ(TableState(*doc), end) << dump << trail;
  }
  for (int i = 0; i < 3; ++i) GeneralOptions.TblData[i] = savedTbl[i];
  GeneralOptions.TableToText_CellSep = savedSep;
}
