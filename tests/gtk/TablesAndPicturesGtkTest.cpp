// Tables and pictures of documents LibreOffice wrote (as RTF and as .docx) and pandoc wrote (as
// .docx), under real keys and clicks on a private X server: letters typed after a click right of a
// table row go into the row's last cell; a single click on a picture in the text or on a floating
// one selects it, and a corner handle dragged resizes the picture in the text, its line and the
// text below making room at once. The saved file, as LibreOffice or pandoc reads it, holds what the
// screen showed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/sys/Files.h"
#include "tests/support/LibreOfficeBatch.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/ScreenLikeHeadless.h"

namespace {

// The pictures and the cells are of pure colours, found on the screen by them.
constexpr TColor kBlue = RGBColor(0, 0, 255), kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 192, 0);

bool Near(TColor c, TColor want) {
  return std::abs(GetRValue(c) - GetRValue(want)) < 40 && std::abs(GetGValue(c) - GetGValue(want)) < 40 &&
         std::abs(GetBValue(c) - GetBValue(want)) < 40;
}

// The bounds of the pixels of a colour within an area of a picture (empty when there are none).
TRect ColourBox(TBitmap& p, const TRect& area, TColor want) {
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (Near(p.GetPixel(x, y), want)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box.left == INT32_MAX ? TRect{} : box;
}

// The first row at or below `from` with a dark pixel between two columns (-1: none).
int FirstDarkRow(TBitmap& p, int from, int to, int left, int right) {
  for (int y = from; y < to; ++y)
    for (int x = left; x < right; ++x)
      if ((p.GetPixel(x, y) & 0xFF) < 64 && ((p.GetPixel(x, y) >> 16) & 0xFF) < 64) return y;
  return -1;
}

long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// A PNG of one colour, base64 for the flat OpenDocument's binary data, or written to a file when
// one is named; empty when python failed.
std::string SolidPng(int w, int h, TColor c, const std::string& file = "") {
  static const char* const kScript = R"(import sys, zlib, struct, base64
w, h, r, g, b = map(int, sys.argv[1:6])
raw = b''.join(b'\x00' + bytes((r, g, b)) * w for _ in range(h))
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
if len(sys.argv) > 6: open(sys.argv[6], 'wb').write(png); sys.stdout.write('written')
else: sys.stdout.write(base64.b64encode(png).decode()))";
  std::vector<std::string> argv = {"python3", "-c", kScript, std::to_string(w), std::to_string(h),
                                   std::to_string(GetRValue(c)), std::to_string(GetGValue(c)), std::to_string(GetBValue(c))};
  if (!file.empty()) argv.push_back(file);
  std::string out;
  return RunTool(argv, 60, &out) ? out : "";
}

