/*
 * Implements up-down arrows, scroll bars, track bars, check lists, speed buttons, progress bars,
 * bevels and scroll boxes, all drawn by their own Paint. Constructors set a default size and, for
 * the interactive ones, install message handlers that change private state and call Invalidate;
 * Paint then draws from that state. SetProperty and SetEvent take values by name and pass names
 * they don't know to the base class. A scroll box owns two scroll bars and moves its other
 * children when a bar changes. RegisterExtendedControls makes the classes available by name.
 */
#include "platform/ui/ExtControls.h"

#include <algorithm>

#include "platform/ui/Application.h"

namespace {

// The words are read as signed because a captured mouse can lie left of or above the control,
// which gives negative coordinates.
TPoint MousePoint(intptr_t lp) { return {LoWordSigned(lp), HiWordSigned(lp)}; }

constexpr uint32_t kRepeatTimer = 1;
constexpr uint32_t kFirstRepeatMs = 400, kRepeatMs = 60;

// A small triangle pointing up (dir 0), down (1), left (2) or right (3), centred in r.
void DrawArrow(TCanvas& c, const TRect& r, int dir, uint32_t color) {
  int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
  // A quarter of the shorter side, but at least 2, so a tiny button still shows something. In a 17
  // by 17 square n is 4: the up arrow has rows of 1, 3, 5 and 7 pixels, the down arrow the same
  // rows reversed.
  int n = std::max(2, std::min(r.Width(), r.Height()) / 4);
  for (int i = 0; i < n; ++i) {
    int half = n - 1 - i;
    switch (dir) {
      case 0:
        c.FillRectColor({cx - (n - 1 - half), cy - n / 2 + i, cx + (n - half), cy - n / 2 + i + 1}, color);
        break;
      case 1:
        c.FillRectColor({cx - half, cy - n / 2 + i, cx + half + 1, cy - n / 2 + i + 1}, color);
        break;
      case 2:
        c.FillRectColor({cx - n / 2 + i, cy - (n - 1 - half), cx - n / 2 + i + 1, cy + (n - half)}, color);
        break;
      default:
        c.FillRectColor({cx - n / 2 + i, cy - half, cx - n / 2 + i + 1, cy + half + 1}, color);
        break;
    }
  }
}

int32_t Clamp64(int64_t v, int32_t lo, int32_t hi) {
  // std::clamp requires lo <= hi. With a reversed range the lower bound wins: lo 10 and hi 5 give
  // 10 for any v.
  if (hi < lo) hi = lo;
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// Accepts the orientation names of three control families and stores them as scroll bar kinds. On
// false, out is untouched, so the caller's old value stands.
bool ReadKind(const TPropValue& v, TScrollBarKind& out) {
  if (v.Kind != TPropValue::pvIdent) return false;
  if (v.Str == "sbHorizontal" || v.Str == "udHorizontal" || v.Str == "trHorizontal") return out = sbHorizontal, true;
  if (v.Str == "sbVertical" || v.Str == "udVertical" || v.Str == "trVertical") return out = sbVertical, true;
  return false;
}

}  // namespace

// ---- TUpDown

TUpDown::TUpDown(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 17, 23);
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p = MousePoint(m.LParam);
    // 1 means up or right, -1 down or left. At the default height of 23 the halves part at 11, so
    // y 0 to 10 is up and 11 to 22 is down.
    pressed_ = Orientation == sbVertical ? (p.y < Height() / 2 ? 1 : -1) : (p.x >= Width() / 2 ? 1 : -1);
    Application().SetCapture(this);
    Invalidate();
    // Fires once at the press itself; the timer only adds the repeats while the button is held.
    Fire();
    SetTimer(kRepeatTimer, kFirstRepeatMs);
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) {
    if (Application().Capture() == this) Application().ReleaseCapture();
    KillTimer(kRepeatTimer);
    pressed_ = 0;
    Invalidate();
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam != kRepeatTimer) return;
    // A tick that arrives after the release finds pressed_ at 0 and stops the timer instead of
    // firing.
    if (!pressed_) return KillTimer(kRepeatTimer);
    // Setting the timer again with the short interval limits the long wait to the first repeat:
    // steps come at about 0, 400, 460 and 520 ms.
    SetTimer(kRepeatTimer, kRepeatMs);
    Fire();
  });
}

void TUpDown::Fire() {
  // Passes true for up or right, false for down or left.
  if (pressed_ && OnArrow) OnArrow(this, pressed_ > 0);
}

