// Scrolling a document window on a private X server with input sent through the server: wheel
// notches, Shift+wheel and Ctrl+wheel (a real zoom step through the command layer) over the text,
// and a drag of the vertical thumb to the middle of its bar with the scroll tip beside it naming
// the page and the headings there. The document is the generated long one with its headings in
// heading styles, saved as RTF and opened from the file. Each picture of the window on the
// display is compared with the headless rendering of the same file at the same size, zoom and
// scroll position.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "controls/ScrollBarEx.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/StateFlags.h"
#include "document/Styles.h"
#include "docwindow/DocForm.h"
#include "docwindow/Scrolling.h"
#include "files/Dispatcher.h"
#include "files/ReadContext.h"
#include "foundation/MenuResources.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hints.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/LongDocument.h"
#include "tests/support/Xvfb.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

// The generated long document with its headings in two heading styles by turns, so that the
// scroll tip has a path of headings to show.
std::string LongDocumentWithHeadings() {
  const std::string dump = LongDocumentDump(GenerateLongText(20));
  std::string out;
  int heading = 0;
  for (size_t at = 0; at < dump.size();) {
    size_t end = dump.find('\n', at);
    if (end == std::string::npos) end = dump.size();
    std::string line = dump.substr(at, end - at);
    at = end + 1;
    if (line.rfind("section ", 0) == 0) {
      out += line +
             "\nstyle 0 \"Normal\" id=0 base=-1 next=0\n"
             "style 1 \"Heading 1\" id=1 base=0 next=0\nstyle 2 \"Heading 2\" id=2 base=0 next=0\n";
      continue;
    }
    if (line.find("{Size=28}") != std::string::npos) {
      const size_t space = line.find(' ', 4);
      line.insert(space + 1, "format{Style=" + std::to_string(1 + heading++ % 2) + "} ");
    }
    out += line + "\n";
  }
  return out;
}

// The file's document as the program opens it; null when it cannot be read.
std::unique_ptr<TDoc> OpenFile(const std::string& path) {
  TDocOpeningOptions options;
  options.Path = Utf8ToWide(path);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  if (!doc->Load(options)) return nullptr;
  return doc;
}

std::unique_ptr<TDoc> LongDocWindow(const std::string& path) {
  std::unique_ptr<TDoc> doc = OpenFile(path);
  if (!doc) return nullptr;
  doc = ShowInDocWindow(std::move(doc), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
  // A document opened without a window has no view state; the program opens its documents with
  // their windows, whose view the zoom step keeps a point of.
  doc->SetFlag(dsNoView, false);
  return doc;
}

// A picture of the document area on the display and where the view was.
struct TShot {
  std::string Name;
  int32_t ScrollX = 0, ScrollY = 0, Zoom = 100;
  std::unique_ptr<TBitmap> Screen;
};

}  // namespace

