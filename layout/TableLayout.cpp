// Table layout: a run of table paragraphs poured into a box as a table box holding one cell box
// per cell and row, plus a row-end box for each row's end mark. Rows are placed one at a time,
// each under a checkpoint of its own, so that a row that does not fit is undone without
// touching the rows before it. A table continues in the next box at a row boundary or, where
// allowed, inside a row; a continuation finds the piece before it by its TableId.
#include <algorithm>
#include <map>
#include <vector>

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "document/Tables.h"
#include "layout/BoxLayoutState.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "layout/TableLayout.h"
#include "platform/rtl/MathUtil.h"

namespace {

// Room for a row's end mark before it is measured.
constexpr int32_t kMarkRoom = 1440;
// Left of the end mark, beyond half the last cell's right border.
constexpr int32_t kMarkGap = 20;

bool IsRealCell(const TBox& box) { return (box.Flags & bfCell) && !(box.Flags & (bfHidden | bfRowEnd)); }

// A paragraph whose first line sits in a box of a laid-out page.
bool ParPlaced(TDoc& doc, int32_t p) {
  if (p < 0 || p >= doc.ParCount()) return false;
  TPar& par = *doc.Par(p);
  return par.LineCount() > 0 && IsLinePlaced(doc, par.GetLine(0));
}

TTextPos AfterLine(TDoc& doc, const TLine& line) {
  const int32_t p = line.Par->GetIndex();
  const int32_t end = line.PosStart + line.PosCount;
  return end >= doc.ParLength(p) ? TTextPos{p + 1, 0} : TTextPos{p, end};
}

int32_t InnerWidth(const TBox& box) { return box.Bounds.Width() - box.Insets.left - box.Insets.right; }

int32_t SectionTextWidth(TDoc& doc, int32_t par, const TBox& fallback) {
  const TSection* section = doc.GetPageSetupSection(par);
  return section ? section->Page.TextWidth : InnerWidth(fallback);
}

int32_t CellsOf(const TRowFormat& f) { return std::clamp(f.CellCount, 0, kMaxRowCells); }

// A merge-first cell box whose merge reaches below the row of the given index.
bool ContinuedBelow(const TCellBox& cell, int32_t rowIndex) {
  return cell.CellRec && cell.CellRec->MergeFirst && cell.MergeLastRow > rowIndex;
}

int32_t RowIndexOf(const TCellBox& cell) { return cell.Row ? cell.Row->RowIndex : 0; }

// The last row a piece placed and its range: every row placed has a box made for it (a cell,
// a placeholder, an end mark or a merged box continued from the piece before).
void LastPlacedRow(TDoc& doc, TTableBox& table, int32_t& index, TTextRange& range) {
  const TCellBox* best = nullptr;
  for (int32_t i = 0; i < table.ChildCount(); ++i) {
    const TBox* child = table.Child(i);
    if (child->Kind != bkCell) continue;
    const auto* cell = static_cast<const TCellBox*>(child);
    if (cell->Row && (!best || cell->PlacedRow > best->PlacedRow ||
                      (cell->PlacedRow == best->PlacedRow && RowIndexOf(*cell) > RowIndexOf(*best))))
      best = cell;
  }
  index = best->PlacedRow;
  range = best->RowRange;
  for (int32_t r = RowIndexOf(*best); r < index; ++r) doc.GetRowRange(range.End.Pos.Par + 1, range);
}

bool RowComplete(const std::vector<TCellBox*>& cells, int32_t rowIndex) {
  for (const TCellBox* c : cells)
    if (!ContinuedBelow(*c, rowIndex) && !(c->Flags & bfCellComplete)) return false;
  return true;
}

// The last table box of a table in a subtree, headers and footers left out.
TTableBox* LastTableBoxIn(TBox& box, int32_t tableId, const TBox* except) {
  if (box.Area == 3) return nullptr;
  for (int32_t i = box.ChildCount() - 1; i >= 0; --i) {
    TBox* child = box.Child(i);
    if (child == except) continue;
    if (child->Kind == bkTable) {
      if (static_cast<TTableBox*>(child)->TableId == tableId) return static_cast<TTableBox*>(child);
      continue;
    }
    if (TTableBox* found = LastTableBoxIn(*child, tableId, except)) return found;
  }
  return nullptr;
}

// The piece of the same table laid out before this one: on this page (an earlier column), else
// on the pages before it. The search stops at the page where the table would have started.
TTableBox* FindEarlierPiece(TTableBox& table) {
  TPage& page = *table.Page;
  TDoc& doc = *table.Doc;
  if (TTableBox* found = LastTableBoxIn(page, table.TableId, &table)) return found;
  const TAreaSet areas = table.Area < 8 ? static_cast<TAreaSet>(1u << table.Area) : kAllAreas;
  const auto startsBefore = [&](TPage& p) {
    const TLine* first = p.FindFirstLine(areas);
    return first && first->Par && first->Par->GetIndex() <= table.TableId;
  };
  if (startsBefore(page) || !doc.Pages) return nullptr;
  for (int32_t i = std::min(doc.Pages->Count, page.PageIndex) - 1; i >= 0; --i) {
    TPage* earlier = doc.Pages->Get<TPage>(i);
    if (!earlier || earlier == &page) continue;
    if (TTableBox* found = LastTableBoxIn(*earlier, table.TableId, nullptr)) return found;
    if (startsBefore(*earlier)) return nullptr;
  }
  return nullptr;
}

// The real cell boxes of a piece's last row: those ending where its last real cell ends.
std::vector<TCellBox*> LastRowOf(TTableBox& table) {
  std::vector<TCellBox*> cells;
  const TBox* last = nullptr;
  for (int32_t i = table.ChildCount() - 1; i >= 0 && !last; --i)
    if (IsRealCell(*table.Child(i))) last = table.Child(i);
  if (!last) return cells;
  for (int32_t i = 0; i < table.ChildCount(); ++i) {
    TBox* child = table.Child(i);
    if (IsRealCell(*child) && child->Bounds.bottom == last->Bounds.bottom) cells.push_back(static_cast<TCellBox*>(child));
  }
  return cells;
}

// Gives cells one bottom and places their content by their vertical alignment.
void SetCommonBottom(const std::vector<TCellBox*>& cells, int32_t bottom) {
  for (TCellBox* c : cells) {
    c->Bounds.bottom = bottom;
    c->AlignContent();
  }
}

int32_t LargestBottom(const std::vector<TCellBox*>& cells) {
  int32_t bottom = INT32_MIN;
  for (const TCellBox* c : cells) bottom = std::max(bottom, c->Bounds.bottom);
  return bottom;
}

TCellBox* NewCellBox(TTableBox& table, uint32_t flags, int32_t rowIndex) {
  auto* cell = static_cast<TCellBox*>(NewBox(&table, bkCell));
  cell->PlacedRow = rowIndex;
  cell->Flags = flags;
  cell->Area = table.Area;
  cell->MergeLastRow = 0;
  cell->CellRec = nullptr;
  cell->Row = nullptr;
  table.Add(cell);
  return cell;
}

// Names the cell a settled table box is laying out while it is (see TTableBox::LayingOut).
class TLayingOut {
 public:
  TLayingOut(TTableBox& table, TBox& cell) : table_(table) { table_.LayingOut = &cell; }
  ~TLayingOut() { table_.LayingOut = nullptr; }
  TLayingOut(const TLayingOut&) = delete;
  TLayingOut& operator=(const TLayingOut&) = delete;

