// Range algebra: the listed cases, and random comparisons against a naive model in which a range
// is the set of text cells it covers and an edit is done on real text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "document/Document.h"

namespace {

// Checks the arithmetic on text positions and ranges: comparing, intersecting, xor, normalising,
// subtracting and shifting after edits. Table tests compare results as strings with worked cases.
// Random tests repeat the calls against two slow models: a set of grid cells for the set
// operations, and paragraphs of uniquely numbered characters for the shifts, where the ids under a
// range before and after an edit show whether it followed its text. The seeds are fixed, so a
// failing round comes back on the next run.
TTextPos P(int par, int off) { return TTextPos{par, off}; }
TTextRange R(int sp, int so, int ep, int eo) { return TextRange(sp, so, ep, eo); }

// Prints paragraph and offset only, so differences in the layout words such as Page and Line do
// not show in comparisons made through it.
std::string Str(const TTextRange& r) {
  return "(" + std::to_string(r.Start.Pos.Par) + "," + std::to_string(r.Start.Pos.Offset) + ")-(" +
         std::to_string(r.End.Pos.Par) + "," + std::to_string(r.End.Pos.Offset) + ")";
}

std::string Str(const TCompoundFragment& f) {
  std::string s;
  for (int i = 0; i < f.Count(); ++i) s += (i ? " " : "") + Str(*f.Ranges(i));
  return s;
}

}  // namespace

TEST(TextPos, ComparisonsAndMembership) {
  EXPECT_LT(CompareTextPos(P(3, 10), P(4, 0)), 0);
  EXPECT_EQ(CompareTextPos(P(4, 2), P(4, 2)), 0);
  EXPECT_GT(CompareTextPos(P(4, 3), P(4, 2)), 0);
  EXPECT_GT(CompareTextPos(P(0, INT32_MAX), P(0, INT32_MIN)), 0);  // no overflow
  TTextRange r = R(1, 2, 1, 6);
  // A range includes its start but not its end, so an empty range contains no position. The
  // inclusive test also accepts the end, which lets an empty range contain its own position.
  EXPECT_FALSE(IsPosInRange(P(1, 6), r));
  EXPECT_TRUE(IsPosInRangeInclusive(P(1, 6), r));
  TTextRange e = R(2, 5, 2, 5);
  EXPECT_FALSE(IsPosInRange(P(2, 5), e));
  EXPECT_TRUE(IsPosInRangeInclusive(P(2, 5), e));
  // Layout words take no part in comparisons.
  TTextRange a = R(1, 0, 1, 4), b = a;
  b.Start.Page = 7;
  b.End.Line = 3;
  EXPECT_TRUE(SameTextRange(a, b));
  // The length is 5, the paragraph 3 and the offset 7, so the word ends at 7 + 5 = 12.
  TFoundWord w{5, 0, 3, 7};
  TTextRange fromWord{};
  MakeTextRangeFromWord(w, fromWord);
  EXPECT_EQ(Str(fromWord), "(3,7)-(3,12)");
}

TEST(TextPos, IntersectAndXorCases) {
  TTextRange out{};
  // Ranges that only touch do not intersect, but the output is still set, to the empty range at
  // the touching point.
  EXPECT_FALSE(IntersectTextRanges(&out, R(1, 0, 1, 5), R(1, 5, 1, 9)));
  EXPECT_EQ(Str(out), "(1,5)-(1,5)");
  EXPECT_TRUE(IntersectTextRanges(nullptr, R(1, 0, 2, 5), R(1, 5, 1, 9)));

  // The result is the number of pieces, which are written in text order. Touching ranges are not
  // joined, so 0 to 3 and 3 to 6 stay two pieces, and an empty input adds none.
  struct Case {
    TTextRange a, b;
    int count;
    std::string out;
  } cases[] = {
      {R(1, 0, 1, 9), R(1, 3, 1, 5), 2, "(1,0)-(1,3) (1,5)-(1,9)"},
      {R(1, 0, 1, 9), R(1, 0, 1, 4), 1, "(1,4)-(1,9)"},
      {R(1, 0, 1, 3), R(1, 3, 1, 6), 2, "(1,0)-(1,3) (1,3)-(1,6)"},
      {R(1, 2, 1, 2), R(1, 4, 1, 4), 0, ""},
      {R(1, 2, 1, 7), R(1, 2, 1, 7), 0, ""},
      {R(1, 2, 1, 2), R(1, 4, 1, 8), 1, "(1,4)-(1,8)"},
      {R(1, 0, 1, 9), R(1, 4, 1, 9), 1, "(1,0)-(1,4)"},
      {R(1, 4, 1, 12), R(1, 0, 1, 6), 2, "(1,0)-(1,4) (1,6)-(1,12)"},
  };
  for (const Case& c : cases) {
    TTextRange o1{}, o2{};
    int n = XorTextRanges(o1, o2, c.a, c.b);
    std::string got = n == 0 ? "" : n == 1 ? Str(o1) : Str(o1) + " " + Str(o2);
    EXPECT_EQ(n, c.count) << Str(c.a) << " xor " << Str(c.b);
    EXPECT_EQ(got, c.out) << Str(c.a) << " xor " << Str(c.b);
  }
}

