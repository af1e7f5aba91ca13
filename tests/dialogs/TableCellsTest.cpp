// The small table dialogs and the Insert Table dialog as the table commands meet them: the split
// limit, the sort-key rules, the cell separator kept for the next time, the separator guessed
// from the selected text and the counts that follow, the default table's menu.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/ObjectCommands.h"
#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "dialogs/InsTable.h"
#include "dialogs/TableCells.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Paths.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "tests/dialogs/TableDialogHome.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/ScratchHome.h"

namespace {

// Makes a script step for one form type. Form has to be named at the call, since it cannot be
// deduced from a lambda passed as std::function. If another window is modal, the step records a
// failure and act does not run.
template <class Form>
THeadlessDriver::TScriptStep Act(std::function<void(Form&)> act) {
  return [act = std::move(act)](THeadlessDriver&, TWindow* modal) {
    auto* f = dynamic_cast<Form*>(modal);
    ASSERT_NE(f, nullptr);
    act(*f);
  };
}
// Goes to whichever dialog is modal; the Act steps around it check the form's type.
THeadlessDriver::TScriptStep Press(const char* button) {
  return [button](THeadlessDriver& d, TWindow*) { d.ClickButton(button); };
}

// A row of n cells.
std::vector<std::string> Row(int n, const char* prefix = "c") {
  // Row(2) gives "c0"{cell}, "c1"{cell} and {row}: n cells take n + 1 paragraphs, so the next row
  // starts at paragraph n + 1.
  std::vector<std::string> pars;
  for (int i = 0; i < n; ++i) pars.push_back("\"" + std::string(prefix) + std::to_string(i) + "\"{cell}");
  pars.push_back("{row}");
  return pars;
}

class TableDialogs : public TableDialogHome {
 protected:
  // Turns the paragraph lines into a dump and makes the document built from it the active one. The
  // fixture owns the document, so the returned pointer stays valid after PopActiveDocument.
  TDoc* Target(const std::vector<std::string>& pars) {
    // As BuildPars writes the paragraph lines.
    std::string dump;
    int i = 0;
    for (std::string line : pars) {
      // Cell and row-end paragraphs bring their own mark. Any other line is given
      // {containerbreak}, so "after" becomes an ordinary paragraph behind the table.
      if (line.find("{cell}") == std::string::npos && line.find("{row}") == std::string::npos)
        line += "{containerbreak}";
      dump += "par " + std::to_string(i++) + " " + line + "\n";
    }
    return TargetDump(dump);
  }
};

TEST_F(TableDialogs, SplitBeyondTheRowLimitWarnsAndStaysOpen) {
  std::vector<std::string> pars = Row(62);
  pars.push_back("\"after\"");
  TDoc* d = Target(pars);
  // Paragraph 5 is the sixth cell, a single cell to split. Three columns in its place would make
  // 62 - 1 + 3 = 64 cells.
  d->SetCaret(5, 0, 0, -1);
  int32_t columns = 2, rows = 1;
  bool stillOpen = false;
  // The second Act runs only if the first OK left the dialog open, which is what stillOpen
  // records. The last two steps then bring the value within the limit and close it.
  Script({Act<TSplitCellsForm>([](TSplitCellsForm& f) {
            EXPECT_EQ(f.ColEdt->Text(), u"2");
            f.ColEdt->SetText(u"3");
          }),
          Press("OK"), Act<TSplitCellsForm>([&](TSplitCellsForm&) { stillOpen = true; }),
          Act<TSplitCellsForm>([](TSplitCellsForm& f) { f.ColEdt->SetText(u"2"); }), Press("OK")});
  // 62 + 1 is the most a row holds: two columns pass, three do not.
  EXPECT_TRUE(ExecuteSplitCellsForm(*d, columns, rows));
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("maximum number of columns"), std::string::npos);
  // The accepted value is written back through the reference, not the refused 3.
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(rows, 1);
}

