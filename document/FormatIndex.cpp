// The format index (which ranges carry each character attribute value, paragraph attribute value
// and special character) and the select-similar-formatting command built on it.
#include "document/FormatIndex.h"

#include <algorithm>

#include "document/FieldCodes.h"
#include "document/Operations.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"

// BuiltFor is held from construction to destruction, so the other methods use it without a null
// check.
TFormatIndex::TFormatIndex() : BuiltFor(AcquireFragment()) {}

TFormatIndex::~TFormatIndex() {
  Clear();
  ReleaseFragment(BuiltFor);
}

void TFormatIndex::Clear() {
  for (auto& kind : Entries) {
    // An entry holds a plain pointer to a pooled fragment and has no destructor of its own, so the
    // fragments go back before the vector drops the entries.
    for (TFormatIndexEntry& e : kind) ReleaseFragment(e.Ranges);
    kind.clear();
  }
  // Lookup stores positions in Entries, so the two have to be emptied together.
  for (auto& l : Lookup) l.clear();
  CommonChar = UndefinedCharFormat;
  CommonPar = UndefinedParFormat;
  Tables.clear();
  Fields.clear();
  Shapes.clear();
  BrokenRefs.clear();
}

// The entries stay readable after this. SelectSimilarFormatting relies on that: it forgets the
// ranges first and then still searches the entries.
void TFormatIndex::ForgetRanges() { BuiltFor->Reset(); }

// The pointers lead into the Entries vectors and hold until the next Clear or build. An unknown
// key gives an empty list; with style differences on, one value can give several entries, one per
// paragraph style. The kind is used as an array index, so it must be 0 to 2.
std::vector<const TFormatIndexEntry*> TFormatIndex::Find(int kind, int32_t key, int32_t value,
                                                         const int32_t* companion) const {
  std::vector<const TFormatIndexEntry*> out;
  auto it = Lookup[kind].find({key, value});
  if (it == Lookup[kind].end()) return out;
  for (int32_t i : it->second) {
    const TFormatIndexEntry& e = Entries[kind][static_cast<size_t>(i)];
    if (companion && e.Companion != *companion) continue;
    out.push_back(&e);
  }
  return out;
}

namespace {

// Bits of the first general flag word that steer the index.
constexpr uint32_t kIndexTextWithoutSelection = 0x20;
constexpr uint32_t kIndexStyleDifferences = 0x40;

// The special characters the index lists, as the plain text shows them.
bool IsIndexedSpecialChar(char16_t c) {
  switch (c) {
    case 0x2002:
    case 0x2003:
    case 0x2005:
    case 0x2013:
    case 0x2014:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
      return true;
    default:
      return false;
  }
}

// Fills the index part by part. The parts must come in document order, because Add compares a new
// range with just the active range of an entry, which it takes as the latest one.
class TIndexBuilder {
 public:
  TIndexBuilder(TDoc& doc, TFormatIndex& index, uint32_t flags, bool useCurrentFormat)
      : doc_(doc), ix_(index), byStyle_(flags & kIndexStyleDifferences), useCurrent_(useCurrentFormat) {}

  void IndexPart(int32_t p, int32_t s, int32_t e);

 private:
  // The paragraph whose style an entry ending at a position belongs to: a row-end paragraph
  // counts as the one before it.
  int32_t StylePar(int32_t p) const {
    if (p > 0 && doc_.IsRowEndPar(p)) --p;
    return p;
  }
  int32_t StyleOf(int32_t p) const { return doc_.Par(StylePar(p))->Format.Get(TParFormat::Style); }
  // ParLength counts the paragraph mark, so an end at that offset lies behind the mark. The test
  // for p >= 0 lets callers pass p - 1 for the first paragraph.
  bool EndsAfterMarkOf(const TTextRange& r, int32_t p) const {
    return p >= 0 && r.End.Pos.Par == p && r.End.Pos.Offset >= doc_.ParLength(p);
  }
  void Add(int kind, int32_t key, int32_t value, int32_t companion, int32_t p, int32_t s, int32_t e);
  void AddCharRun(const TCharFormat& f, int32_t p, int32_t s, int32_t e);
  void ExtendOverRowEnd(int32_t p);

