/*
 * Builds toolbars from lists of command numbers, keeps their buttons current, paints them and runs
 * their tooltips. BuildButtons fills rows and passes what does not fit to an extension bar, itself
 * a TCommandBar. UpdateButtonStates copies the commands' state to the buttons, which paint into a
 * service bitmap and recolour its pixels. Captions, menus, combo boxes and clicks come through the
 * hooks of CommandBarLinks, which may be empty. An extension bar hands hint tracking to its owner,
 * whose timer serves both. All bars share one advanced tooltip window, whose Bar pointer says whom
 * it serves.
 */
#include "controls/CommandBar.h"

#include <algorithm>

#include "controls/SchemeColors.h"
#include "controls/ToolbarImages.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "foundation/ColorModes.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormBase.h"
#include "foundation/MenuResources.h"
#include "foundation/RichViewer.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtil.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlDrag.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"

namespace {

// Combo boxes of the toolbars (their controls come with the combo-box issue).
bool IsComboCommand(int32_t id) { return ComboTableIndex(id) >= 0; }

// Commands whose main button opens a menu itself; split buttons open theirs from a separate arrow
// part.
bool IsDropDownOnlyCommand(int32_t id) {
  static constexpr int32_t kIds[] = {4040, 8127, 9235, 12150, 15001, 15049, 15640, 15670, 15810, 15940, 15950, 16170, 16180};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

bool Customizing() { return CommandBarLinks().Customizing && CommandBarLinks().Customizing(); }

// The room a command's caption takes right of its image on a bar that shows captions (at most
// limit): the caption's width in the interface font and a scaled pixel on either side.
int32_t CaptionRoom(int32_t command, int32_t limit) {
  const WideString text =
      CommandBarLinks().Caption ? StripAccelerator(CommandBarLinks().Caption(command, false)) : WideString();
  if (text.empty()) return 0;
  TCanvas& c = MeasureCanvas();
  SetUiFont(c, InterfaceMetrics().InterfaceFont.Pixels);
  // The max keeps the upper bound from falling below 0, which std::clamp does not allow; a narrow
  // bar then leaves no room for the caption.
  return std::clamp(c.TextWidth(text) + 2 * ScaledPixels(1), 0, std::max(0, limit));
}

uint8_t Channel(TColor c, int shift) { return static_cast<uint8_t>((c >> shift) & 0xFF); }

// The colour that makes a frame vanish into its surroundings: the bar's background, or a fixed
// grey for buttons with GreyFrame.
TColor FrameBackground(const TCommandBarButton& b) {
  if (b.GreyFrame) return 0xB0B0B0;
  if (TCommandBar* bar = b.Bar()) return bar->Background;
  return ToolbarColors().Background;
}

// The holder is allocated and not freed, so the tooltip window is not destroyed among the statics
// at program exit.
std::unique_ptr<TCommandBarExtHintWindow>& ExtHintHolder() {
  static auto* holder = new std::unique_ptr<TCommandBarExtHintWindow>();
  return *holder;
}

// Asks for the real cursor position instead of relying on enter and leave messages. A null or
// hidden window counts as outside, which TimerTick needs when HintControl is null.
bool MouseInside(const TWindow* w) {
  if (!w || !w->Showing()) return false;
  TPoint p = w->ScreenToClient(Application().CursorPos());
  return w->ClientRect().Contains(p.x, p.y);
}

// The monitor that shows the main window (the first one without it).
TMonitorMetrics MainMonitor() {
  // The centre of the main window decides. If it lies on none of the monitors the first one is
  // taken, and an empty list gives a default record.
  const std::vector<TMonitorMetrics>& ms = InterfaceMetrics().Monitors;
  if (ms.empty()) return TMonitorMetrics{};
  if (TWindow* main = Application().MainForm()) {
    TRect r = main->BoundsRect();
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (const TMonitorMetrics& m : ms)
      if (m.Bounds.Contains(cx, cy)) return m;
  }
  return ms.front();
}

TRect ScreenRect(const TWindow* w) {
  // The screen origin in client coordinates, negated, is the window's place on the screen.
  TPoint o = w->ScreenToClient({0, 0});
  return {-o.x, -o.y, -o.x + w->Width(), -o.y + w->Height()};
}

// The size the hint window gives a text (as the window layer's hint measures it).
TRect HintSize(int maxWidth, const WideString& text) {
  TCanvas& m = MeasureCanvas();
  SetUiFont(m, InterfaceMetrics().InterfaceFont.Pixels, false);
  int w = 0;
  const std::vector<WideString> lines = WrapText(m, text, maxWidth);
  for (const WideString& l : lines) w = std::max(w, m.TextWidth(l));
  // Adds 8 pixels in width and 4 in height around the text: two lines of 15 give a height of 34.
  return {0, 0, w + 8, static_cast<int>(lines.size()) * UiLineHeight(m) + 4};
}

}  // namespace

TCommandBarLinks& CommandBarLinks() {
  static TCommandBarLinks links;
  return links;
}

TCommandBarOptions& CommandBarOptions() {
  static TCommandBarOptions options;
  return options;
}

// While this holds, buttons ignore mouse enter and leave, so the hot look stays where it was when
// the menu opened.
bool MenuModeActive() {
  const TCommandBarLinks& l = CommandBarLinks();
  return MenuIsOpen() || (l.PaletteShown && l.PaletteShown()) || (l.ComboDropped && l.ComboDropped()) ||
         (l.MenuBarFocused && l.MenuBarFocused());
}

bool ApplicationActive() { return Application().ActiveWindow() != nullptr; }

// The tick count after which the help topic of the last tooltip lapses; 0 means that no deadline
// runs.
uint32_t& HintHelpDeadline() {
  static uint32_t deadline = 0;
  return deadline;
}

int32_t& HintHelpTopic() {
  static int32_t topic = 0;
  return topic;
}

void ExpireHintHelp(uint32_t now) {
  uint32_t& deadline = HintHelpDeadline();
  // The signed difference stays right when the tick count wraps: now = 5 and a deadline of
  // 0xFFFFFFF0 give 21, so it has passed.
  if (deadline == 0 || static_cast<int32_t>(now - deadline) <= 0) return;
  deadline = 0;
  HintHelpTopic() = 0;
}

// Milliseconds of hovering before the advanced tooltip appears. StartHintTracking turns mode 0
// away, so that mode's zero delay does not show one at once.
uint32_t ExtHintDelay(uint8_t mode) { return mode == 1 ? 500 : mode == 2 ? 3000 : 0; }

// The button whose menu is open, or null. MouseUp sets it around the pop-up, and the bar's
// destructor clears it for a child of its own.
TCommandBarButton*& OpenMenuButton() {
  static TCommandBarButton* button = nullptr;
  return button;
}

TCommandBarExtHintWindow* ExtHintWindow() { return ExtHintHolder().get(); }

// ---- Icon colouring

TColor ColorIconPixel(const TIconColoring& k, TColor pixel, int32_t x, int32_t y) {
  int c[3] = {Channel(pixel, 16), Channel(pixel, 8), Channel(pixel, 0)};  // blue, green, red
  // Tenths of the way to white. Full brightness on an enabled button gives 0; brightness 1 on a
  // disabled one gives 4 - 1 + 3 = 6, which lifts a channel of 100 to 100 + 155 * 6 / 10 = 193.
  const int lighten = 4 - std::min<int>(k.Brightness, 4) + (k.PaintAsEnabled ? 0 : 3);
  const TColor tint = k.PaintAsEnabled ? 0xC8DFF7 : 0xB4C8DE;  // as stored: blue in the low byte
  const int tintCh[3] = {Channel(tint, 0), Channel(tint, 8), Channel(tint, 16)};
  const int unit = std::max(1, k.HatchUnit);
  // State 1 tints the whole button, state 2 diagonal stripes: with a unit of 1, pixels whose x + y
  // leaves 0 or 1 on division by 4 are tinted, 2 and 3 are not.
  const bool hatched = k.State == 1 || (k.State == 2 && (x + y) % (4 * unit) < 2 * unit);
  // For dark schemes, a lift that is larger the darker the pixel. It is taken from the original
  // channels, before they are lightened, and added last: black on an enabled button at full
  // brightness gets 765 / 4 * 10 / 6 = 318 and ends at 255.
  int extra = 0;
  if (k.DarkScheme)
    extra = (765 - c[0] - c[1] - c[2]) / (k.PaintAsEnabled ? 4 : 12) * 10 / (lighten + 6) + (hatched ? 48 : 0);
  for (int& ch : c) {
    ch += (255 - ch) * lighten / 10;
  }
  // White becomes the tint itself and darker pixels go below it by two thirds of their distance
  // from white: a channel of 105 ends 100 below the tint, but not under 0.
  if (hatched)
    for (int i = 0; i < 3; ++i) c[i] = std::max(0, tintCh[i] - (255 - c[i]) * 2 / 3);
  const int sum = c[0] + c[1] + c[2];
  // The share of the base colour in percent, scaled by the pixel's brightness: white gets the full
  // Darkness and black 0, so the ground takes the bar's colour while dark strokes keep theirs.
  const int dark = sum * k.Darkness / 765;
  if (!k.PaintAsEnabled) {
    const int m = sum / 3;
    // Disabled icons turn grey and move at least a third of the way to white: a mean of 105 with
    // dark = 0 gives 105 + 15000 / 300 = 155.
    const int g = m + (255 - m) * 100 / (300 - dark);
    c[0] = c[1] = c[2] = std::min(255, g);
  }
  const int base[3] = {Channel(k.Base, 16), Channel(k.Base, 8), Channel(k.Base, 0)};
  for (int i = 0; i < 3; ++i) {
    int& ch = c[i];
    // Without a frame, the icon itself has to show hovering and pressing: a channel of 200 rises
    // to 222 when hot and falls to 173 when pressed.
    if (k.Frameless && k.PaintAsEnabled && k.HotInside)
      ch = k.PressedLook ? std::max(0, ch - (255 - ch) / 2) : std::min(255, ch * 10 / 9);
    // Blends by percent: base 180 and channel 240 with dark = 20 give (3600 + 19200) / 100 = 228.
    if (dark > 0) ch = (base[i] * dark + ch * (100 - dark)) / 100;
    if (k.DarkScheme) ch = std::min(255, ch + extra);
  }
  return static_cast<TColor>(c[2] | (c[1] << 8) | (c[0] << 16));
}

void ColorIconPixels(const TIconColoring& k, uint8_t* bits, int32_t stride, const TRect& area, int32_t scale) {
  scale = std::max(1, scale);
  // Rows bottom to top, as the pixels were laid out where the colouring comes from.
  for (int32_t dy = area.Height() * scale - 1; dy >= 0; --dy) {
    // The area is in unscaled units while the bitmap holds scale times as many pixels each way, at
    // four bytes each. The cast widens the row offset before it is multiplied by the stride.
    uint8_t* row = bits + static_cast<ptrdiff_t>(area.top * scale + dy) * stride + area.left * scale * 4;
    for (int32_t dx = 0; dx < area.Width() * scale; ++dx) {
      uint8_t* p = row + dx * 4;
      TColor in = p[2] | (p[1] << 8) | (p[0] << 16);
      // Coordinates go in unscaled and relative to the area, so the stripes keep their apparent
      // width: at scale 2, device columns 0 to 3 count as 0, 0, 1, 1.
      TColor out = ColorIconPixel(k, in, dx / scale, dy / scale);
      // Bytes are stored blue, green, red; the fourth is left as it was.
      p[0] = Channel(out, 16), p[1] = Channel(out, 8), p[2] = Channel(out, 0);
    }
  }
}

// ---- The advanced tooltip's place

TPoint PlaceExtHint(const TExtHintPlacement& p, int32_t w, int32_t h) {
  const int32_t g = p.Gap;
  const TRect& bar = p.BarScreen;
  int32_t x, y;
  // A bar at the side of the window with an extension gets its tooltip beside it: to the right for
  // side 1, otherwise to the left.
  if (p.BandSide != 0 && p.HasExtension && !p.NoTopGap) {
    x = p.BandSide == 1 ? bar.right + g : bar.left - g - w;
    if ((!p.ToolbarNames && p.ExtensionEmpty) || p.CustomizingOther) {
      // With no extension or caption to stand clear of, the tooltip follows the height of the
      // cursor, moved up where it would leave the work area.
      y = std::min(p.Cursor.y, p.WorkArea.bottom - h);
    } else {
      const TRect& below = p.ToolbarNames ? p.CaptionScreen : p.ExtensionScreen;
      y = below.bottom + g;
      // No room below, so it goes above the extension, even when it was the caption it would have
      // stood under.
      if (y + h > p.WorkArea.bottom) y = p.ExtensionScreen.top - g - h;
    }
    return {x, y};
  }
  if (p.ClassicMain || (p.HasExtension && p.ExtensionEmpty && !p.ToolbarNames)) {
    x = p.Cursor.x;
  } else {
    int32_t width = bar.Width();
    // A caption wider than the bar pushes the tooltip further out, so that it does not cover the
    // name.
    if (p.ExtensionShown && p.ToolbarNames && !p.ClassicMain) width = std::max(width, p.CaptionScreen.Width());
    x = bar.left + g + width;
  }
  // The flip to the left comes before the limit at the monitor's left edge, so a tooltip that fits
  // on neither side still starts on the monitor.
  if (x + w > p.Monitor.right) x = bar.left - g - w;
  x = std::max(x, p.Monitor.left);
  y = bar.top;
  if (!p.NoTopGap) y += g + bar.Height();
  if (p.ClassicMain && p.ExtensionShown) y += p.ExtensionScreen.Height();
  // Below the bar if it fits, otherwise above: for a bar at 100 that is 30 high, with a gap of 4,
  // y is 134. A tooltip 80 high would then pass a work area ending at 200 and goes to 100 - 4 - 80
  // = 16.
  if (y + h > p.WorkArea.bottom) y = bar.top - g - h;
  return {x, y};
}

// ---- TCommandBarButton

TCommandBarButton::TCommandBarButton(TComponent* owner) : TControl(owner) {
  ImageWidth = ImageHeight = ToolbarMetrics().ImageSize;
  SetHandler(CM_MOUSEENTER, [this](TMessage&) {
    if (MenuModeActive()) return;
    Hot = true;
    if (!IsArrowPart)
      if (TCommandBar* bar = Bar()) bar->StartHintTracking(this);
    Invalidate();
  });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    if (MenuModeActive()) return;
    Hot = false;
    if (TCommandBar* bar = Bar()) bar->StopHintTracking();
    Invalidate();
  });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage&) {
    Pressed = true;
    // The capture brings the release here even when the pointer has left the button by then.
    Application().SetCapture(this);
    Invalidate();
    if (TCommandBar* bar = Bar()) bar->StopHintTracking();
    if (DragAutomatic) ControlDragPress(*this, Application().CursorPos());
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage&) {
    if (DragAutomatic && Application().Capture() == this) ControlDragMove(Application().CursorPos());
  });
  // A double click takes the capture but does not set Pressed, so its release does not count as
  // another click.
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage&) { Application().SetCapture(this); });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) { MouseUp(m); });
  // The pressed look and the frame depend on the capture, so losing it calls for a repaint.
  SetHandler(WM_CAPTURECHANGED, [this](TMessage&) { Invalidate(); });
  SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    TCommandBar* bar = Bar();
    if (bar && (bar->IsExtHintShownFor() || bar->TooltipMode == 1)) {
      // A nonzero result suppresses the plain hint: the advanced one is already up, or in mode 1
      // will follow soon.
      m.Result = 1;
      return;
    }
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    if (!Caption().empty()) info->HintStr = Caption();
    if (bar && (bar->Customizable || bar->IsExtension)) {
      // Beside the button rather than below the cursor: right of it, or left when that leaves
      // the monitor.
      TRect r = ScreenRect(this);
      const TRect hint = HintSize(info->HintMaxWidth, info->HintStr);
      TRect monitor = MainMonitor().Bounds;
      int x = r.right + ScaledPixels(3);
      if (x + hint.Width() > monitor.right) x = r.left - ScaledPixels(3) - hint.Width();
      info->HintPos = {x, r.top + (r.Height() - hint.Height()) / 2};
    }
  });
}

