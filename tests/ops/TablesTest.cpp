// Table queries: cells, rows and tables of paragraphs, the caches behind them, column edges,
// selection kinds, merged cells, border groups and the row records that travel with the text.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/Tables.h"
#include "tests/ops/FormatTestSupport.h"

namespace {

// "before", a row of one cell, a row whose first cell has three paragraphs and a second cell,
// "after".
std::unique_ptr<TDoc> MixedTable() {
  // Paragraphs 3 and 4 end in an ordinary break, so the InTable=1 flag is what ties them to the
  // cell that paragraph 5 closes. The tests that use this table name its paragraphs by number, so
  // a paragraph added here shifts their expected ranges.
  return BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 \"a\"{cell}\n"
      "par 2 {row}\n"
      "par 3 format{InTable=1} \"x1\"{containerbreak}\n"
      "par 4 format{InTable=1} \"x2\"{containerbreak}\n"
      "par 5 \"x3\"{cell}\n"
      "par 6 \"y\"{cell}\n"
      "par 7 {row}\n"
      "par 8 \"after\"{containerbreak}\n",
      true);
}

// Gives paragraph numbers without offsets, so a test that cares where in a paragraph a range ends
// has to check the offset itself.
std::string Pars(const TTextRange& r) { return std::to_string(r.Start.Pos.Par) + ".." + std::to_string(r.End.Pos.Par); }

}  // namespace

