// Table operations: inserting tables, moving between cells, row formats, converting between
// tables and text, and the repair pass every structural change ends with (rows, columns, cells,
// deleting, merging, splitting and sizing are in document/TableEdits.cpp). All changes go through the insert and delete core and the
// recorded sub-operations, so undo and redo need nothing of their own.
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
#include "layout/TableLayout.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"

namespace TableParts {

// Walks the table from its first paragraph, taking the paragraph after a row's end as the start of
// the next row. A paragraph outside a table gives an empty list. The spans are a snapshot of
// paragraph numbers: an insertion or removal makes those below it stale, so callers edit from the
// bottom up or ask again.
std::vector<TRowSpan> RowSpans(const TDoc& d, int32_t par) {
  std::vector<TRowSpan> out;
  if (!d.IsTablePar(par)) return out;
  TTextRange t;
  d.GetTableRange(par, t);
  for (int32_t p = t.Start.Pos.Par; p <= t.End.Pos.Par;) {
    int32_t e = d.GetRowEndPar(p);
    out.push_back({p, e, d.GetTableRow(p)});
    p = e + 1;
  }
  return out;
}

// The first paragraphs of a row's cells (the row-end paragraph not included).
std::vector<int32_t> CellStarts(const TDoc& d, int32_t rowFirst) {
  std::vector<int32_t> out;
  int32_t end = d.GetRowEndPar(rowFirst);
  // A cell of several paragraphs gives one entry, because the step goes from its last paragraph
  // straight to the next cell.
  for (int32_t p = rowFirst; p < end; p = d.GetCellLastPar(p) + 1) out.push_back(p);
  return out;
}

// The stored count is clamped before it is used as a loop bound, so a bad value cannot take an
// index past the Cells array.
int32_t CellCount(const TRowFormat& f) { return std::clamp(f.CellCount, 0, kMaxRowCells); }

// Cells store only their right edge; the left edge is the right edge of the neighbour before. With
// LeftEdge 0 and right edges 1000 and 2500, cell 1 runs from 1000 to 2500.
int32_t CellLeft(const TRowFormat& f, int32_t i) { return i == 0 ? f.LeftEdge : f.Cells[i - 1].RightEdge; }

// The cell whose right edge is the edge (within 4 twips); -1 when none.
int32_t CellAtRightEdge(const TRowFormat& f, int32_t edge) {
  for (int32_t i = 0; i < CellCount(f); ++i)
    if (TwipsNearlyEqual(f.Cells[i].RightEdge, edge)) return i;
  return -1;
}

// Counterpart of CellAtRightEdge. Cells of different rows are matched by position and not by
// index, since rows of one table may have different numbers of cells.
int32_t CellAtLeftEdge(const TRowFormat& f, int32_t edge) {
  for (int32_t i = 0; i < CellCount(f); ++i)
    if (TwipsNearlyEqual(CellLeft(f, i), edge)) return i;
  return -1;
}

// A length of 1 means that the paragraph has nothing but its end code. The cell must also be a
// single paragraph, so a cell with an extra empty paragraph does not count as empty.
bool CellHoldsOnlyItsEnd(const TDoc& d, int32_t cellFirst) {
  return d.GetCellLastPar(cellFirst) == cellFirst && d.ParLength(cellFirst) == 1;
}

// A cell takes another's paddings, borders and shading.
void CopyCellLook(TTableCell& to, const TTableCell& from) {
  // The right edge, the merge flags and the vertical alignment are left alone; callers that want
  // the alignment copy VertAlign themselves.
  to.TopPadding = from.TopPadding;
  to.LeftPadding = from.LeftPadding;
  to.RightPadding = from.RightPadding;
  to.BottomPadding = from.BottomPadding;
  to.CopyCellBorders(from);
  to.Shading = from.Shading;
}

// A row takes another's left edge, alignment, paddings and keep-together and header flags, and
// with sizes its preferred width and height too.
void TakeRowLook(TRowFormat& to, const TRowFormat& from, bool sizes) {
  // The cells and their count stay as they are, so the row's column structure survives. Only
  // LeftEdge can shift, which moves the left side of the first cell.
  to.LeftEdge = from.LeftEdge;
  to.Alignment = from.Alignment;
  to.LeftPadding = from.LeftPadding;
  to.TopPadding = from.TopPadding;
  to.RightPadding = from.RightPadding;
  to.BottomPadding = from.BottomPadding;
  to.KeepTogether = from.KeepTogether;
  to.HeaderRow = from.HeaderRow;
  if (sizes) {
    to.PreferredWidth = from.PreferredWidth;
    to.Height = from.Height;
  }
}

void ShowColumnLimit() { ShowInfo(Msg(SThisOperationWouldExceedThe)); }

// The text of one new cell: its character format, the cell end and a break with its
// paragraph format.
void AppendCellText(TMemory& buf, const TCharFormat& cf, const TParFormat& pf) {
  AppendCharFormatCodes(buf, cf, nullptr);
  AppendInlineCode(buf, icCellEnd, 0);
  AppendParBreakWithFormat(buf, pf);
}

void AppendRowEnd(TMemory& buf, const TTableRow& row) {
  // The row-end code carries the row object's handle, which is how the text refers to its format.
  // The TTableRow must therefore exist before its text is built, and must stay alive while the
  // text is inserted.
  AppendInlineCode(buf, icRowEnd, static_cast<int32_t>(row.Handle));
  AppendParBreakWithFormat(buf, TableParFormat);
}

// Steps through the block in 16-bit units. A zero unit opens an inline code, which is skipped
// whole so that its payload cannot be mistaken for a break; a paragraph format after a break is
// skipped for the same reason.
int32_t CountBreaks(const TMemory& buf) {
  int32_t n = 0;
  for (int32_t b = 0; b + 2 <= buf.Size;) {
    uint16_t u = GetLE16(buf.Data + b);
    if (u == 0) {
      b += kInlineCodeSize;
    } else if (u == kParBreakMark) {
      ++n;
      b += 2;
      if (b + 2 <= buf.Size && GetLE16(buf.Data + b) == kParFormatMark) b += 2 + kParFormatSize;
    } else {
      b += 2;
    }
  }
  return n;
}

// Inserts a block at a position (its own formats; nothing appended after it).
void InsertBlock(TDoc& d, TMemory& buf, const TTextPos& pos) {
  // The position may lie one paragraph past the end, as when a row is added below the last one, so
  // the story is looked up from the last existing paragraph in that case.
  d.InsertTextBlock(buf, pos, 1, static_cast<uint8_t>(d.StoryOfPar(std::min(pos.Par, d.ParCount() - 1))),
                    CountBreaks(buf));
}

// Removes the text between two positions as one recorded change; the removed bytes (a text
// block) are copied to taken when asked.
void RemoveText(TDoc& d, TTextPos s, TTextPos e, TMemory* taken) {
  // An empty or reversed range records nothing, and taken then keeps whatever it held before.
  if (CompareTextPos(s, e) >= 0) return;
  d.DetachFieldCodes(s, e, false);
  TInsDelOp* op = RecordRemoval(&d, s, e, idRegisters, true);
  if (taken) {
    taken->SetSize(0);
    // The operation keeps a removed block in Text, or the character itself in SingleChar when
    // there is no block. Both cases reach the caller as bytes that InsertBlock can put back.
    if (op->Text)
      taken->AppendMemory(*op->Text);
    else
      taken->AppendWord(op->SingleChar);
  }
  d.ReattachFieldCodes(s, s);
}

// The range ends at the start of the paragraph after last, so the final break goes too and no
// empty paragraph is left behind.
void RemoveParagraphs(TDoc& d, int32_t first, int32_t last) { RemoveText(d, TTextPos{first, 0}, TTextPos{last + 1, 0}); }

// Switches the end code of a paragraph: 4 a cell end, 2 a paragraph mark.
void SwitchEndCode(TDoc& d, int32_t par, uint8_t state) {
  auto* op = new TFastReplaceOp2();
  op->Doc = &d;
  op->Par = par;
  // The end code is the last character of the paragraph. It is replaced in place, so paragraph
  // numbers and lengths held by the caller remain valid.
  op->Offset = d.ParLength(par) - 1;
  op->State = state;
  op->Execute();
}

void SetParFormatTo(TDoc& d, int32_t par, const TParFormat& f) {
  const TParFormat& have = d.Par(par)->Format;
  // Equal formats return before an operation is created, so an unchanged paragraph adds nothing to
  // undo. Otherwise only the attributes that differ are recorded.
  if (have == f) return;
  auto* op = new TFmtParsOp();
  op->Doc = &d;
  for (int a = 0; a < kParAttrCount; ++a)
    if (have.Get(a) != f.Get(a)) op->Add(par, a, f.Get(a));
  op->Execute();
}

TCharFormat CharFormatAtCell(TDoc& d, int32_t cellFirst) {
  TCharFormat cf;
  d.GetCharFormat(cellFirst, 0, cf);
  return cf;
}

// A row format with count empty cells of a cell's text added after the cell's last paragraph
// (after true) or before its first (after false).
void InsertEmptyCells(TDoc& d, int32_t cellFirst, int32_t count, bool after) {
  // Only text is inserted here; the row format's cell count is not touched, so the caller has to
  // keep the two in step. The formats are read before the insertion, while cellFirst still names
  // the original cell.
  if (count <= 0) return;
  TPooledMemory buf;
  TCharFormat cf = CharFormatAtCell(d, cellFirst);
  TParFormat pf = d.Par(cellFirst)->Format;
  for (int32_t i = 0; i < count; ++i) AppendCellText(*buf, cf, pf);
  InsertBlock(d, *buf, TTextPos{after ? d.GetCellLastPar(cellFirst) + 1 : cellFirst, 0});
}

// Moves a cell's content (without its end code) to the start of another cell's first
// paragraph; the source is left holding only its end code.
void MoveCellContent(TDoc& d, int32_t fromFirst, int32_t& toFirst) {
  int32_t last = d.GetCellLastPar(fromFirst);
  // A source cell with nothing but its end code has nothing to move, so neither cell is changed.
  if (last == fromFirst && d.ParLength(fromFirst) <= 1) return;
  TPooledMemory taken;
  int32_t before = d.ParCount();
  RemoveText(d, TTextPos{fromFirst, 0}, TTextPos{last, d.ParLength(last) - 1}, taken.Get());
  // Taking out a source of several paragraphs shifts a target below it. With the source in
  // paragraphs 5 to 7 and the target at 8, the removal joins three paragraphs into one, and
  // toFirst becomes 6. The caller gets the corrected number back through the reference.
  if (toFirst > fromFirst) toFirst -= before - d.ParCount();
  InsertBlock(d, *taken, TTextPos{toFirst, 0});
}

// Template choice for item i of n from t template items.
int32_t TemplateIndex(int32_t i, int32_t n, int32_t t) {
  // The first and last items map to the template's first and last, and those between take the
  // inner ones, repeating the last inner one. For n = 5 and t = 3 the choices are 0, 1, 1, 1, 2;
  // with a single template item the result is 0 throughout.
  if (i == 0) return 0;
  if (i == n - 1) return t - 1;
  return std::max(0, std::min(i, t - 2));
}

// Writes to the post actions and not to the document's own selection and caret, which
// SelectCellText sets directly.
void SetSelectionRange(TDoc& d, const TTextRange& r) {
  TPostActions& pa = d.GetPostActions();
  pa.Selection->SetRange(r);
  pa.Caret.Pos = r.End.Pos;
  pa.Caret.Line = 0;
}

void SetPostCaret(TDoc& d, int32_t par, int32_t offset) {
  TPostActions& pa = d.GetPostActions();
  pa.Selection->Reset();
  // The paragraph is clamped first, because the offset is then clamped against that paragraph's
  // length.
  par = std::clamp(par, 0, d.ParCount() - 1);
  pa.Caret = TLinePos{};
  pa.Caret.Pos = TTextPos{par, std::clamp(offset, 0, d.ParLength(par))};
}

// The rows the selection covers (each once, top to bottom), or the caret's row.
std::vector<TRowSpan> SelectedRowSpans(TDoc& d) {
  std::vector<TRowSpan> out;
  for (TTableRow* row : d.GetSelectedRows()) {
    int32_t first = row->RowRange.Start.Pos.Par;
    out.push_back({first, d.GetRowEndPar(first), row});
  }
  if (out.empty() && d.IsTablePar(d.Caret.Pos.Par)) {
    int32_t first = d.GetRowFirstPar(d.Caret.Pos.Par);
    out.push_back({first, d.GetRowEndPar(first), d.GetTableRow(first)});
  }
  // Callers such as ConvertTableToText take the front as the topmost row and the back as the
  // lowest, and work through the list backwards, so the order has to follow the text.
  std::sort(out.begin(), out.end(), [](const TRowSpan& a, const TRowSpan& b) { return a.First < b.First; });
  return out;
}

// The selected ranges cut per row and per cell, or the caret's cell.
TCompoundFragment* SelectedCellRanges(TDoc& d) {
  // Both branches hand back a fragment that the caller has to manage; ApplyRowFormats does so by
  // wrapping it in a TPooledFragment.
  if (d.HasSelection()) {
    TCompoundFragment* f = d.SplitRangesByRows(*d.Selection);
    d.SplitRangesByCells(*f);
    return f;
  }
  TTextRange cell;
  d.GetCellRange(d.Caret.Pos.Par, cell);
  return AcquireFragmentWithRange(cell);
}

}  // namespace TableParts

