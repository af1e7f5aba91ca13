// The RTF writer's body: the first section's properties, the note separators, the paragraphs of
// the range with section breaks, table rows, fields, bookmarks, notes, drop caps, pictures and
// shapes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "files/DocSave.h"
#include "files/rtf/RtfWriter.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Streams.h"

namespace {

// Formats one or two numbers into control words. A format with a single %d leaves b unused, and
// snprintf cuts text that would not fit the 96 bytes instead of overrunning them.
std::string Printf(const char* format, int32_t a, int32_t b = 0) {
  char text[96];
  snprintf(text, sizeof text, format, a, b);
  return text;
}

// A write of other paragraphs in the middle of one (a note, a header or footer): what the
// paragraph writer keeps of the paragraph it is in comes back afterwards.
class TNestedParagraphs {
 public:
  // Copies the four members at construction, so it has to be declared before the first nested
  // WriteParagraph call changes them.
  explicit TNestedParagraphs(TRtfWriter& w)
      : w_(w), par_(w.CurPar), index_(w.CurParIndex), inForce_(w.InForce), bullet_(w.LabelBullet) {}
  // Runs on an exception as well, so an aborted note or header does not leave the writer pointing
  // at its paragraph.
  ~TNestedParagraphs() {
    w_.CurPar = par_;
    w_.CurParIndex = index_;
    w_.InForce = inForce_;
    w_.LabelBullet = bullet_;
  }
  TNestedParagraphs(const TNestedParagraphs&) = delete;
  TNestedParagraphs& operator=(const TNestedParagraphs&) = delete;

 private:
  TRtfWriter& w_;
  TPar* par_;
  int32_t index_;
  TCharFormat inForce_;
  char16_t bullet_;
};

// The current character format, character set and paragraph format, put back when the scope ends
// (a group closed over them gave the reader its old state back).
class TSavedFormats {
 public:
  // The copy must be taken before the group's first format change. The scope must end after
  // CloseGroup, because only then is the reader back at these formats.
  explicit TSavedFormats(TRtfWriter& w)
      : w_(w), char_(w.State.CurrentCharFormat), charset_(w.State.Charset), par_(w.CurParFormat) {}
  // Writes nothing to the file. It only brings the writer's record in line with what the reader
  // restored at the closing brace; otherwise later format differences would be computed against
  // formats that ended with the group.
  ~TSavedFormats() {
    w_.State.CurrentCharFormat = char_;
    w_.State.Charset = charset_;
    w_.CurParFormat = par_;
  }
  TSavedFormats(const TSavedFormats&) = delete;
  TSavedFormats& operator=(const TSavedFormats&) = delete;

