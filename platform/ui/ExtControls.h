// Controls of the settings dialogs beyond the standard set: the up-down button, the scroll bar
// with 32-bit positions, the track bar, the check list box, the speed button, the progress bar
// and the bevel. Drawn in the theme of Controls.h.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollBarKind.h"


// Two arrow halves, up (or right) and down (or left); a held arrow repeats.
class TUpDown : public TControl {
 public:
  explicit TUpDown(TComponent* owner);
  const char* ClassName() const override { return "TUpDown"; }
  TScrollBarKind Orientation = sbVertical;
  // An arrow was pressed (and again for every repeat while it is held).
  std::function<void(TObject* sender, bool up)> OnArrow;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  // The half held down: 1 up, -1 down, 0 none.
  int Pressed() const { return pressed_; }

 private:
  void Fire();
  int pressed_ = 0;
};

// A scroll bar of 32-bit range, position and page. Arrows, the track and the thumb send the
// bar a scroll message of its kind (WM_HSCROLL or WM_VSCROLL) with the scroll code; the bar's
// handling of those moves the position (Scroll).
class TScrollBar : public TControl {
 public:
  explicit TScrollBar(TComponent* owner);
  const char* ClassName() const override { return "TScrollBar"; }
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  int32_t PageSize() const { return page_; }
  int32_t SmallChange = 1, LargeChange = 1;
  // Sets the range and the position (kept within it); OnChange when the position moved.
  void SetParams(int32_t position, int32_t min, int32_t max);
  void SetPosition(int32_t position) { SetParams(position, min_, max_); }
  void SetPage(int32_t page);
  // The thumb's position while it is dragged (the position otherwise).
  int32_t TrackPos() const { return dragging_ ? track_ : position_; }
  TNotifyEvent OnChange;
  // Every scroll code, with the position it leads to (a handler may change it).
  std::function<void(TObject* sender, uint32_t code, int32_t& position)> OnScroll;

  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 protected:
  // The position a scroll code leads to: lines and pages from the position, the thumb codes from
  // the track position; computed in 64 bits and kept within Min..Max.
  virtual int32_t ScrollTarget(uint32_t code);
  void Resized() override { Invalidate(); }

 private:
  void Scroll(uint32_t code);
  int Length() const { return kind_ == sbHorizontal ? Width() : Height(); }
  int Thick() const { return kind_ == sbHorizontal ? Height() : Width(); }
  int ArrowSize() const;
  // The thumb's start and length along the track, in pixels from the control's start.
  void ThumbSpan(int32_t pos, int& start, int& length) const;
  int32_t PosAtPixel(int pixel) const;
  TScrollBarKind kind_ = sbHorizontal;
  int32_t min_ = 0, max_ = 100, position_ = 0, page_ = 0, track_ = 0;
  bool dragging_ = false;
  int dragOffset_ = 0;
  uint32_t held_ = SB_ENDSCROLL;  // the code an arrow or the track repeats while held
};

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };

// A slider over Min..Max with tick marks every Frequency. Horizontal: Min at the left; vertical:
// Min at the top, so Up and Left both step towards Min.
class TTrackBar : public TControl {
 public:
  explicit TTrackBar(TComponent* owner);
  const char* ClassName() const override { return "TTrackBar"; }
  int32_t Min = 0, Max = 10, Frequency = 1, PageSize = 2;
  TTrackBarOrientation Orientation = trHorizontal;
  int32_t Position() const { return position_; }
  void SetPosition(int32_t position);  // kept within Min..Max; OnChange when it moved
  TNotifyEvent OnChange;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 private:
  // The length of the control along the track, a pixel along it and back.
  int Length() const { return Orientation == trVertical ? Height() : Width(); }
  int32_t PosAt(int along) const;
  int XOf(int32_t pos) const;
  int32_t position_ = 0;
};

// A list box whose entries carry a check box; a click on the box or Space toggles it.
class TCheckListBox : public TListBox {
 public:
  explicit TCheckListBox(TComponent* owner);
  const char* ClassName() const override { return "TCheckListBox"; }
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);  // in code: no event
  TNotifyEvent OnClickCheck;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
  bool SetEvent(std::string_view name, TNotifyEvent handler) override;

 private:
  void Toggle(int index);
  std::vector<bool> checked_;
};

// A flat button that never takes the focus; buttons of one GroupIndex (not 0) stay down one at a
// time.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  const char* ClassName() const override { return "TSpeedButton"; }
  bool CanFocus() const override { return false; }
  int GroupIndex = 0;
  bool AllowAllUp = false;
  bool Flat = true;
  bool Down() const { return down_; }
  void SetDown(bool down);
  void Click() override;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 private:
  bool down_ = false, pressed_ = false, hot_ = false;
};

class TProgressBar : public TControl {
 public:
  explicit TProgressBar(TComponent* owner);
  const char* ClassName() const override { return "TProgressBar"; }
  int32_t Min = 0, Max = 100;
  int32_t Position() const { return position_; }
  void SetPosition(int32_t position);
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;

 private:
  int32_t position_ = 0;
};

// A sunken or raised frame or line that groups controls visually.
class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* owner);
  const char* ClassName() const override { return "TBevel"; }
  enum TShape : uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer } Shape = bsBox;
  bool Raised = false;
  void Paint(TCanvas& c) override;
  bool SetProperty(std::string_view name, const TPropValue& value) override;
};

// A frame whose child controls scroll: a scroll bar shows on a side only while the children reach
// beyond the client area there; the bars and the wheel move the children together.
class TScrollBox : public TControl {
 public:
  explicit TScrollBox(TComponent* owner);
  const char* ClassName() const override { return "TScrollBox"; }
  TScrollBar* VertBar() const { return vert_; }
  TScrollBar* HorzBar() const { return horz_; }
  // The pixels an arrow of a bar scrolls; a wheel notch scrolls three of them.
  int32_t VertIncrement = 8, HorzIncrement = 8;
  int32_t ScrollX() const { return x_; }
  int32_t ScrollY() const { return y_; }
  // Scrolls to a point of the children's area, kept within what can be scrolled.
  void ScrollTo(int32_t x, int32_t y);
  // Fits the bars to the children again after they moved or changed size.
  void Realign();
  void Paint(TCanvas& c) override;

 protected:
  void Resized() override { Realign(); }

 private:
  bool IsBar(const TWindow* w) const { return w == vert_ || w == horz_; }
  TScrollBar* vert_ = nullptr;
  TScrollBar* horz_ = nullptr;
  int32_t x_ = 0, y_ = 0;
  bool aligning_ = false;
};

// Registers the controls above with the component reader.
void RegisterExtendedControls();