using namespace TableParts;

// ---------------------------------------------------------------------------------------------
// Row formats

void TFmtRowsOp::Exchange() {
  // Swaps the recorded words with those in the rows, so the same routine does and undoes the
  // change: after a run, Changes holds the values needed to go back. Rows are found by handle at
  // every run, and a handle that no longer resolves is skipped.
  std::vector<TTableRow*> rows;
  for (TRowWords& c : Changes) {
    TTableRow* row = HandleTo<TTableRow>(c.Row);
    if (!row) continue;
    auto* words = reinterpret_cast<uint8_t*>(&row->Format);
    for (auto& [index, value] : c.Words) {
      uint32_t mine = GetLE32(words + 4 * index);
      PutLE32(words + 4 * index, value);
      value = mine;
    }
    // Set after the swap, so that a recorded word covering this flag cannot clear it again.
    row->Format.ChangedSinceLayout = 1;
    rows.push_back(row);
  }
  Done = !Done;
  Doc->ClearTableCaches();
  // Preferred widths follow the table's width once layout resolved it.
  if (Doc->IsTablePar(TablePar)) {
    TTextRange t;
    std::vector<TTableRow*> all;
    Doc->GetTableRows(TablePar, t, &all);
    // LayoutWidth is zero until layout has resolved it, and the widths are left alone until then.
    // The table's width runs from its smallest left edge to its largest right edge: 4500 twips
    // against a LayoutWidth of 9000 gives 4500 * 5000 / 9000 = 2500. A preferred width of 0 stays
    // 0.
    if (!all.empty() && all[0]->Format.LayoutWidth != 0) {
      int32_t left = INT32_MAX, width = 0;
      for (TTableRow* r : all) left = std::min(left, r->Format.LeftEdge);
      for (TTableRow* r : all)
        if (CellCount(r->Format) > 0) width = std::max(width, r->Format.Cells[CellCount(r->Format) - 1].RightEdge - left);
      for (TTableRow* r : all)
        if (r->Format.PreferredWidth != 0) r->Format.PreferredWidth = MulDiv(width, 5000, all[0]->Format.LayoutWidth);
    }
    Doc->InvalidateFrom(TablePar);
  }
  TPostActions& pa = Doc->GetPostActions();
  // Done was toggled above, so index 1 is used when the change has just been applied and index 0
  // when it has just been taken back.
  pa.ShowX = ShowX[Done ? 1 : 0];
  pa.ShowY = ShowY[Done ? 1 : 0];
  pa.ShowAt = ShowAt;
}

