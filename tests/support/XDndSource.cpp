/*
 * Plays both sides of the X drag-and-drop protocol: a source that drags with a faked pointer, and
 * a target window that takes drops. The source finds the aware window under a point, sends enter,
 * position and then drop or leave, and serves the data through the XdndSelection while it waits
 * for answers. The target answers each position, converts that selection on a drop and reports the
 * finish. Each object has its own display connection, null when it could not be opened, so Ok must
 * hold before Drag, DropUriList or AwaitDrop is called.
 */
#include "tests/support/XDndSource.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// Last: the X headers define macros (Bool, Status, None) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

// The header keeps the display as a void pointer, so that those who include it do not get the X
// macros too.
Display* X(void* p) { return static_cast<Display*>(p); }

// A missing property is still a Success for XGetWindowProperty, with type 0 and no items, so both
// are checked as well. Only the presence counts; the version stored in it is not compared.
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
  // Walks down from the root, one child at the point per round. A window manager's frame usually
  // lacks the property, so the client window inside it is found a level or more deeper. The walk
  // ends with 0 where no child lies under the point.
  Window from = DefaultRootWindow(d), child = 0;
  while (true) {
    int nx = 0, ny = 0;
    if (!XTranslateCoordinates(d, DefaultRootWindow(d), from, x, y, &nx, &ny, &child) || !child) return 0;
    if (IsAware(d, child, aware)) return child;
    from = child;
  }
}

// Sends a message of the protocol to a window: the sender's window first, then four values.
void SendMessage(Display* d, Window to, Window from, Atom type, long l1, long l2, long l3, long l4) {
  XEvent m{};
  m.xclient.type = ClientMessage;
  m.xclient.window = to;
  m.xclient.message_type = type;
  // Format 32 makes the five values travel as the long array filled below.
  m.xclient.format = 32;
  m.xclient.data.l[0] = static_cast<long>(from);
  m.xclient.data.l[1] = l1;
  m.xclient.data.l[2] = l2;
  m.xclient.data.l[3] = l3;
  m.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(d, to, False, NoEventMask, &m);
  XFlush(d);
}

}  // namespace

TXDndSource::TXDndSource(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
  if (!x_) return;
  Display* d = X(x_);
  XSetWindowAttributes a{};
  // Keeps a window manager from managing or moving this helper window, which sits off the screen
  // and takes input only.
  a.override_redirect = True;
  window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWOverrideRedirect, &a);
  // Drag gets its server time from a property change on this window; without this selection it
  // would wait for that event forever.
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
  TXDndOutcome outcome;
  // A single stop without holding. When Drag returns true it has pushed one answer for each stop,
  // and it rejects an empty list of stops, so Accepted.back() below has an element.
  if (!Drag({{rootX, rootY, 0}}, {{"text/uri-list", uris}}, true, outcome, seconds)) return false;
  if (!outcome.Accepted.back()) {
    Error = "the window refused the drop";
    return false;
  }
  if (!outcome.Taken) {
    if (Error.empty()) Error = "the drop was not taken";
    return false;
  }
  return true;
}

