// Formats at positions, the common formats of ranges and the insertion formats.
#include <gtest/gtest.h>

#include "document/FormatBrush.h"
#include "document/StandIns.h"
#include "tests/ops/FormatTestSupport.h"

TEST(FormatQueries, FormatAtAnOffsetIsThatOfTheCharacterBeforeIt) {
  auto doc = BuildPars({R"({Bold=1}"ab"{Bold=0}{Italic=1}"c")", R"("")"});
  struct Case {
    int32_t offset;
    int32_t bold, italic;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 1}, {0x7FFFFFFF, 0, 1}};
  for (const Case& c : cases) {
    TCharFormat f;
    doc->GetCharFormat(0, c.offset, f);
    EXPECT_EQ(f.Bold, c.bold) << c.offset;
    EXPECT_EQ(f.Italic, c.italic) << c.offset;
  }
  EXPECT_EQ(doc->GetCharAttr(1, 0, caBold), 0);
  EXPECT_EQ(doc->GetCharAttr(9, 0, caSize), DefaultCharFormat.Size);  // outside the document
  TLinePos at{};
  at.Pos = TTextPos{0, 2};
  EXPECT_EQ(doc->GetCharAttrAtRec(at, caBold), 1);
  doc->SaveFormatsAroundRange(TextRange(0, 1, 0, 2));
  EXPECT_EQ(doc->FormatAfterRangeStart.Bold, 1);
  EXPECT_EQ(doc->FormatAfterRangeEnd.Italic, 1);
}

TEST(FormatQueries, TextAfterLinksSymbolsNoteMarksAndDropCapsContinuesTheSurroundingText) {
  auto doc = BuildPars({
      R"({Color=0x000000FF}"red "{field< #0 kind 0 type 88}{Underline=1}{Color=0x00FF0000}"link"{field> #0 kind 0 type 88}{Underline=0}{Color=0x000000FF}" more")",
      R"("x"{field< #1 kind 0 type 57}{Font="Liberation Serif"}"s"{field> #1 kind 0 type 57}{Font=0}"y")",
      R"("n"{field< #2 kind 3}{VertPos=1}{notemark}{field> #2 kind 3}{VertPos=0})",
      R"({field< #3 kind 8}{Size=60}"T"{field> #3 kind 8}{Size=24}"he rest")",
      R"({field< #4 kind 0 type 88}{Underline=1}"at start"{field> #4 kind 0 type 88}{Underline=0}" after")",
  });
  TCharFormat f;
  doc->GetCharFormat(0, 8, f);  // right after the link
  EXPECT_EQ(f.Underline, 0);
  EXPECT_EQ(f.Color, 0x000000FF);
  doc->GetCharFormat(0, 7, f);  // inside it
  EXPECT_EQ(f.Underline, 1);
  doc->GetCharFormat(1, 2, f);  // after the symbol
  EXPECT_EQ(f.Font, DefaultCharFormat.Font);
  doc->GetCharFormat(2, 2, f);  // after the note mark
  EXPECT_EQ(f.VertPos, 0);
  doc->GetCharFormat(3, 1, f);  // after the drop cap
  EXPECT_EQ(f.Size, 24);
  doc->GetCharFormat(4, 0, f);  // a link at the paragraph's start: the text after it
  EXPECT_EQ(f.Underline, 0);
  {
    TFlagScope raw(*doc, dsRawCharFormat);
    doc->GetCharFormat(0, 8, f);
    EXPECT_EQ(f.Underline, 1);
  }
  // Typing after the link goes on in the text's colour, without the underline.
  auto typing = BuildPars({R"({Color=0x000000FF}"red "{field< #0 kind 0 type 88}{Underline=1}{Color=0x00FF0000}"link"{field> #0 kind 0 type 88}{Underline=0}{Color=0x000000FF}" more")"}, true);
  PlaceCaret(*typing, 0, 8);
  TypeString(*typing, u"x");
  EXPECT_EQ(CharFormatOf(*typing, 0, 8).Underline, 0);
  EXPECT_EQ(CharFormatOf(*typing, 0, 8).Color, 0x000000FF);
}

