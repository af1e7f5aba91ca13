// Hit testing: points over laid-out documents map to the nearest text position.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>

#include "document/FieldCodes.h"
#include "document/Objects.h"
#include "document/Shapes.h"
#include "document/Tables.h"
#include "docwindow/DocForm.h"
#include "foundation/ConfigMan.h"
#include "docwindow/HitTest.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"

namespace {

class HitTesting : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSharedDrawingObjects();
    InstallDocWindow();
  }
  void TearDown() override {
    Application().SetKeyDown(VK_MENU, false);
    SetDocFormFactory(nullptr);
  }
  std::unique_ptr<TDoc> Shown(std::initializer_list<std::string_view> pars) { return Shown(BuildPars(pars)); }
  static std::unique_ptr<TDoc> Shown(std::unique_ptr<TDoc> doc) {
    doc->Form = CreateDocForm(doc.get());
    doc->Form->SetBounds(0, 0, 800, 500);
    doc->Form->ArrangeControls(doc->Form->ClientRect());
    doc->Form->Parent()->Show();
    doc->FormatAllPages();
    doc->ArrangePages();
    return doc;
  }
  // A line's left edge and top in document pixels.
  static TPoint LineOrigin(TDoc& doc, TLine& line) {
    const TPoint o = line.Box->ToDocCoords(line.Box->PixelInsets.left, line.Box->PixelInsets.top);
    return TPoint{o.x, o.y + doc.TwipsToPixelsY(line.Top)};
  }
  // Hit-tests a document pixel point.
  static THitTestRec At(TDoc& doc, TPoint d) {
    auto& form = *DocFormOf(&doc);
    const TPoint c = form.DocToClient(d.x, d.y);
    THitTestRec hit;
    HitTest(form, c.x, c.y, hit);
    return hit;
  }
  // A floating shape's rectangle in document pixels.
  static TRect ShapeRect(TDoc& doc, const TShape& s) {
    const TRect page = doc.Pages->Get<TPage>(s.AnchorPage)->PixelBounds;
    TRect r;
    s.GetPixelRect(r);
    return TRect{page.left + r.left, page.top + r.top, page.left + r.right, page.top + r.bottom};
  }
  static TShape* OnlyShape(TDoc& doc) {
    EXPECT_EQ(doc.Graphics->Count, 1);
    return doc.Graphics->Get<TShape>(0);
  }
  // The points of a rectangle's eight handles, 1 top left to 8 bottom right (the right and
  // bottom edges are the last pixels inside).
  static TPoint HandlePoint(const TRect& r, int handle) {
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int32_t xs[] = {0, r.left, cx, r.right - 1, r.left, r.right - 1, r.left, cx, r.right - 1};
    const int32_t ys[] = {0, r.top, r.top, r.top, cy, cy, r.bottom - 1, r.bottom - 1, r.bottom - 1};
    return TPoint{xs[handle], ys[handle]};
  }
  THeadlessDriver driver;
};

TEST_F(HitTesting, PointsOnALineMapToTheNearestBoundary) {
  auto doc = Shown({"\"Wide Wooden Words\"", "\"second line\""});
  TLine& line = *doc->GetLine(0, 0);
  const TPoint o = LineOrigin(*doc, line);
  const int32_t midY = o.y + line.GetPixelHeight() / 2;
  const int32_t x1 = line.CharPixelX(1), x2 = line.CharPixelX(2);
  ASSERT_GT(x2 - x1, 2);
  struct Case {
    const char* what;
    int32_t x;
    int32_t offset;
    uint8_t inLineH;
  };
  const int32_t half = (x1 + x2 + 1) / 2;
  const Case cases[] = {
      {"on a boundary", x1, 1, 1},
      {"just right of a boundary", x1 + 1, 1, 1},
      {"just left of the next", x2 - 1, 2, 1},
      {"halfway goes right", (x2 - x1) % 2 == 0 ? (x1 + x2) / 2 : half, 2, 1},
      {"right of the line's end", line.CharPixelX(line.PosCount) + 40, line.PosCount - 1, 0},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, TPoint{o.x + c.x, midY});
    EXPECT_EQ(hit.Pos.Pos.Par, 0) << c.what;
    EXPECT_EQ(hit.Pos.Pos.Offset, c.offset) << c.what;
    EXPECT_EQ(hit.InLineH, c.inLineH) << c.what;
    EXPECT_EQ(hit.InLineV, 1) << c.what;
    EXPECT_EQ(hit.Pos.Page, 0) << c.what;
  }
  // Far left of the text: the selection margin, at the line's start.
  const THitTestRec margin = At(*doc, TPoint{o.x - 20, midY});
  EXPECT_EQ(margin.InMargin, 1);
  EXPECT_EQ(margin.Pos.Pos.Offset, 0);
  EXPECT_EQ(margin.InLineH, 0);
  // Below the last line: that line, not inside it.
  TLine& last = *doc->GetLine(1, 0);
  const TPoint lo = LineOrigin(*doc, last);
  const THitTestRec below = At(*doc, TPoint{lo.x + last.CharPixelX(3), lo.y + last.GetPixelHeight() + 30});
  EXPECT_EQ(below.Pos.Pos.Par, 1);
  EXPECT_EQ(below.Pos.Pos.Offset, 3);
  EXPECT_EQ(below.InLineV, 0);
  doc->Form->Parent()->Hide();
}