void TDoc::ApplyRowFormats(TFormatRowsArgs& args, bool storeSelection) {
  // An alignment of -1 means no change. This step comes before the check for rows, so a call that
  // only aligns the cells' paragraphs works with an empty row list.
  if (args.ParAlignment != -1) {
    TParFormat f = UndefinedParFormat;
    f.Set(TParFormat::Alignment, args.ParAlignment);
    TPooledFragment cells(SelectedCellRanges(*this));
    if (!IsFragmentEmpty(cells.Get())) FormatParagraphs(cells.Get(), nullptr, &f);
  }
  if (args.Rows.empty() || !IsTablePar(args.TablePar)) return;
  // The new records snap to the table's column edges.
  std::vector<int32_t> edges = GetTableColumnEdges(args.TablePar, nullptr, true);
  // Replaces a value by the table edge it nearly equals and leaves it alone when there is none.
  // Cells of neighbouring rows are matched by their edges, so small rounding differences must not
  // build up. The formats in args are changed in place.
  auto snap = [&](int32_t& v) {
    for (size_t i = edges.size(); i-- > 0;)
      if (TwipsNearlyEqual(v, edges[i])) {
        v = edges[i];
        return;
      }
  };
  auto op = std::make_unique<TFmtRowsOp>();
  op->Doc = this;
  // Rows and Formats are parallel lists; an entry without a partner is ignored.
  for (size_t i = 0; i < args.Rows.size() && i < args.Formats.size(); ++i) {
    TRowFormat& f = args.Formats[i];
    snap(f.LeftEdge);
    for (int32_t c = 0; c < CellCount(f); ++c) snap(f.Cells[c].RightEdge);
    const TTableRow* row = args.Rows[i];
    if (row->Format == f) continue;
    TFmtRowsOp::TRowWords words{row->Handle, {}};
    const auto* a = reinterpret_cast<const uint8_t*>(&row->Format);
    const auto* b = reinterpret_cast<const uint8_t*>(&f);
    // The formats are compared in units of 4 bytes, and only the differing ones are stored, with
    // their index and new value. A change at byte 40 becomes word 10, which Exchange finds again
    // at 4 * 10.
    for (uint32_t w = 0; w < sizeof(TRowFormat) / 4; ++w)
      if (memcmp(a + 4 * w, b + 4 * w, 4) != 0) words.Words.emplace_back(w, GetLE32(b + 4 * w));
    op->Changes.push_back(std::move(words));
  }
  if (op->Changes.empty()) return;
  op->TablePar = GetMergedCellStartPar(args.TablePar);
  for (int i = 0; i < 2; ++i) {
    op->ShowX[i] = args.ShowX[i];
    op->ShowY[i] = args.ShowY[i];
  }
  op->ShowAt = args.ShowAt;
  // Ownership is given up before the call, so the unique_ptr does not delete the operation once it
  // has run.
  op.release()->Execute();
  if (storeSelection) StoreSelectionInPostActions();
  // Normalising comes after the new formats are in the rows, since it reads them from there.
  // Callers that must not trigger it clear NormalizeAfterRowFormat first, as ApplyChanged does.
  if (NormalizeAfterRowFormat) NormalizeTable(args.TablePar);
}

void TDoc::FormatRows(TOpArg a1) {
  if (auto* args = reinterpret_cast<TFormatRowsArgs*>(a1)) ApplyRowFormats(*args, true);
}

void TDoc::SetRowFormat(TTableRow* row, int32_t tablePar, const TRowFormat& format) {
  TFormatRowsArgs args;
  args.Rows.push_back(row);
  args.Formats.push_back(format);
  args.TablePar = tablePar;
  ApplyRowFormats(args, false);
}

// NormalizeTable ends here, and ApplyRowFormats can itself call NormalizeTable, so the flag is
// cleared for the call to stop the two from calling each other, then put back to its earlier
// value. Rows that are null or already have their format are dropped from the lists.
void TableParts::ApplyChanged(TDoc& d, int32_t tablePar, const std::vector<TTableRow*>& rows,
                                const std::vector<TRowFormat>& formats) {
  TFormatRowsArgs args;
  args.TablePar = tablePar;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] && !(rows[i]->Format == formats[i])) {
      args.Rows.push_back(rows[i]);
      args.Formats.push_back(formats[i]);
    }
  uint8_t saved = d.NormalizeAfterRowFormat;
  d.NormalizeAfterRowFormat = 0;
  d.ApplyRowFormats(args, false);
  d.NormalizeAfterRowFormat = saved;
}

std::vector<TRowMeasure> TDoc::MeasureTableRows(const std::vector<TTableRow*>& rows) {
  std::vector<TRowMeasure> out(rows.size());
  // The result has one entry per row in the same order. Without a layout, or when measuring fails,
  // the entry is a default TRowMeasure, so callers can index it without checking the size.
  for (size_t i = 0; i < rows.size(); ++i)
    if (!Layout || !Layout->MeasureTableRow(*this, *rows[i], rows.size() == 1, out[i])) out[i] = TRowMeasure{};
  return out;
}

