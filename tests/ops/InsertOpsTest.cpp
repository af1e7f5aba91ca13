// Insert operations: symbols, envelopes, hyphenation options and merging an inserted document.
// The manual hyphenation pass, which needs layout's measures, is tested with the layout tests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/DocDump.h"
#include "document/Fonts.h"
#include "document/StandIns.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/MathUtil.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/TableOpsSupport.h"
#include "tests/support/FixedLayout.h"

namespace {

// Gives the BuiltinId of the paragraph's style, or -2 when GetStyle returns null. The envelope
// test compares the result with 36 and 37, so a paragraph without a style fails that comparison
// instead of dereferencing null.
int32_t StyleId(TDoc& doc, int32_t par) {
  const TStyle* s = doc.Par(par)->GetStyle();
  return s ? s->BuiltinId : -2;
}

}  // namespace

TEST(InsertOps, HyphenationOptionsAreOneUndoableChange) {
  auto doc = BuildPars({R"("text")"}, true);
  // Three different values, so that an exchange of two slots would show. Slots 0 and 2 are read
  // after the operation, slot 0 after undo and slot 1 after redo.
  const uint32_t words[3] = {0x11, 0x22, 0x33};
  doc->DoOperation1(okSetHyphenationOptions, Arg(words));
  EXPECT_EQ(doc->HyphenationOptions[0], 0x11u);
  EXPECT_EQ(doc->HyphenationOptions[2], 0x33u);
  doc->Undo(false);
  EXPECT_EQ(doc->HyphenationOptions[0], 0u);
  doc->Redo();
  EXPECT_EQ(doc->HyphenationOptions[1], 0x22u);
}

TEST(InsertOps, ASymbolIsTypedInItsFontAndTypingGoesOnInTheRememberedFormat) {
  auto doc = BuildPars({R"({Bold=1}"ab")"}, true);
  PlaceCaret(*doc, 0, 1);
  // Fills TypingFormat from the caret between "a" and "b". The font is saved before the symbol
  // goes in, because the last check of the insertion compares CurrentCharFormat with it.
  doc->UpdateInsertionFormat(doc->Caret, 0);
  const int32_t typingFont = doc->TypingFormat.Font;
  const std::string before = ModelState(*doc);
  WideString font = u"Symbol";
  // The symbol goes in at the caret, so "ab" becomes three characters with 0x2211 at position 1.
  // Only the font is the symbol's own: the bold of the surrounding run has to stay on it.
  doc->DoOperation2(okInsertSymbol, 0x2211, Arg(&font));
  EXPECT_EQ(doc->CharAt(0, 1), u'\x2211');
  TCharFormat symbol = CharFormatOf(*doc, 0, 1);
  EXPECT_EQ(symbol.Font, FontHandle(FindInstalledFont(u"Symbol", 1)));
  EXPECT_EQ(symbol.Bold, 1);
  // The follow-up (kind 2) puts the remembered typing format back at the caret.
  EXPECT_EQ(doc->CurrentCharFormat.Font, typingFont);
  doc->Undo(false);
  EXPECT_EQ(ModelState(*doc), before);
  // A paste request that is no symbol changes nothing.
  TPasteRequest picture;
  picture.Source = 1;
  picture.Text = u"/nonexistent.png";
  // The argument carries just an address without a type, so the request is converted to its
  // TObject base first and the address passed is that of the base part.
  doc->DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&picture)));
  EXPECT_EQ(ModelState(*doc), before);
}

