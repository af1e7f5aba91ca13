/*
 * Implements a growable byte buffer, a growable list of pointer-sized items, pools that reuse
 * both, an index-based quicksort and a counter of equal fixed-size records. Buffer and list
 * changes go through SetSize and SetCount, which decide when a block is allocated, kept or given
 * back; a failed allocation there surfaces as EOutOfMemory. Lists do not own what their items
 * point to, so callers choose between emptying a list and freeing its items too. Acquired objects
 * go back through the matching release function, after which the caller must not touch them.
 */
#include "foundation/Containers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// Negative means that no failure is planned; otherwise the number of allocations that still
// succeed before one fails.
std::atomic<int32_t> gAllocationsBeforeFailure{-1};

bool AllocationFails() {
  int32_t left = gAllocationsBeforeFailure.load(std::memory_order_relaxed);
  if (left < 0) return false;
  gAllocationsBeforeFailure.store(left - 1, std::memory_order_relaxed);
  // With 2 set, two allocations succeed, the third fails and the counter lands on -1, so later
  // ones work normally again.
  return left == 0;
}

// The containers' blocks come from malloc (TMemory::AttachBuffer takes such blocks), through
// these two so that tests can make them fail.
void* AllocBlock(size_t size) { return AllocationFails() ? nullptr : malloc(size); }
void* ReallocBlock(void* block, size_t size) { return AllocationFails() ? nullptr : realloc(block, size); }

}  // namespace

void FailContainerAllocationAfter(int32_t after) { gAllocationsBeforeFailure.store(after < 0 ? -1 : after); }