// Null when the parent is not a command bar, so callers test the result.
TCommandBar* TCommandBarButton::Bar() const { return dynamic_cast<TCommandBar*>(Parent()); }

void TCommandBarButton::SetState(uint8_t state) {
  if (state == state_) return;
  state_ = state;
  Invalidate();
}

// Dragging off the button drops the look, and coming back with the mouse still down restores it.
bool TCommandBarButton::PressedLook() const {
  return Application().Capture() == this && MouseInside(this);
}

// Hot can outlive the hovering, because leave messages are ignored in menu mode; the cursor and
// the active window are therefore checked again.
bool TCommandBarButton::HotInside() const { return Hot && MouseInside(this) && ApplicationActive(); }

bool TCommandBarButton::PaintAsEnabled() const {
  if (CommandEnabled || CommandBarOptions().PaintDisabledAsEnabled) return true;
  // While customizing, buttons can be picked up whatever their command's state, so they look
  // enabled; the two band scroll buttons are excepted.
  return Customizing() && Command() != kBandScrollButtons[0] && Command() != kBandScrollButtons[1];
}

void TCommandBarButton::MouseUp(TMessage& m) {
  // The end of a drag is no click.
  if (ControlDragRelease(Application().CursorPos())) {
    Pressed = false;
    if (Application().Capture() == this) Application().ReleaseCapture();
    return;
  }
  // The words are read as signed because, with the mouse captured, a release left of or above the
  // button has negative coordinates.
  const bool inside = ClientRect().Contains(LoWordSigned(m.LParam), HiWordSigned(m.LParam));
  const bool captured = Application().Capture() == this;
  // The click comes on a release inside, before the rest of the release; arrow parts only open
  // their menu.
  if (captured && Pressed && inside && !IsArrowPart) Click();
  // The capture is asked for again because the click may have run a command that released or moved
  // it.
  if (Application().Capture() == this) Application().ReleaseCapture();
  Invalidate();
  if (Pressed && DropDownMenu && inside) {
    if (!Customizing()) {
      CancelHint();
      Perform(CM_MOUSEENTER);  // it stays hot while its menu is open
      OpenMenuButton() = this;
      TRect r = ScreenRect(this);
      // Cleared before the menu opens, as this path returns without reaching the reset at the end.
      Pressed = false;
      DropDownMenu->Popup(r.left, r.bottom);
      // Cleared only if it is still this button: another menu may have taken the place in the
      // meantime.
      if (OpenMenuButton() == this) OpenMenuButton() = nullptr;
      return;
    }
    if (CommandBarLinks().Click) CommandBarLinks().Click(this);
  } else if (TCommandBar* bar = Bar(); bar && inside && ApplicationActive() && !IsArrowPart) {
    // The press stopped the tracking; a release inside the button starts the wait for the tooltip
    // anew.
    bar->StartHintTracking(this);
  }
  Pressed = false;
}

