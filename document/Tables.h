// Table rows and cells. A table lives in the paragraph list: its paragraphs have the in-table
// attribute set, a cell's last paragraph ends with the cell-end code and every row ends with a
// paragraph that holds only the row-end code, whose value is the handle of the row's TTableRow.
// The row and cell records are fixed layouts so that rows are copied, compared and exchanged
// as plain blocks.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "document/CharFormat.h"
#include "document/Objects.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"

// A row holds at most this many cells.
inline constexpr int32_t kMaxRowCells = 63;
// An edge or padding that is not given (a cell not yet placed, a padding taken from the row).
inline constexpr int32_t kNotPlaced = INT32_MIN;
// The bounds of the row-end "cell" (an index beyond the row's cells).
inline constexpr int32_t kNoCellBound = 0x3FFFFFFF;
// Cells and rows spanning at least this many paragraphs beyond their first are cached.
inline constexpr int32_t kLongSpan = 65;

struct TTableCell {
  int32_t RightEdge = kNotPlaced;  // twips; the left edge is the previous cell's right edge
  int32_t TopPadding = kNotPlaced;
  int32_t LeftPadding = kNotPlaced;
  int32_t RightPadding = kNotPlaced;
  int32_t BottomPadding = kNotPlaced;
  uint8_t RelativeWidth = 0;
  uint8_t VertAlign = 0;  // 0 top, 1 centre, 2 bottom
  uint8_t MergeFirst = 0;
  uint8_t MergeContinue = 0;
  uint32_t Shading = 0xFF000000u;  // none
  uint32_t PatternColor = 0;       // 0x80000000: not given
  uint16_t ShadingPercent = 0;     // hundredths of a percent
  uint16_t Reserved1 = 0;
  TBorderSide Borders[4] = {CellBorder(), CellBorder(), CellBorder(), CellBorder()};  // left, top, right, bottom
  int32_t Reserved2 = 0;
  // Only the rows of the default table template name formats; nobody else sets them.
  const TParFormat* ParFormat = nullptr;
  const TCharFormat* CharFormat = nullptr;

  // The first cell of a vertically merged group, or one of the cells below it.
  bool IsContinuation() const { return MergeContinue && !MergeFirst; }
  void CopyCellBorders(const TTableCell& source) {
    for (int i = 0; i < 4; ++i) Borders[i] = source.Borders[i];
  }
  // Top, right and bottom take the left side's border.
  void SetCellBordersLikeFirst() {
    for (int i = 1; i < 4; ++i) Borders[i] = Borders[0];
  }
  // Compared as blocks (the record has no padding).
  bool operator==(const TTableCell& o) const { return memcmp(this, &o, sizeof o) == 0; }

  static constexpr TBorderSide CellBorder() { return TBorderSide{10, 1, static_cast<int32_t>(0xFF000000u), 0, {0, 0, 0}}; }
};
static_assert(sizeof(TTableCell) == 168 && std::has_unique_object_representations_v<TTableCell>,
              "a cell is a block without padding");

inline constexpr TBorderSide kNoBorderSide{0, 0, 0, 0, {0, 0, 0}};

// The format of one row and of each of its cells.
struct TRowFormat {
  int32_t LeftEdge = 0;
  int32_t CellCount = 0;
  int32_t Alignment = 0;  // of the row between the margins: 0 left, 1 centred, 2 right
  int32_t Height = 0;     // 0 automatic, > 0 at least, < 0 exactly the absolute value
  int32_t PreferredWidth = 5000;  // fiftieths of a percent; 0: the cell edges are absolute
  int32_t LeftPadding = 108;
  int32_t TopPadding = 0;
  int32_t RightPadding = 108;
  int32_t BottomPadding = 0;
  uint32_t Shading = 0xFF000000u;
  uint32_t PatternColor = 0;
  int32_t ShadingPercent = 0;
  int32_t LayoutWidth = 0;    // kept by layout
  int32_t ResolvedWidth = 0;  // kept by layout
  uint8_t KeepTogether = 0;
  uint8_t HeaderRow = 0;
  uint8_t ChangedSinceLayout = 0;
  uint8_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  TTableCell Cells[kMaxRowCells];
  // Left, top, right, bottom, inside horizontal, inside vertical: what a reader found for the
  // row; nothing in the document model reads them.
  TBorderSide RowBorders[6] = {kNoBorderSide, kNoBorderSide, kNoBorderSide,
                               kNoBorderSide, kNoBorderSide, kNoBorderSide};
  int32_t WidthType = 0;
  int32_t Reserved3 = 0;

  // Appends a cell; false (the row unchanged) when the row has all its cells already. Every
  // table operation and reader adds cells through this.
  [[nodiscard]] bool AddCell(const TTableCell& cell = TTableCell()) {
    if (CellCount < 0 || CellCount >= kMaxRowCells) return false;
    Cells[CellCount++] = cell;
    return true;
  }
  bool operator==(const TRowFormat& o) const { return memcmp(this, &o, sizeof o) == 0; }
};
static_assert(std::has_unique_object_representations_v<TRowFormat>, "a row format is a block without padding");

// The record of one row, referenced by its row-end code only; the document frees it with the
// text that holds the code.
class TTableRow : public THandled<TTableRow> {
 public:
  int32_t RowIndex = 0;   // position in the table, 0 for the first row
  int32_t SortIndex = 0;  // scratch of the row sort
  TTextRange RowRange{};  // refreshed by TDoc::GetSelectedRows
  TRowFormat Format;
  // The rows above and below (handles, 0 for none) that layout last computed the row's
  // geometry with; kept out of the format so that copies of a format never carry them.
  THandle32 LayoutPrevRow = 0;
  THandle32 LayoutNextRow = 0;
};

// What TDoc::FormatRows changes: new formats for rows of one table (one per row, in the same
// order), optionally a paragraph alignment (-1: none) for the selected cells first, and the
// points to show after the change is undone (first) and made or redone (second); x kNotPlaced
// shows nothing.
struct TFormatRowsArgs {
  std::vector<TTableRow*> Rows;
  std::vector<TRowFormat> Formats;
  int32_t ParAlignment = -1;
  int32_t TablePar = 0;
  int32_t ShowX[2] = {kNotPlaced, kNotPlaced};
  int32_t ShowY[2] = {0, 0};
  TLinePos ShowAt{};
};

// What layout measured of a row: the sum of its laid-out heights, of its text heights, and the
// number of page pieces it was laid out in (0: not laid out).
struct TRowMeasure {
  int32_t Height = 0;
  int32_t TextHeight = 0;
  int32_t Pieces = 0;
};

// The keys of the row sort, set by the sort dialog: a 1-based column number each, negative for
// a descending key, 0 ends the list.
extern int8_t TableSortKeys[3];
// The bit of the general flag word "FlagsDOff" that makes the row sort case-sensitive.
inline constexpr uint32_t kCaseSensitiveSortBit = 1u << 21;
