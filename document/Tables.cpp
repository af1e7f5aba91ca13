// Table queries: which cell, row and table a paragraph belongs to, cell bounds and column edges,
// the table parts a selection touches, merged cells, and the groups of bordered or shaded
// paragraphs painted as one box. Queries walk the paragraphs only as far as the cell, row or
// table reaches; long cells and rows and every table found are cached until the next edit.
#include "document/Tables.h"

#include <algorithm>

#include "document/Document.h"
#include "platform/rtl/Bytes.h"

// Finds table structure from the marks that end paragraphs: one character closes a cell, another
// closes a row, and the row-end paragraph also carries the handle of its TTableRow.
// GetCellOrRowRange and GetTableRows do the walking, and nearly all other table queries build on
// them, pairing GetCellIndex with the row's Format.Cells to get edges and merge flags. Selection
// queries cut the selection into row-sized ranges with SplitRangesByRows, then test or extend the
// pieces. Although const, the queries fill shared caches of paragraph numbers and row pointers and
// write RowIndex and RowRange into the rows, so ClearTableCaches has to run once paragraphs
// change.
int8_t TableSortKeys[3] = {0, 0, 0};

namespace {

bool Before(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; }

// The row a row-end paragraph's code names.
TTableRow* RowOfPar(const TPar& par) {
  // Text is read as 16-bit units. A zero unit opens an inline code of kInlineCodeSize bytes, with
  // its kind in byte 2 and the handle from byte 3, so codes are skipped whole and their payload is
  // not mistaken for characters.
  const TMemory& t = par.Text;
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (t.Data[b + 2] == icRowEnd) return HandleTo<TTableRow>(static_cast<THandle32>(GetLE32s(t.Data + b + 3)));
    b += kInlineCodeSize;
  }
  return nullptr;
}

// Clamping keeps every loop and index test that uses this count inside the Cells array, whatever
// count the row's format holds.
int32_t CellCountOf(const TTableRow& row) { return std::clamp(row.Format.CellCount, 0, kMaxRowCells); }

// A cell stores just its right edge, so its left edge is the right edge of the cell before, or
// LeftEdge for cell 0. With LeftEdge 0 and right edges 100 and 200, index 1 gives 100 to 200. A
// null row or an index past the cells, as a row-end paragraph has, gives kNoCellBound twice.
void CellBoundsOf(const TTableRow* row, int32_t index, int32_t& left, int32_t& right) {
  if (!row || index < 0 || index >= CellCountOf(*row)) {
    left = right = kNoCellBound;
    return;
  }
  left = index == 0 ? row->Format.LeftEdge : row->Format.Cells[index - 1].RightEdge;
  right = row->Format.Cells[index].RightEdge;
}

// The cell of a row whose right edge is the given one (within 4 twips); -1 when none.
int32_t CellWithRightEdge(const TTableRow* row, int32_t edge) {
  if (!row) return -1;
  for (int32_t i = 0; i < CellCountOf(*row); ++i)
    if (TwipsNearlyEqual(row->Format.Cells[i].RightEdge, edge)) return i;
  return -1;
}

// A cell with bounds [l, r) lies within the column bounds [a, b): differences under 4 twips
// count as none.
bool CellInColumns(int32_t l, int32_t r, int32_t a, int32_t b) {
  // The first three tests accept a cell whose left edge falls in the columns, whose right edge
  // does, or which spans them on both sides. For columns 1000 to 2000, a cell from 500 to 1500
  // passes on its right edge, while one from 1998 to 3000 fails because 1998 counts as 2000.
  if (TwipsDiffOver4(l, a) >= 0 && TwipsDiffOver4(l, b) < 0) return true;
  if (TwipsDiffOver4(r, a) > 0 && TwipsDiffOver4(r, b) <= 0) return true;
  if (TwipsDiffOver4(l, a) < 0 && TwipsDiffOver4(r, b) > 0) return true;
  // Columns without bounds match cells without bounds; the tests above can't, since equal values
  // satisfy none of them.
  return a == kNoCellBound && l == kNoCellBound;
}