 private:
  TRtfWriter& w_;
  TCharFormat char_;
  int32_t charset_;
  TParFormat par_;
};

// A row or cell whose shading equals this value gets no shading keyword at all, and ColourIndex is
// not asked for it.
constexpr uint32_t kAutoShading = 0xFF000000u;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The body

void TRtfWriter::WriteBody() {
  const TTextRange& r = Ctx.Options.Range;
  const bool tableCopy = TableSelectionKind() != 0;
  if (!(Options() & sfNoDocumentSettings)) {
    // Only a range that starts in the main story and contains the end of its first section writes
    // that section's properties. A table copy never does, so the rows take on the page setup of
    // the place they land in.
    if (r.Start.Pos.Par < Doc->StoryCounts[0] && !tableCopy) {
      TSection* section = Doc->GetParSection(r.Start.Pos.Par);
      if (section && section->EndsAtOrBefore(r)) WriteSectionProps(section);
    }
    WriteKeywordInt(kwFet, Ctx.HasEndnotes ? 1 : 0);
    // NoteSeparators holds two bits: 1 for the footnote pair of groups and 2 for the endnote pair.
    // With both set and no notes in the document nothing needs saying. Otherwise all four groups
    // are written.
    if (Ctx.HasFootnotes || Ctx.HasEndnotes || Doc->NoteSeparators != 3) {
      static constexpr int32_t kGroups[4] = {kwFtnsep, kwFtnsepc, kwAftnsep, kwAftnsepc};
      for (int i = 0; i < 4; ++i) {
        WriteDestKeyword(kGroups[i]);
        WriteKeyword(kwPard);
        WriteKeyword(kwPlain);
        // A cleared bit leaves the group with an empty paragraph, which tells the reader there is
        // no separator. With NoteSeparators 1, groups 0 and 1 get their separator characters while
        // groups 2 and 3 stay empty.
        if (Doc->NoteSeparators & (i < 2 ? 1 : 2)) WriteKeyword(i % 2 == 0 ? kwChftnsep : kwChftnsepc);
        WriteParEnd();
        CloseGroup();
      }
    }
  }
  ResetFormats();

  // The end may lie past the last paragraph, so it is clamped before use as an index; an empty
  // result writes no paragraphs and closes no fields.
  const int32_t first = r.Start.Pos.Par, last = std::min(r.End.Pos.Par, Doc->ParCount() - 1);
  if (first > last) return;
  for (int32_t p = first; p <= last; ++p) {
    // The offsets apply only to the outer paragraphs: for a range from (4, 3) to (6, 2), paragraph
    // 4 is written from 3 to its end, 5 whole, and 6 from 0 to 2. When first equals last both
    // offsets apply to the same paragraph.
    WriteParagraph(p, p == first ? r.Start.Pos.Offset : 0, p == last ? r.End.Pos.Offset : -1);
    ++Ctx.ParCounter;
    Ctx.UpdateSaveProgress();
  }
  // Fields still open close their groups.
  while (!OpenFields.empty()) {
    // Fields are closed from the innermost outwards. The size comparison makes the loop end: when
    // WriteFieldCode returns without removing the entry, it is dropped here.
    const size_t before = OpenFields.size();
    WriteFieldCode(icFieldEnd, OpenFields.back(), last, r.End.Pos.Offset);
    if (OpenFields.size() == before) OpenFields.pop_back();
  }
  if (ToFile()) {
    // A row-end paragraph counts as table content even when its InTable attribute is not 1.
    const bool lastInTable = Doc->Par(last)->Format.Get(TParFormat::InTable) == 1 || Doc->IsRowEndPar(last);
    // A range that stops before the end of its last paragraph never reached that paragraph's mark,
    // so the mark is supplied here. A table copy needs one as well when it ends in ordinary text.
    if ((tableCopy && !lastInTable) || r.End.Pos.Offset < Doc->ParLength(last)) WriteParEnd();
  }
}

// ---------------------------------------------------------------------------------------------
// Sections

void TRtfWriter::WriteSectionBreak(TSection* section, int32_t par, int32_t) {
  // \sect ends the section and \sectd clears its settings in the reader, so the next section's
  // properties must come after both. They stand before the text they govern.
  WriteKeyword(kwSect);
  WriteKeyword(kwSectd);
  if (par + 1 < Doc->StoryCounts[0])
    if (TSection* next = Doc->GetParSection(par + 1); next && next != section) WriteSectionProps(next);
  // The break kind is stored with the section that ends here, but RTF states it among the
  // properties of the section that begins. That is why the old section is passed after the new
  // one's properties.
  WriteSectionBreakKind(section);
}

void TRtfWriter::WriteSectionBreakKind(TSection* section) {
  // A break code whose handle names no section still gets its \sect from the caller, with the
  // reader's default kind.
  if (!section) return;
  switch (section->BreakKind) {
    case 0: WriteKeyword(kwSbknone); break;
    case 2: WriteKeyword(kwSbkeven); break;
    case 3: WriteKeyword(kwSbkodd); break;
    default: break;  // a new page is what a reader assumes
  }
}

void TRtfWriter::WriteSectionProps(TSection* section) {
  if (!section) return;
  const TTextRange& r = Ctx.Options.Range;
  // True for the section the range starts in, false for those reached later. With a range starting
  // at paragraph 5, a section whose FirstPar is 0 is first and one whose FirstPar is 9 is not.
  const bool first = r.Start.Pos.Par >= section->FirstPar;
  // The first section is compared with cleared parameters and states its page setup as document
  // settings. Later sections are compared with the section at the range's start, whose values the
  // reader still applies to them, so only differences are needed.
  TPageParams reference;
  if (first) {
    ClearPageParams(reference);
  } else {
    TSection* start = Doc->GetParSection(r.Start.Pos.Par);
    if (start) {
      reference = start->Page;
    } else {
      ClearPageParams(reference);
    }
  }
  const TPageParams& page = section->Page;
  struct TPageWord {
    int32_t TPageParams::*Field;
    int16_t FirstWord, LaterWord;
  };
  // Each field has a document-wide word for the first section and a section word for later ones.
  // If the first section is 12240 wide and a later one 15840, the file has \paperw12240 and then
  // \pgwsxn15840; a later width of 12240 writes nothing.
  static constexpr TPageWord kPageWords[] = {
      {&TPageParams::Width, kwPaperw, kwPgwsxn},         {&TPageParams::Height, kwPaperh, kwPghsxn},
      {&TPageParams::MarginLeft, kwMargl, kwMarglsxn},   {&TPageParams::MarginRight, kwMargr, kwMargrsxn},
      {&TPageParams::MarginTop, kwMargt, kwMargtsxn},    {&TPageParams::MarginBottom, kwMargb, kwMargbsxn},
  };
  for (const TPageWord& w : kPageWords)
    if (page.*w.Field != reference.*w.Field) WriteKeywordInt(first ? w.FirstWord : w.LaterWord, page.*w.Field);
  if (page.Landscape == 1) WriteKeyword(kwLndscpsxn);
  // Mirrored margins and facing pages are document-wide words in RTF, so they are written with the
  // first section only.
  if (first && page.MirrorMargins == 1) WriteKeyword(kwMargmirror);
  // 720 twips is the distance a reader assumes after \sectd, so that value can be left out, here
  // and for the footer.
  if (page.HeaderDistance != 720) WriteKeywordInt(kwHeadery, page.HeaderDistance);
  if (page.FooterDistance != 720) WriteKeywordInt(kwFootery, page.FooterDistance);
  if (first && page.FacingPages == 1) WriteKeyword(kwFacingp);
  if (page.TitlePage == 1) WriteKeyword(kwTitlepg);
  if (page.EndnotesAtDocEnd == 0) WriteKeyword(kwEndnhere);

  switch (section->PageNumFormat) {
    case 0: WriteKeyword(kwPgndec); break;
    case 2: WriteKeyword(kwPgnucltr); break;
    case 3: WriteKeyword(kwPgnlcrm); break;
    case 4: WriteKeyword(kwPgnucrm); break;
    default: WriteKeyword(kwPgnlcltr); break;
  }
  // -1 means the numbering runs on from the previous section; any other value is the number to
  // restart with.
  if (section->PageNumStart == -1) {
    WriteKeyword(kwPgncont);
  } else {
    WriteKeyword(kwPgnrestart);
    WriteKeywordInt(kwPgnstarts, section->PageNumStart);
  }

  const TColumnSettings& cols = section->Columns;
  if (cols.Count > 1) {
    WriteKeywordInt(kwCols, cols.Count);
    if (cols.Spacing != 720) WriteKeywordInt(kwColsx, cols.Spacing);
    if (!cols.EqualWidths) {
      // Count may exceed the stored array, so the loop is limited to kMaxColumns entries.
      const int32_t count = std::min(cols.Count, kMaxColumns);
      for (int32_t i = 0; i < count; ++i) {
        WriteKeywordInt(kwColno, i + 1);
        WriteKeywordInt(kwColw, cols.Columns[i].Width);
        // Spacing is stated between columns only: with three columns \colsr follows columns 1 and
        // 2, and the last has none.
        if (i + 1 < count) WriteKeywordInt(kwColsr, cols.Columns[i].SpacingAfter);
      }
    }
    if (cols.LineBetween) WriteKeyword(kwLinebetcol);
  }

  // Headers, then footers; the headers write themselves only for a section that ends in the range.
  HeaderSection = section;
  // WriteHeaderFooter reads this flag and HeaderSection instead of taking them as parameters, so
  // both must be set before the loop over the slots.
  HeaderSectionFirst = first;
  struct TSlots {
    int Even, Odd, FirstPage;
    int16_t Right, Left, Both, FirstWord;
  };
  static constexpr TSlots kSlots[2] = {
      {hfEvenHeader, hfOddHeader, hfFirstHeader, kwHeaderr, kwHeaderl, kwHeader, kwHeaderf},
      {hfEvenFooter, hfOddFooter, hfFirstFooter, kwFooterr, kwFooterl, kwFooter, kwFooterf},
  };
  for (const TSlots& s : kSlots) {
    TField* even = section->HeaderFooter[s.Even];
    // With an even-page container the odd one is written for right pages and the even one for left
    // pages; otherwise the odd one serves both. In the first section an empty even container
    // counts as none. In a later section it must be written, because a missing header is inherited
    // from the section before.
    if (even && (!IsEmptyHeaderFooter(*Doc, even) || !first)) {
      WriteHeaderFooter(section->HeaderFooter[s.Odd], s.Right);
      WriteHeaderFooter(even, s.Left);
    } else {
      WriteHeaderFooter(section->HeaderFooter[s.Odd], s.Both);
    }
    WriteHeaderFooter(section->HeaderFooter[s.FirstPage], s.FirstWord);
  }
  // From here on WriteHeaderFooter returns at once, until the next WriteSectionProps sets the
  // section again.
  HeaderSection = nullptr;

  // Note settings, always.
  const TNoteOptions& foot = section->FootnoteOptions;
  if (foot.Location == 1) WriteKeyword(kwSftnbj);
  if (foot.Location == 2) WriteKeyword(kwSftntj);
  WriteKeywordInt(kwSftnstart, foot.StartAt);
  // Footnote numbering has three cases: 0 continues, 1 restarts in each section, and any other
  // value restarts on each page.
  WriteKeyword(foot.Restart == 0 ? kwSftnrstcont : foot.Restart == 1 ? kwSftnrestart : kwSftnrstpg);
  // Pairs of stored format number and keyword. A number that is not in the table writes no word,
  // which leaves the reader's default format.
  static constexpr std::pair<int32_t, int16_t> kFootFormats[] = {{0, kwSftnnar},  {1, kwSftnnruc}, {2, kwSftnnrlc},
                                                                  {3, kwSftnnauc}, {4, kwSftnnalc}, {9, kwSftnnchi}};
  for (const auto& [format, word] : kFootFormats)
    if (foot.NumberFormat == format) WriteKeyword(word);
  const TNoteOptions& end = section->EndnoteOptions;
  WriteKeywordInt(kwSaftnstart, end.StartAt);
  // Endnotes have no restart by page, so only 0 and 1 write a word.
  if (end.Restart == 0) WriteKeyword(kwSaftnrstcont);
  if (end.Restart == 1) WriteKeyword(kwSaftnrestart);
  static constexpr std::pair<int32_t, int16_t> kEndFormats[] = {{0, kwSaftnnar},  {1, kwSaftnnruc}, {2, kwSaftnnrlc},
                                                                 {3, kwSaftnnauc}, {4, kwSaftnnalc}, {9, kwSaftnnchi}};
  for (const auto& [format, word] : kEndFormats)
    if (end.NumberFormat == format) WriteKeyword(word);

  // An interval of 0 means no line numbers, and the distance, start and restart kind are then left
  // out too.
  if (page.LineNumberInterval > 0) {
    WriteKeywordInt(kwLinemod, page.LineNumberInterval);
    if (page.LineNumberDistance != 0) WriteKeywordInt(kwLinex, page.LineNumberDistance);
    if (page.LineNumberStart > 1) WriteKeywordInt(kwLinestarts, page.LineNumberStart);
    if (page.LineNumberRestartKind() == lnRestartEachSection) WriteKeyword(kwLinerestart);
    if (page.LineNumberRestartKind() == lnContinuous) WriteKeyword(kwLinecont);
  }
  // Written only when the section's end lies in the range, the same test that lets its headers and
  // footers be written.
  if (section->EndsAtOrBefore(r)) WriteKeyword(kwSectfullsaved);
}

void TRtfWriter::WriteHeaderFooter(TField* field, int32_t keyword) {
  if (!field || !HeaderSection) return;
  // When text is copied while a header or footer is being edited, the section's headers and
  // footers stay out of the copy.
  if (ClipboardCopy() && Doc->ActiveHeaderFooter) return;
  if (!HeaderSection->EndsAtOrBefore(Ctx.Options.Range)) return;
  // In the first section an empty header equals no header. Later sections still write it, to
  // replace the one they would inherit.
  if (HeaderSectionFirst && IsEmptyHeaderFooter(*Doc, field)) return;
  int32_t first = 0, last = 0;
  if (!Doc->ContainerParRange(field, first, last)) return;
  // Both guards are taken before the group opens and end after CloseGroup, so the body goes on
  // with the formats and paragraph it had before the header.
  TSavedFormats saved(*this);
  TNestedParagraphs nested(*this);
  // Kept in a local because a WriteSectionProps call clears HeaderSection, while the caller's loop
  // still needs it for its remaining slots.
  TSection* section = HeaderSection;
  WriteGroupKeyword(keyword);
  ResetFormats();
  for (int32_t p = first; p <= last; ++p) WriteParagraph(p, 0, -1);
  CloseGroup();
  HeaderSection = section;
}

// ---------------------------------------------------------------------------------------------
// Tables

void TRtfWriter::WriteTableRowDef(int32_t par) {
  // List text is written inside a paragraph, where a row definition would break up the row, and
  // with tables turned off cells become plain paragraphs.
  if (!Ctx.WriteTables || (State.Flags & wfListText)) return;
  if (Doc->Par(par)->Format.Get(TParFormat::InTable) != 1 && !Doc->IsRowEndPar(par)) return;
  const TTextRange& r = Ctx.Options.Range;
  const int32_t rowFirst = Doc->GetRowFirstPar(par);
  // A definition is due at the row's first paragraph. The range's first paragraph also gets one,
  // since a range may start in the middle of a row whose beginning is never written.
  if (par != rowFirst && par != r.Start.Pos.Par) return;
  TTableRow* row = Doc->GetTableRow(par);
  if (!row) return;
  const TRowFormat& f = row->Format;
  // The stored count is limited to the array's size before any cell is read.
  const int32_t count = std::clamp(f.CellCount, 0, kMaxRowCells);

  // The cells written: from the paragraph's cell to the range's end in the row.
  int32_t firstCell = 0, lastCell = count - 1;
  bool whole = true;
  // True when the range includes the very start of this paragraph. For a range from (4, 3),
  // paragraph 4 is not covered, and its row is then defined with all its cells. The same goes for
  // paragraphs outside the range, such as those of a header.
  const bool covered = CompareTextPos(r.Start.Pos, TTextPos{par, 0}) <= 0 && CompareTextPos(r.End.Pos, TTextPos{par, 0}) > 0;
  if (covered) {
    // The upper bound never falls below 0, because std::clamp needs its low bound to be no greater
    // than its high one, even for a row with no cells.
    firstCell = std::clamp(Doc->GetCellIndex(par), 0, std::max(0, count - 1));
    // The last cell is cut back only when the range ends inside this row, before its row-end
    // paragraph. A range running further takes the row to its final cell.
    const int32_t rowEnd = Doc->GetRowEndPar(par);
    if (r.End.Pos.Par < rowEnd && r.End.Pos.Par >= rowFirst)
      lastCell = std::clamp(Doc->GetCellIndex(r.End.Pos.Par), firstCell, std::max(firstCell, count - 1));
    TTextRange table;
    Doc->GetTableRange(par, table);
    whole = CompareTextPos(r.Start.Pos, table.Start.Pos) <= 0 && CompareTextPos(r.End.Pos, table.End.Pos) >= 0;
  }
  // Cells left out on the left must not leave a gap. With LeftEdge 100 and right edges 2100 and
  // 4100, starting at cell 1 gives a shift of 2000, and that cell is written as \cellx2100: the
  // row still starts at 100 and the cell keeps its width.
  const int32_t shift = firstCell > 0 ? f.Cells[firstCell - 1].RightEdge - f.LeftEdge : 0;

  WriteKeyword(kwTrowd);
  if (f.HeaderRow) WriteKeyword(kwTrhdr);
  if (f.KeepTogether) WriteKeyword(kwTrkeep);
  if (f.Alignment == 1) WriteKeyword(kwTrqc);
  if (f.Alignment == 2) WriteKeyword(kwTrqr);
  WriteKeywordInt(kwTrgaph, f.LeftPadding);
  WriteKeywordInt(kwTrleft, f.LeftEdge);
  if (f.Height != 0) WriteKeywordInt(kwTrrh, f.Height);
  // The preferred width describes the complete table, so it is left out when the range covers only
  // part of it.
  if (whole && f.PreferredWidth > 0) WriteControl(Printf("\\trftsWidth2\\trwWidth%d", f.PreferredWidth));
  if (f.Shading != kAutoShading) WriteKeywordInt(kwTrcbpat, ColourIndex(static_cast<int32_t>(f.Shading)));
  // Each padding goes with a unit word, and 3 stands for twips; without the unit a reader ignores
  // the value.
  WriteKeywordInt(kwTrpaddfb, 3);
  WriteKeywordInt(kwTrpaddb, f.BottomPadding);
  WriteKeywordInt(kwTrpaddfl, 3);
  WriteKeywordInt(kwTrpaddl, f.LeftPadding);
  WriteKeywordInt(kwTrpaddfr, 3);
  WriteKeywordInt(kwTrpaddr, f.RightPadding);
  WriteKeywordInt(kwTrpaddft, 3);
  WriteKeywordInt(kwTrpaddt, f.TopPadding);

  // The second test matters for a row with no cells: lastCell can then have been clamped to 0, and
  // reading Cells[0] would describe a cell that does not exist.
  for (int32_t i = firstCell; i <= lastCell && i < count; ++i) {
    const TTableCell& c = f.Cells[i];
    if (c.MergeFirst) {
      WriteKeyword(kwClvmgf);
    } else if (c.MergeContinue) {
      WriteKeyword(kwClvmrg);
    }
    if (c.RelativeWidth) WriteKeyword(kwClrltvwdth);
    // Borders are kept left, top, right, bottom; they are written top, left, bottom, right.
    WriteBorder(kwClbrdrt, c.Borders[1]);
    WriteBorder(kwClbrdrl, c.Borders[0]);
    WriteBorder(kwClbrdrb, c.Borders[3]);
    WriteBorder(kwClbrdrr, c.Borders[2]);
    const std::pair<int32_t, std::pair<int16_t, int16_t>> paddings[4] = {{c.LeftPadding, {kwClpadl, kwClpadfl}},
                                                                        {c.TopPadding, {kwClpadt, kwClpadft}},
                                                                        {c.BottomPadding, {kwClpadb, kwClpadfb}},
                                                                        {c.RightPadding, {kwClpadr, kwClpadfr}}};
    // kNotPlaced means the cell has no padding of its own on that side, so the row's padding
    // applies. The values go out first and the matching unit words in a second pass.
    for (const auto& [value, words] : paddings)
      if (value != kNotPlaced) WriteKeywordInt(words.first, value);
    for (const auto& [value, words] : paddings)
      if (value != kNotPlaced) WriteKeywordInt(words.second, 3);
    if (c.VertAlign == 1) WriteKeyword(kwClvertalc);
    if (c.VertAlign == 2) WriteKeyword(kwClvertalb);
    if (c.Shading != kAutoShading) WriteKeywordInt(kwClcbpat, ColourIndex(static_cast<int32_t>(c.Shading)));
    // \cellx ends a cell's definition, so everything said about the cell must come before it.
    WriteKeywordInt(kwCellx, c.RightEdge - shift);
  }
}

void TRtfWriter::WriteCellEnd(int32_t par, int32_t) {
  if (!Ctx.WriteTables) {
    WriteParEnd();
    return;
  }
  WriteKeyword(kwCell);
  // When the range ends in this cell, the row's own end code may never be reached, so the row is
  // closed here. With sfOpenLastRow the row is left open.
  if (par == Ctx.Options.Range.End.Pos.Par && !(Options() & sfOpenLastRow)) {
    WriteKeyword(kwRow);
    WriteKeyword(kwPard);
    // \pard has just reset the reader, and the record must say the same or the next paragraph
    // would be compared with the table paragraph's format.
    CurParFormat = DefaultParFormat;
    if (!(Options() & sfNoRowParEnd) && !ClipboardCopy()) WriteParEnd();
  }
}

void TRtfWriter::WriteRowEnd(int32_t, int32_t) {
  // With tables turned off nothing is needed, since each cell end has already written a paragraph
  // end.
  if (Ctx.WriteTables) WriteKeyword(kwRow);
}

// ---------------------------------------------------------------------------------------------
// Drop caps

bool TRtfWriter::WriteDropCap(int32_t par) {
  if (State.Flags & wfListText) return false;
  TField* cap = Doc->GetParDropCap(par);
  if (!cap || !cap->DropCap) return false;
  const TDropCap& d = *cap->DropCap;
  const TPar& p = *Doc->Par(par);
  // \pard clears the earlier paragraph's settings, so the frame paragraph carries only what is
  // written below: line spacing, left indent, page break and the frame words.
  WriteKeyword(kwPard);
  WriteControl(Printf("\\sl%d\\slmult0", d.Raise));
  WriteKeywordInt(kwLi, ParAttr(p, TParFormat::LeftIndent, 0));
  if (ParAttr(p, TParFormat::PageBreakBefore, 0) == 1) WriteKeyword(kwPagebb);
  WriteControl(Printf("\\keepn\\pvpara\\dropcapli%d\\dropcapt%d", d.Lines, d.Position));
  // Position 2 is the capital standing in the margin, which is placed relative to the page instead
  // of the column.
  if (d.Position == 2) WriteControl("\\phpg");
  if (d.Distance > 0) WriteControl(Printf("\\dxfrtext%d\\dfrmtxtx%d\\dfrmtxty0", d.Distance, d.Distance));
  // The paragraph's own format follows the capital (at the drop cap's end).
  CurParFormat = p.Format;
  // With tables turned off the paragraph is written as ordinary text, so the recorded format must
  // not claim that it is in a table.
  if (!Ctx.WriteTables) CurParFormat.Set(TParFormat::InTable, 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Fields, bookmarks and notes

void TRtfWriter::WriteFieldCode(uint8_t code, TField* field, int32_t par, int32_t offset) {
  // The option drops start and end codes alike, so no group is opened that would lack its closing
  // brace.
  if (!field || (Options() & sfNoFieldCodes)) return;
  const bool start = code == icFieldStart;
  switch (field->Kind) {
    case fkField:
      if (start) {
        // The format in force at the start is current (the paragraph writer wrote it).
        PushFormatState();
        // Four groups stay open when the start code is done: this one, \field, \fldrslt and the
        // inner result group. The \fldinst group and the one around the code text are closed again
        // on the way.
        OpenGroup();
        WriteGroupKeyword(kwField);
        WriteDestKeyword(kwFldinst);
        // The code in a group of its own: some readers drop a field whose code is bare text.
        WriteRaw(" {");
        WriteText(WideStringView(field->Code));
        WriteRaw("}");
        CloseGroup();
        WriteGroupKeyword(kwFldrslt);
        WriteRaw(" ");
        // The result in a group of its own, so that its formatting ends with it.
        OpenGroup();
        if (field->Type == ftSymbol) State.Flags |= wfSymbolResult;
        OpenFields.push_back(field);
      } else {
        // A field end without its start in the file, as when the range begins inside the field,
        // must write nothing: its braces would close groups that belong to something else.
        auto it = std::find(OpenFields.begin(), OpenFields.end(), field);
        if (it == OpenFields.end()) return;
        OpenFields.erase(it);
        State.Flags &= static_cast<uint8_t>(~wfSymbolResult);
        // Closes the four groups the start code left open. The two places must change together.
        // PopFormatState then matches the PushFormatState made before the first of them.
        WriteRaw("}}}}");
        PopFormatState();
        // Section properties written inside the field's groups ended with them.
        TTextRange range;
        // Only fields of the main story that begin in an earlier paragraph can have crossed a
        // section break. If both ends lie in the same section nothing was lost and nothing is
        // repeated.
        if (par >= 0 && par < Doc->StoryCounts[0] && Doc->CopyFieldRange(field, range) && range.Start.Pos.Par < par) {
          TSection* startSection = Doc->GetParSection(range.Start.Pos.Par);
          TSection* here = Doc->GetParSection(par);
          if (startSection && here && startSection != here) {
            WriteKeyword(kwSectd);
            WriteSectionProps(here);
            WriteSectionBreakKind(startSection);
          }
        }
      }
      break;
    case fkBookmark:
      // Both codes of a hidden bookmark are skipped, so neither a start nor an end is left without
      // its partner.
      if (field->Flags & ffHiddenBookmark) return;
      WriteDestKeyword(start ? kwBkmkstart : kwBkmkend);
      WriteRaw(" ");
      WriteText(WideStringView(field->Code));
      CloseGroup();
      break;
    case fkNoteMark: {
      // The mark in the text links to the field holding the note's body, whose NoteFlag of 1 makes
      // it an endnote.
      const bool endnote = field->LinkedField && field->LinkedField->NoteFlag == 1;
      if (start) {
        WriteKeywordInt(kwCs, endnote ? EndnoteReferenceStyle() : FootnoteReferenceStyle());
        // Without the flag the list holds nothing that still waits, so it starts afresh. With the
        // flag set, another reference opened before the same character and joins the earlier ones.
        if (!(State.Flags & wfNotePending)) PendingNotes.clear();
        State.Flags |= wfNotePending;
        PendingNotes.push_back(field);
        NoteRefFormat = State.CurrentCharFormat;
      } else {
        // If the note is still waiting when its reference closes, it is written now. WriteNote
        // clears the flag, so a note already written after its character does not appear twice.
        if ((State.Flags & wfNotePending) &&
            std::find(PendingNotes.begin(), PendingNotes.end(), field) != PendingNotes.end())
          WriteNote();
        // Ends the reference's character style, so that the text after it does not count as part
        // of the reference.
        WriteKeywordInt(kwCs, DefaultParagraphFontStyle());
      }
      break;
    }
    case fkNoteNumberMark:
      if (start) {
        // The number inside the note's own text has no link to consult here, so the story of the
        // paragraph decides: story 2 holds the endnotes.
        const bool endnote = par >= 0 && Doc->GetStoryOfPar(par) == 2;
        WriteKeywordInt(kwCs, endnote ? EndnoteReferenceStyle() : FootnoteReferenceStyle());
      } else {
        WriteKeywordInt(kwCs, DefaultParagraphFontStyle());
      }
      break;
    case fkAnchoredObject: {
      // An anchor is written once, at its start code; the end code has nothing to add.
      if (!start || !field->Object) return;
      // Anchors are left out of a part of a paragraph.
      const TTextRange& r = Ctx.Options.Range;
      // Partial means the range cuts this paragraph at its start or end. With a range from (4, 3),
      // an anchor in paragraph 4 is left out while one in paragraph 5 is kept if that paragraph is
      // whole.
      const bool partial = par >= 0 && ((par == r.Start.Pos.Par && r.Start.Pos.Offset > 0) ||
                                        (par == r.End.Pos.Par && r.End.Pos.Offset < Doc->ParLength(par)));
      if (!partial) WriteShape(field->Object, par);
      break;
    }
    case fkDropCap:
      // The start code needs nothing, because the frame was written at the start of the paragraph
      // by WriteDropCap.
      if (start || par < 0) return;
      // The text after the capital gets its paragraph's own format, without the page break.
      WriteKeyword(kwPar);
      WriteKeyword(kwPard);
      {
        TParFormat format = Doc->Par(par)->Format;
        if (!Ctx.WriteTables) format.Set(TParFormat::InTable, 0);
        // WriteDropCap has already written \pagebb for the capital's paragraph. Repeating it here
        // would push the text onto another page, away from its capital.
        format.Set(TParFormat::PageBreakBefore, DefaultParFormat.Get(TParFormat::PageBreakBefore));
        // Compared with the default format because \pard has just reset the reader to it.
        WriteParFormat(format, DefaultParFormat);
        CurParFormat = format;
      }
      (void)offset;
      break;
    default:
      break;
  }
}

void TRtfWriter::WriteNote() {
  // Cleared before any paragraph is written: the note's own paragraphs pass through the same
  // writer, which would otherwise find the note still pending and start it again inside itself.
  State.Flags &= static_cast<uint8_t>(~wfNotePending);
  std::vector<TField*> marks;
  // Taking the list over leaves PendingNotes empty, so references met inside a note cannot change
  // the vector this loop walks.
  marks.swap(PendingNotes);
  // Copied for the same reason, as a reference inside the note would overwrite NoteRefFormat.
  const TCharFormat atReference = NoteRefFormat;
  for (TField* mark : marks) {
    TField* body = mark ? mark->LinkedField : nullptr;
    TTextRange range;
    // A mark without a body, or one whose range cannot be found, is skipped before its group is
    // opened, so the braces stay balanced.
    if (!body || !Doc->CopyFieldRange(body, range)) continue;
    // Taken anew for each note: several notes on one character form groups side by side, each
    // starting from the state at the reference.
    TSavedFormats saved(*this);
    TNestedParagraphs nested(*this);
    WriteGroupKeyword(kwFootnote);
    if (body->NoteFlag == 1) WriteKeyword(kwFtnalt);
    ResetFormats();
    const int32_t first = range.Start.Pos.Par, last = std::min(range.End.Pos.Par, Doc->ParCount() - 1);
    for (int32_t p = first; p <= last; ++p) {
      const int32_t start = p == first ? range.Start.Pos.Offset : 0;
      // The last paragraph without its mark: the reference's paragraph goes on after the note.
      const int32_t end = p == last ? std::max(start, Doc->ParLength(p) - 1) : -1;
      WriteParagraph(p, start, end);
    }
    WriteCharFormatChange(atReference);
    CloseGroup();
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures and shapes

void TRtfWriter::WriteHexData(const std::vector<uint8_t>& bytes) {
  // Always hexadecimal, also while binary picture data is on: readers take these groups as text.
  const int32_t binary = State.BinaryPictures;
  State.BinaryPictures = 0;
  // The destructor puts the counter back even if writing throws. Otherwise the pictures that
  // follow would stay hexadecimal within a binary scope.
  struct TBack {
    TRtfWriterState& s;
    int32_t v;
    ~TBack() { s.BinaryPictures = v; }
  } back{State, binary};
  if (!bytes.empty()) WriteBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TRtfWriter::WritePicture(TShape* shape) {
  if (!shape) return;
  TDocGraphic* g = shape->Picture.get();
  const TShapeProps& props = shape->Props;
  WriteGroupKeyword(kwPict);
  // Only a picture with wrap type 0 carries its properties inside the picture group. For other
  // wrap types WriteShape writes them in the shape's own group, around the picture.
  if (props.WrapType == 0 && (!props.Pairs.empty() || !props.Description.empty())) {
    WriteDestKeyword(kwPicprop);
    std::string pairs;
    props.WriteRtfProps(pairs);
    WriteRaw(pairs);
    if (!props.Description.empty()) {
      WriteRaw("{\\sp{\\sn wzDescription}{\\sv ");
      // The description goes through WriteText because it may hold braces, backslashes or
      // characters beyond ASCII, while the surrounding groups are finished RTF and go out raw.
      WriteText(WideStringView(props.Description));
      WriteRaw("}}");
    }
    CloseGroup();
  }

  const uint8_t kind = g && g->HasData() ? g->Kind : uint8_t(pkUnknown);
  // The picture's bytes as the chosen blip carries them; a picture that cannot be loaded gives
  // none (the group then has its sizes only).
  std::vector<uint8_t> data, extra;
  // A Windows metafile is the default. The keyword is written only after the bytes are ready,
  // since the choice depends on the picture's contents.
  int16_t blip = kwWmetafile;
  const bool pictureMode = (State.Flags & wfPictureMode) != 0;
  try {
    if (kind == pkSVG) {
      if (g->Unloaded) g->SetUnloaded(false);
      TMemoryStream& deflated = g->Svg->GetCompressedText();
      const uint8_t* p = deflated.Memory();
      // The SVG text goes along as an extra group. Readers that do not know it skip it and use the
      // PNG or metafile written further down.
      WriteDestKeyword(kwSvgdata);
      WriteRaw(" ");
      WriteHexData(std::vector<uint8_t>(p, p + deflated.GetSize()));
      CloseGroup();
    }
    if (kind != pkUnknown) {
      const std::string file = g->ReadData();
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
      // The header decides, not the picture's kind alone: a metafile may hold Windows or enhanced
      // records, and only the latter can be sent as \emfblip.
      const TMetafileKind metafile = kind == pkMetafile ? ParseMetafileHeader(bytes, file.size()).Kind : mkNone;
      const bool windows = metafile == mkWindows || metafile == mkWindowsPlaceable;
      if (windows) {
        // A Windows metafile keeps its own records, in picture mode too.
        data = g->CreateWindowsMetafileCopy();
      } else if (pictureMode) {
        // Anything that is neither a JPEG nor a metafile is announced as PNG, SVG included.
        blip = kind == pkJPEG ? kwJpegblip : kind == pkMetafile ? kwEmfblip : kwPngblip;
        // The file's own bytes are SVG text and would not match \pngblip, so the PNG form is taken
        // instead.
        if (kind == pkSVG) {
          TMemoryStream& png = g->Svg->GetPNGStream();
          const uint8_t* p = png.Memory();
          data.assign(p, p + png.GetSize());
        } else {
          data.assign(bytes, bytes + file.size());
        }
      } else {
        // Outside a file write the original JPEG travels beside the metafile, so the receiver can
        // take the picture in its own compression.
        if (kind == pkJPEG && !ToFile()) extra.assign(bytes, bytes + file.size());
        data = g->CreateWindowsMetafileCopy();
      }
    }
  } catch (const EAbort&) {
    // Half-collected bytes are dropped. Only EAbort is handled here; other exceptions leave the
    // method.
    data.clear();
  }
  // The 8 is the anisotropic mapping mode, in which the picture is stretched to the sizes given
  // below.
  if (blip == kwWmetafile) {
    WriteKeywordInt(kwWmetafile, 8);
  } else {
    WriteKeyword(blip);
  }

  const int32_t width = props.NaturalWidth;
  int32_t height = props.NaturalHeight;
  if (shape->IsHorizontalRule()) {
    height = props.GetProp(spHeightHR);
    // A rule's height property outside 2 to 31680 is replaced by 30 twips, so 0 and 40000 both
    // give 30.
    if (height < 2 || height > 31680) height = 30;
  }
  // \picw and \pich are in hundredths of a millimetre, the goal sizes in twips. A width of 1440
  // twips, one inch, gives \picw2540 and \picwgoal1440.
  WriteKeywordInt(kwPicw, MulDiv(width, 2540, 1440));
  WriteKeywordInt(kwPich, MulDiv(height, 2540, 1440));
  WriteKeywordInt(kwPicwgoal, width);
  WriteKeywordInt(kwPichgoal, height);
  // The alternative scale is one value for both directions. When it is not in use, ScaleX and
  // ScaleY are written only if they differ from 100, which a reader assumes.
  if (props.AltScaleFlag && props.AltScale > 0) {
    WriteKeywordInt(kwPicscalex, props.AltScale);
    WriteKeywordInt(kwPicscaley, props.AltScale);
  } else {
    if (props.ScaleX != 100) WriteKeywordInt(kwPicscalex, props.ScaleX);
    if (props.ScaleY != 100) WriteKeywordInt(kwPicscaley, props.ScaleY);
  }
  if (props.AltScaleFlag) WriteKeyword(kwZoomtofitpage);
  if (!extra.empty()) {
    WriteDestKeyword(kwJpegdata);
    WriteRaw(" ");
    WriteHexData(extra);
    CloseGroup();
  }
  // The space ends the last keyword; without it the first hexadecimal digits would be read as more
  // of its number. Binary data begins with \bin, whose backslash does that job.
  if (State.BinaryPictures <= 0) WriteRaw(" ");
  if (!data.empty()) WriteBinary(data.data(), static_cast<int32_t>(data.size()));
  CloseGroup();
  // Done last, after the bytes have been written, because the picture may have been loaded just
  // for this.
  if (g) g->UnloadIfMemoryHigh();
}

void TRtfWriter::WriteInlineShape(TShape* shape, int32_t, int32_t) {
  if (shape) WritePicture(shape);
}

void TRtfWriter::WriteShape(TShape* shape, int32_t par) {
  if (!shape) return;
  const TShapeProps& props = shape->Props;
  WriteGroupKeyword(kwShp);
  WriteDestKeyword(kwShpinst);
  WriteKeywordInt(kwShpleft, props.Rect.left);
  WriteKeywordInt(kwShptop, props.Rect.top);
  WriteKeywordInt(kwShpright, props.Rect.right);
  WriteKeywordInt(kwShpbottom, props.Rect.bottom);
  // Only a shape that has been laid out has a current place on the page. Each axis is judged
  // alone, and the page position is left out where its property is 1 to 3.
  if (shape->Flags & sfLaidOut) {
    auto relative = [&](int32_t id) {
      const int32_t v = props.GetProp(id);
      return v >= 1 && v <= 3;
    };
    if (!relative(spPosRelH)) {
      WriteKeywordInt(kwShpleftpg, shape->Current.left);
      WriteKeywordInt(kwShprightpg, shape->Current.right);
    }
    if (!relative(spPosRelV)) {
      WriteKeywordInt(kwShptoppg, shape->Current.top);
      WriteKeywordInt(kwShpbottompg, shape->Current.bottom);
    }
  }
  // A shape written outside any paragraph (par below 0) has no story to ask, so its layer decides.
  const bool inHeader = par >= 0 ? Doc->GetStoryOfPar(par) == 3 : shape->Layer == 3;
  WriteKeywordInt(kwShpfhdr, inHeader ? 1 : 0);
  WriteKeywordInt(kwShpwr, props.WrapType);
  WriteKeywordInt(kwShpwrk, props.WrapSide);
  WriteKeywordInt(kwShpz, props.ZOrder);
  // Readers that place a shape by the keywords alone learn here that it lies below the text.
  if (props.HasProp(spBehindDocument) && props.GetProp(spBehindDocument) == 1) WriteControl("\\shpfblwtxt1");
  WriteControl("\\shpbxignore\\shpbyignore");

  // The drawing properties in id order, with the picture and a custom wrap polygon added.
  std::vector<std::pair<int32_t, int32_t>> pairs = props.Pairs;
  // Stored entries for these two ids are removed first, so that each appears at most once after
  // being added below.
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                             [](const auto& p) { return p.first == spPib || p.first == spWrapPolygonVertices; }),
              pairs.end());
  // The 0 is only a placeholder: for this id the loop writes the picture itself, and for the
  // polygon its points.
  pairs.emplace_back(spPib, 0);
  if (props.HasCustomWrapPolygon()) pairs.emplace_back(spWrapPolygonVertices, 0);
  // The sort puts the two added entries in their place by id, and being stable it keeps entries
  // with equal ids in their stored order.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, value] : pairs) {
    const TShapePropName* known = FindShapeProp(id);
    // Ids without a known name cannot be written as \sn. The description is text rather than a
    // number and follows after the loop.
    if (!known || id == spDescription) continue;
    WriteRaw("{\\sp{\\sn ");
    WriteRaw(known->Name);
    WriteRaw("}");
    if (id == spPib) {
      WriteRaw("{\\sv ");
      WritePicture(shape);
      WriteRaw("}");
    } else if (id == spWrapPolygonVertices) {
      // Closed by repeating the first point; a polygon read back closed already is not closed
      // again (it would gain a point with every save).
      const std::vector<TPoint>& points = props.WrapPolygon;
      // Four open points A B C D give a count of 5, and the last index wraps round to A. Stored as
      // A B C D A the count is also 5 and nothing is added. The polygon must have at least one
      // point, which is why its entry is added only under HasCustomWrapPolygon.
      const size_t count = points.size() + (points.back() == points.front() ? 0 : 1);
      std::string text = "{\\sv 8;" + std::to_string(count);
      for (size_t i = 0; i < count; ++i) {
        const TPoint& q = points[i % points.size()];
        text += ";(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
      }
      WriteRaw(text + "}");
    } else {
      WriteRaw("{\\sv " + std::to_string(value) + "}");
    }
    WriteRaw("}");
  }
  if (!props.Description.empty()) {
    WriteRaw("{\\sp{\\sn wzDescription}{\\sv ");
    WriteText(WideStringView(props.Description));
    WriteRaw("}}");
  }
  // Closes \shpinst and then \shp, the two groups opened at the top.
  WriteRaw("}}");
}