TEST_F(TableDialogs, SortKeyRules) {
  struct Case {
    const char* Name;
    int Columns;
    std::function<void(TSortRowsForm&)> Act;
    // Each key is a column number counted from 1, negative for descending order; 0 means no key.
    int8_t Keys[3];
  } cases[] = {
      {"two columns: the third key is off; key 2 on column 1 moves to column 2", 2,
       [](TSortRowsForm& f) {
         EXPECT_FALSE(f.ColBx[2]->Enabled());
         EXPECT_FALSE(f.OrderBx[2]->Enabled());
         EXPECT_FALSE(f.OrderBx[1]->Enabled());
         // Column 1 is already the first key, so choosing it for the second key moves on to column
         // 2. Choosing the second order item then makes that key -2.
         f.ColBx[1]->ChooseItem(f.ColBx[1]->IndexOfData(1));
         EXPECT_EQ(f.Key(1), 2);
         EXPECT_TRUE(f.OrderBx[1]->Enabled());
         f.OrderBx[1]->ChooseItem(1);
       },
       {1, -2, 0}},
      {"four columns: key 3 with key 2 empty sets key 2, and duplicates move on", 4,
       [](TSortRowsForm& f) {
         // Key 3 cannot stand without key 2, so key 2 takes column 2. Column 1 belongs to key 1,
         // so key 3 ends on column 3.
         f.ColBx[2]->ChooseItem(f.ColBx[2]->IndexOfData(1));
         EXPECT_EQ(f.Key(0), 1);
         EXPECT_EQ(f.Key(1), 2);
         EXPECT_EQ(f.Key(2), 3);
       },
       {1, 2, 3}},
      {"four columns: emptying key 2 empties key 3", 4,
       [](TSortRowsForm& f) {
         f.ColBx[1]->ChooseItem(f.ColBx[1]->IndexOfData(4));
         f.ColBx[2]->ChooseItem(f.ColBx[2]->IndexOfData(2));
         // Item 0 is the entry for no column. Key 3 was on column 2 and is emptied along with key
         // 2.
         f.ColBx[1]->ChooseItem(0);
         EXPECT_EQ(f.Key(2), 0);
         EXPECT_FALSE(f.OrderBx[2]->Enabled());
         f.CaseBx->Click();
       },
       {1, 0, 0}},
      {"four columns: key 1 taking key 2's column moves key 2", 4,
       [](TSortRowsForm& f) {
         // Key 2 holds column 3 when key 1 takes it. Key 1 wins, and key 2 goes to column 1, which
         // has just become free.
         f.ColBx[1]->ChooseItem(f.ColBx[1]->IndexOfData(3));
         f.ColBx[0]->ChooseItem(f.ColBx[0]->IndexOfData(3));
         EXPECT_EQ(f.Key(1), 1);
         f.OrderBx[0]->ChooseItem(1);
       },
       {-3, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> pars = Row(c.Columns, "a");
    for (const std::string& p : Row(c.Columns, "b")) pars.push_back(p);
    pars.push_back("\"after\"");
    TDoc* d = Target(pars);
    d->SetCaret(0, 0, 0, -1);
    // The click on "Case sensitive" toggles a stored setting, so it is cleared for each case.
    // Otherwise the third case would leave it set for the fourth.
    GeneralOptions.FlagsDOff &= ~kCaseSensitiveSortBit;
    Script({Act<TSortRowsForm>([&](TSortRowsForm& f) {
              EXPECT_EQ(f.ColBx[0]->Count(), c.Columns);
              // The second key's list has one entry more than the first's, the one for no column;
              // the first key must have a column.
              EXPECT_EQ(f.ColBx[1]->Count(), c.Columns + 1);
              EXPECT_EQ(WideToUtf8(f.ColBx[0]->Items()[0]), "Column 1") << f.ColBx[0]->Count() << WideToUtf8(f.ColBx[0]->Items().back());
              EXPECT_EQ(f.Key(0), 1);
              c.Act(f);
            }),
            Press("OK")});
    ASSERT_TRUE(ExecuteSortRowsForm(*d));
    // The keys come back in a global array, which the next case overwrites, so they are read
    // straight after the dialog closes.
    EXPECT_EQ(std::vector<int8_t>(TableSortKeys, TableSortKeys + 3), std::vector<int8_t>(c.Keys, c.Keys + 3));
    // Only the third case checks "Case sensitive".
    EXPECT_EQ((GeneralOptions.FlagsDOff & kCaseSensitiveSortBit) != 0, c.Keys[1] == 0);
    PopActiveDocument();
  }
}

TEST_F(TableDialogs, TableToTextKeepsTheOtherSeparator) {
  TDoc* d = Target({R"("a1"{cell})", R"("b1"{cell})", R"({row})", R"("a2"{cell})", R"("b2"{cell})", R"({row})",
                    R"("after")"});
  d->SetCaret(0, 0, 0, -1);
  // 9 is the tab character, so the dialog opens with Tab checked and the edit for another
  // character disabled.
  GeneralOptions.TableToText_CellSep = 9;
  bool stayed = false;
  Script({Act<TTableToTextForm>([](TTableToTextForm& f) {
            EXPECT_TRUE(f.TabRadBtn->Checked());
            EXPECT_FALSE(f.Edt->Enabled());
            f.OtherRadBtn->Click();
            EXPECT_TRUE(f.Edt->Enabled());
            f.Edt->SetText(u"");
          }),
          // Other without a character: the dialog stays, without a word.
          Press("OK"), Act<TTableToTextForm>([&](TTableToTextForm& f) {
            stayed = true;
            f.Edt->SetText(u"-");
          }),
          Press("OK")});
  // The command opens the dialog and, after OK, converts the table, so both the stored setting and
  // the document can be checked below.
  ExecuteCommand(16160);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(messages.empty());
  // 45 is the character code of the hyphen.
  EXPECT_EQ(GeneralOptions.TableToText_CellSep, 45);
  // The first paragraph has left the table, so the conversion was really made.
  EXPECT_FALSE(d->IsTablePar(0));

  // Reopened, Other is checked with the hyphen.
  TTableToTextChoice again;
  // Button 3 stands for Other. The choice is filled in by hand because the dialog is called
  // directly here, without the command.
  again.Button = 3;
  again.Other = u"-";
  Script({Act<TTableToTextForm>([](TTableToTextForm& f) {
            EXPECT_TRUE(f.OtherRadBtn->Checked());
            EXPECT_EQ(f.Edt->Text(), u"-");
            EXPECT_TRUE(f.Edt->Enabled());
          }),
          Press("Cancel")});
  EXPECT_FALSE(ExecuteTableToTextForm(again));
}

TEST_F(TableDialogs, InsertAndDeleteCellsShowTheStoredWay) {
  // For inserting, true is the second button. For deleting, further down, false is the second one,
  // so the two dialogs map their flag the opposite way round.
  bool down = true;
  Script({Act<TInsCellsForm>([](TInsCellsForm& f) {
            EXPECT_TRUE(f.SecondRadBtn->Checked());
            f.FirstRadBtn->Click();
          }),
          Press("OK")});
  EXPECT_TRUE(ExecuteInsCellsForm(down));
  EXPECT_FALSE(down);
  bool left = false;
  Script({Act<TDelCellsForm>([](TDelCellsForm& f) {
            EXPECT_TRUE(f.SecondRadBtn->Checked());
            f.FirstRadBtn->Click();
          }),
          Press("Cancel")});
  EXPECT_FALSE(ExecuteDelCellsForm(left));
  // The first button was clicked before Cancel, so an unchanged flag shows that Cancel writes
  // nothing back.
  EXPECT_FALSE(left);
}

TEST_F(TableDialogs, InsertTableGuessesTheSeparator) {
  struct Case {
    const char* Name;
    std::vector<std::string> Pars;
    std::function<void(TInsTableForm&)> Act;
    // The separator's button: 0 paragraph marks, 1 tabs, 2 commas, 3 another character.
    uint8_t Button;
    int32_t Columns, Rows;
    int32_t WantSeparator;  // what the conversion gets
  } cases[] = {
      {"two, one and two commas: paragraph marks; Commas proposes 2 columns",
       {R"("a,b,c")", R"("d,e")", R"("f,g,h")", R"("end")"},
       [](TInsTableForm& f) {
         // The paragraphs hold 2, 1 and 2 commas. As the counts differ, commas are not proposed,
         // and each of the three paragraphs becomes a row of one cell.
         EXPECT_TRUE(f.ParRadBtn->Checked());
         EXPECT_EQ(f.ColEdt->Text(), u"1");
         EXPECT_EQ(f.RowEdt->Text(), u"3");
         EXPECT_FALSE(f.RowEdt->Enabled());
         f.CommaRadBtn->Click();
         EXPECT_EQ(f.ColEdt->Text(), u"2");
       },
       2, 2, 3, 44},
      {"paragraph marks, 7 paragraphs and 3 columns give 3 rows",
       {R"("1")", R"("2")", R"("3")", R"("4")", R"("5")", R"("6")", R"("7")", R"("end")"},
       [](TInsTableForm& f) {
         EXPECT_EQ(f.RowEdt->Text(), u"7");
         f.ColEdt->SetText(u"3");
         // The rows follow from the columns, rounded up: 7 paragraphs in 3 columns fill two rows
         // and start a third.
         EXPECT_EQ(f.RowEdt->Text(), u"3");
         f.ColEdt->SetText(u"99");  // out of range: nothing changes
         EXPECT_EQ(f.RowEdt->Text(), u"3");
         // Puts a valid count back, so that the OK that follows is accepted.
         f.ColEdt->SetText(u"3");
       },
       0, 3, 3, 2},
      {"en and em dashes count as hyphens: Other with \"-\"",
       {"\"a\xe2\x80\x93" "b-c\"", "\"d\xe2\x80\x94" "e-f\"", R"("end")"},
       [](TInsTableForm& f) {
         // Each paragraph holds one dash and one hyphen. Counted together they make two
         // separators, hence 3 columns.
         EXPECT_TRUE(f.OtherRadBtn->Checked());
         EXPECT_EQ(f.OtherEdt->Text(), u"-");
         EXPECT_TRUE(f.OtherEdt->Enabled());
         EXPECT_EQ(f.ColEdt->Text(), u"3");
       },
       3, 3, 2, '-'},
      {"tabs equally often win over commas",
       {"\"a\tb,c\"", "\"d\te\"", R"("end")"},
       [](TInsTableForm& f) {
         // Both paragraphs have one tab, which gives 2 columns; only the first has a comma.
         EXPECT_TRUE(f.TabRadBtn->Checked());
         EXPECT_FALSE(f.OtherEdt->Enabled());
       },
       1, 2, 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDoc* d = Target(c.Pars);
    // The closing "end" paragraph stays outside the selection: with four paragraphs, last is 2.
    const int32_t last = static_cast<int32_t>(c.Pars.size()) - 2;
    d->SelectRange(0, 0, last, d->ParLength(last) - 1, 0);
    TInsertTableChoice choice;
    // Mode 1 converts the selected text instead of inserting an empty table, which changes the
    // caption and shows the separator panel.
    choice.Mode = 1;
    Script({Act<TInsTableForm>([&](TInsTableForm& f) {
              EXPECT_EQ(f.Caption(), u"Convert Text to Table");
              EXPECT_TRUE(f.SeparatePanel->Visible());
              c.Act(f);
            }),
            Press("OK")});
    ASSERT_TRUE(ExecuteInsTableForm(*d, choice));
    EXPECT_EQ(choice.Separator, c.Button);
    EXPECT_EQ(choice.Columns, c.Columns);
    EXPECT_EQ(choice.Rows, c.Rows);
    PopActiveDocument();
  }
}

TEST_F(TableDialogs, InsertTableCountsAndTheDefaultMenu) {
  TDoc* d = Target({R"("text")"});
  d->SetCaret(0, 0, 0, -1);
  // These settings hold the column and row counts that the dialog proposes the next time.
  GeneralOptions.TblData[0] = 4;
  GeneralOptions.InsTableRows = 3;
  // Insert mode: the stored counts; Restore is off without the file; the counts are stored.
  Script({Act<TInsTableForm>([](TInsTableForm& f) {
            EXPECT_EQ(f.Caption(), u"Insert Table");
            EXPECT_FALSE(f.SeparatePanel->Visible());
            EXPECT_EQ(f.ColEdt->Text(), u"4");
            EXPECT_EQ(f.RowEdt->Text(), u"3");
            EXPECT_TRUE(f.DefBtn->Enabled());
            EXPECT_TRUE(f.DefMenuItem1->Enabled);
            EXPECT_FALSE(f.DefMenuItem2->Enabled);
            // One more than the 63 columns allowed, so the first OK gives the message and leaves
            // the dialog open for the next step.
            f.ColEdt->SetText(u"64");
          }),
          Press("OK"),
          Act<TInsTableForm>([](TInsTableForm& f) {
            f.ColEdt->SetText(u"3");
            f.RowEdt->SetText(u"2");
          }),
          Press("OK")});
  ExecuteCommand(15900);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("between 1 and 63"), std::string::npos) << messages[0];
  EXPECT_EQ(GeneralOptions.TblData[0], 3);
  EXPECT_EQ(GeneralOptions.InsTableRows, 2);
  int32_t rows = 0;
  // IsRowEndPar adds 1 for each row-end paragraph, so the sum is the number of rows inserted.
  for (int32_t p = 0; p < d->ParCount(); ++p) rows += d->IsRowEndPar(p);
  EXPECT_EQ(rows, 2);

  // "Edit" closes the dialog without a table and reports the choice.
  TInsertTableChoice choice;
  // No button press follows, because the menu item closes the dialog by itself.
  Script({Act<TInsTableForm>([](TInsTableForm& f) { f.DefMenuItem1->Click(); })});
  EXPECT_FALSE(ExecuteInsTableForm(*d, choice));
  EXPECT_TRUE(choice.EditDefault);

  // "Restore" asks, deletes the file and turns itself off.
  const WideString path = GetDefaultTablePath();
  const std::string file = WideToUtf8(path);
  ASSERT_TRUE(SysForceDirectories(file.substr(0, file.rfind('/'))));
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the dialog runs.
  std::ofstream(file) << "{\\rtf1 }";
  ASSERT_TRUE(FileExists(path));
  // A fresh choice, since the last run left EditDefault set. RestoreAvailable is set by hand
  // because the dialog is opened without the command.
  choice = TInsertTableChoice{};
  choice.RestoreAvailable = true;
  // The question before the deletion needs a Yes; the fixture otherwise answers every message with
  // OK.
  answer = mrYes;
  messages.clear();
  Script({Act<TInsTableForm>([](TInsTableForm& f) {
            EXPECT_TRUE(f.DefMenuItem2->Enabled);
            f.DefMenuItem2->Click();
            EXPECT_FALSE(f.DefMenuItem2->Enabled);
          }),
          Press("Cancel")});
  EXPECT_FALSE(ExecuteInsTableForm(*d, choice));
  // The file is deleted as soon as the question is answered, so the Cancel that follows does not
  // bring it back.
  EXPECT_FALSE(FileExists(path));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("revert to the built-in default"), std::string::npos);
}

TEST_F(TableDialogs, InsertTableMatchesItsGoldenPictures) {
  TDoc* d = Target({R"("a,b")", R"("c,d")", R"("end")"});
  for (uint8_t mode : {0, 1}) {
    TInsertTableChoice choice;
    choice.Mode = mode;
    choice.Columns = 3;
    choice.Rows = 4;
    // Offset 3 is the end of "c,d", so both comma paragraphs are selected and "end" is not. This
    // has to come before Prepare, which is given the selected texts.
    if (mode == 1) d->SelectRange(0, 0, 1, 3, 0);
    auto form = CreateForm<TInsTableForm>();
    form->Prepare(choice, SelectedParagraphTexts(*d));
    form->Show();
    driver.Pump();
    ASSERT_NE(form->Buffer(), nullptr);
    EXPECT_TRUE(MatchesGoldenPicture(*form->Buffer(), mode == 0 ? "dialogs/insert-table.png" : "dialogs/convert-text-to-table.png"));
    form->Hide();
  }
}

}  // namespace