  TDoc& doc_;
  TFormatIndex& ix_;
  bool byStyle_;
  bool useCurrent_;
  // Holds the style's character format of the paragraph being indexed; meaningful only while
  // styleCharValid_ is set.
  TCharFormat styleChar_{};
  bool styleCharValid_ = false;
};

// Finds the entry for the value, or creates it, and then either stretches its latest range over
// the new part or appends a new range.
void TIndexBuilder::Add(int kind, int32_t key, int32_t value, int32_t companion, int32_t p, int32_t s, int32_t e) {
  TTextRange r = TextRange(p, s, p, e);
  // These two attributes are told apart by their companion as well: left indent 720 with
  // first-line indent 0 and left indent 720 with first-line indent -360 become two entries.
  const bool companionKey = kind == fiPar && (key == TParFormat::LeftIndent || key == TParFormat::LineSpacing);
  // When style differences are indexed, equal values under different paragraph styles get separate
  // entries, except for special characters and the language.
  const bool styleKey = byStyle_ && kind != fiSpecial && !(kind == fiChar && key == caLanguage);
  const int32_t style = StyleOf(p);
  std::vector<int32_t>& slots = ix_.Lookup[kind][{key, value}];
  TFormatIndexEntry* entry = nullptr;
  for (int32_t i : slots) {
    TFormatIndexEntry& c = ix_.Entries[kind][static_cast<size_t>(i)];
    if (companionKey && c.Companion != companion) continue;
    if (styleKey && StyleOf(c.Ranges->Active()->End.Pos.Par) != style) continue;
    entry = &c;
    break;
  }
  if (!entry) {
    TFormatIndexEntry n;
    n.Key = key;
    n.Value = value;
    n.Companion = companion;
    n.Ranges = AcquireFragmentWithRange(r);
    // The position is stored, not a pointer, because push_back may move the entries to new memory.
    slots.push_back(static_cast<int32_t>(ix_.Entries[kind].size()));
    ix_.Entries[kind].push_back(n);
    return;
  }
  TCompoundFragment& f = *entry->Ranges;
  TTextRange& last = *f.Active();
  // Special characters skip the joining, so two neighbouring ones stay two ranges and each can be
  // counted or visited.
  if (kind != fiSpecial) {
    const bool samePart = doc_.StoryOfPar(last.End.Pos.Par) == doc_.StoryOfPar(p);
    // A part joins when it touches or overlaps the latest range in the same paragraph, or starts
    // its paragraph while that range ends behind the previous mark. With a paragraph 3 of length
    // 10, a range ending at {3, 10} runs on into a part of paragraph 4 that starts at 0. A row-end
    // paragraph in between is stepped over.
    const bool joins =
        (last.End.Pos.Par == p && last.End.Pos.Offset >= s) ||
        (s == 0 && (EndsAfterMarkOf(last, p - 1) || (p >= 2 && doc_.IsRowEndPar(p - 1) && EndsAfterMarkOf(last, p - 2))));
    if (joins && samePart) {
      // The end moves forward only, so a part that lies inside the range already recorded does not
      // shorten it.
      if (CompareTextPos(r.End.Pos, last.End.Pos) > 0) last.End.Pos = r.End.Pos;
      return;
    }
  }
  f.InsertRange(f.Count(), r);
}

void TIndexBuilder::AddCharRun(const TCharFormat& run, int32_t p, int32_t s, int32_t e) {
  // Format codes that follow one another with no character between them produce empty runs.
  if (e <= s) return;
  // Without a selection the caret's current format can stand in for the format stored in the text,
  // so a format waiting to be typed is described too.
  TCharFormat f = useCurrent_ ? doc_.CurrentCharFormat : run;
  for (int a = 0; a < kCharAttrCount; ++a) {
    if (a == caCharStyle) continue;
    int32_t v = f.Get(a);
    if (v == kUndefined32) continue;
    // Only what differs from the paragraph style's character format.
    if (byStyle_ && styleCharValid_ && styleChar_.Get(a) == v) continue;
    Add(fiChar, a, v, 0, p, s, e);
  }
}

// A row-end paragraph gets no entries of its own. Ranges that reach behind the mark before it are
// stretched over its single position, so that formatting shared by text on both sides of it can
// remain one range.
void TIndexBuilder::ExtendOverRowEnd(int32_t p) {
  for (int kind : {fiChar, fiPar})
    for (TFormatIndexEntry& entry : ix_.Entries[kind]) {
      TTextRange& last = *entry.Ranges->Active();
      if (EndsAfterMarkOf(last, p - 1)) last.End.Pos = TTextPos{p, 1};
    }
}

void TIndexBuilder::IndexPart(int32_t p, int32_t s, int32_t e) {
  if (doc_.IsRowEndPar(p)) {
    ExtendOverRowEnd(p);
    return;
  }
  if (doc_.IsMergedCellContinuation(p)) return;
  TPar& par = *doc_.Par(p);
  par.NormalizeCodes();
  TParFormat pf = par.Format;
  // Reset for each paragraph, or a paragraph without a style would be compared with the style of
  // the one before.
  styleCharValid_ = false;
  if (byStyle_)
    if (const TStyle* st = par.GetStyle()) {
      TParFormat spf;
      st->GetFormats(&styleChar_, &spf, sfListIndents);
      styleCharValid_ = true;
      // Clears values in the copy alone; the companions below are read from the paragraph's full
      // format.
      ClearEqualParAttrs(pf, spf);
    }
  // Paragraph attributes.
  for (int a = TParFormat::LeftIndent; a < kParAttrCount; ++a) {
    // The line spacing rule is recorded as the companion of the line spacing instead of as an
    // entry.
    if (a == TParFormat::LineSpacingRule || (a >= TParFormat::List && a <= TParFormat::Collapsed)) continue;
    int32_t v = pf.Get(a);
    if (v == kUndefined32) continue;
    int32_t companion = 0;
    if (a == TParFormat::LeftIndent) companion = par.Format.Get(TParFormat::FirstIndent);
    if (a == TParFormat::LineSpacing) companion = par.Format.Get(TParFormat::LineSpacingRule);
    Add(fiPar, a, v, companion, p, s, e);
  }
  // Characters: runs of one format, and the special characters one position each.
  const TMemory& t = par.Text;
  // The run starts with the format in force before this byte; codes standing at the start position
  // itself are then read by the loop.
  int32_t b = GapByteOfPos(par, s);
  TCharFormat run = FormatBeforeByte(par, b);
  int32_t pos = s, runStart = s;
  while (b + 2 <= t.Size && pos < e) {
    char16_t c = GetLE16(t.Data + b);
    // A non-zero unit is a character of two bytes. A zero unit opens an inline code of
    // kInlineCodeSize bytes, with its kind at byte 2 and its value from byte 3.
    if (c != 0) {
      if (IsIndexedSpecialChar(c)) Add(fiSpecial, c, c, 0, p, pos, pos + 1);
      ++pos;
      b += 2;
      continue;
    }
    if (b + kInlineCodeSize > t.Size) break;
    uint8_t kind = t.Data[b + 2];
    int32_t value = GetLE32s(t.Data + b + 3);
    b += kInlineCodeSize;
    if (IsFormatCodeKind(kind)) {
      // A code that repeats the value in force does not split the run. Otherwise the run so far is
      // recorded with its old format before the new value is set.
      if (run.Get(kind) == value) continue;
      AddCharRun(run, p, runStart, pos);
      runStart = pos;
      run.Set(kind, value);
    } else if (IsObjectCodeKind(kind)) {
      // An object code fills one text position, so it is counted in pos and stays inside the
      // current run. A horizontal rule gets a key of its own in place of its plain character.
      int32_t key = PlainCharOfCode(kind, value);
      if (kind == icShape)
        if (const TShape* shape = HandleTo<TShape>(static_cast<THandle32>(value)); shape && shape->IsHorizontalRule())
          key = kFormatIndexRuleKey;
      if (key == kFormatIndexRuleKey || IsIndexedSpecialChar(static_cast<char16_t>(key)))
        Add(fiSpecial, key, key, 0, p, pos, pos + 1);
      ++pos;
    }
  }
  // The last run has no code after it to close it.
  AddCharRun(run, p, runStart, std::min(pos, e));
}

}  // namespace

