// Extending the selection by characters and by whole words.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "docwindow/DocForm.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/DocBuilder.h"

namespace {

class SelectionExtension : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
    savedFlags_ = EditOptions.Flags;
    doc = BuildPars({"\"alpha beta gamma\"", "\"next line\""});
    doc->Form = CreateDocForm(doc.get());
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->FormatAllPages();
    doc->ArrangePages();
    form = DocFormOf(doc.get());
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
  void Extend(int32_t offset) {
    TLinePos p = doc->Caret;
    p.Pos = TTextPos{0, offset};
    form->ExtendSelectionTo(p);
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

}  // namespace
