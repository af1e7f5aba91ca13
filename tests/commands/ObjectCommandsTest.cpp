// The object commands: picture layout presets, stacking order and colours, tables (insert in both
// modes, properties, cell alignments, deleting and splitting cells, conversion to text, header
// rows), section merging and format comparison.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "commands/ObjectCommands.h"
#include "commands/StandIns.h"
#include "commands/ViewCommands.h"
#include "dialogs/SmallDialogs.h"
#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Tables.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "tests/support/DocBuilder.h"

namespace {

class ObjectCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    general_ = GeneralOptions;
    ObjectCommandHost() = TObjectCommandHost{};
    ResetCommandNeighbours();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return mrOk;
    });
  }
  void TearDown() override {
    while (CommandTargetDepth() > 0) PopActiveDocument();
    GeneralOptions = general_;
    ObjectCommandHost() = TObjectCommandHost{};
    SetInsTableFormHook(nullptr);
    SetTablePropsFormHook(nullptr);
    SetSplitCellsFormHook(nullptr);
    SetDelCellsFormHook(nullptr);
    SetTableToTextFormHook(nullptr);
    SetMessageDlgHook(nullptr);
    for (auto& d : docs) ForgetCompareFormatting(*d);
  }
  TDoc* Target(std::initializer_list<std::string_view> pars) {
    docs.push_back(BuildPars(pars, true));
    PushActiveDocument(docs.back().get());
    return docs.back().get();
  }
  // A table of two rows of three cells, and a paragraph after it.
  TDoc* TableTarget() {
    return Target({R"("a1"{cell})", R"("b1"{cell})", R"("c1"{cell})", R"({row})", R"("a2"{cell})", R"("b2"{cell})",
                   R"("c2"{cell})", R"({row})", R"("after")"});
  }
  static TTableRow* Row(TDoc* d, int32_t rowEndPar) { return d->GetTableRow(rowEndPar); }
  // The selected picture: a floating one stays selected after a command, an inline one is the
  // selected text's.
  static TShape* SelectedPicture(TDoc* d) {
    TList* list = AcquireList();
    d->CollectSelectedObjects(list, nullptr, 1);
    TShape* s = list->Count ? list->Get<TShape>(0) : nullptr;
    ReleaseList(list);
    return s;
  }
  std::vector<std::unique_ptr<TDoc>> docs;
  std::vector<std::string> messages;

 private:
  TGeneralOptions general_;
};

TEST_F(ObjectCommands, PictureLayoutPresets) {
  struct Case {
    TCommandId id;
    int32_t wrap;
    int32_t behind;  // kShapeNone: the property is absent
    int32_t posh, posv;
  } cases[] = {
      {15082, 2, kShapeNone, kShapeNone, kShapeNone},  // square: the picture leaves the line
      {15084, 3, 1, kShapeNone, kShapeNone},           // behind text
      {15085, 3, kShapeNone, kShapeNone, kShapeNone},  // in front of text
      {15104, 2, kShapeNone, 3, 2},                    // right, centre
      {15097, 2, kShapeNone, 1, 1},                    // left, top
      {15086, 4, 1, 1, 1},                             // tight keeps the position
      {15081, 0, kShapeNone, kShapeNone, kShapeNone},  // back in line
  };
  TDoc* d = Target({R"("x"{shape png 40x20}"y")"});
  d->SelectRange(0, 1, 0, 2, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(SelectedPicture(d), nullptr);
    ExecuteCommand(c.id);
    TShape* shape = SelectedPicture(d);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Props.WrapType, c.wrap);
    // The wrapping or the place just chosen is the one checked.
    const TCommandId group = c.id <= 15087 ? 15081 : 15097, last = c.id <= 15087 ? 15087 : 15105;
    for (TCommandId other = group; other <= last; ++other) EXPECT_EQ(GetCommandState(other), other == c.id) << other;
    EXPECT_EQ(shape->Props.HasProp(spBehindDocument) ? shape->Props.GetProp(spBehindDocument) : kShapeNone, c.behind);
    if (c.posh != kShapeNone) {
      EXPECT_EQ(shape->Props.GetProp(spPosH), c.posh);
      EXPECT_EQ(shape->Props.GetProp(spPosV), c.posv);
      EXPECT_EQ(shape->Props.GetProp(spPosRelH), 0);
    }
    if (c.wrap == 4) {
      // Tight wrapping outlines the picture itself; reset gives the plain frame back.
      EXPECT_GE(shape->Props.WrapPolygon.size(), 3u);
      ExecuteCommand(15089);
      EXPECT_FALSE(SelectedPicture(d)->Props.HasCustomWrapPolygon());
    }
  }
  // Each change was one undoable step.
  EXPECT_NE(d->UndoOperation(), nullptr);
}

