/*
 * Builds, compares and combines half-open text ranges, and keeps a selection in place while the
 * text under it changes. Ordering goes through CompareTextPos, while emptiness and sameness use
 * plain equality of positions. The two fragment shifters move each end point on its own through
 * the helpers in the unnamed namespace: one handles a length change inside a paragraph, the other
 * a removal followed by an insertion. Ranges are expected to have Start at or before End; the
 * builders do not check this.
 */
#include "document/TextPos.h"

#include <algorithm>

#include "document/Fragment.h"

void MakeTextPos(int32_t par, int32_t offset, TTextPos& out) {
  out.Par = par;
  out.Offset = offset;
}

void MakeParStartPos(int32_t par, TTextPos& out) { MakeTextPos(par, 0, out); }

// Unlike the builders, this also resets the page and line words.
void ClearTextRange(TTextRange& out) { out = TTextRange{}; }

void MakeTextRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset, TTextRange& out) {
  MakeTextPos(startPar, startOffset, out.Start.Pos);
  MakeTextPos(endPar, endOffset, out.End.Pos);
}

void MakeParTextRange(int32_t par, int32_t startOffset, int32_t endOffset, TTextRange& out) {
  MakeTextRange(par, startOffset, par, endOffset, out);
}

void MakeEmptyTextRange(int32_t par, int32_t offset, TTextRange& out) { MakeTextRange(par, offset, par, offset, out); }

void MakeCharTextRange(int32_t par, int32_t offset, TTextRange& out) {
  MakeTextRange(par, offset, par, offset + 1, out);
}

void MakeTextRangeFromPos(const TTextPos& start, const TTextPos& end, TTextRange& out) {
  out.Start.Pos = start;
  out.End.Pos = end;
}

void MakeTextRangeFromWord(const TFoundWord& word, TTextRange& out) {
  MakeParTextRange(word.Par, word.Offset, word.Offset + word.Length, out);
}

TTextRange TextRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset) {
  TTextRange r{};
  MakeTextRange(startPar, startOffset, endPar, endOffset, r);
  return r;
}

// The paragraph decides first, so (2, 900) comes before (3, 0).
int32_t CompareTextPos(const TTextPos& a, const TTextPos& b) {
  // Compared, not subtracted: offsets may be far apart and must not overflow.
  if (a.Par != b.Par) return a.Par < b.Par ? -1 : 1;
  if (a.Offset != b.Offset) return a.Offset < b.Offset ? -1 : 1;
  return 0;
}

bool IsTextRangeEmpty(const TTextRange& r) { return r.Start.Pos == r.End.Pos; }

bool SameTextRange(const TTextRange& a, const TTextRange& b) {
  return a.Start.Pos == b.Start.Pos && a.End.Pos == b.End.Pos;
}

// The end is excluded, so an empty range holds no position; the inclusive form accepts the point
// of an empty range.
bool IsPosInRange(const TTextPos& p, const TTextRange& r) {
  return CompareTextPos(r.Start.Pos, p) <= 0 && CompareTextPos(p, r.End.Pos) < 0;
}

bool IsPosInRangeInclusive(const TTextPos& p, const TTextRange& r) {
  return CompareTextPos(r.Start.Pos, p) <= 0 && CompareTextPos(p, r.End.Pos) <= 0;
}

bool IsPosInFragment(const TTextPos& p, const TCompoundFragment& f) {
  for (int32_t i = f.Count() - 1; i >= 0; --i)
    if (IsPosInRange(p, *f.Ranges(i))) return true;
  return false;
}

bool IsPosInFragmentInclusive(const TTextPos& p, const TCompoundFragment& f) {
  for (int32_t i = f.Count() - 1; i >= 0; --i)
    if (IsPosInRangeInclusive(p, *f.Ranges(i))) return true;
  return false;
}

// Ranges that do not overlap still write out, possibly with Start after End: offsets 0-4 and 6-9
// give 6-4. Use the result only when true is returned.
bool IntersectTextRanges(TTextRange* out, const TTextRange& a, const TTextRange& b) {
  const TTextPos& s = CompareTextPos(a.Start.Pos, b.Start.Pos) >= 0 ? a.Start.Pos : b.Start.Pos;
  const TTextPos& e = CompareTextPos(a.End.Pos, b.End.Pos) <= 0 ? a.End.Pos : b.End.Pos;
  bool nonEmpty = CompareTextPos(e, s) > 0;
  if (out) {
    TTextPos s2 = s, e2 = e;  // a or b may be out itself
    out->Start.Pos = s2;
    out->End.Pos = e2;
  }
  return nonEmpty;
}

