// Shapes: drawing properties, page rectangles, wrapping; the shape operations (z-order, inline
// and floating, colour reduction) with undo and redo; shapes in deleted text; picture bullets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Lists.h"
#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "foundation/PngImage.h"
#include "platform/rtl/Streams.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

TShape* FloatingShape(TDoc& doc, int32_t z) {
  for (int32_t i = 0; i < doc.Graphics->Count; ++i) {
    TShape* s = doc.Graphics->Get<TShape>(i);
    if (s->IsFloating() && !s->IsDeleted() && s->Props.ZOrder == z) return s;
  }
  return nullptr;
}

std::vector<int32_t> ZOrders(const std::vector<TShape*>& shapes) {
  std::vector<int32_t> out;
  for (TShape* s : shapes) out.push_back(s->Props.ZOrder);
  return out;
}

// Three floating shapes anchored in one paragraph, z-order 0, 1, 2 from left to right.
const char* const kThreeFloating =
    R"(par 0 "a"{field< #0 kind 7 shape png 4x4 wrap=2 z=0}{field> #0 kind 7}"b")"
    R"({field< #1 kind 7 shape png 4x4 wrap=2 z=1}{field> #1 kind 7}"c")"
    R"({field< #2 kind 7 shape png 4x4 wrap=2 z=2}{field> #2 kind 7}"d"{containerbreak})";

void FormatZ(TDoc& doc, TShape* shape, uint8_t request) {
  TList* shapes = AcquireList();
  shapes->Add(shape);
  TFormatShapesRequest r;
  r.ZRequest = request;
  doc.DoOperation3(okFormatShapes, Arg(shapes), 4, Arg(&r));
  ReleaseList(shapes);
}

void FormatProps(TDoc& doc, TShape* shape, const TShapeProps& props) {
  TList* shapes = AcquireList();
  shapes->Add(shape);
  TFormatShapesRequest r;
  r.Props.push_back(props);
  doc.DoOperation3(okFormatShapes, Arg(shapes), 0, Arg(&r));
  ReleaseList(shapes);
}

}  // namespace

TEST(Shapes, SetPropStoresOnlyWhatDiffersFromTheDefault) {
  TShapeProps p;
  p.SetProp(spPosRelH, 2);  // the default
  EXPECT_FALSE(p.HasProp(spPosRelH));
  p.SetProp(spPosRelH, 1);
  EXPECT_EQ(p.GetProp(spPosRelH), 1);
  p.SetProp(spPosRelH, 2);
  EXPECT_FALSE(p.HasProp(spPosRelH));
  // These two are stored whatever their value.
  p.SetProp(spLayoutInCell, 1);
  p.SetProp(spLockAspectRatio, 0);
  EXPECT_TRUE(p.HasProp(spLayoutInCell));
  EXPECT_TRUE(p.HasProp(spLockAspectRatio));
  // Kept sorted by id; the defaults of absent pairs.
  p.SetProp(spPosH, 3);
  p.SetProp(spShapeType, 75);
  std::vector<int32_t> ids;
  for (auto& [id, v] : p.Pairs) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 120, 911, 944}));
  EXPECT_EQ(p.GetProp(spWrapDistLeft), 114305);
  EXPECT_EQ(p.GetProp(spPctHR), kShapeNone);
  EXPECT_EQ(p.GetProp(12345), kShapeNone);
  std::string rtf;
  p.Pairs.push_back({12345, 1});  // unknown ids are not written
  p.WriteRtfProps(rtf);
  EXPECT_EQ(rtf, "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fLockAspectRatio}{\\sv 0}}{\\sp{\\sn posh}{\\sv 3}}"
                 "{\\sp{\\sn fLayoutInCell}{\\sv 1}}");
  // Horizontal rules are known by their properties.
  TShape rule;
  EXPECT_FALSE(rule.IsHorizontalRule());
  rule.Props.SetProp(spHorizRule, 0);
  EXPECT_FALSE(rule.IsHorizontalRule());
  rule.Props.SetProp(spHeightHR, 30);
  EXPECT_TRUE(rule.IsHorizontalRule());
}

