// Selections as lists of text ranges (TCompoundFragment), their process-wide pool, and the
// post-edit actions an operation leaves for its completion step.
#pragma once

#include <cstdint>

#include "document/TextPos.h"
#include "foundation/Containers.h"

// A TMemory whose bytes are consecutive 32-byte TTextRange records. It always holds at least one
// range; the active range is the last one.
class TCompoundFragment : public TMemory {
 public:
  TCompoundFragment();
  uint8_t IsBlock = 0;

  // Copies the ranges (and IsBlock when the source is a fragment).
  void Assign(const TMemory& source) override;

  int32_t Count() const { return Size / 32; }
  void SetCount(int32_t n) { SetSize(n * 32); }
  TTextRange* Ranges(int32_t index) const { return reinterpret_cast<TTextRange*>(Data) + index; }
  TTextRange* Active() const { return Ranges(Count() - 1); }

  void Reset();
  void SetSingleRange(const TTextPos& start, const TTextPos& end);
  void SetRange(const TTextRange& range);
  void AddRange(const TTextPos& start, const TTextPos& end);
  void AddRangeRec(const TTextRange& range);
  void InsertRange(int32_t index, const TTextRange& range);
  void DeleteRange(int32_t index);
  void AppendRanges(const TCompoundFragment& other);
  void TakeFrom(TCompoundFragment* other);
  void GetExtent(TTextRange& out) const;
  int32_t IndexOfEnclosingRange(const TTextRange& range) const;
  void Normalize();
};

// The second pane of a split document window; the window's view fields are added by its owner.
class TSplitView_PaneData : public TCompoundFragment {
 public:
  TLinePos Caret{};
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;
  int32_t Zoom = 100;
  uint8_t ZoomMode = 0;
  uint8_t ViewMode = 0;
};

TCompoundFragment* AcquireFragment();
void EnsureFragment(TCompoundFragment*& f);
TCompoundFragment* AcquireFragmentWithRange(const TTextRange& range);
TCompoundFragment* AcquireFragmentFromRangeOrCopy(const TCompoundFragment& f, const TTextRange* range);
TCompoundFragment* CloneFragment(const TCompoundFragment& f);
void ReleaseFragment(TCompoundFragment* f);
// Idle fragments in the pool (for tests and the trimming timer).
int32_t FragmentPoolCount();
// Destroys every idle fragment.
void TrimFragmentPool();

// Releases a pooled fragment when the scope ends.
class TPooledFragment {
 public:
  TPooledFragment() : f_(AcquireFragment()) {}
  explicit TPooledFragment(TCompoundFragment* f) : f_(f) {}
  ~TPooledFragment() { ReleaseFragment(f_); }
  TPooledFragment(const TPooledFragment&) = delete;
  TPooledFragment& operator=(const TPooledFragment&) = delete;
  TCompoundFragment* operator->() const { return f_; }
  TCompoundFragment& operator*() const { return *f_; }
  TCompoundFragment* Get() const { return f_; }

 private:
  TCompoundFragment* f_;
};

bool IsFragmentEmpty(const TCompoundFragment* f);
bool FragmentContainsAll(const TCompoundFragment& a, const TCompoundFragment& b);
bool SameFragments(const TCompoundFragment& a, const TCompoundFragment& b);
void SubtractFragment(TCompoundFragment& a, const TCompoundFragment& b);
int CompareFragmentRanges(void* fragment, int32_t i, int32_t j);
void ExchangeFragmentRanges(void* fragment, int32_t i, int32_t j);

// What an operation leaves for its completion step.
class TPostActions : public TObject {
 public:
  TPostActions();
  ~TPostActions() override;
  TPostActions(const TPostActions&) = delete;
  TPostActions& operator=(const TPostActions&) = delete;

  int32_t ReformatFrom = INT32_MIN;
  TTextRange RedrawRange{};
  TLinePos Caret{};
  TCompoundFragment* Selection = nullptr;  // pooled
  int32_t ShowX = INT32_MIN;
  int32_t ShowY = 0;
  TLinePos ShowAt{};

  void Reset();
};

// The process-wide post actions used while operations nest without a current one.
TPostActions& GlobalPostActions();
