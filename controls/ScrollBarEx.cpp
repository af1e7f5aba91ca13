/*
 * Lays out, paints and operates a scroll bar made of up to eight parts. Recalculate turns the
 * range, page, position and wanted parts into the rectangles that HitTest and PaintTo share, so it
 * has to run after a change of any of them. A press captures the mouse; arrows and track then move
 * by Step, repeated by a timer, while the thumb follows the mouse moves. Both ways end in
 * SetPosition, which limits the value and raises OnChange. Release, loss of capture and cancel
 * each stop the timer and report the end of scrolling.
 */
#include "controls/ScrollBarEx.h"

#include <algorithm>

#include "controls/SchemeColors.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"

namespace {

// Moves each channel of c towards the other colour by a percentage: 0 leaves c, 100 gives the
// other colour. A channel of 192 moved 5 percent towards 255 becomes 195.
TColor Blend(TColor c, TColor to, int percent) {
  auto ch = [&](int shift) {
    int a = (c >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    return static_cast<TColor>(a + (b - a) * percent / 100) << shift;
  };
  return ch(0) | ch(8) | ch(16);
}

// The arrows are filled triangles, sized like a 10-point symbol glyph at the screen's resolution.
int32_t GlyphSize() { return std::max(4, 10 * ScreenPixelsPerInch() / 72); }

// dir: 0 left, 1 right, 2 up, 3 down; centred on (cx, cy).
void DrawArrow(TCanvas& c, int cx, int cy, int dir, TColor color) {
  // At 96 pixels per inch the glyph size is 13, so half and depth are 4 and the arrow reaches from
  // 2 before to 2 after the centre.
  int half = std::max(2, GlyphSize() * 4 / 13);  // half the base
  int depth = std::max(1, half);                  // from base to tip
  int lo = -depth / 2, hi = lo + depth;
  TPoint p[3];
  switch (dir) {
    case 0:
      p[0] = {cx + lo, cy}, p[1] = {cx + hi, cy - half}, p[2] = {cx + hi, cy + half};
      break;
    case 1:
      p[0] = {cx + hi, cy}, p[1] = {cx + lo, cy - half}, p[2] = {cx + lo, cy + half};
      break;
    case 2:
      p[0] = {cx, cy + lo}, p[1] = {cx - half, cy + hi}, p[2] = {cx + half, cy + hi};
      break;
    default:
      p[0] = {cx, cy + hi}, p[1] = {cx - half, cy + lo}, p[2] = {cx + half, cy + lo};
      break;
  }
  c.Pen.Color = color;
  c.Pen.Width = 1;
  c.Pen.Style = psSolid;
  c.Brush.Color = color;
  c.Brush.Style = bsSolid;
  c.Polygon(p, 3);
}

// A small "i": a dot over a stem.
void DrawInfo(TCanvas& c, int cx, int cy, TColor color) {
  int g = GlyphSize();
  int w = std::max(2, g / 6), h = std::max(4, g / 2);
  int top = cy - h / 2;
  c.FillRectColor({cx - w / 2, top, cx - w / 2 + w, top + w}, color);
  c.FillRectColor({cx - w / 2, top + w + std::max(1, w / 2), cx - w / 2 + w, top + h}, color);
}

}  // namespace

TScrollBarEx::TScrollBarEx(TComponent* owner, bool vertical) : TControl(owner), orientation_(vertical ? 1 : 0) {
  parts_.fill(TRect{});
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
    // Step tests this stored place again at the timer's ticks, so it must follow the mouse.
    mouse_ = {x, y};
    uint8_t part = HitTest(x, y);
    if (part == sbNone || part == sbSpare) return;
    pressed_ = part;
    hot_ = sbNone;
    anchor_ = Vertical() ? y : x;
    // How far into the part the press was. Dragging subtracts it, so the thumb keeps its place
    // under the mouse.
    grab_ = anchor_ - (Vertical() ? parts_[part].top : parts_[part].left);
    Application().SetCapture(this);
    Invalidate();
    if (part == sbThumb) {
      if (OnThumbTrack) OnThumbTrack(*this);
    } else if (part <= sbSecondArrow) {
      // The first step comes at once, later ones from the timer.
      Step();
      repeat_ = 1;
      SetTimer(kRepeatTimer, kRepeatMs);
    }
  });
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam != kRepeatTimer || repeat_ == 0) return;
    // The count starts at 1, so the first nine ticks only make the delay; the tenth and later ones
    // step.
    if (++repeat_ > 10) Step();
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    int x = LoWordSigned(m.LParam), y = HiWordSigned(m.LParam);
    mouse_ = {x, y};
    uint8_t part = HitTest(x, y);
    // While a part is pressed, no other part lights up under the mouse.
    uint8_t hot = pressed_ == sbNone || part == pressed_ ? part : uint8_t{sbNone};
    if (hot != hot_) {
      hot_ = hot;
      Invalidate();
    }
    int along = Vertical() ? y : x;
    // A press without movement leaves the position alone. The test of movable_ keeps a thumb that
    // fills its track from dividing by zero below.
    if (pressed_ == sbThumb && along != anchor_ && movable_ > 0) {
      int track = Vertical() ? parts_[sbTrack].top : parts_[sbTrack].left;
      // Turns pixels into a position. With the track at 17, a grab of 5, 100 movable pixels and a
      // scroll range of 200, a mouse at 72 gives 50 pixels and thus Min + 100.
      int32_t pos = Min + MulDiv(along - track - grab_, Max - Min - PageSize, movable_);
      if (pos != Position) {
        SetPosition(pos);
        if (OnThumbTrack) OnThumbTrack(*this);
      }
    }
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    uint8_t was = pressed_;
    uint8_t part = HitTest(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    StopTimer();
    pressed_ = sbNone;  // before the release, so that the capture change does not end twice
    if (Application().Capture() == this) Application().ReleaseCapture();
    // The browse buttons act on release, and only when the mouse is still over the part that was
    // pressed.
    if (was != sbNone && part == was && was >= sbBrowseUp && was <= sbBrowseDown && OnButtonClick)
      OnButtonClick(*this, was);
    Invalidate();
    EndScroll();
  });
  SetHandler(WM_CAPTURECHANGED, [this](TMessage& m) {
    // LParam names the window that gets the capture; the bar taking it itself is no loss.
    if (m.LParam != static_cast<intptr_t>(Handle()) && pressed_ != sbNone) {
      StopTimer();
      pressed_ = sbNone;
      Invalidate();
      EndScroll();
    }
  });
  SetHandler(WM_CANCELMODE, [this](TMessage&) {
    StopTimer();
    // Cleared before the capture is released, so that WM_CAPTURECHANGED does not report the end a
    // second time.
    pressed_ = sbNone;
    if (Application().Capture() == this) Application().ReleaseCapture();
    Invalidate();
    EndScroll();
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    if (hot_ != sbNone) {
      hot_ = sbNone;
      Invalidate();
    }
  });
  if (Vertical())
    SetBounds(0, 0, InterfaceMetrics().ScrollBarWidth, 100);
  else
    SetBounds(0, 0, 100, InterfaceMetrics().ScrollBarHeight);
}

