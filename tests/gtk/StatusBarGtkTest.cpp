// The status bar on a private X server, as a user meets it: zex on an RTF file that LibreOffice
// wrote, in a scratch home whose settings switch Backup Files off. The notification panel blinks;
// a word typed and a click on the "Modified" panel save the file (LibreOffice's text export holds
// the word); a click on the zoom slider's track and one on its zoom-in button show the slider and
// the zoom panel as the same window built without a display shows those zooms; a click on the
// notification panel opens the window, a click on its "Do not show again" takes the panel away and
// leaves that optional message switched off in the settings file written at exit, as the
// colour-mode panel's menu leaves the dark mode there. Where the panels stand is read from the
// same main window built without a display; pictures of the bar are kept in the temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/Document.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/NotificationStore.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/ScopedMetrics.h"

// After the program's headers: X's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

constexpr const char* kWord = "zephyr";
// The panels shown: the default set (the program picks fewer or more by the screen's width on its
// first start).
constexpr uint32_t kPanels = 0x1FC075;

// A rectangle of the screen as colours of the program's kind (0x00BBGGRR).
struct TShot {
  int W = 0, H = 0;
  std::vector<uint32_t> Px;
  uint32_t At(int x, int y) const { return Px[static_cast<size_t>(y) * W + x]; }
};

TShot Shoot(const std::string& display, const TRect& r) {
  TShot s;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return s;
  XImage* img = XGetImage(d, DefaultRootWindow(d), r.left, r.top, static_cast<unsigned>(r.Width()),
                          static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
  if (img) {
    s.W = r.Width();
    s.H = r.Height();
    s.Px.resize(static_cast<size_t>(s.W) * s.H);
    for (int y = 0; y < s.H; ++y)
      for (int x = 0; x < s.W; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        s.Px[static_cast<size_t>(y) * s.W + x] = red | (green << 8) | (blue << 16);
      }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return s;
}

uint8_t Red(uint32_t c) { return c & 0xFF; }
uint8_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint8_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }

long long Count(const TShot& s, bool (*what)(uint32_t)) {
  long long n = 0;
  for (uint32_t c : s.Px) n += what(c);
  return n;
}
bool IsRedText(uint32_t c) { return Red(c) > 150 && Green(c) < 110 && Blue(c) < 110; }
bool IsLinkBlue(uint32_t c) { return Blue(c) > 150 && Red(c) < 110 && Green(c) < 110; }

void SavePng(const TShot& s, const std::string& name) {
  if (s.Px.empty()) return;
  TBitmap b;
  b.SetSize(s.W, s.H);
  b.SetPixelFormat(pf24bit);
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) b.SetPixel(x, y, static_cast<TColor>(s.At(x, y)));
  b.Canvas().SaveToPngFile(::testing::TempDir() + "/statusbar-" + name + ".png");
}

// A picture's area as a shot (to keep beside the screen's).
TShot Crop(TBitmap& picture, const TRect& area) {
  TShot s;
  s.W = area.Width();
  s.H = area.Height();
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) s.Px.push_back(static_cast<uint32_t>(picture.GetPixel(area.left + x, area.top + y)));
  return s;
}

// The share of pixels of the shot that differ noticeably from the picture's area of the same size.
double Unlike(const TShot& s, TBitmap& picture, const TRect& area) {
  if (s.Px.empty() || area.Width() != s.W || area.Height() != s.H) return 1;
  long long differ = 0;
  for (int y = 0; y < s.H; ++y)
    for (int x = 0; x < s.W; ++x) {
      const uint32_t a = s.At(x, y), b = picture.GetPixel(area.left + x, area.top + y);
      differ += std::abs(Red(a) - Red(b)) + std::abs(Green(a) - Green(b)) + std::abs(Blue(a) - Blue(b)) > 96;
    }
  return static_cast<double>(differ) / (static_cast<double>(s.W) * s.H);
}

// Where the bar and its panels stand in the main window's client area, and pictures of the
// slider's panels at the zooms the test asks for, from the same window built without a display.
struct TBarPlaces {
  TRect Bar, Modified, ColorMode, Notifications, Slider;  // Slider: panels 17 and 18
  TPoint OnTrack, ZoomIn;
  int32_t TrackZoom = 0;
  TBitmap AtTrackZoom, AtNextZoom;
};

