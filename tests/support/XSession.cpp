/*
 * Lets tests watch and drive an X display: it finds and waits for windows, takes and compares
 * pictures, starts a window manager and fakes keyboard and pointer input. Window queries run
 * command line tools through Shell and read their text, so window ids stay the hex strings those
 * tools print and accept. Snapshots pass through a PPM file, for which ReadPpm returns no pixels
 * on failure. TXUser sends its input over one connection of its own, which must have opened before
 * any input is sent, and pauses after its steps so the program can react.
 */
#include "tests/support/XSession.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/ui/Cursors.h"
#include "tests/support/ChildProcess.h"

// Last: the X headers define macros (Bool, Status, None) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

namespace {
Display* X(void* p) { return static_cast<Display*>(p); }
}  // namespace

std::vector<TXWindow> ScreenWindows(const std::string& display) {
  std::vector<TXWindow> out;
  // Lists direct children of the root only. Under a window manager that puts frames around
  // windows, the id found here is the frame's, not the client's.
  std::istringstream lines(Shell("DISPLAY=" + display + " xwininfo -root -children 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t id = line.find("0x");
    // The geometry follows the last closing parenthesis, after the name and the class. Heading
    // lines can hold an id and a parenthesis too, but have no geometry behind it and so fall out
    // at the sscanf.
    const size_t close = line.rfind(')');
    if (id == std::string::npos || close == std::string::npos) continue;
    TXWindow w;
    w.Id = line.substr(id, line.find(' ', id) - id);
    const size_t q1 = line.find('"');
    const size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
    if (q2 != std::string::npos) w.Title = line.substr(q1 + 1, q2 - q1 - 1);
    int ax, ay;
    // The signs are read as part of the offsets: 800x600+10+20 gives W 800, H 600, X 10, Y 20.
    if (std::sscanf(line.c_str() + close + 1, " %dx%d%d%d", &w.W, &w.H, &ax, &ay) == 4) {
      w.X = ax;
      w.Y = ay;
      out.push_back(w);
    }
  }
  return out;
}

// A snapshot to take before starting something, then to pass as the set of known ids to
// WaitForNewWindow.
std::set<std::string> ScreenWindowIds(const std::string& display) {
  std::set<std::string> ids;
  for (const TXWindow& w : ScreenWindows(display)) ids.insert(w.Id);
  return ids;
}

namespace {
// The client window with this title, only while it is viewable.
bool ViewableWindow(const std::string& display, const std::string& title, TXWindow& out) {
  const std::string info = Shell("DISPLAY=" + display + " xwininfo -name '" + title + "' 2>/dev/null");
  // Also covers a window that does not exist: the error text is discarded, so the word is not
  // found.
  if (info.find("IsViewable") == std::string::npos) return false;
  auto field = [&info](const std::string& name, int& value) {
    const size_t at = info.find(name);
    return at != std::string::npos && std::sscanf(info.c_str() + at + name.size(), " %d", &value) == 1;
  };
  const size_t id = info.find("Window id: ");
  if (id == std::string::npos) return false;
  // 11 is the length of the label "Window id: "; the id runs from there to the next space.
  out.Id = info.substr(id + 11, info.find(' ', id + 11) - id - 11);
  out.Title = title;
  return field("Absolute upper-left X:", out.X) && field("Absolute upper-left Y:", out.Y) &&
         field("Width:", out.W) && field("Height:", out.H);
}
}  // namespace

// The size comes from ra alone; rb gives just its top left corner, so b must cover the same extent
// from there. The result lies between 0 and 1, and an empty ra gives 0 because the divisor is at
// least 1.
double DifferentShare(TBitmap& a, const TRect& ra, TBitmap& b, const TRect& rb) {
  int64_t diff = 0;
  for (int y = 0; y < ra.Height(); ++y)
    for (int x = 0; x < ra.Width(); ++x) {
      const TColor p = a.GetPixel(ra.left + x, ra.top + y), q = b.GetPixel(rb.left + x, rb.top + y);
      // A pixel differs when one of its three channels is more than 24 apart: 100 against 124
      // still matches, 100 against 125 does not. The break keeps a pixel from being counted once
      // per channel.
      for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)) > 24) {
          ++diff;
          break;
        }
    }
  return static_cast<double>(diff) / std::max<int64_t>(1, int64_t(ra.Width()) * ra.Height());
}

