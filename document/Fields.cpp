// The field index: every record in the order of its start code with its range and nesting, the
// bookmark names, the locked ranges and the index entries, rebuilt lazily from the field codes;
// the lookups that go through it; and the lists of the objects in the selection.
#include <algorithm>
#include <string>

#include "document/Document.h"
#include "document/Operations.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

namespace {

bool PosBefore(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; }
bool PosAtOrBefore(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) <= 0; }

const TTextPos& StartOf(const TField* f) { return f->Range.Start.Pos; }
const TTextPos& EndOf(const TField* f) { return f->Range.End.Pos; }

// The record's range meets the range (ends included on both sides).
bool Meets(const TField* f, const TTextRange& r) {
  return PosAtOrBefore(StartOf(f), r.End.Pos) && PosAtOrBefore(r.Start.Pos, EndOf(f));
}

int CompareBookmarkNames(WideStringView a, WideStringView b) {
  int c = CompareStringUserDefault(a, b, cfIgnoreCase);
  return c != 0 ? c : CompareTextW(a, b);
}

bool IsIndexEntry(const TField* f) { return f->Kind == fkField && f->Type == ftIndexEntry; }

// The settings: index entries sorted alphabetically (else by location).
bool IndexPanelSortsEntries() { return GeneralOptions.Flags & 0x40000; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rebuilding

void TDoc::FieldsChanged() {
  FieldIndexDirty = 1;
  DirtyFirstPar = INT32_MIN;
}

void TDoc::FieldPositionsChanged(int32_t first, int32_t last) {
  if (!FieldIndexDirty) {
    FieldIndexDirty = 1;
    DirtyFirstPar = std::max(0, first);
    DirtyLastPar = last;
  } else if (DirtyFirstPar != INT32_MIN) {
    DirtyFirstPar = std::min(DirtyFirstPar, std::max(0, first));
    DirtyLastPar = std::max(DirtyLastPar, last);
  }
}

void TDoc::FieldParagraphsShifted(int32_t first, int32_t last, int32_t from, int32_t delta) {
  if (FieldIndexDirty) {
    if (DirtyFirstPar == INT32_MIN) return;  // rebuilt anyway
    if (DirtyLastPar == 0x7FFFFFFF) {
      // Positions from the change on are looked up again.
      FieldPositionsChanged(first, 0x7FFFFFFF);
      return;
    }
    // The paragraphs already waiting, counted as they are now (those taken out by a join are
    // the joined one).
    auto now = [&](int32_t p) { return p >= from ? p + delta : std::min(p, first); };
    DirtyFirstPar = std::min(now(DirtyFirstPar), std::max(0, first));
    DirtyLastPar = std::max(now(DirtyLastPar), last);
    if (FieldShiftBy != 0) {
      // Two shifts one after the other are one shift from the later of their starts (counted as
      // the recorded positions are), except for the paragraphs between the two starts: those are
      // looked up again, where they are now. So edit after edit with no query in between costs
      // no more than the paragraphs they touch.
      const int32_t from1 = FieldShiftFrom, by1 = FieldShiftBy;
      auto lookUpAgain = [&](int32_t a, int32_t b) {  // now
        if (a > b) return;
        DirtyFirstPar = std::min(DirtyFirstPar, std::max(0, a));
        DirtyLastPar = std::max(DirtyLastPar, b);
      };
      // Recorded paragraphs from `from` up to from1 moved by delta only; those from from1 up to
      // from - by1 by the first shift only.
      lookUpAgain(from + delta, from1 + delta - 1);
      lookUpAgain(from1 + by1, from - 1);
      FieldShiftFrom = std::max(from1, from - by1);
      FieldShiftBy = by1 + delta;
      return;
    }
  } else {
    FieldPositionsChanged(first, last);
  }
  FieldShiftFrom = from;
  FieldShiftBy = delta;
}

void TDoc::UpdateFieldIndex() {
  if (!FieldIndexDirty) return;
  const bool full = DirtyFirstPar == INT32_MIN;
  if (!full && FieldShiftBy != 0)
    for (int32_t i = 0; i < FieldList->Count; ++i) {
      TField* f = FieldList->Get<TField>(i);
      for (TTextPos* pos : {&f->Range.Start.Pos, &f->Range.End.Pos})
        if (pos->Par >= FieldShiftFrom) pos->Par += FieldShiftBy;
    }
  FieldShiftBy = 0;
  int32_t first = full ? 0 : DirtyFirstPar;
  int32_t last = full || DirtyLastPar == 0x7FFFFFFF ? ParCount() - 1 : std::min(DirtyLastPar, ParCount() - 1);
  std::vector<TField*> open;
  std::vector<TField*> names;
  if (full) {
    CountWork(TWork::FieldIndexRebuilds);
    FieldList->Clear();
    LockedList->Clear();
  }
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *Par(p);
    par.NormalizeCodes();
    if (!(par.Flags & pfHasFields)) continue;
    ForEachInlineCode(par.Text, 0, 0, [&](uint8_t kind, int32_t value, int32_t pos) {
      TField* f = IsFieldCodeKind(kind) ? HandleTo<TField>(static_cast<THandle32>(value)) : nullptr;
      if (!f) return;
      if (kind == icFieldStart) {
        f->Range.Start.Pos = TTextPos{p, pos};
        if (!full) return;
        f->Range.End.Pos = f->Range.Start.Pos;  // until its end code is met
        f->OpenAtStart = open.empty() ? nullptr : open.back();
        f->OpenAtEnd = nullptr;
        FieldList->Add(f);
        open.push_back(f);
        if (f->Kind == fkBookmark && !(f->Flags & ffHiddenBookmark)) names.push_back(f);
        if (f->Kind == fkLockedRange) LockedList->Add(f);
      } else {
        f->Range.End.Pos = TTextPos{p, pos};
        if (!full) return;
        auto it = std::find(open.rbegin(), open.rend(), f);
        if (it != open.rend()) open.erase(std::next(it).base());
        f->OpenAtEnd = open.empty() ? nullptr : open.back();
      }
    });
  }
  if (full) {
    bool same = static_cast<int>(names.size()) == BookmarkNames->Count();
    for (int i = 0; same && i < BookmarkNames->Count(); ++i)
      same = BookmarkNames->GetObject(i) == reinterpret_cast<intptr_t>(names[i]) && BookmarkNames->Get(i) == names[i]->Code;
    if (!same) {
      BookmarkNames->Clear();
      BookmarkNamesSorted->Clear();
      for (TField* f : names) {
        BookmarkNames->AddObject(f->Code, reinterpret_cast<intptr_t>(f));
        BookmarkNamesSorted->AddObject(f->Code, reinterpret_cast<intptr_t>(f));
      }
      BookmarkNamesSorted->CustomSort(
          [](const TStringList& l, int i, int j) { return CompareBookmarkNames(l.Get(i), l.Get(j)); });
    }
  }
  LockedRanges->SetCount(0);
  for (int32_t i = 0; i < LockedList->Count; ++i) LockedRanges->AddRangeRec(LockedList->Get<TField>(i)->Range);
  if (LockedRanges->Count() == 0) LockedRanges->Reset();
  LockedRangesNormalized->Assign(*LockedRanges);
  LockedRangesNormalized->Normalize();
  FieldIndexDirty = 0;
  DirtyFirstPar = INT32_MIN;
  DirtyLastPar = 0x7FFFFFFF;
  IndexEntryListValid = false;
  SelectionObjectsValid = false;
}

