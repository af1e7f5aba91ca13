// The sub-operations that swap characters, codes, fields, notes and paragraph order, exchange
// page parameters and moved paragraphs, tabs, styles and list levels, and sections. Like the rest
// of the core's sub-operations (document/SubOps.cpp), each leaves the paragraphs it touched in
// their canonical form.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/LastEdits.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"

// ---------------------------------------------------------------------------------------------
// Character, code, field, note and order swaps

void TFastReplaceOp::Exchange() {
  // Runs as its own inverse: afterwards Text holds the characters that stood in the paragraph, so
  // calling it again puts them back.
  if (Par < 0 || Par >= Doc->ParCount()) return;
  TPar& p = *Doc->Par(Par);
  size_t i = 0;
  for (int32_t b = ByteOfPos(p, Offset); b + 2 <= p.Text.Size && i < Text.size();) {
    // A zero code unit opens an inline code of kInlineCodeSize bytes. It is stepped over whole and
    // uses up no character of Text: with Text "ab" over X, code, Y, the paragraph becomes a, code,
    // b and Text becomes XY.
    if (GetLE16(p.Text.Data + b) == 0) {
      b += kInlineCodeSize;
      continue;
    }
    char16_t c = GetLE16(p.Text.Data + b);
    PutLE16(p.Text.Data + b, Text[i]);
    Text[i++] = c;
    b += 2;
  }
  p.TextChanged();
  Doc->RelayoutParInPlace(Par);
}

void TFastReplaceOp2::Exchange() {
  if (Par < 0 || Par >= Doc->ParCount()) return;
  TPar& p = *Doc->Par(Par);
  int32_t b = ByteOfPos(p, Offset);
  // The swap needs an inline code exactly at Offset; at plain text or too near the end, both sides
  // stay as they are.
  if (b + kInlineCodeSize > p.Text.Size || GetLE16(p.Text.Data + b) != 0) return;
  uint8_t kind = p.Text.Data[b + 2];
  // State 4 stands for a cell end and other values for a special character's value, so one byte
  // describes either kind of code. The old state is read before the bytes are overwritten and
  // becomes the new State.
  uint8_t old = kind == icCellEnd ? 4 : static_cast<uint8_t>(GetLE32s(p.Text.Data + b + 3));
  if (State == 4) {
    p.Text.Data[b + 2] = icCellEnd;
    PutLE32(p.Text.Data + b + 3, 0);
  } else {
    p.Text.Data[b + 2] = icSpecialChar;
    PutLE32(p.Text.Data + b + 3, State);
  }
  State = old;
  p.TextChanged();
  p.ClearLines(0, 0);
  Doc->InvalidateFrom(Par);
  // The swap can create or remove a cell end, which changes the table structure, so cached table
  // data can't be kept.
  Doc->ClearTableCaches();
}

void TEditFieldOp::Exchange() {
  if (!Field) return;
  std::swap(Field->Code, Code);
  Doc->FieldsChanged();
}

void TChgFldPropsOp::Exchange() {
  if (!Field) return;
  int32_t type = Field->Type;
  Field->Type = Type;
  // The record keeps the type in one byte, so the field's old type goes through a local and is
  // narrowed here.
  Type = static_cast<uint8_t>(type);
  std::swap(Field->Code, Code);
  Doc->FieldsChanged();
}

namespace {

// Both bounds are clamped, and a range with last below first clears nothing, so callers can pass
// the computed range of an empty story as it is.
void ClearParLines(TDoc& doc, int32_t first, int32_t last) {
  first = std::max(first, 0);
  last = std::min(last, doc.ParCount() - 1);
  for (int32_t i = first; i <= last; ++i) doc.Par(i)->ClearLines(0, 0);
}

// The paragraphs after the body: note texts, headers and footers.
void ClearStoryLines(TDoc& doc, int32_t firstStory) {
  // Stories lie one after another in the paragraph list, so the counts of the earlier ones add up
  // to the start. With 10 body paragraphs, firstStory 1 starts at paragraph 10, and firstStory 0
  // covers the whole document.
  int32_t start = 0;
  for (int s = 0; s < firstStory; ++s) start += doc.StoryCounts[s];
  ClearParLines(doc, start, doc.ParCount() - 1);
}

// Only a tab or a list label (its number is followed by a tab) reaches for the document's default
// stops; the lines of any other paragraph do not depend on them.
bool UsesDefaultTabs(const TPar& par) {
  if (par.IsNumbered()) return true;
  const TMemory& t = par.Text;
  // Text advances by two bytes and codes by their full size. Stepping differently would read a
  // code's payload as characters and could miss a tab or find a false one.
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    if (t.Data[b + 2] == icSpecialChar && InlineCodeValue(t, b) == scTab) return true;
    b += kInlineCodeSize;
  }
  return false;
}

