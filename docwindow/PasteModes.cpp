// The table modes of the paste road: rows and cells pasted into a table, text spread over
// selected cells, and the pasted content put into each range of a selection. They run inside
// the paste's own operation, so each paste stays one undo step.
#include "docwindow/PasteModes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/TableParts.h"
#include "document/Tables.h"
#include "document/Words.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "layout/Lines.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

using namespace TableParts;

namespace {

constexpr int32_t kPasteAsNewRows = 3381;
constexpr int32_t kPasteAsNewColumns = 3382;
constexpr int32_t kPasteCells = 3383;
constexpr int32_t kPasteAsCellContents = 3384;
constexpr int32_t kPasteTableOverCells = 3390;
constexpr int32_t kPasteTextIntoCells = 3391;
constexpr int32_t kPasteIntoEachRange = 3392;
constexpr int32_t kPasteBlock = 3399;

// The content of a cell: from its start to just before its cell-end code.
TTextRange CellContent(const TDoc& d, int32_t par) {
  const int32_t first = d.GetCellFirstPar(par), last = d.GetCellLastPar(par);
  return TextRange(first, 0, last, std::max(0, d.ParLength(last) - 1));
}

// Whether the pasted document is one table and nothing else (an empty closing paragraph aside).
bool IsWholeTable(const TDoc& p) {
  int32_t last = p.StoryCounts[0] - 1;
  if (last >= 0 && !p.IsTablePar(last) && p.ParLength(last) <= 1) --last;
  if (last < 0 || !p.IsTablePar(0) || !p.IsRowEndPar(last)) return false;
  return p.GetTableLastPar(0) == last;
}

// Whether a position is the end of a row's last cell (or the row end itself).
bool EndsAtRowEnd(TDoc& t, TTextPos end) {
  if (!t.IsTablePar(end.Par)) return false;
  if (t.IsRowEndPar(end.Par)) return true;
  const int32_t last = t.GetRowEndPar(end.Par) - 1;
  return end == TTextPos{last, t.ParLength(last)};
}

// The left edge of the caret's cell; the row's right edge on a row end.
int32_t ColumnPosition(const TDoc& t, int32_t par) {
  const TTableRow* row = t.GetTableRow(par);
  if (!row) return 0;
  const int32_t count = CellCount(row->Format), index = t.GetCellIndex(par);
  // On the row end: after the last cell.
  if (count > 0 && (t.IsRowEndPar(par) || index >= count)) return row->Format.Cells[count - 1].RightEdge;
  return CellLeft(row->Format, std::clamp(index, 0, std::max(0, count - 1)));
}

// The first cell whose right edge is beyond the column position, or the cell count.
int32_t InsertionCell(const TRowFormat& f, int32_t x) {
  const int32_t n = CellCount(f);
  for (int32_t c = 0; c < n; ++c)
    if (f.Cells[c].RightEdge > x) return c;
  return n;
}

// Marks the pasted paragraphs that arrive whole as inside a table, so that they stay in the cell
// they go into (a table read as text ends with a whole paragraph of its own); an unfinished last
// paragraph joins the target's own and takes its format.
void KeepInTable(TDoc& p, int32_t wholePars) {
  const int32_t count = p.StoryCounts[0];
  for (int32_t q = 0; q < count; ++q)
    if (q + 1 < count || wholePars >= count) p.Par(q)->Format.Set(TParFormat::InTable, 1);
}

// Replaces a cell's content with a range of the pasted document.
void OverwriteCell(TDoc& t, TDoc& p, int32_t cellPar, const TTextRange& from, const TPasteModeRoad& road) {
  const TTextRange old = CellContent(t, cellPar);
  RemoveText(t, old.Start.Pos, old.End.Pos);
  InsertRangeAt(t, p, from, TTextPos{t.GetCellFirstPar(cellPar), 0}, road);
}

// The cells of the pasted table in reading order, as content ranges.
std::vector<TTextRange> PastedCells(const TDoc& p) {
  std::vector<TTextRange> out;
  for (const TRowSpan& row : RowSpans(p, 0))
    for (int32_t first : CellStarts(p, row.First)) out.push_back(CellContent(p, first));
  return out;
}

// The selection cut into one range per cell, reading order, without merged continuation cells.
std::vector<int32_t> SelectedCells(TDoc& t) {
  std::vector<int32_t> cells;
  TPooledFragment parts(SelectedCellRanges(t));
  for (int32_t i = 0; i < parts->Count(); ++i) {
    const int32_t par = parts->Ranges(i)->Start.Pos.Par;
    if (!t.IsTablePar(par) || t.IsRowEndPar(par) || t.IsMergedCellContinuation(par)) continue;
    const int32_t first = t.GetCellFirstPar(par);
    if (cells.empty() || cells.back() != first) cells.push_back(first);
  }
  return cells;
}

// 3381: the pasted rows go before the caret's row.
void PasteAsNewRows(TDoc& t, TPasteModeRoad& road) {
  const int32_t rowFirst = t.GetRowFirstPar(t.Caret.Pos.Par);
  TPooledMemory block;
  t.MergeInsertedStyles(*road.P(), road.ParCount, *block);
  if (block->Size == 0) return;
  InsertBlock(t, *block, TTextPos{rowFirst, 0});
  SetPostCaret(t, rowFirst, 0);
}

// 3383: the pasted rows' cells overwrite the cells from the caret's column on, row by row from
// the caret's row; rows and cells are added where the table is too short or too narrow.
void PasteCells(TDoc& t, TPasteModeRoad& road) {
  TDoc& p = *road.P();
  const int32_t caretPar = t.Caret.Pos.Par;
  const int32_t x = ColumnPosition(t, caretPar);
  const std::vector<TRowSpan> pasted = RowSpans(p, 0);
  if (pasted.empty()) return;
  std::vector<TRowSpan> rows = RowSpans(t, caretPar);
  const int32_t caretRow = t.GetRowFirstPar(caretPar);
  int32_t r = 0;
  while (r < static_cast<int32_t>(rows.size()) && rows[r].First != caretRow) ++r;
  for (size_t i = 0; i < pasted.size() && r + i < rows.size(); ++i)
    if (InsertionCell(rows[r + i].Row->Format, x) + CellCount(pasted[i].Row->Format) > kMaxRowCells) {
      ShowColumnLimit();
      return;
    }
  const int32_t missing = r + static_cast<int32_t>(pasted.size()) - static_cast<int32_t>(rows.size());
  if (missing > 0) {
    AppendEmptyRows(t, missing);
    rows = RowSpans(t, caretRow);
  }
  std::vector<TTableRow*> changed;
  std::vector<TRowFormat> formats;
  for (int32_t i = static_cast<int32_t>(pasted.size()) - 1; i >= 0; --i) {
    const TRowSpan target = rows[r + i];
    const TRowFormat& from = pasted[i].Row->Format;
    TRowFormat f = target.Row->Format;
    const int32_t c0 = InsertionCell(f, x);
    const int32_t count = CellCount(from);
    // Missing cells are appended, each as wide as the pasted cell it receives.
    const int32_t have = CellCount(f);
    if (c0 + count > have) {
      std::vector<int32_t> starts = CellStarts(t, target.First);
      if (!starts.empty()) InsertEmptyCells(t, starts.back(), c0 + count - have, true);
      for (int32_t c = have; c < c0 + count; ++c) {
        const int32_t k = c - c0;
        const int32_t width = from.Cells[k].RightEdge - CellLeft(from, k);
        TTableCell cell = from.Cells[k];
        cell.RightEdge = (c ? f.Cells[c - 1].RightEdge : f.LeftEdge) + width;
        (void)f.AddCell(cell);
      }
    }
    for (int32_t k = 0; k < count; ++k) {
      const int32_t edge = f.Cells[c0 + k].RightEdge;
      f.Cells[c0 + k] = from.Cells[k];
      f.Cells[c0 + k].RightEdge = edge;
    }
    const std::vector<int32_t> cells = CellStarts(t, target.First);
    const std::vector<int32_t> sources = CellStarts(p, pasted[i].First);
    for (int32_t k = count - 1; k >= 0; --k)
      OverwriteCell(t, p, cells[c0 + k], CellContent(p, sources[k]), road);
    changed.push_back(target.Row);
    formats.push_back(f);
  }
  ApplyChanged(t, caretRow, changed, formats);
  SetPostCaret(t, caretPar, t.Caret.Pos.Offset);
}

// 3382: the pasted rows' cells become new columns before the caret's column, row by row from
// the table's first row; the cells after them move right by the pasted width.
void PasteAsNewColumns(TDoc& t, TPasteModeRoad& road) {
  TDoc& p = *road.P();
  const int32_t caretPar = t.Caret.Pos.Par;
  const int32_t x = ColumnPosition(t, caretPar);
  const std::vector<TRowSpan> pasted = RowSpans(p, 0);
  std::vector<TRowSpan> rows = RowSpans(t, caretPar);
  if (pasted.empty() || rows.empty()) return;
  for (size_t i = 0; i < pasted.size() && i < rows.size(); ++i)
    if (CellCount(rows[i].Row->Format) + CellCount(pasted[i].Row->Format) > kMaxRowCells) {
      ShowColumnLimit();
      return;
    }
  const int32_t tableFirst = rows.front().First;
  if (rows.size() < pasted.size()) {
    AppendEmptyRows(t, static_cast<int32_t>(pasted.size() - rows.size()));
    rows = RowSpans(t, tableFirst);
  }
  std::vector<TTableRow*> changed;
  std::vector<TRowFormat> formats;
  for (int32_t i = static_cast<int32_t>(pasted.size()) - 1; i >= 0; --i) {
    const TRowFormat& from = pasted[i].Row->Format;
    TRowFormat f = rows[i].Row->Format;
    const int32_t have = CellCount(f), count = CellCount(from);
    if (count <= 0 || have + count > kMaxRowCells) continue;
    const int32_t at = InsertionCell(f, x);
    int32_t total = 0;
    for (int32_t k = 0; k < count; ++k) total += from.Cells[k].RightEdge - CellLeft(from, k);
    for (int32_t c = have - 1; c >= at; --c) {
      f.Cells[c + count] = f.Cells[c];
      f.Cells[c + count].RightEdge += total;
    }
    int32_t edge = at ? f.Cells[at - 1].RightEdge : f.LeftEdge;
    for (int32_t k = 0; k < count; ++k) {
      edge += from.Cells[k].RightEdge - CellLeft(from, k);
      f.Cells[at + k] = from.Cells[k];
      f.Cells[at + k].RightEdge = edge;
    }
    f.CellCount = have + count;
    std::vector<int32_t> cells = CellStarts(t, rows[i].First);
    if (cells.empty()) continue;
    if (at < have)
      InsertEmptyCells(t, cells[at], count, false);
    else
      InsertEmptyCells(t, cells.back(), count, true);
    cells = CellStarts(t, rows[i].First);
    const std::vector<int32_t> sources = CellStarts(p, pasted[i].First);
    for (int32_t k = count - 1; k >= 0; --k)
      OverwriteCell(t, p, cells[at + k], CellContent(p, sources[k]), road);
    changed.push_back(rows[i].Row);
    formats.push_back(f);
  }
  ApplyChanged(t, tableFirst, changed, formats);
  SetPostCaret(t, caretPar, 0);
}

// 3384: the pasted content as text at the caret, its tables made into text; in a table its
// paragraphs join the caret's cell.
void PasteAsCellContents(TDoc& t, TPasteModeRoad& road) {
  bool tables = false;
  for (int32_t q = 0; q < road.P()->StoryCounts[0] && !tables; ++q) tables = road.P()->IsTablePar(q);
  if (tables && !road.RereadFlat()) return;
  TDoc& p = *road.P();
  if (t.IsTablePar(t.Caret.Pos.Par)) KeepInTable(p, road.ParCount);
  road.InsertWhole();
}

// 3390: a pasted table over selected cells; its cells are used again from the first when there
// are more selected cells than pasted ones. Each cell takes the pasted cell's look and keeps its
// width.
void PasteTableOverCells(TDoc& t, TPasteModeRoad& road) {
  TDoc& p = *road.P();
  const std::vector<TTextRange> from = PastedCells(p);
  const std::vector<int32_t> cells = SelectedCells(t);
  if (from.empty() || cells.empty()) return;
  std::vector<const TTableCell*> looks;
  for (const TRowSpan& row : RowSpans(p, 0))
    for (int32_t c = 0; c < CellCount(row.Row->Format); ++c) looks.push_back(&row.Row->Format.Cells[c]);
  const int32_t tablePar = t.GetTableFirstPar(cells.front());
  std::vector<TTableRow*> changed;
  std::vector<TRowFormat> formats;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i >= looks.size() && looks.empty()) break;
    TTableRow* row = t.GetTableRow(cells[i]);
    if (!row) continue;
    auto at = std::find(changed.begin(), changed.end(), row);
    if (at == changed.end()) {
      changed.push_back(row);
      formats.push_back(row->Format);
      at = changed.end() - 1;
    }
    TRowFormat& f = formats[at - changed.begin()];
    const int32_t c = t.GetCellIndex(cells[i]);
    if (c < 0 || c >= CellCount(f) || looks.empty()) continue;
    const int32_t edge = f.Cells[c].RightEdge;
    f.Cells[c] = *looks[i % looks.size()];
    f.Cells[c].RightEdge = edge;
  }
  t.Selection->Reset();
  for (int32_t i = static_cast<int32_t>(cells.size()) - 1; i >= 0; --i)
    OverwriteCell(t, p, cells[i], from[i % from.size()], road);
  ApplyChanged(t, tablePar, changed, formats);
}