void TDoc::BuildFormatIndex(const TCompoundFragment& ranges) {
  if (!FormatIndex) FormatIndex = std::make_unique<TFormatIndex>();
  TFormatIndex& ix = *FormatIndex;
  // This compares ranges, not their contents or the option flags. After a change of either,
  // ForgetRanges must be called or the old index is kept, as FormatFont does for a format set at
  // the caret.
  if (!IsFragmentEmpty(ix.BuiltFor) && SameFragments(*ix.BuiltFor, ranges)) return;
  ix.Clear();
  TFlagScope raw(*this, dsRawCharFormat);
  const uint32_t flags = GeneralOptions.Flags;
  const bool useCurrent = !(flags & kIndexTextWithoutSelection) && !HasSelection();
  TIndexBuilder builder(*this, ix, flags, useCurrent);
  std::vector<int32_t> tablePars;
  // In document order, so that each entry's ranges stay sorted and a run can continue into the
  // next paragraph.
  TPooledFragment sorted(CloneFragment(ranges));
  sorted->Normalize();
  for (int32_t i = 0; i < sorted->Count(); ++i) {
    TTextRange r = *sorted->Ranges(i);
    NormalizeRangeBounds(r, false);
    if (IsTextRangeEmpty(r)) continue;
    for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par; ++p) {
      int32_t s, e;
      RangeSpanInPar(r, p, s, e);
      if (e <= s) continue;
      builder.IndexPart(p, s, e);
      if (IsTablePar(p)) tablePars.push_back(p);
    }
  }
  // The tables touched, each once.
  for (int32_t p : tablePars) {
    TTextRange t;
    GetTableRange(p, t);
    bool known = std::any_of(ix.Tables.begin(), ix.Tables.end(), [&](const TTextRange& k) { return SameTextRange(k, t); });
    if (!known) ix.Tables.push_back(t);
  }
  // Fields, floating shapes of wholly covered paragraphs, and references to missing bookmarks.
  CollectFieldsInRanges(sorted.Get(), nullptr, 255, -1, ix.Fields);
  TList shapes;
  CollectShapesInRanges(*sorted, shapes);
  for (int32_t i = 0; i < shapes.Count; ++i) ix.Shapes.push_back(shapes.Get<TShape>(i));
  for (TField* f : ix.Fields) {
    if (f->Kind != fkField) continue;
    WideString bookmark;
    if (f->Type == ftPageRef) {
      ParsePageRefField(f->Code, nullptr, nullptr, bookmark);
    } else if (f->Type == ftNoteRef) {
      ParseNoteRefField(f->Code, nullptr, nullptr, bookmark);
    } else if (f->Type == ftHyperlink) {
      WideString target;
      ParseHyperlinkField(f->Code, target, bookmark, nullptr);
      // A hyperlink with a target is not checked for its bookmark.
      if (!target.empty()) continue;
    } else {
      continue;
    }
    if (!HasBookmarkNamed(bookmark)) ix.BrokenRefs.push_back(f);
  }
  // What all of the text shares.
  for (const TFormatIndexEntry& e : ix.Entries[fiChar])
    if (SameMergedRanges(*e.Ranges, *sorted)) ix.CommonChar.Set(e.Key, e.Value);
  // A value is common when the ranges of its entry, once merged, equal all the indexed ranges.
  for (const TFormatIndexEntry& e : ix.Entries[fiPar]) {
    if (!SameMergedRanges(*e.Ranges, *sorted)) continue;
    SetParAttr(ix.CommonPar, e.Key, e.Value);
    if (e.Key == TParFormat::LeftIndent) SetParAttr(ix.CommonPar, TParFormat::FirstIndent, e.Companion);
    if (e.Key == TParFormat::LineSpacing) SetParAttr(ix.CommonPar, TParFormat::LineSpacingRule, e.Companion);
  }
  // Takes the ranges as the caller gave them, not the sorted copy, since the check at the top
  // compares with the caller's form.
  ix.BuiltFor->Assign(ranges);
}