TEST(Shapes, PageRectangles) {
  struct TCase {
    const char* name;
    int32_t posh, relh, posv, relv, page;
    bool inCell;
    TRect expected;
  };
  // Page 12240 x 15840, margins 1440 all round, column at 1440, 9360 wide; the shape is
  // 1000 x 500 at offsets (100, 200).
  const TCase cases[] = {
      {"right of the page", 3, 1, 0, 1, 1, false, {10800, 200, 11800, 700}},
      {"right of the right margin", 3, 5, 0, 1, 1, false, {11240, 200, 12240, 700}},
      {"absolute in the margin area", 0, 0, 0, 0, 1, false, {1540, 200, 2540, 700}},
      {"centred on the page", 2, 1, 2, 1, 1, false, {5620, 7670, 6620, 8170}},
      {"bottom of the text area", 0, 1, 3, 0, 1, false, {100, 13900, 1100, 14400}},
      {"outside margin, odd page", 0, 7, 0, 1, 1, false, {10900, 200, 11900, 700}},
      {"outside margin, even page", 0, 7, 0, 1, 2, false, {100, 200, 1100, 700}},
      {"inside margin, odd page", 0, 6, 0, 1, 1, false, {100, 200, 1100, 700}},
      {"in a table cell: column and paragraph", 0, 1, 0, 1, 1, true, {1540, 200, 2540, 700}},
  };
  for (const TCase& c : cases) {
    TShape shape;
    shape.Props.SetProp(spPosH, c.posh);
    shape.Props.SetProp(spPosRelH, c.relh);
    shape.Props.SetProp(spPosV, c.posv);
    shape.Props.SetProp(spPosRelV, c.relv);
    TShapePageBox box;
    box.PageNumber = c.page;
    box.InTableCell = c.inCell;
    const TRect offsets{100, 200, 1100, 700};
    TRect out;
    shape.GetPageRect(offsets, box, out);
    EXPECT_EQ(out, c.expected) << c.name;
    // Absolute positions go back to the same offsets.
    if (c.posh == 0 && c.posv == 0 && !c.inCell) {
      TRect back;
      shape.PageRectToOffsets(out, box, back);
      EXPECT_EQ(back, offsets) << c.name;
    }
  }
}

TEST(Shapes, FloatingToInlineKeepsTheDisplayedSize) {
  auto doc = BuildPars({R"("a"{shape png 40x20}"b")"});
  TShape* shape = doc->GetInlineObjectAt(0, 1);
  ASSERT_NE(shape, nullptr);
  TShapeProps props = shape->Props;
  props.SetFloating(*shape, true);
  EXPECT_EQ(props.GetProp(spShapeType), 75);
  EXPECT_EQ(props.Pairs.front().first, spShapeType);
  EXPECT_EQ(props.GetProp(spPosRelH), 2);
  EXPECT_TRUE(props.HasProp(spLayoutInCell));
  EXPECT_EQ(props.Rect.right - props.Rect.left, 600);
  // Shown at 1200 x 900 twips while floating: twice as wide and three times as high.
  props.Rect = TRect{0, 0, 1200, 900};
  props.SetProp(spLockAspectRatio, 1);
  props.SetFloating(*shape, false);
  EXPECT_EQ(props.ScaleX, 200);
  EXPECT_EQ(props.ScaleY, 300);
  EXPECT_FALSE(props.HasRect());
  EXPECT_FALSE(props.HasProp(spPosRelH));
  EXPECT_TRUE(props.HasProp(spLockAspectRatio));
}

