// The document bar as a drop target of outside drags (text, pictures, files from another window
// or program): pausing over an inactive tab activates its document after a second, so that the
// drag can go on into the document window; the bar itself takes no drop. A drop of anything but
// a file list explains that once. The drag-and-drop layer calls these for the bar's window.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TDoc;
class TDocBar;

// Drop effects.
enum : uint32_t { kDropEffectNone = 0, kDropEffectCopy = 1, kDropEffectMove = 2 };

class TDocBarDropTarget {
 public:
  explicit TDocBarDropTarget(TDocBar& bar) : bar_(bar) {}
  // Whether drag and drop is switched on (the layer's setting; on unless set).
  bool Enabled = true;
  // The effects the source allows, remembered on enter.
  uint32_t Allowed = 0;
  // The document under the drag, waiting for its activation.
  TDoc* HoverDoc() const { return hoverDoc_; }

  uint32_t DragEnter(uint32_t allowed, bool ctrl, bool shift);
  // p in the bar's client coordinates.
  uint32_t DragOver(TPoint p, bool ctrl, bool shift);
  void DragLeave();
  // Always no effect: the bar never takes the item.
  uint32_t Drop(bool offersFileList);

 private:
  uint32_t Effect(bool ctrl, bool shift) const;
  TDocBar& bar_;
  TDoc* hoverDoc_ = nullptr;
};
