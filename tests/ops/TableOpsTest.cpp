// Table operations: inserting tables, rows, columns and cells, deleting, merging and splitting,
// Tab between cells, row formats, sizing, conversion, the repair pass, and the table parts of
// deleting, section formatting and the format brush.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/FormatBrush.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "tests/ops/TableOpsSupport.h"
#include "tests/support/FixedLayout.h"

namespace {

// "before", a table of the rows given, "after".
std::unique_ptr<TDoc> TableDoc(const std::vector<std::vector<std::string>>& rows,
                               const std::vector<std::string>& settings = {}) {
  // The line helpers number the paragraphs and advance this counter. "before" is paragraph 0, so
  // two rows of two cells take 1 to 6, each row's end having a paragraph of its own, and "after"
  // is 7. The tests' paragraph numbers rest on this count.
  int32_t par = 0;
  std::string dump = TextLine(par, "before");
  // Rows beyond the end of settings are built without any.
  for (size_t i = 0; i < rows.size(); ++i) dump += RowLines(par, rows[i], i < settings.size() ? settings[i] : "");
  dump += TextLine(par, "after");
  return BuildDoc(dump, true);
}

// Undo gives the state before, redo the state after.
void ExpectUndoRedo(TDoc& doc, const std::string& before) {
  // Call this right after the operation, with the state taken before it. The document is left
  // redone, so a test that wants the old table back must undo once more.
  std::string after = TableState(doc);
  doc.Undo(false);
  EXPECT_EQ(TableState(doc), before);
  doc.Redo();
  EXPECT_EQ(TableState(doc), after);
}

// A refused change: nothing changed, and the one message said why.
void ExpectColumnLimitRefusal(TDoc& doc, const std::string& before, const TMessageCapture& messages) {
  EXPECT_EQ(TableState(doc), before);
  // ASSERT leaves only this helper, not the calling test; it keeps the next line from reading an
  // empty list.
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], kColumnLimitText);
}

// Takes paragraph numbers, not cell numbers. The two run in step only within the first row of a
// TableDoc whose cells have one paragraph each.
void SelectCells(TDoc& doc, int32_t firstPar, int32_t lastPar) {
  Select(doc, firstPar, 0, lastPar, doc.ParLength(lastPar));
}

}  // namespace

TEST(TableOps, InsertTableSplitsTheParagraphAndKeepsTablesApart) {
  auto doc = BuildPars({R"("abcd")"}, true);
  std::string before = TableState(*doc);
  PlaceCaret(*doc, 0, 2);
  doc->DoOperation4(okInsertTable, 2, 3, 0, 0);
  // "ab", two rows of three cells and a row end each, and "cd": 1 + 2 * 4 + 1 = 10.
  ASSERT_EQ(doc->ParCount(), 10);
  EXPECT_EQ(ParPlain(*doc, 0), "ab");
  EXPECT_EQ(ParPlain(*doc, 9), "cd");
  EXPECT_FALSE(doc->IsTablePar(0));
  EXPECT_FALSE(doc->IsTablePar(9));
  EXPECT_EQ(Grid(*doc, 1), "||/||");
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));
  EXPECT_EQ(CheckTables(*doc), "");
  ExpectUndoRedo(*doc, before);

  // Right after a table: an empty paragraph keeps the tables apart.
  int32_t before2 = doc->ParCount();
  // The start of "cd", directly behind the row end in paragraph 8.
  PlaceCaret(*doc, 9, 0);
  doc->DoOperation4(okInsertTable, 1, 1, 0, 0);
  // Three more paragraphs: the empty separator at 9, the single cell at 10 and its row end at 11,
  // which moves "cd" to 12.
  ASSERT_EQ(doc->ParCount(), before2 + 3);
  EXPECT_FALSE(doc->IsTablePar(9));
  EXPECT_EQ(ParPlain(*doc, 9), "");
  // One empty cell prints as an empty string, while a paragraph outside a table would give "(no
  // table)".
  EXPECT_EQ(Grid(*doc, 10), "");
  EXPECT_FALSE(doc->InSameTable(8, 10));
  EXPECT_EQ(ParPlain(*doc, 12), "cd");
  EXPECT_EQ(CheckTables(*doc), "");
}