void ClearNoteLines(TDoc& doc) {
  // The field list and its paragraph positions are read just below, so the index is brought up to
  // date first.
  doc.UpdateFieldIndex();
  for (int32_t i = 0; doc.FieldList && i < doc.FieldList->Count; ++i) {
    const TField* f = doc.FieldList->Get<TField>(i);
    if (f->Kind == fkNoteMark) ClearParLines(doc, f->Range.Start.Pos.Par, f->Range.End.Pos.Par);
  }
  // Stories 1 and 2 are taken as one run right after the body: with counts 10, 2 and 1 this clears
  // paragraphs 10 to 12.
  ClearParLines(doc, doc.StoryCounts[0], doc.StoryCounts[0] + doc.StoryCounts[1] + doc.StoryCounts[2] - 1);
}

}  // namespace

TConvertNotesOp::~TConvertNotesOp() {
  if (Notes) ReleaseList(Notes);
}

void TConvertNotesOp::Exchange() {
  Doc->InvalidateFrom(0);
  if (!Notes) return;
  for (int32_t i = 0; i < Notes->Count; ++i) {
    TField* f = Notes->Get<TField>(i);
    // Flipping the bit undoes itself, so execution, undo and redo share this loop and no old value
    // has to be stored.
    f->NoteFlag ^= 1;
  }
  // Every note's number may shift: the paragraphs holding a note mark and the note texts are laid
  // out again, the rest of the body keeps its lines.
  ClearNoteLines(*Doc);
}

TSortParsOp::~TSortParsOp() {
  if (Pairs) ReleaseList(Pairs);
}

namespace {

struct TSortContext {
  TDoc* Doc;
  TSortParsOp* Op;
  std::vector<WideString> Texts;  // the plain texts of the range, kept in step with the exchanges
};

// The sort passes document paragraph numbers, while Texts starts at the range's first paragraph,
// hence the subtraction. Descending order negates the result, so equal texts still compare as
// equal.
int CompareSortedPars(void* context, int32_t i, int32_t j) {
  auto* c = static_cast<TSortContext*>(context);
  const int32_t first = c->Op->First;
  int r = CompareStringUserDefault(c->Texts[static_cast<size_t>(i - first)], c->Texts[static_cast<size_t>(j - first)]);
  return c->Op->Descending ? -r : r;
}

void ExchangeSortedPars(void* context, int32_t i, int32_t j) {
  auto* c = static_cast<TSortContext*>(context);
  // An exchange of a paragraph with itself is dropped before it is recorded, so Pairs holds real
  // exchanges only.
  if (i == j) return;
  const int32_t first = c->Op->First;
  // The texts must move together with the paragraphs; otherwise later comparisons would judge a
  // paragraph by the text of another.
  std::swap(c->Texts[static_cast<size_t>(i - first)], c->Texts[static_cast<size_t>(j - first)]);
  c->Op->Pairs->Add(static_cast<TListItem>(i));
  c->Op->Pairs->Add(static_cast<TListItem>(j));
  c->Op->SwapPars(i, j);
}

}  // namespace

// A paragraph ending a cell keeps its cell: the two paragraphs trade their end codes first, so
// the cell mark stays at its place in the row.
void TSortParsOp::SwapPars(int32_t a, int32_t b) {
  TPar& pa = *Doc->Par(a);
  TPar& pb = *Doc->Par(b);
  // Take "x" with a plain mark at a and "y" with a cell end at b. Trading ends gives "x" the cell
  // end and "y" the plain mark; the exchange of places below then leaves "y" with its plain mark
  // at a and "x" with the cell end at b.
  if (Doc->EndsCell(a) || Doc->EndsCell(b)) {
    auto endCode = [](TPar& p, uint8_t& kind, int32_t& value) {
      const int32_t byte = p.PosToByte(p.Length - 1);
      // A last position that is no inline code is reported as -1, which sends the pair to the
      // byte-wise trade further down.
      if (!IsInlineCodeAt(p.Text, byte)) return -1;
      kind = InlineCodeKind(p.Text, byte);
      value = InlineCodeValue(p.Text, byte);
      return byte;
    };
    uint8_t ka = 0, kb = 0;
    int32_t va = 0, vb = 0;
    const int32_t ba = endCode(pa, ka, va), bb = endCode(pb, kb, vb);
    auto put = [](TPar& p, int32_t byte, uint8_t kind, int32_t value) {
      p.Text.Data[byte + 2] = kind;
      SetInlineCodeValue(p.Text, byte, value);
      p.TextChanged();
    };
    // Two codes have the same size, so kind and value are rewritten in place and neither text
    // changes its length.
    if (ba >= 0 && bb >= 0) {
      put(pa, ba, kb, vb);
      put(pb, bb, ka, va);
    } else {
      // A plain mark on one side: the two paragraphs trade their last positions.
      auto lastUnits = [](TPar& p) {
        const int32_t from = p.PosToByte(p.Length - 1);
        return std::vector<uint8_t>(p.Text.Data + from, p.Text.Data + p.Text.Size);
      };
      // Both ends are copied before either paragraph is cut, because the first replacement
      // destroys the end that the second one needs.
      std::vector<uint8_t> ea = lastUnits(pa), eb = lastUnits(pb);
      auto replace = [](TPar& p, const std::vector<uint8_t>& end) {
        const int32_t from = p.PosToByte(p.Length - 1);
        // The ends may differ in size, a plain mark against a whole code, so the text is cut at
        // its last position and the other end appended.
        p.Text.SetSize(from);
        p.Text.Append(end.data(), static_cast<int32_t>(end.size()));
        p.TextChanged();
      };
      replace(pa, eb);
      replace(pb, ea);
    }
  }
  Doc->Paragraphs->Exchange(a, b);
}

