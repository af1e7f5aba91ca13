// Pagination: pages, columns, headers and footers, notes and incremental relayout, with the test
// font (a plain line is 270 twips high; a letter is 120 twips wide).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr int32_t kLine = 270;
const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";

// A page of the given body lines: 6000 twips wide (5000 of text), margins of 500, no header or
// footer distance beyond them.
std::string Section(int i, int bodyLines, const std::string& extra = "", int columns = 1) {
  const int32_t height = bodyLines * kLine + 1000;
  return "section " + std::to_string(i) + " page=6000x" + std::to_string(height) + " margins=500,500,500,500 columns=" +
         std::to_string(columns) + (extra.empty() ? "" : " " + extra) + "\n";
}

std::string Body(int i, const std::string& text, const std::string& format = "", const std::string& end = "{containerbreak}") {
  return "par " + std::to_string(i) + " story=0" + (format.empty() ? "" : " format{" + format + "}") + " " + kFont +
         "\"" + text + "\"" + end + "\n";
}

// n paragraphs "p0", "p1", ... of one line each, from index first.
std::string OneLiners(int first, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Body(first + i, "p" + std::to_string(first + i));
  return s;
}

int32_t PageCount(TDoc& doc) { return doc.Pages ? doc.Pages->Count : 0; }
TPage& PageAt(TDoc& doc, int32_t i) { return *doc.Pages->Get<TPage>(i); }

// Where a line is: its page, the path of child indexes from the page to its box, its slot and
// top in the box.
struct TLinePlace {
  int32_t Page = -1;
  std::vector<int32_t> Path;
  int32_t Slot = 0;
  int32_t Top = 0;
  bool operator==(const TLinePlace&) const = default;
};

[[maybe_unused]] TLinePlace PlaceOf(const TLine& line) {
  TLinePlace p;
  if (!line.Box) return p;
  p.Page = line.Box->Page->PageIndex;
  for (const TBox* b = line.Box; b->Parent; b = b->Parent) p.Path.insert(p.Path.begin(), b->Parent->IndexOf(const_cast<TBox*>(b)));
  p.Slot = line.BoxIndex;
  p.Top = line.Top;
  return p;
}

// The paragraph and line index of the first and last body line of each page ("-" for none).
std::vector<std::string> FirstAndLastLines(TDoc& doc) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < PageCount(doc); ++i) {
    TList* lines = PageAt(doc, i).CollectLines(AreaSet({0}));
    if (lines->Count == 0) {
      out.push_back("-");
    } else {
      const TLine* a = lines->Get<TLine>(0);
      const TLine* b = lines->Get<TLine>(lines->Count - 1);
      out.push_back(std::to_string(a->Par->GetIndex()) + "." + std::to_string(a->Index) + "-" +
                    std::to_string(b->Par->GetIndex()) + "." + std::to_string(b->Index));
    }
    ReleaseList(lines);
  }
  return out;
}

// The top of a line on its page (twips).
[[maybe_unused]] int32_t PageTop(const TLine& line) { return line.Box->OffsetToAncestorTwips(0, line.Top, line.Box->Page).y; }

TBox* BodyArea(TPage& page, int32_t nth = 0) {
  for (int32_t i = 0; i < page.ChildCount(); ++i)
    if ((page.Child(i)->Flags & bfBody) && nth-- == 0) return page.Child(i);
  return nullptr;
}

// ----- Pages ------------------------------------------------------------------------------------

TEST(Paginate, EmptyDocumentGivesOnePageWithItsLine) {
  auto doc = TestFontDoc({""});
  doc->FormatAllPages();
  ASSERT_EQ(PageCount(*doc), 1);
  EXPECT_TRUE(doc->FormattingComplete);
  TLine* line = doc->Par(0)->GetLine(0);
  ASSERT_TRUE(line->Box);
  EXPECT_EQ(line->Box->Page, &PageAt(*doc, 0));
  EXPECT_TRUE(line->Box->HasAncestor(BodyArea(PageAt(*doc, 0))));
  EXPECT_EQ(doc->CompletedPageCount, 1);
  EXPECT_EQ(doc->StoredPageCount, 1);
}

TEST(Paginate, PagesAreAddedOnRequestAndFreedFromTheFirstAsked) {
  auto doc = BuildDoc(Section(0, 5) + OneLiners(0, 23));
  doc->Paginate(0, 0);
  EXPECT_EQ(PageCount(*doc), 1);
  EXPECT_FALSE(doc->FormattingComplete);
  // From n to n adds exactly one page.
  doc->Paginate(1, 1);
  EXPECT_EQ(PageCount(*doc), 2);
  TPage* first = &PageAt(*doc, 0);
  TPage* second = &PageAt(*doc, 1);
  // A first page beyond the count frees nothing.
  doc->Paginate(7, 2);
  EXPECT_EQ(PageCount(*doc), 3);
  EXPECT_EQ(&PageAt(*doc, 0), first);
  EXPECT_EQ(&PageAt(*doc, 1), second);
  doc->FormatAllPages();
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-4.0", "5.0-9.0", "10.0-14.0", "15.0-19.0", "20.0-22.0"}));
  EXPECT_TRUE(doc->FormattingComplete);
  EXPECT_EQ(doc->CompletedPageCount, 5);
  EXPECT_TRUE(doc->GrewPastRequest);
  // Freeing from page 2 keeps pages 0 and 1 and lays out the rest again.
  doc->Paginate(2, 0x7FFFFFFF);
  EXPECT_EQ(&PageAt(*doc, 1), second);
  EXPECT_EQ(PageCount(*doc), 5);
  doc->FreePages();
  EXPECT_EQ(PageCount(*doc), 0);
  EXPECT_FALSE(doc->FormattingComplete);
  EXPECT_TRUE(BoxPoolContains(second));
}

TEST(Paginate, ContentThatFitsNowhereStillEnds) {
  // A page with no room for a line: every page still takes one.
  auto doc = BuildDoc("section 0 page=6000x1000 margins=500,500,500,500 columns=1\n" + OneLiners(0, 3));
  doc->FormatAllPages();
  EXPECT_TRUE(doc->FormattingComplete);
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-0.0", "1.0-1.0", "2.0-2.0"}));
}

}  // namespace