TScrollBarEx::~TScrollBarEx() { StopTimer(); }

void TScrollBarEx::StopTimer() {
  // A repeat_ other than 0 also means that the timer runs.
  if (repeat_ != 0) KillTimer(kRepeatTimer);
  repeat_ = 0;
}

void TScrollBarEx::EndScroll() {
  if (OnEndScroll) OnEndScroll(*this);
}

int32_t TScrollBarEx::Cell() const {
  return Vertical() ? InterfaceMetrics().ScrollBarWidth : InterfaceMetrics().ScrollBarHeight;
}

void TScrollBarEx::Resized() {
  Recalculate();
  Invalidate();
}

void TScrollBarEx::SetPosition(int32_t value) {
  // The limit is one more than the scroll range in Recalculate: for 0 to 100 with a page of 10 it
  // is 91, not 90. Min wins when the limit falls below it.
  value = std::max(Min, std::min(value, Max - PageSize + 1));
  if (value == Position) return;
  Position = value;
  Recalculate();
  Invalidate();
  // Raised last, so a handler sees the new layout. Code that assigns Position directly and calls
  // Recalculate raises no event.
  if (OnChange) OnChange(*this);
}

void TScrollBarEx::Recalculate(int32_t length) {
  Max = std::max(Max, Min);
  PageSize = std::min(PageSize, Max - Min);
  Position = std::clamp(Position, Min, Max);
  // Arrows, track and thumb form one group: asking for one of them brings all four.
  if (WantedParts & 0x0F) WantedParts |= 0x0F;
  int32_t cell = Cell();
  // A caller can pass the length to lay out for; zero or less takes the bar's own size.
  if (length <= 0) length = Vertical() ? Height() : Width();
  parts_.fill(TRect{});
  // Along-the-bar spans; turned into rectangles at the end.
  std::array<std::pair<int32_t, int32_t>, 8> span{};
  uint8_t vis = 0;
  int32_t room = length;
  if (WantedParts & 1) {
    vis |= 0x09;
    room -= 2 * cell;
  }
  if ((WantedParts & 0x70) == 0x70) {
    // With a cell of 17 and a length of 80, the arrows leave 46: too little for three browse cells
    // (51), so the middle one is dropped and two take 34.
    if (room >= 3 * cell) {
      vis |= 0x70;
      room -= 3 * cell;
    } else if (room >= 2 * cell) {
      vis |= 0x50;
      room -= 2 * cell;
    }
    if ((WantedParts & 0x80) && room >= cell) {
      vis |= 0x80;
      room -= cell;
    }
  } else {
    for (int p = 7; p >= 4; --p)
      if ((WantedParts >> p & 1) && room >= cell) {
        vis |= 1 << p;
        room -= cell;
      }
  }
  // The cells at the far end are placed backwards from it, part 7 outermost and the second arrow
  // next to the track. What remains up to pos is the track.
  int32_t pos = length;
  for (int p : {7, 6, 5, 4, 3})
    if (vis >> p & 1) {
      span[p] = {pos - cell, pos};
      pos -= cell;
    }
  if (vis & 1) span[0] = {0, cell};
  movable_ = 0;
  if ((vis & 1) && pos > cell) {
    int32_t trackStart = cell, trackEnd = pos, track = trackEnd - trackStart;
    int32_t range = Max - Min, scroll = Max - Min - PageSize;
    int32_t thumb = track;
    // The thumb's share of the track is the page's share of the range, but at least one cell. A
    // track of 200 from 17, with range 100 and page 25, gives a thumb of 50 and 150 movable
    // pixels; position 15 of 75 shifts it by 30, so it spans 47 to 97.
    if (scroll > 0) thumb = std::min(track, std::max(cell, MulDiv(track, PageSize, range)));
    movable_ = track - thumb;
    int32_t offset = scroll > 0 ? MulDiv(movable_, Position - Min, scroll) : 0;
    // A position one past the scroll range would push the thumb beyond the track, so its end is
    // held at the track's end.
    int32_t thumbEnd = std::min(trackEnd, trackStart + offset + thumb);
    int32_t thumbStart = std::max(trackStart, thumbEnd - thumb);
    span[1] = {trackStart, trackEnd};
    span[2] = {thumbStart, thumbEnd};
    vis |= 0x06;
  }
  visible_ = vis;
  for (int p = 0; p < 8; ++p) {
    if (!(vis >> p & 1)) continue;
    parts_[p] = Vertical() ? TRect{0, span[p].first, cell, span[p].second}
                           : TRect{span[p].first, 0, span[p].second, cell};
  }
}