// A flat OpenDocument text: a paragraph with a blue picture of an inch by half an inch in its
// text, a paragraph below it, a table of two rows of green cells narrower than the page, and a
// paragraph holding a red floating picture at its right.
std::string SourceFodt() {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
       " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
       " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
       " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
       " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
       " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
       " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
       " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
       " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
       "<office:automatic-styles>"
       "<style:style style:name=\"T1\" style:family=\"table\"><style:table-properties style:width=\"3.5in\""
       " table:align=\"left\"/></style:style>"
       "<style:style style:name=\"T1.A\" style:family=\"table-column\"><style:table-column-properties"
       " style:column-width=\"1.75in\"/></style:style>"
       "<style:style style:name=\"T1.C\" style:family=\"table-cell\"><style:table-cell-properties"
       " fo:background-color=\"#00c000\" fo:padding=\"0.04in\" fo:border=\"0.5pt solid #000000\"/></style:style>"
       "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties"
       " style:vertical-pos=\"top\" style:vertical-rel=\"baseline\"/></style:style>"
       "<style:style style:name=\"fr2\" style:family=\"graphic\"><style:graphic-properties style:wrap=\"parallel\""
       " style:horizontal-pos=\"from-left\" style:horizontal-rel=\"paragraph\" style:vertical-pos=\"from-top\""
       " style:vertical-rel=\"paragraph\"/></style:style>"
       "</office:automatic-styles>\n<office:body><office:text>\n";
  x << "<text:p>Before the picture <draw:frame draw:style-name=\"fr1\" draw:name=\"Blue\" text:anchor-type=\"as-char\""
       " svg:width=\"1in\" svg:height=\"0.5in\" draw:z-index=\"0\"><draw:image><office:binary-data>"
    << SolidPng(96, 48, kBlue) << "</office:binary-data></draw:image></draw:frame> after it.</text:p>\n"
    << "<text:p>The line below the picture.</text:p>\n"
    << "<table:table table:name=\"Green\" table:style-name=\"T1\">"
       "<table:table-column table:style-name=\"T1.A\" table:number-columns-repeated=\"2\"/>";
  static const char* const kCells[2][2] = {{"alpha", "beta"}, {"gamma", "delta"}};
  for (const auto& row : kCells) {
    x << "<table:table-row>";
    for (int c = 0; c < 2; ++c)
      x << "<table:table-cell table:style-name=\"T1.C\" office:value-type=\"string\"><text:p>" << row[c]
        << "</text:p></table:table-cell>";
    x << "</table:table-row>";
  }
  x << "</table:table>\n<text:p>A paragraph that holds the floating picture.<draw:frame draw:style-name=\"fr2\""
       " draw:name=\"Red\" text:anchor-type=\"paragraph\" svg:x=\"4.5in\" svg:y=\"0in\" svg:width=\"0.75in\""
       " svg:height=\"0.75in\" draw:z-index=\"1\"><draw:image><office:binary-data>"
    << SolidPng(72, 72, kRed) << "</office:binary-data></draw:image></draw:frame></text:p>\n"
    << "<text:p>Closing words.</text:p>\n</office:text></office:body></office:document>\n";
  return x.str();
}

class TablesAndPicturesOnTheDisplay : public ScreenLikeHeadless {
 protected:
  TablesAndPicturesOnTheDisplay() { picturePrefix = "tablespictures-"; }
  // The document as LibreOffice writes it in RTF or as .docx ("rtf", "docx"), opened on the
  // screen until it settled.
  void OpenTheDocument(const std::string& type, TScreen& opened) {
    for (const char* tool : {"openbox", "xwininfo", "import", "soffice", "python3"})
      if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
    std::ofstream(root + "source.fodt") << SourceFodt();
    doc = root + "office." + type;
    ASSERT_TRUE(RunLibreOfficeBatch(root + "lo", {{root + "source.fodt", doc, type == "rtf" ? "Rich Text Format" : "MS Word 2007 XML", ""}}));
    ASSERT_TRUE(SysFileExists(doc)) << "LibreOffice wrote no " << type;
    StartOn(doc, "office." + type);
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_TRUE(Settled(Window(), opened)) << "the document never showed\n" << ReadWholeFile(root + "zex.log");
  }
  // The main window inside its frame, in its own pixels.
  TRect Window() const { return TRect{0, 0, main.W, main.H}; }
  // zex on the file, and where its document window starts, as the headless window of that size
  // places it (right of the Control Board).
  void StartOn(const std::string& file, const std::string& name) {
    Start(file, name);
    if (HasFatalFailure() || IsSkipped()) return;
    TScreen headless;
    Headless(file, "", headless);
    docLeft = headless.Area.left;
  }
  // Where the page shows on the screen: the document window without its menus, scroll bars and
  // status bar (the Control Board's blue links would pass for a picture).
  TRect Page(const TScreen& s) const { return TRect{s.Area.left + docLeft, s.Area.top + 80, s.Area.right - 30, s.Area.bottom - 40}; }
  int docLeft = 0;
  // Ctrl+S, then the window closed; the saved file as LibreOffice writes it in this filter.
  std::string SaveAndRead(const std::string& name, const std::string& filter, const std::string& options) {
    const long long stamp = ModifiedNs(doc);
    user->Chord(XK_Control_L, XK_s);
    EXPECT_TRUE(WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60)) << "Ctrl+S saved nothing\n"
                                                                        << ReadWholeFile(root + "zex.log");
    user->Chord(XK_Alt_L, XK_F4);
    EXPECT_EQ(zex.WaitExit(60), 0) << "zex did not end when its window closed\n" << ReadWholeFile(root + "zex.log");
    const std::string out = root + name;
    EXPECT_TRUE(RunLibreOfficeBatch(root + "lo", {{doc, out, filter, options}}));
    return ReadWholeFile(out);
  }
  // How many of a picture's corners show a handle: pixels round them that changed.
  static int HandlesShown(TScreen& before, TScreen& now, const TRect& r) {
    int shown = 0;
    for (int x : {r.left, r.right})
      for (int y : {r.top, r.bottom}) shown += Changed(before, now, TRect{x - 6, y - 6, x + 6, y + 6}) >= 8;
    return shown;
  }
  // The pixels of a rectangle of the screen that differ noticeably between two pictures.
  static long long Changed(TScreen& a, TScreen& b, const TRect& r) { return Differing(a.Picture, r, b.Picture, r); }
  std::string doc;
};

