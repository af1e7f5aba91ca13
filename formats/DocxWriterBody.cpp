// The .docx writer's body: stories, paragraphs with their runs and inline codes, fields,
// bookmarks, notes, section properties and the header and footer parts.
#include <algorithm>
#include <string>

#include "document/Document.h"
#include "document/InlineCodes.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Styles.h"
#include "document/TextPos.h"
#include "files/DocSave.h"
#include "formats/Docx.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// A run with only its w:rPr counts as empty too, since EnsureRun writes the properties before any
// content arrives.
bool IsEmptyRun(const TXML& e) {
  return e.Name == "w:r" && (e.Count == 0 || (e.Count == 1 && e.Child(0)->Name == "w:rPr"));
}

// After a reduction, tells whether anything is left to write; kUndefined32 is the value of an
// attribute that says nothing.
bool AnyDefined(const TCharFormat& f) {
  for (int a = 0; a < kCharAttrCount; a++)
    if (f.Get(a) != kUndefined32) return true;
  return false;
}

// Moves the last child of a parent to an index.
void MoveLastTo(TXML& parent, int32_t index) {
  TXML* last = parent.Child(parent.Count - 1);
  // DeleteLast only unlinks the node, so the pointer can be inserted again; callers that drop a
  // node for good follow it with ReleaseXMLTree.
  parent.DeleteLast();
  parent.Insert(index, reinterpret_cast<TListItem>(last));
}

}  // namespace

bool TDocxWriter::IsLastSavedPar(int32_t par) const { return par == Ctx.Options.Range.End.Pos.Par; }

// Clears what the paragraph's style already gives, so only the differences reach w:pPr. With no
// effective formats yet, the format comes back unreduced. An undefined or out-of-range style index
// is compared as style 0.
TParFormat TDocxWriter::ReducedParFormat(const TParFormat& own) const {
  TParFormat pf = own;
  if (EffectivePar.empty()) return pf;
  int32_t style = IsParAttrUndefined(own, TParFormat::Style) ? 0 : own.Get(TParFormat::Style);
  if (style < 0 || style >= static_cast<int32_t>(EffectivePar.size())) style = 0;
  ClearEqualParAttrs(pf, EffectivePar[static_cast<size_t>(style)]);
  // Indents are written as a pair: a reader takes a lone one with the other as zero.
  if (!IsParAttrUndefined(pf, TParFormat::FirstIndent) || !IsParAttrUndefined(pf, TParFormat::LeftIndent)) {
    // Both values come back from the unreduced format. With own indents of 720 left and 0 first,
    // over a style with 720 and 360, only the first indent survives the comparison; the left 720
    // is restored here and both are written.
    CopyParAttr(pf, TParFormat::FirstIndent, own);
    CopyParAttr(pf, TParFormat::LeftIndent, own);
  }
  // The comparison may have cleared the style index as well; without it the paragraph would not
  // name the style it was reduced against.
  CopyParAttr(pf, TParFormat::Style, own);
  return pf;
}