 private:
  TTableBox& table_;
};

// One call of the table path: the table, its rows and the rows placed in this table box.
class TTableRun {
 public:
  TTableRun(TBox& box, TTextRange& range, TRangeLayout& state)
      : box_(box), doc_(*box.Doc), range_(range), state_(state), pageView_(doc_.ViewKind == 0) {}
  // The table box settles whole once its rows are laid out (or goes back to its pool).
  ~TTableRun() {
    if (table_) table_->OpenCells = nullptr;
  }
  TTableRun(const TTableRun&) = delete;
  TTableRun& operator=(const TTableRun&) = delete;

  bool Run();

 private:
  bool ChooseRow();
  bool PlaceRow();
  void MakeCells();
  void MakeRowEnd();
  bool LayOutCells();
  void LayOutPlaceholder(TCellBox& cell, const TTextRange& range);
  bool CutAtFoundShapes(TTextRange& range, bool& cut) const;
  void FinishPreviousRow(bool withRowHeight);
  void InsetCell(TCellBox& cell) const;
  int32_t MergeLastRow(int32_t rowIndex, int32_t rightEdge) const;
  TCellBox* CellAbove(int32_t rightEdge) const;
  void ShiftByTopInset();
  // Grows the table box to hold the repeated header rows; false when the box has no room for
  // them (the rows then start at the top, with no header rows repeated).
  bool HeadingRoomFits() {
    int32_t granted = 0;
    const int32_t growth = earlier_->HeadingBottom - (table_->Bounds.Height() - table_->Insets.top);
    return growth <= 0 || box_.GrowChild(table_, growth, false, granted);
  }
  void RollBackChainIfOpen();
  void ForgetVanishedChain() {
    if (state_.ChainLast != kNoChain && !state_.Checkpoints.Has(ckKeepChain)) state_.ChainLast = kNoChain;
  }

  TBox& box_;
  TDoc& doc_;
  TTextRange& range_;
  TRangeLayout& state_;
  const bool pageView_;

  std::vector<TTableRow*> rows_;
  TTextRange tableRange_{};
  TTableBox* table_ = nullptr;
  TTableBox* earlier_ = nullptr;
  bool atTop_ = false;
  bool started_ = false;  // the table starts in this box
  int32_t placed_ = 0;    // rows placed in this table box
  bool failed_ = false;

