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
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FieldTestSupport.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/Paginate.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"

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

// A built document whose text may name the test font.
std::unique_ptr<TDoc> FontDoc(const std::string& dump, bool recording = false) {
  LayoutTestFont();
  return BuildDoc(dump, recording);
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

TLinePlace PlaceOf(const TLine& line) {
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
  auto doc = FontDoc(Section(0, 5) + OneLiners(0, 23));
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

TEST(Paginate, APageTakenAgainFromThePoolHasNoSection) {
  auto doc = FontDoc(Section(0, 5) + OneLiners(0, 2));
  doc->FormatAllPages();
  TPage* page = &PageAt(*doc, 0);
  ASSERT_NE(page->Section, nullptr);
  doc->FreePages();
  TPage* again = NewBox(doc.get());
  EXPECT_EQ(again, page);
  EXPECT_EQ(again->Section, nullptr);
  again->Release();
}

TEST(Paginate, ContentThatFitsNowhereStillEnds) {
  // A page with no room for a line: every page still takes one.
  auto doc = FontDoc("section 0 page=6000x1000 margins=500,500,500,500 columns=1\n" + OneLiners(0, 3));
  doc->FormatAllPages();
  EXPECT_TRUE(doc->FormattingComplete);
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-0.0", "1.0-1.0", "2.0-2.0"}));
}

TEST(Paginate, AskedForOnePageAtATimePagesThatPlaceNothingStillEnd) {
  // A cell left behind its row (as an edit across a table's end can leave it) places nothing on
  // any page; a caller that asks for one more page at a time (placing a position) gets no pile of
  // empty pages.
  auto doc = FontDoc(Body(0, "x") + Body(1, "a", "", "{cell}") + Body(2, "", "", "{cell}") +
                     "par 3 story=0 format{InTable=1} {row merge=1,0}\n" + Body(4, "", "InTable=1", "{cell}") +
                     Body(5, "g"));
  // The row's cells as the edit left them: no longer in the table.
  for (int32_t p : {1, 2}) doc->Par(p)->Format.Set(TParFormat::InTable, 0);
  for (int i = 0; i < 12 && !doc->FormattingComplete; ++i) doc->Paginate(PageCount(*doc), PageCount(*doc));
  EXPECT_LE(PageCount(*doc), 4);
}

// Damaged structures pagination must still get through: cells that no row end closes cannot be
// laid out as a table. The layout ends in few pages, with every paragraph outside them placed,
// also when every page has a header (whose lines place nothing of the body).
TEST(Paginate, DamagedStructuresStillEnd) {
  const std::string header = "par 6 story=3 {field< #0 kind 5}" + kFont + "\"Head\"{containerbreak}{field> #0 kind 5}\n";
  const struct {
    const char* name;
    std::string dump;
    int32_t maxPages;
  } cases[] = {
      {"cells without a row at the end",
       Section(0, 5) + Body(0, "before") + Body(1, "a", "", "{cell}") + Body(2, "b", "", "{cell}") +
           Body(3, "c", "InTable=1") + Body(4, "d", "InTable=1"),
       1},
      {"cells without a row, then text",
       Section(0, 5) + Body(0, "before") + Body(1, "a", "", "{cell}") + Body(2, "b", "", "{cell}") + Body(3, "after"), 1},
      {"a row, then cells without one, under a header",
       Section(0, 5, "slots=-,#0,-,-,-,-") + Body(0, "a", "", "{cell}") + Body(1, "b", "", "{cell}") +
           "par 2 story=0 {row}\n" + Body(3, "c", "", "{cell}") + Body(4, "tail", "InTable=1") +
           Body(5, "more tail", "InTable=1") + header,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = FontDoc(c.dump);
    doc->Paginate(0, 50);
    EXPECT_TRUE(doc->FormattingComplete);
    EXPECT_LE(PageCount(*doc), c.maxPages);
    // The cells after the last row end are the damaged ones.
    int32_t lastRowEnd = -1;
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p)
      if (doc->IsRowEndPar(p)) lastRowEnd = p;
    for (int32_t p = 0; p < doc->StoryCounts[0]; ++p) {
      if (doc->IsTablePar(p) && p > lastRowEnd) continue;
      const TPar& par = *doc->Par(p);
      ASSERT_GT(par.LineCount(), 0) << p;
      EXPECT_TRUE(IsLinePlaced(*doc, par.GetLine(par.LineCount() - 1))) << p;
    }
  }
}

// A document whose body story holds no paragraph (a damaged file read so) lays out without
// touching a body paragraph: its one page is empty.
TEST(Paginate, ABodyWithoutParagraphsGivesAnEmptyPage) {
  auto doc = FontDoc(Section(0, 5) + "par 0 story=3 " + kFont + "\"header\"{containerbreak}\n");
  doc->StoryCounts[0] = 0;
  doc->StoryCounts[3] = 1;
  doc->Paginate(0, 50);
  EXPECT_TRUE(doc->FormattingComplete);
  EXPECT_EQ(PageCount(*doc), 1);
}

// ----- Columns and section breaks ----------------------------------------------------------------

TEST(Paginate, ContinuousBreakBalancesTheColumnsAndTheNextSectionFollowsBelow) {
  // Ten one-line paragraphs in two columns, ended by a continuous break, on a page of 20 lines.
  auto doc = FontDoc(Section(0, 20, "break=0", 2) + Section(1, 20) + OneLiners(0, 9) + Body(9, "p9", "", "{section}") +
                      OneLiners(10, 3));
  doc->FormatAllPages();
  ASSERT_EQ(PageCount(*doc), 1);
  TPage& page = PageAt(*doc, 0);
  TBox* columns = BodyArea(page, 0);
  TBox* after = BodyArea(page, 1);
  ASSERT_TRUE(columns && after);
  ASSERT_EQ(columns->ChildCount(), 2);
  // Five lines each, the second column starting with p5.
  EXPECT_EQ(columns->Child(0)->CountLines(kAllAreas), 5);
  EXPECT_EQ(columns->Child(1)->CountLines(kAllAreas), 5);
  EXPECT_EQ(doc->Par(5)->GetLine(0)->Box->FindColumnBox(), columns->Child(1));
  EXPECT_EQ(doc->Par(5)->GetLine(0)->Top, 0);
  // The next section stands below the balanced columns on the same page.
  const TLine& next = *doc->Par(10)->GetLine(0);
  EXPECT_EQ(next.Box->Page, &page);
  EXPECT_TRUE(next.Box->HasAncestor(after));
  EXPECT_GE(PageTop(next), PageTop(*doc->Par(4)->GetLine(0)) + kLine);
  EXPECT_LT(PageTop(next), PageTop(*doc->Par(4)->GetLine(0)) + 2 * kLine);
  EXPECT_EQ(columns->Child(0)->Bounds.Height(), columns->Child(1)->Bounds.Height());
}

TEST(Paginate, TheLastSectionIsNotBalanced) {
  auto doc = FontDoc(Section(0, 20, "", 2) + OneLiners(0, 6));
  doc->FormatAllPages();
  // The text fills the first column; the second gets nothing.
  TBox* columns = BodyArea(PageAt(*doc, 0));
  EXPECT_EQ(columns->Child(0)->CountLines(kAllAreas), 6);
  EXPECT_EQ(columns->CountLines(kAllAreas), 6);
}

TEST(Paginate, ColumnsTileThePageAndTextFlowsFromOneToTheNext) {
  // Two columns of 2140 twips with 720 between them.
  auto doc = FontDoc(Section(0, 3, "", 2) + OneLiners(0, 8));
  doc->FormatAllPages();
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-5.0", "6.0-7.0"}));
  TBox* columns = BodyArea(PageAt(*doc, 0));
  const TBox& c0 = *columns->Child(0);
  const TBox& c1 = *columns->Child(1);
  EXPECT_EQ(c0.Bounds.left, 0);
  EXPECT_EQ(c0.Bounds.right, c1.Bounds.left);
  EXPECT_EQ(c1.Bounds.right, 6000);
  EXPECT_EQ(c0.Bounds.Width() - c0.Insets.left - c0.Insets.right, 2140);
  EXPECT_EQ(c1.Bounds.Width() - c1.Insets.left - c1.Insets.right, 2140);
  EXPECT_EQ(c0.ColumnIndex, 0);
  EXPECT_EQ(c1.ColumnIndex, 1);
  EXPECT_EQ(doc->Par(3)->GetLine(0)->Box->FindColumnBox(), &c1);
}

TEST(Paginate, OddPageBreakAfterAnOddPageLeavesABlankPageWithoutHeaders) {
  auto doc = FontDoc(Section(0, 5, "break=3 slots=-,#0,-,-,-,-") + Section(1, 5) + Body(0, "p0", "", "{section}") +
                      OneLiners(1, 1) + "par 2 story=3 {field< #0 kind 5}" + kFont +
                      "\"head\"{containerbreak}{field> #0 kind 5}\n");
  doc->FormatAllPages();
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-0.0", "-", "1.0-1.0"}));
  EXPECT_NE(PageAt(*doc, 0).HeaderBox, nullptr);
  EXPECT_EQ(PageAt(*doc, 1).ChildCount(), 0);
  EXPECT_EQ(PageAt(*doc, 1).HeaderPar, 0);
  EXPECT_EQ(PageAt(*doc, 1).HeaderBox, nullptr);
  EXPECT_EQ(PageAt(*doc, 2).HeaderPar, 2);
}

TEST(Paginate, EvenPageBreakSkipsToAnEvenPage) {
  auto doc = FontDoc(Section(0, 5, "break=2") + Section(1, 5) + Body(0, "p0", "", "{section}") + OneLiners(1, 1));
  doc->FormatAllPages();
  EXPECT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-0.0", "1.0-1.0"}));
}

// ----- Headers and footers -----------------------------------------------------------------------

// Text of a paragraph without its mark.
std::string ParText(TDoc& doc, int32_t p) {
  std::string s;
  TPar& par = *doc.Par(p);
  for (int32_t i = 0; i + 1 < par.Length; ++i) s += static_cast<char>(par.CharAt(i));
  return s;
}

// Two sections of 7 and 4 one-line paragraphs on pages of two lines between a header and a
// footer; section 0 fills the six slots, section 1 none, both with a different first page.
std::unique_ptr<TDoc> HeaderDoc() {
  const std::string page = " page=6000x3000 margins=500,1100,500,1100 columns=1";
  std::string dump = "section 0" + page + " titlepage=1 slots=#0,#1,#2,#3,#4,#5\nsection 1" + page + " titlepage=1\n";
  dump += OneLiners(0, 6) + Body(6, "p6", "", "{section}") + OneLiners(7, 4);
  const char* names[] = {"E0", "O1", "E2", "O3", "F4", "F5"};
  for (int k = 0; k < 6; ++k)
    dump += "par " + std::to_string(11 + k) + " story=3 {field< #" + std::to_string(k) + " kind 5}" + kFont + "\"" +
            names[k] + "\"{containerbreak}{field> #" + std::to_string(k) + " kind 5}\n";
  auto doc = FontDoc(dump);
  for (int i = 0; i < 2; ++i) doc->Sections->Get<TSection>(i)->Page.FacingPages = 1;
  return doc;
}

TEST(Paginate, HeaderAndFooterSlotsByPage) {
  auto doc = HeaderDoc();
  doc->FormatAllPages();
  EXPECT_EQ(FirstAndLastLines(*doc),
            (std::vector<std::string>{"0.0-1.0", "2.0-3.0", "4.0-5.0", "6.0-6.0", "7.0-8.0", "9.0-10.0"}));
  std::vector<std::string> slots;
  for (int32_t i = 0; i < PageCount(*doc); ++i)
    slots.push_back(ParText(*doc, PageAt(*doc, i).HeaderPar) + "/" + ParText(*doc, PageAt(*doc, i).FooterPar));
  // The first page of each section takes slots 4 and 5 (section 1 those of section 0), pages of
  // even number slots 0 and 2.
  EXPECT_EQ(slots, (std::vector<std::string>{"F4/F5", "E0/E2", "O1/O3", "E0/E2", "F4/F5", "E0/E2"}));
  const TPage& first = PageAt(*doc, 0);
  ASSERT_TRUE(first.HeaderBox && first.FooterBox);
  EXPECT_EQ(first.HeaderBox->Bounds.top, 720);
  EXPECT_EQ(first.HeaderBox->Bounds.bottom, 1100);
  EXPECT_EQ(first.FooterBox->Bounds.bottom, 3000 - 720);
  EXPECT_TRUE(first.FooterBox->Flags & bfFromBottom);
  // The boxes keep their size; their lines are laid out again when a page is painted.
  EXPECT_EQ(first.HeaderBox->ChildCount(), 0);
  EXPECT_EQ(PageTop(*doc->Par(0)->GetLine(0)), 1100);
}

TEST(Paginate, AnEditedHeaderKeepsItsOwnLines) {
  auto doc = HeaderDoc();
  TField* container = doc->ContainerOfPar(12);  // O1
  ASSERT_TRUE(container);
  doc->ActiveHeaderFooter = container;
  doc->HeaderFooterPage = 2;
  TPar& edited = *doc->Par(12);
  edited.ClearLines(1, 5000);
  ASSERT_EQ(edited.LineCount(), 1);
  TLine* line = edited.GetLine(0);
  doc->FormatAllPages();
  // Its story was laid out on pages 2 and 4 all the same, with lines of the pagination's own.
  EXPECT_EQ(ParText(*doc, PageAt(*doc, 2).HeaderPar), "O1");
  EXPECT_EQ(edited.LineCount(), 1);
  EXPECT_EQ(edited.GetLine(0), line);
  EXPECT_EQ(doc->ActiveHeaderFooter, container);
}

TEST(Paginate, ShapesOfAnEditedHeaderBelongToTheEditedPage) {
  // One header with a floating shape over three pages of one line.
  auto doc = FontDoc("section 0 page=6000x1500 margins=500,700,500,500 columns=1 slots=-,#0,-,-,-,-\n" + OneLiners(0, 3) +
                     "par 3 story=3 {field< #0 kind 5}" + kFont +
                     "\"h\"{field< #1 kind 7 shape png 80x40 wrap=3 layer=3 rect=0,0,600,300 z=0}{field> #1 kind 7}"
                     "{containerbreak}{field> #0 kind 5}\n");
  const auto anchorPages = [&] {
    std::vector<int32_t> pages;
    for (int32_t i = 0; i < PageCount(*doc); ++i)
      for (int32_t k = 0; PageAt(*doc, i).Shapes && k < PageAt(*doc, i).Shapes->Count; ++k)
        pages.push_back(PageAt(*doc, i).Shapes->Get<TShape>(k)->AnchorPage);
    return pages;
  };
  doc->FormatAllPages();
  ASSERT_EQ(PageCount(*doc), 3);
  // Every page places the shape for itself; the last one did so last.
  EXPECT_EQ(anchorPages(), (std::vector<int32_t>{2, 2, 2}));
  doc->ActiveHeaderFooter = doc->ContainerOfPar(3);
  ASSERT_TRUE(doc->ActiveHeaderFooter);
  doc->HeaderFooterPage = 1;
  doc->FieldsChanged();
  doc->Paginate(0, 0x7fffffff);
  EXPECT_EQ(anchorPages(), (std::vector<int32_t>{1, 1, 1}));
  // The field index knows the edited story's fields again once its lines are back.
  EXPECT_FALSE(doc->FieldIndexDirty);
  EXPECT_TRUE(doc->ContainerOfPar(3));
  // A page beyond the laid-out ones is left alone.
  doc->HeaderFooterPage = 7;
  doc->Paginate(0, 0x7fffffff);
  EXPECT_EQ(anchorPages(), (std::vector<int32_t>{2, 2, 2}));
  doc->ActiveHeaderFooter = nullptr;
}

TEST(Paginate, AHeaderTallerThanAThirdIsCut) {
  const std::string longText = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";
  auto doc = FontDoc("section 0 page=1500x6000 margins=250,1100,250,1100 columns=1 slots=-,#0,-,-,-,-\n" + OneLiners(0, 2) +
                      "par 2 story=3 {field< #0 kind 5}" + kFont + "\"" + longText + "\"{containerbreak}{field> #0 kind 5}\n");
  doc->FormatAllPages();
  const TPage& page = PageAt(*doc, 0);
  ASSERT_TRUE(page.HeaderBox);
  EXPECT_EQ(page.HeaderBox->Bounds.Height(), (6000 - 720 - 720) / 3);
  EXPECT_EQ(PageTop(*doc->Par(0)->GetLine(0)), page.HeaderBox->Bounds.bottom);
}

// ----- Notes -------------------------------------------------------------------------------------

// Body "b" (with a footnote of four lines at 1000 twips of text width), "a" and "c".
std::unique_ptr<TDoc> FootnoteDoc(int bodyLines) {
  return FontDoc("section 0 page=2000x" + std::to_string(bodyLines * kLine + 1000) + " margins=500,500,500,500 columns=1\n" +
                  "par 0 story=0 " + kFont +
                  "\"b\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}{containerbreak}\n" +
                  Body(1, "a") + Body(2, "c") + "par 3 story=1 {field< #1 kind 2 link=#0}" + kFont +
                  "\"aaaa aaaa aaaa aaaa\"{containerbreak}{field> #1 kind 2 link=#0}\n");
}

TEST(Paginate, FootnotesContinueOnTheNextPageBelowTheSeparator) {
  // Room for "b" and two lines of the note below its separator; the other two go on with "a".
  auto doc = FootnoteDoc(4);
  doc->FormatAllPages();
  ASSERT_TRUE(doc->FormattingComplete);
  TPar& note = *doc->Par(3);
  ASSERT_EQ(note.LineCount(), 4);
  const TLine& first = *note.GetLine(0);
  const TLine& last = *note.GetLine(3);
  ASSERT_TRUE(first.Box && last.Box);
  EXPECT_EQ(first.Box->Page->PageIndex, 0);
  EXPECT_EQ(last.Box->Page->PageIndex, 1);
  // On both pages the note area starts with the separator space.
  for (const TLine* line : {&first, &last}) {
    TBox* area = line->Box->Parent;
    EXPECT_EQ(area->Area, 1);
    EXPECT_EQ(area->Insets.top, 270);
    EXPECT_EQ(line->Box->Bounds.top, 270);
  }
  // The notes sit at the foot of the page.
  TBox* area = first.Box->Parent;
  EXPECT_EQ(area->Bounds.bottom, area->Parent->Bounds.Height());
}

// The space after a page's last footnote would fall in the bottom margin: the body keeps that
// room. Between two notes it stays.
TEST(Paginate, TheLastFootnotesSpaceAfterTakesNoRoomFromTheBody) {
  const auto mark = [](int n) {
    const std::string f = std::to_string(n), link = std::to_string(n + 1);
    return "{field< #" + f + " kind 3 flags=1 link=#" + link + "}{notemark}{field> #" + f + " kind 3 flags=1 link=#" +
           link + "}";
  };
  const auto note = [](int par, int n) {
    const std::string f = std::to_string(n + 1), link = std::to_string(n);
    return "par " + std::to_string(par) + " story=1 format{SpaceAfter=540} {field< #" + f + " kind 2 link=#" + link + "}" +
           kFont + "\"n" + std::to_string(par) + "\"{containerbreak}{field> #" + f + " kind 2 link=#" + link + "}\n";
  };
  struct TCase {
    int Notes;       // body paragraphs carrying a note, each note one line with 540 twips after
    int BodyLines;   // the page's room in lines
    int OnFirstPage; // one-line body paragraphs the first page holds
  } cases[] = {
      // 4 body lines + separator + note = 6 lines; the note's space after would take two more.
      {1, 6, 4},
      // 2 + separator + note, 540 between the notes, note = 7 lines: room for one more line only.
      {2, 8, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Notes);
    std::string dump = "section 0 page=2000x" + std::to_string(c.BodyLines * kLine + 1000) + " margins=500,500,500,500 columns=1\n";
    for (int i = 0; i < c.Notes; ++i)
      dump += "par " + std::to_string(i) + " story=0 " + kFont + "\"b" + std::to_string(i) + "\"" + mark(2 * i) + "{containerbreak}\n";
    dump += OneLiners(c.Notes, 5 - c.Notes);
    for (int i = 0; i < c.Notes; ++i) dump += note(5 + i, 2 * i);
    auto doc = FontDoc(dump);
    doc->FormatAllPages();
    ASSERT_TRUE(doc->FormattingComplete);
    for (int p = 0; p < 5; ++p) {
      const TLine& line = *doc->Par(p)->GetLine(0);
      ASSERT_TRUE(line.Box);
      EXPECT_EQ(line.Box->Page->PageIndex, p < c.OnFirstPage ? 0 : 1) << "p" << p;
    }
    const TLine& last = *doc->Par(4 + c.Notes)->GetLine(0);
    ASSERT_TRUE(last.Box);
    EXPECT_EQ(last.Box->Page->PageIndex, 0);
    if (c.Notes == 2) {
      EXPECT_EQ(PageTop(last), PageTop(*doc->Par(5)->GetLine(0)) + kLine + 540);
    }
  }
}

TEST(Paginate, DraftViewPutsNotesAfterTheTextWithOneSeparator) {
  auto doc = FontDoc(Section(0, 5) + Body(0, "a") + "par 1 story=0 " + kFont +
                      "\"b\"{field< #0 kind 3 flags=1 link=#2}{notemark}{field> #0 kind 3 flags=1 link=#2}"
                      "{field< #1 kind 3 flags=1 link=#3}{notemark}{field> #1 kind 3 flags=1 link=#3}{containerbreak}\n" +
                      "par 2 story=1 {field< #2 kind 2 link=#0}" + kFont + "\"one\"{containerbreak}{field> #2 kind 2 link=#0}\n" +
                      "par 3 story=1 {field< #3 kind 2 link=#1}" + kFont + "\"two\"{containerbreak}{field> #3 kind 2 link=#1}\n");
  doc->ViewKind = 1;
  doc->FormatAllPages();
  ASSERT_TRUE(doc->FormattingComplete);
  const TLine& one = *doc->Par(2)->GetLine(0);
  const TLine& two = *doc->Par(3)->GetLine(0);
  ASSERT_TRUE(one.Box && two.Box);
  EXPECT_EQ(one.Box->Parent, two.Box->Parent);
  EXPECT_EQ(one.Box->Parent->Insets.top, 270);
  EXPECT_EQ(PageTop(two), PageTop(one) + kLine);
  // The strip is as wide as the text and its margins.
  EXPECT_EQ(PageAt(*doc, 0).Bounds.Width(), 5000 + 720);
}

TEST(Paginate, DraftStripsTakeTheDraftTextWidth) {
  // The first section's text is 3000 wide, the second's 5000; a line of 4080 twips.
  const std::string wide = "aaaa bbbb cccc dddd eeee ffff gggg";
  auto doc = FontDoc("section 0 page=4000x1540 margins=500,500,500,500 columns=1\n" + Section(1, 2) +
                     Body(0, wide) + Body(1, "", "", "{section}") + Body(2, "b"));
  doc->ViewKind = 1;
  doc->FormatAllPages();
  ASSERT_TRUE(doc->FormattingComplete);
  EXPECT_EQ(PageAt(*doc, 0).Bounds.Width(), 5000 + 720);
  EXPECT_EQ(doc->Par(0)->LineCount(), 1);
  // Wrapped to a window 1200 twips of text wide: the strip and the lines follow the window.
  doc->DraftTextWidth[0] = doc->DraftTextWidth[1] = 1200;
  doc->DraftWidthValid = 1;
  doc->ClearAllLines();
  doc->FreePages();
  doc->FormatAllPages();
  EXPECT_EQ(PageAt(*doc, 0).Bounds.Width(), 1200 + 720);
  ASSERT_GT(doc->Par(0)->LineCount(), 1);
  const TLine& last = *doc->Par(0)->GetLine(doc->Par(0)->LineCount() - 1);
  ASSERT_TRUE(last.Box);
  EXPECT_EQ(last.Box->Page, &PageAt(*doc, 0));
}

TEST(Paginate, EndnotesAtTheDocumentsEndAndAtSectionEnds) {
  const std::string endnote = "{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}";
  const std::string text = "par 3 story=2 {field< #1 kind 2 endnote link=#0}" + kFont + "\"end\"{containerbreak}{field> #1 kind 2 endnote link=#0}\n";
  for (const bool sectionEnds : {false, true}) {
    SCOPED_TRACE(sectionEnds);
    auto doc = FontDoc(Section(0, 5, sectionEnds ? "endnotes=2,2,1,0" : "") + Section(1, 5) + "par 0 story=0 " + kFont +
                        "\"a\"" + endnote + "{section}\n" + OneLiners(1, 2) + text);
    doc->FormatAllPages();
    ASSERT_TRUE(doc->FormattingComplete);
    const TLine& note = *doc->Par(3)->GetLine(0);
    ASSERT_TRUE(note.Box);
    EXPECT_EQ(note.Box->Parent->Area, 2);
    // At the section's end the note stands on the section's page, else after the last text.
    EXPECT_EQ(note.Box->Page->PageIndex, sectionEnds ? 0 : 1);
  }
}

// ----- Keeping pages ------------------------------------------------------------------------------

struct TLayoutPicture {
  std::vector<TPage*> Pages;
  std::vector<std::pair<TBox*, int32_t>> Lines;  // box and top of every line of every paragraph
};

TLayoutPicture Picture(TDoc& doc) {
  TLayoutPicture p;
  for (int32_t i = 0; i < PageCount(doc); ++i) p.Pages.push_back(&PageAt(doc, i));
  for (int32_t i = 0; i < doc.ParCount(); ++i)
    for (int32_t k = 0; k < doc.Par(i)->LineCount(); ++k) p.Lines.push_back({doc.Par(i)->GetLine(k)->Box, doc.Par(i)->GetLine(k)->Top});
  return p;
}

TEST(Paginate, TypingThatKeepsTheLinesKeepsEveryPageAndPlace) {
  auto doc = FontDoc(Section(0, 5) + OneLiners(0, 12), true);
  doc->FormatAllPages();
  const TLayoutPicture before = Picture(*doc);
  doc->Caret.Pos = TTextPos{6, 1};
  WideString typed = u"x";
  doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&typed), 0);
  ASSERT_EQ(ParText(*doc, 6), "px6");
  const TLayoutPicture after = Picture(*doc);
  EXPECT_EQ(after.Pages, before.Pages);
  EXPECT_EQ(after.Lines, before.Lines);
  TLine* now = doc->Par(6)->GetLine(0);
  EXPECT_EQ(now->Box->Lines->Get<TLine>(now->BoxIndex), now);
  EXPECT_TRUE(doc->FormattingComplete);
  // A paragraph that grows a line is laid out again from its page on.
  WideString more = u" aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";
  doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&more), 0);
  EXPECT_EQ(&PageAt(*doc, 0), before.Pages[0]);
  EXPECT_EQ(doc->Par(6)->LineCount(), 2);
  EXPECT_TRUE(doc->Par(6)->GetLine(1)->Box);
}

