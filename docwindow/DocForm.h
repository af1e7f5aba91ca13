// The document window: the window that shows one document inside the main window, its caret, its
// placement among the main window's children and the question asked when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/DocFormBase.h"
#include "docwindow/MouseInput.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Window.h"

class TBitmap;
class TDoc;
class THintWindow;
class TField;
class TRuler;
class TShape;
class TScrollBarEx;
class TSVInactivePane;
class TSVResizer;
struct THintInfo;
struct THitTestRec;
struct TCellRect;
struct TLine;

// Ends what a navigation key or a mouse press ends: typing over several ranges and an open
// composition (docwindow/Keyboard.cpp).
void CancelPendingInput(TDoc& d);

class TDocForm : public TDocFormBase {
 public:
  TDocForm(TDoc* doc, TComponent* owner);

  // The goal column of vertical caret moves (unset: INT32_MIN).
  int32_t GoalX = INT32_MIN;
  // The unit a mouse selection goes by (4: words, after a double click), the word the latest
  // double click selected, and the position of the previous word-wise extension (paragraph
  // INT32_MIN: none).
  uint8_t SelectUnit = 0;
  TTextRange DoubleClickWord{};
  TLinePos WordExtendPar{TTextPos{INT32_MIN, 0}, 0, 0};

  // Extends the selection from the anchor to a position, by characters or by whole words (the
  // editing option, or after a double click); Ctrl adds the range to the saved ones.
  void ExtendSelectionTo(const TLinePos& pos);
  // Moves the caret to a position out of hidden text and makes it visible; the selection stays.
  void MoveCaretVisibly(TLinePos pos);
  // Selects whole list paragraphs by their numbers from a click at a position: mode 1 the
  // clicked item, 2 every item of its list at its level (all of a single-level list), 3 every
  // item of its list; a Ctrl paragraph (0 or more) is added or taken out of the items selected.
  void SelectListItems(const TLinePos& at, uint8_t mode, int32_t ctrlPar);
  // An Alt block selection: where the press landed and where the pointer is, with their x
  // relative to their lines.
  struct TBlockSel {
    TLinePos Start{}, Current{};
    int32_t StartX = 0, CurrentX = 0;
    TLinePos First{}, Last{};
  };
  TBlockSel BlockSel;
  // The lines of the latest block selection with no character in the block: for each, the number
  // of the block's ranges before it (a copy of the block puts an empty line there).
  std::vector<int32_t> BlockGaps;
  // Whether a block selection started at BlockSel.Start may take in lines of the paragraph: not
  // across a table's edge, and inside a table only within one cell.
  bool BlockSelectionApplies(int32_t par) const;

  // The window serves the document only while the document still names it and the program runs.
  bool AcceptsTyping() const;
  // Whether the caret may be visible: focused, nothing selected, no shape selected, not a
  // preview, no mouse drag, typing settled.
  bool CaretMayShow() const;
  // Marks the caret to be shown at the next idle pass when it may show; answers that.
  bool MarkCaretShowPending() override;
  // Shows the caret (the idle pass calls it when a show is pending).
  void ShowCaretNow();
  void HideCaret() override;
  // Re-creates the caret for the typing format and the caret position; shown at the next idle pass.
  void UpdateCaret() override;

  // Client pixels to document view pixels and back, and whether a client point is in the text area.
  TPoint ClientToDoc(int32_t x, int32_t y) const;
  TPoint DocToClient(int32_t x, int32_t y) const;
  bool PtInTextRect(TPoint p) const;

  // Whether the window may close: asks to save a modified document (Yes, No, Cancel).
  bool FormCloseQuery();
  // The window's close button agreed to close: the dispatcher closes the document (and with it
  // the window) once the closing message is over, so no handler runs on a freed window.
  void FormClose();
  // The icon of the document's file type that the frame's caption shows (kept alive here).
  std::shared_ptr<TBitmap> WindowIcon;
  // Gives the frame the icon of the document's file type: by its name's extension, or for a name
  // without one by the format it is saved in (a new document's RTF).
  void UpdateWindowIcon();
  // A child of the main window became active (LParam: the activated child's handle): its
  // document becomes the active one.
  void WMMDIActivate(TMessage& m);
  // Ends every mouse mode: feedback, timers, capture and the rulers' drags; what was selected stays.
  void CancelMode();