TEST(InsertOps, EnvelopeAtTheStartOfAnEmptyDocument) {
  // The flag is handed to the operation as its last argument. With 0 the envelope gets a section
  // in front of the existing one, giving two; with 1 it takes over the only paragraph and the
  // count stays at one.
  struct Case {
    const char* name;
    uint8_t flag;
    int32_t sections;
  } cases[] = {{"a new section in front", 0, 2}, {"the empty paragraph reused", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = BuildPars({R"("")"}, true);
    const std::string before = ModelState(*doc);
    // Both addresses end in blank lines, one for the recipient and two for the sender. They must
    // not become paragraphs: two lines of text each give paragraphs 0 to 3 and nothing more.
    WideString recipient = u"Ann Smith\r\nMain Street 1\r\n\r\n";
    WideString sender = u"Bob\r\nSide Road\r\n\r\n\r\n";
    doc->DoOperation3(okInsertEnvelope, Arg(&recipient), Arg(&sender), c.flag);
    // An ASSERT, because the checks below index paragraph 3 and, with two sections, section 1; a
    // wrong count would make those accesses meaningless.
    ASSERT_EQ(doc->Sections->Count, c.sections) << DumpDocument(*doc);
    // Return address: two paragraphs; recipient: two, the last ending the envelope's section
    // (or the document).
    EXPECT_EQ(ParText(*doc, 0), R"("Bob"{containerbreak})");
    EXPECT_EQ(ParText(*doc, 1), R"("Side Road"{containerbreak})");
    EXPECT_EQ(ParText(*doc, 2), R"("Ann Smith"{containerbreak})");
    // Only 16 characters are compared: 13 of text, two quotes and the opening brace. The code
    // behind the brace depends on the case, since the paragraph ends a section in one and the
    // document in the other.
    EXPECT_EQ(DumpParText(*doc->Par(3)).substr(0, 16), R"("Main Street 1"{)");
    // The return address carries built-in style 37 and the recipient 36, although the recipient is
    // the first argument of the operation. The return block comes first in the text.
    EXPECT_EQ(StyleId(*doc, 0), 37);
    EXPECT_EQ(StyleId(*doc, 1), 37);
    EXPECT_EQ(StyleId(*doc, 2), 36);
    EXPECT_EQ(StyleId(*doc, 3), 36);
    const TEnvelopeOptions& env = EnvelopeOptions;
    // Positions in EnvelopeOptions are ten-thousandths of the envelope's size. With a width of
    // 12000 and RA_Left at 500, for example, the indent is 12000 * 500 / 10000 = 600.
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), MulDiv(env.Width, env.RA_Left, 10000));
    EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), MulDiv(env.Width, env.RA_Left, 10000));
    EXPECT_EQ(doc->Par(3)->Format.Get(TParFormat::LeftIndent), MulDiv(env.Width, env.DA_Left, 10000));
    // The space above the return address stands on its first paragraph only and is needed again
    // below, where it is taken off the recipient's distance.
    const int32_t returnSpace = MulDiv(env.Height, env.RA_Top, 10000);
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::SpaceBefore), returnSpace);
    // The return block is as high as its space before and its two one-line paragraphs (measured
    // before the paragraph had its space before, which a line's height now includes).
    doc->Par(0)->ClearLines(1, 0);
    ASSERT_EQ(doc->Par(0)->LineCount(), 1);
    const TLine& line = *doc->Par(0)->GetLine(0);
    // One measured line stands for both return paragraphs, hence the factor 2. A height of 300
    // that includes 60 of space before would give 2 * (300 - 60) = 480.
    const int32_t returnLines = 2 * (line.Height - line.GetSpaceBefore());
    EXPECT_GT(returnLines, 0);
    // DA_Top counts from the top edge, but the space before counts from the end of the return
    // block, so that block is subtracted. A target of 4000 with 500 of return space and 480 of
    // lines leaves 3020. If the return block already reaches past the target the result is held at
    // 0.
    EXPECT_EQ(doc->Par(2)->Format.Get(TParFormat::SpaceBefore),
              std::max(0, MulDiv(env.Height, env.DA_Top, 10000) - returnSpace - returnLines));
    const TSection* s = doc->Sections->Get<TSection>(0);
    EXPECT_EQ(s->Page.Width, env.Width);
    EXPECT_EQ(s->Page.Height, env.Height);
    EXPECT_EQ(s->Page.Landscape, 1);
    // With the margins at 0, the indents and the space before checked above are distances from the
    // envelope's edges. A margin left here would shift both address blocks.
    EXPECT_EQ(s->Page.MarginLeft, 0);
    EXPECT_EQ(s->Page.MarginTop, 0);
    EXPECT_EQ(s->Page.HeaderDistance, 0);
    if (c.sections == 2) {
      // The document's own section keeps its page and its empty paragraph.
      const TSection* rest = doc->Sections->Get<TSection>(1);
      EXPECT_NE(rest->Page.Width, env.Width);
      // A length of 1 is the paragraph end alone, so paragraph 4 is the document's original empty
      // one, now behind the four of the envelope.
      EXPECT_EQ(doc->ParLength(4), 1);
      for (TField* slot : s->HeaderFooter) EXPECT_NE(slot, nullptr);
    }
    // One operation: undo gives back the empty document.
    doc->Undo(false);
    EXPECT_EQ(ModelState(*doc), before);
  }
}