void TCommandBarButton::Paint(TCanvas& c) {
  // The tree paints every child clipped to what changed; a button outside it costs nothing.
  if (PaintRegion().IsEmpty()) return;
  ++PaintCount;
  // The button is composed off screen, since the colouring pass reads back the pixels just drawn,
  // and then copied in one step.
  TServiceBitmap& sb = ServiceBitmapForControl(Width(), Height(), Application().DeviceScale());
  Paint32(sb);
  c.CopyRect(ClientRect(), sb.Canvas(), ClientRect());
}

void TCommandBarButton::Paint32(TServiceBitmap& sb) {
  const bool enabled = PaintAsEnabled();
  const bool hotInside = HotInside();
  const bool customizing = Customizing();
  const int32_t w = Width(), h = Height();
  const int32_t one = ScaledPixels(0);
  // White is the neutral ground: the colouring pass turns it into the bar's base colour or the
  // tint of a checked button.
  sb.FillRect(ClientRect(), 0xFFFFFF);
  // A positive key is a command number still to be looked up. The lookup happens once and leaves
  // the negated strip index; a command without an image gets 0, which draws nothing from the
  // strip.
  if (ImageKey > 0) ImageKey = -std::max(0, ToolbarImageIndex(static_cast<uint32_t>(ImageKey)));
  const bool pressedLook = !IsArrowPart && PressedLook();
  int32_t shrink = 0;
  TCanvas& canvas = sb.Canvas();
  // With its caption the image keeps a square cell at the left.
  const int32_t cellWidth = ShowCaption ? std::min(w, h) : w;
  if (OnPaintImage) {
    OnPaintImage(*this, canvas,
                 {(cellWidth - ImageWidth) / 2, (h - ImageHeight) / 2, (cellWidth + ImageWidth) / 2, (h + ImageHeight) / 2});
  } else if (TBitmap* strip = ToolbarStrip(); strip && ImageKey < 0) {
    const int32_t index = -ImageKey;
    const int32_t s = ToolbarMetrics().ImageSize;
    // The last cells of the strip hold the control images, whose cell may be larger than the
    // current image size.
    const bool control = index >= static_cast<int32_t>(ToolbarImageCommands().size()) - kControlImageCells;
    const int32_t cell = control ? std::max(s, Scale(kToolbarCell)) : s;
    // Never more than one cell each way: a button built for larger pictures than the strip now
    // holds (the size changed before the bars were built again) would take rows outside it.
    const int32_t iw = std::min(ImageWidth, cell), ih = std::min({ImageHeight, cell, strip->Height()});
    // Cuts the middle out of the cell: index 5 with s = 24 and a width of 16 starts at 120 + 4 =
    // 124.
    TRect src{index * s + (cell - iw) / 2, (std::min(cell, strip->Height()) - ih) / 2, 0, 0};
    src.right = src.left + iw;
    src.bottom = src.top + ih;
    int32_t dw = iw, dh = ih;
    if (pressedLook && MouseInside(this)) {
      // A pressed image shrinks around its centre: 24 pixels become 20, and shrink = 4 makes the
      // colour bar below follow.
      dw = iw * 5 / 6, dh = ih * 5 / 6;
      shrink = iw - dw;
    }
    const TRect dest{(cellWidth - dw) / 2, (h - dh) / 2, (cellWidth - dw) / 2 + dw, (h - dh) / 2 + dh};
    canvas.CopyRect(dest, strip->Canvas(), src);
  }
  // Colour effects over every pixel of the button.
  {
    TIconColoring k;
    k.PaintAsEnabled = enabled;
    k.State = state_;
    k.Brightness = CommandBarOptions().IconBrightness;
    k.DarkScheme = SchemeColors().Dark;
    k.Darkness = ToolbarColors().Darkness;
    k.Base = ToolbarColors().Base;
    k.Frameless = !DrawFrame;
    k.HotInside = hotInside;
    // The capture alone; ColorIconPixel combines it with HotInside, which adds the pointer's
    // place.
    k.PressedLook = Application().Capture() == this;
    k.HatchUnit = one;
    TBitmap& bmp = sb.Bitmap();
    // Runs over the whole button before the colour bar, the frames and the caption are drawn, so
    // those keep their exact colours.
    ColorIconPixels(k, bmp.ScanLine(0), bmp.Stride(), ClientRect(), sb.Scale);
  }
  // The colour bar of the highlight and font-colour buttons.
  const int32_t id = Command();
  if ((id == kHighlightCommand || id == kFontColorCommand) && !IsArrowPart && !customizing && enabled) {
    const int32_t s = ToolbarMetrics().ImageSize - shrink;
    const int32_t o = (w - s) / 2;
    // The bar lies in a 24-unit grid over the image, from 2 to 22 across and 18 to 22 down. With s
    // = 24 in a button 32 wide, o is 4 and the bar runs from (6, 22) to (26, 26).
    TRect r{o + 2 * s / 24, o + 18 * s / 24, o + MulDiv(22, s, 24), o + MulDiv(22, s, 24)};
    TColor color = id == kHighlightCommand ? GeneralOptions.HiliteCol : GeneralOptions.FontCol;
    if (CommandBarLinks().FormatEditingColor) CommandBarLinks().FormatEditingColor(id, color);
    // The value of kMixedColor: there is no single colour to show, so the bar is striped.
    if (color == 0x80000000u) {
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
          sb.SetPixel(x, y, (y + x) % (4 * one) < 2 * one ? 0xF7DFC8 : 0xFFFFFF);
    } else {
      // The automatic colour has no channels of its own, so a palette entry stands in; a palette
      // too short for that gives yellow for the highlight and black for the font.
      if (color == 0xFF000000u) {
        const size_t entry = id == kHighlightCommand ? 3 : 0;
        color = entry < ColorPalette.size() ? ColorPalette[entry] : (id == kHighlightCommand ? 0x00FFFF : 0);
      }
      sb.FillRect(r, color & 0xFFFFFF);
    }
    sb.FrameRect(r.left - one, r.top - one, r.right + one, r.bottom + one, 0xE2E2E2);
  }
  // Marked format commands in format-editing mode.
  bool marked = false;
  if (!IsArrowPart && !customizing && CommandBarLinks().MarkedFormatCommand && CommandBarLinks().MarkedFormatCommand(id)) {
    sb.FrameRect(0, 0, w, h, 0x0000FF);
    sb.FrameRect(one, one, w - one, h - one, 0x0000FF);
    // Keeps the idle branch below from painting the background colour over the red frame.
    marked = true;
  }
  if (DrawFrame) {
    auto frame = [&](int32_t inset, TColor color) {
      for (int32_t i = 0; i < one; ++i) sb.FrameRect(inset + i, inset + i, w - inset - i, h - inset - i, color);
    };
    const bool captured = Application().Capture() == this;
    if (captured) {
      frame(0, 0x8B0000);
    } else if (enabled && hotInside) {
      // While the mouse is captured elsewhere, hovering must not light up this button, so its
      // frame takes the background colour.
      frame(0, Application().Capture() ? FrameBackground(*this) : SchemeColors().HoverFrame);
    } else if (!marked) {
      frame(0, FrameBackground(*this));
    }
    if (captured && hotInside) frame(one, SchemeColors().GrayLine);
  }
  if (ShowCaption) {
    const WideString text = StripAccelerator(Caption());
    TCanvas& tc = sb.Canvas();
    SetUiFont(tc, FontPixels);
    tc.BkMode = bkTransparent;
    tc.FontColor = enabled ? SchemeColors().Text : SchemeColors().GrayText;
    const int32_t left = cellWidth + ScaledPixels(1);
    const int32_t saved = tc.SaveState();
    // Clips a long caption a scaled pixel before the right edge; the saved state takes the clip
    // off again.
    tc.IntersectClipRect({left, 0, w - ScaledPixels(1), h});
    tc.TextOut(left, (h - tc.TextExtent(text).y) / 2, text);
    tc.RestoreState(saved);
  }
}

