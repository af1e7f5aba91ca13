// The Word binary reader: the storage and its streams, the FIB in its two layouts, the document
// settings and properties, the piece table and the turning of the character stream into
// paragraphs, cells, rows and sections.
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Tables.h"
#include "files/FormatDetection.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "formats/WordBinary.h"
#include "formats/WordStructures.h"
#include "foundation/CharSets.h"
#include "foundation/CodePages.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/CompoundFile.h"

namespace {

// Points at the reader of the load in progress. TCurrentReaderScope sets it and CurrentWordReader
// hands it out; it is null when no load is running.
TWordReader* currentReader = nullptr;

// Puts the previous reader back on destruction, also when an exception unwinds the load, so a load
// nested in another leaves the outer reader current.
struct TCurrentReaderScope {
  TWordReader* Saved;
  explicit TCurrentReaderScope(TWordReader* r) : Saved(currentReader) { currentReader = r; }
  ~TCurrentReaderScope() { currentReader = Saved; }
};

// Ends the load when the file's offsets or lengths don't hold together. ReadWordBinary has no
// handler for it, so the exception passes on to its caller.
[[noreturn]] void SilentAbort() { throw EAbort(); }

// ---------------------------------------------------------------------------------------------
// Document settings and properties

void ReadDop(TWordReader& r) {
  // Each FIB field is named by a pair of offsets, the Word 6 one first and the Word 97 one second;
  // FibU32 picks by the layout being read.
  const uint32_t fc = FibU32(r, 0x150, 0x192), lcb = FibU32(r, 0x154, 0x196);
  if (lcb == 0) return;
  std::string block;
  ReadWordTableBlock(r, fc, std::min<uint32_t>(lcb, 500), block);
  // A shorter block is padded with zeros, so the fixed offsets below, up to 495, can be read
  // without further checks.
  block.resize(500, '\0');
  const auto* d = reinterpret_cast<const uint8_t*>(block.data());
  TDoc& doc = r.Doc;
  TSection* first = r.Ctx.FirstSection;
  if (first) {
    first->Page.FacingPages = d[0] & 1;
    first->FootnoteOptions.Location = (d[0] >> 5) & 3;
    // The low two bits hold the restart mode and the upper 14 the first number: 0x0015 gives
    // restart 1 and start 5. The clamp raises a stored 0 to 1.
    const uint16_t ftn = GetLE16(d + 2);
    first->FootnoteOptions.Restart = static_cast<uint8_t>(ftn & 3);
    first->FootnoteOptions.StartAt = std::clamp<int32_t>(ftn >> 2, 1, 16383);
    first->Page.MirrorMargins = (d[6] >> 5) & 1;
    const uint16_t edn = GetLE16(d + 52);
    first->EndnoteOptions.Restart = static_cast<uint8_t>(edn & 3);
    first->EndnoteOptions.StartAt = std::clamp<int32_t>(edn >> 2, 1, 16383);
    const uint16_t epc = GetLE16(d + 54);
    first->EndnoteOptions.Location = epc & 3;
    // Word 97 keeps the number formats in words of their own; Word 6 packs them as two 4-bit
    // fields into the word that also holds the endnote location.
    if (r.Word97) {
      first->FootnoteOptions.NumberFormat = GetLE16s(d + 492);
      first->EndnoteOptions.NumberFormat = GetLE16s(d + 494);
    } else {
      first->FootnoteOptions.NumberFormat = (epc >> 2) & 0xF;
      first->EndnoteOptions.NumberFormat = (epc >> 6) & 0xF;
    }
  }
  // The automatic switch and the capitals switch in the first word's two low bytes.
  doc.HyphenationOptions[0] = (doc.HyphenationOptions[0] & ~0xFFFFu) | ((d[5] >> 4) & 1u) | (((d[5] >> 3) & 1u) << 8);
  // A zero interval keeps the one the document already has.
  if (const uint16_t tab = GetLE16(d + 10)) doc.DefaultTabInterval = tab;
  doc.HyphenationOptions[1] = GetLE16(d + 14);
  doc.HyphenationOptions[2] = GetLE16(d + 16);
  if (const uint16_t lang = GetLE16(d + 18)) doc.DefaultLanguage = WordLanguage(lang);
  TAutoDocProps& autoProps = doc.DocProps.Auto;
  autoProps.Created = DttmToDateTime(GetLE32(d + 20));
  autoProps.Revised = DttmToDateTime(GetLE32(d + 24));
  autoProps.Printed = DttmToDateTime(GetLE32(d + 28));
  // A creation date that converts to zero leaves the document's own CreatedAt alone.
  if (autoProps.Created != 0) doc.CreatedAt = autoProps.Created;
  autoProps.Words = GetLE32s(d + 38);
  autoProps.Chars = GetLE32s(d + 42);
  autoProps.Pages = GetLE16(d + 46);
  if (r.Word97) autoProps.CharsWithSpaces = GetLE32s(d + 426);
  // Bits 3 to 11 hold the zoom percentage and bits 12 and 13 the fit mode: 0x1320 gives zoom 100
  // and mode 1, which the table below turns into 3. A zoom outside 10 to 500, zero included,
  // becomes 100.
  const uint16_t view = GetLE16(d + 82);
  int32_t zoom = (view >> 3) & 0x1FF;
  if (zoom < 10 || zoom > 500) zoom = 100;
  doc.Zoom = zoom;
  static const uint8_t kinds[4] = {0, 3, 1, 2};
  doc.FitMode = kinds[(view >> 12) & 3];
}

// Code page 0 stands for "not given" and falls back to 1252.
WideString EightBit(std::string_view s, int32_t codePage) { return CodePageToWide(s, codePage ? codePage : 1252); }

// The index is the string's position in the associated strings table; positions without a case are
// dropped.
void SetAssocProperty(TDoc& doc, int32_t index, const WideString& text) {
  TDocProps& p = doc.DocProps;
  switch (index) {
    case 2:
      p.Title = text;
      break;
    case 3:
      p.Subject = text;
      break;
    case 4:
      p.Keywords = text;
      break;
    case 5:
      p.Comments = text;
      break;
    case 6:
      p.Author = text;
      break;
    case 7:
      p.Auto.Last = text;
      break;
    default:
      break;
  }
}

// Empty strings are passed over, so they don't wipe a property that already has a value.
void ReadAssociatedStrings(TWordReader& r) {
  const std::vector<WideString> strings = ReadWordStringTable(r, FibU32(r, 0x158, 0x19A), FibU32(r, 0x15C, 0x19E));
  for (size_t index = 0; index < strings.size(); ++index)
    if (!strings[index].empty()) SetAssocProperty(r.Doc, static_cast<int32_t>(index), strings[index]);
}

// Fills the properties from the two OLE property set streams of a Word 97 file. A stream that is
// absent, too large or unreadable is passed over and the load goes on.
void ReadPropertySets(TWordReader& r) {
  if (!r.Word97 || !r.Storage) return;
  struct TSet {
    const char16_t* Name;
    const uint8_t* Id;
  };
  const TSet sets[2] = {{u"\x05SummaryInformation", kSummaryInformationId},
                        {u"\x05" u"DocumentSummaryInformation", kDocSummaryInformationId}};
  TDocProps& p = r.Doc.DocProps;
  for (int k = 0; k < 2; ++k) {
    const int entry = r.Storage->FindStream(sets[k].Name);
    // The 16 MB limit is checked before the stream is read into memory.
    if (entry < 0 || r.Storage->StreamSize(entry) > (16u << 20)) continue;
    std::string bytes;
    TPropertySet set;
    if (!r.Storage->ReadStream(entry, bytes) || !ReadPropertySet(bytes, sets[k].Id, set)) continue;
    const int32_t cp = set.CodePage;
    // Text is taken in the Windows pages 1250 to 1257, UTF-8 (65001) or UTF-16 (1200). With
    // another code page the whole set is skipped, its numbers too, and the values read earlier
    // stay.
    if (!((cp >= 1250 && cp <= 1257) || cp == 65001 || cp == 1200)) continue;
    for (const auto& [id, value] : set.Values) {
      // In OLE property sets type 30 is a byte string and type 3 a 32-bit integer; a value of an
      // unexpected type is ignored.
      const bool text = value.Type == 30;
      WideString s;
      if (text && cp == 1200) {
        // Byte pairs, low byte first; an odd last byte is dropped. This k hides the set index only
        // inside the loop.
        for (size_t k = 0; k + 1 < value.Text.size(); k += 2)
          s.push_back(static_cast<char16_t>(static_cast<uint8_t>(value.Text[k]) | static_cast<uint8_t>(value.Text[k + 1]) << 8));
      } else if (text) {
        s = cp == 65001 ? Utf8ToWide(value.Text) : CodePageToWide(value.Text, cp);
      }
      // The same id means different things in the two sets: 2 is the title in the first and the
      // category in the second.
      if (k == 0) {
        switch (id) {
          case 2:
            if (text) p.Title = s;
            break;
          case 3:
            if (text) p.Subject = s;
            break;
          case 4:
            if (text) p.Author = s;
            break;
          case 5:
            if (text) p.Keywords = s;
            break;
          case 6:
            if (text) p.Comments = s;
            break;
          case 8:
            if (text) p.Auto.Last = s;
            break;
          case 9:
            // strtol stops at the first character that is not part of a number, so "10.2" gives 10
            // and text without a leading number gives 0.
            if (text) p.Auto.Version = static_cast<int32_t>(std::strtol(value.Text.c_str(), nullptr, 10));
            break;
          case 14:
            if (value.Type == 3) p.Auto.Pages = value.Int;
            break;
          case 15:
            if (value.Type == 3) p.Auto.Words = value.Int;
            break;
          case 16:
            if (value.Type == 3) p.Auto.Chars = value.Int;
            break;
          default:
            break;
        }
      } else if (text) {
        switch (id) {
          case 2:
            p.Category = s;
            break;
          case 14:
            p.Manager = s;
            break;
          case 15:
            p.Company = s;
            break;
          default:
            break;
        }
      }
    }
  }
}

// The order decides which source wins: the property sets come second and overwrite what the
// associated strings gave.
void ReadDocumentProperties(TWordReader& r) {
  ReadAssociatedStrings(r);
  ReadPropertySets(r);
}

// ---------------------------------------------------------------------------------------------
// Building paragraphs

// Characters gathered for the paragraph being built, appended in one piece before any code.
struct TTextSink {
  // Must be flushed before a code is appended or the current paragraph changes; otherwise the text
  // would land behind the code or in the wrong paragraph.
  WideString Pending;
  void Flush(TWordReader& r) {
    if (Pending.empty()) return;
    r.Ctx.CurPar->AppendText(Pending);
    Pending.clear();
  }
};

// Shared by the functions of this reader and not part of TWordReader, so ReadWordBinary clears it
// at the start: an aborted load can leave text behind.
TTextSink sink;

// The flush comes first, so that characters gathered under the old format stay in front of the new
// codes. LastWritten then records the format the text now stands in.
void WriteCharFormat(TWordReader& r) {
  sink.Flush(r);
  AppendCharFormatCodes(r.Ctx.CurPar->Text, r.CurChar.Char, &r.LastWritten);
  r.LastWritten = r.CurChar.Char;
}

bool NotBodyTarget(const TWordReader& r) { return (r.Doc.PasteTarget & ptOutsideBody) != 0; }
// Asked again at each cell mark and paragraph start, so once the row list reaches kMaxReadRows the
// remaining tables come in as plain paragraphs.
bool TablesAllowed(const TWordReader& r) {
  return !PasteReadsTablesAsText(r.Doc.PasteTarget) && !r.Doc.Flag(dsNoTables) && r.Doc.TableRowList->Count < kMaxReadRows;
}

// The paragraph being built takes the current paragraph format; one that already has text keeps
// its own page-break-before attribute.
void GiveParFormat(TWordReader& r) {
  TPar& par = *r.Ctx.CurPar;
  TParFormat f = DefaultParFormat;
  OverlayParFormat(f, r.CurPar.Par);
  if (par.Length > 0) f.Set(TParFormat::PageBreakBefore, par.Format.Get(TParFormat::PageBreakBefore));
  // Where no row will be built, the paragraph must not claim to be in a table.
  if (!TablesAllowed(r) && f.Get(TParFormat::InTable) != 0) f.Set(TParFormat::InTable, 0);
  // The document's paragraph needs a definite style, so an undefined one becomes style 0.
  if (f.Get(TParFormat::Style) == kUndefined32) f.Set(TParFormat::Style, 0);
  par.Format = f;
}

// The drop-cap field around the paragraph's text, with the kind, the line count, the distance
// from the text and the paragraph's exact line height.
bool WrapDropCap(TWordReader& r) {
  // The low three bits are the kind and the next five the line count: 0x19 is kind 1 over 3 lines.
  const int32_t dcs = r.CurPar.DropCap;
  if (dcs == kUndefined32) return false;
  const int32_t kind = dcs & 7;
  TPar& par = *r.Ctx.CurPar;
  // Only kinds 1 and 2 on a non-empty body paragraph outside tables get the field. On false,
  // ParagraphEnd closes the paragraph in its usual way.
  if ((kind != 1 && kind != 2) || par.Length == 0 || par.Format.Get(TParFormat::InTable) == 1 || NotBodyTarget(r) ||
      (r.Doc.PasteTarget & ptInTable))
    return false;
  TField* field = TField::CreateKind(fkDropCap);
  field->DropCap = std::make_unique<TDropCap>();
  field->DropCap->Position = static_cast<uint8_t>(kind);
  field->DropCap->Lines = static_cast<uint8_t>((dcs >> 3) & 0x1F);
  if (r.CurPar.DropDistance != kUndefined32) field->DropCap->Distance = static_cast<uint16_t>(r.CurPar.DropDistance);
  const int32_t spacing = par.Format.Get(TParFormat::LineSpacing);
  // A negative spacing with rule 0 is an exact height; it is stored with its sign.
  if (spacing != kUndefined32 && spacing < 0 && par.Format.Get(TParFormat::LineSpacingRule) == 0)
    field->DropCap->Raise = spacing;
  r.Doc.Fields->Add(field);
  // The start code goes in at offset 0 and the end code after the last character, both with the
  // field's handle, so the field encloses the whole paragraph. The caller must have flushed the
  // pending text, or it would end up outside.
  InsertInlineCode(par.Text, 0, icFieldStart, static_cast<int32_t>(field->Handle));
  par.AppendCode(icFieldEnd, static_cast<int32_t>(field->Handle));
  return true;
}

// Closes the current paragraph and opens an empty one. Callers pass containerBreak as false when
// they have already appended the code that ends the text. The new paragraph gets no format here:
// ReadPiece notices that CurPar changed and calls StartNextParagraph.
void ParagraphEnd(TWordReader& r, bool containerBreak, int32_t cp) {
  sink.Flush(r);
  // WrapDropCap runs in either case; when it adds its field, the field's end code takes the place
  // of the container break.
  if (!WrapDropCap(r) && containerBreak) r.Ctx.CurPar->AppendCode(icSpecialChar, scContainerBreak);
  r.Ctx.CurPar->TextChanged();
  // CellOrRowEnd needs this paragraph when a row had more cells than the model holds.
  r.LastEndedPar = r.Ctx.CurPar;
  TPar* next = CreatePar(&r.Doc);
  r.Doc.Paragraphs->Add(next);
  r.Ctx.CurPar = next;
  // Scales the character position to the file size: position 50 of 200 in a file of 1000 reports
  // 250. The test on ProgressTotal also guards the division.
  if (r.Ctx.Progress && r.ProgressTotal > 0)
    SetProgress(r.Ctx.FileSize * std::clamp<int64_t>(cp, 0, r.ProgressTotal) / r.ProgressTotal);
}

// After a paragraph end: the new paragraph's format, and codes for its character format.
void StartNextParagraph(TWordReader& r, uint32_t nextFc, bool more) {
  // Without more, the properties already loaded stay in force, either because the piece is
  // finished or because the next character lies in the same paragraph run.
  if (more) LoadRunProperties(r, nextFc, 1);
  GiveParFormat(r);
  // A new paragraph starts from the default character format, so its codes are made against
  // DefaultCharFormat and not against what the paragraph before ended with.
  r.LastWritten = r.CurChar.Char;
  AppendCharFormatCodes(r.Ctx.CurPar->Text, r.CurChar.Char, &DefaultCharFormat);
}

// Rewrites the code that ends a paragraph's text (a cell end or the special character 2).
void SetFinalCode(TPar* par, uint8_t kind, int32_t value) {
  TMemory& text = par->Text;
  // Text that does not end in an inline code is left untouched.
  if (text.Size < kInlineCodeSize || !IsInlineCodeAt(text, text.Size - kInlineCodeSize)) return;
  // The kind byte sits at offset 2 of the code and the 32-bit value at offset 3; they are patched
  // in place, so the text keeps its size.
  text.Data[text.Size - kInlineCodeSize + 2] = kind;
  PutLE32(text.Data + text.Size - kInlineCodeSize + 3, static_cast<uint32_t>(value));
  par->TextChanged();
}

// Character 0x07 ends both cells and rows, and the paragraph's RowEnd property tells which. A cell
// end closes the paragraph with a cell code and counts it in CellsEnded; a row end builds the row
// from that count and resets it.
void CellOrRowEnd(TWordReader& r, int32_t cp) {
  const bool rowEnd = r.CurPar.RowEnd != kUndefined32 && r.CurPar.RowEnd != 0;
  if (!TablesAllowed(r)) {
    // With tables read as text, each cell becomes a paragraph and the row mark leaves nothing
    // behind.
    if (!rowEnd) ParagraphEnd(r, true, cp);
    return;
  }
  // A mark in a paragraph that is not in a table is dropped.
  if (r.CurPar.Par.Get(TParFormat::InTable) != 1) return;
  TPar& par = *r.Ctx.CurPar;
  if (!rowEnd) {
    if (r.CellsEnded >= kWordMaxCells) {
      // Past the cells a row holds: the text stays in the row's last cell.
      ++r.CellsEnded;
      ParagraphEnd(r, true, cp);
      return;
    }
    sink.Flush(r);
    par.AppendCode(icCellEnd, 0);
    // The paragraph that fills the last permitted cell is remembered, because its cell end has to
    // move if more cells follow.
    if (++r.CellsEnded == kWordMaxCells) r.LastModelCellPar = &par;
    ParagraphEnd(r, false, cp);
    return;
  }
  // A row mark without a row definition or without ended cells can't form a row, so its paragraph
  // leaves the table and ends like an ordinary one.
  if (r.CurPar.CellCount == kUndefined32 || r.CellsEnded == 0) {
    par.Format.Set(TParFormat::InTable, 0);
    r.CellsEnded = 0;
    ParagraphEnd(r, true, cp);
    return;
  }
  sink.Flush(r);
  if (r.CellsEnded > kWordMaxCells && r.LastModelCellPar && r.LastEndedPar) {
    // The last cell's end moves to the end of the cut cells' text.
    SetFinalCode(r.LastModelCellPar, icSpecialChar, scContainerBreak);
    // The cut cells' paragraphs were closed with a container break, so the last of them ends in a
    // code that can be rewritten.
    SetFinalCode(r.LastEndedPar, icCellEnd, 0);
  }
  auto row = std::make_unique<TTableRow>();
  BuildTableRow(r.CurPar, row->Format);
  TRowFormat& f = row->Format;
  const int32_t ended = std::min(r.CellsEnded, kWordMaxCells);
  // The row's cells are those its text ended: a definition with fewer gets cells 720 twips wide.
  if (f.CellCount > ended) f.CellCount = ended;
  // With a left edge of 0, no defined cells and two ended ones, the right edges become 720 and
  // 1440. The break matters: if AddCell refuses, the count would never reach the target.
  while (f.CellCount < ended) {
    TTableCell cell;
    cell.RightEdge = (f.CellCount > 0 ? f.Cells[f.CellCount - 1].RightEdge : f.LeftEdge) + 720;
    if (!f.AddCell(cell)) break;
  }
  // The row-end paragraph holds the row-end code alone.
  par.Text.SetSize(0);
  par.Length = 0;
  par.AppendCode(icRowEnd, static_cast<int32_t>(row->Handle));
  // The handle has been taken for the row-end code above; from here the document's list owns the
  // row.
  r.Doc.TableRowList->Add(row.release());
  r.Ctx.SawTable = true;
  r.CellsEnded = 0;
  r.LastModelCellPar = nullptr;
  ParagraphEnd(r, false, cp);
}

// Ends the current section at the form feed. Where a section can't be split, as in a table or a
// paste outside the body, the break becomes a plain paragraph end.
void SectionBreak(TWordReader& r, int32_t cp) {
  if (NotBodyTarget(r) || (r.Doc.PasteTarget & ptInTable) || r.Ctx.CurPar->Format.Get(TParFormat::InTable) == 1) {
    ParagraphEnd(r, true, cp);
    return;
  }
  sink.Flush(r);
  // The last section in the list is the one the text so far belongs to, so the break code carries
  // its handle. The new section starts as a copy of the first, which holds the document settings
  // ReadDop stored there.
  TSection* last = r.Doc.Sections->Get<TSection>(r.Doc.Sections->Count - 1);
  r.Ctx.CurPar->AppendCode(icSectionBreak, static_cast<int32_t>(last->Handle));
  auto* next = new TSection(&r.Doc);
  next->Assign(*r.Ctx.FirstSection);
  r.Doc.Sections->Add(next);
  // The file stores the start kind with the section that follows, at cp + 1, while the document
  // keeps it on the section that ends. Kinds 0, 2, 3 and 4 become 0, 1, 2 and 3; another value
  // leaves BreakKind as it was.
  switch (WordSectionStartKind(r, cp + 1)) {
    case 0:
      last->BreakKind = 0;
      break;
    case 2:
      last->BreakKind = 1;
      break;
    case 3:
      last->BreakKind = 2;
      break;
    case 4:
      last->BreakKind = 3;
      break;
    default:
      break;
  }
  // These properties go to the section that just ended. The new one gets its own at the next break
  // or, if it is the last, in ReadStories.
  ApplyWordSectionProps(r, *last, cp);
  ParagraphEnd(r, false, cp);
}

// One character of the text, converted; what it makes in the paragraph being built.
void PutChar(TWordReader& r, char16_t c, int32_t cp) {
  // Marks that become codes flush the pending text first, to keep the order of the characters.
  // Cell, section and paragraph marks may replace CurPar, which the caller must check for.
  switch (c) {
    case 0x07:
      CellOrRowEnd(r, cp);
      return;
    case 0x09:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scTab);
      return;
    case 0x0B:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scLineBreak);
      return;
    case 0x0C:
      // A form feed is a section end if the section table has a section starting right after it,
      // and a page break otherwise.
      if (WordSectionStartKind(r, cp + 1) >= 0) {
        SectionBreak(r, cp);
      } else {
        sink.Flush(r);
        r.Ctx.CurPar->AppendCode(icSpecialChar, scPageBreak);
      }
      return;
    case 0x0D:
      ParagraphEnd(r, true, cp);
      return;
    case 0x0E:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scColumnBreak);
      return;
    case 0x1E:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scNoBreakHyphen);
      return;
    case 0x1F:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scOptionalHyphen);
      return;
    case 0xA0:
      sink.Flush(r);
      r.Ctx.CurPar->AppendCode(icSpecialChar, scNoBreakSpace);
      return;
    default:
      break;
  }
  // The control characters without a case above are dropped, among them field marks that reach
  // this point.
  if (c < 0x20) return;
  if (c != 0x96 && c != 0x97 && SpecialCharKind(c) != 0) return;
  sink.Pending.push_back(c);
}