void TSortParsOp::Exchange() {
  // An invalid range returns before Pairs exists, so a later call with a valid range would still
  // count as the first execution.
  if (First < 0 || Last >= Doc->ParCount() || Last < First) return;
  // The first execution sorts and records its exchanges; every later one replays them.
  if (!Pairs) {
    Pairs = AcquireList();
    TSortContext c{Doc, this, {}};
    for (int32_t i = First; i <= Last; ++i) {
      TPar& p = *Doc->Par(i);
      TPlainText text(p);
      // The last position, the paragraph's end, is left out of the sort text. The lower bound of 0
      // covers a paragraph without any position.
      c.Texts.emplace_back(text.Text, static_cast<size_t>(std::max(0, p.Length - 1)));
    }
    SortIndexRange(&c, First, Last, CompareSortedPars, ExchangeSortedPars);
  } else {
    // Pairs is a flat list with two entries to an exchange, and a pair that reaches outside the
    // range is skipped.
    for (int32_t k = 0; k + 1 < Pairs->Count; k += 2) {
      const int32_t a = static_cast<int32_t>((*Pairs)[k]), b = static_cast<int32_t>((*Pairs)[k + 1]);
      if (a >= First && b >= First && a <= Last && b <= Last) SwapPars(a, b);
    }
  }
  Executed = !Executed;
  // Reversed, the pairs undo this execution the next time.
  {
    // An exchange undoes itself, so a sequence is undone by running it backwards: (1,2), (2,3) is
    // stored as (2,3), (1,2). Whole pairs trade places from both ends, and with an odd number the
    // middle one stays. Each call reverses the order again, so undo and redo can alternate.
    const int32_t n = Pairs->Count / 2;
    for (int32_t k = 0; k < n / 2; ++k) {
      const int32_t m = n - 1 - k;
      std::swap((*Pairs)[2 * k], (*Pairs)[2 * m]);
      std::swap((*Pairs)[2 * k + 1], (*Pairs)[2 * m + 1]);
    }
  }
  // The whole range is reset, including paragraphs that may not have moved, since the pairs are
  // not consulted here.
  for (int32_t i = First; i <= Last; ++i) {
    Doc->Par(i)->ClearLines(0, 0);
    Doc->Par(i)->SpellingChanged();
  }
  Doc->InvalidateFrom(First);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->FieldsChanged();
  Doc->ClearTableCaches();
  Doc->InvalidateSpelling();
}

// ---------------------------------------------------------------------------------------------
// Page parameters and moved paragraphs

TChgPageParamsOp::~TChgPageParamsOp() {
  if (Sections) ReleaseList(Sections);
}

// Params is a plain run of TPageParams records, and record i belongs to entry i of Sections, so
// the two must grow together.
void TChgPageParamsOp::Add(TSection* section, const TPageParams& params) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Params.Append(&params, sizeof(TPageParams));
}

void TChgPageParamsOp::Exchange() {
  if (!Sections || Sections->Count == 0) return;
  // These three pushes are matched by the PopFlags(3) below; an added or removed push must change
  // that count.
  Doc->PushClearFlag(dsPaintingEnabled);
  Doc->PushFlag(dsLayoutReset);
  Doc->PushFlag(dsNoView);
  // The first saved record's page options, as they were before the swap, hold for every section.
  uint8_t options[2];
  // Bytes 40 and 41 of the record serve below as MirrorMargins and FacingPages. They are copied
  // out now because the loop overwrites the records with the sections' current pages. This ties
  // the code to the layout of TPageParams.
  memcpy(options, Params.Data + 40, 2);
  // FirstPar and LastPar are used below to clear lines, so the ranges must be current.
  Doc->UpdateSectionRanges();
  // Only the body paragraphs of sections whose page really changes lose their lines; the page
  // options hold for every section, so a change of them relays the whole document.
  bool everySection = false;
  for (int32_t i = 0; i < Doc->Sections->Count && !everySection; ++i) {
    const TSection* sec = Doc->Sections->Get<TSection>(i);
    everySection = sec->Page.MirrorMargins != options[0] || sec->Page.FacingPages != options[1];
  }
  // The size test stops the loop at the last complete record, even if Sections has more entries.
  for (int32_t i = 0; i < Sections->Count && (i + 1) * static_cast<int32_t>(sizeof(TPageParams)) <= Params.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    TPageParams held;
    memcpy(&held, Params.Data + i * sizeof(TPageParams), sizeof(TPageParams));
    memcpy(Params.Data + i * sizeof(TPageParams), &sec->Page, sizeof(TPageParams));
    // The comparison has to come before the assignment, after which both sides would be equal.
    const bool changed = memcmp(&held, &sec->Page, sizeof(TPageParams)) != 0;
    sec->Page = held;
    // A section no longer in the document's list gets its page swapped but has no lines cleared by
    // its paragraph range. When the options change, this step is skipped because the whole
    // document is cleared further down.
    if (changed && !everySection && Doc->Sections->IndexOf(sec) >= 0) ClearParLines(*Doc, sec->FirstPar, sec->LastPar);
  }
  Doc->FreePages();
  // Note texts, headers and footers take the width of whichever page they land on.
  ClearStoryLines(*Doc, everySection ? 0 : 1);
  Doc->PopFlags(3);
  Doc->SectionsChanged = 1;
  Doc->PageSettingsChanged = 1;
  // The options also go to sections that have no record here. The first record now holds its
  // section's former page, so the next exchange spreads the former options the same way.
  for (int32_t i = 0; i < Doc->Sections->Count; ++i) {
    TSection* sec = Doc->Sections->Get<TSection>(i);
    sec->Page.MirrorMargins = options[0];
    sec->Page.FacingPages = options[1];
  }
  TPostActions& pa = Doc->GetPostActions();
  pa.ReformatFrom = 0;
  pa.Selection->Assign(*Doc->Selection);
}

