// The word processor end to end as a user meets it on a private X server, on a file LibreOffice
// writes and on one pandoc writes: `zex FILE` shows the first page as the headless host paints the
// same file in a window of the same size; a word typed at the start shows, Ctrl+Z brings back the
// first picture, and typed again it is saved under a new name through F12 and the save dialog.
// LibreOffice reads the saved file's words, headings, list and table, and zex started again on it
// shows the word as the headless host paints the saved file. The screen pictures are kept in the
// temporary folder for a look. Enter, Backspace and Ctrl+Z typed into a file LibreOffice wrote
// reach the saved file's paragraphs as LibreOffice reads them.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "tests/support/DocText.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ProgramOnDisplay.h"
#include "tests/support/ScreenLikeHeadless.h"

namespace {

// The text of both inputs.
const char* const kTitle = "Harbour report";
const char* const kIntro = "The first paragraph tells about the harbour and its boats.";
const char* const kSection = "Boats in the bay";
const char* const kItems[] = {"Red sloop", "Blue ketch", "Green dinghy"};
const char* const kCells[][2] = {{"Name", "Length"}, {"Sloop", "Nine"}, {"Ketch", "Twelve"}};
const char* const kClosing = "The closing paragraph ends the report.";
const char* const kWord = "zephyr";

std::string SourceText() {
  std::string text = std::string(kTitle) + "\n" + kIntro + "\n" + kSection + "\n";
  for (const char* item : kItems) text += std::string(item) + "\n";
  for (const auto& row : kCells) text += std::string(row[0]) + " " + row[1] + "\n";
  return text + kClosing + "\n";
}

// A flat OpenDocument text for LibreOffice: two headings, a bulleted list and a table.
std::string SourceFodt() {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
       " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
       " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
       " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
       " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
       "<office:automatic-styles><text:list-style style:name=\"L1\">"
       "<text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xE2\x80\xA2\"/>"
       "</text:list-style></office:automatic-styles>\n<office:body><office:text>\n";
  x << "<text:h text:outline-level=\"1\">" << kTitle << "</text:h>\n<text:p>" << kIntro << "</text:p>\n"
    << "<text:h text:outline-level=\"2\">" << kSection << "</text:h>\n<text:list text:style-name=\"L1\">";
  for (const char* item : kItems) x << "<text:list-item><text:p>" << item << "</text:p></text:list-item>";
  x << "</text:list>\n<table:table table:name=\"Boats\"><table:table-column table:number-columns-repeated=\"2\"/>";
  for (const auto& row : kCells) {
    x << "<table:table-row>";
    for (const char* cell : row) x << "<table:table-cell><text:p>" << cell << "</text:p></table:table-cell>";
    x << "</table:table-row>";
  }
  x << "</table:table>\n<text:p>" << kClosing << "</text:p>\n</office:text></office:body></office:document>\n";
  return x.str();
}

// The same text as Markdown for pandoc.
std::string SourceMarkdown() {
  std::string md = std::string("# ") + kTitle + "\n\n" + kIntro + "\n\n## " + kSection + "\n\n";
  for (const char* item : kItems) md += std::string("- ") + item + "\n";
  md += "\n";
  for (size_t r = 0; r < std::size(kCells); ++r) {
    md += std::string("| ") + kCells[r][0] + " | " + kCells[r][1] + " |\n";
    if (r == 0) md += "|------|------|\n";
  }
  return md + "\n" + kClosing + "\n";
}

// One input: the file the outside tool wrote, the name it is saved under, and what the saved
// file must still show of its structure to tests/files/check_fodt.py.
struct TInput {
  std::string Name, File, Saved;
  std::vector<std::string> Checks;
};

class EndToEndOnTheDisplay : public ScreenLikeHeadless {
 protected:
  // The pages before an edit and after its undo, and the saved file opened again, are to look
  // alike: without the spelling marks that the first edit starts.
  EndToEndOnTheDisplay() {
    picturePrefix = "endtoend-";
    checkAsYouType = false;
  }
  // Steps 1 to 4 of one input on the screen; the saved file is judged afterwards.
  void OpenTypeUndoSaveReopen(const TInput& in) {
    Start(in.File, in.Name + ".rtf");
    if (HasFatalFailure() || IsSkipped()) return;
    // The first page as it opens.
    TScreen first, firstHeadless;
    Headless(in.File, "", firstHeadless);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Settled(firstHeadless.Area, first)) << in.Name << ": the first page never showed\n"
                                                    << ReadWholeFile(root + "zex.log");
    Keep(in.Name + "-opened", first);
    ExpectLikeHeadless(in.Name + "-opened", first, firstHeadless);

    // A word typed at the start shows as the headless window shows it typed there.
    user->Type(std::string(kWord) + " ");
    TScreen typed, typedHeadless;
    ASSERT_TRUE(Settled(firstHeadless.Area, typed, &first)) << in.Name << ": the typed word never showed";
    Keep(in.Name + "-typed", typed);
    Headless(in.File, std::string(kWord) + " ", typedHeadless);
    if (HasFatalFailure()) return;
    ExpectLikeHeadless(in.Name + "-typed", typed, typedHeadless);