// 3391: text over selected cells, one paragraph a cell (cyclically); text whose every
// paragraph holds a tab is cut at its tabs, so that tab-separated words fill successive cells.
// The source is read again with its tables as text, so that no cell end of the pasted content
// lands inside a cell; the cells keep their own formats, also for a clip.
void PasteTextIntoCells(TDoc& t, TPasteModeRoad& road) {
  TFlagScope ownFormats(t, dsInsertingClip, false);
  if (road.RereadIntoCells && !road.RereadIntoCells()) return;
  TDoc& p = *road.P();
  const std::vector<int32_t> cells = SelectedCells(t);
  std::vector<TTextRange> pieces;
  bool allTabs = true;
  const int32_t count = std::max(1, p.StoryCounts[0]);
  for (int32_t q = 0; q < count && q < p.ParCount(); ++q) {
    TPlainText plain(*p.Par(q));
    if (WideStringView(plain.Text).find(u'\t') == WideStringView::npos) allTabs = false;
  }
  for (int32_t q = 0; q < count && q < p.ParCount(); ++q) {
    const int32_t end = std::max(0, p.ParLength(q) - 1);
    if (!allTabs) {
      pieces.push_back(TextRange(q, 0, q, end));
      continue;
    }
    TPlainText plain(*p.Par(q));
    const WideString text(plain.Text);
    int32_t start = 0;
    for (int32_t o = 0; o <= end; ++o)
      if (o == end || text[o] == u'\t') {
        pieces.push_back(TextRange(q, start, q, o));
        start = o + 1;
      }
  }
  if (pieces.empty() || cells.empty()) return;
  t.Selection->Reset();
  for (int32_t i = static_cast<int32_t>(cells.size()) - 1; i >= 0; --i) {
    const TParFormat format = t.Par(cells[i])->Format;
    // The text goes in before the cell's old content, so that it takes the format the cell
    // starts with; the old content goes after. Counted from the cell's end, which the insertion
    // leaves where it was: its paragraphs and the length of the first of them.
    const TTextRange old = CellContent(t, cells[i]);
    const int32_t oldPars = old.End.Pos.Par - old.Start.Pos.Par;
    const int32_t firstLength = oldPars == 0 ? old.End.Pos.Offset : t.ParLength(old.Start.Pos.Par);
    InsertRangeAt(t, p, pieces[i % pieces.size()], TTextPos{t.GetCellFirstPar(cells[i]), 0}, road);
    const TTextRange now = CellContent(t, cells[i]);
    const int32_t first = now.End.Pos.Par - oldPars;
    const int32_t firstEnd = oldPars == 0 ? now.End.Pos.Offset : t.ParLength(first);
    RemoveText(t, TTextPos{first, firstEnd - firstLength}, now.End.Pos);
    SetParFormatTo(t, cells[i], format);
  }
  SetPostCaret(t, cells.front(), 0);
}

