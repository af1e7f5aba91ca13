// The last-edit positions: remembered, forgotten, shifted by edits, and walked by the command;
// the jump origin comes first. Also the copied formats of the format brush.
#include <gtest/gtest.h>

#include "document/LastEdits.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "foundation/Units.h"
#include "platform/rtl/DateTime.h"
#include "tests/views/ViewsFixture.h"

namespace {

// Checks a five-slot table of edit places that all open documents share, using two documents and a
// clock that moves only when a test advances it. Places enter through RememberEditPos or through
// real insert operations, shift as text changes, and are visited from the newest back by
// GoToLastEdit. The table, the tick source and the list of open documents outlive a single test,
// so the fixture sets them up and its destructor undoes them. The copied-format test at the end
// stands apart and uses none of this.
uint64_t fakeTick = 1000;
uint64_t FakeTicks() { return fakeTick; }

// Both documents are members, so they exist before the constructor body registers them, and they
// are destroyed only after the destructor body has unregistered them. Keep that order: the
// register takes plain pointers.
struct LastEditFixture : ::testing::Test {
  std::unique_ptr<TDoc> a = MakeDoc({u"alpha one", u"alpha two"}, true);
  std::unique_ptr<TDoc> b = MakeDoc({u"beta one", u"beta two"}, true);
  LastEditFixture() {
    ClearLastEditPositions();
    SetTickSource(FakeTicks);
    RegisterOpenDoc(a.get());
    RegisterOpenDoc(b.get());
  }
  ~LastEditFixture() override {
    UnregisterOpenDoc(a.get());
    UnregisterOpenDoc(b.get());
    SetTickSource(nullptr);
    ClearLastEditPositions();
    ForgetJumpOrigin();
  }
  int Used() const {
    int n = 0;
    // A serial of 0 marks a free slot; the comparison adds 1 for each slot in use.
    for (const TLastEditEntry& e : LastEditPositions) n += e.DocSerial != 0;
    return n;
  }
  void Remember(TDoc& doc, int32_t par, int32_t off) {
    // Advancing the clock first gives each place its own time. Which entry is the oldest, and the
    // order of the walk, depend on that.
    ++fakeTick;
    doc.RememberEditPos(At(par, off));
  }
};

}  // namespace

TEST_F(LastEditFixture, RememberAndForget) {
  Remember(*a, 0, 3);
  Remember(*a, 0, 3);
  EXPECT_EQ(Used(), 1);                                       // the same place once
  EXPECT_EQ(LastEditPositions[4].Pos.Pos, (TTextPos{0, 3}));  // the highest free slot first
  // Typing: each keystroke drops the entry at its insertion point, then remembers the caret.
  for (int32_t off = 3; off < 7; ++off) {
    // With off at 3 this drops (0, 3) and the next line stores (0, 4). After the last round only
    // (0, 7) is left, again in slot 4, because the freed slot is reused.
    a->ForgetEditPos(At(0, off));
    Remember(*a, 0, off + 1);
  }
  EXPECT_EQ(Used(), 1);
  EXPECT_EQ(LastEditPositions[4].Pos.Pos, (TTextPos{0, 7}));
  // A sixth place overwrites the oldest.
  Remember(*a, 1, 1);
  Remember(*a, 1, 2);
  Remember(*a, 1, 3);
  Remember(*b, 0, 1);
  EXPECT_EQ(Used(), 5);
  // The table is full, so this place takes the slot of the oldest, (0, 7) in the first document;
  // the loop below confirms that it is gone.
  Remember(*b, 1, 1);
  EXPECT_EQ(Used(), 5);
  for (const TLastEditEntry& e : LastEditPositions) EXPECT_FALSE(e.DocSerial == a->Serial && e.Pos.Pos.Offset == 7);
  // Forgetting the places inside a selection.
  TPooledFragment sel;
  sel->SetSingleRange(TTextPos{1, 1}, TTextPos{1, 2});
  a->ForgetEditPosInFragment(*sel);
  // Both (1, 1) and (1, 2) go, so the end of the selection counts as inside. The other document
  // also has a place at (1, 1), which stays because it belongs to a different serial.
  EXPECT_EQ(Used(), 3);
  // Edits move the places along.
  ShiftLastEditPositions(*b, TextRange(0, 0, 0, 0), TextRange(0, 0, 0, 4));
  // Four characters were inserted at the start of the paragraph, so the place at offset 1 is now
  // at 5.
  bool moved = false;
  for (const TLastEditEntry& e : LastEditPositions) moved |= e.DocSerial == b->Serial && e.Pos.Pos.Offset == 5;
  EXPECT_TRUE(moved);
}

TEST_F(LastEditFixture, TypingKeepsOneMovingPlace) {
  a->Caret = At(0, 5);
  for (char16_t c : std::u16string(u"xyz")) {
    WideString s(1, c);
    // Each character is an operation of its own. The place follows the caret from 5 to 8 instead
    // of leaving one entry per keystroke.
    a->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&s));
  }
  EXPECT_EQ(Used(), 1);
  EXPECT_EQ(LastEditPositions[4].Pos.Pos, (TTextPos{0, 8}));
  // Typing before the place moves it along; undoing the typing moves it back.
  WideString lead = u"12";
  a->Caret = At(0, 0);
  a->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&lead));
  auto has = [&](int32_t par, int32_t off) {
    for (const TLastEditEntry& e : LastEditPositions)
      if (e.DocSerial == a->Serial && e.Pos.Pos == TTextPos{par, off}) return true;
    return false;
  };
  // Two characters went in ahead of the place, so 8 becomes 10, and the new typing leaves its own
  // place at 2.
  EXPECT_TRUE(has(0, 10));
  EXPECT_TRUE(has(0, 2));
  a->Undo(false);
  EXPECT_TRUE(has(0, 8));
  EXPECT_FALSE(has(0, 10));
}