// ---------------------------------------------------------------------------------------------
// Normalisation

uint8_t TDoc::NormalizeTable(int32_t par) {
  // Repairs a table in two stages: it removes rows made up of continuation cells, then corrects
  // copies of the row formats and applies them together. The result is 1 when rows were removed
  // and 0 otherwise; format repairs alone do not show in it.
  if (SuspendTableNormalization || !IsTablePar(par)) return 0;
  TFlagScope busy1(*this, dsCollectTables);
  TFlagScope busy2(*this, dsNoCellRule);
  uint8_t result = 0;
  int32_t first = GetTableFirstPar(par);
  // Rows of nothing but continuation cells go.
  std::vector<TRowSpan> spans = RowSpans(*this, first);
  // Runs from the bottom up, so removing a row leaves the spans above it valid. A row whose format
  // has no cells is kept, as the test for continuation cells would pass for it without looking at
  // one.
  for (size_t i = spans.size(); i-- > 0;) {
    const TTableRow* row = spans[i].Row;
    if (!row || CellCount(row->Format) == 0) continue;
    bool allContinue = true;
    for (int32_t c = 0; c < CellCount(row->Format) && allContinue; ++c)
      allContinue = row->Format.Cells[c].IsContinuation();
    if (!allContinue) continue;
    RemoveParagraphs(*this, spans[i].First, spans[i].End);
    result |= 1;
  }
  // The removals may have taken the whole table, and then the paragraph at first is ordinary text
  // or gone. If the table is still there, its spans are read again because the old numbers are
  // stale.
  if (!IsTablePar(first)) return result;
  spans = RowSpans(*this, first);
  std::vector<int32_t> edges = GetTableColumnEdges(first, nullptr, true);
  std::vector<TTableRow*> rows;
  std::vector<TRowFormat> formats;
  std::vector<std::vector<bool>> empty;
  for (const TRowSpan& s : spans) {
    rows.push_back(s.Row);
    formats.push_back(s.Row ? s.Row->Format : TRowFormat());
    std::vector<bool> e;
    // Which cells are empty is worked out once, before the passes, because they change formats and
    // never the text.
    for (int32_t c : CellStarts(*this, s.First)) e.push_back(CellHoldsOnlyItsEnd(*this, c));
    empty.push_back(std::move(e));
  }
  const size_t n = rows.size();
  auto snap = [&](int32_t& v) {
    for (size_t i = edges.size(); i-- > 0;)
      if (TwipsNearlyEqual(v, edges[i])) {
        v = edges[i];
        return;
      }
  };
  // The repairs depend on each other across rows (a continuation cell that becomes a group's
  // first cell unmerges the cell above it): repeat until nothing changes.
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<TRowFormat> before = formats;
    for (size_t i = 0; i < n; ++i) {
      TRowFormat& f = formats[i];
      const int32_t count = CellCount(f);
      // Edges are snapped before the merge checks, since those find the cells above and below by
      // comparing edges.
      snap(f.LeftEdge);
      for (int32_t c = 0; c < count; ++c) snap(f.Cells[c].RightEdge);
      // Cell paddings of the row format are uniform over the table, with the top row deciding.
      if (i > 0) {
        const TRowFormat& top = formats[0];
        f.LeftPadding = top.LeftPadding;
        f.TopPadding = top.TopPadding;
        f.RightPadding = top.RightPadding;
        f.BottomPadding = top.BottomPadding;
      }
      for (int32_t c = 0; c < count; ++c) {
        TTableCell& cell = f.Cells[c];
        const int32_t edge = cell.RightEdge;
        if (cell.MergeFirst) {
          // A group's first cell takes the bottom border of its last cell.
          size_t last = i;
          int32_t lastCell = -1;
          // Follows the group downwards by right edge and stops at the first row without a
          // matching continuation cell, so last and lastCell name the group's lowest cell.
          for (size_t j = i + 1; j < n; ++j) {
            int32_t k = CellAtRightEdge(formats[j], edge);
            if (k < 0 || !formats[j].Cells[k].IsContinuation()) break;
            last = j;
            lastCell = k;
          }
          if (last > i) cell.Borders[3] = formats[last].Cells[lastCell].Borders[3];
        } else if (cell.MergeContinue) {
          // The merged cell above must have both edges of this one.
          int32_t above = i > 0 ? CellAtRightEdge(formats[i - 1], edge) : -1;
          if (above >= 0 && !TwipsNearlyEqual(CellLeft(formats[i - 1], above), CellLeft(f, c))) above = -1;
          // A continuation cell must be empty and sit under a cell of the same group. If it holds
          // text, or is in the first row, or its edges do not match, it becomes the first cell of
          // a group of its own, which keeps its text from being hidden by the merge.
          bool onlyEnd = c < static_cast<int32_t>(empty[i].size()) && empty[i][static_cast<size_t>(c)];
          if (onlyEnd && above >= 0 && formats[i - 1].Cells[above].MergeContinue) {
            cell.CopyCellBorders(formats[i - 1].Cells[above]);
          } else {
            // MergeContinue stays set beside MergeFirst. The row below relies on this, as it tests
            // MergeContinue on the cell above to see whether that cell belongs to a group.
            cell.MergeFirst = 1;
          }
        }
      }
      // A second loop, so that cells made first cells just above are checked as well. A first cell
      // with no continuation under it is a group of one, and both flags are cleared to make it a
      // plain cell.
      for (int32_t c = 0; c < count; ++c) {
        TTableCell& cell = f.Cells[c];
        if (!cell.MergeFirst) continue;
        int32_t below = i + 1 < n ? CellAtRightEdge(formats[i + 1], cell.RightEdge) : -1;
        if (below >= 0 && !TwipsNearlyEqual(CellLeft(formats[i + 1], below), CellLeft(f, c))) below = -1;
        if (below < 0 || !formats[i + 1].Cells[below].IsContinuation()) cell.MergeFirst = cell.MergeContinue = 0;
      }
      // A row with no height of its own in which all cells belong to merged groups gets the fixed
      // height 360.
      if (f.Height == 0 && count > 0) {
        bool allMerged = true;
        for (int32_t c = 0; c < count && allMerged; ++c) allMerged = f.Cells[c].MergeContinue != 0;
        if (allMerged) f.Height = 360;
      }
      // Header rows must run unbroken from the top. Flags of 1, 0, 1 become 1, 0, 0, while a row
      // tied to the header row above by a merged cell becomes a header row too. The top row's own
      // flag is left as it is.
      if (i > 0) {
        if (formats[i - 1].HeaderRow) {
          for (int32_t c = 0; c < count; ++c)
            if (f.Cells[c].IsContinuation()) f.HeaderRow = 1;
        } else {
          f.HeaderRow = 0;
        }
      }
    }
    if (before == formats) break;
  }
  ApplyChanged(*this, first, rows, formats);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Inserting a table and moving between cells