TEST_F(ObjectCommands, MoveWithTextAndFixOnPage) {
  TDoc* d = Target({R"("x"{shape png 40x20}"y")"});
  d->SelectRange(0, 1, 0, 2, 0);
  // An inline picture moves with its text anyway: nothing to do.
  const std::string before = DumpDocument(*d);
  ExecuteCommand(15096);
  EXPECT_EQ(DumpDocument(*d), before);
  EXPECT_EQ(GetCommandState(15095), 0);
  EXPECT_EQ(GetCommandState(15096), 0);
  ExecuteCommand(15082);
  TShape* shape = SelectedPicture(d);
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Props.GetProp(spPosRelV), 2);  // floated relative to its paragraph
  ExecuteCommand(15096);
  EXPECT_EQ(SelectedPicture(d)->Props.GetProp(spPosRelV), 0);
  EXPECT_EQ(GetCommandState(15096), 1);
  EXPECT_EQ(GetCommandState(15095), 0);
  ExecuteCommand(15095);
  EXPECT_EQ(SelectedPicture(d)->Props.GetProp(spPosRelV), 2);
  EXPECT_EQ(GetCommandState(15095), 1);
  EXPECT_EQ(GetCommandState(15096), 0);
}

TEST_F(ObjectCommands, StackingOrderAndColourReduction) {
  TDoc* d = Target(
      {R"({field< #0 kind 7 shape png 40x20 wrap=3 z=0}{field> #0 kind 7}"one "{field< #1 kind 7 shape png 40x20 wrap=3 z=1}{field> #1 kind 7}"two")",
       R"("x"{shape png 40x20}"y")"});
  std::vector<TShape*> floating;
  for (int32_t i = 0; i < d->FieldList->Count; ++i)
    if (TField* f = d->FieldList->Get<TField>(i); f->Object) floating.push_back(f->Object);
  ASSERT_EQ(floating.size(), 2u);
  d->SelectedObjects->Clear();
  d->SelectRange(0, 0, 0, 1, 0);
  TList* list = AcquireList();
  d->CollectSelectedObjects(list, nullptr, 1);
  const int32_t selected = list->Count;
  ReleaseList(list);
  if (selected == 1) {
    const int32_t before = floating[0]->Props.ZOrder;
    ExecuteCommand(15092);  // bring to front
    EXPECT_GT(floating[0]->Props.ZOrder, before);
    EXPECT_GT(floating[0]->Props.ZOrder, floating[1]->Props.ZOrder);
  }
  // 15050 reduces the picture to 2 colours, 15057 to 256.
  d->SelectRange(1, 1, 1, 2, 0);
  TShape* inline_ = nullptr;
  list = AcquireList();
  d->CollectSelectedObjects(list, nullptr, 1);
  if (list->Count) inline_ = list->Get<TShape>(0);
  ReleaseList(list);
  ASSERT_NE(inline_, nullptr);
  ASSERT_GT(inline_->Picture->GetColorCount(), 2);
  ExecuteCommand(15050);
  d->SelectRange(1, 1, 1, 2, 0);
  list = AcquireList();
  d->CollectSelectedObjects(list, nullptr, 1);
  ASSERT_EQ(list->Count, 1);
  EXPECT_LE(list->Get<TShape>(0)->Picture->GetColorCount(), 2);
  ReleaseList(list);
}

