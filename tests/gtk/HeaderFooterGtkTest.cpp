// Headers and footers as a user reaches them on a private X server, input through the server: in
// a letter pandoc and LibreOffice wrote, which has neither, a double click in the top margin at
// 50 % zoom and one in the bottom margin open a new header and footer that take the typed words,
// and Ctrl+S saves them there with the body as it was, as LibreOffice reads the file. A header
// LibreOffice wrote, entered and left by double clicks, stands on the screen once, in its place.
// Where the page lies comes from the same window built without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "docwindow/DocForm.h"
#include "files/Dispatcher.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/HeadlessMainWindow.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/UserAtTheScreen.h"
#include "tests/support/UserDocuments.h"

#include <X11/keysym.h>

namespace {

class HeaderFooterOnTheDisplay : public UserAtTheScreen {
 protected:
  HeaderFooterOnTheDisplay() { picturePrefix = "headerfooter-"; }

  // A point of the first page (document pixels from its corner) in the headless main window.
  static TPoint OnFirstPage(int32_t x, int32_t y) {
    TDoc* doc = GetActiveDoc();
    const TRect page = doc->Pages->Get<TPage>(0)->PixelBounds;
    TDocForm* form = DocFormOf(doc);
    return form->ClientToTopLevel(form->DocToClient(page.left + x, page.top + y));
  }
  void DoubleClickAt(TPoint p) {
    user->DoubleClick(main.X + p.x, main.Y + p.y);
    usleep(400000);
  }
  // The rows of an area of the screen holding ink (the dimmed grey of the part not edited too),
  // from the area's top.
  static std::vector<int32_t> DarkRows(TScreen& screen, const TRect& band) {
    std::vector<int32_t> rows;
    TBitmap& b = screen.Picture;
    for (int32_t y = band.top; y < band.bottom; ++y)
      for (int32_t x = band.left; x < band.right; ++x)
        if ((b.GetPixel(x, y) & 0xFF) < 160) {
          rows.push_back(y - band.top);
          break;
        }
    return rows;
  }
};

// A letter without header or footer: double clicks in its margins at 50 % zoom open a header and a
// footer, and the words typed there are saved there; the body keeps its paragraphs.
TEST_F(HeaderFooterOnTheDisplay, DoubleClicksInTheMarginsOpenANewHeaderAndFooter) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "pandoc", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  std::string file;
  ASSERT_TRUE(WriteLetterRtf(root, file));
  Start(file, "letter.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  THeadlessMainWindow headless(root + "home", main.W, main.H);
  ASSERT_TRUE(headless.Open(HeadlessCopy(file)));
  const TRect area = headless.ActiveDocWindowArea();
  TScreen first;
  ASSERT_TRUE(Settled(area, first)) << "the letter never showed\n" << ReadWholeFile(root + "zex.log");
  // Five notches of the wheel with Ctrl, towards the user, at the middle of the document: 50 %.
  TDoc* doc = GetActiveDoc();
  ASSERT_TRUE(doc && doc->Form);
  const TRect text = doc->Form->TextRect;
  const TPoint middle{(text.left + text.right) / 2, (text.top + text.bottom) / 2};
  const TPoint at = doc->Form->ClientToTopLevel(middle);
  Application().SetKeyDown(VK_CONTROL, true);
  for (int i = 0; i < 5; ++i) {
    headless.Driver().Wheel(doc->Form, middle.x, middle.y, -1);
    headless.Driver().Pump();
  }
  Application().SetKeyDown(VK_CONTROL, false);
  ASSERT_EQ(doc->Zoom, 50);
  user->MoveTo(main.X + at.x, main.Y + at.y);
  user->Press(XK_Control_L, true);
  for (int i = 0; i < 5; ++i) user->Click(main.X + at.x, main.Y + at.y, 5);
  user->Press(XK_Control_L, false);
  TScreen zoomed, shown;
  ASSERT_TRUE(Settled(area, zoomed, &first)) << "the zoom never changed\n" << Screen("unzoomed");
  shown.Area = area;
  shown.Picture.AssignBitmap(headless.Picture());
  ExpectLikeHeadless("zoomed", zoomed, shown);
  if (HasFailure()) return;

  // Half-way between the page's edges and its text, where no header or footer stands.
  const TRect page = doc->Pages->Get<TPage>(0)->PixelBounds;
  const int32_t top = doc->TwipsToPixelsY(doc->Pages->Get<TPage>(0)->GetTopMargin()) / 2;
  const int32_t bottom = doc->TwipsToPixelsY(doc->Pages->Get<TPage>(0)->GetBottomMargin()) / 2;
  DoubleClickAt(OnFirstPage(page.Width() / 2, top));
  user->Type("Qheader words");
  // Back to the body (a word of the last paragraph), then down to the footer.
  DoubleClickAt(TextPoint(ParBeginning(*doc, u"And the third"), 6));
  DoubleClickAt(OnFirstPage(page.Width() / 2, page.Height() - bottom));
  user->Type("Qfooter words");

  const std::string before = ReadWholeFile(file);
  Keys({XK_Control_L}, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(file) != before && ReadWholeFile(file).find("Qfooter") != std::string::npos; }, 60))
      << "the letter was not saved with the footer\n" << Screen("unsaved");
  const std::string fodt = root + "saved.fodt", txt = root + "saved.txt";
  ASSERT_TRUE(RunLibreOfficeBatch(
      root + "lo", {{file, fodt, "OpenDocument Text Flat XML", ""}, {file, txt, "Text (encoded)", "UTF8"}}));
  std::string report;
  EXPECT_TRUE(RunTool({"python3", ZEX_SOURCE_DIR "/tests/files/check_fodt.py", fodt, "header|Qheader words",
                       "footer|Qfooter words"},
                      60, &report))
      << report;
  // The body is the letter as it came: its heading and paragraphs, each whole.
  const std::vector<std::string> lines = TextLines(ReadWholeFile(txt));
  EXPECT_EQ(lines, (std::vector<std::string>{kLetterHeading, kLetterFirst, kLetterSecond, kLetterThird}))
      << ReadWholeFile(txt);
}

