// The program on the screen compared with the headless host's main window of the same size on the
// same file: the screen's document area must show what the headless window paints, but for
// antialiasing and the caret.
#pragma once

#include <fstream>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/ProgramOnDisplay.h"

// A picture of the screen with the place of the document area in it.
struct TScreen {
  TBitmap Picture;
  TRect Area;
};

// The caret blinking and moving changes no more pixels than this.
constexpr long long kCaretPixels = 80;

class ScreenLikeHeadless : public ProgramOnDisplay {
 protected:
  // Pictures that differ are kept in the temporary folder under this prefix.
  std::string picturePrefix = "screen-";
  std::string settings;

  // The copy of a file that the headless window opens: the program holds its file for itself.
  std::string HeadlessCopy(const std::string& file) { return root + "headless/" + file.substr(file.rfind('/') + 1); }
  // zex on the file with the toolbars hidden, as the headless window has them.
  void Start(const std::string& file, const std::string& name) {
    SysForceDirectories(root + "headless");
    ASSERT_TRUE(SysCopyFile(file, HeadlessCopy(file), scfOverwrite)) << file;
    settings = root + "settings.ini";
    std::ofstream(settings) << "[View]\nToolbars=0\n";
    StartProgram(file, "Quorvale Word Processor - [" + name + "]", {}, {"-dss", "-sfn", settings});
  }
  // The headless host's main window of the screen window's size on the file, with the word typed
  // at the start when given; its picture and document area.
  void Headless(const std::string& file, const std::string& typed, TScreen& out) {
    const std::string copy = HeadlessCopy(file);
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    ASSERT_TRUE(headless.Open(copy)) << copy;
    if (!typed.empty()) headless.Type(typed);
    out.Area = headless.ActiveDocWindowArea();
    out.Picture.AssignBitmap(headless.Picture());
  }
  // The number of pixels of the document area that differ noticeably between two pictures.
  static long long Differing(TBitmap& a, const TRect& ra, TBitmap& b, const TRect& rb) {
    return static_cast<long long>(DifferentShare(a, ra, b, rb) * ra.Width() * ra.Height() + 0.5);
  }
  TRect OnScreen(const TRect& area) const {
    return {main.X + area.left, main.Y + area.top, main.X + area.right, main.Y + area.bottom};
  }
  // The screen once the document area holds text (at least darkPixels dark ones), is not `unlike`
  // (when given) and two pictures in a row differ by no more than the caret.
  bool Settled(const TRect& area, TScreen& out, TScreen* unlike = nullptr, long long darkPixels = 500) {
    const TRect r = OnScreen(area);
    TBitmap last;
    bool have = false;
    return WaitFor([&] {
      TBitmap now;
      if (!WindowPicture(display, "root", root + "screen.ppm", now)) return false;
      long long dark = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) dark += (now.GetPixel(x, y) & 0xFF) < 64;
      const bool steady = have && Differing(last, r, now, r) <= kCaretPixels;
      const bool changed = !unlike || Differing(unlike->Picture, r, now, r) > kCaretPixels;
      last.AssignBitmap(now);
      have = true;
      if (!steady || !changed || dark < darkPixels) return false;
      out.Picture.AssignBitmap(now);
      out.Area = r;
      return true;
    }, 60);
  }
  // The screen's document area is the headless picture's, but for antialiasing and the caret.
  void ExpectLikeHeadless(const std::string& what, TScreen& screen, TScreen& headless) {
    const double share = DifferentShare(screen.Picture, screen.Area, headless.Picture, headless.Area);
    if (share > 0.01) headless.Picture.Canvas().SaveToPngFile(::testing::TempDir() + "/" + picturePrefix + what + "-headless.png");
    EXPECT_LE(share, 0.01) << what << ": pictures kept in " << ::testing::TempDir();
  }
  void Keep(const std::string& what, TScreen& screen) {
    TBitmap area;
    area.SetSize(screen.Area.Width(), screen.Area.Height());
    area.Canvas().CopyRect(TRect{0, 0, screen.Area.Width(), screen.Area.Height()}, screen.Picture.Canvas(), screen.Area);
    area.Canvas().SaveToPngFile(::testing::TempDir() + "/" + picturePrefix + what + "-screen.png");
  }
};
