/*
 * Edits lists of text ranges stored as 32-byte records in one byte buffer, and recycles the list
 * objects through a process-wide stack. Ranges may be added in any order and may overlap;
 * Normalize sorts and merges them, and SubtractFragment finishes with it. AcquireFragment hands
 * out a list holding one zeroed range, which counts as a placeholder that the first added range
 * overwrites. Whoever acquires a fragment gives it back once through ReleaseFragment, as
 * TPostActions does with its selection.
 */
#include "document/Fragment.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------
// TCompoundFragment

TCompoundFragment::TCompoundFragment() {
  SetSize(32);
  memset(Data, 0, 32);
}

void TCompoundFragment::Assign(const TMemory& source) {
  if (&source == this) return;
  TMemory::Assign(source);
  if (auto* f = dynamic_cast<const TCompoundFragment*>(&source)) IsBlock = f->IsBlock;
  if (Size < 32) {  // a fragment always holds at least one range
    SetSize(32);
    memset(Data, 0, 32);
  }
}

void TCompoundFragment::Reset() {
  SetSize(32);
  memset(Data, 0, 32);
  IsBlock = 0;
}

void TCompoundFragment::SetSingleRange(const TTextPos& start, const TTextPos& end) {
  Reset();
  Ranges(0)->Start.Pos = start;
  Ranges(0)->End.Pos = end;
}

// The range must live outside this fragment, because Reset zeroes the first record before the copy
// is made.
void TCompoundFragment::SetRange(const TTextRange& range) {
  Reset();
  *Ranges(0) = range;
}

void TCompoundFragment::AddRange(const TTextPos& start, const TTextPos& end) {
  if (!IsFragmentEmpty(this)) {
    // The new record is cleared first because only the two Pos members are set below.
    SetCount(Count() + 1);
    *Active() = TTextRange{};
  }
  Active()->Start.Pos = start;
  Active()->End.Pos = end;
}

// The range must not refer to a record of this fragment, since SetCount may move the records
// before the copy.
void TCompoundFragment::AddRangeRec(const TTextRange& range) {
  if (!IsFragmentEmpty(this)) SetCount(Count() + 1);
  *Active() = range;
}

void TCompoundFragment::InsertRange(int32_t index, const TTextRange& range) { Insert(index * 32, &range, 32); }

// Nothing here puts a placeholder back, so a caller must not delete the last remaining range.
void TCompoundFragment::DeleteRange(int32_t index) { Delete(index * 32, 32); }

void TCompoundFragment::AppendRanges(const TCompoundFragment& other) {
  if (&other == this) {
    // Appending resizes the buffer that would also be the source, so the bytes are read from a
    // pooled copy.
    TPooledFragment copy(CloneFragment(other));
    Append(copy->Data, copy->Size);
    return;
  }
  Append(other.Data, other.Size);
}

// Copies the ranges and then puts the other fragment in the pool, so the caller must drop its
// pointer.
void TCompoundFragment::TakeFrom(TCompoundFragment* other) {
  Assign(*other);
  ReleaseFragment(other);
}

// Gives the true outer bounds only when the ranges are in order, as after Normalize: it reads just
// the first start and the last end.
void TCompoundFragment::GetExtent(TTextRange& out) const {
  out.Start.Pos = Ranges(0)->Start.Pos;
  out.End.Pos = Active()->End.Pos;
}

int32_t TCompoundFragment::IndexOfEnclosingRange(const TTextRange& range) const {
  // Searching from the back makes the highest index win when several ranges enclose the given one.
  // Equal bounds count as enclosed.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TTextRange* r = Ranges(i);
    if (CompareTextPos(r->Start.Pos, range.Start.Pos) <= 0 && CompareTextPos(r->End.Pos, range.End.Pos) >= 0) return i;
  }
  return -1;
}

int CompareFragmentRanges(void* fragment, int32_t i, int32_t j) {
  auto* f = static_cast<TCompoundFragment*>(fragment);
  const TTextRange* a = f->Ranges(i);
  const TTextRange* b = f->Ranges(j);
  int32_t c = CompareTextPos(a->Start.Pos, b->Start.Pos);
  if (c == 0) c = CompareTextPos(a->End.Pos, b->End.Pos);
  return c;
}

void ExchangeFragmentRanges(void* fragment, int32_t i, int32_t j) {
  auto* f = static_cast<TCompoundFragment*>(fragment);
  TTextRange t = *f->Ranges(i);
  *f->Ranges(i) = *f->Ranges(j);
  *f->Ranges(j) = t;
}

// Changes indices and possibly the active range, which becomes the last one in text order.
void TCompoundFragment::Normalize() {
  if (Count() > 1) SortIndexRange(this, 0, Count() - 1, CompareFragmentRanges, ExchangeFragmentRanges);
  for (int32_t i = 0; i < Count(); ++i) {
    // Touching ranges merge too: 0-5, 5-9 and 7-8 become 0-9, the last being dropped because its
    // end lies inside.
    while (i + 1 < Count() && CompareTextPos(Ranges(i + 1)->Start.Pos, Ranges(i)->End.Pos) <= 0) {
      if (CompareTextPos(Ranges(i + 1)->End.Pos, Ranges(i)->End.Pos) > 0) Ranges(i)->End = Ranges(i + 1)->End;
      DeleteRange(i + 1);
    }
  }
  // Runs backwards so that a deletion does not shift the indices still to visit, and stops at one
  // range even if that one is empty.
  for (int32_t i = Count() - 1; i >= 0 && Count() > 1; --i)
    if (IsTextRangeEmpty(*Ranges(i))) DeleteRange(i);
}