// A click right of a table's first row and letters typed: they show in the row's last cell and
// are saved there.
TEST_F(TablesAndPicturesOnTheDisplay, LettersTypedRightOfATableRowGoIntoItsLastCell) {
  TScreen opened;
  OpenTheDocument("rtf", opened);
  if (HasFatalFailure() || IsSkipped()) return;
  const TRect green = ColourBox(opened.Picture, Page(opened), kGreen);
  ASSERT_GT(green.Width(), 50) << "no green table on the screen";
  // The first row: the green rows from the table's top down to the border between the rows, by a
  // column inside the first cell's padding.
  int rowBottom = green.top;
  while (rowBottom < green.bottom && Near(opened.Picture.GetPixel(green.left + 2, rowBottom), kGreen)) ++rowBottom;
  ASSERT_GT(rowBottom - green.top, 8) << "no first row";
  const int rowMiddle = (green.top + rowBottom) / 2;
  const TRect lastCell{(green.left + green.right) / 2 + 4, green.top, green.right, rowBottom};

  user->Click(green.right + 40, rowMiddle);
  usleep(300000);
  user->Type("zephyr");
  // Away from the page, so that no pointer or hover differs.
  user->MoveTo(main.X + 5, main.Y + main.H - 5);
  TScreen typed;
  ASSERT_TRUE(Settled(Window(), typed, &opened)) << "the typed letters never showed";
  Keep("row-typed", typed);
  EXPECT_GT(Changed(opened, typed, lastCell), kCaretPixels + 60) << "the letters did not show in the row's last cell";

  const std::string text = SaveAndRead("saved.txt", "Text (encoded)", "UTF8");
  EXPECT_NE(text.find("betazephyr"), std::string::npos) << text;
}

// The widths and heights of the drawing frames of a flat OpenDocument text, in twips.
std::vector<std::pair<int, int>> FrameSizes(const std::string& fodt) {
  std::vector<std::pair<int, int>> out;
  // A length attribute of the tag, in twips (-1: none, or a unit other than inches and centimetres).
  auto length = [](const std::string& tag, const std::string& name) {
    const size_t at = tag.find(name + "=\"");
    if (at == std::string::npos) return -1;
    char* end = nullptr;
    const double v = std::strtod(tag.c_str() + at + name.size() + 2, &end);
    const std::string unit(end, std::min<size_t>(2, std::strlen(end)));
    return unit == "in" ? static_cast<int>(std::lround(v * 1440)) : unit == "cm" ? static_cast<int>(std::lround(v * 1440 / 2.54)) : -1;
  };
  for (size_t at = fodt.find("<draw:frame"); at != std::string::npos; at = fodt.find("<draw:frame", at + 1)) {
    const std::string tag = fodt.substr(at, fodt.find('>', at) - at);
    out.push_back({length(tag, "svg:width"), length(tag, "svg:height")});
  }
  return out;
}