TEST(TextPos, ShiftCases) {
  // The run of oldLen characters at (7,4) becomes newLen long. With 5 to 2 the run 4 to 9 shrinks
  // to 4 to 6: a caret at 9 moves by 3 to 6, and one inside at 6 ends at 5, still within the new
  // run. Ends in other paragraphs do not move.
  struct InsertCase {
    TTextRange before;
    int32_t oldLen, newLen;
    std::string after;
  } inserts[] = {
      {R(7, 4, 7, 6), 0, 3, "(7,4)-(7,9)"}, {R(7, 4, 7, 4), 0, 3, "(7,4)-(7,4)"}, {R(7, 6, 7, 6), 5, 2, "(7,5)-(7,5)"},
      {R(7, 9, 7, 9), 5, 2, "(7,6)-(7,6)"}, {R(6, 9, 8, 1), 5, 2, "(6,9)-(8,1)"}, {R(7, 5, 7, 8), 4, 0, "(7,4)-(7,4)"},
  };
  for (const InsertCase& c : inserts) {
    TPooledFragment f(AcquireFragmentWithRange(c.before));
    ShiftFragmentAfterInsert(*f, P(7, 4), c.oldLen, c.newLen);
    EXPECT_EQ(Str(*f), c.after) << Str(c.before) << " " << c.oldLen << "->" << c.newLen;
  }
  // Removing (2,3)-(4,1) joins paragraphs 2 and 4. Position (4,6) is 5 characters past the removed
  // end and lands at 3 + 5 = 8 in paragraph 2, while (5,0) only loses two paragraphs. An end
  // inside the removed text falls to (2,3).
  struct EditCase {
    TTextRange before, removed, inserted;
    std::string after;
  } edits[] = {
      {R(4, 6, 4, 6), R(2, 3, 4, 1), R(2, 3, 2, 3), "(2,8)-(2,8)"},
      {R(5, 0, 5, 0), R(2, 3, 4, 1), R(2, 3, 2, 3), "(3,0)-(3,0)"},
      {R(3, 0, 5, 2), R(2, 3, 4, 1), R(2, 3, 2, 3), "(2,3)-(3,2)"},
      // Text inserted at a non-empty range's ends becomes part of it; a caret stays before it.
      {R(1, 2, 1, 5), R(1, 5, 1, 5), R(1, 5, 1, 8), "(1,2)-(1,8)"},
      {R(1, 2, 1, 5), R(1, 2, 1, 2), R(1, 2, 3, 1), "(1,2)-(3,4)"},
      {R(1, 2, 1, 2), R(1, 2, 1, 2), R(1, 2, 3, 1), "(1,2)-(1,2)"},
  };
  for (const EditCase& c : edits) {
    TPooledFragment f(AcquireFragmentWithRange(c.before));
    ShiftFragmentAfterEdit(*f, c.removed, c.inserted);
    EXPECT_EQ(Str(*f), c.after) << Str(c.before);
  }
}

// ---------------------------------------------------------------------------------------------
// Random comparisons

