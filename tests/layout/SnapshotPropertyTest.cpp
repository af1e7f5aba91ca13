// Layout snapshots on random page trees: a restore brings back the saved tree exactly, and every
// box is always in exactly one place. Of a settled table box a snapshot records only the cells
// its layout names open or is laying out: the others stay as they are, and are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Shapes.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/WorkCount.h"
#include "tests/layout/LayoutTestSupport.h"

namespace {

// What a snapshot is to bring back: the tree's shape depth first, each box's line count, bottom
// and mark, where every line is, and the page's note state and shapes.
struct TTreeState {
  struct TBoxState {
    TBox* Box;
    int32_t Children, Lines, Bottom, Mark;
    bool operator==(const TBoxState&) const = default;
  };
  std::vector<TBoxState> Boxes;
  std::map<TLine*, TBox*> Placed;
  TBox* HeaderBox = nullptr;
  int32_t FootnoteNumber = 0, EndnoteNumber = 0;
  std::vector<int32_t> Notes1, Notes2;  // start and end paragraphs; empty for none
  std::vector<TListItem> Shapes;
  bool operator==(const TTreeState&) const = default;
};

std::vector<int32_t> NoteState(const TCompoundFragment* f) {
  std::vector<int32_t> out;
  if (!f) return out;
  out.push_back(f->Count());
  for (int32_t i = 0; i < f->Count(); ++i) {
    out.push_back(f->Ranges(i)->Start.Pos.Par);
    out.push_back(f->Ranges(i)->End.Pos.Par);
  }
  return out;
}

void CaptureBox(TBox& box, TTreeState& s) {
  s.Boxes.push_back({&box, box.Count, box.Lines ? box.Lines->Count : 0, box.Bounds.bottom, box.LayoutMark});
  if (box.Lines)
    for (int32_t i = 0; i < box.Lines->Count; ++i) s.Placed[box.Lines->Get<TLine>(i)] = &box;
  for (int32_t i = 0; i < box.Count; ++i) CaptureBox(*box.Child(i), s);
}

TTreeState Capture(TPage& page) {
  TTreeState s;
  CaptureBox(page, s);
  s.HeaderBox = page.HeaderBox;
  s.FootnoteNumber = page.FootnoteNumber;
  s.EndnoteNumber = page.EndnoteNumber;
  s.Notes1 = NoteState(page.PendingNotes1);
  s.Notes2 = NoteState(page.PendingNotes2);
  s.Shapes.assign(page.Shapes->Items, page.Shapes->Items + page.Shapes->Count);
  return s;
}

void CollectTree(TBox& box, std::vector<TBox*>& out) {
  out.push_back(&box);
  for (int32_t i = 0; i < box.Count; ++i) CollectTree(*box.Child(i), out);
}

class TRandomTrees {
 public:
  explicit TRandomTrees(uint32_t seed) : rng_(seed) {
    const char* text = R"("abcdefghij")";
    doc_ = TestFontDoc({text, text, text, text, text, text, text, text, text, text});
    for (int32_t p = 0; p < doc_->ParCount(); ++p)
      for (int32_t k = 0; k < 10; ++k) lines_.push_back(AddLine(*doc_->Par(p), k, 1, k));
    for (auto& shape : shapes_) shape = std::make_unique<TShape>(doc_.get());
  }

  TDoc& Doc() { return *doc_; }
  const std::vector<TLine*>& Lines() const { return lines_; }

  TPage* NewPage() {
    TPage* page = NewBox(doc_.get());
    seen_.insert(page);
    page->Bounds = TRect{0, 0, 12240, 15840};
    doc_->Pages->Add(page);
    TBox* body = Add(*page, bkBox, bfBody);
    for (int c = Pick(1, 3); c > 0; --c) {
      TBox* column = Add(*body, bkBox, bfColumn);
      for (int a = Pick(1, 2); a > 0; --a) {
        TBox* area = Add(*column, bkBox, bfFlow, static_cast<uint8_t>(Pick(0, 2)));
        for (int n = Pick(1, 3); n > 0; --n) AddContent(*area);
      }
    }
    page->HeaderBox = Add(*page, bkBox, bfFlow, 3);
    AddContent(*page->HeaderBox);
    return page;
  }

