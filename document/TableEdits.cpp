// Table operations on rows, columns and cells: inserting and deleting them, merging and
// splitting cells and tables, even rows and columns, and sizing. All changes go through the
// insert and delete core and the recorded sub-operations, so undo and redo need nothing of
// their own.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "document/Managers.h"
#include "document/InsertDelete.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/TableParts.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

using namespace TableParts;

// ---------------------------------------------------------------------------------------------
// Rows

void TDoc::ApplyTableEdit() {
  // The input comes from the TableEdit fields, which InsertRows and InsertCells fill before each
  // call. The result is handed back only through the post-action caret, which InsertRows reads
  // afterwards.
  if (!IsTablePar(TableEditPar)) return;
  std::vector<TRowSpan> spans = RowSpans(*this, TableEditPar);
  if (TableEditMode != 1) {
    // A column at an edge: every row with an edge there gets a cell; a row lying right of the
    // edge moves right.
    const int32_t edge = TableEditEdge;
    // The new column is as wide as the narrowest cell touching the edge. With adjoining cells 1000
    // and 1440 wide, it becomes 1000 wide. A row's cell starting at the edge is tried before the
    // one ending there.
    int32_t width = INT32_MAX;
    for (const TRowSpan& s : spans) {
      const TRowFormat& f = s.Row->Format;
      int32_t k = CellAtLeftEdge(f, edge);
      if (k < 0) k = CellAtRightEdge(f, edge);
      if (k >= 0) width = std::min(width, f.Cells[k].RightEdge - CellLeft(f, k));
    }
    // The width keeps its start value when no row has a cell edge at this position, so there is
    // nowhere to insert.
    if (width == INT32_MAX || width <= 0) return;
    // The limit is checked for the whole table before the first change, so a full row cannot leave
    // the column half inserted.
    for (const TRowSpan& s : spans)
      if (CellCount(s.Row->Format) >= kMaxRowCells &&
          (CellAtLeftEdge(s.Row->Format, edge) >= 0 || CellAtRightEdge(s.Row->Format, edge) >= 0)) {
        ShowColumnLimit();
        return;
      }
    std::vector<TTableRow*> rows;
    std::vector<TRowFormat> formats;
    int32_t caretRow = -1, caretCell = -1;
    // Rows are handled from the bottom up, because each insertion adds paragraphs and would
    // otherwise make the First positions of the rows still to come stale.
    for (size_t i = spans.size(); i-- > 0;) {
      const TRowSpan& s = spans[i];
      TRowFormat f = s.Row->Format;
      std::vector<int32_t> cells = CellStarts(*this, s.First);
      int32_t k = CellAtLeftEdge(f, edge), at;
      bool after = false;
      // A cell that starts at the edge is pushed right and the new cell takes its index. Where a
      // cell only ends there, the new one goes behind it, and the flag tells InsertEmptyCells to
      // insert after instead of before.
      if (k >= 0) {
        at = k;
      } else if ((k = CellAtRightEdge(f, edge)) >= 0) {
        at = k + 1;
        after = true;
      } else {
        // This row has no edge at the insertion point. If it begins at or right of it, the whole
        // row shifts by the new width to keep its place relative to the others; otherwise it is
        // left unchanged.
        if (edge <= f.LeftEdge) {
          f.LeftEdge += width;
          for (int32_t c = 0; c < CellCount(f); ++c) f.Cells[c].RightEdge += width;
          rows.push_back(s.Row);
          formats.push_back(f);
        }
        continue;
      }
      TTableCell copy = f.Cells[k];
      // The new cell takes its neighbour's look but must not inherit its merge flags, or it would
      // count as part of a vertical group.
      copy.MergeFirst = copy.MergeContinue = 0;
      // With right edges 1000, 2000, 3000, an insertion edge of 1000 and a width of 500, the new
      // cell gets index 1 and right edge 1500, and the cells behind it end at 2500 and 3500. The
      // count is raised before the last loop so that the final shifted cell moves too.
      for (int32_t c = CellCount(f); c > at; --c) f.Cells[c] = f.Cells[c - 1];
      copy.RightEdge = CellLeft(f, at) + width;
      f.Cells[at] = copy;
      ++f.CellCount;
      for (int32_t c = at + 1; c < CellCount(f); ++c) f.Cells[c].RightEdge += width;
      // The format can list more cells than the row has in its text. Paragraphs are added only
      // where the neighbouring cell really exists there.
      if (k < static_cast<int32_t>(cells.size())) InsertEmptyCells(*this, cells[static_cast<size_t>(k)], 1, after);
      rows.push_back(s.Row);
      formats.push_back(f);
      // The loop runs upwards, so the last values kept belong to the topmost row that gained a
      // cell.
      caretRow = static_cast<int32_t>(i);
      caretCell = at;
    }
    ApplyChanged(*this, spans.front().First, rows, formats);
    if (caretRow >= 0) {
      TTextRange cell;
      // The row is looked up again by index, because the insertions moved paragraphs while the
      // number of rows stayed the same.
      GetCellRangeByIndex(RowSpans(*this, TableEditPar)[static_cast<size_t>(caretRow)].First, caretCell, cell);
      SetPostCaret(*this, cell.Start.Pos.Par, 0);
    }
    return;
  }
  // Mode 1: a row like the reference row.
  const TRowSpan* ref = nullptr;
  // This stays null when TableEditBefore is null or is not a row of this table, and the new row
  // then goes behind the last one.
  const TRowSpan* before = nullptr;
  for (const TRowSpan& s : spans) {
    if (s.Row == TableEditRow) ref = &s;
    if (TableEditBefore && s.Row == TableEditBefore) before = &s;
  }
  if (!ref) return;
  auto row = std::make_unique<TTableRow>();
  row->Format = ref->Row->Format;
  // A row appended at the end drops the copied merge flags, so that it does not extend a group
  // from above. A row placed before another one keeps the reference row's flags.
  if (!before)
    for (int32_t c = 0; c < CellCount(row->Format); ++c) row->Format.Cells[c].MergeFirst = row->Format.Cells[c].MergeContinue = 0;
  std::vector<int32_t> cells = CellStarts(*this, ref->First);
  TPooledMemory buf;
  for (int32_t c = 0; c < CellCount(row->Format); ++c) {
    // A cell without a counterpart in the reference row's text borrows the formatting of that
    // row's last cell, and a row with no cells at all supplies its first paragraph.
    int32_t src = cells.empty() ? ref->First : cells[static_cast<size_t>(std::min<int32_t>(c, static_cast<int32_t>(cells.size()) - 1))];
    AppendCellText(*buf, CharFormatAtCell(*this, src), Par(src)->Format);
  }
  AppendRowEnd(*buf, *row);
  int32_t at = before ? before->First : spans.back().End + 1;
  InsertBlock(*this, *buf, TTextPos{at, 0});
  // Once TableRowList holds the row, the local pointer must let go, or it would delete a row the
  // document still uses. If the insertion did not register the row, the pointer frees it here.
  if (TableRowList->IndexOf(row.get()) >= 0) (void)row.release();
  SetPostCaret(*this, at, 0);
}

