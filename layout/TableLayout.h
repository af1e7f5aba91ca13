// Table layout: the row geometry of a table (cell edges, percent widths, shared border widths),
// the winner of two border sides, the rows of the table-formats document and what layout
// measured of a row. The table path of box layout itself is in layout/BoxLayoutState.h.
#pragma once

#include <cstdint>
#include <vector>

#include "document/Tables.h"

class TDoc;
class TMemory;
class TTableBox;

// Brings the rows' geometry up to date for an available width: unset cell edges spread, percent
// widths applied and the shared border widths resolved. Nothing is done when no row's width,
// neighbours or changed byte differ from what the geometry was last computed with.
void UpdateRowGeometry(int32_t width, const std::vector<TTableRow*>& rows);
// Spreads cells without a right edge evenly over the width and, unless keepWidths, scales rows
// with a preferred width to it.
void SpreadRowGeometry(const std::vector<TTableRow*>& rows, int32_t width, bool keepWidths);

// The horizontal extent of a table: the smallest row left edge and the largest right edge of a
// row's last cell; false when no row has a cell.
bool TableExtent(const std::vector<TTableRow*>& rows, int32_t& left, int32_t& right);

// The width a border side has on its edge, as the geometry resolved it: the side's own width (0
// without a style) and the largest of the widths meeting on the same edge.
int32_t EffectiveBorderWidth(const TBorderSide& side);
int32_t SharedBorderWidth(const TBorderSide& side);

// Which of two border sides meeting on an edge wins: 1 a, -1 b, 0 equal. The flag bytes, when
// given, prefer the side whose flag is clear.
int32_t CompareBorderSides(const TBorderSide& a, const TBorderSide& b, const uint8_t* flagA = nullptr,
                           const uint8_t* flagB = nullptr);

// The bytes each cell takes in the cell-format buffer of LoadTableFormatRows: the paragraph
// format of its first paragraph, then the character format at its start.
constexpr int32_t kCellFormatBytes = 132;
// The row formats of the first table of the table-formats document ("Default Table.rtf" in the
// user data folder): the open document of that path, else the file loaded into a document of
// its own that is freed afterwards. With a buffer, it receives kCellFormatBytes per cell of every
// row, in order. Empty, silently, when there is no such file, it cannot be read or holds no
// table.
std::vector<TRowFormat> LoadTableFormatRows(TMemory* cellFormats);

// The default table template: the rows of LoadTableFormatRows, each cell's paragraph-format and
// character-format pointers set to its copies in formats (which the caller keeps meanwhile).
std::vector<TRowFormat> LoadDefaultTableTemplate(TMemory& formats);

// Moves the children of a table box across as the table's alignment and the view say, and sets
// its table rectangle (and the page's repeated-heading flag for a continuation with heading
// rows).
void FinishTableBox(TTableBox& table, const std::vector<TTableRow*>& rows);

// What the document's pages hold of a row: per page piece the tallest cell box and the largest
// sum of line heights of a cell, summed, and the number of pieces. Cells of vertically merged
// groups count only when the row is measured alone (then the first merge-first cell met does).
bool MeasureLaidOutTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out);