  std::vector<TCellBox*> prev_;  // the cells of the previous row
  int32_t prevIndex_ = 0;        // its index and range
  TTextRange prevRange_{};
  std::vector<TCellBox*> cur_;   // the cells of the current row (merged boxes from above included)
  std::vector<TCellBox*> fresh_;  // the cell boxes made for the current row, placeholders included
  TCellBox* rowEnd_ = nullptr;
  int32_t rowIndex_ = 0;
  int32_t rowFirst_ = 0;  // the current row's first paragraph
  TTextRange rowRange_{};
  bool shapesMoved_ = false;
  bool complete_ = false;  // the current row's cells are complete (merged ones continuing excepted)
  // The right edge of the row-end boxes of the rows placed in this table box, by their top.
  std::map<int32_t, int32_t> rowEndRights_;
};

bool TTableRun::Run() {
  TTextPos ignored;
  state_.Checkpoints.Push(ckTable, state_.Result, range_.Start.Pos);
  doc_.GetTableRows(range_.Start.Pos.Par, tableRange_, &rows_);
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->RowIndex = static_cast<int32_t>(i);
  atTop_ = box_.IsAtTop();
  table_ = static_cast<TTableBox*>(NewBox(&box_, bkTable));
  table_->Flags = bfTable | bfSettled;
  table_->OpenCells = &prev_;
  table_->Area = box_.Area;
  table_->TableId = tableRange_.Start.Pos.Par;
  table_->TableRect = TRect{};
  const int32_t top = box_.ChildCount() > 0 ? box_.Child(box_.ChildCount() - 1)->Bounds.bottom : box_.Insets.top;
  table_->Bounds = TRect{0, top, box_.Bounds.Width(), top};
  table_->Insets.left = box_.Insets.left;
  table_->Insets.right = box_.Insets.right;
  box_.Add(table_);

  earlier_ = FindEarlierPiece(*table_);
  if (earlier_) prev_ = LastRowOf(*earlier_);
  if (prev_.empty()) earlier_ = nullptr;
  if (earlier_) LastPlacedRow(doc_, *earlier_, prevIndex_, prevRange_);

  bool lastFitted = false;
  bool chosen = false;
  while (ChooseRow()) {
    chosen = true;
    lastFitted = PlaceRow();
    if (!lastFitted) break;
    const bool mergeBelow = std::any_of(cur_.begin(), cur_.end(),
                                        [&](const TCellBox* c) { return ContinuedBelow(*c, rowIndex_); });
    const int32_t rowEnd = rowRange_.End.Pos.Par;
    prev_ = cur_;
    prevIndex_ = rowIndex_;
    prevRange_ = rowRange_;
    const bool more = rowIndex_ + 1 < static_cast<int32_t>(rows_.size()) && state_.EndPar > rowEnd;
    if (!complete_ || !(mergeBelow || more)) break;
  }
  // The last placed row gets one bottom (the previous one when the current one failed).
  if (!prev_.empty() && prev_.front()->Parent == table_) {
    const int32_t bottom = LargestBottom(prev_);
    SetCommonBottom(prev_, bottom);
    if (started_ && table_->HeadingRowCount > 0 && prevIndex_ == table_->HeadingRowCount - 1)
      table_->HeadingBottom = bottom;
  }

  // A table without a row left to place takes no room: layout goes on after it.
  if (!chosen) {
    state_.Checkpoints.RollBack(ckTable, state_.ShapesMoved, state_.Result, ignored);
    ForgetVanishedChain();
    range_.Start.Pos = TTextPos{tableRange_.End.Pos.Par + 1, 0};
    return true;
  }
  // Nothing placed: the table goes and the box is finished.
  if (table_->IsEmpty()) {
    state_.Checkpoints.RollBack(ckTable, state_.ShapesMoved, state_.Result, ignored);
    ForgetVanishedChain();
    if (!(state_.Result & lrBoxFull)) state_.Result |= lrOverflow;
    if (state_.ChainLast != kNoChain) {
      if (state_.ChainFixed)
        state_.CloseChain();
      else
        RollBackChainIfOpen();
    }
    return false;
  }

  const bool ends = lastFitted && complete_ && rowIndex_ == static_cast<int32_t>(rows_.size()) - 1;
  if (ends) {
    table_->Flags |= bfTableEnd;
    range_.Start.Pos = TTextPos{tableRange_.End.Pos.Par + 1, 0};
    ShiftByTopInset();
    FinishTableBox(*table_, rows_);
    const int32_t chain = state_.ChainLast;
    if (chain != kNoChain && range_.Start.Pos.Par > chain + 1) state_.CloseChain();
    state_.Checkpoints.Commit(ckTable);
    return true;
  }

  // The table continues in the next box, from the row that failed or did not end here.
  range_.Start.Pos = TTextPos{lastFitted && complete_ ? rowRange_.End.Pos.Par + 1 : rowFirst_, 0};
  state_.Result |= lrBoxFull;
  if (failed_ && state_.ChainLast != kNoChain) {
    if (state_.ChainFixed || state_.ShapesMoved || shapesMoved_) {
      state_.CloseChain();
    } else {
      // The chain moves on whole, and whatever of the table it holds with it.
      state_.Checkpoints.RollBack(ckKeepChain, false, state_.Result, range_.Start.Pos);
      state_.ChainLast = kNoChain;
      if (state_.Checkpoints.Has(ckTable)) {
        if (table_->IsEmpty()) {
          state_.Checkpoints.RollBack(ckTable, false, state_.Result, ignored);
          if (!(state_.Result & lrBoxFull)) state_.Result |= lrOverflow;
          return false;
        }
        state_.Result |= lrBoxFull;
      } else if (!(state_.Result & lrBoxFull)) {
        state_.Result |= lrOverflow;
      }
    }
  }
  if (state_.Checkpoints.Has(ckTable)) {
    ShiftByTopInset();
    FinishTableBox(*table_, rows_);
    state_.Checkpoints.Commit(ckTable);
  }
  return false;
}

void TTableRun::RollBackChainIfOpen() {
  if (state_.Checkpoints.RollBack(ckKeepChain, state_.ShapesMoved, state_.Result, range_.Start.Pos)) {
    state_.ChainLast = kNoChain;
    if (!(state_.Result & lrBoxFull)) state_.Result |= lrOverflow;
  }
}

// Picks the row to place next; false when there is none.
bool TTableRun::ChooseRow() {
  const int32_t count = static_cast<int32_t>(rows_.size());
  if (count == 0) return false;
  if (prev_.empty()) {
    // The table starts here.
    table_->Flags |= bfTableStart;
    started_ = true;
    UpdateRowGeometry(pageView_ ? InnerWidth(*table_) : SectionTextWidth(doc_, table_->TableId, *table_), rows_);
    if (pageView_) {
      int32_t headers = 0;
      while (headers < count && rows_[headers]->Format.HeaderRow) ++headers;
      table_->HeadingRowCount = headers;
      table_->HeadingEnd = 0;
      if (headers > 0) {
        int32_t p = table_->TableId;
        for (int32_t r = 0; r < headers; ++r) p = doc_.GetRowEndPar(p) + 1;
        table_->HeadingEnd = p - 1;
      }
    }
    rowIndex_ = 0;
    rowFirst_ = table_->TableId;
    BeginKeepChain(box_, state_, TTextPos{rowFirst_, 0});
    return true;
  }
  if (!RowComplete(prev_, prevIndex_)) {
    // The row was split at a box end: the same row again, each cell where it stopped.
    rowIndex_ = prevIndex_;
    rowFirst_ = prevRange_.Start.Pos.Par;
    return true;
  }
  if (prev_.front()->Parent == table_) FinishPreviousRow(true);
  rowIndex_ = prevIndex_ + 1;
  rowFirst_ = prevRange_.End.Pos.Par + 1;
  // Rows already placed (their end marks sit in a box) are passed over.
  while (rowIndex_ < count && rowFirst_ <= tableRange_.End.Pos.Par && ParPlaced(doc_, doc_.GetRowEndPar(rowFirst_))) {
    rowFirst_ = doc_.GetRowEndPar(rowFirst_) + 1;
    ++rowIndex_;
  }
  if (rowIndex_ >= count || rowFirst_ > tableRange_.End.Pos.Par) return false;
  BeginKeepChain(box_, state_, TTextPos{rowFirst_, 0});
  return true;
}

// The cells of the previous row in this box that no merge continues get one bottom: the
// largest of their bottoms and, with the row's height, its top plus that height.
void TTableRun::FinishPreviousRow(bool withRowHeight) {
  std::vector<TCellBox*> ending;
  for (TCellBox* c : prev_)
    if (!ContinuedBelow(*c, prevIndex_)) ending.push_back(c);
  if (ending.empty()) return;
  int32_t bottom = LargestBottom(ending);
  // The row's height counts where the row starts: a row split at a box end had it there (its
  // cells here may all have ended in the piece before, and the box may be lower).
  const bool startsHere = std::any_of(ending.begin(), ending.end(), [](const TCellBox* c) { return c->Flags & bfCellStart; });
  const TCellBox* own = nullptr;  // a cell of the row itself, not a merged box from above
  for (const TCellBox* c : ending)
    if (!own && RowIndexOf(*c) == prevIndex_) own = c;
  if (withRowHeight && startsHere && own) {
    // Cut at the end of the room the table got: a row taller than its box is not drawn below it.
    const int32_t room = table_->Bounds.Height() - table_->Insets.top - table_->Insets.bottom -
                         CellBottomBorderHalf(*own);
    bottom = std::max(bottom, std::min(own->Bounds.top + std::abs(own->Row->Format.Height), room));
  }
  SetCommonBottom(ending, bottom);
  if (started_ && table_->HeadingRowCount > 0 && prevIndex_ == table_->HeadingRowCount - 1)
    table_->HeadingBottom = bottom;
}

int32_t TTableRun::MergeLastRow(int32_t rowIndex, int32_t rightEdge) const {
  int32_t last = rowIndex;
  for (size_t r = static_cast<size_t>(rowIndex) + 1; r < rows_.size(); ++r) {
    const TRowFormat& f = rows_[r]->Format;
    bool continued = false;
    for (int32_t c = 0; c < CellsOf(f) && !continued; ++c)
      continued = f.Cells[c].IsContinuation() && TwipsNearlyEqual(f.Cells[c].RightEdge, rightEdge);
    if (!continued) break;
    last = static_cast<int32_t>(r);
  }
  return last;
}

TCellBox* TTableRun::CellAbove(int32_t rightEdge) const {
  for (TCellBox* c : prev_)
    if (c->CellRec && TwipsNearlyEqual(c->CellRec->RightEdge, rightEdge)) return c;
  return nullptr;
}

void TTableRun::MakeCells() {
  TTableRow* row = rows_[static_cast<size_t>(rowIndex_)];
  TRowFormat& f = row->Format;
  cur_.clear();
  fresh_.clear();
  const int32_t rowEnd = rowRange_.End.Pos.Par;
  // Where this row's cells start: below the previous row, or at the top of this box.
  int32_t rowTop = 0;
  if (placed_ > 0) {
    const TCellBox* last = nullptr;
    for (const TCellBox* c : prev_)
      if (!ContinuedBelow(*c, prevIndex_)) last = c;
    rowTop = last ? last->Bounds.bottom : LargestBottom(prev_);
  } else if (!started_ && earlier_ && earlier_->HeadingRowCount > 0 && earlier_->HeadingBottom > 0 &&
             HeadingRoomFits()) {
    // Room for the header rows that painting repeats at the top of a continuation.
    table_->HeadingRowCount = earlier_->HeadingRowCount;
    table_->HeadingBottom = earlier_->HeadingBottom;
    table_->HeadingEnd = earlier_->HeadingEnd;
    rowTop = table_->HeadingBottom;
  }
  const bool halfBorderTop = placed_ == 0 && rowTop == 0 && (pageView_ || started_);

  int32_t cellFirst = rowFirst_;
  for (int32_t c = 0; c < CellsOf(f) && cellFirst < rowEnd; ++c) {
    TTableCell* rec = &f.Cells[c];
    TTextRange cellRange;
    doc_.GetCellRange(cellFirst, cellRange);
    cellFirst = cellRange.End.Pos.Par + 1;
    const int32_t left = table_->Insets.left + (c == 0 ? f.LeftEdge : f.Cells[c - 1].RightEdge);
    const int32_t right = table_->Insets.left + rec->RightEdge;
    const int32_t top = halfBorderTop ? SharedBorderWidth(rec->Borders[bsTop]) / 2 : rowTop;
    TCellBox* above = rec->IsContinuation() ? CellAbove(rec->RightEdge) : nullptr;
    const bool ownParsPending = !ParPlaced(doc_, cellRange.Start.Pos.Par);
    const auto placeholder = [&] {
      if (!ownParsPending) return;
      TCellBox* hidden = NewCellBox(*table_, bfHidden | bfCell | bfFlow, rowIndex_);
      hidden->MaxHeight = 0;
      hidden->CellIndex = c;
      hidden->CellRange = cellRange;
      hidden->CellRec = rec;
      hidden->Row = row;
      hidden->RowRange = rowRange_;
      hidden->MergeLastRow = rowIndex_;
      hidden->Bounds = TRect{left, top, right, top};
      fresh_.push_back(hidden);
    };
    if (above && above->Parent == table_) {
      // The merged cell's box above spans this row too; this cell's own paragraphs are hidden.
      placeholder();
      cur_.push_back(above);
      continue;
    }
    TCellBox* cell = NewCellBox(*table_, bfCell | bfFlow | (placed_ == 0 ? uint32_t{bfFirstRow} : 0u), rowIndex_);
    cell->Bounds = TRect{left, top, right, top};
    if (above) {
      // A merged cell continued from the piece before: its content goes on here.
      cell->CellIndex = above->CellIndex;
      cell->CellRange = above->CellRange;
      cell->CellRec = above->CellRec;
      cell->MergeLastRow = above->MergeLastRow;
      cell->Row = above->Row;
      cell->RowRange = above->RowRange;
      fresh_.push_back(cell);
      placeholder();
    } else {
      cell->CellIndex = c;
      cell->CellRange = cellRange;
      cell->CellRec = rec;
      cell->Row = row;
      cell->RowRange = rowRange_;
      cell->MergeLastRow = rec->MergeFirst ? MergeLastRow(rowIndex_, rec->RightEdge) : rowIndex_;
      fresh_.push_back(cell);
    }
    cur_.push_back(cell);
  }
}

void TTableRun::MakeRowEnd() {
  rowEnd_ = nullptr;
  const int32_t endPar = rowRange_.End.Pos.Par;
  if (cur_.empty() || ParPlaced(doc_, endPar)) return;
  const TCellBox* last = cur_.back();
  TCellBox* mark = NewCellBox(*table_, bfRowEnd | bfCell | bfFlow, rowIndex_);
  mark->CellIndex = -1;
  mark->CellRange = TextRange(endPar, 0, endPar, 1);
  mark->Row = rows_[static_cast<size_t>(rowIndex_)];
  mark->RowRange = rowRange_;
  mark->MergeLastRow = rowIndex_;
  const TTableCell* lastRec = last->CellRec;
  mark->Insets.left = (lastRec ? SharedBorderWidth(lastRec->Borders[bsRight]) / 2 : 0) + kMarkGap;
  int32_t left = last->Bounds.right;
  const int32_t top = last->Bounds.top;
  if (const auto at = rowEndRights_.find(top); at != rowEndRights_.end()) left = std::max(left, at->second);
  mark->Bounds = TRect{left, top, left + mark->Insets.left + kMarkRoom, top};
  rowEnd_ = mark;
}

void TTableRun::InsetCell(TCellBox& cell) const {
  const TRowFormat& f = cell.Row->Format;
  const TTableCell& rec = *cell.CellRec;
  const auto pad = [](int32_t own, int32_t row) { return own != kNotPlaced ? own : row; };
  TRect insets{pad(rec.LeftPadding, f.LeftPadding), pad(rec.TopPadding, f.TopPadding),
               pad(rec.RightPadding, f.RightPadding), pad(rec.BottomPadding, f.BottomPadding)};
  insets.top += SharedBorderWidth(rec.Borders[bsTop]) / 2;
  insets.bottom += SharedBorderWidth(rec.Borders[bsBottom]) / 2;
  insets.left = std::max(insets.left, EffectiveBorderWidth(rec.Borders[bsLeft]) / 2);
  insets.right = std::max(insets.right, EffectiveBorderWidth(rec.Borders[bsRight]) / 2);
  cell.Insets = insets;
}

void TTableRun::LayOutPlaceholder(TCellBox& cell, const TTextRange& range) {
  TTextRange rest = range;
  TFlagScope marks(doc_, dsLayingOutMarks);
  TLayingOut laying(*table_, cell);
  cell.LayoutRange(rest);
}

// Lays out the new cells of the row; false when one of them could place nothing.
bool TTableRun::LayOutCells() {
  for (TCellBox* cell : fresh_) {
    if (cell->Flags & bfHidden) {
      LayOutPlaceholder(*cell, cell->CellRange);
      continue;
    }
    InsetCell(*cell);
    if (!cell->IsEmpty()) continue;
    // A cell continued from the piece before resumes after its last line there.
    const TCellBox* before = nullptr;
    for (const TCellBox* p : prev_)
      if (p->Parent != table_ && p->CellRange.Start.Pos == cell->CellRange.Start.Pos) before = p;
    TTextRange range = cell->CellRange;
    if (before && (before->Flags & bfCellComplete)) {
      cell->Flags |= bfCellComplete;
      continue;
    }
    const TLine* last = before ? const_cast<TCellBox*>(before)->FindLastLine(kAllAreas) : nullptr;
    if (last)
      range.Start.Pos = AfterLine(doc_, *last);
    else
      cell->Flags |= bfCellStart;
    bool cut = false;
    if (!CutAtFoundShapes(range, cut)) return false;
    uint8_t result = 0;
    {
      TLayingOut laying(*table_, *cell);
      result = cell->LayoutRange(range);
    }
    if (result & lrShapesMoved) shapesMoved_ = true;
    if (result & lrOverflow) return false;
    if ((result & lrRangeDone) && !cut) cell->Flags |= bfCellComplete;
  }
  return true;
}

// The page's text ends before the anchor of a shape pagination found on it; in a cell that end
// is the cell's own. False when such an anchor lies at or before the start of the cell's text here
// (the row has no room on this page); one inside the cell cuts its range (before the anchor's
// paragraph when the anchor starts one).
bool TTableRun::CutAtFoundShapes(TTextRange& range, bool& cut) const {
  const TList* found = table_->Page->AnchoredShapes;
  const TTextPos start = range.Start.Pos;
  const auto before = [](const TTextPos& a, const TTextPos& b) {
    return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset);
  };
  for (int32_t i = 0; found && i < found->Count; ++i) {
    const TShape* shape = found->Get<TShape>(i);
    TTextPos anchor;
    if (!shape->AnchorPos(anchor.Par, anchor.Offset) || anchor.Par < start.Par || anchor.Par > range.End.Pos.Par)
      continue;
    if (anchor.Par == start.Par && anchor.Offset <= start.Offset) return false;
    if (!before(anchor, range.End.Pos)) continue;
    if (anchor.Offset == 0)
      MakeTextPos(anchor.Par - 1, doc_.ParLength(anchor.Par - 1), range.End.Pos);
    else
      range.End.Pos = anchor;
    cut = true;
  }
  return true;
}