// ---- TCommandBar

TCommandBar::TCommandBar(TComponent* owner) : TControl(owner), Background(ToolbarColors().Background) {
  SetHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam == 1) TimerTick();
  });
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) {
    // A hook that returns true has used the move itself, as a drag would, and the extension is not
    // watched.
    if (CommandBarLinks().BarMouse && CommandBarLinks().BarMouse(*this, m)) return;
    WatchExtension();
  });
  for (uint32_t msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_CANCELMODE, WM_CAPTURECHANGED})
    SetHandler(msg, [this](TMessage& m) {
      if (CommandBarLinks().BarMouse) CommandBarLinks().BarMouse(*this, m);
    });
}

TCommandBar::~TCommandBar() {
  // The tooltip window outlives the bar, so it must let go of the pointer here.
  if (TCommandBarExtHintWindow* w = ExtHintWindow(); w && w->Bar == this) {
    w->Hide();
    w->Bar = nullptr;
  }
  if (OpenMenuButton() && OpenMenuButton()->Parent() == this) OpenMenuButton() = nullptr;
}

bool TCommandBar::CustomizingThis() const {
  // A bar built as a customizing list counts as customized whatever the hooks say.
  if (customizingBuilt_) return true;
  const TCommandBarLinks& l = CommandBarLinks();
  return Customizable && Customizing() && l.SelectedToolbar && l.SelectedToolbar() == ToolbarId();
}