// Succeeds only when two looks in a row find the same window with the same place and size, so a
// window still being placed or resized is not reported early. A look that does not find it starts
// the comparison anew.
bool WaitForWindow(const std::string& display, const std::string& title, TXWindow& out, int seconds) {
  TXWindow last;
  bool seen = false;
  return WaitFor([&] {
    TXWindow now;
    if (!ViewableWindow(display, title, now)) return seen = false;
    const bool same = seen && now.Id == last.Id && now.X == last.X && now.Y == last.Y && now.W == last.W &&
                      now.H == last.H;
    last = now;
    seen = true;
    if (same) out = now;
    return same;
  }, seconds);
}

bool WaitForNewWindow(const std::string& display, const std::set<std::string>& before, int minW, int minH,
                      TXWindow& out, int seconds) {
  return WaitFor([&] {
    // The first unknown window that is large enough wins; the minimum size passes over small
    // helper windows.
    for (const TXWindow& w : ScreenWindows(display))
      if (!before.count(w.Id) && w.W >= minW && w.H >= minH) {
        out = w;
        return true;
      }
    return false;
  }, seconds);
}

bool WindowViewable(const std::string& display, const std::string& id) {
  return Shell("DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

namespace {

// The pixels of a binary PPM picture (three bytes each); empty when it cannot be read.
std::vector<unsigned char> ReadPpm(const std::string& file, int& w, int& h) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int max = 0;
  w = h = 0;
  in >> magic >> w >> h >> max;
  // One whitespace byte separates the header from the pixels. Left unread, it would become the
  // first red value and shift every channel by one.
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return {};
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  if (!in) return {};
  return px;
}

}  // namespace

bool SnapWindow(const std::string& display, const std::string& id, const std::string& file) {
  // The depth of 8 keeps the largest value at 255, the only one ReadPpm accepts.
  Shell("DISPLAY=" + display + " import -silent -window " + id + " -depth 8 ppm:'" + file + "'");
  int w, h;
  return !ReadPpm(file, w, h).empty();
}

bool WindowPicture(const std::string& display, const std::string& id, const std::string& file, TBitmap& out) {
  if (!SnapWindow(display, id, file)) return false;
  int w, h;
  const std::vector<unsigned char> px = ReadPpm(file, w, h);
  out.SetSize(w, h);
  out.SetPixelFormat(pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other without padding: in a picture 100 wide, pixel 5, 2 starts at (2 *
      // 100 + 5) * 3 = 615.
      const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      // Red goes into the lowest byte: 255, 128, 0 becomes 0x0080FF.
      out.SetPixel(x, y, static_cast<TColor>(p[0] | (p[1] << 8) | (p[2] << 16)));
    }
  return true;
}

// -1 means that no picture could be taken, which keeps it apart from 0, a picture without dark
// pixels.
long long DarkPixels(const std::string& display, const std::string& id, const std::string& file) {
  if (!SnapWindow(display, id, file)) return -1;
  int w, h;
  const std::vector<unsigned char> px = ReadPpm(file, w, h);
  long long dark = 0;
  // All three channels must be below 80, so a strong pure red is not dark.
  for (size_t i = 0; i + 2 < px.size(); i += 3) dark += px[i] < 80 && px[i + 1] < 80 && px[i + 2] < 80;
  return dark;
}

long long ChangedPixels(const std::string& before, const std::string& after) {
  int w1, h1, w2, h2;
  const std::vector<unsigned char> a = ReadPpm(before, w1, h1), b = ReadPpm(after, w2, h2);
  if (a.empty() || w1 != w2 || h1 != h2) return -1;
  long long changed = 0;
  // Exact, without the tolerance of DifferentShare: one channel off by one marks the pixel as
  // changed, and it counts once.
  for (size_t i = 0; i + 2 < a.size(); i += 3) changed += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return changed;
}

bool StartWindowManager(TChild& wm, const std::string& display, const std::string& log) {
  auto managing = [&] {
    // A window manager following the EWMH standard sets this property on the root window, and
    // xprop prints "window id" only when it is there.
    return Shell("DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
  };
  // A window manager that ended or hangs at its start on a busy machine is started again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!wm.Start({"openbox"}, {"DISPLAY=" + display}, log)) return false;
    bool ended = false;
    // The wait ends on either event, and ended tells which: it is set only when the property was
    // missing and the process had exited. This way a crash does not use up the 20 seconds.
    if (WaitFor([&] { return managing() || (ended = wm.WaitExit(0) >= 0); }, 20) && !ended) return true;
    std::fprintf(stderr, "the window manager did not start (attempt %d):\n%s\n", attempt + 1,
                 Shell("cat '" + log + "'").c_str());
    // Ends a hanging process too, so that two window managers never compete for the display in the
    // next attempt.
    wm.Stop(SIGKILL, 5);
  }
  return false;
}

std::vector<std::string> ProgramEnvironment(const std::string& root, const std::string& display) {
  // root must end with a slash, as the names are appended directly: "/t/a/" gives the home
  // "/t/a/home". The runtime directory is root itself with that slash cut off.
  return {"DISPLAY=" + display, "HOME=" + root + "home", "XDG_CONFIG_HOME=" + root + "home/.config",
          "XDG_DATA_HOME=" + root + "home/.local/share", "XDG_CACHE_HOME=" + root + "home/.cache",
          "TMPDIR=" + root + "tmp", "GTK_THEME=Adwaita", "NO_AT_BRIDGE=1",
          "XDG_RUNTIME_DIR=" + root.substr(0, root.size() - 1)};
}

bool ScreenPointerPicture(const std::string& display, TCursorPicture& out) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  int event = 0, error = 0;
  // Without the XFixes extension the image stays null, and the function returns false after
  // closing the display.
  XFixesCursorImage* image = XFixesQueryExtension(x, &event, &error) ? XFixesGetCursorImage(x) : nullptr;
  if (image) {
    out.Width = image->width;
    out.Height = image->height;
    out.HotX = image->xhot;
    out.HotY = image->yhot;
    // One pixel a long, whatever the long's width.
    out.Pixels.assign(size_t(image->width) * size_t(image->height), 0);
    for (size_t i = 0; i < out.Pixels.size(); ++i) out.Pixels[i] = static_cast<uint32_t>(image->pixels[i]);
    XFree(image);
  }
  XCloseDisplay(x);
  return image != nullptr;
}

TXUser::TXUser(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}

TXUser::~TXUser() {
  if (x_) XCloseDisplay(X(x_));
}

void TXUser::Press(unsigned long sym, bool down) {
  // Only the key is pressed, not the level a symbol sits on: the symbols for A and a give the same
  // key, and Shift is up to the caller, as Type does it.
  XTestFakeKeyEvent(X(x_), XKeysymToKeycode(X(x_), sym), down ? True : False, CurrentTime);
  XFlush(X(x_));
  usleep(30000);
}

void TXUser::Tap(unsigned long sym) {
  Press(sym, true);
  Press(sym, false);
}

void TXUser::Chord(unsigned long modifier, unsigned long sym) {
  Press(modifier, true);
  Tap(sym);
  Press(modifier, false);
}

// Unlike Chord, which pauses 30 ms after each of its four events, this queues all four and flushes
// once, so the program gets them in one burst. The modifier still goes down first and up last.
void TXUser::QuickChord(unsigned long modifier, unsigned long sym) {
  Display* x = X(x_);
  const KeyCode m = XKeysymToKeycode(x, modifier), k = XKeysymToKeycode(x, sym);
  for (const auto& [code, down] : {std::pair{m, True}, {k, True}, {k, False}, {m, False}})
    XTestFakeKeyEvent(x, code, down, CurrentTime);
  XFlush(x);
  usleep(30000);
}

void TXUser::Type(const std::string& text) {
  for (char c : text) {
    // Printable ASCII characters are their own key symbols.
    const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    // For A the key's base symbol is a, so the two differ and Shift is held; for a they match. A
    // symbol on no key gives code 0 and no Shift.
    const KeyCode code = XKeysymToKeycode(X(x_), sym);
    // Capitals and the signs on a key's upper level are typed with Shift held.
    const bool shift = code != 0 && XkbKeycodeToKeysym(X(x_), code, 0, 0) != sym;
    if (shift) Press(XK_Shift_L, true);
    Tap(sym);
    if (shift) Press(XK_Shift_L, false);
  }
}

void TXUser::Click(int x, int y, int button) {
  MoveTo(x, y);
  XTestFakeButtonEvent(X(x_), button, True, CurrentTime);
  XFlush(X(x_));
  usleep(50000);
  XTestFakeButtonEvent(X(x_), button, False, CurrentTime);
  XFlush(X(x_));
  usleep(200000);
}

void TXUser::DoubleClick(int x, int y) {
  MoveTo(x, y);
  // The presses come about 100 ms apart with no motion between them, close enough to count as a
  // double click under usual settings.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(X(x_), 1, True, CurrentTime);
    XFlush(X(x_));
    usleep(40000);
    XTestFakeButtonEvent(X(x_), 1, False, CurrentTime);
    XFlush(X(x_));
    usleep(60000);
  }
  usleep(200000);
}

