// Field operations (remove, edit, insert fields; index entries; locked ranges), the field codes
// that survive edits around them, and hyperlinks whose text is their address.
#include <algorithm>
#include <map>

#include "document/FieldCodes.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Words.h"
#include "foundation/CharSets.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Puts field records into paragraph text and takes them out, and keeps them consistent while the
// text around them is edited. A record sits in the text as a start and an end inline code;
// insertion and removal of these go through RecordFieldCodes, which runs one operation per call.
// An edit calls DetachFieldCodes before it and ReattachFieldCodes after it; they share the stack
// PendingFieldCodes, one entry per open edit. Likewise CollectAddressLinks must run before an edit
// and UpdateAddressLinks after it, because the first notes the address text that the second
// compares with.
bool IsIndexEntry(const TField* f) { return f->Kind == fkField && f->Type == ftIndexEntry; }

// The number of field codes at the gap before pos that come before its first start code: where
// a new start or end code goes (after the ends of other records, before their starts).
int32_t SlotBeforeStarts(const TPar& p, int32_t pos) {
  // Inline codes take up no text offset, so several can share one gap and a slot number tells them
  // apart. With the ends of A and B and then the start of C in the gap, the result is 2.
  int32_t b = GapByteOfPos(p, pos), n = 0;
  // An inline code begins with a 16-bit zero followed by its kind byte. The size test comes first
  // so that nothing past the paragraph's bytes is read.
  while (b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 && IsFieldCodeKind(p.Text.Data[b + 2]) &&
         p.Text.Data[b + 2] != icFieldStart) {
    ++n;
    b += kInlineCodeSize;
  }
  return n;
}

// The slot just after the start code of the record at the gap before pos.
int32_t SlotAfterStart(const TPar& p, int32_t pos, const TField* f) {
  // With the end of A, the start of f and the start of G in the gap, the result is 2, the slot
  // between f and G. If the start of f is not there, the count covers the whole run of field
  // codes.
  int32_t b = GapByteOfPos(p, pos), n = 0;
  while (b + kInlineCodeSize <= p.Text.Size && GetLE16(p.Text.Data + b) == 0 && IsFieldCodeKind(p.Text.Data[b + 2])) {
    ++n;
    // The four bytes after the kind hold the record's handle, which singles out the start of f
    // among other starts. The count is raised before this test, so the slot lies behind the
    // matching code.
    if (p.Text.Data[b + 2] == icFieldStart && static_cast<THandle32>(GetLE32s(p.Text.Data + b + 3)) == f->Handle) break;
    b += kInlineCodeSize;
  }
  return n;
}


}  // namespace

// Runs one operation that inserts or removes the codes of a record. Bit 0 of parts stands for the
// start code and bit 1 for the end code, so 3 handles both. The skips are slots among the codes
// sharing the gap; removals here pass 0 for them.
void RecordFieldCodes(TDoc& doc, TField* f, uint8_t parts, bool insert, const TTextPos& start, const TTextPos& end,
                      int32_t startSkip, int32_t endSkip, uint8_t opFlags) {
  auto* op = new TInsDelFieldOp();
  op->Doc = &doc;
  op->Field = f;
  op->OpFlags = opFlags;
  op->Parts = parts;
  // The state before the operation runs: a record to be inserted is not there yet, one to be
  // removed is.
  op->Present = insert ? 0 : 1;
  op->StartPar = start.Par;
  op->StartOffset = start.Offset;
  op->StartSkip = startSkip;
  op->EndPar = end.Par;
  op->EndOffset = end.Offset;
  op->EndSkip = endSkip;
  op->Execute();
}

