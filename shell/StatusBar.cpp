/*
 * Lays out, paints and runs the window's bottom bar of 21 panels, its zoom slider, its progress
 * display and the strip of search-match links. Layout is computed on demand: GetPanelRect first
 * refreshes the HiddenPanels mask, and painting, hit testing and hints all take their rectangles
 * from it. Mouse handlers record what is pressed and invalidate, while Paint32 works out the
 * hovered part and stores it, so a mouse move is compared with what was last painted. A press arms
 * a panel or slider part, and the release on the same one runs the command. While MessageKind is
 * not 0, the message replaces the panels and PanelAt finds none.
 */
#include "shell/StatusBar.h"

#include <algorithm>
#include <cstdlib>

#include "commands/HotKeys.h"
#include "commands/ItemHandlers.h"
#include "commands/NoteFieldCommands.h"
#include "controls/HyperBox.h"
#include "controls/PopupWindows.h"
#include "controls/SchemeColors.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "shell/LanguageHooks.h"
#include "foundation/ColorReduce.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormBase.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MenuResources.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/Menus.h"
#include "platform/ui/PaintCanvas.h"
#include "shell/DropDowns.h"
#include "shell/Help.h"
#include "shell/IdleWork.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"
#include "shell/MainMenu.h"
#include "shell/Notifications.h"
#include "shell/StandIns.h"
#include "shell/StatusTexts.h"

