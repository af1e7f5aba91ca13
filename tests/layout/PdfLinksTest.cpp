// What the line drawing hands to a PDF writer while pages are painted for an export: outline
// entries of headings and link annotations, on the recording writer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/PdfTarget.h"
#include "layout/Boxes.h"
#include "layout/PageImage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

// Paragraphs (format, text) on small pages, painted page by page into a recording PDF writer.
struct TExport {
  std::unique_ptr<TDoc> Doc;
  TRecordingPdfTarget Pdf;
  // Pages are laid out before the writer is attached, so the recording holds only what painting
  // hands over. Tests read the results from Pdf and can still inspect the layout through Doc.
  explicit TExport(const std::vector<std::pair<std::string, std::string>>& pars, const char* fileName = nullptr) {
    LayoutTestFont();
    // Margins leave 3000 - 2 * 200 = 2600 twips for text, narrow enough for the longer test texts
    // to wrap.
    std::string dump = "section 0 page=3000x3000 margins=200,200,200,200 columns=1\n";
    for (size_t i = 0; i < pars.size(); ++i)
      dump += "par " + std::to_string(i) + " story=0" +
              (pars[i].first.empty() ? "" : " format{" + pars[i].first + "}") + " " + kFont + pars[i].second +
              "{containerbreak}\n";
    Doc = BuildDoc(dump);
    // Relative link paths resolve against this name's folder: with /home/u/doc.rtf, docs/other.rtf
    // becomes /home/u/docs/other.rtf.
    if (fileName) Doc->FileName = Utf8ToWide(fileName);
    Doc->FormatAllPages();
    // The page height from the dump in points: 3000 twips / 20 = 150.
    Pdf.PageHeightPoints = 150;
    Doc->PdfTarget = &Pdf;
    for (int32_t i = 0; i < Doc->Pages->Count; ++i) PaintPageImage(*Doc->Pages->Get<TPage>(i));
    // Pdf is declared after Doc and so destroyed first; without this reset Doc would outlive the
    // writer it points to.
    Doc->PdfTarget = nullptr;
  }
};

// Builds the dump text of one field, with n and type repeated in its end mark. Only code is
// escaped, so \l "Mark" is written as \\l \"Mark\"; text must contain no quote or backslash.
std::string Field(int n, int type, const std::string& code, const std::string& text) {
  std::string escaped;
  for (char c : code) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  const std::string t = std::to_string(type);
  return "{field< #" + std::to_string(n) + " kind 0 type " + t + " \"" + escaped + "\"}\"" + text + "\"{field> #" +
         std::to_string(n) + " kind 0 type " + t + "}";
}

// Takes object number 0, so a field in the same document needs another number.
const std::string kMark = R"({field< #0 kind 1 "Mark"}"target"{field> #0 kind 1})";

}  // namespace

TEST(PdfLinks, OutlineLevelsNeverSkipAndEachHeadingGivesOneEntry) {
  TExport a({{"OutlineLevel=0", R"("Intro")"},
             {"", R"("body")"},
             {"OutlineLevel=2", R"("Deep")"},
             {"OutlineLevel=2", R"("A heading long enough to take two lines")"},
             {"OutlineLevel=0", R"("Back")"}});
  // Five paragraphs give four entries: the body text gives none, and the heading on two lines
  // gives one.
  ASSERT_EQ(a.Pdf.OutlineTitles.size(), 4u);
  std::vector<int32_t> levels;
  for (const TPdfOutlineTitle& t : a.Pdf.OutlineTitles) levels.push_back(t.Level);
  // The expected levels fit the smaller of the paragraph's own level and the previous entry's
  // level plus one: 0, then 2 becomes 1, the next 2 stays 2, and 0 returns to the top.
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(a.Pdf.OutlineTitles[0].Title, u"Intro");
  ASSERT_EQ(a.Pdf.OutlineTargets.size(), 4u);
  EXPECT_EQ(a.Pdf.OutlineTargets[0].PageIndex, 0);

  TExport b({{"", R"("body")"}, {"OutlineLevel=2", R"("Deep first")"}, {"OutlineLevel=3", R"("Deeper")"}});
  ASSERT_EQ(b.Pdf.OutlineTitles.size(), 2u);
  // With no heading before it, level 2 becomes 1, not 0; the following 3 then becomes 2.
  EXPECT_EQ(b.Pdf.OutlineTitles[0].Level, 1);
  EXPECT_EQ(b.Pdf.OutlineTitles[1].Level, 2);
}