// Remembers the range and page, so that several fields can be set with one new layout in
// EndChange. There is one set of saved values, so pairs must not be nested.
void TScrollBarEx::BeginChange() {
  savedMin_ = Min;
  savedMax_ = Max;
  savedPage_ = PageSize;
}

void TScrollBarEx::EndChange() {
  if (Min == savedMin_ && Max == savedMax_ && PageSize == savedPage_) return;
  Recalculate();
  Invalidate();
}

uint8_t TScrollBarEx::HitTest(int32_t x, int32_t y) const {
  // The thumb lies on the track: it is found first.
  static constexpr uint8_t kOrder[] = {2, 0, 1, 3, 4, 5, 6, 7};
  for (uint8_t p : kOrder)
    if ((visible_ >> p & 1) && parts_[p].Contains(x, y)) return p;
  return sbNone;
}

void TScrollBarEx::Step() {
  TPoint m = mouse_;
  uint8_t part = HitTest(m.x, m.y);
  int32_t pos = Position;
  if (part == sbFirstArrow) {
    pos -= SmallChange;
  } else if (part == sbSecondArrow) {
    pos += SmallChange;
  } else if (part == sbTrack) {
    int along = Vertical() ? m.y : m.x;
    int thumbStart = Vertical() ? parts_[sbThumb].top : parts_[sbThumb].left;
    pos += along < thumbStart ? -LargeChange : LargeChange;
  } else {
    // Reached, among others, when paging has brought the thumb under the mouse: the hit is then
    // the thumb and the repeat moves no further.
    return;
  }
  SetPosition(pos);
}