void TDoc::InsertRows(bool above) {
  std::vector<TRowSpan> rows = SelectedRowSpans(*this);
  if (rows.empty()) return;
  const int32_t tablePar = rows.front().First;
  // Groups of consecutive rows.
  std::vector<std::pair<size_t, size_t>> groups;
  // Each run of adjacent selected rows gets as many new rows as it contains. If rows 1, 2 and 5
  // are selected, the groups are {1, 2} and {5}, giving two new rows beside the first group and
  // one beside the second.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!groups.empty() && rows[groups.back().second].End + 1 == rows[i].First)
      groups.back().second = i;
    else
      groups.emplace_back(i, i);
  }
  int32_t caretPar = -1;
  // The last group goes first, so the paragraph positions stored for the groups above remain
  // correct.
  for (size_t g = groups.size(); g-- > 0;) {
    const TRowSpan& firstRow = rows[groups[g].first];
    const TRowSpan& lastRow = rows[groups[g].second];
    int32_t count = static_cast<int32_t>(groups[g].second - groups[g].first + 1);
    TableEditMode = 1;
    TableEditPar = firstRow.First;
    TableEditRow = above ? firstRow.Row : lastRow.Row;
    // Inserting below is expressed as inserting before the row that follows the group. With no
    // table paragraph there, null makes ApplyTableEdit append at the end.
    TableEditBefore = above ? firstRow.Row : (IsTablePar(lastRow.End + 1) ? GetTableRow(lastRow.End + 1) : nullptr);
    // The repeats need no adjustment: the reference rows are identified by pointer, and
    // TableEditPar still lies inside the table after each insertion.
    for (int32_t i = 0; i < count; ++i) ApplyTableEdit();
    caretPar = GetPostActions().Caret.Pos.Par;
  }
  // The row pointers are cleared so that they do not outlive this edit, since a later change could
  // remove the rows they point to.
  TableEditRow = TableEditBefore = nullptr;
  NormalizeTable(tablePar);
  if (caretPar >= 0) SetPostCaret(*this, caretPar, 0);
}

// ---------------------------------------------------------------------------------------------
// Columns and cells

bool TDoc::InsertColumnsAt(bool left, const TCompoundFragment* given, bool testOnly) {
  // Explicit ranges take precedence over the selection, and with neither of them the caret decides
  // the place.
  const TCompoundFragment* ranges = given ? given : (HasSelection() ? Selection : nullptr);
  int32_t anchor = ranges ? ranges->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
  if (!IsTablePar(anchor)) return false;
  std::vector<TRowSpan> spans = RowSpans(*this, anchor);
  if (spans.empty()) return false;
  int32_t count = 1, edge = 0, refIndex = -1;
  bool atRowEnds = false;
  if (ranges && RangesCoverTableCells(*ranges)) {
    TPooledFragment cells(SplitRangesByRows(*ranges));
    SplitRangesByCells(*cells);
    if (IsFragmentEmpty(cells.Get())) {
      atRowEnds = true;
    } else {
      // The number of new columns is the number of cells selected in the first selected row;
      // counting stops at the first range of another row. A selection three rows high and two
      // cells wide therefore inserts two columns.
      int32_t row = GetRowFirstPar(cells->Ranges(0)->Start.Pos.Par);
      count = 0;
      int32_t lastCell = -1;
      for (int32_t i = 0; i < cells->Count(); ++i) {
        const TTextRange& r = *cells->Ranges(i);
        if (GetRowFirstPar(r.Start.Pos.Par) != row) break;
        ++count;
        lastCell = r.Start.Pos.Par;
      }
      int32_t l, r;
      int32_t firstCell = cells->Ranges(0)->Start.Pos.Par;
      // The edge is taken from the side of the selection facing the insertion: the left bound of
      // its first cell, or the right bound of the last cell counted in that first row.
      if (left) {
        GetCellBounds(firstCell, l, r);
        edge = l;
        refIndex = GetCellIndex(firstCell);
      } else {
        GetCellBounds(lastCell, l, r);
        edge = r;
        refIndex = GetCellIndex(lastCell);
      }
    }
  } else if (IsRowEndPar(anchor) || (ranges && SelectionIsOnlyRowMarks())) {
    atRowEnds = true;
  } else {
    int32_t l, r;
    GetCellBounds(anchor, l, r);
    edge = left ? l : r;
    refIndex = GetCellIndex(anchor);
  }
  // Which cell of each row adjoins the insertion point: -1 for a row that gets nothing.
  const bool unplaced = !atRowEnds && edge == kNotPlaced;
  std::vector<int32_t> adjoining;
  int32_t width = INT32_MAX;
  for (const TRowSpan& s : spans) {
    const TRowFormat& f = s.Row->Format;
    int32_t k;
    if (atRowEnds)
      k = CellCount(f) - 1;
    else if (unplaced)
      k = refIndex < CellCount(f) ? refIndex : -1;
    else
      k = left ? CellAtLeftEdge(f, edge) : CellAtRightEdge(f, edge);
    adjoining.push_back(k);
    if (k >= 0 && !unplaced) width = std::min(width, f.Cells[k].RightEdge - CellLeft(f, k));
  }
  if (width == INT32_MAX) {
    const TRowFormat& f = spans.front().Row->Format;
    int32_t last = CellCount(f) - 1;
    width = last >= 0 ? f.Cells[last].RightEdge - CellLeft(f, last) : 1440;
  }
  // Limits are checked for the affected rows before anything is inserted. A test call gets the
  // same answer but without the message box.
  for (size_t i = 0; i < spans.size(); ++i)
    if (adjoining[i] >= 0 && CellCount(spans[i].Row->Format) + count > kMaxRowCells) {
      if (!testOnly) ShowColumnLimit();
      return false;
    }
  // This is where a test call ends: the insertion is possible and the document is still untouched.
  if (testOnly) return true;
  std::vector<TTableRow*> rows;
  std::vector<TRowFormat> formats;
  for (size_t i = spans.size(); i-- > 0;) {
    int32_t k = adjoining[i];
    if (k < 0) continue;
    const TRowSpan& s = spans[i];
    TRowFormat f = s.Row->Format;
    bool after = atRowEnds || !left;
    int32_t at = after ? k + 1 : k;
    TTableCell tmpl = f.Cells[k];
    tmpl.MergeFirst = tmpl.MergeContinue = 0;
    int32_t n = CellCount(f);
    // Cells move from the end so that none is overwritten before it has been copied. Inserting 2
    // cells of width 1000 at index 1 into edges 1000, 2000 moves the old cell to index 3 with edge
    // 4000.
    for (int32_t c = n - 1; c >= at; --c) {
      f.Cells[c + count] = f.Cells[c];
      if (!unplaced && f.Cells[c + count].RightEdge != kNotPlaced) f.Cells[c + count].RightEdge += count * width;
    }
    for (int32_t j = 0; j < count; ++j) {
      f.Cells[at + j] = tmpl;
      // CellLeft depends on the cell set just before, so the new cells must be filled left to
      // right. In the example above they end at 2000 and 3000.
      f.Cells[at + j].RightEdge = unplaced ? kNotPlaced : CellLeft(f, at + j) + width;
    }
    f.CellCount = n + count;
    std::vector<int32_t> cells = CellStarts(*this, s.First);
    if (k < static_cast<int32_t>(cells.size())) InsertEmptyCells(*this, cells[static_cast<size_t>(k)], count, after);
    rows.push_back(s.Row);
    formats.push_back(f);
  }
  ApplyChanged(*this, spans.front().First, rows, formats);
  NormalizeTable(spans.front().First);
  SetPostCaret(*this, Caret.Pos.Par, Caret.Pos.Offset);
  return true;
}

// The arguments arrive as plain operation values: a2 carries a fragment pointer, where zero means
// the selection or caret, and a nonzero a3 asks for a test only. The result of InsertColumnsAt is
// dropped here.
void TDoc::InsertColumns(bool left, TOpArg a2, TOpArg a3) {
  InsertColumnsAt(left, reinterpret_cast<const TCompoundFragment*>(a2), a3 != 0);
}

bool TDoc::CheckColumnLimit() {
  // One full row is enough to refuse, and the loop stops there so the message appears once. Rows
  // without a record are skipped.
  for (const TRowSpan& s : RowSpans(*this, Caret.Pos.Par))
    if (s.Row && CellCount(s.Row->Format) >= kMaxRowCells) {
      ShowColumnLimit();
      return false;
    }
  return true;
}