TEST(Paginate, WithWhiteSpaceHiddenAFullPageReachesItsFootOnlyOnceAllIsLaidOut) {
  const uint32_t flags = ViewOptions.Flags;
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    ViewOptions.Flags = hidden ? flags | 0x8 : flags & ~0x8u;
    auto doc = FontDoc(Section(0, 5) + Body(0, "p0") + Body(1, "p1", "", "{pagebreak}{containerbreak}") + OneLiners(2, 1));
    doc->Paginate(0, 0);
    TBox* body = BodyArea(PageAt(*doc, 0));
    EXPECT_EQ(body->Bounds.bottom == PageAt(*doc, 0).Bounds.Height() - 500, !hidden);
    doc->FormatAllPages();
    TBox* last = BodyArea(PageAt(*doc, PageCount(*doc) - 1));
    EXPECT_EQ(last->Bounds.bottom, PageAt(*doc, PageCount(*doc) - 1).Bounds.Height() - 500);
  }
  ViewOptions.Flags = flags;
}

// ----- Incremental against complete ----------------------------------------------------------------

// Everything pagination decides: the pages, and where every line of every paragraph is.
std::string LayoutSignature(TDoc& doc) {
  std::string s = std::to_string(PageCount(doc)) + " pages:";
  for (const std::string& p : FirstAndLastLines(doc)) s += " " + p;
  s += "\n";
  for (int32_t i = 0; i < doc.ParCount(); ++i) {
    if (doc.GetStoryOfPar(i) == 3) continue;  // laid out again for each page
    TPar& par = *doc.Par(i);
    for (int32_t k = 0; k < par.LineCount(); ++k) {
      const TLinePlace p = PlaceOf(*par.GetLine(k));
      s += std::to_string(i) + "." + std::to_string(k) + " @" + std::to_string(p.Page) + " [";
      for (int32_t step : p.Path) s += std::to_string(step) + ",";
      s += "] " + std::to_string(p.Slot) + " " + std::to_string(p.Top) + "\n";
    }
  }
  return s;
}