namespace {

// Holds the field codes that a paragraph move must leave in place: they are taken out before
// the move and put back after it at the same place. The sub-operations that do it are records
// of this step only (every execution of the move repeats it), so they go to a scratch operation.
class TBoundaryCodes {
 public:
  TBoundaryCodes(TDoc* doc, int32_t par) : doc_(doc), pos_{par, 0}, scratch_(doc, 0) {
    doc_->PushOperation(&scratch_);
    // If the constructor throws, the destructor does not run, so the catch block must itself cut
    // the pending codes back to this depth and pop the scratch operation.
    size_t depth = doc_->PendingFieldCodes.size();
    try {
      TFlagScope moving(*doc_, dsMovingText);
      doc_->DetachFieldCodes(pos_, pos_, false);
    } catch (...) {
      doc_->PendingFieldCodes.resize(depth);
      doc_->PopOperation();
      throw;
    }
  }
  ~TBoundaryCodes() {
    // When the move fails before Reattach, the detached entry is still pending and is dropped, so
    // that a later reattachment can't pick it up.
    if (!reattached_ && !doc_->PendingFieldCodes.empty()) doc_->PendingFieldCodes.pop_back();
    doc_->PopOperation();
  }
  // The destructor pops the operation stack; a copy would pop it a second time.
  TBoundaryCodes(const TBoundaryCodes&) = delete;
  TBoundaryCodes& operator=(const TBoundaryCodes&) = delete;
  void Reattach() {
    reattached_ = true;
    doc_->ReattachFieldCodes(pos_, pos_);
  }

 private:
  TDoc* doc_;
  TTextPos pos_;
  TOperation scratch_;
  bool reattached_ = false;
};

}  // namespace

void TMoveParsOp::Exchange() {
  TParList& list = *Doc->Paragraphs;
  // Dest is the index of the first moved paragraph after the move, not an insertion point in the
  // old order. In a list of 10, moving 3 paragraphs allows a Dest of at most 7.
  if (Count <= 0 || Source < 0 || Source + Count > list.Count || Dest < 0 || Dest + Count > list.Count) return;
  std::unique_ptr<TBoundaryCodes> codes;
  // The codes to keep are those at the start of the lower of the two positions. If something below
  // throws, the unique_ptr still closes the scratch operation.
  if (KeepFieldCodes && Source != Dest) codes = std::make_unique<TBoundaryCodes>(Doc, std::min(Source, Dest));
  list.Move(Source, Count, Dest);
  if (StoryChange) {
    // The mask keeps the story index within 0 to 3. The move leaves the total unchanged, so what
    // one story loses the other gains, and swapping the two indices prepares the way back.
    Doc->StoryCounts[SourceStory & 3] -= Count;
    Doc->StoryCounts[DestStory & 3] += Count;
    std::swap(SourceStory, DestStory);
  }
  int32_t first = std::min(Source, Dest);
  for (int32_t i = 0; i < Count; ++i) {
    Doc->Par(Dest + i)->ClearLines(0, 0);
    Doc->Par(Dest + i)->SpellingChanged();
  }
  // Swapped ends turn the record into its inverse: Source 2, Dest 5 with Count 3 puts the block at
  // 5 to 7, and the next call moves it from 5 back to 2.
  std::swap(Source, Dest);
  Doc->ClearTableCaches();
  Doc->FieldsChanged();
  // The codes return only after the paragraphs have their new order, since they are tied to a
  // position and not to a paragraph.
  if (codes) codes->Reattach();
  Doc->InvalidateFrom(first);
  Doc->OutlineChanged = 1;
  Doc->StylesChanged = 1;
  Doc->SetFlag(dsRenumberLists, true);
  Doc->SetFlag(dsSectionRangesStale, true);
  Doc->InvalidateSpelling();
}