// Zero pushes the rest of each selected row to the right; other values push the texts of the
// selected columns down.
void TDoc::InsertCells(uint8_t shiftDown) {
  std::vector<int32_t> starts = GetSelectedCellStarts();
  if (starts.empty()) return;
  const int32_t tablePar = starts.front();
  if (!shiftDown) {
    // Per row, as many cells as are selected in it, before the first selected one.
    std::vector<std::pair<int32_t, int32_t>> perRow;  // first selected cell, count
    // Cells are counted per row, because rows may have different numbers of selected cells. The
    // smallest paragraph is kept as the insertion point, so the order of the starts does not
    // matter.
    for (int32_t c : starts) {
      int32_t row = GetRowFirstPar(c);
      auto it = std::find_if(perRow.begin(), perRow.end(), [&](auto& p) { return GetRowFirstPar(p.first) == row; });
      if (it == perRow.end())
        perRow.emplace_back(c, 1);
      else {
        ++it->second;
        it->first = std::min(it->first, c);
      }
    }
    for (auto& [cell, n] : perRow)
      if (CellCount(GetTableRow(cell)->Format) + n > kMaxRowCells) {
        ShowColumnLimit();
        return;
      }
    std::sort(perRow.begin(), perRow.end());
    std::vector<TTableRow*> rows;
    std::vector<TRowFormat> formats;
    for (size_t i = perRow.size(); i-- > 0;) {
      auto [cell, n] = perRow[i];
      TTableRow* row = GetTableRow(cell);
      TRowFormat f = row->Format;
      int32_t k = GetCellIndex(cell);
      // Here the width comes from the row's own first selected cell, not from a minimum over the
      // table, so each row shifts by its own amount. Two cells of width 800 move the rest by 1600.
      int32_t w = f.Cells[k].RightEdge - CellLeft(f, k);
      bool unplaced = f.Cells[k].RightEdge == kNotPlaced;
      TTableCell tmpl = f.Cells[k];
      tmpl.MergeFirst = tmpl.MergeContinue = 0;
      int32_t count = CellCount(f);
      for (int32_t c = count - 1; c >= k; --c) {
        f.Cells[c + n] = f.Cells[c];
        if (!unplaced) f.Cells[c + n].RightEdge += n * w;
      }
      for (int32_t j = 0; j < n; ++j) {
        f.Cells[k + j] = tmpl;
        f.Cells[k + j].RightEdge = unplaced ? kNotPlaced : CellLeft(f, k + j) + w;
      }
      f.CellCount = count + n;
      InsertEmptyCells(*this, cell, n, false);
      rows.push_back(row);
      formats.push_back(f);
    }
    ApplyChanged(*this, tablePar, rows, formats);
    NormalizeTable(tablePar);
    SetPostCaret(*this, starts.front(), 0);
    return;
  }
  // Shift down: rows are added at the end, then each selected cell's column moves down a row.
  std::vector<TRowSpan> selRows = SelectedRowSpans(*this);
  // Targets are kept as row and cell indexes because paragraph numbers change with each text
  // moved. The rows added below go to the end, so these row indexes stay valid.
  std::vector<std::pair<int32_t, int32_t>> targets;  // (row index in the table, cell index)
  std::vector<TRowSpan> spans = RowSpans(*this, tablePar);
  for (int32_t c : starts) {
    int32_t rowFirst = GetRowFirstPar(c);
    for (size_t r = 0; r < spans.size(); ++r)
      if (spans[r].First == rowFirst) targets.emplace_back(static_cast<int32_t>(r), GetCellIndex(c));
  }
  TableEditMode = 1;
  TableEditPar = tablePar;
  TableEditRow = spans.back().Row;
  TableEditBefore = nullptr;
  // One row is appended per selected row, which gives the texts pushed down a place to go.
  for (size_t i = 0; i < selRows.size(); ++i) ApplyTableEdit();
  TableEditRow = nullptr;
  for (size_t t = targets.size(); t-- > 0;) {
    // The spans are read again for each target, since the previous pass moved texts and may have
    // added cells.
    spans = RowSpans(*this, tablePar);
    auto [r0, c0] = targets[t];
    const TRowFormat& top = spans[static_cast<size_t>(r0)].Row->Format;
    int32_t l = CellLeft(top, c0), rgt = top.Cells[c0].RightEdge;
    // The column's cell in every lower row (appended when missing).
    std::vector<int32_t> column{c0};
    bool skip = false;
    std::vector<TTableRow*> rows;
    std::vector<TRowFormat> formats;
    for (size_t r = static_cast<size_t>(r0) + 1; r < spans.size(); ++r) {
      const TRowFormat& f = spans[r].Row->Format;
      int32_t k = -1;
      // A lower row may have a different grid, so its first cell that ends at the same edge or
      // overlaps the column horizontally is used. For a column from 1000 to 2000, a cell from 1500
      // to 2500 qualifies.
      for (int32_t c = 0; c < CellCount(f) && k < 0; ++c) {
        int32_t cl = CellLeft(f, c), cr = f.Cells[c].RightEdge;
        if (TwipsNearlyEqual(cr, rgt) || (cl < rgt && cr > l)) k = c;
      }
      if (k < 0) {
        if (CellCount(f) >= kMaxRowCells) {
          skip = true;
          break;
        }
        // The change is made on a copy, so f still shows the old cell count, which is exactly the
        // index of the appended cell.
        TRowFormat nf = f;
        TTableCell cell = CellCount(f) > 0 ? f.Cells[CellCount(f) - 1] : TTableCell();
        cell.MergeFirst = cell.MergeContinue = 0;
        cell.RightEdge = rgt;
        (void)nf.AddCell(cell);
        rows.push_back(spans[r].Row);
        formats.push_back(nf);
        k = CellCount(f);
      }
      column.push_back(k);
    }
    // A full row makes the move impossible, so this target is left out. Nothing has been inserted
    // or recorded for it at this point, because both lists belong to this pass only.
    if (skip) continue;
    // Missing cells are appended last row first, so that the earlier rows keep their places.
    for (size_t i = rows.size(); i-- > 0;) {
      for (size_t r = 0; r < spans.size(); ++r)
        if (spans[r].Row == rows[i]) {
          std::vector<int32_t> cells = CellStarts(*this, spans[r].First);
          if (!cells.empty()) InsertEmptyCells(*this, cells.back(), 1, true);
        }
    }
    ApplyChanged(*this, tablePar, rows, formats);
    // Texts move down one row, the last first.
    for (size_t j = column.size() - 1; j >= 1; --j) {
      spans = RowSpans(*this, tablePar);
      TTextRange from, to;
      GetCellRangeByIndex(spans[static_cast<size_t>(r0) + j - 1].First, column[j - 1], from);
      GetCellRangeByIndex(spans[static_cast<size_t>(r0) + j].First, column[j], to);
      int32_t toFirst = to.Start.Pos.Par;
      MoveCellContent(*this, from.Start.Pos.Par, toFirst);
    }
  }
  NormalizeTable(tablePar);
  SetPostCaret(*this, starts.front(), 0);
}

// ---------------------------------------------------------------------------------------------
// Deleting cells, rows and tables

