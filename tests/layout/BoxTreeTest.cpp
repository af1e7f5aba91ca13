/*
 * Exercises the box tree of a laid-out document: the pools boxes come from, walks up and down the
 * tree, hit tests, pixel geometry, alignment, shapes and screen sizes. The tests build a small
 * document, put a page in it, hang boxes and lines under the page, call one layout operation and
 * compare the outcome with numbers worked out by hand. Bounds are in twips and relative to the
 * parent box; PixelBounds are the same in pixels, 15 twips to a pixel at 96 ppi and 100 %. The
 * pools and ViewOptions are shared by the tests of a process, so tests either bring them to a
 * known state first, compare counts before and after, or put the old value back.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "document/Document.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "layout/ScreenSizes.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScopedMetrics.h"

namespace {

// A page of 12240 x 15840 twips (816 x 1056 pixels at 96 ppi and 100 %) of a document.
TPage* MakePage(TDoc& doc) {
  // The page goes into the document's page list, so FreePages releases it together with the boxes
  // below it.
  TPage* page = NewBox(&doc);
  page->Bounds = TRect{0, 0, 12240, 15840};
  doc.Pages->Add(page);
  return page;
}

// Boxes placed directly in pixels, for hit tests.
TBox* AddPixelBox(TBox& parent, TRect pixels, uint32_t flags = 0, uint8_t area = kNoArea) {
  // The twip bounds stay empty and only PixelBounds is filled. As with twips, the pixels are
  // relative to the parent, not to the page.
  TBox* box = AddChildBox(parent, bkBox, TRect{}, flags, area);
  box->PixelBounds = pixels;
  return box;
}

// A text box of an area in a flow box, holding lines.
TBox* TextBoxWith(TBox& flow, uint8_t area, std::initializer_list<TLine*> lines) {
  // The lines are placed in the order given, which is the order the page's line searches and
  // counts later rely on.
  TBox* text = AddChildBox(flow, bkBox, TRect{}, bfText, area);
  for (TLine* line : lines) PlaceLine(*text, *line);
  return text;
}

}  // namespace

// Runs first in a fresh process: nothing has trimmed the pools yet.
TEST(BoxPools, StartWithTheirSlots) {
  // TrimLayoutPools cuts each kind to 32 slots, so the larger counts below hold only while no
  // earlier test has called it.
  InitDocumentUnit();
  EXPECT_EQ(BoxPoolSlots(bkBox), 16384);
  EXPECT_EQ(BoxPoolSlots(bkCell), 4096);
  EXPECT_EQ(BoxPoolSlots(bkTable), 32);
  EXPECT_EQ(BoxPoolSlots(bkPage), 512);
}

// Each field is given a value that differs from its default, the box is released and taken again,
// and a leftover would show as a failed comparison.
TEST(BoxPools, ABoxFromThePoolKeepsNothingOfItsEarlierUse) {
  auto doc = TestFontDoc({R"("abc")"});
  TPage* page = MakePage(*doc);
  TLine* line = AddLine(*doc->Par(0), 0, 3, 0);
  for (uint8_t kind : {bkBox, bkCell, bkTable}) {
    TBox* box = AddChildBox(*page, kind, TRect{1, 2, 3, 4}, bfText | bfHidden, 3);
    box->Insets = TRect{5, 6, 7, 8};
    box->LayoutWord = 9;
    box->LayoutMark = 10;
    // Only table boxes have the heading fields, hence the casts guarded by the kind.
    if (kind == bkTable) static_cast<TTableBox*>(box)->HeadingRowCount = static_cast<TTableBox*>(box)->HeadingBottom = 11;
    PlaceLine(*box, *line);
    // The release also clears the line's pointer to its box, which lets the same line be placed
    // again for the next kind.
    page->ReleaseChildren();
    EXPECT_EQ(line->Box, nullptr) << int(kind);

    // NewBox sets parent, page and document but does not make the box a child of the page; that
    // takes the Add further down.
    TBox* again = NewBox(page, kind);
    EXPECT_EQ(again, box) << "the newest free box is taken first";
    EXPECT_EQ(again->Flags, 0u);
    EXPECT_EQ(again->Bounds, TRect{});
    EXPECT_EQ(again->Insets, TRect{});
    EXPECT_EQ(again->LayoutWord, 0);
    EXPECT_EQ(again->LayoutMark, 0);
    EXPECT_EQ(again->Area, kNoArea);
    EXPECT_EQ(again->MaxHeight, 0x7FFFFFFF);
    EXPECT_EQ(again->Parent, page);
    EXPECT_EQ(again->Page, page);
    EXPECT_EQ(again->Doc, doc.get());
    ASSERT_NE(again->Lines, nullptr);
    EXPECT_EQ(again->Lines->Count, 0);
    if (kind == bkTable) {
      EXPECT_EQ(static_cast<TTableBox*>(again)->HeadingBottom, 0);
    }
    // Without this the box would not be among the page's children, and ReleaseChildren would not
    // return it to the pool.
    page->Add(again);
    page->ReleaseChildren();
  }

  // A page: its header and footer fields, notes and snapshots are gone.
  page->HeaderPar = 5;
  // The footer box is also a child of the page, so releasing the page has to return the box and
  // forget this second pointer to it.
  page->FooterBox = AddChildBox(*page, bkBox, TRect{});
  page->EndnoteNumber = 4;
  page->HiddenTop = 100;
  page->PendingNotes1 = AcquireFragmentWithRange(TextRange(0, 0, 0, 1));
  page->SaveLayoutState();
  doc->FreePages();
  // NewBox with a document instead of a parent gives a page. This one is not added to the
  // document's list, so the test must release it itself at the end.
  TPage* reused = NewBox(doc.get());
  EXPECT_EQ(reused, page);
  EXPECT_EQ(reused->HeaderPar, 0);
  EXPECT_EQ(reused->FooterBox, nullptr);
  EXPECT_EQ(reused->EndnoteNumber, 0);
  EXPECT_EQ(reused->HiddenTop, 0);
  EXPECT_EQ(reused->PendingNotes1, nullptr);
  EXPECT_EQ(reused->Snapshots->Count, 0);
  EXPECT_EQ(reused->Count, 0);
  reused->Release();
}

TEST(BoxPools, AReleaseIntoAFullPoolDoublesItsList) {
  auto doc = TestFontDoc({R"("a")"});
  // Trimming gives a known start whatever the earlier tests left behind: no free boxes and 32
  // slots for each kind.
  TrimLayoutPools();
  for (uint8_t kind : {bkBox, bkCell, bkTable, bkPage}) {
    EXPECT_EQ(BoxPoolSlots(kind), 32);
    EXPECT_EQ(BoxPoolCount(kind), 0);
  }
  TPage* page = MakePage(*doc);
  // One more than the 32 slots. The pool is empty, so these are all new boxes; on release 32 of
  // them fill the list, and the 33rd finds it full and makes it grow to 64.
  for (int i = 0; i < 33; ++i) AddChildBox(*page, bkCell, TRect{});
  page->ReleaseChildren();
  EXPECT_EQ(BoxPoolCount(bkCell), 33);
  EXPECT_EQ(BoxPoolSlots(bkCell), 64);
  // Trimming drops the free boxes and also takes the grown list back to 32 slots.
  TrimLayoutPools();
  EXPECT_EQ(BoxPoolCount(bkCell), 0);
  EXPECT_EQ(BoxPoolSlots(bkCell), 32);
}

TEST(BoxPools, BoxesTakenAreDistinctAndLeaveThePool) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  constexpr int kN = 50;
  for (uint8_t kind : {bkBox, bkCell, bkTable}) {
    std::set<TBox*> first;
    for (int i = 0; i < kN; ++i) first.insert(AddChildBox(*page, kind, TRect{}));
    EXPECT_EQ(first.size(), size_t{kN});
    // Counted while the 50 boxes are in use, so releasing them must raise the count by exactly 50
    // and taking them again must bring it back.
    const int32_t freeBefore = BoxPoolCount(kind);
    page->ReleaseChildren();
    EXPECT_EQ(BoxPoolCount(kind), freeBefore + kN);
    // The newest free boxes are taken first, so the 50 just released are the ones handed out here.
    // A set compares them without regard to order, and a box handed out twice would make it
    // smaller.
    std::set<TBox*> second;
    for (int i = 0; i < kN; ++i) second.insert(AddChildBox(*page, kind, TRect{}));
    EXPECT_EQ(second, first) << "the released boxes are taken again, each once";
    EXPECT_EQ(BoxPoolCount(kind), freeBefore);
    for (TBox* box : second) EXPECT_FALSE(BoxPoolContains(box));
    page->ReleaseChildren();
  }
}

TEST(BoxTree, FreeingPagesReturnsEveryBox) {
  auto doc = TestFontDoc({R"("a")"});
  for (int p = 0; p < 3; ++p) {
    TPage* page = MakePage(*doc);
    // One box inside another, so the inner one can reach the pool only if the release goes down
    // the whole tree. Three pages with two boxes each give the 6 expected below.
    AddChildBox(*AddChildBox(*page, bkBox, TRect{}), bkBox, TRect{});
  }
  // Taken after the pages are built, so the differences below come from FreePages alone.
  const int32_t pages = BoxPoolCount(bkPage), boxes = BoxPoolCount(bkBox);
  doc->FreePages();
  EXPECT_EQ(doc->Pages->Count, 0);
  EXPECT_EQ(BoxPoolCount(bkPage), pages + 3);
  EXPECT_EQ(BoxPoolCount(bkBox), boxes + 6);
}

TEST(BoxTree, CoordinatesAndWalksUp) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  page->PixelBounds = TRect{40, 2000, 856, 3056};  // the page's place in the view
  TBox* body = AddChildBox(*page, bkBox, TRect{1440, 1440, 10800, 14400}, bfBody);
  TBox* column = AddChildBox(*body, bkBox, TRect{0, 0, 4500, 12960}, bfColumn);
  column->Insets = TRect{30, 0, 45, 0};
  TBox* table = AddChildBox(*column, bkTable, TRect{0, 150, 4500, 1500}, bfTable);
  TBox* cell = AddChildBox(*table, bkCell, TRect{150, 0, 1500, 1000}, bfCell | bfFlow);
  TBox* text = AddChildBox(*cell, bkBox, TRect{15, 30, 1335, 600}, bfText);
  page->ComputePixelGeometry();
  // The page's place in the view is set again after the pixel geometry was computed, so that
  // GetDocOrigin is checked against a known corner.
  page->PixelBounds.left = 40;
  page->PixelBounds.top = 2000;

  // The bounds of each box on the way up are added to the point. With a null ancestor the sum runs
  // to the page; column and table add 0 to x, column and cell add 0 to y, which gives 1606, 1622.
  EXPECT_EQ(text->OffsetToAncestorTwips(1, 2, nullptr), (TPoint{1440 + 150 + 15 + 1, 1440 + 150 + 30 + 2}));
  // The walk stops below the named ancestor, whose own offset is left out: 150 + 15 = 165 across
  // and 0 + 30 = 30 down.
  EXPECT_EQ(text->OffsetToAncestorTwips(0, 0, table), (TPoint{165, 30}));
  // The same path in pixels: 1440, 150, 15 and 30 twips are 96, 10, 1 and 2 pixels, so the corner
  // lies at 107, 108. GetDocOrigin then adds the page's own corner.
  EXPECT_EQ(text->ToPageCoords(0, 0), (TPoint{96 + 10 + 1, 96 + 10 + 2}));
  EXPECT_EQ(text->GetDocOrigin(), (TPoint{40 + 107, 2000 + 108}));
  EXPECT_EQ(text->FindCellBox(), cell);
  EXPECT_EQ(text->FindTableBox(), table);
  EXPECT_EQ(text->FindColumnBox(), column);
  // The cell carries bfFlow too, yet the result is the column: for text in a table the search goes
  // on outside the table.
  EXPECT_EQ(text->FindFlowBox(), column);
  // The search begins with the box itself, so a cell finds itself. It gives null when no box on
  // the way up fits, as for the body.
  EXPECT_EQ(cell->FindCellBox(), cell);
  EXPECT_EQ(body->FindCellBox(), nullptr);

  // The area box of a column is made once, as wide as the column, with its side insets.
  TBox* notes = text->GetAreaBox(1);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(notes->Parent, column);
  EXPECT_EQ(notes->Flags, uint32_t{bfFlow});
  EXPECT_EQ(notes->Bounds.right, 4500);
  EXPECT_EQ(notes->Insets, (TRect{30, 0, 45, 0}));
  // Asking from another box of the same column returns the existing area box, while the page,
  // which has no column above it, gets null.
  EXPECT_EQ(table->GetAreaBox(1), notes);
  EXPECT_EQ(page->GetAreaBox(1), nullptr);
}

TEST(BoxTree, LinesOfAPageByArea) {
  auto doc = TestFontDoc({R"("a")", R"("b")", R"("c")"});
  TPage* page = MakePage(*doc);
  TLine* h0 = AddLine(*doc->Par(1), 0, 1, 0);
  TLine* h1 = AddLine(*doc->Par(2), 0, 1, 0);
  TextBoxWith(*AddChildBox(*page, bkBox, TRect{}, bfFlow, 3), 3, {h0, h1});

  // Only header lines: the body and note areas have none.
  EXPECT_EQ(page->FindFirstLine(kNoteAndBodyAreas), nullptr);
  EXPECT_EQ(page->FindFirstLine(kAllAreas), h0);
  EXPECT_EQ(page->FindLastLine(kAllAreas), h1);
  EXPECT_EQ(page->FindFirstLine(AreaSet({3})), h0);
  // Header lines do not decide the section of a page. It stays null until body lines arrive, and
  // is then the section of paragraph 0.
  EXPECT_EQ(page->GetSection(), nullptr);

  TLine* b0 = AddLine(*doc->Par(0), 0, 1, 0);
  TLine* b1 = AddLine(*doc->Par(0), 1, 1, 1);
  TBox* body = AddChildBox(*page, bkBox, TRect{}, bfBody);
  // The text box names no area, so its lines count for area 0, that of the flow box around it.
  TBox* text = TextBoxWith(*AddChildBox(*body, bkBox, TRect{}, bfFlow, 0), kNoArea, {b0, b1});  // no area of its own
  EXPECT_EQ(page->FindFirstLine(kNoteAndBodyAreas), b0);
  EXPECT_EQ(page->FindLastLine(kNoteAndBodyAreas), b1);
  EXPECT_EQ(page->FindLastLine(kAllAreas), b1);
  EXPECT_EQ(page->CountLines(kAllAreas), 4);
  EXPECT_EQ(page->CountLines(AreaSet({3})), 2);
  EXPECT_EQ(page->GetSection(), doc->GetParSection(0));

  // The collected list belongs to the caller, who must hand it back with ReleaseList. It follows
  // the order of the boxes: h0, h1, b0, b1.
  TList* lines = page->CollectLines(kAllAreas);
  ASSERT_EQ(lines->Count, 4);
  EXPECT_EQ(lines->Get<TLine>(0), h0);
  EXPECT_EQ(lines->Get<TLine>(3), b1);
  ReleaseList(lines);

  // Indexes on the page count the header lines apart from the others.
  EXPECT_EQ(page->LineIndexOnPage(*h1), 1);
  EXPECT_EQ(page->LineIndexOnPage(*b0), 0);
  EXPECT_EQ(page->LineIndexOnPage(*b1), 1);
  EXPECT_EQ(page->FirstLineOfParOnPage(0), 0);
  // The largest 32-bit value stands for not found, so callers must test for it before using the
  // result as an index.
  EXPECT_EQ(page->FirstLineOfParOnPage(1), 0x7FFFFFFF) << "paragraph 1 is not in the body area";
  // Taking a line out of the list by hand leaves the links of both lines stale, so b0 loses its
  // box and b1 gets its new index 0.
  text->Lines->Delete(0);
  b0->Box = nullptr;
  b1->BoxIndex = 0;
  EXPECT_EQ(page->FirstLineOfParOnPage(0), 1);
  doc->FreePages();
  EXPECT_EQ(b1->Box, nullptr);
}

TEST(BoxTree, FindBoxAt) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  page->PixelBounds = TRect{0, 0, 816, 1056};
  TLine* line = AddLine(*doc->Par(0), 0, 1, 0);
  // The one line is put into several lists without setting its Box, since a line can point back to
  // only one box. The lists must therefore be emptied before the boxes are released, as the last
  // statement does.
  auto withLines = [&](TBox* box) {
    EnsureList(box->Lines);
    box->Lines->Add(line);  // a stand-in line: only the count matters here
    return box;
  };
  TBox* a = withLines(AddPixelBox(*page, TRect{100, 100, 300, 200}, bfText, 0));
  TBox* b = withLines(AddPixelBox(*page, TRect{250, 150, 400, 250}, bfText, 3));
  TBox* d = withLines(AddPixelBox(*page, TRect{480, 100, 495, 120}, bfText));
  TBox* c = AddPixelBox(*page, TRect{500, 100, 700, 300});
  // Relative to c, so on the page it covers 510 to 550 across and 250 to 290 down.
  TBox* c1 = withLines(AddPixelBox(*c, TRect{10, 150, 50, 190}, bfText));
  TBox* hidden = withLines(AddPixelBox(*page, TRect{100, 400, 300, 500}, bfText | bfHidden));
  // Right edges are exclusive: 299 is inside a, 300 is not. Distances add the gaps across and
  // down. From 470, 125 box d is about 10 + 5 away, b 70 + 25. From 505, 105 box d would be
  // nearest with about 10, but the point lies in c, so c1 wins in spite of its 5 + 145.
  struct Case {
    const char* what;
    int32_t x, y;
    TAreaSet areas;
    bool anyBox;
    TBox* expected;
  } cases[] = {
      {"inside one box", 120, 120, kAllAreas, false, a},
      {"two overlapping siblings: the earlier child", 260, 160, kAllAreas, false, a},
      {"the overlap, only area 3 asked", 260, 160, AreaSet({3}), false, b},
      {"on the right edge, inside", 299, 120, kAllAreas, false, a},
      {"just past the edge: the nearest", 300, 120, kAllAreas, false, a},
      {"inside no box: the nearest by summed distances", 470, 125, kAllAreas, false, d},
      {"inside a box without lines: its text box wins over a nearer one", 505, 105, kAllAreas, false, c1},
      {"any box: the containing one", 650, 280, kAllAreas, true, c},
      {"a hidden placeholder is skipped", 150, 450, kAllAreas, false, a},
  };
  for (const Case& k : cases)
    EXPECT_EQ(page->FindBoxAt(k.x, k.y, k.areas, k.anyBox), k.expected) << k.what;
  EXPECT_NE(page->FindBoxAt(150, 450, kAllAreas, true), hidden);
  // Boxes a and b are left out because they have other areas. Of the two without an area, c1 is
  // about 360 + 160 away and d about 330 + 330, so c1 is the nearer.
  EXPECT_EQ(page->FindBoxAt(150, 450, AreaSet({5}), false), c1) << "only boxes without an area pass";
  for (TBox* box : {a, b, d, c1, hidden}) box->Lines->Clear();
}

// A cell starts where the one before it ends and the first starts at the row's left edge. Cell 1
// thus runs from 2000 to 4500, cell 0 from -108 to 2000.
TEST(BoxTree, CellExtentAndShading) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  TTableRow row;
  row.Format.LeftEdge = -108;
  ASSERT_TRUE(row.Format.AddCell());
  ASSERT_TRUE(row.Format.AddCell());
  row.Format.Cells[0].RightEdge = 2000;
  row.Format.Cells[1].RightEdge = 4500;
  row.Format.Cells[1].Shading = 0x0000FF;
  struct Case {
    int32_t index;
    int32_t left, right;
    TColor shading;
  } cases[] = {
      {0, -108, 2000, 0xFF000000u},
      {1, 2000, 4500, 0x0000FF},
      {-1, 0x3FFFFFFF, 0x3FFFFFFF, 0xFF000000u},
  };
  for (const Case& k : cases) {
    auto* cell = static_cast<TCellBox*>(AddChildBox(*page, bkCell, TRect{}, bfCell | bfFlow));
    cell->Row = &row;
    cell->CellIndex = k.index;
    // Index -1 goes with a null record. The extent is then 0x3FFFFFFF on both sides and the
    // shading is 0xFF000000, the same value as for a cell with no shading set.
    cell->CellRec = k.index >= 0 ? &row.Format.Cells[k.index] : nullptr;
    int32_t left = 0, right = 0;
    cell->GetHorizontalExtent(left, right);
    EXPECT_EQ(left, k.left) << k.index;
    EXPECT_EQ(right, k.right) << k.index;
    // Asked from a text box inside the cell, so the shading has to be found by walking up. The
    // page, with no cell above it, yields 0xFF000000.
    EXPECT_EQ(AddChildBox(*cell, bkBox, TRect{}, bfText)->GetCellShading(), k.shading) << k.index;
  }
  EXPECT_EQ(page->GetCellShading(), 0xFF000000u);
}

TEST(BoxTree, TableHandlesStayOnThePage) {
  auto doc = TestFontDoc({R"("a")"});
  const uint32_t savedFlags = ViewOptions.Flags;
  TPage* page = MakePage(*doc);
  page->Insets = TRect{1440, 1440, 1440, 1440};  // 96 pixels
  // The table begins 1440 twips, or 96 pixels, down the page, exactly below the top inset. That
  // leaves room for a 15 pixel handle above it only while the inset is shown.
  auto* start = static_cast<TTableBox*>(AddChildBox(*page, bkTable, TRect{0, 1440, 12240, 3000}, bfTable | bfTableStart));
  // This table fills the page and is first and last piece at once, so it gets both handles and
  // neither has room outside it.
  auto* edge = static_cast<TTableBox*>(AddChildBox(*page, bkTable, TRect{0, 0, 12240, 15840}, bfTable | bfTableStart | bfTableEnd));
  edge->TableRect = TRect{0, 0, 12240, 15840};
  struct Case {
    bool whiteSpaceHidden;
    TRect move, edgeMove;
  } cases[] = {
      // Shown: the handle above the table fits above it; at the page's corner it is pushed in.
      {false, TRect{0, -15, 15, 0}, TRect{0, 0, 15, 15}},
      // Hidden white space: the page's top inset does not count as room.
      {true, TRect{0, 0, 15, 15}, TRect{0, 96, 15, 111}},
  };
  for (const Case& k : cases) {
    // Bit 0x8 hides the white space between pages. It is set or cleared outright, so the cases do
    // not depend on the saved options.
    ViewOptions.Flags = k.whiteSpaceHidden ? (savedFlags | 0x8) : (savedFlags & ~0x8u);
    page->ComputePixelGeometry();
    EXPECT_EQ(start->MoveHandleRect, k.move) << k.whiteSpaceHidden;
    // With hidden white space the handle is pushed below the inset of 96 pixels, so it runs from
    // 96 to 111 instead of from 0 to 15.
    EXPECT_EQ(edge->MoveHandleRect, k.edgeMove) << k.whiteSpaceHidden;
    // 8 pixels square, moved back from beyond the page's bottom-right corner.
    EXPECT_EQ(edge->ResizeHandleRect, (TRect{808, 1048, 816, 1056})) << k.whiteSpaceHidden;
    EXPECT_EQ(start->ResizeHandleRect, TRect{}) << "only a table's last piece gets the resize handle";
  }
  // ViewOptions is global, so the saved flags go back for the tests that follow.
  ViewOptions.Flags = savedFlags;
}

TEST(BoxTree, PixelGeometry) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  // The right edge of 20000 twips lies far beyond the page's 12240, so the pixel box must stop at
  // 816.
  TBox* body = AddChildBox(*page, bkBox, TRect{1440, 1440, 20000, 14400});
  body->Insets = TRect{15, 30, 45, 60};
  TTableRow row;
  ASSERT_TRUE(row.Format.AddCell());
  TTableCell& rec = row.Format.Cells[0];
  rec.Borders[0].Width = 5;   // below a pixel: at least one
  rec.Borders[1].Width = 0;   // none
  rec.Borders[2].Width = 30;  // two pixels
  rec.Borders[3].Width = 45;
  auto* cell = static_cast<TCellBox*>(AddChildBox(*body, bkCell, TRect{0, 0, 1500, 1500}, bfCell | bfFlow));
  cell->CellRec = &rec;
  // A row end shares the record with the cell above but gets no border pixels at all, not even the
  // minimum of one.
  auto* rowEnd = static_cast<TCellBox*>(AddChildBox(*body, bkCell, TRect{}, bfCell | bfFlow | bfRowEnd));
  rowEnd->CellRec = &rec;
  page->ComputePixelGeometry();
  EXPECT_EQ(page->PixelBounds, (TRect{0, 0, 816, 1056}));
  EXPECT_EQ(body->PixelBounds, (TRect{96, 96, 816, 960})) << "cut to the parent's width";
  EXPECT_EQ(body->PixelInsets, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(cell->PixelBounds, (TRect{0, 0, 100, 100}));
  // Widths of 5, 0, 30 and 45 twips become 1, 0, 2 and 3 pixels: a thin border is kept visible,
  // but a width of zero stays zero.
  EXPECT_EQ(std::vector<int32_t>(cell->BorderPixels, cell->BorderPixels + 4), (std::vector<int32_t>{1, 0, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(rowEnd->BorderPixels, rowEnd->BorderPixels + 4), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(rec.Borders[0].Extra[2], 0) << "the document's cell record is left as it was";
}

TEST(BoxTree, ChildAlignment) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  TTableRow row;
  ASSERT_TRUE(row.Format.AddCell());
  struct Case {
    const char* what;
    int which;  // 0 top, 1 centre, 2 bottom, 3.. a cell aligned by its record (valign = which - 3)
    int32_t top0, top1;
  } cases[] = {
      {"top", 0, 100, 300},         {"centre", 1, 275, 475},     {"bottom", 2, 450, 650},
      {"cell, top", 3, 100, 300},   {"cell, centre", 4, 275, 475}, {"cell, bottom", 5, 450, 650},
      {"cell, unknown alignment", 6, 100, 300},
  };
  for (const Case& k : cases) {
    auto* box = static_cast<TCellBox*>(AddChildBox(*page, bkCell, TRect{0, 0, 3000, 1000}, bfCell | bfFlow));
    // Of the height of 1000 the insets leave 850, and the children take 200 + 300 = 500. They
    // start at 100 at the top, at 100 + (850 - 500) / 2 = 275 in the centre and at 1000 - 50 - 500
    // = 450 at the bottom.
    box->Insets = TRect{0, 100, 0, 50};
    box->CellRec = &row.Format.Cells[0];
    TBox* first = AddChildBox(*box, bkBox, TRect{0, 0, 3000, 200});
    TBox* second = AddChildBox(*box, bkBox, TRect{0, 200, 3000, 500});
    // Values 3 to 5 become alignments 0 to 2; 6 becomes 3, which AlignContent does not know and
    // treats as top.
    row.Format.Cells[0].VertAlign = static_cast<uint8_t>(k.which >= 3 ? k.which - 3 : 0);
    switch (k.which) {
      case 0: box->AlignChildrenTop(); break;
      case 1: box->AlignChildrenCenter(); break;
      case 2: box->AlignChildrenBottom(true); break;
      default: box->AlignContent();
    }
    EXPECT_EQ(first->Bounds.top, k.top0) << k.what;
    // Both edges must move together, so that aligning changes the place of a child and not its
    // height.
    EXPECT_EQ(first->Bounds.bottom, k.top0 + 200) << k.what;
    EXPECT_EQ(second->Bounds.top, k.top1) << k.what;
    EXPECT_EQ(second->Bounds.bottom, k.top1 + 300) << k.what;
  }

  // Only the body and header areas are stacked; the others keep their place.
  TBox* column = AddChildBox(*page, bkBox, TRect{0, 0, 3000, 9000}, bfColumn);
  column->Insets.top = 40;
  TBox* bodyArea = AddChildBox(*column, bkBox, TRect{0, 700, 3000, 800}, bfFlow, 0);
  TBox* notes = AddChildBox(*column, bkBox, TRect{0, 5000, 3000, 5100}, bfFlow, 1);
  TBox* header = AddChildBox(*column, bkBox, TRect{0, 0, 3000, 50}, bfFlow, 3);
  // Stacking starts at the top inset of 40 and goes in child order: the body area takes 40 to 140,
  // the header area follows with 140 to 190, and the note area between them is passed over.
  column->StackAreaChildren();
  EXPECT_EQ(bodyArea->Bounds, (TRect{0, 40, 3000, 140}));
  EXPECT_EQ(notes->Bounds, (TRect{0, 5000, 3000, 5100}));
  EXPECT_EQ(header->Bounds, (TRect{0, 140, 3000, 190}));
}

TEST(BoxTree, ShapeRectanglesMoveToThePage) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  TBox* table = AddChildBox(*page, bkTable, TRect{1440, 2000, 9000, 5000}, bfTable);
  TBox* cell = AddChildBox(*table, bkCell, TRect{300, 400, 2000, 3000}, bfCell | bfFlow);
  TShape placed(doc.get()), free(doc.get());
  placed.Current = TRect{10, 20, 110, 220};
  placed.LayoutBox = cell;
  free.Current = TRect{10, 20, 110, 220};
  page->Shapes->Add(&placed);
  page->Shapes->Add(&free);
  // A shape's rectangle is relative to its layout box until this call adds the offsets up to the
  // page: 1440 + 300 + 10 = 1750 across, 2000 + 400 + 20 = 2420 down. The layout box is then
  // cleared, and a shape without one is left alone, so the offset is not added twice.
  page->FixShapeRects();
  EXPECT_EQ(placed.Current, (TRect{1750, 2420, 1850, 2620}));
  EXPECT_EQ(placed.LayoutBox, nullptr);
  EXPECT_EQ(free.Current, (TRect{10, 20, 110, 220}));
  // The shapes live on the stack, so the page must drop its pointers before they go out of scope.
  page->Shapes->Clear();
}

TEST(BoxTree, TextWidthAndMarkerZone) {
  auto doc = TestFontDoc({R"("a")"});
  TPage* page = MakePage(*doc);
  TBox* text = AddChildBox(*page, bkBox, TRect{0, 0, 5000, 100}, bfText);
  text->Insets = TRect{200, 0, 300, 0};
  doc->ViewKind = 0;
  // The box's width less its side insets: 5000 - 200 - 300.
  EXPECT_EQ(text->GetTextWidth(0), 4500);
  doc->ViewKind = 1;  // the draft views' shared width: here the one section's text width
  EXPECT_EQ(text->GetTextWidth(0), doc->GetPageSetupSection(0)->Page.TextWidth);
  doc->ViewKind = 0;
  text->PixelInsets.left = 30;
  // The division drops the half of 13.5. The zone never exceeds the left inset, so an inset of 6
  // pixels gives 6.
  EXPECT_EQ(text->GetMarkerZoneWidth(), 13);  // 9 * 3 / 2
  text->PixelInsets.left = 6;
  EXPECT_EQ(text->GetMarkerZoneWidth(), 6);
}

TEST(ScreenSizes, ScaleWithTheScreen) {
  TScopedMetrics metrics;
  struct Case {
    int32_t ppi;
    // Scaled sizes are rounded down: 15 becomes 18 at 120 ppi and 22 at 144. The last three, 2, 3
    // and 4, are the same at each resolution. A size added to TScreenSize needs its number in each
    // row, since whole lists are compared.
    std::vector<int32_t> sizes;  // in the order of TScreenSize
  } cases[] = {
      {96, {1, 2, 15, 20, 14, 15, 9, 4, 10, 10, 2, 1, 2, 3, 4}},
      {120, {1, 2, 18, 25, 17, 18, 11, 5, 12, 12, 2, 1, 2, 3, 4}},
      {144, {1, 3, 22, 30, 21, 22, 13, 6, 15, 15, 3, 1, 2, 3, 4}},
  };
  for (const Case& k : cases) {
    metrics.SetResolution(k.ppi);
    std::vector<int32_t> sizes;
    for (int s = 0; s < ssScreenSizeCount; ++s) sizes.push_back(ScreenSize(static_cast<TScreenSize>(s)));
    EXPECT_EQ(sizes, k.sizes) << k.ppi;
  }
}

TEST(BoxTree, TheEditedHeaderOrFooterIsReset) {
  // Paragraphs 1 and 2 each lie in a field of their own, field 0 around the header text and field
  // 1 around the footer text. The active field is what tells which box is being edited.
  auto doc = BuildDoc(
      "par 0 story=0 \"body\"{containerbreak}\n"
      "par 1 story=3 {field< #0 kind 5}\"head\"{containerbreak}{field> #0 kind 5}\n"
      "par 2 story=3 {field< #1 kind 5}\"foot\"{containerbreak}{field> #1 kind 5}\n");
  TPage* page = MakePage(*doc);
  page->HeaderPar = 1;
  page->FooterPar = 2;
  page->HeaderBox = AddChildBox(*page, bkBox, TRect{}, bfFlow, 3);
  page->FooterBox = AddChildBox(*page, bkBox, TRect{}, bfFlow | bfFromBottom, 3);
  struct Case {
    int field;  // -1: none active
    int32_t headerChildren, footerChildren;
  } cases[] = {{-1, 1, 1}, {1, 1, 0}, {0, 0, 1}};
  for (const Case& k : cases) {
    for (TBox* box : {page->HeaderBox, page->FooterBox}) {
      // The reset of the case before may have emptied a box, so both get exactly one child again.
      box->ReleaseChildren();
      AddChildBox(*box, bkBox, TRect{}, bfText, 3);
    }
    doc->ActiveHeaderFooter = k.field < 0 ? nullptr : doc->Fields->Get<TField>(k.field);
    // Only the box whose paragraph belongs to the active field loses its children. With field 1
    // that is the footer, with field 0 the header, and with none both keep theirs.
    page->ResetActiveHeaderFooterBox();
    EXPECT_EQ(page->HeaderBox->Count, k.headerChildren) << k.field;
    EXPECT_EQ(page->FooterBox->Count, k.footerChildren) << k.field;
  }
  doc->ActiveHeaderFooter = nullptr;
}