// 3392: the whole pasted content goes into each range (into each cell part of a range in a
// table), the last first; every range but the last is pasted from a fresh read.
void PasteIntoEachRange(TDoc& t, TPasteModeRoad& road) {
  TPooledFragment ranges(CloneFragment(*t.Selection));
  std::vector<TTextRange> parts;
  for (int32_t i = 0; i < ranges->Count(); ++i) {
    const TTextRange r = *ranges->Ranges(i);
    if (!t.IsTablePar(r.Start.Pos.Par) && !t.IsTablePar(r.End.Pos.Par)) {
      parts.push_back(r);
      continue;
    }
    TPooledFragment one(AcquireFragmentWithRange(r));
    TPooledFragment cut(t.SplitRangesByRows(*one));
    t.SplitRangesByCells(*cut);
    for (int32_t k = 0; k < cut->Count(); ++k) {
      const TTextRange c = *cut->Ranges(k);
      if (t.IsRowEndPar(c.Start.Pos.Par) || t.IsMergedCellContinuation(c.Start.Pos.Par)) continue;
      parts.push_back(c);
    }
  }
  bool first = true;
  for (int32_t i = static_cast<int32_t>(parts.size()) - 1; i >= 0; --i) {
    if (!first && !road.Reread()) return;
    first = false;
    const TTextRange& part = parts[i];
    const bool inTable = t.IsTablePar(part.Start.Pos.Par);
    // Pasted paragraphs stay inside the cell they go into.
    if (inTable) KeepInTable(*road.P(), road.ParCount);
    const bool toCellEnd = inTable && part.End.Pos == CellContent(t, part.End.Pos.Par).End.Pos;
    const int32_t parsBefore = t.ParCount();
    t.Selection->SetRange(part);
    t.Caret.Pos = part.End.Pos;
    road.InsertWhole();
    // Content ending with a paragraph break leaves an empty paragraph before the cell's end:
    // the break goes, so the cell ends with the pasted text as it did with its own.
    if (!toCellEnd || t.ParCount() == parsBefore) continue;
    const TTextPos c = t.GetPostActions().Caret.Pos;
    if (c.Offset == 0 && c.Par > 0 && t.IsTablePar(c.Par) && t.ParLength(c.Par) == 1 && !t.IsRowEndPar(c.Par) &&
        t.GetCellFirstPar(c.Par) == t.GetCellFirstPar(c.Par - 1))
      RemoveText(t, TTextPos{c.Par - 1, std::max(0, t.ParLength(c.Par - 1) - 1)}, c);
  }
}