namespace {

// The first block of a buffer of at most this many bytes.
constexpr int64_t kSmallBlock = 16;

// A count grown by n; counts past the 32-bit range are memory that cannot be had.
int32_t GrownCount(int32_t count, int32_t n) {
  int64_t sum = static_cast<int64_t>(count) + n;
  if (sum > INT32_MAX) throw EOutOfMemory();
  return static_cast<int32_t>(sum);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMemory

TMemory::~TMemory() {
  // Capacity, not Data, tells whether there is a block to free; it must be nonzero exactly when
  // the buffer owns one.
  if (Capacity != 0) free(Data);
}

void TMemory::Assign(const TMemory& source) {
  if (&source == this) return;
  SetData(source.Data, source.Size);
}

// Size 0 gives the block back, while shrinking to any other size keeps it. Bytes gained by growing
// are not initialised.
void TMemory::SetSize(int32_t n) {
  if (n == Size) return;
  if (n == 0) {
    if (Capacity != 0) free(Data);
    Data = nullptr;
    Size = Capacity = 0;
    return;
  }
  if (n > Capacity) {
    // A small buffer (a short paragraph's text, an empty one's few format codes) gets a block of
    // 16 or 32 bytes; the rest grow in powers of two from 64.
    int64_t cap = n <= kSmallBlock ? kSmallBlock : n <= 2 * kSmallBlock ? 2 * kSmallBlock : 64;
    while (cap < n) cap *= 2;
    // Doubling can reach 2^31, one more than the 32-bit Capacity can hold.
    if (cap > INT32_MAX) cap = INT32_MAX;
    void* block = Capacity == 0 ? AllocBlock(static_cast<size_t>(cap)) : ReallocBlock(Data, static_cast<size_t>(cap));
    // A failed realloc leaves the old block alive, and no field has changed yet, so the buffer
    // keeps its content when this throws.
    if (!block) throw EOutOfMemory();
    Data = static_cast<uint8_t*>(block);
    Capacity = static_cast<int32_t>(cap);
  }
  Size = n;
}

// Returns the first of the n new bytes. The pointer holds only until the block next moves or is
// freed.
uint8_t* TMemory::GrowBy(int32_t n) {
  SetSize(GrownCount(Size, n));
  return Data + Size - n;
}

// Takes ownership of a malloc block, even for a length of 0 or less, when the block is freed at
// once. Capacity becomes the exact length, so the next growth reallocates.
void TMemory::AttachBuffer(void* block, int32_t length) {
  SetSize(0);
  if (length <= 0) {
    free(block);
    return;
  }
  Data = static_cast<uint8_t*>(block);
  Size = Capacity = length;
}

// The source may lie inside this buffer: its length then cannot exceed Capacity, so SetSize does
// not move the block, and memmove copes with the overlap. A length of 0 frees the block.
void TMemory::SetData(const void* p, int32_t length) {
  SetSize(length);
  if (length > 0) memmove(Data, p, static_cast<size_t>(length));
}

namespace {

// Whether p points into the buffer's block: such bytes move when the block grows or the content
// shifts, so they are copied out first.
bool PointsInto(const TMemory& m, const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return m.Capacity > 0 && b >= m.Data && b < m.Data + m.Capacity;
}

}  // namespace

// The position must be from 0 to Size. With Size 5, position 2 and length 3, bytes 2 to 4 move to
// 5 to 7 and the new ones fill 2 to 4.
void TMemory::Insert(int32_t position, const void* p, int32_t length) {
  if (length <= 0) return;
  if (PointsInto(*this, p)) {
    std::string own(static_cast<const char*>(p), static_cast<size_t>(length));
    Insert(position, own.data(), length);
    return;
  }
  // SetSize changes Size, but the tail to shift is measured by the old one.
  int32_t oldSize = Size;
  SetSize(GrownCount(Size, length));
  memmove(Data + position + length, Data + position, static_cast<size_t>(oldSize - position));
  memcpy(Data + position, p, static_cast<size_t>(length));
}

// The range must lie within the content. Deleting all of it also frees the block, through
// SetSize(0).
void TMemory::Delete(int32_t position, int32_t length) {
  if (length <= 0) return;
  memmove(Data + position, Data + position + length, static_cast<size_t>(Size - position - length));
  SetSize(Size - length);
}

void TMemory::LoadFromFile(const std::string& path) {
  TFileStream f(path, fmOpenRead | fmShareDenyWrite);
  int64_t size = f.GetSize();
  if (size > INT32_MAX) throw EReadError("File too large: " + path);
  // Read into a fresh block first, so that a failed read leaves the buffer unchanged.
  void* block = AllocBlock(size > 0 ? static_cast<size_t>(size) : 1);
  // At least one byte is requested even for an empty file, because malloc(0) may return null and
  // would look like a failure.
  if (!block) throw EOutOfMemory();
  try {
    f.ReadBuffer(block, size);
  } catch (...) {
    free(block);
    throw;
  }
  if (size == 0) {
    free(block);
    SetSize(0);
    return;
  }
  AttachBuffer(block, static_cast<int32_t>(size));
}

void TMemory::SaveToFile(const std::string& path) const {
  TFileStream f(path, fmCreate);
  f.WriteBuffer(Data, Size);
}

// The Append methods for words and ints write the low byte first, byte by byte, so the result does
// not depend on the machine's byte order or on alignment.
void TMemory::AppendWord(uint16_t w) {
  uint8_t* p = AppendSpace(2);
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
}

namespace {
inline void PutInt(uint8_t* p, int32_t i) {
  uint32_t v = static_cast<uint32_t>(i);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

void TMemory::AppendWordByte(uint16_t w, uint8_t b) {
  uint8_t* p = AppendSpace(3);
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = b;
}

void TMemory::AppendTwoWords(uint16_t w1, uint16_t w2) {
  uint8_t* p = AppendSpace(4);
  p[0] = static_cast<uint8_t>(w1);
  p[1] = static_cast<uint8_t>(w1 >> 8);
  p[2] = static_cast<uint8_t>(w2);
  p[3] = static_cast<uint8_t>(w2 >> 8);
}

void TMemory::AppendInt(int32_t i) { PutInt(AppendSpace(4), i); }

void TMemory::AppendByteInt(uint8_t b, int32_t i) {
  uint8_t* p = AppendSpace(5);
  p[0] = b;
  PutInt(p + 1, i);
}

void TMemory::AppendIntByte(int32_t i, uint8_t b) {
  uint8_t* p = AppendSpace(5);
  PutInt(p, i);
  p[4] = b;
}

void TMemory::AppendTwoInts(int32_t i1, int32_t i2) {
  uint8_t* p = AppendSpace(8);
  PutInt(p, i1);
  PutInt(p + 4, i2);
}

void TMemory::Append(const void* p, int32_t length) {
  if (length <= 0) return;
  // A source inside this buffer needs a copy only if growing would move the block. With enough
  // room the new bytes land behind the content, clear of the source.
  if (PointsInto(*this, p) && length > Capacity - Size) {
    std::string own(static_cast<const char*>(p), static_cast<size_t>(length));
    Append(own.data(), length);
    return;
  }
  memcpy(AppendSpace(length), p, static_cast<size_t>(length));
}

void TMemory::AppendPChar(const char* s) {
  if (s) Append(s, static_cast<int32_t>(strlen(s)));
}

void TMemory::AppendFormat(std::string_view format, TFormatArgs args) {
  constexpr int32_t kLimit = 4096;
  // With 4096 bytes free the text is formatted straight into the buffer. Otherwise it goes through
  // a local array with the same limit, so the free room does not affect the result.
  if (kLimit <= Capacity - Size) {
    size_t n = FormatBuf(reinterpret_cast<char*>(Data + Size), kLimit, format, args);
    Size += static_cast<int32_t>(n);
    return;
  }
  char local[kLimit];
  size_t n = FormatBuf(local, kLimit, format, args);
  Append(local, static_cast<int32_t>(n));
}

WideString TMemory::AsWideString() const {
  // An odd last byte is dropped: a Size of 5 gives two characters.
  WideString s(static_cast<size_t>(Size / 2), u'\0');
  if (!s.empty()) memcpy(s.data(), Data, s.size() * 2);
  return s;
}

TMemory* CreateMemory() { return new TMemory(); }

TMemory* CreateMemorySized(int32_t n) {
  // The unique_ptr frees the new buffer if SetSize throws.
  auto m = std::make_unique<TMemory>();
  m->SetSize(n);
  return m.release();
}

TMemory* CreateMemoryCopy(const TMemory& source) {
  auto m = std::make_unique<TMemory>();
  m->Assign(source);
  return m.release();
}

TMemory* CreateMemoryFromWideString(WideStringView s) {
  auto m = std::make_unique<TMemory>();
  m->SetWideString(s);
  return m.release();
}

TMemory* CreateMemoryFromFile(const std::string& path) {
  TMemory* m = new TMemory();
  try {
    m->LoadFromFile(path);
  } catch (...) {
    delete m;
    throw;
  }
  return m;
}

TMemoryStream* CreateMemoryStream() { return new TMemoryStream(); }

namespace {
constexpr int32_t kPoolBufferSize = 65536;
constexpr int32_t kMaxPooledCapacity = 4194304;

struct BufferPoolState {
  std::mutex lock;
  TList list;
};

BufferPoolState& BufferPool() {
  static BufferPoolState* pool = new BufferPoolState;  // never freed: workers may outlive statics
  return *pool;
}

// The caller must hold pool.lock. Size is set directly because SetSize(0) would free the block
// that pooling is meant to keep.
TMemory* AcquireMemoryLocked(BufferPoolState& pool) {
  TMemory* m;
  if (pool.list.Count > 0) {
    m = reinterpret_cast<TMemory*>(pool.list.Last());
    pool.list.DeleteLast();
  } else {
    m = CreateMemorySized(kPoolBufferSize);
  }
  m->Size = 0;  // keeps the capacity
  return m;
}
}  // namespace

TMemory* AcquireMemory() {
  BufferPoolState& pool = BufferPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return AcquireMemoryLocked(pool);
}

TMemory* AcquireMemorySized(int32_t n) {
  BufferPoolState& pool = BufferPool();
  TMemory* m = nullptr;
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    // The most recently released buffer that is large enough is taken. Its old bytes are still
    // there, so the caller must not expect zeros.
    for (int32_t i = pool.list.Count - 1; i >= 0; --i) {
      TMemory* candidate = reinterpret_cast<TMemory*>(pool.list[i]);
      if (candidate->Capacity >= n) {
        pool.list.Delete(i);
        candidate->Size = n;
        return candidate;
      }
    }
    // No pooled buffer was large enough, so the last one, or a new one, is grown below. That
    // happens after the guard is gone, as ReleaseMemory in the error path locks the same mutex,
    // which is not recursive.
    m = AcquireMemoryLocked(pool);
  }
  try {
    m->SetSize(n);
  } catch (...) {
    ReleaseMemory(m);
    throw;
  }
  return m;
}

void ReleaseMemory(TMemory* buffer) {
  if (!buffer) return;
  // Very large blocks are freed rather than kept in the pool for the rest of the run.
  if (buffer->Capacity > kMaxPooledCapacity) {
    delete buffer;
    return;
  }
  BufferPoolState& pool = BufferPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  try {
    pool.list.Add(buffer);
  } catch (const EOutOfMemory&) {
    delete buffer;  // the pool cannot grow: the buffer goes instead of being lost
  }
}

int32_t BufferPoolCount() {
  BufferPoolState& pool = BufferPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.list.Count;
}

void ClearBufferPool() {
  BufferPoolState& pool = BufferPool();
  std::lock_guard<std::mutex> guard(pool.lock);
  pool.list.FreeObjects();
}

// ---------------------------------------------------------------------------------------------
// TList

TList::~TList() {
  // Up to 4 items live in InlineItems inside the object, and an attached array belongs to someone
  // else; neither may be freed.
  if (Capacity > 4 && !attached_) free(Items);
}

// Growing sets Count only after SetCapacity has succeeded, so a failure leaves the list as it was.
// New slots are not cleared.
void TList::SetCount(int32_t n) {
  if (n == Count) return;
  if (n > Capacity) {
    SetCapacity(n);
    Count = n;
    return;
  }
  Count = n;
  // Memory is given back only when at least a quarter of more than 32 slots is unused. With a
  // Capacity of 100, a count of 76 keeps the block and 75 shrinks it, which avoids reallocating on
  // every small change.
  if (Capacity <= 32 || n > Capacity - Capacity / 4) return;
  // Shrinking gives memory back where it can; when it cannot, the larger block stays.
  try {
    SetCapacity(n);
  } catch (const EOutOfMemory&) {
  }
}

// Moves the items between the inline slots and a heap block as n crosses 4. Count is left alone,
// so a caller going below it must set it as well.
void TList::SetCapacity(int32_t n) {
  const int32_t c = Capacity;
  if (n == c) return;
  if (attached_) {
    // An outside array is never freed or grown: the items move to a private copy, made whole
    // before the view is given up.
    int32_t keep = Count < c ? Count : c;
    int32_t cap = n > keep ? n : keep;
    TListItem* block = InlineItems;
    if (cap > 4) {
      block = static_cast<TListItem*>(AllocBlock(static_cast<size_t>(cap) * sizeof(TListItem)));
      if (!block) throw EOutOfMemory();
    }
    memcpy(block, Items, static_cast<size_t>(keep < n ? keep : n) * sizeof(TListItem));
    attached_ = false;
    Items = block;
    Capacity = cap;
    return;
  }
  if (n == 0) {
    Capacity = 0;
    if (c > 4) free(Items);
    Items = InlineItems;
    return;
  }
  if (n <= 4) {
    if (c > 4) {
      memcpy(InlineItems, Items, static_cast<size_t>(n) * sizeof(TListItem));
      free(Items);
    }
    Capacity = n;
    Items = InlineItems;
    return;
  }
  if (c <= 4) {
    void* block = AllocBlock(static_cast<size_t>(n) * sizeof(TListItem));
    if (!block) throw EOutOfMemory();
    memcpy(block, InlineItems, static_cast<size_t>(c) * sizeof(TListItem));
    Items = static_cast<TListItem*>(block);
    Capacity = n;
    return;
  }
  int64_t newCap;
  if (n < c) {
    newCap = n;
  } else {
    // Growth beyond the request keeps repeated adding cheap: asking for one slot more takes 5 to
    // 9, 10 to 26 and 100 to 125.
    int32_t step = c >= 64 ? c / 4 : (c >= 8 ? 16 : 4);
    newCap = std::min<int64_t>(std::max<int64_t>(n, static_cast<int64_t>(c) + step), INT32_MAX);
  }
  void* block = ReallocBlock(Items, static_cast<size_t>(newCap) * sizeof(TListItem));
  if (!block) throw EOutOfMemory();
  Items = static_cast<TListItem*>(block);
  Capacity = static_cast<int32_t>(newCap);
}

// The array is used in place, not copied, so it must outlive the view, and changes to items are
// written into it. Bytes that do not fill a whole item are ignored.
void TList::AttachArray(TListItem* array, int32_t lengthBytes) {
  if (Capacity > 4 && !attached_) free(Items);
  int32_t n = lengthBytes / static_cast<int32_t>(sizeof(TListItem));
  if (!array || n == 0) {
    attached_ = false;
    Items = InlineItems;
    Count = Capacity = 0;
    return;
  }
  Items = array;
  Count = Capacity = n;
  attached_ = true;
}

void TList::SetArray(const TListItem* array, int32_t lengthBytes) {
  int32_t n = lengthBytes / static_cast<int32_t>(sizeof(TListItem));
  SetCount(n);
  if (n > 0) memcpy(Items, array, static_cast<size_t>(n) * sizeof(TListItem));
}

void TList::Assign(const TList& other) {
  if (&other == this) return;
  SetCount(other.Count);
  if (Count > 0) memcpy(Items, other.Items, static_cast<size_t>(Count) * sizeof(TListItem));
}

void TList::AddList(const TList& other) {
  if (other.Count == 0) return;
  // n is taken before SetCount and other.Items is read after it, so a list can be added to itself:
  // 3 items become 6.
  int32_t old = Count, n = other.Count;
  SetCount(GrownCount(old, n));
  memmove(Items + old, other.Items, static_cast<size_t>(n) * sizeof(TListItem));
}

void TList::AddUnique(TListItem item) {
  if (IndexOf(item) < 0) Add(item);
}

// The list must already be in ascending order, and a value it holds is not added twice. For 6 in
// {2, 5, 9} the search ends with lo = 2, the place between 5 and 9.
void TList::AddSortedInt(TListItem value) {
  int32_t lo = 0, hi = Count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Items[mid] == value) return;
    if (Items[mid] < value)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  Insert(lo, value);
}

void TList::Insert(int32_t index, TListItem item) {
  SetCount(Count + 1);
  memmove(Items + index + 1, Items + index, static_cast<size_t>(Count - 1 - index) * sizeof(TListItem));
  Items[index] = item;
}

// The n opened slots keep leftover values, which the caller must overwrite before they are read.
void TList::InsertSpace(int32_t index, int32_t n) {
  if (n <= 0) return;
  int32_t old = Count;
  SetCount(GrownCount(Count, n));
  memmove(Items + index + n, Items + index, static_cast<size_t>(old - index) * sizeof(TListItem));
}

void TList::Delete(int32_t index) {
  memmove(Items + index, Items + index + 1, static_cast<size_t>(Count - index - 1) * sizeof(TListItem));
  SetCount(Count - 1);
}

void TList::DeleteRange(int32_t index, int32_t n) {
  if (n <= 0) return;
  memmove(Items + index, Items + index + n, static_cast<size_t>(Count - index - n) * sizeof(TListItem));
  SetCount(Count - n);
}

// Removes one occurrence only, the last, because IndexOf searches from the end.
void TList::Remove(TListItem item) {
  int32_t i = IndexOf(item);
  if (i >= 0) Delete(i);
}

int32_t TList::IndexOf(TListItem item) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (Items[i] == item) return i;
  return -1;
}

bool TList::Contains(TListItem item) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i] == item) return true;
  return false;
}

