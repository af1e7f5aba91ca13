// The document object and selections: a new document's invariants, serials, the state-flag
// stack, the busy scope, fragments and their pool, post actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Writes the ranges in stored order, without sorting, so that a test also sees their order. Only
// paragraph and offset are written; a difference in page doesn't show.
std::string Str(const TCompoundFragment& f) {
  std::string s;
  for (int i = 0; i < f.Count(); ++i) {
    const TTextRange& r = *f.Ranges(i);
    s += (i ? " " : "") + std::string("(") + std::to_string(r.Start.Pos.Par) + "," +
         std::to_string(r.Start.Pos.Offset) + ")-(" + std::to_string(r.End.Pos.Par) + "," +
         std::to_string(r.End.Pos.Offset) + ")";
  }
  return s;
}

// Overwrites the slots directly after setting the count. Nothing is sorted, merged or dropped, so
// a test can store unordered, overlapping or empty ranges as they are.
void SetRanges(TCompoundFragment& f, std::initializer_list<TTextRange> ranges) {
  f.SetCount(static_cast<int32_t>(ranges.size()));
  int i = 0;
  for (const TTextRange& r : ranges) *f.Ranges(i++) = r;
}

}  // namespace

// The first document has no window and shows the starting values; the second has one and shows
// what the window changes, along with the serial and the busy tests.
TEST(Document, NewDocumentInvariants) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  EXPECT_EQ(doc->ParCount(), 1);
  EXPECT_EQ(doc->ParLength(0), 0);
  EXPECT_TRUE(SameParFormat(doc->Par(0)->Format, DefaultParFormat));
  EXPECT_EQ(doc->StoryCounts[0], 1);
  EXPECT_EQ(doc->StoryCounts[1] + doc->StoryCounts[2] + doc->StoryCounts[3], 0);
  ASSERT_EQ(doc->Sections->Count, 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->FirstPar, 0);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->Page.Width, 12240);
  // Being unmodified means that the history index equals the save point, so both must start at the
  // same value, here -1.
  EXPECT_EQ(doc->HistoryIndex, -1);
  EXPECT_EQ(doc->SavePoint, -1);
  EXPECT_EQ(doc->HistoryIndex, doc->SavePoint);  // not modified
  EXPECT_EQ(doc->AutoSavePoint, kUndefined32);
  EXPECT_EQ(doc->Zoom, 100);
  EXPECT_EQ(doc->NoteSeparators, 3);
  EXPECT_EQ(doc->DefaultTabInterval, 720);
  EXPECT_EQ(doc->CaptionOverride, 255);
  EXPECT_EQ(doc->FootnoteMarkFormat.VertPos, 1);
  EXPECT_EQ(doc->FootnoteMarkFormat.Bold, kUndefined32);
  EXPECT_TRUE(IsFragmentEmpty(doc->Selection));
  EXPECT_EQ(doc->SearchStart->Ranges(0)->Start.Pos.Par, kUndefined32);
  EXPECT_EQ(doc->FlagStackCapacity, 32);
  EXPECT_EQ(doc->ScratchBuffer->Size, 800);
  EXPECT_EQ(doc->ScratchList->Count, 50);
  EXPECT_EQ(doc->SplitPosition, 5000);
  EXPECT_EQ(doc->SavedScroll[1], -1);
  for (TStateFlag flag : {dsSectionRangesStale, dsColumnsUnchecked, dsOnAtCreation1, dsOnAtCreation2, dsNoView})
    EXPECT_TRUE(doc->Flag(flag)) << int(flag);
  EXPECT_FALSE(doc->Flag(dsCreating));
  EXPECT_FALSE(doc->Flag(dsHasWindow));
  EXPECT_EQ(doc->Form, nullptr);
  EXPECT_EQ(doc->Styles->OwnerDoc, doc.get());

  std::unique_ptr<TDoc> shown(CreateDocWithWindow());
  EXPECT_NE(shown->Form, nullptr);
  EXPECT_TRUE(shown->Flag(dsHasWindow));
  EXPECT_FALSE(shown->Flag(dsNoView));
  // Serials rise by one for each document, with or without a window. This holds only while no
  // other document is created between the two.
  EXPECT_EQ(shown->Serial, doc->Serial + 1);
  EXPECT_FALSE(shown->IsBusy());
  shown->Form->StateFlags = 0x20;  // bit 5: busy, but not for the lenient test
  EXPECT_TRUE(shown->IsBusy());
  EXPECT_FALSE(shown->IsBusyLenient());
  // The bit is cleared first, so that the next answer can come only from the ruler being dragged,
  // which even the lenient test counts as busy.
  shown->Form->StateFlags = 0;
  shown->Form->RulerDragging[1] = true;
  EXPECT_TRUE(shown->IsBusyLenient());
}