void TDoc::DeleteCells(uint8_t mode) {
  int32_t anchor = HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
  if (!IsTablePar(anchor)) return;
  TTextRange table;
  GetTableRange(anchor, table);
  const int32_t tableFirst = table.Start.Pos.Par;
  if (mode == 3) {
    RemoveParagraphs(*this, tableFirst, table.End.Pos.Par);
    SetPostCaret(*this, tableFirst, 0);
    return;
  }
  if (mode == 2) {
    std::vector<TRowSpan> rows;
    if (HasSelection()) {
      TPooledFragment split(SplitRangesByRows(*Selection));
      for (int32_t i = 0; i < split->Count() && !IsFragmentEmpty(split.Get()); ++i) {
        int32_t p = split->Ranges(i)->Start.Pos.Par;
        if (!IsTablePar(p)) continue;
        int32_t f = GetRowFirstPar(p);
        // Several ranges can fall into one row, so a row repeated directly is not added again; the
        // sort and unique below catch the other duplicates.
        if (rows.empty() || rows.back().First != f) rows.push_back({f, GetRowEndPar(f), GetTableRow(f)});
      }
    }
    if (rows.empty()) rows = SelectedRowSpans(*this);
    std::sort(rows.begin(), rows.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First < b.First; });
    rows.erase(std::unique(rows.begin(), rows.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First == b.First; }),
               rows.end());
    for (size_t i = rows.size(); i-- > 0;) RemoveParagraphs(*this, rows[i].First, rows[i].End);
    // Normalizing needs a table paragraph at this position, and there may be none left after the
    // rows are removed.
    if (IsTablePar(tableFirst)) NormalizeTable(tableFirst);
    SetPostCaret(*this, rows.front().First, 0);
    return;
  }
  // Modes 0 and 1: cell by cell.
  TPooledFragment cells(SelectedCellRanges(*this));
  if (IsFragmentEmpty(cells.Get())) return;
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < cells->Count(); ++i) {
    int32_t p = cells->Ranges(i)->Start.Pos.Par;
    if (!IsTablePar(p) || IsRowEndPar(p)) continue;
    int32_t c = GetCellFirstPar(p);
    if (std::find(starts.begin(), starts.end(), c) == starts.end()) starts.push_back(c);
    if (mode == 1) {
      // A merged group goes as a whole.
      std::vector<int32_t> below = GetMergedCellsBelow(c);
      int32_t row = GetRowEndPar(c) + 1;
      for (int32_t k : below) {
        TTextRange cell;
        GetCellRangeByIndex(row, k, cell);
        if (std::find(starts.begin(), starts.end(), cell.Start.Pos.Par) == starts.end())
          starts.push_back(cell.Start.Pos.Par);
        row = GetRowEndPar(row) + 1;
      }
    }
  }
  // Merged cells from lower rows were added out of order. The grouping below needs the cells of
  // one row next to each other, and the deletion needs ascending positions to walk backwards.
  std::sort(starts.begin(), starts.end());
  // Whole rows are deleted as rows.
  struct TItem {
    int32_t Par;
    bool WholeRow;
  };
  std::vector<TItem> items;
  for (size_t i = 0; i < starts.size();) {
    int32_t row = GetRowFirstPar(starts[i]);
    std::vector<int32_t> all = CellStarts(*this, row);
    size_t j = i;
    while (j < starts.size() && GetRowFirstPar(starts[j]) == row) ++j;
    // When each cell of a row is to go, the row is removed together with its end mark. Deleting
    // the cells one by one would leave a row without cells.
    if (j - i == all.size()) {
      items.push_back({row, true});
    } else {
      for (size_t k = i; k < j; ++k) items.push_back({starts[k], false});
    }
    i = j;
  }
  bool tableGone = false;
  for (size_t i = items.size(); i-- > 0;) {
    const TItem& it = items[i];
    if (it.WholeRow) {
      RemoveParagraphs(*this, it.Par, GetRowEndPar(it.Par));
      continue;
    }
    TTableRow* row = GetTableRow(it.Par);
    int32_t k = GetCellIndex(it.Par);
    if (mode == 1) {
      TRowFormat f = row->Format;
      if (k < CellCount(f)) {
        int32_t w = f.Cells[k].RightEdge - CellLeft(f, k);
        bool unplaced = f.Cells[k].RightEdge == kNotPlaced;
        // The cells to the right close the gap by the width of the deleted one. With edges 1000,
        // 2500, 3500, deleting the middle cell subtracts 1500, so the last cell takes index 1 and
        // ends at 2000.
        for (int32_t c = k; c + 1 < CellCount(f); ++c) {
          f.Cells[c] = f.Cells[c + 1];
          if (!unplaced && f.Cells[c].RightEdge != kNotPlaced) f.Cells[c].RightEdge -= w;
        }
        f.Cells[CellCount(f) - 1] = TTableCell();
        --f.CellCount;
        SetRowFormat(row, it.Par, f);
      }
      RemoveParagraphs(*this, it.Par, GetCellLastPar(it.Par));
    } else {
      // The column's texts below move up a cell; the last cell of the column is left empty.
      int32_t l, r;
      GetCellBounds(it.Par, l, r);
      int32_t dest = it.Par;
      int32_t last = GetCellLastPar(dest);
      // The deletion stops one character short, because the last character of the cell's last
      // paragraph is the cell end, which has to stay for the cell to exist.
      RemoveText(*this, TTextPos{dest, 0}, TTextPos{last, ParLength(last) - 1});
      for (int32_t rowFirst = GetRowEndPar(dest) + 1; IsTablePar(rowFirst) && InSameTable(rowFirst, dest);
           rowFirst = GetRowEndPar(rowFirst) + 1) {
        const TRowFormat& f = GetTableRow(rowFirst)->Format;
        int32_t c = -1;
        // Both edges must match for the cell to belong to the same column. The first row without
        // such a cell ends the upward move, so texts below a change of grid stay in place.
        for (int32_t j = 0; j < CellCount(f); ++j)
          if (TwipsNearlyEqual(CellLeft(f, j), l) && TwipsNearlyEqual(f.Cells[j].RightEdge, r)) c = j;
        if (c < 0) break;
        // A continuation cell is passed over as a source and a destination, so the text of the
        // next separate cell moves past it.
        if (f.Cells[c].IsContinuation()) continue;
        TTextRange src;
        GetCellRangeByIndex(rowFirst, c, src);
        int32_t from = src.Start.Pos.Par;
        MoveCellContent(*this, from, dest);
        // The cell just emptied is the next destination, so the texts climb one cell at a time and
        // the last source remains empty.
        dest = GetCellFirstPar(from);
      }
    }
  }
  tableGone = !IsTablePar(tableFirst);
  if (!tableGone) NormalizeTable(tableFirst);
  // The deletion may have shortened the document to fewer paragraphs than the first deleted
  // position, so the caret is limited to the last one.
  SetPostCaret(*this, std::min(starts.front(), ParCount() - 1), 0);
}

// ---------------------------------------------------------------------------------------------
// Merging and splitting

bool TDoc::GetMergeBlock(int32_t& left, int32_t& right, int32_t& firstRow, int32_t& lastRow, uint8_t& reason) {
  reason = 0;
  if (!HasSelection()) {
    reason = 45;
    return false;
  }
  if (SelectionIsOnlyRowMarks()) {
    reason = 8;
    return false;
  }
  if (!SelectionWithinOneTable()) {
    reason = 45;
    return false;
  }
  TTextRange table;
  GetTableRange(Selection->Ranges(0)->Start.Pos.Par, table);
  TPooledFragment block(GetSelectedCellBlock(table));
  if (IsFragmentEmpty(block.Get())) {
    reason = 45;
    return false;
  }
  for (int32_t i = 0; i < block->Count(); ++i) {
    const TTextRange& r = *block->Ranges(i);
    int32_t l, rr, l2, r2;
    GetCellBounds(r.Start.Pos.Par, l, rr);
    GetCellBounds(r.End.Pos.Par, l2, r2);
    // The first range fixes the left and right edges, and each later one has to agree within the
    // tolerance. A block spanning 1000 to 3000 in one row and 1000 to 2500 in the next is refused.
    if (i == 0) {
      left = l;
      right = r2;
      firstRow = GetRowFirstPar(r.Start.Pos.Par);
    } else if (!TwipsNearlyEqual(l, left) || !TwipsNearlyEqual(r2, right)) {
      reason = 46;
      return false;
    }
    lastRow = GetRowFirstPar(r.Start.Pos.Par);
  }
  // Continuation cells in the block's first row belong to groups that start above it: joining
  // them would cut those groups apart.
  const TTextRange& top = *block->Ranges(0);
  for (int32_t p = top.Start.Pos.Par; p <= top.End.Pos.Par; p = GetCellLastPar(p) + 1)
    if (IsMergedCellContinuation(p)) {
      reason = 46;
      return false;
    }
  return true;
}