// Replaces the bar's children with controls for the list from start on. The list ends at a 0 or at
// its end; maxRows of 0 or less sets no limit. When the last allowed row is full, the extension
// bar continues from the same list at the index reached, so ListIndex means the same position on
// both bars.
void TCommandBar::BuildButtons(const std::vector<int32_t>& list, size_t start, int32_t toolbarId, int32_t maxWidth,
                               int32_t maxRows, uint32_t flags) {
  StopHintTracking();
  // Our own children are freed; foreign ones (the document tab bar) are only taken off.
  std::vector<TWindow*> children = Children();
  // Walks a copy, since deleting a child or taking it off changes the bar's own list.
  for (TWindow* child : children) {
    if ((dynamic_cast<TCommandBarButton*>(child) || IsComboCommand(static_cast<int32_t>(child->Tag))) &&
        child->Owner() == this) {
      delete child;
    } else {
      child->SetParent(nullptr);
    }
  }
  Tag = toolbarId;
  // Has to be set before CustomizingThis, which reads it.
  customizingBuilt_ = (flags & kBuildCustomizingList) != 0;
  const bool customizing = CustomizingThis();
  const TToolbarMetrics& tm = ToolbarMetrics();
  const int32_t S = tm.ImageSize, E = tm.ButtonExtent, M = tm.Margin, W = tm.SeparatorWidth, I = tm.SeparatorImage;
  const int32_t one = ScaledPixels(0);
  const uint8_t side = CommandBarOptions().BandSide;
  (void)S;
  // The pop-up and its bar are made once, on the first build that needs them, and filled again by
  // later builds.
  if (HasExtension && !ExtensionBar) {
    Extension = new TControl(this, wkPopup);
    // Its combo boxes are typed into while the main window stays active.
    Extension->FocusableChildren = true;
    ExtensionBar = new TCommandBar(Extension);
    ExtensionBar->SetParent(Extension);
    ExtensionBar->IsExtension = true;
    ExtensionBar->OwnerBar = this;
  }
  if (ExtensionBar) {
    ExtensionBar->Customizable = Customizable;
    // The bits are left 1, right 2, top 4 and bottom 8, as Paint reads them. With BandSide 0 the
    // extension has no line at its top.
    ExtensionBar->Borders = 1 | 2 | 8 | (side != 0 ? 4 : 0);
    if (CommandBarOptions().ToolbarNames && !(CommandBarOptions().Classic && toolbarId == kClassicToolbar))
      ExtensionBar->Borders &= ~8;
    ExtensionBar->TooltipMode = TooltipMode;
  }
  const int32_t x0 = (flags & kBuildFlush) ? 0 : one;
  const bool unlimited = maxRows <= 0;
  int32_t x = x0, row = 0;
  size_t index = start;
  bool placed = false, finished = false;
  // Ends the current row; true when the list is done with (the rest went to the extension).
  auto endRow = [&]() {
    if (!unlimited && row == maxRows - 1) {
      if (HasExtension && ExtensionBar) {
        int32_t width = maxWidth;
        // An extension beside a side band starts from the toolbar's default width instead of the
        // narrow band's, and is then cut down to its rightmost control.
        if (side != 0 && ToolbarManager()) width = DefaultToolbarWidth(ToolbarManager()->ActiveSettings(), toolbarId);
        ExtensionBar->BuildButtons(list, index, toolbarId, width, 0, 0);
        if (side != 0) {
          int32_t right = 0;
          for (TWindow* c : ExtensionBar->Children()) right = std::max(right, c->Left() + c->Width());
          int32_t extWidth = right + one + M;
          if (ExtensionBar->Width() > extWidth)
            ExtensionBar->SetBounds(0, 0, extWidth, ExtensionBar->Height());
        }
        Extension->SetBounds(Extension->Left(), Extension->Top(), ExtensionBar->Width(), ExtensionBar->Height());
      }
      // Ends the build even without an extension; the items left over are then not placed.
      return true;
    }
    x = x0;
    ++row;
    return false;
  };
  while (!finished) {
    if (index >= list.size() || list[index] == 0) break;
    const int32_t item = list[index];
    if (item == kNewRowItem) {
      x = x0;
      ++row;
      ++index;
      continue;
    }
    // Arrow parts are left out of a customizing list, where a command is one piece.
    const bool hasArrow = !(flags & kBuildCustomizingList) && item > 0 && IsSplitButtonCommand(static_cast<uint32_t>(item));
    const bool combo = IsComboCommand(item);
    int32_t w, comboWidth = 0;
    if (item == static_cast<int32_t>(kSeparatorCommand) && !ShowCaptions) {
      w = W;
    } else if (combo) {
      w = comboWidth = ToolbarManager() ? ComboWidth(ToolbarManager()->ActiveSettings(), toolbarId, static_cast<uint32_t>(item))
                                        : DefaultComboWidths()[ComboTableIndex(item)][1][1];
    } else {
      w = E + (hasArrow ? W : 0) + (ShowCaptions ? CaptionRoom(item, maxWidth - 2 * x0 - 2 * M - E) : 0);
    }
    // Counts a margin on both sides for the fit, but x later advances by w - M, so neighbours
    // share one. With M = 2 and E = 28, w is 32, the next item starts 30 further on, and the gap
    // is 2.
    w += 2 * M;
    // An item at the start of a row is placed however wide it is; wrapping it would repeat for
    // ever, since the index does not move on. A single-row bar without an extension does not wrap,
    // and a row break stays on the full row of a customizable bar.
    if (x != x0 && x + w > maxWidth - x0 && (HasExtension || IsExtension || maxRows != 1) &&
        !(Customizable && item == static_cast<int32_t>(kRowBreakCommand))) {
      if (endRow()) {
        finished = true;
        break;
      }
      // Tries the same item again at the start of the new row.
      continue;
    }
    int32_t y = (flags & kBuildFlush) ? M : (side != 0 ? one : 0) + ((!IsExtension || side != 0) ? M : 0);
    y += (E + M) * row;
    placed = true;
    // An empty slot takes up its room but gets no control.
    if (item != kEmptySlotItem && !combo) {
      auto* b = new TCommandBarButton(this);
      b->SetParent(this);
      const bool separator = item == static_cast<int32_t>(kSeparatorCommand);
      b->ShowCaption = ShowCaptions;
      b->SetBounds(x + M, y, ShowCaptions ? w - 2 * M : separator ? W : E, E);
      b->HomeLeft = x + M;
      b->Tag = item;
      b->ImageKey = item;
      b->ListIndex = static_cast<int32_t>(index);
      b->HasArrow = hasArrow;
      if (separator) b->ImageWidth = I;
      if (IsDropDownOnlyCommand(item) && CommandBarLinks().DropDownMenu) b->DropDownMenu = CommandBarLinks().DropDownMenu(item);
      // Separators get a caption only for customizing, when they can be picked like other items.
      if (!separator || customizing) {
        WideString caption = CommandBarLinks().Caption ? CommandBarLinks().Caption(item, TooltipMode == 0) : WideString();
        b->SetCaption(caption);
        b->Hint = caption;
      }
      b->DragAutomatic = customizing;
      b->OnClick = [](TObject* sender) {
        if (CommandBarLinks().Click)
          CommandBarLinks().Click(sender);
        else
          ExecuteCommand(static_cast<TCommandId>(static_cast<TComponent*>(sender)->Tag));
      };
      b->Show();
      if (hasArrow) {
        // The arrow is a second button with the same tag and list index. Each knows the other as
        // Partner, and IsArrowPart keeps the arrow from clicking the command.
        auto* a = new TCommandBarButton(this);
        a->SetParent(this);
        a->SetBounds(x + M + E, y, W, E);
        a->HomeLeft = x + M + E;
        a->Tag = item;
        a->ListIndex = static_cast<int32_t>(index);
        a->ImageKey = static_cast<int32_t>(kDropDownArrowImage);
        a->ImageWidth = I;
        a->IsArrowPart = true;
        a->Partner = b;
        b->Partner = a;
        a->Hint = b->Hint;
        a->SetCaption(b->Caption());
        a->DragAutomatic = customizing;
        if (CommandBarLinks().DropDownMenu) a->DropDownMenu = CommandBarLinks().DropDownMenu(item);
        a->Show();
      }
    }
    if (combo && CommandBarLinks().CreateCombo)
      CommandBarLinks().CreateCombo(*this, item, static_cast<int32_t>(index), x, y, comboWidth, customizing);
    x += w - M;
    ++index;
    // The index has already moved on, so the break stays on this bar and the extension begins with
    // the item after it.
    if (item == static_cast<int32_t>(kRowBreakCommand) && endRow()) {
      finished = true;
      break;
    }
  }
  // Everything fitted, so the extension is built from the end of the list, which clears the
  // controls left from an earlier build.
  if (!finished && ExtensionBar && !ExtensionBar->Children().empty() && toolbarId != kDocumentBar)
    ExtensionBar->BuildButtons(list, index, toolbarId, ExtensionBar->Width(), 0, 0);
  RowCount = row + (placed ? 1 : 0);
  if (!(flags & kBuildNoResize)) {
    // A bar with a row limit keeps the height of all its rows even when some are empty; the others
    // are as high as the rows they fill.
    const int32_t rows = (IsExtension || unlimited) ? RowCount : maxRows;
    // Two rows with E = 28 and M = 2 take 60. On a main bar with side 0 one more margin above them
    // makes 62.
    int32_t height = (E + M) * rows;
    if (flags & kBuildFlush) {
      height += M;
    } else if (rows > 0) {
      if (side != 0) {
        height += ScaledPixels(1) + M;
      } else {
        if (!IsExtension) height += M;
        const bool autoHidden = CommandBarLinks().BandAutoHidden && CommandBarLinks().BandAutoHidden();
        if (IsExtension || autoHidden) height += one;
      }
    }
    SetBounds(Left(), Top(), maxWidth, height);
  }
  Invalidate();
}