// The first new row copies the first template row, the last new row the last one, and those
// between repeat the middle one. With two template rows all but the last new row copy the first.
TEST(TableOps, NewRowsTakeTheirTemplateRows) {
  struct Case {
    int32_t templateRows;
    std::vector<int32_t> chosen;  // the template row each of five new rows takes
  } cases[] = {{3, {0, 1, 1, 1, 2}}, {2, {0, 0, 0, 0, 1}}, {1, {0, 0, 0, 0, 0}}, {0, {-1, -1, -1, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateRows);
    // The table-formats document, open under its path: its rows are the template.
    int32_t par = 0;
    std::string dump = TextLine(par, "formats");
    for (int32_t i = 0; i < c.templateRows; ++i) dump += RowLines(par, {"t"});
    dump += TextLine(par, "end");
    auto formats = BuildDoc(dump, true);
    TTextRange range;
    std::vector<TTableRow*> templateRows;
    // Without template rows paragraph 1 is the "end" line, so there is no table to ask for.
    if (c.templateRows > 0) formats->GetTableRows(1, range, &templateRows);
    // Heights of 100, 200 and 300 make each template row recognisable in the new table.
    for (size_t i = 0; i < templateRows.size(); ++i) templateRows[i]->Format.Height = 100 * static_cast<int32_t>(i + 1);
    formats->FileName = GetDefaultTablePath();
    RegisterOpenDoc(formats.get());
    auto doc = BuildPars({R"("x")"}, true);
    PlaceCaret(*doc, 0, 0);
    doc->DoOperation4(okInsertTable, 5, 2, 0, 0);
    // Done before the ASSERT below, which could otherwise end the test while the list of open
    // documents still names this one after its destruction.
    UnregisterOpenDoc(formats.get());
    TTextRange t;
    std::vector<TTableRow*> rows;
    doc->GetTableRows(0, t, &rows);
    ASSERT_EQ(rows.size(), 5u);
    // A chosen row of 2 means height 300, and -1 means 0, the height of a row made without a
    // template.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rows[i]->Format.Height, 100 * (c.chosen[i] + 1)) << i;
    // The template rows have one cell; the number of cells comes from the call.
    EXPECT_EQ(rows[0]->Format.CellCount, 2);
    EXPECT_EQ(rows[0]->Format.Cells[1].RightEdge, kNotPlaced);  // spread by layout
  }
}

TEST(TableOps, TabMovesToTheNextCellAndAddsARowAtTheEnd) {
  // In the merge lists 1 marks the first cell of a vertical merge and 2 a continuation. The second
  // row ends at 3000 instead of 2880 so that the row added later shows which row it was copied
  // from.
  auto doc = TableDoc({{"a", "b"}, {"", "d"}}, {"merge=1,0", "merge=2,0 edges=1440,3000"});
  // Pars: 0 before, 1 a, 2 b, 3 row, 4 c, 5 d, 6 row, 7 after.
  EXPECT_EQ(Grid(*doc, 1), "^a|b/v|d");
  PlaceCaret(*doc, 2, 0);
  doc->DoOperation0(okGoToNextCell);  // skips the continuation cell below "a"
  EXPECT_TRUE(doc->HasSelection());
  EXPECT_EQ(doc->Selection->Active()->Start.Pos, (TTextPos{5, 0}));
  std::string before = TableState(*doc);
  // The caret is now in the last cell, where there is no next cell to go to.
  PlaceCaret(*doc, 5, 1);
  doc->DoOperation0(okGoToNextCell);
  EXPECT_EQ(Grid(*doc, 1), "^a|b/v|d/|");
  // The new row ends at 3000, so its edges come from the last row. The merge is not carried on:
  // its first cell is an ordinary one.
  EXPECT_EQ(Edges(*doc, 1), "0,1440,2880/0,1440,3000/0,1440,3000");
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{7, 0}));
  EXPECT_EQ(CheckTables(*doc), "");
  ExpectUndoRedo(*doc, before);
}