std::string RandomDocDump(std::mt19937& rng) {
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  const int32_t pars = 8 + pick(25);
  const int32_t sections = 1 + pick(3);
  std::vector<int32_t> ends;  // the paragraphs that end a section
  for (int32_t k = 0; k + 1 < sections; ++k) ends.push_back(pick(pars - 1));
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::string dump;
  for (size_t k = 0; k <= ends.size(); ++k)
    dump += Section(static_cast<int>(k), 6 + pick(5), "break=" + std::to_string(pick(4)), 1 + pick(2));
  std::vector<int32_t> noted;
  for (int32_t i = 0; i < pars; ++i) {
    std::string text;
    const int32_t words = 1 + pick(pick(4) == 0 ? 60 : 12);
    for (int32_t w = 0; w < words; ++w) text += (w ? " " : "") + std::string(1 + pick(7), static_cast<char>('a' + pick(5)));
    std::string format;
    if (pick(6) == 0) format += "KeepWithNext=1 ";
    if (pick(3) == 0) format += "WidowControl=1 ";
    if (pick(5) == 0) format += "SpaceBefore=" + std::to_string(pick(400)) + " ";
    if (!format.empty()) format.pop_back();
    std::string end = std::find(ends.begin(), ends.end(), i) != ends.end() ? "{section}" : "{containerbreak}";
    std::string mark;
    if (pick(7) == 0 && noted.size() < 3) {
      const std::string id = std::to_string(noted.size());
      mark = "{field< #" + id + " kind 3 flags=1 link=#N" + id + "}{notemark}{field> #" + id + " kind 3 flags=1 link=#N" + id + "}";
      noted.push_back(i);
    }
    dump += "par " + std::to_string(i) + " story=0" + (format.empty() ? "" : " format{" + format + "}") + " " + kFont + "\"" +
            text + "\"" + mark + end + "\n";
  }
  // The note texts follow the body; the marks' links name them.
  const int32_t n = static_cast<int32_t>(noted.size());
  for (int32_t k = 0; k < n; ++k) {
    const std::string id = std::to_string(n + k);
    dump += "par " + std::to_string(pars + k) + " story=1 {field< #" + id + " kind 2 link=#" + std::to_string(k) + "}" + kFont +
            "\"note " + std::string(1 + pick(60), 'n') + "\"{containerbreak}{field> #" + id + " kind 2 link=#" + std::to_string(k) + "}\n";
  }
  for (int32_t k = 0; k < n; ++k) {
    const std::string from = "link=#N" + std::to_string(k);
    for (size_t at = dump.find(from); at != std::string::npos; at = dump.find(from))
      dump.replace(at, from.size(), "link=#" + std::to_string(n + k));
  }
  return dump;
}