TEST(Shapes, WrapDistancesHandlesAndResizing) {
  TShape shape;
  shape.Props.WrapType = 2;
  TRect r{2000, 1000, 3000, 2000};
  shape.ApplyWrapDistances(r, TRect{1440, 0, 10800, 15840});
  EXPECT_EQ(r, (TRect{2000 - 180, 1000, 3000 + 180, 2000}));  // 114305 EMU = 180 twips
  shape.Props.WrapType = 1;
  r = TRect{2000, 1000, 3000, 2000};
  shape.ApplyWrapDistances(r, TRect{1440, 0, 10800, 15840});
  EXPECT_EQ(r, (TRect{1440, 1000, 10800, 2000}));
  // Small shapes get the corner handles only.
  shape.Current = TRect{0, 0, 15 * 20, 15 * 40};
  TShapeHandles h;
  shape.GetHandles(h);
  EXPECT_EQ(h.Count, 6);
  EXPECT_TRUE(h.Handles[2].IsEmpty());
  EXPECT_FALSE(h.Handles[4].IsEmpty());
  // A locked aspect ratio takes the larger factor; the size never falls below 72 twips.
  shape.Props.SetProp(spLockAspectRatio, 1);
  TRect box{0, 0, 1000, 500};
  shape.ResizeByHandle(8, 1000, 100, box);
  EXPECT_EQ(box, (TRect{0, 0, 2000, 1000}));
  box = TRect{0, 0, 1000, 500};
  shape.ResizeByHandle(1, 5000, 5000, box);
  EXPECT_EQ(box.right - box.left, 144);
  EXPECT_EQ(box.bottom - box.top, 72);
}

TEST(Shapes, WrapRegionsMergeThinBands) {
  TShape shape;
  shape.Props.WrapType = 2;
  shape.Current = TRect{0, 0, 1600, 1600};
  ASSERT_EQ(shape.GetWrapRegion(), (std::vector<TRect>{{0, 0, 1600, 1600}}));
  // A triangle: one band per unit of 8 twips before merging; bands within 4 units of each
  // other join into groups.
  shape.Props.WrapPolygon = {{0, 0}, {21600, 21600}, {0, 21600}};
  shape.InvalidateWrapRegion();
  const std::vector<TRect>& region = shape.GetWrapRegion();
  EXPECT_GT(region.size(), 20u);
  EXPECT_LT(region.size(), 100u);
  for (const TRect& r : region) {
    EXPECT_LE(r.bottom - r.top, 6 * 8);
    EXPECT_EQ(r.left, 0);
    // The rectangle reaches the triangle's edge at its bottom, give or take a band.
    EXPECT_NEAR(r.right, r.bottom, 6 * 8);
  }
  // Tight wrapping bridges the notch of a U.
  shape.Props.WrapType = 4;
  shape.Props.WrapPolygon = {{0, 0},         {7200, 0},     {7200, 14400}, {14400, 14400},
                             {14400, 0},     {21600, 0},    {21600, 21600}, {0, 21600}};
  shape.InvalidateWrapRegion();
  for (const TRect& r : shape.GetWrapRegion()) EXPECT_EQ(r.right - r.left, 1600);
}

TEST(ShapeOps, ZOrderWithUndoAndRedo) {
  auto doc = BuildDoc(kThreeFloating, true);
  std::vector<TShape*> s = {FloatingShape(*doc, 0), FloatingShape(*doc, 1), FloatingShape(*doc, 2)};
  ASSERT_TRUE(s[0] && s[1] && s[2]);
  const std::string before = DumpDocument(*doc);
  // Bring forward past the neighbour: the two swap.
  FormatZ(*doc, s[0], 0);
  EXPECT_EQ(ZOrders(s), (std::vector<int32_t>{1, 0, 2}));
  doc->Undo(true);
  EXPECT_EQ(DumpDocument(*doc), before);
  doc->Redo();
  EXPECT_EQ(ZOrders(s), (std::vector<int32_t>{1, 0, 2}));
  // To the front and to the back keep the numbers consecutive.
  FormatZ(*doc, s[1], 2);
  EXPECT_EQ(ZOrders(s), (std::vector<int32_t>{0, 2, 1}));
  FormatZ(*doc, s[1], 3);
  EXPECT_EQ(ZOrders(s), (std::vector<int32_t>{1, 0, 2}));
  // Sending back the lowest changes nothing and records nothing.
  const int32_t ops = doc->History->Count;
  FormatZ(*doc, s[1], 1);
  EXPECT_EQ(doc->History->Count, ops);
  EXPECT_EQ(doc->NextZOrder(0), 3);
  EXPECT_EQ(doc->NextZOrder(3), 0);
  doc->UndoAll();
  EXPECT_EQ(DumpDocument(*doc), before);
}

