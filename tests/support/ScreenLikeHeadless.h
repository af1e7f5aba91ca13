// The program on the screen compared with the headless host's main window of the same size on the
// same file: the screen's document area must show what the headless window paints, but for
// antialiasing and the caret.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "foundation/ConfigMan.h"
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
  // Checking as you type, on as the program starts with it. Tests of other matters that compare a
  // picture taken before the first edit with one taken after it switch it off: the first edit
  // starts the marks, and a document opened again shows none until it is edited.
  bool checkAsYouType = true;
  static constexpr uint32_t kCheckAsYouType = 0x80;

  // The copy of a file that the headless window opens: the program holds its file for itself.
  std::string HeadlessCopy(const std::string& file) { return root + "headless/" + file.substr(file.rfind('/') + 1); }
  // zex on the file with the toolbars hidden, as the headless window has them.
  void Start(const std::string& file, const std::string& name) {
    SysForceDirectories(root + "headless");
    ASSERT_TRUE(SysCopyFile(file, HeadlessCopy(file), scfOverwrite)) << file;
    settings = root + "settings.ini";
    std::ofstream out(settings);
    out << "[View]\nToolbars=0\n";
    if (!checkAsYouType) out << "[General]\nSCFlags=" << (0x01F0 & ~kCheckAsYouType) << "\n";
    out.close();
    StartProgram(file, "Quorvale Word Processor - [" + name + "]", {}, {"-dss", "-sfn", settings});
  }
  // The settings the program was started with, in the headless window made last.
  void SettingsLikeTheProgram() {
    if (!checkAsYouType) GeneralOptions.SCFlags &= ~kCheckAsYouType;
  }
  // The headless host's main window of the screen window's size on the file, with the word typed
  // at the start when given; its picture and document area.
  void Headless(const std::string& file, const std::string& typed, TScreen& out) {
    const std::string copy = HeadlessCopy(file);
    THeadlessMainWindow headless(root + "home", main.W, main.H);
    SettingsLikeTheProgram();
    ASSERT_TRUE(headless.Open(copy)) << copy;
    if (!typed.empty()) {
      headless.Type(typed);
      headless.SettleSpelling();
    }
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
  // The screen once it settles as the headless picture shows the same document: the program goes on
  // with work of its own after a step (the spelling pass marks words as it reaches them, a typed
  // word is judged after its quiet seconds), which the headless window has done in fake time. When
  // it never does within the time, the screen as it settled last, for ExpectLikeHeadless to show.
  // `apart` measures the difference (the share of differing pixels unless given).
  bool SettledLike(const TRect& area, TScreen& headless, TScreen& out, TScreen* unlike = nullptr,
                   const std::function<double(TScreen&)>& apart = {}, long long darkPixels = 500) {
    auto like = [&](TScreen& s) {
      return (apart ? apart(s) : DifferentShare(s.Picture, s.Area, headless.Picture, headless.Area)) <= 0.01;
    };
    if (!Settled(area, out, unlike, darkPixels)) return false;
    if (like(out)) return true;
    WaitFor([&] {
      TScreen now;
      if (!Settled(area, now, nullptr, darkPixels)) return false;
      out.Picture.AssignBitmap(now.Picture);
      out.Area = now.Area;
      return like(out);
    }, 90);
    return true;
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