TEST(FormatQueries, CommonFormatsMarkWhatDiffers) {
  auto doc = BuildDoc(
      "par 0 format{Alignment=1} \"plain\"{containerbreak}\n"
      "par 1 format{Alignment=1} {Bold=1}\"bold\"{containerbreak}\n"
      "par 2 format{Alignment=2} {containerbreak}\n"
      "par 3 format{InTable=1} \"cell\"{cell}\n"
      "par 4 format{InTable=1} {Italic=1}{row}\n");
  TCharFormat f;
  TParFormat p;
  doc->GetRangesCharFormat(nullptr, TextRange(0, 0, 1, 5), f);
  EXPECT_EQ(f.Bold, kUndefined32);
  EXPECT_EQ(f.Italic, 0);
  doc->GetRangesCharFormat(nullptr, TextRange(1, 0, 1, 4), f);
  EXPECT_EQ(f.Bold, 1);
  // The empty paragraph and the row end do not count for the characters.
  doc->GetRangesCharFormat(nullptr, TextRange(1, 0, 4, 1), f);
  EXPECT_EQ(f.Bold, kUndefined32);
  EXPECT_EQ(f.Italic, 0);
  doc->GetRangesCharFormat(nullptr, TextRange(2, 0, 2, 1), f);
  EXPECT_TRUE(SameCharFormat(f, DefaultCharFormat));
  // For the paragraph format the empty paragraph counts, the row end does not.
  doc->GetRangesParFormat(nullptr, TextRange(0, 0, 1, 5), p);
  EXPECT_EQ(p.Get(TParFormat::Alignment), 1);
  doc->GetRangesParFormat(nullptr, TextRange(0, 0, 2, 1), p);
  EXPECT_EQ(p.Get(TParFormat::Alignment), kUndefined32);
  doc->GetRangesParFormat(nullptr, TextRange(3, 0, 4, 1), p);
  EXPECT_EQ(p.Get(TParFormat::InTable), 1);
  doc->GetRangesParFormat(nullptr, TextRange(4, 0, 4, 1), p);
  EXPECT_TRUE(p == DefaultParFormat);
  // A list of ranges: every range counts.
  TPooledFragment two;
  two->SetRange(TextRange(0, 0, 0, 2));
  two->InsertRange(1, TextRange(1, 0, 1, 2));
  doc->GetRangesCharFormat(two.Get(), TTextRange{}, f);
  EXPECT_EQ(f.Bold, kUndefined32);
  // Paragraphs formatted alike are not mixed, whatever paragraph the range starts in.
  auto bold = BuildPars({R"({Bold=1}"a")", R"({Bold=1}"b")", R"({Bold=1}"c")"});
  bold->GetRangesCharFormat(nullptr, TextRange(0, 0, 2, 1), f);
  EXPECT_EQ(f.Bold, 1);
}

TEST(FormatQueries, InsertionFormatsAroundASelection) {
  auto doc = BuildPars({R"({BackColor=0x0000FFFF}"marked")", R"({Bold=1}"next")"}, true);
  // A selection ending after a paragraph's mark: after is the next paragraph's start.
  Select(*doc, 0, 2, 0, 7);
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_EQ(doc->PositionFormat.Bold, 1);
  EXPECT_EQ(doc->TypingFormat.BackColor, 0x0000FFFF);  // the selection's own background
  EXPECT_EQ(doc->BeforeFormat.BackColor, 0x0000FFFF);
  // From offset 0 nothing comes before.
  Select(*doc, 0, 0, 0, 3);
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_TRUE(SameCharFormat(doc->BeforeFormat, DefaultCharFormat));
  // A mixed background types automatic.
  Select(*doc, 0, 3, 1, 2);
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_EQ(doc->TypingFormat.BackColor, kAutoColor);
  // Kept (or at another position): both sides are the format there.
  TLinePos at{};
  at.Pos = TTextPos{1, 2};
  doc->UpdateInsertionFormat(at, 1);
  EXPECT_EQ(doc->BeforeFormat.Bold, 1);
  EXPECT_EQ(doc->PositionFormat.Bold, 1);
  EXPECT_EQ(doc->TypingFormat.Bold, 1);
}

TEST(FormatQueries, InsertionFormatsAtTheCaretAndTheFormatTools) {
  auto doc = BuildPars({R"("plain "{Bold=1}"bold")"}, true);
  PlaceCaret(*doc, 0, 6);
  doc->CurrentCharFormat.Italic = 1;  // a format given at the caret
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_EQ(doc->TypingFormat.Italic, 1);
  EXPECT_EQ(doc->BeforeFormat.Italic, 1);
  EXPECT_EQ(doc->PositionFormat.Italic, 0);
  {
    TFlagScope explicitFormat(*doc, dsExplicitCaretFormat);
    doc->UpdateInsertionFormat(doc->Caret, 0);
    EXPECT_EQ(doc->BeforeFormat.Italic, 0);
  }
  // The background and text-colour tools colour what is typed, whatever the text around.
  const uint32_t hilite = GeneralOptions.HiliteCol, fontColor = GeneralOptions.FontCol;
  GeneralOptions.HiliteCol = 0x0000FF00;
  GeneralOptions.FontCol = 0x00808080;
  MouseToolMode() = 0;
  TCommandTargetScope target(doc.get());
  ExecuteCommand(704);
  ASSERT_EQ(MouseToolMode(), 4);
  PlaceCaret(*doc, 0, 3);
  TypeString(*doc, u"x");
  EXPECT_EQ(CharFormatOf(*doc, 0, 3).BackColor, 0x0000FF00);
  ExecuteCommand(705);
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_EQ(doc->TypingFormat.Color, 0x00808080);
  // The format brush lays its format over the typing format.
  ExecuteCommand(702);
  FormatBrush().CharFormat = CharChange(caCaps, 1);
  doc->UpdateInsertionFormat(doc->Caret, 0);
  EXPECT_EQ(doc->TypingFormat.Caps, 1);
  FormatBrush() = TFormatBrush{};
  MouseToolMode() = 0;
  GeneralOptions.HiliteCol = hilite;
  GeneralOptions.FontCol = fontColor;
}