void RandomEdit(TDoc& doc, std::mt19937& rng, std::string& what) {
  auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(1, n))); };
  const int32_t body = doc.GetStoryLastPar(0) + 1;
  const int32_t p = pick(body);
  switch (pick(6)) {
    case 0: {  // typing
      PlaceCaret(doc, p, pick(doc.ParLength(p)));
      TypeString(doc, pick(2) ? u"x" : u" bbbb cc dddddd");
      what = "type in " + std::to_string(p);
      break;
    }
    case 1: {  // deleting inside a paragraph
      const int32_t len = doc.ParLength(p) - 1;
      if (len < 2) return;
      const int32_t a = pick(len), b = std::min(len, a + 1 + pick(10));
      TTextPos s{p, a}, e{p, b};
      doc.Selection->Reset();
      doc.DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
      what = "delete in " + std::to_string(p);
      break;
    }
    case 2: {  // Enter
      PlaceCaret(doc, p, pick(doc.ParLength(p)));
      TypeString(doc, u"\r");
      what = "enter in " + std::to_string(p);
      break;
    }
    case 3: {  // a larger font over part of a paragraph
      const int32_t len = doc.ParLength(p) - 1;
      FormatRange(doc, TextRange(p, 0, p, std::max(1, pick(len + 1))), CharChange(caSize, 16 + pick(3) * 8));
      what = "font in " + std::to_string(p);
      break;
    }
    case 4: {  // paragraph formats
      const int32_t q = std::min(body - 1, p + pick(3));
      FormatPars(doc, TextRange(p, 0, q, 0),
                 pick(2) ? ParChange(TParFormat::KeepWithNext, pick(2)) : ParChange(TParFormat::SpaceBefore, pick(500)));
      what = "par format " + std::to_string(p) + ".." + std::to_string(q);
      break;
    }
    default: {  // the section's columns and break
      TSectFormat f;
      f.Columns.Count = 1 + pick(2);
      f.Columns.EqualWidths = 1;
      f.Columns.Spacing = kUndefined32;
      f.Columns.LineBetween = kUndefined32;
      f.BreakKind = static_cast<uint8_t>(pick(4));
      TTextRange r = TextRange(p, 0, p, 0);
      doc.DoOperation2(okSetSectionFormat, Arg(&r), Arg(&f));
      what = "section of " + std::to_string(p);
    }
  }
}