namespace {

// A range as the set of cells (par * 1000 + offset) it covers, on a grid of 5 x 12 positions.
std::set<int> Cells(const TTextRange& r) {
  // Position (2,7) becomes 2007, which is unique as long as offsets stay below 1000. Offset 12
  // counts too, because a range running on into the next paragraph covers it.
  std::set<int> s;
  for (int p = 0; p < 5; ++p)
    for (int o = 0; o <= 12; ++o)
      if (IsPosInRange(P(p, o), r)) s.insert(p * 1000 + o);
  return s;
}

// The union counts a cell once however many ranges cover it, so a fragment with overlaps gives the
// same set before and after normalising.
std::set<int> Cells(const TCompoundFragment& f) {
  std::set<int> s;
  for (int i = 0; i < f.Count(); ++i) {
    std::set<int> c = Cells(*f.Ranges(i));
    s.insert(c.begin(), c.end());
  }
  return s;
}

// The limits match the loops in Cells; a position beyond them would have no cell, and the model
// would miss it.
TTextPos RandomPos(std::mt19937& rng) { return P(static_cast<int>(rng() % 5), static_cast<int>(rng() % 13)); }

TTextRange RandomRange(std::mt19937& rng) {
  TTextPos a = RandomPos(rng), b = RandomPos(rng);
  if (CompareTextPos(a, b) > 0) std::swap(a, b);
  // Two draws from 65 positions seldom coincide, so one range in five is made empty on purpose to
  // exercise that case.
  if (rng() % 5 == 0) b = a;
  TTextRange r{};
  MakeTextRangeFromPos(a, b, r);
  return r;
}

}  // namespace

TEST(TextPos, RandomSetOperationsAgreeWithCellModel) {
  std::mt19937 rng(12345);
  for (int iter = 0; iter < 3000; ++iter) {
    TTextRange a = RandomRange(rng), b = RandomRange(rng);
    std::set<int> ca = Cells(a), cb = Cells(b);

    std::set<int> both;
    std::set_intersection(ca.begin(), ca.end(), cb.begin(), cb.end(), std::inserter(both, both.end()));
    TTextRange o{};
    EXPECT_EQ(IntersectTextRanges(&o, a, b), !both.empty()) << Str(a) << " & " << Str(b);
    // Also holds when there is no intersection: whatever range is written then must cover nothing.
    EXPECT_EQ(Cells(o), both);

    std::set<int> sym;
    std::set_symmetric_difference(ca.begin(), ca.end(), cb.begin(), cb.end(), std::inserter(sym, sym.end()));
    TTextRange x1{}, x2{};
    int n = XorTextRanges(x1, x2, a, b);
    std::set<int> got;
    if (n >= 1) got = Cells(x1);
    // The second output counts only when two pieces are reported, and the first only from one
    // piece on.
    if (n == 2) {
      std::set<int> c2 = Cells(x2);
      got.insert(c2.begin(), c2.end());
    }
    EXPECT_EQ(got, sym) << Str(a) << " xor " << Str(b);
  }
}

TEST(TextPos, RandomNormalizeAndSubtractAgreeWithCellModel) {
  std::mt19937 rng(777);
  for (int iter = 0; iter < 1500; ++iter) {
    TPooledFragment a, b;
    int na = 1 + static_cast<int>(rng() % 5), nb = 1 + static_cast<int>(rng() % 3);
    a->SetRange(RandomRange(rng));
    // The ranges go in as drawn, so the fragment may be unsorted, overlapping or hold empty
    // ranges.
    for (int i = 1; i < na; ++i) {
      a->SetCount(a->Count() + 1);
      *a->Active() = RandomRange(rng);
    }
    b->SetRange(RandomRange(rng));
    for (int i = 1; i < nb; ++i) {
      b->SetCount(b->Count() + 1);
      *b->Active() = RandomRange(rng);
    }
    std::set<int> ca = Cells(*a), cb = Cells(*b);

    // Normalising works on a clone, so that the subtraction below still gets the raw fragments.
    TPooledFragment n(CloneFragment(*a));
    n->Normalize();
    EXPECT_EQ(Cells(*n), ca);
    for (int i = 0; i + 1 < n->Count(); ++i)  // sorted, apart, and no empty range beside others
      EXPECT_LT(CompareTextPos(n->Ranges(i)->End.Pos, n->Ranges(i + 1)->Start.Pos), 0) << Str(*n);
    // A single range may be empty, since a fragment of empty ranges only has to keep something.
    if (n->Count() > 1) {
      for (int i = 0; i < n->Count(); ++i) EXPECT_FALSE(IsTextRangeEmpty(*n->Ranges(i)));
    }

    std::set<int> diff;
    std::set_difference(ca.begin(), ca.end(), cb.begin(), cb.end(), std::inserter(diff, diff.end()));
    SubtractFragment(*a, *b);
    EXPECT_EQ(Cells(*a), diff) << Str(*a);
  }
}