// A row-end paragraph counts as a cell of its own, with an index equal to the number of real
// cells: paragraph 7 has index 2 after cells 0 and 1. It has no column edges, hence kNoCellBound
// on both sides.
TEST(Tables, CellsRowsAndTablesOfParagraphs) {
  auto doc = MixedTable();
  struct Case {
    int32_t par;
    int32_t index;
    const char* cell;
    const char* row;
    int32_t left, right;
  } cases[] = {
      {1, 0, "1..1", "1..2", 0, 1440},                      // the only cell of a one-cell row
      {2, 1, "2..2", "1..2", kNoCellBound, kNoCellBound},  // its row end
      {3, 0, "3..5", "3..7", 0, 1440},                      // three paragraphs, one cell
      {4, 0, "3..5", "3..7", 0, 1440},
      {5, 0, "3..5", "3..7", 0, 1440},
      {6, 1, "6..6", "3..7", 1440, 2880},
      {7, 2, "7..7", "3..7", kNoCellBound, kNoCellBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.par);
    EXPECT_EQ(doc->GetCellIndex(c.par), c.index);
    TTextRange r;
    doc->GetCellRange(c.par, r);
    EXPECT_EQ(Pars(r), c.cell);
    // The paragraph length counts the closing mark, so a cell's range takes in its cell mark.
    EXPECT_EQ(r.End.Pos.Offset, doc->ParLength(r.End.Pos.Par));
    doc->GetRowRange(c.par, r);
    EXPECT_EQ(Pars(r), c.row);
    // A row-end paragraph holds nothing but its mark, so a row's range ends at offset 1 whichever
    // paragraph was asked.
    EXPECT_EQ(r.End.Pos.Offset, 1);
    int32_t left, right;
    doc->GetCellBounds(c.par, left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    doc->GetTableRange(c.par, r);
    EXPECT_EQ(Pars(r), "1..7");
    EXPECT_TRUE(doc->InSameTable(c.par, 1));
  }
  EXPECT_TRUE(doc->IsRowEndPar(2));
  EXPECT_FALSE(doc->IsRowEndPar(5));
  // Being in a cell and ending it are different things: paragraph 3 belongs to the cell 3..5, but
  // only paragraph 5 carries the mark.
  EXPECT_FALSE(doc->EndsCell(3));
  EXPECT_TRUE(doc->EndsCell(5));
  EXPECT_FALSE(doc->InSameTable(0, 1));
  EXPECT_FALSE(doc->IsTablePar(8));
  EXPECT_TRUE(doc->InSameCell(3, 5));
  EXPECT_FALSE(doc->InSameCell(5, 6));
  TTextRange r;
  doc->GetCellRangeByIndex(3, 1, r);
  EXPECT_EQ(Pars(r), "6..6");
  doc->GetCellRangeByIndex(3, 2, r);
  EXPECT_EQ(Pars(r), "7..7");  // the row end is the cell after the last
  // The paragraphs of a row share one record, compared here by address. Paragraphs outside a table
  // have none and give null.
  EXPECT_EQ(doc->GetTableRow(4), doc->GetTableRow(7));
  EXPECT_NE(doc->GetTableRow(1), doc->GetTableRow(3));
  EXPECT_EQ(doc->GetTableRow(0), nullptr);
}

TEST(Tables, LongCellsAnswerFromTheCacheUntilTheNextEdit) {
  // A cell of 70 paragraphs and a second cell.
  std::string dump = "par 0 \"before\"{containerbreak}\n";
  int par = 1;
  for (; par < 70; ++par) dump += "par " + std::to_string(par) + " format{InTable=1} \"p\"{containerbreak}\n";
  dump += "par 70 \"last\"{cell}\npar 71 \"z\"{cell}\npar 72 {row}\npar 73 \"after\"{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  TTextRange r;
  // This query has to come before the direct format change below, since it fills the cache. Later
  // queries ask about paragraph 60 instead of 35, so the cached range must answer for other
  // paragraphs of the cell too.
  doc->GetCellRange(35, r);
  EXPECT_EQ(Pars(r), "1..70");
  doc->GetRowRange(35, r);
  EXPECT_EQ(Pars(r), "1..72");
  // Changed behind the queries' back: the cached cell still answers.
  doc->Par(40)->Format.Set(TParFormat::InTable, 0);
  doc->GetCellRange(60, r);
  EXPECT_EQ(Pars(r), "1..70");
  EXPECT_EQ(doc->GetCellIndex(60), 0);
  doc->GetRowRange(60, r);
  EXPECT_EQ(Pars(r), "1..72");
  doc->ClearTableCaches();
  doc->GetCellRange(60, r);
  // Without its flag, paragraph 40 ends in a plain break and falls outside the table. A fresh
  // search back from paragraph 60 therefore stops at 41.
  EXPECT_EQ(Pars(r), "41..70");
  doc->Par(40)->Format.Set(TParFormat::InTable, 1);
  doc->ClearTableCaches();
  // Besides checking the restored cell, this fills the cache with 1..70 again, the outdated answer
  // that the edit below has to get rid of.
  doc->GetCellRange(10, r);
  EXPECT_EQ(Pars(r), "1..70");
  // An edit inside the table clears the caches.
  doc->Par(50)->Format.Set(TParFormat::InTable, 0);
  PlaceCaret(*doc, 10, 0);
  TypeString(*doc, u"q");
  // A cache that survived the typing would still say 1..70. The typed character is in paragraph
  // 10, on the far side of the new gap at 50, so clearing just the cells near the edit would not
  // be enough.
  doc->GetCellRange(60, r);
  EXPECT_EQ(Pars(r), "51..70");
  EXPECT_EQ(doc->GetCellIndex(71), 1);
}

TEST(Tables, TwoTablesGiveTwoRangesAndRowLists) {
  auto doc = BuildDoc(
      "par 0 \"a\"{cell}\n"
      "par 1 {row}\n"
      "par 2 \"b\"{cell}\n"
      "par 3 {row}\n"
      "par 4 \"between\"{containerbreak}\n"
      "par 5 \"c\"{cell}\n"
      "par 6 \"d\"{cell}\n"
      "par 7 {row header}\n"
      "par 8 \"end\"{containerbreak}\n");
  std::vector<TTableRow*> first, second;
  TTextRange r1, r2;
  // One query starts at a row end and the other at a cell, and both find the whole table. The
  // paragraph between the tables keeps their row lists apart.
  doc->GetTableRows(3, r1, &first);
  doc->GetTableRows(6, r2, &second);
  EXPECT_EQ(Pars(r1), "0..3");
  EXPECT_EQ(Pars(r2), "5..7");
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[1]->RowIndex, 1);
  EXPECT_EQ(second[0]->Format.CellCount, 2);
  EXPECT_TRUE(second[0]->Format.HeaderRow);
  EXPECT_FALSE(doc->InSameTable(2, 5));
  EXPECT_EQ(doc->GetTableFirstPar(7), 5);
  EXPECT_EQ(doc->GetTableLastPar(0), 3);
  // The caret's table without its header rows.
  PlaceCaret(*doc, 5, 0);
  // The second table's one row is a header, so no rows are left to sort and the list is empty.
  EXPECT_TRUE(doc->GetRowsToSort().empty());
  PlaceCaret(*doc, 0, 0);
  EXPECT_EQ(doc->GetRowsToSort().size(), 2u);
}

