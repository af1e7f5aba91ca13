// The keystroke road in a window: an edit lays out what it changed and repaints only the lines it
// touched, straight onto the window's pixels, and the result is what a full repaint shows.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/LayoutServices.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "foundation/MenuResources.h"
#include "layout/Boxes.h"
#include "layout/DocView.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/host/headless/Driver.h"
#include "platform/ui/Application.h"
#include "foundation/FormBase.h"
#include "tests/support/LongDocument.h"

namespace {

// The real layout, with its paginations counted.
class TCountingLayout : public TLayoutServices {
 public:
  // Takes ownership of the real layout and forwards each call to it, so the document behaves as
  // usual while the test counts.
  explicit TCountingLayout(std::unique_ptr<TLayoutServices> inner) : inner_(std::move(inner)) {}
  void BreakLines(TDoc& doc, TPar& par, int32_t width) override { inner_->BreakLines(doc, par, width); }
  int32_t Invalidate(TDoc& doc, int32_t par) override { return inner_->Invalidate(doc, par); }
  int32_t FirstInvalidPar(const TDoc& doc) const override { return inner_->FirstInvalidPar(doc); }
  // Only calls that come through this wrapper are counted. FormatAllPages is passed on without
  // counting.
  void Paginate(TDoc& doc, int32_t first, int32_t last) override {
    ++Paginations;
    inner_->Paginate(doc, first, last);
  }
  void FormatAllPages(TDoc& doc) override { inner_->FormatAllPages(doc); }
  int32_t PageCount(const TDoc& doc) const override { return inner_->PageCount(doc); }
  int32_t PageOfPos(TDoc& doc, const TTextPos& pos) override { return inner_->PageOfPos(doc, pos); }
  TSection* SectionOfPage(TDoc& doc, int32_t page) override { return inner_->SectionOfPage(doc, page); }
  int32_t LabelWidth(TDoc& doc, TPar& label, int32_t positions) override {
    return inner_->LabelWidth(doc, label, positions);
  }
  bool MeasureTableRow(TDoc& doc, const TTableRow& row, bool alone, TRowMeasure& out) override {
    return inner_->MeasureTableRow(doc, row, alone, out);
  }
  int32_t Paginations = 0;

 private:
  std::unique_ptr<TLayoutServices> inner_;
};

// The values index kKeyNames, so both lists must keep the same order. kKeyCount stays last, as the
// random choice takes a remainder by it.
enum TKey { kChar, kBackspace, kDelete, kEnter, kColour, kKeyCount };
const char* const kKeyNames[] = {"character", "Backspace", "Delete", "Enter", "colour"};

// A line's rectangle in window pixels.
TRect LineRect(TDoc& doc, TLine& line) {
  // Starts from the corner inside the box's insets, adds the line's top converted from twips, then
  // moves from document to window by adding the text area's corner and subtracting the scroll. For
  // instance 100 + 30 + 20 - 50 gives a top of 100. The width is the box's, not the text's, and
  // the line must already have a box.
  const TPoint o = line.Box->ToDocCoords(line.Box->PixelInsets.left, line.Box->PixelInsets.top);
  const TRect area = doc.Form->TextRect;
  const int32_t top = o.y + doc.TwipsToPixelsY(line.Top) + area.top - doc.ScrollY;
  const int32_t left = o.x + area.left - doc.ScrollX;
  return TRect{left, top, left + line.Box->PixelBounds.Width(), top + line.GetPixelHeight()};
}

// The pixels row by row, whatever the bitmap's depth (one value per pixel of 24 or 32 bits).
std::vector<uint32_t> Pixels(TBitmap& b) {
  std::vector<uint32_t> out;
  out.reserve(size_t(b.Width()) * size_t(b.Height()));
  const int32_t bytes = b.PixelFormat() == pf32bit ? 4 : 3;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint8_t* px = row + size_t(x) * size_t(bytes);
      // The fourth byte of a 32-bit pixel is left out, so it cannot make equal colours differ.
      // Bytes 10, 20, 30 (hex) become 0x302010.
      out.push_back(uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16);
    }
  }
  return out;
}

// Paragraphs of body text whose lines all lie well inside the view.
std::vector<int32_t> VisiblePars(TDoc& doc) {
  std::vector<int32_t> out;
  const TRect area = doc.Form->TextRect;
  for (int32_t i = 0; i < doc.StoryCounts[0]; ++i) {
    TPar& par = *doc.Par(i);
    // At least four positions are needed so that the test can choose an offset with a character on
    // both sides before the paragraph mark.
    if (par.LineCount() == 0 || doc.ParLength(i) < 4) continue;
    bool inside = true;
    for (int32_t j = 0; j < par.LineCount() && inside; ++j) {
      TLine* line = par.GetLine(j);
      // LineRect reads the line's box, so a line that has not been placed rules its paragraph out
      // first.
      if (!line || !line->Box) {
        inside = false;
        break;
      }
      const TRect r = LineRect(doc, *line);
      // The 40 pixels at the top and bottom keep the edited lines and the caret clear of the
      // view's edges.
      inside = r.top >= area.top + 40 && r.bottom <= area.bottom - 40;
    }
    if (inside) out.push_back(i);
  }
  return out;
}