void TDoc::InsertTable(TOpArg a1, TOpArg a2, TOpArg a3, TOpArg a4) {
  // The arguments are the row count, the column count, an optional pointer to a list of row
  // formats and a flag that turns off the separating paragraph. When formats are given, the cells
  // of a row come from its format and not from the column count.
  const int32_t rowCount = static_cast<int32_t>(a1), columns = static_cast<int32_t>(a2);
  const auto* given = reinterpret_cast<const std::vector<TRowFormat>*>(a3);
  const bool noSeparation = a4 != 0;
  if (rowCount <= 0 || columns <= 0) return;
  if (columns > kMaxRowCells) {
    ShowColumnLimit();
    return;
  }
  TTextPos pos = Caret.Pos;
  if (HasSelection()) {
    pos = Selection->Active()->End.Pos;
    // A selection that reaches the end of its paragraph puts the table before the next paragraph,
    // so no empty paragraph is split off.
    if (pos.Offset >= ParLength(pos.Par) - 1 && pos.Par + 1 < ParCount()) pos = TTextPos{pos.Par + 1, 0};
  }
  if (pos.Par < 0 || pos.Par >= ParCount()) return;
  // A table inside a cell would become cells of the table around it: no nested tables.
  if (IsTablePar(pos.Par)) return;
  auto splitAt = [&](const TTextPos& at) {
    TLinePos lp{};
    lp.Pos = at;
    UpdateInsertionFormat(lp, 0);
    InsertString(u"\r", at, 0);
  };
  TTextRange scope;
  GetEditScope(scope);
  // The position lies beyond the part that may be edited. Splitting the last paragraph just before
  // its end code creates a new last paragraph inside the scope, and the table goes in front of
  // that one.
  if (pos.Par > scope.End.Pos.Par) {
    int32_t last = scope.End.Pos.Par;
    splitAt(TTextPos{last, ParLength(last) - 1});
    pos = TTextPos{last + 1, 0};
  } else if (pos.Offset > 0 || (pos.Par > 0 && IsTablePar(pos.Par - 1) && !noSeparation)) {
    splitAt(pos);
    pos = TTextPos{pos.Par + 1, 0};
  }
  TCharFormat cf;
  GetCharFormat(pos.Par, pos.Offset, cf);
  TParFormat pf = Par(pos.Par)->Format;
  // The cells take the format of the paragraph at the insertion point, but not its pagination
  // settings, which would otherwise be repeated in every cell.
  pf.Set(TParFormat::KeepWithNext, 0);
  pf.Set(TParFormat::KeepTogether, 0);
  pf.Set(TParFormat::PageBreakBefore, 0);
  pf.Set(TParFormat::InTable, 1);
  TRowFormat base;
  for (int32_t c = 0; c < columns; ++c) (void)base.AddCell(TTableCell());
  TPooledMemory formats;
  std::vector<TRowFormat> tmpl;
  if (!given) tmpl = LoadDefaultTableTemplate(*formats);
  TPooledMemory buf;
  std::vector<std::unique_ptr<TTableRow>> made;
  for (int32_t i = 0; i < rowCount; ++i) {
    auto row = std::make_unique<TTableRow>();
    const TRowFormat* chosen = nullptr;
    if (given && !given->empty()) {
      // Rows beyond the given formats repeat the last one: two formats for five rows are used as
      // 0, 1, 1, 1, 1.
      row->Format = (*given)[static_cast<size_t>(std::min<int32_t>(i, static_cast<int32_t>(given->size()) - 1))];
    } else {
      row->Format = base;
      if (!tmpl.empty()) {
        chosen = &tmpl[static_cast<size_t>(TemplateIndex(i, rowCount, static_cast<int32_t>(tmpl.size())))];
        TakeRowLook(row->Format, *chosen, true);
      }
    }
    for (int32_t c = 0; c < CellCount(row->Format); ++c) {
      TCharFormat ccf = cf;
      TParFormat cpf = pf;
      TTableCell& cell = row->Format.Cells[c];
      if (chosen && CellCount(*chosen) > 0) {
        const TTableCell& t = chosen->Cells[TemplateIndex(c, CellCount(row->Format), CellCount(*chosen))];
        // The copies start from the format at the insertion point, so attributes the template
        // lacks, and the numbers left out of these loops, keep that value.
        if (t.CharFormat)
          for (int a = 2; a <= 21; ++a)
            if (a != 8) ccf.Set(a, t.CharFormat->Get(a));
        if (t.ParFormat)
          for (int a = 0; a <= 23; ++a)
            if (a != 8 && a != 15 && a != 16 && a != 18 && a != 19) cpf.Set(a, t.ParFormat->Get(a));
        // Set again because the copied template attributes may have overwritten it, and a cell's
        // paragraph must be marked as lying in a table.
        cpf.Set(TParFormat::InTable, 1);
        CopyCellLook(cell, t);
        cell.VertAlign = t.VertAlign;
      }
      // A new table starts without merged cells, whether its formats were given or came from the
      // template. The format pointers are dropped because the formats now live in the cell text
      // itself.
      cell.MergeFirst = cell.MergeContinue = 0;
      cell.ParFormat = nullptr;
      cell.CharFormat = nullptr;
      AppendCellText(*buf, ccf, cpf);
    }
    AppendRowEnd(*buf, *row);
    made.push_back(std::move(row));
  }
  InsertBlock(*this, *buf, pos);
  // A row that reached TableRowList through the inserted text is owned there and must not be
  // deleted here. A row that did not is still owned by made and is freed with it.
  for (auto& r : made)
    if (TableRowList->IndexOf(r.get()) >= 0) (void)r.release();
  SetPostCaret(*this, pos.Par, 0);
}

// Adds a row after a table's last row: a copy of that row without merges, its cells formatted
// like the start of the row's last cell.
static int32_t AddRowAfterTable(TDoc& d, int32_t rowFirst) {
  // Returns the first paragraph of the new row, or -1 when the reference row has no row object.
  // The copied format keeps the column edges, so the new row lines up with the one above.
  const TTableRow* ref = d.GetTableRow(rowFirst);
  if (!ref) return -1;
  auto row = std::make_unique<TTableRow>();
  row->Format = ref->Format;
  for (int32_t c = 0; c < CellCount(row->Format); ++c) row->Format.Cells[c].MergeFirst = row->Format.Cells[c].MergeContinue = 0;
  std::vector<int32_t> cells = CellStarts(d, rowFirst);
  int32_t lastCell = cells.empty() ? rowFirst : cells.back();
  TCharFormat cf = CharFormatAtCell(d, lastCell);
  TParFormat pf = d.Par(lastCell)->Format;
  TPooledMemory buf;
  for (int32_t c = 0; c < CellCount(row->Format); ++c) AppendCellText(*buf, cf, pf);
  AppendRowEnd(*buf, *row);
  int32_t at = d.GetRowEndPar(rowFirst) + 1;
  InsertBlock(d, *buf, TTextPos{at, 0});
  if (d.TableRowList->IndexOf(row.get()) >= 0) (void)row.release();
  return at;
}

