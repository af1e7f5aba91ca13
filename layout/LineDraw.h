// The working state of one line drawing call (TLine::Draw) and the steps that share it: the
// procedure, its set-up, the scan and the colour and baseline rules (layout/LineDraw.cpp), the
// text runs and their fonts (layout/LineRuns.cpp) and the marks and backgrounds built so far
// (layout/LineMarks.cpp). Nothing outside the line drawing includes it.
#pragma once

#include <cstdint>
#include <vector>

#include "document/CharFormat.h"
#include "layout/LayoutUnits.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TCanvas;
class TDoc;
class TField;
class TPar;
class TSharedFont;
struct TLine;
struct TTextRange;

// Flags of a drawing call (TLineDrawer::Flags).
enum TLineDrawFlag : uint8_t {
  ldDirect2D = 1,      // never set: text always takes the canvas path
  ldFontChanged = 2,   // the format changed: select the run font again before the next output
  ldFontRestore = 4,   // a run is drawn in a substitute font; after it the font is SavedFont again
  ldInactive = 8,      // the line is drawn greyed (a story not being edited, or outside the spotlight)
  ldInShape = 16,      // an inline shape is being drawn: a flushed run draws no text
  ldMarkColour = 32,   // formatting marks are drawn in the marks colour
};

// "View" "Flags" bit: formatting marks shown.
constexpr uint32_t kViewMarksShown = 0x40;
// "General" "FlagsDOn" bits: spaces shown as a middle dot, the marker of keep and break options.
constexpr uint32_t kFlagsDOnMiddleDot = 0x4;
constexpr uint32_t kFlagsDOnKeepMarker = 0x8;

// A colour argument that means "the run's own text colour".
constexpr int32_t kRunColour = static_cast<int32_t>(0x80000000u);
// A vertical offset argument that means "the same as the horizontal one".
constexpr int32_t kSameOffset = static_cast<int32_t>(0x80000000u);

// Underlines: what a run, a tab or a note mark leaves to be underlined after the scan.
struct TUnderlineSegment {
  int32_t SegStart = 0, SegEnd = 0;  // line positions
  int32_t SegBaseline = 0;           // device y
  // Pixels, 32 bits: at the largest sizes, high zoom or printer resolution they pass 16 bits.
  int32_t SegAscent = 0, SegDescent = 0;
  TLayoutFormatState SegFormat{};
};
// An underline of a kind and colour of its own, lowered by OffsetY pixels (the composition).
struct TUnderlineRecord {
  int32_t Start = 0, End = 0, Kind = 0, Colour = 0, OffsetY = 0;
};

class TLineDrawer {
 public:
  // viewFlags is the "View" "Flags" word this call works with (print preview has the marks bit
  // cleared): the setting itself is never changed by drawing.
  TLineDrawer(TLine& line, TCanvas& dc, int32_t x, int32_t y, uint8_t phase, uint32_t viewFlags);
  TLineDrawer(const TLineDrawer&) = delete;
  TLineDrawer& operator=(const TLineDrawer&) = delete;
  void Draw();

  TLine& L;
  TPar& P;
  TDoc& D;
  TCanvas& DC;
  const int32_t X, Y;
  const uint8_t Phase;
  const uint32_t ViewFlags;
  uint8_t Flags = ldFontChanged;
  bool Printing = false;
  bool PrintPreview = false;
  bool MarksShown = false;  // formatting marks shown and not printing
  bool Auxiliary = false;   // a list-number or line-number paragraph
  TLayoutFormatState& State;
  int32_t RunStart = 0, RunLength = 0, CharIndex = 0;
  // The line's characters (the paragraph's plain text from the line's first position), changed
  // in place while a character is drawn as another one.
  WideString LineText;
  WideString Original;  // the line's plain text before the marks substitution
  int32_t ParShading = kAutoColor;
  int32_t SavedFont = 0;
  int32_t LineHeight = 0;
  int32_t ShapeCount = 0;
  int32_t Inset = 0;        // the box's left pixel inset
  int32_t MarkOffsetX = 0;  // while a note mark is drawn character by character
  // The selected run font and its metrics (pixels): ascent, descent, height, and the shift from
  // the canvas's cell top to the adjusted ascent.
  TSharedFont* Font = nullptr;
  int32_t A = 0, Dsc = 0, H = 0, T = 0;
  int32_t RunFontSize = 0;

  // Positions and fills.
  int32_t BoundaryX(int32_t i) const;
  int32_t PixelAdvance(int32_t i) const;  // screen advance of line position i
  void Fill(const TRect& r, TColor colour);
  int32_t Zoomed(int32_t layoutUnits) const;  // layout units to pixels at the vertical zoom