void AppendRange(TCompoundFragment& f, const TTextRange& r) { f.InsertRange(f.Count(), r); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Paragraphs, cells and rows

bool TDoc::HasTables() const { return TableRowList && TableRowList->Count > 0; }

bool TDoc::IsTablePar(int32_t par) const {
  // The range check lets the walks probe par - 1 and par + 1 without testing for the document's
  // ends first.
  if (par < 0 || par >= ParCount()) return false;
  int32_t v = Par(par)->Format.Get(TParFormat::InTable);
  return v != kUndefined32 && v != 0;
}

bool TDoc::EndsCell(int32_t par) const { return Par(par)->GetLastChar() == 0x0004; }

bool TDoc::EndsRow(int32_t par) const { return Par(par)->GetLastChar() == 0x0005; }

// EndsRow looks only at the last character; the table flag and the length of 1 single out the
// paragraph that holds nothing but the row end.
bool TDoc::IsRowEndPar(int32_t par) const { return IsTablePar(par) && ParLength(par) == 1 && EndsRow(par); }

void TDoc::StoryBounds(int32_t par, int32_t& first, int32_t& last) const {
  int32_t story = GetStoryOfPar(par);
  // Stories numbered 4 and up get the whole document as bounds; lower ones get their own
  // paragraphs, which keeps a cell or table walk from running into a neighbouring story.
  if (story >= 4) {
    first = 0;
    last = ParCount() - 1;
    return;
  }
  first = GetStoryFirstPar(story);
  last = std::min(ParCount() - 1, first + StoryCounts[story] - 1);
}

// Counts the cell ends between par and the previous row end. If paragraphs 10 and 12 end cells and
// 13 ends the row, then 11 and 12 give 1 and 13 gives 2. A row-end paragraph thus yields the
// number of cells in its row, which is one past the last valid cell index, so callers compare the
// result with CellCountOf before using it.
int32_t TDoc::GetCellIndex(int32_t par) const {
  for (auto it = LongCellIndices.rbegin(); it != LongCellIndices.rend(); ++it)
    if (par >= it->First && par <= it->Last) return it->Index;
  int32_t n = 0;
  for (int32_t p = par - 1; p >= 0 && IsTablePar(p) && !EndsRow(p); --p)
    if (EndsCell(p)) ++n;
  return n;
}

void TDoc::GetCellBounds(int32_t par, int32_t& left, int32_t& right) const {
  CellBoundsOf(GetTableRow(par), GetCellIndex(par), left, right);
}

// A cell or a row: from the paragraph back to the one after the previous end and forward to the
// next end (a row-end paragraph is a cell of its own); spans of kLongSpan paragraphs or more
// are remembered.
void TDoc::GetCellOrRowRange(int32_t par, bool row, TTextRange& out) const {
  auto& cache = row ? LongRows : LongCells;
  // Searched from the newest entry back, as repeated queries tend to ask about the span found
  // last.
  for (auto it = cache.rbegin(); it != cache.rend(); ++it)
    if (par >= it->first && par <= it->second) {
      out = TextRange(it->first, 0, it->second, ParLength(it->second));
      return;
    }
  if (!IsTablePar(par)) {
    SetRangeToPar(par, out);
    return;
  }
  // A row end closes a cell as well as a row, whereas a cell end closes only a cell.
  auto ends = [&](int32_t p) { return EndsRow(p) || (!row && EndsCell(p)); };
  int32_t storyFirst, storyLast;
  StoryBounds(par, storyFirst, storyLast);
  // Going back, the paragraph before is tested, since an end there belongs to the previous span;
  // going forward, the current one is tested, since its own end closes this span. If 10 and 12 end
  // cells, paragraph 11 gives 11 to 12. The walk also stops at the story's edge or at a paragraph
  // outside the table, so a span may lack an end mark.
  int32_t first = par, last = par;
  while (first - 1 >= storyFirst && IsTablePar(first - 1) && !ends(first - 1)) --first;
  while (!ends(last) && last + 1 <= storyLast && IsTablePar(last + 1)) ++last;
  if (last - first >= kLongSpan) {
    cache.emplace_back(first, last);
    // The index is stored along with the cell so that GetCellIndex needn't walk back through a
    // long cell for each of its paragraphs.
    if (!row) LongCellIndices.push_back({first, last, GetCellIndex(first)});
  }
  out = TextRange(first, 0, last, ParLength(last));
}

void TDoc::GetCellRange(int32_t par, TTextRange& out) const { GetCellOrRowRange(par, false, out); }

int32_t TDoc::SpanPar(int32_t par, bool row, bool last) const {
  TTextRange r;
  GetCellOrRowRange(par, row, r);
  return last ? r.End.Pos.Par : r.Start.Pos.Par;
}

// Steps n cells on from the row's first paragraph. It stops at the row end, so an n beyond the
// last cell yields the row-end paragraph's range and not a cell of the next row.
void TDoc::GetCellRangeByIndex(int32_t rowFirstPar, int32_t n, TTextRange& out) const {
  int32_t p = rowFirstPar;
  GetCellRange(p, out);
  for (int32_t i = 0; i < n && !EndsRow(out.End.Pos.Par) && out.End.Pos.Par + 1 < ParCount(); ++i)
    GetCellRange(out.End.Pos.Par + 1, out);
}

int32_t TDoc::GetCellFirstPar(int32_t par) const { return SpanPar(par, false, false); }

int32_t TDoc::GetCellLastPar(int32_t par) const { return SpanPar(par, false, true); }

bool TDoc::InSameCell(int32_t a, int32_t b) const { return GetCellFirstPar(a) == GetCellFirstPar(b); }

// The row is known only through its row-end paragraph. A row span that stopped without a row-end
// mark gives null, as does a paragraph outside tables, so callers have to test the result.
TTableRow* TDoc::GetTableRow(int32_t par) const {
  if (!IsTablePar(par)) return nullptr;
  int32_t end = GetRowEndPar(par);
  return EndsRow(end) ? RowOfPar(*Par(end)) : nullptr;
}

void TDoc::GetRowRange(int32_t par, TTextRange& out) const { GetCellOrRowRange(par, true, out); }

int32_t TDoc::GetRowFirstPar(int32_t par) const { return SpanPar(par, true, false); }

int32_t TDoc::GetRowEndPar(int32_t par) const { return SpanPar(par, true, true); }

// ---------------------------------------------------------------------------------------------
// Tables

void TDoc::GetTableRows(int32_t par, TTextRange& out, std::vector<TTableRow*>* rows) const {
  for (size_t i = TableRanges.size(); i-- > 0;) {
    const TTextRange& r = TableRanges[i];
    if (par >= r.Start.Pos.Par && par <= r.End.Pos.Par) {
      out = r;
      // The list is copied out, so a caller may drop entries from it without changing the cached
      // one.
      if (rows) *rows = TableRowLists[i];
      return;
    }
  }
  if (rows) rows->clear();
  if (!IsTablePar(par)) {
    SetRangeToPar(par, out);
    return;
  }
  int32_t storyFirst, storyLast;
  StoryBounds(par, storyFirst, storyLast);
  // A table is the longest unbroken run of table paragraphs in the story; two tables with no
  // ordinary paragraph between them count as one.
  int32_t first = par, last = par;
  while (first - 1 >= storyFirst && IsTablePar(first - 1)) --first;
  while (last + 1 <= storyLast && IsTablePar(last + 1)) ++last;
  out = TextRange(first, 0, last, ParLength(last));
  std::vector<TTableRow*> list;
  int32_t index = 0;
  for (int32_t p = first; p <= last; ++p) {
    if (!EndsRow(p)) continue;
    // RowIndex is written into the row itself, and the index advances even for a row end that
    // names no row. With three row ends of which the second names none, the list holds two rows
    // numbered 0 and 2, so a list position is not always a RowIndex.
    if (TTableRow* row = RowOfPar(*Par(p))) {
      row->RowIndex = index;
      list.push_back(row);
    }
    ++index;
  }
  if (rows) *rows = list;
  // TableRanges and TableRowLists are parallel: entry i of one belongs to entry i of the other, so
  // both grow here together and are cleared together.
  TableRanges.push_back(out);
  TableRowLists.push_back(std::move(list));
}

void TDoc::GetTableRange(int32_t par, TTextRange& out) const { GetTableRows(par, out, nullptr); }

void TDoc::GetSelectionTableRows(TTextRange& out, std::vector<TTableRow*>* rows) const {
  // With a selection, the start of its first range decides the table, even if later ranges lie
  // elsewhere.
  GetTableRows(HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par, out, rows);
}

int32_t TDoc::GetTableFirstPar(int32_t par) const {
  TTextRange r;
  GetTableRange(par, r);
  return r.Start.Pos.Par;
}

int32_t TDoc::GetTableLastPar(int32_t par) const {
  TTextRange r;
  GetTableRange(par, r);
  return r.End.Pos.Par;
}

bool TDoc::InSameTable(int32_t a, int32_t b) const {
  // Both paragraphs are tested first, because GetTableRange also gives a range for a paragraph
  // outside tables.
  return IsTablePar(a) && IsTablePar(b) && GetTableFirstPar(a) == GetTableFirstPar(b);
}

void TDoc::ClearTableCaches() const {
  TableRanges.clear();
  TableRowLists.clear();
  LongRows.clear();
  LongCells.clear();
  LongCellIndices.clear();
}

std::vector<int32_t> TDoc::GetTableColumnEdges(int32_t par, const std::vector<TTableRow*>* rows, bool snap) const {
  // Declared outside the if because rows points to it for the rest of the method when the caller
  // passes no list.
  std::vector<TTableRow*> own;
  if (!rows) {
    TTextRange r;
    GetTableRows(par, r, &own);
    rows = &own;
  }
  struct TEdge {
    int32_t Value, Count;
  };
  std::vector<TEdge> edges;
  // Equal edges are kept once with a count of how often they occur; snapping uses the count to
  // decide which of two close edges survives.
  auto add = [&](int32_t v) {
    auto it = std::find_if(edges.begin(), edges.end(), [&](const TEdge& e) { return e.Value == v; });
    if (it != edges.end())
      ++it->Count;
    else
      edges.push_back({v, 1});
  };
  for (const TTableRow* row : *rows) {
    add(row->Format.LeftEdge);
    for (int32_t i = 0; i < CellCountOf(*row); ++i) add(row->Format.Cells[i].RightEdge);
  }
  std::stable_sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.Value < b.Value; });
  if (snap) {
    // One pass from the right: of two close edges the rarer goes (the right one on a tie).
    for (int32_t i = static_cast<int32_t>(edges.size()) - 1; i >= 1;) {
      if (TwipsNearlyEqual(edges[i].Value, edges[i - 1].Value)) {
        // With 1000 counted three times and 1003 once, 1003 is erased because its count is not
        // higher; had 1003 been the more frequent, 1000 would go.
        edges.erase(edges.begin() + (edges[i].Count > edges[i - 1].Count ? i - 1 : i));
        i -= 2;
      } else {
        --i;
      }
    }
  }
  std::vector<int32_t> out;
  out.reserve(edges.size());
  for (const TEdge& e : edges) out.push_back(e.Value);
  return out;
}