// Selects a cell's text, or puts the caret in an empty cell; navigation changes no text, so
// the document's own caret and selection change.
static void SelectCellText(TDoc& d, int32_t cellFirst) {
  int32_t last = d.GetCellLastPar(cellFirst);
  d.Selection->Reset();
  d.Caret = TLinePos{};
  if (last == cellFirst && d.ParLength(cellFirst) <= 1) {
    d.Caret.Pos = TTextPos{cellFirst, 0};
  } else {
    // The selection stops before the cell's end code, so typing over it replaces the text and
    // leaves the cell in place.
    d.Selection->SetRange(TextRange(cellFirst, 0, last, d.ParLength(last) - 1));
    d.Caret.Pos = TTextPos{last, d.ParLength(last) - 1};
  }
  d.StoreSelectionInPostActions();
  d.SelectionChanged();
  d.ScrollToCaretRequest = 1;
}

void TDoc::GoToNextCell(int32_t par) {
  if (!IsTablePar(par)) return;
  // Passing through a merged cell's continuation stores that cell together with the start of its
  // group. When the caret is later in the group's first cell, the move goes on from the stored
  // lower row and not from the top one. The stored number is checked first, since the text may
  // have changed since.
  if (MergedNavFirstPar >= 0 && GetCellFirstPar(par) == MergedNavFirstPar && MergedNavBelowPar >= 0 &&
      MergedNavBelowPar < ParCount() && IsTablePar(MergedNavBelowPar))
    par = MergedNavBelowPar;
  for (int guard = 0; guard < 4096; ++guard) {
    int32_t rowEnd = GetRowEndPar(par);
    int32_t next = IsRowEndPar(par) ? rowEnd + 1 : GetCellLastPar(par) + 1;
    int32_t target;
    // True after the row's last cell, and also when the move began on the row end itself. Below
    // the last row of the table a new row is added and takes the caret; otherwise the move goes to
    // the first cell of the next row.
    if (next >= rowEnd) {
      if (rowEnd == GetTableLastPar(par)) {
        int32_t added = AddRowAfterTable(*this, GetRowFirstPar(par));
        if (added >= 0) {
          SetPostCaret(*this, added, 0);
          ScrollToCaretRequest = 1;
        }
        return;
      }
      target = rowEnd + 1;
    } else {
      target = next;
    }
    if (!IsMergedCellContinuation(target)) {
      SelectCellText(*this, target);
      return;
    }
    // A continuation cell has no text of its own to select, so its place is remembered and the
    // search goes on from it. The loop bound keeps damaged structure from causing an endless
    // search.
    MergedNavFirstPar = GetMergedCellStartPar(target);
    MergedNavBelowPar = target;
    par = target;
  }
}

void TDoc::GoToPrevCell(int32_t par) {
  if (!IsTablePar(par)) return;
  int32_t tableFirst = GetTableFirstPar(par);
  for (int guard = 0; guard < 4096; ++guard) {
    int32_t first = GetCellFirstPar(par);
    if (first <= tableFirst) return;
    int32_t prev = first - 1;
    // The paragraph before a row's first cell is the end of the row above, so one more step back
    // reaches the last cell of that row. At the table's first cell nothing happens; unlike
    // GoToNextCell, this never adds a row.
    if (IsRowEndPar(prev)) {
      if (prev - 1 < tableFirst) return;
      prev = prev - 1;
    }
    int32_t target = GetCellFirstPar(prev);
    if (!IsMergedCellContinuation(target)) {
      SelectCellText(*this, target);
      return;
    }
    par = target;
  }
}

// ---------------------------------------------------------------------------------------------
// Conversion between tables and text

namespace {

// Code 2 is the one listed value that differs from its character: it stands for the paragraph
// break. The others, listed or not, are used as character codes directly.
char16_t SeparatorChar(int32_t code) {
  switch (code) {
    case 2:
      return u'\r';
    case 9:
      return u'\t';
    case 44:
      return u',';
    default:
      return static_cast<char16_t>(code);
  }
}

bool IsDashLike(char16_t c) {
  return c == u'-' || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x2014 || c == 0x2015 ||
         c == PlainCharOfCode(icSpecialChar, scNoBreakHyphen) || c == PlainCharOfCode(icSpecialChar, scOptionalHyphen);
}

// A tab may be stored as a special character code or as a plain character, so both match. A hyphen
// as separator also matches the dashes and special hyphens in IsDashLike.
bool IsSeparator(char16_t c, char16_t sep) {
  if (sep == u'\t') return c == PlainCharOfCode(icSpecialChar, scTab) || c == u'\t';
  if (sep == u'-') return IsDashLike(c);
  return c == sep;
}

// Inserts one separator character with the format at the position.
void InsertSeparator(TDoc& d, const TTextPos& pos, char16_t sep) {
  TPooledMemory buf;
  TCharFormat cf;
  d.GetCharFormat(pos.Par, pos.Offset, cf);
  AppendCharFormatCodes(*buf, cf, nullptr);
  // Tabs are written as an inline code, while other separators go in as plain characters. The
  // character format is read at the position, so the separator looks like the text around it.
  if (sep == u'\t')
    AppendInlineCode(*buf, icSpecialChar, scTab);
  else
    buf->AppendWord(sep);
  InsertBlock(d, *buf, pos);
}

}  // namespace

void TDoc::ConvertTableToText() {
  const char16_t sep = SeparatorChar(GeneralOptions.TableToText_CellSep);
  std::vector<TRowSpan> rows;
  // A selection of kind 2 converts only the selected rows; otherwise the whole table around the
  // selection's start or the caret is converted.
  if (HasSelection() && GetTableSelectionKind() == 2) {
    rows = SelectedRowSpans(*this);
  } else {
    int32_t anchor = HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par;
    rows = RowSpans(*this, anchor);
  }
  if (rows.empty()) return;
  const int32_t firstPar = rows.front().First;
  int32_t lastPar = rows.back().End;
  // Rows are converted from the bottom up, so paragraphs that disappear do not move the rows still
  // to be done.
  for (size_t i = rows.size(); i-- > 0;) {
    const TRowSpan& s = rows[i];
    const TRowFormat f = s.Row->Format;
    std::vector<int32_t> cells = CellStarts(*this, s.First);
    int32_t tabTable = kUndefined32;
    // With tabs as separator, the row's paragraphs get a left tab stop at the right edge of each
    // placed cell, so the text keeps standing in the old columns.
    if (sep == u'\t') {
      TTabTable stops;
      for (int32_t c = 0; c < CellCount(f); ++c)
        if (f.Cells[c].RightEdge != kNotPlaced) stops.AddTabStop(f.Cells[c].RightEdge, tabLeft, tlNone);
      tabTable = TabManager()->Intern(stops);
    }
    for (int32_t p = s.First; p < s.End; ++p) {
      TParFormat pf = Par(p)->Format;
      pf.Set(TParFormat::InTable, 0);
      if (sep == u'\t') pf.Set(TParFormat::TabTable, tabTable);
      SetParFormatTo(*this, p, pf);
    }
    RemoveParagraphs(*this, s.End, s.End);
    --lastPar;
    // Counts the paragraphs the row leaves behind. Three cells in paragraphs 10 to 12 with the row
    // end at 13 start at 3; joining them with tabs leaves 1, so the text below begins at 10 + 1 =
    // 11.
    int32_t remaining = s.End - s.First;
    for (size_t c = cells.size(); c-- > 0;) {
      int32_t last = GetCellLastPar(cells[c]);
      // Cells are handled right to left, so the stored starts stay valid. The last cell, and every
      // cell when paragraphs are the separator, only swaps its end code for a paragraph mark.
      // Other cells lose their end code and break, which joins them to the next cell, and the
      // separator goes in at the joint.
      if (sep == u'\r' || c + 1 == cells.size()) {
        SwitchEndCode(*this, last, 2);
      } else {
        int32_t at = ParLength(last) - 1;
        RemoveText(*this, TTextPos{last, at}, TTextPos{last + 1, 0});
        InsertSeparator(*this, TTextPos{last, at}, sep);
        --lastPar;
        --remaining;
      }
    }
    // Rows of the table left below normalise on their own.
    int32_t after = s.First + remaining;
    if (after < ParCount() && IsTablePar(after)) NormalizeTable(after);
  }
  lastPar = std::clamp(lastPar, firstPar, ParCount() - 1);
  SetSelectionRange(*this, TextRange(firstPar, 0, lastPar, ParLength(lastPar)));
}