TEST_F(HitTesting, TheBandAbovePageTwoIsThePageGap) {
  auto doc = Shown({R"("a"{pagebreak}"b")"});
  ASSERT_GE(doc->Pages->Count, 1);
  const TRect first = doc->Pages->Get<TPage>(0)->PixelBounds;
  // Just above the first page's top: the gap, no position.
  const THitTestRec gap = At(*doc, TPoint{first.left + 50, first.top - 2});
  EXPECT_EQ(gap.OnPageGap, 1);
  EXPECT_EQ(gap.Pos.Page, -1);
  EXPECT_EQ(gap.Pos.Pos.Par, INT32_MIN);
  // Left of the page: on no page.
  const THitTestRec off = At(*doc, TPoint{first.left - 5, first.top + 50});
  EXPECT_EQ(off.Pos.Page, -1);
  EXPECT_EQ(off.OnPageGap, 0);
  // A page whose top is near the view's top has a band twice as tall, unless the setting keeps
  // it plain; a page further down keeps the plain band.
  ASSERT_GE(doc->Pages->Count, 2);
  ASSERT_EQ(doc->ScrollY, 0);
  ASSERT_LE(first.top, 10);
  const TRect second = doc->Pages->Get<TPage>(1)->PixelBounds;
  struct Case {
    const char* what;
    TPoint at;
    int32_t plainSetting;
    uint8_t gap;
  };
  const Case cases[] = {
      {"8 above the first page", {first.left + 50, first.top - 8}, 0, 1},
      {"8 above the first page, plain band", {first.left + 50, first.top - 8}, 1, 0},
      {"4 above the first page, plain band", {first.left + 50, first.top - 4}, 1, 1},
      {"8 above the second page", {second.left + 50, second.top - 8}, 0, 0},
      {"4 above the second page", {second.left + 50, second.top - 4}, 0, 1},
  };
  for (const Case& c : cases) {
    ViewOptions.PageGapBand = c.plainSetting;
    EXPECT_EQ(At(*doc, c.at).OnPageGap, c.gap) << c.what;
  }
  ViewOptions.PageGapBand = 0;
  doc->Form->Parent()->Hide();
}

TEST_F(HitTesting, TheKeyboardContextMenuHitsAtTheCaret) {
  auto doc = Shown({"\"abc def\""});
  doc->SetCaret(0, 5, 4, 0);
  TDocForm& form = *DocFormOf(doc.get());
  form.StateFlags |= dfKeyboardContextMenu;
  THitTestRec hit;
  HitTest(form, 1, 1, hit);
  form.StateFlags &= ~dfKeyboardContextMenu;
  EXPECT_EQ(hit.Pos.Pos.Par, 0);
  EXPECT_EQ(hit.Pos.Pos.Offset, 5);
  EXPECT_EQ(hit.InLineV, 1);
  doc->Form->Parent()->Hide();
}

// For random points over random documents, a position under a line lies on that line and is
// the boundary nearest to the point.
TEST_F(HitTesting, RandomPointsOnLinesGiveTheNearestBoundaryOfThatLine) {
  std::mt19937 random(76);
  const char* words[] = {"a", "Wide", "ill", "Moon", "typewriter", "x,", "MMM", "it."};
  for (int round = 0; round < 4; ++round) {
    std::string pars[3];
    for (std::string& p : pars) {
      p = "\"";
      const int n = 5 + random() % 60;
      for (int i = 0; i < n; ++i) p += std::string(words[random() % 8]) + " ";
      p += "\"";
    }
    auto doc = Shown({pars[0], pars[1], pars[2]});
    for (int probe = 0; probe < 150; ++probe) {
      const int32_t par = random() % 3;
      TPar& p = *doc->Par(par);
      if (p.LineCount() == 0) continue;
      TLine& line = *doc->GetLine(par, random() % p.LineCount());
      const TPoint o = LineOrigin(*doc, line);
      const int32_t x = o.x + line.CharPixelX(0) + random() % std::max(1, line.CharPixelX(line.PosCount) - line.CharPixelX(0));
      const int32_t y = o.y + random() % std::max(1, line.GetPixelHeight());
      const THitTestRec hit = At(*doc, TPoint{x, y});
      ASSERT_EQ(hit.Pos.Pos.Par, par);
      ASSERT_EQ(hit.Pos.Line, line.Index);
      const int32_t b = hit.Pos.Pos.Offset - line.PosStart;
      ASSERT_GE(b, 0);
      ASSERT_LE(b, line.PosCount);
      const int32_t d = std::abs(o.x + line.CharPixelX(b) - x);
      for (int32_t i = 0; i <= line.PosCount; ++i) {
        if (line.PosStart + i >= p.Length) continue;  // the caret never stands after the mark
        ASSERT_LE(d, std::abs(o.x + line.CharPixelX(i) - x)) << "boundary " << i << " is nearer than " << b;
      }
    }
    doc->Form->Parent()->Hide();
  }
}

