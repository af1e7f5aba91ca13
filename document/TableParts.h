// What the parts of the table operations (document/TableOps.cpp, document/TableEdits.cpp) share:
// rows and cells of a table, the text of new cells, and the changes both make.
#pragma once

#include <cstdint>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "document/TextPos.h"

class TCompoundFragment;
class TDoc;
class TMemory;

namespace TableParts {

// One row of a table: its first paragraph, its row-end paragraph and its record.
struct TRowSpan {
  int32_t First, End;
  TTableRow* Row;
};
std::vector<TRowSpan> RowSpans(const TDoc& d, int32_t par);
// The first paragraphs of a row's cells (the row-end paragraph not included).
std::vector<int32_t> CellStarts(const TDoc& d, int32_t rowFirst);
int32_t CellCount(const TRowFormat& f);
int32_t CellLeft(const TRowFormat& f, int32_t i);
// The cell whose right edge is the edge (within 4 twips); -1 when none.
int32_t CellAtRightEdge(const TRowFormat& f, int32_t edge);
int32_t CellAtLeftEdge(const TRowFormat& f, int32_t edge);
bool CellHoldsOnlyItsEnd(const TDoc& d, int32_t cellFirst);
// A cell takes another's paddings, borders and shading.
void CopyCellLook(TTableCell& to, const TTableCell& from);
// A row takes another's left edge, alignment, paddings and keep-together and header flags, and
// with sizes its preferred width and height too.
void TakeRowLook(TRowFormat& to, const TRowFormat& from, bool sizes);
void ShowColumnLimit();
// The text of one new cell: its character format, the cell end and a break with its
// paragraph format.
void AppendCellText(TMemory& buf, const TCharFormat& cf, const TParFormat& pf);
void AppendRowEnd(TMemory& buf, const TTableRow& row);
int32_t CountBreaks(const TMemory& buf);
// Inserts a block at a position (its own formats; nothing appended after it).
void InsertBlock(TDoc& d, TMemory& buf, const TTextPos& pos);
// Removes the text between two positions as one recorded change; the removed bytes (a text
// block) are copied to taken when asked.
void RemoveText(TDoc& d, TTextPos s, TTextPos e, TMemory* taken = nullptr);
void RemoveParagraphs(TDoc& d, int32_t first, int32_t last);
// Switches the end code of a paragraph: 4 a cell end, 2 a paragraph mark.
void SwitchEndCode(TDoc& d, int32_t par, uint8_t state);
void SetParFormatTo(TDoc& d, int32_t par, const TParFormat& f);
TCharFormat CharFormatAtCell(TDoc& d, int32_t cellFirst);
// A row format with count empty cells of a cell's text added after the cell's last paragraph
// (after true) or before its first (after false).
void InsertEmptyCells(TDoc& d, int32_t cellFirst, int32_t count, bool after);
// Moves a cell's content (without its end code) to the start of another cell's first
// paragraph; the source is left holding only its end code.
void MoveCellContent(TDoc& d, int32_t fromFirst, int32_t& toFirst);
// Template choice for item i of n from t template items.
int32_t TemplateIndex(int32_t i, int32_t n, int32_t t);
void SetSelectionRange(TDoc& d, const TTextRange& r);
void SetPostCaret(TDoc& d, int32_t par, int32_t offset);
// The rows the selection covers (each once, top to bottom), or the caret's row.
std::vector<TRowSpan> SelectedRowSpans(TDoc& d);
// The selected ranges cut per row and per cell, or the caret's cell.
TCompoundFragment* SelectedCellRanges(TDoc& d);
// Applies changed copies of row formats in one change.
void ApplyChanged(TDoc& d, int32_t tablePar, const std::vector<TTableRow*>& rows,
                  const std::vector<TRowFormat>& formats);

}  // namespace TableParts
