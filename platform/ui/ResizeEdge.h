// A resize edge: one edge of a control declared as a grip. A left press within the grip starts
// sizing with the mouse captured; every move proposes the distance of the mouse from the opposite
// (outer) edge, which the sizing callback may snap and the limits bound; the sized callback gets
// each new size. Over the grip the control shows the size cursor. The control feeds its mouse
// messages in (it keeps its own handlers for everything else).
//
// A sizing border is the same edge put on a part of its owner (a control inside it, or the owner
// itself) with what an editor of sizes wants on top: the strip is painted in a colour, the grip
// keeps the distance the pointer was pressed at, a label beside the pointer and an inverted line
// on the owner show the size while dragging, the size is reported once at the release, and a
// double click asks for the default size.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "platform/rtl/Types.h"
#include "platform/ui/Window.h"

class TCanvas;
class TControl;

enum TEdgeSide : uint8_t { esLeft, esTop, esRight, esBottom };

class TResizeEdge {
 public:
  TResizeEdge(TWindow& owner, TEdgeSide side);
  ~TResizeEdge();
  TResizeEdge(const TResizeEdge&) = delete;
  TResizeEdge& operator=(const TResizeEdge&) = delete;

  TEdgeSide Side;
  int32_t Grip = 4;
  int32_t Minimum = 0;
  int32_t Maximum = std::numeric_limits<int32_t>::max();
  bool Enabled = true;
  // Snaps a proposed size (a whole number of rows, ...); unset keeps it.
  std::function<int32_t(int32_t proposed)> OnSizing;
  // A new size, once per change.
  std::function<void(int32_t size)> OnSized;

  // The sizing-border additions. The part sized, in the owner's client coordinates (unset: the
  // owner's client rectangle); the grip reaches Outside pixels beyond the part's edge.
  bool HasPart = false;
  TRect Part{};
  int32_t Outside = 0;
  // The length of the strip and the line across the edge (0: the part's own).
  int32_t Extent = 0;
  // Where the pointer was pressed within the grip is kept, so that the edge does not jump.
  bool HoldGrab = false;
  // The label's text for a size while dragging (unset: no label).
  std::function<WideString(int32_t size)> Label;
  // The inverted line on the owner where the edge would go, while dragging.
  bool ShowLine = false;
  // Once at the release, with the size reached (when it moved at all).
  std::function<void(int32_t size)> OnSizeSet;
  // A double click on the grip.
  std::function<void()> OnReset;

  bool InGrip(TPoint p) const;
  // The grip's rectangle in the owner.
  TRect GripRect() const;
  // The size cursor of the edge's direction.
  int SizeCursor() const;
  // True when the edge took the message. MouseMove also sets the owner's cursor over the grip
  // and gives back the cursor it found there when the mouse leaves the grip.
  bool MouseDown(TPoint p);
  bool MouseMove(TPoint p);
  bool MouseUp();
  bool MouseDoubleClick(TPoint p);
  // Any mouse message of the owner (button down, move, up, double click, cancel mode, lost
  // capture); true when taken.
  bool MouseMessage(TMessage& m);
  // Ends sizing without a further change (cancel mode, right button, lost capture).
  void Cancel();
  bool Sizing() const { return sizing_; }
  // The size a point asks for: the distance from the outer edge, snapped and bounded.
  int32_t SizeAt(TPoint p) const;
  // The size the drag has reached (-1 before the first move).
  int32_t Current() const { return last_; }
  // The grip painted as a strip of colour, over the part's extent.
  void PaintStrip(TCanvas& c, uint32_t color) const;
  // The label window while one is shown (tests read its text).
  TControl* LabelWindow() const;

 private:
  TRect Frame() const;
  void InvertLine();
  void UpdateLabel(TPoint p);
  TWindow& owner_;
  bool sizing_ = false;
  bool cursorSet_ = false;
  int savedCursor_ = 0;
  int32_t last_ = -1;
  int32_t grab_ = 0;
  bool lineShown_ = false;
  TRect line_{};
  std::unique_ptr<TControl> label_;
};