// A folded heading: its line names it, and left of its text lies its fold button, 8 pixels of
// the margin; a paragraph that cannot fold has none.
TEST_F(HitTesting, FoldedHeadingsAndTheirFoldButton) {
  auto doc = Shown(BuildDoc(
      "par 0 format{OutlineLevel=0 Collapsed=1} \"Heading\"{containerbreak}\n"
      "par 1 \"body\"{containerbreak}\n"
      "par 2 format{OutlineLevel=0} \"Next\"{containerbreak}\n"
      "par 3 \"more\"{containerbreak}\n"));
  ASSERT_TRUE(doc->IsFoldableHeading(0));
  struct Case {
    int32_t par;
    int32_t headingPar;  // on the line
    int buttonPixels;    // margin pixels on the fold button
  };
  const Case cases[] = {
      {0, 0, 8},
      {2, INT32_MIN, 8},          // foldable, not folded
      {3, INT32_MIN, 0},          // body text
  };
  for (const Case& c : cases) {
    TLine* line = doc->GetLine(c.par, 0);
    ASSERT_NE(line, nullptr) << c.par;
    const TPoint o = LineOrigin(*doc, *line);
    const int32_t y = o.y + line->GetPixelHeight() / 2;
    EXPECT_EQ(At(*doc, TPoint{o.x + line->CharPixelX(1), y}).HeadingPar, c.headingPar) << c.par;
    int on = 0, first = INT32_MAX, last = INT32_MIN;
    for (int32_t x = o.x - 80; x < o.x + line->CharPixelX(0); ++x) {
      const THitTestRec hit = At(*doc, TPoint{x, y});
      if (!hit.OnFoldButton) continue;
      ++on;
      first = std::min(first, x);
      last = std::max(last, x);
      EXPECT_TRUE(hit.InMargin);
    }
    EXPECT_EQ(on, c.buttonPixels) << c.par;
    if (on) {
      EXPECT_EQ(last - first + 1, on) << c.par;  // one run
    }
  }
  doc->Form->Parent()->Hide();
}

// With the spotlight on, points off the spotlighted range are outside it; with it off, none is.
TEST_F(HitTesting, PointsOffTheSpotlightedRangeAreOutsideIt) {
  auto doc = Shown({"\"first\"", "\"second\"", "\"third\""});
  doc->SetCaret(1, 2, 4, 0);
  for (const bool on : {true, false}) {
    doc->Spotlight = on;
    for (int32_t par : {0, 1, 2}) {
      TLine* line = doc->GetLine(par, 0);
      ASSERT_NE(line, nullptr);
      const TPoint o = LineOrigin(*doc, *line);
      const THitTestRec hit = At(*doc, TPoint{o.x + line->CharPixelX(2), o.y + 2});
      TTextRange spot{};
      doc->GetSpotlightRange(spot);
      const bool inside = CompareTextPos(spot.Start.Pos, hit.Pos.Pos) <= 0 && CompareTextPos(hit.Pos.Pos, spot.End.Pos) <= 0;
      EXPECT_EQ(hit.OutsideSpotlight, on && !inside) << par;
      if (on) {
        EXPECT_EQ(hit.OutsideSpotlight, par != 1) << par;
      }
    }
    // Off the pages nothing is in the spotlight.
    const TRect page = doc->Pages->Get<TPage>(0)->PixelBounds;
    EXPECT_EQ(At(*doc, TPoint{page.left - 5, page.top + 50}).OutsideSpotlight, on);
  }
  doc->Spotlight = 0;
  doc->Form->Parent()->Hide();
}