// ---------------------------------------------------------------------------------------------
// Tabs, styles and list levels

TFmtTabsOp::~TFmtTabsOp() {
  if (Ranges) ReleaseFragment(Ranges);
}

void TFmtTabsOp::Exchange() {
  if (Doc->DefaultTabInterval != TabInterval) {
    Doc->InvalidateFrom(0);
    std::swap(Doc->DefaultTabInterval, TabInterval);
    for (int32_t i = 0; i < Doc->ParCount(); ++i) {
      TPar& p = *Doc->Par(i);
      // Paragraphs that don't reach for default stops keep their lines, which spares most of the
      // layout work when only the interval changes.
      if (!UsesDefaultTabs(p)) continue;
      p.ClearLines(0, 0);
      if (p.IsNumbered()) p.Label->ClearLines(0, 0);
    }
    Doc->SetFlag(dsRenumberLists, true);
  }
  // The first execution formats the paragraphs and lets Nested record what it did; later ones go
  // through that record. An undefined TabTable leaves Nested empty, and then only the interval is
  // exchanged.
  if (Executions++ == 0) {
    if (TabTable != kUndefined32 && Ranges) {
      TParFormat format = UndefinedParFormat;
      format.Set(TParFormat::TabTable, TabTable);
      Nested.reset(Doc->BeginOperation(0));
      try {
        Doc->FormatParagraphs(Ranges, nullptr, &format);
      } catch (...) {
        Doc->PopOperation();
        throw;
      }
      Doc->PopOperation();
    }
    if (Ranges) ReleaseFragment(Ranges);
    // The ranges serve the first execution alone. Clearing the pointer keeps the destructor from
    // releasing them again.
    Ranges = nullptr;
  } else if (Nested) {
    Nested->Redo();
  }
}

bool StyleListInfoHasStyles(TOpArg info) {
  auto* i = reinterpret_cast<const TFormatStyleListInfo*>(info);
  // A null argument, a missing list and an empty list all give false.
  return i && i->Styles && i->Styles->StyleCount() > 0;
}

void TDoc::FormatTabs(TOpArg a1, TOpArg a2) {
  auto op = std::make_unique<TFmtTabsOp>();
  op->Doc = this;
  op->TabInterval = static_cast<int32_t>(a1);
  op->TabTable = static_cast<int32_t>(a2);
  op->Ranges = GetSelOrCaretParRanges();
  op.release()->Execute();  // the record runs and goes to the open operation
}

TFormatStyleListInfo::TFormatStyleListInfo() : Styles(std::make_unique<TStyleList>()) {}

TFormatStyleListInfo::~TFormatStyleListInfo() {
  // The entries of Objects belong to this info and are deleted with it.
  for (int32_t i = 0; i < Objects.Count; ++i) delete Objects.Get<TObject>(i);
}

// Collects a style's name together with the names of the styles derived from it, without
// duplicates. A name unknown to Styles is still added, but brings no derived ones.
void TFormatStyleListInfo::AddName(const WideString& name) {
  if (Names.IndexOf(name) < 0) Names.Add(name);
  int32_t index = Styles->IndexOfName(name);
  if (index < 0) return;
  std::unique_ptr<TList> derived(Styles->GetDerivedStyles(index, true));
  for (int32_t i = 0; derived && i < derived->Count; ++i)
    if (TStyle* s = Styles->StyleAt(static_cast<int32_t>((*derived)[i])))
      if (Names.IndexOf(s->Name) < 0) Names.Add(s->Name);
}

namespace {

// The style-dependent parts of the interface read the new list.
void StyleListSwapped(TDoc* doc) {
  doc->StylesChanged = 1;
  doc->InvalidateFrom(0);
  if (doc == GetActiveDoc()) RequestUIUpdate();
}

}  // namespace