TEST(TableOps, InsertingColumnsStopsAtTheRowLimit) {
  std::vector<std::string> wide(61, "x"), narrow(3, "y");
  // Three selected columns would bring the first row to 61 + 3 = 64 cells, which is refused; two
  // bring it to 63, which is still accepted.
  for (int32_t count : {3, 2}) {
    SCOPED_TRACE(count);
    auto doc = TableDoc({wide, narrow});
    TMessageCapture messages;
    // Pars: 1..61 cells, 62 row, 63.. the second row.
    SelectCells(*doc, 1, count);
    std::string before = TableState(*doc);
    doc->DoOperation0(okInsertColumnsRight);
    if (count == 3) {
      ExpectColumnLimitRefusal(*doc, before, messages);
    } else {
      EXPECT_TRUE(messages.Texts.empty());
      EXPECT_EQ(doc->GetTableRow(1)->Format.CellCount, 63);
      // The paragraph before "after" is the last row end. The short row grows from 3 to 5 although
      // the selection lay in the first row alone.
      EXPECT_EQ(doc->GetTableRow(doc->ParCount() - 2)->Format.CellCount, 5);
      EXPECT_EQ(CheckTables(*doc), "");
      ExpectUndoRedo(*doc, before);
    }
  }
}

TEST(TableOps, InsertRowsAndColumnsBesideTheSelection) {
  auto doc = TableDoc({{"a", "b"}, {"c", "d"}});
  std::string before = TableState(*doc);
  // Paragraph 4 is "c", the first cell of the second row, so the new row goes between the two.
  PlaceCaret(*doc, 4, 0);
  doc->DoOperation0(okInsertRowsAbove);
  EXPECT_EQ(Grid(*doc, 1), "a|b/|/c|d");
  ExpectUndoRedo(*doc, before);
  // ExpectUndoRedo left the new row in place; the column check needs the original table.
  doc->Undo(false);
  PlaceCaret(*doc, 1, 0);
  doc->DoOperation0(okInsertColumnsLeft);
  // The column is added to both rows, though the caret stands in just one.
  EXPECT_EQ(Grid(*doc, 1), "|a|b/|c|d");
  EXPECT_EQ(Edges(*doc, 1), "0,1440,2880,4320/0,1440,2880,4320");
  EXPECT_EQ(CheckTables(*doc), "");
}

TEST(TableOps, MergeAndSplitCells) {
  // Merging a 2 x 2 block: one merge-first cell above, one continuation cell below.
  auto doc = TableDoc({{"a", "b", "e"}, {"c", "d", "f"}});
  std::string before = TableState(*doc);
  // Paragraph 6 is "d". In text order the selection also passes over "e", but the merge takes the
  // block of columns between the two ends, so "e" and "f" stay out.
  Select(*doc, 1, 0, 6, doc->ParLength(6));
  doc->DoOperation0(okMergeCells);
  // The four texts become paragraphs of the upper left cell, row by row, and the continuation cell
  // below is left empty.
  EXPECT_EQ(Grid(*doc, 1), "^a+b+c+d|e/v|f");
  EXPECT_EQ(Edges(*doc, 1), "0,2880,4320/0,2880,4320");
  EXPECT_EQ(CheckTables(*doc), "");
  ExpectUndoRedo(*doc, before);

  TSettingsScope settings;
  // The split reads its columns from TblData[1] and its rows from TblData[2]. These options are
  // global, so they are put back at the end.
  uint8_t saved[3] = {GeneralOptions.TblData[0], GeneralOptions.TblData[1], GeneralOptions.TblData[2]};
  // A cell merged over three rows split into three rows: three cells, no row added.
  auto merged = TableDoc({{"p", "x"}, {"", "y"}, {"", "z"}}, {"merge=1,0", "merge=2,0", "merge=2,0"});
  GeneralOptions.TblData[1] = 1;
  GeneralOptions.TblData[2] = 3;
  PlaceCaret(*merged, 1, 0);
  merged->DoOperation0(okSplitCells);
  // The merged cell already spans three rows, so splitting only dissolves the merge; the text
  // stays in the top cell.
  EXPECT_EQ(Grid(*merged, 1), "p|x/|y/|z");
  EXPECT_EQ(CheckTables(*merged), "");
  // An unmerged cell split into three rows: two rows added, the other cells continue.
  auto plain = TableDoc({{"p", "x"}});
  before = TableState(*plain);
  PlaceCaret(*plain, 1, 0);
  plain->DoOperation0(okSplitCells);
  // The cell that was not split is merged over the two added rows, so it still looks like one cell
  // beside the three.
  EXPECT_EQ(Grid(*plain, 1), "p|^x/|v/|v");
  EXPECT_EQ(CheckTables(*plain), "");
  // The chained distribution records nothing without layout: one step to undo.
  plain->Undo(false);
  EXPECT_EQ(TableState(*plain), before);
  for (int i = 0; i < 3; ++i) GeneralOptions.TblData[i] = saved[i];
}

