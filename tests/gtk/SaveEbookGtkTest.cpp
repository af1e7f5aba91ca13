// Save as eBook in the program on a private X server, answered by key and mouse events through the
// X server as a user would: File > Save As eBook, a name typed into the save dialog, then in the
// eBook dialog a title typed and the second picture's thumbnail chosen from the cover list. The
// EPUB checker accepts the book, and its cover is the chosen (landscape) picture, not the first
// (portrait) one the dialog proposed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/JpegCodec.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ProgramOnDisplay.h"

namespace {

const char* const kEpubCheckJar = "/usr/share/java/epubcheck.jar";

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
    out += digits[static_cast<unsigned char>(bytes[i]) & 15];
    if (i % 64 == 63) out += '\n';
  }
  return out;
}

using SaveEbookOnTheDisplay = ProgramOnDisplay;

TEST_F(SaveEbookOnTheDisplay, CoverChosenFromTheThumbnailsThroughTheMenuAndDialogs) {
  for (const char* tool : {"openbox", "xwininfo", "import", "java", "unzip"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  if (!std::filesystem::exists(kEpubCheckJar)) {
    if (DisplayRequired()) FAIL() << kEpubCheckJar << " is missing";
    GTEST_SKIP() << "epubcheck is missing";
  }
  // Two pictures of cover size, each in a paragraph of its own: a portrait PNG first, then a
  // landscape JPEG (4.5 by 3.6 inches as shown).
  const std::string doc = root + "birds.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi\n"
                     << "{\\pict\\pngblip\\picw320\\pich400\\picwgoal4800\\pichgoal6000\n"
                     << Hex(MakeTestPicture("png", 320, 400)) << "}\\par\n"
                     << "{\\pict\\jpegblip\\picw432\\pich346\\picwgoal6480\\pichgoal5184\n"
                     << Hex(MakeTestPicture("jpeg", 432, 346)) << "}\\par\n"
                     << "Birds of the river valley.\\par}";
  StartProgram(doc, "Quorvale Word Processor - [birds.rtf]");
  if (HasFatalFailure() || IsSkipped()) return;
  TXUser& user = *this->user;

  // File > Save As eBook, by the menu's accelerators.
  MenuCommand(XK_f, XK_b);
  if (HasFatalFailure()) return;
  TXWindow chooser;
  WaitForDialog("Save Document As eBook", chooser);
  if (HasFatalFailure()) return;
  user.Chord(XK_Control_L, XK_a);
  user.Type("river.epub");
  user.Tap(XK_Return);

  TXWindow dialog;
  WaitForDialog("Save as eBook", dialog);
  if (HasFatalFailure()) return;
  // The title, typed over the proposed one.
  user.Click(dialog.X + 126 + 60, dialog.Y + 12 + 11);
  user.Tap(XK_Home);
  user.Chord(XK_Shift_L, XK_End);
  user.Type("river birds");
  // The cover list opened by a click; the dialog proposed the first picture, one step down is the
  // second.
  const std::set<std::string> before = ScreenWindowIds(display);
  user.Click(dialog.X + 400 + 20, dialog.Y + 12 + 20);
  TXWindow list;
  ASSERT_TRUE(WaitForNewWindow(display, before, 40, 60, list, 30)) << "the cover list did not open";
  // The dialog with its open list of thumbnails, kept beside the build for a look.
  const std::string shot = std::string(ZEX_BINARY_DIR) + "/tests/save-as-ebook-dialog.png";
  Shell("DISPLAY=" + display + " import -silent -window root -crop " + std::to_string(dialog.W) + "x" +
        std::to_string(dialog.H + 200) + "+" + std::to_string(dialog.X) + "+" + std::to_string(dialog.Y) + " '" +
        shot + "'");
  user.Tap(XK_Down);
  user.Tap(XK_Return);
  ASSERT_TRUE(WaitFor([&] { return !WindowViewable(display, list.Id); }, 30)) << "the cover list stayed";
  // Save (the dialog's default button).
  user.Tap(XK_Return);

  const std::string book = root + "river.epub";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(book) && std::filesystem::file_size(book) > 0; }, 60))
      << "no book written\n"
      << ReadWholeFile(root + "zex.log");
  // Written whole once its size stops changing.
  uintmax_t size = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const uintmax_t now = std::filesystem::file_size(book);
        const bool same = now == size;
        size = now;
        return same;
      },
      30));
  const std::string check = Shell("java -cp " + std::string(kEpubCheckJar) + " " + ZEX_SOURCE_DIR +
                                  "/tests/formats/EpubCheckBatch.java '" + book + "' 2>&1");
  EXPECT_NE(check.find("RESULT " + book + " ok"), std::string::npos) << check;
  const std::string opf = Shell("unzip -p '" + book + "' Ops/content.opf");
  EXPECT_NE(opf.find(">river birds</dc:title>"), std::string::npos) << opf;
  EXPECT_NE(opf.find("<meta name=\"cover\" content=\"cover\"/>"), std::string::npos) << opf;
  // The cover is the landscape picture.
  const std::string cover = Shell("unzip -p '" + book + "' Ops/images/cover.jpg");
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ReadJpegSize(reinterpret_cast<const uint8_t*>(cover.data()), cover.size(), width, height));
  EXPECT_GT(width, height) << width << " x " << height;
}

}  // namespace