// Selected shapes offer eight handles, or only the four corners when they are too small for
// the middle ones; a shape that is not selected offers none.
TEST_F(HitTesting, ShapeHandlesOfWideAndNarrowShapes) {
  struct Case {
    const char* rect;  // twips: 20 pixels square is narrower than three handles
    bool selected;
    int handles[9];  // the handle found at each handle's point
  };
  const Case cases[] = {
      {"2880,1440,4320,2880", true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"2880,1440,3180,1740", true, {0, 1, 0, 3, 0, 0, 6, 0, 8}},
      {"2880,1440,4320,2880", false, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto doc = Shown({"\"Words\"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 rect=" + std::string(c.rect) +
                      "}{field> #0 kind 7}\" and more words\""});
    TShape* s = OnlyShape(*doc);
    if (c.selected) doc->SelectedObjects->Add(s);
    const TRect r = ShapeRect(*doc, *s);
    for (int h = 1; h <= 8; ++h) {
      const THitTestRec hit = At(*doc, HandlePoint(r, h));
      EXPECT_EQ(hit.ShapeHandle, c.handles[h]) << c.rect << " handle " << h;
      EXPECT_EQ(hit.HandleShape, c.handles[h] ? s : nullptr) << c.rect << " handle " << h;
      if (c.handles[h]) {
        EXPECT_EQ(hit.ShapePage, s->AnchorPage);
      }
    }
    // The shape's middle is the shape, not a handle.
    const THitTestRec middle = At(*doc, TPoint{(r.left + r.right) / 2 + 1, (r.top + r.bottom) / 2 + 1});
    EXPECT_EQ(middle.Shape, s) << c.rect;
    EXPECT_EQ(middle.ShapeHandle, 0) << c.rect;
    doc->Form->Parent()->Hide();
  }
}

// Over text, a picture behind the text is transparent unless Alt is held or the point is on its
// frame while it is selected; a picture in front of the text is hit everywhere.
TEST_F(HitTesting, APictureBehindTextLetsTheTextBeClickedUnlessAlt) {
  struct Case {
    const char* props;
    bool selected;
    bool alt;
    bool onText;  // the shape is hit at a point over its text (away from its frame)
  };
  const Case cases[] = {
      {"props=954:1", false, false, false}, {"props=954:1", false, true, true}, {"props=954:1", true, false, false},
      {"", false, false, true},
  };
  for (const Case& c : cases) {
    auto doc = Shown({"{field< #0 kind 7 shape png 96x96 wrap=3 z=0 rect=0,0,2880,1440 " + std::string(c.props) +
                      "}{field> #0 kind 7}\"Text that runs well across the picture under it and on\""});
    TShape* s = OnlyShape(*doc);
    if (c.selected) doc->SelectedObjects->Add(s);
    Application().SetKeyDown(VK_MENU, c.alt);
    const TRect r = ShapeRect(*doc, *s);
    int onText = 0;
    for (int32_t y = r.top + 4; y < r.bottom - 4; y += 3) {
      for (int32_t x = r.left + 4; x < r.right - 4; x += 3) {
        const THitTestRec hit = At(*doc, TPoint{x, y});
        if (!hit.InLineV || !hit.InLineH) {
          EXPECT_EQ(hit.Shape, s) << c.props << " off the text at " << x << "," << y;
          continue;
        }
        ++onText;
        EXPECT_EQ(hit.Shape, c.onText ? s : nullptr) << c.props << c.alt << " at " << x << "," << y;
      }
    }
    EXPECT_GT(onText, 0) << c.props;
    // On its frame, a selected picture is held even over text.
    const THitTestRec frame = At(*doc, TPoint{r.left + 1, r.top + 1});
    if (c.selected) {
      EXPECT_EQ(frame.Shape, s);
      EXPECT_EQ(frame.OnShapeFrame, 1);
    }
    Application().SetKeyDown(VK_MENU, false);
    doc->Form->Parent()->Hide();
  }
}

// An inline picture: its character is the object under the point, and while it alone is selected
// its eight handle squares reach a quarter of a handle outside it and three quarters inside.
TEST_F(HitTesting, InlinePicturesAndTheirHandles) {
  auto doc = Shown({"\"ab\"{shape png 48x48}\"cd\"", "\"second\""});
  TShape* picture = doc->GetInlineObjectAt(0, 2);
  ASSERT_NE(picture, nullptr);
  TLine& line = *doc->GetLine(0, 0);
  const TPoint o = LineOrigin(*doc, line);
  const THitTestRec plain = At(*doc, TPoint{o.x + (line.CharPixelX(2) + line.CharPixelX(3)) / 2, o.y + line.GetPixelHeight() - 4});
  ASSERT_EQ(plain.OnInlineObject, 1);
  EXPECT_EQ(plain.InlineObject, picture);
  EXPECT_EQ(plain.InlineHandle, 0);
  const TRect r = plain.InlineRect;
  ASSERT_EQ(r.Width(), 48);
  ASSERT_EQ(r.Height(), 48);
  // Beside the picture there is none.
  EXPECT_EQ(At(*doc, TPoint{o.x + line.CharPixelX(1) + 1, o.y + line.GetPixelHeight() - 4}).OnInlineObject, 0);

  doc->SelectRange(0, 2, 0, 3, 0);
  ASSERT_TRUE(doc->IsSingleObjectSelected());
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  struct Case {
    const char* what;
    TPoint p;
    uint8_t handle;
  };
  const Case cases[] = {
      {"top left", {r.left + 1, r.top}, 1},       {"top middle", {cx, r.top + 2}, 2},
      {"top right", {r.right - 1, r.top}, 3},     {"middle left", {r.left + 1, cy}, 4},
      {"middle right", {r.right - 1, cy}, 5},     {"bottom left", {r.left + 1, r.bottom - 1}, 6},
      {"bottom middle", {cx, r.bottom - 1}, 7},   {"bottom right", {r.right - 1, r.bottom - 1}, 8},
      {"11 pixels in from a corner", {r.left + 11, r.top + 11}, 1},
      {"12 pixels in from a corner", {r.left + 12, r.top + 12}, 0},
      {"the middle", {cx, cy}, 0},
      {"the middle left square's top", {r.left + 1, cy - 8}, 4},
      {"above it", {r.left + 1, cy - 9}, 0},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, c.p);
    EXPECT_EQ(hit.InlineHandle, c.handle) << c.what;
    if (c.handle) {
      EXPECT_EQ(hit.InlineObject, picture) << c.what;
    }
  }
  doc->Form->Parent()->Hide();

  // A picture in a locked range offers no handles.
  auto locked = Shown({R"("ab"{field< #0 kind 6}{shape png 48x48}{field> #0 kind 6}"cd")"});
  TShape* fixed = locked->GetInlineObjectAt(0, 2);
  ASSERT_NE(fixed, nullptr);
  locked->SelectRange(0, 2, 0, 3, 0);
  ASSERT_TRUE(locked->IsSingleObjectSelected());
  TLine& lockedLine = *locked->GetLine(0, 0);
  const TPoint lo = LineOrigin(*locked, lockedLine);
  const THitTestRec over = At(*locked, TPoint{lo.x + (lockedLine.CharPixelX(2) + lockedLine.CharPixelX(3)) / 2, lo.y + lockedLine.GetPixelHeight() - 4});
  ASSERT_EQ(over.OnInlineObject, 1);
  const TRect lr = over.InlineRect;
  EXPECT_EQ(At(*locked, TPoint{lr.right - 1, lr.bottom - 1}).InlineHandle, 0);
  EXPECT_EQ(At(*locked, TPoint{lr.left + 1, lr.top}).InlineHandle, 0);
  locked->Form->Parent()->Hide();
}

