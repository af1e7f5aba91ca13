// Command bars: rows of image buttons, separators and slots built from a list of command ids. A
// button runs its command when clicked, shows the command's enabled, checked and mixed states,
// hot-tracks the mouse, and shows the command's caption as a short tooltip or its full hint in an
// advanced tooltip beside the bar. What the bars ask of the command layer and the main window
// goes through CommandBarLinks(), which the higher layers fill at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/ui/Controls.h"

class TCommandBar;
class TCommandBarExtHintWindow;
class TPopupMenu;
class TRichViewer;

// Items of a command list besides command ids.
constexpr int32_t kEmptySlotItem = -1;
constexpr int32_t kNewRowItem = -2;
constexpr int32_t kUndoCommand = 3840, kRedoCommand = 3860;
constexpr int32_t kHighlightCommand = 704, kFontColorCommand = 705;
constexpr int32_t kBandScrollButtons[2] = {151120, 151121};

// BuildButtons flags.
constexpr uint32_t kBuildNoResize = 1;
constexpr uint32_t kBuildCustomizingList = 2;
constexpr uint32_t kBuildFlush = 4;

// The bars' view of the rest of the program. Unset entries answer as a program without that part:
// no caption or hint, not customizing, the tool band at the top, the click runs ExecuteCommand.
struct TCommandBarLinks {
  // The command's caption; with the hot-key text when withHotKey.
  std::function<WideString(int32_t id, bool withHotKey)> Caption;
  // The command's full hint (formatted text of the rich viewer).
  std::function<WideString(int32_t id)> Hint;
  // The command manager's click handler; the sender's Tag is the command id.
  std::function<void(TObject* sender)> Click;
  // The toolbars are being customized, and which toolbar is selected meanwhile.
  std::function<bool()> Customizing;
  std::function<int32_t()> SelectedToolbar;
  // The toolbar manager's colour palette window is shown; the focused combo box has its list
  // dropped; the main window's menu bar has the keyboard focus.
  std::function<bool()> PaletteShown, ComboDropped, MenuBarFocused;
  // The main window keeps the band auto-hidden.
  std::function<bool()> BandAutoHidden;
  // The menu a drop-down button opens (the shared drop-down menu or a command's own).
  std::function<TPopupMenu*(int32_t id)> DropDownMenu;
  // While the format-editing mode is on: the colour of 704/705 from the stored format, and
  // whether a command is one of the marked format commands.
  std::function<bool(int32_t id, TColor& color)> FormatEditingColor;
  std::function<bool(int32_t id)> MarkedFormatCommand;
  // The caption of the operation Undo (redo false) or Redo would take back; empty for none.
  std::function<WideString(bool redo)> OperationCaption;
  // A combo box of a bar (ids 200000-300000) is refreshed; the combo boxes come with their own issue.
  std::function<void(TControl* combo, bool refreshContents)> UpdateCombo;
  // Makes the combo box of a command at its place on a bar: x, y the item's cell, width the
  // box's width for the bar's toolbar. Without it the place stays empty.
  std::function<TControl*(TCommandBar& bar, int32_t id, int32_t listIndex, int32_t x, int32_t y, int32_t width,
                          bool customizing)>
      CreateCombo;
  // The extension window's show and hide timing, first on every tick of a bar with an extension.
  std::function<void(TCommandBar& bar, uint32_t now)> TrackExtension;
  // The bar's own mouse messages go here first (the row resizing of a customized bar); true when
  // taken.
  std::function<bool(TCommandBar& bar, TMessage& m)> BarMouse;
  // Paints what the customizing adds to a bar (its sizing borders) after the bar's own painting.
  std::function<void(TCommandBar& bar, TCanvas& c)> PaintOverlay;
};
TCommandBarLinks& CommandBarLinks();

// What the bars read from the toolbar settings and the band.
struct TCommandBarOptions {
  uint8_t IconBrightness = 1;  // 0-4
  uint8_t BandSide = 0;        // 0 top, 1 left, 2 right
  bool ToolbarNames = false;
  bool Classic = false;        // the classic toolbar style
  bool PaintDisabledAsEnabled = false;
};
TCommandBarOptions& CommandBarOptions();

// True while the advanced tooltip and hover effects must stay off: a pop-up menu is tracked or
// the menu bar has the keyboard, the colour palette is shown, or a dropped combo box is focused.
bool MenuModeActive();
// The application has the desktop focus (one of its windows is active).
bool ApplicationActive();
// The hint-help deadline: the tick until which the help topic of the last advanced tooltip stays
// available (0: none).
uint32_t& HintHelpDeadline();
// The help topic the last advanced tooltip named (0: none); the hint text's provider sets it.
int32_t& HintHelpTopic();
// Clears the topic and the deadline once the deadline has passed (the main window's timer).
void ExpireHintHelp(uint32_t now);
// The delay before the advanced tooltip for a tooltip mode.
uint32_t ExtHintDelay(uint8_t mode);

class TCommandBarButton : public TControl {
 public:
  explicit TCommandBarButton(TComponent* owner);
  const char* ClassName() const override { return "TCommandBarButton"; }

  int32_t HomeLeft = 0;
  bool Hot = false;
  int32_t ListIndex = 0;
  int32_t ImageKey = 0;
  bool Pressed = false;
  bool DrawFrame = true;
  bool GreyFrame = false;
  int32_t ImageWidth, ImageHeight;
  std::function<void(TCommandBarButton& button, TCanvas& canvas, const TRect& cell)> OnPaintImage;
  TCommandBarButton* Partner = nullptr;
  bool HasArrow = false;
  bool IsArrowPart = false;
  TPopupMenu* DropDownMenu = nullptr;
  // Draggable while its toolbar is customized.
  bool DragAutomatic = false;
  // The caption stands right of the image (the list of available commands).
  bool ShowCaption = false;
  // The enabled flag the last refresh stored (painting reads it).
  bool CommandEnabled = true;
  // The number of paints (tests count repaints).
  int32_t PaintCount = 0;