// The lines of a paragraph, broken when layout has not done so yet.
int32_t LinesOf(TDoc& t, int32_t par) {
  TPar& p = *t.Par(par);
  if (p.LineCount() == 0 && t.Layout) t.Layout->BreakLines(t, p, 0);
  return std::max(1, p.LineCount());
}

// The line of a position within its paragraph and its horizontal offset (in characters when
// the paragraph has no lines).
void LineAndColumn(TDoc& t, const TTextPos& pos, int32_t& line, int32_t& x) {
  const int32_t count = LinesOf(t, pos.Par);
  TPar& p = *t.Par(pos.Par);
  line = 0;
  x = pos.Offset;
  if (p.LineCount() == 0) return;
  while (line + 1 < count && p.GetLine(line + 1)->PosStart <= pos.Offset) ++line;
  TLine* l = p.GetLine(line);
  x = l->CharPixelX(std::clamp(pos.Offset - l->PosStart, 0, l->PosCount));
}

// The position nearest to a horizontal offset on a line of a paragraph, before its mark.
TTextPos PositionAt(TDoc& t, int32_t par, int32_t line, int32_t x) {
  TPar& p = *t.Par(par);
  const int32_t last = std::max(0, t.ParLength(par) - 1);
  if (p.LineCount() == 0) return TTextPos{par, std::clamp(x, 0, last)};
  TLine* l = p.GetLine(std::clamp(line, 0, p.LineCount() - 1));
  int32_t best = 0;
  for (int32_t k = 1; k <= l->PosCount; ++k)
    if (std::abs(l->CharPixelX(k) - x) < std::abs(l->CharPixelX(best) - x)) best = k;
  return TTextPos{par, std::clamp(l->PosStart + best, 0, last)};
}