// ---------------------------------------------------------------------------------------------
// Pieces

// Reads one piece of text: CP, FC, byte length, 16-bit or 8-bit.
void ReadPiece(TWordReader& r, int32_t cp, uint32_t fc, int64_t bytes, bool wide) {
  const int32_t story = r.Story;
  const int32_t unit = wide ? 2 : 1;
  const int32_t first = r.StoryStart[story];
  // The part of the piece before the story is cut off: a 16-bit piece at CP 90 for a story
  // starting at 100 loses 20 bytes. The byte count, file offset and CP must move together.
  if (cp < first) {
    const int64_t skip = int64_t(first - cp) * unit;
    if (skip >= bytes) return;
    bytes -= skip;
    fc += static_cast<uint32_t>(skip);
    cp = first;
  }
  int64_t end = int64_t(first) + r.StoryLength[story];
  // In stories 1, 2 and 4 the last character is left out.
  if (story == 1 || story == 2 || story == 4) --end;
  // The characters of story 2 before PlcfHddFirstCp are skipped, again in step for bytes, offset
  // and CP.
  if (story == 2 && cp == first && r.PlcfHddFirstCp > 0) {
    const int64_t skip = int64_t(r.PlcfHddFirstCp) * unit;
    if (skip >= bytes) return;
    bytes -= skip;
    fc += static_cast<uint32_t>(skip);
    cp += r.PlcfHddFirstCp;
  }
  if (cp >= end) return;
  bytes = std::min<int64_t>(bytes, (end - cp) * unit);
  if (bytes <= 0) return;
  // Checked before the buffer is allocated, so a damaged length can't ask for more than the stream
  // holds.
  if (uint64_t(fc) + uint64_t(bytes) > r.MainSize) SilentAbort();

  // The last argument chooses what to load: 1 for the paragraph properties, 2 for the character
  // properties, 3 for both.
  LoadRunProperties(r, fc, 3);
  std::string text(static_cast<size_t>(bytes), '\0');
  ReadWordStreamBlock(r, r.MainStream, fc, text.data(), text.size());
  // Text left from before goes out under its old format; only then do the paragraph and character
  // formats of this piece apply.
  sink.Flush(r);
  GiveParFormat(r);
  WriteCharFormat(r);
  // ReadStories sets -1 to mark the start of a story, so this call comes before its first
  // character.
  if (r.NextEventCp == -1) HandleWordEvents(r, -1);

  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t count = static_cast<int32_t>(bytes / unit);
  for (int32_t i = 0; i < count; ++i) {
    // Two positions run side by side: the stream offset finds property runs, and the CP finds
    // events and sections.
    const uint32_t at = fc + static_cast<uint32_t>(i * unit);
    const int32_t ccp = cp + i;
    if (!r.CharRun.Contains(at) && LoadRunProperties(r, at, 2)) WriteCharFormat(r);
    // Events fall before the character at their CP, so the text gathered so far must be written
    // first.
    if (ccp >= r.NextEventCp) {
      sink.Flush(r);
      HandleWordEvents(r, ccp);
    }
    char16_t c = wide ? static_cast<char16_t>(GetLE16(p + 2 * i)) : p[i];
    // Deleted text is skipped, but a deleted form feed that ends a section is still handled, so
    // the sections stay in step with the section table.
    if (r.CurChar.Extras.Deleted && !(c == 0x0C && WordSectionStartKind(r, ccp + 1) >= 0)) continue;
    if (r.CurChar.Extras.Special) {
      sink.Flush(r);
      HandleWordSpecialChar(r, c, ccp);
      continue;
    }
    // Field depths above 20 share the last entry, so the index stays within the first 20.
    const bool inCode = r.FieldDepth > 0 && r.InFieldCode[std::min(r.FieldDepth, 20) - 1];
    if (!wide && c >= 0x80) {
      if (c == 0x96 || c == 0x97 || c == 0xA0) {
        // Word's own characters, taken as they are.
      } else if (r.CodePage != 0 && IsDoubleByteCodePage(r.CodePage) && IsLeadByte(r.CodePage, p[i]) && i + 1 < count) {
        const char two[2] = {static_cast<char>(p[i]), static_cast<char>(p[i + 1])};
        const WideString w = CodePageToWide(std::string_view(two, 2), r.CodePage);
        ++i;
        for (char16_t u : w) {
          if (inCode)
            AddWordFieldCodeChar(r, u);
          else
            PutChar(r, u, ccp);
        }
        continue;
      } else {
        const int32_t cp = r.CodePage ? r.CodePage : 1252;
        // The table for bytes 0x80 to 0xFF is built once and rebuilt only when the code page
        // changes. In 1252, byte 0x80 gives U+20AC; a byte that does not convert to exactly one
        // character gives U+FFFD.
        if (r.HighCharsCodePage != cp) {
          for (int k = 0; k < 128; ++k) {
            const char one = static_cast<char>(0x80 + k);
            const WideString w = CodePageToWide(std::string_view(&one, 1), cp);
            r.HighChars[k] = w.size() == 1 ? w[0] : char16_t(0xFFFD);
          }
          r.HighCharsCodePage = cp;
        }
        c = r.HighChars[c - 0x80];
      }
    }
    if (inCode) {
      AddWordFieldCodeChar(r, c);
      continue;
    }
    if (c == 0x13) {
      // A field begin without the special property: its code is skipped.
      int32_t j = i + 1;
      for (; j < count; ++j) {
        const char16_t d = wide ? static_cast<char16_t>(GetLE16(p + 2 * j)) : p[j];
        if (d == 0x14 || d == 0x15) break;
      }
      // The loop's own step then lands on the mark found. If the piece has neither 0x14 nor 0x15,
      // the rest of it is skipped.
      i = j - 1;
      continue;
    }
    const TPar* before = r.Ctx.CurPar;
    PutChar(r, c, ccp);
    // A changed CurPar is the sign that the character ended a paragraph; the new one then takes
    // its format from the character that follows.
    if (r.Ctx.CurPar != before) {
      const uint32_t next = at + static_cast<uint32_t>(unit);
      StartNextParagraph(r, next, i + 1 < count && !r.ParRun.Contains(next));
    }
  }
  sink.Flush(r);
  // Events that lie exactly at the piece's end have no character in the loop to trigger them.
  if (cp + count >= r.NextEventCp) HandleWordEvents(r, cp + count);
}