// Takes over the record: for a place outside the document or an end before the start it is
// deleted, so the caller must not use the pointer unless the positions were valid. The new start
// goes before the starts already in its gap and the new end after the ends in its gap, so the new
// record encloses those that share its borders.
void TDoc::InsertFieldCodes(TField* field, const TTextPos& start, const TTextPos& end) {
  if (start.Par < 0 || end.Par >= ParCount() || CompareTextPos(end, start) < 0) {
    delete field;
    return;
  }
  int32_t startSkip = SlotBeforeStarts(*Par(start.Par), start.Offset);
  // The end slot is worked out before the start code goes in. At a shared position the start will
  // take one slot itself, so the end needs the next: with two ends already there, the start gets
  // slot 2 and the end slot 3.
  int32_t endSkip = start == end ? startSkip + 1 : SlotBeforeStarts(*Par(end.Par), end.Offset);
  RecordFieldCodes(*this, field, 3, true, start, end, startSkip, endSkip);
}

// ---------------------------------------------------------------------------------------------
// Removing, editing and inserting fields

void TDoc::RemoveField(TField* field) {
  TTextRange r;
  // The range is copied because the operation needs the positions while it takes the record's
  // codes away.
  if (!CopyFieldRange(field, r)) return;
  StoreSelectionInPostActions();
  // A floating shape's anchor takes the shape out of the text and out of its z-order group.
  const bool shape = field->Kind == fkAnchoredObject && field->Object;
  if (shape) RemoveFromZOrder(field->Object);
  RecordFieldCodes(*this, field, 3, false, r.Start.Pos, r.End.Pos, 0, 0, shape ? 2 : 0);
}

void TDoc::RemoveFieldList(TOpArg list) {
  auto* fields = reinterpret_cast<TList*>(list);
  if (!fields) return;
  // Backward, so that an entry leaving the list during its removal would not shift those still to
  // be visited.
  for (int32_t i = fields->Count - 1; i >= 0; --i) RemoveField(fields->Get<TField>(i));
}

// Turns the first selected table of contents into ordinary text: its codes go, then those of the
// page references and hyperlinks starting in its range, while the text stays.
void TDoc::RemoveTocField() {
  RefreshSelectionObjectLists(255);
  if (SelectionObjects[solTocFields]->Count == 0) return;
  TField* toc = SelectionObjects[solTocFields]->Get<TField>(0);
  TTextRange r;
  if (!CopyFieldRange(toc, r)) return;
  RemoveField(toc);
  // Gathered first and removed afterwards, so that the fields are not removed while they are being
  // walked through. The copied range still fits, since removing codes moves no text.
  std::vector<TField*> inside;
  for (TField* f : GetFieldsAt(r))
    if (f->Kind == fkField && (f->Type == ftPageRef || f->Type == ftHyperlink) && IsPosInRange(f->Range.Start.Pos, r))
      inside.push_back(f);
  for (auto it = inside.rbegin(); it != inside.rend(); ++it) RemoveField(*it);
}

