// Table rows and cells of an RTF file: the row definition (\trowd, row and cell words, \cellx),
// the cell ends (\cell) and the row end (\row), which hands the finished row to the document.
#include <algorithm>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "files/rtf/RtfReader.h"

namespace {

// Edges, heights and paddings in twips stay within 22 inches either way.
constexpr int32_t kMaxTwips = 31680;

int32_t Limit(int32_t n, int32_t lo, int32_t hi) { return std::clamp(n, lo, hi); }

std::unique_ptr<TTableRow> NewRtfRow() {
  auto row = std::make_unique<TTableRow>();
  TRowFormat& f = row->Format;
  // A row read from a file has only what the file gives: no paddings and no preferred width.
  f.PreferredWidth = 0;
  f.LeftPadding = f.RightPadding = 0;
  f.Shading = static_cast<uint32_t>(kAutoColor);
  f.PatternColor = 0x80000000u;
  f.ShadingPercent = static_cast<int32_t>(0x80000000u);
  for (TBorderSide& side : f.RowBorders) side.Color = kAutoColor;
  return row;
}

// The row border a side word names: left, top, right, bottom, inside horizontal, inside vertical.
int RowBorderIndex(int32_t keyword) {
  switch (keyword) {
    case kwTrbrdrl:
      return 0;
    case kwTrbrdrt:
      return 1;
    case kwTrbrdrr:
      return 2;
    case kwTrbrdrb:
      return 3;
    case kwTrbrdrh:
      return 4;
    default:
      return 5;
  }
}

}  // namespace

TTableCell TRtfReader::NewRtfCell() {
  TTableCell cell;
  InitTableCell(cell);
  return cell;
}

TTableRow& TRtfReader::DefinedRow() {
  if (!RowDef) RowDef = NewRtfRow();
  return *RowDef;
}

void TRtfReader::ForgetBorderTarget(const TBorderSide* sides, int count) {
  for (int i = 0; i < count; ++i)
    if (BorderSide == sides + i) {
      BorderSide = nullptr;
      BorderTargets = 0;
    }
}

std::unique_ptr<TTableRow> TRtfReader::TakeDefinedRow() {
  // Border words must not reach a row that is gone or that the document now holds.
  if (RowDef) ForgetBorderTarget(RowDef->Format.RowBorders, 6);
  return std::move(RowDef);
}

void TRtfReader::ReplaceDefinedRow(std::unique_ptr<TTableRow> row) {
  TakeDefinedRow();
  RowDef = std::move(row);
}

void TRtfReader::BeginOwnRowState(TRowState& saved) {
  ForgetBorderTarget(CellDef.Borders, 4);
  saved.Row = TakeDefinedRow();
  saved.Cell = CellDef;
  saved.CellsEnded = CellsEnded;
  saved.Pars = std::move(RowPars);
  saved.Collecting = CollectingRowPars;
  saved.Open = RowOpen;
  CellDef = NewRtfCell();
  CellsEnded = 0;
  RowPars.clear();
  CollectingRowPars = RowOpen = false;
}

void TRtfReader::EndOwnRowState(TRowState& saved) {
  // The inner text's unfinished row is freed; a cell border word left pending there is dropped.
  ReplaceDefinedRow(std::move(saved.Row));
  ForgetBorderTarget(CellDef.Borders, 4);
  CellDef = saved.Cell;
  CellsEnded = saved.CellsEnded;
  RowPars = std::move(saved.Pars);
  CollectingRowPars = saved.Collecting;
  RowOpen = saved.Open;
}

void TRtfReader::NoteRowParagraphEnd() {
  if (CollectingRowPars && !TablesOff() && CurPar()->Format.Get(TParFormat::InTable) != 1) RowPars.push_back(CurPar());
}

void TRtfReader::TakeRowParagraphs() {
  for (TPar* par : RowPars) par->Format.Set(TParFormat::InTable, 1);
  RowPars.clear();
}

bool TRtfReader::ReadTableDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::TablesOff() const {
  return PasteReadsTablesAsText(Doc->PasteTarget) || Doc->TableRowList->Count >= kMaxReadRows;
}

