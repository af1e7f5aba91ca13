// The Word binary writer's text pass: the main story, the note stories and the header story in
// one CP space, with their character and paragraph runs, fields, bookmarks, notes and sections,
// and the tables that locate them afterwards.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/StateFlags.h"
#include "files/DocSave.h"
#include "files/PostLoadFixups.h"
#include "files/Templates.h"
#include "formats/WordWriter.h"
#include "foundation/ConfigMan.h"
#include "foundation/Containers.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr auto Add8 = WordAdd8;
constexpr auto Add16 = WordAdd16;
constexpr auto Add32 = WordAdd32;

// sprmCFSpec 1 and sprmCFFldVanish 1.
const std::string kSpec("\x55\x08\x01", 3);
const std::string kVanish("\x02\x08\x01", 3);

// Zero means that the code has no counterpart in the file. WriteParagraph then writes nothing but
// still counts the model position, so CPs and model positions can drift apart.
char16_t WordSpecialChar(int32_t value) {
  switch (value) {
    case scContainerBreak:
      return 0x0D;
    case scColumnBreak:
      return 0x0E;
    case scLineBreak:
      return 0x0B;
    case scPageBreak:
      return 0x0C;
    case scTab:
      return 0x09;
    case scNoBreakSpace:
      return 0xA0;
    case scNoBreakHyphen:
      return 0x1E;
    case scOptionalHyphen:
      return 0x1F;
    default:
      return 0;
  }
}

// A control character in text or in a field's code would be read as structure (0x13 a field,
// 0x07 a cell end, 0x0D a paragraph): only damaged input puts one there, and it becomes a space.
char16_t SafeChar(char16_t c) { return c < 0x20 ? u' ' : c; }

// An undefined or negative style counts as style 0.
int32_t ParStyle(const TPar& par) {
  const int32_t s = par.Format.Get(TParFormat::Style);
  return s == kUndefined32 ? 0 : std::max(0, s);
}

TField* FieldOfCode(const TMemory& text, int32_t b) {
  return HandleTo<TField>(static_cast<THandle32>(InlineCodeValue(text, b)));
}

void AddCps(std::string& out, const std::vector<int32_t>& cps) {
  for (int32_t cp : cps) Add32(out, static_cast<uint32_t>(cp));
}

// The byte index of a text position's character (after the codes that stand before it).
int32_t ByteOfPosition(const TPar& par, int32_t position) {
  int32_t b = 0, pos = 0;
  while (b < par.Text.Size) {
    if (IsInlineCodeAt(par.Text, b)) {
      if (IsObjectCodeKind(InlineCodeKind(par.Text, b))) {
        if (pos == position) return b;
        ++pos;
      }
      b += kInlineCodeSize;
      continue;
    }
    if (pos == position) return b;
    b += 2;
    ++pos;
  }
  return b;
}

}  // namespace

// ---- Runs

void TWordDocWriter::CloseRun() {
  if (FcMac == RunStart) return;
  TCharFormat f = RunFormat;
  BuildRunChpx(*this, f, GroupStyle, Grpprl);
  AddChpxRun(RunStart, FcMac, Grpprl);
  RunStart = FcMac;
}

// Closes the run with extra sprms behind its own. The run reaches back to RunStart, so callers
// first close the pending run and then write the characters meant to be special; otherwise
// ordinary text would be marked too.
void TWordDocWriter::AddSpecialRun(const std::string& extra) {
  TCharFormat f = RunFormat;
  BuildRunChpx(*this, f, GroupStyle, Grpprl);
  Grpprl += extra;
  AddChpxRun(RunStart, FcMac, Grpprl);
  RunStart = FcMac;
}

// ---- Ranges and paragraphs

int32_t TWordDocWriter::WriteRange(const TTextRange& range) {
  const int32_t startCp = CurrentCp();
  const int32_t first = range.Start.Pos.Par, last = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
  if (first < 0 || first > last) return 0;
  if (first == last) {
    WriteParagraphGroup(first, range.Start.Pos.Offset, first, range.End.Pos.Offset);
    return CurrentCp() - startCp;
  }
  Ctx.ParCounter = 0;
  for (int32_t p = first; p <= last;) {
    // Neighbouring paragraphs of one style are written as a group, since a run's properties are
    // built against the group's style. Styles 0, 0, 3 make two groups.
    const int32_t style = ParStyle(*Doc.Par(p));
    int32_t q = p;
    while (q < last && ParStyle(*Doc.Par(q + 1)) == style) ++q;
    // The first and last paragraphs of the range are cut at its offsets and those between are
    // written in full.
    WriteParagraphGroup(p, p == first ? range.Start.Pos.Offset : 0, q,
                        q == last ? range.End.Pos.Offset : Doc.Par(q)->Length);
    p = q + 1;
  }
  return CurrentCp() - startCp;
}

// No character run crosses a group: RunStart is set afresh here and the last run is closed before
// GroupStyle can change.
void TWordDocWriter::WriteParagraphGroup(int32_t first, int32_t from, int32_t last, int32_t to) {
  GroupStyle = ParStyle(*Doc.Par(first));
  RunStart = FcMac;
  for (int32_t p = first; p <= last; ++p)
    WriteParagraph(p, p == first ? from : 0, p == last ? to : Doc.Par(p)->Length);
  CloseRun();
}