TEST(PdfLinks, FieldsBecomeGoToUriOrLaunchAnnotationsOrNothing) {
  struct TCase {
    const char* Name;
    std::string Par;  // the paragraph after the bookmarked one; its field is number 1
    int Count;
    TPdfLinkAction Action;
    std::string Detail;  // Uri or FileSpecF
  } cases[] = {
      {"web address with a location", Field(1, 88, R"(HYPERLINK "http://example.com/a b" \l "Name")", "web"), 1, plUri,
       "http://example.com/a%20b#Name"},
      {"local file", Field(1, 88, R"(HYPERLINK "docs/other.rtf")", "file"), 1, plLaunch, "/home/u/docs/other.rtf"},
      {"bookmark", Field(1, 88, R"(HYPERLINK \l "Mark")", "go"), 1, plGoTo, ""},
      {"missing bookmark", Field(1, 88, R"(HYPERLINK \l "Nowhere")", "go"), 0, plGoTo, ""},
      {"PAGEREF with \\h", Field(1, 37, R"(PAGEREF Mark \h)", "1"), 1, plGoTo, ""},
      {"PAGEREF without \\h", Field(1, 37, "PAGEREF Mark", "1"), 0, plGoTo, ""},
  };
  for (const TCase& c : cases) {
    TExport e({{"", kMark}, {"", c.Par}}, "/home/u/doc.rtf");
    ASSERT_EQ(static_cast<int>(e.Pdf.Annotations.size()), c.Count) << c.Name;
    if (c.Count == 0) continue;
    const TPdfLinkAnnotation& a = e.Pdf.Annotations[0];
    EXPECT_EQ(a.Action, c.Action) << c.Name;
    if (c.Action == plUri) {
      EXPECT_EQ(a.Uri, c.Detail) << c.Name;
    }
    if (c.Action == plLaunch) {
      EXPECT_EQ(a.FileSpecF, c.Detail) << c.Name;
      EXPECT_EQ(a.FileSpecUF, c.Detail) << c.Name;
    }
    if (c.Action == plGoTo) {
      // The bookmark is in the first paragraph, hence on page 0.
      EXPECT_EQ(a.DestPage, 0) << c.Name;
    }
    // Rect holds left, bottom, right, top in PDF coordinates, where y grows upwards.
    EXPECT_LT(a.Rect[0], a.Rect[2]) << c.Name;
    EXPECT_LT(a.Rect[1], a.Rect[3]) << c.Name;
  }
  // A path with characters from U+0100 up is a UTF-16 text string in UF.
  TExport wide({{"", Field(0, 88, "HYPERLINK \"/tmp/\xE2\x82\xAC.rtf\"", "euro")}});
  ASSERT_EQ(wide.Pdf.Annotations.size(), 1u);
  EXPECT_EQ(wide.Pdf.Annotations[0].FileSpecF, "/tmp/\xE2\x82\xAC.rtf");
  // The UTF-16 text starts with the byte order mark FE FF, then the slash as 00 2F. The explicit
  // length 4 keeps the zero byte from ending the string early.
  EXPECT_EQ(wide.Pdf.Annotations[0].FileSpecUF.substr(0, 4), std::string("\xFE\xFF\0/", 4));
}

TEST(PdfLinks, AHyperlinkOverTwoLinesGivesOneAnnotationPerLine) {
  TExport e({{"", Field(0, 88, R"(HYPERLINK "http://a.com")", "aaaa bbbb cccc dddd eeee ffff gggg hhhh")}});
  // Guards the premise: the field has to span two lines for the annotation count to mean anything.
  ASSERT_EQ(e.Doc->Par(0)->LineCount(), 2);
  ASSERT_EQ(e.Pdf.Annotations.size(), 2u);
  EXPECT_GT(e.Pdf.Annotations[0].Rect[1], e.Pdf.Annotations[1].Rect[1]);  // the first line is higher
  // The second line's annotation carries the full target although the field began on the line
  // before.
  EXPECT_EQ(e.Pdf.Annotations[1].Uri, "http://a.com");
}