// Turns the selected paragraphs, or the caret's, into rows by replacing separators with cell ends
// and adding a row end after each row. A row count of zero or less sets no limit; with a limit,
// paragraphs beyond it stay ordinary text.
void TDoc::ConvertTextToTable(TOpArg a1, TOpArg a2, TOpArg a3) {
  const int32_t columns = static_cast<int32_t>(a1);
  int32_t rowsWanted = static_cast<int32_t>(a2);
  const char16_t sep = SeparatorChar(static_cast<int32_t>(a3));
  if (columns <= 0) return;
  if (columns > kMaxRowCells) {
    ShowColumnLimit();
    return;
  }
  TTextRange r;
  if (HasSelection())
    r = *Selection->Ranges(0);
  else
    SetRangeToPar(Caret.Pos.Par, r);
  if (IsTablePar(r.Start.Pos.Par) || IsTablePar(r.End.Pos.Par)) return;
  auto split = [&](const TTextPos& at) {
    TLinePos lp{};
    lp.Pos = at;
    UpdateInsertionFormat(lp, 0);
    InsertString(u"\r", at, 0);
  };
  // The range starts and ends with its paragraphs; the paragraph after the text stays apart.
  if (r.Start.Pos.Offset > 0 && r.Start.Pos.Offset < ParLength(r.Start.Pos.Par)) {
    split(r.Start.Pos);
    r.End.Pos.Par += 1;
    // When the range lies within one paragraph, its end also moves left by the part split off: a
    // range from offset 3 to 10 in paragraph 4 becomes offset 0 to 7 in paragraph 5.
    if (r.End.Pos.Par == r.Start.Pos.Par + 1) r.End.Pos.Offset -= r.Start.Pos.Offset;
    r.Start.Pos = TTextPos{r.Start.Pos.Par + 1, 0};
  }
  // A range ending at the very start of a paragraph holds none of its text, so the end moves back
  // to the paragraph before.
  if (r.End.Pos.Offset == 0 && r.End.Pos.Par > r.Start.Pos.Par) {
    --r.End.Pos.Par;
    r.End.Pos.Offset = ParLength(r.End.Pos.Par);
  }
  TTextRange scope;
  GetEditScope(scope);
  const int32_t endPar = r.End.Pos.Par;
  // Text behind the range is split off to stay outside the table. When the range reaches the end
  // of the scope or document, a new paragraph is made instead, so that something follows the
  // table. endPar stays valid, as both splits happen at or after it.
  if (r.End.Pos.Offset < ParLength(endPar) - 1) {
    split(r.End.Pos);
  } else if (endPar >= scope.End.Pos.Par || endPar + 1 >= ParCount()) {
    split(TTextPos{endPar, ParLength(endPar) - 1});
  }
  int32_t first = r.Start.Pos.Par, last = endPar;
  // Column and page breaks become line breaks.
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *Par(p);
    for (int32_t o = 0; o + 1 < par.Length; ++o) {
      char16_t c = par.CharAt(o);
      if (c == PlainCharOfCode(icSpecialChar, scColumnBreak) || c == PlainCharOfCode(icSpecialChar, scPageBreak)) {
        auto* op = new TFastReplaceOp2();
        op->Doc = this;
        op->Par = p;
        op->Offset = o;
        op->State = scLineBreak;
        op->Execute();
      }
    }
  }
  // The template row: the table above, else the table below, else the default.
  TRowFormat tmpl;
  bool fromTable = false;
  if (first > 0 && IsTablePar(first - 1)) {
    tmpl = GetTableRow(first - 1)->Format;
    // The paragraph directly after the text is kept between the tables, which is why the table
    // below is looked for at last + 2.
    fromTable = true;
  } else if (last + 2 < ParCount() && IsTablePar(last + 2)) {
    tmpl = GetTableRow(last + 2)->Format;
    fromTable = true;
  } else {
    TPooledMemory formats;
    std::vector<TRowFormat> def = LoadDefaultTableTemplate(*formats);
    if (!def.empty()) {
      TakeRowLook(tmpl, def.front(), true);
    }
    for (int32_t c = 0; c < columns; ++c) (void)tmpl.AddCell(TTableCell());
  }
  if (fromTable) {
    for (int32_t c = 0; c < CellCount(tmpl); ++c) tmpl.Cells[c].MergeFirst = tmpl.Cells[c].MergeContinue = 0;
    tmpl.HeaderRow = 0;
    if (CellCount(tmpl) != columns) {
      int32_t n = CellCount(tmpl);
      // A borrowed row with another number of cells keeps its total width, shared out evenly: 9000
      // twips from a left edge of 0 over four columns gives edges at 2250, 4500, 6750 and 9000.
      // Added cells copy the last one, and a row not yet placed stays unplaced.
      int32_t width = n > 0 ? tmpl.Cells[n - 1].RightEdge - tmpl.LeftEdge : 0;
      TTableCell lastCell = n > 0 ? tmpl.Cells[n - 1] : TTableCell();
      for (int32_t c = n; c < columns; ++c) tmpl.Cells[c] = lastCell;
      for (int32_t c = columns; c < n; ++c) tmpl.Cells[c] = TTableCell();
      tmpl.CellCount = columns;
      bool unplaced = n > 0 && lastCell.RightEdge == kNotPlaced;
      for (int32_t c = 0; c < columns; ++c)
        tmpl.Cells[c].RightEdge = unplaced ? kNotPlaced : tmpl.LeftEdge + MulDiv(width, c + 1, columns);
    }
  }
  if (rowsWanted <= 0) rowsWanted = INT32_MAX;
  int32_t p = first;
  int32_t made = 0;
  // last grows with each inserted paragraph, so the loop condition still refers to the end of the
  // original text.
  while (p <= last && made < rowsWanted) {
    int32_t rowFirst = p, rowLast;
    int32_t cellsMade = 0;
    if (sep == u'\r') {
      // Each paragraph becomes a cell, and the final row may fall short: seven paragraphs in three
      // columns give rows of 3, 3 and 1, the last filled up with two empty cells below.
      rowLast = std::min(last, p + columns - 1);
      for (int32_t q = rowFirst; q <= rowLast; ++q) SwitchEndCode(*this, q, 4);
      cellsMade = rowLast - rowFirst + 1;
    } else {
      // Up to columns - 1 separators, counted from the paragraph's end.
      int32_t available = 0;
      {
        TPar& par = *Par(p);
        for (int32_t o = par.Length - 2; o >= 0 && available < columns - 1; --o)
          if (IsSeparator(par.CharAt(o), sep)) ++available;
      }
      int32_t q = p;
      // Splits at the first separator left in the remaining text, at most columns - 1 times, so
      // surplus separators stay in the last cell. With three columns, a,b,c,d gives the cells a, b
      // and c,d.
      for (int32_t k = 0; k < available; ++k) {
        TPar& par = *Par(q);
        int32_t at = -1;
        for (int32_t o = 0; o + 1 < par.Length; ++o)
          if (IsSeparator(par.CharAt(o), sep)) {
            at = o;
            break;
          }
        if (at < 0) break;
        // Copied before the removal, because the first half needs the same paragraph format when
        // its new break is inserted.
        TParFormat pf = par.Format;
        RemoveText(*this, TTextPos{q, at}, TTextPos{q, at + 1});
        TPooledMemory buf;
        AppendInlineCode(*buf, icCellEnd, 0);
        AppendParBreakWithFormat(*buf, pf);
        InsertBlock(*this, *buf, TTextPos{q, at});
        ++q;
        ++last;
        ++cellsMade;
      }
      // Surplus tabs at the start of the last cell are dropped: a, three tabs and b in two columns
      // gives a and b, not b behind two tabs. Other separators are kept.
      if (sep == u'\t') {
        int32_t tabs = 0;
        while (tabs + 1 < ParLength(q) && IsSeparator(Par(q)->CharAt(tabs), sep)) ++tabs;
        if (tabs > 0) RemoveText(*this, TTextPos{q, 0}, TTextPos{q, tabs});
      }
      SwitchEndCode(*this, q, 4);
      ++cellsMade;
      rowLast = q;
    }
    auto row = std::make_unique<TTableRow>();
    row->Format = tmpl;
    TPooledMemory buf;
    TCharFormat cf = CharFormatAtCell(*this, rowLast);
    TParFormat cellFormat = Par(rowLast)->Format;
    cellFormat.Set(TParFormat::InTable, 1);
    // Missing cells are added as empty ones with the last cell's formats, so the cell ends in the
    // text match the column count in the row format.
    for (int32_t c = cellsMade; c < columns; ++c) AppendCellText(*buf, cf, cellFormat);
    AppendRowEnd(*buf, *row);
    int32_t added = columns - std::min(cellsMade, columns);
    InsertBlock(*this, *buf, TTextPos{rowLast + 1, 0});
    if (TableRowList->IndexOf(row.get()) >= 0) (void)row.release();
    for (int32_t q = rowFirst; q <= rowLast; ++q) {
      TParFormat pf = Par(q)->Format;
      pf.Set(TParFormat::InTable, 1);
      pf.Set(TParFormat::KeepWithNext, 0);
      pf.Set(TParFormat::KeepTogether, 0);
      pf.Set(TParFormat::PageBreakBefore, 0);
      SetParFormatTo(*this, q, pf);
    }
    last += added + 1;
    // Skips the added cells and the row end: with rowLast 6 and one added cell at 7, the row end
    // is 8 and the next text paragraph 9, which is 6 + 1 + 2.
    p = rowLast + added + 2;
    ++made;
  }
  SetPostCaret(*this, first, 0);
}