TCompoundFragment* TDoc::GetCellsInColumns(const TTextRange& rows, int32_t firstRowIndex, int32_t left, int32_t right,
                                           int32_t lastRowIndex) const {
  // The fragment comes from the pool and passes to the caller, who has to release it or hold it in
  // a TPooledFragment.
  TCompoundFragment* out = AcquireFragment();
  out->SetCount(0);
  TTextRange table;
  if (IsTablePar(rows.Start.Pos.Par)) GetTableRange(rows.Start.Pos.Par, table);  // numbers the rows
  for (int32_t p = std::max(0, rows.Start.Pos.Par); p <= rows.End.Pos.Par && p < ParCount();) {
    if (!IsTablePar(p)) {
      ++p;
      continue;
    }
    TTextRange row;
    GetRowRange(p, row);
    const TTableRow* rec = GetTableRow(p);
    // kNotPlaced as the first index takes every row. Otherwise the row needs a record whose
    // RowIndex lies in the given span, both ends included; those numbers are set by the
    // GetTableRange call above.
    bool take = firstRowIndex == kNotPlaced ||
                (rec && rec->RowIndex >= firstRowIndex && rec->RowIndex <= lastRowIndex);
    // The index is counted along with the cells instead of asking GetCellIndex for each one, which
    // would walk back through the row every time. The row-end paragraph comes last and normally
    // has no bounds.
    for (int32_t c = row.Start.Pos.Par, index = 0; take && c <= row.End.Pos.Par; ++index) {
      TTextRange cell;
      GetCellRange(c, cell);
      int32_t l, r;
      CellBoundsOf(rec, index, l, r);
      if (CellInColumns(l, r, left, right)) AppendRange(*out, cell);
      c = cell.End.Pos.Par + 1;
    }
    p = row.End.Pos.Par + 1;
  }
  if (out->Count() == 0) out->Reset();
  return out;
}