TEST_F(ObjectCommands, InsertTableInBothModes) {
  // Mode 0: the counts come from the settings and are stored back.
  TDoc* d = Target({R"("one")", R"("two")"});
  GeneralOptions.TblData[0] = 4;
  GeneralOptions.InsTableRows = 2;
  std::vector<uint8_t> modes;
  SetInsTableFormHook([&](TInsertTableChoice& c) {
    modes.push_back(c.Mode);
    if (c.Mode == 0) {
      EXPECT_EQ(c.Columns, 4);
      EXPECT_EQ(c.Rows, 2);
      c.Columns = 3;
      c.Rows = 2;
    } else {
      c.Separator = 2;  // commas
      c.Columns = 2;
    }
    return true;
  });
  d->SelectRange(1, 0, 1, 0, 0);
  ExecuteCommand(15900);
  EXPECT_EQ(GeneralOptions.TblData[0], 3);
  EXPECT_EQ(GeneralOptions.InsTableRows, 2);
  int32_t rowEnds = 0;
  for (int32_t p = 0; p < d->ParCount(); ++p) rowEnds += d->IsRowEndPar(p);
  EXPECT_EQ(rowEnds, 2);
  ASSERT_NE(Row(d,
                [&] {
                  for (int32_t p = 0; p < d->ParCount(); ++p)
                    if (d->IsRowEndPar(p)) return p;
                  return -1;
                }()),
            nullptr);

  // Mode 1: the selected text becomes a table split at commas.
  TDoc* text = Target({R"("a,b")", R"("c,d")"});
  text->SelectRange(0, 0, 1, 3, 0);
  ExecuteCommand(15900);
  EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1}));
  EXPECT_TRUE(text->IsTablePar(0));
  EXPECT_EQ(DumpParText(*text->Par(0)), "\"a\"{cell}");
}

TEST_F(ObjectCommands, InsertTableRefusesAScatteredSelection) {
  TDoc* d = Target({R"("first words")", R"("second words")"});
  int dialogs = 0;
  SetInsTableFormHook([&](TInsertTableChoice&) { return ++dialogs, false; });
  TCompoundFragment* sel = d->Selection;
  sel->SetRange(TextRange(0, 0, 0, 5));
  sel->AddRangeRec(TextRange(1, 0, 1, 6));
  d->SelectionChanged();
  const std::string before = DumpDocument(*d);
  ExecuteCommand(15900);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("non-contiguous"), std::string::npos);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(DumpDocument(*d), before);
}