TEST(Document, PageMetricsLeaveTheLineNumberingAlone) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // A reference into the section, so the recalculation is seen through it; the copy taken below
  // keeps the values from before.
  TPageParams& page = doc->Sections->Get<TSection>(0)->Page;
  page.LineNumberInterval = 5;
  page.LineNumberDistance = 360;
  page.LineNumberStart = 3;
  page.SetLineNumberRestartKind(lnContinuous);
  const TPageParams before = page;
  doc->Zoom = 150;
  doc->RecalcPageMetrics();
  EXPECT_EQ(page.LineNumberInterval, before.LineNumberInterval);
  EXPECT_EQ(page.LineNumberDistance, before.LineNumberDistance);
  EXPECT_EQ(page.LineNumberStart, before.LineNumberStart);
  EXPECT_EQ(page.LineNumberRestart, before.LineNumberRestart);
  // Shows that the recalculation really did something. Without this check the four equalities
  // above would also hold if the call did nothing.
  EXPECT_NE(page.Reserved1, before.Reserved1);  // the bottom margin at the zoom
}

// A push saves the flag's present value before changing it, and a pop puts the saved value back.
// After two pushes on a flag that was off, the first pop restores on (saved by the second push)
// and only the second restores off.
TEST(Document, StateFlagStack) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->SetFlag(dsKeepSelectedShapes, false);
  doc->PushFlag(dsKeepSelectedShapes);
  doc->PushFlag(dsKeepSelectedShapes);
  EXPECT_TRUE(doc->Flag(dsKeepSelectedShapes));
  doc->PopFlag();
  EXPECT_TRUE(doc->Flag(dsKeepSelectedShapes));
  doc->PopFlag();
  EXPECT_FALSE(doc->Flag(dsKeepSelectedShapes));

  doc->SetFlag(dsFinishingOperation, true);
  doc->PushClearFlag(dsFinishingOperation);
  EXPECT_FALSE(doc->Flag(dsFinishingOperation));
  // The given value is or-ed into the flag: false leaves it as it was, true sets it.
  doc->PushFlagOr(dsKeepView, false);
  EXPECT_FALSE(doc->Flag(dsKeepView));
  doc->PushFlagOr(dsFinishingOperation, true);
  EXPECT_TRUE(doc->Flag(dsFinishingOperation));
  doc->PushTwoFlags(dsTypingLanguageFromLayout, dsTypingLanguageFixed);
  EXPECT_TRUE(doc->Flag(dsTypingLanguageFromLayout) && doc->Flag(dsTypingLanguageFixed));
  // Five entries are on the stack: one from the clear, two from the or-pushes and two from the
  // double push. They must come off last first, since dsFinishingOperation was saved twice, first
  // as on and then as off, and has to end as on.
  doc->PopFlags(5);
  EXPECT_TRUE(doc->Flag(dsFinishingOperation));
  EXPECT_FALSE(doc->Flag(dsKeepView) || doc->Flag(dsTypingLanguageFromLayout) || doc->Flag(dsTypingLanguageFixed));
  EXPECT_EQ(doc->FlagStackSize, 0);
  doc->PopFlag();  // an unbalanced pop is ignored
  EXPECT_EQ(doc->FlagStackSize, 0);

  // Sixteen entries fill a capacity of 32, so an entry takes two places; the seventeenth doubles
  // the capacity. The count works out only because the stack is empty at this point.
  for (int i = 0; i < 16; ++i) doc->PushFlag(dsReplacing);
  EXPECT_EQ(doc->FlagStackCapacity, 32);
  doc->PushFlag(dsReplacing);
  EXPECT_EQ(doc->FlagStackCapacity, 64);
  doc->PopFlags(17);
  EXPECT_FALSE(doc->Flag(dsReplacing));

  // The scope must restore the flag while the exception unwinds, before the handler is left and
  // the flag is checked.
  try {
    TFlagScope scope(*doc, dsPasting);
    EXPECT_TRUE(doc->Flag(dsPasting));
    throw Exception("passes through");
  } catch (const Exception&) {
  }
  EXPECT_FALSE(doc->Flag(dsPasting));
}