namespace {

// Unscaled widths by panel index. ScaleByGuiFont turns them into pixels, and a panel may grow
// beyond its base to fit its text. The order must match kPanelNames, the SBarPanels3 bits and the
// panel numbers in the switches below.
constexpr int kBaseWidths[kStatusPanelCount] = {40, 40, 40,  20, 53, 50, 33,  30, 30, 30, 30,
                                                50, 50, 100, 24, 24, 24, 150, 40, 22, 22};
const char16_t* const kPanelNames[kStatusPanelCount] = {u"Caret position (page and section)",
                                                        u"Caret position (line and column)",
                                                        u"Modified",
                                                        u"Insert/Overwrite mode",
                                                        u"Status icons",
                                                        u"Current language",
                                                        u"Spellcheck status",
                                                        u"Characters without spaces",
                                                        u"Characters with spaces",
                                                        u"Words",
                                                        u"File size",
                                                        u"Writing time",
                                                        u"Writing speed",
                                                        u"Writing target",
                                                        u"Draft View",
                                                        u"Draft View (wrap to window)",
                                                        u"Print Layout View",
                                                        u"Zoom slider",
                                                        u"Zoom",
                                                        u"Color mode",
                                                        u"Notifications"};

// The commands the panels run.
constexpr int kGoToCommand = 203600;
constexpr int kSaveCommand = 180;
constexpr int kToggleOverwriteCommand = 3720;
constexpr int kLanguageCommand = 12440;
constexpr int kWordCountCommand = 600;
constexpr int kWordCountSelectedCommand = 1426;
// Indexed by panel - 14, so the order follows the panels and not the command numbers.
constexpr int kViewCommands[3] = {8100, 8102, 8101};  // panels 14, 15, 16
constexpr int kZoomCommand = 206100;
constexpr int kZoomDialogCommand = 6200;

// Hint reshow delays: the short one is for the slider track, where the text changes with each
// pointer position.
constexpr uint32_t kReshowMs = 100, kTrackReshowMs = 10;
// A held zoom button waits longer before its first repeat than between later ones, so a plain
// click gives a single step.
constexpr uint32_t kFirstRepeatMs = 350, kNextRepeatMs = 50;

// One bit per panel: the user's choice, before lack of room or an empty state hides more in
// UpdateHiddenPanels.
bool PanelOn(int panel) { return (ViewOptions.SBarPanels3 >> panel) & 1; }

// Panels 14 to 16 show the view modes in this order: Draft, Draft wrapped, Print Layout.
int ViewPanel(const TDoc* doc) {
  // -1 equals no panel index, so Paint32 marks no view panel as current when there is no document.
  if (!doc) return -1;
  switch (doc->ViewKind) {
    case 0:
      return 16;
    case 1:
      return 14;
    default:
      return 15;
  }
}

struct TPalette {
  TColor Colors[4];
};
// Entry 0 is for text and glyphs, 1 for highlighted parts, 2 for the slider's buttons and thumb, 3
// for its track. In a dark scheme entries 1 to 3 are lightened and entry 0 is replaced by the
// scheme's own text colour.
TPalette BarPalette() {
  static constexpr TColor kLight[4] = {0x000000, 0xFF0000, 0x800000, 0xED9564};
  TPalette p;
  const TSchemeColors& s = SchemeColors();
  for (int i = 0; i < 4; ++i) p.Colors[i] = s.Dark && i > 0 ? LightenColor(kLight[i]) : kLight[i];
  if (s.Dark) p.Colors[0] = s.Text;
  return p;
}

TRect ScreenRectOf(const TWindow* w, const TRect& r) {
  // The screen origin in client coordinates is the negated position of the client area, so
  // subtracting it converts to screen. With the client area at (300, 700), o is (-300, -700) and a
  // left of 10 becomes 310.
  const TPoint o = w->ScreenToClient({0, 0});
  return {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

bool NoModalState() { return Application().ModalStack.empty(); }

bool AppActive() { return Application().ActiveWindow() != nullptr; }

// Joins hint parts as paragraphs: the text so far gets a full stop if it lacks one, then a blank
// line. "Zoom" plus "More" gives "Zoom.\r\rMore"; the last part keeps its own ending, and an empty
// part changes nothing.
void AppendHint(WideString& hint, const WideString& part) {
  if (part.empty()) return;
  if (!hint.empty() && hint.back() != u'.') hint += u'.';
  if (!hint.empty()) hint += u"\r\r";
  hint += part;
}

}  // namespace

WideString StatusPanelName(int panel) {
  return panel >= 0 && panel < kStatusPanelCount ? WideString(kPanelNames[panel]) : WideString();
}

// Leaves out the status icons (4), writing time and speed (11, 12) and the zoom slider (17), which
// tracks its own presses through PressedZoomPart.
bool IsClickablePanel(int panel) {
  return panel >= 0 && panel <= 20 && panel != 4 && panel != 11 && panel != 12 && panel != 17;
}

// ---- The zoom slider

int32_t TZoomSlider::ThumbOffset(int32_t zoom) const {
  // The scale is two straight pieces that meet at 100% in the middle: 10 to 100 fills the left
  // half, 100 to 500 the right. With a half of 60, zoom 10 gives -60, 55 gives -30, 100 gives 0,
  // 300 gives 30 and 500 gives 60.
  const int32_t half = Half();
  if (zoom >= 100) return MulDiv(half, zoom - 100, 400);
  return MulDiv(half, zoom - 10, 90) - half;
}

TRect TZoomSlider::Thumb(int32_t zoom) const {
  // The clamp keeps the thumb on the track even if the document's zoom lies outside 10 to 500.
  const int32_t mid = Track.left + Half() + ThumbOffset(std::clamp(zoom, 10, 500));
  const int32_t top = ZoomOut.top;
  return {mid - Button / 2, top, mid - Button / 2 + Button, top + Button};
}

// Inverse of ThumbOffset with rounding: multiples of 5 below 100% and of 10 above, limited to 10
// to 500. With a half of 60 and Snap of 3, a distance of 30 gives 55, and 90 gives MulDiv(31, 400,
// 60) + 100 = 307, rounded to 310.
int32_t TZoomSlider::ZoomAtX(int32_t x) const {
  // At least 1, because half is the divisor below and a panel without room leaves a track of no
  // width.
  const int32_t half = std::max(1, Half());
  const int32_t d = x - Track.left;
  // A few pixels around the middle all count as exactly 100%, which would otherwise be hard to
  // hit.
  if (std::abs(d - half) <= Snap) return 100;
  if (d < half) {
    // Limiting before rounding also takes care of an x left of the track, where d is negative
    // during a drag.
    const int32_t z = std::max(10, MulDiv(d, 90, half) + 10);
    return std::max(10, (z + 2) / 5 * 5);
  }
  const int32_t z = std::min(500, MulDiv(d - half + 1, 400, half) + 100);
  return std::min(500, (z + 5) / 10 * 10);
}

// ---- The bar

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner) {
  SetName("StatusBar");
  Color = Theme::kButtonFace;
  HMargin = ScaleByGuiFont(4);
  VMargin = ScaleByGuiFont(3);
  for (int i = 0; i < kStatusPanelCount; ++i) Panels[i].Width = ScaleByGuiFont(kBaseWidths[i]);
  // A hint is asked for over every panel; the hint-show handler gives the text.
  Hint = u" ";
  // The height is one line of text with a margin above and below, plus the line along the top
  // edge.
  SetBounds(0, 0, 100, FontPixels + 1 + Separator() + 2 * VMargin);
  SetHandler(WM_MOUSEMOVE, [this](TMessage& m) { MouseMove({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}); });
  SetHandler(WM_LBUTTONDOWN, [this](TMessage& m) {
    // With the capture held, a drag of the thumb and the release still reach the bar when the
    // pointer has left it.
    Application().SetCapture(this);
    MouseDown({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
  });
  // The second press of a quick pair comes as a double click. Treating it as a normal press lets
  // fast clicking on a panel or zoom button count each time.
  SetHandler(WM_LBUTTONDBLCLK, [this](TMessage& m) {
    Application().SetCapture(this);
    MouseDown({LoWordSigned(m.LParam), HiWordSigned(m.LParam)});
  });
  SetHandler(WM_LBUTTONUP, [this](TMessage& m) {
    // The capture goes before MouseUp, since the action it runs may open a menu or dialog that
    // needs the mouse.
    if (Application().Capture() == this) Application().ReleaseCapture();
    MouseUp({LoWordSigned(m.LParam), HiWordSigned(m.LParam)}, Application().KeyDown(VK_SHIFT));
  });
  SetHandler(WM_RBUTTONUP, [this](TMessage& m) {
    const TPoint p{LoWordSigned(m.LParam), HiWordSigned(m.LParam)};
    const uint8_t panel = PanelAt(p);
    // MenuFor may return null after opening a bookmark list by itself, so null does not mean that
    // nothing was shown. Off the panels it still gives the general menu if a document is active.
    if (TPopupMenu* menu = MenuFor(panel, p)) {
      const TPoint s = Application().CursorPos();
      menu->Popup(s.x, s.y);
    }
  });
  SetHandler(CM_MOUSEENTER, [this](TMessage&) { MouseInside = true; });
  SetHandler(CM_MOUSELEAVE, [this](TMessage&) {
    MouseInside = false;
    // A highlight is still on screen if the last paint stored a hovered part. With MouseInside now
    // false, the repaint finds no panel and clears it.
    if (HoverPanel != kNoPanel || HoverZoomPart != kNoPanel) Invalidate();
  });
  SetHandler(WM_CANCELMODE, [this](TMessage&) { CancelMode(); });
  SetHandler(CM_HINTSHOW, [this](TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    const THint hint = HintAt(info->CursorPos);
    // No text means no hint at this place: the request is answered with 1 and info stays as it
    // was.
    if (hint.Text.empty()) {
      m.Result = 1;
      return;
    }
    info->HintStr = hint.Text;
    info->HintPos = hint.Place;
    info->ReshowTimeout = hint.Reshow;
  });
}

TStatusBar::~TStatusBar() = default;

// Thickness of the dividing lines, at least one pixel at any scale factor.
int32_t TStatusBar::Separator() const { return std::max(1, InterfaceMetrics().ScaleFactor); }

// Kind 0 shows the panels, 1 the progress bar with the text after it, and 2 the text alone.
// Setting the same kind and text again does not repaint.
void TStatusBar::SetMessage(uint8_t kind, const WideString& text) {
  if (kind == MessageKind && text == MessageText) return;
  MessageKind = kind;
  MessageText = text;
  Invalidate();
}

// How many of the 16 blocks are filled, rounded down: position 50 in a range of 200 gives 4. The
// 64-bit product cannot overflow for a 32-bit position, and an empty or reversed range gives 0.
int32_t TStatusBar::ProgressBlocks(int32_t pos) const {
  const int64_t range = static_cast<int64_t>(ProgressMax) - ProgressMin;
  if (range <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(pos) * 16 / range);
}

namespace {
// The progress bar's block side and its frame's width for a bar height.
int32_t ProgressBlock(int32_t height) {
  const int32_t h = height - 1;
  // About three tenths of the height, plus one when h is odd: a bar height of 22 gives h = 21 and
  // a block of 6 + 1 = 7, while 23 gives h = 22 and a block of 6.
  return h * 3 / 10 + (h & 1);
}
}  // namespace

int32_t TStatusBar::ProgressCaptionRoom() const {
  const int32_t s = Separator();
  // Must agree with frameW in Paint32: 16 blocks, 17 gaps around them and one frame pixel on each
  // side. The three margins are the one before the bar and the two after it.
  const int32_t bar = 17 * s + 16 * ProgressBlock(Height()) + 2;
  return std::max(0, Width() - bar - 3 * HMargin);
}

void TStatusBar::SetProgress(int32_t pos) {
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow.
  pos = std::clamp(pos, ProgressMin, std::max(ProgressMin, ProgressMax));
  if (pos == ProgressPos) return;
  // Long work reports far more positions than there are blocks, so the bar repaints just when the
  // number of filled blocks changes.
  const bool repaint = ProgressBlocks(pos) != ProgressBlocks(ProgressPos);
  ProgressPos = pos;
  if (repaint) Invalidate();
}

// Starts a new progress display at zero. The 64-bit total stays in the shared ProgressDisplay, and
// the bar keeps a 32-bit range of its own.
void TStatusBar::SetProgressRange(int64_t max) {
  TProgressDisplay& p = ProgressDisplay();
  p.Total = std::max<int64_t>(0, max);
  p.Position = 0;
  p.Shown = true;
  ProgressMin = 0;
  // A total too large for 32 bits is divided by the smallest whole number that surely makes it
  // fit. For 5,000,000,000 the quotient is 2, so it is divided by 3 and the range becomes
  // 1,666,666,666.
  ProgressMax = p.Total <= 0x7FFFFFFF ? static_cast<int32_t>(p.Total)
                                      : static_cast<int32_t>(p.Total / (p.Total / 0x7FFFFFFF + 1));
  ProgressPos = 0;
  SetMessage(1, p.Caption);
  // SetMessage returns early if the same caption is already showing, so the emptied bar needs its
  // own repaint request.
  Invalidate();
}

void TStatusBar::SetProgressPosition(int64_t position) { SetProgressDisplay(position); }

// Stores a panel's text with its measured width. The panel grows to fit but does not shrink for a
// shorter or empty text, so counters that change while typing do not push their neighbours about.
// ResetPanelWidth brings the width back down.
void TStatusBar::SetPanelText(int panel, const WideString& text) {
  if (panel < 0 || panel >= kStatusPanelCount) return;
  TPanel& p = Panels[panel];
  if (p.Text == text) return;
  p.Text = text;
  TCanvas& canvas = MeasureCanvas();
  // The font must be set before measuring and be the one Paint32 uses, or TextWidth would not
  // match the drawn text.
  SetUiFont(canvas, FontPixels);
  p.TextWidth = text.empty() ? 0 : canvas.TextWidth(text);
  if (!text.empty()) p.Width = std::max(p.Width, p.TextWidth + 2 * HMargin);
  Invalidate();
}

void TStatusBar::ResetPanelWidth(int panel) {
  if (panel < 0 || panel >= kStatusPanelCount) return;
  // Back to the base width, then wider again if the present text needs it. It does not invalidate,
  // so the new width shows at the next repaint.
  Panels[panel].Width = ScaleByGuiFont(kBaseWidths[panel]);
  if (!Panels[panel].Text.empty())
    Panels[panel].Width = std::max(Panels[panel].Width, Panels[panel].TextWidth + 2 * HMargin);
}

// ---- Layout

namespace {
// Without a parent this equals the bar's own right edge, so the tests for a neighbour on the right
// come out false.
int32_t ParentWidth(const TWindow* w) { return w->Parent() ? w->Parent()->Width() : w->Left() + w->Width(); }
}  // namespace

// Decides which switched-on panels have no place now and keeps them as bits in HiddenPanels.
// Panels 0 to 13 form the left group and 14 to 20 the right one. The widths are summed first, then
// panels are dropped until the total fits.
void TStatusBar::UpdateHiddenPanels() {
  const int32_t s = Separator();
  // Edge lines take room just where the bar does not reach its parent's side.
  int32_t total = (Left() > 0 ? s : 0) + (Left() + Width() < ParentWidth(this) ? s : 0);
  uint32_t hidden = 0;
  TDoc* doc = GetActiveDoc();
  const bool noNotifications = NotificationState().Notifications.empty();
  for (int p = kStatusPanelCount - 1; p >= 0; --p) {
    if (!PanelOn(p)) continue;
    // These two go for lack of content, not of room: the spelling state in a read-only document,
    // and the notification panel while there are no notifications. They are not added to the
    // total.
    if ((p == kPanelSpelling && doc && doc->IsReadOnly()) || (p == kPanelNotifications && noNotifications)) {
      hidden |= 1u << p;
      continue;
    }
    total += Panels[p].Width + (p <= 14 ? s : 0);
  }
  // The instances line takes its room from the right group first, then from the left.
  if (instancesWidth_ > 0) {
    total += instancesWidth_;
    // Stops before the notification panel, which keeps its place however wide the instances line
    // is.
    for (int p = 14; p < kPanelNotifications && total > Width(); ++p) {
      if (!PanelOn(p) || (hidden >> p & 1)) continue;
      hidden |= 1u << p;
      total -= Panels[p].Width + (p <= 14 ? s : 0);
    }
  }
  // The left group gives way from its right end. With a width of 600, a total of 700 and a
  // separator of 1, dropping a 100 pixel panel 13 leaves 599, and the loop ends there.
  for (int p = 13; p >= 0; --p) {
    if (!PanelOn(p) || (hidden >> p & 1)) continue;
    if (total <= Width()) break;
    hidden |= 1u << p;
    total -= Panels[p].Width + s;
  }
  // This also runs during painting. Repainting on a changed mask alone keeps that from going round
  // for ever, as the next pass computes the same mask.
  if (hidden != HiddenPanels) {
    HiddenPanels = hidden;
    Invalidate();
  }
}

bool TStatusBar::PanelShown(int panel) const {
  return panel >= 0 && panel < kStatusPanelCount && PanelOn(panel) && !(HiddenPanels >> panel & 1);
}

// Rectangle of one panel in client coordinates, starting below the top line, or an empty one if
// the panel is not shown. The left group is packed from the left edge, and all spare room goes
// between the groups, so the right group ends at the right edge.
TRect TStatusBar::GetPanelRect(int panel) {
  UpdateHiddenPanels();
  if (!PanelShown(panel)) return {};
  const int32_t s = Separator();
  const int32_t leftEdge = Left() > 0 ? s : 0;
  const int32_t rightEdge = Left() + Width() < ParentWidth(this) ? s : 0;
  int32_t used = 0;
  for (int p = 0; p < kStatusPanelCount; ++p)
    if (PanelShown(p)) used += Panels[p].Width + (p <= 13 ? s : 0);
  const int32_t free = std::max(0, Width() - leftEdge - rightEdge - used);
  int32_t x = leftEdge;
  for (int p = 0; p < kStatusPanelCount; ++p) {
    if (!PanelShown(p)) continue;
    // x counts without the gap, which is added here for the right group. With 200 pixels to spare,
    // a panel 14 whose x is 400 starts at 600.
    const int32_t left = x + (p >= 14 ? free : 0);
    if (p == panel) return {left, s, left + Panels[p].Width, Height()};
    x += Panels[p].Width + (p <= 13 ? s : 0);
  }
  return {};
}

// Without a document, colour mode and notifications are the two panels that still work. Paint32
// uses the same test, so the others are left blank instead of looking dead to the mouse.
bool TStatusBar::MayReact(int panel) const {
  return GetActiveDoc() != nullptr || panel == kPanelColorMode || panel == kPanelNotifications;
}

// The panel under a client point, or kNoPanel whenever the bar should not respond: pointer
// outside, application inactive, modal state, disabled main form or a message in place of the
// panels. Hover, clicks and hints all pass through this test.
uint8_t TStatusBar::PanelAt(TPoint p) {
  if (!MouseInside || !AppActive() || !NoModalState()) return kNoPanel;
  if (TWindow* main = Application().MainForm(); main && !main->Enabled()) return kNoPanel;
  if (MessageKind != 0) return kNoPanel;
  for (int panel = kStatusPanelCount - 1; panel >= 0; --panel) {
    if (!MayReact(panel)) continue;
    const TRect r = GetPanelRect(panel);
    if (!r.IsEmpty() && r.Contains(p.x, p.y)) return static_cast<uint8_t>(panel);
  }
  return kNoPanel;
}

TZoomSlider TStatusBar::ZoomSlider() {
  TZoomSlider z;
  const TRect r = GetPanelRect(kPanelZoomSlider);
  const int32_t s = Separator();
  int32_t button = FontPixels + ScaleByGuiFont(1);
  // The button side takes the parity of the separator: 16 with a separator of 1 becomes 17. The
  // panel height then has the last word, even if that changes the parity.
  if ((button & 1) != (s & 1)) ++button;
  button = std::min(button, std::max(1, r.Height()));
  const int32_t gap = ScaleByGuiFont(3);
  const int32_t top = r.top + (r.Height() - button) / 2;
  z.Button = button;
  z.ZoomOut = {r.left + gap, top, r.left + gap + button, top + button};
  z.ZoomIn = {r.right - gap - button, top, r.right - gap, top + button};
  // Leaves a thin track centred on the buttons: a button of 17 and a scaled 3 give an inset of 7
  // and a track 3 pixels high.
  const int32_t inset = std::max(0, (button - ScaleByGuiFont(3)) / 2);
  z.Track = {z.ZoomOut.right + gap, top + inset, z.ZoomIn.left - gap, top + button - inset};
  // In a panel too narrow for both buttons the track shrinks to no width instead of a negative
  // one.
  if (z.Track.right < z.Track.left) z.Track.right = z.Track.left;
  z.Snap = ScaleByGuiFont(3);
  return z;
}

// Parts are told apart by x alone, so the full height of the panel counts. They can overlap, which
// makes the order of the tests part of the behaviour.
uint8_t TStatusBar::ZoomPartAt(TPoint p) {
  const TRect r = GetPanelRect(kPanelZoomSlider);
  if (r.IsEmpty() || !r.Contains(p.x, p.y)) return kNoPanel;
  const TZoomSlider z = ZoomSlider();
  TDoc* doc = GetActiveDoc();
  const auto within = [&p](const TRect& a) { return p.x >= a.left && p.x < a.right; };
  if (within(z.ZoomIn)) return kZoomInPart;
  // Tested before the minus button, since the thumb at 10% reaches over it: with a button of 17
  // and a gap of 3 it starts 5 pixels inside. At the other end the plus button, tested earlier,
  // wins.
  if (doc && within(z.Thumb(doc->Zoom))) return kZoomThumbPart;
  // The track reaches half a button past each end, as the thumb's centre may stand right on the
  // end.
  if (p.x >= z.Track.left - z.Button / 2 && p.x < z.Track.right + z.Button / 2 && !within(z.ZoomOut))
    return kZoomTrackPart;
  if (within(z.ZoomOut)) return kZoomOutPart;
  return kNoPanel;
}

// ---- Zoom

void TStatusBar::SetZoom(int32_t zoom) {
  TDoc* doc = GetActiveDoc();
  if (!doc || zoom == doc->Zoom) return;
  TZoomCommandParams params;
  params.Percent = static_cast<int16_t>(zoom);
  params.Kind = 0;
  ExecuteCommandWithParam(kZoomCommand, &params);
}

// One step of 10 for the pressed button, held within 10 to 500, so 495 goes to 500 and 105 to 115.
void TStatusBar::StepZoom() {
  TDoc* doc = GetActiveDoc();
  if (doc && (PressedZoomPart == kZoomOutPart || PressedZoomPart == kZoomInPart)) {
    const int32_t z = doc->Zoom;
    SetZoom(PressedZoomPart == kZoomOutPart ? std::max(10, z - 10) : std::min(500, z + 10));
  }
  // Tells MouseUp that the held button has already zoomed, so the release adds no further step.
  ZoomRepeated = true;
}

// Repeats the step while a zoom button is held; the thumb and track do not repeat. After a press
// at 0 ms, a call at 300 does nothing, one at 400 steps, and the next step needs a call later than
// 450.
void TStatusBar::RepeatTick100(uint32_t now) {
  if (PressedZoomPart != kZoomOutPart && PressedZoomPart != kZoomInPart) return;
  // The unsigned difference stays right when the tick counter wraps round to zero.
  if (now - RepeatTick <= (RepeatCount == 0 ? kFirstRepeatMs : kNextRepeatMs)) return;
  StepZoom();
  ++RepeatCount;
  RepeatTick = now;
}

// ---- The mouse

void TStatusBar::MouseMove(TPoint p) {
  // During a capture the pointer counts as inside even beyond the bar, so PanelAt keeps working
  // for a drag.
  MouseInside = ClientRect().Contains(p.x, p.y) || Application().Capture() == this;
  const uint8_t panel = PanelAt(p);
  if (panel != kNoPanel || HoverPanel != kNoPanel) {
    const uint8_t part = panel == kPanelZoomSlider ? ZoomPartAt(p) : kNoPanel;
    // HoverPanel and HoverZoomPart hold what the last paint showed. They are not changed here; the
    // repaint works them out anew.
    if (panel != HoverPanel || part != HoverZoomPart) Invalidate();
  }
  if (PressedZoomPart == kZoomThumbPart) {
    TDoc* doc = GetActiveDoc();
    // A dragged thumb follows x alone, whatever the height of the pointer. ZoomAtX rounds, so the
    // zoom changes in steps of 5 or 10.
    const int32_t z = ZoomSlider().ZoomAtX(p.x);
    if (doc && z != doc->Zoom) {
      SetZoom(z);
      Invalidate();
    }
  }
}

void TStatusBar::MouseDown(TPoint p) {
  // PanelAt refuses a point while this is false, and a press may arrive before any move or enter
  // message.
  MouseInside = true;
  ZoomRepeated = false;
  const uint8_t panel = PanelAt(p);
  if (panel == kNoPanel) return;
  // The Modified panel can be pressed just while saving is possible; Paint32 applies the same
  // condition to its highlight.
  if (IsClickablePanel(panel) && (panel != kPanelModified || IsCommandEnabled(kSaveCommand))) {
    PressedPanel = panel;
    Invalidate();
  }
  if (panel == kPanelZoomSlider) {
    const uint8_t part = ZoomPartAt(p);
    // A press on the track is remembered in pressedOnTrack_ and not as a pressed part. It acts on
    // release, at the place where the button comes up.
    PressedZoomPart = part == kZoomTrackPart ? kNoPanel : part;
    if (part == kZoomTrackPart)
      PressedZoomPart = kNoPanel, pressedOnTrack_ = true;
    else
      pressedOnTrack_ = false;
    // The wait for the first repeat is measured from the press.
    RepeatTick = GetTickCount();
    RepeatCount = 0;
    Invalidate();
  }
}

// Runs the action if the button comes up on the panel where it went down; releasing elsewhere
// cancels. All press state is cleared at the end in either case.
void TStatusBar::MouseUp(TPoint p, bool shift) {
  const uint8_t panel = PanelAt(p);
  if (PressedPanel != kNoPanel && PressedPanel == panel) {
    const uint8_t pressed = PressedPanel;
    // Cleared before the action, which may open a dialog or menu and repaint the bar meanwhile
    // with the panel still looking pressed.
    PressedPanel = kNoPanel;
    RunPanelAction(pressed, p, shift);
  } else if (panel == kPanelZoomSlider && !ZoomRepeated) {
    const uint8_t part = ZoomPartAt(p);
    // Both press and release must be on the same button, and a press that has already repeated
    // does not get here.
    if ((part == kZoomOutPart || part == kZoomInPart) && part == PressedZoomPart) {
      StepZoom();
    } else if (part == kZoomTrackPart && pressedOnTrack_) {
      SetZoom(ZoomSlider().ZoomAtX(p.x));
    } else if (part == kZoomThumbPart && PressedZoomPart == kZoomThumbPart) {
      const uint32_t now = GetTickCount();
      // Two releases on the thumb within the system's double-click time open the Zoom dialog. The
      // time is measured here because the double-click message is handled as an ordinary press.
      if (now - LastThumbClick < static_cast<uint32_t>(InterfaceMetrics().DoubleClickTime))
        ExecuteCommand(kZoomDialogCommand);
      LastThumbClick = now;
    }
  }
  PressedPanel = kNoPanel;
  PressedZoomPart = kNoPanel;
  pressedOnTrack_ = false;
  ZoomRepeated = false;
  Invalidate();
}

void TStatusBar::CancelMode() {
  PressedPanel = kNoPanel;
  PressedZoomPart = kNoPanel;
  pressedOnTrack_ = false;
  // Drops the hover highlight as well, until the next move or enter message sets it again.
  MouseInside = false;
  Invalidate();
}

void TStatusBar::RunPanelAction(uint8_t panel, TPoint p, bool shift) {
  TDoc* doc = GetActiveDoc();
  switch (panel) {
    case kPanelPageSection: {
      int32_t param = 1;
      if (doc && doc->ViewKind == 0) {
        const TRect r = GetPanelRect(panel);
        const bool multiSection = doc->Sections && doc->Sections->Count > 1;
        // In this view the panel has two halves. In a panel 80 wide a click at 30 passes 0; a
        // click at 50 passes 1 if the document has several sections and 0 otherwise. The other
        // views pass 1 wherever the click lands.
        param = p.x - r.left < r.Width() / 2 ? 0 : (multiSection ? 1 : 0);
      }
      ExecuteCommandWithParam(kGoToCommand, &param);
      break;
    }
    case kPanelLineColumn: {
      int32_t param = 3;
      ExecuteCommandWithParam(kGoToCommand, &param);
      break;
    }
    case kPanelModified:
      if (IsCommandEnabled(kSaveCommand)) ExecuteCommand(kSaveCommand);
      break;
    case 3:
      ExecuteCommand(kToggleOverwriteCommand);
      break;
    case 5:
      if (doc && !doc->IsReadOnly()) ExecuteCommand(kLanguageCommand);
      break;
    case kPanelSpelling:
      // With checking as you type switched off there is nothing to step through, so a left click
      // opens the panel's menu like a right click.
      if (!SpellIndicator.AsYouType) {
        if (TPopupMenu* menu = MenuFor(panel, p)) {
          const TPoint s = Application().CursorPos();
          menu->Popup(s.x, s.y);
        }
      } else if (SpellIndicator.Shown) {
        // The step may move the caret to the next reported word: Esc must reach the document
        // again instead of the long-work hot key.
        HotKeyManager().UnregisterEscHotKey();
        SpellcheckIdleStep();
        RequestUIUpdate();
      }
      break;
    case 7:
    case 8:
    case 9:
    case 10: {
      // A selection has no file size of its own, so panel 10 leaves it out. Without a selection,
      // two or more documents in the statistics lead to the command for selected documents.
      const bool selection = panel <= 9 && doc && doc->HasSelection();
      ExecuteCommand(selection || StatisticsDocuments().size() < 2 ? kWordCountCommand : kWordCountSelectedCommand);
      break;
    }
    case kPanelTarget:
      // This value of WritingTargetRef is the state DrawPanel paints as a full, blinking panel. A
      // click then clears the target before the dialog opens.
      if (doc && doc->WritingTarget > 0 && doc->WritingTargetRef == 0x7FFFFFFF) {
        doc->WritingTarget = 0;
        RequestUIUpdate();
      }
      ShowWritingTargetDialog();
      break;
    case 14:
    case 15:
    case 16: {
      const int command = kViewCommands[panel - 14];
      if (!shift) {
        ExecuteCommand(command);
        break;
      }
      // With Shift the view changes in all open documents. The loop runs over a list taken
      // beforehand and checks each document again, as a command may change what is open. Each one
      // is made active for its command, and the push and pop must stay paired.
      const std::vector<TDoc*> docs = OpenDocumentList();
      for (TDoc* d : docs) {
        if (!IsDocumentOpen(d)) continue;
        PushActiveDocument(d);
        ExecuteCommand(command);
        PopActiveDocument();
      }
      break;
    }
    case kPanelZoom:
      ExecuteCommand(kZoomDialogCommand);
      break;
    case kPanelColorMode: {
      TPopupMenu* menu = GetPopupMenu(ColorModeMenu, "COLORMODE");
      // The menu opens at the panel's own corner, not at the pointer, so the client rectangle is
      // first turned into screen coordinates.
      const TRect r = ScreenRectOf(this, GetPanelRect(panel));
      if (menu) menu->Popup(r.left, r.top);
      break;
    }
    case kPanelNotifications:
      ShowNotificationForm();
      break;
    default:
      break;
  }
  // Runs after each action, including those that did nothing, so the panel texts catch up with the
  // new state.
  RequestUIUpdate();
}

// Chooses the menu for a panel and leaves showing it to the caller. Null means there is nothing to
// pop up: no document, no spelling indicator, or a bookmark list opened here instead.
TPopupMenu* TStatusBar::MenuFor(uint8_t panel, TPoint) {
  TDoc* doc = GetActiveDoc();
  if (!doc) return nullptr;
  switch (panel) {
    case kPanelPageSection:
    case kPanelLineColumn: {
      // With bookmarks a list of them opens instead of a menu; choosing one goes there.
      TStringList* marks = doc->GetBookmarkList();
      // While a header or footer is being edited the bookmark list is not offered, and HintAt
      // leaves out its line on the same condition.
      if (!marks || marks->Count() == 0 || doc->ActiveHeaderFooter) return PopupMenu;
      const TPoint at = Application().CursorPos();
      ShowBookmarkList(*doc, &at);
      return nullptr;
    }
    case 5:
      // The languages used last, as the toolbar's language button offers them.
      if (DropDownMenus() && LangManager() && LangManager()->History.Count > 0) {
        // The language menu is shared with other buttons, so it is told which command it serves
        // before it is handed out.
        DropDownMenus()->FillingCommand = kLanguageCommand;
        return DropDownMenus()->LanguageMenu;
      }
      return PopupMenu;
    case kPanelSpelling:
      if (!SpellIndicator.Shown) return nullptr;
      return GetPopupMenu(SpellMenu, "STATBAR_SPLCHCK");
    case 11:
    case 12:
      return GetPopupMenu(WritingMenu, "STATBAR_WRITINGDATA");
    default:
      return PopupMenu;
  }
}

// ---- Hints

TStatusBar::THint TStatusBar::HintAt(TPoint p) {
  THint hint;
  const uint8_t panel = PanelAt(p);
  if (panel == kNoPanel) return hint;
  TDoc* doc = GetActiveDoc();
  const TRect r = GetPanelRect(panel);
  WideString text;
  const auto add = [&text](const WideString& part) { AppendHint(text, part); };
  TStringList* marks = doc ? doc->GetBookmarkList() : nullptr;
  const bool bookmarks = marks && marks->Count() > 0 && !doc->ActiveHeaderFooter;
  int32_t left = r.left;
  switch (panel) {
    case 0:
    case 1:
      add(MsgW(SCaretPositionInDocument) + u" Click to go to another document location.");
      if (bookmarks) add(MsgW(SRightClickToGoTo));
      break;
    case 2:
      add(u"Modified/Unmodified");
      if (doc && doc->Modified) add(MsgW(SClickToSaveChanges));
      break;
    case 3:
      add(MsgW(SInsertOverwriteMode) + u" Click to toggle.");
      break;
    case 4: {
      // Icons stand 15 scaled units apart after the margin, as DrawPanel places them. An offset of
      // 20 at scale 1 gives icon 1, and the room to the right of the last icon counts as icon 2.
      const int32_t index = std::min(2, (p.x - r.left - HMargin) / std::max(1, ScaleByGuiFont(15)));
      static const char16_t* const kIcons[3] = {u"Safe Copy created", u"Restored from Safe Copy", u"Encrypted"};
      if (index >= 0 && IsStatusIconShown(index)) add(kIcons[index]);
      break;
    }
    case 5:
      add(MsgW(SCurrentLanguage) + u" Click to change.");
      add(MsgW(SRightClickForOptions));
      break;
    case 6: {
      if (!SpellIndicator.Shown) break;
      static const char16_t* const kStates[6] = {
          u"Automatic spellchecking disabled",
          u"Click to start automatic spellchecking",
          u"Automatic spellchecking complete. No misspelling to report.",
          u"Automatic spellchecking complete. Some words have no identifiable language (<none> marking)\r\rClick to "
          u"move on to the next item.",
          u"Automatic spellchecking complete. Potential misspellings detected.\r\rClick to move on to the next item.",
          u"Automatic spellchecking in progress"};
      // States from 5 upwards share the last text. With checking as you type off, the first text
      // is used whatever State holds.
      add(SpellIndicator.AsYouType ? kStates[std::min<int>(SpellIndicator.State, 5)] : kStates[0]);
      add(MsgW(SRightClickForOptions));
      break;
    }
    case 7:
    case 8:
    case 9:
    case 10: {
      static const char16_t* const kWhat[4][3] = {
          {u"Number of characters (without spaces) in document",
           u"Number of characters (without spaces) in selected documents",
           u"Number of characters (without spaces) in selection"},
          {u"Number of characters (with spaces) in document",
           u"Number of characters (with spaces) in selected documents",
           u"Number of characters (with spaces) in selection"},
          {u"Number of words in document", u"Number of words in selected documents", u"Number of words in selection"},
          {u"Document file size", u"Combined file size of selected documents",
           u"Combined file size of selected documents"}};
      // Picks the column: 2 for a selection, 1 for several documents, 0 for one document. Panel 10
      // cannot reach column 2.
      const int cover = panel <= 9 && CountsOfSelection ? 2 : (StatisticsDocuments().size() >= 2 ? 1 : 0);
      add(kWhat[panel - 7][cover]);
      add(MsgW(SClickToOpenTheDialog));
      break;
    }
    case 11:
      add(u"Writing time (Hours:Minutes:Seconds)");
      add(MsgW(SRightClickForOptions));
      break;
    case 12: {
      WideString main = StatusPanelName(12);
      // An empty text means there is no speed figure yet, and the hint says how to get one.
      if (Panels[12].Text.empty()) main += u"\r\rType more text to make this information available.";
      add(main);
      add(MsgW(SRightClickForOptions));
      break;
    }
    case 13:
      add(MsgW(SWritingTarget) +
          u" Click to specify the amount of words or characters that you want to add to this document.");
      if (doc && doc->WritingTarget > 0 && WritingTargetProgress(*doc) < 0) add(MsgW(SNoteAfterSettingTheWriting));
      break;
    case 14:
    case 15:
    case 16: {
      WideString caption = CommandCaptionText(kViewCommands[panel - 14]);
      // Menu captions mark their access key with an ampersand, which must not appear in a hint.
      std::erase(caption, u'&');
      add(caption.empty() ? StatusPanelName(panel) : caption);
      break;
    }
    case kPanelZoomSlider: {
      const TZoomSlider z = ZoomSlider();
      switch (ZoomPartAt(p)) {
        case kZoomOutPart:
          add(u"Zoom out");
          left = z.ZoomOut.left;
          break;
        case kZoomInPart:
          add(u"Zoom in");
          left = z.ZoomIn.left;
          break;
        case kZoomThumbPart:
          add(u"Zoom");
          left = doc ? z.Thumb(doc->Zoom).left : r.left;
          break;
        case kZoomTrackPart:
          add(Utf8ToWide(Format("Zoom %d%%", {z.ZoomAtX(p.x)})));
          // The hint follows the pointer along the track and is asked for again quickly, so its
          // percentage keeps up with the zoom a click would set.
          left = p.x;
          hint.Reshow = kTrackReshowMs;
          break;
        default:
          break;
      }
      break;
    }
    case kPanelZoom:
      add(u"Zoom level. Click to open the Zoom dialog.");
      break;
    case kPanelColorMode:
    case kPanelNotifications:
      add(StatusPanelName(panel));
      break;
    default:
      break;
  }
  hint.Text = text;
  if (hint.Reshow != kTrackReshowMs) hint.Reshow = kReshowMs;
  // The hint hangs from the panel's lower edge at the left of the part found above. Only the left
  // and bottom of this rectangle are used, so it needs no width.
  const TRect screen = ScreenRectOf(this, {left, r.top, left, r.bottom});
  hint.Place = {screen.left, screen.bottom};
  return hint;
}

// ---- Painting

void TStatusBar::Paint(TCanvas& c) {
  ++PaintCount;
  // The bar is composed in an off-screen bitmap and copied in one go, which avoids flicker and
  // gives Tint and the dotted border direct access to the pixels.
  TServiceBitmap& sb = ServiceBitmapForControl(Width(), Height(), Application().DeviceScale());
  Paint32(sb);
  c.CopyRect(ClientRect(), sb.Canvas(), ClientRect());
}

// Colours an area already drawn, keeping its text visible: the first byte of each pixel goes to
// 255, and the next two are scaled by k tenths. With k = 8 a value of 200 becomes 160; with k = 10
// both stay as they are.
void TStatusBar::Tint(TServiceBitmap& sb, const TRect& r, int32_t k) {
  TBitmap& bmp = sb.Bitmap();
  const int32_t s = sb.Scale;
  // The rectangle is in bar units and the bitmap in device pixels, hence the scaling. The limits
  // keep the writes inside the bitmap.
  const int32_t top = std::max(0, r.top * s), bottom = std::min(bmp.Height(), r.bottom * s);
  const int32_t left = std::max(0, r.left * s), right = std::min(bmp.Width(), r.right * s);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (int32_t x = left; x < right; ++x) {
      uint8_t* px = row + static_cast<size_t>(x) * 4;
      px[0] = 255;
      px[1] = static_cast<uint8_t>(px[1] * k / 10);
      px[2] = static_cast<uint8_t>(px[2] * k / 10);
    }
  }
}

// Draws the whole bar. Hidden panels and the strip are settled first, because the hover test that
// follows depends on the rectangles they leave.
void TStatusBar::Paint32(TServiceBitmap& sb) {
  UpdateHiddenPanels();
  PlaceInstancesStrip();
  const TPoint mouse = ScreenToClient(Application().CursorPos());
  // The hover state is set here from the real pointer position, so a repaint for any other reason
  // refreshes it too.
  HoverPanel = PanelAt(mouse);
  HoverZoomPart = HoverPanel == kPanelZoomSlider ? ZoomPartAt(mouse) : kNoPanel;
  const TSchemeColors& scheme = SchemeColors();
  const TColor background = ToolbarColors().Background;
  const int32_t s = Separator();
  const int32_t w = Width(), h = Height();
  sb.FillArea(0, 0, w, s, scheme.GrayLine);
  sb.FillArea(0, s, w, h, background);
  if (Left() > 0) sb.FillArea(0, 0, s, h, scheme.GrayLine);
  if (Left() + w < ParentWidth(this) && (CurrentBarSettings().BoardSide == 1 || CurrentBarSettings().BoardSide == 2))
    sb.FillArea(w - s, 0, w, h, scheme.GrayLine);
  TCanvas& canvas = sb.Canvas();
  SetUiFont(canvas, FontPixels);
  canvas.BkMode = bkTransparent;
  const TPalette pal = BarPalette();
  if (MessageKind == 1 || MessageKind == 2) {
    int32_t x = HMargin;
    if (MessageKind == 1) {
      const int32_t b = ProgressBlock(h);
      const int32_t frameH = 2 * s + 2 + b, frameW = 17 * s + 16 * b + 2;
      const int32_t top = s + (h - s - frameH) / 2;
      sb.FrameRect(x, top, x + frameW, top + frameH, 0x696969);
      // Counted from ProgressMin and limited to 16, so the blocks cannot run out of the frame.
      const int32_t blocks = std::clamp(ProgressBlocks(ProgressPos - ProgressMin), 0, 16);
      for (int32_t i = 0; i < blocks; ++i) {
        // With a separator of 1 and blocks of 7, the blocks start 8 pixels apart, the first 2
        // pixels inside the frame's left edge.
        const int32_t bx = x + 1 + s + i * (b + s);
        sb.FillArea(bx, top + 1 + s, bx + b, top + 1 + s + b, 0xEE687B);
      }
      x += frameW + 2 * HMargin;
    }
    canvas.FontColor = pal.Colors[0];
    canvas.TextOut(x, s + VMargin + 1 - s, MessageText);
    // A message takes the whole bar, so no panel is drawn beneath it.
    return;
  }
  TDoc* doc = GetActiveDoc();
  const int viewPanel = ViewPanel(doc);
  for (int panel = 0; panel < kStatusPanelCount; ++panel) {
    if (!PanelShown(panel) || !MayReact(panel)) continue;
    const TRect r = GetPanelRect(panel);
    // The clip keeps a long text out of the next panel. It is widened again afterwards, because
    // the dividing line lies just outside r.
    sb.SetClipRect(r);
    DrawPanel(sb, panel, r, doc);
    sb.SetClipRect(ClientRect());
    const bool clickable = IsClickablePanel(panel) && (panel != kPanelModified || IsCommandEnabled(kSaveCommand));
    const bool pressed = PressedPanel == panel;
    // While one panel is held down, the others do not light up under the pointer.
    const bool hovered = HoverPanel == panel && PressedPanel == kNoPanel;
    const bool current = panel == viewPanel;
    if (clickable && (pressed || hovered || current)) {
      // Lower values are darker. A hovered panel stays at 10, the current view gets 9, or 8 under
      // the pointer. A pressed panel gets 8 while the pointer is on it, and a pressed current view
      // gets 10 - 2 - 1 - 1 = 6.
      int32_t k = 10;
      if (pressed && HoverPanel == panel) k -= 2;
      if (current) {
        --k;
        if (HoverPanel == panel && PressedZoomPart == kNoPanel) --k;
      }
      if (pressed || hovered || current) Tint(sb, r, k);
    }
    if (panel <= 13) sb.FillArea(r.right, r.top + s, r.right + s, r.bottom - s, scheme.GrayLine);
  }
}

void TStatusBar::DrawPanel(TServiceBitmap& sb, int panel, const TRect& r, TDoc* doc) {
  TCanvas& canvas = sb.Canvas();
  const TSchemeColors& scheme = SchemeColors();
  const TPalette pal = BarPalette();
  const TPanel& p = Panels[panel];
  const int32_t textTop = r.top + VMargin;
  // Centres a 16-unit glyph in the panel's height. The brush carries the text colour, so glyphs
  // follow a dark scheme.
  auto glyph = [&](int index, int32_t x) {
    canvas.Brush.Color = pal.Colors[0];
    DrawSharedGlyph(canvas, index, x, r.top + (r.Height() - ScaleByGuiFont(16)) / 2);
  };
  switch (panel) {
    case kPanelStatusIcons:
      for (int i = 0, x = r.left + HMargin; i < 3; ++i, x += ScaleByGuiFont(15))
        if (IsStatusIconShown(i)) glyph(20 + i, x);
      return;
    case kPanelSpelling:
      if (SpellIndicator.Shown)
        glyph(23 + (SpellIndicator.AsYouType ? SpellIndicator.State + SpellIndicator.Frame : 0),
              r.left + (r.Width() - ScaleByGuiFont(21)) / 2);
      return;
    case 14:
    case 15:
    case 16: {
      // A page of lines; Print Layout shows a framed white page.
      const int32_t u = std::max(1, ScaleByGuiFont(2));
      const int32_t pw = ScaleByGuiFont(12), ph = ScaleByGuiFont(14);
      const int32_t x0 = r.left + (r.Width() - pw) / 2, y0 = r.top + (r.Height() - ph) / 2;
      if (panel == 16) {
        sb.FillArea(x0, y0, x0 + pw, y0 + ph, 0xFFFFFF);
        sb.FrameRect(x0, y0, x0 + pw, y0 + ph, pal.Colors[0]);
      }
      const int32_t inner = panel == 16 ? 2 * u : 0;
      const int32_t right = panel == 15 ? x0 + pw : x0 + pw - inner;
      for (int32_t y = y0 + 2 * u; y + u <= y0 + ph - u; y += 2 * u)
        sb.FillArea(x0 + inner, y, right - (panel == 14 && (y / u) % 3 == 0 ? pw / 3 : 0), y + u / 2 + 1,
                    pal.Colors[0]);
      return;
    }
    case kPanelZoomSlider:
      DrawZoomSlider(sb, r, doc);
      return;
    case kPanelColorMode:
      glyph(19, r.left + (r.Width() - ScaleByGuiFont(16)) / 2);
      return;
    case kPanelNotifications:
      // In the other phase of a blink the panel is left blank.
      if (!NotificationState().BlinkPhase)
        glyph(AnyUnreadNotification() ? 21 : 20, r.left + (r.Width() - ScaleByGuiFont(16)) / 2);
      return;
    default:
      break;
  }
  TColor color = pal.Colors[0];
  if (panel == kPanelModified || (panel == 3 && OvertypeMode)) color = scheme.RedAccent;
  // The highlight colour tells the reader that the counts are for the selection and not for the
  // whole document.
  if (panel >= 7 && panel <= 9 && CountsOfSelection) color = pal.Colors[1];
  int32_t x = r.left + HMargin;
  if (panel == kPanelTarget && doc && doc->WritingTarget > 0) {
    if (doc->WritingTargetRef == 0x7FFFFFFF) {
      // The blink phase changes the shade of the filled panel.
      sb.FillArea(r.left, r.top, r.right, r.bottom, 0x00D000 + TargetBlinkPhase * 0x002000);
    } else {
      const int64_t progress = WritingTargetProgress(*doc);
      // The filled share of the width, with progress held between 0 and the target: 125 of 500 in
      // a panel 100 wide fills 25 pixels. A negative progress fills nothing and gets a double
      // frame in another colour.
      const int32_t filled =
          MulDiv(r.Width(), static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(progress, doc->WritingTarget))),
                 std::max(1, doc->WritingTarget));
      sb.FillArea(r.left, r.top, r.left + filled, r.bottom, 0x00E000);
      if (progress < 0) {
        sb.FrameRect(r.left, r.top, r.right, r.bottom, 0x0000FF);
        sb.FrameRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, 0x0000FF);
      } else {
        sb.FrameRect(r.left, r.top, r.right, r.bottom, 0x00A000);
      }
    }
    // Centres the text over the bar, but not closer to the left edge than the usual margin.
    x = r.left + std::max(HMargin, (r.Width() - p.TextWidth) / 2);
  }
  canvas.FontColor = color;
  canvas.TextOut(x, textTop, p.Text);
  // When the figures cover several documents, the panel gets a border of slanting dots. Inverting
  // the pixels keeps the dots visible on any colour beneath, including the hover tint's base.
  if (panel >= 7 && panel <= 10 && StatisticsDocuments().size() >= 2) {
    const int32_t border = VMargin;
    TBitmap& bmp = sb.Bitmap();
    const int32_t sc = sb.Scale;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t xx = r.left; xx < r.right; ++xx) {
        const bool inBorder =
            y < r.top + border || y >= r.bottom - border || xx < r.left + border || xx >= r.right - border;
        // Within the border, a dot falls where the distances from left and top add up to 3, 8, 13
        // and so on, which forms the diagonals.
        if (!inBorder || (xx - r.left + y - r.top) % 5 != 3) continue;
        // Each dot covers a square of sc by sc device pixels, so the pattern keeps its look at
        // higher scales.
        for (int32_t dy = 0; dy < sc; ++dy) {
          if ((y * sc + dy) >= bmp.Height() || xx * sc >= bmp.Width()) continue;
          uint8_t* px = bmp.ScanLine(y * sc + dy) + static_cast<size_t>(xx * sc) * 4;
          for (int32_t dx = 0; dx < sc && xx * sc + dx < bmp.Width(); ++dx, px += 4)
            px[0] ^= 0xFF, px[1] ^= 0xFF, px[2] ^= 0xFF;
        }
      }
  }
}