void TRtfReader::EndTableParagraph(TParFormat& pf) {
  // Writers that leave out \intbl still end cells and rows: the paragraph that a cell or row end
  // closes is a table paragraph, and the one after it starts as the text's format said.
  const bool implied = CurPar()->Format.Get(TParFormat::InTable) == 0;
  if (implied) CurPar()->Format.Set(TParFormat::InTable, 1);
  ParagraphEnd(pf);
  if (implied) CurPar()->Format.Set(TParFormat::InTable, 0);
}

void TRtfReader::TableCellEnd(TParFormat& pf) {
  if (Flags & (rfHidden | rfFieldInstr)) return;
  if (!TablesOff() && CellsEnded < kMaxRowCells) {
    FlushPendingLead();
    AppendCode(icCellEnd, 0);
    ++CellsEnded;
    TakeRowParagraphs();
    EndTableParagraph(pf);
    CollectingRowPars = RowOpen = true;
  } else {
    AppendSpecialChar(2);
    ParagraphEnd(pf);
  }
}

void TRtfReader::TableRowEnd(TParFormat& pf) {
  if ((Flags & (rfHidden | rfFieldInstr)) || TablesOff()) return;
  TTableRow& row = DefinedRow();
  TRowFormat& f = row.Format;
  // The paragraph end's target follows the current paragraph when it is that paragraph's format.
  TParFormat* target = &pf;
  const bool followsPar = target == &CurPar()->Format;
  // Cells without their \cell: each gets a paragraph of its own (the first takes the text
  // written since the last \cell), so that every cell keeps its text and ends its paragraph.
  while (CellsEnded < f.CellCount) {
    FlushPendingLead();
    AppendCode(icCellEnd, 0);
    ++CellsEnded;
    EndTableParagraph(*target);
    if (followsPar) target = &CurPar()->Format;
  }
  // Cells ended beyond the definition: each 720 twips right of the one before.
  while (f.CellCount < CellsEnded) {
    CellDef = NewRtfCell();
    const int32_t before = f.CellCount > 0 ? f.Cells[f.CellCount - 1].RightEdge : f.LeftEdge;
    CellDef.RightEdge = std::min(before + 720, kMaxTwips);
    if (!f.AddCell(CellDef)) break;
  }
  TakeRowParagraphs();
  // The row-end paragraph holds nothing but the row-end code: text since the last cell is dropped.
  FlushPendingLead();
  TPar* par = CurPar();
  par->Text.SetSize(0);
  par->Length = 0;
  par->AppendCode(icRowEnd, static_cast<int32_t>(row.Handle));
  par->TextChanged();
  // A following row without \trowd repeats this definition.
  auto next = std::make_unique<TTableRow>();
  next->Format = f;
  Doc->TableRowList->Add(RowDef.get());
  (void)TakeDefinedRow().release();
  RowDef = std::move(next);
  CellsEnded = 0;
  EndTableParagraph(*target);
  if (followsPar) target = &CurPar()->Format;
  // The paragraph after a row is no table paragraph, whatever \intbl said before the row: a
  // section break there starts a section, and text there is a table's only when a cell end
  // follows (it then waits for it as a cell's earlier paragraphs do).
  CurPar()->Format.Set(TParFormat::InTable, 0);
  target->Set(TParFormat::InTable, 0);
  RowOpen = false;
  CollectingRowPars = !TablesOff();
}