// The piece modifier of a prm: none, one sprm of the Prm0 table, or a Prc's grpprl.
void SetPieceModifier(TWordReader& r, uint16_t prm) {
  r.PieceModifier.clear();
  if (prm == 0) return;
  // With the low bit clear, bits 1 to 7 are a table index and the high byte the operand: 0x0112 is
  // index 9 with operand 1. Word 97 needs the index translated to a two-byte sprm; in Word 6 it is
  // the sprm itself.
  if ((prm & 1) == 0) {
    const uint8_t isprm = (prm >> 1) & 0x7F, value = static_cast<uint8_t>(prm >> 8);
    if (r.Word97) {
      const uint16_t sprm = Prm0Sprm(isprm);
      if (sprm == 0) return;
      const char bytes[3] = {static_cast<char>(sprm & 0xFF), static_cast<char>(sprm >> 8), static_cast<char>(value)};
      r.PieceModifier.assign(bytes, 3);
    } else {
      const char bytes[2] = {static_cast<char>(isprm), static_cast<char>(value)};
      r.PieceModifier.assign(bytes, 2);
    }
    return;
  }
  // With the low bit set, the other 15 bits index the property lists read ahead of the piece
  // table: 0x0005 is entry 2. An index past the list leaves the modifier empty.
  const size_t igrpprl = prm >> 1;
  if (igrpprl < r.Prcs.size()) r.PieceModifier = r.Prcs[igrpprl];
}