void TDoc::MergeCells() {
  int32_t left, right, firstRow, lastRow;
  uint8_t reason;
  if (!GetMergeBlock(left, right, firstRow, lastRow, reason)) return;
  const int32_t tableFirst = GetTableFirstPar(firstRow);
  std::vector<TRowSpan> spans;
  for (const TRowSpan& s : RowSpans(*this, tableFirst))
    if (s.First >= firstRow && s.First <= lastRow) spans.push_back(s);
  const bool multi = spans.size() > 1;
  std::vector<TTableRow*> rows;
  std::vector<TRowFormat> formats;
  std::vector<int32_t> firstCells;
  std::vector<TRowMeasure> heights;
  if (multi) {
    std::vector<TTableRow*> list;
    for (const TRowSpan& s : spans) list.push_back(s.Row);
    // Heights are measured before any text is joined or moved, and in the order of spans, so that
    // the index i below fits both lists.
    heights = MeasureTableRows(list);
  }
  // Rows joined last first, so the paragraphs above keep their places.
  for (size_t i = spans.size(); i-- > 0;) {
    const TRowSpan& s = spans[i];
    TRowFormat f = s.Row->Format;
    int32_t fi = -1, li = -1;
    for (int32_t c = 0; c < CellCount(f); ++c) {
      if (TwipsDiffOver4(CellLeft(f, c), left) >= 0 && TwipsDiffOver4(f.Cells[c].RightEdge, right) <= 0) {
        if (fi < 0) fi = c;
        li = c;
      }
    }
    if (fi < 0) continue;
    // If the cells outside the block are continuations, a lower row has no text of its own left
    // once its block text moves to the first row. An automatic height of 0 is therefore replaced
    // by the measured one, provided the row was measured.
    if (f.Height == 0 && multi) {
      bool outsideContinue = true;
      for (int32_t c = 0; c < CellCount(f); ++c)
        if ((c < fi || c > li) && !f.Cells[c].IsContinuation()) outsideContinue = false;
      if (outsideContinue && heights[i].Pieces > 0) f.Height = heights[i].Height;
    }
    std::vector<int32_t> cells = CellStarts(*this, s.First);
    std::vector<bool> emptyCell;
    // Emptiness has to be recorded now: once the cell ends become paragraph marks, the joined
    // cells can no longer be tested separately.
    for (int32_t c = fi; c <= li; ++c) emptyCell.push_back(CellHoldsOnlyItsEnd(*this, cells[static_cast<size_t>(c)]));
    // The cell ends between the joined cells become paragraph marks; paragraphs that held only
    // a cell end go (one paragraph is left).
    for (int32_t c = li - 1; c >= fi; --c) SwitchEndCode(*this, GetCellLastPar(cells[static_cast<size_t>(c)]), 2);
    int32_t spanFirst = cells[static_cast<size_t>(fi)];
    for (int32_t c = li; c >= fi; --c) {
      if (!emptyCell[static_cast<size_t>(c - fi)]) continue;
      int32_t p = cells[static_cast<size_t>(c)];
      int32_t spanLast = GetCellLastPar(spanFirst);
      // One paragraph must remain to carry the cell end, even if the joined cells were all empty.
      if (spanLast == spanFirst) break;
      // An empty paragraph in the middle is removed outright. The last one holds the cell end, so
      // the mark before it is removed instead and the cell end joins the previous paragraph. Cells
      // a, empty, b, empty become the two paragraphs a and b.
      if (p < spanLast)
        RemoveParagraphs(*this, p, p);
      else
        RemoveText(*this, TTextPos{p - 1, ParLength(p - 1) - 1}, TTextPos{p, 0});
    }
    f.Cells[fi].RightEdge = f.Cells[li].RightEdge;
    if (i == 0) f.Cells[fi].Borders[2] = f.Cells[li].Borders[2];
    int32_t removed = li - fi;
    // The cells behind the block close up and the freed slots are reset. Joining cells 1 to 3 of
    // five moves cell 4 to index 2, clears slots 3 and 4, and leaves a count of 3.
    for (int32_t c = fi + 1; c + removed < CellCount(f); ++c) f.Cells[c] = f.Cells[c + removed];
    for (int32_t c = CellCount(f) - removed; c < CellCount(f); ++c) f.Cells[c] = TTableCell();
    f.CellCount -= removed;
    if (multi) {
      // The head of a vertical group carries both flags, while the cells below it carry only
      // MergeContinue.
      f.Cells[fi].MergeContinue = 1;
      f.Cells[fi].MergeFirst = i == 0 ? 1 : 0;
    }
    // Inserting at the front turns the bottom-up walk back into top-down order, so index 0 is the
    // first row again. The three lists stay parallel, and a row without cells in the block is
    // missing from all of them.
    rows.insert(rows.begin(), s.Row);
    formats.insert(formats.begin(), f);
    firstCells.insert(firstCells.begin(), fi);
  }
  if (rows.empty()) return;
  if (multi) {
    // The lower border of the last merged cell is the one under the joined cell, so it is given to
    // the merged cell in each row.
    TBorderSide bottom = formats.back().Cells[firstCells.back()].Borders[3];
    for (size_t i = 0; i < formats.size(); ++i) formats[i].Cells[firstCells[i]].Borders[3] = bottom;
  }
  ApplyChanged(*this, tableFirst, rows, formats);
  // The texts of the lower merged cells go to the end of the first row's merged cell.
  auto mergedCellOf = [&](size_t i) {
    std::vector<TRowSpan> now = RowSpans(*this, tableFirst);
    for (const TRowSpan& s : now)
      if (s.Row == rows[i]) {
        TTextRange cell;
        GetCellRangeByIndex(s.First, firstCells[i], cell);
        return cell;
      }
    return TTextRange{};
  };
  // The lower cells are handled top to bottom and each text is appended, so the joined cell keeps
  // the reading order. A cell holding only its end adds nothing.
  for (size_t i = 1; i < rows.size(); ++i) {
    TTextRange lower = mergedCellOf(i);
    if (lower.Start.Pos.Par == lower.End.Pos.Par && ParLength(lower.Start.Pos.Par) <= 1) continue;
    TPooledMemory taken;
    RemoveText(*this, lower.Start.Pos, TTextPos{lower.End.Pos.Par, ParLength(lower.End.Pos.Par) - 1}, taken.Get());
    TTextRange top = mergedCellOf(0);
    int32_t last = top.End.Pos.Par;
    TPooledMemory buf;
    // The inserted block starts with a paragraph break in the format of the cell's last paragraph.
    // The moved text thus begins a new paragraph instead of running on from the existing text.
    AppendInlineCode(*buf, icSpecialChar, scContainerBreak);
    AppendParBreakWithFormat(*buf, Par(last)->Format);
    buf->AppendMemory(*taken);
    InsertBlock(*this, *buf, TTextPos{last, ParLength(last) - 1});
  }
  NormalizeTable(tableFirst);
  TTextRange merged = mergedCellOf(0);
  SetSelectionRange(*this, merged);
}

// Adds rows of a format below a row, their cells formatted like the row's cells.
static void AddRowsBelow(TDoc& d, int32_t rowFirst, const TRowFormat& format, int32_t count) {
  std::vector<int32_t> cells = CellStarts(d, rowFirst);
  TPooledMemory buf;
  // The new rows stay owned here until the whole block has been inserted. Those found in
  // TableRowList afterwards belong to the document, and the rest are freed on return.
  std::vector<std::unique_ptr<TTableRow>> made;
  for (int32_t r = 0; r < count; ++r) {
    auto row = std::make_unique<TTableRow>();
    row->Format = format;
    for (int32_t c = 0; c < CellCount(format); ++c) {
      int32_t src = cells[static_cast<size_t>(std::min<int32_t>(c, static_cast<int32_t>(cells.size()) - 1))];
      AppendCellText(*buf, CharFormatAtCell(d, src), d.Par(src)->Format);
    }
    AppendRowEnd(*buf, *row);
    made.push_back(std::move(row));
  }
  InsertBlock(d, *buf, TTextPos{d.GetRowEndPar(rowFirst) + 1, 0});
  for (auto& r : made)
    if (d.TableRowList->IndexOf(r.get()) >= 0) (void)r.release();
}