TEST(TableOps, SplitCellsRespectsTheRowLimit) {
  TSettingsScope settings;
  uint8_t saved[3] = {GeneralOptions.TblData[0], GeneralOptions.TblData[1], GeneralOptions.TblData[2]};
  GeneralOptions.TblData[2] = 1;
  // One of 62 cells becomes three or two: 62 - 1 + 3 = 64 is refused, 62 - 1 + 2 = 63 is accepted.
  for (int32_t columns : {3, 2}) {
    SCOPED_TRACE(columns);
    std::vector<std::string> cells(62, "x");
    std::string edges;
    for (int i = 1; i <= 62; ++i) edges += (i > 1 ? "," : "") + std::to_string(300 * i);
    auto doc = TableDoc({cells}, {"edges=" + edges});
    TMessageCapture messages;
    GeneralOptions.TblData[1] = static_cast<uint8_t>(columns);
    PlaceCaret(*doc, 1, 0);
    std::string before = TableState(*doc);
    doc->DoOperation0(okSplitCells);
    if (columns == 3) {
      ExpectColumnLimitRefusal(*doc, before, messages);
    } else {
      EXPECT_EQ(doc->GetTableRow(1)->Format.CellCount, 63);
      // The split cell was 300 wide, so its halves end at 150 and 300 and the cells after it need
      // not move.
      EXPECT_EQ(doc->GetTableRow(1)->Format.Cells[0].RightEdge, 150);
      EXPECT_EQ(doc->GetTableRow(1)->Format.Cells[1].RightEdge, 300);
      EXPECT_EQ(CheckTables(*doc), "");
    }
  }
  for (int i = 0; i < 3; ++i) GeneralOptions.TblData[i] = saved[i];
}

TEST(TableOps, DeletingCellsRowsAndTables) {
  auto doc = TableDoc({{"a", "b", "c"}, {"d", "e", "f"}});
  std::string before = TableState(*doc);
  PlaceCaret(*doc, 2, 0);
  doc->DoOperation1(okDeleteCells, 1);  // shift left
  EXPECT_EQ(Grid(*doc, 1), "a|c/d|e|f");
  // "c" keeps its width of 1440 and moves into the gap, so this row ends at 2880 while the other
  // keeps its 4320.
  EXPECT_EQ(Edges(*doc, 1), "0,1440,2880/0,1440,2880,4320");
  EXPECT_EQ(CheckTables(*doc), "");
  ExpectUndoRedo(*doc, before);
  doc->Undo(false);

  PlaceCaret(*doc, 2, 0);
  doc->DoOperation1(okDeleteCells, 0);  // shift up
  // Only the column below the deleted cell moves: "e" goes up and leaves an empty cell, so both
  // rows still have three cells.
  EXPECT_EQ(Grid(*doc, 1), "a|e|c/d||f");
  ExpectUndoRedo(*doc, before);
  doc->Undo(false);

  Select(*doc, 1, 0, 3, 1);  // every cell of the first row
  doc->DoOperation1(okDeleteCells, 1);
  // With no cell left to shift, the row itself goes.
  EXPECT_EQ(Grid(*doc, 1), "d|e|f");
  doc->Undo(false);
  PlaceCaret(*doc, 6, 0);
  // Mode 2 deletes the whole row from a mere caret in it, and mode 3 below the whole table.
  doc->DoOperation1(okDeleteCells, 2);
  EXPECT_EQ(Grid(*doc, 1), "a|b|c");
  PlaceCaret(*doc, 1, 0);
  doc->DoOperation1(okDeleteCells, 3);
  EXPECT_FALSE(doc->HasTables());
  EXPECT_EQ(ParPlain(*doc, 1), "after");
  // Both deletions above are still in the history, so this must bring back the row as well as the
  // table.
  doc->UndoAll();
  EXPECT_EQ(TableState(*doc), before);
}