TEST(ScrollGtk, WheelShiftWheelCtrlWheelAndThumbDragMatchTheHeadlessView) {
  TXvfb xvfb;
  if (!xvfb.Start()) {
    if (DisplayRequired()) FAIL() << "Xvfb cannot start";
    GTEST_SKIP() << "Xvfb cannot start here";
  }
  // The document saved as RTF through the writer, the file both hosts open.
  const std::string path = ::testing::TempDir() + "/scroll-gtk-" + std::to_string(getpid()) + ".rtf";
  {
    std::unique_ptr<TDoc> built = BuildDoc(LongDocumentWithHeadings());
    const std::string rtf = DocumentRtf(*built);
    ASSERT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    std::ofstream file(path, std::ios::binary);
    file << rtf;
    ASSERT_TRUE(file.good());
  }
  std::vector<TShot> shots;
  TRect workArea, textArea;
  WideString tipText;
  int32_t tipPage = -1;
  std::vector<WideString> headings;
  {
    __lsan::ScopedDisabler noLeakChecks;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    std::unique_ptr<TGtkHost> host = TGtkHost::Create();
    if (!host) {
      if (DisplayRequired()) FAIL() << "no display connection";
      GTEST_SKIP() << "no display connection";
    }
    workArea = host->WorkArea();
    // Ctrl+wheel's zoom step runs in the command layer.
    TCommandLinks saved = CommandLinks();
    InstallCommandLayer();
    auto doc = LongDocWindow(path);
    ASSERT_NE(doc, nullptr) << "the saved file does not open";
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p)
      if (const TStyle* style = doc->Par(p)->GetStyle(); style && style->IsHeading()) {
        headings.emplace_back();
        doc->GetParDisplayText(p, headings.back());
      }
    ASSERT_GT(headings.size(), 10u) << "the headings lost their styles in the file";
    // The document the commands act on, as the shown one is in the program.
    PushActiveDocument(doc.get());
    TDocForm& form = *DocFormOf(doc.get());
    textArea = form.TextRect;
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    auto shoot = [&](const std::string& name) {
      ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
      TShot s{name, doc->ScrollX, doc->ScrollY, doc->Zoom, std::make_unique<TBitmap>()};
      ASSERT_TRUE(host->Screenshot(
          TRect{kLeft + textArea.left, kTop + textArea.top, kLeft + textArea.right, kTop + textArea.bottom},
          *s.Screen));
      shots.push_back(std::move(s));
    };
    const int cx = kLeft + textArea.Width() / 2, cy = kTop + textArea.Height() / 2;
    host->InjectMouseMove(cx, cy);
    host->Flush();
    // Three notches towards the user: 3 lines of 16 pixels each.
    for (int i = 0; i < 3; ++i) {
      host->InjectButton(5, true);
      host->InjectButton(5, false);
    }
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->ScrollY == 144; })) << doc->ScrollY;
    shoot("wheel");
    // Shift+wheel: a page a notch.
    const int32_t before = doc->ScrollY, page = form.ScrollBars[sbVertical].PageSize;
    host->InjectKey(VK_SHIFT, true);
    host->InjectButton(5, true);
    host->InjectButton(5, false);
    host->InjectKey(VK_SHIFT, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->ScrollY == before + page; })) << doc->ScrollY;
    shoot("shift-wheel");
    // Ctrl+wheel away from the user zooms in by a tenth around the pointer.
    host->InjectKey(VK_CONTROL, true);
    host->InjectButton(4, true);
    host->InjectButton(4, false);
    host->InjectKey(VK_CONTROL, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return doc->Zoom == 110; })) << "no zoom step: " << doc->Zoom;
    shoot("ctrl-wheel");
    // The thumb dragged to the middle of the bar: the tip names the page while it moves.
    TScrollBarEx& bar = *form.VertBar;
    const TRect thumb = bar.PartRect(TScrollBarEx::sbThumb), track = bar.PartRect(TScrollBarEx::sbTrack);
    const int bx = kLeft + bar.Left() + (thumb.left + thumb.right) / 2;
    host->InjectMouseMove(bx, kTop + bar.Top() + (thumb.top + thumb.bottom) / 2);
    host->Flush();
    host->InjectButton(1, true);
    const int middle = kTop + bar.Top() + (track.top + track.bottom) / 2;
    for (int step = 1; step <= 8; ++step) {
      host->InjectMouseMove(bx, kTop + bar.Top() + (thumb.top + thumb.bottom) / 2 +
                                    (middle - kTop - bar.Top() - (thumb.top + thumb.bottom) / 2) * step / 8);
      host->Flush();
      // A moment for each move to arrive, as a hand would take.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
      PumpUntil(*host, [&] { return std::chrono::steady_clock::now() > until; });
    }
    ASSERT_TRUE(PumpUntil(*host, [&] {
      return form.ScrollTipWindow && form.ScrollTipWindow->Visible() && host->AllWindowsDrawn();
    })) << "no scroll tip during the drag";
    tipText = form.ScrollTipText;
    tipPage = form.ScrollTipPage;
    // The tip on the screen, beside the bar, kept for a look.
    {
      TBitmap tip;
      const TRect r = form.ScrollTipWindow->BoundsRect();
      ASSERT_TRUE(host->Screenshot(TRect{r.left - 40, r.top - 10, kLeft + kWidth, r.bottom + 10}, tip));
      tip.Canvas().SaveToPngFile(::testing::TempDir() + "/scroll-tip.png");
    }
    host->InjectButton(1, false);
    ASSERT_TRUE(PumpUntil(*host, [&] { return form.ScrollTipWindow == nullptr; })) << "the tip stayed";
    // Time for the display to take the tip away and show the window under it again.
    Settle(*host, 300);
    EXPECT_GT(doc->ScrollY, doc->ExtentY / 4);
    shoot("thumb");
    PopActiveDocument();
    CommandLinks() = saved;
    CloseDocWindow(doc);
    host->Flush();
  }
  // "Page N" of the page at the thumb, then the headings there, one a line.
  const std::string tip(tipText.begin(), tipText.end());
  ASSERT_GE(tipPage, 0);
  const size_t cr = tipText.find(u'\r');
  EXPECT_EQ(tipText.substr(0, cr), u"Page " + Utf8ToWide(std::to_string(tipPage + 1))) << tip;
  ASSERT_NE(cr, WideString::npos) << "no heading in the tip: " << tip;
  const size_t end = tipText.find(u'\r', cr + 1);
  WideString firstHeading = tipText.substr(cr + 1, end == WideString::npos ? WideString::npos : end - cr - 1);
  while (!firstHeading.empty() && firstHeading[0] == u' ') firstHeading.erase(0, 1);
  EXPECT_NE(std::find(headings.begin(), headings.end(), firstHeading), headings.end()) << tip;
  // A deeper heading below it is indented by seven spaces a level.
  if (end != WideString::npos) {
    EXPECT_EQ(tipText.substr(end + 1, 8).find_first_not_of(u' '), 7u) << tip;
  }

  THeadlessDriver d;
  d.SetWorkArea(workArea);
  auto doc = LongDocWindow(path);
  ASSERT_NE(doc, nullptr);
  d.Pump();
  for (TShot& s : shots) {
    SCOPED_TRACE(s.Name);
    if (doc->Zoom != s.Zoom) doc->SetZoom(s.Zoom);
    doc->ScrollToXY(s.ScrollX, s.ScrollY);
    doc->Form->TopLevelWindow()->Invalidate();
    d.Pump();
    TBitmap* b = doc->Form->TopLevelWindow()->Buffer();
    TBitmap headless;
    headless.SetSize(textArea.Width(), textArea.Height());
    headless.Canvas().CopyRect(TRect{0, 0, textArea.Width(), textArea.Height()}, b->Canvas(), textArea);
    headless.SetPixelFormat(pf24bit);
    ASSERT_EQ(s.Screen->Width(), headless.Width());
    ASSERT_EQ(s.Screen->Height(), headless.Height());
    const double share = DifferentShare(*s.Screen, headless);
    if (share > 0.01) {
      s.Screen->Canvas().SaveToPngFile(::testing::TempDir() + "/" + s.Name + "-screen.png");
      headless.Canvas().SaveToPngFile(::testing::TempDir() + "/" + s.Name + "-headless.png");
    }
    EXPECT_LE(share, 0.01) << "pictures kept in " << ::testing::TempDir();
  }
  CloseDocWindow(doc);
  std::remove(path.c_str());
}