std::vector<WideString> TDoc::BookmarksOfFirstSelectedToc() {
  std::vector<WideString> names;
  RefreshSelectionObjectLists(255);
  TTextRange r;
  if (SelectionObjects[solTocFields]->Count == 0 || !CopyFieldRange(SelectionObjects[solTocFields]->Get<TField>(0), r))
    return names;
  // Keeps a name once, and only when a bookmark of that name exists; the order is that in which
  // the fields are met.
  auto add = [&](const WideString& name) {
    if (!name.empty() && HasBookmarkNamed(name) && std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  };
  for (TField* f : GetFieldsAt(r)) {
    if (f->Kind == fkField && f->Type == ftHyperlink && IsPosInRange(f->Range.Start.Pos, r)) {
      WideString target, location;
      ParseHyperlinkField(f->Code, target, location, nullptr);
      add(location);
    } else if (f->Kind == fkBookmark && f->Range.Start.Pos == r.Start.Pos) {
      // For a bookmark record, Code holds the bookmark's name.
      add(f->Code);
    }
  }
  return names;
}

void TDoc::EditField(TOpArg fieldArg, TOpArg codeArg) {
  auto* field = reinterpret_cast<TField*>(fieldArg);
  const auto* code = reinterpret_cast<const WideString*>(codeArg);
  // An unchanged code creates no operation.
  if (!field || !code || !IsFieldInDocument(field) || field->Code == *code) return;
  auto* op = new TEditFieldOp();
  op->Doc = this;
  op->Field = field;
  op->Code = *code;
  op->Execute();
}

void TDoc::InsertFieldRecord(TOpArg record) {
  auto* f = reinterpret_cast<TField*>(record);
  // On these returns the record stays with the caller; ownership passes on only with the call of
  // InsertFieldCodes.
  if (!f || IsFieldInDocument(f) || Caret.Pos.Par < 0 || Caret.Pos.Par >= ParCount()) return;
  InsertFieldCodes(f, Caret.Pos, Caret.Pos);
}

// Inserts a one-character placeholder at the caret and wraps the new field around it. With the
// caret at offset 5, the placeholder spans 5 to 6, the start code goes to 5, the end code to 6,
// and the caret ends up at 6, behind the field.
void TDoc::InsertField(uint8_t type, TOpArg argsArg, TField** inserted) {
  // Cleared first, so that a caller sees null when the caret is outside the document.
  if (inserted) *inserted = nullptr;
  TTextPos at = Caret.Pos;
  if (at.Par < 0 || at.Par >= ParCount()) return;
  // A placeholder that the first update of the field replaces.
  TLinePos place{};
  place.Pos = at;
  UpdateInsertionFormat(place, 0);
  InsertString(type == ftNumWords ? u"a" : u"?", at, 0);
  Selection->Reset();
  GetPostActions().Selection->Reset();
  TField* f = TField::CreateType(type);
  f->Code = AsciiToWide(FieldTypeName(type));
  if (const auto* args = reinterpret_cast<const WideString*>(argsArg); args && !args->empty()) f->Code += u" " + *args;
  TTextPos end{at.Par, at.Offset + 1};
  InsertFieldCodes(f, at, end);
  TPostActions& pa = GetPostActions();
  pa.Caret.Pos = end;
  pa.Caret.Line = 0;
  if (inserted) *inserted = f;
}

void TDoc::MarkIndexEntry(TOpArg codeArg) {
  const auto* code = reinterpret_cast<const WideString*>(codeArg);
  if (!code) return;
  // Without a selection the caret serves as a single empty range. A selection is cloned, so the
  // loop does not depend on the live one staying as it is.
  TPooledFragment ranges(IsFragmentEmpty(Selection) ? AcquireFragmentWithRange(TextRange(
                                                          Caret.Pos.Par, Caret.Pos.Offset, Caret.Pos.Par, Caret.Pos.Offset))
                                                    : CloneFragment(*Selection));
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    TTextPos at = ranges->Ranges(i)->Start.Pos;
    if (at.Par < 0 || at.Par >= ParCount()) continue;
    TField* f = TField::CreateType(ftIndexEntry);
    f->Code = *code;
    // An index entry covers no text: it starts and ends at the start of the selected range.
    InsertFieldCodes(f, at, at);
  }
}