// ---------------------------------------------------------------------------------------------
// What the selection touches

namespace {

// Calls visit(p) for the table paragraphs that the selection (or the caret) touches; visit
// gives the last paragraph of what it took, and the walk goes on after it.
template <class F>
void ForSelectedTablePars(const TDoc& doc, F visit) {
  // visit must return a paragraph no lower than the one it was given, or the loop over the ranges
  // would not advance. If it takes 10 to 13 and returns 13, the walk goes on at 14. For a bare
  // caret there is one call and the result is ignored.
  if (!doc.HasSelection()) {
    if (doc.IsTablePar(doc.Caret.Pos.Par)) visit(doc.Caret.Pos.Par);
    return;
  }
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
    const TTextRange& r = *doc.Selection->Ranges(i);
    for (int32_t p = std::max(0, r.Start.Pos.Par); p <= r.End.Pos.Par && p < doc.ParCount();)
      p = doc.IsTablePar(p) ? visit(p) + 1 : p + 1;
  }
}

}  // namespace

std::vector<TTableRow*> TDoc::GetSelectedRows() const {
  std::vector<TTableRow*> rows;
  ForSelectedTablePars(*this, [&](int32_t p) {
    TTextRange r;
    GetRowRange(p, r);
    TTableRow* row = GetTableRow(p);
    // Several ranges can touch the same row, so a row already listed is skipped. Rows keep the
    // order in which they were first met, and each gets its current paragraph range stored in
    // RowRange.
    if (row && std::find(rows.begin(), rows.end(), row) == rows.end()) {
      row->RowRange = r;
      rows.push_back(row);
    }
    return r.End.Pos.Par;
  });
  return rows;
}

// Row-end paragraphs are no cells of their rows.
std::vector<int32_t> TDoc::GetSelectedCellStarts() const {
  std::vector<int32_t> starts;
  ForSelectedTablePars(*this, [&](int32_t p) {
    TTextRange r;
    GetCellRange(p, r);
    // A row-end paragraph adds nothing, but its end is still returned so that the walk moves on to
    // the next row.
    if (!IsRowEndPar(p) && std::find(starts.begin(), starts.end(), r.Start.Pos.Par) == starts.end())
      starts.push_back(r.Start.Pos.Par);
    return r.End.Pos.Par;
  });
  return starts;
}

TCompoundFragment* TDoc::SplitRangesByRows(const TCompoundFragment& f) const {
  TCompoundFragment* out = CloneFragment(f);
  // Going from the last range to the first lets the tails be inserted after i without shifting
  // ranges still to be visited.
  for (int32_t i = out->Count() - 1; i >= 0; --i) {
    TTextRange r = *out->Ranges(i);
    // An empty range at the end of its paragraph is kept as it is.
    if (IsTextRangeEmpty(r) && r.Start.Pos.Par < ParCount() && r.Start.Pos.Offset >= ParLength(r.Start.Pos.Par))
      continue;
    std::vector<TTextRange> tails;
    // Pieces are cut off the end until what remains lies in one row or outside tables. Take rows 4
    // to 7 and 8 to 11, with 7 and 11 as row ends, and a range from 5 to 10: the tail 8 to 10 is
    // cut off, the end moves to 7, then to 6 because 7 is a row end, and the result is 5 to 6 and
    // 8 to 10.
    while (r.End.Pos.Par >= 0 && r.End.Pos.Par < ParCount() && Before(r.Start.Pos, r.End.Pos)) {
      int32_t e = r.End.Pos.Par;
      if (IsTablePar(e)) {
        if (EndsRow(e) && GetCellFirstPar(e) == e) {
          // A row-end paragraph is left out.
          if (r.Start.Pos.Par >= e || e == 0)
            r.End = r.Start;
          else
            r.End.Pos = TTextPos{e - 1, ParLength(e - 1)};
          continue;
        }
        int32_t rowFirst = GetRowFirstPar(e);
        // The range starts in this row, so nothing is left to cut.
        if (!Before(r.Start.Pos, TTextPos{rowFirst, 0}) || rowFirst == 0) break;
        TTextRange tail = r;
        tail.Start.Pos = TTextPos{rowFirst, 0};
        tails.push_back(tail);
        r.End.Pos = TTextPos{rowFirst - 1, ParLength(rowFirst - 1)};
        continue;
      }
      // An end after the table: the text after the last row the range covers is a range of its own.
      int32_t t = e - 1;
      while (t > r.Start.Pos.Par && !IsTablePar(t)) --t;
      // No table paragraph is left between the start and the end, so the rest is plain text and
      // stays whole.
      if (t < r.Start.Pos.Par || !IsTablePar(t)) break;
      TTextRange tail = r;
      tail.Start.Pos = TTextPos{t + 1, 0};
      tails.push_back(tail);
      r.End.Pos = TTextPos{t, ParLength(t)};
    }
    *out->Ranges(i) = r;
    for (const TTextRange& t : tails) out->InsertRange(i + 1, t);  // the last tail was cut first
  }
  out->Normalize();
  return out;
}

