// Paragraphs: UTF-16 text with 9-byte inline codes in one buffer, the complete paragraph format,
// the laid-out lines and derived caches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/CharFormat.h"
#include "document/InlineCodes.h"
#include "document/ParFormat.h"
#include "document/Spelling.h"
#include "foundation/Containers.h"

class TDoc;
class TField;
class TSection;
class TStyle;
struct TLine;
struct TParBlock;

// Flag bits of TPar::Flags.
enum TParFlag : uint16_t {
  pfLaidOut = 0x0001,
  pfNormalized = 0x0002,
  pfLabelPar = 0x0004,
  pfSymbolFont = 0x0008,
  pfHasBreak = 0x0010,
  pfLayout5 = 0x0020,
  pfSpecialFields = 0x0040,
  pfRaised = 0x0080,
  pfHasShape = 0x0100,
  pfHasAnchored = 0x0200,
  pfLayout10 = 0x0400,
  pfHasRule = 0x0800,
  pfHasFields = 0x1000,
  pfDropCap = 0x2000,
  pfLayoutHigh = 0xC000,
};
// The bits normalisation keeps.
constexpr uint16_t kParFlagsKept = pfLaidOut | pfNormalized | pfLabelPar | pfLayout10 | pfLayoutHigh;

// Where the last look-up inside a paragraph got to, so that the next one need not start at the
// first byte: Byte lies just after the item of position Pos - 1 (0 for position 0); Set marks the
// character attributes that codes before Byte give, with their values in Values. It describes a
// buffer of Size bytes and is dropped by edits before Byte.
struct TParAnchor {
  int32_t Byte = 0;
  int32_t Pos = 0;
  int32_t Size = -1;
  uint32_t Set = 0;
  TCharFormat Values{};
};
// Positions between two checkpoints of a paragraph (TParExtra::Checkpoints).
constexpr int32_t kParCheckpointSpacing = 512;
// The smallest buffer whose look-up state a paragraph keeps (a shorter one is walked from its
// first byte).
constexpr int32_t kParLookupBytes = 128;

// What a paragraph derives from its text and keeps only when it has some (TPar::Extra): the
// look-up state of a long buffer, the spelling marks, the statistics' counts.
struct TParExtra {
  TParAnchor Anchor;
  // In a long paragraph, the walk's state at every kParCheckpointSpacing-th position from the
  // first on (as an anchor is), so that look-ups before the anchor need not start at the first
  // byte. Walks add them as they pass; edits drop those after the edited byte.
  std::vector<TParAnchor> Checkpoints;
  // Spelling (document/Spelling.cpp): the checker's generation the rest is valid under (0:
  // changed since), the one checked span (inclusive bounds), the mark word (bit 31: packed marks,
  // offset * 64 + length, the first in bits 0-15 and the count in bits 28-29; else the count of
  // SpellRanges' records; bit 30: text that could not be checked) and the second and third packed
  // marks. SpellRanges: 6-byte records, offset (32 bits) and length (16 bits). LanguageStats: the
  // language guess's counts per dictionary.
  int32_t SpellGeneration = 0;
  int32_t SpellCheckedStart = 0;
  int32_t SpellCheckedEnd = 0;
  uint32_t SpellMarkWord = 0;
  uint32_t SpellMarkData = 0;
  std::unique_ptr<TMemory> SpellRanges;
  std::unique_ptr<TMemory> LanguageStats;
  // The statistics' counts of the text (words -1: not counted since the text changed).
  int32_t CountedWords = -1;
  int32_t CountedChars = 0;
  int32_t CountedCharsNoSpaces = 0;
  // The shapes and anchored objects the text holds (pooled; made by normalizing when there are any).
  TList* Anchored = nullptr;
  // A capacity word, then one TRegFont handle per text position; only when a fallback is needed,
  // and FallbackCount positions are shown in a fallback font.
  std::unique_ptr<TMemory> PositionFonts;
  int32_t FallbackCount = 0;

  TParExtra() = default;
  TParExtra(const TParExtra&) = delete;
  TParExtra& operator=(const TParExtra&) = delete;
  ~TParExtra();
};

// What TPar::SaveState moves out and RestoreState puts back.
struct TParState {
  TList* Lines = nullptr;
  std::unique_ptr<TMemory> Text;
  int32_t Length = 0;
  uint16_t Flags = 0;
  uint8_t StateBytes[2] = {0, 0};
};

