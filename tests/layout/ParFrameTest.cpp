// What a line draws around and beside its text: the paragraph's shading and borders (one box for
// a group of paragraphs), the list number in front of a numbered paragraph's first line, and
// the line numbers in the margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Shapes.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasRecorder.h"
#include "platform/rtl/Strings.h"
#include "tests/layout/LayoutTestSupport.h"
#include "tests/support/DocBuilder.h"

namespace {

constexpr int32_t kX = 30, kY = 20;
const std::string kFont = R"({Font="Zex Layout Test"}{Size=24}{Language=1033})";
// A digit of the test font at 12 points is 10 pixels wide at 100 %.
constexpr int32_t kDigit = 10;

struct TParSpec {
  std::string Format, Text;
  int32_t Story = 0;
};

// Paragraphs in the test font, broken for the box's width and stacked in one text box of a
// page. head goes before the paragraphs (lists, styles).
struct TStack {
  std::unique_ptr<TDoc> Doc;
  TPage* Page = nullptr;
  TBox* Box = nullptr;
  TBitmap Image{1000, 600, pf32bit};

  explicit TStack(const std::vector<TParSpec>& pars, int32_t width = 9000, const std::string& head = "") {
    LayoutTestFont();
    std::string dump = head;
    for (size_t i = 0; i < pars.size(); ++i) {
      dump += "par " + std::to_string(i) + " ";
      if (pars[i].Story != 0) dump += "story=" + std::to_string(pars[i].Story) + " ";
      if (!pars[i].Format.empty()) dump += "format{" + pars[i].Format + "} ";
      dump += kFont + pars[i].Text + "{containerbreak}\n";
    }
    Doc = BuildDoc(dump);
    if (Doc->Flag(dsRenumberLists)) Doc->RenumberLists();
    Page = NewBox(Doc.get());
    Page->Bounds = TRect{0, 0, width + 2880, 15840};
    Box = AddChildBox(*Page, bkBox, TRect{0, 0, width, 15000}, bfText | bfFlow, 0);
    int32_t top = 0;
    for (int32_t p = 0; p < Doc->ParCount(); ++p) {
      TPar& par = *Doc->Par(p);
      BreakIntoLines(par, 0, width, nullptr);
      for (int32_t i = 0; i < par.LineCount(); ++i) {
        TLine& line = *par.GetLine(i);
        line.Top = top;
        top += line.Height;
        PlaceLine(*Box, line);
      }
    }
    Page->ComputePixelGeometry();
  }
  ~TStack() { Page->Release(); }
  TStack(const TStack&) = delete;
  TStack& operator=(const TStack&) = delete;