void TDoc::SplitCells() {
  const int32_t columns = std::clamp<int32_t>(GeneralOptions.TblData[1], 1, kMaxRowCells);
  const int32_t rowsWanted = std::clamp<int32_t>(GeneralOptions.TblData[2], 1, kMaxRowCells);
  if (columns == 1 && rowsWanted == 1) return;
  std::vector<int32_t> starts = GetSelectedCellStarts();
  // A group is split through its first cell, which stands for the cells below as well; keeping the
  // continuations would split the same group repeatedly.
  std::erase_if(starts, [&](int32_t p) { return IsMergedCellContinuation(p); });
  if (starts.empty()) return;
  std::sort(starts.begin(), starts.end());
  const int32_t tableFirst = GetTableFirstPar(starts.front());
  // No row may end up with more cells than a row holds: the widened rows are checked first.
  if (columns > 1) {
    std::vector<std::pair<TTableRow*, int32_t>> added;
    auto add = [&](TTableRow* row, int32_t n) {
      auto it = std::find_if(added.begin(), added.end(), [&](auto& p) { return p.first == row; });
      if (it == added.end())
        added.emplace_back(row, n);
      else
        it->second += n;
    };
    // The additions are summed per row, because several selected cells may share one. Splitting
    // two cells of a row into 3 columns adds 4 cells to it, and a merged group also widens the
    // rows it reaches down to.
    for (int32_t c : starts) {
      add(GetTableRow(c), columns - 1);
      int32_t row = GetRowEndPar(c) + 1;
      for (size_t k = 0; k < GetMergedCellsBelow(c).size(); ++k, row = GetRowEndPar(row) + 1)
        add(GetTableRow(row), columns - 1);
    }
    for (auto& [row, n] : added)
      if (CellCount(row->Format) + n > kMaxRowCells) {
        ShowColumnLimit();
        return;
      }
  }
  int32_t caretRowIndex = -1, caretCell = -1;
  // The last cell goes first, so the paragraph positions of the earlier cells are still valid when
  // their turn comes.
  for (size_t s = starts.size(); s-- > 0;) {
    const int32_t cellPar = starts[s];
    const int32_t rowFirst = GetRowFirstPar(cellPar);
    const int32_t cellIndex = GetCellIndex(cellPar);
    TTableRow* cellRow = GetTableRow(cellPar);
    // The right edge identifies the cell in the other rows, where its index may differ.
    const int32_t splitEdge = cellRow->Format.Cells[cellIndex].RightEdge;
    int32_t rowIndex = 0;
    {
      std::vector<TRowSpan> spans = RowSpans(*this, tableFirst);
      for (size_t r = 0; r < spans.size(); ++r)
        if (spans[r].First == rowFirst) rowIndex = static_cast<int32_t>(r);
    }
    const int32_t k = static_cast<int32_t>(GetMergedCellsBelow(cellPar).size());
    int32_t following = k;  // rows of the cell's column below its row that take part
    if (rowsWanted > 1) {
      // Count the cell's paragraphs before rows are added.
      int32_t P = GetCellLastPar(cellPar) - cellPar + 1;
      if (k + 1 < rowsWanted) {
        std::vector<TRowSpan> spans = RowSpans(*this, tableFirst);
        // The cell is not merged downwards, so new rows are added for it alone: its neighbours
        // become heads of vertical groups and their copies below become continuations. Splitting
        // the middle of three cells into two rows leaves the outer two spanning both rows.
        if (k == 0) {
          TRowFormat f = cellRow->Format;
          TRowFormat changed = f;
          TRowFormat copy = f;
          for (int32_t c = 0; c < CellCount(f); ++c) {
            if (c == cellIndex) {
              copy.Cells[c].MergeFirst = copy.Cells[c].MergeContinue = 0;
              continue;
            }
            copy.Cells[c].MergeContinue = 1;
            copy.Cells[c].MergeFirst = 0;
            if (!f.Cells[c].MergeContinue) changed.Cells[c].MergeFirst = changed.Cells[c].MergeContinue = 1;
          }
          AddRowsBelow(*this, rowFirst, copy, rowsWanted - 1);
          SetRowFormat(cellRow, rowFirst, changed);
        } else {
          // Existing rows of the group get rows below them, the lower ones first.
          int32_t extra = rowsWanted - 1 - k;
          for (int32_t i = k; i >= 0; --i) {
            // The missing rows are spread over the group and the remainder goes to its upper rows.
            // With 2 rows in the group and 5 wanted, 3 are missing: the upper row gets 2 below it
            // and the lower one gets 1.
            int32_t add = extra / (k + 1) + (i < extra % (k + 1) ? 1 : 0);
            if (add == 0) continue;
            const TRowSpan& g = spans[static_cast<size_t>(rowIndex + i)];
            TRowFormat copy = g.Row->Format;
            // Here the split cell is also copied as a continuation; the loop further down turns it
            // into a group head where a new part begins.
            for (int32_t c = 0; c < CellCount(copy); ++c) {
              copy.Cells[c].MergeContinue = 1;
              copy.Cells[c].MergeFirst = 0;
            }
            TRowFormat changed = g.Row->Format;
            for (int32_t c = 0; c < CellCount(changed); ++c)
              if (!changed.Cells[c].MergeContinue) changed.Cells[c].MergeFirst = changed.Cells[c].MergeContinue = 1;
            AddRowsBelow(*this, g.First, copy, add);
            SetRowFormat(g.Row, g.First, changed);
          }
        }
        following = rowsWanted - 1;
      }
      // Which of the following rows start a group, and the paragraphs each group gets.
      std::vector<bool> starts2(static_cast<size_t>(following) + 1, false);
      // With at least as many parts as rows, each following row begins a part of its own.
      // Otherwise some of the existing rows stay merged together.
      if (rowsWanted - 1 >= k) {
        for (int32_t i = 1; i <= following; ++i) starts2[static_cast<size_t>(i)] = true;
      } else {
        // The parts are spread evenly over the rows by rounding. For 4 rows and 2 parts d is 0.5:
        // row 1 gives 0, row 2 gives 1 and starts the second part, so both parts get two rows. If
        // two neighbouring rows round to the same part, the nearer one starts it.
        double d = static_cast<double>(rowsWanted) / (k + 1);
        int32_t g = 1;
        for (int32_t i = 1; i <= following; ++i) {
          int32_t a = RoundBankers(i * d), b = RoundBankers((i + 1) * d);
          bool nearer = std::abs(i * d - a) < std::abs((i + 1) * d - b);
          if (g <= rowsWanted - 1 && a == g && (a < b || nearer)) {
            starts2[static_cast<size_t>(i)] = true;
            ++g;
          }
        }
      }
      std::vector<TRowSpan> spans = RowSpans(*this, tableFirst);
      std::vector<TTableRow*> rows;
      std::vector<TRowFormat> formats;
      std::vector<int32_t> groupRows;  // row indices of groups 1..
      for (int32_t i = 1; i <= following && rowIndex + i < static_cast<int32_t>(spans.size()); ++i) {
        if (!starts2[static_cast<size_t>(i)]) continue;
        const TRowSpan& g = spans[static_cast<size_t>(rowIndex + i)];
        TRowFormat f = g.Row->Format;
        int32_t c = CellAtRightEdge(f, splitEdge);
        if (c < 0) continue;
        // Setting both flags makes this cell the head of a new group, which cuts it off from the
        // group above. Rows that start no part keep their continuation flag.
        f.Cells[c].MergeFirst = f.Cells[c].MergeContinue = 1;
        rows.push_back(g.Row);
        formats.push_back(f);
        groupRows.push_back(rowIndex + i);
      }
      ApplyChanged(*this, tableFirst, rows, formats);
      // Paragraphs of the split cell go to the groups, the last group first.
      for (size_t gi = groupRows.size(); gi-- > 0;) {
        int32_t g = static_cast<int32_t>(gi) + 1;
        // Paragraphs are divided evenly and the upper parts get the remainder. Five paragraphs in
        // 3 parts give 2, 2 and 1, so the last part begins after 4. A part with no share stays an
        // empty cell.
        int32_t share = P / rowsWanted + (g < P % rowsWanted ? 1 : 0);
        if (share == 0) continue;
        int32_t before = 0;
        for (int32_t h = 0; h < g; ++h) before += P / rowsWanted + (h < P % rowsWanted ? 1 : 0);
        spans = RowSpans(*this, tableFirst);
        TTextRange cell;
        GetCellRangeByIndex(spans[static_cast<size_t>(rowIndex)].First, cellIndex, cell);
        int32_t from = cell.Start.Pos.Par + before;
        int32_t to = std::min(from + share - 1, cell.End.Pos.Par);
        // This part is skipped if its share lies past the cell's end or would begin with the first
        // paragraph, since the top cell has to keep one.
        if (from > cell.End.Pos.Par || from == cell.Start.Pos.Par) continue;
        TPooledMemory taken;
        RemoveText(*this, TTextPos{from, 0}, TTextPos{to, ParLength(to) - 1}, taken.Get());
        if (to == cell.End.Pos.Par) {
          // The cell end left alone in its paragraph goes back to the paragraph before.
          SwitchEndCode(*this, from - 1, 4);
          RemoveParagraphs(*this, from, from);
        } else {
          RemoveParagraphs(*this, from, from);
        }
        spans = RowSpans(*this, tableFirst);
        TTextRange target;
        const TRowFormat& tf = spans[static_cast<size_t>(groupRows[gi])].Row->Format;
        GetCellRangeByIndex(spans[static_cast<size_t>(groupRows[gi])].First, CellAtRightEdge(tf, splitEdge), target);
        InsertBlock(*this, *taken, target.Start.Pos);
      }
    }
    // Columns are split after the rows, so the rows added above are widened along with the
    // original one.
    if (columns > 1) {
      std::vector<TRowSpan> spans = RowSpans(*this, tableFirst);
      std::vector<TTableRow*> rows;
      std::vector<TRowFormat> formats;
      int32_t lastRow = std::min<int32_t>(rowIndex + following, static_cast<int32_t>(spans.size()) - 1);
      for (int32_t r = lastRow; r >= rowIndex; --r) {
        const TRowSpan& g = spans[static_cast<size_t>(r)];
        TRowFormat f = g.Row->Format;
        int32_t c = CellAtRightEdge(f, splitEdge);
        // Without a row split only the continuation rows of the cell's own group are widened. With
        // one, each row that takes part is a piece of the cell, whether or not it starts a group.
        if (c < 0 || (r > rowIndex && rowsWanted == 1 && !f.Cells[c].IsContinuation())) continue;
        int32_t l = CellLeft(f, c), right = f.Cells[c].RightEdge;
        bool unplaced = right == kNotPlaced || l == kNotPlaced;
        int32_t n = CellCount(f);
        for (int32_t j = n - 1; j > c; --j) f.Cells[j + columns - 1] = f.Cells[j];
        // The copies keep the merge flags, so each new column is merged vertically in the same way
        // as the cell it came from.
        for (int32_t j = 1; j < columns; ++j) f.Cells[c + j] = f.Cells[c];
        for (int32_t j = 0; j < columns; ++j)
          f.Cells[c + j].RightEdge = unplaced ? kNotPlaced : j == columns - 1 ? right : l + (right - l) * (j + 1) / columns;
        f.CellCount = n + columns - 1;
        std::vector<int32_t> cells = CellStarts(*this, g.First);
        InsertEmptyCells(*this, cells[static_cast<size_t>(c)], columns - 1, true);
        rows.push_back(g.Row);
        formats.push_back(f);
      }
      ApplyChanged(*this, tableFirst, rows, formats);
    }
    // The walk goes from the last cell to the first, so the caret finally lands in the first split
    // cell.
    caretRowIndex = rowIndex;
    caretCell = cellIndex;
  }
  uint8_t deleted = NormalizeTable(tableFirst);
  (void)deleted;
  std::vector<TRowSpan> spans = RowSpans(*this, tableFirst);
  // The row index was taken before normalizing, so it is checked against the rows that exist now.
  if (caretRowIndex >= 0 && caretRowIndex < static_cast<int32_t>(spans.size())) {
    TTextRange cell;
    GetCellRangeByIndex(spans[static_cast<size_t>(caretRowIndex)].First, caretCell, cell);
    SetPostCaret(*this, cell.Start.Pos.Par, 0);
  }
}