TEST_F(LastEditFixture, HeadersAndClosedDocumentsAreSkipped) {
  a->EditHeaderFooter(true, -1, nullptr);
  a->EditHeaderFooter(false, -1, nullptr);
  Remember(*a, a->GetStoryFirstPar(3), 0);
  EXPECT_EQ(Used(), 0);  // never in a header or footer
  Remember(*b, 0, 2);
  Remember(*a, 0, 1);
  UnregisterOpenDoc(b.get());
  Remember(*a, 1, 1);  // the sweep frees the closed document's entry
  // Without the sweep there would be three entries: one for the closed document and two for the
  // open one.
  EXPECT_EQ(Used(), 2);
}

TEST_F(LastEditFixture, WalkThroughThePlaces) {
  Remember(*b, 1, 2);
  Remember(*a, 1, 4);
  Remember(*a, 0, 2);
  SetActiveDoc(a.get());
  // This is not one of the remembered places, so the first step goes to the newest one.
  a->Caret = At(0, 0);
  struct Step {
    TDoc* doc;
    int32_t par, off;
  } steps[] = {{a.get(), 0, 2}, {a.get(), 1, 4}, {b.get(), 1, 2}, {a.get(), 0, 2}};
  for (const Step& s : steps) {
    // Read again at each step, because the third step switches to the other document and the
    // fourth has to start from there. That last step wraps round to the newest place.
    TDoc* active = GetActiveDoc();
    active->GoToLastEdit();
    EXPECT_EQ(GetActiveDoc(), s.doc);
    EXPECT_EQ(GetActiveDoc()->Caret.Pos, (TTextPos{s.par, s.off}));
  }
  EXPECT_EQ(Used(), 3);  // the walk leaves the places in place
  SetActiveDoc(nullptr);
}

TEST_F(LastEditFixture, JumpOriginComesFirst) {
  Remember(*a, 1, 4);
  b->Caret = At(1, 3);
  b->Selection->SetSingleRange(TTextPos{1, 1}, TTextPos{1, 3});
  TDocDispatcher& d = GetDocDispatcher();
  d.JumpOriginDoc = b.get();
  memcpy(d.JumpOriginCaret, &b->Caret, sizeof(TLinePos));
  // The origin needs its own copy, since the selection itself is reset below.
  d.JumpOriginSelection = CloneFragment(*b->Selection);
  // Caret and selection are moved away, so the values checked after the jump can only come from
  // the saved origin.
  b->Caret = At(0, 0);
  b->Selection->Reset();
  SetActiveDoc(a.get());
  a->GoToLastEdit();
  EXPECT_EQ(GetActiveDoc(), b.get());
  EXPECT_EQ(b->Caret.Pos, (TTextPos{1, 3}));
  EXPECT_EQ(b->Selection->Ranges(0)->Start.Pos, (TTextPos{1, 1}));
  // The origin serves once. With it cleared, the next call falls back to the remembered edit at
  // (1, 4) in the first document.
  EXPECT_EQ(d.JumpOriginDoc, nullptr);
  b->GoToLastEdit();
  EXPECT_EQ(GetActiveDoc(), a.get());
  EXPECT_EQ(a->Caret.Pos, (TTextPos{1, 4}));
  SetActiveDoc(nullptr);
}

TEST_F(LastEditFixture, NoPlaceLeavesTheCaret) {
  SetActiveDoc(a.get());
  a->Caret = At(1, 2);
  int32_t focus = a->Form->FocusCount;
  a->GoToLastEdit();
  EXPECT_EQ(a->Caret.Pos, (TTextPos{1, 2}));
  // The command still gives the document's form the focus once, even with nowhere to go.
  EXPECT_EQ(a->Form->FocusCount, focus + 1);
  SetActiveDoc(nullptr);
}

TEST(CopiedFormats, ParagraphCopyLeavesOutStructure) {
  TCharFormat cf = DefaultCharFormat;
  cf.Bold = 1;
  SetCopiedCharFormat(cf);
  ASSERT_NE(CopiedCharFormat(), nullptr);
  EXPECT_EQ(CopiedCharFormat()->Bold, 1);
  TParFormat pf = DefaultParFormat;
  pf.Set(TParFormat::LeftIndent, 720);
  pf.Set(TParFormat::Style, 3);
  pf.Set(TParFormat::List, 9);
  pf.Set(TParFormat::InTable, 1);
  // Left-over data from an earlier copy; the next call has to empty it, which the size check at
  // the end confirms.
  CopiedParFormatData()->AppendWord(7);
  SetCopiedParFormat(pf, u"Quote");
  const TParFormat* copy = CopiedParFormat();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Get(TParFormat::LeftIndent), 720);
  // Outline level, list level and the collapsed state were not set above, yet they too must be
  // undefined in the copy and not merely keep their default values.
  for (int index : {TParFormat::Style, TParFormat::OutlineLevel, TParFormat::List, TParFormat::ListLevel,
                    TParFormat::InTable, TParFormat::Collapsed})
    EXPECT_TRUE(IsParAttrUndefined(*copy, index)) << index;
  // The style index is dropped from the copy, and the style is carried by its name instead.
  EXPECT_EQ(CopiedParStyleName(), u"Quote");
  EXPECT_EQ(CopiedParFormatData()->Size, 0);
}