TEST(TableOps, TypingOverWholeCellsEmptiesThemCellByCell) {
  auto doc = TableDoc({{"ab", "cd"}, {"ef", "gh"}});
  std::string before = TableState(*doc);
  // Runs from "ab" to "gh" across the first row's end in paragraph 3. The row end survives, as
  // only the cells' texts are removed.
  Select(*doc, 1, 0, 5, doc->ParLength(5));
  doc->DoOperation4(okReplaceText, Arg(doc->Selection), 0, 0, 0);
  EXPECT_EQ(Grid(*doc, 1), "|/|");
  EXPECT_EQ(CheckTables(*doc), "");
  ExpectUndoRedo(*doc, before);
}

TEST(TableOps, DeletingIntoATableRepairsIt) {
  // Deleting the first row of a merged group with text in the continuation below.
  auto doc = TableDoc({{"a", "b"}, {"", "d"}, {"", "f"}}, {"merge=1,0", "merge=2,0", "merge=2,0"});
  Select(*doc, 0, 0, 3, 1);  // "before" and the first row
  doc->DoOperation4(okReplaceText, Arg(doc->Selection), 0, 0, 0);
  // The table now opens the document. The continuation cell that has lost its first cell becomes
  // the first cell of the group, and the one below goes on continuing it.
  EXPECT_EQ(Grid(*doc, 0), "^|d/v|f");
  EXPECT_EQ(CheckTables(*doc), "");
}

TEST(TableOps, DistributingRowsAndColumns) {
  auto doc = TableDoc({{"a"}, {"b"}, {"c"}}, {"", "", ""});
  TFixedLayout& layout = UseFixedLayout(*doc, 40, 40);
  TTextRange t;
  std::vector<TTableRow*> rows;
  doc->GetTableRows(1, t, &rows);
  // Written straight into the rows, outside the history, so it has to happen before the state is
  // taken for the undo check.
  rows[0]->Format.Height = -200;  // exact
  rows[1]->Format.Height = 0;     // automatic
  rows[2]->Format.Height = 250;
  int32_t heights[3] = {300, 500, 400};
  // Measured heights of 300, 500 and 400 average 400. The distribution goes by these, not by the
  // heights set above.
  for (int i = 0; i < 3; ++i) layout.RowMeasures.push_back({rows[static_cast<size_t>(i)], TRowMeasure{heights[i], 200, 1}});
  std::string before = TableState(*doc);
  PlaceCaret(*doc, 1, 0);
  doc->DoOperation0(okDistributeRowsEvenly);
  // The sign carries the kind of height, so an exact row stays exact at -400, while the automatic
  // row gets a height of 400.
  EXPECT_EQ(rows[0]->Format.Height, -400);
  EXPECT_EQ(rows[1]->Format.Height, 400);
  EXPECT_EQ(rows[2]->Format.Height, 400);
  ExpectUndoRedo(*doc, before);

  auto cols = TableDoc({{"a", "b", "c"}}, {"edges=500,2500,3000"});
  PlaceCaret(*cols, 1, 0);
  cols->DoOperation0(okDistributeColumnsEvenly);
  // The outer width of 3000 is kept and shared out: 3000 / 3 = 1000 per column.
  EXPECT_EQ(Edges(*cols, 1), "0,1000,2000,3000");
}