  // Whether a box lies in a cell of a settled table that its layout leaves as it is (nothing
  // changes such a box while a snapshot holds).
  static bool Frozen(const TBox& box) {
    for (const TBox* b = &box; b->Parent; b = b->Parent) {
      if (b->Parent->Kind != bkTable || !(b->Parent->Flags & bfSettled)) continue;
      const auto& table = static_cast<const TTableBox&>(*b->Parent);
      const bool open = table.LayingOut ? b == table.LayingOut
                                        : table.OpenCells && std::find(table.OpenCells->begin(), table.OpenCells->end(), b) !=
                                                                 table.OpenCells->end();
      if (!open) return true;
    }
    return false;
  }

  // Adds boxes and lines, and changes bottoms, marks, notes and shapes, outside the frozen cells.
  void Change(TPage& page) {
    for (int n = Pick(1, 8); n > 0; --n) {
      std::vector<TBox*> all, tree;
      CollectTree(page, all);
      for (TBox* box : all)
        if (!Frozen(*box)) tree.push_back(box);
      TBox& box = *tree[Pick(0, static_cast<int>(tree.size()) - 1)];
      switch (Pick(0, 4)) {
        case 0:
          if (!(box.Flags & bfText)) AddContent(box);
          break;
        case 1:
          if (box.Flags & bfText) Fill(box);
          break;
        case 2:
          box.Bounds.bottom += Pick(-500, 500);
          break;
        case 3:
          box.LayoutMark = Pick(0, 9000);
          break;
        default:
          ChangePage(page);
      }
    }
  }

  // Every box ever taken is in exactly one place: a tree of the document's pages or a pool.
  void ExpectEachBoxInOnePlace() {
    std::multiset<TBox*> inTrees;
    for (int32_t i = 0; i < doc_->Pages->Count; ++i) {
      std::vector<TBox*> tree;
      CollectTree(*doc_->Pages->Get<TBox>(i), tree);
      inTrees.insert(tree.begin(), tree.end());
    }
    for (TBox* box : seen_) {
      const size_t places = inTrees.count(box) + (BoxPoolContains(box) ? 1 : 0);
      EXPECT_EQ(places, 1u) << "box of kind " << int(box->Kind);
    }
  }

  void ExpectInPool(const std::set<TBox*>& boxes) {
    for (TBox* box : boxes) EXPECT_TRUE(BoxPoolContains(box));
  }

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  TBox* Add(TBox& parent, uint8_t kind, uint32_t flags, uint8_t area = kNoArea) {
    TBox* box = AddChildBox(parent, kind, TRect{0, 0, Pick(100, 9000), Pick(100, 9000)}, flags, area);
    box->LayoutMark = Pick(0, 9000);
    seen_.insert(box);
    return box;
  }

  // A text box with lines, or a table of cells with text boxes; a settled table names some of
  // its cells open, or one it is laying out.
  void AddContent(TBox& parent) {
    if (Pick(0, 2) == 0) {
      const bool settled = Pick(0, 1);
      auto* table = static_cast<TTableBox*>(Add(parent, bkTable, bfTable | (settled ? uint32_t{bfSettled} : 0u)));
      std::vector<TCellBox*> cells;
      for (int c = Pick(1, 3); c > 0; --c) {
        cells.push_back(static_cast<TCellBox*>(Add(*table, bkCell, bfCell | bfFlow)));
        Fill(*Add(*cells.back(), bkBox, bfText));
      }
      if (settled) {
        auto& open = *openCells_.emplace_back(std::make_unique<std::vector<TCellBox*>>());
        for (TCellBox* cell : cells)
          if (Pick(0, 1)) open.push_back(cell);
        table->OpenCells = &open;
        if (Pick(0, 2) == 0) table->LayingOut = cells[static_cast<size_t>(Pick(0, static_cast<int>(cells.size()) - 1))];
      }
    } else {
      Fill(*Add(parent, bkBox, bfText));
    }
  }

  void Fill(TBox& text) {
    for (int n = Pick(0, 3); n > 0; --n) {
      std::vector<TLine*> free;
      for (TLine* line : lines_)
        if (!line->Box) free.push_back(line);
      if (free.empty()) return;
      PlaceLine(text, *free[Pick(0, static_cast<int>(free.size()) - 1)]);
    }
  }

