/*
 * Keeps an ordered list of paragraph pointers in blocks, so an insertion or deletion moves
 * pointers within few blocks and then shifts block starts. Each paragraph points back to its block
 * and its place in it, which lets IndexOf answer without a search. InsertRange and DeleteRange
 * renumber the blocks they touch, then call Rebalance and last SetStartsFrom, which makes the
 * starts right and drops the cached cursor. DeleteRange detaches paragraphs without deleting them;
 * DeleteObjects and FreeObjects delete them as well.
 */
#include "document/ParList.h"

#include <algorithm>

#include "document/Par.h"

int32_t TParList::IndexOf(const TPar* par) const {
  if (!par || !par->ListBlock || par->ListBlock->List != this) return -1;
  return par->ListBlock->Start + par->IndexInBlock;
}

TPar* TParList::Find(int32_t index) const {
  if (index < 0 || index >= Count) return nullptr;
  Cursor = BlockOf(index);
  const TParBlock& b = *Blocks[Cursor];
  // These fields point into the block's own vector, so they go stale when it changes;
  // SetStartsFrom and FreeObjects disable them by setting CursorSize to 0.
  CursorPars = b.Pars.data();
  CursorStart = b.Start;
  CursorSize = static_cast<uint32_t>(b.Pars.size());
  return b.Pars[static_cast<size_t>(index - b.Start)];
}

size_t TParList::BlockOf(int32_t index) const {
  if (Blocks.empty()) return 0;
  // An index at the end maps to the last block, which is where InsertRange appends.
  if (index >= Count) return Blocks.size() - 1;
  auto holds = [&](size_t k) {
    return k < Blocks.size() && index >= Blocks[k]->Start &&
           index - Blocks[k]->Start < static_cast<int32_t>(Blocks[k]->Pars.size());
  };
  // Walks through the paragraphs in order mostly stay in a block or step to the next one.
  if (holds(Cursor)) return Cursor;
  if (holds(Cursor + 1)) return Cursor + 1;
  auto after = std::upper_bound(Blocks.begin(), Blocks.end(), index,
                                [](int32_t i, const std::unique_ptr<TParBlock>& b) { return i < b->Start; });
  return after == Blocks.begin() ? 0 : static_cast<size_t>(after - Blocks.begin()) - 1;
}

void TParList::Renumber(TParBlock& b, size_t from) {
  for (size_t i = from; i < b.Pars.size(); ++i) {
    b.Pars[i]->ListBlock = &b;
    b.Pars[i]->IndexInBlock = static_cast<int32_t>(i);
  }
}

void TParList::SetStartsFrom(size_t block) {
  int32_t start = 0;
  if (block > 0 && block <= Blocks.size())
    start = Blocks[block - 1]->Start + static_cast<int32_t>(Blocks[block - 1]->Pars.size());
  for (size_t k = block; k < Blocks.size(); ++k) {
    Blocks[k]->Start = start;
    start += static_cast<int32_t>(Blocks[k]->Pars.size());
  }
  if (Cursor >= Blocks.size()) Cursor = 0;
  CursorSize = 0;
}

// Splits, drops or merges block k and leaves the Start values stale, so callers must follow with
// SetStartsFrom.
void TParList::Rebalance(size_t k) {
  if (k >= Blocks.size()) return;
  const size_t limit = static_cast<size_t>(std::max(BlockLimit, 2));
  TParBlock& b = *Blocks[k];
  const size_t size = b.Pars.size();
  if (size > limit) {
    // Equal pieces of at least half the limit each.
    const size_t pieces = std::max<size_t>(2, size / (limit / 2));
    std::vector<TPar*> all = std::move(b.Pars);
    size_t at = 0;
    for (size_t i = 0; i < pieces; ++i) {
      const size_t n = size / pieces + (i < size % pieces ? 1 : 0);
      TParBlock* piece = &b;
      if (i > 0) {
        Blocks.insert(Blocks.begin() + static_cast<ptrdiff_t>(k + i), std::make_unique<TParBlock>());
        piece = Blocks[k + i].get();
        piece->List = this;
      }
      piece->Pars.assign(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + n));
      // Paragraphs in the first piece keep their block and position, so just the new blocks need
      // numbering.
      if (i > 0) Renumber(*piece, 0);
      at += n;
    }
    return;
  }
  if (size == 0) {
    Blocks.erase(Blocks.begin() + static_cast<ptrdiff_t>(k));
    return;
  }
  if (size >= limit / 4) return;
  // A small block joins a neighbour when the two fit in one.
  if (k > 0 && Blocks[k - 1]->Pars.size() + size <= limit) {
    TParBlock& prev = *Blocks[k - 1];
    const size_t from = prev.Pars.size();
    prev.Pars.insert(prev.Pars.end(), b.Pars.begin(), b.Pars.end());
    Renumber(prev, from);
    Blocks.erase(Blocks.begin() + static_cast<ptrdiff_t>(k));
  } else if (k + 1 < Blocks.size() && Blocks[k + 1]->Pars.size() + size <= limit) {
    TParBlock& next = *Blocks[k + 1];
    b.Pars.insert(b.Pars.end(), next.Pars.begin(), next.Pars.end());
    Renumber(b, size);
    Blocks.erase(Blocks.begin() + static_cast<ptrdiff_t>(k + 1));
  }
}