TEST(Document, RangeSpanInParAndBusyScope) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // The new document already has the empty paragraph 0, so these five become paragraphs 1 to 5.
  for (int i = 0; i < 5; ++i) {
    TPar* p = CreatePar(doc.get());
    p->AppendText(u"0123456789");
    doc->Paragraphs->Add(p);
  }
  // The range runs from (3,4) to (5,2): the first paragraph counts from 4 to its end, the middle
  // one in full, the last from 0 to 2.
  TTextRange r = TextRange(3, 4, 5, 2);
  struct Case {
    int par, start, end;
  } cases[] = {{4, 0, 10}, {3, 4, 10}, {5, 0, 2}};
  for (const Case& c : cases) {
    // Started at -1, which is no valid offset, so that a result left unset would fail.
    int32_t s = -1, e = -1;
    doc->RangeSpanInPar(r, c.par, s, e);
    EXPECT_EQ(s, c.start) << c.par;
    EXPECT_EQ(e, c.end) << c.par;
  }
  EXPECT_EQ(doc->CharAt(2, 3), u'3');
  EXPECT_EQ(doc->Par(4)->GetIndex(), 4);

  // The busy state belongs to the program, not to the document: the end call names no document.
  // Each begin needs its end, or the count would carry over into later tests.
  BeginDocBusy(doc.get());
  EXPECT_EQ(BusyDoc(), doc.get());
  EXPECT_EQ(DocBusyCount(), 1);
  EndDocBusy();
  EXPECT_EQ(DocBusyCount(), 0);
}

// The paragraph list against a plain vector: random inserts (one or many), removals, exchanges
// and moves, with blocks small enough to split and join all the time; every paragraph finds its
// index and every index its paragraph, and paragraphs taken out have none.
TEST(Document, ParagraphListFollowsAVector) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  // The fixed seed gives the same steps on every run, so a failure can be repeated from its limit
  // and step number.
  std::mt19937 rng(25);
  // Gives 0 to n - 1, and 0 for an empty choice, which avoids a remainder by zero. Callers pass n
  // + 1 where the place behind the last item is allowed too.
  auto pick = [&](int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  // Owns every paragraph made here; the list, the model and the removed ones hold plain pointers.
  // It lies outside the loop, so a removed paragraph can still be asked for its index.
  std::vector<std::unique_ptr<TPar>> pool;
  for (const int32_t limit : {2, 3, 8, 64}) {
    SCOPED_TRACE(limit);
    TParList list;
    list.BlockLimit = limit;
    // The model holds the expected order, and out the paragraphs taken from the list, which must
    // have no index until they are put back.
    std::vector<TPar*> model, out;
    auto fresh = [&] {
      pool.push_back(std::make_unique<TPar>(doc.get()));
      return pool.back().get();
    };
    for (int step = 0; step < 3000; ++step) {
      const int32_t n = static_cast<int32_t>(model.size());
      // Below 20 paragraphs only the two inserts are drawn, so the other steps always have
      // something to work on. Above that, removals and moves get two of the seven numbers each.
      const int32_t kind = n < 20 ? pick(2) : pick(7);
      if (kind == 0) {  // one paragraph
        const int32_t at = pick(n + 1);
        // About half the time a removed paragraph goes back in, if there is one, to show that it
        // gets a valid index again. It must then leave out, where an index of -1 is expected.
        TPar* p = out.empty() || pick(2) ? fresh() : out.back();
        if (!out.empty() && p == out.back()) out.pop_back();
        list.Insert(at, p);
        model.insert(model.begin() + at, p);
      } else if (kind == 1) {  // a run of them
        // Up to three times the block limit, so one insert can need several blocks: at limit 8 up
        // to 24 paragraphs.
        const int32_t at = pick(n + 1), count = 1 + pick(3 * limit);
        std::vector<TPar*> run;
        for (int32_t i = 0; i < count; ++i) run.push_back(fresh());
        list.InsertRange(at, run.data(), count);
        model.insert(model.begin() + at, run.begin(), run.end());
      } else if (kind <= 3) {
        // The count is capped by what follows the start, so the range stays inside the list. Kind
        // 2 removes one or two paragraphs, kind 3 up to four blocks' worth.
        const int32_t at = pick(n), count = 1 + pick(std::min(n - at, kind == 2 ? 2 : 4 * limit));
        // Must come before the erase below, which drops these pointers from the model.
        out.insert(out.end(), model.begin() + at, model.begin() + at + count);
        list.DeleteRange(at, count);
        model.erase(model.begin() + at, model.begin() + at + count);
      } else if (kind == 4) {
        const int32_t a = pick(n), b = pick(n);
        list.Exchange(a, b);
        std::swap(model[static_cast<size_t>(a)], model[static_cast<size_t>(b)]);
      } else {
        const int32_t source = pick(n), count = 1 + pick(std::min(n - source, 2 * limit));
        // The target is an index in the list with the run already taken out, as the erase and
        // insert below show. With 10 paragraphs and a run of 3 it goes from 0 to 7, where 7 means
        // the end.
        const int32_t dest = pick(n - count + 1);
        list.Move(source, count, dest);
        std::vector<TPar*> moved(model.begin() + source, model.begin() + source + count);
        model.erase(model.begin() + source, model.begin() + source + count);
        model.insert(model.begin() + dest, moved.begin(), moved.end());
      }
      ASSERT_EQ(list.Count, static_cast<int32_t>(model.size())) << "step " << step;
      // From a random place on, as look-ups jump about.
      const int32_t size = list.Count;
      for (int32_t k = 0, from = pick(size); k < size; ++k) {
        const int32_t i = (from + k) % size;
        ASSERT_EQ(list.Get(i), model[static_cast<size_t>(i)]) << "step " << step << " index " << i;
        ASSERT_EQ(list.IndexOf(model[static_cast<size_t>(i)]), i) << "step " << step;
      }
      for (TPar* p : out) ASSERT_EQ(list.IndexOf(p), -1) << "step " << step;
      // An index just outside either end gives null rather than an error.
      ASSERT_EQ(list.Get(-1), nullptr);
      ASSERT_EQ(list.Get(size), nullptr);
    }
    // The document's own list answers for its paragraphs only.
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(doc->Paragraphs->IndexOf(model.front()), -1);
  }
}