// CpEnd is the first CP after the piece. Fc is kept as stored, with the compression bit that
// ReadStory takes out.
struct TPiece {
  int32_t Cp, CpEnd;
  uint32_t Fc;
  uint16_t Prm;
};

// The pieces of the CLX; stops at a piece that passes the block or whose CPs do not ascend.
std::vector<TPiece> ReadPieceTable(TWordReader& r) {
  std::vector<TPiece> pieces;
  const uint32_t fc = FibU32(r, 0x160, 0x1A2), lcb = FibU32(r, 0x164, 0x1A6);
  if (lcb == 0) return pieces;
  std::string clx;
  ReadWordTableBlock(r, fc, lcb, clx);
  const auto* b = reinterpret_cast<const uint8_t*>(clx.data());
  const size_t size = clx.size();
  size_t at = 0;
  r.Prcs.clear();
  // The property lists come first, each a type byte 1, a 16-bit length and its data. Their order
  // matters, since the pieces refer to them by index.
  while (at < size && b[at] == 1) {
    if (at + 3 > size) return pieces;
    const size_t n = GetLE16(b + at + 1);
    if (n > size - at - 3) return pieces;
    r.Prcs.emplace_back(clx.substr(at + 3, n));
    at += 3 + n;
  }
  if (at + 5 > size || b[at] != 2) return pieces;
  // A stored length longer than the block is cut to what is there.
  const uint64_t lcbPcdt = std::min<uint64_t>(GetLE32(b + at + 1), size - at - 5);
  const uint8_t* plc = b + at + 5;
  if (lcbPcdt < 4) return pieces;
  // n pieces take n + 1 CPs of 4 bytes and n descriptors of 8 bytes: 28 bytes hold 2 pieces, with
  // the descriptors starting at byte 12.
  const uint64_t n = (lcbPcdt - 4) / 12;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* pcd = plc + 4 * (n + 1) + 8 * i;
    const int32_t cp = GetLE32s(plc + 4 * i), cpEnd = GetLE32s(plc + 4 * (i + 1));
    // A gap between pieces is accepted, an overlap is not. The pieces before the bad one are kept.
    if (cp < 0 || cpEnd < cp || (!pieces.empty() && cp < pieces.back().CpEnd)) break;
    pieces.push_back({cp, cpEnd, GetLE32(pcd + 2), GetLE16(pcd + 6)});
  }
  return pieces;
}

