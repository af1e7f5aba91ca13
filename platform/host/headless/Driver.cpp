/*
 * Runs the user interface without a display: it stands in as the application's host, replaces the
 * tick source with a settable counter and turns test calls into application input. Mouse and drag
 * calls are first converted to the top-level window's coordinates. Pump handles what is ready, and
 * AdvanceClock pumps after each move of the clock. When a message loop has to wait, WaitMessage
 * runs the next script step, or else polls the watched descriptors, and throws if neither brings
 * anything.
 */
#include "platform/host/headless/Driver.h"

#include <poll.h>

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"

namespace {
// File-wide because the tick source is a plain function and Tick is static; a new driver resets it
// for everyone.
uint64_t gFakeTick = 0;
uint64_t FakeTick() { return gFakeTick; }

// Depth first, the window itself before its children. Children that are top-level windows are
// skipped, so a search stays within one window.
TWindow* FindByName(TWindow* w, std::string_view name) {
  if (SameTextAscii(w->Name(), name)) return w;
  for (TWindow* c : w->Children())
    if (!c->IsTopLevel())
      if (TWindow* f = FindByName(c, name)) return f;
  return nullptr;
}

// Names are compared by SameTextAscii, but a caption must equal the text exactly once its
// accelerator mark is stripped. A button that is not showing is passed over and the search goes
// on.
TButton* FindButtonIn(TWindow* w, std::string_view nameOrCaption) {
  if (auto* b = dynamic_cast<TButton*>(w))
    if (b->Showing() &&
        (SameTextAscii(b->Name(), nameOrCaption) || WideToUtf8(StripAccelerator(b->Caption())) == nameOrCaption))
      return b;
  for (TWindow* c : w->Children())
    if (!c->IsTopLevel())
      if (TButton* b = FindButtonIn(c, nameOrCaption)) return b;
  return nullptr;
}
}  // namespace

THeadlessDriver::THeadlessDriver(uint64_t startTick) {
  gFakeTick = startTick;
  SetTickSource(&FakeTick);
  // Kept so the destructor can put it back; drivers that overlap must therefore be destroyed in
  // reverse order of creation.
  oldHost_ = Application().Host();
  Application().SetHost(this);
  Application().ResetTerminated();
}

THeadlessDriver::~THeadlessDriver() {
  Application().SetHost(oldHost_);
  SetTickSource(nullptr);
}

void THeadlessDriver::SetWindowIcon(TWindow* w, const TBitmap* icon) {
  WindowIcons.push_back({w, icon ? icon->Width() : 0});
}

uint64_t THeadlessDriver::Tick() { return gFakeTick; }
void THeadlessDriver::SetTick(uint64_t tick) { gFakeTick = tick; }

void THeadlessDriver::AdvanceClock(uint64_t ms, uint64_t step) {
  // A step of zero would leave the clock standing and the loop below would never end.
  step = std::max<uint64_t>(step, 1);
  uint64_t end = gFakeTick + ms;
  // Work already due is handled at the old time, before the clock moves.
  Pump();
  while (gFakeTick < end) {
    // The last step is cut to land on the end exactly: 25 ms in steps of 10 pumps at 10, 20 and
    // 25.
    gFakeTick = std::min(end, gFakeTick + step);
    Pump();
  }
}

void THeadlessDriver::WaitMessage() {
  TApplication& app = Application();
  if (!script_.empty()) {
    // The step leaves the queue before it runs, because it may open a modal loop that waits in
    // turn and needs the step after it.
    TScriptStep step = std::move(script_.front());
    script_.pop_front();
    // Null when no modal window is open, so steps must be ready for that.
    TWindow* modal = app.ModalStack.empty() ? nullptr : app.ModalStack.back();
    step(*this, modal);
    return;
  }
  if (PollDescriptors()) return;
  // Nothing will ever arrive: a due timer would already have been handled, so only the clock
  // could help, and tests move it themselves.
  throw EHeadlessStall("A message loop waits for input that the test script does not give");
}

bool THeadlessDriver::WatchDescriptor(int fd, std::function<void()> ready) {
  // Watching a descriptor again replaces its handler, so each has at most one entry.
  UnwatchDescriptor(fd);
  watches_.emplace_back(fd, std::move(ready));
  return true;
}

