// Drag and drop between windows and programs. A data object offers representations (MIME types
// with the storage kind each travels in) rendered on request; a window registers a drop target
// that is told when a drag enters, moves over, leaves or drops on it; a drag source runs
// DoDragDrop, which asks it whether to go on and what feedback to give until the drag ends.
// Without a display the drag runs inside the process over its own windows; a display host
// installs a system drag host that carries drags to and from other programs. Drags arriving at
// our windows, from the system or from the process, go through one tracker, which also hands
// files to windows that accept them (WM_DROPFILES) when no drop target of their own lies there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/Clipboard.h"
#include "platform/ui/Geometry.h"

class TWindow;

// Drop effects.
constexpr uint32_t DROPEFFECT_NONE = 0;
constexpr uint32_t DROPEFFECT_COPY = 1;
constexpr uint32_t DROPEFFECT_MOVE = 2;
// Storage kinds of a representation: a memory block, a picture object, a metafile.
constexpr uint32_t TYMED_HGLOBAL = 1;
constexpr uint32_t TYMED_GDI = 16;
constexpr uint32_t TYMED_ENHMF = 64;

struct TDragFormat {
  std::string Mime;
  uint32_t Storage = TYMED_HGLOBAL;
};

class TDataObject {
 public:
  virtual ~TDataObject() = default;
  // The representations on offer, the preferred first.
  virtual std::vector<TDragFormat> Formats() = 0;
  // Renders one representation; false when it is not offered or could not be made.
  virtual bool GetData(const TDragFormat& format, std::string& data) = 0;
};

// A data object of representations made beforehand (other programs' drags, dropped files).
class TItemsDataObject : public TDataObject {
 public:
  explicit TItemsDataObject(TClipItems items) : Items(std::move(items)) {}
  std::vector<TDragFormat> Formats() override;
  bool GetData(const TDragFormat& format, std::string& data) override;
  TClipItems Items;
};

// The names of the representations with empty contents: what a target may look at before the drop.
TClipItems OfferedNames(TDataObject& data);
// Every representation rendered (those that fail are left out): what a drop hands to a reader.
TClipItems RenderAll(TDataObject& data);

class TDropTarget {
 public:
  virtual ~TDropTarget() = default;
  // Points are on the screen; keyState holds MK_LBUTTON, MK_SHIFT and MK_CONTROL; effect comes in
  // as the effects the source allows and goes out as the one the target would take.
  virtual void DragEnter(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
  virtual void DragOver(uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
  virtual void DragLeave() = 0;
  virtual void Drop(TDataObject& data, uint32_t keyState, TPoint screen, uint32_t& effect) = 0;
};

// A window's drop target (not owned); revoked before the window or the target goes.
void RegisterDragDrop(TWindow* w, TDropTarget* target);
void RevokeDragDrop(TWindow* w);
TDropTarget* RegisteredDropTarget(const TWindow* w);

enum TDragAnswer : uint8_t { dragContinue, dragDrop, dragCancel };

class TDropSource {
 public:
  virtual ~TDropSource() = default;
  // Asked over and over while the drag runs: go on, drop here or give up.
  virtual TDragAnswer QueryContinueDrag(bool escapePressed, uint32_t keyState) = 0;
  // The effect the target under the pointer would take; false when the source set the cursor itself.
  virtual bool GiveFeedback(uint32_t effect) { return true; }
};

// Runs a drag of data until it is dropped or given up: dragDrop with the effect the target took,
// or dragCancel with DROPEFFECT_NONE.
TDragAnswer DoDragDrop(TDataObject& data, TDropSource& source, uint32_t allowed, uint32_t& effect);

// Carries drags out of the process (installed by a display host).
class TSystemDragHost {
 public:
  virtual ~TSystemDragHost() = default;
  virtual TDragAnswer RunDrag(TDataObject& data, TDropSource& source, uint32_t allowed, uint32_t& effect) = 0;
};
// nullptr: drags stay inside the process.
void SetSystemDragHost(TSystemDragHost* host);
// Whether a drag out of a window is running now.
bool DragInProgress();
// The innermost shown window of ours under a screen point (pop-ups aside), nullptr when none.
TWindow* WindowAtScreenPoint(TPoint screen);

// The drag over our windows now. Points are in the client area of the top-level window given.
class TDropTracker {
 public:
  // The pointer moved to a point (entering a window's target when it is a new one): the effect
  // the window there would take.
  uint32_t Motion(TWindow* top, TPoint p, TDataObject& data, uint32_t keyState, uint32_t allowed);
  // The drag left our windows (or was given up).
  void Leave();
  // Drops at a point: the effect taken (DROPEFFECT_NONE when nobody took the data).
  uint32_t Drop(TWindow* top, TPoint p, TDataObject& data, uint32_t keyState, uint32_t allowed);
  // The effect the last motion answered.
  uint32_t LastEffect() const { return lastEffect_; }
  // A target's window went away: the drag over it is forgotten without a leave.
  void Forget(uint32_t handle);

 private:
  // The innermost window at the point with a drop target or accepting files (nullptr: none).
  static TWindow* TargetAt(TWindow* top, TPoint p);
  uint32_t FileEffect(TDataObject& data, uint32_t allowed) const;
  uint32_t current_ = 0;  // the handle of the window the drag is over
  uint32_t lastEffect_ = 0;
};
TDropTracker& DropTracker();