void TFmtStyleListOp::ExecuteFirst() {
  if (!Info) return;
  std::unique_ptr<TStyleList> old = std::move(Doc->Styles);
  Doc->Styles = std::move(Info->Styles);
  // The owner pointer has to follow the list into the document; the same is done after the swap in
  // Exchange.
  Doc->Styles->OwnerDoc = Doc;
  // A failed re-application leaves the lists and the operation stack as they were.
  struct TRestore {
    TFmtStyleListOp* Op;
    std::unique_ptr<TStyleList>& Old;
    bool Done = false;
    ~TRestore() {
      if (Done) return;
      // Nested is popped only while it is the open operation, so a failure after it was closed
      // takes nothing else off the stack. This object is declared after old and so destroyed
      // before it, which keeps the Old reference valid here.
      if (Op->Nested && Op->Doc->CurrentOp() == Op->Nested.get()) Op->Doc->PopOperation();
      Op->Info->Styles = std::move(Op->Doc->Styles);
      Op->Doc->Styles = std::move(Old);
    }
  } restore{this, old};
  if (Executions++ == 0) {
    if (Info->Names.Count() > 0) {
      // Old index -> new index, or -1 for a style left alone.
      const TStyleList& cur = *Doc->Styles;
      std::vector<int32_t> map(static_cast<size_t>(old->StyleCount()), -1);
      // IndexScratch in a new style holds the index it had in the old list, so this search finds
      // where an old style went, or -1 if it is gone.
      auto counterpart = [&](int32_t oldIndex) {
        for (int32_t j = 0; j < cur.StyleCount(); ++j)
          if (cur.StyleAt(j)->IndexScratch == oldIndex) return j;
        return -1;
      };
      for (int32_t i = 0; i < old->StyleCount(); ++i) {
        const TStyle* s = old->StyleAt(i);
        bool flagged = Info->Names.IndexOf(s->Name) >= 0;
        int32_t j = counterpart(i);
        // A style that is gone is replaced by its nearest base that still exists, or by style 0.
        // If old style 5 is based on 3, and 3 is now at index 2, map[5] becomes 2. The guard ends
        // the walk if the BasedOn links form a circle.
        if (j < 0) {
          flagged = true;
          j = 0;
          for (int32_t b = s->BasedOn, guard = 0; b >= 0 && b < old->StyleCount() && guard < old->StyleCount();
               b = old->StyleAt(b)->BasedOn, ++guard) {
            int32_t k = counterpart(b);
            if (k >= 0) {
              j = k;
              break;
            }
          }
        }
        // Paragraphs are left alone when their style keeps its index and is not flagged, or when
        // bit 2 of Options is set. A changed index must be re-applied in either case, because
        // paragraphs refer to styles by index.
        if (j == i && (!flagged || (Info->Options & 2))) continue;
        map[static_cast<size_t>(i)] = j;
      }
      // Re-apply by runs of paragraphs of one old style (recorded in the nested operation).
      for (int32_t p = 0; p < Doc->ParCount();) {
        int32_t style = Doc->Par(p)->Format.Get(TParFormat::Style);
        int32_t q = p;
        while (q + 1 < Doc->ParCount() && Doc->Par(q + 1)->Format.Get(TParFormat::Style) == style) ++q;
        if (style >= 0 && style < static_cast<int32_t>(map.size()) && map[static_cast<size_t>(style)] >= 0) {
          int32_t target = map[static_cast<size_t>(style)];
          TTextRange run = TextRange(p, 0, q, Doc->ParLength(q));
          // With bit 2 or 4 set, the style is applied without a list of differences; otherwise the
          // attributes to apply are worked out below.
          if (Info->Options & 6) {
            Doc->ApplyStyle(nullptr, &run, target, 1, nullptr, nullptr);
          } else {
            // Only what the definition changed reaches the text, so that the paragraphs keep
            // their own formatting.
            TCharFormat oldChar, newChar;
            TParFormat oldPar, newPar;
            old->StyleAt(style)->GetFormats(&oldChar, &oldPar, sfListIndents);
            cur.StyleAt(target)->GetFormats(&newChar, &newPar, sfListIndents);
            newPar.Set(TParFormat::Style, target);
            ClearEqualCharAttrs(newChar, oldChar);
            // An attribute equal in both definitions is cleared and so not applied. If only the
            // indent differs, just the indent and the style index reach the run. Style is exempt
            // because the paragraph needs its new index even when the numbers match.
            for (int i = 0; i < kParAttrCount; ++i)
              if (i != TParFormat::Style && newPar.Get(i) == oldPar.Get(i)) ClearParAttr(newPar, i);
            Doc->ApplyStyle(nullptr, &run, target, 1, &newChar, &newPar);
          }
        }
        // q is the last paragraph of the run, so the next run starts right behind it.
        p = q + 1;
      }
    }
    if (Info->Options & 1) Doc->UpdateStyle(Info->StyleIndex, false);
    if (Nested && Doc->CurrentOp() == Nested.get()) Doc->PopOperation();
  } else if (Nested) {
    Nested->Redo();
  }
  // The rollback must be off before old moves into Info; restoring from the emptied pointer would
  // leave the document without a style list.
  restore.Done = true;
  Info->Styles = std::move(old);
  StyleListSwapped(Doc);
}

void TFmtStyleListOp::Exchange() {
  if (!Info) return;
  // The re-application was made with the new list in place, so it is undone before the lists
  // change back, the reverse of the order in ExecuteFirst.
  if (Nested) Nested->Undo();
  std::swap(Doc->Styles, Info->Styles);
  Doc->Styles->OwnerDoc = Doc;
  StyleListSwapped(Doc);
}

TSelShapesOp::~TSelShapesOp() {
  if (Shapes) ReleaseList(Shapes);
}

void TSelShapesOp::Exchange() {
  // This assigns instead of swapping: Shapes keeps its content, and a null Shapes means an empty
  // selection.
  if (Shapes)
    Doc->SelectedObjects->Assign(*Shapes);
  else
    Doc->SelectedObjects->Clear();
  Doc->ShapeSelectionChanged = 1;
}

void TFmtListLevelOp::Exchange() {
  if (!Level) return;
  // The level is exchanged by value, so the object stays at its address and pointers to it still
  // hold.
  std::swap(*Level, Held);
  Doc->SetFlag(dsRenumberLists, true);
}

