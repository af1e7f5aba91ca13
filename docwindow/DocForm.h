// The document window: the window that shows one document inside the main window, its caret, its
// placement among the main window's children and the question asked when it closes.
#pragma once

#include <cstdint>
#include <functional>

#include "document/DocFormBase.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Window.h"

class TDoc;
struct TLine;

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
  // An Alt block selection: where the press landed and where the pointer is, with their x
  // relative to their lines.
  struct TBlockSel {
    TLinePos Start{}, Current{};
    int32_t StartX = 0, CurrentX = 0;
    TLinePos First{}, Last{};
  };
  TBlockSel BlockSel;
  // Whether a block selection started at BlockSel.Start may take in lines of the paragraph: not
  // across a table's edge, and inside a table only within one cell.
  bool BlockSelectionApplies(int32_t par) const;

  // The window serves the document only while the document still names it and the program runs.
  bool AcceptsTyping() const;
  // Whether the caret may be visible: focused, nothing selected, no shape selected, not a
  // preview, no mouse drag, typing settled.
  bool CaretMayShow() const;
  // Marks the caret to be shown at the next idle pass when it may show; answers that.
  bool MarkCaretShowPending();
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
  TLine* FindLineBelow(TLine* line, uint8_t part);
  void FinishCaretMove();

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

// Makes the document windows of new documents this kind of window and serves their idle requests.
void InstallDocWindow();
// The idle pass's request step for one document: shows a pending caret of the active window.
void ServeDocWindowRequests(TDoc* doc);