void TDoc::SelectSimilarFormatting(bool useChar, bool usePar) {
  if (!FormatIndex) FormatIndex = std::make_unique<TFormatIndex>();
  TPooledFragment scope;
  scope->SetCount(0);
  AddTextScopeRanges(*scope);
  FormatIndex->ForgetRanges();
  const uint32_t savedFlags = GeneralOptions.Flags;
  // The index must describe the stored text, not the caret's format, and hold one entry per value
  // whatever the style, because the search below takes the first match. The user's flags come back
  // on both the normal and the exception path.
  GeneralOptions.Flags = (savedFlags | kIndexTextWithoutSelection) & ~kIndexStyleDifferences;
  try {
    BuildFormatIndex(*scope);
  } catch (...) {
    GeneralOptions.Flags = savedFlags;
    FormatIndex->ForgetRanges();
    throw;
  }
  GeneralOptions.Flags = savedFlags;
  // The index now covers the whole scope under changed flags, so the next build must not take it
  // for current.
  FormatIndex->ForgetRanges();

  TTextRange whole;
  GetTextScope(whole);
  TPooledFragment result;
  bool started = false, empty = false;
  // The result keeps only what the entry's ranges also cover.
  auto narrow = [&](const TFormatIndexEntry* entry) {
    if (!entry) {
      empty = true;
      return;
    }
    if (!started) {
      result->Assign(*entry->Ranges);
      started = true;
    } else {
      // Intersects by subtracting the complement. If the result is 0 to 10, the entry 5 to 20 and
      // the scope 0 to 30, the complement is 0 to 5 and 20 to 30, which leaves 5 to 10.
      TPooledFragment outside(CloneFragment(*entry->Ranges));
      InvertRanges(*outside, whole);
      SubtractFragment(*result, *outside);
    }
    if (IsFragmentEmpty(result.Get())) empty = true;
  };
  auto first = [](const std::vector<const TFormatIndexEntry*>& v) { return v.empty() ? nullptr : v.front(); };
  if (useChar)
    for (int a = caKerning; a >= 0 && !empty; --a) {
      int32_t v = CurrentCharFormat.Get(a);
      // An undefined attribute sets no condition.
      if (a == caCharStyle || v == kUndefined32) continue;
      narrow(first(FormatIndex->Find(fiChar, a, v, nullptr)));
    }
  if (usePar)
    for (int a = TParFormat::Shading; a >= TParFormat::LeftIndent && !empty; --a) {
      if (a == TParFormat::LineSpacingRule || a == TParFormat::Style || (a >= TParFormat::List && a <= TParFormat::Collapsed))
        continue;
      int32_t v = CurrentParFormat.Get(a);
      if (v == kUndefined32) continue;
      int32_t companion = 0;
      const int32_t* c = nullptr;
      if (a == TParFormat::LeftIndent || a == TParFormat::LineSpacing) {
        companion = CurrentParFormat.Get(a == TParFormat::LeftIndent ? TParFormat::FirstIndent : TParFormat::LineSpacingRule);
        c = &companion;
      }
      narrow(first(FormatIndex->Find(fiPar, a, v, c)));
    }
  // If every attribute was undefined or skipped, nothing was started and the command reports no
  // match.
  bool found = started && !empty;
  if (found) {
    // Ends at a paragraph's start go back over the mark before; starts after a mark go on to the
    // next paragraph.
    for (int32_t i = result->Count() - 1; i >= 0; --i) {
      // Runs from the back, as deleting a range shifts those behind it.
      TTextRange& r = *result->Ranges(i);
      if (r.End.Pos.Offset == 0 && r.End.Pos.Par > 0) r.End.Pos = TTextPos{r.End.Pos.Par - 1, ParLength(r.End.Pos.Par - 1)};
      if (r.Start.Pos.Offset >= ParLength(r.Start.Pos.Par) && r.Start.Pos.Par + 1 < ParCount())
        r.Start.Pos = TTextPos{r.Start.Pos.Par + 1, 0};
      // A range over a mark alone collapses here: from {4, length} to {5, 0}, the end goes back to
      // {4, length} and the start moves on to {5, 0}, so it is dropped.
      if (CompareTextPos(r.Start.Pos, r.End.Pos) >= 0) {
        if (result->Count() > 1)
          result->DeleteRange(i);
        else
          result->Reset();
      }
    }
    MergeAdjacentRanges(*result);
    found = !IsFragmentEmpty(result.Get());
  }
  // What the result is compared with.
  TPooledFragment target(CloneFragment(*Selection));
  if (!HasSelection()) {
    if (usePar && !useChar)
      SetRangeToPar(Caret.Pos.Par, *target->Ranges(0));
    else
      target->SetSingleRange(Caret.Pos, Caret.Pos);
  }
  // A result equal to the present selection, or to the caret's place, counts as nothing found and
  // leaves the selection alone.
  if (found && !SameMergedRanges(*result, *target)) {
    Selection->Assign(*result);
    SelectionChanged();
    {
      TFlagScope keep(*this, dsKeepView);
      TLinePos at{};
      at.Pos = Selection->Ranges(0)->Start.Pos;
      MoveCaretTo(at, 0);
    }
    // The view scrolls only if none of the selected ranges can be seen already.
    if (NoSelectedItemVisible()) {
      TFlagScope noPaint(*this, dsScrollWithoutPaint);
      EnsureCaretVisible(0);
    }
    Repaint();
    ShowInfoFmtInt(Msg(SSimilarlyFormattedFragmentsFound), Selection->Count());
  } else {
    ShowInfo(Msg(SNoSimilarlyFormattedFragments));
  }
  UpdateUI();
}
