// The document bar as a drop target of outside drags (text, pictures, files from another window
// or program): pausing over an inactive tab activates its document after a second, so that the
// drag can go on into the document window; the bar itself takes no drop. A drop of anything but
// a file list explains that once. The drag-and-drop layer calls these for the bar's window.
#pragma once

#include <cstdint>

#include "platform/gfx/GfxTypes.h"
#include "platform/ui/DragDrop.h"

class TDoc;
class TDocBar;

// Drop effects.
enum : uint32_t { kDropEffectNone = DROPEFFECT_NONE, kDropEffectCopy = DROPEFFECT_COPY, kDropEffectMove = DROPEFFECT_MOVE };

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

// The bar's registration with the drag-and-drop layer for its window's lifetime. Being the bar's
// own target, it keeps dropped files from falling through to the main window: a file list let go
// over the bar opens nothing.
class TDocBar_OLEDragDrop_IDropTarget : public TDropTarget {
 public:
  explicit TDocBar_OLEDragDrop_IDropTarget(TDocBar& bar);
  ~TDocBar_OLEDragDrop_IDropTarget() override;
  void DragEnter(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  void DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) override;
  void DragLeave() override;
  void Drop(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) override;
  TDocBarDropTarget Logic;

 private:
  TDocBar& bar_;
};