    // Ctrl+Z takes it back: the first picture again, the caret aside.
    user->Chord(XK_Control_L, XK_z);
    TScreen undone;
    ASSERT_TRUE(Settled(firstHeadless.Area, undone, &typed)) << in.Name << ": Ctrl+Z changed nothing on the screen";
    Keep(in.Name + "-undone", undone);
    EXPECT_LE(Differing(undone.Picture, undone.Area, first.Picture, first.Area), kCaretPixels)
        << in.Name << ": after Ctrl+Z the page is not as it opened";

    // Typed again and saved under a new name: F12, the name, Enter.
    user->Type(std::string(kWord) + " ");
    TScreen again;
    ASSERT_TRUE(Settled(firstHeadless.Area, again, &undone)) << in.Name << ": the word typed again never showed";
    user->Tap(XK_F12);
    TXWindow chooser;
    WaitForDialog("Save Document As", chooser);
    if (HasFatalFailure()) return;
    user->Chord(XK_Control_L, XK_a);
    user->Type(in.Name + "saved.rtf");
    user->Tap(XK_Return);
    TXWindow renamed;
    ASSERT_TRUE(WaitForWindow(display, "Quorvale Word Processor - [" + in.Name + "saved.rtf]", renamed, 60))
        << in.Name << ": the window never took the saved file's name\n"
        << ReadWholeFile(root + "zex.log");
    ASSERT_TRUE(SysFileExists(in.Saved)) << in.Saved;

    // Closed as a user closes it, and started again on the saved file.
    user->Chord(XK_Alt_L, XK_F4);
    EXPECT_EQ(zex.WaitExit(60), 0) << in.Name << ": zex did not end when its window closed\n"
                                   << ReadWholeFile(root + "zex.log");
    if (HasFatalFailure()) return;
    Start(in.Saved, in.Name + "saved.rtf");
    if (HasFatalFailure()) return;
    TScreen reopened, reopenedHeadless;
    Headless(in.Saved, "", reopenedHeadless);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Settled(reopenedHeadless.Area, reopened)) << in.Name << ": the saved file's page never showed";
    Keep(in.Name + "-reopened", reopened);
    ExpectLikeHeadless(in.Name + "-reopened", reopened, reopenedHeadless);
    // The saved page looks as it did when the word was typed (the two carets aside).
    EXPECT_LE(Differing(reopened.Picture, reopened.Area, typed.Picture, typed.Area), 2 * kCaretPixels)
        << in.Name << ": the saved file does not show the page as it was typed";
    user->Chord(XK_Alt_L, XK_F4);
    EXPECT_EQ(zex.WaitExit(60), 0) << in.Name << ": zex did not end the second time";
  }
};

