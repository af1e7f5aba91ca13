// A resize edge: one edge of a control declared as a grip. A left press within the grip starts
// sizing with the mouse captured; every move proposes the distance of the mouse from the opposite
// (outer) edge, which the sizing callback may snap and the limits bound; the sized callback gets
// each new size. Over the grip the control shows the size cursor. The control feeds its mouse
// messages in (it keeps its own handlers for everything else).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/ui/Window.h"

enum TEdgeSide : uint8_t { esLeft, esTop, esRight, esBottom };

class TResizeEdge {
 public:
  TResizeEdge(TWindow& owner, TEdgeSide side) : Side(side), owner_(owner) {}

  TEdgeSide Side;
  int32_t Grip = 4;
  int32_t Minimum = 0;
  int32_t Maximum = std::numeric_limits<int32_t>::max();
  bool Enabled = true;
  // Snaps a proposed size (a whole number of rows, ...); unset keeps it.
  std::function<int32_t(int32_t proposed)> OnSizing;
  // A new size, once per change.
  std::function<void(int32_t size)> OnSized;

  bool InGrip(TPoint p) const;
  // The size cursor of the edge's direction.
  int SizeCursor() const;
  // True when the edge took the message. MouseMove also sets the owner's cursor over the grip
  // and gives back the cursor it found there when the mouse leaves the grip.
  bool MouseDown(TPoint p);
  bool MouseMove(TPoint p);
  bool MouseUp();
  // Ends sizing without a further change (cancel mode, right button, lost capture).
  void Cancel();
  bool Sizing() const { return sizing_; }
  // The size a point asks for: the distance from the outer edge, snapped and bounded.
  int32_t SizeAt(TPoint p) const;

 private:
  TWindow& owner_;
  bool sizing_ = false;
  bool cursorSet_ = false;
  int savedCursor_ = 0;
  int32_t last_ = -1;
};