void TParList::InsertRange(int32_t index, TPar* const* pars, int32_t n) {
  if (n <= 0) return;
  ++Changes;
  index = std::clamp(index, 0, Count);
  if (Blocks.empty()) {
    Blocks.push_back(std::make_unique<TParBlock>());
    Blocks.back()->List = this;
  }
  const size_t k = BlockOf(index);
  TParBlock& b = *Blocks[k];
  const auto offset = static_cast<size_t>(index - b.Start);
  b.Pars.insert(b.Pars.begin() + static_cast<ptrdiff_t>(offset), pars, pars + n);
  Renumber(b, offset);
  Count += n;
  Rebalance(k);
  // Starting at k is enough even if block k was merged into k - 1, whose own start did not change.
  SetStartsFrom(k);
}

void TParList::DeleteRange(int32_t index, int32_t n) {
  if (index < 0 || n <= 0 || index >= Count) return;
  ++Changes;
  n = std::min(n, Count - index);
  const size_t first = BlockOf(index);
  size_t k = first;
  auto offset = static_cast<size_t>(index - Blocks[k]->Start);
  for (int32_t left = n; left > 0; ++k, offset = 0) {
    TParBlock& b = *Blocks[k];
    const size_t m = std::min(static_cast<size_t>(left), b.Pars.size() - offset);
    for (size_t i = offset; i < offset + m; ++i) {
      b.Pars[i]->ListBlock = nullptr;
      b.Pars[i]->IndexInBlock = -1;
    }
    b.Pars.erase(b.Pars.begin() + static_cast<ptrdiff_t>(offset), b.Pars.begin() + static_cast<ptrdiff_t>(offset + m));
    Renumber(b, offset);
    left -= static_cast<int32_t>(m);
  }
  Count -= n;
  // The blocks in between are empty now; the two at the ends may be small.
  size_t last = k - 1;
  // Backwards, so an erase does not shift blocks still to be checked; last follows the far end
  // block. Deleting 7 from index 2 in blocks of 4, 4 and 4 leaves 2, 0 and 3, and the middle one
  // goes.
  for (size_t j = last; j > first; --j)
    if (Blocks[j]->Pars.empty()) {
      Blocks.erase(Blocks.begin() + static_cast<ptrdiff_t>(j));
      --last;
    }
  // The far end comes first, since rebalancing the first block could shift its index.
  if (last > first) Rebalance(last);
  Rebalance(first);
  SetStartsFrom(first);
}

void TParList::DeleteObjects(int32_t index, int32_t n) {
  std::vector<TPar*> gone;
  // Pointers are collected first, since DeleteRange both drops them from the list and writes to
  // the paragraphs, which must still exist then.
  for (int32_t i = index; i < index + n && i < Count; ++i) gone.push_back(Get(i));
  DeleteRange(index, n);
  for (TPar* p : gone) delete p;
}

void TParList::Exchange(int32_t i, int32_t j) {
  TPar* a = Get(i);
  TPar* b = Get(j);
  if (!a || !b || a == b) return;
  ++Changes;
  // Slots are swapped before back pointers, because the slots are found through them. Block sizes
  // stay the same, so starts need no update.
  std::swap(a->ListBlock->Pars[static_cast<size_t>(a->IndexInBlock)],
            b->ListBlock->Pars[static_cast<size_t>(b->IndexInBlock)]);
  std::swap(a->ListBlock, b->ListBlock);
  std::swap(a->IndexInBlock, b->IndexInBlock);
}

// Here dest counts in the list after the removal: moving 2 from 0 to 2 in A B C D gives C D A B.
void TParList::Move(int32_t source, int32_t count, int32_t dest) {
  if (count <= 0 || source < 0 || source + count > Count || source == dest) return;
  std::vector<TPar*> moved(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) moved[static_cast<size_t>(i)] = Get(source + i);
  DeleteRange(source, count);
  InsertRange(dest, moved.data(), count);
}

void TParList::FreeObjects() {
  ++Changes;
  for (auto& b : Blocks)
    for (TPar* p : b->Pars) delete p;
  Blocks.clear();
  Count = 0;
  Cursor = 0;
  CursorSize = 0;
}
