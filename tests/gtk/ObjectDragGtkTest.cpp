// Pictures and tables dragged with the mouse on a private X server, input sent through the
// server: a floating picture moved, then resized by a handle, and a table's column border dragged
// leave the document as the same gestures do on the headless host, and the window shows the
// picture where it went, as the headless host draws it.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "docwindow/HitTest.h"
#include "files/Dispatcher.h"
#include "layout/Boxes.h"
#include "platform/gfx/Bitmap.h"
#include "platform/host/gtk/GtkHost.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"
#include "tests/support/GtkInProcess.h"
#include "tests/support/MouseHands.h"

namespace {

constexpr int kLeft = 40, kTop = 30, kWidth = 640, kHeight = 480;

// A picture of an inch in the top margin over a paragraph, and a table of two rows below.
const std::initializer_list<std::string_view> kPars = {
    R"("Words"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 rect=2880,360,4320,1800}{field> #0 kind 7}" and more")",
    R"("second paragraph")",
    R"("a1"{cell})",
    R"("b1"{cell})",
    R"("c1"{cell})",
    R"({row})",
    R"("a2"{cell})",
    R"("b2"{cell})",
    R"("c2"{cell})",
    R"({row})",
    R"("after")"};

std::unique_ptr<TDoc> DocWindow() {
  return ShowInDocWindow(BuildPars(kPars, true), TRect{kLeft, kTop, kLeft + kWidth, kTop + kHeight});
}

TShape* Picture(TDoc& doc) { return doc.Graphics->Get<TShape>(0); }

// The picture's rectangle in client pixels.
TRect PictureRect(TDoc& doc) {
  TShape* s = Picture(doc);
  TPage* page = doc.Pages->Get<TPage>(s->AnchorPage);
  TRect px;
  s->GetPixelRect(px);
  const TPoint a = DocFormOf(&doc)->DocToClient(page->PixelBounds.left + px.left, page->PixelBounds.top + px.top);
  return TRect{a.x, a.y, a.x + px.Width(), a.y + px.Height()};
}

// The top right corner of the cell holding a paragraph, client pixels.
TPoint CellTopRight(TDoc& doc, int32_t par) {
  TDocForm& form = *DocFormOf(&doc);
  const TPoint at = CharPoint(doc, par, 0);
  THitTestRec hit;
  HitTest(form, at.x, at.y, hit);
  if (!hit.CellBox) return at;
  const TPoint o = hit.CellBox->GetDocOrigin();
  return form.DocToClient(o.x + hit.CellBox->PixelBounds.Width(), o.y);
}

// What a gesture left: the picture as laid out and as stored (twips), the first row's edges and
// the number of undo steps.
struct TOutcome {
  TRect Placed, Stored;
  std::vector<int32_t> Edges;
  int32_t History = 0;
  bool operator==(const TOutcome&) const = default;
};

std::vector<TOutcome> Gestures(THand& hand, TDoc& doc) {
  std::vector<TOutcome> out;
  auto note = [&] {
    TTextRange range{};
    std::vector<TTableRow*> rows;
    doc.GetTableRows(2, range, &rows);
    std::vector<int32_t> edges;
    if (!rows.empty()) {
      const TRowFormat& f = rows[0]->Format;
      edges.push_back(f.LeftEdge);
      for (int32_t i = 0; i < f.CellCount; ++i) edges.push_back(f.Cells[i].RightEdge);
    }
    out.push_back(TOutcome{Picture(doc)->Current, Picture(doc)->Props.Rect, edges, doc.HistoryIndex});
  };
  note();
  // A click selects the picture; a drag by its middle moves it.
  TRect r = PictureRect(doc);
  const TPoint middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  hand.Click(middle);
  hand.Settle(800);
  hand.Drag(middle, TPoint{middle.x + 48, middle.y + 32});
  hand.Settle(300);
  note();
  // The bottom right handle makes it larger.
  r = PictureRect(doc);
  hand.Drag(TPoint{r.right - 1, r.bottom - 1}, TPoint{r.right + 29, r.bottom + 19});
  hand.Settle(300);
  note();
  // The border between the first two cells goes 40 pixels right.
  const TPoint border = CellTopRight(doc, 2);
  hand.Drag(TPoint{border.x, border.y + 8}, TPoint{border.x + 40, border.y + 8});
  hand.Settle(300);
  note();
  return out;
}

bool Reddish(TColor c) { return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80; }

}  // namespace

