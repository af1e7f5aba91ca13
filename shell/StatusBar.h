// The main window's status bar: 21 panels (caret position, modified state, counts, view
// buttons, zoom slider, colour mode, notifications, ...) that the interface refresh fills, or one
// line of message with an optional progress bar while a long operation runs. The bar owns the
// panels' layout, painting, hit testing, hints, clicks and menus, and the zoom slider.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Download.h"
#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"

class TContextPanel;
class TDoc;
class THyperBox;
class TPopupMenu;
class TServiceBitmap;

constexpr int kStatusPanelCount = 21;
constexpr uint8_t kNoPanel = 255;
// The panels with a meaning of their own in the code.
enum : uint8_t {
  kPanelPageSection = 0,
  kPanelLineColumn = 1,
  kPanelModified = 2,
  kPanelStatusIcons = 4,
  kPanelSpelling = 6,
  kPanelTarget = 13,
  kPanelDraft = 14,
  kPanelPrintLayout = 16,
  kPanelZoomSlider = 17,
  kPanelZoom = 18,
  kPanelColorMode = 19,
  kPanelNotifications = 20,
};
// The zoom slider's parts.
enum : uint8_t { kZoomOutPart = 0, kZoomTrackPart = 1, kZoomThumbPart = 2, kZoomInPart = 3 };

// The panel's display name (the customisation list, the hints of panels 19 and 20).
WideString StatusPanelName(int panel);
// The panels that get the pressed look and act on a release.
bool IsClickablePanel(int panel);

// The zoom slider inside its panel: the two buttons, the track and the thumb's square.
struct TZoomSlider {
  TRect ZoomOut, ZoomIn, Track;
  int32_t Button = 0;  // the buttons' and the thumb's side
  int32_t Snap = 0;    // within this of the track's middle a click gives 100 %
  int32_t Half() const { return Track.Width() / 2; }
  // The thumb's shift from the track's middle for a zoom (10 at the left end, 500 at the right).
  int32_t ThumbOffset(int32_t zoom) const;
  TRect Thumb(int32_t zoom) const;
  // The zoom for an x position: 100 near the middle, multiples of 5 below and of 10 above.
  int32_t ZoomAtX(int32_t x) const;
};

class TStatusBar : public TControl, public TProgressTarget {
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;
  const char* ClassName() const override { return "TStatusBar"; }

  bool MouseInside = false;
  uint8_t HoverPanel = kNoPanel;
  uint8_t PressedPanel = kNoPanel;
  uint8_t HoverZoomPart = kNoPanel;
  uint8_t PressedZoomPart = kNoPanel;
  bool ZoomRepeated = false;
  int32_t RepeatCount = 0;
  uint32_t RepeatTick = 0;
  uint32_t LastThumbClick = 0;
  // Panels switched on but not shown, for lack of room or by their own rule.
  uint32_t HiddenPanels = 0;
  // The line that reports the highlighted instances of the selected text, in a framed box in the
  // room between the two groups; made on first need, hidden without a line.
  TContextPanel* InstancesPanel = nullptr;
  THyperBox* InstancesStrip = nullptr;
  TPopupMenu* InstancesMenu = nullptr;
  TPopupMenu* ColorModeMenu = nullptr;
  TPopupMenu* SpellMenu = nullptr;
  TPopupMenu* WritingMenu = nullptr;
  uint8_t MessageKind = 0;  // 0 panels, 1 message with progress, 2 message only
  WideString MessageText;
  struct TPanel {
    WideString Text;
    int32_t TextWidth = 0;
    // Starts at the scaled base width and only grows with the texts.
    int32_t Width = 0;
  };
  TPanel Panels[kStatusPanelCount];
  int32_t HMargin = 4, VMargin = 3;
  int32_t ProgressMin = 0, ProgressMax = 100, ProgressPos = 0;
  uint32_t TargetBlinkTick = 0;
  uint8_t TargetBlinkPhase = 0;

  // Both do nothing when nothing changes; otherwise they store and repaint.
  void SetMessage(uint8_t kind, const WideString& text);
  // Clamped to the range; repaints only when the number of filled blocks changes.
  void SetProgress(int32_t pos);
  // The filled blocks of a position (16 for the whole range; 0 for an empty range).
  int32_t ProgressBlocks(int32_t pos) const;
  // The room of the caption beside the progress bar, in pixels.
  int32_t ProgressCaptionRoom() const;
  // A panel's text (measured; the width grows to fit a non-empty text); repaints when it changed.
  void SetPanelText(int panel, const WideString& text);
  // Back to the base width (the caret panels when the view mode changes).
  void ResetPanelWidth(int panel);