  // Colours (LineDraw.cpp).
  TColor GetRunTextColor() const;
  TColor GetMarkColor() const;
  void ApplyRunTextColor();
  void ApplyColour(TColor c);
  // Pixels from the line's top to the run's baseline; raised includes the run's raise.
  int32_t GetBaselineOffset(bool raised) const;
  int32_t GetRunTop() const;

  // Text runs (LineRuns.cpp).
  void DrawRun();
  void DrawRunText(int32_t dx, int32_t dy, int32_t colour);
  void OutputRunText(const char16_t* text, int32_t count, int32_t xOrigin, int32_t dy, bool alignEnd);
  void SelectRunFont();
  // Draws one character position as a one-character run of the glyph g (put back after).
  void DrawCharAs(char16_t g);
  // The same in the marks colour (under ldMarkColour), the text colour applied again after.
  void DrawCharAsMark(char16_t g);

  // Marks and backgrounds (LineMarks.cpp).
  void SelectMarkFont(char16_t c);
  void RestoreMarkFont(int32_t font);
  // A dotted (style 0) or dashed (style 1) line one unit high from x1 to x2.
  void DrawPatternLine(int32_t x1, int32_t x2, int32_t style, int32_t y, TColor colour);
  void DrawBreakLabel(int32_t index);
  void DrawOptionalHyphenMark(int32_t index);
  void DrawKeepMarker();
  void DrawFoldButton();
  void DrawInlineShape(int32_t handle);
  bool SelectionShownHere() const;
  TRect GetCharRangeRect(int32_t start, int32_t end) const;
  void FillCharBackground(int32_t start, int32_t end, int32_t colour);
  void DrawCharBackgrounds();
  void DrawFieldShading();
  void AddSelectionRects();

  // Underlines and spelling marks (LineUnderlines.cpp).
  std::vector<TUnderlineSegment> Segments;  // from a pool on first use, back to it at the end
  ~TLineDrawer();
  // The run's segment (when underlined) and the composition's.
  void RecordRunUnderlines();
  // A segment in the current format over start..end (when underlined), or an explicit one.
  void RecordUnderlineSegment(int32_t start, int32_t end);
  void RecordUnderlineSegment(const TUnderlineRecord& record);
  void DrawUnderlines();
  void DrawUnderlineStretch(const TUnderlineSegment& s);
  void DrawUnderlineLine(const TUnderlineSegment& s, int32_t dx, int32_t dy, int32_t colour);
  bool NeedsSpellMarks();
  void DrawSpellMarks();
  void DrawSpellWave(int32_t start, int32_t end);

  // Formatting marks, tabs and inline markers (layout/LineMarks.cpp, layout/LineTabs.cpp).
  int32_t MarkUnit() const;  // the screen unit of marks
  void DrawLineBreakMark();
  void DrawNoteMark();
  void FrameNoteMark(int32_t width);
  void DrawFieldMarker(const TField& field, bool atStart);
  void DrawTab();
  void DrawTabArrow(const TRect& r);
  void DrawTabLeader(const TRect& r, uint8_t alignment, uint8_t leader);
  void DrawBarTabs();

  // Paragraph shading and borders (LineFrames.cpp). The paragraph's frame within this line is
  // computed once per call (left kFrameNotComputed until then); GroupFirst and GroupLast say
  // whether the line starts or ends its border or shading group.
  static constexpr int32_t kFrameNotComputed = static_cast<int32_t>(0x80000000u);
  TRect ParFrameRect{kFrameNotComputed, 0, 0, 0};
  bool GroupFirst = false, GroupLast = false;
  bool IsParFirstLine() const;
  bool IsParLastLine() const;
  const TRect& GetParFrameRect();
  void FillParShading();
  void DrawParBorders();
  // List numbers and line numbers (LineNumbers.cpp).
  void DrawListNumber();
  void DrawLineNumber();
  // The PDF export's outline entry and link annotations of the line (PdfLinks.cpp).
  void WritePdfOutlineAndLinks();
  void WritePdfOutline();
  void WritePdfLinks(const TTextRange& lineRange);
  // The line is the first of its paragraph that starts real text.
  bool IsFirstContentLine() const;

 private:
  bool SetUp();  // false: the line lies outside the area being painted
  void PaintBeforeScan();
  void Scan();
  void HandleCode(uint8_t kind, int32_t value);
  void HandleSpecialChar(int32_t code);
  void HandleFieldCode(bool start, int32_t handle);
  void HandleCharacter(char16_t c);
  void AfterScan();
  void SkipChar();
  bool IsSpotlightOutside() const;
};