// ---------------------------------------------------------------------------------------------
// Free functions

bool IsFragmentEmpty(const TCompoundFragment* f) { return !f || (f->Count() == 1 && IsTextRangeEmpty(*f->Ranges(0))); }

// Each range of b must fit inside a single range of a: 0-5 and 5-9 do not contain 3-7, but their
// normalized form 0-9 does.
bool FragmentContainsAll(const TCompoundFragment& a, const TCompoundFragment& b) {
  for (int32_t i = 0; i < b.Count(); ++i)
    if (a.IndexOfEnclosingRange(*b.Ranges(i)) < 0) return false;
  return true;
}

// Order matters, and IsBlock is not compared.
bool SameFragments(const TCompoundFragment& a, const TCompoundFragment& b) {
  if (a.Count() != b.Count()) return false;
  for (int32_t i = 0; i < a.Count(); ++i)
    if (!SameTextRange(*a.Ranges(i), *b.Ranges(i))) return false;
  return true;
}

void SubtractFragment(TCompoundFragment& a, const TCompoundFragment& b) {
  for (int32_t k = b.Count() - 1; k >= 0; --k) {
    const TTextRange cut = *b.Ranges(k);
    // Tails are appended behind j, so this pass skips them, while the next cut starts from the new
    // count and sees them.
    for (int32_t j = a.Count() - 1; j >= 0; --j) {
      TTextRange o;
      if (!IntersectTextRanges(&o, *a.Ranges(j), cut)) continue;
      TTextRange* r = a.Ranges(j);
      // A range covered completely also lands here: 3-5 cut by 0-9 becomes 5-5, which Normalize
      // then removes.
      if (o.Start.Pos == r->Start.Pos) {
        r->Start.Pos = o.End.Pos;
      } else if (CompareTextPos(o.End.Pos, r->End.Pos) < 0) {
        // The cut lies inside, so the range splits: 0-10 without 3-5 leaves 0-3 and a tail of
        // 5-10. Both are finished before the list grows, as r may dangle afterwards.
        TTextRange tail = *r;
        tail.Start.Pos = o.End.Pos;
        r->End.Pos = o.Start.Pos;
        a.SetCount(a.Count() + 1);  // may move the records
        *a.Active() = tail;
      } else {
        r->End.Pos = o.Start.Pos;
      }
    }
  }
  a.Normalize();
}

// ---------------------------------------------------------------------------------------------
// The pool

namespace {

// A stack: the slots below counter hold idle fragments, and those from counter upwards have no
// meaning.
struct FragmentPoolState {
  TList storage;
  int32_t counter = 0;
  FragmentPoolState() { storage.SetCount(16384); }
};

FragmentPoolState& FragmentPool() {
  // Lives to the end of the process: documents may be released from other static destructors.
  static FragmentPoolState* pool = new FragmentPoolState();
  return *pool;
}

}  // namespace

TCompoundFragment* AcquireFragment() {
  FragmentPoolState& pool = FragmentPool();
  if (pool.counter == 0) return new TCompoundFragment();
  TCompoundFragment* f = pool.storage.Get<TCompoundFragment>(--pool.counter);
  // Needed because a pooled fragment keeps its old ranges, or has size 0 if it was large when
  // released.
  f->Reset();
  return f;
}

// An existing fragment keeps its ranges; it is not reset.
void EnsureFragment(TCompoundFragment*& f) {
  if (!f) f = AcquireFragment();
}

TCompoundFragment* AcquireFragmentWithRange(const TTextRange& range) {
  TCompoundFragment* f = AcquireFragment();
  *f->Ranges(0) = range;
  return f;
}

TCompoundFragment* AcquireFragmentFromRangeOrCopy(const TCompoundFragment& f, const TTextRange* range) {
  return range ? AcquireFragmentWithRange(*range) : CloneFragment(f);
}

TCompoundFragment* CloneFragment(const TCompoundFragment& f) {
  TCompoundFragment* c = AcquireFragment();
  c->Assign(f);
  return c;
}

// The fragment must come from new, since TrimFragmentPool deletes it, and must not be released
// twice, or two callers would later receive the same object.
void ReleaseFragment(TCompoundFragment* f) {
  if (!f) return;
  if (f->Capacity > 256) f->SetSize(0);
  FragmentPoolState& pool = FragmentPool();
  if (pool.counter == pool.storage.Count) pool.storage.SetCount(pool.storage.Count * 2);
  pool.storage[pool.counter++] = reinterpret_cast<TListItem>(f);
}

int32_t FragmentPoolCount() { return FragmentPool().counter; }

void TrimFragmentPool() {
  FragmentPoolState& pool = FragmentPool();
  pool.storage.SetCount(pool.counter);
  for (int32_t i = 0; i < pool.counter; ++i) delete pool.storage.Get<TCompoundFragment>(i);
  // Must stay above zero, because ReleaseFragment grows the list by doubling its count.
  pool.storage.SetCount(32);
  pool.counter = 0;
}

// ---------------------------------------------------------------------------------------------
// TPostActions

TPostActions::TPostActions() : Selection(AcquireFragment()) { Reset(); }

TPostActions::~TPostActions() { ReleaseFragment(Selection); }

// Needs Selection to be set, which is why the constructor acquires it first. Caret, ShowY and
// ShowAt keep their previous values.
void TPostActions::Reset() {
  ReformatFrom = INT32_MIN;
  ShowX = INT32_MIN;
  RedrawRange = TTextRange{};
  Selection->Reset();
}

TPostActions& GlobalPostActions() {
  static TPostActions* actions = new TPostActions();  // lives to the end of the process
  return *actions;
}