void TUpDown::Paint(TCanvas& c) {
  TRect r = ClientRect();
  bool vertical = Orientation == sbVertical;
  TRect first = vertical ? TRect{0, 0, r.right, r.bottom / 2} : TRect{0, 0, r.right / 2, r.bottom};
  TRect second = vertical ? TRect{0, r.bottom / 2, r.right, r.bottom} : TRect{r.right / 2, 0, r.right, r.bottom};
  // first is up (vertical) or left (down); second is down or right (up).
  bool firstPressed = vertical ? pressed_ > 0 : pressed_ < 0;
  // The sign swaps with the orientation because the second half is down (-1) when vertical but
  // right (1) when horizontal.
  bool secondPressed = vertical ? pressed_ < 0 : pressed_ > 0;
  c.FillRectColor(first, firstPressed ? Theme::kButtonPressed : Theme::kButtonFace);
  c.FillRectColor(second, secondPressed ? Theme::kButtonPressed : Theme::kButtonFace);
  FrameRectColor(c, first, Theme::kBorder);
  FrameRectColor(c, second, Theme::kBorder);
  uint32_t color = TextColor();
  DrawArrow(c, first, vertical ? 0 : 2, color);
  DrawArrow(c, second, vertical ? 1 : 3, color);
}

bool TUpDown::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Orientation") return ReadKind(v, Orientation);
  if (name == "Min" || name == "Max" || name == "Position" || name == "Increment" || name == "Associate" ||
      name == "Wrap" || name == "ArrowKeys" || name == "Thousands")
    return true;  // the edit that owns the button keeps these
  return TControl::SetProperty(name, v);
}

// ---- TScrollBar

TScrollBar::TScrollBar(TComponent* owner) : TControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 121, 17);
  // The one place where scrolling takes effect. OnScroll is told the code and the target while the
  // stored position is still the old one; SetParams then stores the target and reports a change.
  auto scrollMessage = [this](TMessage& m) {
    int32_t pos = ScrollTarget(static_cast<uint32_t>(m.WParam));
    if (OnScroll) OnScroll(this, static_cast<uint32_t>(m.WParam), pos);
    SetParams(pos, min_, max_);
  };
  // Both messages run the same code, so the bar reacts whichever direction the sender names.
  SetHandler(WM_HSCROLL, scrollMessage);
  SetHandler(WM_VSCROLL, scrollMessage);
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p = MousePoint(m.LParam);
    int at = kind_ == sbHorizontal ? p.x : p.y;
    int a = ArrowSize(), start, length;
    ThumbSpan(position_, start, length);
    Application().SetCapture(this);
    // The arrows are tested first, then the track on either side of the thumb. With a length of
    // 121 and arrows of 17, pixels 0 to 16 step back and 104 to 120 step forward.
    if (at < a) {
      held_ = SB_LINEUP;
    } else if (at >= Length() - a) {
      held_ = SB_LINEDOWN;
    } else if (at < start) {
      held_ = SB_PAGEUP;
    } else if (at >= start + length) {
      held_ = SB_PAGEDOWN;
    } else {
      dragging_ = true;
      // Remembers where in the thumb it was grabbed, so the thumb doesn't jump to put its edge
      // under the pointer.
      dragOffset_ = at - start;
      track_ = position_;
      // Marks that nothing repeats, so a leftover timer tick during the drag stops the timer.
      held_ = SB_ENDSCROLL;
      Invalidate();
      return;
    }
    Scroll(held_);
    SetTimer(kRepeatTimer, kFirstRepeatMs);
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    if (!dragging_) return;
    TPoint p = MousePoint(m.LParam);
    int32_t t = PosAtPixel((kind_ == sbHorizontal ? p.x : p.y) - dragOffset_);
    // Several pixels can stand for one position; only a new position is reported.
    if (t == track_) return;
    // Stored before Scroll, since ScrollTarget asks TrackPos() for the position of a thumb code.
    track_ = t;
    Scroll(SB_THUMBTRACK);
    Invalidate();
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) {
    if (Application().Capture() == this) Application().ReleaseCapture();
    KillTimer(kRepeatTimer);
    // Sent while dragging_ is still set, as ScrollTarget takes this code's position from
    // TrackPos().
    if (dragging_) Scroll(SB_THUMBPOSITION);
    dragging_ = false;
    held_ = SB_ENDSCROLL;
    // Ends arrow and page presses as well as drags. ScrollTarget leaves the position alone for
    // this code, so it serves to tell OnScroll that the action is over.
    Scroll(SB_ENDSCROLL);
    Invalidate();
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam != kRepeatTimer) return;
    if (held_ == SB_ENDSCROLL) return KillTimer(kRepeatTimer);
    SetTimer(kRepeatTimer, kRepeatMs);
    // Repeats the action chosen at the press; moving the pointer meanwhile does not change it.
    Scroll(held_);
  });
  // Both pairs of arrow keys work whatever the kind, so a vertical bar also steps on left and
  // right.
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    switch (m.WParam) {
      case VK_UP:
      case VK_LEFT:
        return Scroll(SB_LINEUP);
      case VK_DOWN:
      case VK_RIGHT:
        return Scroll(SB_LINEDOWN);
      case VK_PRIOR:
        return Scroll(SB_PAGEUP);
      case VK_NEXT:
        return Scroll(SB_PAGEDOWN);
      case VK_HOME:
        return Scroll(SB_TOP);
      case VK_END:
        return Scroll(SB_BOTTOM);
      default:
        return;
    }
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    // The codes from VK_PRIOR to VK_DOWN are the page keys, End, Home and the four arrows. They
    // skip the default dialog handling because the WM_KEYDOWN handler above uses all eight.
    if (m.WParam >= VK_PRIOR && m.WParam <= VK_DOWN) return;
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // Width and height change places, so 121 by 17 becomes 17 by 121. Code that wants exact bounds
  // has to set them after the kind.
  SetBounds(Left(), Top(), Height(), Width());
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  // Keeps max_ >= min_, on which the divisions in ThumbSpan and PosAtPixel rely.
  if (max < min) max = min;
  min_ = min;
  max_ = max;
  int32_t p = Clamp64(position, min_, max_);
  bool moved = p != position_;
  position_ = p;
  Invalidate();
  // Called last, when range and position agree, and only if the clamped position differs.
  // Shrinking a range to 0..50 with the position at 80 moves it to 50 and reports that; a change
  // of range alone is silent.
  if (moved && OnChange) OnChange(this);
}