TEST(TableOps, ATypedTableAlignsWithTheTableAbove) {
  struct Case {
    std::vector<std::string> cells;
    const char* upper;
    const char* expected;
  } cases[] = {
      {{"a", "b", "c"}, "edges=3000,6000,9500", "0,3167,9500"},  // 9500 wide over 9000: scaled from the right
      {{"a", "b", "c"}, "edges=2000,4000,8000", "0,3000,9000"},  // 8000 wide: 10 % or more apart, left alone
      {{"a", "b"}, "edges=4000,8000", "0,4000,8000"},             // as many cells: the edges above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    int32_t par = 0;
    std::string dump = RowLines(par, c.cells, c.upper);
    dump += TextLine(par, "");
    // The first paragraph of the lower table: 5 below a row of three cells, 4 below a row of two.
    // The empty line before it keeps the tables apart.
    int32_t second = par;
    dump += RowLines(par, {"x", "y"}, "edges=3000,9000");
    dump += TextLine(par, "after");
    auto doc = BuildDoc(dump, true);
    doc->DoOperation1(okAlignTableWithTableAbove, second);
    // In the first case the widths differ by about 5 %, so 3000 becomes 3000 * 9500 / 9000,
    // rounded to 3167. In the last the widths are more than 10 % apart, but the equal number of
    // cells decides and the upper edges are copied.
    EXPECT_EQ(Edges(*doc, second), c.expected);
  }
}

TEST(TableOps, ConvertingTablesToTextAndBack) {
  TSettingsScope settings;
  int32_t savedSep = GeneralOptions.TableToText_CellSep;
  // 9 is the character code of the tab, as 44 in the cases below is that of the comma.
  GeneralOptions.TableToText_CellSep = 9;
  auto doc = TableDoc({{"a", "b", "c"}, {"d", "e", "f"}});
  std::string before = TableState(*doc);
  PlaceCaret(*doc, 1, 0);
  doc->DoOperation0(okConvertTableToText);
  // Each row becomes one paragraph, between "before" and "after".
  ASSERT_EQ(doc->ParCount(), 4);
  EXPECT_EQ(ParPlain(*doc, 1), "a\tb\tc");
  EXPECT_EQ(ParPlain(*doc, 2), "d\te\tf");
  EXPECT_FALSE(doc->HasTables());
  const TTabTable* tabs = TabManager()->Table(doc->Par(1)->Format.Get(TParFormat::TabTable));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->Count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    int32_t pos, align, leader;
    UnpackTabStop(tabs->Stop(i), pos, align, leader);
    // The tab stops stand at the former right edges, 1440, 2880 and 4320, so the columns still
    // line up as text.
    EXPECT_EQ(pos, 1440 * (i + 1));
  }
  ExpectUndoRedo(*doc, before);
  GeneralOptions.TableToText_CellSep = savedSep;

  struct Case {
    const char* text;
    int32_t columns;
    int32_t separator;
    const char* grid;
  } cases[] = {
      {R"("a,b,c")", 3, 44, "a|b|c"},
      {R"("a"{tab}{tab}"b")", 2, 9, "a|b"},
      {R"("a"{tab}{tab}"b")", 3, 9, "a||b"},
      {R"("a,b")", 3, 44, "a|b|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto text = BuildPars({R"("x")", c.text, R"("y")"}, true);
    std::string start = TableState(*text);
    Select(*text, 1, 0, 1, text->ParLength(1));
    text->DoOperation3(okConvertTextToTable, c.columns, 1, c.separator);
    // Two tabs in a row give an empty middle cell when three columns are asked for, but act as one
    // separator when there are only two. A line with too few pieces is filled up with empty cells.
    EXPECT_EQ(Grid(*text, 1), c.grid);
    EXPECT_EQ(CheckTables(*text), "");
    EXPECT_EQ(ParPlain(*text, text->ParCount() - 1), "y");
    ExpectUndoRedo(*text, start);
  }
}