TEST(Tables, SnappedColumnEdges) {
  auto doc = BuildPars({R"("x")"});
  // Rows of one cell from 0 to the given right edge, each edge the given number of times.
  auto rowsWith = [](std::vector<std::pair<int32_t, int>> edges) {
    // The document has no table, so the rows are made by hand. The caller must keep this vector
    // alive while it passes the raw pointers on.
    std::vector<std::unique_ptr<TTableRow>> rows;
    for (auto [edge, times] : edges)
      for (int i = 0; i < times; ++i) {
        auto row = std::make_unique<TTableRow>();
        TTableCell cell;
        cell.RightEdge = edge;
        EXPECT_TRUE(row->Format.AddCell(cell));
        rows.push_back(std::move(row));
      }
    return rows;
  };
  // Close edges snap to the one more rows use: 1440 once against 1442 three times leaves 1442. In
  // the fourth case 1441 goes, yet 1440 and 1442 both stay, although edges that far apart do merge
  // in the first. The leading 0 is the left edge of the rows, and the result is ascending even
  // when the wider row comes first.
  struct Case {
    std::vector<std::pair<int32_t, int>> edges;
    bool snap;
    std::vector<int32_t> want;
  } cases[] = {
      {{{1440, 1}, {1442, 3}}, true, {0, 1442}},
      {{{1440, 3}, {1442, 1}}, true, {0, 1440}},
      {{{1440, 2}, {1442, 2}}, true, {0, 1440}},               // a tie keeps the left one
      {{{1440, 3}, {1441, 1}, {1442, 3}}, true, {0, 1440, 1442}},  // one pass
      {{{1440, 1}, {1442, 3}}, false, {0, 1440, 1442}},
      {{{2880, 1}, {1440, 1}}, true, {0, 1440, 2880}},
  };
  for (const Case& c : cases) {
    auto owned = rowsWith(c.edges);
    std::vector<TTableRow*> rows;
    for (auto& r : owned) rows.push_back(r.get());
    EXPECT_EQ(doc->GetTableColumnEdges(0, &rows, c.snap), c.want);
  }
}