void TScrollBar::SetPage(int32_t page) {
  // Zero means no page: the thumb then takes its length from the bar's thickness instead of a
  // proportion.
  page_ = std::max<int32_t>(0, page);
  Invalidate();
}

// Mouse, keys and timer all go through a scroll message, so they share the clamping and the
// OnScroll call with messages sent from outside.
void TScrollBar::Scroll(uint32_t code) { Perform(kind_ == sbHorizontal ? WM_HSCROLL : WM_VSCROLL, code); }

int32_t TScrollBar::ScrollTarget(uint32_t code) {
  // Worked out in 64 bits so that a step near the end of the int32 range cannot overflow before
  // the clamp. At position 95 with a maximum of 100, a page of 10 lands on 100.
  int64_t p = position_;
  switch (code) {
    case SB_LINEUP:
      p -= SmallChange;
      break;
    case SB_LINEDOWN:
      p += SmallChange;
      break;
    case SB_PAGEUP:
      p -= LargeChange;
      break;
    case SB_PAGEDOWN:
      p += LargeChange;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      p = TrackPos();
      break;
    case SB_TOP:
      p = min_;
      break;
    case SB_BOTTOM:
      p = max_;
      break;
    default:
      break;
  }
  return Clamp64(p, min_, max_);
}

// A bar too short for two full arrows gives each half its length: 20 long and 17 thick makes
// arrows of 10 and leaves no track.
int TScrollBar::ArrowSize() const { return std::max(0, std::min(Thick(), Length() / 2)); }

// Example: length 121 and arrows of 17 leave a track of 87. With range 0..99 and page 20 the thumb
// is 87 * 20 / 100 = 17 long. Position 40 moves it (87 - 17) * 40 / 80 = 35 pixels along the
// track, so start is 17 + 35 = 52.
void TScrollBar::ThumbSpan(int32_t pos, int& start, int& length) const {
  int a = ArrowSize();
  int track = std::max(0, Length() - 2 * a);
  // Both ends of the range count, hence the 1; it also keeps the divisor above zero when min_
  // equals max_.
  int64_t span = static_cast<int64_t>(max_) - min_ + 1;
  // A page that is tiny against the range still gets a thumb of 8 pixels to grab, unless the track
  // itself is shorter.
  int64_t len = page_ > 0 ? std::max<int64_t>(8, track * static_cast<int64_t>(page_) / span) : Thick();
  length = static_cast<int>(std::min<int64_t>(len, track));
  // The thumb reaches the end when the last page is in view: with range 0..99 and page 20 that is
  // position 80, and higher positions are clamped to the same place.
  int64_t room = span - std::max<int64_t>(page_, 1);
  int64_t offset = room > 0 ? (track - length) * (static_cast<int64_t>(pos) - min_) / room : 0;
  start = a + static_cast<int>(std::clamp<int64_t>(offset, 0, track - length));
}

// The reverse of ThumbSpan: pixel is where the thumb should start. In the same example pixel 52
// gives (52 - 17) * 80 / 70 = 40. Pixels before the track clamp to min_.
int32_t TScrollBar::PosAtPixel(int pixel) const {
  int a = ArrowSize(), start, length;
  // Called for the length alone, which does not depend on the position passed.
  ThumbSpan(min_, start, length);
  // At least 1, so a thumb that fills the whole track doesn't cause a division by zero.
  int free = std::max(1, Length() - 2 * a - length);
  int64_t span = static_cast<int64_t>(max_) - min_ + 1;
  int64_t room = span - std::max<int64_t>(page_, 1);
  return Clamp64(min_ + (static_cast<int64_t>(pixel) - a) * room / free, min_, max_);
}

void TScrollBar::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Theme::kWindow);
  int a = ArrowSize(), start, length;
  // Drawn from TrackPos() rather than position_, the same source that thumb codes use in
  // ScrollTarget.
  ThumbSpan(TrackPos(), start, length);
  bool h = kind_ == sbHorizontal;
  TRect first = h ? TRect{0, 0, a, r.bottom} : TRect{0, 0, r.right, a};
  TRect last = h ? TRect{r.right - a, 0, r.right, r.bottom} : TRect{0, r.bottom - a, r.right, r.bottom};
  uint32_t color = IsEnabledInTree() ? Theme::kText : Theme::kDisabledText;
  DrawArrow(c, first, h ? 2 : 0, color);
  DrawArrow(c, last, h ? 3 : 1, color);
  TRect thumb = h ? TRect{start, 2, start + length, r.bottom - 2} : TRect{2, start, r.right - 2, start + length};
  c.FillRectColor(thumb, dragging_ ? Theme::kAccent : Theme::kBorder);
  if (Focused()) FrameRectColor(c, r, Theme::kAccent);
}