// The two lists run in parallel: the text at k is marked with the code at k, and surplus items of
// the longer list are ignored. From the scope only the paragraph numbers are used, so its first
// and last paragraphs are searched whole.
void TDoc::MarkAllIndexEntries(TOpArg textsArg, TOpArg codesArg) {
  const auto* texts = reinterpret_cast<const TStringList*>(textsArg);
  const auto* codes = reinterpret_cast<const TStringList*>(codesArg);
  if (!texts || !codes) return;
  TTextRange scope;
  GetTextScope(scope);
  auto isWordChar = [](char16_t c) { return IsCharAlphaNumericW(c); };
  for (int k = 0; k < texts->Count() && k < codes->Count(); ++k) {
    const WideString& text = texts->Get(k);
    const WideString& code = codes->Get(k);
    if (text.empty()) continue;
    for (int32_t p = scope.Start.Pos.Par; p <= scope.End.Pos.Par && p < ParCount(); ++p) {
      TPar& par = *Par(p);
      // Length counts the paragraph mark, so a text of 3 units needs a length of at least 4.
      if (par.Length <= static_cast<int32_t>(text.size())) continue;
      WideString plain;
      {
        TPlainText t(par);
        // Copied, because the plain text object ends with this block while the search goes on
        // below.
        plain.assign(t.Text, static_cast<size_t>(par.Length));
      }
      // One occurrence a paragraph is looked at: the first that ends before the paragraph mark.
      size_t at = plain.find(text);
      if (at == WideString::npos || at + text.size() > static_cast<size_t>(par.Length - 1)) continue;
      // Whole words only, but a side is tested only where the text itself has a letter or digit at
      // that edge: "cat" is refused in "cats", while "C++" is accepted in "C++x".
      if (isWordChar(text.front()) && at > 0 && isWordChar(plain[at - 1])) continue;
      if (isWordChar(text.back()) && at + text.size() < plain.size() && isWordChar(plain[at + text.size()])) continue;
      TTextPos pos{p, static_cast<int32_t>(at)};
      TField* entry;
      {
        // Index entries made here are empty and end where they start, so the lookup has to count a
        // field's end as part of it. The flag holds only for this block.
        TFlagScope justAfter(*this, dsFieldEndInclusive);
        entry = FindFieldOfTypeAt(pos, ftIndexEntry, nullptr);
      }
      // The same entry at the same place is not added twice, so the command can be repeated. Text
      // inside an index or a table of contents gets no entries.
      if ((entry && entry->Code == code) || FindFieldOfTypeAt(pos, ftIndex, nullptr) ||
          FindFieldOfTypeAt(pos, ftTableOfContents, nullptr))
        continue;
      TField* f = TField::CreateType(ftIndexEntry);
      f->Code = code;
      InsertFieldCodes(f, pos, pos);
    }
  }
}

// With a list, removes the locked ranges in it; without one, locks each non-empty range of the
// selection.
void TDoc::LockUnlockSelection(TOpArg listArg) {
  if (auto* list = reinterpret_cast<TList*>(listArg)) {
    for (int32_t i = list->Count - 1; i >= 0; --i)
      if (list->Get<TField>(i)->Kind == fkLockedRange) RemoveField(list->Get<TField>(i));
    return;
  }
  if (IsFragmentEmpty(Selection)) return;
  TPooledFragment ranges(CloneFragment(*Selection));
  for (int32_t i = ranges->Count() - 1; i >= 0; --i) {
    const TTextRange& r = *ranges->Ranges(i);
    if (IsTextRangeEmpty(r)) continue;
    // Refreshed in each round, because LockedList must include the ranges locked in earlier rounds
    // for the duplicate test. Only an identical range counts as a duplicate; an overlapping one is
    // still added.
    UpdateFieldIndex();
    bool exists = false;
    for (int32_t k = 0; k < LockedList->Count && !exists; ++k) exists = SameTextRange(LockedList->Get<TField>(k)->Range, r);
    if (!exists) InsertFieldCodes(TField::CreateKind(fkLockedRange), r.Start.Pos, r.End.Pos);
  }
  TPostActions& pa = GetPostActions();
  if (IsPosInFragmentInclusive(Caret.Pos, *ranges)) {
    pa.Selection->SetRange(*ranges->Ranges(0));
  } else {
    pa.Selection->Reset();
    pa.Caret = Caret;
  }
}

// ---------------------------------------------------------------------------------------------
// Field codes around an edit