TEST(ShapeOps, InlineToFloatingAndBack) {
  auto doc = BuildPars({R"("ab"{shape png 40x20}"cd")"}, true);
  TShape* shape = doc->GetInlineObjectAt(0, 2);
  ASSERT_NE(shape, nullptr);
  const std::string inlineDump = DumpDocument(*doc);
  TShapeProps props = shape->Props;
  props.WrapType = 2;
  FormatProps(*doc, shape, props);
  // One text position less; an anchor field where the code was.
  EXPECT_EQ(doc->ParLength(0), 5);
  TField* anchor = doc->ShapeAnchorField(shape);
  ASSERT_NE(anchor, nullptr);
  TTextRange r;
  ASSERT_TRUE(doc->CopyFieldRange(anchor, r));
  EXPECT_EQ(r.Start.Pos, TextPos(0, 2));
  EXPECT_TRUE(shape->IsFloating());
  EXPECT_EQ(shape->Props.ZOrder, 0);
  EXPECT_EQ(doc->SelectedObjects->IndexOf(shape), 0);
  EXPECT_TRUE(doc->HasVisibleShapes());
  const std::string floatingDump = DumpDocument(*doc);
  EXPECT_NE(floatingDump.find("kind 7 shape png 40x20 wrap=2 z=0"), std::string::npos) << floatingDump;
  doc->Undo(true);
  EXPECT_EQ(DumpDocument(*doc), inlineDump);
  doc->Redo();
  EXPECT_EQ(DumpDocument(*doc), floatingDump);
  // Back: the code comes in at the anchor, twice the size it was shown before.
  props = shape->Props;
  props.WrapType = 0;
  props.Rect = TRect{0, 0, 1200, 600};
  FormatProps(*doc, shape, props);
  EXPECT_EQ(doc->GetInlineObjectAt(0, 2), shape);
  EXPECT_EQ(doc->ShapeAnchorField(shape), nullptr);
  EXPECT_FALSE(shape->IsDeleted());
  EXPECT_EQ(shape->Props.ScaleX, 200);
  EXPECT_EQ(doc->SelectedObjects->Count, 0);
  doc->Undo(true);
  EXPECT_EQ(DumpDocument(*doc), floatingDump);
  doc->UndoAll();
  EXPECT_EQ(DumpDocument(*doc), inlineDump);
}