TEST(TableOps, NormalisationRepairs) {
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> settings;
    const char* grid;
  } cases[] = {
      // A merge-first cell with nothing below it is no group.
      {{{"a", "b"}, {"c", "d"}}, {"merge=1,0", ""}, "a|b/c|d"},
      // A continuation cell holding text starts a group of its own (and is then alone).
      {{{"a", "b"}, {"c", "d"}, {"", "e"}}, {"merge=1,0", "merge=2,0", "merge=2,0"}, "a|b/^c|d/v|e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    auto doc = TableDoc(c.rows, c.settings);
    // The repair records its changes in the open operation. This one is popped and deleted without
    // being undone, so the repairs stay and nothing enters the history.
    TOperation* op = doc->BeginOperation(0);
    doc->NormalizeTable(1);
    doc->PopOperation();
    delete op;
    EXPECT_EQ(Grid(*doc, 1), c.grid);
    EXPECT_EQ(CheckTables(*doc), "");
    // The repair has to settle in one pass: a second run over its own result may record no change.
    EXPECT_EQ(RenormalizeChanges(*doc), 0);
  }
  // Header rows only in a leading run; a row of merge-first cells gets 360 twips.
  auto doc = TableDoc({{"a"}, {"b"}, {"c"}, {"d", "e"}, {"", "", "g"}},
                      {"header", "", "header", "merge=1,1", "merge=2,2,0 edges=1440,2880,4320"});
  TOperation* op = doc->BeginOperation(0);
  doc->NormalizeTable(1);
  doc->PopOperation();
  delete op;
  TTextRange t;
  std::vector<TTableRow*> rows;
  doc->GetTableRows(1, t, &rows);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]->Format.HeaderRow, 1);
  EXPECT_EQ(rows[1]->Format.HeaderRow, 0);
  // This row was marked as a header too, but the plain row above it ends the leading run.
  EXPECT_EQ(rows[2]->Format.HeaderRow, 0);
  EXPECT_EQ(rows[3]->Format.Height, 360);
  // The plain cell "g" stands beside the two continuation cells, so this row keeps its automatic
  // height.
  EXPECT_EQ(rows[4]->Format.Height, 0);
}

TEST(TableOps, SectionFormattingSplitsTablesAndTheBrushCarriesRows) {
  auto doc = TableDoc({{"a"}, {"b"}, {"c"}});
  // Pars: 0 before, 1 a, 2 row, 3 b, 4 row, 5 c, 6 row, 7 after.
  TSectFormat two;
  two.Columns.Count = 2;
  two.BreakKind = 0xFF;  // the breaks stay as they are
  // From the start of "b" into the text of "after", so the range begins in the middle of the
  // table.
  TTextRange r = TextRange(3, 0, 7, 2);
  EXPECT_TRUE(doc->FormatSections(2, &r, &two, 1, 0));
  EXPECT_EQ(Grid(*doc, 1), "a");
  EXPECT_FALSE(doc->IsTablePar(3));
  // The paragraph inserted at 3 to part the tables pushes "b" from 3 to 4.
  EXPECT_EQ(Grid(*doc, 4), "b/c");
  EXPECT_EQ(CheckTables(*doc), "");
  EXPECT_EQ(doc->Sections->Count, 2);  // the selected rows begin a section of their own

  auto target = TableDoc({{"x", "y"}});
  TFormatBrush& brush = FormatBrush();
  // FormatBrush() hands out a shared object, so its content is saved here and restored at the end.
  TFormatBrush saved = brush;
  TRowFormat row;
  row.LeftEdge = 200;
  TTableCell cell;
  cell.Shading = 0x00FF00;
  cell.VertAlign = 2;
  (void)row.AddCell(cell);
  brush = TFormatBrush();
  brush.Rows = {row};
  brush.Kind = 2;
  std::string before = TableState(*target);
  Select(*target, 1, 0, 2, target->ParLength(2));
  target->DoOperation0(okApplyFormatBrush);
  const TRowFormat& f = target->GetTableRow(1)->Format;
  EXPECT_EQ(f.LeftEdge, 200);
  EXPECT_EQ(f.Cells[0].Shading, 0x00FF00u);
  // The brush's row holds a single cell and the target has two, so the second cell must take its
  // format from that same cell.
  EXPECT_EQ(f.Cells[1].VertAlign, 2);
  ExpectUndoRedo(*target, before);
  brush = saved;
}