void THeadlessDriver::UnwatchDescriptor(int fd) {
  std::erase_if(watches_, [fd](const auto& w) { return w.first == fd; });
}

bool THeadlessDriver::PollDescriptors() {
  bool any = false;
  // A handler may unwatch descriptors: walk a copy.
  const auto watches = watches_;
  for (const auto& [fd, ready] : watches) {
    pollfd p{fd, POLLIN, 0};
    // The zero timeout keeps this from blocking. Hang-up and error are reported by poll unasked
    // and count as ready, so a handler also learns that the other end has closed.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      any = true;
      ready();
    }
  }
  return any;
}

// Returns the point in the top-level window's client coordinates and that window through the last
// parameter, the pair the application's input calls take.
TPoint THeadlessDriver::ToTop(TWindow* w, int x, int y, TWindow*& top) {
  top = w->TopLevelWindow();
  TPoint p = w->ClientToTopLevel({x, y});
  return p;
}

void THeadlessDriver::MouseMove(TWindow* w, int x, int y) {
  TWindow* top;
  TPoint p = ToTop(w, x, y, top);
  Application().MouseInput(top, WM_MOUSEMOVE, p.x, p.y);
}

void THeadlessDriver::WheelDelta(TWindow* w, int x, int y, int delta) {
  TWindow* top;
  TPoint p = ToTop(w, x, y, top);
  // The pointer is moved to the point first, so the wheel turns where the mouse already is.
  Application().MouseInput(top, WM_MOUSEMOVE, p.x, p.y);
  Application().WheelInput(top, p.x, p.y, delta);
}

void THeadlessDriver::MouseDown(TWindow* w, int x, int y, uint32_t msg) {
  TWindow* top;
  TPoint p = ToTop(w, x, y, top);
  // The button's state is set before the message goes in, so code that asks for it while handling
  // the press finds it down; MouseUp clears it likewise.
  Application().SetKeyDown(msg == WM_RBUTTONDOWN ? VK_RBUTTON : msg == WM_MBUTTONDOWN ? VK_MBUTTON : VK_LBUTTON, true);
  Application().MouseInput(top, msg, p.x, p.y);
}

void THeadlessDriver::MouseUp(TWindow* w, int x, int y, uint32_t msg) {
  TWindow* top;
  TPoint p = ToTop(w, x, y, top);
  Application().SetKeyDown(msg == WM_RBUTTONUP ? VK_RBUTTON : msg == WM_MBUTTONUP ? VK_MBUTTON : VK_LBUTTON, false);
  Application().MouseInput(top, msg, p.x, p.y);
}

void THeadlessDriver::Click(TWindow* w) {
  int x = w->Width() / 2, y = w->Height() / 2;
  MouseMove(w, x, y);
  MouseDown(w, x, y);
  MouseUp(w, x, y);
}

void THeadlessDriver::DoubleClick(TWindow* w) {
  int x = w->Width() / 2, y = w->Height() / 2;
  Click(w);
  // The second press arrives as the double-click message in place of another button-down, so the
  // window sees down, up, double-click, up.
  MouseDown(w, x, y, WM_LBUTTONDBLCLK);
  MouseUp(w, x, y);
}