// The wrap outline of the shape being edited: its vertices (a 7-pixel square each, with the
// vertex in outline units) and its edges (within 2 pixels).
TEST_F(HitTesting, WrapOutlineVerticesAndEdges) {
  auto doc = Shown({"\"Words\"{field< #0 kind 7 shape png 96x96 wrap=4 z=0 rect=2880,1440,4320,2880}{field> #0 kind 7}"
                    "\" and more words\""});
  TShape* s = OnlyShape(*doc);
  doc->SelectedObjects->Add(s);
  doc->PointEditShape = s;
  const std::vector<TPoint> poly = s->GetWrapPolygonOnPage();
  ASSERT_EQ(poly.size(), 5u);
  const TRect page = doc->Pages->Get<TPage>(s->AnchorPage)->PixelBounds;
  const auto point = [&](size_t i, int32_t dx, int32_t dy) { return TPoint{page.left + poly[i].x + dx, page.top + poly[i].y + dy}; };
  for (size_t i = 0; i < 4; ++i) {
    struct Case {
      const char* what;
      TPoint p;
      int32_t vertex, edge;
    };
    const TPoint a = point(i, 0, 0), b = point(i + 1, 0, 0);
    const bool vertical = a.x == b.x;
    const TPoint mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const auto off = [&](int32_t d) { return vertical ? TPoint{mid.x + d, mid.y} : TPoint{mid.x, mid.y + d}; };
    const Case cases[] = {
        {"on the vertex", a, static_cast<int32_t>(i), 0},
        {"3 pixels off the vertex", point(i, 3, 3), static_cast<int32_t>(i), 0},
        {"4 pixels off the vertex", point(i, 4, 4), -1, 0},
        {"on the edge", mid, -1, static_cast<int32_t>(i) + 1},
        {"2 pixels off the edge", off(2), -1, static_cast<int32_t>(i) + 1},
        {"3 pixels off the edge", off(-3), -1, 0},
    };
    for (const Case& c : cases) {
      const THitTestRec hit = At(*doc, c.p);
      EXPECT_EQ(hit.WrapVertex, c.vertex) << i << ": " << c.what;
      if (c.vertex >= 0) {
        EXPECT_EQ(hit.WrapPoint, DefaultWrapPolygon()[static_cast<size_t>(c.vertex)]) << i << ": " << c.what;
      } else {
        EXPECT_EQ(hit.WrapEdge, c.edge) << i << ": " << c.what;
      }
      if (c.edge) {
        // The point on the edge in outline units: on the square's side.
        const TPoint u = hit.WrapPoint;
        EXPECT_TRUE(u.x == 0 || u.x == kWrapPolygonSpan || u.y == 0 || u.y == kWrapPolygonSpan || std::abs(u.x) < 500 ||
                    std::abs(u.y) < 500 || std::abs(u.x - kWrapPolygonSpan) < 500 || std::abs(u.y - kWrapPolygonSpan) < 500)
            << i << ": " << c.what << " " << u.x << "," << u.y;
      }
    }
  }
  doc->PointEditShape = nullptr;
  doc->Form->Parent()->Hide();
}

