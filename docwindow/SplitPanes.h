// The split view's two child controls of the document window: the inactive pane, which shows the
// picture of the other view and hands clicks, the wheel and drags over to it by swapping the
// panes, and the splitter bar, dragged with an inverted tracking line and a percentage tip.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"

class TDocForm;
class THintWindow;
class TSVInactivePane_OLEDragDrop_IDropTarget;

class TSVInactivePane : public TControl {
 public:
  explicit TSVInactivePane(TDocForm& form);
  ~TSVInactivePane() override;
  const char* ClassName() const override { return "TSVInactivePane"; }
  void Paint(TCanvas& canvas) override;
  void WndProc(TMessage& m) override;

  std::unique_ptr<TSVInactivePane_OLEDragDrop_IDropTarget> DropTarget;

 private:
  TDocForm& form_;
};

class TSVResizer : public TControl {
 public:
  explicit TSVResizer(TDocForm& form);
  const char* ClassName() const override { return "TSVResizer"; }
  void Paint(TCanvas& canvas) override;
  void WndProc(TMessage& m) override;

  // The split position (1/10,000 of the panes' extent, a multiple of 50 within 2000 to 8000) for
  // the bar moved by an offset in pixels; the position as it is when the panes have no extent.
  int32_t PosFromOffset(int32_t offset) const;
  // Shows or hides the inverted line at an offset from the bar, with the percentage tip.
  void ToggleTrackingLine(int32_t offset);
  // "45.5%" for 4550.
  static WideString TipText(int32_t position);

  bool Dragging = false;
  bool LineShown = false;
  int32_t LineOffset = 0;
  int32_t GrabOffset = 0;
  THintWindow* TipWindow = nullptr;

 private:
  bool Upright() const;
  TDocForm& form_;
  // Whether the line's inversion reached the pixels (a window that could not draw skips it, and
  // its hiding then inverts nothing).
  bool lineDrawn_ = false;
};
