// The rulers of the document window: the horizontal one above the text area and the vertical one
// beside it. A ruler captures what it shows into a state record and paints only when a newly
// captured record differs from the one shown; its drags edit that record and apply on release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/ParFormat.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"

class TBitmap;
class TCanvas;
class TDoc;
class TDocForm;
class THintWindow;
class TPopupMenu;
struct THintInfo;

constexpr int32_t kMaxRulerCells = 64;
constexpr int16_t kUndefined16 = INT16_MIN;

// What a ruler shows, captured from the document. Compared byte by byte: it is built zeroed.
struct TRulerState {
  // The selection's first-line, left and right indents and tab table, then the same of the
  // paragraph at the start of the selection (kUndefined16 where the selected paragraphs differ).
  int16_t SelFirst, SelLeft, SelRight, SelTabs;
  int16_t ParFirst, ParLeft, ParRight, ParTabs;
  int32_t Page;
  TRect PageRect;  // the caret's page in the document window's client pixels
  int32_t Zoom;    // 0: the record is not valid
  int32_t Ppi;
  int32_t Scroll;  // along the ruler
  TRect TextArea;
  int32_t Unit;
  int32_t DefaultTab;
  uint8_t PlainText, HideWhiteSpace, ViewKind, OnRowEnd;
  // 0 the body is edited, 1 a header, 2 a footer.
  uint8_t HeaderFooter, Pad[3];
  TPageParams PageParams;  // left and right exchanged on the mirrored pages
  TColumnSettings Columns;
  int32_t Column;  // -1 in header and footer mode
  int32_t CellLeft, CellRight;
  int32_t CellEdges[kMaxRulerCells][2];
};

// The ruler's metrics in pixels (96 DPI values until InitMetrics scales them).
struct TRulerMetrics {
  int32_t StripOffset = 5, StripThickness = 13, MinTickDistance = 6, ShortTick = 3, MinDefTabDistance = 10,
          MinorTick = 2, GapEdge = 2, DragBox = 7, MarkerWidth = 9, MarkerHeight = 8, LineWidth = 1;
  // Tab glyphs by alignment (left, centre, right, decimal, bar): width, height, anchor offset.
  int32_t TabGlyph[5][3] = {{6, 6, 0}, {8, 6, 3}, {6, 6, 4}, {8, 6, 3}, {2, 6, 0}};
  int32_t Thickness() const { return 2 * StripOffset + StripThickness; }
};
TRulerMetrics& RulerMetrics();

// The scale of a unit at a zoom: the label step (hundredths of the unit) and the subdivisions.
struct TRulerScale {
  int32_t LabelStep = 100;
  int32_t Subdivisions = 4;
};
TRulerScale ChooseRulerScale(int32_t unit, int32_t zoom, int32_t ppi);

// The ruler's items laid out from a state: along the ruler (x of the horizontal one, y of the
// vertical one) in ruler client pixels.
struct TRulerLayout {
  int32_t PageStart = 0, PageEnd = 0;  // the page strip
  int32_t TextStart = 0, TextEnd = 0;  // the text strip
  int32_t LeftMarginEnd = 0, RightMarginStart = 0;
  bool MarginsShown = true;
  // Where labels and positions count from, the end of the labels, and the column's width.
  int32_t Origin = 0, LabelEnd = 0, ColumnWidth = 0;
  // The twips of positions (indents, tabs) start here inside a table cell; the right indent
  // counts back from RightEdge.
  int32_t IndentOrigin = 0, RightEdge = 0;
};

// Which part of the ruler lies under a point (TRuler::HitTest).
struct TRulerHit {
  uint8_t Kind = 0;
  int32_t Grab = 0;
  int32_t Index = -1;  // the column or cell
  int32_t Tab = -1;
};

class TRuler : public TControl {
 public:
  TRuler(TDocForm* owner, bool vertical);
  ~TRuler() override;
  const char* ClassName() const override { return "TRuler"; }

  bool Vertical;
  bool MouseInside = false;
  TDoc* Doc = nullptr;
  TRulerScale Scale;
  TRulerLayout Layout;
  TRect PageStrip{}, TextStrip{}, TabSwitchBox{}, LeftMarginStrip{}, RightMarginStrip{};
  TRect CellRects[kMaxRulerCells]{};
  int32_t CellRectCount = 0;
  TRulerState State{};
  TColumnSettings DragColumns{};
  // Renders of the ruler, for tests and benchmarks.
  int32_t PaintCount = 0;