// Walks the paragraph's text, where two-byte characters mix with inline codes. b is the byte index
// and pos the model position, which format and field codes leave alone. Characters go out at once,
// and their formats follow when a run closes. The paragraph's properties come last, when its end
// is known.
void TWordDocWriter::WriteParagraph(int32_t index, int32_t from, int32_t to) {
  TPar& par = *Doc.Par(index);
  // Done before Length and the text are read, as it may rearrange the codes.
  par.NormalizeCodes();
  CurrentPar = index;
  to = std::min(to, par.Length);
  from = std::clamp(from, 0, to);
  const bool rangeLast = Story == 0 && index == MainLastPar;
  TrailingFieldEnds = 0;

  // The format in force where the writing starts: the stored format at the paragraph's start and
  // the format codes before that position.
  TCharFormat format;
  {
    TFlagScope raw(Doc, dsRawCharFormat);
    Doc.GetParCharFormat(par, 0, format);
  }
  const TMemory& text = par.Text;
  int32_t b = 0, pos = 0;
  // Replays the codes in front of the start, so a range beginning in the middle of bold text
  // starts out bold. Nothing is written here.
  while (b < text.Size && pos < from) {
    if (IsInlineCodeAt(text, b)) {
      const uint8_t kind = InlineCodeKind(text, b);
      if (IsFormatCodeKind(kind)) format.Set(kind, InlineCodeValue(text, b));
      if (IsObjectCodeKind(kind)) ++pos;
      b += kInlineCodeSize;
    } else {
      b += 2;
      ++pos;
    }
  }
  // A run pending from the previous paragraph goes on when the format is the same to the byte;
  // otherwise it ends before RunFormat is replaced.
  if (FcMac != RunStart && memcmp(&RunFormat, &format, sizeof format) != 0) CloseRun();
  RunFormat = format;

  // A folded heading is marked by an empty bookmark at its start.
  if (from == 0 && Story == 0 && par.Format.Get(TParFormat::Collapsed) > 0 &&
      static_cast<uint32_t>(par.Format.Get(TParFormat::OutlineLevel)) < 9 && par.Format.Get(TParFormat::InTable) != 1 &&
      EditOptions.ColH == 0) {
    WideString name;
    // Counts on until the name is not taken by a bookmark of the document.
    do name = kFoldedHeadingBookmarkPrefix + IntToStrW(FoldedHeadingCounter++);
    while (Doc.HasBookmarkNamed(name));
    TemporaryFields.emplace_back(TField::CreateKind(fkBookmark));
    TemporaryFields.back()->Code = name;
    Bookmarks.push_back(TemporaryFields.back().get());
    BookmarkStarts.push_back(CurrentCp());
    // A bookmark refers to its end by index into BookmarkEnds. Here both ends lie at the same CP.
    BookmarkEndIndex.push_back(static_cast<int32_t>(BookmarkEnds.size()));
    BookmarkEnds.push_back(CurrentCp());
  }

  const bool dropCapPar = from == 0 && (par.Flags & pfDropCap);
  while (b < text.Size) {
    if (!IsInlineCodeAt(text, b)) {
      if (pos >= to) break;
      WriteChar(SafeChar(static_cast<char16_t>(text.Data[b] | text.Data[b + 1] << 8)));
      b += 2;
      ++pos;
      continue;
    }
    const uint8_t kind = InlineCodeKind(text, b);
    const int32_t value = InlineCodeValue(text, b);
    if (pos >= to) {
      // Only the field ends that directly follow the last position still belong here.
      if (kind == icFieldEnd) {
        if (TField* field = FieldOfCode(text, b)) WriteFieldCode(kind, field, par, b, pos);
      } else if (!IsFormatCodeKind(kind)) {
        break;
      }
      b += kInlineCodeSize;
      continue;
    }
    if (IsFormatCodeKind(kind)) {
      // A code that repeats the value in force does not split the run.
      if (RunFormat.Get(kind) != value) {
        CloseRun();
        RunFormat.Set(kind, value);
      }
    } else if (kind == icSpecialChar) {
      if (value == scNoteMark) {
        // The mark gets a run to itself, so that the special flag and the note's reference style
        // do not spread to the text before it.
        CloseRun();
        WriteChar(0x02);
        // A note's own mark in its note story takes the note's reference style, also where no
        // field of the note says so.
        const bool reference = InNoteReference, endnote = EndnoteReference;
        if (Story == 1 || Story == 2) {
          InNoteReference = true;
          EndnoteReference = Story == 2;
        }
        AddSpecialRun(kSpec);
        InNoteReference = reference;
        EndnoteReference = endnote;
      } else if (const char16_t c = WordSpecialChar(value)) {
        WriteChar(c);
      }
      ++pos;
    } else if (kind == icSectionBreak) {
      // The last break of the saved range becomes a plain paragraph mark instead of opening one
      // more section.
      if (rangeLast) {
        WriteChar(0x0D);
      } else {
        WriteChar(0x0C);
        // The entry holds the CP just behind the break, where the section ends. Breaks in other
        // stories write the character without an entry.
        if (Story == 0)
          if (TSection* section = HandleTo<TSection>(static_cast<THandle32>(value)))
            SectionEntries.emplace_back(CurrentCp(), section);
      }
      ++pos;
    } else if (kind == icCellEnd || kind == icRowEnd) {
      // Cell ends and row ends share one character. What tells a row end apart is the row
      // properties that WriteParagraphEnd adds to its paragraph.
      WriteChar(0x07);
      ++pos;
    } else if (kind == icShape) {
      // A deleted shape writes nothing, but its position is still counted so that the range's end
      // stays in step.
      if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value)); shape && !shape->IsDeleted())
        WriteInlinePicture(*shape);
      ++pos;
    } else if (IsFieldCodeKind(kind)) {
      TField* field = FieldOfCode(text, b);
      if (field && field->Kind == fkDropCap) {
        // The capital ends a paragraph of its own, framed as a drop cap.
        if (kind == icFieldEnd && dropCapPar && field->DropCap) {
          // This mark has no counterpart in the model, so pos stays put while the CP moves on.
          // PendingDropCap is set just for the call that gives the capital's paragraph its frame.
          WriteChar(0x0D);
          PendingDropCap = field->DropCap.get();
          WriteParagraphEnd(par, false);
          PendingDropCap = nullptr;
        }
      } else if (field) {
        WriteFieldCode(kind, field, par, b, pos);
      }
    }
    b += kInlineCodeSize;
  }
  // Fields still open would otherwise have a start in the file and no end.
  if (rangeLast) EndOpenFields(par, pos);
  // A range that stops inside the paragraph still ends it.
  if (to < par.Length) WriteChar(0x0D);
  WriteParagraphEnd(par, rangeLast);
  ++Ctx.ParCounter;
  if (Story == 0) {
    ++BodyParagraphs;
    Ctx.UpdateSaveProgress();
  }
  // Saving a selection up to the end of its last paragraph adds a closing mark after the text.
  if (rangeLast && SelectionSaveMode() && to >= par.Length) WriteStoryEndMark(index);
}