// A table's borders, selection strips and handles under the point.
TEST_F(HitTesting, TableBordersStripsAndHandles) {
  auto doc = Shown({R"("before")", R"("a1"{cell})", R"("b1"{cell})", R"({row})", R"("a2"{cell})", R"("b2"{cell})",
                    R"({row})", R"("after")"});
  const auto cell = [&](int32_t par) {
    TLine* line = doc->GetLine(par, 0);
    return line && line->Box ? line->Box->FindCellBox() : nullptr;
  };
  TCellBox *a1 = cell(1), *b1 = cell(2), *a2 = cell(4);
  ASSERT_TRUE(a1 && b1 && a2);
  const TPoint o = a1->GetDocOrigin(), o2 = a2->GetDocOrigin(), ob = b1->GetDocOrigin();
  const int32_t w = a1->PixelBounds.Width(), h = a1->PixelBounds.Height(), midY = o.y + h / 2;
  struct Case {
    const char* what;
    TPoint p;
    uint8_t border;
    TCellBox* borderCell;
    int32_t grab;  // GrabX for 4 and 5, GrabY for 7
    uint8_t cellZone, columnZone;
  };
  const Case cases[] = {
      {"a cell's right edge", {o.x + w - 1, midY}, 5, a1, 1, 0, 0},
      {"the next cell's left edge", {ob.x + 1, midY}, 4, b1, -1, 0, 0},
      {"the row's left edge", {o.x, midY}, 4, a1, 0, 0, 0},
      {"a cell's bottom", {o.x + w / 2, o.y + h - 1}, 7, a1, 1, 0, 0},
      {"the top of the next row", {o2.x + w / 2, o2.y + 1}, 7, a1, -1, 0, 0},
      {"the cell strip", {o.x + 3, midY}, 0, nullptr, 0, 1, 0},
      {"the column strip", {o.x + w / 2, o.y + 3}, 0, nullptr, 0, 0, 1},
      {"inside the cell", {o.x + w / 2, midY}, 0, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, c.p);
    EXPECT_EQ(hit.BorderKind, c.border) << c.what;
    EXPECT_EQ(hit.InCellZone, c.cellZone) << c.what;
    EXPECT_EQ(hit.InColumnZone, c.columnZone) << c.what;
    if (!c.border) continue;
    ASSERT_NE(hit.BorderCellBox, nullptr) << c.what;
    EXPECT_EQ(hit.BorderCellBox->Row, c.borderCell->Row) << c.what;
    EXPECT_EQ(c.border == 7 ? hit.GrabY : hit.GrabX, c.grab) << c.what;
  }
  // Left of a row's cells: the row strip, with a cell of that row.
  const THitTestRec row = At(*doc, TPoint{o2.x - 8, o2.y + a2->PixelBounds.Height() / 2});
  EXPECT_EQ(row.InRowZone, 1);
  ASSERT_NE(row.CellBox, nullptr);
  EXPECT_EQ(row.CellBox->Row, a2->Row);

  // The handles of the hovered table; the move handle offers no insertion marker.
  TTableBox* table = a1->FindTableBox();
  ASSERT_NE(table, nullptr);
  DocFormOf(doc.get())->HoveredTableBox = table;
  const TPoint t = table->GetDocOrigin();
  for (const bool move : {true, false}) {
    const TRect r = move ? table->MoveHandleRect : table->ResizeHandleRect;
    ASSERT_FALSE(r.IsEmpty()) << move;
    const TPoint p{t.x + (r.left + r.right) / 2, t.y + (r.top + r.bottom) / 2};
    const THitTestRec hit = At(*doc, p);
    EXPECT_EQ(hit.OnTableMoveHandle, move);
    EXPECT_EQ(hit.OnTableResizeHandle, !move);
    EXPECT_EQ(hit.TableBox, table);
    EXPECT_EQ(hit.BorderKind, 0);
    if (move) {
      EXPECT_EQ(hit.TableMarker.Kind, 0);
      EXPECT_EQ(hit.GrabX, t.x + r.left - p.x);
    } else {
      EXPECT_EQ(hit.GrabX, p.x - t.x - r.left);
    }
  }
  DocFormOf(doc.get())->HoveredTableBox = nullptr;
  doc->Form->Parent()->Hide();
}

