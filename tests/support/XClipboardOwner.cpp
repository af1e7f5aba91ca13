/*
 * Forks a child process that owns the X clipboard and serves its contents, so the caller needs no
 * event loop for it. Take first ends an earlier child through Stop, then waits on a pipe for one
 * byte, which the child writes after the server has confirmed its ownership. The child's pid is
 * the only state kept between calls, and it stays set until Stop has killed and reaped the child.
 */
#include "tests/support/XClipboardOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's life: own the clipboard, say so through the pipe, serve requests.
[[noreturn]] void Serve(const std::string& display, const std::vector<std::pair<std::string, std::string>>& items,
                        int ready) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) _exit(2);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False);
  std::vector<Atom> types;
  for (const auto& item : items) types.push_back(XInternAtom(d, item.first.c_str(), False));
  // The server's time of an event of ours is the time the ownership starts.
  XSelectInput(d, w, PropertyChangeMask);
  // Appending zero bytes changes nothing in the property, yet the server still sends a
  // PropertyNotify with its time.
  XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent e;
  do XNextEvent(d, &e);
  while (e.type != PropertyNotify);
  XSetSelectionOwner(d, clipboard, w, e.xproperty.time);
  // XSetSelectionOwner returns no result of its own; only asking back shows whether the request
  // took effect.
  if (XGetSelectionOwner(d, clipboard) != w) _exit(3);
  const char one = 1;
  if (write(ready, &one, 1) != 1) _exit(4);
  close(ready);
  for (;;) {
    XNextEvent(d, &e);
    if (e.type == SelectionClear) _exit(0);
    if (e.type != SelectionRequest) continue;
    const XSelectionRequestEvent& r = e.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // Property 0 tells the requestor it was refused, and it stays so unless a branch below stores
    // data.
    reply.xselection.property = 0;
    // A request without a property comes from an old-style client; by convention the target's atom
    // then names the property.
    const Atom property = r.property ? r.property : r.target;
    if (r.target == targets) {
      std::vector<Atom> offered = types;
      offered.push_back(targets);
      XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
      reply.xselection.property = property;
    } else {
      for (size_t i = 0; i < items.size(); ++i) {
        if (r.target != types[i]) continue;
        XChangeProperty(d, r.requestor, property, types[i], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items[i].second.data()),
                        static_cast<int>(items[i].second.size()));
        reply.xselection.property = property;
        break;
      }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    XFlush(d);
  }
}

}  // namespace

bool TXClipboardOwner::Take(const std::string& display,
                            const std::vector<std::pair<std::string, std::string>>& items) {
  Stop();
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    Serve(display, items, fds[1]);
  }
  // With the parent's write end closed, a child that exits early ends the pipe: poll wakes at once
  // and read gives 0, instead of a wait of 20 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return false;
  }
  pollfd p{fds[0], POLLIN, 0};
  char got = 0;
  const bool owns = poll(&p, 1, 20000) == 1 && read(fds[0], &got, 1) == 1 && got == 1;
  close(fds[0]);
  return owns;
}

void TXClipboardOwner::Stop() {
  // The guard matters beyond saving work: kill with -1 would signal every process this user may
  // signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