void TCommandBar::UpdateButtonStates() {
  const bool customizing = Customizing();
  const bool thisBar = CustomizingThis();
  const int32_t E = ToolbarMetrics().ButtonExtent;
  for (TWindow* child : Children()) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control) continue;
    const int32_t id = static_cast<int32_t>(control->Tag);
    // Customizing enables everything, so that any item can be selected and moved.
    const bool enabled = IsCommandEnabled(id) || customizing;
    if (auto* b = dynamic_cast<TCommandBarButton*>(control)) {
      bool e = enabled;
      uint8_t state = b->State();
      if (customizing) {
        state = 0;
      } else if (b->IsArrowPart) {
        if (id == 1260) e = true;
      } else {
        int32_t s = GetCommandState(id);
        state = s == 1 ? 1 : s == 2 ? 2 : 0;
      }
      // Writes only differences, so a frequent update does not repaint a bar on which nothing
      // changed. SetState repaints for a new state alone, hence the Invalidate for a change of
      // CommandEnabled.
      if (e != b->CommandEnabled || state != b->State()) {
        b->CommandEnabled = e;
        b->SetState(state);
        b->Invalidate();
      }
      if (id == static_cast<int32_t>(kRowBreakCommand)) {
        const bool show = thisBar || customizing;
        if (show != b->Visible()) b->SetVisible(show);
        // The break was exempt from wrapping, so it is cut to the room left: in a bar 300 wide, at
        // 280, it gets 17 of its 28 pixels.
        const int32_t width = std::max(0, std::min(E, Width() - b->Left() - 3));
        if (width != b->Width()) b->SetBounds(b->Left(), b->Top(), width, b->Height());
      }
      if ((id == kUndoCommand || id == kRedoCommand) && !b->IsArrowPart) {
        WideString caption = CommandBarLinks().Caption ? CommandBarLinks().Caption(id, TooltipMode == 0) : WideString();
        // Names the operation that would be undone or redone. The hook is asked first, and the
        // active document's own operation serves when it returns nothing.
        if (e && !customizing) {
          WideString op = CommandBarLinks().OperationCaption ? CommandBarLinks().OperationCaption(id == kRedoCommand)
                                                             : WideString();
          if (op.empty()) {
            if (TDoc* doc = ActiveDocument()) {
              TOperation* o = id == kRedoCommand ? doc->RedoOperation() : doc->UndoOperation();
              if (o) op = OperationCaptionText(o->Caption);
            }
          }
          if (!op.empty()) caption += u" " + op;
        }
        if (caption != b->Caption()) {
          b->SetCaption(caption);
          b->Hint = caption;
        }
      }
    } else if (id >= 200000 && id <= 300000) {
      control->SetEnabled(enabled);
      if (CommandBarLinks().UpdateCombo) CommandBarLinks().UpdateCombo(control, !customizing);
    }
  }
  Update();
  if (ExtensionBar) ExtensionBar->UpdateButtonStates();
}