TEST_F(ObjectCommands, TablePropertiesAlignmentsAndHeaderRows) {
  TDoc* d = TableTarget();
  // Properties: the dialog's row height reaches every row in one step.
  SetTablePropsFormHook([](TFormatRowsArgs& r) {
    for (TRowFormat& f : r.Formats) f.Height = 600;
    return true;
  });
  d->SelectRange(0, 0, 0, 0, 0);
  ExecuteCommand(16000);
  EXPECT_EQ(Row(d, 3)->Format.Height, 600);
  EXPECT_EQ(Row(d, 7)->Format.Height, 600);

  // The nine alignments: vertical from id div 3, paragraph alignment from id mod 3.
  struct Align {
    TCommandId id;
    uint8_t vertical;
    int32_t par;
  } aligns[] = {{16120, 0, 0}, {16124, 1, 1}, {16128, 2, 2}, {16125, 1, 2}};
  for (const Align& a : aligns) {
    SCOPED_TRACE(a.id);
    d->SelectRange(4, 0, 5, 1, 0);  // a2 and b2
    ExecuteCommand(a.id);
    EXPECT_EQ(Row(d, 7)->Format.Cells[0].VertAlign, a.vertical);
    EXPECT_EQ(Row(d, 7)->Format.Cells[1].VertAlign, a.vertical);
    EXPECT_EQ(Row(d, 7)->Format.Cells[2].VertAlign, 0);
    EXPECT_EQ(Row(d, 3)->Format.Cells[0].VertAlign, 0);
    EXPECT_EQ(d->Par(4)->Format.Get(TParFormat::Alignment), a.par);
  }

  // Header rows: the first row becomes one, then the two rows from the top become header rows
  // together, and again on both clears them.
  d->SelectRange(0, 0, 0, 0, 0);
  ExecuteCommand(16190);
  EXPECT_EQ(Row(d, 3)->Format.HeaderRow, 1);
  EXPECT_EQ(Row(d, 7)->Format.HeaderRow, 0);
  d->SelectRange(0, 0, 5, 1, 0);
  ExecuteCommand(16190);
  EXPECT_EQ(Row(d, 3)->Format.HeaderRow, 1);
  EXPECT_EQ(Row(d, 7)->Format.HeaderRow, 1);
  ExecuteCommand(16190);
  EXPECT_EQ(Row(d, 3)->Format.HeaderRow, 0);
  EXPECT_EQ(Row(d, 7)->Format.HeaderRow, 0);
  // The second row alone cannot repeat: there is no header row above it.
  d->SelectRange(4, 0, 4, 0, 0);
  ExecuteCommand(16190);
  EXPECT_EQ(Row(d, 7)->Format.HeaderRow, 0);
}

TEST_F(ObjectCommands, CellDialogsStoreTheirChoices) {
  TDoc* d = TableTarget();
  // Split Cells with 1 x 1 changes nothing and offers 2 columns next time.
  GeneralOptions.TblData[1] = 3;
  SetSplitCellsFormHook([](int32_t& columns, int32_t& rows) {
    EXPECT_EQ(columns, 3);
    columns = rows = 1;
    return true;
  });
  d->SelectRange(0, 0, 0, 0, 0);
  const std::string before = DumpDocument(*d);
  ExecuteCommand(16111);
  EXPECT_EQ(GeneralOptions.TblData[1], 2);
  EXPECT_EQ(DumpDocument(*d), before);

  // Delete Cells: the choice (left) is stored; Cancel does nothing.
  GeneralOptions.Flags &= ~0x2000u;
  bool answer = false;
  SetDelCellsFormHook([&](bool& left) {
    EXPECT_FALSE(left);
    left = true;
    return answer;
  });
  d->SelectRange(1, 0, 1, 3, 0);
  ExecuteCommand(16150);
  EXPECT_FALSE(GeneralOptions.Flags & 0x2000);
  EXPECT_EQ(DumpDocument(*d), before);
  answer = true;
  ExecuteCommand(16150);
  EXPECT_TRUE(GeneralOptions.Flags & 0x2000);
  EXPECT_EQ(DumpDocument(*d).find("b1"), std::string::npos);
}

TEST_F(ObjectCommands, TableToTextSeparators) {
  struct Case {
    int32_t stored;
    uint8_t shownButton;
    uint8_t chosen;
    std::u16string other;
    int32_t wantStored;
    const char* wantText;
  } cases[] = {
      {2, 0, 1, u"", 9, "\"a1\"{tab}\"b1\"{tab}\"c1\""},
      {9, 1, 2, u"", 44, "\"a1,b1,c1\""},
      {44, 2, 3, u";", ';', "\"a1;b1;c1\""},
      {';', 3, 3, u"\x01", 9, "\"a1\"{tab}\"b1\"{tab}\"c1\""},  // a control character is no separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TDoc* d = TableTarget();
    GeneralOptions.TableToText_CellSep = c.stored;
    SetTableToTextFormHook([&](TTableToTextChoice& choice) {
      EXPECT_EQ(choice.Button, c.shownButton);
      choice.Button = c.chosen;
      choice.Other = c.other;
      return true;
    });
    d->SelectRange(0, 0, 0, 0, 0);
    ExecuteCommand(16160);
    EXPECT_EQ(GeneralOptions.TableToText_CellSep, c.wantStored);
    EXPECT_FALSE(d->IsTablePar(0));
    EXPECT_EQ(DumpParText(*d->Par(0)).rfind(c.wantText, 0), 0u) << DumpParText(*d->Par(0));
  }
}