bool TScrollBar::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Kind") {
    TScrollBarKind k;
    if (!ReadKind(v, k)) return false;
    return SetKind(k), true;
  }
  if (v.Kind == TPropValue::pvInt) {
    int32_t n = Clamp64(v.Int, INT32_MIN, INT32_MAX);
    // Each bound pushes the other along if they would cross: Min = 200 with a maximum of 100 gives
    // 200..200. The position is clamped to the new range at once.
    if (name == "Min") return SetParams(position_, n, std::max(n, max_)), true;
    if (name == "Max") return SetParams(position_, std::min(n, min_), n), true;
    // Clamped to the range as it stands now, so Min and Max have to be set before a Position that
    // depends on them.
    if (name == "Position") return SetPosition(n), true;
    if (name == "PageSize") return SetPage(n), true;
    if (name == "SmallChange") return SmallChange = n, true;
    if (name == "LargeChange") return LargeChange = n, true;
  }
  return TControl::SetProperty(name, v);
}

bool TScrollBar::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// ---- TTrackBar

namespace {
// Space kept free at both ends so the thumb, 4 pixels before and 5 from its centre on, fits at the
// extremes. PosAt, XOf and Paint must use the same value, or clicks would miss the drawn thumb.
constexpr int kTrackMargin = 10;
}

TTrackBar::TTrackBar(TComponent* owner) : TControl(owner) {
  TabStop = true;
  SetBounds(0, 0, 150, 32);
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    Application().SetCapture(this);
    const TPoint p = MousePoint(m.LParam);
    // A press anywhere moves the thumb straight to the pointer; there is no paging by clicks.
    SetPosition(PosAt(Orientation == trVertical ? p.y : p.x));
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    const TPoint p = MousePoint(m.LParam);
    // Moves count only while this control holds the capture, which the press took.
    if (Application().Capture() == this) SetPosition(PosAt(Orientation == trVertical ? p.y : p.x));
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage&) {
    if (Application().Capture() == this) Application().ReleaseCapture();
  });
  SetHandler(WM_KEYDOWN, [this](TMessage& m) {
    int64_t p = position_;
    switch (m.WParam) {
      case VK_LEFT:
      case VK_UP:
        p -= 1;
        break;
      case VK_RIGHT:
      case VK_DOWN:
        p += 1;
        break;
      case VK_PRIOR:
        p -= PageSize;
        break;
      case VK_NEXT:
        p += PageSize;
        break;
      case VK_HOME:
        p = Min;
        break;
      case VK_END:
        p = Max;
        break;
      default:
        return;
    }
    // Clamped while still 64-bit, since narrowing a sum past the int32 range first would give a
    // wrong position.
    SetPosition(Clamp64(p, Min, Max));
  });
  SetHandler(CM_DIALOGKEY, [this](TMessage& m) {
    if (m.WParam >= VK_PRIOR && m.WParam <= VK_DOWN) return;
    DefaultHandler(m);
  });
  SetHandler(WM_SETFOCUS, [this](TMessage&) { Invalidate(); });
  SetHandler(WM_KILLFOCUS, [this](TMessage&) { Invalidate(); });
}

void TTrackBar::SetPosition(int32_t position) {
  int32_t p = Clamp64(position, Min, Max);
  // Dragging within one step ends here, so OnChange runs once for each new position and not for
  // each mouse move.
  if (p == position_) return;
  position_ = p;
  Invalidate();
  if (OnChange) OnChange(this);
}

// Example: length 150 leaves a track of 130, and range 0..10 puts the steps 13 pixels apart.
// Position 5 lies at 75 and 6 at 88; x = 81 gives (71 * 10 * 2 + 130) / 260 = 5, and x = 82 gives
// 6.
int32_t TTrackBar::PosAt(int x) const {
  int track = std::max(1, Length() - 2 * kTrackMargin);
  int64_t range = static_cast<int64_t>(Max) - Min;
  // To the nearest step.
  return Clamp64(Min + ((static_cast<int64_t>(x) - kTrackMargin) * range * 2 + track) / (2 * track), Min, Max);
}

// Gives the pixel along the bar, used as x or as y depending on the orientation. Position 5 in
// 0..10 on a track of 130 gives 10 + 5 * 130 / 10 = 75.
int TTrackBar::XOf(int32_t pos) const {
  int track = std::max(1, Length() - 2 * kTrackMargin);
  // At least 1, so Min equal to Max puts the thumb at the start instead of dividing by zero.
  int64_t range = std::max<int64_t>(1, static_cast<int64_t>(Max) - Min);
  return kTrackMargin + static_cast<int>((static_cast<int64_t>(pos) - Min) * track / range);
}