  // ----- Keyboard (docwindow/Keyboard.cpp, CaretKeys.cpp, Typing.cpp) -----
  // The latest key notification's virtual key (0 after a typed character), the dead character
  // waiting for its character (0: none), an Enter held back until its key-up while a dead key
  // waits (and its shift state), and the tick of the first arrow that moved selected shapes.
  int32_t LastKeyCode = 0;
  int32_t DeadCharPending = 0;
  uint8_t DeferredEnter = 0;
  uint8_t DeferredEnterShift = 0;
  uint32_t NudgeStartTick = 0;
  // The goal column's left edge (pixels), the table box id around it (-1: none) and the caret's
  // client rectangle kept while PageUp and PageDown repeat.
  int32_t GoalOriginX = 0;
  int32_t GoalTableId = -1;
  TRect PageKeyRect{};
  // The key-down road and the other key messages; each answers the message's result.
  void CNKeyDown(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMKeyUp(TMessage& m);
  void WMDeadChar(TMessage& m);
  void WMSysKeyDown(TMessage& m);
  void WMSysKeyUp(TMessage& m);
  void WMSysChar(TMessage& m);
  void CNChar(TMessage& m);
  void WMImeComposition(TMessage& m);
  void WMImeEndComposition(TMessage& m);
  // Puts the input method's candidate window at the caret.
  void PlaceCompositionWindow();
  // Types one character as the user would (result: the key message's result, nil without one).
  void InsertTypedChar(char16_t ch, intptr_t* result);
  // Alt codes ("65", "0196", "X" for Alt+X).
  void ToggleHexCode(const WideString& code);
  // The navigation keys PageUp to Down with a shift state (1 Shift, 2 Alt, 4 Ctrl).
  void NavigationKey(uint16_t key, uint8_t shift);
  void EnsureGoalColumn();
  void ClearGoalColumn() { GoalX = INT32_MIN; }
  int32_t NearestOffsetInLine(TLine* line, bool extending);
  TLine* FindLineAbove(TLine* line, uint8_t part);
  // Moves the header and footer editing to the next area up or down; false when there is none.
  bool SwitchHeaderFooterArea(bool up);
  // Tab and Shift+Tab with shapes selected: the next or previous shape becomes the selected one.
  void CycleSelectedShapes(bool forward);
  // An arrow key with shapes selected: moves them (resizes them with Shift) as one operation.
  void NudgeSelectedShapes(uint16_t vk, bool resize);
  TLine* FindLineBelow(TLine* line, uint8_t part);
  void FinishCaretMove();
  // Shift with an arrow on a block of selected cells: the block grows or shrinks by a cell or a
  // row, or the selection leaves the table.
  void CellRectangleKey(uint16_t key, TCellRect& block);
  // The merged cell the caret last entered by Left or Right from one of its continuation cells
  // (paragraphs; -1: none), so that the way out goes on from that continuation.
  int32_t MergedContinuationPar = -1;
  int32_t MergedCellFirstPar = -1;
  bool MergedCellStillHolds(TDoc& d) const;
  int32_t EnterMergedCell(TDoc& d, int32_t continuation, bool fromBelow);

  // ----- Scrolling, wheel, zoom and auto-scroll (docwindow/Scrolling.cpp) -----
  // The two scroll bars along the view's right and bottom edges (nil in a window drawn
  // off-screen, which has none).
  TScrollBarEx* VertBar = nullptr;
  TScrollBarEx* HorzBar = nullptr;
  // The mouse move the auto-scroll timer replays: its key state and client point (relative to
  // the dragging ruler when one drags), and when auto-scrolling was armed.
  uint32_t AutoScrollKeys = 0;
  TPoint AutoScrollPoint{};
  uint32_t AutoScrollTick = 0;
  void ScrollBarsChanged() override;
  void ScrollBarChange(TScrollBarEx& bar);
  void BrowseButtonClick(TScrollBarEx& bar, int button);
  // Answers non-zero when no hint applies (the hint message's result).
  intptr_t BrowseButtonHint(TScrollBarEx& bar, THintInfo& info);
  // Shift: 1 Shift, 4 Ctrl, 8 left button, 16 right button; distance: 120 a notch; lines: per
  // notch (-1: a page); direction: +1 towards the user, -1 away.
  void MouseWheel(uint8_t shift, int32_t distance, int32_t lines, int32_t direction);
  // x INT32_MIN: the text area's centre.
  void ZoomAt(int32_t x, int32_t y, bool followSwapped, bool zoomIn, uint8_t shift);
  void StartAutoScroll();
  void WMTimer(TMessage& m);
  void WMMouseWheelMessage(TMessage& m);

  // ----- Drag feedback and the hand tool (docwindow/DragFeedback.cpp) -----
  // An inline picture being resized: handle 1-8 (1 2 3 top, 4 5 sides, 6 7 8 bottom), the grab
  // offset, the size limits, the starting and current rectangle (document view pixels), and the
  // picture's own size in twips with its scales (percent) and aspect lock.
  struct TInlineResize {
    TObject* Object = nullptr;
    int32_t Par = 0, Line = 0;
    uint8_t Handle = 0;
    TPoint Grab{};
    int32_t MinWidth = 1, MinHeight = 1, MaxWidth = INT32_MAX, MaxHeight = INT32_MAX;
    TRect Start{}, Current{};
    int32_t TwipsWidth = 0, TwipsHeight = 0, ScaleX = 100, ScaleY = 100;
    bool LockAspect = false;
    uint8_t Drawn = 0;
  };
  TInlineResize InlineResize;
  // A table move (kind 0), table resize (1) or border drag (2): grab offset, confining bounds,
  // start and last drawn point (document view pixels), the table's corner points, the border
  // kind (4 left, 5 right, 7 bottom), the table's left and right edge and height in twips, the
  // border's position in twips and the column edges it may snap to, and the values the release
  // applies.
  struct TDragLine {
    uint8_t Kind = 0;
    TPoint Grab{};
    TRect Bounds{};
    TPoint Start{}, Last{};
    TRect Table{};
    uint8_t BorderKind = 0;
    int32_t TableLeftTwips = 0, TableRightTwips = 0, TableHeightTwips = 0;
    int32_t BorderTwips = 0;
    std::vector<int32_t> ColumnEdges;
    int32_t ChosenX = 0, ChosenY = 0;
    uint8_t Drawn = 0;
  };
  TDragLine DragLine;
  // Frames of moved or resized floating shapes: client rectangles as last drawn.
  struct TShapeFrames {
    std::vector<TRect> Frames;
    uint8_t Drawn = 0;
  };
  TShapeFrames ShapeMove, ShapeResize;
  // Where a middle-button pan started (client), and a hand-tool scroll's start: the scroll
  // position and the client point.
  TPoint PanOrigin{};
  struct THandScroll {
    int32_t ScrollX = 0, ScrollY = 0;
    TPoint Point{};
  };
  THandScroll HandScrollStart;
  // The pointer positions the hand scroll allows (client pixels).
  TRect HandClip{};
  // An OLE drag over the window: whether it carries a clip of the clip library, and whether the
  // drop target last answered copy.
  bool OleDragIsClip = false;
  bool OleDropEffectCopy = false;
  // The text area paints, then the drag drawings shown go back on its fresh pixels.
  void Paint(TCanvas& canvas) override;
  // The drawn copy of the drop marker (the document keeps whether it is shown).
  void ShowDragStatus();
  void XorInlineResizeFrame();
  void TrackInlineResize(int32_t x, int32_t y);
  void XorDragLine();
  void TrackTableDrag(int32_t x, int32_t y);
  void XorMoveFrames();
  void XorResizeFrames();
  void ShowPanOrigin();
  void HidePanOrigin();
  void EraseDragFeedback();
  void StartHandScroll(int32_t x, int32_t y);
  // The point the pointer is held to (the hand scroll confines it), in client pixels.
  TPoint HandScrollTo(int32_t x, int32_t y);
  void EndHandScroll();
  // Sets the window's pointer by the number of the mouse input's table (0-9 system, 10 and up
  // the program's pictures).
  void SetPointer(int32_t number);

  // ----- Scroll tip (docwindow/ScrollTip.cpp) -----
  int32_t ScrollTipPage = INT32_MIN;
  WideString ScrollTipText;
  THintWindow* ScrollTipWindow = nullptr;
  int32_t ScrollTipWidth = 0;
  void ShowScrollTip(TScrollBarEx& bar);
  void HideScrollTip(TScrollBarEx& bar);
  // The tip's lines for a thumb position (empty: no tip), as ShowScrollTip would show them;
  // page: the page found (-1 when none).
  WideString ScrollTipTextAt(int32_t thumb, int32_t& page);

  // ----- The left button and mouse moves (docwindow/MouseDown.cpp, MouseMove.cpp, MouseUp.cpp) -----
  TMouseInput Mouse;
  void WMLButtonDown(TMessage& m);
  void WMLButtonDblClk(TMessage& m);
  // A double click on a SYMBOL field (without Ctrl, outside a note's marks) selects it and shows
  // its character in the symbol window; false when the field is not such a one.
  bool EditSymbolField(TField* field, uint32_t keys);
  void WMMouseMove(TMessage& m);
  void WMLButtonUp(TMessage& m);
  // A drag takes the mouse, and Esc may end it from anywhere; ReleaseMouse gives both back.
  void CaptureMouse();
  void ReleaseMouse();
  // The HYPERLINK field, or PAGEREF or NOTEREF field with its hyperlink switch, at a position.
  TField* LinkFieldAt(const TTextPos& pos) const;
  // The pointer number for text under the mouse while no drag runs (0: none chosen).
  int32_t HoverPointer(uint32_t keys, const THitTestRec& hit);
  // Whether the selection holds a break a note may not take (codes 3, 6, 8) or a note mark.
  bool SelectionHasBreaks();

 private:
  void PressText(uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit, bool triple);
  // What a double click does at a point by what lies under it (docwindow/DoubleClick.cpp).
  void DoubleClickAt(uint32_t keys, int32_t x, int32_t y, const THitTestRec& hit);
  void PressTableZone(const THitTestRec& hit, bool triple);
  // Ctrl+click in a table's strip: adds the cell, column, row or table to the selection, or takes
  // it out again when it is selected already.
  void AddTableZone(const THitTestRec& hit, bool triple);
  // The cells of every row that lie in the columns from one cell's to another's; the saved
  // selection stays before them when asked.
  void SelectColumns(int32_t parA, int32_t parB, bool keepSaved);
  void DragSelectTo(uint32_t keys, const THitTestRec& hit);
  void DragTextTo(const THitTestRec& hit);
  void DropText(uint32_t state, bool markerDrawn);

 public:
  // ----- Right and middle buttons, context menus (docwindow/RightMiddle.cpp, ContextMenus.cpp) -----
  // The text position of the latest right press on a paragraph (paragraph INT32_MIN: none).
  TLinePos RightClickPos{TTextPos{INT32_MIN, 0}, 0, 0};
  // The exclusion rectangle (screen) of a menu opened from the keyboard; nil otherwise.
  const TRect* ContextMenuParams = nullptr;
  TRect ContextMenuExclude{};
  void WMRButtonDown(TMessage& m);
  void WMRButtonUp(TMessage& m);
  void WMRButtonDblClk(TMessage& m);
  void WMMButtonDown(TMessage& m);
  void WMMButtonUp(TMessage& m);
  // The context-menu key: a right press at the caret whose menu keeps clear of the caret line.
  void WMContextMenu();
  // The menu set the selection information gives (field type 255: no field under the point).
  uint16_t ContextMenuKinds(uint8_t fieldType);
  void ShowContextMenus(TPoint screen, uint16_t set);
  // The spell-check menu of the spell checker's current word, C the clicked position.
  void ShowSpellMenu(const TLinePos& clicked);
  bool SelectionIsMisspelledWord();
  TPoint ClientToScreenPoint(TPoint p) const;
  // The tip over a link, a note mark or the band above a page (docwindow/Tips.cpp).
  void CMHintShow(TMessage& m);
  // The link, note mark or gap band under the pointer, whose change starts the tip over.
  const void* TipTarget = nullptr;
  void TrackTipTarget(int32_t x, int32_t y);

 private:
  int32_t rightPressDepth_ = 0;
  void RightPressMenu(TMessage& m, int32_t x, int32_t y, bool& again);
  // A right click on a floating shape not selected: it becomes the only selected shape.
  void SelectOnlyShape(TShape& shape);

 public:
  // ----- Rulers (docwindow/Ruler.cpp, RulerEdit.cpp) -----
  // The horizontal and the vertical ruler.
  TRuler* Rulers[2] = {nullptr, nullptr};
  void UpdateRulers() override;
  void PlaceRulers(TRect& client) override;
  void DecideScrollBars(const TRect& pane) override;
  void HideTrackingLines() override;

  // ----- Split view (docwindow/SplitPanes.cpp) -----
  // The inactive pane and the splitter bar, made by the first split layout and kept.
  TSVInactivePane* InactivePane = nullptr;
  TSVResizer* Resizer = nullptr;
  // The live pane of a client rectangle (all of it unless split) and, when asked, the bar and the
  // other pane.
  void CalcSplitRects(const TRect& client, TRect& active, TRect* splitter = nullptr, TRect* inactive = nullptr) const;
  void PlaceSplitControls() override;
  bool HasSplitControls() const override { return true; }

 protected:
  void WndProc(TMessage& m) override;
};

// The window of the active document, nullptr when none or when it has no document window.
TDocForm* ActiveDocForm();
// The document window of a document (nullptr without one).
TDocForm* DocFormOf(TDoc* doc);

// The answer to the save question on closing: 0 Cancel, 1 Yes, 2 No. Tests script it; the
// dialogs install the message box.
using TSaveQuestion = std::function<int(const WideString& docName)>;
void SetSaveQuestion(TSaveQuestion ask);
// Set while the toolbar customisation dialog is open: windows refuse to close and hide the caret.
bool& CustomizingToolbars();
// The colour behind the icons of document windows' captions (the frame's caption colour).
TColor& WindowIconBackground();

// The cascade of new document windows in a document area of the given size: the first child at
// (6, 6), each further one offset by step (the frame plus the caption height); back to (6, 6)
// when less than two minimum window sizes plus the offset remain. The window reaches 12 pixels
// short of the area's right and bottom edges. The offsets carry from one window to the next.
struct TCascadeOffsets {
  int32_t X = 0, Y = 0;
};
TRect CascadePlacement(int32_t areaWidth, int32_t areaHeight, bool onlyChild, int32_t step, TCascadeOffsets& offsets);
// The smallest width and height of a document window.
constexpr int32_t kMinDocWindowSize = 100;

// One tick of the middle-button pan of the active document window (the main window's timer).
void MiddleButtonPanStep();
void MiddleButtonPanStep(TDocForm& form);

// Makes the document windows of new documents this kind of window and serves their idle requests.
void InstallDocWindow();
// The idle pass's request step for one document: shows a pending caret of the active window.
void ServeDocWindowRequests(TDoc* doc);
