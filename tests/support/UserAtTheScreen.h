// A user at the program on the screen, with the places of the same main window built without a
// display: where a text position and the status bar's page panel stand, an area of the screen once
// it settles, keys with modifiers held, and what stood on the screen when something failed.
#pragma once

#include <initializer_list>
#include <string>

#include "document/DocFormBase.h"
#include "document/Document.h"
#include "files/Dispatcher.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "tests/support/DocText.h"
#include "tests/support/ScreenLikeHeadless.h"

class UserAtTheScreen : public ScreenLikeHeadless {
 protected:
  // Where the main window shows the status bar's first panel (the caret's page), from the same
  // window built without a display.
  TRect PagePanel() {
    auto* form = static_cast<TMainForm2*>(Application().MainForm());
    TStatusBar* bar = form ? form->StatusBar() : nullptr;
    if (!bar) return TRect{};
    const TPoint at = bar->ClientToTopLevel({0, 0});
    const TRect panel = bar->GetPanelRect(0);
    // The start of the panel's text, where "Page 1/..." and "Page 40/..." differ.
    return TRect{at.x + panel.left, at.y + panel.top, at.x + panel.left + 70, at.y + panel.bottom};
  }
  // The first paragraph of a document whose text begins so, or -1.
  static int32_t ParBeginning(TDoc& doc, const char16_t* start) {
    for (int32_t p = 0; p < doc.ParCount(); ++p) {
      WideString text;
      doc.GetParDisplayText(p, text);
      if (text.rfind(start, 0) == 0) return p;
    }
    return -1;
  }
  // A client point of the headless window for a text position of its active document.
  TPoint TextPoint(int32_t par, int32_t offset) {
    TDoc* doc = GetActiveDoc();
    const TPoint p = CharPoint(*doc, par, offset);
    return doc->Form->ClientToTopLevel(p);
  }
  // The screen once an area of it stays the same for two pictures in a row and (when given)
  // differs from `unlike` in more than `by` pixels.
  bool SteadyArea(const TRect& area, TScreen& out, TScreen* unlike = nullptr, long long by = 0, int seconds = 60) {
    const TRect r = OnScreen(area);
    TBitmap last;
    bool have = false;
    return WaitFor(
        [&] {
          TBitmap now;
          if (!WindowPicture(display, "root", root + "screen.ppm", now)) return false;
          const bool steady = have && Differing(last, r, now, r) == 0;
          const bool changed = !unlike || Differing(unlike->Picture, r, now, r) > by;
          last.AssignBitmap(now);
          have = true;
          if (!steady || !changed) return false;
          out.Picture.AssignBitmap(now);
          out.Area = r;
          return true;
        },
        seconds);
  }
  // What stood on the screen when something failed: the windows' titles, and a picture kept in the
  // temporary folder.
  std::string Screen(const std::string& what) {
    TScreen now;
    if (WindowPicture(display, "root", root + "screen.ppm", now.Picture)) {
      now.Area = TRect{0, 0, now.Picture.Width(), now.Picture.Height()};
      Keep(what, now);
    }
    std::string s = "windows:";
    for (const TXWindow& w : ScreenWindows(display)) s += " [" + w.Title + "]";
    return s + "\n" + ReadWholeFile(root + "zex.log");
  }
  // Keys with modifiers held.
  void Keys(std::initializer_list<unsigned long> held, unsigned long key, int times = 1) {
    for (unsigned long m : held) user->Press(m, true);
    for (int i = 0; i < times; ++i) user->Tap(key);
    for (auto m = held.end(); m != held.begin();) user->Press(*--m, false);
  }
};