// Follows one fragment through the pool: what a release keeps or frees, and the state in which the
// next user gets it.
TEST(Fragment, PoolAndCapacity) {
  TCompoundFragment* f = AcquireFragment();
  f->SetCount(20);
  for (int i = 0; i < 20; ++i) *f->Ranges(i) = TextRange(i, 1, i, 2);
  f->IsBlock = 1;
  ReleaseFragment(f);
  EXPECT_EQ(f->Capacity, 0);  // more than eight ranges: the block is freed
  TCompoundFragment* g = AcquireFragment();
  // The fragment released last is handed out first, and it comes back as new: one empty range,
  // page 0 and no block mark, whatever the last user left.
  EXPECT_EQ(g, f);
  EXPECT_EQ(g->Count(), 1);
  EXPECT_TRUE(IsTextRangeEmpty(*g->Ranges(0)));
  EXPECT_EQ(g->Ranges(0)->Start.Page, 0);
  EXPECT_EQ(g->IsBlock, 0);
  g->SetCount(8);
  ReleaseFragment(g);
  // Eight ranges fit in 256, and a block of that size stays with the fragment for reuse. The ninth
  // range takes it to 512, which the release frees.
  EXPECT_EQ(g->Capacity, 256);
  TCompoundFragment* h = AcquireFragment();
  h->SetCount(9);
  EXPECT_EQ(h->Capacity, 512);
  ReleaseFragment(h);
  EXPECT_EQ(h->Capacity, 0);
  int32_t idle = FragmentPoolCount();
  // Only a lower bound, because other tests in the same run may have left fragments in the pool.
  EXPECT_GE(idle, 1);
  TrimFragmentPool();
  EXPECT_EQ(FragmentPoolCount(), 0);
}