void ReadStory(TWordReader& r, const std::vector<TPiece>& pieces) {
  // Such a file has no piece table: its text is one 8-bit run from the offset in the FIB, and
  // ReadPiece cuts out the part that belongs to the story.
  if (!r.Word97 && !r.Complex) {
    const int64_t total =
        int64_t(r.StoryLength[0]) + r.StoryLength[1] + r.StoryLength[2] + r.StoryLength[4];
    r.PieceModifier.clear();
    ReadPiece(r, 0, FibU32(r, 0x18, 0x18), total, false);
    return;
  }
  for (const TPiece& piece : pieces) {
    // The pieces ascend, so those before the story are passed over and the first one after it ends
    // the loop. A piece that spans two stories is read for each, trimmed by ReadPiece.
    if (piece.CpEnd <= r.StoryStart[r.Story]) continue;
    if (piece.Cp >= r.StoryStart[r.Story] + r.StoryLength[r.Story]) break;
    SetPieceModifier(r, piece.Prm);
    // A changed modifier applies from the next property load on.
    r.ParRun = TWordRunCache();
    r.CharRun = TWordRunCache();
    const bool compressed = (piece.Fc & 0x40000000u) != 0;
    const bool wide = r.Word97 && !compressed;
    // Bit 30 marks 8-bit text, whose offset is stored doubled: 0x40001000 means offset 0x800.
    const uint32_t fc = compressed ? (piece.Fc & ~0x40000000u) / 2 : piece.Fc;
    const int64_t bytes = int64_t(piece.CpEnd - piece.Cp) * (wide ? 2 : 1);
    ReadPiece(r, piece.Cp, fc, bytes, wide);
  }
  r.PieceModifier.clear();
}

