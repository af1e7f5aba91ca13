// The base containers: the growable byte buffer TMemory with its pool, and TList, the list with
// four inline items, its pool and the index quicksort.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

class TMemoryStream;

// Every container operation gives the strong guarantee: when it raises (EOutOfMemory when a block
// cannot be had), the container is left as it was.

// For tests: the allocation that comes after the next `after` ones the containers make fails as
// if memory had run out; a negative count turns the failure off.
void FailContainerAllocationAfter(int32_t after);

// ---------------------------------------------------------------------------------------------
// TMemory

class TMemory : public TObject {
 public:
  TMemory() = default;
  ~TMemory() override;
  TMemory(const TMemory&) = delete;
  TMemory& operator=(const TMemory&) = delete;

  uint8_t* Data = nullptr;  // meaningful only while Capacity > 0
  int32_t Size = 0;
  int32_t Capacity = 0;

  virtual void Assign(const TMemory& source);

  void SetSize(int32_t n);
  void EnsureSize(int32_t n) {
    if (n > Size) SetSize(n);
  }
  // Grows the size by n and returns the first of the n new (undefined) bytes.
  uint8_t* AppendSpace(int32_t n) {
    if (n <= Capacity - Size) {
      uint8_t* p = Data + Size;
      Size += n;
      return p;
    }
    return GrowBy(n);
  }
  // Takes over a block allocated with malloc.
  void AttachBuffer(void* block, int32_t length);
  void SetData(const void* p, int32_t length);
  void SetString(std::string_view s) { SetData(s.data(), static_cast<int32_t>(s.size())); }
  void SetWideString(WideStringView s) { SetData(s.data(), static_cast<int32_t>(s.size() * 2)); }
  void Insert(int32_t position, const void* p, int32_t length);
  void Delete(int32_t position, int32_t length);
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

  void AppendByte(uint8_t b) { *AppendSpace(1) = b; }
  void AppendWord(uint16_t w);
  void AppendCR() { AppendByte(13); }
  void AppendCRCR() { AppendWord(13 | (13 << 8)); }
  void AppendWordByte(uint16_t w, uint8_t b);
  void AppendTwoWords(uint16_t w1, uint16_t w2);
  void AppendInt(int32_t i);
  void AppendByteInt(uint8_t b, int32_t i);
  void AppendIntByte(int32_t i, uint8_t b);
  void AppendTwoInts(int32_t i1, int32_t i2);
  void Append(const void* p, int32_t length);
  void AppendMemory(const TMemory& other) { Append(other.Data, other.Size); }
  void AppendString(std::string_view s) { Append(s.data(), static_cast<int32_t>(s.size())); }
  void AppendWideString(WideStringView s) { Append(s.data(), static_cast<int32_t>(s.size() * 2)); }
  void AppendPChar(const char* s);
  // Appends the formatter's 8-bit output, at most 4,095 bytes a call.
  void AppendFormat(std::string_view format, TFormatArgs args);
  void AppendFormat(std::string_view format, std::initializer_list<TFormatArg> args) {
    AppendFormat(format, TFormatArgs(args.begin(), args.size()));
  }
  void AppendFormatStr(std::string_view format, std::string_view s) { AppendFormat(format, {TFormatArg(s)}); }
  void AppendFormatInt(std::string_view format, int32_t i) { AppendFormat(format, {TFormatArg(i)}); }

  // Views of the content.
  std::string_view AsStringView() const {
    return Size ? std::string_view(reinterpret_cast<const char*>(Data), static_cast<size_t>(Size)) : std::string_view();
  }
  WideString AsWideString() const;

 private:
  uint8_t* GrowBy(int32_t n);
};

TMemory* CreateMemory();
TMemory* CreateMemorySized(int32_t n);
TMemory* CreateMemoryCopy(const TMemory& source);
TMemory* CreateMemoryFromWideString(WideStringView s);
TMemory* CreateMemoryFromFile(const std::string& path);
TMemoryStream* CreateMemoryStream();

// The buffer pool. Safe to call from worker threads.
TMemory* AcquireMemory();
TMemory* AcquireMemorySized(int32_t n);
void ReleaseMemory(TMemory* buffer);
// Number of idle buffers (for tests).
int32_t BufferPoolCount();
// Destroys every idle buffer (for tests).
void ClearBufferPool();

// Releases a pooled buffer when the scope ends.
class TPooledMemory {
 public:
  TPooledMemory() : m_(AcquireMemory()) {}
  explicit TPooledMemory(int32_t n) : m_(AcquireMemorySized(n)) {}
  ~TPooledMemory() { ReleaseMemory(m_); }
  TPooledMemory(const TPooledMemory&) = delete;
  TPooledMemory& operator=(const TPooledMemory&) = delete;
  TMemory* operator->() const { return m_; }
  TMemory& operator*() const { return *m_; }
  TMemory* Get() const { return m_; }

 private:
  TMemory* m_;
};