TEST(ShapeOps, MovingAnAnchorLeavesTheFieldWithOneOwner) {
  // Each case ends with the document destroyed; a field freed by both the operation and the
  // document shows up under the address sanitizer.
  struct TCase {
    uint8_t mode;
    int undos, redos;
    bool clearHistory;  // the operation goes before the document does
  };
  const TCase cases[] = {
      {3, 0, 0, false}, {3, 1, 0, false}, {3, 1, 1, false}, {3, 0, 0, true}, {3, 1, 0, true},
      {1, 0, 0, false}, {1, 1, 0, false}, {1, 1, 1, false}, {1, 0, 0, true}, {1, 1, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " undos " << c.undos << " redos " << c.redos
                                    << (c.clearHistory ? " history cleared" : ""));
    auto doc = BuildDoc(
        R"(par 0 "ab"{field< #0 kind 7 shape png 4x4 wrap=2 z=0}{field> #0 kind 7}"cd"{containerbreak})"
        "\n"
        "par 1 \"efgh\"{containerbreak}\n",
        true);
    TShape* shape = FloatingShape(*doc, 0);
    ASSERT_NE(shape, nullptr);
    TField* field = doc->ShapeAnchorField(shape);
    ASSERT_NE(field, nullptr);
    const std::string before = DumpDocument(*doc);
    TList* shapes = AcquireList();
    shapes->Add(shape);
    TFormatShapesRequest r;
    r.Anchor = TTextPos{1, 2};
    doc->DoOperation3(okFormatShapes, Arg(shapes), c.mode, Arg(&r));
    ReleaseList(shapes);
    const std::string moved = DumpDocument(*doc);
    TTextRange range;
    ASSERT_TRUE(doc->CopyFieldRange(field, range));
    EXPECT_EQ(range.Start.Pos, TextPos(1, 2));
    for (int i = 0; i < c.undos; ++i) doc->Undo(true);
    for (int i = 0; i < c.redos; ++i) doc->Redo();
    EXPECT_EQ(DumpDocument(*doc), c.undos > c.redos ? before : moved);
    if (c.clearHistory) {
      doc->ClearUndoHistory();
      // The field and its shape stay with the document.
      EXPECT_EQ(doc->ShapeAnchorField(shape), field);
      EXPECT_EQ(DumpDocument(*doc), c.undos > c.redos ? before : moved);
    }
  }
}

TEST(ShapeOps, DeletingTheAnchorRemovesTheShapeFromItsGroup) {
  auto doc = BuildDoc(
      R"(par 0 "a"{field< #0 kind 7 shape png 4x4 wrap=2 z=0}{field> #0 kind 7}"bx")"
      R"({field< #1 kind 7 shape png 4x4 wrap=2 z=1}{field> #1 kind 7}"yc")"
      R"({field< #2 kind 7 shape png 4x4 wrap=2 z=2}{field> #2 kind 7}"d"{containerbreak})",
      true);
  std::vector<TShape*> s = {FloatingShape(*doc, 0), FloatingShape(*doc, 1), FloatingShape(*doc, 2)};
  const std::string before = DumpDocument(*doc);
  // "x" and "y" go with the anchor between them; the other anchors stay.
  const TTextPos from{0, 2}, to{0, 4};
  doc->DoOperation(okReplaceText, 0, Arg(&from), Arg(&to), 0, 0);
  EXPECT_TRUE(s[1]->IsDeleted());
  EXPECT_FALSE(s[0]->IsDeleted());
  EXPECT_FALSE(s[2]->IsDeleted());
  EXPECT_EQ(s[2]->Props.ZOrder, 1);
  EXPECT_EQ(doc->NextZOrder(0), 2);
  doc->Undo(true);
  EXPECT_EQ(DumpDocument(*doc), before);
  EXPECT_EQ(ZOrders(s), (std::vector<int32_t>{0, 1, 2}));
  doc->Redo();
  EXPECT_TRUE(s[1]->IsDeleted());
  // Once the deletion cannot be undone any more the shape goes with it.
  const int32_t shapes = doc->Graphics->Count;
  doc->ClearUndoHistory();
  EXPECT_EQ(doc->Graphics->Count, shapes - 1);
}