// Covers the bytes from PapEnd to the end of the text with the paragraph's properties, then moves
// PapEnd there. The paragraph runs thus join without gaps, provided this is called once for each
// mark, in writing order.
void TWordDocWriter::WriteParagraphEnd(TPar& par, bool lastOfRange) {
  TParFormat f = par.Format;
  // The page break moves to the capital's own paragraph, which comes first and sets it below. Kept
  // here too, it would part the capital from its text.
  if (par.Flags & pfDropCap) f.Set(TParFormat::PageBreakBefore, 0);
  if (PendingDropCap) {
    // The capital's paragraph starts from the defaults and takes from the text paragraph its
    // style, left indent and page break.
    f = DefaultParFormat;
    f.Set(TParFormat::Style, par.Format.Get(TParFormat::Style));
    f.Set(TParFormat::LineSpacing, PendingDropCap->Raise);
    f.Set(TParFormat::LineSpacingRule, 0);
    f.Set(TParFormat::LeftIndent, par.Format.Get(TParFormat::LeftIndent));
    f.Set(TParFormat::PageBreakBefore, par.Format.Get(TParFormat::PageBreakBefore));
    f.Set(TParFormat::KeepWithNext, 1);
  }
  std::string grpprl;
  BuildParagraphPapx(*this, f, grpprl);
  if (PendingDropCap) {
    Add16(grpprl, 0x261B);  // sprmPPc: anchored to the text, or to the page in the margin
    Add8(grpprl, PendingDropCap->Position == 2 ? 0xA0 : 0x20);
    Add16(grpprl, 0x442C);  // sprmPDcs
    // The position takes the low three bits and the line count follows: position 1 over 3 lines
    // gives 1 + 8 * 3 = 25.
    Add16(grpprl, PendingDropCap->Position + 8u * PendingDropCap->Lines);
    if (PendingDropCap->Distance > 0) {
      Add16(grpprl, 0x842F);  // sprmPDxaFromText
      Add16(grpprl, PendingDropCap->Distance);
    }
  }
  // Row properties go to the row-end paragraph itself; the test against CurrentPar makes sure that
  // par is the paragraph the index names.
  if (Ctx.WriteTables && !PendingDropCap && CurrentPar >= 0 && Doc.Par(CurrentPar) == &par && Doc.IsRowEndPar(CurrentPar))
    AppendRowSprms(CurrentPar, grpprl);
  MoveHugePapxToData(*this, grpprl);
  // Field ends written after the mark belong to the next paragraph.
  const uint32_t bytes = Unicode ? 2 : 1;
  const int32_t trailing = PendingDropCap ? 0 : TrailingFieldEnds;
  // With two field ends behind the mark in Unicode text, the paragraph ends at FcMac - 4 and those
  // four bytes start the next one.
  const uint32_t end = FcMac - trailing * bytes;
  AddPapxRun(PapEnd, end, grpprl);
  PapEnd = end;
  TrailingFieldEnds = 0;
  // At the end of the range no paragraph follows to take those field ends, so they get a mark of
  // their own with the same properties.
  if (trailing > 0 && lastOfRange) {
    WriteChar(0x0D);
    AddPapxRun(PapEnd, FcMac, grpprl);
    PapEnd = FcMac;
    CloseRun();
  }
}

// Adds a paragraph mark beyond the model's text, with the format of the given paragraph, or of the
// range's last one when the index is out of bounds. It moves the CP by one, which callers include
// in the story's length.
void TWordDocWriter::WriteStoryEndMark(int32_t index) {
  if (index < 0 || index >= Doc.ParCount()) index = MainLastPar;
  TPar& par = *Doc.Par(index);
  // Text still pending must be closed first, or it would share the mark's run.
  CloseRun();
  WriteChar(0x0D);
  std::string grpprl;
  BuildParagraphPapx(*this, par, grpprl);
  AddPapxRun(PapEnd, FcMac, grpprl);
  PapEnd = FcMac;
  TCharFormat f;
  {
    TFlagScope raw(Doc, dsRawCharFormat);
    Doc.GetParCharFormat(par, par.Length, f);
  }
  // The mark is not part of a note reference, even when the story stopped inside one, so the state
  // is set aside while its format is built.
  const bool inReference = InNoteReference;
  InNoteReference = false;
  CharFormatToSprms(*this, f, grpprl);
  InNoteReference = inReference;
  AddChpxRun(RunStart, FcMac, grpprl);
  RunStart = FcMac;
}