class TPar : public TObject {
 public:
  explicit TPar(TDoc* doc);
  ~TPar() override;
  TPar(const TPar&) = delete;
  TPar& operator=(const TPar&) = delete;

  TDoc* Doc;
  int32_t Length = 0;
  uint16_t Flags = 0;
  uint8_t StateBytes[2] = {0, 0};
  TList* Lines = nullptr;  // TLine*, owned (back to the line pool)
  std::unique_ptr<TMemory> LayoutCache;
  // The block of the document's paragraph list that holds the paragraph and its place there
  // (kept by TParList; nullptr outside a list).
  TParBlock* ListBlock = nullptr;
  int32_t IndexInBlock = -1;
  // The paragraph's number at the level whose label it shows (ListLevelInUse).
  int32_t ListNumber = 0;
  TMemory Text;
  // A numbered paragraph's label paragraph (a TAutoListPar, created by the first numbering and
  // kept); owned unless this is a label paragraph, whose Label names the numbered paragraph.
  TPar* Label = nullptr;
  TParFormat Format;
  // The space before and after in twips as box layout resolved them for the paragraph's place
  // (kSpaceUnresolved until then: the format's own). The line breaker adds them to the first and
  // last line, so box layout breaks the paragraph again when they change.
  static constexpr uint16_t kSpaceUnresolved = 0xFFFF;
  uint16_t ResolvedSpaceBefore = kSpaceUnresolved;
  uint16_t ResolvedSpaceAfter = kSpaceUnresolved;
  // The level whose label the paragraph shows (0 in a single-level list).
  uint8_t ListLevelInUse = 0;
  // Set by the canonical pass (CanonicalizePar), cleared by every change of the text.
  bool Canonical = false;
  // The document map's state of a heading: kMapCollapsed, kMapSelected (document/HeadingList.h).
  uint8_t MapFlags = 0;

  int32_t GetIndex();
  void AppendCode(uint8_t kind, int32_t value);
  // Appends characters; the framing units U+0000 and U+0001 are dropped.
  void AppendText(WideStringView s);
  // Creates a field of the kind when none is given, adds it to the document and appends its
  // start and end codes.
  TField* AppendFieldCodes(TField* field, uint8_t kind);
  // Every change of the text calls this: derived data and the plain-text cache are stale.
  void TextChanged();
  // An edit changed the bytes from byte on in a buffer that had oldSize bytes: the look-up anchor
  // and the checkpoints before them stay.
  void KeepAnchorBefore(int32_t byte, int32_t oldSize);
  void NormalizeCodes();
  // After an edit of a canonical paragraph that put insertedBytes bytes at byte in place of
  // removedBytes bytes (removedPositions characters and no codes), brings the neighbourhood of the
  // edit into canonical form with the same bytes, flags and position fonts as the whole-paragraph
  // pass. formatAfter is the format that was in force at the position after the edit (nullptr
  // when the edit reaches the end). False, with nothing changed, when the neighbourhood cannot
  // decide (the caller then runs the whole-paragraph pass).
  bool NormalizeEdit(int32_t byte, int32_t insertedBytes, int32_t removedBytes, int32_t removedPositions,
                     const TCharFormat* formatAfter);
  // The byte of the item that is position pos (the buffer's size past the last); with gap, also
  // the byte just after position pos - 1. Starts at the anchor or checkpoint nearest before the goal.
  int32_t WalkToPos(int32_t pos, int32_t* gap) const;
  // The character format that the codes before a byte give; with positions, also the number of
  // positions before the byte.
  TCharFormat FormatBefore(int32_t byte, int32_t* positions = nullptr) const;
  // Made by the first walk through a buffer of kParLookupBytes bytes or more, the first spelling
  // check or the first count of a long text; nullptr till then.
  mutable std::unique_ptr<TParExtra> Extra;
  TParExtra& MakeExtra() const;
  // What few paragraphs hold lives in Extra, so that a plain paragraph stays small.
  const TList* AnchoredObjects() const { return Extra ? Extra->Anchored : nullptr; }
  bool HasAnchoredObjects() const { return Extra && Extra->Anchored && Extra->Anchored->Count > 0; }
  const TMemory* PositionFonts() const { return Extra ? Extra->PositionFonts.get() : nullptr; }
  // ----- Spelling state (document/Spelling.cpp) -----
  int32_t SpellGeneration() const { return Extra ? Extra->SpellGeneration : 0; }
  uint32_t SpellMarkWord() const { return Extra ? Extra->SpellMarkWord : 0; }
  // Makes the state current: under an older generation the span, the marks and the language
  // counts are dropped (the document's language guess then starts again from here at the latest).
  void ValidateSpelling();
  // Records [first, last] as checked (joined to the span when they touch or overlap; a disjoint
  // range is not recorded unless nothing is).
  void ExtendSpellChecked(int32_t first, int32_t last);
  bool IsSpellChecked(int32_t first, int32_t last) const;
  // The marks in the order they were added (empty with a mark word of 0); does not validate.
  void GetSpellMarks(TSpellMarks& out) const;
  // With unchecked: only the flag for text that could not be checked; else a mark for the word
  // unless the same offset and length is marked already.
  void AddSpellMark(const TFoundWord& word, bool unchecked);
  // The paragraph changed: its spelling state is stale.
  void SpellingChanged() {
    if (Extra) Extra->SpellGeneration = 0;
  }
  // The paragraph has marks under the current generation (not only the unchecked flag).
  bool HasCurrentSpellMarks() const;
  // Forgets the statistics' counts, which are then taken again.
  void ForgetCounts() {
    if (Extra) Extra->CountedWords = -1;
  }