void TXUser::Drag(int x0, int y0, int x1, int y1, int button) {
  MoveTo(x0, y0);
  XTestFakeButtonEvent(X(x_), button, True, CurrentTime);
  XFlush(X(x_));
  usleep(100000);
  constexpr int kSteps = 12;
  // Goes in twelve motions rather than one jump, so the program sees a drag under way. Multiplying
  // before dividing makes the last step land exactly on the end: from 0 to 100, step 1 is at 8 and
  // step 12 at 100.
  for (int i = 1; i <= kSteps; ++i) {
    XTestFakeMotionEvent(X(x_), -1, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps, CurrentTime);
    XFlush(X(x_));
    usleep(40000);
  }
  usleep(200000);
  XTestFakeButtonEvent(X(x_), button, False, CurrentTime);
  XFlush(X(x_));
  usleep(200000);
}

void TXUser::MoveTo(int x, int y) {
  XTestFakeMotionEvent(X(x_), -1, x, y, CurrentTime);
  XFlush(X(x_));
  usleep(100000);
}

// Half a click: a press stays held until the caller releases it with a second call.
void TXUser::Button(bool down, int button) {
  XTestFakeButtonEvent(X(x_), button, down ? True : False, CurrentTime);
  XFlush(X(x_));
  usleep(100000);
}

bool TXUser::HasKeyboard(const std::string& id) {
  // Base 16 accepts the id with its 0x prefix, as the window lists give it.
  const Window target = std::strtoul(id.c_str(), nullptr, 16);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(X(x_), &focus, &revert);
  // The focus may lie on the window itself or on a child GTK made inside it.
  while (focus != 0 && focus != PointerRoot) {
    if (focus == target) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(X(x_), focus, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    // A child of the root is the top of the tree; if it was not the target, the focus belongs to
    // another window.
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

bool TXUser::WaitForFocus(const std::string& id, int seconds) {
  return WaitFor([&] { return HasKeyboard(id); }, seconds);
}