  void ChangePage(TPage& page) {
    page.FootnoteNumber = Pick(0, 50);
    page.EndnoteNumber = Pick(0, 50);
    for (TCompoundFragment** notes : {&page.PendingNotes1, &page.PendingNotes2}) {
      if (*notes && Pick(0, 1)) {
        ReleaseFragment(*notes);
        *notes = nullptr;
      } else {
        EnsureFragment(*notes);
        const int32_t par = Pick(0, 9);
        (*notes)->AddRangeRec(TextRange(par, 0, par, 1));
      }
    }
    page.Shapes->Clear();
    for (auto& shape : shapes_)
      if (Pick(0, 1)) page.Shapes->Add(shape.get());
  }

  std::mt19937 rng_;
  std::unique_ptr<TDoc> doc_;
  std::vector<TLine*> lines_;
  std::unique_ptr<TShape> shapes_[3];
  std::set<TBox*> seen_;
  std::vector<std::unique_ptr<std::vector<TCellBox*>>> openCells_;
};

std::set<TBox*> TreeBoxes(TPage& page) {
  std::vector<TBox*> tree;
  CollectTree(page, tree);
  return std::set<TBox*>(tree.begin(), tree.end());
}

std::set<TBox*> Added(const std::set<TBox*>& before, const std::set<TBox*>& after) {
  std::set<TBox*> out;
  for (TBox* box : after)
    if (!before.count(box)) out.insert(box);
  return out;
}

}  // namespace

TEST(LayoutSnapshots, RestoreBringsBackTheSavedTree) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TRandomTrees t(seed);
    TPage& page = *t.NewPage();
    t.ExpectEachBoxInOnePlace();
    const TTreeState saved = Capture(page);
    const std::set<TBox*> savedBoxes = TreeBoxes(page);
    int32_t frozen = 0;
    for (TBox* box : savedBoxes) frozen += TRandomTrees::Frozen(*box);
    const uint64_t work = WorkDone(TWork::SnapshotRecords);
    page.SaveLayoutState();
    EXPECT_EQ(WorkDone(TWork::SnapshotRecords) - work, savedBoxes.size() - static_cast<size_t>(frozen))
        << "a snapshot records every box but the frozen ones";
    t.Change(page);
    t.ExpectEachBoxInOnePlace();

    if (t.Pick(0, 1)) {
      // A nested snapshot restores to its own state, twice, and dropping it leaves that state.
      const TTreeState inner = Capture(page);
      const std::set<TBox*> innerBoxes = TreeBoxes(page);
      page.SaveLayoutState();
      for (int round = 0; round < 2; ++round) {
        t.Change(page);
        const std::set<TBox*> added = Added(innerBoxes, TreeBoxes(page));
        page.RestoreLayoutState();
        EXPECT_EQ(Capture(page), inner);
        t.ExpectInPool(added);
        t.ExpectEachBoxInOnePlace();
      }
      page.DropLastLayoutState();
      EXPECT_EQ(Capture(page), inner);
      EXPECT_EQ(page.Snapshots->Count, 1);
    }

    const std::set<TBox*> added = Added(savedBoxes, TreeBoxes(page));
    page.RestoreLayoutState();
    EXPECT_EQ(Capture(page), saved);
    t.ExpectInPool(added);
    t.ExpectEachBoxInOnePlace();
    // Lines beyond the saved counts were cut off and name no box.
    for (TLine* line : t.Lines())
      if (!saved.Placed.count(line)) {
        EXPECT_EQ(line->Box, nullptr);
      }

    // Dropping the snapshot changes nothing in the tree.
    t.Change(page);
    const TTreeState changed = Capture(page);
    page.DropLastLayoutState();
    EXPECT_EQ(Capture(page), changed);
    EXPECT_EQ(page.Snapshots->Count, 0);

    t.Doc().FreePages();
    t.ExpectEachBoxInOnePlace();
    for (TLine* line : t.Lines()) EXPECT_EQ(line->Box, nullptr);
  }
}

TEST(LayoutSnapshots, KeepShapesLeavesThePagesShapes) {
  TRandomTrees t(7);
  TPage& page = *t.NewPage();
  TShape shape(&t.Doc());
  page.SaveLayoutState();
  page.Shapes->Add(&shape);
  page.Flags |= bfKeepShapes;
  page.RestoreLayoutState();
  EXPECT_EQ(page.Shapes->Count, 1);
  page.Flags &= ~bfKeepShapes;
  page.RestoreLayoutState();
  EXPECT_EQ(page.Shapes->Count, 0);
  page.DropLastLayoutState();
}