// Places the chosen row under a checkpoint of its own; false (the row undone) when it does not
// fit.
bool TTableRun::PlaceRow() {
  TTextPos ignored;
  state_.Checkpoints.Push(ckTableRow, state_.Result, range_.Start.Pos);
  TTableRow& row = *rows_[static_cast<size_t>(rowIndex_)];
  doc_.GetRowRange(rowFirst_, rowRange_);
  MakeCells();
  MakeRowEnd();
  bool fits = !cur_.empty() && LayOutCells();
  complete_ = fits && RowComplete(cur_, rowIndex_);
  if (fits && !complete_) {
    // A row kept together (every row in the draft views) does not split, unless it is the
    // first row of a box at its top or holds merged cells.
    const bool keep = row.Format.KeepTogether || !pageView_;
    bool merged = false;
    for (int32_t c = 0; c < CellsOf(row.Format) && !merged; ++c) merged = row.Format.Cells[c].MergeContinue;
    if (keep && !(placed_ == 0 && atTop_) && !merged) fits = false;
  }
  if (!fits) {
    failed_ = true;
    state_.ShapesMoved = state_.ShapesMoved || shapesMoved_;
    if (shapesMoved_)
      state_.Checkpoints.Commit(ckTableRow);
    else
      state_.Checkpoints.RollBack(ckTableRow, false, state_.Result, ignored);
    ForgetVanishedChain();
    cur_.clear();
    return false;
  }
  if (rowEnd_) {
    rowEnd_->MaxHeight = cur_.back()->Bounds.Height();
    TTextRange mark = rowEnd_->CellRange;
    {
      TFlagScope marks(doc_, dsLayingOutMarks);
      TLayingOut laying(*table_, *rowEnd_);
      rowEnd_->LayoutRange(mark);
    }
    if (const TLine* line = rowEnd_->FindFirstLine(kAllAreas); line && line->Positions) {
      const int32_t width = MulDiv(line->LastX() - line->X(0), 15, 16);
      rowEnd_->Bounds.right = rowEnd_->Bounds.left + rowEnd_->Insets.left + rowEnd_->Insets.right + MulDiv(width, 11, 10);
    }
    int32_t& right = rowEndRights_.try_emplace(rowEnd_->Bounds.top, rowEnd_->Bounds.right).first->second;
    right = std::max(right, rowEnd_->Bounds.right);
  }
  ++placed_;
  state_.Result |= lrBoxFull;
  state_.ShapesMoved = state_.ShapesMoved || shapesMoved_;
  state_.Checkpoints.Commit(ckTableRow);
  // A chain this row has reached is kept.
  if (state_.ChainLast != kNoChain && rowFirst_ > state_.ChainLast) state_.CloseChain();
  return true;
}