void TFmtAutoListOp::Exchange() {
  if (!List || !Held) return;
  // Just these two members change hands; List stays the same object with its other data.
  std::swap(List->SingleLevel, Held->SingleLevel);
  std::swap(List->Levels, Held->Levels);
  Doc->SetFlag(dsRenumberLists, true);
  Doc->OutlineChanged = 1;
}

// ---------------------------------------------------------------------------------------------
// Sections

namespace {

// Marks the ranges stale, so a caller that needs FirstPar must read it before this call. A
// negative start counts as 0.
void SectionsSwapped(TDoc* doc, int32_t fromPar) {
  doc->SetFlag(dsSectionRangesStale, true);
  doc->InvalidateFrom(std::max(0, fromPar));
  doc->SectionsChanged = 1;
}

// The stored bytes are the column settings followed by one byte for the break kind.
constexpr int32_t kSectFormatSize = static_cast<int32_t>(sizeof(TColumnSettings)) + 1;
// One byte of number format and four bytes of start number.
constexpr int32_t kPageNumberingSize = 5;
// Three 32-bit values and the Restart byte: 3 * 4 + 1 = 13. PutNoteOptions and GetNoteOptions must
// keep to the same layout.
constexpr int32_t kNoteOptionsSize = 13;

void PutNoteOptions(uint8_t* p, const TNoteOptions& o) {
  PutLE32(p, static_cast<uint32_t>(o.Location));
  PutLE32(p + 4, static_cast<uint32_t>(o.NumberFormat));
  PutLE32(p + 8, static_cast<uint32_t>(o.StartAt));
  p[12] = o.Restart;
}

TNoteOptions GetNoteOptions(const uint8_t* p) {
  return TNoteOptions{GetLE32s(p), GetLE32s(p + 4), GetLE32s(p + 8), p[12]};
}

}  // namespace

TFmtSectOp::~TFmtSectOp() {
  if (Sections) ReleaseList(Sections);
}

void TFmtSectOp::Add(TSection* section, const TSectFormat& format) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Formats.Append(&format.Columns, sizeof(TColumnSettings));
  Formats.AppendByte(format.BreakKind);
}

// Writes shorter blocks than Add. Exchange picks a single block size for the whole record from
// PageNumbering, so the two kinds can't be mixed in one operation.
void TFmtSectOp::AddPageNumbering(TSection* section, uint8_t format, int32_t start) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  Formats.AppendByte(format);
  Formats.AppendInt(start);
}

void TFmtSectOp::Exchange() {
  if (!Sections || Sections->Count == 0) return;
  Doc->UpdateSectionRanges();
  // Layout restarts at the first recorded section, so that entry should be the earliest one in the
  // document.
  SectionsSwapped(Doc, Sections->Get<TSection>(0)->FirstPar);
  const int32_t size = PageNumbering ? kPageNumberingSize : kSectFormatSize;
  for (int32_t i = 0; i < Sections->Count && (i + 1) * size <= Formats.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    uint8_t* block = Formats.Data + i * size;
    if (PageNumbering) {
      std::swap(sec->PageNumFormat, block[0]);
      int32_t start = GetLE32s(block + 1);
      PutLE32(block + 1, static_cast<uint32_t>(sec->PageNumStart));
      sec->PageNumStart = start;
      continue;
    }
    TColumnSettings held;
    // Blocks are packed at odd sizes and may be unaligned for TColumnSettings, so they are copied
    // bytewise and not accessed through a cast pointer.
    memcpy(&held, block, sizeof held);
    memcpy(block, &sec->Columns, sizeof held);
    sec->Columns = held;
    std::swap(sec->BreakKind, block[sizeof held]);
  }
}

// Of and To must cover the same members. The paragraph range is not among them, so a section keeps
// its place in the document when its settings are replaced.
TSectionSettings TSectionSettings::Of(const TSection& s) {
  TSectionSettings r{s.Columns, s.BreakKind, s.Page, {}, s.PageNumFormat, s.PageNumStart, s.FootnoteOptions,
                     s.EndnoteOptions};
  for (int i = 0; i < 6; ++i) r.HeaderFooter[i] = s.HeaderFooter[i];
  return r;
}

void TSectionSettings::To(TSection& s) const {
  s.Columns = Columns;
  s.BreakKind = BreakKind;
  s.Page = Page;
  for (int i = 0; i < 6; ++i) s.HeaderFooter[i] = HeaderFooter[i];
  s.PageNumFormat = PageNumFormat;
  s.PageNumStart = PageNumStart;
  s.FootnoteOptions = FootnoteOptions;
  s.EndnoteOptions = EndnoteOptions;
}

void TExchSectFmtOp::Exchange() {
  if (!A || !B) return;
  // A's settings are copied first because the next line overwrites them.
  TSectionSettings a = TSectionSettings::Of(*A);
  TSectionSettings::Of(*B).To(*A);
  a.To(*B);
  SectionsSwapped(Doc, 0);
}