TEST(Paginate, IncrementalLayoutEqualsCompleteLayout) {
  LayoutTestFont();
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    auto doc = FontDoc(RandomDocDump(rng), true);
    doc->FormatAllPages();
    for (int step = 0; step < 12; ++step) {
      std::string what;
      RandomEdit(*doc, rng, what);
      doc->FormatAllPages();
      const std::string incremental = LayoutSignature(*doc);
      doc->FreePages();
      doc->ClearAllLines();
      doc->FormatAllPages();
      const std::string complete = LayoutSignature(*doc);
      ASSERT_EQ(incremental, complete) << "seed " << seed << " step " << step << ": " << what;
    }
  }
}

// Everything a break decides about a paragraph's lines.
std::string LinesSignature(TPar& par) {
  std::string s;
  for (int32_t k = 0; k < par.LineCount(); ++k) {
    const TLine& l = *par.GetLine(k);
    s += std::to_string(l.Index) + "/" + std::to_string(l.Row) + " b" + std::to_string(l.ByteStart) + "+" +
         std::to_string(l.ByteLength) + " p" + std::to_string(l.PosStart) + "+" + std::to_string(l.PosCount) + " w" +
         std::to_string(l.Width) + " h" + std::to_string(l.Height) + " a" + std::to_string(l.Ascent) + "," +
         std::to_string(l.PlainAscent) + "," + std::to_string(l.Descent) + " f" +
         std::to_string(l.Flags & ~uint32_t{lfDrawn | lfPixelWidths}) + " s" + std::to_string(l.StartFormat) + " t" +
         std::to_string(l.TextHash) + " x";
    for (int32_t i = 0; i <= l.PosCount; ++i) s += " " + std::to_string(l.X(i));
    s += "\n";
  }
  return s;
}

