// The base of the document window: what the document model and the view read and call of it.
// Definitions: document/DocFormBase.cpp; the view's painting: layout/DocPaint.cpp.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ScrollBarKind.h"
#include "platform/ui/Window.h"

class TCanvas;
class TDoc;
class TTableBox;
class TTableRow;

// What the model and the view use of a document window: the client size, the text area, the
// window state, the two scroll bars as values, the caret and ruler calls. The document window
// (docwindow/DocForm.h) derives from it; documents laid out without a window on screen (previews,
// lower-layer tests) get this base alone. Its scroll bars are values only.
using TDocScrollBar = TScrollBarKind;

// A table's insertion marker under the mouse: kind 1 adds a row at a row's top (Row: the row it
// goes before; nil below the last row), kind 2 a column at a column edge (Edge, twips); 0 none.
// The marker square and the line it shows along the insertion are in document pixels; TablePar
// is the table's first paragraph.
struct TTableMarker {
  uint8_t Kind = 0;
  TRect Rect{};
  int32_t Edge = 0;
  TTableRow* Row = nullptr;
  int32_t LineLength = 0;
  int32_t TablePar = -1;
  bool operator==(const TTableMarker&) const = default;
};

// The window's input and display states (StateFlags).
enum : uint32_t {
  dfDropTargetActive = 0x1, dfDragDropCopy = 0x2, dfOleDragging = 0x4, dfSystemDragging = 0x8,
  dfDragStatusShown = 0x10, dfMouseSelecting = 0x20, dfExtendingSelection = 0x40, dfBlockSelecting = 0x80,
  dfClickInSelection = 0x100, dfResizingInlineObject = 0x200, dfLineDragging = 0x400,
  dfCaretShowPending = 0x800, dfCaretShown = 0x1000, dfCaretMarkerDrawn = 0x2000, dfScrollingNow = 0x4000,
  dfScrollTipShown = 0x8000, dfHandScrolling = 0x10000, dfMinimizedByMinimizeAll = 0x20000,
  dfMiddlePanning = 0x40000, dfLinkPressed = 0x80000, dfCapsLockDown = 0x100000, dfNumLockDown = 0x200000,
  dfKeyboardContextMenu = 0x400000, dfEscConsumedByHotKey = 0x800000, dfMovingShapes = 0x1000000,
  dfResizingShape = 0x2000000, dfDraggingShapeAnchor = 0x4000000, dfDraggingWrapPoint = 0x8000000,
  dfPanOriginDrawn = 0x10000000,
};
// The states a focus loss ends (unless a system drag runs), the states a cancelled mode ends, and
// the states in which the document counts as busy with input (and, leniently, for typing).
constexpr uint32_t kDocFocusLossMask = 0x0F0C0627u;
constexpr uint32_t kDocCancelMask = 0x0F0D06A7u;
constexpr uint32_t kDocBusyMask = 0x0F0506A1u;
constexpr uint32_t kDocInputBusyMask = 0x0F050681u;

// Divides a client rectangle at a position (1/100 % of the two panes' height, or of their width
// side by side) into two panes and the bar after the first. Orientation 0: one above the other;
// 1: side by side.
void SplitPaneRects(const TRect& client, uint8_t orientation, int32_t position, TRect panes[2], TRect& bar);

class TDocFormBase : public TWindow {
 public:
  explicit TDocFormBase(TDoc* doc, TComponent* owner = nullptr);
  const char* ClassName() const override { return "TDocForm"; }
  TDoc* Doc;
  uint32_t StateFlags = 0;
  bool RulerDragging[2] = {false, false};
  int32_t KeyDownCount = 0;
  bool CaretShown = false;
  // How often the window took the keyboard focus.
  int32_t FocusCount = 0;
  // The horizontal span of a selection by columns, two pixel x values in either order (equal:
  // no span); the mouse handling sets them.
  int32_t SelectionSpanX[2] = {0, 0};
  // The part of the client area the view shows, in pixels (scroll bars included): all of it, or
  // the active pane of a split document.
  int32_t ClientWidth() const { return ViewClient().Width(); }
  int32_t ClientHeight() const { return ViewClient().Height(); }
  TRect ViewClient() const;
  // A split document's two panes (each with its scroll bars) and the bar between them; empty
  // rectangles when the document is not split. ArrangeControls places them.
  TRect PaneRects[2]{};
  TRect ResizerRect{};
  // The part of a pane the document is shown in.
  TRect PaneTextArea(int side) const;
  // 0 normal, 1 minimised, 2 maximised.
  uint8_t WindowState = 0;
  // The state Minimize all found (dfMinimizedByMinimizeAll tells that it minimised the window).
  uint8_t StateBeforeMinimizeAll = 0;
  // The window is being set up: the view leaves its controls where they are.
  bool SettingUp = false;
  // The part of the client area the document is shown in (ArrangeControls places it).
  TRect TextRect{};
  // The width of the vertical scroll bar (the height of the horizontal one).
  int32_t ScrollBarSize = 17;
  // The scroll bars the text area leaves room for, by TDocScrollBar: the vertical one when the
  // settings want it, the horizontal one when they want it and the content is wider than the text
  // area. The corner where both meet belongs to the vertical bar.
  bool ScrollBarRoom[2] = {true, true};
  // The vertical bar's width when the text area leaves room for it.
  int32_t VertBarWidth() const { return ScrollBarRoom[sbVertical] ? ScrollBarSize : 0; }
  struct TScrollBarState {
    int32_t Max = 0;
    int32_t PageSize = 0;
    int32_t LineStep = 0;
  };
  TScrollBarState ScrollBars[2];
  // Set while the scroll bars are updated, so that their change does not scroll the document.
  bool UpdatingScrollBars = false;
  int32_t ArrangeCount = 0;  // ArrangeControls calls, for tests
  // The least width and height of the form that holds the window (0: no limit).
  int32_t MinFrameSize = 0;
  // The table box under the mouse (its page paints the table's handles), and a drag of one of
  // its borders: mode 0 none, 1 a row border, else a column border; the guide rectangle in view
  // pixels; the dragged edge in twips; the dragged row (nil: Width pixels are marked instead).
  TTableBox* HoveredTableBox = nullptr;
  struct TTableDrag {
    uint8_t Mode = 0;
    TRect Guide{};
    int32_t Edge = 0;
    TTableRow* Row = nullptr;
    int32_t Width = 0;
  };
  TTableDrag TableDrag;
  // A shape being dragged: the page it is over and the paragraph it would anchor to (-1: none).
  int32_t ShapeDragPage = -1;
  int32_t ShapeDragAnchorPar = -1;
  // The foldable heading under the mouse, which shows its fold button (INT32_MIN: none).
  int32_t HoveredPar = INT32_MIN;
  // The insertion marker of the hovered table that the view shows.
  TTableMarker HoveredTableMarker;