bool TXDndSource::Drag(const std::vector<TXDndStop>& stops,
                       const std::vector<std::pair<std::string, std::string>>& items, bool drop,
                       TXDndOutcome& outcome, int seconds) {
  outcome = TXDndOutcome{};
  // The enter message has room for three types; more would need a type list property on the source
  // window, which this source does not write.
  if (stops.empty() || items.empty() || items.size() > 3) {
    Error = "one to three items and at least one stop";
    return false;
  }
  Display* d = X(x_);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
             status = atom("XdndStatus"), dropped = atom("XdndDrop"), finished = atom("XdndFinished"),
             leave = atom("XdndLeave"), selection = atom("XdndSelection"), copy = atom("XdndActionCopy");
  std::vector<Atom> types;
  for (const auto& item : items) types.push_back(atom(item.first.c_str()));
  // A server time stamp, from a property change of our own window.
  XChangeProperty(d, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("x"), 1);
  XEvent e;
  // Blocks until the change made above comes back. Its time is then used for the ownership, the
  // grab, the motions and the drop, so they all agree.
  XWindowEvent(d, window_, PropertyChangeMask, &e);
  const Time time = e.xproperty.time;
  // Owned before the first enter, because a target may ask for the data while the drag is still
  // going on.
  XSetSelectionOwner(d, selection, window_, time);
  Window target = 0;
  auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
    SendMessage(d, target, window_, type, l1, l2, l3, l4);
  };
  // One deadline for the whole drag: all stops, their holds and the wait for the finish share it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Waits for a message of this type to our window, answering requests for the data meanwhile.
  auto await = [&](Atom type, XEvent& got) {
    while (std::chrono::steady_clock::now() < deadline) {
      // XPending also flushes our requests and reads what has arrived. The socket is polled only
      // when the queue is empty, since events Xlib has already read no longer make it readable.
      if (!XPending(d)) {
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 50);
        continue;
      }
      XNextEvent(d, &got);
      if (got.type == ClientMessage && got.xclient.message_type == type) return true;
      // The target fetches the data before it sends the finish, so a wait that did not serve
      // requests would leave both sides waiting for each other.
      if (got.type == SelectionRequest) {
        const XSelectionRequestEvent& r = got.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = 0;
        // A request without a property skips the loop and is answered as refused, as is a type
        // that is not among the items.
        for (size_t i = 0; i < items.size() && r.property; ++i) {
          if (r.target != types[i]) continue;
          const std::string& bytes = items[i].second;
          XChangeProperty(d, r.requestor, r.property, types[i], 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
          reply.xselection.property = r.property;
          break;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
      }
    }
    return false;
  };
  // The hand: the pointer at the first point with the button held, grabbed by the source as a
  // drag source holds it, so that the press reaches no window below.
  XTestFakeMotionEvent(d, -1, stops[0].X, stops[0].Y, 0);
  XGrabPointer(d, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
               GrabModeAsync, 0, 0, time);
  XTestFakeButtonEvent(d, 1, True, 0);
  XSync(d, False);
  // Undoes the press and the grab on each way out. An early return would otherwise leave the
  // button held on the display for whatever runs next. Down is cleared once the normal path has
  // released the button, so it is not released twice.
  struct TRelease {
    Display* D;
    bool Down = true;
    ~TRelease() {
      if (Down) XTestFakeButtonEvent(D, 1, False, 0);
      XUngrabPointer(D, CurrentTime);
      XSync(D, False);
    }
  } release{d};
  // One motion at a point: the answer whether the window takes the drop there.
  auto motion = [&](const TXDndStop& stop, bool& accepted) {
    // The point is packed with x in the high and y in the low 16 bits: 300, 200 becomes 300 *
    // 65536 + 200 = 19661000.
    send(position, 0, (static_cast<long>(stop.X) << 16) | (stop.Y & 0xFFFF), static_cast<long>(time),
         static_cast<long>(copy));
    XEvent got;
    if (!await(status, got)) return false;
    // Bit 0 of the value after the window is the target's yes or no.
    accepted = (got.xclient.data.l[1] & 1) != 0;
    return true;
  };
  bool accepted = false;
  for (const TXDndStop& stop : stops) {
    XTestFakeMotionEvent(d, -1, stop.X, stop.Y, 0);
    XSync(d, False);
    const Window under = AwareWindowAt(d, stop.X, stop.Y, aware);
    // Enter and leave are sent only when the window changes; two stops over the same window stay
    // one visit. At the first stop target is 0, so no leave goes out.
    if (under != target) {
      if (target) send(leave, 0, 0, 0, 0);
      target = under;
      if (!target) {
        Error = "no window taking drops under a point";
        return false;
      }
      // The high byte carries version 5 (0x05000000). Bit 0 stays clear, which says that the types
      // are all in this message, with 0 in unused places.
      send(enter, 5L << 24, static_cast<long>(types[0]), types.size() > 1 ? static_cast<long>(types[1]) : 0,
           types.size() > 2 ? static_cast<long>(types[2]) : 0);
    }
    // Held: the motion repeats, as a hand never keeps quite still.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(stop.HoldMs);
    // At least one motion is sent, even with HoldMs 0. With 250 and quick answers there are three,
    // at about 0, 100 and 200 ms, and the last answer is the one recorded.
    do {
      if (!motion(stop, accepted)) {
        Error = "no status answer to the motion";
        send(leave, 0, 0, 0, 0);
        return false;
      }
      if (std::chrono::steady_clock::now() < until) usleep(100000);
    } while (std::chrono::steady_clock::now() < until);
    outcome.Accepted.push_back(accepted);
  }
  // Let go: the button comes up, then the drop or, when there is none to make, the leave.
  XTestFakeButtonEvent(d, 1, False, 0);
  release.Down = false;
  XSync(d, False);
  // A refusal still returns true, since the protocol ran to its end; the caller reads it from
  // outcome.Accepted. Only the answer at the last stop decides about the drop.
  if (!drop || !accepted) {
    send(leave, 0, 0, 0, 0);
    return true;
  }
  // Carries the time the selection was taken with, which the target hands back when it asks for
  // the data.
  send(dropped, 0, static_cast<long>(time), 0, 0);
  outcome.Dropped = true;
  XEvent got;
  if (!await(finished, got)) {
    Error = "no finish after the drop";
    return false;
  }
  // Version 5 tells whether the drop was taken.
  outcome.Taken = (got.xclient.data.l[1] & 1) != 0;
  return true;
}

TXDndTarget::TXDndTarget(const std::string& display, int x, int y, int width, int height)
    : x_(XOpenDisplay(display.c_str())) {
  if (!x_) return;
  Display* d = X(x_);
  XSetWindowAttributes a{};
  // Without a window manager in between, the window gets exactly the place and size asked for.
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, DefaultScreen(d));
  window_ = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  // Xlib takes format 32 data as an array of longs, and Atom has that width; a 32-bit integer here
  // would be read past its end on 64-bit systems.
  const Atom version = 5;
  XChangeProperty(d, window_, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  XSelectInput(d, window_, PropertyChangeMask);
  XMapRaised(d, window_);
  XSync(d, False);
}