void TScrollBarEx::PaintTo(TCanvas& c, int32_t dx, int32_t dy) {
  const TSchemeColors& s = SchemeColors();
  TColor back = ToolbarColors().Background;
  TColor frame = Blend(s.GrayText, 0xFFFFFF, 5);
  auto moved = [&](const TRect& r) { return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; };
  for (int p = 0; p < 8; ++p) {
    if (!(visible_ >> p & 1)) continue;
    TRect r = moved(parts_[p]);
    if (p == sbTrack) {
      // Only the stretches before and after the thumb are filled; the thumb paints its own area.
      // Recalculate makes both visible together, so the thumb's rectangle is valid here.
      TRect t = moved(parts_[sbThumb]);
      if (Vertical()) {
        c.FillRectColor({r.left, r.top, r.right, t.top}, s.PanelShade);
        c.FillRectColor({r.left, t.bottom, r.right, r.bottom}, s.PanelShade);
      } else {
        c.FillRectColor({r.left, r.top, t.left, r.bottom}, s.PanelShade);
        c.FillRectColor({t.right, r.top, r.right, r.bottom}, s.PanelShade);
      }
      continue;
    }
    if (p == sbSpare) {
      c.FillRectColor(r, s.PanelShade);
      continue;
    }
    bool pressed = pressed_ == p, hot = hot_ == p;
    FrameRectColor(c, r, pressed || hot ? s.Selection : frame);
    c.FillRectColor({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, pressed ? s.GrayText : back);
    TColor glyph = pressed ? s.Window : s.Text;
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The two arrows of a browse button lie this far above and below the centre, 3 pixels each in
    // a cell 18 high.
    int sixth = r.Height() / 6;
    switch (p) {
      case sbFirstArrow:
        DrawArrow(c, cx, cy, Vertical() ? 2 : 0, glyph);
        break;
      case sbSecondArrow:
        DrawArrow(c, cx, cy, Vertical() ? 3 : 1, glyph);
        break;
      case sbBrowseUp:
        DrawArrow(c, cx, cy - sixth, 2, glyph);
        DrawArrow(c, cx, cy + sixth, 2, glyph);
        break;
      case sbBrowseDown:
        DrawArrow(c, cx, cy - sixth, 3, glyph);
        DrawArrow(c, cx, cy + sixth, 3, glyph);
        break;
      case sbBrowseMiddle:
        DrawInfo(c, cx, cy, glyph);
        break;
      default:
        break;
    }
  }
}
