// The spelling state the document model keeps for the language tools: the generation under which
// paragraphs' marks are valid, the mark records, and the hooks through which editing, caret moves
// and painting reach the checker (which sits above the model and fills the hooks at start-up).
#pragma once

#include <cstdint>
#include <functional>

#include "document/TextPos.h"

class TDoc;
class TPar;

// The spelling generation: a paragraph's checked span and marks count only while its own
// generation equals this. Starts at 1; raised whenever every result becomes stale.
int32_t& SpellingGeneration();

// Set while a message box is open: checking as you type pauses, painting still shows the marks.
bool& SpellingSuspended();

// One misspelled or repeated word of a paragraph; a paragraph's array holds these 6-byte records.
#pragma pack(push, 1)
struct TSpellMark {
  int32_t Offset = 0;
  uint16_t Length = 0;
  bool operator==(const TSpellMark&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TSpellMark) == 6);
// The marks of a paragraph as TPar::GetSpellMarks gives them: Entries points at Count records,
// either the paragraph's own array or a buffer of the caller's record (packed marks).
struct TSpellMarks {
  int32_t Count = 0;
  bool HasUnchecked = false;
  const TSpellMark* Entries = nullptr;
  TSpellMark Unpacked[3];
};

// Bits of the paragraph's mark word.
constexpr uint32_t kSpellPacked = 0x80000000u;
constexpr uint32_t kSpellUnchecked = 0x40000000u;
// Packed marks hold offsets below this and lengths below kSpellPackedLength.
constexpr int32_t kSpellPackedOffset = 1024;
constexpr int32_t kSpellPackedLength = 64;

// The document's spelling state (TDoc::SpellState).
enum : uint8_t {
  ssNotStarted = 1,
  ssClean = 2,
  ssUnchecked = 3,
  ssMisspelled = 4,
  ssChecking = 5,
};

// What the document model asks of the spell checker. Empty members do nothing (programs and tests
// without the language tools).
struct TSpellingLinks {
  // Records the word at the caret as the pending word (the typing road).
  std::function<void(TDoc& doc, bool repaint)> CheckSpellingAtCaret;
  // Checks the pending word now.
  std::function<void(TDoc& doc, bool repaint)> FlushPendingSpellcheck;
  // The word the checker would judge at a position (Length 0: none); its language goes to
  // language when given.
  std::function<void(TDoc& doc, const TLinePos& pos, TFoundWord& out, int32_t* language)> GetWordForCheck;
  // Checks the range of a painted line that is not checked yet.
  std::function<void(TDoc& doc, const TTextRange& range)> CheckRange;
  // Whether the document is one of the open documents (the dispatcher's list); empty: every
  // document is.
  std::function<bool(TDoc& doc)> IsOpenDocument;
};
TSpellingLinks& SpellingLinks();

// Called by the editing code after each sub-operation that may change text, so that tests can
// count restarts or inject a failure (nullptr: none).
using TInvalidateSpellingHook = void (*)(TDoc& doc);
void SetInvalidateSpellingHook(TInvalidateSpellingHook hook);
TInvalidateSpellingHook InvalidateSpellingHook();