TEST(ObjectDragGtk, PicturesAndTableBordersDraggedOnTheDisplayAsHeadless) {
  TXvfb xvfb;
  std::vector<TOutcome> onDisplay;
  TRect textArea, workArea, before, after;
  TBitmap screen;
  {
    __lsan::ScopedDisabler noLeakChecks;
    std::string why;
    std::unique_ptr<TGtkHost> host = StartGtkHost(xvfb, why);
    if (!host) ZEX_NO_DISPLAY(why);
    workArea = host->WorkArea();
    InstallCommandLayer();
    auto doc = DocWindow();
    TDocForm& form = *DocFormOf(doc.get());
    textArea = form.TextRect;
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); })) << "the window never showed";
    TCommandTargetScope target(doc.get());
    TDisplayHand hand(*host, form);
    before = PictureRect(*doc);
    onDisplay = Gestures(hand, *doc);
    after = PictureRect(*doc);
    EXPECT_EQ(form.StateFlags & kDocCancelMask, 0u);
    // The mouse rests outside the page so that no hover differs between the two pictures.
    hand.Move(TPoint{textArea.left + 2, textArea.bottom - 2});
    hand.Settle(300);
    ASSERT_TRUE(PumpUntil(*host, [&] { return host->AllWindowsDrawn(); }));
    ASSERT_TRUE(host->Screenshot(
        TRect{kLeft + textArea.left, kTop + textArea.top, kLeft + textArea.right, kTop + textArea.bottom}, screen));
    CloseDocWindow(doc);
    host->Flush();
  }
  ASSERT_EQ(onDisplay.size(), 4u);
  // Moved, then larger, then the border: one undo step each.
  const TOutcome& start = onDisplay[0];
  EXPECT_GT(onDisplay[1].Placed.left, start.Placed.left);
  EXPECT_GT(onDisplay[1].Placed.top, start.Placed.top);
  EXPECT_EQ(onDisplay[1].Placed.Width(), start.Placed.Width());
  EXPECT_GT(onDisplay[2].Placed.Width(), start.Placed.Width());
  EXPECT_GT(onDisplay[2].Placed.Height(), start.Placed.Height());
  EXPECT_EQ(onDisplay[2].Placed.left, onDisplay[1].Placed.left);
  ASSERT_EQ(onDisplay[3].Edges.size(), 4u);
  EXPECT_GT(onDisplay[3].Edges[1], start.Edges[1]);
  EXPECT_EQ(onDisplay[3].Edges[2], start.Edges[2]);
  for (size_t i = 1; i < onDisplay.size(); ++i) EXPECT_EQ(onDisplay[i].History, start.History + static_cast<int32_t>(i));

  // On the screen the picture's red quarter is at its new place and gone from the old one.
  const auto shot = [&](int32_t x, int32_t y) { return screen.GetPixel(x - textArea.left, y - textArea.top); };
  EXPECT_TRUE(Reddish(shot(after.left + after.Width() / 8, after.top + after.Height() / 8)));
  EXPECT_FALSE(Reddish(shot(before.left + 4, before.top + 4)));

  // The same gestures on the headless host leave the same document and draw the same window.
  THeadlessDriver driver;
  driver.SetWorkArea(workArea);
  InstallCommandLayer();
  auto doc = DocWindow();
  driver.Pump();
  {
    TCommandTargetScope target(doc.get());
    THeadlessHand hand(driver, *doc->Form);
    const std::vector<TOutcome> headless = Gestures(hand, *doc);
    ASSERT_EQ(headless.size(), onDisplay.size());
    const char* names[] = {"start", "moved", "resized", "border"};
    for (size_t i = 0; i < headless.size(); ++i) {
      EXPECT_EQ(headless[i].Placed, onDisplay[i].Placed) << names[i];
      EXPECT_EQ(headless[i].Stored, onDisplay[i].Stored) << names[i];
      EXPECT_EQ(headless[i].Edges, onDisplay[i].Edges) << names[i];
      EXPECT_EQ(headless[i].History, onDisplay[i].History) << names[i];
    }
    hand.Move(TPoint{textArea.left + 2, textArea.bottom - 2});
    hand.Settle(300);
  }
  doc->Form->TopLevelWindow()->Invalidate();
  driver.Pump();
  TBitmap* b = doc->Form->TopLevelWindow()->Buffer();
  ASSERT_NE(b, nullptr);
  TBitmap headless;
  headless.SetSize(textArea.Width(), textArea.Height());
  headless.Canvas().CopyRect(TRect{0, 0, textArea.Width(), textArea.Height()}, b->Canvas(), textArea);
  headless.SetPixelFormat(pf24bit);
  ASSERT_EQ(screen.Width(), headless.Width());
  ASSERT_EQ(screen.Height(), headless.Height());
  const double share = DifferentShare(screen, headless);
  if (share > 0.01) {
    screen.Canvas().SaveToPngFile(::testing::TempDir() + "/object-drag-screen.png");
    headless.Canvas().SaveToPngFile(::testing::TempDir() + "/object-drag-headless.png");
  }
  EXPECT_LE(share, 0.01) << "pictures kept in " << ::testing::TempDir();
  CloseDocWindow(doc);
}
