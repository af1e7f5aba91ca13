// The borders of table cells as the table properties dialog edits them, on its copies of the row
// formats: which cells border which (vertical merges widen a cell over the rows it spans), the
// six sides summarized over a set of cells, and a border put on the sides of the cells of a set
// and on the facing sides of their neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "document/ParFormat.h"
#include "document/Tables.h"

// One cell of the row copies.
struct TCellRef {
  int32_t Row = 0, Cell = 0;
  bool operator==(const TCellRef& o) const { return Row == o.Row && Cell == o.Cell; }
};

// Sides: left 0, top 1, right 2, bottom 3, inside horizontal 4, inside vertical 5; as mask bits
// 1, 2, 4, 8, 16, 32.
enum : uint8_t { kAllOuterSides = 15, kInsideSides = 48, kAllSides = 63 };

// The neighbours of one cell within a cell set: a side mask (bit n set when a neighbour on side n
// belongs to the set) and the neighbours of each side.
class TCellNeighbors {
 public:
  TCellRef Cell;
  uint8_t Mask = 0;
  std::vector<TCellRef> Sides[4];
  void Add(int side, const TCellRef& neighbour) {
    Mask |= static_cast<uint8_t>(1u << side);
    Sides[side].push_back(neighbour);
  }
};

// The cell's edges in twips; a merged cell's rows run from its own to the last row it spans.
struct TCellSpan {
  int32_t Left = 0, Right = 0, FirstRow = 0, LastRow = 0;
};
TCellSpan CellBoxOf(const std::vector<TRowFormat>& rows, const TCellRef& cell);

// The neighbours of each cell of a set among the cells of the set, in the set's order.
std::vector<TCellNeighbors> FindCellNeighbors(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& set);
// Every cell of the rows.
std::vector<TCellRef> AllCells(const std::vector<TRowFormat>& rows);
// Adds the cells that continue a vertical merge below each merge-start cell of the set.
void AddMergedContinuations(const std::vector<TRowFormat>& rows, std::vector<TCellRef>& set);

// The six sides over a set of cells: an outer side where the neighbour is outside the set, an
// inside one otherwise, a shared edge taking the stronger of its two sides. mixed[i] is set when
// the cells disagree; a side no cell has is no border.
void SummarizeBorders(const std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets,
                      TBorderSide sides[6], bool mixed[6], bool present[6]);

// Puts borders on the sides of the target cells: the sides of clear become none, those of set
// become the border given (pasted[] per side when pasting: a pasted side of style 255 is none).
// Outer sides only where the cell has no target neighbour, inside sides only between targets;
// each border reaches the facing side of the neighbours across its edge by the neighbour rules
// (always with the whole table as the scope).
void ApplyCellBorders(std::vector<TRowFormat>& rows, const std::vector<TCellRef>& targets, uint8_t clear, uint8_t set,
                      const TBorderSide& border, const TBorderSide* pasted, bool wholeTable);

// A border that is a line.
bool IsBorderLine(const TBorderSide& side);