class KeystrokeRoad : public ::testing::Test {
 protected:
  void SetUp() override { CreateSharedDrawingObjects(); }
  THeadlessDriver driver;
};

TEST_F(KeystrokeRoad, EditsRepaintOnlyTheirLinesAndMatchAFullRepaint) {
  auto doc = BuildLongDocument(50);
  auto counting = std::make_unique<TCountingLayout>(CreateLayout());
  // The document takes ownership of the wrapper below; this pointer is only for reading the count
  // while the document holds it.
  TCountingLayout* layout = counting.get();
  doc->SetLayout(std::move(counting));
  TWindow* frame = ShowInWindow(*doc, 800, 600);
  const TRect area = doc->Form->TextRect;
  const TPoint origin = doc->Form->ClientToTopLevel({0, 0});
  // The buffer belongs to the top-level window, so the text area is shifted by the form's place in
  // it before pixels are compared.
  const TRect topArea = OffsetRect(area, origin.x, origin.y);
  auto topPixels = [&] { return Pixels(*frame->Buffer()); };
  const int32_t width = frame->Width();

  // A fixed seed gives the same sequence of random numbers on each run, so a failure can be
  // repeated.
  std::mt19937 rng(35);
  int32_t kept = 0, partialKeys = 0;
  for (int step = 0; step < 24; ++step) {
    // A random place of the document in view, painted in full.
    TPoint scroll{doc->ScrollX, int32_t(rng() % uint32_t(std::max(1, doc->ExtentY)))};
    // The random value may lie beyond the last possible scroll position, so it is clamped before
    // use.
    doc->ClampScrollPos(scroll);
    doc->ScrollTo(scroll);
    doc->Paint(0, nullptr);
    std::vector<int32_t> pars = VisiblePars(*doc);
    if (pars.empty()) continue;
    const int32_t par = pars[rng() % pars.size()];
    const int32_t length = doc->ParLength(par);
    // With a length of 10 this gives 1 to 8, the mark being at 9. Backspace then never reaches
    // before the paragraph, and Delete never removes the mark and joins two paragraphs.
    const int32_t offset = 1 + int32_t(rng() % uint32_t(length - 2));  // inside, before the mark
    const TKey key = TKey(rng() % kKeyCount);
    SCOPED_TRACE(std::string(kKeyNames[key]) + " at " + std::to_string(par) + ":" + std::to_string(offset));
    doc->SetCaret(par, offset, 0, 0);
    // Placing the caret may leave something to repaint. Painting now means that whatever is drawn
    // during the edit comes from the edit alone.
    doc->Paint(0, nullptr);
    ASSERT_TRUE(doc->Form->InvalidRegion().IsEmpty());

    TPar& p = *doc->Par(par);
    // Heights and page pointers from before the edit show afterwards whether it was laid out in
    // place.
    std::vector<int32_t> heights;
    for (int32_t j = 0; j < p.LineCount(); ++j) heights.push_back(p.GetLine(j)->Height);
    std::vector<TPage*> pages;
    for (int32_t i = 0; i < doc->Pages->Count; ++i) pages.push_back(doc->Pages->Get<TPage>(i));
    const std::vector<uint32_t> before = topPixels();
    const int32_t paginations = layout->Paginations, paints = doc->PaintCount;

    TTextPos expected{par, offset};
    std::vector<TRect> copies;
    {
      // The recording covers only this block, so it catches what the operation paints by itself
      // and not the full repaint further down.
      TCanvasRecording recording(frame->Buffer()->Canvas());
      const WideString none;
      TTextPos s{par, offset}, e{par, offset};
      switch (key) {
        case kChar: {
          const WideString c = u"m";
          // The operation receives the address of a local as an integer argument, so the local has
          // to live until the call returns.
          doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&c));
          expected.Offset = offset + 1;
          break;
        }
        case kBackspace:
          s.Offset = offset - 1;
          // Backspace replaces the character before the caret with nothing, and the caret follows
          // to offset - 1. Delete does the same with the character after it, and the caret stays.
          doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
          expected.Offset = offset - 1;
          break;
        case kDelete:
          e.Offset = offset + 1;
          doc->DoOperation4(okReplaceText, 0, reinterpret_cast<TOpArg>(&s), reinterpret_cast<TOpArg>(&e), 0);
          break;
        case kEnter: {
          const WideString enter = u"\r";
          doc->DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&enter));
          expected = TTextPos{par + 1, 0};
          break;
        }
        default: {
          // Starting from the undefined format and setting only the colour leaves the other
          // properties of the two characters around the caret as they were.
          TCharFormat red = UndefinedCharFormat;
          red.Color = 0x0000FF;
          const TTextRange range = TextRange(par, offset - 1, par, offset + 1);
          doc->DoOperation4(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&red), 0);
          break;
        }
      }
      for (const TCanvasCall* call : recording.Recorder.Of(ccPicture))
        copies.push_back(OffsetRect(call->Rect, call->Origin.x, call->Origin.y));
    }
    // No paint was asked for inside the block, so a higher count proves that the operation painted
    // before it returned.
    EXPECT_GT(doc->PaintCount, paints);
    const std::vector<uint32_t> after = topPixels();

    // The caret stands at the edited position, inside its line.
    EXPECT_EQ(doc->Caret.Pos.Par, expected.Par);
    EXPECT_EQ(doc->Caret.Pos.Offset, expected.Offset);
    TLine* line = doc->CaretLine();
    ASSERT_NE(line, nullptr);
    const TRect lineRect = LineRect(*doc, *line);
    const TPoint caret = doc->CaretWindowPos();
    EXPECT_GE(caret.y + doc->CaretHeight, lineRect.top);
    EXPECT_LE(caret.y, lineRect.bottom);
    EXPECT_GE(caret.x, lineRect.left);
    EXPECT_LE(caret.x, lineRect.right);

    // Enter and colour are never treated as in place. The other keys are, if the paragraph keeps
    // its number of lines and each line its height: 18, 18 staying 18, 18 counts, a third line
    // does not.
    bool same = key != kEnter && key != kColour && p.LineCount() == int32_t(heights.size());
    for (int32_t j = 0; same && j < p.LineCount(); ++j) same = p.GetLine(j)->Height == heights[size_t(j)];
    if (same) {
      ++kept;
      // Laid out in place and repainted in part: the pages stay, nothing was paginated, and only
      // the touched lines were copied, each pixel once, all inside the view.
      EXPECT_EQ(layout->Paginations, paginations);
      ASSERT_EQ(doc->Pages->Count, int32_t(pages.size()));
      for (int32_t i = 0; i < doc->Pages->Count; ++i) EXPECT_EQ(doc->Pages->Get<TPage>(i), pages[size_t(i)]);
      EXPECT_TRUE(doc->Form->InvalidRegion().IsEmpty());
      ASSERT_FALSE(copies.empty());
      ++partialKeys;
      TRegion copied;
      for (const TRect& r : copies) {
        EXPECT_FALSE(copied.Intersects(r));
        // A rectangle equal to its intersection with the text area lies wholly inside it. It joins
        // the region only after the overlap check, so it is compared with the earlier copies and
        // not with itself.
        EXPECT_EQ(IntersectRects(r, topArea), r);
        copied.AddRect(r);
      }
      // The line the edit changed was repainted (the caret was placed on the paragraph's first
      // line, whatever its offset).
      TLine* edited = p.GetLine(p.LineOfOffset(expected.Offset, 0, false));
      ASSERT_NE(edited, nullptr);
      EXPECT_TRUE(copied.Intersects(OffsetRect(LineRect(*doc, *edited), origin.x, origin.y)));
      int64_t copiedPixels = 0;
      for (const TRect& r : copies) copiedPixels += int64_t(r.Width()) * r.Height();
      EXPECT_LT(copiedPixels, int64_t(area.Width()) * area.Height() / 2);
      size_t outside = 0;
      // The index is turned back into a pixel: in a window 800 wide, 1605 is x 5, y 2. A pixel
      // that changed without being covered by a copy is an error anywhere in the window.
      for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i] && !copied.Contains(int32_t(i % size_t(width)), int32_t(i / size_t(width)))) ++outside;
      EXPECT_EQ(outside, 0u);
    }
    // Whatever the road, the window shows what a full repaint shows.
    doc->Paint(0, nullptr);
    // The pixels in after were taken before this repaint, so anything the edit left stale shows up
    // as a difference.
    const std::vector<uint32_t> full = topPixels();
    size_t differ = 0;
    for (int32_t y = topArea.top; y < topArea.bottom; ++y)
      for (int32_t x = topArea.left; x < topArea.right; ++x)
        if (after[size_t(y) * size_t(width) + size_t(x)] != full[size_t(y) * size_t(width) + size_t(x)]) ++differ;
    EXPECT_EQ(differ, 0u) << "in place: " << same << ", copies: " << copies.size();
  }
  // The walk met in-place edits.
  EXPECT_GE(kept, 5);
  EXPECT_EQ(partialKeys, kept);
  UnregisterOpenDoc(doc.get());
  frame->Hide();
}

}  // namespace
