/*
 * Answers queries by scanning the recorded calls in order.
 */
#include "platform/gfx/CanvasRecorder.h"

// The pointers lead into Calls, so a later Add or Clear can leave them dangling.
std::vector<const TCanvasCall*> TCanvasRecorder::Of(TCanvasCallKind kind) const {
  std::vector<const TCanvasCall*> out;
  for (const TCanvasCall& c : Calls)
    if (c.Kind == kind) out.push_back(&c);
  return out;
}

size_t TCanvasRecorder::Count(TCanvasCallKind kind) const {
  size_t n = 0;
  for (const TCanvasCall& c : Calls) n += c.Kind == kind;
  return n;
}

// Joins without separators: "ab" then "c" gives "abc".
WideString TCanvasRecorder::AllText() const {
  WideString out;
  for (const TCanvasCall& c : Calls)
    if (c.Kind == ccText) out += c.Text;
  return out;
}