void TDoc::SplitTableAtRow(int32_t rowFirst) {
  if (!IsTablePar(rowFirst)) return;
  TTableRow* row = GetTableRow(rowFirst);
  if (!row) return;
  // Continuation cells start groups of their own, like the group's first cell.
  TRowFormat f = row->Format;
  bool changed = false;
  for (int32_t c = 0; c < CellCount(f); ++c) {
    if (!f.Cells[c].IsContinuation()) continue;
    TTextRange cell;
    GetCellRangeByIndex(rowFirst, c, cell);
    // The group's first cell lies above the split, so its edge and look are copied into the cell
    // that becomes a head here. The lower part then looks the same once it no longer belongs to
    // that group.
    int32_t start = GetMergedCellStartPar(cell.Start.Pos.Par);
    if (start != cell.Start.Pos.Par) {
      const TTableRow* above = GetTableRow(start);
      int32_t k = GetCellIndex(start);
      if (above && k < CellCount(above->Format)) {
        const TTableCell& src = above->Format.Cells[k];
        TTableCell& dst = f.Cells[c];
        dst.RightEdge = src.RightEdge;
        CopyCellLook(dst, src);
        dst.PatternColor = src.PatternColor;
        dst.ShadingPercent = src.ShadingPercent;
      }
    }
    f.Cells[c].MergeFirst = f.Cells[c].MergeContinue = 1;
    changed = true;
  }
  if (changed) {
    SetRowFormat(row, rowFirst, f);
    NormalizeTable(rowFirst);
  }
  // The format is read before the insertion, while rowFirst is still the row's first paragraph;
  // afterwards that number belongs to the new paragraph.
  TParFormat pf = Par(rowFirst)->Format;
  TLinePos at{};
  at.Pos = TTextPos{rowFirst, 0};
  UpdateInsertionFormat(at, 0);
  InsertString(u"\r", TTextPos{rowFirst, 0}, 0x4000);
  // Clearing InTable is what separates the two tables: the new paragraph keeps the rest of the
  // row's paragraph format but lies outside both.
  pf.Set(TParFormat::InTable, 0);
  SetParFormatTo(*this, rowFirst, pf);
  SetPostCaret(*this, rowFirst, 0);
}

void TDoc::SplitTable() {
  if (!IsTablePar(Caret.Pos.Par)) return;
  SplitTableAtRow(GetRowFirstPar(Caret.Pos.Par));
}