TEST(ShapeOps, ColourReduction) {
  auto doc = BuildPars({R"("a"{shape png 8x8}{shape png 8x8}"b")"}, true);
  TShape* few = doc->GetInlineObjectAt(0, 1);
  TShape* many = doc->GetInlineObjectAt(0, 2);
  // A gradient of 64 colours.
  TPNGImage gradient(8, 8, pf24bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) gradient.SetPixel(x, y, RGBColor(uint8_t(x * 32), uint8_t(y * 32), 128));
  TMemoryStream stream;
  gradient.SaveToStream(stream);
  many->Picture->AssignBytes(stream.Memory(), static_cast<size_t>(stream.GetSize()));
  EXPECT_EQ(few->Picture->GetColorCount(), 3);
  EXPECT_EQ(many->Picture->GetColorCount(), 64);
  TDocGraphic* fewPicture = few->Picture.get();
  TDocGraphic* manyPicture = many->Picture.get();
  Select(*doc, 0, 0, 0, 4);
  doc->DoOperation1(okReducePictureColors, 3);  // 16 colours
  EXPECT_EQ(few->Picture.get(), fewPicture);
  ASSERT_NE(many->Picture.get(), manyPicture);
  EXPECT_EQ(many->Picture->Kind, pkPNG);
  EXPECT_EQ(many->Picture->GetColorCount(), 16);
  // Counted afresh from the pixels.
  many->Picture->ColorCount = 0;
  EXPECT_LE(many->Picture->GetColorCount(), 16);
  doc->Undo(true);
  EXPECT_EQ(many->Picture.get(), manyPicture);
  EXPECT_EQ(many->Picture->GetColorCount(), 64);
  doc->Redo();
  EXPECT_NE(many->Picture.get(), manyPicture);
  // Nothing above the limit: no operation.
  const int32_t ops = doc->History->Count;
  doc->DoOperation1(okReducePictureColors, 7);
  EXPECT_EQ(doc->History->Count, ops);
}

TEST(ShapeOps, PictureBulletsAreCopiedForEachDocumentAndParagraph) {
  const std::string dump =
      "list 0 single=1 id=0\n"
      "level 0 style=23 text=\"*\" picture png 16x16\n"
      "par 0 format{List=#0 ListLevel=0} \"one\"{containerbreak}\n"
      "par 1 format{List=#0 ListLevel=0} \"two\"{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  TAutoList* list = doc->ListOfLists->Get<TAutoList>(0);
  TShape* bullet = list->Levels[0].Picture;
  ASSERT_NE(bullet, nullptr);
  EXPECT_EQ(ShapePictureHeight(*bullet), 16 * 15);
  // Into another document: its own shape with its own file of the same picture.
  auto other = BuildPars({R"("x")"});
  TAutoList copy;
  copy.AssignMapped(*list, other.get());
  TShape* mapped = copy.Levels[0].Picture;
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->Doc, other.get());
  EXPECT_GE(other->Graphics->IndexOf(mapped), 0);
  EXPECT_NE(mapped->Picture->FileName, bullet->Picture->FileName);
  EXPECT_EQ(mapped->Picture->ReadData(), bullet->Picture->ReadData());
  EXPECT_TRUE(copy.SameAs(*list, 0));
  // Labels become text: a copy of the picture at the start of each paragraph.
  doc->DoOperation1(okConvertListToText, Arg(list));
  TShape* first = doc->GetInlineObjectAt(0, 0);
  TShape* second = doc->GetInlineObjectAt(1, 0);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, bullet);
  EXPECT_NE(first, second);
  EXPECT_NE(first->Picture->FileName, second->Picture->FileName);
  EXPECT_EQ(first->Picture->ReadData(), bullet->Picture->ReadData());
  EXPECT_EQ(first->Picture->Kind, pkPNG);
  doc->Undo(true);
  EXPECT_EQ(doc->GetInlineObjectAt(0, 0), nullptr);
}