// ---------------------------------------------------------------------------------------------
// TList: items are pointer-sized, so that they can hold object pointers.

using TListItem = intptr_t;

class TList;
// Compares the elements at indices i and j of the context: < 0, 0 or > 0.
using TIndexCompare = int (*)(void* context, int32_t i, int32_t j);
using TIndexExchange = void (*)(void* context, int32_t i, int32_t j);

class TList : public TObject {
 public:
  TList() = default;
  ~TList() override;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  TListItem InlineItems[4];
  int32_t Capacity = 0;
  int32_t Count = 0;
  TListItem* Items = InlineItems;

  TListItem& operator[](int32_t i) { return Items[i]; }
  TListItem operator[](int32_t i) const { return Items[i]; }
  template <class T>
  T* Get(int32_t i) const {
    return reinterpret_cast<T*>(Items[i]);
  }

  void SetCount(int32_t n);
  void SetCapacity(int32_t n);
  void Clear() { SetCount(0); }
  void SetCountInPlace(int32_t n) { Count = n; }
  // Views an outside array of items without copying (length in bytes). Detach with
  // AttachArray(nullptr, 0) before the list is destroyed.
  void AttachArray(TListItem* array, int32_t lengthBytes);
  void SetArray(const TListItem* array, int32_t lengthBytes);
  void SetSingleItem(TListItem item) {
    SetCount(1);
    Items[0] = item;
  }
  void Assign(const TList& other);
  void AddList(const TList& other);

  void Add(TListItem item) {
    if (Count < Capacity) {
      Items[Count++] = item;
      return;
    }
    SetCount(Count + 1);
    Items[Count - 1] = item;
  }
  void Add(const void* p) { Add(reinterpret_cast<TListItem>(p)); }
  void AddUnique(TListItem item);
  void AddSortedInt(TListItem value);
  TListItem Last() const { return Items[Count - 1]; }
  void Insert(int32_t index, TListItem item);
  void InsertSpace(int32_t index, int32_t n);
  void Delete(int32_t index);
  void DeleteLast() { SetCount(Count - 1); }
  void DeleteRange(int32_t index, int32_t n);
  void Remove(TListItem item);
  void Remove(const void* p) { Remove(reinterpret_cast<TListItem>(p)); }
  void Exchange(int32_t i, int32_t j) {
    TListItem t = Items[i];
    Items[i] = Items[j];
    Items[j] = t;
  }
  int32_t IndexOf(TListItem item) const;
  int32_t IndexOf(const void* p) const { return IndexOf(reinterpret_cast<TListItem>(p)); }
  bool Contains(TListItem item) const;
  int32_t FindSortedInt(TListItem value) const;
  bool Equals(const TList& other) const;
  void Pack();
  void Sort(TIndexCompare compare);
  void SortInts();
  static int CompareInts(void* context, int32_t i, int32_t j);

  // The list owns its items as objects (deleted through their virtual destructor) or as
  // malloc'ed blocks.
  void DeleteAndFree(int32_t index);
  void FreeObjects();
  void FreeObjectsOfOneClass() { FreeObjects(); }
  void FreeObjectRange(int32_t index, int32_t n);
  void FreeMemItems();

 private:
  bool attached_ = false;
};

TList* CreateList();
TList* CreateListOfCount(int32_t n);
TList* CreateListOnArray(TListItem* array, int32_t lengthBytes);
// The list pool (user-interface thread only).
TList* AcquireList();
void EnsureList(TList*& list);
void ReleaseList(TList* list);
TList* CloneList(const TList& list);
void FreeListAndObjects(TList* list);
void FreeListAndObjectsOfOneClass(TList* list);
void FreeListAndMemItems(TList* list);
// Destroys every idle list of the pool.
void TrimListPool();
// Number of idle lists (for tests).
int32_t ListPoolCount();

// Sorts the index range low..high of any indexed collection through the two callbacks.
void SortIndexRange(void* context, int32_t low, int32_t high, TIndexCompare compare, TIndexExchange exchange);

// ---------------------------------------------------------------------------------------------
// TFrequencyMemList: counts weighted occurrences of fixed-size records.

class TFrequencyMemList : public TObject {
 public:
  explicit TFrequencyMemList(int32_t elementSize);
  ~TFrequencyMemList() override;
  TFrequencyMemList(const TFrequencyMemList&) = delete;
  TFrequencyMemList& operator=(const TFrequencyMemList&) = delete;

  void Add(const void* record, int32_t weight);
  int32_t IndexOf(const void* record) const;
  int32_t Count() const { return Items->Count; }
  const void* Item(int32_t i) const { return reinterpret_cast<const void*>(Items->Items[i]); }
  int32_t CountOf(int32_t i) const { return static_cast<int32_t>(Counts->Items[i]); }

  TList* Items;
  TList* Counts;
  const int32_t ElementSize;
  int32_t MaxCount = 0;
  int32_t MaxIndex = 0;
};