// Keys and deletions anywhere in long paragraphs with runs of other sizes: the lines broken
// again around each edit are those a complete break makes.
TEST(Paginate, LinesBrokenAgainAroundAnEditEqualACompleteBreak) {
  LayoutTestFont();
  const TRebreakCounts before = RebreakCounts();
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(1, n))); };
    std::string dump = Section(0, 30);
    for (int i = 0; i < 3; ++i) {
      std::string text;
      const int32_t words = 150 + pick(250);
      for (int32_t w = 0; w < words; ++w) {
        std::string word(1 + pick(9), static_cast<char>('a' + pick(6)));
        if (pick(40) == 0) word = "{Size=" + std::to_string(30 + pick(3) * 6) + "}" + word + "{Size=24}";
        if (pick(30) == 0) word += "-";
        text += (w ? " " : "") + word;
      }
      dump += Body(i, text);
    }
    auto doc = FontDoc(dump, true);
    doc->FormatAllPages();
    for (int step = 0; step < 25; ++step) {
      const int32_t p = pick(3);
      TPar& par = *doc->Par(p);
      const int32_t len = doc->ParLength(p) - 1;
      // Half of the edits fall at the start of a line, where the line before may take text.
      const int32_t lineStart = par.GetLine(pick(par.LineCount()))->PosStart;
      auto at = [&](int32_t spread) { return std::min(len, pick(2) ? lineStart + pick(spread) : pick(len + 1)); };
      std::string what;
      switch (pick(4)) {
        case 0:
        case 1: {
          PlaceCaret(*doc, p, at(3));
          const char16_t* keys[] = {u"x", u" ", u"yy zz", u"-", u"wwwwwwwwwwww"};
          TypeString(*doc, keys[pick(5)]);
          what = "type";
          break;
        }
        case 2: {
          const int32_t a = std::min(len - 1, at(2)), b = std::min(len, a + 1 + pick(pick(4) == 0 ? 60 : 3));
          TTextPos s{p, a}, e{p, b};
          doc->Selection->Reset();
          doc->DoOperation4(okReplaceText, 0, Arg(&s), Arg(&e), 0);
          what = "delete";
          break;
        }
        default: {
          PlaceCaret(*doc, p, len);  // at the end, before the mark
          TypeString(*doc, u" tail");
          what = "append";
        }
      }
      const std::string incremental = LinesSignature(par);
      const int32_t width = par.GetLine(0)->Width;
      par.ClearLines(0, 0);
      BreakIntoLines(par, 0, width, nullptr);
      ASSERT_EQ(incremental, LinesSignature(par)) << "seed " << seed << " step " << step << ": " << what << " in " << p;
      doc->FreePages();
      doc->FormatAllPages();
    }
  }
  // Most lines after the edits were kept, not made again.
  const TRebreakCounts& after = RebreakCounts();
  EXPECT_GT(after.Kept - before.Kept, 2 * (after.Filled - before.Filled));
}