// In these cases kind 3 is a whole table, 2 whole rows, 1 whole columns and 0 none of them. A
// caret counts as selecting its cell when that cell is a full row or the full table, so it gives 2
// or 3 in the one-column tables and 0 in the 3 x 3 one.
TEST(Tables, SelectionKinds) {
  // A one-cell one-row table, a one-cell table of two rows, a 3 x 3 table.
  std::string dump =
      "par 0 \"t1\"{cell}\npar 1 {row}\npar 2 \"-\"{containerbreak}\n"
      "par 3 \"t2\"{cell}\npar 4 {row}\npar 5 \"u2\"{cell}\npar 6 {row}\npar 7 \"-\"{containerbreak}\n";
  int par = 8;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col)
      dump += "par " + std::to_string(par++) + " \"c" + std::to_string(row) + std::to_string(col) + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row}\n";
  }
  dump += "par " + std::to_string(par) + " \"end\"{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  // The 3 x 3 table starts at paragraph 8 and each row takes four paragraphs, three cells and a
  // row end. So cell(1, 2) is 8 + 4 + 2 = 14 and rowEnd(1) is 15.
  auto cell = [](int row, int col) { return 8 + row * 4 + col; };
  auto rowEnd = [&](int row) { return cell(row, 3); };
  auto whole = [&](int p) { return TextRange(p, 0, p, doc->ParLength(p)); };
  PlaceCaret(*doc, 0, 1);
  EXPECT_EQ(doc->GetTableSelectionKind(), 3);
  PlaceCaret(*doc, 5, 0);
  EXPECT_EQ(doc->GetTableSelectionKind(), 2);
  PlaceCaret(*doc, cell(1, 1), 0);
  EXPECT_EQ(doc->GetTableSelectionKind(), 0);
  PlaceCaret(*doc, 2, 0);
  EXPECT_EQ(doc->GetTableSelectionKind(), 0);  // outside the tables

  // Row marks alone stand for their rows: three marks make the table, two make rows. A column must
  // be covered in all three rows, so two of its cells give 0. Offset 4 is the end of a cell such
  // as c02, three characters and the mark.
  struct Case {
    std::vector<TTextRange> ranges;
    uint8_t kind;
    bool onlyRowMarks;
  } cases[] = {
      {{whole(rowEnd(0)), whole(rowEnd(1)), whole(rowEnd(2))}, 3, true},
      {{whole(rowEnd(0)), whole(rowEnd(2))}, 2, true},
      {{TextRange(cell(1, 0), 0, rowEnd(1), 1)}, 2, false},
      {{TextRange(cell(0, 0), 0, rowEnd(2), 1)}, 3, false},
      {{whole(cell(0, 1)), whole(cell(1, 1)), whole(cell(2, 1))}, 1, false},
      {{TextRange(cell(0, 1), 0, cell(0, 2), 4), TextRange(cell(1, 1), 0, cell(1, 2), 4),
        TextRange(cell(2, 1), 0, cell(2, 2), 4)},
       1, false},
      {{whole(cell(0, 1)), whole(cell(1, 1))}, 0, false},
      {{TextRange(cell(1, 1), 0, cell(1, 1), 1)}, 0, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Emptying the selection first keeps the ranges of one case out of the next. The ranges are
    // then put in as they stand, without SelectRange, which may reshape them.
    doc->Selection->SetCount(0);
    for (const TTextRange& r : cases[i].ranges) doc->Selection->InsertRange(doc->Selection->Count(), r);
    EXPECT_EQ(doc->GetTableSelectionKind(), cases[i].kind);
    EXPECT_EQ(doc->SelectionIsOnlyRowMarks(), cases[i].onlyRowMarks);
  }
  // The rectangular block a selection from one cell to another makes.
  doc->SelectRange(cell(0, 1), 1, cell(2, 2), 1, 0);
  // The selection becomes one range a row over columns 1 and 2. It reaches every row, which makes
  // it a column selection.
  EXPECT_EQ(doc->Selection->Count(), 3);
  EXPECT_EQ(doc->GetTableSelectionKind(), 1);
  TTextRange table;
  doc->GetTableRange(cell(0, 0), table);
  TPooledFragment block(doc->GetSelectedCellBlock(table));
  ASSERT_EQ(block->Count(), 3);
  EXPECT_EQ(Pars(*block->Ranges(2)), std::to_string(cell(2, 1)) + ".." + std::to_string(cell(2, 2)));
  std::vector<int32_t> starts = doc->GetSelectedCellStarts();
  // Three rows of two selected cells give six starts, while the same selection touches three rows.
  EXPECT_EQ(starts.size(), 6u);
  EXPECT_EQ(doc->GetSelectedRows().size(), 3u);
  // One cell is no block.
  doc->SelectRange(cell(1, 1), 0, cell(1, 1), 3, 0);
  TPooledFragment one(doc->GetSelectedCellBlock(table));
  EXPECT_TRUE(IsFragmentEmpty(one.Get()));
}

