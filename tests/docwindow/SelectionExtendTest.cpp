// Extending the selection by characters and by whole words.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docwindow/DocForm.h"
#include "docwindow/MouseInput.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"
#include "layout/Lines.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

class SelectionExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    savedFlags_ = EditOptions.Flags;
    doc = Laid(BuildPars({"\"alpha beta gamma\"", "\"next line\""}));
    form = DocFormOf(doc.get());
  }
  // A document in a window, laid out.
  static std::unique_ptr<TDoc> Laid(std::unique_ptr<TDoc> d) {
    d->Form = CreateDocForm(d.get());
    d->Form->SetBounds(0, 0, 800, 500);
    d->Form->ArrangeControls(d->Form->ClientRect());
    d->FormatAllPages();
    d->ArrangePages();
    return d;
  }
  void TearDown() override {
    EditOptions.Flags = savedFlags_;
    SetDocFormFactory(nullptr);
  }
  void AnchorAt(int32_t offset) {
    doc->SetCaret(0, offset, 4, 0);
    doc->Anchor = doc->Caret;
    form->WordExtendPar.Pos.Par = INT32_MIN;
  }
  void Extend(int32_t offset) { ExtendTo(0, offset); }
  void ExtendTo(int32_t par, int32_t offset) {
    TLinePos p = doc->Caret;
    p.Pos = TTextPos{par, offset};
    p.Line = 0;
    form->ExtendSelectionTo(p);
  }
  // The selection's ranges as "par:offset-par:offset", joined by "|"; "" when nothing is selected.
  std::string Ranges() const { return Ranges(*doc); }
  static std::string Ranges(TDoc& d) {
    if (!d.HasSelection()) return "";
    std::string out;
    for (int32_t i = 0; i < d.Selection->Count(); ++i) {
      const TTextRange& r = *d.Selection->Ranges(i);
      if (i) out += "|";
      out += std::to_string(r.Start.Pos.Par) + ":" + std::to_string(r.Start.Pos.Offset) + "-" +
             std::to_string(r.End.Pos.Par) + ":" + std::to_string(r.End.Pos.Offset);
    }
    return out;
  }
  // The selection's one range as start and end offsets in paragraph 0.
  std::pair<int32_t, int32_t> Selected() const {
    const TTextRange& r = *doc->Selection->Ranges(0);
    return {r.Start.Pos.Offset, r.End.Pos.Offset};
  }
  THeadlessDriver driver;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;

 private:
  uint32_t savedFlags_ = 0;
};

using Span = std::pair<int32_t, int32_t>;

TEST_F(SelectionExtension, ByCharactersWhenWordsAreOff) {
  EditOptions.Flags &= ~0x10u;
  AnchorAt(1);
  Extend(8);
  EXPECT_EQ(Selected(), (Span{1, 8}));
  EXPECT_EQ(doc->Caret.Pos.Offset, 8);
  Extend(1);  // back to the anchor: nothing selected
  EXPECT_FALSE(doc->HasSelection());
}

// With Ctrl held the extended range joins the ranges selected before; stepping back shrinks it
// again (the earlier steps' ranges are not kept).
TEST_F(SelectionExtension, WithCtrlTheRangeJoinsTheEarlierOnesAndShrinksBack) {
  EditOptions.Flags &= ~0x10u;
  // A Ctrl+press beside the selection saves it and puts the anchor at the press.
  doc->SelectRange(0, 0, 0, 5, 0);
  doc->SaveSelectionBase();
  TLinePos press = doc->Caret;
  press.Pos = TTextPos{0, 11};
  press.Line = 0;
  doc->MoveCaretTo(press, 0);
  doc->Anchor = doc->Caret;
  Application().SetKeyDown(VK_CONTROL, true);
  for (int32_t offset : {12, 14, 16}) Extend(offset);
  EXPECT_EQ(Ranges(), "0:0-0:5|0:11-0:16");
  Extend(13);
  EXPECT_EQ(Ranges(), "0:0-0:5|0:11-0:13");
  ExtendTo(1, 4);
  EXPECT_EQ(Ranges(), "0:0-0:5|0:11-1:4");
  Extend(12);
  Application().SetKeyDown(VK_CONTROL, false);
  EXPECT_EQ(Ranges(), "0:0-0:5|0:11-0:12");
}