void TAssignSectOp::ExecuteFirst() {
  if (!Target || !Source) return;
  // The target's settings must be saved before the source's replace them; Exchange has no other
  // copy to restore from.
  Saved = TSectionSettings::Of(*Target);
  TSectionSettings::Of(*Source).To(*Target);
  SectionsSwapped(Doc, std::min(Target->FirstPar, Source->FirstPar));
}

void TAssignSectOp::Exchange() {
  if (!Target || !Source) return;
  // A one-way restore: Saved is not refilled with the target's present settings, so repeating the
  // call gives the same result.
  Saved.To(*Target);
  SectionsSwapped(Doc, std::min(Target->FirstPar, Source->FirstPar));
}

void TChgSectHeadersOp::Exchange() {
  if (!Section) return;
  for (int i = 0; i < 6; ++i) std::swap(Section->HeaderFooter[i], HeaderFooter[i]);
  // The ranges are refreshed so that FirstPar gives the right paragraph to start layout from.
  Doc->UpdateSectionRanges();
  SectionsSwapped(Doc, Section->FirstPar);
}

TFmtNotesOp::~TFmtNotesOp() {
  if (Sections) ReleaseList(Sections);
}

void TFmtNotesOp::Add(TSection* section, const TNoteOptions& footnotes, const TNoteOptions& endnotes) {
  if (!Sections) Sections = AcquireList();
  Sections->Add(section);
  // One section takes 26 bytes, footnote options first, and Exchange steps through Options at the
  // same stride.
  uint8_t block[2 * kNoteOptionsSize];
  PutNoteOptions(block, footnotes);
  PutNoteOptions(block + kNoteOptionsSize, endnotes);
  Options.Append(block, sizeof block);
}

void TFmtNotesOp::Exchange() {
  Changed = false;
  for (int32_t i = 0; Sections && i < Sections->Count && (i + 1) * 2 * kNoteOptionsSize <= Options.Size; ++i) {
    TSection* sec = Sections->Get<TSection>(i);
    uint8_t* block = Options.Data + i * 2 * kNoteOptionsSize;
    TNoteOptions foot = GetNoteOptions(block), end = GetNoteOptions(block + kNoteOptionsSize);
    // Equal options are skipped without setting Changed, so an exchange that alters no section
    // causes no new layout.
    if (foot == sec->FootnoteOptions && end == sec->EndnoteOptions) continue;
    PutNoteOptions(block, sec->FootnoteOptions);
    PutNoteOptions(block + kNoteOptionsSize, sec->EndnoteOptions);
    sec->FootnoteOptions = foot;
    sec->EndnoteOptions = end;
    Changed = true;
  }
  if (Changed) {
    Doc->InvalidateFrom(0);
    Doc->SectionsChanged = 1;
  }
  // A differing mark format sets Changed too, but only after the test above, so on its own it does
  // not invalidate the layout here.
  if (!SameCharFormat(FootnoteMark, Doc->FootnoteMarkFormat)) {
    std::swap(FootnoteMark, Doc->FootnoteMarkFormat);
    Changed = true;
  }
  if (!SameCharFormat(EndnoteMark, Doc->EndnoteMarkFormat)) {
    std::swap(EndnoteMark, Doc->EndnoteMarkFormat);
    Changed = true;
  }
}

void TChgDocPropsOp::Exchange() {
  TDocProps& d = Doc->DocProps;
  // Only the properties listed here are exchanged; a new one must be added to the list to take
  // part in undo.
  for (auto member : {&TDocProps::Title, &TDocProps::Subject, &TDocProps::Author, &TDocProps::Manager,
                      &TDocProps::Company, &TDocProps::Category, &TDocProps::Keywords, &TDocProps::Comments})
    std::swap(d.*member, Props.*member);
  Doc->DocPropsChanged = 1;
  Doc->FieldRefreshRequest = 1;
}

void TChgSectBreakOp::Exchange() {
  if (Par < 0 || Par >= Doc->ParCount()) return;
  // The section whose break code ends the paragraph.
  const TMemory& t = Doc->Par(Par)->Text;
  TSection* sec = nullptr;
  for (int32_t b = 0; b + kInlineCodeSize <= t.Size;) {
    if (GetLE16(t.Data + b) != 0) {
      b += 2;
      continue;
    }
    // The code's value is a handle to its section. If the paragraph holds several section breaks,
    // the last one counts.
    if (t.Data[b + 2] == icSectionBreak) sec = HandleTo<TSection>(static_cast<THandle32>(GetLE32s(t.Data + b + 3)));
    b += kInlineCodeSize;
  }
  if (!sec) return;
  // Between two nonzero kinds, say 1 and 2, layout restarts at the paragraph with the break. If
  // either side is 0, it restarts at the section's first paragraph.
  bool bothPageKinds = sec->BreakKind != 0 && Kind != 0;
  std::swap(sec->BreakKind, Kind);
  Doc->UpdateSectionRanges();
  SectionsSwapped(Doc, bothPageKinds ? Par : sec->FirstPar);
}