// ---- Fields, bookmarks and notes

void TWordDocWriter::WriteFieldCode(uint8_t kind, TField* field, TPar& par, int32_t byteAt, int32_t pos) {
  const bool start = kind == icFieldStart;
  auto open = std::find(OpenFields.begin(), OpenFields.end(), field);
  if (!start) {
    // An end whose start was not written, as when the range begins inside the field, is dropped.
    if (open == OpenFields.end()) return;
  }
  switch (field->Kind) {
    case fkField: {
      const int32_t type = field->Type;
      // An index entry is written as hidden text. It has no separator and no place in the field
      // tables.
      const bool hidden = type == ftIndexEntry;
      if (start) {
        CloseRun();
        if (!hidden) {
          // Each CP recorded here has two descriptor bytes, added in the same order.
          // WriteFieldTables relies on that pairing, and on CPs counted from the start of the
          // story.
          FieldCps[Story].push_back(CurrentCp() - CpBase);
          Add8(FieldDescriptors[Story], 0x13);
          Add8(FieldDescriptors[Story], static_cast<uint32_t>(type));
        }
        WriteChar(0x13);
        const TCharFormat saved = RunFormat;
        // The field characters take the format of the field's first character, with the font
        // where the field starts.
        TCharFormat f = RunFormat;
        // Looks ahead over the codes directly behind the field's start and stops at the first
        // character or object. The font is passed over, so a field starting in Arial whose text
        // turns bold in another font gets bold field characters in Arial.
        for (int32_t b = byteAt + kInlineCodeSize; b < par.Text.Size && IsInlineCodeAt(par.Text, b); b += kInlineCodeSize) {
          const uint8_t k = InlineCodeKind(par.Text, b);
          if (IsFormatCodeKind(k) && k != caFont) f.Set(k, InlineCodeValue(par.Text, b));
          if (IsObjectCodeKind(k)) break;
        }
        RunFormat = f;
        // The pending run was closed above, so this run holds just the start character.
        AddSpecialRun(hidden ? kVanish + kSpec : kSpec);
        WriteChar(u' ');
        for (char16_t c : field->Code) WriteChar(SafeChar(c));
        WriteChar(u' ');
        if (!hidden) {
          // The field's code becomes an ordinary run, closed before the separator so that the code
          // itself is not marked special.
          CloseRun();
          FieldCps[Story].push_back(CurrentCp() - CpBase);
          Add8(FieldDescriptors[Story], 0x94);
          Add8(FieldDescriptors[Story], 0xFF);
          WriteChar(0x14);
          AddSpecialRun(kSpec);
        } else {
          AddSpecialRun(kVanish);
        }
        RunFormat = saved;
        // Kept for the end character, which has to match the start.
        OpenFieldFormats.push_back(f);
        OpenFields.push_back(field);
        // The field is already entered in the open lists; going on to the common end of the method
        // would enter it twice.
        return;
      }
      const size_t at = static_cast<size_t>(open - OpenFields.begin());
      TCharFormat f = OpenFieldFormats[at];
      OpenFields.erase(open);
      OpenFieldFormats.erase(OpenFieldFormats.begin() + static_cast<std::ptrdiff_t>(at));
      // The result's last run closes in its own format before the end character is written.
      CloseRun();
      if (!hidden) {
        FieldCps[Story].push_back(CurrentCp() - CpBase);
        Add8(FieldDescriptors[Story], 0x95);
        Add8(FieldDescriptors[Story], 0x80);
      }
      WriteChar(0x15);
      // An end at or past the paragraph's length stands behind its mark; WriteParagraphEnd leaves
      // the counted characters out of the paragraph.
      if (pos >= par.Length) ++TrailingFieldEnds;
      const TCharFormat saved = RunFormat;
      // The end character takes the font in force where the field ends, with the rest of the
      // format as at the start.
      f.Font = RunFormat.Font;
      RunFormat = f;
      AddSpecialRun(hidden ? kSpec + kVanish : kSpec);
      RunFormat = saved;
      return;
    }
    case fkBookmark:
      if (!(field->Flags & ffHiddenBookmark)) {
        if (start) {
          Bookmarks.push_back(field);
          BookmarkStarts.push_back(CurrentCp());
          // No end yet. WriteBookmarkTables gives an end to entries that still hold -1.
          BookmarkEndIndex.push_back(-1);
        } else {
          // The search goes backwards to the latest open start of this field. If A starts at 0, B
          // at 3, A ends at 5 and B at 9, the ends are 5 and 9, and A refers to 0 and B to 1.
          for (size_t i = Bookmarks.size(); i-- > 0;)
            if (Bookmarks[i] == field && BookmarkEndIndex[i] < 0) {
              BookmarkEndIndex[i] = static_cast<int32_t>(BookmarkEnds.size());
              BookmarkEnds.push_back(CurrentCp());
              break;
            }
        }
      }
      break;
    case fkNoteMark:
      if (start) {
        // Notes are collected in the main story alone. Elsewhere the mark is just tracked as an
        // open field.
        if (Story != 0) break;
        TField* body = field->LinkedField;
        const int k = (body ? body->NoteFlag : field->NoteFlag) == 1 ? 1 : 0;
        Notes[k].RefCps.push_back(CurrentCp());
        Notes[k].AutoNumbered.push_back((field->Flags & ffAutoNumbered) ? 1 : 0);
        // A null body is stored as well, so that RefCps, AutoNumbered and Texts keep one entry per
        // note.
        Notes[k].Texts.push_back(body);
        CloseRun();
        InNoteReference = true;
        EndnoteReference = k == 1;
      } else {
        CloseRun();
        InNoteReference = false;
      }
      break;
    case fkNoteNumberMark:
      // The run closes before the reference state changes, because the state in force at closing
      // decides its style.
      CloseRun();
      InNoteReference = start;
      EndnoteReference = Story == 2;
      break;
    case fkAnchoredObject:
      if (start && field->Object && !field->Object->IsDeleted()) WriteShapeAnchor(*field->Object);
      break;
    default:
      break;
  }
  if (start) {
    OpenFields.push_back(field);
    OpenFieldFormats.push_back(RunFormat);
  } else {
    const size_t at = static_cast<size_t>(open - OpenFields.begin());
    OpenFields.erase(OpenFields.begin() + static_cast<std::ptrdiff_t>(at));
    OpenFieldFormats.erase(OpenFieldFormats.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// Ends the fields from the innermost outwards, so the ends nest as the starts did.
void TWordDocWriter::EndOpenFields(TPar& par, int32_t pos) {
  while (!OpenFields.empty()) {
    const size_t before = OpenFields.size();
    WriteFieldCode(icFieldEnd, OpenFields.back(), par, 0, pos);
    // If the call removed nothing, the field is taken off here; without this the loop would not
    // finish.
    if (OpenFields.size() == before) {
      OpenFields.pop_back();
      OpenFieldFormats.pop_back();
    }
  }
  InNoteReference = false;
}

// Writes the texts of the notes met in the main story, which must therefore be written first. Kind
// 0 is footnotes, story 1, and kind 1 endnotes, story 2. Without notes it returns false and
// changes nothing.
bool TWordDocWriter::WriteNoteStory(int kind) {
  TNoteTable& notes = Notes[kind];
  if (notes.Texts.empty()) return false;
  Story = kind == 0 ? 1 : 2;
  CpBase = CurrentCp();
  int32_t cp = 0;
  for (TField* text : notes.Texts) {
    // The start of each text, counted from the story's start. Texts of 5 and 8 CPs give 0 and 5,
    // and the closing entry after the loop is 13.
    notes.TextCps.push_back(cp);
    TTextRange range;
    // A note without a text keeps its entry with no length, which holds the texts in step with the
    // references.
    if (text && Doc.CopyFieldRange(text, range)) cp += WriteRange(range);
    // Fields left open by one note must not be ended inside the next.
    OpenFields.clear();
    OpenFieldFormats.clear();
    InNoteReference = false;
  }
  notes.TextCps.push_back(cp);
  WriteStoryEndMark(Doc.GetStoryLastPar(Story));
  // Counts the story's own end mark.
  ++cp;
  notes.TextCps.push_back(cp + 2);
  (kind == 0 ? CcpFtn : CcpEdn) = cp;
  return true;
}

// ---- Sections, headers and footers

uint8_t SectionStartKind(int32_t breakKind) {
  switch (breakKind) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

// A format outside the table falls back to 0.
uint8_t PageNumberFormatToNfc(int32_t format) {
  static const uint8_t kNfc[5] = {0, 4, 3, 2, 1};
  return format >= 0 && format < 5 ? kNfc[format] : 0;
}

// Several properties are left out when they equal the value a reader assumes, such as 720 for the
// header distance or the column spacing. startKind is the break that leads into this section, not
// the section's own BreakKind.
std::string WordSectionSprms(const TSection& section, int32_t startKind) {
  std::string s;
  auto sprm8 = [&](uint16_t code, int32_t v) {
    Add16(s, code);
    Add8(s, static_cast<uint32_t>(v));
  };
  auto sprm16 = [&](uint16_t code, int32_t v) {
    Add16(s, code);
    Add16(s, static_cast<uint32_t>(v));
  };
  const TPageParams& page = section.Page;
  const TColumnSettings& cols = section.Columns;
  if (page.Landscape) sprm8(0x301D, 2);  // sprmSBOrientation
  sprm16(0xB01F, page.Width);
  sprm16(0xB020, page.Height);
  sprm16(0xB021, page.MarginLeft);
  sprm16(0xB022, page.MarginRight);
  sprm16(0x9023, page.MarginTop);
  sprm16(0x9024, page.MarginBottom);
  if (page.HeaderDistance != 720) sprm16(0xB017, page.HeaderDistance);
  if (page.FooterDistance != 720) sprm16(0xB018, page.FooterDistance);
  if (page.TitlePage) sprm8(0x300A, 1);         // sprmSFTitlePage
  if (page.EndnotesAtDocEnd) sprm8(0x3012, 0);  // sprmSFEndnote
  const bool columns = cols.Count > 1;
  // The file counts the columns beyond the first, so three columns are written as 2.
  if (columns) sprm16(0x500B, cols.Count - 1);  // sprmSCcolumns
  const uint8_t bkc = SectionStartKind(startKind);
  if (bkc != 2) sprm8(0x3009, bkc);  // sprmSBkc
  if (columns) {
    if (cols.EqualWidths != 1) sprm8(0x3005, cols.EqualWidths);  // sprmSFEvenlySpaced
    if (cols.Spacing != 720) sprm16(0x900C, cols.Spacing);       // sprmSDxaColumns
    // Width and spacing each carry the column's index. The loop stops at kMaxColumns even if the
    // count is higher.
    for (int32_t i = 0; i < std::min<int32_t>(cols.Count, kMaxColumns); ++i) {
      Add16(s, 0xF203);  // sprmSDxaColWidth
      Add8(s, static_cast<uint32_t>(i));
      Add16(s, static_cast<uint32_t>(cols.Columns[i].Width));
      Add16(s, 0xF204);  // sprmSDxaColSpacing
      Add8(s, static_cast<uint32_t>(i));
      Add16(s, static_cast<uint32_t>(cols.Columns[i].SpacingAfter));
    }
    if (cols.LineBetween) sprm8(0x3019, 1);  // sprmSLBetween
  }
  sprm8(0x300E, PageNumberFormatToNfc(section.PageNumFormat));  // sprmSNfcPgn
  // With -1 the page numbers run on from the section before.
  if (section.PageNumStart != -1) {
    sprm8(0x3011, 1);                        // sprmSFPgnRestart
    sprm16(0x501C, section.PageNumStart);    // sprmSPgnStart97
  }
  const TNoteOptions& fn = section.FootnoteOptions;
  const TNoteOptions& en = section.EndnoteOptions;
  sprm8(0x303B, fn.Location);        // sprmSFpc
  sprm16(0x5040, fn.NumberFormat);   // sprmSNfcFtnRef
  sprm16(0x503F, fn.StartAt);        // sprmSNFtn
  sprm8(0x303C, fn.Restart);         // sprmSRncFtn
  sprm16(0x5042, en.NumberFormat);   // sprmSNfcEdnRef
  sprm16(0x5041, en.StartAt);        // sprmSNEdn
  sprm8(0x303E, en.Restart);         // sprmSRncEdn
  if (page.LineNumberInterval > 0) {
    sprm16(0x5015, page.LineNumberInterval);      // sprmSNLnnMod
    sprm8(0x3013, page.LineNumberRestartKind());  // sprmSLnc
    sprm16(0x9016, page.LineNumberDistance);      // sprmSDxaLnn
    // Stored one lower than the model's number: a start at 1 is written as 0.
    sprm16(0x501B, page.LineNumberStart - 1);     // sprmSLnnMin
  }
  return s;
}

// The properties go into the main stream and the table holds their offsets, so this runs after the
// text while Main can still grow. The CPs begin with 0 and go on with each section's end; each
// descriptor takes twelve bytes.
void TWordDocWriter::WriteSectionTable() {
  std::string cps, descriptors;
  Add32(cps, 0);
  int32_t startKind = -1;
  for (const auto& [cp, section] : SectionEntries) {
    Add32(cps, static_cast<uint32_t>(cp));
    // This offset stands for a section without stored properties.
    uint32_t offset = 0xFFFFFFFFu;
    if (section) {
      // The file's first section starts the document: a new page, whatever break ends it.
      const std::string sepx = WordSectionSprms(*section, startKind < 0 ? 1 : startKind);
      // The model keeps a break with the section it ends, the file with the section it starts. If
      // A has break kind 0 and B follows, A is written with 1 as the first section and B with 0.
      startKind = section->BreakKind;
      if (!sepx.empty()) {
        // The properties start at an even offset, with their size in front.
        if (Main.size() & 1) Main += '\0';
        offset = static_cast<uint32_t>(Main.size());
        Add16(Main, static_cast<uint32_t>(sepx.size()));
        Main += sepx;
      }
    }
    Add16(descriptors, 0);
    Add32(descriptors, offset);
    Add16(descriptors, 0);
    Add32(descriptors, 0);
  }
  const uint32_t fc = TablePosition();
  SetFcLcb(kFibPlcfSed, fc, WriteTableBytes(cps + descriptors));
}

// Writes six separator stories and then the header and footer slots of the sections in the range.
// HeaderCps takes a position for each slot, filled or not, as a reader finds a slot by its number.
// It returns false, with nothing written, when there is nothing to store.
bool TWordDocWriter::WriteHeaderStory() {
  if ((Ctx.Options.Flags & sfCopy) && Doc.ActiveHeaderFooter) return false;
  const TTextRange& range = MainRange;
  TList* list = Doc.GetSectionsOfSelection(nullptr, range);
  std::vector<TSection*> sections;
  for (int32_t i = 0; i < list->Count; ++i) sections.push_back(list->Get<TSection>(i));
  // The list is released once its section pointers are copied; the sections themselves belong to
  // the document.
  ReleaseList(list);
  // Every slot that holds a story is written, an empty one too: it stops the one of the section
  // before, and it comes back as a slot of its own.
  auto counts = [&](TSection* s, TField* slot) { return slot && s->EndsAtOrBefore(range); };
  bool any = Doc.NoteSeparators != 3;
  for (TSection* s : sections)
    for (TField* slot : s->HeaderFooter) any = any || counts(s, slot);
  if (!any) return false;

  Story = 3;
  CpBase = CurrentCp();
  for (int i = 0; i < 6; ++i) {
    HeaderCps.push_back(CurrentCp() - CpBase);
    // Bit 1 covers the first three separators and bit 2 the last three; a set bit leaves them
    // without text. With NoteSeparators 0 the positions are 0, 2, 4, 6, 8, 10 and a closing 12;
    // with 1 they are 0, 0, 0, 0, 2, 4 and 6.
    if (Doc.NoteSeparators & (i < 3 ? 1 : 2)) continue;
    // An empty separator story: two empty paragraphs of the default format.
    CloseRun();
    std::string grpprl;
    Add16(grpprl, 0);
    for (int k = 0; k < 2; ++k) {
      WriteChar(0x0D);
      AddPapxRun(PapEnd, FcMac, grpprl);
      PapEnd = FcMac;
    }
    // One run without properties covers both marks.
    AddChpxRun(RunStart, FcMac, std::string());
    RunStart = FcMac;
  }
  HeaderCps.push_back(CurrentCp() - CpBase);
  for (TSection* s : sections) {
    for (TField* slot : s->HeaderFooter) {
      int32_t first = 0, last = 0;
      if (counts(s, slot) && Doc.ContainerParRange(slot, first, last)) {
        TTextRange r{};
        r.Start.Pos = {first, 0};
        r.End.Pos = {last, Doc.Par(last)->Length};
        WriteRange(r);
        OpenFields.clear();
        OpenFieldFormats.clear();
        InNoteReference = false;
        WriteStoryEndMark(last);
      }
      // The end of this slot is the start of the next. A slot that is not written repeats the
      // position before it, which marks it as empty.
      HeaderCps.push_back(CurrentCp() - CpBase);
    }
  }
  // The story needs a mark of its own after the last slot, and CcpHdd below includes it.
  WriteStoryEndMark(Doc.GetStoryLastPar(3));
  HeaderCps.push_back(CurrentCp() - CpBase);
  CcpHdd = CurrentCp() - CpBase;
  return true;
}

// ---- The tables after the text

void TWordDocWriter::WriteNoteTables() {
  static const uint32_t kRef[2] = {kFibPlcffndRef, kFibPlcfendRef}, kTxt[2] = {kFibPlcffndTxt, kFibPlcfendTxt};
  for (int k = 0; k < 2; ++k) {
    const TNoteTable& notes = Notes[k];
    if (notes.RefCps.empty()) continue;
    std::string ref;
    AddCps(ref, notes.RefCps);
    Add32(ref, static_cast<uint32_t>(CcpText + CcpFtn + CcpHdd + 1));
    for (uint16_t a : notes.AutoNumbered) Add16(ref, a);
    uint32_t fc = TablePosition();
    SetFcLcb(kRef[k], fc, WriteTableBytes(ref));
    std::string txt;
    AddCps(txt, notes.TextCps);
    fc = TablePosition();
    SetFcLcb(kTxt[k], fc, WriteTableBytes(txt));
  }
}

// A length word and at most 255 characters, without a terminator.
void AppendSttbString(std::string& out, const WideString& text) {
  const WideString cut = text.substr(0, 255);
  Add16(out, static_cast<uint32_t>(cut.size()));
  for (char16_t c : cut) Add16(out, c);
}

// Writes three tables that share an order: names, starts and ends. Name i goes with start i, which
// leads to its end by index, so Bookmarks, BookmarkStarts and BookmarkEndIndex must stay the same
// length. The story lengths must be known by now.
void TWordDocWriter::WriteBookmarkTables() {
  // A bookmark whose end the write never met ends where the text does.
  const int32_t total = CcpText + CcpFtn + CcpHdd + CcpEdn;
  for (int32_t& end : BookmarkEndIndex)
    if (end < 0) {
      end = static_cast<int32_t>(BookmarkEnds.size());
      BookmarkEnds.push_back(CcpText);
    }
  if (Bookmarks.empty()) return;
  std::string names;
  Add16(names, 0xFFFF);
  Add16(names, static_cast<uint32_t>(Bookmarks.size()));
  Add16(names, 0);
  for (TField* b : Bookmarks) AppendSttbString(names, b->Code);
  uint32_t fc = TablePosition();
  SetFcLcb(kFibSttbfBkmk, fc, WriteTableBytes(names));
  std::string starts;
  AddCps(starts, BookmarkStarts);
  // One closing position past the last bookmark, as a table of n entries needs n + 1 positions;
  // the ends get the same one below.
  Add32(starts, static_cast<uint32_t>(total));
  for (int32_t end : BookmarkEndIndex) Add32(starts, static_cast<uint32_t>(end));
  fc = TablePosition();
  SetFcLcb(kFibPlcfBkf, fc, WriteTableBytes(starts));
  std::string ends;
  AddCps(ends, BookmarkEnds);
  Add32(ends, static_cast<uint32_t>(total));
  fc = TablePosition();
  SetFcLcb(kFibPlcfBkl, fc, WriteTableBytes(ends));
}

void TWordDocWriter::WriteFieldTables() {
  // Main, header, footnote and endnote stories, in that order.
  static const int kStories[4] = {0, 3, 1, 2};
  static const uint32_t kFib[4] = {kFibPlcfFldMom, kFibPlcfFldHdr, kFibPlcfFldFtn, kFibPlcfFldEdn};
  // Indexed by the story number, not by the order in which the tables are written.
  const int32_t counts[4] = {CcpText, CcpFtn, CcpEdn, CcpHdd};
  for (int i = 0; i < 4; ++i) {
    const int story = kStories[i];
    if (FieldDescriptors[story].empty()) continue;
    std::string plc;
    AddCps(plc, FieldCps[story]);
    // The positions count from the start of their story, so the closing one is the story's length.
    Add32(plc, static_cast<uint32_t>(counts[story]));
    plc += FieldDescriptors[story];
    const uint32_t fc = TablePosition();
    SetFcLcb(kFib[i], fc, WriteTableBytes(plc));
  }
}

// ---- The program's own state, kept in hidden bookmarks

void TWordDocWriter::AddStateBookmarks() {
  const uint8_t flags = Ctx.Options.Flags;
  const bool copy = (flags & sfCopy) != 0;
  const bool clipLibrary = Doc.FileName == GetClippyBankFileName();
  std::vector<TField*> made;
  auto make = [&](const WideString& name) {
    // A document that already has a bookmark of this name keeps it, and no second one is made.
    if (Doc.HasBookmarkNamed(name)) return;
    TemporaryFields.emplace_back(TField::CreateKind(fkBookmark));
    TemporaryFields.back()->Code = name;
    made.push_back(TemporaryFields.back().get());
  };
  // The pictures of picture bullets go into the text, hidden, inside a bookmark of their own.
  TField* bullets = nullptr;
  if (!PictureBullets.empty()) {
    TemporaryFields.emplace_back(TField::CreateKind(fkBookmark));
    TemporaryFields.back()->Code = u"_PictureBullets";
    bullets = TemporaryFields.back().get();
  }
  if (Doc.MakingSafeCopy || clipLibrary || ((LoadSaveOptions.Flags & lsfSaveCaretPosition) && !copy)) {
    const TTextPos caret = Doc.ActiveHeaderFooter ? Doc.BodyCaret.Pos : Doc.Caret.Pos;
    // A caret at the very start of the document is not recorded.
    if (caret.Par != 0 || caret.Offset != 0)
      make(kCaretBookmarkPrefix + IntToStrW(caret.Par) + u"_" + IntToStrW(caret.Offset));
  }
  if ((!copy || Doc.MakingSafeCopy || Doc.MakingBackup || clipLibrary) && Doc.WritingTarget != 0 &&
      Doc.WritingTargetRef != 0x7FFFFFFF)
    make(kWritingTargetBookmarkPrefix + IntToStrW(Doc.WritingTarget) + u"_" + IntToStrW(Doc.WritingTargetRef) + u"_" +
         IntToStrW(Doc.WritingTargetKind));
  // Returns before anything is saved or changed, so there is then nothing to restore.
  if (made.empty() && !bullets) return;
  TPar& par = *Doc.Par(MainLastPar);
  StatePar = MainLastPar;
  // The bytes, flags and length are saved before the first insertion.
  StateParText.assign(reinterpret_cast<const char*>(par.Text.Data), static_cast<size_t>(par.Text.Size));
  StateParFlags = par.Flags;
  StateParLength = par.Length;
  StateParSaved = true;
  // At the range's end, but in front of the paragraph's last position, so the codes stay before
  // its closing mark; an empty paragraph gives 0.
  const int32_t position = std::max(0, std::min(par.Length - 1, MainRange.End.Pos.Offset));
  int32_t at = ByteOfPosition(par, position);
  if (bullets) {
    InsertInlineCode(par.Text, at, icFieldStart, static_cast<int32_t>(bullets->Handle));
    at += kInlineCodeSize;
    for (TShape* shape : PictureBullets) {
      InsertInlineCode(par.Text, at, icShape, static_cast<int32_t>(shape->Handle));
      at += kInlineCodeSize;
    }
    InsertInlineCode(par.Text, at, icFieldEnd, static_cast<int32_t>(bullets->Handle));
    at += kInlineCodeSize;
    const int32_t n = static_cast<int32_t>(PictureBullets.size());
    // Each shape takes one position and the bookmark codes none. Two bullets turn a length of 10
    // into 12, and a range ending at 6 must reach 8 or the text behind them would be cut off.
    par.Length += n;
    if (MainRange.End.Pos.Par == MainLastPar && MainRange.End.Pos.Offset >= position) MainRange.End.Pos.Offset += n;
  }
  for (TField* f : made) {
    // Start and end stand side by side: the state is in the bookmark's name, not in any text it
    // covers.
    InsertInlineCode(par.Text, at, icFieldStart, static_cast<int32_t>(f->Handle));
    at += kInlineCodeSize;
    InsertInlineCode(par.Text, at, icFieldEnd, static_cast<int32_t>(f->Handle));
    at += kInlineCodeSize;
  }
}

// The saved mark is cleared first, so a second call, such as the one from the destructor, does
// nothing. The index is checked again in case the paragraph is no longer there.
void TWordDocWriter::RestoreStateParagraph() {
  if (!StateParSaved) return;
  StateParSaved = false;
  if (StatePar < 0 || StatePar >= Doc.ParCount()) return;
  TPar& par = *Doc.Par(StatePar);
  par.Text.SetData(StateParText.data(), static_cast<int32_t>(StateParText.size()));
  par.Flags = StateParFlags;
  par.Length = StateParLength;
}

// Puts the paragraph back even when the write ends early, for instance through an exception.
TWordDocWriter::~TWordDocWriter() { RestoreStateParagraph(); }