void TStatusBar::DrawZoomSlider(TServiceBitmap& sb, const TRect&, TDoc* doc) {
  const TZoomSlider z = ZoomSlider();
  const TPalette pal = BarPalette();
  const auto colorOf = [&](uint8_t part, TColor normal, TColor highlighted) {
    // While a part is held, it alone stays highlighted, even if the pointer slides over another
    // one.
    const bool hot = (HoverZoomPart == part && PressedZoomPart == kNoPanel) || PressedZoomPart == part;
    return hot ? highlighted : normal;
  };
  const int32_t u = std::max(1, z.Button / 8);
  const auto drawButton = [&](const TRect& b, uint8_t part) {
    const TColor c = colorOf(part, pal.Colors[2], pal.Colors[1]);
    const int32_t cy = b.top + b.Height() / 2, cx = b.left + b.Width() / 2;
    // Both buttons get the horizontal stroke; the vertical one on the next line turns it into a
    // plus for zooming in.
    sb.FillArea(b.left + u, cy - u / 2 - (u & 1 ? 0 : 0), b.right - u, cy - u / 2 + u, c);
    if (part == kZoomInPart) sb.FillArea(cx - u / 2, b.top + u, cx - u / 2 + u, b.bottom - u, c);
  };
  drawButton(z.ZoomOut, kZoomOutPart);
  drawButton(z.ZoomIn, kZoomInPart);
  const int32_t mid = z.Track.top + z.Track.Height() / 2;
  sb.FillArea(z.Track.left, mid - u / 2, z.Track.right, mid - u / 2 + u,
              colorOf(kZoomTrackPart, pal.Colors[3], pal.Colors[1]));
  // A mark at 100%, the middle of the track, where ZoomAtX snaps.
  const int32_t cx = z.Track.left + z.Half();
  sb.FillArea(cx - u / 2, z.Track.top, cx - u / 2 + u, z.Track.bottom, pal.Colors[3]);
  if (doc) {
    const TRect t = z.Thumb(doc->Zoom);
    // The thumb is drawn narrower than the area that reacts to the mouse: 5 pixels for a button of
    // 17.
    const int32_t tw = std::max(u * 2, z.Button / 3);
    const int32_t tx = t.left + (t.Width() - tw) / 2;
    sb.FillArea(tx, t.top + u, tx + tw, t.bottom - u, colorOf(kZoomThumbPart, pal.Colors[2], pal.Colors[1]));
  }
}