// The cells were laid out from the table box's inner top; the top inset clears the shapes.
void TTableRun::ShiftByTopInset() {
  const int32_t dy = table_->Insets.top;
  if (dy == 0) return;
  for (int32_t i = 0; i < table_->ChildCount(); ++i) {
    TBox* child = table_->Child(i);
    child->Bounds.top += dy;
    child->Bounds.bottom += dy;
  }
}

}  // namespace

bool LayoutTable(TBox& box, TTextRange& range, TRangeLayout& state) {
  TTableRun run(box, range, state);
  return run.Run();
}

void FinishTableBox(TTableBox& table, const std::vector<TTableRow*>& rows) {
  TDoc& doc = *table.Doc;
  const bool pageView = doc.ViewKind == 0;
  const int32_t alignment = rows.empty() ? 0 : rows.front()->Format.Alignment;
  if (!rows.empty() && !(alignment == 0 && pageView)) {
    int32_t left = 0, right = 0;
    if (TableExtent(rows, left, right)) {
      int32_t shift = 0;
      if (alignment == 0) {
        shift = std::max(0, -left);
      } else {
        // Wrapped to the window, the table is placed in the window's text width.
        const int32_t available = pageView              ? InnerWidth(table)
                                  : doc.ViewKind == 2 ? doc.GetWindowTextWidth()
                                                      : SectionTextWidth(doc, table.TableId, table);
        shift = alignment == 1 ? (available - (right - left)) / 2 - left : available - right;
      }
      for (int32_t i = 0; i < table.ChildCount(); ++i) {
        TBox* child = table.Child(i);
        if (child->Flags & bfHidden) continue;
        child->Bounds.left += shift;
        child->Bounds.right += shift;
      }
      if (!pageView && table.ChildCount() > 0) {
        int32_t leftmost = INT32_MAX;
        for (int32_t i = 0; i < table.ChildCount(); ++i) leftmost = std::min(leftmost, table.Child(i)->Bounds.left);
        if (leftmost < table.Insets.left)
          for (int32_t i = 0; i < table.ChildCount(); ++i) {
            table.Child(i)->Bounds.left += table.Insets.left - leftmost;
            table.Child(i)->Bounds.right += table.Insets.left - leftmost;
          }
      }
    }
  }
  bool any = false;
  TRect rect{};
  for (int32_t i = 0; i < table.ChildCount(); ++i) {
    const TBox* child = table.Child(i);
    if (!IsRealCell(*child)) continue;
    const TRect& b = child->Bounds;
    rect = any ? TRect{std::min(rect.left, b.left), std::min(rect.top, b.top), std::max(rect.right, b.right),
                       std::max(rect.bottom, b.bottom)}
               : b;
    any = true;
  }
  table.TableRect = rect;
  if (!(table.Flags & bfTableStart) && table.HeadingRowCount > 0 && table.Page) table.Page->Flags |= bfRepeatHeading;
}