TEST(Fragment, RangesAndNormalize) {
  TPooledFragment f;
  f->AddRange(TextPos(1, 0), TextPos(1, 4));
  EXPECT_EQ(f->Count(), 1);  // the one empty range was replaced
  f->AddRange(TextPos(2, 0), TextPos(2, 4));
  EXPECT_EQ(f->Count(), 2);
  // The range added last is the active one.
  EXPECT_EQ(f->Active(), f->Ranges(1));

  // Normalizing sorts, joins ranges that touch or overlap, and drops empty ones. In the first case
  // (2,5)-(2,9) and (2,9)-(2,12) meet at offset 9 and become one. If all are empty, the earliest
  // stays, so the fragment never ends up without a range.
  struct Case {
    std::initializer_list<TTextRange> in;
    const char* out;
  } cases[] = {
      {{TextRange(2, 5, 2, 9), TextRange(1, 0, 1, 3), TextRange(2, 9, 2, 12)}, "(1,0)-(1,3) (2,5)-(2,12)"},
      {{TextRange(3, 3, 3, 3), TextRange(1, 1, 1, 1)}, "(1,1)-(1,1)"},
      {{TextRange(1, 0, 1, 8), TextRange(1, 2, 1, 4)}, "(1,0)-(1,8)"},
      {{TextRange(1, 0, 1, 2), TextRange(1, 5, 1, 5), TextRange(1, 7, 1, 9)}, "(1,0)-(1,2) (1,7)-(1,9)"},
  };
  for (const Case& c : cases) {
    TPooledFragment n;
    SetRanges(*n, c.in);
    n->Normalize();
    EXPECT_EQ(Str(*n), c.out);
  }

  TPooledFragment a, b;
  SetRanges(*a, {TextRange(1, 0, 1, 10)});
  SetRanges(*b, {TextRange(1, 3, 1, 5)});
  // Changes the first fragment in place; a cut from the middle splits its range in two.
  SubtractFragment(*a, *b);
  EXPECT_EQ(Str(*a), "(1,0)-(1,3) (1,5)-(1,10)");
  EXPECT_TRUE(FragmentContainsAll(*a, *a));
  EXPECT_EQ(a->IndexOfEnclosingRange(TextRange(1, 6, 1, 7)), 1);
  // From 2 to 7 crosses the gap between 3 and 5, so no single range encloses it, although both
  // ends lie in the fragment.
  EXPECT_EQ(a->IndexOfEnclosingRange(TextRange(1, 2, 1, 7)), -1);
  EXPECT_TRUE(IsPosInFragment(TextPos(1, 5), *a));
  EXPECT_FALSE(IsPosInFragment(TextPos(1, 4), *a));
  // Offset 3 is the end of the first range, which the inclusive test accepts.
  EXPECT_TRUE(IsPosInFragmentInclusive(TextPos(1, 3), *a));

  TPooledFragment e;
  SetRanges(*e, {TextRange(3, 0, 3, 4), TextRange(1, 2, 1, 6)});
  TTextRange extent{};
  // Takes the start of the first stored range and the end of the last, so here the start lies
  // behind the end. Ranges have to be in order for a true extent.
  e->GetExtent(extent);  // not sorted first
  EXPECT_EQ(extent.Start.Pos, TextPos(3, 0));
  EXPECT_EQ(extent.End.Pos, TextPos(1, 6));

  TPooledFragment c(CloneFragment(*e));
  EXPECT_TRUE(SameFragments(*c, *e));
  // Source and target are the same fragment: the two ranges present at the call are appended once,
  // giving four.
  c->AppendRanges(*c);
  EXPECT_EQ(c->Count(), 4);
  c->DeleteRange(0);
  c->InsertRange(0, TextRange(0, 0, 0, 1));
  EXPECT_EQ(c->Ranges(0)->End.Pos, TextPos(0, 1));
  TCompoundFragment* taken = CloneFragment(*a);
  // The clone is handed over here and not touched again by the test.
  c->TakeFrom(taken);
  EXPECT_TRUE(SameFragments(*c, *a));
}

// Reset returns the settings to undefined and the selection to one empty range, but a reused
// object still carries its old caret.
TEST(Fragment, PostActionsReset) {
  TPostActions pa;
  pa.ReformatFrom = 3;
  pa.ShowX = 10;
  pa.Caret.Pos = TextPos(2, 2);
  pa.Selection->AddRange(TextPos(1, 0), TextPos(1, 5));
  pa.Selection->AddRange(TextPos(2, 0), TextPos(2, 5));
  pa.Reset();
  EXPECT_EQ(pa.ReformatFrom, kUndefined32);
  EXPECT_EQ(pa.ShowX, kUndefined32);
  EXPECT_TRUE(IsFragmentEmpty(pa.Selection));
  EXPECT_EQ(pa.Caret.Pos, TextPos(2, 2));  // the caret keeps its value
}
