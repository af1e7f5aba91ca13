// Dragging a control within the program: a press on a drag source arms it, a move past the drag
// threshold starts the drag (the source answers CM_STARTDRAG with its drag object), every move
// asks the window under the pointer and then its parents for an accept answer (CM_DRAGOVER with
// enter, move and leave states), the release drops on the window that accepted (CM_DRAGDROP) and
// tells the source how it ended (CM_ENDDRAG). The drag object names the cursor.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/UiConsts.h"

class TWindow;

constexpr uint32_t CM_STARTDRAG = CM_BASE + 70;  // to the source; lParam: TDragMessage*, sets Object
constexpr uint32_t CM_DRAGOVER = CM_BASE + 71;   // to targets; lParam: TDragMessage*, sets Handled, Accept
constexpr uint32_t CM_DRAGDROP = CM_BASE + 72;   // to the target that accepted; lParam: TDragMessage*
constexpr uint32_t CM_ENDDRAG = CM_BASE + 73;    // to the source; lParam: TDragMessage*, Target or null

enum TDragState { dsDragEnter, dsDragMove, dsDragLeave };

class TDragObject {
 public:
  virtual ~TDragObject() = default;
  TWindow* Source = nullptr;
  // The cursor over target (null: no window of ours) with its accept answer, at a screen point.
  virtual int DragCursor(bool accepted, TWindow* target, TPoint screen) { return accepted ? crDefault : crNo; }
};

struct TDragMessage {
  std::unique_ptr<TDragObject> Object;  // CM_STARTDRAG fills it
  TDragObject* Drag = nullptr;          // the object of the running drag
  TPoint Pos{};                         // in the receiving window's client coordinates
  TDragState State = dsDragMove;
  bool Handled = false, Accept = false;
  TWindow* Target = nullptr;            // CM_ENDDRAG: the window dropped on, null when none took it
};

// Called from the source's mouse handlers with screen coordinates. A press arms; a move returns
// true while a drag runs (started past the threshold); a release ends it and returns true when a
// drag ran (the source then takes the release as no click).
void ControlDragPress(TWindow& source, TPoint screen);
bool ControlDragMove(TPoint screen);
bool ControlDragRelease(TPoint screen);
// Ends a running drag without a drop (the source learns it with a null target).
void CancelControlDrag();
bool ControlDragActive();
// The window the pointer is over (the deepest shown window of ours), null when none.
TWindow* WindowAtScreen(TPoint screen);