// ----- Growth of tables and cells ----------------------------------------------------------------

int32_t TableClearanceBelowShapes(TBox& table, int32_t growth) {
  TPage* page = table.Page;
  if (!page || !page->Shapes || page->Shapes->Count == 0 || !table.Doc) return 0;
  bool any = false;
  int32_t left = 0, right = 0;
  for (int32_t i = 0; i < table.ChildCount(); ++i) {
    const TBox* cell = table.Child(i);
    if (!IsRealCell(*cell)) continue;
    left = any ? std::min(left, cell->Bounds.left) : cell->Bounds.left;
    right = any ? std::max(right, cell->Bounds.right) : cell->Bounds.right;
    any = true;
  }
  if (!any) {
    left = table.Insets.left;
    right = table.Bounds.Width() - table.Insets.right;
  }
  const TPoint origin = table.OffsetToAncestorTwips(0, 0, page);
  const TRect rect{origin.x + left, origin.y + table.Insets.top, origin.x + right,
                   origin.y + table.Bounds.Height() + growth};
  int32_t moved = 0;
  for (bool again = true; again;) {
    again = false;
    for (int32_t i = 0; i < page->Shapes->Count; ++i) {
      const TShape* shape = page->Shapes->Get<TShape>(i);
      const int32_t kind = shape->GetWrapType();
      if (kind == 0 || kind == 3 || (shape->Par && table.Doc->IsTablePar(shape->Par->GetIndex()))) continue;
      const TRect& s = shape->Current;
      const bool meets = s.left < rect.right && s.right > rect.left && s.top < rect.bottom + moved &&
                         s.bottom > rect.top + moved;
      if (meets) {
        moved = s.bottom - rect.top;
        again = true;
      }
    }
  }
  return moved;
}