  TLine& Line(int32_t i) { return *Box->Lines->Get<TLine>(i); }
  int32_t LineCount() const { return Box->Lines->Count; }
  int32_t TopOf(int32_t i) { return kY + Doc->TwipsToPixelsY(Line(i).Top); }
  int32_t BottomOf(int32_t i) { return TopOf(i) + Line(i).GetPixelHeight(); }
  int32_t Px(int32_t twips) const { return Doc->TwipsToPixelsX(twips); }
  // Every line drawn in a phase at its place.
  TCanvasRecorder Draw(uint8_t phase) {
    TCanvasRecording recording(Image.Canvas());
    for (int32_t i = 0; i < LineCount(); ++i) Line(i).Draw(Image.Canvas(), kX, TopOf(i), phase);
    return std::move(recording.Recorder);
  }
};

std::vector<TRect> FillsIn(const TCanvasRecorder& r, TColor colour) {
  std::vector<TRect> out;
  for (const TCanvasCall* c : r.Of(ccFill))
    if ((c->Color & 0xFFFFFF) == colour) out.push_back(c->Rect);
  return out;
}

std::string U8(const WideString& s) { return WideToUtf8(s); }

// ----- Borders and shading ---------------------------------------------------------------------

constexpr TColor kTop = 0x0000FF, kBottom = 0xFF0000, kBetween = 0x00FF00, kLeft = 0x00FFFF, kRight = 0xFF00FF;

// Sides of distinct colours: top and bottom 30 twips (2 pixels), the others 15 (1 pixel).
int32_t ColouredBorders() {
  TBorders b;
  ClearBorders(b);
  const struct {
    TBorderSideIndex side;
    int32_t width;
    TColor colour;
  } sides[] = {{bsTop, 30, kTop}, {bsBottom, 30, kBottom}, {bsBetween, 15, kBetween}, {bsLeft, 15, kLeft}, {bsRight, 15, kRight}};
  for (const auto& s : sides) {
    b.Sides[s.side].Style = 1;
    b.Sides[s.side].Width = s.width;
    b.Sides[s.side].Spacing = 40;
    b.Sides[s.side].Color = static_cast<int32_t>(s.colour);
  }
  return InternBorders(b);
}

TEST(ParFrame, ThreeBorderedParagraphsDrawOneBox) {
  const std::string format = "LeftIndent=720 Borders=" + std::to_string(ColouredBorders());
  TStack s({{format, R"("one")"}, {format, R"("two")"}, {format, R"("three")"}});
  ASSERT_EQ(s.LineCount(), 3);
  const TCanvasRecorder r = s.Draw(4);
  const auto top = FillsIn(r, kTop), bottom = FillsIn(r, kBottom), between = FillsIn(r, kBetween);
  const auto left = FillsIn(r, kLeft), right = FillsIn(r, kRight);
  ASSERT_EQ(top.size(), 1u);
  ASSERT_EQ(bottom.size(), 1u);
  ASSERT_EQ(between.size(), 2u);
  ASSERT_EQ(left.size(), 3u);
  ASSERT_EQ(right.size(), 3u);

  // The top edge above the first paragraph, the bottom edge below the last, the between lines
  // where the second and third start, each as thick as its side.
  EXPECT_EQ(top[0].top, s.TopOf(0));
  EXPECT_EQ(top[0].Height(), 2);
  EXPECT_EQ(between[0].top, s.TopOf(1));
  EXPECT_EQ(between[1].top, s.TopOf(2));
  EXPECT_EQ(between[0].Height(), 1);
  EXPECT_EQ(bottom[0].bottom, s.BottomOf(2));
  EXPECT_EQ(bottom[0].Height(), 2);

  // The sides run without a gap from under the top edge to above the bottom edge.
  for (const auto* side : {&left, &right}) {
    EXPECT_EQ((*side)[0].top, top[0].bottom);
    EXPECT_EQ((*side)[0].bottom, (*side)[1].top);
    EXPECT_EQ((*side)[1].bottom, (*side)[2].top);
    EXPECT_EQ((*side)[2].bottom, bottom[0].top);
  }
  // Top and bottom span the box; a between line fits between the sides.
  for (const TRect& edge : {top[0], bottom[0]}) {
    EXPECT_EQ(edge.left, left[0].left);
    EXPECT_EQ(edge.right, right[0].right);
  }
  for (const TRect& line : between) {
    EXPECT_EQ(line.left, left[0].right);
    EXPECT_EQ(line.right, right[0].left);
  }
  // The left side stands its width and spacing left of the text.
  EXPECT_EQ(left[0].left, kX + s.Px(720 - 15 - 40));
  EXPECT_EQ(right[0].right, kX + s.Px(9000 - 15 - 40));

  // The text phase draws no border.
  EXPECT_EQ(s.Draw(2).Count(ccFill), 0u);
}

TEST(ParFrame, ParagraphsWithOtherIndentsStartABoxOfTheirOwn) {
  const std::string borders = "Borders=" + std::to_string(ColouredBorders());
  TStack s({{borders, R"("one")"}, {"LeftIndent=720 " + borders, R"("two")"}});
  const TCanvasRecorder r = s.Draw(4);
  EXPECT_EQ(FillsIn(r, kTop).size(), 2u);
  EXPECT_EQ(FillsIn(r, kBottom).size(), 2u);
  EXPECT_TRUE(FillsIn(r, kBetween).empty());
}

constexpr TColor kShade = 0xC0FFC0;
const std::string kShading = "Shading=" + std::to_string(kShade);

TEST(ParFrame, ShadingLeavesOutTheSpaceBeforeAndAfterOfItsGroup) {
  const std::string spaced = kShading + " SpaceBefore=120 SpaceAfter=240";
  {
    TStack s({{spaced, R"("alone")"}});
    const auto fills = FillsIn(s.Draw(1), kShade);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].top, s.TopOf(0) + s.Px(120));
    EXPECT_EQ(fills[0].bottom, s.BottomOf(0) - s.Px(240));
    EXPECT_TRUE(s.Draw(6).Of(ccFill).empty()) << "shading belongs to the background phase";
  }
  {
    // Between two shaded paragraphs the spaces are shaded: one block from the first's text to
    // the second's.
    TStack s({{spaced, R"("upper")"}, {spaced, R"("lower")"}});
    const auto fills = FillsIn(s.Draw(1), kShade);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].top, s.TopOf(0) + s.Px(120));
    EXPECT_EQ(fills[0].bottom, s.BottomOf(0));
    EXPECT_EQ(fills[1].top, s.TopOf(1));
    EXPECT_EQ(fills[1].bottom, s.BottomOf(1) - s.Px(240));
  }
}