// A header LibreOffice wrote: entering it by a double click shows its text where it stood, and
// leaving it by a double click in the body leaves it there once, the first body lines as before.
TEST_F(HeaderFooterOnTheDisplay, AHeaderEnteredAndLeftStandsOnceInItsPlace) {
  for (const char* tool : {"openbox", "xwininfo", "import", "soffice"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  const std::string source = WriteFile(
      "source.fodt",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\""
      " office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
      "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties"
      " fo:page-width=\"8.5in\" fo:page-height=\"11in\" fo:margin-top=\"0.5in\" fo:margin-bottom=\"0.5in\""
      " fo:margin-left=\"1in\" fo:margin-right=\"1in\"/><style:header-style><style:header-footer-properties"
      " fo:min-height=\"0in\" fo:margin-bottom=\"0.1in\"/></style:header-style></style:page-layout>"
      "</office:automatic-styles>\n"
      "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
      "<style:header><text:p>Orchard header HHHH</text:p></style:header></style:master-page></office:master-styles>\n"
      "<office:body><office:text><text:p>The orchard report</text:p>"
      "<text:p>The orchard grows apples and pears.</text:p><text:p>A third paragraph closes it.</text:p>"
      "</office:text></office:body></office:document>\n");
  const std::string file = root + "header.rtf";
  ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{source, file, "Rich Text Format", ""}}));
  ASSERT_NE(ReadWholeFile(file).find("Orchard header"), std::string::npos) << "LibreOffice wrote no header";
  Start(file, "header.rtf");
  if (HasFatalFailure() || IsSkipped()) return;
  THeadlessMainWindow headless(root + "home", main.W, main.H);
  ASSERT_TRUE(headless.Open(HeadlessCopy(file)));
  const TRect area = headless.ActiveDocWindowArea();
  TDoc* doc = GetActiveDoc();
  ASSERT_TRUE(doc && doc->Pages && doc->Pages->Count > 0);
  TPage& page = *doc->Pages->Get<TPage>(0);
  ASSERT_NE(page.HeaderBox, nullptr) << "the header did not come in";
  const int32_t last = ParBeginning(*doc, u"A third");
  ASSERT_GE(last, 0);
  // From the page's top edge down to the middle of the second body line, between the margins
  // (whose dotted lines stay out).
  const TBox& part = *page.HeaderBox;
  const TPoint corner = OnFirstPage(doc->TwipsToPixelsX(part.Bounds.left + part.Insets.left) + 3, 0);
  const int32_t width = doc->TwipsToPixelsX(part.Bounds.Width() - part.Insets.left - part.Insets.right) - 6;
  const TRect band =
      OnScreen(TRect{corner.x, corner.y, corner.x + width, TextPoint(ParBeginning(*doc, u"The orchard grows"), 0).y});
  const int32_t headerTop = doc->TwipsToPixelsY(page.HeaderBox->Bounds.top);
  const int32_t headerBottom = doc->TwipsToPixelsY(page.HeaderBox->Bounds.bottom);
  const TPoint inHeader = OnFirstPage(doc->TwipsToPixelsX(page.HeaderBox->Bounds.left + page.HeaderBox->Insets.left) + 20,
                                      (headerTop + headerBottom) / 2);

  // The caret waits at the end, away from the rows compared.
  Keys({XK_Control_L}, XK_End);
  TScreen before, editing, after;
  ASSERT_TRUE(Settled(area, before)) << "the document never showed\n" << ReadWholeFile(root + "zex.log");
  const std::vector<int32_t> shown = DarkRows(before, band);
  std::vector<int32_t> headerRows;
  for (int32_t y : shown)
    if (y >= headerTop && y < headerBottom) headerRows.push_back(y);
  ASSERT_FALSE(headerRows.empty()) << "no header on the screen";
  Keep("before", before);

  DoubleClickAt(inHeader);
  ASSERT_TRUE(Settled(area, editing, &before)) << "entering the header changed nothing\n" << Screen("not-entered");
  Keep("editing", editing);
  const std::vector<int32_t> edited = DarkRows(editing, band);
  std::vector<int32_t> blank;
  for (int32_t y : headerRows)
    if (std::find(edited.begin(), edited.end(), y) == edited.end()) blank.push_back(y);
  EXPECT_TRUE(blank.empty()) << "rows of the edited header left blank: " << testing::PrintToString(blank);

  DoubleClickAt(TextPoint(last, 4));
  ASSERT_TRUE(Settled(area, after, &editing)) << "leaving the header changed nothing\n" << Screen("not-left");
  Keep("after", after);
  EXPECT_EQ(DarkRows(after, band), shown) << "the header or the first body lines differ after leaving the header";
}

}  // namespace