// The fields at the character under the point: a hyperlink is not a plain field, a note mark is
// found at the character left of the position.
TEST_F(HitTesting, FieldsUnderThePoint) {
  auto built = BuildDoc(
      "par 0 \"see the site and count \"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3 flags=1 link=#1}"
      "\" words here\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}\"Note words.\"{containerbreak}{field> #1 kind 2 link=#0}\n");
  TField* link = TField::CreateType(ftHyperlink);
  link->Code = BuildHyperlinkField(u"https://example.org/page", u"", u"");
  built->InsertFieldCodes(link, {0, 8}, {0, 12});
  TField* count = TField::CreateType(ftNumWords);
  built->InsertFieldCodes(count, {0, 19}, {0, 21});
  auto doc = Shown(std::move(built));
  TTextRange linkRange{}, countRange{};
  ASSERT_TRUE(doc->CopyFieldRange(link, linkRange));
  ASSERT_TRUE(doc->CopyFieldRange(count, countRange));
  TField* mark = doc->FindFieldAt(TTextPos{0, countRange.End.Pos.Offset + 2}, nullptr, nullptr, 255, fkNoteMark);
  TTextRange markRange{};
  ASSERT_NE(mark, nullptr);
  ASSERT_TRUE(doc->CopyFieldRange(mark, markRange));
  TLine& line = *doc->GetLine(0, 0);
  const TPoint o = LineOrigin(*doc, line);
  // The right half of the character at an offset, where the position is after it.
  const auto over = [&](int32_t offset) {
    return TPoint{o.x + line.CharPixelX(offset - line.PosStart + 1) - 1, o.y + line.GetPixelHeight() / 2};
  };
  struct Case {
    const char* what;
    int32_t offset;
    TField *field, *hyperlink, *noteMark;
  };
  const Case cases[] = {
      {"plain text", 1, nullptr, nullptr, nullptr},
      {"inside the link", linkRange.Start.Pos.Offset + 2, nullptr, link, nullptr},
      {"inside the word count", countRange.Start.Pos.Offset + 1, count, nullptr, nullptr},
      {"on the note mark", markRange.Start.Pos.Offset, nullptr, nullptr, mark},
      {"after the note mark", markRange.End.Pos.Offset + 1, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, over(c.offset));
    ASSERT_EQ(hit.InLineH, 1) << c.what;
    EXPECT_EQ(hit.Field, c.field) << c.what;
    EXPECT_EQ(hit.HyperlinkField, c.hyperlink) << c.what;
    EXPECT_EQ(hit.NoteMarkField, c.noteMark) << c.what;
  }
  doc->Form->Parent()->Hide();
}

// On the selection: selected characters and the blank part of a wholly selected cell, but not
// whole list items chosen by their numbers.
TEST_F(HitTesting, WhatCountsAsOnTheSelection) {
  auto doc = Shown({R"("abc def")", R"("a1"{cell})", R"("b1"{cell})", R"({row})", R"("after")"});
  TLine& line = *doc->GetLine(0, 0);
  const TPoint o = LineOrigin(*doc, line);
  const auto overChar = [&](int32_t i) {
    return TPoint{o.x + (line.CharPixelX(i) + line.CharPixelX(i + 1)) / 2, o.y + line.GetPixelHeight() / 2};
  };
  TLine& a1 = *doc->GetLine(1, 0);
  TCellBox* cell = a1.Box->FindCellBox();
  ASSERT_NE(cell, nullptr);
  const TPoint c = cell->GetDocOrigin();
  const TPoint cellBlank{c.x + cell->PixelBounds.Width() - 8, c.y + cell->PixelBounds.Height() / 2};
  TLine& b1 = *doc->GetLine(2, 0);
  const TPoint bo = LineOrigin(*doc, b1);
  const TPoint otherCell{bo.x + b1.CharPixelX(1), bo.y + b1.GetPixelHeight() / 2};
  TTextRange cellRange{};
  doc->GetCellRange(1, cellRange);
  struct Case {
    const char* what;
    TTextRange selected;
    uint8_t listNumbers;
    TPoint p;
    uint8_t on;
  };
  const Case cases[] = {
      {"a selected character", TextRange(0, 1, 0, 4), 0, overChar(2), 1},
      {"a character beside the selection", TextRange(0, 1, 0, 4), 0, overChar(5), 0},
      {"a list item chosen by its number", TextRange(0, 1, 0, 4), 1, overChar(2), 0},
      {"the blank of a selected cell", cellRange, 0, cellBlank, 1},
      {"the next cell", cellRange, 0, otherCell, 0},
      {"the blank of a cell partly selected", TextRange(1, 0, 1, 1), 0, cellBlank, 0},
  };
  for (const Case& k : cases) {
    doc->Selection->SetSingleRange(k.selected.Start.Pos, k.selected.End.Pos);
    doc->ListNumberSelection = k.listNumbers;
    EXPECT_EQ(At(*doc, k.p).OnSelection, k.on) << k.what;
  }
  doc->ListNumberSelection = 0;
  doc->Form->Parent()->Hide();
}

}  // namespace