void TDoc::DetachFieldCodes(const TTextPos& start, const TTextPos& end0, bool inserting) {
  // Pushed before any return, so that even an edit without codes leaves an entry for its
  // ReattachFieldCodes to pop. Otherwise that call would take the entry of an enclosing edit.
  PendingFieldCodes.emplace_back();
  std::vector<TPendingFieldCode>& pending = PendingFieldCodes.back();
  if (start.Par < 0 || start.Par >= ParCount()) return;
  TTextPos end = inserting ? start : end0;
  if (end.Par >= ParCount()) end = TTextPos{ParCount() - 1, ParLength(ParCount() - 1)};
  // The end of a paragraph is taken as the start of the next, which brings the codes there into
  // the listing: with a length of 10, {2,10} becomes {3,0}.
  if (end.Par + 1 < ParCount() && end.Offset >= ParLength(end.Par)) end = TTextPos{end.Par + 1, 0};
  // The codes from the start to the end, both gaps included (an insertion: the codes at its
  // place), each with its position; per record, bit 0 its start code listed, bit 1 its end code.
  struct TListed {
    TField* Field;
    bool End;
    TTextPos Pos;
  };
  std::vector<TListed> listed;
  std::map<TField*, uint8_t> marks;
  std::map<TField*, std::pair<TTextPos, TTextPos>> ends;
  for (int32_t p = start.Par; p <= end.Par; ++p) {
    const TPar& par = *Par(p);
    // The field flag is relied on only in a normalized paragraph; others are scanned regardless.
    if ((par.Flags & pfNormalized) && !(par.Flags & pfHasFields)) continue;
    // In the first paragraph the codes from the start's gap on.
    const int32_t from = p == start.Par ? std::max(0, start.Offset) : 0;
    ForEachInlineCode(par.Text, from > 0 ? GapByteOfPos(par, from) : 0, from, [&](uint8_t kind, int32_t value, int32_t pos) {
      TTextPos here{p, pos};
      if (!IsFieldCodeKind(kind) || CompareTextPos(here, start) < 0 || CompareTextPos(end, here) < 0) return;
      TField* f = HandleTo<TField>(static_cast<THandle32>(value));
      if (!f) return;
      bool isEnd = kind == icFieldEnd;
      listed.push_back({f, isEnd, here});
      marks[f] |= isEnd ? 2 : 1;
      (isEnd ? ends[f].second : ends[f].first) = here;
    });
  }
  if (listed.empty()) return;
  const bool f84 = Flag(dsDeleteOnePosition), f87 = Flag(dsHyperlinkTextEdit), f88 = Flag(dsCreatingContainers),
             f89 = Flag(dsInsertingGroup), f90 = Flag(dsMovingText);
  const bool emptyEdit = start == end;
  std::vector<TField*> wholeRemovals;
  std::vector<TListed> carried;
  auto removeWhole = [&](TField* f) {
    if (std::find(wholeRemovals.begin(), wholeRemovals.end(), f) == wholeRemovals.end()) wholeRemovals.push_back(f);
  };
  for (const TListed& c : listed) {
    TField* f = c.Field;
    // True when both codes lie in the listed stretch, borders included.
    const bool both = marks[f] == 3;
    TTextRange r;
    if (!CopyFieldRange(f, r)) continue;
    const bool startEq = r.Start.Pos == start, endEq = r.End.Pos == end;
    bool carry;
    if (f->Kind == fkAnchoredObject) {
      if (f84 || (inserting && emptyEdit && !f88 && !f89)) continue;
      // A shape's code is carried if its record starts before the edit's first paragraph and the
      // edit begins inside that paragraph, or if the record reaches the edit's last paragraph and
      // the edit stops short of that paragraph's end. In the second case the record must start
      // after the first paragraph, or the edit must begin at offset 0.
      carry = (r.Start.Pos.Par < start.Par && start.Offset > 0) ||
              ((r.Start.Pos.Par > start.Par || start.Offset == 0) && r.End.Pos.Par >= end.Par &&
               end.Offset < ParLength(end.Par));
      if (carry) carried.push_back(c);
      continue;
    }
    // A record inside the edit goes with the text.
    if (both && !startEq && !endEq) continue;
    if (inserting) {
      if (f88)
        carry = !c.End || (f89 && both);
      else if (!f89)
        carry = !c.End && ((f->Kind == fkField && !IsIndexEntry(f)) || f->Kind == fkNoteMark || f->Kind == fkNoteNumberMark);
      else
        carry = c.End ? both && (f->Kind == fkBookmark || IsIndexEntry(f))
                      : f->Kind != fkNoteBody && f->Kind != fkHeaderFooter && f->Kind != fkLockedRange;
    } else {
      // When text is being moved, only note bodies and headers or footers have their codes
      // carried; in other deletions each kind that gets this far does.
      carry = !f90 || f->Kind == fkNoteBody || f->Kind == fkHeaderFooter;
    }
    if (!carry) continue;
    if (both) {
      bool empty = r.Start.Pos == r.End.Pos;
      // Deleting 3 to 10 removes a record over 3 to 7 whole, and one over 3 to 10 too, unless a
      // hyperlink's text is being edited: then its codes are carried, so the link survives the
      // replacement of its text. An empty record goes whole only if it stands at the edit's start,
      // at offset 0, and the edit reaches a later paragraph.
      bool whole = empty ? startEq && start.Offset == 0 && end.Par > start.Par
                         : (startEq != endEq) || (startEq && endEq && !f87);
      if (whole) {
        removeWhole(f);
        continue;
      }
    }
    carried.push_back(c);
  }
  // An empty record at the place of an insertion keeps its end with its start, so that it does
  // not end before it starts.
  if (inserting) {
    for (const TListed& c : listed) {
      if (!c.End || marks[c.Field] != 3) continue;
      auto same = [&](const TListed& x) { return x.Field == c.Field; };
      bool startCarried = std::any_of(carried.begin(), carried.end(), [&](const TListed& x) { return same(x) && !x.End; });
      bool endCarried = std::any_of(carried.begin(), carried.end(), [&](const TListed& x) { return same(x) && x.End; });
      if (startCarried && !endCarried) carried.push_back(c);
    }
  }
  for (TField* f : wholeRemovals) {
    // Both positions are filled in, because a record is removed whole only when both of its codes
    // were listed.
    auto [s, e] = ends[f];
    RecordFieldCodes(*this, f, 3, false, s, e, 0, 0);
  }
  for (const TListed& c : carried) {
    // A record already removed has no codes left to take out and must not come back through the
    // pending list.
    if (std::find(wholeRemovals.begin(), wholeRemovals.end(), c.Field) != wholeRemovals.end()) continue;
    RecordFieldCodes(*this, c.Field, c.End ? 2 : 1, false, c.Pos, c.Pos, 0, 0);
    // The position from before the edit is kept; ReattachFieldCodes compares it with its first
    // place.
    pending.push_back({c.Field, c.End, c.Pos});
  }
}