TEST_F(ObjectCommands, SectionPropertiesShowTheSectionsPanel) {
  Target({R"("one")"});
  const TViewOptions view = ViewOptions;
  struct Case {
    uint32_t removed, second;
    uint8_t position;
    int wantBoard;
  } cases[] = {{0, 0, 0, 0}, {0x8, 0, 0, 0}, {0, 0x8, 2, 1}};
  for (const Case& c : cases) {
    ViewOptions.ControlBoard[0] = 1;
    ViewOptions.ControlBoard[1] = c.position;
    ViewOptions.DisCBTabs = c.removed;
    ViewOptions.CBTabs2 = c.second;
    std::vector<std::pair<int, int>> shown;
    ViewCommandHost().ShowPanel = [&](int board, int panel) { shown.push_back({board, panel}); };
    // The executor alone: the command is offered on a section break only.
    CommandManager()->ExecuteObjectCommand(15643);
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{c.wantBoard, 3}}));
    EXPECT_FALSE(ViewOptions.DisCBTabs & 0x8);  // never taken away
  }
  ViewCommandHost() = TViewCommandHost{};
  ViewOptions = view;
}

TEST_F(ObjectCommands, CompareFormattingModes) {
  TDoc* d = Target({R"("plain "{Bold=1}"bold")"});
  TCompareFormatting& c = CompareFormattingOf(*d);
  // Two ranges: compared at once.
  d->Selection->SetRange(TextRange(0, 0, 0, 5));
  d->Selection->AddRangeRec(TextRange(0, 6, 0, 10));
  d->SelectionChanged();
  ExecuteCommand(17005);
  EXPECT_EQ(c.Mode, 3);
  // One range: it waits for the next; pressed again it shows the one.
  d->SelectRange(0, 0, 0, 5, 0);
  ExecuteCommand(17005);
  EXPECT_EQ(c.Mode, 2);
  EXPECT_EQ(d->Caret.Pos, (TTextPos{0, 5}));
  ExecuteCommand(17005);
  EXPECT_EQ(c.Mode, 1);
}

TEST_F(ObjectCommands, DropCapFormatAndRemoval) {
  TDoc* d = Target({R"("Once upon a time")", R"("second")"});
  d->ApplyDropCap(0, TDropCapOptions{1, 3, 0, WideString()});
  d->SelectRange(0, 0, 0, 0, 0);
  SetDropCapFormHook([](TDropCapOptions& o) {
    EXPECT_EQ(o.Lines, 3);
    o.Lines = 2;
    return true;
  });
  ExecuteCommand(15130);
  ASSERT_NE(d->GetParDropCap(0), nullptr);
  EXPECT_EQ(d->GetParDropCap(0)->DropCap->Lines, 2);
  // Position 0 in the dialog removes the drop cap.
  SetDropCapFormHook([](TDropCapOptions& o) {
    o.Position = 0;
    return true;
  });
  d->SelectRange(0, 0, 0, 0, 0);
  ExecuteCommand(15130);
  SetDropCapFormHook(nullptr);
  EXPECT_EQ(d->GetParDropCap(0), nullptr);
}