// The section table: the CPs where sections start and their SEPX offsets.
void ReadSectionTable(TWordReader& r) {
  r.SectionCps.clear();
  r.SectionSepx.clear();
  std::string block;
  ReadWordTableBlock(r, FibU32(r, 0x88, 0xCA), FibU32(r, 0x8C, 0xCE), block);
  if (block.size() < 4) return;
  // n sections take n + 1 CPs of 4 bytes and n descriptors of 12 bytes, so 36 bytes hold 2
  // sections. The SEPX offset is at byte 2 of a descriptor.
  const size_t n = (block.size() - 4) / 16;
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  for (size_t i = 0; i <= n; ++i) r.SectionCps.push_back(GetLE32s(b + 4 * i));
  for (size_t i = 0; i < n; ++i) r.SectionSepx.push_back(GetLE32(b + 4 * (n + 1) + 12 * i + 2));
}

// The document ends with an empty paragraph after a section break: the break becomes the
// document's end and its section goes.
void FinalSectionFixup(TWordReader& r) {
  TDoc& doc = r.Doc;
  TPar* cur = r.Ctx.CurPar;
  // Applies only if the open paragraph is empty and the one before it ends in a section break;
  // otherwise the document stays as it is.
  if (cur->Length != 0 || cur->Text.Size != 0 || doc.ParCount() < 2) return;
  const int32_t index = cur->GetIndex();
  if (index < 1) return;
  TPar* prev = doc.Par(index - 1);
  TMemory& text = prev->Text;
  if (text.Size < kInlineCodeSize || !IsInlineCodeAt(text, text.Size - kInlineCodeSize) ||
      text.Data[text.Size - kInlineCodeSize + 2] != icSectionBreak || doc.Sections->Count < 2)
    return;
  doc.Paragraphs->DeleteObjects(index, 1);
  text.SetSize(text.Size - kInlineCodeSize);
  // The paragraph lost its ending code with the break and needs a container break in its place.
  prev->AppendCode(icSpecialChar, scContainerBreak);
  prev->TextChanged();
  r.Ctx.CurPar = prev;
  // The pointer is fetched before the list entry is removed, since it is needed for the delete
  // that follows.
  TSection* last = doc.Sections->Get<TSection>(doc.Sections->Count - 1);
  doc.Sections->Delete(doc.Sections->Count - 1);
  delete last;
}

// The main story ends with a paragraph mark, which leaves an empty paragraph open for the stories
// after it. A damaged file's story may end without one, or hold no text at all: its last text
// becomes a paragraph, and an empty story an empty paragraph, so that the body always has one.
void EndMainStory(TWordReader& r) {
  TDoc& doc = r.Doc;
  if (r.Ctx.CurPar->Length > 0 || doc.ParCount() < 2) ParagraphEnd(r, true, r.StoryLength[0]);
  // The paragraph left open is not counted as part of the main story.
  doc.StoryCounts[0] = doc.ParCount() - 1;
}