void TTrackBar::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  const uint32_t thumb = IsEnabledInTree() ? Theme::kAccent : Theme::kDisabledText;
  // Frequency is tested first because it is the divisor here and the step of the loops below.
  // Dense scales get no ticks: 0..1000 with Frequency 5 makes 200 intervals and is drawn, with 4
  // it makes 250 and is not.
  const bool ticks = Frequency > 0 && Max > Min && (static_cast<int64_t>(Max) - Min) / Frequency <= 200;
  if (Orientation == trVertical) {
    // The same picture turned: the track down the left part, ticks to its right.
    int cx = std::min(r.right / 2, 12);
    c.FillRectColor({cx - 2, kTrackMargin, cx + 2, r.bottom - kTrackMargin}, Theme::kBorder);
    if (ticks)
      for (int64_t p = Min; p <= Max; p += Frequency) {
        int y = XOf(static_cast<int32_t>(p));
        c.FillRectColor({cx + 8, y, cx + 12, y + 1}, Theme::kText);
      }
    int y = XOf(position_);
    c.FillRectColor({cx - 8, y - 4, cx + 8, y + 5}, thumb);
    if (Focused() && ShowCues()) FrameRectColor(c, r, Theme::kAccent);
    return;
  }
  int cy = std::min(r.bottom / 2, 12);
  c.FillRectColor({kTrackMargin, cy - 2, r.right - kTrackMargin, cy + 2}, Theme::kBorder);
  // The loop counter is 64-bit, so stepping past a Max near the top of the int32 range still ends
  // the loop.
  if (ticks)
    for (int64_t p = Min; p <= Max; p += Frequency) {
      int x = XOf(static_cast<int32_t>(p));
      c.FillRectColor({x, cy + 8, x + 1, cy + 12}, Theme::kText);
    }
  int x = XOf(position_);
  c.FillRectColor({x - 4, cy - 8, x + 5, cy + 8}, thumb);
  if (Focused() && ShowCues()) FrameRectColor(c, r, Theme::kAccent);
}

bool TTrackBar::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvInt) {
    int32_t n = Clamp64(v.Int, INT32_MIN, INT32_MAX);
    if (name == "Min") return Min = n, true;
    if (name == "Max") return Max = n, true;
    if (name == "Frequency") return Frequency = n, true;
    if (name == "PageSize") return PageSize = n, true;
    // Stored without clamping and without OnChange, unlike SetPosition, so a Position that arrives
    // before its Min and Max is kept as given.
    if (name == "Position") return position_ = n, Invalidate(), true;
  }
  if (name == "Orientation" && v.Kind == TPropValue::pvIdent && (v.Str == "trHorizontal" || v.Str == "trVertical"))
    return Orientation = v.Str == "trVertical" ? trVertical : trHorizontal, true;
  if (name == "Orientation" || name == "TickMarks" || name == "TickStyle" || name == "ThumbLength") return true;
  return TControl::SetProperty(name, v);
}

bool TTrackBar::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnChange") return OnChange = std::move(handler), true;
  return TControl::SetEvent(name, std::move(handler));
}

// ---- TCheckListBox

namespace {
// Side of the check box in pixels; the click test and Paint both derive their places from it.
constexpr int kListCheck = 13;
}

TCheckListBox::TCheckListBox(TComponent* owner) : TListBox(owner) {
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    TPoint p = MousePoint(m.LParam);
    // The rows start one pixel down, inside the frame, just as Paint draws them.
    int y = p.y - 1;
    // A negative y is caught separately because division truncates toward zero: -1 / ItemHeight()
    // would be 0 and pick the top row.
    int i = y < 0 ? -1 : TopIndex + y / ItemHeight();
    if (i < 0 || i >= static_cast<int>(Items.size())) return;
    SetItemIndex(i);
    Click();
    // The whole row selects, but only its left part toggles. The limit is 13 + 6 = 19, which is
    // where Paint starts the selection band; the box itself covers 3 to 15.
    if (p.x < kListCheck + 6) Toggle(i);
  });
  SetHandler(WM_CHAR, [this](TMessage& m) {
    if (m.WParam == u' ' && ItemIndex() >= 0) Toggle(ItemIndex());
  });
}

bool TCheckListBox::Checked(int index) const {
  // checked_ can be shorter than Items, since it grows only when a check is set; items beyond its
  // end count as unchecked.
  return index >= 0 && index < static_cast<int>(checked_.size()) && checked_[index];
}

void TCheckListBox::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(Items.size())) return;
  // New entries start unchecked, and existing checks keep their index.
  if (checked_.size() < Items.size()) checked_.resize(Items.size());
  checked_[index] = checked;
  Invalidate();
}

