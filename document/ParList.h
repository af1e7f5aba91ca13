// The document's paragraphs in order, held in blocks of a few hundred. Inserting or removing a
// paragraph moves and renumbers one block and shifts the starts of the later blocks; a paragraph
// knows its block and its place there, so its index is the block's start plus that place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TPar;
class TParList;

struct TParBlock {
  const TParList* List;
  int32_t Start = 0;  // the index of the first paragraph
  std::vector<TPar*> Pars;
};

class TParList {
 public:
  TParList() = default;
  // Leaves the paragraphs alone (FreeObjects deletes them).
  ~TParList() = default;
  TParList(const TParList&) = delete;
  TParList& operator=(const TParList&) = delete;

  // The number of paragraphs; read it, never write it.
  int32_t Count = 0;
  // Counts every change of the list (insertions, removals, moves), for data derived from it.
  uint32_t Changes = 0;
  // The size at which a block splits in two. Small sizes exercise the block edges in tests.
  int32_t BlockLimit = 1024;

  // The paragraph at an index; nullptr outside the list.
  TPar* Get(int32_t index) const {
    const auto offset = static_cast<uint32_t>(index - CursorStart);
    return offset < CursorSize ? CursorPars[offset] : Find(index);
  }
  // The index of a paragraph; -1 when it is not in this list.
  int32_t IndexOf(const TPar* par) const;
  void Add(TPar* par) { Insert(Count, par); }
  void Insert(int32_t index, TPar* par) { InsertRange(index, &par, 1); }
  void InsertRange(int32_t index, TPar* const* pars, int32_t n);
  // Takes n paragraphs out of the list from index on; they are not deleted.
  void DeleteRange(int32_t index, int32_t n);
  // Takes them out and deletes them.
  void DeleteObjects(int32_t index, int32_t n);
  void Exchange(int32_t i, int32_t j);
  // Moves count paragraphs from source to dest (the index of the first of them afterwards).
  void Move(int32_t source, int32_t count, int32_t dest);
  // Deletes every paragraph and empties the list.
  void FreeObjects();

 private:
  std::vector<std::unique_ptr<TParBlock>> Blocks;
  // The block of the last look-up, and a copy of where its paragraphs are (CursorSize 0 whenever
  // blocks change), so that a look-up in it reads nothing else.
  mutable size_t Cursor = 0;
  mutable TPar* const* CursorPars = nullptr;
  mutable int32_t CursorStart = 0;
  mutable uint32_t CursorSize = 0;

  TPar* Find(int32_t index) const;
  // The block that holds index (the last block for the index one past the end).
  size_t BlockOf(int32_t index) const;
  // Gives the paragraphs of a block from a place on their block and place.
  static void Renumber(TParBlock& b, size_t from);
  // Cuts an oversized block into equal blocks of at least half the limit, joins a small block to a
  // neighbour it fits with and drops an empty one; the caller then sets the starts.
  void Rebalance(size_t block);
  void SetStartsFrom(size_t block);
};
