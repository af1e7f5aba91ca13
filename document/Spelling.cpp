/*
 * Keeps the results of spell checking in each paragraph and the restart state of the check in the
 * document. A paragraph's results carry the generation they were made in; when the global number
 * has moved on, the next validation discards them. Marks sit packed in two words while they are
 * few and small, and move to an allocated array otherwise. The checker itself is reached through
 * hooks and links that may be unset.
 */
#include "document/Spelling.h"

#include <algorithm>
#include <cstring>

#include "document/Document.h"
#include "document/Par.h"
#include "foundation/InterfaceLink.h"
#include "platform/rtl/DateTime.h"

// Returned by reference so that callers can raise it. One change makes the results of all
// paragraphs stale without visiting them.
int32_t& SpellingGeneration() {
  static int32_t generation = 1;
  return generation;
}

bool& SpellingSuspended() {
  static bool suspended = false;
  return suspended;
}

TSpellingLinks& SpellingLinks() {
  static TSpellingLinks links;
  return links;
}

namespace {
TInvalidateSpellingHook invalidateHook = nullptr;

// The length takes the low 6 bits and the offset the 10 above, so they must stay below 64 and
// 1024. Offset 10 with length 5 packs to 645; 645 >> 6 is 10 and 645 & 63 is 5.
uint16_t PackMark(int32_t offset, int32_t length) { return static_cast<uint16_t>(offset * 64 + length); }
TSpellMark UnpackMark(uint32_t packed) {
  return TSpellMark{static_cast<int32_t>((packed & 0xFFFF) >> 6), static_cast<uint16_t>(packed & 63)};
}
}  // namespace

void SetInvalidateSpellingHook(TInvalidateSpellingHook hook) { invalidateHook = hook; }
TInvalidateSpellingHook InvalidateSpellingHook() { return invalidateHook; }

// ---------------------------------------------------------------------------------------------
// The paragraph's state

void TPar::ValidateSpelling() {
  // Creates the extra record if there is none, which is why callers may use Extra directly after
  // this call.
  TParExtra& x = MakeExtra();
  if (x.SpellGeneration == SpellingGeneration()) return;
  x.SpellGeneration = SpellingGeneration();
  x.SpellCheckedStart = x.SpellCheckedEnd = 0;
  x.SpellMarkWord = x.SpellMarkData = 0;
  x.SpellRanges.reset();
  x.LanguageStats.reset();
  if (Doc && ListBlock) {
    const int32_t index = GetIndex();
    // The position is only ever moved back, so paragraphs before it are not passed over.
    if (index >= 0 && index < Doc->LanguageGuessPar) Doc->LanguageGuessPar = index;
  }
}

// Keeps a single range, so a span apart from it is dropped instead of claiming the gap as checked.
// With 10..20 checked, 20..30 extends it to 30, while 25..30 changes nothing.
void TPar::ExtendSpellChecked(int32_t first, int32_t last) {
  if (first == last) return;
  ValidateSpelling();
  TParExtra& x = *Extra;
  int32_t& start = x.SpellCheckedStart;
  int32_t& end = x.SpellCheckedEnd;
  const bool touches = (last >= start && last <= end) || (first >= start && first <= end) || (first < start && last > end);
  if (start == 0 && end == 0) {
    // Nothing checked yet: the range is the span, wherever it lies.
    start = first;
    end = last;
  } else if (touches) {
    start = std::min(start, first);
    end = std::max(end, last);
  }
}

// Leaves stale results in place and just answers false for them, as it does for a paragraph
// without an extra record.
bool TPar::IsSpellChecked(int32_t first, int32_t last) const {
  return Extra && Extra->SpellGeneration == SpellingGeneration() && Extra->SpellCheckedStart <= first &&
         last <= Extra->SpellCheckedEnd;
}

void TPar::GetSpellMarks(TSpellMarks& out) const {
  out.Count = 0;
  out.HasUnchecked = false;
  out.Entries = nullptr;
  const uint32_t word = SpellMarkWord();
  if (word == 0) return;
  out.HasUnchecked = (word & kSpellUnchecked) != 0;
  if (word & kSpellPacked) {
    // Bits 28 and 29 hold the count. The first mark is in the low half of the word, the second and
    // third in the low and high halves of the data.
    out.Count = static_cast<int32_t>((word >> 28) & 3);
    const uint32_t data = Extra->SpellMarkData;
    const uint32_t packed[3] = {word & 0xFFFF, data & 0xFFFF, data >> 16};
    for (int32_t i = 0; i < out.Count; ++i) out.Unpacked[i] = UnpackMark(packed[i]);
    // Entries now points into out itself, so a copy of out would still refer to the original.
    out.Entries = out.Unpacked;
    return;
  }
  out.Count = static_cast<int32_t>(word & 0x3FFFFFFF);
  const TMemory* ranges = Extra->SpellRanges.get();
  // A block too small for the count is reported as no marks, so nothing is read past its end.
  if (!ranges || ranges->Size < out.Count * static_cast<int32_t>(sizeof(TSpellMark))) {
    out.Count = 0;
    return;
  }
  out.Entries = reinterpret_cast<const TSpellMark*>(ranges->Data);
}