TRect Offset(const TRect& r, TPoint by) { return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y}; }

void PlacesWithoutADisplay(const std::string& home, const std::string& document, int w, int h, TBarPlaces& p) {
  // The interface font of the toolkit on a bare X server: "Sans 10", 13 pixels at 96 dpi.
  TScopedMetrics metrics;
  metrics.Change([](TSystemMetrics& m) {
    TSystemFont f;
    f.Face = u"Sans";
    f.Pixels = 13;
    m.InterfaceFont = m.MenuFont = m.CaptionFont = m.StatusFont = m.MessageFont = f;
  });
  THeadlessMainWindow window(home, w, h);
  ASSERT_TRUE(window.Open(document)) << document;
  ViewOptions.SBarPanels3 = kPanels;
  // The backup notification that the program raises, and its panel.
  CreateNotification(3, "");
  ProcessPendingNotifications();
  StopNotificationBlink();
  UpdateUI();
  auto* main = static_cast<TMainForm2*>(Application().MainForm());
  TStatusBar* bar = main->StatusBar();
  const TPoint at = bar->ClientToTopLevel({0, 0});
  p.Bar = Offset(bar->ClientRect(), at);
  p.Modified = Offset(bar->GetPanelRect(kPanelModified), at);
  p.ColorMode = Offset(bar->GetPanelRect(kPanelColorMode), at);
  p.Notifications = Offset(bar->GetPanelRect(kPanelNotifications), at);
  const TRect slider = bar->GetPanelRect(kPanelZoomSlider), zoom = bar->GetPanelRect(kPanelZoom);
  p.Slider = Offset({slider.left, slider.top, zoom.right, zoom.bottom}, at);
  const TZoomSlider z = bar->ZoomSlider();
  const int32_t x = z.Track.left + z.Track.Width() * 3 / 4;
  p.TrackZoom = z.ZoomAtX(x);
  p.OnTrack = {x + at.x, (z.Track.top + z.Track.bottom) / 2 + at.y};
  p.ZoomIn = {(z.ZoomIn.left + z.ZoomIn.right) / 2 + at.x, (z.ZoomIn.top + z.ZoomIn.bottom) / 2 + at.y};
  // The bar at the two zooms, with the mouse nowhere near it.
  bar->MouseInside = false;
  TDoc* doc = GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  for (TBitmap* out : {&p.AtTrackZoom, &p.AtNextZoom}) {
    doc->Zoom = out == &p.AtTrackZoom ? p.TrackZoom : p.TrackZoom + 10;
    UpdateUI();
    out->AssignBitmap(window.Picture());
  }
  ResetNotifications();
}

// The optional-message bytes of a settings file's "OptMsg" value (index, value pairs in hex).
std::vector<int> OptionalMessages(const std::string& settings) {
  std::vector<int> bytes(64, 0);
  std::ifstream in(settings);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("OptMsg=", 0) != 0) continue;
    const std::string hex = line.substr(7);
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
      const int index = std::stoi(hex.substr(i, 2), nullptr, 16), value = std::stoi(hex.substr(i + 2, 2), nullptr, 16);
      if (index < 64) bytes[static_cast<size_t>(index)] = value;
    }
  }
  return bytes;
}