int32_t CellBottomBorderHalf(const TBox& cell) {
  if (!IsRealCell(cell) || cell.Kind != bkCell) return 0;
  const TTableCell* rec = static_cast<const TCellBox&>(cell).CellRec;
  return rec ? SharedBorderWidth(rec->Borders[bsBottom]) / 2 : 0;
}

int64_t CellRowShortfall(TBox& cell, int64_t shortfall) {
  if (!IsRealCell(cell) || cell.Kind != bkCell) return shortfall;
  const TTableRow* row = static_cast<TCellBox&>(cell).Row;
  const int32_t height = row ? row->Format.Height : 0;
  if (height > 0 && cell.IsEmpty()) return std::max<int64_t>(shortfall, int64_t{height} - cell.Bounds.Height());
  // An exact height: an empty cell asks for just that, a filled one never for more.
  if (height < 0) return cell.IsEmpty() ? -int64_t{height} - cell.Bounds.Height() : 0;
  return shortfall;
}

int32_t CellShapesBottom(TBox& lines, const TCellBox& cell) {
  TPage* page = lines.Page;
  if (!page || !page->Shapes || page->Shapes->Count == 0 || cell.CellIndex < 0) return 0;
  // The shapes this cell hosts stand in its coordinates.
  const int32_t top = lines.OffsetToAncestorTwips(0, 0, &cell).y + lines.Insets.top;
  int32_t bottom = 0;
  for (int32_t i = 0; i < page->Shapes->Count; ++i) {
    const TShape* shape = page->Shapes->Get<TShape>(i);
    const int32_t kind = shape->GetWrapType();
    if (kind == 0 || kind == 3 || shape->LayoutBox != &cell) continue;
    bottom = std::max(bottom, shape->Current.bottom - top);
  }
  return bottom;
}