// ---------------------------------------------------------------------------------------------
// The format brush's rows

void TDoc::ApplyBrushRows(const std::vector<TRowFormat>& brushRows, uint8_t kind) {
  if (brushRows.empty() || !SelectionWithinOneTable()) return;
  // Kinds 2 and 3 also carry over the row settings, though not width and height. For other kinds a
  // selection on a row end is refused, since they format only cells.
  const bool wholeRows = kind == 2 || kind == 3;
  if (!wholeRows && SelectionOnRowEnd()) return;
  TPooledFragment targets(GetSelOrCaretParRanges());
  SplitRangesByCells(*targets);
  // The selected cells of each row, rows in order.
  std::vector<TTableRow*> rows;
  std::vector<std::vector<int32_t>> cells;
  int32_t tablePar = -1;
  for (int32_t i = 0; i < targets->Count(); ++i) {
    const TTextRange& r = *targets->Ranges(i);
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < ParCount(); p = GetCellLastPar(p) + 1) {
      if (!IsTablePar(p) || IsRowEndPar(p)) continue;
      TTableRow* row = GetTableRow(p);
      if (!row) continue;
      if (tablePar < 0) tablePar = p;
      if (rows.empty() || rows.back() != row) {
        // Several ranges can touch the same row or cell, so both are looked up before being added.
        // A repeated cell would otherwise use up a second brush cell and shift the pattern for
        // those after it.
        auto it = std::find(rows.begin(), rows.end(), row);
        if (it == rows.end()) {
          rows.push_back(row);
          cells.emplace_back();
        }
      }
      size_t at = static_cast<size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
      int32_t index = GetCellIndex(p);
      if (std::find(cells[at].begin(), cells[at].end(), index) == cells[at].end()) cells[at].push_back(index);
    }
  }
  if (rows.empty()) return;
  TFormatRowsArgs args;
  args.TablePar = tablePar;
  for (size_t n = 0; n < rows.size(); ++n) {
    // Target rows beyond the brush's rows repeat its last row.
    const TRowFormat& b = brushRows[std::min(n, brushRows.size() - 1)];
    TRowFormat f = rows[n]->Format;
    if (wholeRows) TakeRowLook(f, b, false);
    // Continuation cells of the brush's merged groups give nothing.
    std::vector<const TTableCell*> source;
    for (int32_t c = 0; c < CellCount(b); ++c)
      if (!b.Cells[c].IsContinuation()) source.push_back(&b.Cells[c]);
    if (source.empty()) continue;
    size_t next = 0;
    for (int32_t c : cells[n]) {
      if (c >= CellCount(f)) continue;
      // Selected cells take the brush cells in order and then repeat the last: two brush cells on
      // four selected ones are used as 0, 1, 1, 1. The count starts at the first selected cell,
      // not at the row's first column.
      const TTableCell& from = *source[std::min(next++, source.size() - 1)];
      CopyCellLook(f.Cells[c], from);
      f.Cells[c].VertAlign = from.VertAlign;
    }
    args.Rows.push_back(rows[n]);
    args.Formats.push_back(f);
  }
  // The rows are passed on together, so the brush makes one recorded format change for the whole
  // table.
  ApplyRowFormats(args, false);
}