namespace {

// Text with a unique id per character; paragraphs are vectors of ids.
using Text = std::vector<std::vector<int>>;

// Ids run on through all paragraphs, and nextId goes back to the caller so that later insertions
// never reuse one. Paragraphs have 0 to 7 characters, so empty ones occur.
Text MakeText(std::mt19937& rng, int& nextId) {
  Text t(5);
  for (auto& par : t) {
    int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) par.push_back(nextId++);
  }
  return t;
}

TTextPos RandomPosIn(const Text& t, std::mt19937& rng) {
  int p = static_cast<int>(rng() % t.size());
  // The extra 1 allows the position after the last character and avoids a division by zero in an
  // empty paragraph.
  return P(p, static_cast<int>(rng() % (t[p].size() + 1)));
}

TTextRange RandomRangeIn(const Text& t, std::mt19937& rng) {
  TTextPos a = RandomPosIn(t, rng), b = RandomPosIn(t, rng);
  if (CompareTextPos(a, b) > 0) std::swap(a, b);
  TTextRange r{};
  MakeTextRangeFromPos(a, b, r);
  return r;
}

// Returns ids and not positions, so sets taken before and after an edit can be compared. Paragraph
// breaks have no id, so a range over a break alone gives an empty set.
std::set<int> Covered(const Text& t, const TTextRange& r) {
  std::set<int> s;
  for (int p = 0; p < static_cast<int>(t.size()); ++p)
    for (int o = 0; o < static_cast<int>(t[p].size()); ++o)
      if (IsPosInRange(P(p, o), r)) s.insert(t[p][o]);
  return s;
}

void Delete(Text& t, const TTextRange& r) {
  auto s = r.Start.Pos, e = r.End.Pos;
  // The joined paragraph is built before the erase destroys its two sources. For (2,3)-(4,1) it
  // takes the first 3 characters of paragraph 2 and those of paragraph 4 from offset 1, and
  // replaces three paragraphs with one.
  std::vector<int> joined(t[s.Par].begin(), t[s.Par].begin() + s.Offset);
  joined.insert(joined.end(), t[e.Par].begin() + e.Offset, t[e.Par].end());
  t.erase(t.begin() + s.Par, t.begin() + e.Par + 1);
  t.insert(t.begin() + s.Par, joined);
}

// Inserts `breaks` paragraph breaks and `chars` characters at pos; returns the inserted range.
TTextRange Insert(Text& t, const TTextPos& pos, int breaks, int chars, int& nextId, std::set<int>& added) {
  // The rest of the paragraph is set aside first and put back after the new text. With 2 breaks
  // and 1 character at (1,3) it ends up in paragraph 3 behind the new character, and the inserted
  // range is (1,3)-(3,1).
  std::vector<int> tail(t[pos.Par].begin() + pos.Offset, t[pos.Par].end());
  t[pos.Par].resize(pos.Offset);
  int par = pos.Par;
  for (int i = 0; i < breaks; ++i) {
    // Two new characters go in before each break, so the inserted paragraphs have text that a
    // wrong shift would miss.
    for (int k = 0; k < 2; ++k) {
      t[par].push_back(nextId);
      added.insert(nextId++);
    }
    t.insert(t.begin() + par + 1, std::vector<int>());
    ++par;
  }
  for (int i = 0; i < chars; ++i) {
    t[par].push_back(nextId);
    added.insert(nextId++);
  }
  // The end is measured before the tail returns, or the inserted range would take in old text.
  int endOffset = static_cast<int>(t[par].size());
  t[par].insert(t[par].end(), tail.begin(), tail.end());
  TTextRange r{};
  MakeTextRangeFromPos(pos, P(par, endOffset), r);
  return r;
}

}  // namespace

