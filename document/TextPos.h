// Places in a document's text: a paragraph index and an offset in text positions, a position
// with its laid-out line, and half-open ranges of two such positions. Plain value records.
#pragma once

#include <cstdint>

struct TTextPos {
  int32_t Par = 0;
  int32_t Offset = 0;
  bool operator==(const TTextPos&) const = default;
};

// A position with the page and line that hold it. Line also tells the end of one line from the
// start of the next at a soft break (0x7FFFFFFF: the next line, 0: the previous one).
struct TLinePos {
  TTextPos Pos;
  int32_t Page = 0;
  int32_t Line = 0;
};

// From Start up to but not including End. The layout words never take part in comparisons.
struct TTextRange {
  TLinePos Start;
  TLinePos End;
};
static_assert(sizeof(TTextRange) == 32, "range records are stored as 32-byte blocks");

// The word-search result that a range can be made from: length, a further word, paragraph, offset.
struct TFoundWord {
  int32_t Length = 0;
  int32_t Extra = 0;
  int32_t Par = 0;
  int32_t Offset = 0;
};

class TCompoundFragment;

// Builders: each writes into a caller's record; layout words are left as they were.
void MakeTextPos(int32_t par, int32_t offset, TTextPos& out);
void MakeParStartPos(int32_t par, TTextPos& out);
void ClearTextRange(TTextRange& out);
void MakeTextRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset, TTextRange& out);
void MakeParTextRange(int32_t par, int32_t startOffset, int32_t endOffset, TTextRange& out);
void MakeEmptyTextRange(int32_t par, int32_t offset, TTextRange& out);
void MakeCharTextRange(int32_t par, int32_t offset, TTextRange& out);
void MakeTextRangeFromPos(const TTextPos& start, const TTextPos& end, TTextRange& out);
void MakeTextRangeFromWord(const TFoundWord& word, TTextRange& out);

// Value-returning forms for code and tests that build ranges inline.
inline TTextPos TextPos(int32_t par, int32_t offset) { return TTextPos{par, offset}; }
TTextRange TextRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset);

// Only the sign of the result matters.
int32_t CompareTextPos(const TTextPos& a, const TTextPos& b);
bool IsTextRangeEmpty(const TTextRange& r);
bool SameTextRange(const TTextRange& a, const TTextRange& b);
bool IsPosInRange(const TTextPos& p, const TTextRange& r);
bool IsPosInRangeInclusive(const TTextPos& p, const TTextRange& r);
bool IsPosInFragment(const TTextPos& p, const TCompoundFragment& f);
bool IsPosInFragmentInclusive(const TTextPos& p, const TCompoundFragment& f);

// Writes the overlap (when out is given) and tells whether it is non-empty.
bool IntersectTextRanges(TTextRange* out, const TTextRange& a, const TTextRange& b);
// The parts covered by exactly one of a and b: returns 0, 1 or 2 ranges.
int XorTextRanges(TTextRange& out1, TTextRange& out2, const TTextRange& a, const TTextRange& b);

// Moves every range of a selection after a run of oldLength positions at pos (inside one
// paragraph) became newLength positions; then normalises the selection.
void ShiftFragmentAfterInsert(TCompoundFragment& f, const TTextPos& pos, int32_t oldLength, int32_t newLength);
// Moves every range after the text of `removed` was replaced by the text of `inserted`.
void ShiftFragmentAfterEdit(TCompoundFragment& f, const TTextRange& removed, const TTextRange& inserted);