// 3399: a vertical block goes in line by line at the same horizontal offset, one pasted
// paragraph a line from the insertion point down; paragraphs are added where the story (or the
// cell) ends first.
void PasteBlock(TDoc& t, TPasteModeRoad& road) {
  TDoc& p = *road.P();
  const TTextPos y = t.HasSelection() ? t.Selection->Ranges(0)->Start.Pos : t.Caret.Pos;
  t.Selection->Reset();
  int32_t line = 0, x = 0;
  LineAndColumn(t, y, line, x);
  const int32_t story = t.StoryOfPar(y.Par);
  const int32_t cellLast = t.IsTablePar(y.Par) ? t.GetCellLastPar(y.Par) : -1;
  const int32_t count = p.StoryCounts[0];
  std::vector<TTextPos> at;
  int32_t par = y.Par;
  int32_t appended = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i) {
      ++line;
      while (line >= LinesOf(t, par) || t.IsRowEndPar(par) || t.IsMergedCellContinuation(par)) {
        const bool end = (cellLast >= 0 && par >= cellLast) || par + 1 >= t.ParCount() ||
                         t.StoryOfPar(par + 1) != story || (cellLast < 0 && t.IsTablePar(par + 1));
        if (end) break;
        ++par;
        line = 0;
        // A line going into a folded paragraph is shown: its heading opens.
        while (t.OpenFoldOf(par)) {
        }
      }
      if (line >= LinesOf(t, par)) {
        appended = count - i;
        break;
      }
    }
    at.push_back(PositionAt(t, par, line, x));
  }
  // The pasted paragraphs beyond the story's end go into new paragraphs after its last one.
  for (int32_t k = count - 1; k >= count - appended; --k) {
    const int32_t end = std::max(0, p.ParLength(k) - 1);
    const TTextPos target{par, std::max(0, t.ParLength(par) - 1)};
    const int32_t before = t.ParCount();
    t.InsertString(u"\r", target, 0);
    if (t.ParCount() == before) break;
    if (end > 0) InsertRangeAt(t, p, TextRange(k, 0, k, end), TTextPos{par + 1, 0}, road);
  }
  for (int32_t i = static_cast<int32_t>(at.size()) - 1; i >= 0; --i) {
    const int32_t end = std::max(0, p.ParLength(i) - 1);
    if (end > 0) InsertRangeAt(t, p, TextRange(i, 0, i, end), at[i], road);
  }
  SetPostCaret(t, y.Par, y.Offset);
}

}  // namespace