// Relies on Story.Style, which WriteParagraph sets before any run is made. An attribute equal to
// the style's is cleared; with an index outside EffectiveChar the format stays complete.
TCharFormat TDocxWriter::ReducedCharFormat(const TCharFormat& format) const {
  TCharFormat f = format;
  if (Story.Style >= 0 && Story.Style < static_cast<int32_t>(EffectiveChar.size())) {
    const TCharFormat& base = EffectiveChar[static_cast<size_t>(Story.Style)];
    for (int a = 0; a < kCharAttrCount; a++)
      if (f.Get(a) == base.Get(a)) f.Set(a, kUndefined32);
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// Stories and ranges

void TDocxWriter::WriteStory(const TTextRange& range, TXML& owner, TXML& parent) {
  const int32_t first = range.Start.Pos.Par;
  if (first < 0 || first >= Doc.ParCount()) return;
  // Notes and headers are written while another paragraph is still being filled, so its state is
  // set aside here and put back at the end. RunFormat, OpenFields and ReferencePending are not
  // part of it: a caller that needs those unchanged has to save them, as WriteNoteReference does.
  TStoryState outer = std::move(Story);
  TXML* outerOwner = OwnerPart;
  const TDropCap* outerCap = PendingDropCap;
  Story = TStoryState();
  OwnerPart = &owner;
  PendingDropCap = nullptr;

  Story.Kind = Doc.GetStoryOfPar(first);
  if (Story.Kind == 0) Ctx.ParCounter = 1;
  // WriteRange hands paragraphs to WriteTable only at depth 0, so -1 turns the table branch off.
  Story.TableDepth = Ctx.WriteTables ? 0 : -1;
  WriteRange(range, parent);

  // Field ends that waited for a next paragraph end the story's last one.
  if (!Story.DeferredEnds.empty() && Story.Par) {
    // Closing keeps WriteFieldCode from deferring these ends once more, as no later paragraph of
    // this story would pick them up.
    Story.Closing = true;
    Story.Run = nullptr;
    std::vector<TField*> ends;
    // The list is emptied first because WriteFieldCode may append to the member while the ends are
    // being written.
    ends.swap(Story.DeferredEnds);
    for (TField* f : ends) WriteFieldCode(icFieldEnd, f);
    Story.Run = nullptr;
  }
  // The last section has no break code in the text, so its properties go straight into the parent
  // and not into a paragraph's w:pPr. They are left out for a selection, or when the section runs
  // on past the written range.
  if (Story.Kind == 0 && !SavingSelection()) {
    const int32_t last = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
    TSection* section = Doc.GetParSection(last);
    if (section && section->EndsAtOrBefore(range)) WriteSectPr(*section, parent);
  }

  Story = std::move(outer);
  OwnerPart = outerOwner;
  PendingDropCap = outerCap;
}

// Walks the paragraphs, cutting only the first and last. A range from paragraph 3, offset 5 to
// paragraph 5, offset 2 writes 3 from offset 5 to its end, 4 whole, and 5 from 0 to 2. The range
// is a copy, so WriteTable can advance its start without touching the caller's.
void TDocxWriter::WriteRange(TTextRange range, TXML& parent) {
  const int32_t last = std::min(range.End.Pos.Par, Doc.ParCount() - 1);
  int32_t p = range.Start.Pos.Par, offset = range.Start.Pos.Offset;
  while (p >= 0 && p <= last) {
    if (Story.TableDepth == 0 && Doc.IsTablePar(p)) {
      range.Start.Pos = {p, offset};
      WriteTable(range, parent);
      // WriteTable must move the start forward; if it did not, the loop would come back to the
      // same paragraph forever.
      if (CompareTextPos(range.Start.Pos, TTextPos{p, offset}) <= 0) break;  // nothing consumed
      p = range.Start.Pos.Par;
      offset = range.Start.Pos.Offset;
      continue;
    }
    const int32_t end = p == range.End.Pos.Par ? range.End.Pos.Offset : Doc.ParLength(p);
    WriteParagraph(p, offset, end, parent);
    if (Story.Kind == 0) {
      Ctx.ParCounter++;
      Ctx.UpdateSaveProgress();
    }
    p++;
    offset = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Paragraphs and runs

TXML& TDocxWriter::EnsureParProps() {
  if (Story.PPr) return *Story.PPr;
  TXML& p = *Story.Par;
  Story.PPr = &p.AddWChild("pPr");
  // Runs or bookmarks may already be in the paragraph, for instance when a section break at its
  // end asks for properties, and w:pPr has to stand before them.
  if (p.Count > 1) MoveLastTo(p, 0);
  return *Story.PPr;
}

// Gives the run that new content goes into. Setting Story.Run to null is how the other methods end
// a run: the next call then opens a new one with the RunFormat of that moment.
TXML& TDocxWriter::EnsureRun() {
  if (Story.Run) return *Story.Run;
  TXML& p = *Story.Par;
  // The previous run got no content before its format changed, so it is removed; otherwise several
  // format codes in a row would leave a trail of empty runs.
  if (p.Count > 0 && IsEmptyRun(*p.Child(p.Count - 1))) {
    TXML* last = p.Child(p.Count - 1);
    p.DeleteLast();
    ReleaseXMLTree(last);
  }
  TXML& run = p.AddWChild("r");
  TCharFormat f = ReducedCharFormat(RunFormat);
  int32_t reference = -1;
  if (ReferencePending[0] && NoteRefStyles[0] >= 0)
    reference = NoteRefStyles[0];
  else if (ReferencePending[1] && NoteRefStyles[1] >= 0)
    reference = NoteRefStyles[1];
  // The note-reference style's attributes are laid over the reduced format, so the run carries
  // them directly as well as naming the style below.
  if (reference >= 0)
    if (const TStyle* style = StyleAt(reference))
      for (int a = 0; a < kCharAttrCount; a++)
        if (style->CharFormat.Get(a) != kUndefined32) f.Set(a, style->CharFormat.Get(a));
  // Character styles of the text are not written: the runs carry their formats in full.
  f.Set(caCharStyle, reference >= 0 ? reference : kUndefined32);
  // The runs holding a field's begin, code, separator and end marks carry no font of their own.
  if (DocxWriteFlags & dwfFieldMarks) f.Set(caFont, kUndefined32);
  WriteRunProps(f, run);
  Story.Run = &run;
  return run;
}

// Text is appended to a w:t only while that is the run's last child. For "a", tab, "b" the run
// gets w:t, w:tab and a second w:t, which keeps the order.
TXML& TDocxWriter::EnsureText() {
  TXML& run = EnsureRun();
  if (run.Count > 0 && run.Child(run.Count - 1)->Name == "w:t") return *run.Child(run.Count - 1);
  return run.AddWChild("t");
}

void TDocxWriter::WriteParagraph(int32_t index, int32_t start, int32_t end, TXML& parent) {
  TPar& par = *Doc.Par(index);
  par.NormalizeCodes();
  TXML& wp = parent.AddWChild("p");
  Story.Par = &wp;
  Story.PPr = nullptr;
  Story.Run = nullptr;
  Story.BreakSeen = false;
  Story.ParIndex = index;
  Story.Style = IsParAttrUndefined(par.Format, TParFormat::Style) ? 0 : par.Format.Get(TParFormat::Style);
  if (Story.Style < 0 || Story.Style >= StyleCount()) Story.Style = 0;
  // An end that is negative or past the text means the whole paragraph.
  if (end < 0 || end > par.Length) end = par.Length;

  // Only a paragraph written from its beginning gets the drop cap treatment; a range that starts
  // further in is written as plain text.
  if (start == 0)
    if (TField* cap = Doc.GetParDropCap(index); cap && cap->DropCap) PendingDropCap = cap->DropCap.get();
  if (PendingDropCap) {
    // The capital's paragraph: its lines at the capital's height, kept with the rest.
    TParFormat f = DefaultParFormat;
    f.Set(TParFormat::LineSpacing, PendingDropCap->Raise);
    f.Set(TParFormat::LineSpacingRule, 0);
    CopyParAttr(f, TParFormat::LeftIndent, par.Format);
    CopyParAttr(f, TParFormat::PageBreakBefore, par.Format);
    CopyParAttr(f, TParFormat::Style, par.Format);
    f.Set(TParFormat::KeepWithNext, 1);
    f.Set(TParFormat::Shading, kUndefined32);
    Story.PPr = WriteParProps(ReducedParFormat(f), wp);
  } else {
    Story.PPr = WriteParProps(ReducedParFormat(par.Format), wp);
  }

  {
    TFlagScope raw(Doc, dsRawCharFormat);
    // Takes the format in force at the start offset. The loop below skips codes in front of that
    // offset, so a range starting mid-paragraph would otherwise lose their effect.
    Doc.GetCharFormat(index, start, RunFormat);
  }

  // Field ends held back by the paragraph before go in here, after this paragraph's properties and
  // ahead of its text.
  if (!Story.DeferredEnds.empty()) {
    std::vector<TField*> ends;
    ends.swap(Story.DeferredEnds);
    for (TField* f : ends) WriteFieldCode(icFieldEnd, f);
    Story.Run = nullptr;
  }

  const TMemory& t = par.Text;
  // Two counters run side by side: b is the byte offset, pos the text position that start and end
  // are given in. A character takes two bytes and one position; an inline code takes
  // kInlineCodeSize bytes and one position if it stands for an object, none if it is a format code
  // or a field mark.
  int32_t pos = 0;
  for (int32_t b = 0; b < t.Size;) {
    if (!IsInlineCodeAt(t, b)) {
      if (pos >= end) break;
      if (pos >= start) {
        // A stretch of text goes into the run's last w:t at once.
        int32_t e = b;
        int32_t p2 = pos;
        while (e < t.Size && p2 < end && !IsInlineCodeAt(t, e)) {
          e += 2;
          p2++;
        }
        WideString& text = EnsureText().Text;
        for (int32_t i = b; i < e; i += 2) text += static_cast<char16_t>(GetLE16(t.Data + i));
        pos = p2;
        b = e;
        continue;
      }
      pos++;
      b += 2;
      continue;
    }
    const uint8_t kind = InlineCodeKind(t, b);
    const int32_t value = InlineCodeValue(t, b);
    b += kInlineCodeSize;
    if (pos >= end) {
      // Field ends right after the end belong to what is written.
      if (kind == icFieldEnd) {
        if (TField* f = HandleTo<TField>(static_cast<THandle32>(value))) WriteFieldCode(icFieldEnd, f);
        continue;
      }
      // Format codes are stepped over so that a field end behind them is still reached; text or
      // any other code ends the paragraph's output.
      if (IsFormatCodeKind(kind)) continue;
      break;
    }
    // Objects before the start still count as positions, or the start would be found too late.
    if (pos < start) {
      if (IsObjectCodeKind(kind)) pos++;
      continue;
    }
    if (IsFormatCodeKind(kind)) {
      // The kind of a format code is itself the attribute index. Ending the run makes the
      // following text open one with the new format.
      RunFormat.Set(kind, value);
      Story.Run = nullptr;
      continue;
    }
    switch (kind) {
      case icSpecialChar:
        switch (value) {
          case 2:
          case 3:
          case 4:
          case 5:
            // These values write no element; they only record the break, which makes
            // WriteFieldCode move later field ends to the next paragraph.
            Story.BreakSeen = true;
            break;
          case scColumnBreak:
          case scLineBreak:
          case scPageBreak:
            EnsureRun().AddWChild("br").AddWAttr(
                "type", value == scColumnBreak ? "column" : value == scLineBreak ? "textWrapping" : "page");
            break;
          case scTab:
            EnsureRun().AddWChild("tab");
            break;
          case scNoBreakSpace:
            EnsureText().Text += u'\u00A0';
            break;
          case scNoBreakHyphen:
            EnsureRun().AddWChild("noBreakHyphen");
            break;
          case scOptionalHyphen:
            EnsureRun().AddWChild("softHyphen");
            break;
          case scNoteMark:
            // The note's own number is only meaningful inside a note story; elsewhere the mark
            // takes its position and writes nothing.
            if (Story.Kind == 1) EnsureRun().AddWChild("footnoteRef");
            if (Story.Kind == 2) EnsureRun().AddWChild("endnoteRef");
            break;
          default:
            break;
        }
        pos++;
        break;
      case icSectionBreak:
        Story.BreakSeen = true;
        // A section that ends inside the text keeps its properties in the w:pPr of its last
        // paragraph, which is made here if the paragraph has none.
        if (TSection* section = HandleTo<TSection>(static_cast<THandle32>(value))) WriteSectPr(*section, EnsureParProps());
        pos++;
        break;
      case icCellEnd:
      case icRowEnd:
        pos++;
        break;
      case icShape:
        // A picture in a run of its own: some readers take a run with a drawing for the drawing alone.
        if (TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value))) {
          Story.Run = nullptr;
          WriteShape(shape, EnsureRun());
          Story.Run = nullptr;
        }
        pos++;
        break;
      case icFieldStart: {
        TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        if (!f) break;
        // Format codes right behind the note mark's start belong to the reference. They are read
        // ahead because WriteFieldCode creates the reference run at once, from RunFormat.
        if (f->Kind == fkNoteMark)
          while (b < t.Size && IsInlineCodeAt(t, b) && IsFormatCodeKind(InlineCodeKind(t, b))) {
            RunFormat.Set(InlineCodeKind(t, b), InlineCodeValue(t, b));
            b += kInlineCodeSize;
          }
        WriteFieldCode(icFieldStart, f);
        break;
      }
      case icFieldEnd: {
        TField* f = HandleTo<TField>(static_cast<THandle32>(value));
        if (!f) break;
        if (f->Kind == fkDropCap && PendingDropCap) {
          // The text after the capital is a paragraph of its own, in the paragraph's format.
          PendingDropCap = nullptr;
          TXML& rest = parent.AddWChild("p");
          Story.Par = &rest;
          Story.Run = nullptr;
          TParFormat f2 = par.Format;
          // The capital's paragraph already carries the page break; repeating it would part the
          // capital from its text.
          f2.Set(TParFormat::PageBreakBefore, 0);
          Story.PPr = WriteParProps(ReducedParFormat(f2), rest);
          // This end does not pass through WriteFieldCode, so the field is taken off the open list
          // here.
          auto it = std::find(OpenFields.begin(), OpenFields.end(), f);
          if (it != OpenFields.end()) OpenFields.erase(it);
        } else {
          WriteFieldCode(icFieldEnd, f);
        }
        break;
      }
      default:
        break;
    }
  }

  // At the end of the saved range, fields whose end lies beyond it are closed, the last opened
  // first, so that no begin mark or bookmark start stays without its partner.
  if (IsLastSavedPar(index) && Story.Kind == Doc.GetStoryOfPar(Ctx.Options.Range.End.Pos.Par)) {
    Story.Closing = true;
    while (!OpenFields.empty()) {
      TField* f = OpenFields.back();
      WriteFieldCode(icFieldEnd, f);
      // WriteFieldCode removes the first match in the list, which need not be the last entry if a
      // field is listed twice. Popping it here makes the list shrink on each pass, so the loop
      // ends.
      if (!OpenFields.empty() && OpenFields.back() == f) OpenFields.pop_back();
    }
    Story.Closing = false;
  }

  // A run that got nothing ends nothing.
  if (Story.Par->Count > 0 && IsEmptyRun(*Story.Par->Child(Story.Par->Count - 1))) {
    TXML* last = Story.Par->Child(Story.Par->Count - 1);
    Story.Par->DeleteLast();
    ReleaseXMLTree(last);
  }

  // The paragraph mark's format, before a w:sectPr the properties hold.
  TCharFormat mark = ReducedCharFormat(RunFormat);
  mark.Set(caCharStyle, kUndefined32);
  if (AnyDefined(mark)) {
    TXML& pPr = EnsureParProps();
    WriteRunProps(mark, pPr);
    // WriteRunProps has just appended the w:rPr. With children w:pStyle, w:sectPr, w:rPr the loop
    // stops at index 1 and moves it there, giving w:pStyle, w:rPr, w:sectPr.
    for (int32_t i = 0; i + 1 < pPr.Count; i++)
      if (pPr.Child(i)->Name == "w:sectPr") {
        MoveLastTo(pPr, i);
        break;
      }
  }
  // If the range stopped inside the capital, its field end was not met; the next paragraph must
  // not inherit the drop cap.
  PendingDropCap = nullptr;
  Story.Run = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fields, bookmarks and notes

void TDocxWriter::WriteFieldCode(uint8_t code, TField* field) {
  // Start and end are paired through OpenFields. A start is listed even for kinds that write
  // nothing, and an end without a listed start, as when the range begins inside the field, is
  // dropped.
  if (!field || !Story.Par) return;
  if (code == icFieldStart) {
    switch (field->Kind) {
      case fkField: {
        Story.Run = nullptr;
        // The flag is only up while the mark runs are made, so EnsureRun leaves out the font for
        // them but not for the field's result.
        DocxWriteFlags |= dwfFieldMarks;
        TXML& run = EnsureRun();
        run.AddWChild("fldChar").AddWAttr("fldCharType", "begin");
        run.AddWChild("instrText").Text = u" " + field->Code + u" ";
        // An index entry has no result; one that encloses text keeps it visible as its result.
        const bool empty = field->Range.Start.Pos == field->Range.End.Pos;
        if (field->Type != ftIndexEntry || !empty) run.AddWChild("fldChar").AddWAttr("fldCharType", "separate");
        DocxWriteFlags = static_cast<uint8_t>(DocxWriteFlags & ~dwfFieldMarks);
        Story.Run = nullptr;
        break;
      }
      case fkBookmark:
        if (!(field->Flags & ffHiddenBookmark)) {
          TXML& b = Story.Par->AddWChild("bookmarkStart");
          b.AddWAttrInt("id", FieldIds[field]);
          b.AddWAttrW("name", field->Code);
        }
        Story.Run = nullptr;
        break;
      case fkNoteMark:
        WriteNoteReference(field);
        break;
      case fkNoteNumberMark:
        // From here to the mark's end, runs get the note-reference style: index 1 for an endnote
        // story, 0 otherwise.
        ReferencePending[Story.Kind == 2 ? 1 : 0] = true;
        Story.Run = nullptr;
        break;
      case fkAnchoredObject:
        if (field->Object) {
          Story.Run = nullptr;
          WriteShape(field->Object, EnsureRun());
          Story.Run = nullptr;
        }
        break;
      default:
        break;
    }
    OpenFields.push_back(field);
    return;
  }

  auto it = std::find(OpenFields.begin(), OpenFields.end(), field);
  if (it == OpenFields.end()) return;
  // After a break the paragraph is finished, so the end waits for the next one and the field stays
  // in OpenFields until then. The last saved paragraph has no successor and writes its ends at
  // once.
  if (Story.BreakSeen && !Story.Closing && !IsLastSavedPar(Story.ParIndex)) {
    if (std::find(Story.DeferredEnds.begin(), Story.DeferredEnds.end(), field) == Story.DeferredEnds.end())
      Story.DeferredEnds.push_back(field);
    return;
  }
  OpenFields.erase(it);
  switch (field->Kind) {
    case fkField: {
      Story.Run = nullptr;
      DocxWriteFlags |= dwfFieldMarks;
      EnsureRun().AddWChild("fldChar").AddWAttr("fldCharType", "end");
      DocxWriteFlags = static_cast<uint8_t>(DocxWriteFlags & ~dwfFieldMarks);
      Story.Run = nullptr;
      break;
    }
    case fkBookmark:
      if (!(field->Flags & ffHiddenBookmark)) Story.Par->AddWChild("bookmarkEnd").AddWAttrInt("id", FieldIds[field]);
      Story.Run = nullptr;
      break;
    case fkNoteMark:
    case fkNoteNumberMark:
      ReferencePending[0] = ReferencePending[1] = false;
      Story.Run = nullptr;
      break;
    default:
      break;
  }
}

void TDocxWriter::WriteNoteReference(TField* mark) {
  TField* body = mark->LinkedField;
  // Index 0 stands for footnotes and 1 for endnotes in the paired arrays; a mark without a linked
  // body counts as a footnote. EnsureNotesPart takes the kind one higher, 1 or 2.
  const int32_t k = body && body->NoteFlag == 1 ? 1 : 0;
  EnsureNotesPart(k + 1);
  // The number is taken before the body is written, so anything numbered while the nested story
  // runs cannot get the same one.
  const int32_t id = NextNoteId[k]++;
  TXML& note = NotesRoots[k]->AddChild(k ? "w:endnote" : "w:footnote");
  note.AddWAttrInt("id", id);
  TTextRange range;
  if (body && Doc.CopyFieldRange(body, range)) {
    // The paragraph with the reference goes on in its own format.
    const TCharFormat saved = RunFormat;
    const bool pending[2] = {ReferencePending[0], ReferencePending[1]};
    ReferencePending[0] = ReferencePending[1] = false;
    WriteStory(range, *NotesRoots[k], note);
    RunFormat = saved;
    ReferencePending[0] = pending[0];
    ReferencePending[1] = pending[1];
  }
  // A note with no paragraph would make the part invalid.
  if (note.Count == 0) note.AddWChild("p");
  Story.Run = nullptr;
  // Set before EnsureRun so that the reference's run gets the reference style; the end of the mark
  // clears it again.
  ReferencePending[k] = true;
  TXML& ref = EnsureRun().AddWChild(k ? "endnoteReference" : "footnoteReference");
  // A mark that is not numbered automatically is followed by its own text, which the reader shows
  // in place of a number.
  if (!(mark->Flags & ffAutoNumbered)) ref.AddWAttr("customMarkFollows", "1");
  ref.AddWAttrInt("id", id);
}

// ---------------------------------------------------------------------------------------------
// Sections, headers and footers

void TDocxWriter::WriteSectPr(TSection& section, TXML& parent) {
  TXML& sp = parent.AddWChild("sectPr");
  const TPageParams& page = section.Page;
  TXML& pgSz = sp.AddWChild("pgSz");
  pgSz.AddWAttrInt("w", page.Width);
  pgSz.AddWAttrInt("h", page.Height);
  if (page.Landscape) pgSz.AddWAttr("orient", "landscape");
  TXML& pgMar = sp.AddWChild("pgMar");
  pgMar.AddWAttrInt("top", page.MarginTop);
  pgMar.AddWAttrInt("right", page.MarginRight);
  pgMar.AddWAttrInt("bottom", page.MarginBottom);
  pgMar.AddWAttrInt("left", page.MarginLeft);
  pgMar.AddWAttrInt("header", page.HeaderDistance);
  pgMar.AddWAttrInt("footer", page.FooterDistance);
  if (page.TitlePage) sp.AddWChild("titlePg");

  const TColumnSettings& cols = section.Columns;
  TXML& c = sp.AddWChild("cols");
  if (!cols.EqualWidths) c.AddWAttr("equalWidth", "0");
  if (cols.LineBetween) c.AddWAttr("sep", "1");
  c.AddWAttrInt("space", cols.Spacing);
  // One column is the default, so the count is written only from two up. Separate widths follow
  // only for unequal columns, at most kMaxColumns of them, and the last has no space after it.
  if (cols.Count > 1) c.AddWAttrInt("num", cols.Count);
  if (cols.Count > 1 && !cols.EqualWidths) {
    const int32_t count = std::min(cols.Count, kMaxColumns);
    for (int32_t i = 0; i < count; i++) {
      TXML& col = c.AddWChild("col");
      col.AddWAttrInt("w", cols.Columns[i].Width);
      if (i + 1 < count) col.AddWAttrInt("space", cols.Columns[i].SpacingAfter);
    }
  }

  if (section.FirstPar > 0)
    if (TSection* previous = Doc.GetParSection(section.FirstPar - 1)) {
      // The kind of break is stored with the section before it, while w:type says how this section
      // begins. A previous BreakKind of 2 gives "evenPage"; 1 writes nothing, which readers take
      // as a new page.
      static const char* const kKinds[4] = {"continuous", nullptr, "evenPage", "oddPage"};
      if (previous->BreakKind < 4 && kKinds[previous->BreakKind]) sp.AddWChild("type").AddWVal(kKinds[previous->BreakKind]);
    }
  if (page.EndnotesAtDocEnd) sp.AddWChild("noEndnote");

  static const char* const kPageFormats[5] = {"decimal", "lowerLetter", "upperLetter", "lowerRoman", "upperRoman"};
  TXML& pgNum = sp.AddWChild("pgNumType");
  pgNum.AddWAttr("fmt", kPageFormats[section.PageNumFormat < 5 ? section.PageNumFormat : 0]);
  // -1 means the page numbers continue from the section before.
  if (section.PageNumStart != -1) pgNum.AddWAttrInt("start", section.PageNumStart);
  WriteNoteProps(section.FootnoteOptions, sp.AddWChild("footnotePr"));
  WriteNoteProps(section.EndnoteOptions, sp.AddWChild("endnotePr"));

  if (page.LineNumberInterval > 0) {
    TXML& ln = sp.AddWChild("lnNumType");
    ln.AddWAttrInt("countBy", page.LineNumberInterval);
    if (page.LineNumberDistance > 0) ln.AddWAttrInt("distance", page.LineNumberDistance);
    // The written start is one lower than the stored one: 1 becomes 0.
    ln.AddWAttrInt("start", page.LineNumberStart - 1);
    const uint8_t restart = page.LineNumberRestartKind();
    if (restart == lnRestartEachSection) ln.AddWAttr("restart", "newSection");
    if (restart == lnContinuous) ln.AddWAttr("restart", "continuous");
  }

  // WriteHeaderFooter reads its section and element from these members. They are put back
  // afterwards in case a story written below reaches WriteSectPr itself.
  TSection* outerSection = SectPrSection;
  TXML* outerElement = SectPrElement;
  SectPrSection = &section;
  SectPrElement = &sp;
  for (int32_t slot = 0; slot < 6; slot++) WriteHeaderFooter(slot);
  SectPrSection = outerSection;
  SectPrElement = outerElement;
}

void TDocxWriter::WriteNoteProps(const TNoteOptions& options, TXML& element) {
  const char* format = "decimal";
  switch (options.NumberFormat) {
    case 1: format = "upperRoman"; break;
    case 2: format = "lowerRoman"; break;
    case 3: format = "upperLetter"; break;
    case 4: format = "lowerLetter"; break;
    case 9: format = "chicago"; break;
    default: break;
  }
  element.AddWChild("numFmt").AddWVal(format);
  static const char* const kRestarts[3] = {"continuous", "eachSect", "eachPage"};
  element.AddWChild("numRestart").AddWVal(kRestarts[options.Restart < 3 ? options.Restart : 0]);
  element.AddWChild("numStart").AddWAttrInt("val", options.StartAt);
  static const char* const kPositions[4] = {"sectEnd", "pageBottom", "beneathText", "docEnd"};
  // A location outside the table leaves w:pos out, whereas an unknown number format falls back to
  // decimal.
  if (options.Location >= 0 && options.Location < 4) element.AddWChild("pos").AddWVal(kPositions[options.Location]);
}

void TDocxWriter::WriteHeaderFooter(int32_t slot) {
  TSection* section = SectPrSection;
  if (!section || !SectPrElement) return;
  TField* container = section->HeaderFooter[slot];
  if (!container) return;
  if ((ClipboardCopyMode() || SavingSelection()) && Doc.ActiveHeaderFooter) return;
  const TTextRange& saved = Ctx.Options.Range;
  // A section that runs on past the saved range gets no header or footer parts.
  if (!section->EndsAtOrBefore(saved)) return;
  // An empty one is left out where nothing before it could show through.
  if (IsEmptyHeaderFooter(Doc, container) && section->FirstPar <= saved.Start.Pos.Par) return;
  TTextRange range;
  if (!Doc.CopyFieldRange(container, range)) return;

  // By slot: slot 1 is "default", slots 4 and 5 both "first". Which of them is the header comes
  // from IsHeaderSlot, and headers and footers are numbered separately, giving header1.xml,
  // footer1.xml, header2.xml.
  static const char* const kTypes[6] = {"even", "default", "even", "default", "first", "first"};
  const bool header = IsHeaderSlot(slot);
  const int32_t number = header ? ++HeaderNumber : ++FooterNumber;
  const std::string kind = header ? "header" : "footer";
  const std::string file = kind + std::to_string(number) + ".xml";
  TXML& root = AddPart("word/" + file, header ? "w:hdr" : "w:ftr");
  root.Preserve = 1;
  AddNamespaces(root, 0);
  AddOverride("/word/" + file, OoxmlContentType(kind));
  // The relationship first: an element's attributes are added one after the other.
  const std::string id = AddRelationship(DocumentRoot, OoxmlRelationshipType(kind), file, false);
  TXML& sp = *SectPrElement;
  // Counts the references already at the front. With two there, the new one moves to index 2,
  // behind them and before w:pgSz, so they stay in slot order.
  int32_t references = 0;
  while (references < sp.Count && (sp.Child(references)->Name == "w:headerReference" ||
                                   sp.Child(references)->Name == "w:footerReference"))
    references++;
  TXML& ref = sp.AddWChild(header ? "headerReference" : "footerReference");
  ref.AddWAttr("type", kTypes[slot]);
  ref.AddAttr("r:id", id);
  // References come first in the section's properties.
  MoveLastTo(sp, references);
  // The part is both owner and parent, so relationships made by its content belong to the header
  // or footer and not to the document part.
  WriteStory(range, root, root);
  // A header or footer needs at least one block element, so one that wrote neither paragraph nor
  // table gets an empty paragraph.
  if (root.FindWChild("p").IsNone() && root.FindWChild("tbl").IsNone()) root.AddWChild("p");
}