// ---- The instances line

void TStatusBar::SetInstancesLine(const WideString& line) {
  if (!InstancesStrip) {
    if (line.empty()) return;
    InstancesPanel = new TContextPanel(this);
    InstancesPanel->SetParent(this);
    InstancesStrip = new THyperBox(InstancesPanel);
    InstancesStrip->SetParent(InstancesPanel);
    InstancesStrip->ShowBorder = false;
    InstancesStrip->BackColor = 0xFFFFFF;
    InstancesStrip->Color = 0xFFFFFF;
    InstancesStrip->VisibleLines = 1;
    InstancesStrip->OnLinkClick = [this](THyperBox&, THyperBoxHLink& link, TPoint, bool) {
      InstancesLinkClick(link.Id, Application().CursorPos());
    };
    InstancesStrip->OnLinkHint = [this](THintInfo& hint, int32_t id, int32_t) { hint.HintStr = InstancesLinkHint(id); };
    InstancesStrip->OnHoverChange = [this] {
      TDoc* doc = GetActiveDoc();
      if (!doc || !NoModalState()) return;
      const THyperBoxHLink* hot = InstancesStrip->HotLink();
      const uint32_t want = 0x80000;  // mouse-hover previews
      // Pointing at the first link previews the matches in the document if the option is on and
      // there are any. Otherwise a preview still showing is moved on towards its end.
      if (hot && hot->Id == 1 && (EditOptions.Flags & want) && doc->MatchRanges && doc->MatchCount() > 0)
        doc->SetHoverHighlight(*doc->MatchRanges, false);
      else if (doc->HoverState != 0)
        doc->AdvanceHoverHighlight();
    };
    InstancesPanel->Hide();
  }
  // Nothing to do if the text is the same and the panel is already shown or hidden to suit it. The
  // same text with the panel hidden still goes on, so it can return.
  if (line == InstancesStrip->Text && (line.empty() != InstancesPanel->Visible())) return;
  InstancesStrip->Text = line;
  instancesWidth_ = 0;
  if (!line.empty()) {
    // Broken at a width no real line reaches, to learn the natural width. PlaceInstancesStrip
    // breaks it again at the width it really gets.
    InstancesStrip->BreakLines(0x3FFF);
    instancesWidth_ = InstancesStrip->WidestLine() + 2 * ScaleByGuiFont(HB::kLeftMargin) + 2 * Separator();
  }
  UpdateHiddenPanels();
  PlaceInstancesStrip();
  Invalidate();
}