void TCheckListBox::Toggle(int index) {
  SetChecked(index, !Checked(index));
  // Only toggling by mouse or space reports here; a program calling SetChecked gets no event.
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Color);
  FrameRectColor(c, r, Focused() ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  int ih = ItemHeight();
  int saved = c.SaveState();
  c.IntersectClipRect({1, 1, r.right - 1, r.bottom - 1});
  // Starts at the scrolled top row and stops below the bottom edge; a row that fits only partly is
  // cut by the clip set above.
  for (int i = TopIndex, y = 1; i < static_cast<int>(Items.size()) && y < r.bottom; ++i, y += ih) {
    bool sel = i == ItemIndex();
    int x = kListCheck + 8;
    if (sel) c.FillRectColor({x - 2, y, r.right - 1, y + ih}, Theme::kSelection);
    TRect b = Bounds(3, y + (ih - kListCheck) / 2, kListCheck, kListCheck);
    c.FillRectColor(b, Checked(i) ? Theme::kAccent : Theme::kFieldBack);
    FrameRectColor(c, b, Checked(i) ? Theme::kAccent : Theme::kBorder);
    // Two strokes make the tick, drawn twice one pixel apart so that it looks thicker.
    if (Checked(i))
      for (int t = 0; t < 2; ++t) {
        DrawLine(c, b.left + 3, b.top + 6 + t, b.left + 5, b.top + 8 + t, 0xFFFFFF);
        DrawLine(c, b.left + 5, b.top + 8 + t, b.left + 9, b.top + 4 + t, 0xFFFFFF);
      }
    DrawTextAt(c, x, y + (ih - UiLineHeight(c)) / 2, Items[i], sel ? Theme::kSelectionText : TextColor());
  }
  c.RestoreState(saved);
}

bool TCheckListBox::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Flat" || name == "AllowGrayed") return true;
  // The base class replaces the items first, so the new count is known when the checks are
  // cleared. Otherwise old checks would show on new items with the same index.
  bool done = TListBox::SetProperty(name, v);
  if (done && name == "Items.Strings") checked_.assign(Items.size(), false);
  return done;
}

bool TCheckListBox::SetEvent(std::string_view name, TNotifyEvent handler) {
  if (name == "OnClickCheck") return OnClickCheck = std::move(handler), true;
  return TListBox::SetEvent(name, std::move(handler));
}

// ---- TSpeedButton

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 23, 22);
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) {
    pressed_ = true;
    Application().SetCapture(this);
    Invalidate();
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    bool was = pressed_;
    pressed_ = false;
    if (Application().Capture() == this) Application().ReleaseCapture();
    Invalidate();
    TPoint p = MousePoint(m.LParam);
    // A click needs the press to have begun here and the release to fall inside, so dragging off
    // cancels it. pressed_ and the capture are already cleared because Click may run program code.
    if (was && ClientRect().Contains(p.x, p.y)) Click();
  });
  SetHandler(CM_MOUSEENTER, [this](TMessage&) { hot_ = true, Invalidate(); });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) { hot_ = false, Invalidate(); });
}

void TSpeedButton::SetDown(bool down) {
  if (down == down_) return;
  // Set before the siblings are visited. They are called with false, which skips this loop, so the
  // calls go no deeper. Group 0 means no group, and only buttons under the same parent affect each
  // other.
  down_ = down;
  if (down && GroupIndex != 0 && Parent())
    for (TWindow* w : Parent()->Children())
      if (auto* b = dynamic_cast<TSpeedButton*>(w); b && b != this && b->GroupIndex == GroupIndex) b->SetDown(false);
  Invalidate();
}

void TSpeedButton::Click() {
  // Clicking a button that is down raises it only with AllowAllUp; otherwise it stays down, so a
  // group keeps one choice. The state changes before the base Click, whose handlers then see the
  // new one.
  if (GroupIndex != 0) SetDown(down_ && AllowAllUp ? false : true);
  TControl::Click();
}

void TSpeedButton::Paint(TCanvas& c) {
  TRect r = ClientRect();
  // A held button looks raised again while the pointer is off it, matching what a release there
  // would do.
  bool sunk = down_ || (pressed_ && hot_);
  uint32_t face = sunk ? Theme::kButtonPressed : hot_ ? Theme::kButtonHot : (Flat ? Color : Theme::kButtonFace);
  c.FillRectColor(r, face);
  if (sunk || hot_ || !Flat) FrameRectColor(c, r, sunk ? Theme::kAccent : Theme::kBorder);
  PrepareFont(c);
  // Measured after StripAccelerator, so the centring counts only the text that is drawn.
  WideString text = StripAccelerator(Caption());
  DrawTextAt(c, (r.Width() - c.TextWidth(text)) / 2, (r.Height() - UiLineHeight(c)) / 2, text, TextColor());
}

bool TSpeedButton::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "GroupIndex" && v.Kind == TPropValue::pvInt) return GroupIndex = static_cast<int>(v.Int), true;
  if (v.Kind == TPropValue::pvBool) {
    if (name == "Down") return SetDown(v.Int != 0), true;
    if (name == "AllowAllUp") return AllowAllUp = v.Int != 0, true;
    if (name == "Flat") return Flat = v.Int != 0, true;
  }
  // These names are accepted and ignored, so loading a form that has them does not fail.
  if (name == "Glyph.Data" || name == "NumGlyphs" || name == "Layout" || name == "Margin") return true;
  return TControl::SetProperty(name, v);
}