// ----- Golden pages of generated documents -----------------------------------------------------

TEST(Paginate, GoldenPagesOfGeneratedDocuments) {
  LayoutTestFont();
  struct TGolden {
    std::string Face;
    std::vector<std::string> Pages;
  };
  const TGolden cases[] = {
      {"Zex Layout Test",
       {"0.0-14.0", "14.1-28.9", "28.10-36.1", "37.0-44.1", "44.2-53.3", "53.4-60.7", "61.0-64.15", "65.0-88.2", "89.0-94.9",
        "95.0-106.8", "106.9-107.2", "108.0-129.0", "130.0-144.2", "144.3-152.11"}},
      {"Liberation Serif",
       {"0.0-14.2", "14.3-29.3", "29.4-38.6", "38.7-47.6", "47.7-58.1", "58.2-60.6", "61.0-64.13", "65.0-88.2", "89.0-96.0",
        "96.1-107.1", "107.2-107.2", "108.0-134.1", "134.2-145.2", "146.0-152.10"}},
  };
  for (const TGolden& c : cases) {
    SCOPED_TRACE(c.Face);
    for (int run = 0; run < 2; ++run) {
      auto doc = BuildStructuredLongDocument(12, 31, c.Face);
      doc->FormatAllPages();
      EXPECT_EQ(FirstAndLastLines(*doc), c.Pages);
    }
  }
}

// ----- Requests and the model's page queries ------------------------------------------------------

TEST(Paginate, BackgroundSlicesLayOutAFewPagesAndStopAtTheLimit) {
  auto doc = FontDoc(Section(0, 1) + OneLiners(0, 1010));
  EXPECT_TRUE(doc->PaginateInBackground());
  EXPECT_EQ(PageCount(*doc), 6);
  ClearUIUpdateRequest();
  EXPECT_TRUE(doc->PaginateInBackground());
  EXPECT_EQ(PageCount(*doc), 12);
  // The status bar's page count is refreshed after a slice, not after an operation's layout.
  EXPECT_TRUE(UIUpdateRequested());
  EXPECT_FALSE(doc->UIUpdateAfterLayout);
  ClearUIUpdateRequest();
  doc->Paginate(12, 999);
  EXPECT_FALSE(UIUpdateRequested());
  ASSERT_EQ(PageCount(*doc), 1000);
  EXPECT_FALSE(doc->PaginateInBackground());
  EXPECT_TRUE(doc->BackgroundStopped);
  EXPECT_EQ(PageCount(*doc), 1000);
  // Any pagination starts the slices again; a complete layout leaves them nothing to do.
  doc->FormatAllPages();
  EXPECT_FALSE(doc->BackgroundStopped);
  EXPECT_EQ(PageCount(*doc), 1010);
  EXPECT_FALSE(doc->PaginateInBackground());
}

std::string Field(int n, int type, const std::string& code, const std::string& result) {
  const std::string head = "#" + std::to_string(n) + " kind 0 type " + std::to_string(type);
  return "{field< " + head + " \"" + code + "\"}\"" + result + "\"{field> " + head + "}";
}

TEST(Paginate, PageFieldsShowTheLaidOutPages) {
  // Pages [p0 p1] [p2] in section 0; section 1 restarts at 5: [p3 p4] [p5].
  auto doc = FontDoc(Section(0, 2) + Section(1, 2, "pagenum=0,5") + "par 0 " + kFont + Field(0, 33, "PAGE", "x") +
                          "{containerbreak}\npar 1 " + kFont + "{field< #1 kind 1 \"Mark\"}\"a\"{field> #1 kind 1 \"Mark\"}{containerbreak}\n" +
                          "par 2 " + kFont + Field(2, 33, "PAGE", "x") + "{section}\npar 3 " + kFont + Field(3, 33, "PAGE", "x") +
                          "\" \"" + Field(4, 66, "SECTIONPAGES", "x") + "{containerbreak}\n" + Body(4, "b") + "par 5 " + kFont +
                          Field(5, 26, "NUMPAGES", "x") + "\" \"" + Field(6, 37, "PAGEREF Mark", "x") + "{containerbreak}\n",
                      true);
  doc->FormatAllPages();
  ASSERT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-1.0", "2.0-2.0", "3.0-4.0", "5.0-5.0"}));
  TTextRange all;
  doc->SetRangeToAll(all);
  TFieldTypeSet types = UpdatableFieldTypes();
  doc->DoOperation3(okUpdateFields, 0, Arg(&all), Arg(&types));
  EXPECT_EQ(ParText(*doc, 0), "1");
  EXPECT_EQ(ParText(*doc, 2), "2");
  EXPECT_EQ(ParText(*doc, 3), "5 2");
  EXPECT_EQ(ParText(*doc, 5), "4 1");
  EXPECT_EQ(doc->GetSectionOfPage(3), doc->Sections->Get<TSection>(1));
  doc->UpdateSectionPageRanges(nullptr);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->FirstPage, 0);
  EXPECT_EQ(doc->Sections->Get<TSection>(0)->LastPage, 1);
  EXPECT_EQ(doc->Sections->Get<TSection>(1)->FirstPage, 2);
  EXPECT_EQ(doc->Sections->Get<TSection>(1)->LastPage, 3);
}