// The room between the two panel groups, taken from its left end and no wider than the line needs.
// It is empty if there is no line or if the gap would hold nothing but the separators.
TRect TStatusBar::InstancesRect() {
  if (instancesWidth_ <= 0) return {};
  UpdateHiddenPanels();
  const int32_t s = Separator();
  // From the end of the left group to the start of the right one.
  int32_t left = Left() > 0 ? s : 0;
  for (int p = 0; p <= 13; ++p)
    if (PanelShown(p)) left = std::max(left, GetPanelRect(p).right + s);
  int32_t right = Width() - (Left() + Width() < ParentWidth(this) ? s : 0);
  for (int p = 14; p < kStatusPanelCount; ++p)
    if (PanelShown(p)) {
      right = GetPanelRect(p).left;
      break;
    }
  if (right - left <= 2 * s) return {};
  return {left, s, std::min(right, left + instancesWidth_), Height()};
}

void TStatusBar::PlaceInstancesStrip() {
  if (!InstancesPanel) return;
  // The strip gives way to a message and needs a document; an empty rectangle hides it below.
  const TRect r = MessageKind == 0 && GetActiveDoc() ? InstancesRect() : TRect{};
  if (r.IsEmpty()) {
    if (InstancesPanel->Visible()) InstancesPanel->Hide();
    return;
  }
  const int32_t s = Separator();
  // This runs at each paint, so the controls are moved just when the place has really changed.
  if (InstancesPanel->BoundsRect() != r) {
    InstancesPanel->SetBounds(r.left, r.top, r.Width(), r.Height());
    InstancesStrip->SetBounds(s, s, std::max(1, r.Width() - 2 * s), std::max(1, r.Height() - 2 * s));
    InstancesStrip->BreakLines(std::max(1, r.Width() - 2 * s));
  }
  if (!InstancesPanel->Visible()) {
    InstancesPanel->Show();
    InstancesStrip->Show();
  }
}

