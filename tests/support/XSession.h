// What the display tests do on a private X server as a user would: start a window manager, find
// the program's windows once the window manager has placed them, and send keys and clicks
// through the X server. Waits are on conditions; a busy machine only makes them slower.
#pragma once

#include <set>
#include <string>
#include <vector>

class TBitmap;
class TChild;
struct TCursorPicture;
struct TRect;

// A top-level window of the display: its id ("0x..."), title and absolute place.
struct TXWindow {
  std::string Id, Title;
  int X = 0, Y = 0, W = 0, H = 0;
};

// The top-level windows on the screen (mapped ones, with and without a window manager's frame).
std::vector<TXWindow> ScreenWindows(const std::string& display);
std::set<std::string> ScreenWindowIds(const std::string& display);
// The window with this title once it is on the screen and has kept its place and size for a
// moment: a window found before the window manager placed it would take clicks elsewhere.
bool WaitForWindow(const std::string& display, const std::string& title, TXWindow& out, int seconds);
// A window on the screen that is not among `before` and is at least this big (a menu, a pop-up).
bool WaitForNewWindow(const std::string& display, const std::set<std::string>& before, int minW, int minH,
                      TXWindow& out, int seconds);

// Whether the window with this id is on the screen (mapped, and its parents too).
bool WindowViewable(const std::string& display, const std::string& id);

// A window's picture (ImageMagick's import through a PPM file; "root" for the whole screen).
bool WindowPicture(const std::string& display, const std::string& id, const std::string& file, TBitmap& out);
// The share of pixels of an area that differ noticeably (more than antialiasing) between two
// pictures; the areas have one size.
double DifferentShare(TBitmap& a, const TRect& ra, TBitmap& b, const TRect& rb);
// The number of near-black pixels in a picture of the window (-1 when no picture could be
// taken); `file` is where the picture goes.
long long DarkPixels(const std::string& display, const std::string& id, const std::string& file);
// Takes a picture of the window into `file` (binary PPM); false when none could be taken.
bool SnapWindow(const std::string& display, const std::string& id, const std::string& file);
// The number of pixels that differ between two pictures of the same size (-1 when either cannot
// be read or their sizes differ).
long long ChangedPixels(const std::string& before, const std::string& after);

// The pointer's picture as the X server shows it now (XFixes), in TCursorPicture's form
// (0xAARRGGBB, premultiplied); false when the server cannot tell.
bool ScreenPointerPicture(const std::string& display, TCursorPicture& out);

// Starts openbox on the display and waits until it manages the screen.
bool StartWindowManager(TChild& wm, const std::string& display, const std::string& log);

// The environment for the program under test, with every per-user folder under `root` (which ends
// with "/"): its own runtime folder, so the copy never hands its file to another test's copy.
std::vector<std::string> ProgramEnvironment(const std::string& root, const std::string& display);

// A keyboard and mouse through the X server (XTest).
class TXUser {
 public:
  explicit TXUser(const std::string& display);
  ~TXUser();
  TXUser(const TXUser&) = delete;
  TXUser& operator=(const TXUser&) = delete;
  bool Ok() const { return x_ != nullptr; }
  // Key symbols are X's (XK_...).
  void Press(unsigned long sym, bool down);
  void Tap(unsigned long sym);
  void Chord(unsigned long modifier, unsigned long sym);
  // The same as a quick hand plays it: the four key events at once, so the modifier comes up
  // before the program has acted on the key.
  void QuickChord(unsigned long modifier, unsigned long sym);
  // Printable ASCII text; capitals and shifted signs with Shift held.
  void Type(const std::string& text);
  void Click(int x, int y, int button = 1);
  // Two quick clicks of the left button at one point.
  void DoubleClick(int x, int y);
  // Presses the button at one point, moves there to the other in small steps and releases it.
  void Drag(int x0, int y0, int x1, int y1, int button = 1);
  // Moves the pointer without a button.
  void MoveTo(int x, int y);
  // Presses or releases a button where the pointer is (a drag the test looks at midway).
  void Button(bool down, int button = 1);
  // Whether the keyboard focus lies in the window with this id or one of its children.
  bool HasKeyboard(const std::string& id);
  // Waits until it does.
  bool WaitForFocus(const std::string& id, int seconds);

 private:
  void* x_;
};