TEST_F(EndToEndOnTheDisplay, OpenTypeUndoSaveAndReopenFilesOfLibreOfficeAndPandoc) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "pandoc"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string lo = root + "lo";
  std::vector<TInput> inputs = {
      {"office", root + "office.rtf", root + "officesaved.rtf",
       {"parstyle|Harbour report|Heading 1", "parstyle|Boats in the bay|Heading 2", "list|Blue ketch|1|\xE2\x80\xA2",
        "table|3|2"}},
      // pandoc writes headings as large bold paragraphs and bullets as text before a hanging indent.
      {"pandoc", root + "pandoc.rtf", root + "pandocsaved.rtf",
       {"span|Harbour report|fo:font-weight=bold", "span|Harbour report|fo:font-size=18pt",
        "span|Boats in the bay|fo:font-size=16pt", "par|Blue ketch|fo:margin-left=360tw", "table|3|2"}},
  };
  std::ofstream(root + "office.fodt") << SourceFodt();
  std::ofstream(root + "pandoc.md") << SourceMarkdown();
  ASSERT_TRUE(RunLibreOfficeBatch(lo, {{root + "office.fodt", inputs[0].File, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(inputs[0].File)) << "LibreOffice wrote no RTF";
  ASSERT_TRUE(RunTool({"pandoc", "-s", "-f", "markdown", "-t", "rtf", "-o", inputs[1].File, root + "pandoc.md"}, 60));

  for (const TInput& in : inputs) {
    SCOPED_TRACE(in.Name);
    OpenTypeUndoSaveReopen(in);
    if (HasFatalFailure() || IsSkipped()) return;
  }

  // LibreOffice reads both saved files, as text and as flat OpenDocument, in one run.
  std::vector<TLibreOfficeJob> jobs;
  for (const TInput& in : inputs) {
    jobs.push_back({in.Saved, root + in.Name + "saved.txt", "Text (encoded)", "UTF8"});
    jobs.push_back({in.Saved, root + in.Name + "saved.fodt", "OpenDocument Text Flat XML", ""});
  }
  ASSERT_TRUE(RunLibreOfficeBatch(lo, jobs));
  std::vector<std::string> expected = LetterWords(SourceText());
  expected.insert(expected.begin(), kWord);
  for (const TInput& in : inputs) {
    SCOPED_TRACE(in.Name);
    const std::string text = ReadWholeFile(root + in.Name + "saved.txt");
    EXPECT_EQ(LetterWords(text), expected) << text;
    std::vector<std::string> checker = {"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py",
                                        root + in.Name + "saved.fodt"};
    checker.insert(checker.end(), in.Checks.begin(), in.Checks.end());
    std::string report;
    EXPECT_TRUE(RunTool(checker, 60, &report)) << report;
  }
}

// The saved file's paragraphs as LibreOffice reads them: one line of its text output each.
std::vector<std::string> ParagraphLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// The bands of rows holding dark pixels in a picture's rectangle, top to bottom: the lines of text
// (a descender's faint row joined to its line), and the caret where it stands apart from them.
std::vector<std::pair<int, int>> DarkBands(TBitmap& picture, const TRect& r) {
  std::vector<std::pair<int, int>> bands;
  for (int y = r.top; y < r.bottom; ++y) {
    bool dark = false;
    for (int x = r.left; x < r.right && !dark; ++x) dark = (picture.GetPixel(x, y) & 0xFF) < 64;
    if (!dark) continue;
    if (!bands.empty() && bands.back().second >= y - 3)
      bands.back().second = y;
    else
      bands.push_back({y, y});
  }
  return bands;
}

// Enter splits paragraphs, Backspace takes back letters and at a paragraph's start joins it to the
// one before, Ctrl+Z undoes that join alone; Ctrl+S saves. The screen showed the page as the
// headless host paints the saved file, and LibreOffice reads its paragraphs.
TEST_F(EndToEndOnTheDisplay, EnterBackspaceAndCtrlZReachTheSavedParagraphs) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::ofstream(root + "keys.txt") << "Original words here\n";
  const std::string doc = root + "keys.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "keys.txt", doc, "Rich Text Format", ""}}));
  ASSERT_TRUE(SysFileExists(doc)) << "LibreOffice wrote no RTF";
  Start(doc, "keys.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  TScreen opened, openedHeadless;
  Headless(doc, "", openedHeadless);
  if (HasFatalFailure()) return;
  constexpr long long kLineDark = 60;
  ASSERT_TRUE(Settled(openedHeadless.Area, opened, nullptr, kLineDark)) << "the document never settled\n"
                                                                        << ReadWholeFile(root + "zex.log");

  // The caret starts at the document's start.
  user->Type("Hello");
  user->Tap(XK_Return);
  user->Type("world");
  user->Tap(XK_Return);
  user->Type("typo");
  for (int i = 0; i < 4; ++i) user->Tap(XK_BackSpace);
  user->Tap(XK_BackSpace);  // at the paragraph's start: "world" and the old line join
  TScreen keyed;
  ASSERT_TRUE(Settled(openedHeadless.Area, keyed, &opened, kLineDark)) << "the keys never showed";
  Keep("keys-joined", keyed);
  user->Chord(XK_Control_L, XK_z);
  TScreen undone;
  ASSERT_TRUE(Settled(openedHeadless.Area, undone, &keyed, kLineDark)) << "Ctrl+Z changed nothing on the screen";
  Keep("keys-undone", undone);
  // The caret stands on the paragraph it is in: the page shows three lines and nothing below them,
  // in either phase of the caret's blinking (the text column, without the scroll bars).
  const TRect column{undone.Area.left + 20, undone.Area.top, undone.Area.right - 40, undone.Area.bottom - 40};
  for (int i = 0; i < 6; ++i) {
    TBitmap now;
    ASSERT_TRUE(WindowPicture(display, "root", root + "screen.ppm", now));
    const auto bands = DarkBands(now, column);
    std::string listed;
    for (const auto& b : bands) listed += " " + std::to_string(b.first - column.top) + "-" + std::to_string(b.second - column.top);
    EXPECT_EQ(bands.size(), 3u) << "picture " << i << " after Ctrl+Z, bands of rows" << listed;
    usleep(200000);
  }

  const long long stamp = ModifiedNs(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60)) << "Ctrl+S saved nothing\n"
                                                                      << ReadWholeFile(root + "zex.log");
  user->Chord(XK_Alt_L, XK_F4);
  EXPECT_EQ(zex.WaitExit(60), 0) << "zex did not end when its window closed\n" << ReadWholeFile(root + "zex.log");
  // The screen after Ctrl+Z showed the page as the headless host paints the saved file.
  ASSERT_TRUE(SysCopyFile(doc, HeadlessCopy(doc), scfOverwrite));
  TScreen savedHeadless;
  Headless(doc, "", savedHeadless);
  if (HasFatalFailure()) return;
  ExpectLikeHeadless("keys-undone", undone, savedHeadless);

  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, root + "keyssaved.txt", "Text (encoded)", "UTF8"}}));
  const std::string saved = ReadWholeFile(root + "keyssaved.txt");
  EXPECT_EQ(ParagraphLines(saved), (std::vector<std::string>{"Hello", "world", "Original words here"})) << saved;
}

}  // namespace