bool AppendEmptyRows(TDoc& t, int32_t count) {
  const int32_t caret = t.Caret.Pos.Par;
  if (count <= 0 || !t.IsTablePar(caret)) return false;
  const int32_t lastEnd = t.GetTableLastPar(caret);
  const int32_t lastFirst = t.GetRowFirstPar(lastEnd);
  const TTableRow* last = t.GetTableRow(lastEnd);
  if (!last) return false;
  const std::vector<int32_t> cells = CellStarts(t, lastFirst);
  TPooledMemory block;
  std::vector<std::unique_ptr<TTableRow>> made;
  for (int32_t n = 0; n < count; ++n) {
    auto row = std::make_unique<TTableRow>();
    row->Format = last->Format;
    for (int32_t c = 0; c < CellCount(row->Format); ++c)
      row->Format.Cells[c].MergeFirst = row->Format.Cells[c].MergeContinue = 0;
    for (int32_t first : cells) AppendCellText(*block, CharFormatAtCell(t, first), t.Par(first)->Format);
    AppendRowEnd(*block, *row);
    made.push_back(std::move(row));
  }
  InsertBlock(t, *block, TTextPos{lastEnd + 1, 0});
  for (auto& r : made)
    if (t.TableRowList->IndexOf(r.get()) >= 0) (void)r.release();
  return true;
}