// While a header is edited only its own lines are text to hit; a drag selection keeps to the
// story it started in.
TEST_F(HitTesting, StoriesOfTheEditedHeaderAndOfADrag) {
  auto doc = Shown({"\"body text one\"", "\"body text two\""});
  TDocForm& form = *DocFormOf(doc.get());
  doc->EditHeaderFooter(true, -1, nullptr);
  ASSERT_NE(doc->ActiveHeaderFooter, nullptr);
  TPage& page = *doc->Pages->Get<TPage>(0);
  ASSERT_GT(page.HeaderPar, 0);
  for (char16_t ch : std::u16string_view(u"head words")) {
    Application().CharInput(ch);
    driver.Pump();
  }
  doc->FormatAllPages();
  driver.Pump();
  ASSERT_NE(page.HeaderBox, nullptr);
  // The edited header holds no lines until painted: a point on it lays it out.
  const TPoint hb = page.HeaderBox->GetDocOrigin();
  const TPoint inHeader{hb.x + page.HeaderBox->PixelBounds.Width() / 2, hb.y + page.HeaderBox->PixelBounds.Height() / 2};
  TLine& body = *doc->GetLine(1, 0);
  const TPoint bo = LineOrigin(*doc, body);
  const TPoint inBody{bo.x + body.CharPixelX(3), bo.y + body.GetPixelHeight() / 2};
  struct Case {
    const char* what;
    TPoint at;
    bool editing;
    int32_t anchorPar;  // -1: no drag
    int32_t par;
  };
  const Case cases[] = {
      {"the edited header's text", inHeader, true, -1, page.HeaderPar},
      {"the body while the header is edited", inBody, true, -1, INT32_MIN},
      {"the body, a drag from the body", inBody, false, 0, 1},
      {"the body, a drag from the header", inBody, true, page.HeaderPar, page.HeaderPar},
  };
  for (const Case& c : cases) {
    if (!c.editing && doc->ActiveHeaderFooter) doc->EditHeaderFooter(false, -1, nullptr);
    if (c.anchorPar >= 0) {
      if (c.editing && !doc->ActiveHeaderFooter) doc->EditHeaderFooter(true, -1, nullptr);
      doc->Anchor.Pos = TTextPos{c.anchorPar, 0};
      form.StateFlags |= dfMouseSelecting;
    }
    const THitTestRec hit = At(*doc, c.at);
    form.StateFlags &= ~dfMouseSelecting;
    EXPECT_EQ(hit.Pos.Pos.Par, c.par) << c.what;
  }
  if (doc->ActiveHeaderFooter) doc->EditHeaderFooter(false, -1, nullptr);
  doc->Form->Parent()->Hide();
}

// The character left of a point: none when it is a break.
TEST_F(HitTesting, TheCharacterLeftOfAPointIsNeverABreak) {
  auto doc = Shown({R"("ab"{linebreak}"cd"{tab}"e")"});
  ASSERT_EQ(doc->Par(0)->LineCount(), 2);
  TLine& first = *doc->GetLine(0, 0);
  TLine& second = *doc->GetLine(0, 1);
  struct Case {
    const char* what;
    TLine* line;
    int32_t boundary;  // in the line
    int32_t charLeft;
  };
  const Case cases[] = {
      {"after a letter", &first, 1, 0},
      {"after a line break", &second, 0, INT32_MIN},
      {"after a tab", &second, 3, 5},
  };
  for (const Case& c : cases) {
    const TPoint o = LineOrigin(*doc, *c.line);
    const THitTestRec hit = At(*doc, TPoint{o.x + c.line->CharPixelX(c.boundary), o.y + c.line->GetPixelHeight() / 2});
    EXPECT_EQ(hit.Pos.Pos.Offset, c.line->PosStart + c.boundary) << c.what;
    EXPECT_EQ(hit.CharLeft.Pos.Offset, c.charLeft) << c.what;
  }
  doc->Form->Parent()->Hide();
}

// A row of text split around a floating picture: a point hits the segment that spans it, or the
// one left of the gap it is in.
TEST_F(HitTesting, ARowSplitAroundAPictureHitsTheSegmentUnderThePoint) {
  auto doc = Shown({R"("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx")"
                    R"({field< #0 kind 7 shape png 96x96 wrap=2 z=0 rect=4000,0,5500,1440}{field> #0 kind 7})"
                    R"("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt")"});
  TPar& par = *doc->Par(0);
  int32_t left = -1;
  for (int32_t i = 0; i + 1 < par.LineCount() && left < 0; ++i)
    if ((par.GetLine(i)->Flags & lfRowStart) && (par.GetLine(i + 1)->Flags & (lfSegment | lfRowStart)) == lfSegment) left = i;
  ASSERT_GE(left, 0) << "no row split around the picture";
  TLine& a = *par.GetLine(left);
  TLine& b = *par.GetLine(left + 1);
  ASSERT_EQ(a.Top, b.Top);
  const TPoint o = LineOrigin(*doc, a);
  const int32_t y = o.y + a.GetPixelHeight() / 2;
  const int32_t aEnd = a.CharPixelX(a.PosCount), bStart = b.CharPixelX(0);
  ASSERT_GT(bStart - aEnd, 4);
  struct Case {
    const char* what;
    int32_t x;
    int32_t offset;
  };
  const Case cases[] = {
      {"in the left segment", a.CharPixelX(1), a.PosStart + 1},
      {"in the gap", (aEnd + bStart) / 2, a.PosStart + a.PosCount},
      {"in the right segment", b.CharPixelX(1), b.PosStart + 1},
  };
  for (const Case& c : cases) {
    const THitTestRec hit = At(*doc, TPoint{o.x + c.x, y});
    EXPECT_EQ(hit.Pos.Pos.Offset, c.offset) << c.what;
  }
  doc->Form->Parent()->Hide();
}