  // What the dispatcher asked of the window, as the document window will do it: its placement
  // among the main window's children (left, top, right, bottom) and its state (WindowState).
  TRect Placement{0, 0, 800, 600};
  void SetPlacement(const TRect& r) { Placement = r; }

  // Counted for the tests that follow where the keyboard goes.
  void SetFocus() {
    ++FocusCount;
    TWindow::SetFocus();
  }
  // The window has no word-completion list or typing tooltip yet; it counts the requests to hide them.
  int32_t TypingPopupsHidden = 0;
  void HideTypingPopups() { ++TypingPopupsHidden; }
  virtual void HideCaret() { CaretShown = false; }
  // After a paint hid the caret: the window asks for it to be shown again at the next idle pass.
  virtual bool MarkCaretShowPending() { return false; }
  // The window of the document view re-creates the caret; the base has none.
  virtual void UpdateCaret() {}
  // The document window refreshes its rulers; the base has none.
  virtual void UpdateRulers() {}
  // Erases the rulers' tracking lines before the view's pixels move.
  virtual void HideTrackingLines() {}
  // Takes the space of the rulers off the client rectangle, above and left of the view.
  virtual void PlaceRulers(TRect& client) {}
  // Places the split view's child controls after a layout (the document window has them); a
  // window without them gets the inactive pane and the bar drawn by its own paint.
  virtual void PlaceSplitControls() {}
  virtual bool HasSplitControls() const { return false; }
  // Sets ScrollBarRoom for the pane the document is shown in; the document window follows its
  // settings, the base keeps room for both bars.
  virtual void DecideScrollBars(const TRect& pane) {}
  // Divides the client rectangle less the rulers into the panes of a split document, places the
  // scroll bars along the right and bottom edges of the view's part and the text area in the rest.
  void ArrangeControls(const TRect& client);
  // The client rectangle less the rulers' space (all of it without rulers).
  TRect RulerFreeClient() const;
  TRect RulerSpace{};
  void BeginScrollBarUpdate() { UpdatingScrollBars = true; }
  void EndScrollBarUpdate() {
    UpdatingScrollBars = false;
    ScrollBarsChanged();
  }
  // The extent, page sizes or scroll position changed: the document window moves its bars.
  virtual void ScrollBarsChanged() {}
  void SetScrollBar(TDocScrollBar bar, int32_t max, int32_t pageSize);
  // The extent of a window drawn off-screen: the whole of it shows the document, without scroll
  // bars.
  void SetExtent(int32_t width, int32_t height);
  // Hands the region being painted to the document (layout/DocPaint.cpp).
  void Paint(TCanvas& canvas) override;

 protected:
  // A new size lays the document out for it and arranges the pages again.
  void Resized() override;
  // Shown, the window shows the form that holds it.
  void VisibleChanged() override;
};
// A document window sits in a form of its own that it fills: an MDI child of the main window once
// the main window exists (a top-level form before, and in tests without one). The form's caption
// is the document's file name. The document window installs the factory that makes its windows;
// without one the base window is made.
using TDocFormFactory = TDocFormBase* (*)(TDoc* doc, TComponent* owner);
void SetDocFormFactory(TDocFormFactory factory);
TDocFormBase* CreateDocForm(TDoc* doc);
// Destroys the window at once, or detaches it from its document and lets the window layer free it
// after the message being handled.
void ReleaseDocForm(TDocFormBase* form, bool destroyNow);
// The frame form that holds a document window (nullptr for a window without one).
TForm* DocFormFrame(TDocFormBase* form);