TEST_F(SelectionExtension, ByWordsSnapsToWordsAndKeepsTheAnchor) {
  EditOptions.Flags |= 0x10u;
  TFoundWord alpha, beta;
  doc->GetWordAt(TLinePos{TTextPos{0, 1}, 0, 0}, alpha);
  doc->GetWordAt(TLinePos{TTextPos{0, 7}, 0, 0}, beta);
  ASSERT_EQ(alpha.Offset, 0);
  ASSERT_EQ(beta.Offset, 6);
  const int32_t betaEnd = beta.Offset + beta.Length;

  // Forward from inside a word: both words whole.
  AnchorAt(2);
  Extend(8);
  EXPECT_EQ(Selected(), (Span{0, betaEnd}));
  EXPECT_EQ(doc->Anchor.Pos.Offset, 2);
  // Back inside the same word: the end follows the pointer by characters.
  Extend(7);
  EXPECT_EQ(Selected(), (Span{0, 7}));

  // Inside the anchor's own word: the plain range.
  AnchorAt(1);
  Extend(3);
  EXPECT_EQ(Selected(), (Span{1, 3}));

  // Backward from a word's start: that word is not taken.
  AnchorAt(6);
  Extend(2);
  EXPECT_EQ(Selected(), (Span{0, 6}));
  EXPECT_EQ(doc->Caret.Pos.Offset, 0);

  // After a double click the double-clicked word is the anchor's.
  AnchorAt(6);
  form->SelectUnit = 4;
  form->DoubleClickWord = TextRange(0, 6, 0, betaEnd);
  Extend(13);
  TFoundWord gamma;
  doc->GetWordAt(TLinePos{TTextPos{0, 13}, 0, 0}, gamma);
  EXPECT_EQ(Selected(), (Span{6, gamma.Offset + gamma.Length}));
  form->SelectUnit = 0;
}