TEST(ParFrame, AHangingIndentWidensTheShadingOnEveryLine) {
  const std::string words = R"("aaaa bbbb cccc dddd eeee ffff gggg")";
  TStack plain({{kShading + " LeftIndent=720", words}}, 2400);
  TStack hanging({{kShading + " LeftIndent=720 FirstIndent=-360", words}}, 2400);
  ASSERT_GT(hanging.LineCount(), 1);
  const auto flat = FillsIn(plain.Draw(1), kShade);
  const auto hung = FillsIn(hanging.Draw(1), kShade);
  ASSERT_FALSE(flat.empty());
  ASSERT_EQ(hung.size(), static_cast<size_t>(hanging.LineCount()));
  EXPECT_EQ(flat[0].left, kX + plain.Px(720));
  for (const TRect& r : hung) {
    EXPECT_EQ(r.left, kX + hanging.Px(360));
    EXPECT_EQ(r.right, flat[0].right);
  }
}

TEST(ParFrame, TheDraftViewKeepsTheShadingInsideTheBox) {
  struct Case {
    const char* what;
    uint8_t view;
    int32_t left, right;  // pixels from the box's left edge
  } cases[] = {
      // The page view shows the negative indents in the margin.
      {"page view", 0, -48, 9000 / 15 + 48},
      // The draft view cuts them at the box, and at the section's text width (9360 twips).
      {"draft view", 1, 0, 9000 / 15},
  };
  for (const Case& k : cases) {
    TStack s({{kShading + " LeftIndent=-720 RightIndent=-720", R"("wide")"}});
    s.Doc->ViewKind = k.view;
    const auto fills = FillsIn(s.Draw(1), kShade);
    ASSERT_EQ(fills.size(), 1u) << k.what;
    EXPECT_EQ(fills[0].left, kX + k.left) << k.what;
    EXPECT_EQ(fills[0].right, kX + k.right) << k.what;
    s.Doc->ViewKind = 0;
  }
  {
    // A box wider than the text: the draft view ends the shading at the text width.
    TStack s({{kShading, R"("wide")"}}, 12000);
    s.Doc->ViewKind = 1;
    const auto fills = FillsIn(s.Draw(1), kShade);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].right, kX + s.Px(9360));
    s.Doc->ViewKind = 0;
  }
}

// ----- List numbers ------------------------------------------------------------------------------

const std::string kBulletList =
    "list 0 single=0 id=0\n"
    "level 0 style=23 text=\"\xE2\x80\xA2\" follow=0 par{FirstIndent=-360 LeftIndent=720}\n";

TEST(ListNumbers, ABulletStandsBeforeTheFirstLineOnly) {
  TStack s({{"List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=720", R"("aaaa bbbb cccc dddd eeee ffff gggg hhhh")"}}, 2400,
           kBulletList);
  ASSERT_TRUE(s.Doc->Par(0)->IsNumbered());
  ASSERT_EQ(s.LineCount(), 3);
  for (uint8_t phase : {1, 2, 4, 7}) {
    const TCanvasRecorder r = s.Draw(phase);
    std::vector<const TCanvasCall*> bullets, words;
    for (const TCanvasCall* t : r.Of(ccText)) (U8(t->Text) == "\xE2\x80\xA2" ? bullets : words).push_back(t);
    if (!(phase & 2)) {
      EXPECT_TRUE(bullets.empty() && words.empty()) << int(phase);
      continue;
    }
    ASSERT_EQ(bullets.size(), 1u) << int(phase);
    ASSERT_EQ(words.size(), 3u) << int(phase);
    // On the first line's baseline, starting at the hanging indent, ending before the text.
    EXPECT_EQ(bullets[0]->Y, words[0]->Y);
    EXPECT_EQ(bullets[0]->X, kX + s.Px(360));
    EXPECT_LT(bullets[0]->X, words[0]->X);
    EXPECT_EQ(words[0]->X, kX + s.Line(0).CharPixelX(0));
  }
  // The number's line keeps no box after it was drawn.
  EXPECT_EQ(s.Doc->Par(0)->Label->GetLine(0)->Box, nullptr);
}

