// The base classes of the program's windows and dialogs, and the shared off-screen bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Forms.h"

class TDlgButtons;

// Number fields that check their own text: the numeric edits of controls/ValEdit.h, which lie
// above this layer, are found through this interface.
class TValidatingEdit {
 public:
  virtual ~TValidatingEdit() = default;
  // False when the text is not acceptable; the edit reports the error itself.
  virtual bool CheckOnConfirm() = 0;
};

class TFormEx : public TForm {
 public:
  explicit TFormEx(TComponent* owner, TWindowKind kind = wkTopLevel);
  const char* ClassName() const override { return "TFormEx"; }

  int HelpId() const { return helpId_; }
  void SetHelpId(int id);
  bool HelpButton() const { return helpId_ != 0; }  // the title-bar help button
  // Visits the form's components in order; false at the first number field that refuses.
  virtual bool ValidateValueEdits();
  // The close query of every TFormEx: Esc or the close box presses the dialog's Cancel button
  // (unless it was the last button pressed); a handler that clears the modal result keeps the
  // form open.
  void DefaultCloseQuery(TObject* sender, bool& canClose);
  // The row of dialog buttons, when the form has one.
  TDlgButtons* DlgButtons() const { return dlgButtons_; }

  // Opens the help page of a help-context id (set by the help subsystem).
  static std::function<void(int helpId)> ShowHelpTopic;

 protected:
  void DialogKey(TMessage& m) override;
  void DoShow() override;
  TDlgButtons* dlgButtons_ = nullptr;

 private:
  int helpId_ = 0;
};

class TStdDlgForm : public TFormEx {
 public:
  explicit TStdDlgForm(TComponent* owner);
  const char* ClassName() const override { return "TStdDlgForm"; }
  // Runs when a dialog button is clicked (after it set the modal result) and when the dialog
  // confirms by other means. Overrides check the values while the modal result is OK and set it
  // to mrNone to keep the dialog open.
  virtual void ConfirmOK(TObject* sender);

 protected:
  void Resized() override;
  void Loaded() override;
};

class TFloatingNonModalForm : public TFormEx {
 public:
  explicit TFloatingNonModalForm(TComponent* owner);
  const char* ClassName() const override { return "TFloatingNonModalForm"; }
  uint8_t PlacementMargin = 0;  // in status-bar heights
  bool PlacedOnce = false;
  void ShowFloating(bool activate);
};
// The first placement of a floating window over the main window, n status-bar heights above its
// bottom edge; the shell installs it. Without it the work area stands for the main window.
std::function<void(TWindow* window, int n)>& FloatingPlacement();

// What the main window lends the windows of the lower layers; the shell fills it in.
struct TMainWindowHooks {
  // A tool window of the main window gained (true) or lost the activation: meanwhile the active
  // document keeps showing its caret and selection.
  std::function<void(bool active)> ToolWindowActive;
  // Set while such a tool window is active (the shell keeps it with its flag).
  bool ToolWindowIsActive = false;
  // Run on each tick of the main window's 100 ms timer while set (a pop-up's auto-repeat).
  std::function<void()> TimerTick;
};
TMainWindowHooks& MainWindowHooks();

// Forms with a drop shadow when the process-wide drop-shadow flag is set.
class TShadowedForm : public TForm {
 public:
  explicit TShadowedForm(TComponent* owner, TWindowKind kind = wkTopLevel);
  const char* ClassName() const override { return "TShadowedForm"; }
  bool DropShadow;
};
extern uint8_t DropShadowFlag;

// A pop-up that hides itself when it loses the activation or the mode is cancelled.
class TPopupStayOnTopForm : public TShadowedForm {
 public:
  explicit TPopupStayOnTopForm(TComponent* owner);
  const char* ClassName() const override { return "TPopupStayOnTopForm"; }
};

// Creates the form, shows it modally, frees it; true when the modal result was OK.
template <class T>
bool ExecuteDialog() {
  std::unique_ptr<T> f = CreateForm<T>(nullptr);
  return f->ShowModal() == mrOk;
}

// The program's own off-screen drawing surface: 32-bit top-down pixels (blue, green, red and a
// byte without colour) with direct access, fills clipped to a clip rectangle, and a canvas that
// draws on the same pixels. The clip rectangle is in pixels of the bitmap; Origin is where the
// drawing coordinates (0, 0) land in the bitmap, for the canvas and the direct fills alike.
// On screens of high density the bitmap holds Scale x Scale device pixels for each of its
// pixels, as the windows' buffers do: sizes, the clip, the origin and every call here stay in
// (logical) pixels, the canvas draws text and lines at the device's density, and only the
// scan lines of Bitmap() are in device pixels.
class TServiceBitmap : public TObject {
 public:
  // The screen size + 32 each way until a window asks for its own size (FitWindow); the pixels
  // are made zero-filled on first use, so that a program that paints nothing never holds them.
  TServiceBitmap();
  ~TServiceBitmap() override;
  int Width = 0, Height = 0;
  int ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBottom = 0;
  // The interface pixel size (1 at 100 % interface scale) for frames and dashed lines.
  int PixelSize = 1;
  // Device pixels per pixel (set with SetDeviceScale).
  int Scale = 1;
  TPoint Origin{};

  uint8_t* Bits() { return Pixels(); }
  uint32_t GetPixel(int x, int y) const;  // a colour value (red in the low byte), in bitmap pixels
  void SetSize();                         // re-creates the pixels at Width x Height (on first use)
  // A window about to paint: the bitmap covers its client area + 32 each way. The first call
  // sizes the bitmap to the window; later ones only grow it.
  void FitWindow(int width, int height);
  // The density of the screen the bitmap's pixels go to; a change makes new (zero) pixels.
  void SetDeviceScale(int scale);
  void ResetClip();
  // Sets the clip rectangle (bitmap pixels), cut to the bitmap.
  void SetClipRect(const TRect& r);
  TRect ClipRect() const { return {ClipLeft, ClipTop, ClipRight, ClipBottom}; }
  void SetOrigin(int x, int y) { Origin = {x, y}; }
  // The canvas over the pixels, with the origin and the clip rectangle (as a clip region) of the
  // moment of the call; drawing on it and the direct fills below mix freely.
  TCanvas& Canvas();
  // True for the canvas of this bitmap.
  bool OwnsCanvas(const TCanvas& canvas) const;
  TBitmap& Bitmap();

  // Direct fills in drawing coordinates (moved by Origin), clipped to the clip rectangle.
  void FillRect(const TRect& r, uint32_t color);
  void FillArea(int left, int top, int right, int bottom, uint32_t color);
  void FillBox(int left, int top, int width, int height, uint32_t color);
  void FrameRect(int left, int top, int right, int bottom, uint32_t color);
  void FrameRectRecord(const TRect& r, uint32_t color);
  void FrameRectThick(const TRect& r, uint32_t color);
  void FrameBox(int left, int top, int width, int height, uint32_t color);
  void SetPixel(int x, int y, uint32_t color);
  void DashedLineH(int x1, int y, int x2, int style, uint32_t color);
  void DashedLineV(int x, int y1, int y2, int style, uint32_t color);

 private:
  uint8_t* Pixels();
  // Fills device pixels, already clipped.
  void FillDevice(int left, int top, int right, int bottom, uint32_t color);
  std::unique_ptr<TBitmap> bitmap_;
  bool fitted_ = false;
  // What the canvas was last given, so that Canvas() only touches it after a change.
  TRect canvasClip_{};
  TPoint canvasOrigin_{};
  bool canvasSynced_ = false;
};