TEST_F(SelectionExtension, BlockSelectionStaysOnOneSideOfATableEdgeAndInOneCell) {
  auto tdoc = BuildPars({R"("before")", R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"});
  tdoc->Form = CreateDocForm(tdoc.get());
  TDocForm& f = *DocFormOf(tdoc.get());
  ASSERT_TRUE(tdoc->IsTablePar(1));
  ASSERT_FALSE(tdoc->IsTablePar(0));
  struct Case {
    int32_t start, par;
    bool applies;
  };
  const Case cases[] = {{0, 4, true}, {0, 1, false}, {1, 0, false}, {1, 1, true}, {1, 2, false}};
  for (const Case& c : cases) {
    f.BlockSel.Start.Pos = TTextPos{c.start, 0};
    EXPECT_EQ(f.BlockSelectionApplies(c.par), c.applies) << c.start << " -> " << c.par;
  }
}

// Word-wise extension as a drag meets it: each step moves the pointer, and the selection and the
// caret follow. "alpha beta gamma": alpha 0-5, beta 6-10, gamma 11-16; "next line": next 0-4, line 5-9.
TEST_F(SelectionExtension, WordWiseDragsStepByStep) {
  EditOptions.Flags |= 0x10u;
  struct Step {
    int32_t par, offset;
    std::string ranges;
    int32_t caretPar, caretOffset;
  };
  struct Case {
    const char* what;
    int32_t anchorPar, anchor;
    bool doubleClicked;  // beta was double-clicked
    std::vector<Step> steps;
  };
  const int32_t end0 = doc->ParLength(0);  // after the paragraph's mark
  const Case cases[] = {
      {"forward from inside a word", 0, 2, false, {{0, 8, "0:0-0:10", 0, 10}}},
      {"back within the last word, forward again, on into the next",
       0,
       2,
       false,
       {{0, 8, "0:0-0:10", 0, 10}, {0, 7, "0:0-0:7", 0, 7}, {0, 9, "0:0-0:9", 0, 9}, {0, 12, "0:0-0:16", 0, 16}}},
      {"backward from a word's start leaves the word out", 0, 6, false, {{0, 2, "0:0-0:6", 0, 0}}},
      {"inside the anchor's word", 0, 1, false, {{0, 3, "0:1-0:3", 0, 3}, {0, 0, "0:0-0:1", 0, 0}}},
      {"a double-clicked word stays whole forward", 0, 7, true, {{0, 13, "0:6-0:16", 0, 16}}},
      {"and backward", 0, 7, true, {{0, 2, "0:0-0:10", 0, 0}}},
      {"an anchor at a paragraph's end starts at the next one", 0, end0, false, {{1, 7, "1:0-1:9", 1, 9}}},
      {"a pointer at a later paragraph's start ends at the one before", 0, 2, false,
       {{1, 0, "0:0-0:" + std::to_string(end0), 0, end0}}},
  };
  for (const Case& c : cases) {
    doc->SetCaret(c.anchorPar, c.anchor, 4, 0);
    doc->Anchor = doc->Caret;
    form->WordExtendPar.Pos.Par = INT32_MIN;
    form->SelectUnit = c.doubleClicked ? 4 : 0;
    form->DoubleClickWord = TextRange(0, 6, 0, 10);
    for (const Step& s : c.steps) {
      ExtendTo(s.par, s.offset);
      EXPECT_EQ(Ranges(), s.ranges) << c.what << " at " << s.par << ":" << s.offset;
      EXPECT_EQ(doc->Caret.Pos, (TTextPos{s.caretPar, s.caretOffset})) << c.what << " at " << s.par << ":" << s.offset;
      EXPECT_EQ(doc->Anchor.Pos, (TTextPos{c.anchorPar, c.anchor})) << c.what;
    }
    form->SelectUnit = 0;
  }
}

// A block selection takes in the lines on its own side of a table's edge: from outside a table
// none of its lines, from inside a cell that cell's lines only.
TEST_F(SelectionExtension, BlockSelectionsAndTables) {
  auto tdoc = Laid(BuildPars({R"("before")", R"("abcdef"{cell})", R"("abcdef"{cell})", R"({row})", R"("abcdef")"}));
  TDocForm& f = *DocFormOf(tdoc.get());
  const auto at = [&](int32_t par) { return TLinePos{TTextPos{par, 0}, 0, 0}; };
  const auto x = [&](int32_t par, int32_t i) { return tdoc->GetLine(par, 0)->CharPixelX(i); };
  struct Case {
    const char* what;
    int32_t from, to;
    std::string ranges;
  };
  const Case cases[] = {
      {"over the table from above", 0, 4, "0:1-0:3|4:1-4:3"},
      {"within a cell", 1, 1, "1:1-1:3"},
      {"from a cell down past the table", 1, 4, "1:1-1:3"},
      {"from a cell into the next cell", 1, 2, "1:1-1:3"},
  };
  for (const Case& c : cases) {
    tdoc->DropSelection(0);
    f.BlockSel = TDocForm::TBlockSel{};
    f.BlockSel.Start = f.BlockSel.Current = at(c.from);
    f.BlockSel.StartX = f.BlockSel.CurrentX = x(c.from, 1);
    ApplyBlockSelection(f, at(c.to), x(c.from, 3));
    EXPECT_EQ(Ranges(*tdoc), c.ranges) << c.what;
  }
}

// Moving the caret into view never leaves it in a folded heading's hidden text: it stops at the
// end of the nearest paragraph before that shows.
TEST_F(SelectionExtension, MovingTheCaretIntoAFoldedHeadingStopsBeforeIt) {
  auto fdoc = BuildDoc(
      "par 0 format{OutlineLevel=0 Collapsed=1} \"Heading\"{containerbreak}\n"
      "par 1 \"body one\"{containerbreak}\n"
      "par 2 \"body two\"{containerbreak}\n"
      "par 3 format{OutlineLevel=0} \"Next\"{containerbreak}\n");
  fdoc = Laid(std::move(fdoc));
  TDocForm& f = *DocFormOf(fdoc.get());
  ASSERT_TRUE(fdoc->IsParHidden(2));
  TLinePos headingEnd{};
  fdoc->SetPosAtParEnd(0, headingEnd.Pos);
  struct Case {
    int32_t par, offset;
    TTextPos want;
  };
  const Case cases[] = {{2, 3, headingEnd.Pos}, {1, 0, headingEnd.Pos}, {3, 2, TTextPos{3, 2}}, {0, 1, TTextPos{0, 1}}};
  for (const Case& c : cases) {
    fdoc->SetCaret(3, 0, 4, 0);
    f.MoveCaretVisibly(TLinePos{TTextPos{c.par, c.offset}, 0, 0});
    EXPECT_EQ(fdoc->Caret.Pos, c.want) << c.par << ":" << c.offset;
    EXPECT_TRUE(fdoc->IsParHidden(1)) << "the heading stays folded";
  }
}

}  // namespace
