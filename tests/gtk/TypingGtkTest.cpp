// Typing into the program on a private X server, by key events through the X server as a user
// would: the opened document's window has the keyboard, and typed letters appear in it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ProgramOnDisplay.h"

namespace {

using TypingOnTheDisplay = ProgramOnDisplay;

TEST_F(TypingOnTheDisplay, LettersTypedIntoTheOpenedDocumentAppear) {
  for (const char* tool : {"openbox", "xwininfo", "import"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string doc = root + "a.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi Short line.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [a.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  // Ink on the screen once the document is drawn and stays put.
  long long before = -1;
  ASSERT_TRUE(WaitFor([&] {
    const long long now = DarkPixels(display, main.Id, root + "before.ppm");
    const bool same = now > 0 && std::abs(now - before) < 40;
    before = now;
    return same;
  }, 30)) << "the document never settled";
  // Ten broad letters add far more ink than the caret's blinking takes away or adds.
  user->Type("wwwwwwwwww");
  long long after = 0;
  EXPECT_TRUE(WaitFor([&] { return (after = DarkPixels(display, main.Id, root + "after.ppm")) > before + 300; }, 30))
      << "no typed letters on the screen: " << before << " dark pixels before, " << after << " after\n"
      << ReadWholeFile(root + "zex.log");
  Shell("cp '" + root + "after.ppm' '" + std::string(ZEX_BINARY_DIR) + "/tests/typing-after.ppm'");
}

}  // namespace