// ---------------------------------------------------------------------------------------------
// Merging an inserted document

namespace {

// Builds the document to be merged: a paragraph that will hold a footnote, one in a style "Quote"
// that the target lacks, and a third that is to be joined to the target's text. The callers pass 2
// for the paragraphs taken whole, so "three" comes over without its end.
std::unique_ptr<TDoc> SourceDoc() {
  auto s = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\n"
      "style 1 \"Quote\" id=-1 base=0 next=1 char{Italic=1} par{LeftIndent=720}\n"
      "par 0 \"one\"{containerbreak}\n"
      "par 1 format{Style=1 LeftIndent=720} {Italic=1}\"two\"{containerbreak}\n"
      "par 2 \"three\"{containerbreak}\n",
      true);
  s->Selection->Reset();
  s->Caret = TLinePos{};
  // Position 3 lies behind the last letter of "one" and before the paragraph end, so the note mark
  // belongs to paragraph 0. The caret is set by hand because the note goes in at the caret.
  s->Caret.Pos = TTextPos{0, 3};
  TInsertNote_Options o;
  s->DoOperation1(okInsertNote, Arg(&o));
  return s;
}

// The paragraph ends of an insertion text (a format after an end is skipped).
int32_t Breaks(const TMemory& block) {
  int32_t n = 0;
  // Steps through the block in 16-bit units, with b counting bytes. Inline codes and paragraph
  // formats are skipped in one go, since their contents could hold a unit equal to kParBreakMark
  // and be counted wrongly. The condition b + 2 <= Size keeps the read of a unit inside the block
  // and makes an empty block give 0.
  for (int32_t b = 0; b + 2 <= block.Size;) {
    char16_t c = GetLE16(block.Data + b);
    if (c == 0) {
      b += kInlineCodeSize;
    } else if (c == kParFormatMark) {
      b += 2 + kParFormatSize;
    } else {
      n += c == kParBreakMark;
      b += 2;
    }
  }
  return n;
}

}  // namespace