// ----- What the pages hold of a row -------------------------------------------------------------

namespace {

int32_t LineHeightSum(TBox& box) {
  TList* lines = box.CollectLines(kAllAreas);
  int32_t sum = 0;
  for (int32_t i = 0; i < lines->Count; ++i) sum += lines->Get<TLine>(i)->Height;
  ReleaseList(lines);
  return sum;
}

void MeasureIn(TBox& box, const TTableRow& row, bool alone, TRowMeasure& out) {
  if (box.Area == 3) return;
  if (box.Kind != bkTable) {
    for (int32_t i = 0; i < box.ChildCount(); ++i) MeasureIn(*box.Child(i), row, alone, out);
    return;
  }
  int32_t height = -1, text = 0;
  bool mergeFirstTaken = false;
  for (int32_t i = 0; i < box.ChildCount(); ++i) {
    TBox* child = box.Child(i);
    if (!IsRealCell(*child)) continue;
    auto& cell = static_cast<TCellBox&>(*child);
    if (cell.Row != &row) continue;
    if (cell.CellRec && cell.CellRec->MergeContinue) {
      if (!alone || !cell.CellRec->MergeFirst || mergeFirstTaken) continue;
      mergeFirstTaken = true;
    }
    height = std::max(height, cell.Bounds.Height());
    text = std::max(text, LineHeightSum(cell));
  }
  if (height < 0) return;
  out.Height += height;
  out.TextHeight += text;
  ++out.Pieces;
}

}  // namespace

bool MeasureLaidOutTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out) {
  out = TRowMeasure{};
  if (!doc.Pages) return false;
  for (int32_t i = 0; i < doc.Pages->Count; ++i)
    if (TPage* page = doc.Pages->Get<TPage>(i)) MeasureIn(*page, row, alone, out);
  return out.Pieces > 0;
}
