// The program's own scroll bar, painted in the interface colours so that it follows the light and
// dark colour modes: two arrows, a track with its thumb, and optionally three browse buttons and a
// spare cell at the far end.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/ui/Controls.h"

class TScrollBarEx : public TControl {
 public:
  // The parts, by index.
  enum : uint8_t {
    sbFirstArrow = 0,
    sbTrack = 1,
    sbThumb = 2,
    sbSecondArrow = 3,
    sbBrowseUp = 4,
    sbBrowseMiddle = 5,
    sbBrowseDown = 6,
    sbSpare = 7,
    sbNone = 255
  };
  // The repeat timer's id and period; stepping starts on its 11th tick.
  static constexpr uint32_t kRepeatTimer = 1, kRepeatMs = 50;

  explicit TScrollBarEx(TComponent* owner, bool vertical = true);
  ~TScrollBarEx() override;
  const char* ClassName() const override { return "TScrollBarEx"; }

  bool Vertical() const { return orientation_ == 1; }
  void SetVertical(bool vertical) { orientation_ = vertical ? 1 : 0; }
  // Bit n asks for part n (initially the arrows, track and thumb).
  uint8_t WantedParts = 0x0F;
  uint8_t VisibleParts() const { return visible_; }
  bool PartVisible(int part) const { return part >= 0 && part < 8 && (visible_ >> part & 1); }
  const TRect& PartRect(int part) const { return parts_[part]; }
  uint8_t HotPart() const { return hot_; }
  uint8_t PressedPart() const { return pressed_; }
  int32_t MovableLength() const { return movable_; }

  int32_t Min = 0, Max = 100, Position = 0, SmallChange = 1, LargeChange = 1, PageSize = 0;

  std::function<void(TScrollBarEx&)> OnChange;      // the position changed
  std::function<void(TScrollBarEx&)> OnThumbTrack;  // the thumb was pressed or dragged
  std::function<void(TScrollBarEx&, int part)> OnButtonClick;  // a browse button was clicked
  std::function<void(TScrollBarEx&)> OnEndScroll;   // released, capture lost or cancelled

  // Clamped to Min..Max - PageSize + 1; a change recalculates, repaints and fires OnChange.
  void SetPosition(int32_t value);
  // Lays the parts out for a length along the bar (0: the control's own).
  void Recalculate(int32_t length = 0);
  // Between these two, changes of Min, Max and PageSize recalculate and repaint once at the end,
  // and only when one of them changed.
  void BeginChange();
  void EndChange();
  // The visible part under a point of the client area, or sbNone.
  uint8_t HitTest(int32_t x, int32_t y) const;
  void PaintTo(TCanvas& c, int32_t dx, int32_t dy);
  void Paint(TCanvas& c) override { PaintTo(c, 0, 0); }

 protected:
  void Resized() override;

 private:
  int32_t Cell() const;
  int32_t Along(intptr_t lParam) const;
  void Step();
  void StopTimer();
  void EndScroll();

  TPoint mouse_;  // the last mouse point seen (the bar holds the capture while pressed)
  int32_t anchor_ = 0, grab_ = 0;
  int32_t movable_ = 0;
  int32_t repeat_ = 0;
  int32_t savedMin_ = 0, savedMax_ = 0, savedPage_ = 0;
  uint8_t orientation_ = 1;
  uint8_t visible_ = 0;
  std::array<TRect, 8> parts_{};
  uint8_t hot_ = sbNone, pressed_ = sbNone;
};
