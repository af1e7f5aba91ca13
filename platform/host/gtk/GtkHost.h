// The GTK host: each top-level window of ours is a GTK 3 window whose content is our off-screen
// buffer drawn with cairo. GTK gives the display, keyboard and mouse input (mapped to our key
// codes and messages), input-method composition, the clipboard, file drops and the waiting of
// the message loop (timers wake it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Application.h"

class TBitmap;
struct TColorDialogRequest;
struct TFileDialogRequest;

class TGtkHost : public TUiHost {
 public:
  // Opens the display and installs the host; nullptr when there is no display.
  static std::unique_ptr<TGtkHost> Create();
  ~TGtkHost() override;
  TGtkHost(const TGtkHost&) = delete;
  TGtkHost& operator=(const TGtkHost&) = delete;

  // TUiHost
  TRect WorkArea() const override;
  // The monitor's scale: the windows' buffers then hold device pixels, drawn at logical size.
  int32_t ScaleFactor() const override;
  void WaitMessage() override;
  void WindowShown(TWindow* w, bool shown) override;
  void WindowPainted(TWindow* w, const TRect& r) override;
  void SetCursorShape(int cursor) override;
  void ModalStarted(TWindow* w) override;
  void ShowPlainErrorBox(const std::string& text) override;
  bool WatchDescriptor(int fd, std::function<void()> ready) override;
  void UnwatchDescriptor(int fd) override;
  bool PointerPosition(TPoint& p) const override;
  void SetFullScreen(TWindow* w, bool on, bool keepPanels) override;
  void SetDarkDecorations(TWindow* w, bool dark) override;
  void SetMinimumSize(TWindow* w, int width, int height) override;
  void SetAspectRange(TWindow* w, double minRatio, double maxRatio) override;
  void SetWindowIcon(TWindow* w, const TBitmap* icon) override;
  void SetKeepAbove(TWindow* w, TWindow* owner) override;
  void PresentWindow(TWindow* w, const std::string& startupId) override;
  bool IsMinimized(TWindow* w) const override;
  void Minimize(TWindow* w) override;
  void CancelComposition() override;
  void SetCompositionCaret(TWindow* w, const TRect& r) override;
  void WhenOnScreen(TWindow* w, std::function<void()> then) override;

  // Handles the display's pending events without waiting.
  void Flush();
  // True when every visible window of ours is on the screen and shows its current pixels.
  bool AllWindowsDrawn();
  // Called before the loop blocks (tests drive the program from here).
  std::function<void()> BeforeWait;
  // Called as each key event arrives from the display, before it is handled (benchmarks time
  // keys from here).
  std::function<void()> KeyArrived;

  // The folder picker (a GTK dialog); false when cancelled.
  bool PickFolder(const std::string& caption, std::string& folder);
  // The open or save file chooser (a GTK dialog); false when cancelled.
  bool RunFileDialog(TFileDialogRequest& request);
  // The colour chooser (a GTK dialog) with the custom colours as a palette row; false when
  // cancelled.
  bool RunColorDialog(TColorDialogRequest& request);

  // Test input through the display server, in screen coordinates, and screen pictures.
  void InjectMouseMove(int x, int y);
  void InjectButton(int button, bool down);  // 1 left, 2 middle, 3 right
  void InjectKey(uint16_t vk, bool down);
  bool Screenshot(const TRect& r, TBitmap& out);
  // Asks the display server for the clipboard in a format, as another program would (tests);
  // false when no owner offers it.
  bool RequestClipboard(const std::string& target, std::string& data);

  struct TImpl;

 private:
  TGtkHost();
  std::unique_ptr<TImpl> impl_;
  TUiHost* oldHost_ = nullptr;
};

// The input method's composition string while one is being composed (WM_IME_COMPOSITION with
// GCS_COMPSTR announces each change); committed text arrives as characters.
WideString ImeCompositionString();

// Hands dropped files (a text/uri-list) at a point of a top-level window's client area to the
// innermost window there that accepts files, as WM_DROPFILES with the drop's handle in wParam.
// False when nobody takes them (no local files, or no accepting window).
bool DeliverFileDrop(TWindow* top, int x, int y, const std::string& uriList);

// GDK key values to our virtual keys (0 when the key has none), for the host and its tests.
uint16_t VirtualKeyFromKeyval(unsigned keyval);