// ---- TProgressBar

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetPosition(int32_t position) {
  // Clamped to Min and Max as they are at this moment, so a position that depends on them must be
  // set afterwards.
  int32_t p = Clamp64(position, Min, Max);
  if (p == position_) return;
  position_ = p;
  Invalidate();
}

void TProgressBar::Paint(TCanvas& c) {
  TRect r = ClientRect();
  c.FillRectColor(r, Theme::kFieldBack);
  FrameRectColor(c, r, Theme::kBorder);
  int64_t range = static_cast<int64_t>(Max) - Min;
  int inner = std::max(0, r.Width() - 2);
  // Example: a width of 150 leaves 148 inside the frame, and position 50 in 0..100 fills 74 of
  // them. An empty or reversed range draws no bar.
  int w = range > 0 ? static_cast<int>((static_cast<int64_t>(position_) - Min) * inner / range) : 0;
  if (w > 0) c.FillRectColor({1, 1, 1 + w, r.bottom - 1}, Theme::kAccent);
}

bool TProgressBar::SetProperty(std::string_view name, const TPropValue& v) {
  if (v.Kind == TPropValue::pvInt) {
    int32_t n = Clamp64(v.Int, INT32_MIN, INT32_MAX);
    if (name == "Min") return Min = n, true;
    if (name == "Max") return Max = n, true;
    if (name == "Position") return SetPosition(n), true;
  }
  if (name == "Smooth" || name == "Step" || name == "Orientation") return true;
  return TControl::SetProperty(name, v);
}

// ---- TBevel

TBevel::TBevel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 50, 50); }

void TBevel::Paint(TCanvas& c) {
  TRect r = ClientRect();
  uint32_t dark = Theme::kBorder, light = 0xFFFFFF;
  // Raised and lowered differ only in which colour comes first, so every shape below serves both.
  if (Raised) std::swap(dark, light);
  // A line is two pixels thick, dark then light, which is why the bottom and right lines start 2
  // before the edge.
  auto hline = [&](int y) {
    c.FillRectColor({0, y, r.right, y + 1}, dark);
    c.FillRectColor({0, y + 1, r.right, y + 2}, light);
  };
  auto vline = [&](int x) {
    c.FillRectColor({x, 0, x + 1, r.bottom}, dark);
    c.FillRectColor({x + 1, 0, x + 2, r.bottom}, light);
  };
  switch (Shape) {
    case bsBox:
      FrameRectColor(c, r, dark);
      break;
    case bsFrame:
      // Two frames shifted by one pixel against each other look like a groove, or like a ridge
      // when raised.
      FrameRectColor(c, {0, 0, r.right - 1, r.bottom - 1}, dark);
      FrameRectColor(c, {1, 1, r.right, r.bottom}, light);
      break;
    case bsTopLine:
      hline(0);
      break;
    case bsBottomLine:
      hline(r.bottom - 2);
      break;
    case bsLeftLine:
      vline(0);
      break;
    case bsRightLine:
      vline(r.right - 2);
      break;
    case bsSpacer:
      break;
  }
}

bool TBevel::SetProperty(std::string_view name, const TPropValue& v) {
  if (name == "Shape" && v.Kind == TPropValue::pvIdent) {
    // The index found here is cast to TShape, so the names must stay in the order of that enum.
    static const char* const kShapes[] = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                          "bsLeftLine", "bsRightLine", "bsSpacer"};
    for (int i = 0; i < 7; ++i)
      if (v.Str == kShapes[i]) return Shape = static_cast<TShape>(i), Invalidate(), true;
    return false;
  }
  if (name == "Style" && v.Kind == TPropValue::pvIdent) {
    if (v.Str == "bsLowered" || v.Str == "bsRaised") return Raised = v.Str == "bsRaised", true;
    return false;
  }
  return TControl::SetProperty(name, v);
}

// ---- TScrollBox

TScrollBox::TScrollBox(TComponent* owner) : TControl(owner) {
  Color = Theme::kWindow;
  SetBounds(0, 0, 185, 41);
  // The bars are children of the box themselves, so the loops over Children() skip them through
  // IsBar.
  vert_ = new TScrollBar(this);
  vert_->SetParent(this);
  vert_->SetKind(sbVertical);
  // The bar's constructor turns TabStop on; inside a box the bars should not take part in tabbing.
  vert_->TabStop = false;
  vert_->Hide();
  // Each bar passes on the other axis's current offset, so moving one leaves the other in place.
  vert_->OnChange = [this](TObject*) { ScrollTo(x_, vert_->Position()); };
  horz_ = new TScrollBar(this);
  horz_->SetParent(this);
  horz_->TabStop = false;
  horz_->Hide();
  horz_->OnChange = [this](TObject*) { ScrollTo(horz_->Position(), y_); };
  SetHandler(WM_MOUSEWHEEL, [this](TMessage& m) {
    const int delta = static_cast<int16_t>(static_cast<uint16_t>(m.WParam >> 16));
    // A wheel notch of 120 makes 3 steps and -120 makes -3; a delta below 40 truncates to 0 and
    // scrolls nothing. A positive step moves toward the top, hence the subtraction below.
    const int32_t step = delta * 3 / 120;
    if (vert_->Visible())
      ScrollTo(x_, y_ - step * VertIncrement);
    else if (horz_->Visible())
      ScrollTo(x_ - step * HorzIncrement, y_);
  });
}