TEST(TextPos, RandomShiftAfterEditFollowsTheText) {
  std::mt19937 rng(4242);
  for (int iter = 0; iter < 2000; ++iter) {
    int nextId = 1;
    Text text = MakeText(rng, nextId);
    TTextRange range = RandomRangeIn(text, rng);
    std::set<int> before = Covered(text, range);
    bool wasEmpty = IsTextRangeEmpty(range);
    TPooledFragment f(AcquireFragmentWithRange(range));

    if (rng() % 2) {  // deletion
      TTextRange removed = RandomRangeIn(text, rng);
      // The ids have to be collected before Delete, as the positions in removed mean other text
      // afterwards.
      std::set<int> gone = Covered(text, removed);
      Delete(text, removed);
      TTextRange inserted{};
      MakeTextRangeFromPos(removed.Start.Pos, removed.Start.Pos, inserted);
      ShiftFragmentAfterEdit(*f, removed, inserted);
      std::set<int> expect;
      std::set_difference(before.begin(), before.end(), gone.begin(), gone.end(), std::inserter(expect, expect.end()));
      EXPECT_EQ(Covered(text, *f->Ranges(0)), expect) << Str(range) << " minus " << Str(removed);
    } else {  // insertion
      TTextPos at = RandomPosIn(text, rng);
      std::set<int> added;
      int breaks = static_cast<int>(rng() % 3), chars = static_cast<int>(rng() % 4);
      TTextRange inserted = Insert(text, at, breaks, chars, nextId, added);
      TTextRange removed{};
      MakeTextRangeFromPos(at, at, removed);
      if (SameTextRange(removed, inserted)) continue;
      ShiftFragmentAfterEdit(*f, removed, inserted);
      std::set<int> expect = before;
      // A non-empty range takes in text inserted at either end or between them, and an empty one
      // takes none. The range used here is the one from before the shift; only f has moved.
      bool takesInsert =
          !wasEmpty && CompareTextPos(range.Start.Pos, at) <= 0 && CompareTextPos(at, range.End.Pos) <= 0;
      if (takesInsert) expect.insert(added.begin(), added.end());
      EXPECT_EQ(Covered(text, *f->Ranges(0)), expect) << Str(range) << " insert at " << at.Par << "," << at.Offset;
      if (wasEmpty) {
        // The id sets cannot show this, since a range that grew over a paragraph break alone would
        // also cover no id.
        EXPECT_TRUE(IsTextRangeEmpty(*f->Ranges(0)));
      }
    }
  }
}

TEST(TextPos, RandomShiftAfterInsertKeepsTheTextOutsideTheRun) {
  std::mt19937 rng(99);
  for (int iter = 0; iter < 2000; ++iter) {
    int nextId = 1;
    Text text = MakeText(rng, nextId);
    TPooledFragment f(AcquireFragmentWithRange(RandomRangeIn(text, rng)));
    f->SetCount(2);
    *f->Active() = RandomRangeIn(text, rng);
    f->Normalize();
    std::set<int> before = Cells(*f).empty() ? std::set<int>() : std::set<int>();
    for (int i = 0; i < f->Count(); ++i) {
      std::set<int> c = Covered(text, *f->Ranges(i));
      before.insert(c.begin(), c.end());
    }
    int par = static_cast<int>(rng() % text.size());
    int len = static_cast<int>(text[par].size());
    int o = static_cast<int>(rng() % (len + 1));
    // The run must end within its paragraph: with 5 characters and o at 3 it is 0 to 2 long.
    int oldLen = static_cast<int>(rng() % (len - o + 1));
    int newLen = static_cast<int>(rng() % 4);
    // The ids of the replaced run are saved before the erase, so they can be taken out of the
    // expected set.
    std::set<int> run(text[par].begin() + o, text[par].begin() + o + oldLen);
    std::vector<int> fresh;
    for (int i = 0; i < newLen; ++i) fresh.push_back(nextId++);
    text[par].erase(text[par].begin() + o, text[par].begin() + o + oldLen);
    text[par].insert(text[par].begin() + o, fresh.begin(), fresh.end());
    ShiftFragmentAfterInsert(*f, P(par, o), oldLen, newLen);
    std::set<int> after;
    for (int i = 0; i < f->Count(); ++i) {
      std::set<int> c = Covered(text, *f->Ranges(i));
      after.insert(c.begin(), c.end());
    }
    std::set<int> freshSet(fresh.begin(), fresh.end());
    // Old run and new text are left out on both sides, so the test does not decide whether the new
    // characters belong to the fragment. It requires only that the surviving characters are
    // covered exactly as before.
    std::set<int> expect, got;
    for (int id : before)
      if (!run.count(id)) expect.insert(id);
    for (int id : after)
      if (!freshSet.count(id)) got.insert(id);
    EXPECT_EQ(got, expect);
  }
}