bool TDoc::IsFieldInDocument(const TField* field) const {
  if (!field) return false;
  const_cast<TDoc*>(this)->UpdateFieldIndex();  // the index is a cache of the text
  // A record in the text is in the list at its start; a record taken out keeps a stale start,
  // so identity decides among equal starts.
  for (int32_t lo = 0, hi = FieldList->Count - 1; lo <= hi;) {
    int32_t mid = (lo + hi) / 2;
    const TField* m = FieldList->Get<TField>(mid);
    if (m == field) return true;
    int c = CompareTextPos(StartOf(m), StartOf(field));
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      // Equal starts: look at the neighbours with the same start.
      for (int32_t i = mid; i >= 0 && CompareTextPos(StartOf(FieldList->Get<TField>(i)), StartOf(field)) == 0; --i)
        if (FieldList->Get<TField>(i) == field) return true;
      for (int32_t i = mid + 1;
           i < FieldList->Count && CompareTextPos(StartOf(FieldList->Get<TField>(i)), StartOf(field)) == 0; ++i)
        if (FieldList->Get<TField>(i) == field) return true;
      return false;
    }
  }
  return false;
}

bool TDoc::CopyFieldRange(const TField* field, TTextRange& range) const {
  if (!IsFieldInDocument(field)) {
    range = TTextRange{};
    return false;
  }
  range = field->Range;
  range.Start.Page = range.Start.Line = range.End.Page = range.End.Line = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

std::vector<TField*> TDoc::GetFieldsAt(const TTextRange& range) const {
  const_cast<TDoc*>(this)->UpdateFieldIndex();  // the index is a cache of the text
  std::vector<TField*> out;
  const int32_t n = FieldList->Count;
  auto at = [&](int32_t i) { return FieldList->Get<TField>(i); };
  // [a, b): the records that start inside the range.
  int32_t a = 0, b = 0;
  for (int32_t lo = 0, hi = n; lo < hi;) {
    int32_t mid = (lo + hi) / 2;
    if (PosBefore(StartOf(at(mid)), range.Start.Pos))
      lo = a = mid + 1;
    else
      hi = mid;
  }
  b = a;
  for (int32_t lo = a, hi = n; lo < hi;) {
    int32_t mid = (lo + hi) / 2;
    if (PosAtOrBefore(StartOf(at(mid)), range.End.Pos))
      lo = b = mid + 1;
    else
      hi = mid;
  }
  // Records starting before the range, back to the first that ends before it.
  int32_t from = a;
  while (from > 0 && Meets(at(from - 1), range)) --from;
  for (int32_t i = from; i < b; ++i) out.push_back(at(i));
  auto has = [&](TField* f) { return std::find(out.begin(), out.end(), f) != out.end(); };
  // The records around them that the walk back stopped short of.
  if (!out.empty()) {
    std::vector<TField*> before;
    for (TField* f = out.front()->OpenAtStart; f; f = f->OpenAtStart)
      if (!has(f) && std::find(before.begin(), before.end(), f) == before.end()) before.push_back(f);
    out.insert(out.begin(), before.rbegin(), before.rend());
    for (TField* f = out.back()->OpenAtEnd; f; f = f->OpenAtEnd)
      if (!has(f)) out.push_back(f);
  }
  // The record the walk back stopped at ends before the range; records around it may still
  // reach into it (a note text ending inside the range around its number mark, which does not).
  if (from > 0)
    for (TField* f = at(from - 1)->OpenAtEnd; f; f = f->OpenAtEnd)
      if (Meets(f, range) && !has(f)) out.insert(out.begin(), f);
  return out;
}

TField* TDoc::FindFieldAt(const TTextPos& pos, TTextRange* range, const TFieldTypeSet* excluded, uint8_t type,
                          int kind) const {
  TTextRange point{};
  point.Start.Pos = point.End.Pos = pos;
  const bool inclusiveOnly = Flag(dsFieldEndInclusive);
  TField* chosen = nullptr;
  for (TField* f : GetFieldsAt(point)) {
    if (kind == -1) {
      if (f->Kind == fkBookmark || f->Kind == fkNoteBody || f->Kind == fkHeaderFooter || f->Kind == fkLockedRange ||
          f->Kind == fkDropCap)
        continue;
    } else if (f->Kind != kind) {
      continue;
    }
    if (type != 255 && f->Type != type) continue;
    if (excluded && f->Type >= 0 && f->Type < kWordFieldTypeCount && excluded->Has(static_cast<uint8_t>(f->Type)))
      continue;
    bool inclusive = PosAtOrBefore(StartOf(f), pos) && PosAtOrBefore(pos, EndOf(f));
    bool inside = PosAtOrBefore(StartOf(f), pos) && PosBefore(pos, EndOf(f));
    if (inclusiveOnly ? !inclusive : !(inside || ((kind == fkNoteBody || kind == fkHeaderFooter) && inclusive)))
      continue;
    if (chosen && (PosBefore(StartOf(f), StartOf(chosen)) || PosBefore(EndOf(chosen), EndOf(f)))) continue;
    chosen = f;
  }
  if (chosen && range) CopyFieldRange(chosen, *range);
  return chosen;
}

TField* TDoc::FindFieldOfTypeAt(const TTextPos& pos, uint8_t type, TTextRange* range) const {
  return FindFieldAt(pos, range, nullptr, type, fkField);
}

TField* TDoc::FindFieldOfKindAt(const TTextPos& pos, uint8_t kind, TTextRange* range) const {
  return FindFieldAt(pos, range, nullptr, 255, kind);
}

TField* TDoc::FindFieldOfTypeAtCaret(uint8_t type, TTextRange* range) {
  TTextPos pos = Caret.Pos;
  if (!IsFragmentEmpty(Selection) && !IsPosInFragmentInclusive(pos, *Selection)) pos = Selection->Ranges(0)->Start.Pos;
  return FindFieldOfTypeAt(pos, type, range);
}

void TDoc::CollectFieldsInRanges(const TCompoundFragment* ranges, const TTextRange* range, uint8_t kind, int type,
                                 std::vector<TField*>& out) const {
  auto collect = [&](const TTextRange& r) {
    for (TField* f : GetFieldsAt(r)) {
      if (kind != 255 && f->Kind != kind) continue;
      if (type != -1 && f->Type != type) continue;
      bool intersects = IntersectTextRanges(nullptr, f->Range, r) ||
                        (IsTextRangeEmpty(f->Range) && IsPosInRangeInclusive(StartOf(f), r)) ||
                        (IsTextRangeEmpty(r) && IsPosInRange(r.Start.Pos, f->Range));
      if (intersects && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
  };
  if (ranges)
    for (int32_t i = 0; i < ranges->Count(); ++i) collect(*ranges->Ranges(i));
  if (range) collect(*range);
}

TField* TDoc::OpenFieldOfKind(int32_t first, int32_t par, uint8_t kind, bool includePar) const {
  if (par < 0 || par >= ParCount()) return nullptr;
  TTextRange r = TextRange(par, 0, par, ParLength(par));
  TField* chosen = nullptr;
  for (TField* f : GetFieldsAt(r)) {
    if (f->Kind != kind) continue;
    int32_t s = StartOf(f).Par;
    if (s < first || (includePar ? s > par : s >= par) || EndOf(f).Par < par) continue;
    if (!chosen || PosAtOrBefore(StartOf(chosen), StartOf(f))) chosen = f;
  }
  return chosen;
}

bool TDoc::HasFieldOfTypesInScope(const TFieldTypeSet& types, const TTextRange* scope) {
  if (StoryCounts[0] <= 0) return false;
  TTextRange r;
  if (scope)
    r = *scope;
  else
    SetRangeToMainPart(r);
  for (TField* f : GetFieldsAt(r))
    if (f->Kind == fkField && f->Type > 0 && f->Type < 128 && types.Has(static_cast<uint8_t>(f->Type)) &&
        PosAtOrBefore(r.Start.Pos, StartOf(f)) && PosAtOrBefore(EndOf(f), r.End.Pos))
      return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The objects of the selection

namespace {

int CompareNotesByMark(void* list, int32_t i, int32_t j) {
  auto* l = static_cast<TList*>(list);
  const TField* a = l->Get<TField>(i)->LinkedField;
  const TField* b = l->Get<TField>(j)->LinkedField;
  TTextPos pa = a ? a->Range.Start.Pos : TTextPos{INT32_MAX, 0};
  TTextPos pb = b ? b->Range.Start.Pos : TTextPos{INT32_MAX, 0};
  return CompareTextPos(pa, pb);
}

// A stable insertion sort (the lists are short).
void SortNotes(TList& list) {
  for (int32_t i = 1; i < list.Count; ++i)
    for (int32_t j = i; j > 0 && CompareNotesByMark(&list, j - 1, j) > 0; --j) list.Exchange(j - 1, j);
}

}  // namespace

void TDoc::RefreshSelectionObjectLists(uint8_t type) {
  UpdateFieldIndex();
  // The lists hold while the caret and the selection they were made for stay.
  std::string key(reinterpret_cast<const char*>(&Caret.Pos), sizeof Caret.Pos);
  key.append(reinterpret_cast<const char*>(Selection->Data), static_cast<size_t>(Selection->Size));
  if (key != SelectionObjectsKey) SelectionObjectsValid = false;
  SelectionObjectsKey = key;
  if (SelectionObjectsValid && type == 255) return;
  for (int i = 0; i < 9; ++i)
    if (i != solTyped || type != 255) SelectionObjects[i]->Clear();
  auto add = [&](int list, TField* f) { SelectionObjects[list]->Add(f); };
  auto addNote = [&](TField* f) {
    if (f->Kind == fkNoteMark) f = f->LinkedField;
    if (f) add(f->NoteFlag == 0 ? solFootnotes : solEndnotes, f);
  };
  if (!IsFragmentEmpty(Selection)) {
    for (int32_t i = 0; i < FieldList->Count; ++i) FieldList->Get<TField>(i)->Mark = 0;
    for (int32_t k = 0; k < Selection->Count(); ++k) {
      const TTextRange& sel = *Selection->Ranges(k);
      for (TField* f : GetFieldsAt(sel)) {
        if (f->Mark != 0 || !IntersectTextRanges(nullptr, f->Range, sel)) continue;
        TField* taken = f;
        if (f->Kind == fkField && f->Type == ftHyperlink) {
          add(solHyperlinks, f);
        } else if (f->Kind == fkField && type != 255 && f->Type == type) {
          add(solTyped, f);
        } else if (f->Kind == fkNoteBody || f->Kind == fkNoteMark) {
          taken = f->Kind == fkNoteMark ? f->LinkedField : f;
          if (!taken || taken->Mark != 0) continue;
          addNote(taken);
        } else if (f->Kind == fkDropCap) {
          if (!(Par(StartOf(f).Par)->Flags & pfDropCap)) continue;
          add(solDropCaps, f);
        } else {
          continue;
        }
        ++taken->Mark;
      }
      if (GetStoryOfPar(sel.Start.Pos.Par) == 3) continue;
      for (int32_t p = sel.Start.Pos.Par; p <= sel.End.Pos.Par && p < ParCount(); ++p) {
        TList& headings = *SelectionObjects[solHeadings];
        if (Par(p)->Format.Get(TParFormat::OutlineLevel) < 9 && (headings.Count == 0 || headings.Last() != p) &&
            FoldOf(p) < 0)
          headings.Add(static_cast<TListItem>(p));
      }
    }
    const TTextRange& firstRange = *Selection->Ranges(0);
    for (auto [fieldType, list] : {std::pair<uint8_t, int>{ftTableOfContents, solTocFields}, {ftIndex, solIndexFields}}) {
      TTextRange r;
      if (TField* f = FindFieldOfTypeAt(firstRange.Start.Pos, fieldType, &r))
        if (IsPosInRange(firstRange.Start.Pos, r) || PosAtOrBefore(firstRange.End.Pos, r.End.Pos)) add(list, f);
    }
  } else {
    // A caret just after a field's end finds it on the second try.
    auto atCaret = [&](uint8_t fieldType, int kind) {
      TField* f = FindFieldAt(Caret.Pos, nullptr, nullptr, fieldType, kind);
      if (!f) {
        TFlagScope after(*this, dsFieldEndInclusive);
        f = FindFieldAt(Caret.Pos, nullptr, nullptr, fieldType, kind);
      }
      return f;
    };
    if (type != 255)
      if (TField* f = atCaret(type, fkField)) add(solTyped, f);
    if (TField* f = atCaret(ftHyperlink, fkField)) add(solHyperlinks, f);
    if (TField* f = atCaret(255, fkNoteMark))
      addNote(f);
    else if (TField* body = atCaret(255, fkNoteBody))
      addNote(body);
    if (TField* f = atCaret(ftTableOfContents, fkField)) add(solTocFields, f);
    if (TField* f = atCaret(ftIndex, fkField)) add(solIndexFields, f);
    int32_t p = std::clamp(Caret.Pos.Par, 0, ParCount() - 1);
    if (!IsTablePar(p) && Par(p)->Format.Get(TParFormat::OutlineLevel) < 9)
      SelectionObjects[solHeadings]->Add(static_cast<TListItem>(p));
    if (TField* dropCap = GetParDropCap(p)) add(solDropCaps, dropCap);
  }
  TList& all = *SelectionObjects[solAllNotes];
  all.Assign(*SelectionObjects[solFootnotes]);
  all.AddList(*SelectionObjects[solEndnotes]);
  for (int list : {solFootnotes, solEndnotes, solAllNotes}) SortNotes(*SelectionObjects[list]);
  SelectionObjectsValid = true;
}

TList* TDoc::GetIndexEntryFields() {
  UpdateFieldIndex();
  if (IndexEntryListValid) return IndexEntryList;
  IndexEntryList->Clear();
  for (int32_t i = 0; i < FieldList->Count; ++i)
    if (IsIndexEntry(FieldList->Get<TField>(i))) IndexEntryList->Add(FieldList->Get<TField>(i));
  if (IndexPanelSortsEntries()) {
    std::stable_sort(IndexEntryList->Items, IndexEntryList->Items + IndexEntryList->Count,
                     [](TListItem x, TListItem y) {
                       const auto* a = reinterpret_cast<const TField*>(x);
                       const auto* b = reinterpret_cast<const TField*>(y);
                       int c = CompareStringUserDefault(a->Code, b->Code, cfStringSort);
                       return c != 0 ? c < 0 : PosBefore(StartOf(a), StartOf(b));
                     });
  }
  IndexEntryListValid = true;
  return IndexEntryList;
}