bool TRtfReader::DispatchTableWord(const TRtfControlWord& w, TParFormat& pf) {
  const int32_t n = w.Parameter;
  switch (w.Index) {
    case kwTrowd:
      ReplaceDefinedRow(NewRtfRow());
      // The text of a new row begins: paragraphs ended before its first cell end are its.
      if (!TablesOff()) {
        RowPars.clear();
        CollectingRowPars = RowOpen = true;
      }
      return true;
    case kwTrleft:
      DefinedRow().Format.LeftEdge = Limit(n, -kMaxTwips, kMaxTwips);
      return true;
    case kwTrql:
    case kwTrqc:
    case kwTrqr:
      DefinedRow().Format.Alignment = w.Index == kwTrql ? 0 : w.Index == kwTrqc ? 1 : 2;
      return true;
    case kwTrrh:
      DefinedRow().Format.Height = Limit(n, -kMaxTwips, kMaxTwips);
      return true;
    case kwTrgaph:
      DefinedRow().Format.LeftPadding = DefinedRow().Format.RightPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwTrpaddl:
      DefinedRow().Format.LeftPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwTrpaddt:
      DefinedRow().Format.TopPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwTrpaddr:
      DefinedRow().Format.RightPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwTrpaddb:
      DefinedRow().Format.BottomPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwTrpaddfl:
    case kwTrpaddft:
    case kwTrpaddfr:
    case kwTrpaddfb:
    case kwClpadfl:
    case kwClpadft:
    case kwClpadfr:
    case kwClpadfb:
      // Paddings are read in twips whatever unit these name.
      return true;
    case kwTrcbpat:
      DefinedRow().Format.Shading = static_cast<uint32_t>(ColorFromTable(n));
      return true;
    case kwTrcfpat:
      DefinedRow().Format.PatternColor = static_cast<uint32_t>(ColorFromTable(n));
      return true;
    case kwTrshdng:
      if (n >= 0 && n <= 10000) DefinedRow().Format.ShadingPercent = n;
      return true;
    case kwTrkeep:
      DefinedRow().Format.KeepTogether = 1;
      return true;
    case kwTrhdr:
      DefinedRow().Format.HeaderRow = 1;
      return true;
    case kwTrftswidth:
      DefinedRow().Format.WidthType = n;
      return true;
    case kwTrwwidth:
      DefinedRow().Format.PreferredWidth = DefinedRow().Format.WidthType == 2 ? n : 0;
      return true;
    case kwTrbrdrl:
    case kwTrbrdrt:
    case kwTrbrdrr:
    case kwTrbrdrb:
    case kwTrbrdrh:
    case kwTrbrdrv:
      SetBorderSide(&DefinedRow().Format.RowBorders[RowBorderIndex(w.Index)], false);
      return true;
    case kwClpadl:
      CellDef.LeftPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwClpadt:
      CellDef.TopPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwClpadr:
      CellDef.RightPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwClpadb:
      CellDef.BottomPadding = Limit(n, 0, kMaxTwips);
      return true;
    case kwClrltvwdth:
      CellDef.RelativeWidth = 1;
      return true;
    case kwClvertalt:
    case kwClvertalc:
    case kwClvertalb:
      CellDef.VertAlign = w.Index == kwClvertalt ? 0 : w.Index == kwClvertalc ? 1 : 2;
      return true;
    case kwClvmgf:
      CellDef.MergeFirst = CellDef.MergeContinue = 1;
      return true;
    case kwClvmrg:
      CellDef.MergeContinue = 1;
      return true;
    case kwClcbpat:
      CellDef.Shading = static_cast<uint32_t>(ColorFromTable(n));
      return true;
    case kwClcfpat:
      CellDef.PatternColor = static_cast<uint32_t>(ColorFromTable(n));
      return true;
    case kwClshdng:
      if (n >= 0 && n <= 10000) CellDef.ShadingPercent = static_cast<uint16_t>(n);
      return true;
    case kwClbrdrl:
      SetBorderSide(&CellDef.Borders[0], false);
      return true;
    case kwClbrdrt:
      SetBorderSide(&CellDef.Borders[1], false);
      return true;
    case kwClbrdrr:
      SetBorderSide(&CellDef.Borders[2], false);
      return true;
    case kwClbrdrb:
      SetBorderSide(&CellDef.Borders[3], false);
      return true;
    case kwCellx:
      if (!TablesOff() && DefinedRow().Format.CellCount < kMaxRowCells) {
        // The lower limit keeps cell widths (differences of edges) within 32 bits.
        CellDef.RightEdge = Limit(n, -kMaxTwips, kMaxTwips);
        (void)DefinedRow().Format.AddCell(CellDef);
        CellDef = NewRtfCell();
      }
      BorderSide = nullptr;
      BorderTargets = 0;
      return true;
    case kwIntbl:
      // Only the text's paragraphs: a style or list level holding the word gives no table.
      if (!TablesOff() && &pf == &CurPar()->Format) pf.Set(TParFormat::InTable, 1);
      return true;
    case kwCell:
      TableCellEnd(pf);
      return true;
    case kwRow:
      TableRowEnd(pf);
      return true;
    default:
      return false;
  }
}