TXDndTarget::~TXDndTarget() {
  if (!x_) return;
  XDestroyWindow(X(x_), window_);
  XCloseDisplay(X(x_));
}

bool TXDndTarget::AwaitDrop(const std::vector<std::string>& wanted, int seconds) {
  Display* d = X(x_);
  auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
  const Atom enter = atom("XdndEnter"), position = atom("XdndPosition"), status = atom("XdndStatus"),
             dropped = atom("XdndDrop"), finished = atom("XdndFinished"), leave = atom("XdndLeave"),
             selection = atom("XdndSelection"), copy = atom("XdndActionCopy"), typeList = atom("XdndTypeList"),
             into = atom("ZEX_TEST_DROP");
  // Shared by the wait for the drop and the fetches after it, so a slow source cannot extend the
  // call.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto next = [&](XEvent& got) {
    while (std::chrono::steady_clock::now() < deadline) {
      if (XPending(d)) {
        XNextEvent(d, &got);
        return true;
      }
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 50);
    }
    return false;
  };
  // The action taken: in a status its last field, in a finish its third.
  auto reply = [&](Window to, Atom type, long l1, long action) {
    // Both messages go through one call because they differ only in where the action lies. The two
    // middle zeros of a status give an empty rectangle, so the source keeps sending its motions.
    SendMessage(d, to, window_, type, l1, type == finished ? action : 0, 0, type == finished ? 0 : action);
  };
  // The bytes of a conversion of the drag's selection to a type; false when the source gave none.
  auto fetch = [&](Atom type, Time when, std::string& out) {
    // The source writes the bytes into this property of our window and then sends SelectionNotify;
    // property 0 in that event is its refusal.
    XConvertSelection(d, selection, type, into, window_, when);
    XFlush(d);
    XEvent got;
    while (next(got))
      if (got.type == SelectionNotify && got.xselection.requestor == window_) break;
    if (got.type != SelectionNotify || got.xselection.property == 0) return false;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts units of four bytes, so 1 << 24 allows 64 MiB. True deletes the property
    // once it is read whole, leaving none of it for the next type.
    const bool read = XGetWindowProperty(d, window_, into, 0, 1 << 24, True, AnyPropertyType, &actual, &format, &count,
                                         &after, &data) == Success;
    if (read && data) out.assign(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
    if (data) XFree(data);
    return read;
  };
  XEvent e;
  while (next(e)) {
    if (e.type != ClientMessage) continue;
    const Window source = static_cast<Window>(e.xclient.data.l[0]);
    const Atom type = e.xclient.message_type;
    if (type == enter) {
      std::vector<Atom> atoms;
      // Bit 0 set means the source has more than three types and lists them in a property of its
      // window; otherwise they are in the last three values, where 0 is an empty place.
      if (e.xclient.data.l[1] & 1) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, source, typeList, 0, 1024, False, XA_ATOM, &actual, &format, &count, &after, &data) ==
                Success &&
            data)
          for (unsigned long i = 0; i < count; ++i) atoms.push_back(reinterpret_cast<Atom*>(data)[i]);
        if (data) XFree(data);
      } else {
        for (int i = 2; i < 5; ++i)
          if (e.xclient.data.l[i]) atoms.push_back(static_cast<Atom>(e.xclient.data.l[i]));
      }
      // Each enter replaces the list, so after a drop it holds what the last source offered.
      Offered.clear();
      for (Atom a : atoms) {
        char* name = XGetAtomName(d, a);
        if (name) Offered.emplace_back(name);
        if (name) XFree(name);
      }
    } else if (type == position) {
      // Accepts at every point, whatever the types; whether one of them is wanted is settled on
      // the drop.
      reply(source, status, 1, static_cast<long>(copy));
    } else if (type == leave) {
      Offered.clear();
    } else if (type == dropped) {
      const Time when = static_cast<Time>(e.xclient.data.l[2]);
      Data.clear();
      // Goes by the caller's order, not the source's: wanted A, B with offered B, A fills Data
      // with A first. Types not offered are skipped without asking.
      for (const std::string& name : wanted) {
        if (std::find(Offered.begin(), Offered.end(), name) == Offered.end()) continue;
        std::string bytes;
        if (fetch(atom(name.c_str()), when, bytes)) Data.emplace_back(name, bytes);
      }
      // Sent after all fetches, as the source may stop serving the data once it hears of the
      // finish. The flag and the action are set only when some data arrived.
      reply(source, finished, Data.empty() ? 0 : 1, Data.empty() ? 0 : static_cast<long>(copy));
      if (Data.empty()) Error = "the source gave none of the types asked for";
      return !Data.empty();
    }
  }
  Error = "no drop came";
  return false;
}
