// Selected text dragged out of a document window into another program's window through the X
// server: that program receives it as plain text and as RTF, which LibreOffice reads as the same
// text; the drop is a copy, so the document keeps the text.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "platform/host/gtk/GtkHost.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/XDndSource.h"
#include "tests/support/XSession.h"
#include "tests/support/Xvfb.h"

class DragOutGtk : public ScratchHome {};

TEST_F(DragOutGtk, TextDraggedIntoAnotherProgramArrivesAsTextAndRtf) {
  REQUIRE_TOOL("soffice");
  TXvfb xvfb;
  std::string why, body, error, text, rtf;
  std::vector<std::string> offered;
  bool dropped = false;
  const uint32_t savedEdit = EditOptions.Flags;
  EditOptions.Flags |= 1u;  // drag and drop on
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    auto doc = ShowInDocWindow(BuildPars({R"("alpha beta gamma")"}), TRect{20, 30, 420, 330});
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    doc->SelectRange(0, 6, 0, 10, 0);  // "beta"
    Settle(*host);
    const TPoint at = CharPoint(*doc, 0, 8);
    const TPoint from = ScreenPoint(doc->Form, at.x, at.y);
    // The other program's window, right of the document window.
    TXDndTarget other(xvfb.Display(), 520, 60, 300, 200);
    ASSERT_TRUE(other.Ok());
    // The other program and the hand work on their own connections while this thread keeps the
    // window's events flowing.
    std::atomic<bool> received{false}, done{false};
    std::thread program([&] {
      dropped = other.AwaitDrop({"text/rtf", "text/plain;charset=utf-8", "UTF8_STRING"}, 40);
      error = other.Error;
      received = true;
    });
    std::thread hand([&] {
      TXUser user(xvfb.Display());
      if (user.Ok()) user.Drag(from.x, from.y, 670, 160);
      done = true;
    });
    PumpUntil(*host, [&] { return done.load() && received.load(); }, 60);
    hand.join();
    program.join();
    Settle(*host);
    offered = other.Offered;
    for (const auto& [type, bytes] : other.Data) {
      if (type == "text/rtf") rtf = bytes;
      else if (text.empty()) text = bytes;
    }
    body = BodyText(*doc);
    CloseDocWindow(doc);
  }
  EditOptions.Flags = savedEdit;
  ASSERT_TRUE(dropped) << error;
  std::ostringstream types;
  for (const std::string& t : offered) types << t << ' ';
  EXPECT_EQ(text, "beta") << "offered: " << types.str();
  // A copy: the document keeps its text.
  EXPECT_EQ(body, "alpha beta gamma");
  ASSERT_EQ(rtf.compare(0, 5, "{\\rtf"), 0) << "offered: " << types.str();
  std::ofstream(root + "dragged.rtf", std::ios::binary) << rtf;
  ASSERT_TRUE(ConvertWithLibreOffice("dragout", {root + "dragged.rtf"}, "txt:Text (encoded):UTF8", root + "out"));
  std::ifstream converted(root + "out/dragged.txt");
  std::string read((std::istreambuf_iterator<char>(converted)), {});
  if (read.compare(0, 3, "\xEF\xBB\xBF") == 0) read.erase(0, 3);
  while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
  EXPECT_EQ(read, "beta");
}