void InsertPastedString(TDoc& t, const WideString& text, const TTextPos* at, uint32_t options, bool fromClipboard,
                        int32_t clipboardLanguage) {
  TFlagScope language(t, dsPasteLanguage, fromClipboard);
  t.PasteLanguage = fromClipboard ? clipboardLanguage : 0;
  int32_t typing = t.TypingFormat.Language;
  t.GetTypingLanguage(typing);
  t.TypingFormat.Language = typing;
  if (at)
    t.InsertString(text, *at, options);
  else
    t.InsertStringOp(&text, options);
  t.PasteLanguage = 0;
}

void InsertRangeAt(TDoc& t, TDoc& p, TTextRange q, TTextPos y, const TPasteModeRoad& road) {
  // A range that ends on a row end stops at the end of the paragraph before it.
  if (p.IsRowEndPar(q.End.Pos.Par) && q.End.Pos.Par > q.Start.Pos.Par) {
    const int32_t before = q.End.Pos.Par - 1;
    q.End.Pos = TTextPos{before, std::max(0, p.ParLength(before) - 1)};
  }
  // A row end takes nothing: the text goes to the start of the row's last cell.
  if (t.IsRowEndPar(y.Par)) {
    const std::vector<int32_t> cells = CellStarts(t, t.GetRowFirstPar(y.Par));
    if (!cells.empty()) y = TTextPos{cells.back(), 0};
  }
  if (CompareTextPos(q.Start.Pos, q.End.Pos) >= 0) return;
  TMemory bytes;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &bytes;
  o.Range = q;
  // The formats at the insertion point, whatever the caret's are.
  TLinePos at{};
  at.Pos = y;
  t.UpdateInsertionFormat(at, 1);
  if (road.Plain) {
    o.Format = dfTxt;
    o.LineBreaks = 1;
    if (p.WriteFile(o)) return;
    const WideString text =
        Utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size)));
    if (!text.empty()) InsertPastedString(t, text, &y, 0, road.FromClipboard, road.ClipboardLanguage);
    return;
  }
  const TParFormat notedPar = t.Par(y.Par)->Format;
  const TCharFormat notedChar = t.TypingFormat;
  o.Format = dfRtf;
  o.Flags = sfOpenLastRow | sfNoDocumentSettings;
  if (p.WriteFile(o)) return;
  std::unique_ptr<TDoc> h(CreateDocWithoutWindow());
  // Read as the content of a cell: tables do not come back as tables.
  h->PasteTarget = static_cast<uint8_t>(t.IsTablePar(y.Par) ? ptInTable : 0);
  TDocOpeningOptions options;
  std::string data(reinterpret_cast<const char*>(bytes.Data), static_cast<size_t>(bytes.Size));
  const int32_t length = static_cast<int32_t>(data.size());
  data.append(4, '\0');
  options.Kind = 1;
  options.Format = dfRtf;
  options.Address = reinterpret_cast<const uint8_t*>(data.data());
  options.Length = length;
  bool ok = false;
  try {
    ok = h->Load(options);
  } catch (const EAbort&) {
    ok = false;
  }
  if (!ok) return;
  const int32_t last = h->StoryCounts[0] - 1;
  if (last >= 0) {
    const char16_t c = h->Par(last)->GetLastChar();
    if (c != 2 && c != 3 && c != 4 && c != 5) h->Par(last)->AppendCode(icSpecialChar, scContainerBreak);
  }
  TPooledMemory block;
  t.MergeInsertedStyles(*h, options.ParCount, *block);
  if (block->Size == 0) return;
  InsertBlock(t, *block, y);
  if (road.FormatInserted) road.FormatInserted(y, t.GetPostActions().Caret.Pos, notedPar, notedChar);
}