  // The plain-text view in a scratch buffer; balance with ReleasePlainText (TPlainText does).
  const char16_t* GetPlainText();
  static void ReleasePlainText();
  void CachePlainText();
  char16_t CharAt(int32_t pos);
  char16_t GetLastChar() const;
  // The byte of the last text position, found from the end (the size when there is none).
  int32_t LastPosByte() const;
  int32_t PosToByte(int32_t pos) const;
  int32_t PosEndByte(int32_t pos) const;
  int32_t LineOfOffset(int32_t offset, int32_t lineHint, bool preferPrevious);
  TStyle* GetStyle() const;
  TSection* GetEndObject() const;
  bool IsPaginated() const;
  bool IsNumbered() const { return !(Flags & pfLabelPar) && Label; }
  WideString GetListLabelText();
  // Positions shown in a symbol font or inside a SYMBOL field; nil when there are none. Pooled list.
  TList* ListFlaggedPositions();
  // Numbers the note marks from the start of a line on; true when a displayed number changed.
  bool NumberNoteMarks(int32_t lineIndex, int32_t nextFootnote, int32_t nextEndnote);
  // Gives the fields of kind 4 starting here the name of the container (kind 2, flag bit 0) the
  // paragraph lies in; true when a name changed.
  bool SyncContainerFieldNames();
  int32_t FirstLineIndent(int32_t lineStart);
  int32_t BorderExtent();
  void SaveState(TParState& state);
  void RestoreState(TParState& state);
  bool AllPrecededByBreaks(int32_t pos) const;
  int32_t LineCount() const { return Lines ? Lines->Count : 0; }
  // Returns the lines to the line pool and, when asked, lays the paragraph out again for the
  // width (layout's; see document/StandIns.cpp).
  void ClearLines(uint8_t relayout, int32_t width);
  TLine* GetLine(int32_t index) const { return Lines->Get<TLine>(index); }
};

// The label of a numbered paragraph as formatted text (label codes, the label, the character that
// follows it), drawn by layout in front of the paragraph. Its flags have pfLabelPar; its Label
// field names the numbered paragraph.
class TAutoListPar : public TPar {
 public:
  using TPar::TPar;
  // How far the label stands left of its indent position (0 for a left-aligned label), in the
  // units of laid-out line positions.
  int32_t LabelShift = 0;
  // The percentage of its natural size at which a picture bullet is shown.
  int32_t PictureScale = 100;
  uint8_t LabelAlignment = 0;  // the level's alignment: 0 left, 1 centred, 2 right
};

// The scratch-buffer scope of TPar::GetPlainText.
class TPlainText {
 public:
  explicit TPlainText(TPar& par) : Text(par.GetPlainText()) {}
  ~TPlainText() { TPar::ReleasePlainText(); }
  TPlainText(const TPlainText&) = delete;
  TPlainText& operator=(const TPlainText&) = delete;
  const char16_t* const Text;
};

// A paragraph attribute, or fallback where the paragraph leaves it undefined.
inline int32_t ParAttr(const TPar& par, int index, int32_t fallback) {
  const int32_t v = par.Format.Get(index);
  return v == kUndefined32 ? fallback : v;
}

int32_t PlainTextDepth();
void ClearPlainTextCache();
// Appends 0x001D, 0x001E and the 40 bytes of the format to an insertion text.
void AppendParBreakWithFormat(TMemory& text, const TParFormat& format);