// A single click on the picture in the text shows its handles; the bottom-right one dragged makes
// the picture half as large again at once: its top stays, the text after it and the line below
// move aside, and the screen shows what the saved file shows.
TEST_F(TablesAndPicturesOnTheDisplay, AClickSelectsAPictureAndItsHandleResizesItInPlace) {
  TScreen opened;
  OpenTheDocument("rtf", opened);
  if (HasFatalFailure() || IsSkipped()) return;
  const TRect blue = ColourBox(opened.Picture, Page(opened), kBlue);
  ASSERT_GT(blue.Width(), 20) << "no picture in the text on the screen";

  user->Click((blue.left + blue.right) / 2, (blue.top + blue.bottom) / 2);
  TScreen selected;
  ASSERT_TRUE(Settled(Window(), selected, &opened)) << "a click on the picture changed nothing";
  Keep("picture-clicked", selected);
  EXPECT_EQ(HandlesShown(opened, selected, blue), 4) << "no handles round the clicked picture";

  // The bottom-right handle half as far again to the right and down.
  const int belowBefore = FirstDarkRow(opened.Picture, blue.bottom + 2, opened.Area.bottom, opened.Area.left + 10, blue.right);
  user->Drag(blue.right - 1, blue.bottom - 1, blue.right - 1 + blue.Width() / 2, blue.bottom - 1 + blue.Height() / 2);
  user->MoveTo(main.X + 5, main.Y + main.H - 5);
  TScreen resized;
  ASSERT_TRUE(Settled(Window(), resized, &selected)) << "the drag changed nothing";
  Keep("picture-resized", resized);
  const TRect grown = ColourBox(resized.Picture, Page(resized), kBlue);
  EXPECT_NEAR(grown.Width(), blue.Width() * 3 / 2, 4) << "drawn at the width it had";
  EXPECT_NEAR(grown.Height(), blue.Height() * 3 / 2, 4);
  EXPECT_GE(grown.top, blue.top - 2) << "the picture grew over the line above";
  const int belowAfter = FirstDarkRow(resized.Picture, grown.bottom + 2, resized.Area.bottom, resized.Area.left + 10, blue.right);
  EXPECT_GE(belowAfter - belowBefore, grown.Height() - blue.Height() - 3) << "the line below stayed where it was";

  // Nothing selected, the screen is what the headless window paints of the saved file.
  user->Chord(XK_Control_L, XK_End);
  TScreen plain;
  ASSERT_TRUE(Settled(Window(), plain, &resized)) << "the screen never settled";
  const std::string fodt = SaveAndRead("saved.fodt", "OpenDocument Text Flat XML", "");
  if (HasFatalFailure()) return;
  const auto sizes = FrameSizes(fodt);
  bool scaled = false;
  for (const auto& [w, h] : sizes) scaled |= std::abs(w - 2160) <= 30 && std::abs(h - 1080) <= 30;
  EXPECT_TRUE(scaled) << "no picture of 1.5 by 0.75 inches among " << sizes.size() << " frames";
  ASSERT_TRUE(SysCopyFile(doc, HeadlessCopy(doc), scfOverwrite));
  TScreen savedHeadless;
  Headless(doc, "", savedHeadless);
  if (HasFatalFailure()) return;
  TScreen plainArea{};
  plainArea.Picture.AssignBitmap(plain.Picture);
  plainArea.Area = OnScreen(savedHeadless.Area);
  ExpectLikeHeadless("resized-saved", plainArea, savedHeadless);
}

// In the .docx LibreOffice writes, the second picture floats at the right of its paragraph: a
// single click shows its handles, and one on the picture in the text shows that one's.
TEST_F(TablesAndPicturesOnTheDisplay, AClickSelectsAFloatingPictureAndOneInTheText) {
  TScreen opened;
  OpenTheDocument("docx", opened);
  if (HasFatalFailure() || IsSkipped()) return;
  const TRect blue = ColourBox(opened.Picture, Page(opened), kBlue);
  const TRect red = ColourBox(opened.Picture, Page(opened), kRed);
  ASSERT_GT(blue.Width(), 20) << "no picture in the text on the screen";
  ASSERT_GT(red.Width(), 20) << "no floating picture on the screen";
  ASSERT_GT(red.left, blue.right) << "the second picture does not float at the right";
  TScreen last;
  last.Picture.AssignBitmap(opened.Picture);
  last.Area = opened.Area;
  const struct {
    TRect Box;
    const char* What;
  } pictures[] = {{red, "floating"}, {blue, "inline"}};
  for (const auto& p : pictures) {
    const TRect& r = p.Box;
    user->Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    user->MoveTo(main.X + 5, main.Y + main.H - 5);
    TScreen clicked;
    ASSERT_TRUE(Settled(Window(), clicked, &last)) << "a click on the " << p.What << " picture changed nothing";
    Keep(std::string("clicked-") + p.What, clicked);
    EXPECT_EQ(HandlesShown(opened, clicked, r), 4) << "no handles round the clicked " << p.What << " picture";
    last.Picture.AssignBitmap(clicked.Picture);
    last.Area = clicked.Area;
  }
}