  // The instances line (empty: none); the strip's place (empty while hidden).
  void SetInstancesLine(const WideString& line);
  TRect InstancesRect();
  // What the strip's links do and say: 1 selects the instances, 2 opens the options menu at the
  // screen point, 3 opens help, any other closes the strip.
  void InstancesLinkClick(int32_t id, TPoint screen);
  WideString InstancesLinkHint(int32_t id) const;

  // The layout: which panels are shown, their rectangles, and the panel under a point.
  void UpdateHiddenPanels();
  bool PanelShown(int panel) const;
  TRect GetPanelRect(int panel);
  uint8_t PanelAt(TPoint p);
  TZoomSlider ZoomSlider();
  uint8_t ZoomPartAt(TPoint p);

  // One zoom step in the direction of the pressed button; the main window's 100 ms timer repeats
  // it while the button is held.
  void StepZoom();
  void RepeatTick100(uint32_t now);
  // The hint for a client point (empty outside the panels that give one), its place on the
  // screen and how soon it is asked again.
  struct THint {
    WideString Text;
    TPoint Place;
    uint32_t Reshow = 100;
  };
  THint HintAt(TPoint p);
  // The menu for a right click on a panel (nullptr: none, or the panel handled the click itself).
  TPopupMenu* MenuFor(uint8_t panel, TPoint p);
  // The bar's own menu ("STATBAR"), set by the main window.
  TPopupMenu* PopupMenu = nullptr;

  // The mouse, in client coordinates.
  void MouseMove(TPoint p);
  void MouseDown(TPoint p);
  void MouseUp(TPoint p, bool shift);
  void CancelMode();

  // The spelling indicator (panel 6) as the refresh hands it over.
  struct TSpellIndicator {
    bool Shown = false;
    bool AsYouType = false;
    uint8_t State = 0;
    uint8_t Frame = 0;
    bool operator==(const TSpellIndicator&) const = default;
  };
  TSpellIndicator SpellIndicator;
  // The count panels (7 to 9) count a selection: they are drawn in the selection's colour.
  bool CountsOfSelection = false;
  // What the notification panel shows as the refresh last saw it (0 no items, then 1 + unread + 2
  // while the blink leaves the glyph out): a change repaints the bar.
  uint8_t NotificationLook = 0;
  // Whether a hyperlink's address is shown (a size change refreshes the interface then).
  bool ShowsHyperlink = false;

  // The bar as what shows a download's progress.
  void SetProgressRange(int64_t max) override;
  void SetProgressPosition(int64_t position) override;

  // Paints, for tests and the benchmark.
  int32_t PaintCount = 0;
  void Paint(TCanvas& c) override;
  // Draws the bar into the shared bitmap at its origin.
  void Paint32(TServiceBitmap& sb);

  int32_t Separator() const;

 private:
  void RunPanelAction(uint8_t panel, TPoint p, bool shift);
  void SetZoom(int32_t zoom);
  void DrawPanel(TServiceBitmap& sb, int panel, const TRect& r, TDoc* doc);
  void DrawZoomSlider(TServiceBitmap& sb, const TRect& r, TDoc* doc);
  void Tint(TServiceBitmap& sb, const TRect& r, int32_t k);
  bool MayReact(int panel) const;
  void PlaceInstancesStrip();
  // The width the strip asks for (0 without a line).
  int32_t instancesWidth_ = 0;
  // The press was on the track (its release jumps to the zoom there).
  bool pressedOnTrack_ = false;
};

// True unless the toolbars are being customised: the status-bar setting (in full screen also the
// one that keeps the bar there), a blinking notification or an open notification window.
bool ShouldShowStatusBar();
// The status icons of panel 4: 0 the safe copy was made, 1 restored from a safe copy, 2 the
// encrypted format.
bool IsStatusIconShown(int index);
// The shell's open notification windows (the bar stays shown while one is open).
int32_t& OpenNotificationWindows();
// The text and the progress of downloads that show their progress in the status bar go to the
// main window's bar (none without one).
TProgressTarget* StatusBarProgressTarget();