TEST(MergeInsertedStyles, TwoWholeParagraphsAndTheThirdJoinedWithItsNotesAndStyles) {
  auto source = SourceDoc();
  // Makes sure that the source really has a note paragraph in story 1; without it the note checks
  // at the end would prove nothing.
  ASSERT_EQ(source->StoryCounts[1], 1);
  auto doc = BuildPars({R"("Hello world")"});
  TPooledMemory block;
  doc->MergeInsertedStyles(*source, 2, *block);
  ASSERT_EQ(Breaks(*block), 2);
  // Position 6 splits "Hello world" behind the blank, and the last argument is the number of
  // paragraph ends in the block. Two ends turn one paragraph into three: "Hello " with "one", then
  // "two", then "three" joined to "world".
  doc->InsertTextBlock(*block, TTextPos{0, 6}, 0, 0, 2);
  ASSERT_EQ(doc->StoryCounts[0], 3) << DumpDocument(*doc);
  EXPECT_EQ(ParText(*doc, 2).substr(0, 13), R"("threeworld"{)");
  // The missing style came along and the paragraph took it.
  const int32_t quote = doc->Styles->IndexOfName(u"Quote");
  // The style is looked up by name because its index in the target need not be the one it had in
  // the source.
  ASSERT_GE(quote, 0);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Style), quote);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::Style), 0);
  // The footnote's text went to the start of the first note story, linked to its mark.
  ASSERT_EQ(doc->StoryCounts[1], 1);
  int marks = 0;
  // Looks through all fields for note marks. A mark must lead to a field that is in this document,
  // and that field's range must start in a paragraph of story 1; the count afterwards shows that
  // the mark came over exactly once.
  for (int32_t i = 0; i < doc->Fields->Count; ++i) {
    TField* f = doc->Fields->Get<TField>(i);
    if (f->Kind != fkNoteMark) continue;
    ++marks;
    ASSERT_NE(f->LinkedField, nullptr);
    EXPECT_TRUE(doc->IsFieldInDocument(f->LinkedField));
    TTextRange r;
    ASSERT_TRUE(doc->CopyFieldRange(f->LinkedField, r));
    EXPECT_EQ(doc->GetStoryOfPar(r.Start.Pos.Par), 1);
  }
  EXPECT_EQ(marks, 1);
}

TEST(MergeInsertedStyles, NothingFromAnEmptyFirstParagraph) {
  auto source = BuildPars({R"("")", R"("two")"});
  auto doc = BuildPars({R"("x")"});
  TPooledMemory block;
  // With 0 whole paragraphs only the text of the first paragraph is wanted, without its end. That
  // paragraph is empty, so not a single byte is produced and "two" is not reached.
  doc->MergeInsertedStyles(*source, 0, *block);
  EXPECT_EQ(block->Size, 0);
}