TEST(Paginate, BodyPageFieldsShowThePageTheyLieOnAndTheCountWithoutAnUpdate) {
  // Pages of two lines: [p0 p1] [p2] in section 0; section 1 numbers in capital letters from 5 (E):
  // [p3 p4] [p5]. The results stored disagree with that layout.
  auto doc = FontDoc(Section(0, 2) + Section(1, 2, "pagenum=2,5") + "par 0 " + kFont + Field(0, 33, "PAGE", "0") +
                         "\" of \"" + Field(1, 26, "NUMPAGES", "9") + "{containerbreak}\n" + Body(1, "b") + "par 2 " + kFont +
                         Field(2, 33, "PAGE", "x") + "{section}\npar 3 " + kFont + Field(3, 33, "PAGE", "x") + "\" \"" +
                         Field(4, 66, "SECTIONPAGES", "x") + "{containerbreak}\n" + Body(4, "c") + Body(5, "d"),
                     true);
  doc->FormatAllPages();
  ASSERT_EQ(FirstAndLastLines(*doc), (std::vector<std::string>{"0.0-1.0", "2.0-2.0", "3.0-4.0", "5.0-5.0"}));
  const auto texts = [&] { return std::vector<std::string>{ParText(*doc, 0), ParText(*doc, 2), ParText(*doc, 3)}; };
  EXPECT_EQ(texts(), (std::vector<std::string>{"1 of 4", "2", "E 2"}));
  // Layout's own rewriting is no change of the document and nothing to undo.
  EXPECT_FALSE(doc->Modified);
  EXPECT_EQ(doc->HistoryIndex, -1);
  // Paragraph 1 grows to three lines: paragraph 2 moves on to the third page, and one page more.
  doc->Caret.Pos = {1, 1};
  WideString more(100, u'a');
  for (size_t i = 4; i < more.size(); i += 5) more[i] = u' ';
  doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&more), 0);
  doc->FormatAllPages();
  const int32_t page2 = PlaceOf(*doc->Par(2)->GetLine(0)).Page + 1;
  ASSERT_GT(page2, 2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"1 of " + std::to_string(PageCount(*doc)), std::to_string(page2), "E 2"}));
  EXPECT_EQ(doc->HistoryIndex, 0);
  // Undo finds the text its operation left and takes the insertion out; the fields follow again.
  doc->Undo(true);
  doc->FormatAllPages();
  EXPECT_EQ(ParText(*doc, 1), "b");
  EXPECT_EQ(texts(), (std::vector<std::string>{"1 of 4", "2", "E 2"}));
  doc->Redo();
  doc->FormatAllPages();
  EXPECT_EQ(ParText(*doc, 1).size(), 101u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"1 of " + std::to_string(PageCount(*doc)), std::to_string(page2), "E 2"}));
}

TEST(Paginate, UndoFindsTheTextItsOperationLeftWhenAPageCountGrewADigit) {
  // Nine pages of two lines; text typed after the count makes a tenth, and the count's result
  // grows a digit in front of the typed text.
  auto doc = FontDoc(Section(0, 2) + "par 0 " + kFont + Field(0, 26, "NUMPAGES", "9") + "\" b\"{containerbreak}\n" +
                         OneLiners(1, 17),
                     true);
  doc->FormatAllPages();
  ASSERT_EQ(PageCount(*doc), 9);
  ASSERT_EQ(ParText(*doc, 0), "9 b");
  doc->Caret.Pos = {0, 3};
  WideString more(100, u'a');
  for (size_t i = 0; i < more.size(); i += 5) more[i] = u' ';
  doc->DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&more), 0);
  doc->FormatAllPages();
  ASSERT_GE(PageCount(*doc), 10);
  EXPECT_EQ(ParText(*doc, 0), std::to_string(PageCount(*doc)) + " b" + WideToUtf8(more));
  doc->Undo(true);
  EXPECT_EQ(ParText(*doc, 0).substr(1), " b");
  doc->FormatAllPages();
  EXPECT_EQ(ParText(*doc, 0), "9 b");
  doc->Redo();
  doc->FormatAllPages();
  EXPECT_EQ(ParText(*doc, 0), std::to_string(PageCount(*doc)) + " b" + WideToUtf8(more));
}

std::string IndexEntry(int n, const std::string& name) {
  const std::string head = "#" + std::to_string(n) + " kind 0 type XE";
  return "{field< " + head + " \"XE \\\"" + name + "\\\"\"}{field> " + head + "}";
}

TEST(Paginate, TheIndexShowsThePagesItsEntriesAreLaidOutOn) {
  EnsureCharClasses();
  // Pages of two lines: [p0 p1] [p2 p3] [p4 and the paragraph the index goes into].
  auto doc = FontDoc(Section(0, 2) + "par 0 " + kFont + "\"a\"" + IndexEntry(0, "apple") + "{containerbreak}\n" + Body(1, "b") +
                         "par 2 " + kFont + "\"c\"" + IndexEntry(1, "cat") + "{containerbreak}\n" + Body(3, "d") + "par 4 " +
                         kFont + "\"e\"" + IndexEntry(2, "apple") + "{containerbreak}\npar 5 " + kFont + "{containerbreak}\n",
                     true);
  doc->FormatAllPages();
  const auto pageOf = [&](int32_t par) { return PlaceOf(*doc->Par(par)->GetLine(0)).Page + 1; };
  ASSERT_EQ(pageOf(0), 1);
  ASSERT_EQ(pageOf(2), 2);
  ASSERT_EQ(pageOf(4), 3);
  doc->Caret.Pos = {5, 0};
  WideString code = u"INDEX";
  doc->DoOperation1(okInsertIndex, reinterpret_cast<TOpArg>(&code));
  doc->FormatAllPages();
  std::vector<std::string> lines;
  for (int32_t p = 5; p < doc->ParCount(); ++p) lines.push_back(PlainParText(*doc, p));
  EXPECT_EQ(lines, (std::vector<std::string>{"apple, " + std::to_string(pageOf(0)) + ", " + std::to_string(pageOf(4)),
                                             "cat, " + std::to_string(pageOf(2)), ""}));
}

TEST(Paginate, SplittingParagraphsCutsAtTheLaidOutLines) {
  EnsureCharClasses();
  // 1000 twips of text: eight letters a line. Smart cutting (on by default) drops the spaces at
  // the cuts.
  auto doc = FontDoc("section 0 page=2000x3000 margins=500,500,500,500 columns=1\n" + Body(0, "aaaa bbbb cccc") + Body(1, "dd"),
                     true);
  doc->FormatAllPages();
  ASSERT_EQ(doc->Par(0)->LineCount(), 3);
  doc->DoOperation2(okSplitParagraphs, 0, 1);
  std::vector<std::string> texts;
  for (int32_t p = 0; p < doc->ParCount(); ++p) texts.push_back(PlainParText(*doc, p));
  EXPECT_EQ(texts, (std::vector<std::string>{"aaaa", "bbbb", "cccc", "dd"}));
  doc->Undo(true);
  EXPECT_EQ(PlainParText(*doc, 0), "aaaa bbbb cccc");
}

TEST(Paginate, ShrinkingRemovesAPage) {
  // Three lines of 12-point text on pages of two.
  auto doc = FontDoc(Section(0, 2) + OneLiners(0, 3), true);
  doc->FormatAllPages();
  ASSERT_EQ(doc->PageCount(), 2);
  doc->DoOperation0(okShrinkOnePage);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_TRUE(doc->FormattingComplete);
  doc->Undo(true);
  doc->FormatAllPages();
  EXPECT_EQ(doc->PageCount(), 2);
}

}  // namespace
