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

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/StandIns.h"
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
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/Xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLeft = 40, kTop = 30, kWidth = 760, kHeight = 420;
constexpr const char* kDump =
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n"
    "par 0 format{LeftIndent=720} \"Dragged paragraph\"\n"
    "par 1 \"Other paragraph\"\n";

bool WaitUntil(TGtkHost& host, const std::function<bool()>& cond, int seconds = 20) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    host.Flush();
    Application().ProcessMessages();
    usleep(2000);
  }
  return true;
}

std::unique_ptr<TDoc> RulerDocWindow(int32_t leftIndent) {
  CreateSharedDrawingObjects();
  InstallDocWindow();
  ViewSwitches()[0] = 1;
  ViewSwitches()[1] = 1;
  auto doc = BuildDoc(kDump);
  doc->Par(0)->Format.Set(TParFormat::LeftIndent, leftIndent);
  doc->Form = CreateDocForm(doc.get());
  TWindow* top = doc->Form->TopLevelWindow();
  top->SetBounds(kLeft, kTop, kWidth, kHeight);
  doc->Form->SetBounds(0, 0, kWidth, kHeight);
  doc->Form->ArrangeControls(doc->Form->ClientRect());
  doc->SetZoom(100);
  doc->FormatAllPages();
  doc->ArrangePages();
  top->Show();
  RegisterOpenDoc(doc.get());
  doc->SelectionChanged();
  return doc;
}

void CloseDocWindow(std::unique_ptr<TDoc>& doc) {
  UnregisterOpenDoc(doc.get());
  doc->Form->TopLevelWindow()->Hide();
  ReleaseDocForm(doc->Form, true);
  doc->Form = nullptr;
  doc.reset();
}

double DifferentShare(TBitmap& a, TBitmap& b) {
  int64_t diff = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TColor p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int s = 0; s < 24; s += 8)
        if (std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF)) > 24) {
          ++diff;
          break;
        }
    }
  return static_cast<double>(diff) / std::max<int64_t>(1, int64_t(a.Width()) * a.Height());
}

}  // namespace

TEST(RulerGtk, DraggingTheLeftIndentBoxIndentsTheParagraphAndLibreOfficeReadsIt) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  const std::string dir = ::testing::TempDir() + "/ruler-gtk";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string saved = dir + "/dragged.rtf";
  int32_t indent = 0;
  TRect rulerRect;
  TBitmap screen;
  TRect workArea;
  {
    __lsan::ScopedDisabler noLeakChecks;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    std::unique_ptr<TGtkHost> host = TGtkHost::Create();
    if (!host) {
      if (DisplayRequired()) FAIL() << "no display connection";
      GTEST_SKIP() << "no display connection";
    }
    workArea = host->WorkArea();
    auto doc = RulerDocWindow(720);
    TDocForm& form = *DocFormOf(doc.get());
    ASSERT_TRUE(WaitUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    form.UpdateRulers();
    TRuler& ruler = *form.Rulers[0];
    ASSERT_TRUE(ruler.Visible());
    const TRect box = IndentMarkerRect(2, ruler.Layout.IndentOrigin + ruler.Px(720));
    const int x0 = kLeft + ruler.Left() + (box.left + box.right) / 2, y0 = kTop + ruler.Top() + (box.top + box.bottom) / 2;
    ASSERT_EQ(ruler.HitTest(TPoint{x0 - kLeft - ruler.Left(), y0 - kTop - ruler.Top()}).Kind, 9);
    host->InjectMouseMove(x0, y0);
    host->Flush();
    WaitUntil(*host, [] { return false; }, 0);
    host->InjectButton(1, true);
    ASSERT_TRUE(WaitUntil(*host, [&] { return ruler.Mode == 2; })) << "the press started no drag";
    // An inch to the right, in steps as a hand moves.
    const int dx = ruler.Px(1440);
    for (int step = 1; step <= 8; ++step) {
      host->InjectMouseMove(x0 + dx * step / 8, y0);
      host->Flush();
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
      WaitUntil(*host, [&] { return std::chrono::steady_clock::now() > until; });
    }
    host->InjectButton(1, false);
    ASSERT_TRUE(WaitUntil(*host, [&] { return ruler.Mode == 0; })) << "the release ended no drag";
    indent = doc->Par(0)->Format.Get(TParFormat::LeftIndent);
    EXPECT_EQ(indent, SnapToUnitGrid(720 + 1440, 720, nullptr, false));
    EXPECT_EQ(ruler.State.SelLeft, indent);
    ASSERT_TRUE(WaitUntil(*host, [&] { return host->AllWindowsDrawn(); }));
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
    d.SetWorkArea(workArea);
    auto doc = RulerDocWindow(indent);
    d.Pump();
    TDocForm& form = *DocFormOf(doc.get());
    form.UpdateRulers();
    d.Pump();
    TBitmap* picture = form.Rulers[0]->Picture();
    ASSERT_NE(picture, nullptr);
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
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt,
                       "par|Dragged paragraph|fo:margin-left=" + std::to_string(indent) + "tw"},
                      60, &report))
      << report;
}