// Puts back the codes taken out by the latest DetachFieldCodes. The entry is popped before any
// code goes in, so nested edits unwind in reverse order.
void TDoc::ReattachFieldCodes(const TTextPos& first, const TTextPos& second) {
  if (PendingFieldCodes.empty()) return;
  std::vector<TPendingFieldCode> pending = std::move(PendingFieldCodes.back());
  PendingFieldCodes.pop_back();
  // Where each code goes: back at the first place when it stood there, else at the second.
  for (TPendingFieldCode& c : pending) {
    // With first {1,4} and second {1,9}, a code from {1,4} returns there and one from {1,7} goes
    // to {1,9}.
    c.Pos = c.Pos == first ? first : second;
    // The edit may have shortened the paragraph, so the offset is limited to its present length.
    if (c.Pos.Par >= 0 && c.Pos.Par < ParCount()) c.Pos.Offset = std::clamp(c.Pos.Offset, 0, ParLength(c.Pos.Par));
  }
  // An end at the start of a later paragraph closes the record at the end of the paragraph before,
  // unless the record is a bookmark that starts in that paragraph, an index entry or a shape's text.
  for (TPendingFieldCode& c : pending) {
    if (!c.End || c.Pos.Offset != 0 || c.Pos.Par <= 0 || c.Pos.Par >= ParCount() ||
        c.Field->Kind == fkAnchoredObject || IsIndexEntry(c.Field))
      continue;
    bool startHere = false;
    if (c.Field->Kind == fkBookmark) {
      auto start = std::find_if(pending.begin(), pending.end(),
                                [&](const TPendingFieldCode& x) { return x.Field == c.Field && !x.End; });
      TTextRange r;
      // The bookmark's start may be pending too, and then its new place counts; otherwise it is
      // still in the text and the record's range tells.
      startHere = start != pending.end() ? start->Pos.Par == c.Pos.Par
                                         : CopyFieldRange(c.Field, r) && r.Start.Pos.Par == c.Pos.Par;
    }
    // An end at {3,0} moves to the end of paragraph 2, so the record does not reach into a
    // paragraph of which it covers nothing.
    if (!startHere) c.Pos = TTextPos{c.Pos.Par - 1, ParLength(c.Pos.Par - 1)};
  }
  // End codes go in first, each after the ends already at the place; then the starts, each after
  // every code there; last the ends of records whose start went to the same place, just after it.
  auto startWith = [&](const TPendingFieldCode& c) {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const TPendingFieldCode& x) { return x.Field == c.Field && !x.End && x.Pos == c.Pos; });
  };
  // Say the gap holds the end of A, and the end of B, the start of C and an empty D are pending.
  // Pass 0 puts the end of B behind that of A, pass 1 adds the starts of C and D, and pass 2 sets
  // the end of D right behind its start. Slots are counted anew for each end code, because earlier
  // insertions change the gap.
  for (int pass = 0; pass < 3; ++pass) {
    for (const TPendingFieldCode& c : pending) {
      if (c.Pos.Par < 0 || c.Pos.Par >= ParCount()) continue;
      const TPar& par = *Par(c.Pos.Par);
      if (pass == 0 && c.End && !startWith(c))
        RecordFieldCodes(*this, c.Field, 2, true, c.Pos, c.Pos, 0, SlotBeforeStarts(par, c.Pos.Offset));
      else if (pass == 1 && !c.End)
        RecordFieldCodes(*this, c.Field, 1, true, c.Pos, c.Pos, 0x7FFFFFFF, 0);
      else if (pass == 2 && c.End && startWith(c))
        RecordFieldCodes(*this, c.Field, 2, true, c.Pos, c.Pos, 0, SlotAfterStart(par, c.Pos.Offset, c.Field));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Hyperlinks whose text is their address

void TDoc::CollectAddressLinks(const TTextRange& range, std::vector<std::pair<TField*, WideString>>& out) {
  out.clear();
  for (TField* f : GetFieldsAt(range)) {
    if (f->Kind != fkField || f->Type != ftHyperlink) continue;
    const TTextRange& r = f->Range;
    // Left out are links that span paragraphs, links that the range matches exactly and links that
    // it does not touch.
    if (r.Start.Pos.Par != r.End.Pos.Par || SameTextRange(r, range) || !IntersectTextRanges(nullptr, r, range)) continue;
    WideString text, address = GetHyperlinkAddress(f->Code);
    GetRangeText(r, tcPlain, text);
    // Only a link showing exactly its address is listed, together with that address as the former
    // text.
    if (text == address) out.emplace_back(f, address);
  }
}

void TDoc::UpdateAddressLinks(const std::vector<std::pair<TField*, WideString>>& links) {
  for (const auto& [f, former] : links) {
    TTextRange r;
    // A link that the edit removed has no range any more and is passed over.
    if (!CopyFieldRange(f, r)) continue;
    WideString text;
    GetRangeText(r, tcPlain, text);
    if (text == former) continue;
    WideString target, location, tooltip;
    // Only the tooltip is kept from the old code; target and location are rebuilt from the edited
    // text.
    ParseHyperlinkField(f->Code, target, location, &tooltip);
    // The first "#" divides the text: "page#a#b" gives the target "page" and the location "a#b".
    // Without one, the whole text is the target and the location becomes empty.
    size_t hash = text.find(u'#');
    WideString newTarget = hash == WideString::npos ? text : text.substr(0, hash);
    WideString newLocation = hash == WideString::npos ? WideString() : text.substr(hash + 1);
    auto* op = new TChgFldPropsOp();
    op->Doc = this;
    op->Field = f;
    op->Type = ftHyperlink;
    op->Code = BuildHyperlinkField(newTarget, newLocation, tooltip);
    op->Execute();
  }
}