void TDoc::SplitTablesForSections(uint8_t applyTo, TCompoundFragment& ranges) {
  // Returns whether a paragraph was inserted, so the callers know when to shift positions. A split
  // before the table's first row is refused, as there is nothing above to separate.
  auto splitBefore = [&](int32_t rowFirst) {
    if (!IsTablePar(rowFirst) || GetTableFirstPar(rowFirst) == rowFirst) return false;
    SplitTableAtRow(rowFirst);
    return true;
  };
  if (applyTo == 1) {
    if (!IsTablePar(Caret.Pos.Par)) return;
    int32_t row = GetRowFirstPar(Caret.Pos.Par);
    // The separating paragraph now occupies the old row position, so the row begins one paragraph
    // later and the caret follows it there.
    if (splitBefore(row)) Caret.Pos = TTextPos{row + 1, 0};
    return;
  }
  if (applyTo != 2) return;
  for (int32_t i = ranges.Count() - 1; i >= 0; --i) {
    TTextRange& r = *ranges.Ranges(i);
    // The split after the range is made before the one at its start, so the range's own start
    // position is still valid for the second.
    if (IsTablePar(r.End.Pos.Par)) {
      int32_t next = GetRowEndPar(r.End.Pos.Par) + 1;
      if (IsTablePar(next) && InSameTable(next, r.End.Pos.Par)) splitBefore(next);
    }
    if (IsTablePar(r.Start.Pos.Par)) {
      int32_t row = GetRowFirstPar(r.Start.Pos.Par);
      if (splitBefore(row)) {
        // The text moved down one paragraph; the ranges after it too.
        for (int32_t j = i; j < ranges.Count(); ++j) {
          TTextRange& m = *ranges.Ranges(j);
          if (m.Start.Pos.Par >= row) ++m.Start.Pos.Par;
          if (m.End.Pos.Par >= row) ++m.End.Pos.Par;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Sizing

void TDoc::DistributeRowsEvenly() {
  std::vector<TTableRow*> rows;
  int32_t anchor = HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
  if (!IsTablePar(anchor)) return;
  if (HasSelection()) {
    for (const TRowSpan& s : SelectedRowSpans(*this)) rows.push_back(s.Row);
  } else {
    TTextRange t;
    GetTableRows(anchor, t, &rows);
  }
  if (rows.empty()) return;
  std::vector<TRowMeasure> m = MeasureTableRows(rows);
  double sum = 0;
  int32_t textMax = 0;
  bool measured = false;
  for (const TRowMeasure& r : m) {
    if (r.Pieces <= 0) continue;
    measured = true;
    // A row laid out in several pieces counts with its height per piece, so a row broken across
    // pages does not distort the average.
    sum += static_cast<double>(r.Height) / r.Pieces;
    textMax = std::max(textMax, MulDiv(r.TextHeight, 1, r.Pieces));
  }
  // Without a layout nothing was measured: the heights stay as they are.
  if (!measured) return;
  // The common height is the average, but not less than the tallest text. Two rows of 300 and 500
  // average 400; if one has text 450 high, both become 450.
  int32_t height = std::max(RoundBankers(sum / static_cast<double>(rows.size())), textMax);
  TFormatRowsArgs args;
  args.TablePar = anchor;
  for (TTableRow* r : rows) {
    TRowFormat f = r->Format;
    // The sign of the stored height is kept, so a row with a negative height stays negative and
    // only the amount changes.
    f.Height = f.Height < 0 ? -height : height;
    args.Rows.push_back(r);
    args.Formats.push_back(f);
  }
  ApplyRowFormats(args, true);
}

void TDoc::DistributeColumnsEvenly() {
  int32_t anchor = HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
  if (!IsTablePar(anchor)) return;
  TFormatRowsArgs args;
  args.TablePar = anchor;
  // Evens out the cells from..to of one row without moving the outer edges. Each edge is computed
  // from the total rather than by adding widths, so rounding does not build up: three cells
  // between 500 and 3500 end at 1500, 2500 and 3500.
  auto spread = [&](TTableRow* row, int32_t from, int32_t to) {
    TRowFormat f = row->Format;
    int32_t l = CellLeft(f, from), total = f.Cells[to].RightEdge - l, n = to - from + 1;
    // A row whose edges are not placed has no width to divide and is left out.
    if (l == kNotPlaced || f.Cells[to].RightEdge == kNotPlaced) return;
    for (int32_t i = 0; i < n; ++i) f.Cells[from + i].RightEdge = l + MulDiv(total, i + 1, n);
    args.Rows.push_back(row);
    args.Formats.push_back(f);
  };
  if (HasSelection()) {
    TTextRange table;
    GetTableRange(anchor, table);
    TPooledFragment block(GetSelectedCellBlock(table));
    if (IsFragmentEmpty(block.Get())) return;
    // Each row of the block is spread over its own cells, so rows with different numbers of
    // selected cells get different widths.
    for (int32_t i = 0; i < block->Count(); ++i) {
      const TTextRange& r = *block->Ranges(i);
      spread(GetTableRow(r.Start.Pos.Par), GetCellIndex(r.Start.Pos.Par), GetCellIndex(r.End.Pos.Par));
    }
  } else {
    for (const TRowSpan& s : RowSpans(*this, anchor))
      if (CellCount(s.Row->Format) > 0) spread(s.Row, 0, CellCount(s.Row->Format) - 1);
  }
  ApplyRowFormats(args, false);
  NormalizeTable(anchor);
}

void TDoc::AlignTableWithTableAbove(TOpArg a1) {
  const int32_t first = static_cast<int32_t>(a1);
  if (!IsTablePar(first)) return;
  std::vector<TRowSpan> spans = RowSpans(*this, first);
  // A row whose record is not found (just joined to the table above) is left as it is.
  for (const TRowSpan& s : spans)
    if (!s.Row) return;
  const TRowFormat& top = spans.front().Row->Format;
  const int32_t n = CellCount(top);
  if (n == 0) return;
  // Only a table whose rows share exactly the same edges is aligned, since one set of edges is
  // worked out for all rows.
  for (const TRowSpan& s : spans) {
    const TRowFormat& f = s.Row->Format;
    if (CellCount(f) != n || f.LeftEdge != top.LeftEdge) return;
    for (int32_t c = 0; c < n; ++c)
      if (f.Cells[c].RightEdge != top.Cells[c].RightEdge) return;
  }
  // The table above ends at the paragraph before, or before the one paragraph between them.
  int32_t above = first - 1;
  if (above >= 0 && !IsTablePar(above)) --above;
  if (above < 0 || !IsTablePar(above) || !GetTableRow(above)) return;
  const TRowFormat& up = GetTableRow(above)->Format;
  const int32_t un = CellCount(up);
  if (un == 0) return;
  const int32_t W = up.Cells[un - 1].RightEdge - up.LeftEdge, w = top.Cells[n - 1].RightEdge - top.LeftEdge;
  TRowFormat g = top;
  if (un == n) {
    g.LeftEdge = up.LeftEdge;
    for (int32_t c = 0; c < n; ++c) g.Cells[c].RightEdge = up.Cells[c].RightEdge;
  } else {
    // With different cell counts the tables are aligned only if their widths differ by less than a
    // tenth of the upper one: for 9000 the difference must be under 900. The 64-bit product cannot
    // overflow, and w above zero keeps the scaling below from dividing by zero.
    if (w <= 0 || std::abs(int64_t{W} - w) * 10 >= int64_t{W}) return;
    const int32_t oldLast = top.Cells[n - 1].RightEdge, newLast = up.Cells[un - 1].RightEdge;
    g.LeftEdge = up.LeftEdge;
    // Edges are scaled by their distance from the right side. If w is 8000, W is 8800 and the last
    // edges are 8000 and 8800, an edge at 4000 moves to 8800 - 4400 = 4400. The last edge is set
    // directly, so both tables end at the same place.
    for (int32_t c = 0; c + 1 < n; ++c) g.Cells[c].RightEdge = newLast - MulDiv(oldLast - top.Cells[c].RightEdge, W, w);
    g.Cells[n - 1].RightEdge = newLast;
  }
  TFormatRowsArgs args;
  args.TablePar = first;
  for (const TRowSpan& s : spans) {
    // Each row starts from its own format and only the edges are replaced, so heights, borders and
    // merge flags stay as they were.
    TRowFormat f = s.Row->Format;
    f.LeftEdge = g.LeftEdge;
    for (int32_t c = 0; c < n; ++c) f.Cells[c].RightEdge = g.Cells[c].RightEdge;
    args.Rows.push_back(s.Row);
    args.Formats.push_back(f);
  }
  ApplyRowFormats(args, false);
}