void TCommandBar::WatchExtension() {
  // An extension has no tracking of its own: its owner keeps the timer and the state for both.
  if (IsExtension && OwnerBar) return OwnerBar->WatchExtension();
  if (!HasExtension || !CommandBarLinks().TrackExtension) return;
  // Starts the timer for at least one tick; TimerTick then decides whether watching goes on.
  extensionWatch_ = true;
  UpdateTimer();
}

void TCommandBar::StartHintTracking(TControl* control) {
  if (IsExtension && OwnerBar) return OwnerBar->StartHintTracking(control);
  WatchExtension();
  if (TooltipMode == 0 || Application().Capture()) return;
  // A separator has nothing to explain except while customizing.
  if (control && control->Tag == static_cast<intptr_t>(kSeparatorCommand) && !Customizing()) return;
  HintControl = control;
  HintCommand = control ? static_cast<int32_t>(control->Tag) : 0;
  // 0 means that nothing is tracked, so a tick count of exactly 0 is stored as 1.
  HintStart = std::max<uint32_t>(1, GetTickCount());
  UpdateTimer();
}

void TCommandBar::StopHintTracking() {
  if (IsExtension && OwnerBar) return OwnerBar->StopHintTracking();
  HintStart = 0;
  if (TCommandBarExtHintWindow* w = ExtHintWindow(); w && w->Bar == this) {
    w->Hide();
    w->Bar = nullptr;
    // The help topic stays available for three seconds after the tooltip closes; ExpireHintHelp
    // clears it then. The max keeps the sum from becoming 0, which means no deadline.
    HintHelpDeadline() = std::max<uint32_t>(1, GetTickCount() + 3000);
  }
  UpdateTimer();
}

