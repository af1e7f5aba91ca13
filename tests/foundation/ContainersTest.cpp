/*
 * Pins down the exact behaviour of the byte buffer, the list, their two pools, the index sort and
 * the frequency list, down to capacities, step counts and which pooled object comes back. The
 * pools outlive a single test, so tests that count pooled objects empty the pool first. The last
 * group arms a countdown that makes a container allocation fail, runs an operation, disarms the
 * countdown and compares the container with a snapshot taken beforehand. An armed countdown left
 * behind would strike whatever allocates next, so arming and disarming come in pairs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/Containers.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The sizes sit just past a block's end to force the next step: 17 no longer fits 16 and gives 32,
// 65 no longer fits 64 and gives 128, and 100000 passes 65536 and gives 131072.
TEST(MemoryTest, SmallBuffersTakeSmallBlocksThenCapacityGrowsInPowersOfTwoFrom64) {
  TMemory m;
  m.SetSize(1);
  EXPECT_EQ(m.Capacity, 16);  // a small buffer's first block is small
  m.SetSize(17);
  EXPECT_EQ(m.Capacity, 32);
  m.SetSize(33);
  EXPECT_EQ(m.Capacity, 64);
  m.SetSize(65);
  EXPECT_EQ(m.Capacity, 128);
  m.SetSize(64);
  EXPECT_EQ(m.Capacity, 128);  // never shrinks above size 0
  // Setting a size that already fits must not move the block, so pointers into Data survive it.
  uint8_t* data = m.Data;
  m.SetSize(64);
  EXPECT_EQ(m.Data, data);
  m.SetSize(0);  // frees the block
  EXPECT_EQ(m.Capacity, 0);
  m.SetSize(10);
  EXPECT_EQ(m.Capacity, 16);
  m.SetSize(100000);
  EXPECT_EQ(m.Capacity, 131072);
}

// The appends run without padding, so multi-byte values land on odd offsets. The word 0x1234 gives
// 34 12, the int -2 gives FE FF FF FF, and the two empty strings add nothing, not even a
// terminator. The whole comes to 39 bytes.
TEST(MemoryTest, TypedAppendsAreLittleEndianAndUnaligned) {
  TMemory m;
  m.AppendByte(0xAB);
  m.AppendWord(0x1234);
  m.AppendCR();
  m.AppendCRCR();
  m.AppendWordByte(0x5678, 0x9A);
  m.AppendTwoWords(1, 2);
  m.AppendInt(-2);
  m.AppendByteInt(7, 0x01020304);
  m.AppendIntByte(0x05060708, 9);
  m.AppendTwoInts(10, 11);
  m.AppendString("");
  m.AppendWideString(u"");
  m.AppendPChar("hi");
  m.AppendWideString(u"\u00e9");
  const uint8_t expected[] = {0xAB, 0x34, 0x12, 13,   13,   13,   0x78, 0x56, 0x9A, 1, 0, 2, 0,   0xFE,
                              0xFF, 0xFF, 0xFF, 7,    4,    3,    2,    1,    8,    7, 6, 5, 9,   10,
                              0,    0,    0,    11,   0,    0,    0,    'h',  'i',  0xE9, 0};
  // This has to stop the test on a mismatch, because the comparison below reads the full expected
  // length from the buffer.
  ASSERT_EQ(m.Size, static_cast<int32_t>(sizeof expected));
  EXPECT_EQ(memcmp(m.Data, expected, sizeof expected), 0);
}

TEST(MemoryTest, InsertDeleteAndCopies) {
  TMemory m;
  m.SetString("helloworld");
  m.Insert(5, ", ", 2);
  EXPECT_EQ(m.AsStringView(), "hello, world");
  // The arguments are offset and length: dropping 7 bytes from 0 removes "hello, " and leaves
  // "world".
  m.Delete(0, 7);
  EXPECT_EQ(m.AsStringView(), "world");
  m.Insert(5, "!", 1);  // at the end
  EXPECT_EQ(m.AsStringView(), "world!");
  std::unique_ptr<TMemory> copy(CreateMemoryCopy(m));
  EXPECT_EQ(copy->AsStringView(), "world!");
  std::unique_ptr<TMemory> w(CreateMemoryFromWideString(u"ab"));
  // Two UTF-16 units take 4 bytes, so the size counts bytes and includes no terminator.
  EXPECT_EQ(w->Size, 4);
  EXPECT_EQ(w->AsWideString(), u"ab");
  void* block = malloc(3);
  memcpy(block, "xyz", 3);
  // The buffer takes over the malloc block, which is why the test does not free it. Capacity
  // becomes exactly 3, outside the usual steps, so the next append has to grow it.
  m.AttachBuffer(block, 3);
  EXPECT_EQ(m.Capacity, 3);
  m.AppendByte('!');  // grows the attached block
  EXPECT_EQ(m.AsStringView(), "xyz!");
}

TEST(MemoryTest, ItsOwnBytesCanBeAppendedAndInserted) {
  // The block moves as it grows, and inserting shifts the source: the bytes are taken first.
  const std::string text(64, 'a');
  TMemory m;
  // 65 bytes sit in a block of 128. Appending them again needs 130, so the block must grow while
  // it is also the source.
  m.SetString(text + "b");
  m.AppendMemory(m);
  EXPECT_EQ(m.AsStringView(), text + "b" + text + "b");
  m.SetString("xyz");
  // The source "xyz" goes in after the first x, giving x + xyz + yz. The second insert takes the
  // "yz" at offset 4 and puts it in front.
  m.Insert(1, m.Data, 3);
  EXPECT_EQ(m.AsStringView(), "xxyzyz");
  m.Insert(0, m.Data + 4, 2);
  EXPECT_EQ(m.AsStringView(), "yzxxyzyz");
}

TEST(MemoryTest, AppendFormatIsCutAt4095Bytes) {
  std::string big(5000, 'x');
  // The limit applies to the text one call formats, not to the resulting size: with 10 bytes
  // already there the buffer ends at 4105.
  for (int32_t presize : {0, 10}) {
    TMemory m;
    m.SetSize(presize);
    m.AppendFormatStr("%s", big);
    EXPECT_EQ(m.Size, presize + 4095);
  }
  TPooledMemory pooled;  // enough room: the formatter writes in place
  pooled->AppendFormatStr("%s", big);
  EXPECT_EQ(pooled->Size, 4095);
  pooled->AppendFormatInt("[%d]", -5);
  EXPECT_EQ(pooled->AsStringView().substr(4095), "[-5]");
}

TEST(MemoryTest, FilesRoundTripAndMissingFileLeavesBufferAlone) {
  std::string path = ::testing::TempDir() + "/zex_memory_test.bin";
  TMemory m;
  // The explicit length keeps the zero byte in the middle, so a save or load that stopped at a
  // terminator would show up as a shorter buffer.
  m.SetString(std::string("a\0b", 3));
  m.SaveToFile(path);
  std::unique_ptr<TMemory> back(CreateMemoryFromFile(path));
  EXPECT_EQ(back->AsStringView(), std::string_view("a\0b", 3));
  EXPECT_THROW(back->LoadFromFile(path + ".missing"), EFOpenError);
  EXPECT_EQ(back->Size, 3);
  remove(path.c_str());
}

// The pool's count is followed step by step, so the order of the releases matters: it decides both
// which buffer a sized search meets first and the totals checked later.
TEST(BufferPoolTest, AcquireReleaseAndSizedSearch) {
  ClearBufferPool();
  TMemory* a = AcquireMemory();
  EXPECT_EQ(a->Size, 0);
  EXPECT_EQ(a->Capacity, 65536);
  a->SetSize(100);
  ReleaseMemory(a);
  EXPECT_EQ(BufferPoolCount(), 1);
  TMemory* again = AcquireMemory();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->Size, 0);

  TMemory* b = CreateMemorySized(65536);
  TMemory* c = CreateMemorySized(131072);
  TMemory* d = CreateMemorySized(262144);
  ReleaseMemory(b);
  ReleaseMemory(c);
  ReleaseMemory(d);
  // The pool now holds b, c and d, in that order of return. c, with 131072 bytes, would also be
  // large enough, but d is met first, so this is not a best-fit search.
  TMemory* got = AcquireMemorySized(100000);
  EXPECT_EQ(got, d);  // searched from the last towards the first
  EXPECT_EQ(got->Size, 100000);
  EXPECT_EQ(BufferPoolCount(), 2);
  ReleaseMemory(got);
  ReleaseMemory(again);
  // Null is accepted and adds nothing: b and c, plus the two buffers just returned, make 4, and
  // the 4 MB one below makes 5.
  ReleaseMemory(nullptr);

  TMemory* four = CreateMemorySized(4194304);
  ReleaseMemory(four);
  EXPECT_EQ(BufferPoolCount(), 5);
  TMemory* eight = CreateMemorySized(8388608);
  ReleaseMemory(eight);  // destroyed, not pooled
  EXPECT_EQ(BufferPoolCount(), 5);
  ClearBufferPool();
}

// caps[i] is the capacity after i + 1 items. The sixth item finds 5 slots full and gets 9, the
// tenth finds 9 full and gets 25, and the twenty-sixth finds 25 full and gets 41.
TEST(ListTest, CapacityGrowthFollowsTheSteps) {
  TList l;
  std::vector<int32_t> caps;
  for (int i = 1; i <= 30; ++i) {
    l.Add(i);
    caps.push_back(l.Capacity);
  }
  EXPECT_EQ(caps[0], 1);
  EXPECT_EQ(caps[3], 4);
  EXPECT_EQ(caps[4], 5);
  EXPECT_EQ(caps[5], 9);
  EXPECT_EQ(caps[9], 25);
  EXPECT_EQ(caps[25], 41);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(l[i], i + 1);
}

// The cases sit on both sides of each limit. From 40, a count of 31 leaves 9 spare slots and the
// block stays, while 30 leaves 10 and it shrinks to fit. A capacity of 32 is kept even when
// emptied, but 33 is given up. When a shrink leaves 4 items or fewer, they move back into the
// list's inline slots.
TEST(ListTest, ShrinkRules) {
  struct Case {
    int32_t capacity, newCount, expectCapacity;
    bool inlineStorage;
  } cases[] = {
      {40, 31, 40, false}, {40, 30, 30, false}, {32, 0, 32, false},
      {33, 0, 0, true},    {40, 4, 4, true},    {8, 3, 8, false},
  };
  for (const Case& c : cases) {
    TList l;
    l.SetCapacity(c.capacity);
    l.SetCount(c.capacity);
    for (int32_t i = 0; i < c.capacity; ++i) l[i] = i * 10;
    l.SetCount(c.newCount);
    EXPECT_EQ(l.Capacity, c.expectCapacity) << c.capacity << "->" << c.newCount;
    EXPECT_EQ(l.Items == l.InlineItems, c.inlineStorage) << c.capacity << "->" << c.newCount;
    for (int32_t i = 0; i < c.newCount; ++i) EXPECT_EQ(l[i], i * 10);
  }
}

TEST(ListTest, SearchInsertDeleteAndSortedInts) {
  TList l;
  for (TListItem v : {5, 7, 5, 9}) l.Add(v);
  EXPECT_EQ(l.IndexOf(5), 2);  // the later occurrence
  EXPECT_TRUE(l.Contains(9));
  // Removal takes the same later occurrence that the search finds, leaving 5, 7, 9.
  l.Remove(5);
  ASSERT_EQ(l.Count, 3);
  EXPECT_EQ(l[0], 5);
  EXPECT_EQ(l[2], 9);
  l.Insert(0, 1);
  // Opens two slots at index 1, and the test fills them before reading them. The list is then 1,
  // 2, 3, 5, 7, 9, and deleting two items from index 1 brings back 1, 5, 7, 9.
  l.InsertSpace(1, 2);
  l[1] = 2;
  l[2] = 3;
  EXPECT_EQ(l.Count, 6);
  l.DeleteRange(1, 2);
  EXPECT_EQ(l[1], 5);
  l.AddUnique(9);
  EXPECT_EQ(l.Count, 4);

  TList s;
  for (TListItem v : {3, -1, 2}) s.Add(v);
  s.SortInts();
  EXPECT_EQ(s[0], -1);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(s[2], 3);
  // Sorted insertion relies on the list being in order already. It skips a value that is present,
  // so the count stays 3, and the three new values then give -5, -1, 0, 2, 3, 10.
  s.AddSortedInt(2);
  EXPECT_EQ(s.Count, 3);
  s.AddSortedInt(0);
  s.AddSortedInt(10);
  s.AddSortedInt(-5);
  ASSERT_EQ(s.Count, 6);
  for (int32_t i = 1; i < s.Count; ++i) EXPECT_LT(s[i - 1], s[i]);
  EXPECT_EQ(s.FindSortedInt(10), 5);
  EXPECT_EQ(s.FindSortedInt(4), -1);

  TList p;
  for (TListItem v : {0, 1, 0, 2, 0}) p.Add(v);
  // Packing drops the zero items and keeps the others in their order.
  p.Pack();
  ASSERT_EQ(p.Count, 2);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 2);
  TList q;
  q.Assign(p);
  EXPECT_TRUE(q.Equals(p));
  q.AddList(p);
  EXPECT_EQ(q.Count, 4);
  EXPECT_FALSE(q.Equals(p));
}

TEST(ListTest, AttachedArrayIsNeverFreedOrGrownInPlace) {
  TListItem outside[6] = {1, 2, 3, 4, 5, 6};
  // The length is given in bytes, not items. The array lives on the stack, so the list must
  // neither free nor reallocate it.
  std::unique_ptr<TList> l(CreateListOnArray(outside, sizeof outside));
  EXPECT_EQ(l->Count, 6);
  EXPECT_EQ(l->Items, outside);
  l->Add(7);  // takes a private copy
  EXPECT_NE(l->Items, outside);
  EXPECT_EQ(l->Count, 7);
  EXPECT_EQ((*l)[5], 6);
  EXPECT_EQ(outside[5], 6);
}

// Counts destructor runs through a counter owned by the test, which must outlive the objects. The
// destructor overrides the one of TObject, so deletion through the base is counted too.
struct Counted : TObject {
  explicit Counted(int* c) : counter(c) {}
  ~Counted() override { ++*counter; }
  int* counter;
};

TEST(ListTest, FreeingOperationsDestroyOwnedItems) {
  int destroyed = 0;
  TList* l = CreateList();
  for (int i = 0; i < 5; ++i) l->Add(new Counted(&destroyed));
  l->DeleteAndFree(0);
  EXPECT_EQ(destroyed, 1);
  // Destroys two of the four objects left, starting at index 1. The final call then destroys the
  // remaining two along with the list.
  l->FreeObjectRange(1, 2);
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(l->Count, 2);
  FreeListAndObjects(l);
  EXPECT_EQ(destroyed, 5);
  TList* raw = CreateList();
  // This item is a plain malloc block with no destructor, so it needs the call that frees memory
  // items, not the one that destroys objects.
  raw->Add(malloc(10));
  FreeListAndMemItems(raw);  // ASan reports a leak if this frees nothing
}

TEST(ListPoolTest, ReleaseThenAcquireGivesTheSameEmptyList) {
  TrimListPool();
  TList* a = AcquireList();
  a->Add(1);
  a->Add(2);
  ReleaseList(a);
  EXPECT_EQ(ListPoolCount(), 1);
  TList* b = AcquireList();
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->Count, 0);
  TList* e = nullptr;
  EnsureList(e);
  EXPECT_NE(e, nullptr);
  TList* c = CloneList(*b);
  ReleaseList(b);
  ReleaseList(c);
  ReleaseList(e);
  // The pool's storage grows when more lists come back than it has slots.
  std::vector<TList*> many;
  // The first three come from the pool, filled by the releases above, and the rest are new. After
  // all are returned the count is exactly 100, as the pool started empty.
  for (int i = 0; i < 100; ++i) many.push_back(AcquireList());
  for (TList* m : many) ReleaseList(m);
  EXPECT_EQ(ListPoolCount(), 100);
  TrimListPool();
  EXPECT_EQ(ListPoolCount(), 0);
}

// The sort knows only index pairs and this context pointer, so the values stay here and the
// callbacks reach them through ctx. Counting the calls lets a test check the work done as well as
// the result.
struct SortProbe {
  std::vector<int> values;
  int compares = 0, exchanges = 0;
  static int Compare(void* ctx, int32_t i, int32_t j) {
    auto* p = static_cast<SortProbe*>(ctx);
    ++p->compares;
    return p->values[i] < p->values[j] ? -1 : (p->values[i] > p->values[j] ? 1 : 0);
  }
  static void Exchange(void* ctx, int32_t i, int32_t j) {
    auto* p = static_cast<SortProbe*>(ctx);
    ++p->exchanges;
    std::swap(p->values[i], p->values[j]);
  }
};

TEST(IndexSortTest, TwoEqualElementsCompareOnceAndNeverExchange) {
  SortProbe p{{4, 4}};
  SortIndexRange(&p, 0, 1, SortProbe::Compare, SortProbe::Exchange);
  EXPECT_EQ(p.compares, 1);
  EXPECT_EQ(p.exchanges, 0);
}

TEST(IndexSortTest, SortsRandomAndAdversarialInputs) {
  std::vector<std::vector<int>> inputs = {{}, {1}, {2, 1}, {5, 5, 5, 5}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}};
  unsigned seed = 12345;
  for (int n : {7, 50, 1000}) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245 + 12345;
      // Only 17 different values occur, so the input of 1000 is full of duplicates. The fixed seed
      // repeats the same inputs on each run.
      v.push_back(static_cast<int>((seed >> 16) % 17));
    }
    inputs.push_back(v);
  }
  for (auto& in : inputs) {
    SortProbe p{in};
    // Both bounds are inclusive. An empty input would give a last index of -1, so it is not passed
    // on.
    if (!in.empty()) SortIndexRange(&p, 0, static_cast<int32_t>(in.size()) - 1, SortProbe::Compare, SortProbe::Exchange);
    std::vector<int> expected = in;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(p.values, expected);
  }
  // Sorting only part of the range leaves the rest alone.
  SortProbe part{{9, 3, 2, 1, 0}};
  // Indexes 1 to 3 turn 3, 2, 1 into 1, 2, 3. The 9 and the 0 are out of order on purpose and must
  // stay.
  SortIndexRange(&part, 1, 3, SortProbe::Compare, SortProbe::Exchange);
  EXPECT_EQ(part.values, (std::vector<int>{9, 1, 2, 3, 0}));
}

// A later record takes over the maximum only when its running total exceeds it. With 5 and 5 the
// first record keeps it; with 3 against 2 + 2 the second takes it at 4. Records with a count of 0
// are still stored, and the first of them is the maximum.
TEST(FrequencyListTest, MaxFollowsStrictlyGreaterTotals) {
  struct Rec {
    int32_t a, b;
  };
  const Rec A{1, 2}, B{1, 3};
  {
    TFrequencyMemList f(sizeof(Rec));
    f.Add(&A, 5);
    f.Add(&B, 5);
    EXPECT_EQ(f.MaxIndex, 0);
    EXPECT_EQ(f.MaxCount, 5);
  }
  {
    TFrequencyMemList f(sizeof(Rec));
    f.Add(&A, 3);
    f.Add(&B, 2);
    f.Add(&B, 2);
    EXPECT_EQ(f.MaxIndex, 1);
    EXPECT_EQ(f.MaxCount, 4);
    EXPECT_EQ(f.Count(), 2);
    EXPECT_EQ(f.IndexOf(&B), 1);
    Rec c{9, 9};
    EXPECT_EQ(f.IndexOf(&c), -1);
  }
  {
    TFrequencyMemList f(sizeof(Rec));
    f.Add(&A, 0);
    f.Add(&B, 0);
    EXPECT_EQ(f.MaxIndex, 0);
    EXPECT_EQ(f.MaxCount, 0);
    EXPECT_EQ(f.Count(), 2);  // records differing in one byte count apart
  }
}

// ---- A failed allocation leaves every container as it was

// Runs op with its first, second, ... allocation failing until it gets through. After each failure
// the container's state must be what it was before. Returns the number of failures seen.
template <class State, class Op>
int FailEachAllocation(State state, Op op) {
  int failures = 0;
  // k is the number of allocations let through before one fails. The bound ends the loop even if
  // the operation never succeeds. Since the loop stops at the first success, the operation takes
  // effect once, which callers rely on when they check the result afterwards.
  for (int32_t k = 0; k < 100; ++k) {
    auto before = state();
    FailContainerAllocationAfter(k);
    try {
      op();
    } catch (const EOutOfMemory&) {
      // Disarmed before the state is read again, so that the check itself cannot run into a
      // failure.
      FailContainerAllocationAfter(-1);
      EXPECT_EQ(state(), before) << "with allocation " << k << " failing";
      ++failures;
      continue;
    }
    // The operation may have needed fewer allocations than the countdown allowed, so the countdown
    // can still be pending here.
    FailContainerAllocationAfter(-1);
    break;
  }
  return failures;
}

using TMemoryState = std::tuple<int32_t, int32_t, const uint8_t*, std::string>;
TMemoryState StateOf(const TMemory& m) {
  // Holding the data pointer makes the check strict: after a failure the same block must still be
  // in use, not just equal bytes. With no block the pointer is entered as null.
  return {m.Size, m.Capacity, m.Capacity ? m.Data : nullptr, std::string(m.AsStringView())};
}

TEST(StrongGuaranteeTest, MemoryOperations) {
  const std::string big(300, 'b');
  struct Case {
    const char* name;
    int32_t presize;  // filled with 'a'
    void (*op)(TMemory& m, const std::string& big);
  } cases[] = {
      {"first block", 0, [](TMemory& m, const std::string&) { m.SetSize(10); }},
      {"larger block", 10, [](TMemory& m, const std::string&) { m.SetSize(100000); }},
      {"append", 60, [](TMemory& m, const std::string& b) { m.AppendString(b); }},
      {"typed append", 64, [](TMemory& m, const std::string&) { m.AppendTwoInts(1, 2); }},
      {"insert", 60, [](TMemory& m, const std::string& b) { m.Insert(3, b.data(), static_cast<int32_t>(b.size())); }},
      {"set data", 10, [](TMemory& m, const std::string& b) { m.SetString(b); }},
      {"format", 60, [](TMemory& m, const std::string& b) { m.AppendFormatStr("%s", b); }},
  };
  // The presizes leave too little room for the operation: 60 bytes sit in a block of 64, and 300
  // more cannot fit. Requiring at least one failure proves that the case really allocated;
  // otherwise it would pass without testing anything.
  for (const Case& c : cases) {
    TMemory m;
    m.SetSize(c.presize);
    if (c.presize) memset(m.Data, 'a', static_cast<size_t>(c.presize));
    EXPECT_GT(FailEachAllocation([&] { return StateOf(m); }, [&] { c.op(m, big); }), 0) << c.name;
  }
  // Sizes past the 32-bit range are refused before anything changes.
  TMemory m;
  m.SetString("abc");
  TMemoryState before = StateOf(m);
  // 3 + INT32_MAX does not fit an int32_t. The insert below claims far more bytes than its source
  // has, so it must be refused before any byte is read.
  EXPECT_THROW(m.AppendSpace(INT32_MAX), EOutOfMemory);
  EXPECT_THROW(m.Insert(0, "x", INT32_MAX - 1), EOutOfMemory);
  EXPECT_EQ(StateOf(m), before);
}

using TListState = std::tuple<int32_t, int32_t, bool, std::vector<TListItem>>;
TListState StateOf(const TList& l) {
  return {l.Count, l.Capacity, l.Items == l.InlineItems, std::vector<TListItem>(l.Items, l.Items + l.Count)};
}

TEST(StrongGuaranteeTest, ListOperations) {
  struct Case {
    const char* name;
    // Counts of 4, 5 and 9 fill the capacity exactly, so adding one more item has to allocate.
    int32_t precount;  // items 1..precount
    void (*op)(TList& l);
  } cases[] = {
      {"inline to heap", 4, [](TList& l) { l.Add(99); }},
      {"heap growth", 5, [](TList& l) { l.Add(99); }},
      {"set count", 2, [](TList& l) { l.SetCount(1000); }},
      {"insert", 9, [](TList& l) { l.Insert(0, 99); }},
      {"insert space", 4, [](TList& l) { l.InsertSpace(1, 50); }},
      {"sorted insert", 9, [](TList& l) { l.AddSortedInt(0); }},
      {"add list", 3,
       [](TList& l) {
         // This list allocates inside the operation too, so some of the failures strike before l
         // is touched.
         TList other;
         other.SetCount(40);
         l.AddList(other);
       }},
      {"add itself", 9, [](TList& l) { l.AddList(l); }},
      {"set array", 3,
       [](TList& l) {
         TListItem a[20] = {};
         l.SetArray(a, sizeof a);
       }},
  };
  for (const Case& c : cases) {
    TList l;
    for (int32_t i = 1; i <= c.precount; ++i) l.Add(i);
    EXPECT_GT(FailEachAllocation([&] { return StateOf(l); }, [&] { c.op(l); }), 0) << c.name;
  }
  // An outside array stays in use until its private copy is made.
  TListItem outside[6] = {1, 2, 3, 4, 5, 6};
  TList attached;
  attached.AttachArray(outside, sizeof outside);
  // The state includes the Items pointer, so after a failed copy the list must still point at the
  // outside array.
  EXPECT_GT(FailEachAllocation([&] { return std::make_pair(attached.Items, StateOf(attached)); },
                               [&] { attached.Add(7); }),
            0);
  EXPECT_EQ(attached.Count, 7);
  // A shrink that the allocator refuses keeps the larger block.
  TList shrinking;
  shrinking.SetCount(40);
  for (int32_t i = 0; i < 40; ++i) shrinking[i] = i;
  FailContainerAllocationAfter(0);
  // Going from 40 items to 20 calls for a smaller block. The failure must not surface as an
  // exception here, since nothing catches it, and items 20 to 39 must still move down to the
  // front.
  shrinking.DeleteRange(0, 20);
  FailContainerAllocationAfter(-1);
  ASSERT_EQ(shrinking.Count, 20);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(shrinking[i], i + 20);
  // Sizes past the 32-bit range are refused before anything changes.
  TList huge;
  huge.Add(1);
  EXPECT_THROW(huge.InsertSpace(0, INT32_MAX), EOutOfMemory);
  EXPECT_EQ(StateOf(huge), (TListState{1, 1, true, {1}}));
}

TEST(StrongGuaranteeTest, FrequencyListAdd) {
  TrimListPool();  // fresh lists, which must grow
  TFrequencyMemList f(sizeof(int32_t));
  for (int32_t i = 0; i < 4; ++i) f.Add(&i, i);
  // Keys and counts are read back in pairs, so a failure that left a key without its count, or
  // moved the maximum too early, would change the state.
  auto state = [&] {
    std::vector<std::pair<int32_t, int32_t>> records;
    for (int32_t i = 0; i < f.Count(); ++i) records.push_back({*static_cast<const int32_t*>(f.Item(i)), f.CountOf(i)});
    return std::make_tuple(records, f.MaxCount, f.MaxIndex);
  };
  const int32_t fresh = 50;
  // A new record needs at least two allocations, so one failure falls after the first has
  // succeeded and that half of the work must be undone.
  EXPECT_GE(FailEachAllocation(state, [&] { f.Add(&fresh, 100); }), 2);  // a list that grew keeps its room
  EXPECT_EQ(f.Count(), 5);
  EXPECT_EQ(f.MaxIndex, 4);
  EXPECT_EQ(f.MaxCount, 100);
}

TEST(StrongGuaranteeTest, PoolsAndMakersLoseNothing) {
  // A failure here shows as a leak report at exit or as a pool that lost count.
  ClearBufferPool();
  // The constant state makes the comparison trivial: these calls are run for what a failure
  // halfway might leave behind.
  FailEachAllocation([] { return 0; }, [] { ReleaseMemory(AcquireMemorySized(1 << 20)); });
  FailEachAllocation([] { return 0; }, [] { delete CreateMemorySized(100); });
  TMemory source;
  source.SetString("abc");
  FailEachAllocation([] { return 0; }, [&] { delete CreateMemoryCopy(source); });
  FailEachAllocation([] { return 0; }, [] { delete CreateMemoryFromWideString(u"abc"); });
  FailEachAllocation([] { return 0; }, [] { delete CreateListOfCount(10); });
  TList many;
  // Ten items do not fit the inline slots, so the clone needs a block as well as a list, and a
  // failure on the block must not lose the list.
  many.SetCount(10);
  TrimListPool();
  FailEachAllocation([] { return 0; }, [&] { ReleaseList(CloneList(many)); });
  // A list or buffer given back while its pool cannot grow is destroyed instead of lost.
  auto giveBackWithoutRoom = [](const auto& items, auto release) {
    for (auto* item : items) {
      FailContainerAllocationAfter(0);
      release(item);
      FailContainerAllocationAfter(-1);
    }
  };
  std::vector<TList*> lists;
  for (int i = 0; i < 40; ++i) lists.push_back(AcquireList());
  giveBackWithoutRoom(lists, ReleaseList);
  // Only an upper bound is checked, because how many lists are kept depends on the room the pool
  // already had.
  EXPECT_LE(ListPoolCount(), 40);
  TrimListPool();
  ClearBufferPool();
  std::vector<TMemory*> buffers;
  for (int i = 0; i < 10; ++i) buffers.push_back(CreateMemorySized(10));
  giveBackWithoutRoom(buffers, ReleaseMemory);
  EXPECT_LE(BufferPoolCount(), 10);
  ClearBufferPool();
}

}  // namespace
