// A file list dropped on a document window by another X client, as a file manager drops it: the
// file's content is inserted where it was let go, and the file itself is left alone.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "platform/host/gtk/GtkHost.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/XDndSource.h"
#include "tests/support/Xvfb.h"

class FileDropGtk : public ScratchHome {};

std::string UriOf(const std::string& path) {
  std::string out = "file://";
  for (char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

TEST_F(FileDropGtk, AFileDroppedByAnotherProgramIsInsertedAtThePoint) {
  TXvfb xvfb;
  std::string why, body, error;
  bool taken = false;
  const std::string path = root + "dropped note.txt";
  std::ofstream(path) << "dropped words";
  const uint32_t savedEdit = EditOptions.Flags;
  EditOptions.Flags |= 1u;      // drag and drop on
  EditOptions.Flags &= ~0x30u;  // no word snapping, no spaces added
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    auto doc = ShowInDocWindow(BuildPars({R"("one two")"}), TRect{20, 30, 520, 330});
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    Settle(*host);
    const TPoint at = CharPoint(*doc, 0, 4);
    const TPoint screen = ScreenPoint(doc->Form, at.x, at.y);
    std::atomic<bool> done{false};
    std::thread other([&] {
      TXDndSource source(xvfb.Display());
      if (!source.Ok()) {
        error = "no second connection";
      } else {
        taken = source.DropUriList(screen.x, screen.y, UriOf(path) + "\r\n");
        error = source.Error;
      }
      done = true;
    });
    PumpUntil(*host, [&] { return done.load(); }, 40);
    other.join();
    Settle(*host);
    body = BodyText(*doc);
    CloseDocWindow(doc);
  }
  EditOptions.Flags = savedEdit;
  EXPECT_TRUE(taken) << error;
  EXPECT_EQ(body, "one dropped wordstwo");
  std::ifstream kept(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "dropped words");
}