  int32_t Command() const { return static_cast<int32_t>(Tag); }
  uint8_t State() const { return state_; }
  // A new value repaints the button.
  void SetState(uint8_t state);
  // Holds the mouse capture and the mouse is over it (the pressed look).
  bool PressedLook() const;
  // Hot, with the mouse inside and the application active.
  bool HotInside() const;
  // Enabled, or painted as enabled.
  bool PaintAsEnabled() const;
  TCommandBar* Bar() const;

  void Paint(TCanvas& c) override;

 private:
  void Paint32(class TServiceBitmap& sb);
  void MouseUp(TMessage& m);
  uint8_t state_ = 0;
};

// The colouring of a button's pixels after the image was drawn on white.
struct TIconColoring {
  bool PaintAsEnabled = true;
  uint8_t State = 0;           // 0 normal, 1 checked, 2 mixed
  uint8_t Brightness = 1;      // 0-4
  bool DarkScheme = false;
  int32_t Darkness = 0;        // percent, of the base colour
  TColor Base = 0xFFFFFF;      // the interface base colour
  bool Frameless = false;      // a button without DrawFrame
  bool HotInside = false;
  bool PressedLook = false;
  int32_t HatchUnit = 1;       // one scaled pixel
};
// One pixel (COLORREF 0x00BBGGRR) at (x, y) of the button.
TColor ColorIconPixel(const TIconColoring& k, TColor pixel, int32_t x, int32_t y);
// Every pixel of a 32-bit bitmap area (blue, green, red, spare byte); x and y count logical pixels
// of scale device pixels each from the area's top-left.
void ColorIconPixels(const TIconColoring& k, uint8_t* bits, int32_t stride, const TRect& area, int32_t scale);

// The place of the advanced tooltip (w x h) for a bar.
struct TExtHintPlacement {
  TRect BarScreen;               // the bar on the screen
  TRect Monitor, WorkArea;
  TPoint Cursor;
  uint8_t BandSide = 0;          // 0 top, 1 left, 2 right
  bool HasExtension = false, NoTopGap = false;
  bool ExtensionEmpty = true;    // missing or without controls
  bool ExtensionShown = false;
  TRect ExtensionScreen;
  bool ToolbarNames = false;
  TRect CaptionScreen;           // the category caption window, when toolbar names are on
  bool CustomizingOther = false; // customizing a toolbar other than this one
  bool ClassicMain = false;      // classic style, toolbar 7
  int32_t Gap = 4;
};
TPoint PlaceExtHint(const TExtHintPlacement& p, int32_t w, int32_t h);

class TCommandBar : public TControl {
 public:
  explicit TCommandBar(TComponent* owner);
  ~TCommandBar() override;
  const char* ClassName() const override { return "TCommandBar"; }

  TControl* HintControl = nullptr;
  int32_t HintCommand = 0;
  uint32_t HintStart = 0;
  int32_t RowCount = 0;
  bool ShownLast = false;
  uint32_t ExtensionHoverStart = 0, ExtensionLeaveStart = 0;
  bool HasExtension = false;
  bool ExtensionShown = false;
  bool IsExtension = false;
  uint8_t Borders = 0;
  uint8_t TooltipMode = 1;
  bool NoTopGap = false;
  bool Highlight = false;
  bool Customizable = false;
  // Its buttons show their captions right of their images (set before BuildButtons).
  bool ShowCaptions = false;
  TCommandBar* OwnerBar = nullptr;
  bool AltSide = false;
  // The inner bar of the extension window (Extension holds the window; its band comes with the
  // band's issue, which shows and hides it).
  TControl* Extension = nullptr;
  TCommandBar* ExtensionBar = nullptr;
  // The category caption window, when toolbar names are shown.
  TControl* CaptionWindow = nullptr;
  // The bar's background colour (the toolbar background unless set).
  TColor Background;

  int32_t ToolbarId() const { return static_cast<int32_t>(Tag); }
  // Customizing this bar: a customizable bar while its toolbar is the selected one.
  bool CustomizingThis() const;

  void BuildButtons(const std::vector<int32_t>& list, size_t start, int32_t toolbarId, int32_t maxWidth,
                    int32_t maxRows, uint32_t flags);
  void UpdateButtonStates();
  void StartHintTracking(TControl* control);
  void StopHintTracking();
  bool IsExtHintShownFor();
  // Keeps the timer running while the mouse may rest on a bar with an extension.
  void WatchExtension();
  // One tick of the bar's timer (the timer runs only while the bar tracks something).
  void TimerTick();
  bool TimerRunning() const { return timerOn_; }

  void Paint(TCanvas& c) override;

 private:
  void UpdateTimer();
  void ShowExtHint();
  bool customizingBuilt_ = false;
  bool timerOn_ = false;
  bool extensionWatch_ = false;
};

// The advanced tooltip: a pop-up holding a read-only formatted text viewer, never activated.
class TCommandBarExtHintWindow : public TControl {
 public:
  explicit TCommandBarExtHintWindow(TComponent* owner);
  const char* ClassName() const override { return "TCommandBarExtHintWindow"; }
  TRichViewer* Viewer = nullptr;
  TCommandBar* Bar = nullptr;
  void Paint(TCanvas& c) override;
};
// The one advanced tooltip (null before first use).
TCommandBarExtHintWindow* ExtHintWindow();
// The button whose drop-down menu is open.
TCommandBarButton*& OpenMenuButton();