void ReadStories(TWordReader& r) {
  TDoc& doc = r.Doc;
  r.ToggleRef = WordStyleCharFormat(r, 0);
  r.LastWritten = DefaultCharFormat;
  ReadSectionTable(r);
  const std::vector<TPiece> pieces = (r.Word97 || r.Complex) ? ReadPieceTable(r) : std::vector<TPiece>();
  // The stories cannot hold more text than the pieces do.
  if (!pieces.empty() && r.StoryStart[7] > pieces.back().CpEnd) SilentAbort();
  // Stories are read in this order, not in file order. All of them append to the same open
  // paragraph chain, so changing it changes where their paragraphs land.
  static const int32_t kOrder[6] = {5, 6, 0, 1, 4, 2};
  for (int32_t story : kOrder) {
    // A paste outside the body takes no notes or headers.
    if (NotBodyTarget(r) && story != 0 && story != 5 && story != 6) continue;
    if (r.StoryLength[story] <= 0 || !WordStoryRead(r, story)) {
      // An empty or unread main story still has to leave one paragraph and a count.
      if (story == 0) EndMainStory(r);
      continue;
    }
    r.Story = story;
    ReadWordFieldTable(r, story);
    int pushed = 0;
    if (story == 5 || story == 6) {
      // Tables are switched off for stories 5 and 6 and on again for notes and headers. The flag
      // belongs to the document, which outlives the load, so it must be popped on the exception
      // path too.
      doc.PushFlag(dsNoTables);
      pushed = 1;
    } else if (story != 0) {
      doc.PushClearFlag(dsNoTables);
      pushed = 1;
    }
    const int32_t parsBefore = doc.ParCount();
    r.NextEventCp = -1;
    try {
      ReadStory(r, pieces);
    } catch (...) {
      if (pushed) doc.PopFlag();
      throw;
    }
    if (pushed) doc.PopFlag();
    FinishWordStory(r, story);
    if (story == 0) {
      EndMainStory(r);
      if (doc.Sections->Count > 0)
        ApplyWordSectionProps(r, *doc.Sections->Get<TSection>(doc.Sections->Count - 1), r.StoryLength[0] - 1);
      if (r.StoryLength[2] > 0) AttachWordHeaders(r);
    } else if (story == 1 || story == 4 || story == 2) {
      // The document numbers its story counts differently from the file: stories 1, 4 and 2 go to
      // counts 1, 2 and 3.
      const int model = story == 1 ? 1 : story == 4 ? 2 : 3;
      doc.StoryCounts[model] = doc.ParCount() - parsBefore;
    }
  }
  FinishWordStructures(r);
  // Comes last because it may delete the open paragraph, which the stories before it append to.
  FinalSectionFixup(r);
}

}  // namespace

// Opens a new paragraph without ending the current one: no closing code is added, and the
// properties already loaded stay in force.
void StartWordParagraph(TWordReader& r) {
  sink.Flush(r);
  TPar* next = CreatePar(&r.Doc);
  r.Doc.Paragraphs->Add(next);
  r.Ctx.CurPar = next;
  StartNextParagraph(r, 0, false);
}

TWordReader* CurrentWordReader() { return currentReader; }

// Returns -1 if no section starts at cp, and its start kind otherwise. With CPs 0, 50 and 120 only
// 50 qualifies: 0 starts the first section and 120 ends the last.
int32_t WordSectionStartKind(TWordReader& r, int32_t cp) {
  const auto& cps = r.SectionCps;
  if (cps.size() < 3) return -1;
  // Sections after the first start at the inner boundaries.
  const auto it = std::lower_bound(cps.begin() + 1, cps.end() - 1, cp);
  if (it == cps.end() - 1 || *it != cp) return -1;
  const size_t index = static_cast<size_t>(it - cps.begin());
  // Kind 2 stands when the section has no SEPX, the SEPX can't be read or it holds no start kind.
  // Failed reads here don't abort the load.
  int32_t bkc = 2;
  const uint32_t fc = index < r.SectionSepx.size() ? r.SectionSepx[index] : 0xFFFFFFFFu;
  uint8_t head[2];
  if (fc != 0xFFFFFFFFu && uint64_t(fc) + 2 <= r.MainSize && r.Storage->ReadStreamRange(r.MainStream, fc, head, 2)) {
    const uint16_t cb = GetLE16(head);
    if (cb > 0 && uint64_t(fc) + 2 + cb <= r.MainSize) {
      std::string sprms(cb, '\0');
      if (r.Storage->ReadStreamRange(r.MainStream, fc + 2, sprms.data(), cb)) {
        const auto* p = reinterpret_cast<const uint8_t*>(sprms.data());
        size_t at = 0;
        while (at < cb) {
          const size_t size = SprmSize(r.Word97, p + at, cb - at);
          // A sprm of unknown size or one that runs past the block ends the search, which also
          // keeps the loop from standing still.
          if (size == 0 || size > cb - at) break;
          const bool isBkc = r.Word97 ? GetLE16(p + at) == 0x3009 : p[at] == 142;
          if (isBkc) bkc = p[at + (r.Word97 ? 2 : 1)];
          at += size;
        }
      }
    }
  }
  return bkc;
}

// The FIB buffer starts out filled with zeros, so a field beyond a short head reads as 0, which
// for a length means an absent table.
uint32_t FibU32(const TWordReader& r, uint32_t word6Offset, uint32_t word97Offset) {
  return GetLE32(r.Fib.data() + PickFib(r, word6Offset, word97Offset));
}

void ReadWordStreamBlock(TWordReader& r, int32_t stream, uint64_t position, void* buffer, size_t length) {
  if (length == 0) return;
  if (!r.Storage || !r.Storage->ReadStreamRange(stream, position, buffer, length)) SilentAbort();
}

void ReadWordTableBlock(TWordReader& r, uint32_t fc, uint32_t lcb, std::string& out) {
  out.clear();
  if (lcb == 0) return;
  // Summed in 64 bits, so that a large offset and length can't wrap round and pass the test.
  if (uint64_t(fc) + uint64_t(lcb) > r.TableSize) SilentAbort();
  out.resize(lcb);
  ReadWordStreamBlock(r, r.TableStream, fc, out.data(), lcb);
}

std::vector<WideString> ReadWordStringTable(TWordReader& r, uint32_t fc, uint32_t lcb) {
  std::vector<WideString> strings;
  if (lcb == 0) return strings;
  std::string block;
  ReadWordTableBlock(r, fc, lcb, block);
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  // Word 6 tables carry no string count, so 0xFFFF leaves the end of the block to stop the loop.
  size_t at = 0, count = 0xFFFF, extra = 0;
  bool extended = false;
  if (r.Word97) {
    // A leading 0xFFFF marks 16-bit strings with 16-bit lengths. Then come the string count and
    // the number of extra bytes after each string.
    if (size >= 2 && GetLE16(b) == 0xFFFF) {
      extended = true;
      at = 2;
    }
    if (at + 4 > size) return strings;
    count = GetLE16(b + at);
    extra = GetLE16(b + at + 2);
    at += 4;
  } else {
    // Word 6: the table's byte count, then the strings.
    at = 2;
  }
  while (strings.size() < count && at < size) {
    WideString text;
    if (extended) {
      if (at + 2 > size) break;
      const size_t n = GetLE16(b + at);
      at += 2;
      // A string cut off by the block's end stops the reading; the strings before it are kept.
      if (n * 2 > size - at) break;
      for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(GetLE16(b + at + 2 * i)));
      at += 2 * n;
    } else {
      const size_t n = b[at++];
      if (n > size - at) break;
      text = EightBit(std::string_view(block).substr(at, n), 1252);
      at += n;
    }
    at += extra;
    strings.push_back(std::move(text));
  }
  return strings;
}