void TStatusBar::InstancesLinkClick(int32_t id, TPoint screen) {
  TDoc* doc = GetActiveDoc();
  switch (id) {
    case 1:
      if (doc) doc->SelectAllMatches();
      break;
    case 2:
      // Opens 10 pixels above the click.
      if (TPopupMenu* menu = GetPopupMenu(InstancesMenu, "SELINSTANCES")) menu->Popup(screen.x, screen.y - 10);
      break;
    case 3:
      HelpManager().ShowTopic(234000);
      break;
    default:
      // Any other link closes the line: the highlight ends in the document, if there is one, and
      // the search count is cleared in any case.
      if (doc) {
        doc->FinishMatchHighlight();
        doc->Repaint();
      }
      SearchCount() = {};
      RequestUIUpdate();
      break;
  }
}

// The ids are those of InstancesLinkClick, with the closing link again as the default, so the two
// switches must change together.
WideString TStatusBar::InstancesLinkHint(int32_t id) const {
  switch (id) {
    case 1: {
      WideString hint = MsgW(SSelectHighlightedInstances);
      if (EditOptions.Flags & 0x40000) hint += u"\r\r" + MsgW(SEnterSelectsInstancesToo);
      return hint;
    }
    case 2:
      return MsgW(SInstancesOptions);
    case 3: {
      WideString caption = CommandCaptionText(100000);
      std::erase(caption, u'&');
      return caption;
    }
    default:
      return MsgW(SInstancesClose);
  }
}