void TScrollBox::ScrollTo(int32_t x, int32_t y) {
  if (!vert_ || !horz_) return;
  // A hidden bar means everything fits that way, so its offset is forced to 0.
  x = std::clamp(x, 0, horz_->Visible() ? horz_->Max() : 0);
  y = std::clamp(y, 0, vert_->Visible() ? vert_->Max() : 0);
  const int32_t dx = x - x_, dy = y - y_;
  if (dx == 0 && dy == 0) return;
  // Stored before the bars are updated: SetPosition calls back into ScrollTo through OnChange,
  // which then finds no difference and returns.
  x_ = x;
  y_ = y;
  aligning_ = true;
  // Works on a copy of the list, so a change to Children() during SetBounds cannot upset the loop.
  // Scrolling down by 30 moves a child from top 50 to 20.
  for (TWindow* child : std::vector<TWindow*>(Children()))
    if (!IsBar(child)) child->SetBounds(child->Left() - dx, child->Top() - dy, child->Width(), child->Height());
  horz_->SetPosition(x_);
  vert_->SetPosition(y_);
  aligning_ = false;
  Invalidate();
}

void TScrollBox::Realign() {
  // Calls can arrive while the constructor has made only one bar, or while the box is moving its
  // own children; both are turned away.
  if (aligning_ || !vert_ || !horz_) return;
  aligning_ = true;
  // The children's extent as it is when not scrolled.
  int32_t right = 0, bottom = 0;
  // Adding the scroll offset back gives the same extent wherever the box is scrolled. Hidden
  // children don't count.
  for (TWindow* child : Children())
    if (!IsBar(child) && child->Visible()) {
      right = std::max(right, child->Left() + child->Width() + x_);
      bottom = std::max(bottom, child->Top() + child->Height() + y_);
    }
  const int32_t bar = InterfaceMetrics().ScrollBarWidth;
  // Each bar takes space from the other. With bars of 17, a box of 200 by 100 and an extent of 190
  // by 150, the height needs a vertical bar; that leaves 183 for a width of 190, so the horizontal
  // one appears too.
  bool needV = bottom > Height();
  const bool needH = right > Width() - (needV ? bar : 0);
  // The reverse case: an extent of 250 by 90 fits in height until the horizontal bar leaves only
  // 83.
  if (needH && !needV) needV = bottom > Height() - bar;
  const int32_t viewW = std::max(1, Width() - (needV ? bar : 0)), viewH = std::max(1, Height() - (needH ? bar : 0));
  vert_->SetVisible(needV);
  horz_->SetVisible(needH);
  if (needV) vert_->SetBounds(viewW, 0, bar, viewH);
  if (needH) horz_->SetBounds(0, viewH, viewW, bar);
  vert_->SetPage(viewH);
  vert_->SmallChange = VertIncrement;
  vert_->LargeChange = viewH;
  horz_->SetPage(viewW);
  horz_->SmallChange = HorzIncrement;
  horz_->LargeChange = viewW;
  // The largest offset is the extent less the view, which brings the last pixel to the edge: 150 -
  // 83 = 67.
  vert_->SetParams(vert_->Position(), 0, std::max(0, bottom - viewH));
  horz_->SetParams(horz_->Position(), 0, std::max(0, right - viewW));
  aligning_ = false;
  // A range that shrank below the scrolled place brings the children back.
  ScrollTo(needH ? x_ : 0, needV ? y_ : 0);
}

void TScrollBox::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

void RegisterExtendedControls() {
  // The lambdas spell out TComponent* as return type, so all eight share one signature though each
  // creates a different class.
  RegisterComponentClass("TUpDown", [](TComponent* o) -> TComponent* { return new TUpDown(o); });
  RegisterComponentClass("TScrollBar", [](TComponent* o) -> TComponent* { return new TScrollBar(o); });
  RegisterComponentClass("TTrackBar", [](TComponent* o) -> TComponent* { return new TTrackBar(o); });
  RegisterComponentClass("TCheckListBox", [](TComponent* o) -> TComponent* { return new TCheckListBox(o); });
  RegisterComponentClass("TSpeedButton", [](TComponent* o) -> TComponent* { return new TSpeedButton(o); });
  RegisterComponentClass("TProgressBar", [](TComponent* o) -> TComponent* { return new TProgressBar(o); });
  RegisterComponentClass("TBevel", [](TComponent* o) -> TComponent* { return new TBevel(o); });
  RegisterComponentClass("TScrollBox", [](TComponent* o) -> TComponent* { return new TScrollBox(o); });
}