TEST(Tables, SplittingRangesByRowsAndCells) {
  auto doc = MixedTable();
  TPooledFragment f(AcquireFragmentWithRange(TextRange(0, 2, 8, 3)));
  TPooledFragment rows(doc->SplitRangesByRows(*f));
  std::string got;
  for (int32_t i = 0; i < rows->Count(); ++i) got += Pars(*rows->Ranges(i)) + " ";
  EXPECT_EQ(got, "0..0 1..1 3..6 8..8 ");  // one range a row, the row ends left out
  // Unlike SplitRangesByRows, which returns a new fragment, this changes the fragment it is given.
  // The range 3..6 becomes 3..5 and 6..6, and the ranges outside the table stay as they were.
  doc->SplitRangesByCells(*rows);
  got.clear();
  for (int32_t i = 0; i < rows->Count(); ++i) got += Pars(*rows->Ranges(i)) + " ";
  EXPECT_EQ(got, "0..0 1..1 3..5 6..6 8..8 ");
  // A later range starting in the cell of the one before joins it.
  TPooledFragment two(AcquireFragmentWithRange(TextRange(3, 0, 3, 1)));
  // Paragraphs 3 and 4 are both in the cell 3..5, so the two ranges become one that ends where the
  // second did.
  two->InsertRange(1, TextRange(4, 0, 4, 1));
  doc->SplitRangesByCells(*two);
  ASSERT_EQ(two->Count(), 1);
  EXPECT_EQ(two->Ranges(0)->End.Pos, TextPos(4, 1));
}