void THeadlessDriver::KeyDown(uint16_t vk) {
  // F10 is a system key of its own, as the display hosts give it.
  const bool sys = (Application().KeyDown(VK_MENU) && vk != VK_MENU) || vk == VK_F10;
  Application().KeyInput(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk);
  // Keys that produce a character of their own.
  char16_t ch = vk == VK_RETURN ? 13 : vk == VK_ESCAPE ? 27 : vk == VK_BACK ? 8 : vk == VK_TAB ? 9 : 0;
  TShiftState shift = Application().ShiftState();
  // Ctrl or Alt suppresses these characters, so Ctrl+Enter sends the key message alone.
  if (ch && !(shift & (ssCtrl | ssAlt))) Application().CharInput(ch);
  // Alt with a letter or digit gives the system character (the letter in lower case).
  bool alnum = (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z');
  if (alnum && (shift & ssAlt) && !(shift & ssCtrl))
    Application().CharInput(vk >= 'A' && !(shift & ssShift) ? static_cast<char16_t>(vk + 32) : vk);
}

void THeadlessDriver::KeyUp(uint16_t vk) {
  const bool sys = (Application().KeyDown(VK_MENU) && vk != VK_MENU) || vk == VK_F10;
  Application().KeyInput(sys ? WM_SYSKEYUP : WM_KEYUP, vk);
}

// Modifiers are released in the reverse order of pressing, after the key itself, so both the key's
// down and up are handled with them held.
void THeadlessDriver::PressKey(uint16_t vk, TShiftState shift) {
  if (shift & ssShift) KeyDown(VK_SHIFT);
  if (shift & ssCtrl) KeyDown(VK_CONTROL);
  if (shift & ssAlt) KeyDown(VK_MENU);
  KeyDown(vk);
  KeyUp(vk);
  if (shift & ssAlt) KeyUp(VK_MENU);
  if (shift & ssCtrl) KeyUp(VK_CONTROL);
  if (shift & ssShift) KeyUp(VK_SHIFT);
}

// Sends characters only, with no key-down or key-up messages, so handlers that watch for keys see
// nothing.
void THeadlessDriver::TypeText(WideStringView text) {
  for (char16_t ch : text) Application().CharInput(ch);
}

void THeadlessDriver::CloseBox(TWindow* top) { Application().CloseRequest(top->TopLevelWindow()); }

// Both lists are walked from the back, so the innermost modal window wins when a name occurs
// twice. Modal windows are searched whether visible or not; other windows must be visible. Null
// when nothing matches.
TWindow* THeadlessDriver::FindControl(std::string_view name) {
  TApplication& app = Application();
  for (auto it = app.ModalStack.rbegin(); it != app.ModalStack.rend(); ++it)
    if (TWindow* w = FindByName(*it, name)) return w;
  const auto& tops = app.TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if ((*it)->Visible())
      if (TWindow* w = FindByName(*it, name)) return w;
  return nullptr;
}

TButton* THeadlessDriver::FindButton(std::string_view nameOrCaption) {
  TApplication& app = Application();
  TWindow* top = !app.ModalStack.empty() ? app.ModalStack.back() : app.ActiveWindow();
  // The modal or active window comes first; only when it has no match are the visible top-level
  // windows tried, from the last to the first.
  if (top)
    if (TButton* b = FindButtonIn(top, nameOrCaption)) return b;
  const auto& tops = app.TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if ((*it)->Visible())
      if (TButton* b = FindButtonIn(*it, nameOrCaption)) return b;
  return nullptr;
}

void THeadlessDriver::ClickButton(std::string_view nameOrCaption) {
  TButton* b = FindButton(nameOrCaption);
  if (!b) throw Exception("No button \"" + std::string(nameOrCaption) + "\" is showing");
  Click(b);
}

void THeadlessDriver::AnswerWithButton(std::string nameOrCaption) {
  // The name is captured by value because the step runs later. The button is also looked up then,
  // so it need not exist yet when the answer is queued.
  AddStep([nameOrCaption](THeadlessDriver& d, TWindow*) { d.ClickButton(nameOrCaption); });
}

void THeadlessDriver::AnswerWithKey(uint16_t vk) {
  AddStep([vk](THeadlessDriver& d, TWindow*) { d.PressKey(vk); });
}

void THeadlessDriver::AnswerWithCloseBox() {
  AddStep([](THeadlessDriver& d, TWindow* modal) {
    // Without a modal window the step is used up and does nothing.
    if (modal) d.CloseBox(modal);
  });
}

uint32_t THeadlessDriver::OutsideDragOver(TWindow* w, int x, int y, TDataObject& data, uint32_t keyState,
                                          uint32_t allowed) {
  TWindow* top;
  const TPoint p = ToTop(w, x, y, top);
  // The tracker gets the same top-level window and point as mouse input would, and its answer is
  // passed back unchanged.
  return DropTracker().Motion(top, p, data, keyState, allowed);
}

void THeadlessDriver::OutsideDragLeave() { DropTracker().Leave(); }

uint32_t THeadlessDriver::OutsideDrop(TWindow* w, int x, int y, TDataObject& data, uint32_t keyState,
                                      uint32_t allowed) {
  TWindow* top;
  const TPoint p = ToTop(w, x, y, top);
  return DropTracker().Drop(top, p, data, keyState, allowed);
}