// The value of the first line of a settings file with this key.
std::string SettingValue(const std::string& settings, const std::string& key) {
  std::ifstream in(settings);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

class StatusBarOnTheDisplay : public ProgramOnDisplay {
 protected:
  TRect OnScreen(const TRect& r) const { return Offset(r, {main.X, main.Y}); }
  TPoint Centre(const TRect& r) const { return {main.X + (r.left + r.right) / 2, main.Y + (r.top + r.bottom) / 2}; }
  // Moves the mouse off the bar, onto the document.
  void MouseAway(const TBarPlaces& p) { user->MoveTo(main.X + main.W / 2, main.Y + p.Bar.top - 60); }
};

TEST_F(StatusBarOnTheDisplay, PanelsSaveZoomAndSwitchANotificationOff) {
  for (const char* tool : {"openbox", "xwininfo", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string lo = root + "lo", file = root + "tide.rtf";
  std::ofstream(root + "tide.txt") << "The tide comes in over the flats.\nGulls follow it.\n";
  ASSERT_TRUE(RunLibreOfficeBatch(lo, {{root + "tide.txt", file, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(file)) << "LibreOffice wrote no RTF";
  SysForceDirectories(root + "headless");
  const std::string copy = root + "headless/tide.rtf";
  ASSERT_TRUE(SysCopyFile(file, copy, scfOverwrite));
  // Backup Files off (bit 4 of the load and save flags); the optional messages of the sound
  // scheme (46) and of missing fonts (48) off, so that the backup notification is the only one.
  const std::string settings = root + "settings.ini";
  std::ofstream(settings) << "[General]\nRunCount=1\nOptMsg=2E823082\n[LoadSave]\nFlags=" << (0x5AB3 & ~0x10)
                          << "\n[View]\nToolbars=0\nSBarPanels3=" << kPanels << "\n";
  StartProgram(file, "Quorvale Word Processor - [tide.rtf]", {}, {"-sfn", settings});
  if (HasFatalFailure() || IsSkipped()) return;
  // The notification panel blinks for a few seconds after the start: the bottom right corner of
  // the window, where the bar ends, changes while nothing else moves there.
  const TRect corner{main.X + main.W - 40, main.Y + main.H - 80, main.X + main.W, main.Y + main.H};
  TShot last = Shoot(display, corner);
  int changes = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const TShot now = Shoot(display, corner);
        long long differ = 0;
        for (size_t i = 0; i < now.Px.size() && i < last.Px.size(); ++i) differ += now.Px[i] != last.Px[i];
        changes += differ > 10;
        last = now;
        return changes >= 2;
      },
      30))
      << "the notification panel never blinked"
      << (SavePng(Shoot(display, {main.X, main.Y, main.X + main.W, main.Y + main.H}), "unblinking"), "");
  TBarPlaces places;
  PlacesWithoutADisplay(root + "home", copy, main.W, main.H, places);
  if (HasFatalFailure()) return;

  SavePng(Shoot(display, OnScreen(places.Bar)), "light-panels");

  // A word typed makes the document modified; a click on the panel saves it.
  struct stat before {};
  stat(file.c_str(), &before);
  const auto changed = [&] {
    struct stat now {};
    stat(file.c_str(), &now);
    return now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
           now.st_size != before.st_size;
  };
  user->Type(std::string(kWord) + " ");
  const TRect modified = OnScreen(places.Modified);
  ASSERT_TRUE(WaitFor([&] { return Count(Shoot(display, modified), IsRedText) > 5; }, 30))
      << "the Modified panel never showed the change at " << modified.left << "," << modified.top << "-"
      << modified.right << "," << modified.bottom << " bar " << places.Bar.left << "," << places.Bar.top << "-"
      << places.Bar.right << "," << places.Bar.bottom << " main " << main.X << "," << main.Y
      << (SavePng(Shoot(display, {main.X, main.Y, main.X + main.W, main.Y + main.H}), "unmodified"), "");
  EXPECT_FALSE(changed());
  user->Click(Centre(places.Modified).x, Centre(places.Modified).y);
  MouseAway(places);
  ASSERT_TRUE(WaitFor([&] { return changed() && Count(Shoot(display, modified), IsRedText) == 0; }, 30))
      << "the click on the Modified panel did not save\n"
      << ReadWholeFile(root + "zex.log");

  // The zoom slider: a click on the track jumps there, one on the zoom-in button adds 10 %.
  const TRect slider = OnScreen(places.Slider);
  const TRect sliderArea = places.Slider;
  user->Click(places.OnTrack.x + main.X, places.OnTrack.y + main.Y);
  MouseAway(places);
  double unlike = 1;
  EXPECT_TRUE(
      WaitFor([&] { return (unlike = Unlike(Shoot(display, slider), places.AtTrackZoom, sliderArea)) < 0.02; }, 30))
      << "the slider does not show zoom " << places.TrackZoom << " (" << unlike << " unlike)"
      << (SavePng(Shoot(display, slider), "slider-screen"),
          SavePng(Crop(places.AtTrackZoom, sliderArea), "slider-headless"), "");
  user->Click(places.ZoomIn.x + main.X, places.ZoomIn.y + main.Y);
  MouseAway(places);
  EXPECT_TRUE(
      WaitFor([&] { return (unlike = Unlike(Shoot(display, slider), places.AtNextZoom, sliderArea)) < 0.02; }, 30))
      << "the zoom-in button did not step to " << places.TrackZoom + 10 << " (" << unlike << " unlike)";

  // The notification window: its last link is the item's "Do not show again".
  std::set<std::string> windows = ScreenWindowIds(display);
  user->Click(Centre(places.Notifications).x, Centre(places.Notifications).y);
  TXWindow note;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 100, 40, note, 30)) << "the notification window did not open";
  TShot shot;
  int lastRow = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        shot = Shoot(display, {note.X, note.Y, note.X + note.W, note.Y + note.H});
        for (int y = shot.H - 1; y >= 0 && lastRow < 0; --y)
          for (int x = 0; x < shot.W; ++x)
            if (IsLinkBlue(shot.At(x, y))) {
              lastRow = y;
              break;
            }
        return lastRow >= 0;
      },
      30))
      << "the window shows no link";
  SavePng(shot, "window");
  int firstRow = lastRow, left = shot.W;
  const auto rowHasLink = [&](int y) {
    for (int x = 0; x < shot.W; ++x)
      if (IsLinkBlue(shot.At(x, y))) return true;
    return false;
  };
  while (firstRow > 0 && rowHasLink(firstRow - 1)) --firstRow;
  for (int y = firstRow; y <= lastRow; ++y)
    for (int x = 0; x < shot.W; ++x)
      if (IsLinkBlue(shot.At(x, y))) left = std::min(left, x);
  windows = ScreenWindowIds(display);
  user->Click(note.X + left + 4, note.Y + (firstRow + lastRow) / 2);
  // The program says that an optional message was switched off.
  TXWindow info;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 100, 60, info, 30)) << "no word that the message was switched off";
  ASSERT_TRUE(user->WaitForFocus(info.Id, 30));
  user->Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, info.Id); }, 30));
  ASSERT_TRUE(user->WaitForFocus(main.Id, 30)) << "the main window did not get the keyboard back";
  // With its last item gone the panel goes too: the right group moves up to the edge.
  const int32_t gone = places.Notifications.Width();
  const TRect shifted = Offset(slider, {gone, 0});
  EXPECT_TRUE(
      WaitFor([&] { return (unlike = Unlike(Shoot(display, shifted), places.AtNextZoom, sliderArea)) < 0.02; }, 30))
      << "the notification panel stayed (" << unlike << " unlike)";
  SavePng(Shoot(display, OnScreen(places.Bar)), "light-without-notifications");

  // The colour-mode panel's menu: "Dark" by its accelerator ("Auto" is offered only where the
  // desktop tells light from dark).
  windows = ScreenWindowIds(display);
  const TPoint colorMode = Centre(Offset(places.ColorMode, {gone, 0}));
  user->Click(colorMode.x, colorMode.y);
  TXWindow menu;
  ASSERT_TRUE(WaitForNewWindow(display, windows, 40, 40, menu, 30)) << "the colour-mode menu did not open";
  user->Tap(XK_d);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, menu.Id); }, 30));

  user->Chord(XK_Alt_L, XK_F4);
  ASSERT_EQ(zex.WaitExit(60), 0) << ReadWholeFile(root + "zex.log");
  const std::vector<int> options = OptionalMessages(settings);
  EXPECT_EQ(options[8], 0x82) << "the backup notification's message is not switched off";
  EXPECT_EQ(options[46], 0x82);
  EXPECT_EQ(SettingValue(settings, "ColorMode"), "1") << "the colour mode is not the dark one";

  // LibreOffice reads the saved file with the word.
  ASSERT_TRUE(RunLibreOfficeBatch(lo, {{file, root + "saved.txt", "Text (encoded)", "UTF8"}}));
  EXPECT_NE(ReadWholeFile(root + "saved.txt").find(std::string(kWord) + " The tide"), std::string::npos)
      << ReadWholeFile(root + "saved.txt");
}

}  // namespace
