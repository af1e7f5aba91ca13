// Laid-out lines: the pooled line record, the line pool, breaking a paragraph into lines and
// filling one line with text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class TBox;
class TCanvas;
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

// A tab of a line as layout resolved it: its position in the line, the alignment it was laid out
// with (0 left, 1 centre, 2 right, 3 decimal, 6 list) and its leader. The paragraph's text keeps
// the tab code as it was typed; the line drawing reads the resolved kind here.
struct TLineTab {
  int32_t Index = 0;  // position index inside the line
  uint8_t Alignment = 0;
  uint8_t Leader = 0;
};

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
  // The line's tabs in order (filled with the line).
  std::vector<TLineTab> Tabs;
  // What the line was filled from, so that an edited paragraph can be broken again from its
  // change on: a hash of the line's text bytes and the fonts its positions are shown in (0:
  // unknown), and of the measuring font in force at its start.
  uint64_t TextHash = 0;
  uint64_t StartFontKey = 0;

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

  // Alignment, justification and height (layout/LineHeight.cpp). AlignAndMeasure moves the x
  // positions of an aligned line and gives it its Height; the plain text is its paragraph's.
  void AlignAndMeasure(const char16_t* plain);
  // The space in twips above the line's text (paragraph spacing and top border).
  int32_t GetSpaceBefore() const;
  // The height on screen in pixels, at least 1.
  int32_t GetPixelHeight() const;
  // The line is its paragraph's first text line and the paragraph shows a list number there.
  bool ShowsListNumber() const;
  // The width of the list number the line shows, in pixels at 100 % (0 when it shows none).
  int32_t ListNumberWidth() const;
  // The same on screen, at the document's zoom; and the left edge of a heading's fold button,
  // in the frame of CharPixelX (both pixels).
  int32_t ListNumberPixelWidth() const;
  int32_t FoldButtonPixelX() const;

  // Positions on screen (layout/LinePositions.cpp). Pixel values without a zoom are at 100 %.
  bool DrawsAtLayoutPositions() const;
  int32_t StoredOffsetX(int32_t i) const;
  int32_t CharOffsetX(int32_t i);
  int32_t CharPixelX(int32_t i) const;
  // Measures the line's screen widths at the document's zoom into its paragraph's pixel-width
  // table (nothing when they are there).
  void BuildPixelWidths();
  // The position boundary nearest to an x in pixels at 100 %.
  int32_t HitTestX(int32_t x);
  // The characters [first, end) of the line inside the document window's horizontal span.
  void CharsInSpan(int32_t& first, int32_t& end) const;
  bool EndsWithPageBreak() const;
  bool EndsWithHardBreak() const;
  bool IsBreakOnly() const;
  bool HoldsSelectedObject() const;

  // Paints the line with its box at device x and its top at device y (layout/LineDraw.cpp). The
  // phase bits: 1 backgrounds, shading and selection, 2 text, 4 decorations over the text; 7 all.
  void Draw(TCanvas& dc, int32_t x, int32_t y, uint8_t phase);
};

// Differences of consecutive x entries: widths[k] = x[k + 1] - x[k] for k < n, as 16 bits.
void WidthsFromPositions(const int32_t* positions, uint16_t* widths, int32_t n);
// The UTF-16 units of a text buffer before the first zero unit (all byteLength / 2 without one).
int32_t Utf16RunLength(const uint8_t* bytes, int32_t byteLength);
// The character at plain[i] stretches in a justified line: a space, or (setting bit 0) the
// no-break space code not followed by closing punctuation. n is the plain length.
bool IsStretchableSpace(const char16_t* plain, int32_t i, int32_t n);
// The pixel-width table of a paragraph: its zoom key and the screen width of each position (nil
// when none was made). The capacity is the number of positions it has room for.
uint32_t PixelWidthKey(const TPar& par);
const uint16_t* PixelWidths(const TPar& par);
int32_t PixelWidthCapacity(const TPar& par);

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
// Breaks a paragraph whose text changed since its lines were made again for a width in twips
// (without a wrap context): lines are filled anew from the line before the first changed one
// until a new line ends where an unchanged old one starts (moved by the edit) in the same state,
// and the old lines from there on are kept, moved. Lines kept keep their places in their boxes.
// False, with the lines untouched, when the paragraph or its lines are of a kind this cannot
// tell for sure: the caller then breaks the whole paragraph. The lines filled anew are
// [*firstNew, *endNew) when asked for.
bool RebreakEditedLines(TPar& par, int32_t width, int32_t* firstNew = nullptr, int32_t* endNew = nullptr);
// How many lines the re-breaks after edits filled anew and kept, for benchmarks and tests.
struct TRebreakCounts {
  int64_t Filled = 0;
  int64_t Kept = 0;
};
TRebreakCounts& RebreakCounts();
// What layout and painting did, for benchmarks and tests: pages built by pagination and lines
// drawn.
struct TLayoutCounts {
  int64_t PagesBuilt = 0;
  int64_t LinesDrawn = 0;
};
TLayoutCounts& LayoutCounts();

// The layout services a document holds: lines are broken by this layout. Pages are not laid
// out yet (see layout/StandIns.cpp).
class TLayoutServices;
std::unique_ptr<TLayoutServices> CreateLayout();
// The paragraph holds a page or column break character.
bool ParHoldsPageOrColumnBreak(TPar& par);