// Needs ascending order. Among equal values it returns whichever the halving meets first, not
// necessarily the first in the list.
int32_t TList::FindSortedInt(TListItem value) const {
  int32_t lo = 0, hi = Count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (Items[mid] == value) return mid;
    if (Items[mid] < value)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

bool TList::Equals(const TList& other) const {
  return Count == other.Count &&
         (Count == 0 || memcmp(Items, other.Items, static_cast<size_t>(Count) * sizeof(TListItem)) == 0);
}

void TList::Pack() {
  // Going backwards, a deletion shifts only items that were already checked.
  for (int32_t i = Count - 1; i >= 0; --i)
    if (Items[i] == 0) Delete(i);
}

namespace {
void ExchangeListItems(void* context, int32_t i, int32_t j) { static_cast<TList*>(context)->Exchange(i, j); }
}  // namespace

// The comparison receives the list as its context and two indexes, not the items. Equal items may
// change their relative order.
void TList::Sort(TIndexCompare compare) {
  if (Count > 1) SortIndexRange(this, 0, Count - 1, compare, ExchangeListItems);
}

int TList::CompareInts(void* context, int32_t i, int32_t j) {
  const TList* list = static_cast<const TList*>(context);
  TListItem a = list->Items[i], b = list->Items[j];
  // Compared rather than subtracted, since a difference could overflow.
  return a < b ? -1 : (a > b ? 1 : 0);
}

void TList::SortInts() { Sort(CompareInts); }

void TList::DeleteAndFree(int32_t index) {
  delete reinterpret_cast<TObject*>(Items[index]);
  Delete(index);
}

// Each item must be 0 or the address of a TObject. The slots hold dead addresses until
// SetCount(0), so a destructor must not read this list.
void TList::FreeObjects() {
  for (int32_t i = Count - 1; i >= 0; --i) delete reinterpret_cast<TObject*>(Items[i]);
  SetCount(0);
}

void TList::FreeObjectRange(int32_t index, int32_t n) {
  for (int32_t i = index + n - 1; i >= index; --i) delete reinterpret_cast<TObject*>(Items[i]);
  DeleteRange(index, n);
}

// For items whose memory came from malloc; no destructor runs.
void TList::FreeMemItems() {
  for (int32_t i = Count - 1; i >= 0; --i) free(reinterpret_cast<void*>(Items[i]));
  SetCount(0);
}

TList* CreateList() { return new TList(); }

TList* CreateListOfCount(int32_t n) {
  auto l = std::make_unique<TList>();
  l->SetCount(n);
  return l.release();
}

TList* CreateListOnArray(TListItem* array, int32_t lengthBytes) {
  TList* l = new TList();
  l->AttachArray(array, lengthBytes);
  return l;
}

namespace {
constexpr int32_t kInitialPoolSlots = 16384;

// The first counter slots of storage hold idle lists, and the slots above hold leftovers that must
// not be used. Unlike the buffer pool there is no lock, so calls must not overlap between threads.
struct ListPoolState {
  TList storage;
  int32_t counter = 0;
  ListPoolState() { storage.SetCount(kInitialPoolSlots); }
};

ListPoolState& ListPool() {
  static ListPoolState* pool = new ListPoolState;
  return *pool;
}
}  // namespace

TList* AcquireList() {
  ListPoolState& pool = ListPool();
  if (pool.counter > 0) {
    --pool.counter;
    return reinterpret_cast<TList*>(pool.storage[pool.counter]);
  }
  return new TList();
}

void EnsureList(TList*& list) {
  if (!list) list = AcquireList();
}

void ReleaseList(TList* list) {
  if (!list) return;
  // Items are dropped, not freed, so the caller must have dealt with what they point to. A filled
  // list of more than 32 slots also gives up its block here.
  list->SetCount(0);
  ListPoolState& pool = ListPool();
  if (pool.storage.Count <= pool.counter) {
    try {
      // The 32 covers a counter of 0, where doubling would yield no slot; that occurs when
      // TrimListPool could not get its slots back.
      pool.storage.SetCount(pool.counter * 2 > 0 ? pool.counter * 2 : 32);
    } catch (const EOutOfMemory&) {
      delete list;  // the pool cannot grow: the list goes instead of being lost
      return;
    }
  }
  pool.storage[pool.counter] = reinterpret_cast<TListItem>(list);
  ++pool.counter;
}

// Copies the items only: both lists then point to the same objects, and just one of them may free
// those.
TList* CloneList(const TList& list) {
  TList* l = AcquireList();
  try {
    l->Assign(list);
  } catch (...) {
    ReleaseList(l);
    throw;
  }
  return l;
}

void FreeListAndObjects(TList* list) {
  if (!list) return;
  list->FreeObjects();
  delete list;
}

void FreeListAndObjectsOfOneClass(TList* list) { FreeListAndObjects(list); }

void FreeListAndMemItems(TList* list) {
  if (!list) return;
  list->FreeMemItems();
  delete list;
}

void TrimListPool() {
  ListPoolState& pool = ListPool();
  // Cutting storage down to the idle lists first keeps FreeObjects away from the leftover slots,
  // whose lists may be in use or already deleted.
  pool.storage.SetCount(pool.counter);
  pool.storage.FreeObjects();
  pool.counter = 0;
  try {
    pool.storage.SetCount(32);
  } catch (const EOutOfMemory&) {
    // The slots come back when lists do.
  }
}

int32_t ListPoolCount() { return ListPool().counter; }

// ---------------------------------------------------------------------------------------------
// The index quicksort

namespace {
struct SortCallbacks {
  void* context;
  TIndexCompare compare;
  TIndexExchange exchange;
};

// Works on indexes alone, so the pivot is tracked as position p. For {3, 1, 2} p is 1; 3 and 1 are
// exchanged and p becomes 0, then the pair {3, 2} is put right by the two-element case.
void QuickSortRange(const SortCallbacks& cb, int32_t low, int32_t high) {
  for (;;) {
    if (high == low + 1) {
      if (cb.compare(cb.context, low, high) > 0) cb.exchange(cb.context, low, high);
      return;
    }
    if (low >= high) return;
    int32_t i = low, j = high, p = low + (high - low) / 2;
    do {
      while (i != p && cb.compare(cb.context, i, p) < 0) ++i;
      while (j != p && cb.compare(cb.context, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) {
          // The pivot record is about to move, so p follows it. This also holds when the exchange
          // is skipped, because both records then compare equal.
          if (i == p)
            p = j;
          else if (j == p)
            p = i;
          if (cb.compare(cb.context, i, j) != 0) cb.exchange(cb.context, i, j);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    // The smaller part first, by recursion; the larger one by looping, which bounds the stack.
    if (j - low < high - i) {
      QuickSortRange(cb, low, j);
      low = i;
    } else {
      QuickSortRange(cb, i, high);
      high = j;
    }
  }
}
}  // namespace

void SortIndexRange(void* context, int32_t low, int32_t high, TIndexCompare compare, TIndexExchange exchange) {
  QuickSortRange(SortCallbacks{context, compare, exchange}, low, high);
}

// ---------------------------------------------------------------------------------------------
// TFrequencyMemList

TFrequencyMemList::TFrequencyMemList(int32_t elementSize)
    : Items(AcquireList()), Counts(AcquireList()), ElementSize(elementSize) {}

TFrequencyMemList::~TFrequencyMemList() {
  // The record copies must be freed before the list goes back to the pool, since ReleaseList only
  // forgets its items.
  Items->FreeMemItems();
  ReleaseList(Items);
  ReleaseList(Counts);
}

int32_t TFrequencyMemList::IndexOf(const void* record) const {
  // Records are compared byte by byte, so padding bytes count too and must be set consistently by
  // the caller.
  for (int32_t i = Items->Count - 1; i >= 0; --i)
    if (memcmp(reinterpret_cast<const void*>(Items->Items[i]), record, static_cast<size_t>(ElementSize)) == 0)
      return i;
  return -1;
}

// Items and Counts run in parallel: index i is a record's copy in one and its total in the other.
// A new maximum must be strictly greater, so on a tie the record that got there first keeps
// MaxIndex.
void TFrequencyMemList::Add(const void* record, int32_t weight) {
  int32_t i = IndexOf(record);
  if (i >= 0) {
    int32_t total = static_cast<int32_t>(Counts->Items[i]) + weight;
    Counts->Items[i] = total;
    if (total > MaxCount) {
      MaxCount = total;
      MaxIndex = i;
    }
    return;
  }
  // Room in both lists first and then the copy, so that nothing can fail after the first change.
  for (TList* l : {Items, Counts})
    if (l->Count == l->Capacity) l->SetCapacity(GrownCount(l->Count, 1));
  void* copy = AllocBlock(ElementSize > 0 ? static_cast<size_t>(ElementSize) : 1);
  if (!copy) throw EOutOfMemory();
  if (ElementSize > 0) memcpy(copy, record, static_cast<size_t>(ElementSize));
  Items->Add(copy);
  Counts->Add(static_cast<TListItem>(weight));
  if (weight > MaxCount) {
    MaxCount = weight;
    MaxIndex = Items->Count - 1;
  }
}