TEST(ShapeOps, TheDumpOfPicturesReadsBack) {
  const std::string dump =
      R"(par 0 "a"{shape png 10x5 scale=50,60}{shape jpeg 6x6}{shape svg 7x3 props=120:1}{shape rule}{shape emf 9x4}"b")"
      R"({field< #0 kind 7 shape png 4x4 wrap=4 z=0 side=3 rect=10,20,70,80}{field> #0 kind 7 shape png 4x4 wrap=4 z=0 side=3 rect=10,20,70,80}{containerbreak})"
      "\n";
  auto doc = BuildDoc(dump);
  const std::string once = DumpDocument(*doc);
  auto again = BuildDoc(once);
  EXPECT_EQ(DumpDocument(*again), once);
  EXPECT_NE(once.find("{shape jpeg 6x6}"), std::string::npos) << once;
  EXPECT_NE(once.find("wrap=4 z=0 side=3 rect=10,20,70,80"), std::string::npos) << once;
  TShape* svg = doc->GetInlineObjectAt(0, 3);
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(svg->Picture->Kind, pkSVG);
  EXPECT_EQ(svg->Picture->NaturalPixelSize(), (TPoint{7, 3}));
  TShape* jpeg = doc->GetInlineObjectAt(0, 2);
  EXPECT_EQ(jpeg->Picture->NaturalPixelSize(), (TPoint{6, 6}));
}

TEST(ShapeOps, FormattingAHorizontalRuleMakesItsPictureSolid) {
  auto doc = BuildPars({R"("a"{shape rule}"b")"}, true);
  TShape* rule = doc->GetInlineObjectAt(0, 1);
  ASSERT_TRUE(rule->IsHorizontalRule());
  TShapeProps props = rule->Props;
  props.SetProp(spFillColor, static_cast<int32_t>(RGBColor(0, 128, 0)));
  FormatProps(*doc, rule, props);
  ASSERT_EQ(rule->Picture->Kind, pkPNG);
  TBitmap* solid = rule->Picture->GetBitmap();
  EXPECT_EQ((TPoint{solid->Width(), solid->Height()}), (TPoint{1, 1}));
  EXPECT_EQ(solid->GetPixel(0, 0), RGBColor(0, 128, 0));
  doc->Undo(true);
  EXPECT_FALSE(rule->Props.HasProp(spFillColor));
}

TEST(ShapeOps, SelectionCollectsFloatingShapesAndDeletesSelectedOnes) {
  auto doc = BuildDoc(
      "par 0 \"one\"{containerbreak}\n"
      R"(par 1 "t"{field< #0 kind 7 shape png 4x4 wrap=2 z=0}{field> #0 kind 7}"wo"{containerbreak})"
      "\n"
      "par 2 \"three\"{containerbreak}\n",
      true);
  TShape* shape = FloatingShape(*doc, 0);
  ASSERT_NE(shape, nullptr);
  // A selection that covers the anchor's paragraph wholly holds the shape; one that cuts it not.
  Select(*doc, 1, 0, 2, 0);
  EXPECT_EQ(doc->SelectionLists[0]->Count, 1);
  EXPECT_EQ(doc->CollectSelectedObjects(nullptr, nullptr, 1), 1);
  Select(*doc, 1, 1, 2, 0);
  EXPECT_EQ(doc->SelectionLists[0]->Count, 0);
  // A deletion that asks for the selected shapes takes them too.
  PlaceCaret(*doc, 0, 0);
  doc->SelectedObjects->Add(shape);
  const std::string before = DumpDocument(*doc);
  const TTextPos at{0, 0};
  doc->DoOperation(okReplaceText, 0, Arg(&at), Arg(&at), 0x8000, 0);
  EXPECT_TRUE(shape->IsDeleted());
  EXPECT_EQ(doc->SelectedObjects->Count, 0);
  EXPECT_EQ(doc->ShapeAnchorField(shape), nullptr);
  doc->Undo(true);
  EXPECT_FALSE(shape->IsDeleted());
  EXPECT_EQ(DumpDocument(*doc), before);
  EXPECT_EQ(doc->SelectedObjects->IndexOf(shape), 0);
  // A new selection drops them.
  Select(*doc, 0, 0, 2, 0);
  EXPECT_EQ(doc->SelectedObjects->Count, 0);
}