TEST(ListNumbers, AnEmptyNumberTextShowsNoNumberAndNoGap) {
  const std::string list =
      "list 0 single=0 id=0\n"
      "level 0 style=0 text=\"\" follow=2 par{LeftIndent=720}\n";
  TStack s({{"List=#0 ListLevel=0 LeftIndent=720", R"("text")"}}, 9000, list);
  const TCanvasRecorder r = s.Draw(7);
  EXPECT_EQ(U8(r.AllText()), "text");
  const auto texts = r.Of(ccText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->X, kX + s.Px(720));
}

TEST(ListNumbers, ListNumberSelectionShowsTheNumberSelected) {
  const std::string list =
      "list 0 single=0 id=0\n"
      "level 0 style=0 text=\"\\x00.\" follow=1 par{LeftIndent=720}\n";
  TStack s({{"List=#0 ListLevel=0 LeftIndent=720", R"("item")"}, {"", R"("plain")"}}, 9000, list);
  TPar& label = *s.Doc->Par(0)->Label;
  ASSERT_EQ(label.LineCount(), 1);
  const TLine& number = *label.GetLine(0);
  const int32_t width = number.CharPixelX(number.PosCount) - number.CharPixelX(0);
  TCompoundFragment* selection = AcquireFragmentWithRange(TextRange(0, 0, 0, s.Doc->ParLength(0)));
  std::swap(s.Doc->Selection, selection);
  for (uint8_t flag : {0, 1}) {
    s.Doc->ListNumberSelection = flag;
    s.Doc->SelectionRegion[0] = TRegion();
    s.Draw(7);
    // The number is selected, and the paragraph's text only without the flag.
    const int32_t textLeft = kX + s.Line(0).CharPixelX(0), middle = (s.TopOf(0) + s.BottomOf(0)) / 2;
    EXPECT_EQ(s.Doc->SelectionRegion[0].Contains(textLeft - width, middle), flag == 1) << int(flag);
    EXPECT_EQ(s.Doc->SelectionRegion[0].Contains(textLeft + 2, middle), flag == 0) << int(flag);
  }
  s.Doc->ListNumberSelection = 0;
  s.Doc->SelectionRegion[0] = TRegion();
  std::swap(s.Doc->Selection, selection);
  ReleaseFragment(selection);
}