// Works on f in place. Unlike the split by rows, it keeps row-end paragraphs, each as a range of
// its own, and leaves a range that ends outside a table uncut.
void TDoc::SplitRangesByCells(TCompoundFragment& f) const {
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    TTextRange& r = *f.Ranges(i);
    if (i > 0) {
      TTextRange& prev = *f.Ranges(i - 1);
      if (IsTablePar(r.Start.Pos.Par) && IsTablePar(prev.Start.Pos.Par) &&
          InSameCell(r.Start.Pos.Par, prev.Start.Pos.Par)) {
        // Two ranges that start in the same cell become one that reaches to the later end; the
        // next pass of the loop then cuts the joined range.
        if (Before(prev.End.Pos, r.End.Pos)) prev.End = r.End;
        f.DeleteRange(i);
        continue;
      }
    }
    // The cutting is done on a copy and written back before the tails are inserted behind it.
    TTextRange cur = r;
    std::vector<TTextRange> tails;
    while (IsTablePar(cur.End.Pos.Par)) {
      int32_t cellFirst = GetCellFirstPar(cur.End.Pos.Par);
      if (!Before(cur.Start.Pos, TTextPos{cellFirst, 0}) || cellFirst == 0) break;
      TTextRange tail = cur;
      tail.Start.Pos = TTextPos{cellFirst, 0};
      tails.push_back(tail);
      cur.End.Pos = TTextPos{cellFirst - 1, ParLength(cellFirst - 1)};
    }
    *f.Ranges(i) = cur;
    for (const TTextRange& t : tails) f.InsertRange(i + 1, t);
  }
}

namespace {

// Joins ranges that continue each other inside one row (one ends with its paragraph, the next
// starts the paragraph after it).
void MergeInRows(const TDoc& doc, TCompoundFragment& f) {
  // Running backwards lets a chain collapse in one pass: the third range joins the second, which
  // then joins the first.
  for (int32_t i = f.Count() - 1; i >= 1; --i) {
    TTextRange& a = *f.Ranges(i - 1);
    const TTextRange& b = *f.Ranges(i);
    bool adjacent = b.Start.Pos == TTextPos{a.End.Pos.Par + 1, 0} && a.End.Pos.Offset >= doc.ParLength(a.End.Pos.Par);
    if (!adjacent || !doc.IsTablePar(a.End.Pos.Par) || !doc.IsTablePar(b.Start.Pos.Par) ||
        doc.GetRowFirstPar(a.End.Pos.Par) != doc.GetRowFirstPar(b.Start.Pos.Par))
      continue;
    a.End = b.End;
    f.DeleteRange(i);
  }
}

}  // namespace