void TPar::AddSpellMark(const TFoundWord& word, bool unchecked) {
  ValidateSpelling();
  TParExtra& x = *Extra;
  if (unchecked) {
    // Only the flag is recorded; the word's position is not kept.
    x.SpellMarkWord |= kSpellUnchecked;
    return;
  }
  TSpellMarks marks;
  GetSpellMarks(marks);
  const int32_t offset = word.Offset, length = word.Length;
  for (int32_t i = 0; i < marks.Count; ++i)
    if (marks.Entries[i].Offset == offset && marks.Entries[i].Length == length) return;
  const int32_t count = marks.Count;
  // Once the marks are in an array they stay there, even if a new one would fit the packed form.
  const bool packed = count == 0 || (x.SpellMarkWord & kSpellPacked);
  if ((count == 0 || (count < 3 && packed)) && offset >= 0 && offset < kSpellPackedOffset && length >= 0 &&
      length < kSpellPackedLength) {
    const uint16_t value = PackMark(offset, length);
    // Keeps the unchecked flag and, if there is one, the first mark; the count is written anew.
    const uint32_t kept = x.SpellMarkWord & (kSpellUnchecked | (count ? 0xFFFFu : 0u));
    x.SpellMarkWord = kept | kSpellPacked | (static_cast<uint32_t>(count + 1) << 28);
    if (count == 0)
      x.SpellMarkWord |= value;
    else if (count == 1)
      x.SpellMarkData = value;
    else
      x.SpellMarkData = (x.SpellMarkData & 0xFFFF) | (static_cast<uint32_t>(value) << 16);
    return;
  }
  // Reached by a fourth mark or by one too large to pack. The new array is filled before it
  // replaces the old one, because marks.Entries may point into the old one.
  auto array = std::make_unique<TMemory>();
  array->SetSize((count + 1) * static_cast<int32_t>(sizeof(TSpellMark)));
  if (count) std::memcpy(array->Data, marks.Entries, count * sizeof(TSpellMark));
  const TSpellMark added{offset, static_cast<uint16_t>(std::clamp(length, 0, 0xFFFF))};
  std::memcpy(array->Data + count * sizeof(TSpellMark), &added, sizeof added);
  x.SpellRanges = std::move(array);
  x.SpellMarkData = 0;
  x.SpellMarkWord = (x.SpellMarkWord & kSpellUnchecked) | static_cast<uint32_t>(count + 1);
}

// The unchecked flag alone does not count as a mark, nor do marks from an earlier generation.
bool TPar::HasCurrentSpellMarks() const {
  return SpellGeneration() == ::SpellingGeneration() && (SpellMarkWord() & ~kSpellUnchecked) != 0;
}

// ---------------------------------------------------------------------------------------------
// The document's state

void TDoc::InvalidateSpelling() {
  // The hook runs before the tests below, so it is told even when no new check starts.
  if (invalidateHook) invalidateHook(*this);
  if (Flag(dsNoSpellCheckRestart)) return;
  // A document being loaded, or one made for a conversion, is not checked.
  if (Quiet || LoadingCount > 0) return;
  // Without this link the document is taken to be open.
  if (SpellingLinks().IsOpenDocument && !SpellingLinks().IsOpenDocument(*this)) return;
  SpellHasMisspelled = SpellHasUnchecked = 0;
  if (SpellState == ssNotStarted) SpellRepaintPending = 1;
  SpellState = ssChecking;
  SpellBackgroundPos = TTextPos{0, 0};
  // While a header or footer is being edited, checking starts at its first paragraph instead of
  // the document's.
  if (ActiveHeaderFooter) {
    TTextRange r;
    GetActiveFieldRange(r);
    SpellBackgroundPos = TTextPos{r.Start.Pos.Par, 0};
  }
  // The word being typed stays pending while its character goes in (so painting leaves it alone).
  if (!TypingWordChar) SpellPending = 0;
  RequestUIUpdate();
}

void TDoc::InvalidateSpellingUnlessIdle() {
  if (SpellState != ssNotStarted) InvalidateSpelling();
}

void TDoc::RepaintSpellMarks() {
  if (SpellState == ssNotStarted) return;
  // Cleared before painting, so a request made during the paint is not lost.
  SpellRepaintPending = 0;
  if (!Flag(dsNoView)) Paint(0, nullptr);
}

void TDoc::CheckSpellingAtCaret(bool repaint) {
  // Does nothing until a checker has set the link.
  if (SpellingLinks().CheckSpellingAtCaret) SpellingLinks().CheckSpellingAtCaret(*this, repaint);
}

void TDoc::FlushPendingSpellcheck(bool repaint) {
  if (SpellingLinks().FlushPendingSpellcheck) SpellingLinks().FlushPendingSpellcheck(*this, repaint);
}
