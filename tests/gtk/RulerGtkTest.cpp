// The horizontal ruler on a private X server with input sent through the server: the left indent
// box of a paragraph is dragged by an inch; the paragraph takes the snapped indent, the ruler on
// the display matches its headless rendering, and LibreOffice reads the indent from the saved file.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/Document.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/SaveCommands.h"
#include "foundation/ConfigMan.h"
#include "foundation/MenuResources.h"
#include "foundation/Units.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

// The window's place on the screen. Mouse positions and the screenshot are made by adding kLeft
// and kTop to the ruler's own coordinates, so the window has to stand exactly here.
constexpr int kLeft = 40, kTop = 30, kWidth = 760, kHeight = 420;
// Lengths are in twips, 1440 to the inch. The LeftIndent written here is overwritten by
// RulerDocWindow with its argument.
constexpr const char* kDump =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
    "par 0 format{LeftIndent=720} \"Dragged paragraph\"\n"
    "par 1 \"Other paragraph\"\n";

// Both renderings build their window here, so that only the host and the way the indent came about
// differ between them. The view switches it sets are global and outlast the document; the test
// resets them at its end.
std::unique_ptr<TDoc> RulerDocWindow(int32_t leftIndent) {
  ViewSwitches()[0] = 1;
  ViewSwitches()[1] = 1;
  auto built = BuildDoc(kDump);
  built->Par(0)->Format.Set(TParFormat::LeftIndent, leftIndent);
  auto doc = ShowInDocWindow(std::move(built), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
  doc->SelectionChanged();
  return doc;
}

}  // namespace

// Three stages share the variables declared before the first block: the drag on the X server
// yields the indent, the screenshot, the work area and the saved file; the headless stage redraws
// from the first three; LibreOffice reads the file.
TEST(RulerGtk, DraggingTheLeftIndentBoxIndentsTheParagraphAndLibreOfficeReadsIt) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::string dir = ::testing::TempDir() + "/ruler-gtk";
  // Files of an earlier run must not pass for this run's results.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string saved = dir + "/dragged.rtf";
  int32_t indent = 0;
  TRect rulerRect;
  TBitmap screen;
  TRect workArea;
  {
    __lsan::ScopedDisabler noLeakChecks;
    // GTK takes the display from the environment when it connects, so this comes before the host
    // is created.
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    std::unique_ptr<TGtkHost> host = TGtkHost::Create();
    if (!host) {
      if (DisplayRequired()) FAIL() << "no display connection";
      GTEST_SKIP() << "no display connection";
    }
    workArea = host->WorkArea();
    auto doc = RulerDocWindow(720);
    TDocForm& form = *DocFormOf(doc.get());
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    form.UpdateRulers();
    TRuler& ruler = *form.Rulers[0];
    ASSERT_TRUE(ruler.Visible());
    // The box is looked up where an indent of 720 twips falls on the ruler, in the ruler's own
    // coordinates.
    const TRect box = IndentMarkerRect(2, ruler.Layout.IndentOrigin + ruler.Px(720));
    const int x0 = kLeft + ruler.Left() + (box.left + box.right) / 2,
              y0 = kTop + ruler.Top() + (box.top + box.bottom) / 2;
    // Takes the screen point back to ruler coordinates and makes sure the press will land on the
    // indent box and not on a neighbouring part of the ruler.
    ASSERT_EQ(ruler.HitTest(TPoint{x0 - kLeft - ruler.Left(), y0 - kTop - ruler.Top()}).Kind, 9);
    host->InjectMouseMove(x0, y0);
    host->Flush();
    PumpUntil(
        *host, [] { return false; }, 0);
    host->InjectButton(1, true);
    // The moves wait until the ruler is in its drag mode; sent earlier, they could pass before the
    // drag began.
    ASSERT_TRUE(PumpUntil(*host, [&] { return ruler.Mode == 2; })) << "the press started no drag";
    // An inch to the right, in steps as a hand moves.
    const int dx = ruler.Px(1440);
    // Multiplying before dividing keeps rounding from adding up: with dx 100 the offsets are 12,
    // 25, 37 and so on, and the eighth is exactly 100.
    for (int step = 1; step <= 8; ++step) {
      host->InjectMouseMove(x0 + dx * step / 8, y0);
      host->Flush();
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
      PumpUntil(*host, [&] { return std::chrono::steady_clock::now() > until; });
    }
    host->InjectButton(1, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return ruler.Mode == 0; })) << "the release ended no drag";
    indent = doc->Par(0)->Format.Get(TParFormat::LeftIndent);
    // The start of 720 plus the inch makes 2160, passed through the snapping function because the
    // drag ends on a grid position.
    EXPECT_EQ(indent, SnapToUnitGrid(720 + 1440, 720, nullptr, false));
    EXPECT_EQ(ruler.State.SelLeft, indent);
    // The screenshot must show the ruler redrawn after the release.
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
    rulerRect = TRect{kLeft + ruler.Left(), kTop + ruler.Top(), kLeft + ruler.Left() + ruler.Width(),
                      kTop + ruler.Top() + ruler.Height()};
    ASSERT_TRUE(host->Screenshot(rulerRect, screen));
    screen.Canvas().SaveToPngFile(dir + "/ruler-screen.png");
    EXPECT_EQ(doc->SaveToFile(Utf8ToWide(saved), 0), srSaved);
    CloseDocWindow(doc);
    host->Flush();
  }

  // The same document with the applied indent, laid out headless, draws the same ruler.
  {
    THeadlessDriver d;
    // The same work area as on the X server, so that the layout has the same room.
    d.SetWorkArea(workArea);
    auto doc = RulerDocWindow(indent);
    d.Pump();
    TDocForm& form = *DocFormOf(doc.get());
    form.UpdateRulers();
    d.Pump();
    TBitmap* picture = form.Rulers[0]->Picture();
    ASSERT_NE(picture, nullptr);
    // Equal sizes come first, since the pictures are then compared as a whole; under 2 percent may
    // differ.
    ASSERT_EQ(picture->Width(), screen.Width());
    ASSERT_EQ(picture->Height(), screen.Height());
    EXPECT_LT(DifferentShare(*picture, screen), 0.02);
    picture->Canvas().SaveToPngFile(dir + "/ruler-headless.png");
    UnregisterOpenDoc(doc.get());
    doc.reset();
    ResetViewSwitches();
  }

  // LibreOffice reads the paragraph's left indent from the saved file.
  const std::string fodt = dir + "/dragged.fodt";
  ASSERT_TRUE(RunLibreOfficeBatch(dir + "/lo", {{saved, fodt, "OpenDocument Text Flat XML", ""}}));
  std::string report;
  // An indent of 2160, for example, is looked for as fo:margin-left=2160tw in the paragraph with
  // this text.
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "par|Dragged paragraph|fo:margin-left=" + std::to_string(indent) + "tw"},
                      60, &report))
      << report;
}