// ---- Process-wide helpers

bool ShouldShowStatusBar() {
  TMainForm2* form = MainForm();
  if (form && form->Customizing) return false;
  const TBarSettings s = CurrentBarSettings();
  if (s.StatusBarShown && (!FullScreenMode() || (s.FS_GUI & fsStatusBar))) return true;
  // Blinking or open notifications bring the bar up even where the settings would hide it.
  return NotificationState().BlinkCount != 0 || OpenNotificationWindows() > 0;
}

// The indexes match the icon order in DrawPanel and HintAt. Icons 0 and 1 exclude each other, as a
// document opened from a copy shows just the second.
bool IsStatusIconShown(int index) {
  TDoc* doc = GetActiveDoc();
  if (!doc) return false;
  switch (index) {
    case 0:
      return doc->HasSafeCopy && !doc->OpenedFromCopy;
    case 1:
      return doc->OpenedFromCopy;
    case 2:
      return doc->Format == 4;
    default:
      return false;
  }
}

// Hands out the counter itself, so whoever opens or closes a notification window can change it in
// place; ShouldShowStatusBar reads it.
int32_t& OpenNotificationWindows() {
  static int32_t n = 0;
  return n;
}

// Null while there is no main form, so callers must check before reporting progress.
TProgressTarget* StatusBarProgressTarget() { return MainForm() ? MainForm()->StatusBar() : nullptr; }