// Selecting the pictures, the drop cap or the floating pictures of the selection: what becomes
// selected, where the caret goes, and that the view comes to the selected item.
TEST_F(ObjectCommands, SelectObjectsSelectsTheItemsAndBringsThemIntoView) {
  // An inline picture inside a wider selection: the picture alone, the caret at its end.
  TDoc* d = Target({R"("x"{shape png 40x20}"y")", R"("second")"});
  d->SelectRange(0, 0, 1, 3, 0);
  ExecuteCommand(15045);
  ASSERT_EQ(d->Selection->Count(), 1);
  EXPECT_EQ(d->Selection->Ranges(0)->Start.Pos, (TTextPos{0, 1}));
  EXPECT_EQ(d->Selection->Ranges(0)->End.Pos, (TTextPos{0, 2}));
  EXPECT_EQ(d->Caret.Pos, (TTextPos{0, 2}));

  // The drop cap of the caret's paragraph: its whole field.
  TDoc* capped = Target({R"("Once upon a time")", R"("second")"});
  capped->ApplyDropCap(0, TDropCapOptions{1, 3, 0, WideString()});
  capped->SelectRange(0, 6, 0, 6, 0);
  ASSERT_FALSE(capped->HasSelection());
  ExecuteCommand(15131);
  ASSERT_TRUE(capped->HasSelection());
  capped->RefreshSelectionObjectLists(255);
  ASSERT_NE(capped->GetParDropCap(0), nullptr);
  TTextRange field;
  ASSERT_TRUE(capped->CopyFieldRange(capped->GetParDropCap(0), field));
  EXPECT_EQ(capped->Selection->Ranges(0)->Start.Pos, field.Start.Pos);
  EXPECT_EQ(capped->Selection->Ranges(0)->End.Pos, field.End.Pos);
  // The caret went into the field's range (it may not stand inside a drop cap: at its start).
  auto before = [](const TTextPos& a, const TTextPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); };
  EXPECT_FALSE(before(capped->Caret.Pos, field.Start.Pos) || before(field.End.Pos, capped->Caret.Pos));
  EXPECT_EQ(capped->Caret.Pos.Par, 0);
  EXPECT_NE(capped->Caret.Pos.Offset, 6);

  // A picture far below the view: selected, it is brought into view.
  std::string text;
  for (int i = 0; i < 80; ++i) text += "par " + std::to_string(i) + " \"a line of text\"\n";
  text += "par 80 \"x\"{shape png 40x20}\"y\"\n";
  docs.push_back(BuildDoc(text, true));
  TDoc* tall = docs.back().get();
  PushActiveDocument(tall);
  ASSERT_NE(tall->Form, nullptr);
  tall->Form->SetBounds(0, 0, 600, 400);
  tall->Form->ArrangeControls(tall->Form->ClientRect());
  tall->FormatAllPages();
  tall->ArrangePages();
  const int32_t last = tall->ParCount() - 1;
  tall->SelectRange(last, 0, last, 3, 0);
  tall->ScrollToY(0);
  ASSERT_FALSE(tall->AllSelectedItemsVisible());
  ExecuteCommand(15045);
  EXPECT_EQ(tall->Selection->Ranges(0)->Start.Pos, (TTextPos{last, 1}));
  EXPECT_GT(tall->ScrollY, 0);
  EXPECT_TRUE(tall->AllSelectedItemsVisible());

  // A floating picture selected alone, the caret in another paragraph: the caret goes to the
  // paragraph the picture is anchored in, and the picture stays selected.
  TDoc* floating = Target({R"({field< #0 kind 7 shape png 40x20 wrap=3 z=0}{field> #0 kind 7}"one two")", R"("caret here")"});
  TShape* shape = nullptr;
  for (int32_t i = 0; i < floating->FieldList->Count; ++i)
    if (TField* f = floating->FieldList->Get<TField>(i); f->Object) shape = f->Object;
  ASSERT_NE(shape, nullptr);
  floating->SelectRange(1, 2, 1, 2, 0);
  floating->SelectedObjects->Clear();
  floating->SelectedObjects->Add(reinterpret_cast<TListItem>(shape));
  ExecuteCommand(15045);
  EXPECT_EQ(floating->Caret.Pos.Par, 0);
  ASSERT_EQ(floating->SelectedObjects->Count, 1);
  EXPECT_EQ(floating->SelectedObjects->Get<TShape>(0), shape);
}

}  // namespace
