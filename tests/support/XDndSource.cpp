#include "tests/support/XDndSource.h"

#include <poll.h>

#include <chrono>

// Last: the X headers define macros (Bool, Status, None) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

Display* X(void* p) { return static_cast<Display*>(p); }

bool IsAware(Display* d, Window w, Atom aware) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                                        &data) == Success &&
                     type != 0 && count > 0;
  if (data) XFree(data);
  return found;
}

// The outermost window under the point that announces the protocol (0: none).
Window AwareWindowAt(Display* d, int x, int y, Atom aware) {
  Window from = DefaultRootWindow(d), child = 0;
  while (true) {
    int nx = 0, ny = 0;
    if (!XTranslateCoordinates(d, DefaultRootWindow(d), from, x, y, &nx, &ny, &child) || !child) return 0;
    if (IsAware(d, child, aware)) return child;
    from = child;
  }
}

}  // namespace

TXDndSource::TXDndSource(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
  if (!x_) return;
  Display* d = X(x_);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWOverrideRedirect, &a);
  XSelectInput(d, window_, PropertyChangeMask);
  XMapWindow(d, window_);  // a pointer grab needs a viewable window
  XSync(d, False);
}

TXDndSource::~TXDndSource() {
  if (!x_) return;
  XDestroyWindow(X(x_), window_);
  XCloseDisplay(X(x_));
}

bool TXDndSource::DropUriList(int rootX, int rootY, const std::string& uris, int seconds) {
  Display* d = X(x_);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
             status = atom("XdndStatus"), drop = atom("XdndDrop"), finished = atom("XdndFinished"),
             leave = atom("XdndLeave"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy"),
             uriList = atom("text/uri-list");
  const Window target = AwareWindowAt(d, rootX, rootY, aware);
  if (!target) {
    Error = "no window taking drops under the point";
    return false;
  }
  // A server time stamp, from a property change of our own window.
  XChangeProperty(d, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
  XEvent e;
  XWindowEvent(d, window_, PropertyChangeMask, &e);
  const Time time = e.xproperty.time;
  XSetSelectionOwner(d, selection, window_, time);
  auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
    XEvent m{};
    m.xclient.type = ClientMessage;
    m.xclient.window = target;
    m.xclient.message_type = type;
    m.xclient.format = 32;
    m.xclient.data.l[0] = static_cast<long>(window_);
    m.xclient.data.l[1] = l1;
    m.xclient.data.l[2] = l2;
    m.xclient.data.l[3] = l3;
    m.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &m);
    XFlush(d);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Waits for a message of this type to our window, answering requests for the data meanwhile.
  auto await = [&](Atom type, XEvent& got) {
    while (std::chrono::steady_clock::now() < deadline) {
      if (!XPending(d)) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 50);
        continue;
      }
      XNextEvent(d, &got);
      if (got.type == ClientMessage && got.xclient.message_type == type) return true;
      if (got.type == SelectionRequest) {
        const XSelectionRequestEvent& r = got.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        if (r.target == uriList && r.property) {
          XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
          reply.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
      }
    }
    return false;
  };
  // The hand: the pointer at the point with the button held, grabbed by the source as a drag
  // source holds it, so that the press reaches no window below.
  XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
  XGrabPointer(d, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, 0, 0, time);
  XTestFakeButtonEvent(d, 1, True, 0);
  XSync(d, False);
  struct TRelease {
    Display* D;
    bool Down = true;
    ~TRelease() {
      if (Down) XTestFakeButtonEvent(D, 1, False, 0);
      XUngrabPointer(D, CurrentTime);
      XSync(D, False);
    }
  } release{d};
  send(enter, 5L << 24, static_cast<long>(uriList), 0, 0);
  send(position, 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF), static_cast<long>(time),
       static_cast<long>(copy));
  XEvent got;
  if (!await(status, got)) {
    Error = "no status answer to the motion";
    send(leave, 0, 0, 0, 0);
    return false;
  }
  if (!(got.xclient.data.l[1] & 1)) {
    Error = "the window refused the drop";
    send(leave, 0, 0, 0, 0);
    return false;
  }
  // Let go: the button comes up, then the drop.
  XTestFakeButtonEvent(d, 1, False, 0);
  release.Down = false;
  XSync(d, False);
  send(drop, 0, static_cast<long>(time), 0, 0);
  if (!await(finished, got)) {
    Error = "no finish after the drop";
    return false;
  }
  // Version 5 tells whether the drop was taken.
  if (!(got.xclient.data.l[1] & 1)) {
    Error = "the drop was not taken";
    return false;
  }
  return true;
}
