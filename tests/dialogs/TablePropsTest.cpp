// The table properties dialog as the Table Properties command meets it: the table width in
// percent and its edges, one change or none, rows and columns stepped through, grey row
// states, cell widths taken from and given to the neighbours, widths typed and committed
// later, the default table written; the border rules over the cells and their neighbours; the
// pictures of its pages.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/ObjectCommands.h"
#include "controls/AdvCombo.h"
#include "controls/ColorPal.h"
#include "controls/ValEdit.h"
#include "dialogs/TableBorders.h"
#include "dialogs/TableProps.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/Tables.h"
#include "files/Dispatcher.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Paths.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/dialogs/TableDialogHome.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScratchHome.h"

namespace {

using TStep = THeadlessDriver::TScriptStep;

TStep Act(std::function<void(TTablePropsForm&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<TTablePropsForm*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
TStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

// Rows of cells: "3" a row of three cells 1440 wide from 0; options as the builder's {row ...}.
std::string TableDump(const std::vector<std::string>& rows, const char* margins = "1800,1440,1800,1440") {
  std::string dump = std::string("section 0 page=12240x15840 margins=") + margins + " columns=1\n";
  int par = 0;
  int r = 0;
  for (const std::string& row : rows) {
    const int cells = row[0] - '0';
    for (int c = 0; c < cells; ++c)
      dump += "par " + std::to_string(par++) + " \"r" + std::to_string(r) + "c" + std::to_string(c) + "\"{cell}\n";
    dump += "par " + std::to_string(par++) + " {row" + row.substr(1) + "}\n";
    ++r;
  }
  dump += "par " + std::to_string(par) + " \"after\"{containerbreak}\n";
  return dump;
}

class TableProps : public TableDialogHome {
 protected:
  void SetUp() override {
    TableDialogHome::SetUp();
    GeneralOptions.Measurements = muPoint;
    TablePropsLastPage() = 0;
    answer = mrYes;
  }
  TDoc* Target(const std::vector<std::string>& rows, const char* margins = "1800,1440,1800,1440") {
    return TargetDump(TableDump(rows, margins));
  }
  // Runs the command with the steps; the number of undo steps it recorded.
  int32_t Run(TDoc* d, std::vector<TStep> steps) {
    for (auto& s : steps) driver.AddStep(std::move(s));
    const uint32_t serial = d->GetLastOperationSerial();
    ExecuteCommand(16000);
    EXPECT_EQ(driver.PendingSteps(), 0u);
    return d->CountOperationsSince(serial);
  }
  static const TRowFormat& RowOf(TDoc* d, int32_t row) {
    int32_t p = 0;
    for (int32_t seen = 0;; ++p)
      if (d->IsRowEndPar(p) && seen++ == row) break;
    return d->GetTableRow(p)->Format;
  }
};

TEST_F(TableProps, PercentWidthScalesEveryEdgeInOneStep) {
  // Six inches of text; a table of three cells at 100 %.
  TDoc* d = Target({"3", "3"});
  d->SetCaret(0, 0, 0, -1);
  const int32_t steps = Run(d, {Act([](TTablePropsForm& f) {
                                  EXPECT_EQ(f.TextWidth(), 8640);
                                  EXPECT_EQ(f.TableWidthCmbBx->ItemIndex(), 0);
                                  EXPECT_EQ(f.TableWidthEdt->Text(), u"100%");
                                  f.TableWidthEdt->SetText(u"150");
                                  // Waiting: typing on the way to a number changes nothing yet.
                                  EXPECT_EQ(f.PendingWidth(), f.TableWidthEdt);
                                  EXPECT_EQ(f.TableWidth(), 8640);
                                }),
                                Press("OK")});
  EXPECT_EQ(steps, 1);
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(RowOf(d, r).PreferredWidth, 7500);
    EXPECT_EQ(RowOf(d, r).Cells[0].RightEdge, 4320);  // 2880 x 1.5
    EXPECT_EQ(RowOf(d, r).Cells[2].RightEdge, 12960);
  }
}

TEST_F(TableProps, OkWithoutAChangeRecordsNothing) {
  TDoc* d = Target({"2", "2"});
  d->SetCaret(0, 0, 0, -1);
  EXPECT_EQ(Run(d, {Press("OK")}), 0);
  EXPECT_EQ(Run(d, {Act([](TTablePropsForm& f) { f.HeaderRowChkBx->Click(); }), Press("OK")}), 1);
  EXPECT_EQ(RowOf(d, 0).HeaderRow, 1);
  EXPECT_EQ(RowOf(d, 1).HeaderRow, 0);
  // Cancel drops the edits.
  EXPECT_EQ(Run(d, {Act([](TTablePropsForm& f) { f.TableAlignRadBtn[1]->Click(); }), Press("Cancel")}), 0);
  EXPECT_EQ(RowOf(d, 0).Alignment, 0);
}

TEST_F(TableProps, RowsStepAndGreyStatesKeepEachRow) {
  TDoc* one = Target({"2"});
  one->SetCaret(0, 0, 0, -1);
  Run(one, {Act([](TTablePropsForm& f) {
              EXPECT_FALSE(f.PrevRowBtn->Enabled());
              EXPECT_FALSE(f.NextRowBtn->Enabled());
            }),
            Press("Cancel")});

  // Three rows of different heights, all selected: grey; left grey, each keeps its own.
  TDoc* d = Target({"2", "2", "2"});
  d->GetTableRow(2)->Format.Height = 300;
  d->GetTableRow(5)->Format.Height = -400;
  d->SelectRange(0, 0, 7, 0, 0);
  EXPECT_EQ(Run(d, {Act([](TTablePropsForm& f) {
                      EXPECT_EQ(f.RowLbl->Caption(), u"Rows 1-3");
                      EXPECT_EQ(f.RowHeightChkBx->State(), cbGrayed);
                      EXPECT_FALSE(f.RowHeightEdt->Enabled());
                      f.CantSplitChkBx->Click();
                    }),
                    Press("OK")}),
            1);
  EXPECT_EQ(RowOf(d, 0).Height, 300);
  EXPECT_EQ(RowOf(d, 1).Height, -400);
  EXPECT_EQ(RowOf(d, 2).Height, 0);

  // Next on the last row goes to the first; the heights shown follow.
  d->DropSelection(0);
  d->SetCaret(6, 0, 0, -1);
  Run(d, {Act([](TTablePropsForm& f) {
            EXPECT_EQ(f.RowLbl->Caption(), u"Row 3");
            f.NextRowBtn->Click();
            EXPECT_EQ(f.RowLbl->Caption(), u"Row 1");
            EXPECT_EQ(f.RowHeightChkBx->State(), cbChecked);
            EXPECT_EQ(f.RowHeightCmbBx->ItemIndex(), 0);
            EXPECT_EQ(f.RowHeightEdt->Text(), u"15 pt");
            f.PrevRowBtn->Click();
            EXPECT_EQ(f.RowLbl->Caption(), u"Row 3");
          }),
          Press("Cancel")});
}

TEST_F(TableProps, WholeColumnsOrRowsOpenTheirPage) {
  TDoc* d = Target({"3", "3"});
  // The middle column of both rows.
  TTextRange top, bottom;
  d->GetCellRange(1, top);
  d->GetCellRange(5, bottom);
  d->SelectRangeRec(top, 0);
  d->Selection->AddRangeRec(bottom);
  d->SelectionChanged();
  ASSERT_EQ(d->GetTableSelectionKind(), 1);
  Run(d, {Act([](TTablePropsForm& f) {
            EXPECT_EQ(f.PageCtrl->ActivePageIndex(), tpColumn);
            EXPECT_EQ(f.ColLbl->Caption(), u"Column 2");
            // Next goes to the third, then wraps to the first; the selection follows.
            f.NextColBtn->Click();
            EXPECT_EQ(f.ColLbl->Caption(), u"Column 3");
            f.NextColBtn->Click();
            EXPECT_EQ(f.ColLbl->Caption(), u"Column 1");
            f.PrevColBtn->Click();
            EXPECT_EQ(f.ColLbl->Caption(), u"Column 3");
          }),
          Press("Cancel")});
  TTextRange first, last;
  d->GetCellRange(0, first);
  d->GetCellRange(2, last);
  d->SelectRange(0, 0, last.End.Pos.Par, last.End.Pos.Offset, 0);
  ASSERT_EQ(d->GetTableSelectionKind(), 2);
  Run(d, {Act([](TTablePropsForm& f) { EXPECT_EQ(f.PageCtrl->ActivePageIndex(), tpRow); }), Press("Cancel")});
}

TEST_F(TableProps, CellWidths) {
  struct Case {
    const char* Name;
    std::vector<int32_t> Targets;  // cells of the one row
    int32_t Value;
    bool Percent;
    std::vector<int32_t> Edges;
  } cases[] = {
      // Four cells of 2160 (the table 8640): 50 % makes 4320, taken from the next cells down
      // to 180 each.
      {"growing takes from the following cells", {0}, 500, true, {4320, 4500, 6480, 8640}},
      {"and then from the preceding ones", {3}, 500, true, {2160, 4140, 4320, 8640}},
      {"at most the row less 180 for each other cell", {1}, 1000, true, {180, 8280, 8460, 8640}},
      {"shrinking gives to the next cell that is no target", {0, 1}, 125, true, {1080, 2160, 6480, 8640}},
      {"absolute widths move the cells after them", {1}, 720, false, {2160, 2880, 5040, 7200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDoc* d = Target({"4"});
    d->SetCaret(0, 0, 0, -1);
    Run(d, {Act([&](TTablePropsForm& f) {
              std::vector<TCellRef> targets;
              for (int32_t cell : c.Targets) targets.push_back({0, cell});
              f.ApplyCellWidth(targets, c.Value, c.Percent);
              for (size_t i = 0; i < c.Edges.size(); ++i) EXPECT_EQ(f.Records()[0].Cells[i].RightEdge, c.Edges[i]) << i;
              EXPECT_EQ(f.Records()[0].Cells[c.Targets[0]].RelativeWidth, c.Percent ? 1 : 0);
            }),
            Press("Cancel")});
    PopActiveDocument();
  }
}

TEST_F(TableProps, PendingWidthIsCommittedByAnotherControlAndByOk) {
  TDoc* d = Target({"2", "2"});
  d->SetCaret(0, 0, 0, -1);
  // The cell page's width waits until the alignment changes.
  Run(d, {Act([](TTablePropsForm& f) {
            f.CellWidthCmbBx->ChooseItem(1);
            f.CellWidthEdt->SetText(u"144");  // points
            EXPECT_EQ(f.Records()[0].Cells[0].RightEdge, 4320);
            f.CellAlignRadBtn[2]->Click();
            EXPECT_EQ(f.PendingWidth(), nullptr);
            EXPECT_EQ(f.Records()[0].Cells[0].RightEdge, 2880);
            EXPECT_EQ(f.Records()[0].Cells[0].VertAlign, 2);
            // Another width typed, then OK.
            f.CellWidthEdt->SetText(u"36");
          }),
          Press("OK")});
  EXPECT_EQ(RowOf(d, 0).Cells[0].RightEdge, 720);
  EXPECT_EQ(RowOf(d, 0).Cells[0].VertAlign, 2);
  EXPECT_EQ(RowOf(d, 1).Cells[0].RightEdge, 4320);
}

TEST_F(TableProps, NoTextWidthChangesNoWidth) {
  // Margins as wide as the page: there is no text width to take a share of.
  TDoc* d = Target({"2"}, "6120,1440,6120,1440");
  d->SetCaret(0, 0, 0, -1);
  EXPECT_EQ(Run(d, {Act([](TTablePropsForm& f) {
                      EXPECT_LE(f.TextWidth(), 0);
                      EXPECT_EQ(f.TableWidthEdt->Text(), u"");
                      f.TableWidthEdt->SetText(u"80");
                    }),
                    Press("OK")}),
            0);
  EXPECT_EQ(RowOf(d, 0).Cells[1].RightEdge, 2880);
}

TEST_F(TableProps, DefaultWritesTheTemplateOfNewTables) {
  TDoc* d = Target({"2", "2"});
  d->Par(0)->Format.Set(TParFormat::Alignment, 1);
  TCharFormat bold;
  d->GetCharFormat(0, 0, bold);
  bold.Bold = 1;
  d->ApplyCharFormat(TextRange(0, 0, 0, 2), bold);
  d->SetCaret(0, 0, 0, -1);
  const WideString path = GetDefaultTablePath();
  Run(d, {Act([](TTablePropsForm& f) {
            f.HeaderRowChkBx->Click();
            f.DefBtn->Click();
          }),
          Press("Cancel")});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("create new tables"), std::string::npos);
  ASSERT_TRUE(FileExists(path));
  // The document itself is untouched (Cancel), the file holds the edited table.
  EXPECT_EQ(RowOf(d, 0).HeaderRow, 0);
  ASSERT_TRUE(GetDocDispatcher().OpenDocument(path, 7, 4));
  TDoc* saved = nullptr;
  for (TDoc* open : OpenDocumentList())
    if (open->FileName == path) saved = open;
  ASSERT_NE(saved, nullptr);
  int32_t rows = 0, first = -1;
  for (int32_t p = 0; p < saved->ParCount(); ++p) {
    rows += saved->IsRowEndPar(p);
    if (first < 0 && saved->IsTablePar(p)) first = p;
  }
  EXPECT_EQ(rows, 2);
  ASSERT_GE(first, 0);
  EXPECT_EQ(saved->GetTableRow(saved->GetRowEndPar(first))->Format.HeaderRow, 1);
  EXPECT_EQ(saved->Par(first)->Format.Get(TParFormat::Alignment), 1);
  EXPECT_EQ(saved->Par(first)->Format.Get(TParFormat::Style), 0);
  TCharFormat cf;
  saved->GetCharFormat(first, 0, cf);
  EXPECT_EQ(cf.Bold, 1);
  saved->GetCharFormat(first + 1, 0, cf);
  EXPECT_EQ(cf.Bold, 0);
  GetDocDispatcher().CloseDoc(saved, true);
}

TEST_F(TableProps, DefaultThatCannotBeWrittenKeepsTheOldFile) {
  TDoc* d = Target({"2"});
  d->SetCaret(0, 0, 0, -1);
  const WideString path = GetDefaultTablePath();
  const std::string file = WideToUtf8(path);
  ASSERT_TRUE(ForceDirectories(FolderOfPath(path)));
  const std::string old = "{\\rtf1 the old default table}";
  std::ofstream(file) << old;
  // Every write beyond 16 bytes fails (EFBIG) while the dialog saves.
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  Run(d, {Act([&](TTablePropsForm& f) {
            struct rlimit small = saved;
            small.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &small);
            f.DefBtn->Click();
            setrlimit(RLIMIT_FSIZE, &saved);
          }),
          Press("Cancel")});
  signal(SIGXFSZ, oldHandler);
  std::ifstream in(file);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, old);
  ASSERT_GE(messages.size(), 2u);  // the question, then the failure
  EXPECT_NE(messages.back().find("Error writing file"), std::string::npos) << messages.back();
}

// ---- The border rules on row formats

std::vector<TRowFormat> Grid(std::initializer_list<std::initializer_list<int32_t>> rows) {
  std::vector<TRowFormat> out;
  for (const auto& edges : rows) {
    TRowFormat r;
    for (int32_t e : edges) {
      TTableCell c;
      c.RightEdge = e;
      for (TBorderSide& s : c.Borders) s = kNoBorderSide, s.Style = 255;
      (void)r.AddCell(c);
    }
    out.push_back(r);
  }
  return out;
}

TEST(TableBorders, NeighboursOfGridsWithMerges) {
  struct Case {
    const char* Name;
    std::vector<TRowFormat> Rows;
    std::function<void(std::vector<TRowFormat>&)> Merge;
    TCellRef Cell;
    uint8_t Mask;
    std::vector<size_t> Counts;  // left, top, right, bottom
  } cases[] = {
      {"middle of three by three", Grid({{1440, 2880, 4320}, {1440, 2880, 4320}, {1440, 2880, 4320}}), nullptr,
       {1, 1}, 15, {1, 1, 1, 1}},
      {"corner", Grid({{1440, 2880}, {1440, 2880}}), nullptr, {0, 0}, 4 | 8, {0, 0, 1, 1}},
      {"a wide cell above two narrow ones", Grid({{2880}, {1440, 2880}}), nullptr, {0, 0}, 8, {0, 0, 0, 2}},
      {"a merged cell borders both rows on its right",
       Grid({{1440, 2880}, {1440, 2880}, {1440, 2880}}),
       [](std::vector<TRowFormat>& r) {
         r[0].Cells[0].MergeFirst = r[0].Cells[0].MergeContinue = 1;
         r[1].Cells[0].MergeContinue = 1;
       },
       {0, 0}, 4 | 8, {0, 0, 2, 1}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Merge) c.Merge(c.Rows);
    const std::vector<TCellRef> all = AllCells(c.Rows);
    const std::vector<TCellNeighbors> n = FindCellNeighbors(c.Rows, all);
    const auto it = std::find(all.begin(), all.end(), c.Cell);
    const TCellNeighbors& got = n[static_cast<size_t>(it - all.begin())];
    EXPECT_EQ(got.Mask, c.Mask);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(got.Sides[s].size(), c.Counts[static_cast<size_t>(s)]) << s;
  }
}

TEST(TableBorders, NeighbourRules) {
  const TBorderSide line{20, 1, static_cast<int32_t>(0xFF000000u), 0, {0, 0, 0}};
  auto has = [](const TBorderSide& s) { return IsBorderLine(s); };
  {
    // A left border on the selected middle cell of one row reaches its left neighbour, which
    // borders only that cell.
    std::vector<TRowFormat> rows = Grid({{1440, 2880, 4320}});
    ApplyCellBorders(rows, {{0, 1}}, 0, 1, line, nullptr, false);
    EXPECT_TRUE(has(rows[0].Cells[1].Borders[0]));
    EXPECT_TRUE(has(rows[0].Cells[0].Borders[2]));
  }
  {
    // The left neighbour spans two rows and borders an unselected cell too: it keeps its side.
    std::vector<TRowFormat> rows = Grid({{1440, 2880}, {1440, 2880}});
    rows[0].Cells[0].MergeFirst = rows[0].Cells[0].MergeContinue = 1;
    rows[1].Cells[0].MergeContinue = 1;
    ApplyCellBorders(rows, {{0, 1}}, 0, 1, line, nullptr, false);
    EXPECT_TRUE(has(rows[0].Cells[1].Borders[0]));
    EXPECT_FALSE(has(rows[0].Cells[0].Borders[2]));
    // With the whole table as the scope both sides are written.
    ApplyCellBorders(rows, AllCells(rows), 0, 32, line, nullptr, true);
    EXPECT_TRUE(has(rows[0].Cells[0].Borders[2]));
    EXPECT_TRUE(has(rows[1].Cells[1].Borders[0]));
  }
  {
    // "Set inside borders" on one cell: nothing inside, its outer sides go.
    std::vector<TRowFormat> rows = Grid({{1440, 2880}});
    for (TBorderSide& s : rows[0].Cells[0].Borders) s = line;
    ApplyCellBorders(rows, {{0, 0}}, 15, 48, line, nullptr, false);
    for (int s = 0; s < 4; ++s) EXPECT_FALSE(has(rows[0].Cells[0].Borders[s])) << s;
  }
  {
    // The summary of a two by two selection: outer and inside sides.
    std::vector<TRowFormat> rows = Grid({{1440, 2880}, {1440, 2880}});
    ApplyCellBorders(rows, AllCells(rows), 0, 15, line, nullptr, true);
    TBorderSide sides[6];
    bool mixed[6], present[6];
    SummarizeBorders(rows, AllCells(rows), sides, mixed, present);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(has(sides[s]) && !mixed[s]) << s;
    EXPECT_TRUE(present[4] && present[5]);
    EXPECT_FALSE(has(sides[4]) || has(sides[5]));
  }
}

TEST_F(TableProps, BordersPageClicksAndPresets) {
  TDoc* d = Target({"2", "2"});
  d->SetCaret(0, 0, 0, -1);
  TablePropsLastPage() = tpBorders;
  Run(d, {Act([](TTablePropsForm& f) {
            EXPECT_EQ(f.PageCtrl->ActivePageIndex(), tpBorders);
            // One cell without a selection: "current cell", then "whole table".
            ASSERT_EQ(f.BorderCmbBx->Count(), 2);
            EXPECT_EQ(f.BorderCmbBx->Items()[0], u"current cell");
            f.BorderWidthCmbBx->ChooseItem(4);  // 1 1/2 pt
            f.BorderCmbBx->ChooseItem(1);
            f.Preset(2);  // outside borders of the table
            EXPECT_TRUE(f.SummaryPresent[4] && f.SummaryPresent[5]);
            // A click on the inside vertical side sets it; a second one removes it.
            f.ClickSide(5, 0);
            EXPECT_TRUE(IsBorderLine(f.Summary[5]));
            f.ClickSide(5, 0);
            EXPECT_FALSE(IsBorderLine(f.Summary[5]));

            // The menu: nothing copied yet; the left side copied and pasted on the inside one.
            CopiedTableBordersState() = cbNothing;
            f.SetHotSide(0);
            f.UpdatePopupItems();
            EXPECT_TRUE(f.CopyItem->Enabled);
            EXPECT_FALSE(f.PasteItem->Enabled);
            EXPECT_FALSE(f.PasteAllItem->Enabled);
            f.CopyItem->Click();
            f.SetHotSide(5);
            f.UpdatePopupItems();
            ASSERT_TRUE(f.PasteItem->Enabled);
            f.PasteItem->Click();
            EXPECT_EQ(f.Summary[5].Width, 30);
            // Left sides that differ: Copy Border is off over them; Copy All keeps them out of
            // Paste All.
            f.Records()[1].Cells[0].Borders[0].Style = 255;
            f.UpdateControls();
            ASSERT_TRUE(f.SummaryMixed[0]);
            f.SetHotSide(0);
            f.UpdatePopupItems();
            EXPECT_FALSE(f.CopyItem->Enabled);
            f.CopyAllItem->Click();
            f.UpdatePopupItems();
            EXPECT_TRUE(f.PasteAllItem->Enabled);
            f.PasteAllItem->Click();
            EXPECT_TRUE(f.SummaryMixed[0]);
            // The hints of a mixed side, a bordered one and one without a border.
            EXPECT_EQ(WideToUtf8(f.SideHint()), "Mix of different border types");
            f.SetHotSide(1);
            EXPECT_EQ(WideToUtf8(f.SideHint()).rfind("Width: ", 0), 0u) << WideToUtf8(f.SideHint());
            // A press held 1,001 ms picks the top side's border up instead of toggling it.
            f.BorderWidthCmbBx->ChooseItem(0);
            f.ClickSide(1, 1001);
            EXPECT_EQ(f.BorderWidthCmbBx->ItemData(f.BorderWidthCmbBx->ItemIndex()), 30);
            EXPECT_EQ(f.Summary[1].Width, 30);
            f.ClickSide(1, 1000);  // a click: the same border again removes it
            EXPECT_FALSE(IsBorderLine(f.Summary[1]));
            EXPECT_EQ(WideToUtf8(f.SideHint()), "No border");
            f.ClickSide(1, 0);
          }),
          Press("OK")});
  EXPECT_EQ(RowOf(d, 0).Cells[0].Borders[0].Width, 30);
  EXPECT_FALSE(IsBorderLine(RowOf(d, 1).Cells[0].Borders[0]));
  EXPECT_EQ(RowOf(d, 1).Cells[1].Borders[3].Width, 30);
  EXPECT_EQ(RowOf(d, 0).Cells[0].Borders[2].Width, 30);
}

TEST_F(TableProps, ShadingOfTheCurrentCellFromTheGridOrTheBox) {
  const std::vector<uint32_t> palette = ColorPalette;
  for (const bool shortPalette : {false, true}) {
    SCOPED_TRACE(shortPalette);
    ColorPalette.assign(1, 0xFF000000u);
    const size_t swatches = shortPalette ? 8 : 72;
    for (size_t i = 0; i < swatches; ++i) ColorPalette.push_back(static_cast<uint32_t>(0x102030 + i));
    TDoc* d = Target({"2", "2"});
    d->SetCaret(3, 0, 0, -1);  // the second row's first cell
    TablePropsLastPage() = tpShading;
    Run(d, {Act([&](TTablePropsForm& f) {
              // The scope kept from an earlier run may be the whole table.
              EXPECT_EQ(f.ShadingCmbBx->Items()[0], u"current cell");
              f.ShadingCmbBx->ChooseItem(0);
              EXPECT_EQ(f.ScopeTargets(f.ShadingCmbBx).size(), 1u);
              ASSERT_EQ(f.ShadingColorPal != nullptr, shortPalette);
              EXPECT_NE(f.ShadingColorCmbBx->Visible(), shortPalette);
              if (shortPalette) {
                ASSERT_FALSE(f.ShadingColorPal->SwatchButtons().empty());
                f.ShadingColorPal->SwatchButtons()[2]->Click();
              } else {
                f.ShadingColorCmbBx->SetSelectedColor(0x102032);
                f.ControlChange(f.ShadingColorCmbBx);
              }
            }),
            Press("OK")});
    EXPECT_EQ(RowOf(d, 1).Cells[0].Shading, 0x102032u);
    EXPECT_EQ(RowOf(d, 1).Cells[1].Shading, 0xFF000000u);
    EXPECT_EQ(RowOf(d, 0).Cells[0].Shading, 0xFF000000u);
    PopActiveDocument();
  }
  ColorPalette = palette;
}

TEST_F(TableProps, PagesMatchTheirGoldenPictures) {
  TDoc* d = Target({"3", "3"});
  d->SetCaret(0, 0, 0, -1);
  TFormatRowsArgs request;
  TTextRange table;
  d->GetTableRows(0, table, &request.Rows);
  for (TTableRow* row : request.Rows) request.Formats.push_back(row->Format);
  auto form = CreateForm<TTablePropsForm>();
  form->Prepare(*d, request);
  form->Show();
  form->PageCtrl->SetActivePageIndex(tpTable);
  form->UpdateControls();
  driver.Pump();
  ASSERT_NE(form->Buffer(), nullptr);
  EXPECT_TRUE(MatchesGoldenPicture(*form->Buffer(), "dialogs/table-properties-table.png"));
  form->PageCtrl->SetActivePageIndex(tpBorders);
  form->BorderCmbBx->SetItemIndex(1);
  form->Preset(3);
  form->SetHotSide(0);
  driver.Pump();
  EXPECT_TRUE(MatchesGoldenPicture(*form->Buffer(), "dialogs/table-properties-borders.png"));
  form->Hide();
}

}  // namespace