TEST(ListNumbers, TheNumberIsGreyedWithItsParagraph) {
  const std::string list =
      "list 0 single=0 id=0\n"
      "level 0 style=0 text=\"\\x00.\" follow=1 par{LeftIndent=720}\n";
  // A header paragraph while the body is edited is greyed.
  TStack s({{"", R"("body")"}, {"List=#0 ListLevel=0 LeftIndent=720", R"("head")", 3}}, 9000, list);
  ASSERT_TRUE(s.Doc->Par(1)->IsNumbered());
  ASSERT_EQ(s.Doc->GetStoryOfPar(1), 3);
  const TCanvasRecorder r = s.Draw(2);
  const auto texts = r.Of(ccText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(U8(texts[1]->Text), "1. ");
  EXPECT_EQ(U8(texts[2]->Text), "head");
  EXPECT_NE(texts[2]->Color, texts[0]->Color);
  EXPECT_EQ(texts[1]->Color, texts[2]->Color);
}

// ----- Line numbers ------------------------------------------------------------------------------

// A laid-out document of one section with line numbering every interval lines, its first page
// painted: the line numbers and the text runs drawn, in order.
struct TNumberedPage {
  std::unique_ptr<TDoc> Doc;
  std::vector<const TCanvasCall*> Numbers, Words;
  TCanvasRecorder Calls;
  TNumberedPage(int32_t columns, int32_t interval, const std::string& normal) {
    LayoutTestFont();
    std::string dump = "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=" + std::to_string(columns) + "\n";
    dump += "style 0 \"Normal\" id=0 base=-1 next=0 char{" + normal + "}\n";
    for (int i = 0; i < 17; ++i) dump += "par " + std::to_string(i) + " " + kFont + "\"line\"{containerbreak}\n";
    Doc = BuildDoc(dump);
    Doc->Sections->Get<TSection>(0)->Page.LineNumberInterval = interval;
    Doc->SetZoom(100);
    Doc->FreePages();
    Doc->FormatAllPages();
    TPage& page = *Doc->Pages->Get<TPage>(0);
    page.ComputePixelGeometry();
    TBitmap image(page.PixelBounds.Width(), page.PixelBounds.Height(), pf32bit);
    {
      TCanvasRecording recording(image.Canvas());
      page.Paint(image.Canvas(), 0, 0, nullptr);
      Calls = std::move(recording.Recorder);
    }
    for (const TCanvasCall* t : Calls.Of(ccText)) (U8(t->Text) == "line" ? Words : Numbers).push_back(t);
  }
  // The text of the line a number stands beside (same baseline).
  const TCanvasCall* WordBeside(const TCanvasCall& number) const {
    for (const TCanvasCall* w : Words)
      if (w->Y == number.Y) return w;
    return nullptr;
  }
};

TEST(LineNumbers, EveryNthLineShowsItsNumberLeftOfTheText) {
  struct Case {
    const char* what;
    int32_t columns;
    int32_t distance;  // pixels between the number's end and the text
  } cases[] = {{"one column: 360 twips", 1, 24}, {"two columns: 180 twips", 2, 12}};
  for (const Case& k : cases) {
    TNumberedPage p(k.columns, 5, R"(Font="Zex Layout Test" Size=24)");
    ASSERT_EQ(p.Words.size(), 17u) << k.what;
    std::vector<std::string> shown;
    for (const TCanvasCall* n : p.Numbers) {
      shown.push_back(U8(n->Text));
      const TCanvasCall* word = p.WordBeside(*n);
      ASSERT_NE(word, nullptr) << k.what << " " << U8(n->Text);
      EXPECT_EQ(word->X - (n->GlyphX.back() + kDigit), k.distance) << k.what << " " << U8(n->Text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "10", "15"})) << k.what;
  }
}

TEST(LineNumbers, TheNormalStylesFormatShowsInTheNumbers) {
  struct Case {
    const char* what;
    const char* normal;
    bool bold;
  } cases[] = {{"plain", R"(Font="Zex Layout Test" Size=24)", false}, {"bold", R"(Font="Zex Layout Test" Size=24 Bold=1)", true}};
  for (const Case& k : cases) {
    TNumberedPage p(1, 5, k.normal);
    ASSERT_EQ(p.Numbers.size(), 3u) << k.what;
    for (const TCanvasCall* n : p.Numbers) {
      EXPECT_EQ(n->Font.Weight >= 700, k.bold) << k.what;
      EXPECT_EQ(U8(n->Font.FaceName), "Zex Layout Test") << k.what;
    }
  }
}

// ----- The anchor marker -------------------------------------------------------------------------

// The marker of a selected shape stands left of its anchor paragraph's list number: where it
// stands for the paragraph without the list.
TEST(ListNumbers, TheAnchorMarkerStandsLeftOfTheListNumber) {
  const std::string list =
      "list 0 single=0 id=0\n"
      "level 0 style=0 text=\"\\x00.\" follow=1 par{LeftIndent=1440}\n";
  const std::string shape = R"({field< #0 kind 7 shape png 40x20 wrap=2 z=0}{field> #0 kind 7})";
  std::vector<TRect> markers;
  for (const std::string format : {"LeftIndent=1440", "List=#0 ListLevel=0 LeftIndent=1440"}) {
    LayoutTestFont();
    auto doc = BuildDoc(list + "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1\n" + "par 0 format{" +
                            format + "} " + kFont + "\"anchor\"" + shape + "{containerbreak}\n",
                        true);
    if (doc->Flag(dsRenumberLists)) doc->RenumberLists();
    doc->SetZoom(100);
    doc->FreePages();
    doc->FormatAllPages();
    TPage& page = *doc->Pages->Get<TPage>(0);
    ASSERT_TRUE(page.Shapes && page.Shapes->Count > 0) << format;
    doc->SelectedObjects->Add(page.Shapes->Get<TShape>(0));
    ASSERT_TRUE(page.GetAnchorMarkerRect()) << format;
    markers.push_back(doc->AnchorMarkerRect);
    doc->SelectedObjects->Clear();
  }
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[1].left, markers[0].left);
  EXPECT_EQ(markers[1].top, markers[0].top);
}

}  // namespace