bool TCommandBar::IsExtHintShownFor() {
  if (IsExtension && OwnerBar) return OwnerBar->IsExtHintShownFor();
  TCommandBarExtHintWindow* w = ExtHintWindow();
  return w && w->Bar == this && w->Visible();
}

void TCommandBar::UpdateTimer() {
  // The timer runs only while something is tracked: idle bars keep the program asleep.
  const bool want = Showing() && (HintStart > 0 || IsExtHintShownFor() || ExtensionShown || extensionWatch_);
  // SetTimer and KillTimer are called only on a change, so repeated calls do not disturb a running
  // interval.
  if (want == timerOn_) return;
  timerOn_ = want;
  if (want)
    SetTimer(1, 50);
  else
    KillTimer(1);
}

void TCommandBar::TimerTick() {
  const uint32_t now = GetTickCount();
  if (HasExtension && CommandBarLinks().TrackExtension) {
    CommandBarLinks().TrackExtension(*this, now);
    // Watching goes on while the extension is open, one of its hover or leave delays runs, or the
    // pointer is over the bar; otherwise the timer may stop.
    extensionWatch_ = ExtensionShown || ExtensionHoverStart != 0 || ExtensionLeaveStart != 0 || MouseInside(this);
  } else {
    extensionWatch_ = false;
  }
  TCommandBarExtHintWindow* w = ExtHintWindow();
  const bool ours = w && w->Bar == this && w->Visible();
  // The unsigned difference gives the right waiting time even when the tick count wraps. The test
  // of ours keeps a tooltip already shown from being built again on every tick.
  if (HintStart > 0 && now - HintStart >= ExtHintDelay(TooltipMode) && ApplicationActive() && !ours &&
      !Application().Capture()) {
    if (MenuModeActive()) {
      // A menu ends the wait; StopHintTracking updates the timer itself, so returning early leaves
      // nothing running needlessly.
      StopHintTracking();
      return;
    }
    ShowExtHint();
  } else if (ours && !MouseInside(HintControl)) {
    StopHintTracking();
  }
  UpdateTimer();
}

void TCommandBar::ShowExtHint() {
  // Takes down the plain hint first, so that two tooltips do not overlap.
  CancelHint();
  WideString text = CommandBarLinks().Hint ? CommandBarLinks().Hint(HintCommand) : WideString();
  if (text.empty()) {
    // Nothing to say: stop tracking rather than show an empty window.
    HintStart = 0;
    return;
  }
  auto& holder = ExtHintHolder();
  if (!holder) holder = std::make_unique<TCommandBarExtHintWindow>(nullptr);
  TCommandBarExtHintWindow* w = holder.get();
  // The window is shared, so it is hidden before it moves from another bar to this one.
  if (w->Bar && w->Bar != this) w->Hide();
  w->Bar = this;
  TRichViewer* v = w->Viewer;
  // The size is provisional: the text has to be wrapped at this width before ShrinkToFit can
  // narrow it and the lines can be counted.
  v->SetBounds(1, 1, Scale(300), 100);
  v->SetText(text);
  v->ShrinkToFit(4 + Scale(100));
  // Five lines of 15 with a margin of 4 give 83; the window is 85 high, with one pixel of frame on
  // each side.
  const int32_t vh = 2 * v->Margin() + static_cast<int32_t>(v->Lines().size()) * v->LineHeight();
  v->SetBounds(1, 1, v->Width(), vh);
  const int32_t ww = v->Width() + 2, wh = vh + 2;
  TExtHintPlacement p;
  p.BarScreen = ScreenRect(this);
  TMonitorMetrics mon = MainMonitor();
  p.Monitor = mon.Bounds;
  p.WorkArea = mon.WorkArea;
  p.Cursor = Application().CursorPos();
  p.BandSide = CommandBarOptions().BandSide;
  p.HasExtension = HasExtension;
  p.NoTopGap = NoTopGap;
  p.ExtensionEmpty = !ExtensionBar || ExtensionBar->Children().empty();
  p.ExtensionShown = ExtensionShown;
  // Extension and CaptionWindow may be null; their rectangles then keep their defaults.
  if (Extension) p.ExtensionScreen = ScreenRect(Extension);
  p.ToolbarNames = CommandBarOptions().ToolbarNames;
  if (CaptionWindow) p.CaptionScreen = ScreenRect(CaptionWindow);
  p.CustomizingOther = Customizing() && !CustomizingThis();
  p.ClassicMain = CommandBarOptions().Classic && ToolbarId() == kClassicToolbar;
  p.Gap = Scale(4);
  TPoint at = PlaceExtHint(p, ww, wh);
  w->SetBounds(at.x, at.y, ww, wh);
  w->Invalidate();
  w->Show();
}

void TCommandBar::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Background);
  const TColor line = SchemeColors().Border;
  const int32_t w = Width(), h = Height();
  if (Borders & 1) c.FillRectColor({0, 0, 1, h}, line);
  if (Borders & 2) c.FillRectColor({w - 1, 0, w, h}, line);
  if (Borders & 4) c.FillRectColor({0, 0, w, 1}, line);
  if (Borders & 8) c.FillRectColor({0, h - 1, w, h}, line);
  if (Highlight && !Customizing()) {
    const int32_t M = ToolbarMetrics().Margin;
    c.FillRectColor({0, 0, M, h}, 0x9080FF);
  }
  // Comes last, so that the overlay lies over the background, the borders and the highlight strip.
  if (CommandBarLinks().PaintOverlay) CommandBarLinks().PaintOverlay(*this, c);
}

// ---- TCommandBarExtHintWindow

TCommandBarExtHintWindow::TCommandBarExtHintWindow(TComponent* owner) : TControl(owner, wkPopup) {
  // The viewer is a child owned by this window; ShowExtHint places it at (1, 1) to leave the outer
  // pixel free.
  Viewer = new TRichViewer(this);
  Viewer->SetParent(this);
  Viewer->Show();
  Color = 0xFFFFFF;
}

void TCommandBarExtHintWindow::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), Color);
  // Drawn in the one-pixel rim around the viewer, which would otherwise cover it.
  FrameRectColor(c, ClientRect(), 0x808080);
}