TEST(Tables, VerticallyMergedCells) {
  // The merge list in a row mark has one number a cell: 1 starts a merged cell, 2 continues the
  // one above and 0 is unmerged. Column 0 is merged over the first three rows.
  auto doc = BuildDoc(
      "par 0 \"top\"{cell}\npar 1 \"b\"{cell}\npar 2 {row merge=1,0}\n"
      "par 3 {cell}\npar 4 \"c\"{cell}\npar 5 {row merge=2,0}\n"
      "par 6 {cell}\npar 7 \"d\"{cell}\npar 8 {row merge=2,0}\n"
      "par 9 \"free\"{cell}\npar 10 \"e\"{cell}\npar 11 {row}\n"
      "par 12 \"after\"{containerbreak}\n");
  EXPECT_FALSE(doc->IsMergedCellContinuation(0));
  EXPECT_TRUE(doc->IsMergedCellContinuation(3));
  EXPECT_TRUE(doc->IsMergedCellContinuation(6));
  EXPECT_FALSE(doc->IsMergedCellContinuation(9));
  EXPECT_FALSE(doc->IsMergedCellContinuation(12));
  // The search climbs past the continuation in paragraph 3 to the cell that starts the merge. An
  // unmerged cell is its own start.
  EXPECT_EQ(doc->GetMergedCellStartPar(6), 0);
  EXPECT_EQ(doc->GetMergedCellStartPar(4), 4);
  // One entry for each of the two rows that continue the cell. The fourth row is unmerged and adds
  // none.
  EXPECT_EQ(doc->GetMergedCellsBelow(0), (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(doc->GetMergedCellsBelow(1).empty());
}

TEST(Tables, BorderAndShadingGroups) {
  auto doc = BuildDoc(
      "par 0 \"plain\"{containerbreak}\n"
      "par 1 format{Borders=1 FirstIndent=0} \"a\"{containerbreak}\n"
      "par 2 format{Borders=1 FirstIndent=360} \"b\"{containerbreak}\n"
      "par 3 format{Borders=1 FirstIndent=-360} \"c\"{containerbreak}\n"
      "par 4 format{Borders=1 FirstIndent=0 Shading=255} \"d\"{containerbreak}\n"
      "par 5 format{Borders=1 FirstIndent=0 Shading=255} \"e\"{containerbreak}\n"
      "par 6 format{Borders=1 FirstIndent=0 LeftIndent=720} \"f\"{containerbreak}\n");
  struct Case {
    int32_t par;
    bool shading;
    int32_t first, last;
  } cases[] = {
      {1, false, 1, 2},  // first-line indents 0 and 360 join
      {3, false, 3, 3},  // -360 and 0 do not
      {4, false, 4, 5},
      {4, true, 4, 5},
      {2, true, 2, 2},  // automatic shading never joins
      {6, false, 6, 6},
      {0, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both ends are inclusive, so a paragraph that joins no neighbour gets its own number twice,
    // as paragraph 6 does because of its left indent.
    int32_t first, last;
    if (c.shading)
      doc->GetShadingGroupRange(c.par, first, last);
    else
      doc->GetBorderGroupRange(c.par, first, last);
    EXPECT_EQ(first, c.first) << c.par;
    EXPECT_EQ(last, c.last) << c.par;
  }
}

TEST(Tables, RowsHoldAtMost63Cells) {
  TRowFormat f;
  for (int i = 0; i < kMaxRowCells; ++i) ASSERT_TRUE(f.AddCell());
  // The copy shows that a refused AddCell leaves a full row unchanged, besides returning false.
  TRowFormat before = f;
  EXPECT_FALSE(f.AddCell());
  EXPECT_EQ(f, before);
  auto row = [](int cells) {
    std::string text = "par 0 \"x\"{containerbreak}\n";
    for (int i = 0; i < cells; ++i) text += "par " + std::to_string(i + 1) + " \"c\"{cell}\n";
    text += "par " + std::to_string(cells + 1) + " {row}\npar " + std::to_string(cells + 2) + " \"y\"{containerbreak}\n";
    return text;
  };
  auto doc = BuildDoc(row(63));
  EXPECT_EQ(doc->GetTableRow(1)->Format.CellCount, 63);
  // One cell too many makes the build throw; the extra cell is not quietly dropped.
  EXPECT_THROW(BuildDoc(row(64)), std::invalid_argument);
  // A new cell's record.
  TTableCell cell;
  EXPECT_EQ(cell.RightEdge, kNotPlaced);
  EXPECT_EQ(cell.Borders[2].Width, 10);
  EXPECT_EQ(cell.Borders[2].Style, 1);
  cell.Borders[0].Width = 30;
  cell.SetCellBordersLikeFirst();
  EXPECT_EQ(cell.Borders[3].Width, 30);
  TTableCell other;
  // Border 1 was never set directly: its width of 30 went from border 0 to the other sides of the
  // first cell, and from there into this one.
  other.CopyCellBorders(cell);
  EXPECT_EQ(other.Borders[1].Width, 30);
}

TEST(Tables, RemovedRowsTravelWithTheTextAndComeBackOnUndo) {
  // The second row gets an edge of its own, so that the dump shows whether its record came back
  // intact.
  auto doc = BuildDoc(
      "par 0 \"before\"{containerbreak}\n"
      "par 1 \"a\"{cell}\npar 2 {row}\n"
      "par 3 \"b\"{cell}\npar 4 {row edges=2000}\n"
      "par 5 \"after\"{containerbreak}\n",
      true);
  EXPECT_TRUE(doc->HasTables());
  EXPECT_EQ(doc->TableRowList->Count, 2);
  // Kept to compare addresses: undo must bring back this very record, not an equal copy.
  TTableRow* second = doc->GetTableRow(4);
  std::string before = DumpDocument(*doc);
  EXPECT_NE(before.find("{row edges=2000}"), std::string::npos);
  // From the start of paragraph 3 to the start of 5, so the cell and its row mark both go, and the
  // row record with them.
  TTextPos s{3, 0}, e{5, 0};
  doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
  EXPECT_EQ(doc->TableRowList->Count, 1);
  EXPECT_EQ(doc->TableRowList->IndexOf(second), -1);
  std::vector<TTableRow*> rows;
  TTextRange table;
  doc->GetTableRows(1, table, &rows);
  EXPECT_EQ(rows.size(), 1u);
  doc->Undo(true);
  EXPECT_EQ(doc->TableRowList->Count, 2);
  EXPECT_EQ(doc->GetTableRow(4), second);
  EXPECT_EQ(DumpDocument(*doc), before);
  doc->Redo();
  EXPECT_EQ(doc->TableRowList->Count, 1);
  // Clearing the history frees the removed row with the text that holds it (the leak check).
  doc->ClearUndoHistory();
}
