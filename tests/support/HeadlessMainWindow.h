// The program's main window on the headless host, as `zex FILE` shows it with the toolbars
// hidden (the display tests start the program with them hidden too, the band having display
// tests of its own): the settings of a home folder of its own, the shared drawing objects and
// interface colours the program block makes before the window, a main window of a size, and
// documents opened through the dispatcher with time for their background pagination. The
// display tests compare the program's pixels on the screen with this window's.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "document/Spelling.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/host/headless/Driver.h"
#include "tests/support/ScopedMetrics.h"

class TBitmap;
class TDoc;
class TEdit;
class TForm;

class THeadlessMainWindow {
 public:
  // HOME points at `home` while the object lives. With `toolbars` the band shows the toolbars of
  // the default layout, as `zex FILE` shows them with its default settings on the display tests'
  // X server.
  THeadlessMainWindow(const std::string& home, int width, int height, bool toolbars = false);
  ~THeadlessMainWindow();
  THeadlessMainWindow(const THeadlessMainWindow&) = delete;
  THeadlessMainWindow& operator=(const THeadlessMainWindow&) = delete;

  // Opens a file as the program opens the one on its command line; false when it cannot.
  bool Open(const std::string& path);
  // Types lower-case letters and blanks into the active document through its window's keys.
  void Type(const std::string& text);
  // Lets the clock run until the spelling work the program does on its own has ended: the word
  // left by typing judged after its quiet seconds, and the background pass over the document.
  void SettleSpelling();
  // Where the documents lie in the main window.
  TRect DocumentArea();
  // Where the active document's window lies in the main window, inside its frame's caption and
  // border (whose icon and title font come from the desktop on a display).
  TRect ActiveDocWindowArea();
  // The main window's pixels, painted afresh.
  TBitmap& Picture();
  // The edit of the shown toolbar box of this command (the size box, the font box), or null.
  TEdit* ToolbarBox(int32_t command);
  THeadlessDriver& Driver() { return driver_; }
  TForm* Form() const { return form_.get(); }

 private:
  THeadlessDriver driver_;
  TScopedMetrics metrics_;
  std::string savedHome_;
  std::unique_ptr<TForm> form_;
  bool toolbars_ = false;
  TSpellingLinks savedSpellingLinks_;
};

// The main window with the toolbars, of this size, with HOME and the per-user folders at
// `root`home as the program on the display has them, on a copy of the document (in
// `root`headless, so that the program's own file stays as it is): `look` reads the window, told
// whether the copy opened. `root` ends with "/".
void LookWithoutADisplay(const std::string& root, int width, int height, const std::string& document,
                         const std::function<void(THeadlessMainWindow&, bool opened)>& look);