  // Captures the state; paints when it differs from the shown one.
  void Refresh();
  // Renders the stored state into the off-screen picture and puts it on the window.
  void PaintState();
  void Paint(TCanvas& canvas) override;
  // Scales the metrics for a screen that is not at 96 DPI (once, at start-up).
  static void InitMetrics(int32_t ppi);
  // The process-wide kind of new tab stops: 0 left, 1 centre, 2 right, 3 decimal, 4 bar.
  static uint8_t& TabSwitchKind();
  void CycleTabSwitch();

  // Twips along the ruler to pixels at the state's zoom, and back.
  int32_t Px(int32_t twips) const;
  int32_t Twips(int32_t pixels) const;
  // The ruler's picture as last rendered (nil before the first).
  TBitmap* Picture() const { return picture_.get(); }

  // ----- Editing (docwindow/RulerEdit.cpp) -----
  TRulerHit HitTest(TPoint p) const;
  uint8_t Mode = 0;  // 0 none, 1 margin, 2 indent, 3 tab, 4 column edge, 5 column gap
  int32_t Grab = 0;
  uint8_t MarginSide = 0;  // 0 left, 1 right, 2 top, 3 bottom
  int32_t MarginStart = 0, MarginValue = 0, MarginStartPixels = 0;
  uint8_t IndentPart = 0;  // 0 first line, 1 hanging, 2 box, 3 right
  int32_t DragFirst = 0, DragLeft = 0, DragRight = 0;
  int32_t StartFirst = 0, StartLeft = 0, StartRight = 0;
  int32_t TabIndex = -1, TabStart = 0, TabPos = 0;
  bool TabDraggedOff = false;
  int32_t ColumnIndex = 0;
  uint8_t ColumnEdgeSide = 0;  // 0 left, 1 right
  int32_t ColLeft = 0, ColWidth = 0, ColSpacing = 0, NextWidth = 0;
  int32_t CurWidth = 0, CurSpacing = 0, CurNextWidth = 0;
  THintWindow* Tip = nullptr;
  int32_t TrackCount = 0;
  int32_t TrackLines[3] = {0, 0, 0};
  WideString TrackText;
  bool HoverShown = false;
  int32_t HoverPos = 0;
  bool ApplyInProgress = false;
  // The RULER or VRULER menu, loaded on the first right click.
  TPopupMenu* PopupMenu = nullptr;

  void ShowDragFeedback(int32_t position);
  void InvertTrackingLine(int32_t position, bool sparse);
  void HideTrackingLines();
  // Puts the shown tracking lines back on freshly painted window pixels.
  void TrackingLinesOn(TCanvas& canvas);
  // The dotted squares of a tracking line across the document window (sparse: one in four).
  TRegion TrackingRegion(int32_t position, bool sparse) const;
  void HideHoverTab();
  void StartIndentDrag(uint8_t part);
  // The hint text of a point (empty: none), as CM_HINTSHOW gives it.
  WideString HintTextAt(TPoint p);
  void WndProc(TMessage& m) override;

 private:
  void Capture(TRulerState& s);
  void LayOut();
  void Render(TCanvas& c);
  void DrawScale(TCanvas& c);
  void DrawTabsAndIndents(TCanvas& c);
  void DrawTabGlyph(TCanvas& c, int32_t kind, int32_t x, uint32_t color);
  void DrawMarker(TCanvas& c, int32_t part, int32_t x, bool ghost);
  // The document window's client point of a ruler point.
  TPoint ToForm(TPoint p) const;
  // Indents and tab stops as shown (the drag's working values while one runs).
  int32_t ShownTabTable() const;
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();
  void DoubleClick(int32_t x, int32_t y);
  void CancelMode();
  void StartDrag(uint8_t mode);
  void AddTabStopAt(int32_t x);
  void UpdateHover(int32_t x, int32_t y);
  // The tip's text for the dragged value.
  WideString DragText() const;
  int32_t DragPosition() const;
  void Apply();

  TDocForm* form_;
  std::unique_ptr<TBitmap> picture_;
};

// Gives a document window its two rulers (hidden until the window places them).
void InstallRulers(TDocForm& form);

// The marker rectangles of the indent parts (0 first line, 1 hanging, 2 box, 3 right) at x.
TRect IndentMarkerRect(int32_t part, int32_t x);
// A tab glyph's rectangle for an alignment at x.
TRect TabGlyphRect(int32_t kind, int32_t x);