// A picture in the text of a .docx pandoc wrote: a single click shows its handles, the bottom-right
// one dragged doubles it at once, and pandoc reads the saved file's picture at that size.
TEST_F(TablesAndPicturesOnTheDisplay, APictureOfADocumentPandocWroteIsSelectedAndResized) {
  for (const char* tool : {"openbox", "xwininfo", "import", "pandoc", "python3"})
    if (!NeedTool(tool)) GTEST_SKIP() << tool << " missing";
  ASSERT_EQ(SolidPng(96, 48, kBlue, root + "blue.png"), "written");
  std::ofstream(root + "pandoc.md") << "Before ![](" << root << "blue.png){width=1in height=0.5in} after it.\n\n"
                                    << "The line below the picture.\n";
  doc = root + "pandoc.docx";
  ASSERT_TRUE(ConvertWithPandoc(root + "pandoc.md", "markdown", doc, "docx"));
  StartOn(doc, "pandoc.docx");
  if (HasFatalFailure() || IsSkipped()) return;
  TScreen opened;
  ASSERT_TRUE(Settled(Window(), opened, nullptr, 100)) << "the document never showed\n" << ReadWholeFile(root + "zex.log");
  const TRect blue = ColourBox(opened.Picture, Page(opened), kBlue);
  ASSERT_GT(blue.Width(), 20) << "no picture on the screen";

  user->Click((blue.left + blue.right) / 2, (blue.top + blue.bottom) / 2);
  TScreen selected;
  ASSERT_TRUE(Settled(Window(), selected, &opened, 100)) << "a click on the picture changed nothing";
  EXPECT_EQ(HandlesShown(opened, selected, blue), 4) << "no handles round the clicked picture";
  user->Drag(blue.right - 1, blue.bottom - 1, blue.right - 1 + blue.Width(), blue.bottom - 1 + blue.Height());
  user->MoveTo(main.X + 5, main.Y + main.H - 5);
  TScreen resized;
  ASSERT_TRUE(Settled(Window(), resized, &selected, 100)) << "the drag changed nothing";
  Keep("pandoc-resized", resized);
  const TRect grown = ColourBox(resized.Picture, Page(resized), kBlue);
  EXPECT_NEAR(grown.Width(), blue.Width() * 2, 4) << "drawn at the width it had";
  EXPECT_GE(grown.top, blue.top - 2) << "the picture grew over the line above";

  const long long stamp = ModifiedNs(doc);
  user->Chord(XK_Control_L, XK_s);
  ASSERT_TRUE(WaitFor([&] { return ModifiedNs(doc) != stamp; }, 60)) << "Ctrl+S saved nothing\n"
                                                                      << ReadWholeFile(root + "zex.log");
  user->Chord(XK_Alt_L, XK_F4);
  EXPECT_EQ(zex.WaitExit(60), 0) << "zex did not end when its window closed\n" << ReadWholeFile(root + "zex.log");
  std::string md;
  ASSERT_TRUE(RunTool({"pandoc", "-f", "docx", "-t", "markdown", doc}, 60, &md)) << md;
  EXPECT_NE(md.find("width=\"2.0in\""), std::string::npos) << md;
  EXPECT_NE(md.find("height=\"1.0in\""), std::string::npos) << md;
}

}  // namespace