// On 0 neither output is written; on 1 only out1 counts, though out2 may have been overwritten.
// Offsets 2-8 and 5-12 of one paragraph give 2-5 and 8-12.
int XorTextRanges(TTextRange& out1, TTextRange& out2, const TTextRange& a, const TTextRange& b) {
  bool aEmpty = IsTextRangeEmpty(a), bEmpty = IsTextRangeEmpty(b);
  if ((aEmpty && bEmpty) || SameTextRange(a, b)) return 0;
  if (aEmpty) {
    out1 = b;
    return 1;
  }
  if (bEmpty) {
    out1 = a;
    return 1;
  }
  // p starts first or level with q. Both are copies, so the outputs may be the same records as a
  // and b.
  const TTextRange p = CompareTextPos(a.Start.Pos, b.Start.Pos) <= 0 ? a : b;
  const TTextRange q = CompareTextPos(a.Start.Pos, b.Start.Pos) <= 0 ? b : a;
  out1 = p;
  out2 = q;
  if (p.Start.Pos == q.Start.Pos) {
    if (CompareTextPos(p.End.Pos, q.End.Pos) <= 0) {
      out1.Start.Pos = p.End.Pos;
      out1.End.Pos = q.End.Pos;
    } else {
      out1.Start.Pos = q.End.Pos;
      out1.End.Pos = p.End.Pos;
    }
    return 1;
  }
  if (p.End.Pos == q.End.Pos) {
    out1.Start.Pos = p.Start.Pos;
    out1.End.Pos = q.Start.Pos;
    return 1;
  }
  // If p ends at or before q's start, both ranges are returned whole, even when they touch.
  if (CompareTextPos(p.End.Pos, q.Start.Pos) > 0) {
    out1.Start.Pos = p.Start.Pos;
    out1.End.Pos = q.Start.Pos;
    if (CompareTextPos(p.End.Pos, q.End.Pos) <= 0) {
      out2.Start.Pos = p.End.Pos;
      out2.End.Pos = q.End.Pos;
    } else {
      out2.Start.Pos = q.End.Pos;
      out2.End.Pos = p.End.Pos;
    }
  }
  return 2;
}

namespace {

// With 5 positions at offset 10 becoming 2, offset 15 moves to 12, while 13, inside the run, is
// held at 11, the last new position.
void ShiftPointAfterInsert(TTextPos& x, const TTextPos& pos, int32_t oldLength, int32_t newLength) {
  if (x.Par != pos.Par || x.Offset <= pos.Offset) return;
  if (pos.Offset + oldLength <= x.Offset)
    x.Offset += newLength - oldLength;
  else
    x.Offset = std::min(x.Offset, pos.Offset + std::max(newLength - 1, 0));
}

void ShiftPointAfterRemoval(TTextPos& x, const TTextRange& r) {
  const TTextPos& s = r.Start.Pos;
  const TTextPos& e = r.End.Pos;
  if (CompareTextPos(s, x) <= 0 && CompareTextPos(x, e) < 0) {
    x = s;
  } else if (CompareTextPos(x, e) >= 0) {
    // Must be read before Par changes. Removing (2,5)-(4,3) turns (4,7) into (2,9), but (6,1) into
    // (4,1), its offset kept.
    bool inEndPar = x.Par == e.Par;
    x.Par += s.Par - e.Par;
    if (inEndPar) x.Offset += s.Offset - e.Offset;
  }
}

// Expects x at or after the insertion's start; the caller tests that.
void MovePointAfterInsertion(TTextPos& x, const TTextRange& ins) {
  if (x.Par == ins.Start.Pos.Par) {
    x.Par = ins.End.Pos.Par;
    x.Offset += ins.End.Pos.Offset - ins.Start.Pos.Offset;
  } else {
    x.Par += ins.End.Pos.Par - ins.Start.Pos.Par;
  }
}

}  // namespace

void ShiftFragmentAfterInsert(TCompoundFragment& f, const TTextPos& pos, int32_t oldLength, int32_t newLength) {
  if (oldLength == newLength) return;
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    TTextRange* r = f.Ranges(i);
    ShiftPointAfterInsert(r->Start.Pos, pos, oldLength, newLength);
    ShiftPointAfterInsert(r->End.Pos, pos, oldLength, newLength);
  }
  // A shrinking run can collapse a range: with 5 positions at offset 10 removed, 11-14 becomes
  // 10-10.
  f.Normalize();
}

void ShiftFragmentAfterEdit(TCompoundFragment& f, const TTextRange& removed, const TTextRange& inserted) {
  if (SameTextRange(removed, inserted)) return;
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    TTextRange* r = f.Ranges(i);
    // Taken before the removal, which can also collapse a non-empty range; that one must still
    // grow over the inserted text, while an empty one stays a point.
    bool wasEmpty = IsTextRangeEmpty(*r);
    ShiftPointAfterRemoval(r->Start.Pos, removed);
    ShiftPointAfterRemoval(r->End.Pos, removed);
    // A start exactly at the insertion stays and an end there moves on, so the range takes in the
    // new text.
    if (CompareTextPos(r->Start.Pos, inserted.Start.Pos) > 0) MovePointAfterInsertion(r->Start.Pos, inserted);
    if (wasEmpty)
      r->End.Pos = r->Start.Pos;
    else if (CompareTextPos(r->End.Pos, inserted.Start.Pos) >= 0)
      MovePointAfterInsertion(r->End.Pos, inserted);
  }
}
