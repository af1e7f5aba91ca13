// The working state of one TBox::LayoutRange call that the paragraph path (layout/BoxLayout.cpp)
// and the table path (layout/TableLayout.cpp) share: the stack of page checkpoints and the open
// keep-with-next chain.
#pragma once

#include <cstdint>
#include <vector>

#include "document/TextPos.h"
#include "foundation/Containers.h"
#include "layout/Boxes.h"

constexpr int32_t kNoChain = static_cast<int32_t>(0x80000000u);

// Kinds of the checkpoints of one LayoutRange call.
enum TCheckpointKind : uint8_t { ckLinesBox = 0, ckTable = 1, ckTableRow = 2, ckKeepChain = 3 };

// The checkpoints of one LayoutRange call: page snapshots with the result flags and range start
// in force when each was taken. Every snapshot a call pushes is restored or dropped before it
// returns.
class TCheckpointStack {
 public:
  explicit TCheckpointStack(TPage& page) : page_(page) {}
  ~TCheckpointStack() {
    while (!records_.empty()) Drop(records_.size() - 1);
  }
  TCheckpointStack(const TCheckpointStack&) = delete;
  TCheckpointStack& operator=(const TCheckpointStack&) = delete;

  void Push(uint8_t kind, uint8_t result, const TTextPos& start) {
    page_.SaveLayoutState();
    records_.push_back({reinterpret_cast<TMemory*>(page_.Snapshots->Last()), kind, result, start});
  }
  bool Has(uint8_t kind) const { return Find(kind) >= 0; }
  // Back to the newest checkpoint of a kind: the newer ones are dropped, the page is restored to
  // it and its flags and range start become current. False when there is none.
  bool RollBack(uint8_t kind, bool keepShapes, uint8_t& result, TTextPos& start) {
    const int32_t at = Find(kind);
    if (at < 0) return false;
    while (static_cast<int32_t>(records_.size()) - 1 > at) Drop(records_.size() - 1);
    if (keepShapes) page_.Flags |= bfKeepShapes;
    page_.RestoreLayoutState();
    page_.Flags &= ~bfKeepShapes;
    result = records_[at].Result;
    start = records_[at].Start;
    Drop(at);
    return true;
  }
  void Commit(uint8_t kind) {
    const int32_t at = Find(kind);
    if (at >= 0) Drop(at);
  }

 private:
  struct TRecord {
    TMemory* Snapshot;
    uint8_t Kind;
    uint8_t Result;
    TTextPos Start;
  };
  int32_t Find(uint8_t kind) const {
    for (int32_t i = static_cast<int32_t>(records_.size()) - 1; i >= 0; --i)
      if (records_[i].Kind == kind) return i;
    return -1;
  }
  void Drop(size_t i) {
    page_.DropLayoutState(records_[i].Snapshot);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  TPage& page_;
  std::vector<TRecord> records_;
};

// The state of one LayoutRange call, by reference, for the paths it hands a range to.
struct TRangeLayout {
  TCheckpointStack& Checkpoints;
  uint8_t& Result;
  bool& ShapesMoved;
  int32_t& ChainLast;  // the last paragraph of the open keep-with-next chain, or kNoChain
  bool& ChainFixed;    // the open chain cannot move: it began where nothing could go higher
  int32_t EndPar;      // the last paragraph the range reaches into

  void CloseChain() {
    Checkpoints.Commit(ckKeepChain);
    ChainLast = kNoChain;
  }
};

// Whether paragraph p keeps with the paragraph after it when laid out into box: ordinary
// paragraphs by their format, table rows by being header rows or holding a kept paragraph.
bool KeepsWithNext(TBox& box, int32_t p);
// Begins a keep-with-next chain at a paragraph start in box when none is open and p keeps with
// the next paragraph (a checkpoint of kind ckKeepChain at start).
void BeginKeepChain(TBox& box, TRangeLayout& state, const TTextPos& start);

// The table path of LayoutRange (layout/TableLayout.cpp): lays out the table that starts at the
// range's start into box, as far as it goes, and advances the range. True when layout goes on
// with the paragraph after the table; false when the box is finished (the result says why).
bool LayoutTable(TBox& box, TTextRange& range, TRangeLayout& state);

// Growth of tables and cells (layout/TableLayout.cpp), for TBox::GrowChild: how far a table box
// growing by growth must move down to clear the page's floating shapes; the room below a cell
// for half its shared bottom border (0 for boxes that are no real cells); and the shortfall a
// cell box asks of its table once its row's height applies.
int32_t TableClearanceBelowShapes(TBox& table, int32_t growth);
int32_t CellBottomBorderHalf(const TBox& cell);
int64_t CellRowShortfall(TBox& cell, int64_t shortfall);
// How far below a lines box's inner top the floating shapes its cell hosts reach (0 for none):
// the cell grows to hold them.
int32_t CellShapesBottom(TBox& lines, const TCellBox& cell);