// Returns false when there is nothing here it can read, and throws once a recognised file proves
// damaged. The steps run from the FIB through stream choice and story lengths to the settings, and
// then either the properties alone or the tables and the text.
bool ReadWordBinary(TDocReadContext& ctx) {
  if (!ctx.Doc) return false;
  TDoc& doc = *ctx.Doc;
  TWordReader r(ctx, doc);
  TCompoundFile ownFile;
  r.Storage = ContextStorage(ctx);
  r.MainStream = ContextWordStream(ctx);
  r.Fib.assign(kWordHeadSize, 0);
  const TWordDocumentHead& head = WordDocumentHead();
  if (r.Storage && r.MainStream >= 0 && head.Length > 0) {
    memcpy(r.Fib.data(), head.Bytes.data(), static_cast<size_t>(head.Length));
  } else if (ctx.Options && ctx.Options->Kind == 1 && ctx.Options->Address && ctx.Options->Length > 0) {
    // A memory load: the block is the compound file.
    if (!ownFile.OpenMemory(ctx.Options->Address, static_cast<size_t>(ctx.Options->Length))) return false;
    // The reader points at the local storage, which therefore has to live until the function
    // returns.
    r.Storage = &ownFile;
    r.MainStream = ownFile.FindStream(u"WordDocument");
    if (r.MainStream < 0) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(ownFile.StreamSize(r.MainStream), kWordHeadSize));
    if (n < 4 || !ownFile.ReadStreamRange(r.MainStream, 0, r.Fib.data(), n)) return false;
    const uint16_t ident = GetLE16(r.Fib.data()), nFib = GetLE16(r.Fib.data() + 2);
    // 0xA5DC marks the Word 6 layout and 0xA5EC the Word 97 one.
    if ((ident != 0xA5DC && ident != 0xA5EC) || nFib < 101) return false;
  } else {
    return false;
  }
  r.MainSize = r.Storage->StreamSize(r.MainStream);

  const uint16_t flags = GetLE16(r.Fib.data() + 0x0A);
  // This flag marks an encrypted document. The user is told here, and ReaderReportedError records
  // that.
  if (flags & 0x0100) {
    ShowInfoFmtW(Msg(SDocumentCannotBeOpenedBecause), ctx.Options ? ctx.Options->Path : ctx.OpenedPath);
    doc.ReaderReportedError = 1;
    return false;
  }
  TCurrentReaderScope scope(&r);
  r.S = std::make_shared<TWordStructures>();
  sink.Pending.clear();
  r.Word97 = GetLE16(r.Fib.data()) == 0xA5EC;
  r.Complex = (flags & 0x0004) != 0;
  r.Lid = GetLE16(r.Fib.data() + 6);
  r.PropertiesOnly = doc.ReadPropertiesOnly != 0;
  if (r.Word97) {
    // A Word 97 file may hold two table streams, and the flag names the valid one. The Data stream
    // is optional: without it DataSize is 0.
    r.TableStream = r.Storage->FindStream((flags & 0x0200) ? u"1Table" : u"0Table");
    if (r.TableStream < 0) SilentAbort();
    r.DataStream = r.Storage->FindStream(u"Data");
  } else {
    // Word 6 has no separate streams; table offsets refer to the main stream.
    r.TableStream = r.DataStream = r.MainStream;
  }
  r.TableSize = r.Storage->StreamSize(r.TableStream);
  r.DataSize = r.DataStream >= 0 ? r.Storage->StreamSize(r.DataStream) : 0;

  // Story lengths: none negative, and together no more than the text the stream can hold.
  static const uint32_t kW6[7] = {0x34, 0x38, 0x3C, 0x44, 0x48, 0x4C, 0x50};
  static const uint32_t kW97[7] = {0x4C, 0x50, 0x54, 0x5C, 0x60, 0x64, 0x68};
  int64_t total = 0;
  for (int i = 0; i < 7; ++i) {
    const int32_t n = GetLE32s(r.Fib.data() + PickFib(r, kW6[i], kW97[i]));
    if (n < 0) SilentAbort();
    r.StoryLength[i] = n;
    total += n;
  }
  // The upper limit keeps the running starts below, and twice their value in bytes, within 32
  // bits.
  if (total > static_cast<int64_t>(r.MainSize) || total > 0x1FFFFFFF) SilentAbort();
  r.StoryStart[0] = 0;
  // Running sums: lengths 100, 10 and 0 give the starts 0, 100, 110 and 110. The eighth entry is
  // the end of the last story.
  for (int i = 0; i < 7; ++i) r.StoryStart[i + 1] = r.StoryStart[i] + r.StoryLength[i];

  r.FieldDepth = 0;
  ReadDop(r);
  if (r.PropertiesOnly) {
    ReadDocumentProperties(r);
  } else {
    ReadWordBookmarks(r);
    ReadWordNoteTables(r);
    ReadFontTable(r);
    if (r.Word97) ReadWordLists(r);
    ReadDocumentProperties(r);
    ReadWordStyles(r);
    // The bin tables lead from stream offsets to character and paragraph properties, so they must
    // be in place before ReadStories loads the first run.
    ReadBinTable(r, r.ChpBins, FibU32(r, 0xB8, 0xFA), FibU32(r, 0xBC, 0xFE));
    ReadBinTable(r, r.PapBins, FibU32(r, 0xC0, 0x102), FibU32(r, 0xC4, 0x106));
    r.ProgressTotal = int64_t(r.StoryLength[0]) + r.StoryLength[1] + r.StoryLength[2] + r.StoryLength[4];
    ReadStories(r);
  }
  // Text still pending goes into the last paragraph before the references and open fields are
  // settled.
  sink.Flush(r);
  ChainListReferences(ctx, r.S->ListRefs);
  CloseOpenFields(ctx);
  return true;
}