bool HoldsOnlyFloatingShapes(TDoc& p) {
  if (!p.Graphics || p.Graphics->Count == 0) return false;
  for (int32_t i = 0; i < p.Graphics->Count; ++i)
    if (!p.Graphics->Get<TShape>(i)->IsFloating()) return false;
  // Their anchors take no room in the text: any character is content of another kind.
  for (int32_t q = 0; q < p.StoryCounts[0] && q < p.ParCount(); ++q) {
    TPlainText plain(*p.Par(q));
    for (const char16_t* c = plain.Text; *c; ++c)
      if (*c >= 0x20 || *c == u'\t') return false;
  }
  return true;
}

int32_t ChooseSelectionPasteMode(TDoc& t, TDoc& p, int32_t mode, uint8_t pastedKind) {
  if (!t.HasSelection()) return mode;
  const TCompoundFragment& s = *t.Selection;
  const bool inOneTable =
      t.IsTablePar(s.Ranges(0)->Start.Pos.Par) && t.InSameTable(s.Ranges(0)->Start.Pos.Par, s.Active()->End.Pos.Par);
  if (inOneTable) {
    if (IsWholeTable(p)) {
      // Whole rows over whole rows that end a row: the rows are replaced as they are.
      const auto rows = [](uint8_t kind) { return kind == 2 || kind == 3; };
      if (mode == kStandardPasteMode && s.Count() == 1 && rows(pastedKind) && rows(t.GetTableSelectionKind()) &&
          EndsAtRowEnd(t, s.Ranges(0)->End.Pos))
        return kStandardPasteMode;
      return kPasteTableOverCells;
    }
    const bool oneCell = s.Count() == 1 && t.InSameCell(s.Ranges(0)->Start.Pos.Par, s.Active()->End.Pos.Par);
    return !oneCell && t.RangesCoverTableCells(s) ? kPasteTextIntoCells : kPasteIntoEachRange;
  }
  return s.Count() > 1 ? kPasteIntoEachRange : mode;
}

int32_t ChooseTablePasteMode(TDoc& t, TDoc& p, uint8_t pastedKind) {
  const int32_t caret = t.Caret.Pos.Par;
  switch (pastedKind) {
    case 0: return kPasteCells;
    case 1: {
      const TTableRow* row = t.GetTableRow(caret);
      return row && row->RowIndex == 0 ? kPasteAsNewColumns : kPasteCells;
    }
    case 2:
    case 3: return t.IsRowEndPar(caret) ? kPasteCells : kPasteAsNewRows;
    default: return IsWholeTable(p) ? kPasteAsNewRows : kPasteAsCellContents;
  }
}

bool RunTablePasteMode(TDoc& t, int32_t mode, TPasteModeRoad& road) {
  const bool inTable = t.IsTablePar(t.Caret.Pos.Par);
  // The row and cell modes go to the caret: a selection stays as it is, unselected.
  if (mode >= kPasteAsNewRows && mode <= kPasteAsCellContents && inTable) t.Selection->Reset();
  switch (mode) {
    case kPasteAsNewRows:
      if (!inTable || !IsWholeTable(*road.P())) return false;
      PasteAsNewRows(t, road);
      return true;
    case kPasteAsNewColumns:
      if (!inTable || !IsWholeTable(*road.P())) return false;
      PasteAsNewColumns(t, road);
      return true;
    case kPasteCells:
      if (!inTable || !IsWholeTable(*road.P())) return false;
      PasteCells(t, road);
      return true;
    case kPasteAsCellContents:
      if (!inTable) return false;
      PasteAsCellContents(t, road);
      return true;
    case kPasteTableOverCells: PasteTableOverCells(t, road); return true;
    case kPasteTextIntoCells: PasteTextIntoCells(t, road); return true;
    case kPasteIntoEachRange: PasteIntoEachRange(t, road); return true;
    case kPasteBlock: PasteBlock(t, road); return true;
    default: return false;
  }
}