TCompoundFragment* TDoc::GetSelectedCellBlock(const TTextRange& table) const {
  // An empty fragment is the answer for every selection that forms no block. It is released only
  // on success, so the caller always receives exactly one fragment to release. The method needs a
  // selection, as it dereferences it at once.
  TCompoundFragment* none = AcquireFragment();
  TPooledFragment split(SplitRangesByRows(*Selection));
  if (IsFragmentEmpty(split.Get())) return none;
  // Every range from a cell's start to a cell's end.
  for (int32_t i = 0; i < split->Count(); ++i) {
    const TTextRange& r = *split->Ranges(i);
    if (!IsTablePar(r.Start.Pos.Par) || !IsTablePar(r.End.Pos.Par) || r.Start.Pos.Par < table.Start.Pos.Par ||
        r.End.Pos.Par > table.End.Pos.Par)
      return none;
    TTextRange first, last;
    GetCellRange(r.Start.Pos.Par, first);
    GetCellRange(r.End.Pos.Par, last);
    if (r.Start.Pos != first.Start.Pos || r.End.Pos != last.End.Pos) return none;
  }
  // Ranges with only continuation cells between them are one.
  for (int32_t i = split->Count() - 1; i >= 1; --i) {
    TTextRange& a = *split->Ranges(i - 1);
    const TTextRange& b = *split->Ranges(i);
    if (GetRowFirstPar(a.End.Pos.Par) != GetRowFirstPar(b.Start.Pos.Par)) continue;
    bool onlyContinuations = true;
    // When the two ranges touch, there is no cell between them, the loop doesn't run and they are
    // joined as well.
    for (int32_t p = a.End.Pos.Par + 1; p < b.Start.Pos.Par && onlyContinuations; p = GetCellLastPar(p) + 1)
      onlyContinuations = IsMergedCellContinuation(p);
    if (!onlyContinuations) continue;
    a.End = b.End;
    split->DeleteRange(i);
  }
  // The continuation cells below the merge-first cells of the block.
  bool mergedAdded = false;
  // n is fixed beforehand because the cells found are appended to the same fragment and need no
  // visit of their own; r is a copy for the same reason, as the appending changes the fragment.
  for (int32_t i = 0, n = split->Count(); i < n; ++i) {
    const TTextRange r = *split->Ranges(i);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; p = GetCellLastPar(p) + 1) {
      const TTableRow* row = GetTableRow(p);
      int32_t index = GetCellIndex(p);
      if (!row || index >= CellCountOf(*row) || !row->Format.Cells[index].MergeFirst) continue;
      int32_t edge = row->Format.Cells[index].RightEdge;
      // Goes down row by row, matching cells by right edge because the same column can have
      // another index in another row. The first row without a continuation cell at that edge ends
      // the merge.
      for (int32_t next = GetRowEndPar(p) + 1; next <= table.End.Pos.Par && IsTablePar(next);
           next = GetRowEndPar(next) + 1) {
        const TTableRow* below = GetTableRow(next);
        int32_t c = CellWithRightEdge(below, edge);
        if (c < 0 || !below->Format.Cells[c].IsContinuation()) break;
        TTextRange cell;
        GetCellRangeByIndex(next, c, cell);
        AppendRange(*split, cell);
        mergedAdded = true;
      }
    }
  }
  // The added cells stand at the end of the fragment, so it is put in order before neighbouring
  // ranges are compared and joined.
  split->Normalize();
  MergeInRows(*this, *split);
  // At least two cells in some row, and one range a row in consecutive rows.
  bool twoCells = false;
  for (int32_t i = 0; i < split->Count(); ++i) {
    const TTextRange& r = *split->Ranges(i);
    if (GetCellLastPar(r.Start.Pos.Par) < r.End.Pos.Par) twoCells = true;
    // Each range has to begin in the row right after the previous one's. This refuses both a
    // skipped row and a second range in the same row.
    if (i > 0 && GetRowEndPar(split->Ranges(i - 1)->End.Pos.Par) + 1 != GetRowFirstPar(r.Start.Pos.Par)) return none;
  }
  if (!twoCells) return none;
  if (mergedAdded) {
    // The first row holds no continuation cell of the block, and every row has the last row's
    // edges over the block's columns.
    const TTextRange& top = *split->Ranges(0);
    // A continuation cell in the top row means that its merge begins above the block.
    for (int32_t p = top.Start.Pos.Par; p <= top.End.Pos.Par; p = GetCellLastPar(p) + 1)
      if (IsMergedCellContinuation(p)) return none;
    auto edgesOf = [&](const TTextRange& r) {
      std::vector<int32_t> edges;
      const TTableRow* row = GetTableRow(r.Start.Pos.Par);
      int32_t first = GetCellIndex(r.Start.Pos.Par), last = GetCellIndex(r.End.Pos.Par);
      // Starts one before the first cell to include the block's left edge: cells 1 and 2 give the
      // right edges of cells 0, 1 and 2. A row that lacks one of the cells gives the single value
      // kNoCellBound, while a real span has at least two edges.
      for (int32_t i = first - 1; i <= last; ++i) {
        if (!row || i >= CellCountOf(*row)) return std::vector<int32_t>{kNoCellBound};
        edges.push_back(i < 0 ? row->Format.LeftEdge : row->Format.Cells[i].RightEdge);
      }
      return edges;
    };
    std::vector<int32_t> lastEdges = edgesOf(*split->Ranges(split->Count() - 1));
    for (int32_t i = 0; i + 1 < split->Count(); ++i) {
      std::vector<int32_t> e = edgesOf(*split->Ranges(i));
      if (e.size() != lastEdges.size()) return none;
      for (size_t k = 0; k < e.size(); ++k)
        if (!TwipsNearlyEqual(e[k], lastEdges[k])) return none;
    }
  }
  ReleaseFragment(none);
  return CloneFragment(*split);
}

