// Laid-out lines: the pooled line record, the line pool, breaking a paragraph into lines and
// filling one line with text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

class TBox;
class TCompoundFragment;
class TDoc;
class TField;
class TMemory;
class TPar;
struct TTextRange;

// Flags of TLine::Flags.
enum TLineFlag : uint32_t {
  lfHyphen = 0x1,
  lfDrawn = 0x2,
  lfFitObject = 0x4,
  lfRule = 0x8,
  lfFieldShading = 0x10,
  lfSectionBreak = 0x20,
  lfShaded = 0x40,
  lfSegment = 0x80,
  lfRowStart = 0x100,
  lfFirstRow = 0x200,
  lfLastRow = 0x400,
  lfFixedTop = 0x800,
  lfRowContinues = 0x1000,
  lfSameRow = 0x2000,
  lfBreakBeforeMark = 0x4000,
  lfPixelWidths = 0x8000,
  lfDropCap = 0x10000,
};

// Paragraph flag: the lines are affected by exclusion rectangles.
constexpr uint16_t pfExclusionLines = 0x0400;

struct TFreeDeleter {
  void operator()(void* p) const { free(p); }
};

// One laid-out line of a paragraph, or one segment of a row that flows around exclusions. Always
// taken from the pool (TPar's lines: NewLine) and given back with Release.
struct TLine {
  int32_t ScreenStartX = 0;
  TPar* Par = nullptr;
  uint32_t Flags = 0;
  int32_t StartFormat = 0;  // interned layout format state at the first character (scaled)
  int32_t ByteStart = 0;
  int32_t ByteLength = 0;
  int32_t Height = 0;  // twips
  int32_t Top = 0;     // twips inside the box
  int32_t PosStart = 0;
  int32_t PosCount = 0;
  TBox* Box = nullptr;
  int32_t Index = 0;
  int32_t Row = 0;
  int32_t LineNumber = 0;
  TField* FootnoteRef = nullptr;
  TField* EndnoteRef = nullptr;
  // A capacity word (bytes), then x of the line start and x after each position (layout units).
  std::unique_ptr<int32_t[], TFreeDeleter> Positions;
  std::unique_ptr<TMemory> CharBackgrounds;
  int32_t Width = 0;  // right limit in twips
  // Heights in layout units. Wider than a 16-bit field: a very large font with a raise exceeds it.
  int32_t Ascent = 0;
  int32_t PlainAscent = 0;
  int32_t Descent = 0;
  uint16_t BoxIndex = 0;

  // x after k positions (k = 0: the line start).
  int32_t X(int32_t k) const { return Positions[1 + k]; }
  int32_t LastX() const { return Positions[1 + PosCount]; }
  int32_t PositionCapacity() const { return Positions ? Positions[0] / 4 - 1 : 0; }
  // Makes room for entries 0..count.
  void EnsurePositionCapacity(int32_t count);
  void AddDrawRecord(int32_t a, int32_t b, int32_t c);
  // Back to the pool (the line leaves its box); Destroy frees its buffers and, when asked, it.
  void Release();
  void Destroy(bool free);

  // Queries of painting, layout and the caret (layout/LineQueries.cpp).
  void GetRange(TTextRange& out) const;
  // The indexes of the first and last range of the document's selection that overlap the line.
  bool FindSelectedRanges(int32_t& first, int32_t& last) const;
  // Whether the line starts real text: not only column and page breaks.
  bool HasContent() const;
  // The first and last segment of the line's row.
  TLine* FirstOfRow();
  TLine* LastOfRow();
  // Adds the note texts of a kind (0 footnotes, 1 endnotes) the line refers to.
  void CollectNoteBodies(uint8_t kind, TCompoundFragment*& fragment) const;
  // An object scaled to fit a single-column body flow: it gets a page of its own.
  bool IsFittedBodyObject(TBox* box) const;
  ~TLine();
};

// The line pool: the free lines and the size of its slot list. The first use creates it with
// 32,768 slots (the document model's start-up asks for the count).
int32_t LinePoolCount();
int32_t LinePoolSlots();
// Destroys every pooled line and box and cuts each slot list back to 32 slots.
void TrimLayoutPools();

// Exclusion rectangles a row of text flows around, and the row being filled (twips).
struct TWrapContext {
  TMemory* Exclusions = nullptr;  // left, top, right, bottom (owned by the caller)
  int32_t Top = INT32_MIN;
  TMemory* Segments = nullptr;  // made and freed by BreakIntoLines
  int32_t Left = 0;
  int32_t Right = 0;
  int32_t RowHeight = 0;
  int32_t SegWidth = 1;
};

// The placement of a line kept while its paragraph is broken again in place.
struct TPaginatedLineInfo {
  TBox* Box = nullptr;
  uint16_t BoxIndex = 0;
  int32_t Top = 0;
  uint32_t Flags = 0;
  int32_t Height = 0;
  int32_t LineNumber = 0;
  static TPaginatedLineInfo CreateFromLine(const TLine& line);
  void RestoreLine(TLine& line) const;
};

// A position in a paragraph's text buffer: the bytes left to lay out and the byte they start at.
struct TTextCursor {
  int32_t Remaining = 0;
  int32_t Byte = 0;
  void Advance(int32_t n) {
    Remaining -= n;
    Byte += n;
  }
};

// A new line continuing after the paragraph's last one (not yet in its list).
TLine* NewLine(TPar& par);
// Drops the lines from firstLine on and lays out the rest of the paragraph for a width in twips;
// with a wrap context, rows flow around its exclusions.
void BreakIntoLines(TPar& par, int32_t firstLine, int32_t width, TWrapContext* wrap);
// Fills one line from the cursor (the line is already in its paragraph's list).
void FillLine(TLine& line, TTextCursor& cursor, const char16_t* plain, TWrapContext* wrap);

// The layout services a document holds: lines are broken by this layout. Pages are not laid
// out yet (see layout/StandIns.cpp).
class TLayoutServices;
std::unique_ptr<TLayoutServices> CreateLayout();