TEST(MergeInsertedStyles, SectionSettingsOnlyIntoAnEmptyOrWhollySelectedDocument) {
  struct Case {
    const char* name;
    std::vector<const char*> target;
    bool selectAll;
    uint8_t given;
    uint16_t dispatcher;
    bool taken;
  } cases[] = {
      {"empty target", {R"("")"}, false, 1, 0, true},
      {"whole body selected", {R"("abc")"}, true, 1, 0, true},
      {"text not selected", {R"("abc")"}, false, 1, 0, false},
      {"no settings of its own", {R"("")"}, false, 0, 0, false},
      {"the caller keeps the sections", {R"("")"}, false, 1, 0x80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = BuildPars({R"("one")", R"("two")"});
    TSection* last = source->Sections->Get<TSection>(source->Sections->Count - 1);
    // The settings are put on the source's last section. Its width and note number format are set
    // to values of their own, so that taking them over shows in the target.
    last->SettingsGiven = c.given;
    last->Page.Width = 10000;
    last->FootnoteOptions.NumberFormat = 3;
    auto doc = BuildPars({c.target[0]});
    // Selecting up to ParLength includes the paragraph end: "abc" has length 4, so the selection
    // runs from 0 to 4. The same text without a selection is the case in which nothing is taken.
    if (c.selectAll) Select(*doc, 0, 0, 0, doc->ParLength(0));
    // Read before the merge, which itself writes the section settings; this is the value expected
    // where they are not taken.
    const int32_t width = doc->Sections->Get<TSection>(0)->Page.Width;
    DocOpenFlags() = c.dispatcher;
    TPooledMemory block;
    doc->MergeInsertedStyles(*source, 1, *block);
    // The flags are shared state outside the document, so they go back to 0 right after the merge
    // and do not reach the next case or test.
    DocOpenFlags() = 0;
    const TSection* s = doc->Sections->Get<TSection>(0);
    EXPECT_EQ(s->Page.Width, c.taken ? 10000 : width);
    EXPECT_EQ(s->FootnoteOptions.NumberFormat, c.taken ? 3 : 0);
    // The text goes in only after the checks, which shows that the section settings come from
    // MergeInsertedStyles and not from this insertion.
    doc->InsertTextBlock(*block, TTextPos{0, 0}, 0, 0, Breaks(*block));
  }
}

// Only an unbroken run of envelope pages at the end counts. In the first case the pages are
// letter, envelope, envelope, which gives 2; in the second the letter comes last, and the envelope
// before it gives 0.
TEST(InsertOps, EnvelopePagesAreTheTrailingPagesWithEnvelopeText) {
  struct Case {
    const char* name;
    const char* dump;
    int32_t pages;
  } cases[] = {
      {"an envelope after the letter",
       "style 0 \"Normal\" id=0 base=-1 next=0\n"
       "style 1 \"Envelope Address\" id=36 base=0 next=1\n"
       "style 2 \"Envelope Return\" id=37 base=0 next=2\n"
       "par 0 \"letter\"{section}\n"
       "par 1 format{Style=2} \"from\"{containerbreak}\n"
       "par 2 format{Style=1} \"to\"{section}\n"
       "par 3 format{Style=1} \"second\"{containerbreak}\n",
       2},
      {"a letter after the envelope",
       "style 0 \"Normal\" id=0 base=-1 next=0\n"
       "style 1 \"Envelope Address\" id=36 base=0 next=1\n"
       "par 0 format{Style=1} \"to\"{section}\n"
       "par 1 \"letter\"{containerbreak}\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = BuildDoc(c.dump);
    EXPECT_EQ(doc->CountEnvelopePages(), 0);  // nothing laid out yet
    // The count works on laid-out pages, so a layout has to be set and all pages formatted before
    // it can give anything but 0.
    UseFixedLayout(*doc, 40, 20);
    doc->FormatAllPages();
    EXPECT_EQ(doc->CountEnvelopePages(), c.pages);
  }
}

// A copy that ends with a hyperlink (the link ends where the copied text of its paragraph ends)
// keeps the link when it is pasted, in a whole paragraph and in the joining last one.
TEST(MergeInsertedStyles, AFieldEndingThePartialParagraphStaysWithItsText) {
  // The closing field code is the last thing in the paragraph's text, exactly on the edge of what
  // is copied. A range that stopped one code too early would lose the end of the link.
  const char* link = R"("see "{field< #0 kind 0 type 88 "HYPERLINK \"http://a.com\""}"link"{field> #0 kind 0 type 88 "HYPERLINK \"http://a.com\""})";
  struct Case {
    const char* name;
    int32_t wholePars;
  } cases[] = {{"the link ends the only, partial paragraph", 0}, {"the link ends the joining paragraph", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = c.wholePars == 0 ? BuildPars({link}) : BuildPars({R"("first")", link});
    auto doc = BuildPars({R"("Hello world")"});
    TPooledMemory block;
    doc->MergeInsertedStyles(*source, c.wholePars, *block);
    // The number of whole paragraphs is also the index of the paragraph that joins the target's
    // text: with 0 the link lands in paragraph 0, with 1 "first" fills paragraph 0 and the link
    // lands in paragraph 1.
    doc->InsertTextBlock(*block, TTextPos{0, 6}, 0, 0, c.wholePars);
    int links = 0;
    for (int32_t i = 0; i < doc->Fields->Count; ++i) links += doc->Fields->Get<TField>(i)->Type == 88;
    EXPECT_EQ(links, 1) << DumpDocument(*doc);
    // The closing code must follow "link" directly. Then "world", which comes behind it in the
    // joined paragraph, stays outside the hyperlink.
    EXPECT_NE(ParText(*doc, c.wholePars).find("\"link\"{field> "), std::string::npos) << DumpDocument(*doc);
  }
}