// Returns 0 for none of these, 1 for whole columns, 2 for whole rows and 3 for the whole table.
// Rows are tested before columns, so a selection of all cells gives 3 and not 1.
uint8_t TDoc::GetTableSelectionKind() const {
  if (!SelectionWithinOneTable()) return 0;
  const int32_t anchorPar = HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
  if (!IsTablePar(anchorPar)) return 0;
  std::vector<TTableRow*> rows;
  TTextRange table;
  GetTableRows(anchorPar, table, &rows);
  int32_t rowCount = 0;
  for (int32_t p = table.Start.Pos.Par; p <= table.End.Pos.Par; ++p)
    if (EndsRow(p)) ++rowCount;
  // The cell index of the row-end paragraph equals the number of cell ends before it, which is the
  // row's cell count.
  auto cellsInRow = [&](int32_t p) { return GetCellIndex(GetRowEndPar(p)); };
  if (!HasSelection()) {
    // A caret counts as a row selection only in a row of one cell, and as a table selection if
    // that row is also the only one.
    if (cellsInRow(Caret.Pos.Par) != 1) return 0;
    return GetRowEndPar(Caret.Pos.Par) == table.End.Pos.Par && GetRowFirstPar(Caret.Pos.Par) == table.Start.Pos.Par
               ? 3
               : 2;
  }
  TPooledFragment split(SplitRangesByRows(*Selection));
  // The split drops row-end paragraphs, so a selection of nothing else comes out empty. It is then
  // judged by its number of ranges against the number of rows.
  if (IsFragmentEmpty(split.Get())) return Selection->Count() == rowCount ? 3 : 2;
  // Ranges that end with their cell take the continuation cells beside them.
  bool widened = false;
  // Continuation cells beside a range are taken in on both sides, so that a row still passes as
  // whole when only its continuation cells were left out.
  for (int32_t i = 0; i < split->Count(); ++i) {
    TTextRange& r = *split->Ranges(i);
    TTextRange cell;
    GetCellRange(r.End.Pos.Par, cell);
    if (!IsTablePar(r.End.Pos.Par) || r.End.Pos != cell.End.Pos) continue;
    int32_t rowFirst = GetRowFirstPar(r.Start.Pos.Par), rowEnd = GetRowEndPar(r.End.Pos.Par);
    while (r.Start.Pos.Offset == 0 && r.Start.Pos.Par > rowFirst && IsMergedCellContinuation(r.Start.Pos.Par - 1)) {
      r.Start.Pos = TTextPos{GetCellFirstPar(r.Start.Pos.Par - 1), 0};
      widened = true;
    }
    while (r.End.Pos.Par + 1 < rowEnd && IsMergedCellContinuation(r.End.Pos.Par + 1)) {
      int32_t last = GetCellLastPar(r.End.Pos.Par + 1);
      r.End.Pos = TTextPos{last, ParLength(last)};
      widened = true;
    }
  }
  if (widened) {
    // Widened ranges may now meet or overlap; splitting again also normalizes them. The result is
    // copied into split, and the temporary fragment goes back to the pool.
    TCompoundFragment* again = SplitRangesByRows(*split);
    split->Assign(*again);
    ReleaseFragment(again);
  }
  MergeInRows(*this, *split);
  // Whole rows.
  bool wholeRows = true;
  std::vector<int32_t> rowsTouched;
  for (int32_t i = 0; i < split->Count() && wholeRows; ++i) {
    const TTextRange& r = *split->Ranges(i);
    int32_t rowFirst = GetRowFirstPar(r.Start.Pos.Par), rowEnd = GetRowEndPar(r.Start.Pos.Par);
    // A whole row runs from its first paragraph to the one before the row end, as the split has
    // removed the row end. The test rowEnd > rowFirst keeps rowEnd - 1 from pointing into the row
    // above.
    wholeRows = rowEnd > rowFirst && r.Start.Pos == TTextPos{rowFirst, 0} &&
                r.End.Pos == TTextPos{rowEnd - 1, ParLength(rowEnd - 1)};
    if (std::find(rowsTouched.begin(), rowsTouched.end(), rowFirst) == rowsTouched.end()) rowsTouched.push_back(rowFirst);
  }
  if (wholeRows) return static_cast<int32_t>(rowsTouched.size()) == rowCount ? 3 : 2;
  // Whole columns: the cells of every row within the bounds of the first row's ranges.
  TPooledFragment columns;
  columns->SetCount(0);
  // The first row's ranges fix the column bounds. The cells of all rows within those bounds are
  // then collected, and the selection is made of columns only if it equals that collection
  // exactly, so one missing cell in a lower row is enough to fail.
  const int32_t firstRow = GetRowFirstPar(split->Ranges(0)->Start.Pos.Par);
  int32_t spanEnd = -1;
  for (int32_t i = 0; i < split->Count(); ++i) {
    const TTextRange& r = *split->Ranges(i);
    if (GetRowFirstPar(r.Start.Pos.Par) != firstRow) break;
    if (r.Start.Pos.Par <= spanEnd) continue;
    int32_t left, right, l2, r2;
    // The left bound comes from the range's first cell and the right bound from its last; l2 and
    // r2 only take the values not needed.
    GetCellBounds(r.Start.Pos.Par, left, r2);
    GetCellBounds(r.End.Pos.Par, l2, right);
    spanEnd = GetCellLastPar(r.End.Pos.Par);
    TPooledFragment cells(GetCellsInColumns(table, 0, left, right, rowCount - 1));
    if (!IsFragmentEmpty(cells.Get())) columns->AppendRanges(*cells);
  }
  if (columns->Count() > 0) {
    columns->Normalize();
    MergeInRows(*this, *columns);
    if (SameFragments(*columns, *split)) return 1;
  }
  const TTextPos& s = Selection->Ranges(0)->Start.Pos;
  const TTextPos& e = Selection->Active()->End.Pos;
  // In a row of one cell, covering the cell amounts to covering the row.
  if (RangesCoverTableCells(*Selection) && IsTablePar(s.Par) && IsTablePar(e.Par) && InSameCell(s.Par, e.Par) &&
      cellsInRow(s.Par) == 1)
    return 2;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Vertically merged cells

bool TDoc::IsMergedCellContinuation(int32_t par) const {
  if (!IsTablePar(par)) return false;
  const TTableRow* row = GetTableRow(par);
  int32_t index = GetCellIndex(par);
  // A row-end paragraph has an index equal to the cell count and so is never a continuation.
  return row && index < CellCountOf(*row) && row->Format.Cells[index].IsContinuation();
}

// Climbs from row to row, following the cell's right edge, until it meets the cell marked
// MergeFirst. A paragraph that is no continuation, or whose merge has no first cell above it in
// the table, is returned unchanged.
int32_t TDoc::GetMergedCellStartPar(int32_t par) const {
  if (!IsMergedCellContinuation(par)) return par;
  const TTableRow* row = GetTableRow(par);
  int32_t edge = row->Format.Cells[GetCellIndex(par)].RightEdge;
  int32_t tableFirst = GetTableFirstPar(par);
  // The paragraph before a row's first one is the row end above, so each step lands in the next
  // row up.
  for (int32_t above = GetRowFirstPar(par) - 1; above >= tableFirst; above = GetRowFirstPar(above) - 1) {
    const TTableRow* rec = GetTableRow(above);
    int32_t c = CellWithRightEdge(rec, edge);
    // MergeContinue is tested before MergeFirst, so the top cell of a merge must carry both flags
    // to be found.
    if (c < 0 || !rec->Format.Cells[c].MergeContinue) break;
    if (rec->Format.Cells[c].MergeFirst) {
      TTextRange cell;
      GetCellRangeByIndex(GetRowFirstPar(above), c, cell);
      return cell.Start.Pos.Par;
    }
  }
  return par;
}

// Gives cell indices, not paragraphs, one for each row directly below: entry 0 belongs to the next
// row, entry 1 to the one after. The list ends at the first row without a continuation at the same
// right edge and is empty unless par is in a MergeFirst cell.
std::vector<int32_t> TDoc::GetMergedCellsBelow(int32_t par) const {
  std::vector<int32_t> below;
  const TTableRow* row = GetTableRow(par);
  int32_t index = GetCellIndex(par);
  if (!row || index >= CellCountOf(*row) || !row->Format.Cells[index].MergeFirst) return below;
  int32_t edge = row->Format.Cells[index].RightEdge;
  int32_t tableLast = GetTableLastPar(par);
  for (int32_t next = GetRowEndPar(par) + 1; next <= tableLast; next = GetRowEndPar(next) + 1) {
    const TTableRow* rec = GetTableRow(next);
    int32_t c = CellWithRightEdge(rec, edge);
    if (c < 0 || !rec->Format.Cells[c].IsContinuation()) break;
    below.push_back(c);
  }
  return below;
}

// ---------------------------------------------------------------------------------------------
// Border and shading groups

void TDoc::GetGroupRange(int32_t par, bool shading, int32_t& first, int32_t& last, int32_t reach) {
  first = last = par;
  if (par < 0 || par >= ParCount()) return;
  // The bounds start as the paragraph alone, so one without a section or container forms a group
  // by itself. The branches below widen them to the cell, section, container or story that a group
  // must not leave.
  int32_t lo = par, hi = par;
  int32_t story = GetStoryOfPar(par);
  if (IsTablePar(par)) {
    TTextRange cell;
    GetCellRange(par, cell);
    lo = cell.Start.Pos.Par;
    hi = cell.End.Pos.Par;
  } else if (story == 0) {
    if (TSection* s = GetParSection(par)) {
      lo = std::max(0, s->FirstPar);
      hi = std::min(ParCount() - 1, s->LastPar);
    }
  } else if (story == 3) {
    int32_t f, l;
    if (TField* container = ContainerOfPar(par); container && ContainerParRange(container, f, l)) {
      lo = f;
      hi = l;
    }
  } else {
    StoryBounds(par, lo, hi);
  }
  const TParFormat& given = Par(par)->Format;
  // Each candidate is compared with the given paragraph and not with its neighbour, so small
  // differences in indent can't add up along the group. For shading groups a candidate only needs
  // a value that is not negative; it needn't be the same shading.
  auto joins = [&](int32_t p) {
    const TParFormat& f = Par(p)->Format;
    if (f.Get(TParFormat::Borders) != given.Get(TParFormat::Borders)) return false;
    if (shading && f.Get(TParFormat::Shading) < 0) return false;
    if (!TwipsNearlyEqual(f.Get(TParFormat::LeftIndent), given.Get(TParFormat::LeftIndent)) ||
        !TwipsNearlyEqual(f.Get(TParFormat::RightIndent), given.Get(TParFormat::RightIndent)))
      return false;
    int32_t a = f.Get(TParFormat::FirstIndent), b = given.Get(TParFormat::FirstIndent);
    // First-line indents of 0 and 360 join, as neither is negative, but -360 and 0 do not: a
    // negative one has to match within the tolerance.
    return TwipsNearlyEqual(a, b) || (a >= 0 && b >= 0);
  };
  while (first - 1 >= lo && par - first < reach && joins(first - 1)) --first;
  while (last + 1 <= hi && last - par < reach && joins(last + 1)) ++last;
}

void TDoc::GetBorderGroupRange(int32_t par, int32_t& first, int32_t& last, int32_t reach) {
  GetGroupRange(par, false, first, last, reach);
}

void TDoc::GetShadingGroupRange(int32_t par, int32_t& first, int32_t& last, int32_t reach) {
  GetGroupRange(par, true, first, last, reach);
}

// ---------------------------------------------------------------------------------------------

std::vector<TTableRow*> TDoc::GetRowsToSort() const {
  // With a selection, the rows it touches are taken; with a caret, all rows of its table. Header
  // rows are then removed, which leaves the cached row list untouched because rows is a copy. The
  // result is empty if the caret is outside tables.
  std::vector<TTableRow*> rows;
  if (HasSelection()) {
    rows = GetSelectedRows();
  } else if (IsTablePar(Caret.Pos.Par)) {
    TTextRange table;
    GetTableRows(Caret.Pos.Par, table, &rows);
  }
  std::erase_if(rows, [](const TTableRow* r) { return r->Format.HeaderRow != 0; });
  return rows;
}
