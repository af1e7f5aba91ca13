// The .docx reader's keyword tables and value conversions, and the paragraph, run and list-level
// properties they serve, on elements parsed alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Managers.h"
#include "document/Objects.h"
#include "document/SharedObjects.h"
#include "formats/Docx.h"
#include "foundation/CharSets.h"
#include "platform/rtl/Streams.h"
#include "tests/formats/DocxTestSupport.h"

using docxtest::TElement;
using namespace std::string_literals;

namespace {

// The stops of a format's tab table as "position/alignment/leader" joined by spaces.
std::string Stops(const TParFormat& f) {
  // A format holds only an index into the shared table manager, so two formats are compared by
  // their stops, not by index. "undefined" means that no table was set at all, which keeps it
  // apart from the empty string of a table without stops.
  const int32_t index = f.Get(TParFormat::TabTable);
  if (index == kUndefined32) return "undefined";
  const TTabTable* table = TabManager()->Table(index);
  std::string out;
  // The pointer is tested before Count on each pass, so an index the manager has no table for
  // gives an empty string.
  for (int32_t i = 0; table && i < table->Count; i++) {
    int32_t pos, align, leader;
    UnpackTabStop(table->Stop(i), pos, align, leader);
    out += (i ? " " : "") + std::to_string(pos) + "/" + std::to_string(align) + "/" + std::to_string(leader);
  }
  return out;
}

// Swaps the global DocxReadFlags for the length of a block. Saved takes the old value in its
// member initialiser, which runs before the constructor body overwrites the global. The flags are
// replaced as a whole, not or-ed in, and the destructor puts them back even when a test leaves its
// block early.
struct TReadFlagsScope {
  uint32_t Saved = DocxReadFlags;
  explicit TReadFlagsScope(uint32_t flags) { DocxReadFlags = flags; }
  ~TReadFlagsScope() { DocxReadFlags = Saved; }
};

}  // namespace

TEST(DocxValues, WordListsMatchTheirSources) {
  // The built-in lists are made from these files by scripts/mkwordlist.py.
  for (const char* name : {"DOCX", "DOCXPRP"}) {
    std::string expected;
    // Each word gets a newline after it, the last one too, so the text file must end with a
    // newline and hold no blank lines to compare equal.
    for (const std::string& w : LoadWordListStrings(name)) expected += w + "\n";
    EXPECT_EQ(expected, ReadFileToString(std::string(ZEX_TEST_DATA "/formats/") + name + ".txt")) << name;
  }
  // The sizes are pinned, so adding or removing a word means changing these numbers along with the
  // list.
  EXPECT_EQ(LoadWordListStrings("DOCX").size(), 105u);
  EXPECT_EQ(DocxPropertyNames().size(), 24u);
  // Every name finds its own position, in every first-letter range; others find none.
  const std::vector<std::string> names = LoadWordListStrings("DOCX");
  // A keyword is the word's place in the list counted from 1, which keeps 0 free to mean "not
  // found". Moving a word in the list therefore changes the number its dk constant must have.
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(DocxKeyword(names[i]), static_cast<int32_t>(i + 1)) << names[i];
  EXPECT_EQ(DocxKeyword("zoom"), dkZoom);
  EXPECT_EQ(DocxKeyword("autoHyphenation"), dkAutoHyphenation);
  // The misses cover the lookup's edges: no first letter at all, letters with no full match, a
  // capital, extra text after a name, and first bytes outside a to z, among them one that is
  // negative where char is signed.
  for (const char* absent : {"", "a", "zz", "Zoom", "pPrX", "\xC3\xA9", "1"}) EXPECT_EQ(DocxKeyword(absent), 0) << absent;
  EXPECT_EQ(DocxValueKeyword("bar"), dvBar);
  EXPECT_EQ(DocxValueKeyword("none"), dvNoneValue);
  EXPECT_EQ(DocxValueKeyword("upperRoman"), dvUpperRoman);
  EXPECT_EQ(DocxValueKeyword("upperroman"), 0);
  // Both elements have the local name p. Only the one with the w prefix may get a keyword, so
  // elements of other vocabularies don't pass for Word's.
  TElement p("<w:p/>"), other("<v:p/>");
  EXPECT_EQ(DocxElementKeyword(*p), dkP);
  EXPECT_EQ(DocxElementKeyword(*other), 0);
}

TEST(DocxValues, NumbersAndOnOff) {
  // The second argument, 7, is the fallback. Leading digits are enough ("12pt" gives 12), but text
  // with no leading number, and a plus sign, give 7. A number outside the 32-bit range also gives
  // 7 instead of being cut to fit: 2147483647 passes and 2147483648 does not.
  struct {
    const char* text;
    int32_t expected;
  } numbers[] = {{"720", 720}, {"-15", -15}, {"12pt", 12}, {"x", 7}, {"", 7}, {"2147483647", 2147483647},
                 {"2147483648", 7}, {"-2147483649", 7}, {"99999999999", 7}, {"+3", 7}};
  for (const auto& c : numbers) EXPECT_EQ(DocxNumber(c.text, 7), c.expected) << c.text;

  struct {
    const char* xml;
    // The same element is read twice, outside and inside a style definition. On becomes 129 in a
    // style, a mark for "toggle" that differs from a plain 1, while off is 0 in both. An element
    // without w:val is on, and the words are case-sensitive, so "TRUE" counts as off.
    int32_t plain, inStyle;
  } onOff[] = {{"<w:b/>", 1, 129},
               {"<w:b w:val=\"1\"/>", 1, 129},
               {"<w:b w:val=\"on\"/>", 1, 129},
               {"<w:b w:val=\"true\"/>", 1, 129},
               {"<w:b w:val=\"0\"/>", 0, 0},
               {"<w:b w:val=\"false\"/>", 0, 0},
               {"<w:b w:val=\"off\"/>", 0, 0},
               {"<w:b w:val=\"TRUE\"/>", 0, 0}};
  for (const auto& c : onOff) {
    TElement e(c.xml);
    {
      TReadFlagsScope flags(0);
      EXPECT_EQ(DocxOnOff(*e), c.plain) << c.xml;
    }
    // This scope lasts to the end of the loop pass, so the paragraph properties below are read as
    // part of a style too.
    TReadFlagsScope flags(drfStyleDef);
    EXPECT_EQ(DocxOnOff(*e), c.inStyle) << c.xml;
    // A one-byte paragraph attribute keeps the toggle as 127; widow control is plain 0 or 1.
    std::string keepNext = c.xml, widow = c.xml;
    // Index 3 is the "b" after "<w:", so "<w:b w:val="0"/>" turns into "<w:keepNext w:val="0"/>"
    // with its value untouched.
    keepNext.replace(3, 1, "keepNext");
    widow.replace(3, 1, "widowControl");
    TElement props(std::string("<w:pPr>") + keepNext + widow + "</w:pPr>");
    TParFormat f = UndefinedParFormat;
    ReadDocxParProps(f, *props, false);
    EXPECT_EQ(f.Get(TParFormat::KeepWithNext), c.inStyle == 129 ? 127 : 0) << keepNext;
    EXPECT_EQ(f.Get(TParFormat::WidowControl), c.plain) << widow;
  }
  TElement attrs("<w:x w:a=\"on\" b=\"0\"/>");
  // Starts at 9, which is neither on nor off, so a reader that returned true without storing a
  // value would show.
  uint8_t v = 9;
  EXPECT_TRUE(DocxWBoolAttr(*attrs, "a", v));
  EXPECT_EQ(v, 1);
  // DocxBoolAttr looks for the name without a prefix, DocxWBoolAttr for the one under w. An absent
  // attribute is reported by the false result.
  EXPECT_TRUE(DocxBoolAttr(*attrs, "b", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(DocxBoolAttr(*attrs, "c", v));
}

TEST(DocxValues, ColoursAndNames) {
  struct {
    const char* text;
    // Results hold blue in the high byte and red in the low one, so "FF0000" becomes 0x0000FF.
    // Short text is read as a plain hex number: "abc" is 0x000ABC, that is red 00, green 0A, blue
    // BC, which gives 0xBC0A00. Text that is not hex, is empty or is too long gives 0xFF000000,
    // the same as "auto".
    uint32_t expected;
  } colours[] = {{"auto", 0xFF000000}, {"xyz", 0xFF000000}, {"", 0xFF000000},      {"FF0000", 0x0000FF},
                 {"00ff00", 0x00FF00}, {"0000FF", 0xFF0000}, {"123456789", 0xFF000000}, {"abc", 0xBC0A00}};
  for (const auto& c : colours) EXPECT_EQ(static_cast<uint32_t>(DocxColor(c.text)), c.expected) << c.text;

  struct {
    const char* name;
    // Highlight names are matched with their case, and an unknown name gives the same value as
    // "none".
    uint32_t expected;
  } highlights[] = {{"yellow", 0x00FFFF},   {"darkBlue", 0x800000}, {"black", 0x000000}, {"none", 0xFF000000},
                    {"Yellow", 0xFF000000}, {"lightGray", 0xC0C0C0}, {"pink", 0xFF000000}};
  for (const auto& c : highlights) EXPECT_EQ(static_cast<uint32_t>(DocxHighlightColor(c.name)), c.expected) << c.name;

  EXPECT_EQ(DocxUnderlineKind("single"), 1);
  EXPECT_EQ(DocxUnderlineKind("dashLongHeavy"), 55);
  EXPECT_EQ(DocxUnderlineKind("words"), 2);
  // The failure value differs by table: -1 for an unknown underline, kUndefined32 for an unknown
  // VML colour. VML names also ignore case, unlike highlight names.
  EXPECT_EQ(DocxUnderlineKind("zigzag"), -1);
  EXPECT_EQ(DocxBorderStyle("nil"), 255);
  EXPECT_EQ(DocxBorderStyle("thinThickThinSmallGap"), 13);
  EXPECT_EQ(static_cast<uint32_t>(VmlColorName("Navy")), 0x800000u);
  EXPECT_EQ(static_cast<uint32_t>(VmlColorName("AQUA")), 0xFFFF00u);
  EXPECT_EQ(VmlColorName("orange"), kUndefined32);

  // The colour is passed in and out, and the three reads build on each other. A solid pattern
  // takes w:color, a clear one takes w:fill, and the last element has neither, so the value of the
  // second read must survive.
  int32_t colour = 5;
  ReadDocxShading(*TElement("<w:shd w:val=\"solid\" w:color=\"FF0000\" w:fill=\"00FF00\"/>"), colour);
  EXPECT_EQ(colour, 0x0000FF);
  ReadDocxShading(*TElement("<w:shd w:val=\"clear\" w:color=\"FF0000\" w:fill=\"00FF00\"/>"), colour);
  EXPECT_EQ(colour, 0x00FF00);
  ReadDocxShading(*TElement("<w:shd w:val=\"clear\"/>"), colour);
  EXPECT_EQ(colour, 0x00FF00);
}

TEST(DocxValues, BordersAndTabs) {
  struct {
    const char* xml;
    // w:sz counts eighths of a point and the width is in twentieths, so 12 becomes 12 * 20 / 8 =
    // 30, and -9 becomes -22.5, cut towards zero to -22. A w:sz that is no number gives 10, the
    // width of size 4. w:space is in points: 4 becomes 80, and a negative one becomes 0.
    int32_t width, style, colour, spacing;
  } borders[] = {
      {"<w:top w:val=\"double\" w:sz=\"12\" w:color=\"FF0000\" w:space=\"4\"/>", 30, 3, 0x0000FF, 80},
      {"<w:top w:val=\"single\" w:sz=\"x\" w:space=\"-3\"/>", 10, 1, 7, 0},
      {"<w:top w:val=\"wiggle\" w:sz=\"-9\"/>", -22, 9, 7, 100},
      {"<w:top/>", 1, 9, 7, 100},
  };
  for (const auto& c : borders) {
    TBorderSide side;
    // Each field starts with a value of its own, so an attribute that is missing, or a style name
    // that is unknown, can be seen to leave the field as it was.
    side.Width = 1, side.Style = 9, side.Color = 7, side.Spacing = 100;
    ReadDocxBorder(*TElement(c.xml), side);
    EXPECT_EQ(side.Width, c.width) << c.xml;
    EXPECT_EQ(side.Style, c.style) << c.xml;
    EXPECT_EQ(side.Color, c.colour) << c.xml;
    EXPECT_EQ(side.Spacing, c.spacing) << c.xml;
  }

  struct {
    const char* xml;
    // Stops come out sorted by position, whatever their order in the XML. Alignments are left 0,
    // centre 1, right 2, decimal 3, bar 4 and clear 5. Some leaders share a code: dot and
    // middleDot are 1, heavy and underscore are 3.
    const char* stops;
  } tabs[] = {
      {"<w:tabs><w:tab w:val=\"left\" w:pos=\"2880\"/><w:tab w:val=\"center\" w:pos=\"1440\" w:leader=\"dot\"/></w:tabs>",
       "1440/1/1 2880/0/0"},
      {"<w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/><w:tab w:val=\"bar\" w:pos=\"900\"/>"
       "<w:tab w:val=\"right\" w:pos=\"1000\" w:leader=\"hyphen\"/><w:tab w:val=\"decimal\" w:pos=\"1100\" w:leader=\"heavy\"/>"
       "<w:tab w:val=\"left\" w:pos=\"1200\" w:leader=\"middleDot\"/><w:tab w:val=\"left\" w:pos=\"1300\" w:leader=\"underscore\"/></w:tabs>",
       "720/5/0 900/4/0 1000/2/2 1100/3/3 1200/0/1 1300/0/3"},
      // Unknown alignments and stops without a position are skipped; a position that is not a
      // number is 0 (the smallest stop, 15).
      {"<w:tabs><w:tab w:val=\"start\" w:pos=\"100\"/><w:tab w:val=\"left\"/><w:tab w:val=\"left\" w:pos=\"x\"/></w:tabs>",
       "15/0/0"},
      {"<w:tabs><w:tab w:val=\"start\" w:pos=\"100\"/></w:tabs>", "undefined"},
      {"<w:tabs/>", "undefined"},
  };
  for (const auto& c : tabs) {
    TParFormat f = UndefinedParFormat;
    // A table index is set beforehand, so "undefined" in a case proves that the reader replaced it
    // even when no usable stop was found.
    f.Set(TParFormat::TabTable, 3);
    ReadDocxTabs(*TElement(c.xml), f);
    EXPECT_EQ(Stops(f), c.stops) << c.xml;
  }

  // Merging: the target's stops win at equal positions, the source's others join; a clear stop
  // then removes the position from the merged table.
  TParFormat style = UndefinedParFormat, par = UndefinedParFormat;
  ReadDocxTabs(*TElement("<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\"/><w:tab w:val=\"right\" w:pos=\"4000\"/></w:tabs>"), style);
  style.Set(TParFormat::LeftIndent, 360);
  ReadDocxTabs(*TElement("<w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/><w:tab w:val=\"center\" w:pos=\"2000\"/></w:tabs>"), par);
  MergeParFormatWithTabs(par, style);
  // At 1440 the paragraph's clear stop (5) hides the style's left stop, 2000 is its own, and 4000
  // comes from the style. The left indent is inherited too, because the paragraph set none.
  EXPECT_EQ(Stops(par), "1440/5/0 2000/1/0 4000/2/0");
  EXPECT_EQ(par.Get(TParFormat::LeftIndent), 360);
  // Clear stops may be dropped only after the merge. Dropped earlier, nothing would hold back the
  // style's stop at 1440.
  DropClearedTabs(par);
  EXPECT_EQ(Stops(par), "2000/1/0 4000/2/0");
  TParFormat none = UndefinedParFormat;
  MergeParFormatWithTabs(none, style);
  EXPECT_EQ(Stops(none), "1440/0/0 4000/2/0");
}

TEST(DocxValues, ParagraphProperties) {
  struct {
    // Exact line spacing is stored as a negative height, so 300 becomes -300, while atLeast stays
    // positive. A line of 0 reads as 240 under rule 1. Automatic spacing before wins over a given
    // w:before and is stored as -20. A hanging indent wins over w:firstLine and becomes a negative
    // first indent.
    const char* xml;
    int attr;
    // Values out of range are handled in two ways. A list level of 12 is lowered to 8, but a level
    // of -1 or an outline level of 12 leaves the attribute undefined. 4294967297 is 2^32 + 1,
    // which would pass for level 1 if it were cut to 32 bits.
    int32_t expected;
  } cases[] = {
      {"<w:spacing w:line=\"0\"/>", TParFormat::LineSpacing, 240},
      {"<w:spacing w:line=\"0\"/>", TParFormat::LineSpacingRule, 1},
      {"<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>", TParFormat::LineSpacing, -300},
      {"<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>", TParFormat::LineSpacingRule, 0},
      {"<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>", TParFormat::LineSpacing, 300},
      {"<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", TParFormat::LineSpacingRule, 1},
      {"<w:spacing w:before=\"120\" w:beforeAutospacing=\"1\" w:after=\"80\"/>", TParFormat::SpaceBefore, -20},
      {"<w:spacing w:before=\"120\" w:beforeAutospacing=\"0\" w:after=\"80\"/>", TParFormat::SpaceBefore, 120},
      {"<w:spacing w:before=\"120\" w:after=\"80\"/>", TParFormat::SpaceAfter, 80},
      {"<w:spacing w:line=\"x\"/>", TParFormat::LineSpacing, kUndefined32},
      {"<w:ind w:left=\"720\" w:firstLine=\"360\" w:hanging=\"240\"/>", TParFormat::FirstIndent, -240},
      {"<w:ind w:left=\"720\" w:right=\"100\"/>", TParFormat::LeftIndent, 720},
      {"<w:ind w:start=\"500\" w:end=\"100\"/>", TParFormat::RightIndent, 100},
      {"<w:jc w:val=\"both\"/>", TParFormat::Alignment, 3},
      {"<w:jc w:val=\"center\"/>", TParFormat::Alignment, 1},
      {"<w:jc w:val=\"distribute\"/>", TParFormat::Alignment, kUndefined32},
      {"<w:outlineLvl w:val=\"2\"/>", TParFormat::OutlineLevel, 2},
      {"<w:outlineLvl w:val=\"12\"/>", TParFormat::OutlineLevel, kUndefined32},
      {"<w:keepLines/>", TParFormat::KeepTogether, 1},
      {"<w:pageBreakBefore w:val=\"0\"/>", TParFormat::PageBreakBefore, 0},
      {"<w:suppressAutoHyphens/>", TParFormat::NoHyphenation, 1},
      {"<w:suppressLineNumbers/>", TParFormat::NoLineNumbers, 1},
      {"<w:contextualSpacing/>", TParFormat::ContextualSpacing, 1},
      {"<w:shd w:val=\"clear\" w:fill=\"FFFF00\"/>", TParFormat::Shading, 0x00FFFF},
      // Outside a read no list has any id.
      {"<w:numPr><w:ilvl w:val=\"12\"/><w:numId w:val=\"3\"/></w:numPr>", TParFormat::ListLevel, 8},
      {"<w:numPr><w:ilvl w:val=\"12\"/><w:numId w:val=\"3\"/></w:numPr>", TParFormat::List, 0},
      {"<w:numPr><w:ilvl w:val=\"-1\"/></w:numPr>", TParFormat::ListLevel, kUndefined32},
      {"<w:numPr><w:ilvl w:val=\"4294967297\"/></w:numPr>", TParFormat::ListLevel, kUndefined32},
  };
  for (const auto& c : cases) {
    // Starting from an undefined format for each case means that an expected kUndefined32 shows
    // the value was not accepted.
    TParFormat f = UndefinedParFormat;
    ReadDocxParProps(f, *TElement(std::string("<w:pPr>") + c.xml + "</w:pPr>"), false);
    EXPECT_EQ(f.Get(c.attr), c.expected) << c.xml << " " << ParAttrNames[c.attr];
  }
  // Borders: every side read, start and end in place of left and right.
  TParFormat f = UndefinedParFormat;
  ReadDocxParProps(f,
                   *TElement("<w:pPr><w:pBdr><w:start w:val=\"single\" w:sz=\"8\"/><w:top w:val=\"double\"/>"
                             "<w:right w:val=\"dotted\"/><w:end w:val=\"dashed\"/><w:between w:val=\"single\"/>"
                             "</w:pBdr></w:pPr>"),
                   false);
  const TBorders b = GetBorders(f.Get(TParFormat::Borders));
  EXPECT_EQ(b.Sides[bsLeft].Style, 1);
  EXPECT_EQ(b.Sides[bsLeft].Width, 20);
  EXPECT_EQ(b.Sides[bsTop].Style, 3);
  EXPECT_EQ(b.Sides[bsRight].Style, 6);
  // A side that the XML doesn't name has style 255, the same code as the border value "nil".
  EXPECT_EQ(b.Sides[bsBottom].Style, 255);
  EXPECT_EQ(b.Sides[bsBetween].Style, 1);
  // A missing list id inside a style leaves the list undefined.
  TReadFlagsScope flags(drfStyleDef);
  TParFormat style = UndefinedParFormat;
  // The list is set to 5 first, so the undefined result below shows that reading w:numPr overwrote
  // it.
  style.Set(TParFormat::List, 5);
  ReadDocxParProps(style, *TElement("<w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr></w:pPr>"), false);
  EXPECT_EQ(style.Get(TParFormat::List), kUndefined32);
  EXPECT_EQ(style.Get(TParFormat::ListLevel), 1);
}

TEST(DocxValues, RunProperties) {
  struct {
    // Sizes are accepted from 2 to 2000 and ignored outside; 4294967320 is 2^32 + 24 and must not
    // turn into 24. w:position is halved towards zero, so -5 gives -2. A scale of 700 is ignored,
    // but one that is no number gives 100. Languages may be names or decimal ids: 1031 is 0x0407,
    // the same as de-DE.
    const char* xml;
    int attr;
    int32_t expected;
  } cases[] = {
      {"<w:b/>", caBold, 1},
      {"<w:i w:val=\"false\"/>", caItalic, 0},
      {"<w:imprint/>", caEngrave, 1},
      {"<w:dstrike/>", caDoubleStrike, 1},
      {"<w:sz w:val=\"1\"/>", caSize, kUndefined32},
      {"<w:sz w:val=\"2\"/>", caSize, 2},
      {"<w:sz w:val=\"2000\"/>", caSize, 2000},
      {"<w:sz w:val=\"2001\"/>", caSize, kUndefined32},
      {"<w:sz w:val=\"4294967320\"/>", caSize, kUndefined32},
      {"<w:kern w:val=\"0\"/>", caKerning, 0},
      {"<w:kern w:val=\"1\"/>", caKerning, kUndefined32},
      {"<w:kern w:val=\"28\"/>", caKerning, 28},
      {"<w:color w:val=\"FF0000\"/>", caColor, 0x0000FF},
      {"<w:color w:val=\"auto\"/>", caColor, kAutoColor},
      {"<w:highlight w:val=\"green\"/>", caBackColor, 0x00FF00},
      {"<w:shd w:val=\"clear\" w:fill=\"0000FF\"/>", caBackColor, 0xFF0000},
      {"<w:position w:val=\"-5\"/>", caRaise, -2},
      {"<w:position w:val=\"6\"/>", caRaise, 3},
      {"<w:spacing w:val=\"-20\"/>", caSpacing, -20},
      {"<w:w w:val=\"150\"/>", caScale, 150},
      {"<w:w w:val=\"700\"/>", caScale, kUndefined32},
      {"<w:w w:val=\"x\"/>", caScale, 100},
      {"<w:vertAlign w:val=\"superscript\"/>", caVertPos, 1},
      {"<w:vertAlign w:val=\"subscript\"/>", caVertPos, 2},
      {"<w:vertAlign w:val=\"baseline\"/>", caVertPos, 0},
      {"<w:u w:val=\"double\" w:color=\"00FF00\"/>", caUnderline, 3},
      {"<w:u w:val=\"double\" w:color=\"00FF00\"/>", caUnderlineColor, 0x00FF00},
      {"<w:u w:val=\"squiggle\"/>", caUnderline, kUndefined32},
      {"<w:lang w:val=\"en-US\"/>", caLanguage, 0x0409},
      {"<w:lang w:val=\"de-DE\"/>", caLanguage, 0x0407},
      {"<w:lang w:val=\"1031\"/>", caLanguage, 0x0407},
      {"<w:lang w:val=\"xx-YY\"/>", caLanguage, kUndefined32},
      {"<w:lang w:val=\"\"/>", caLanguage, kUndefined32},
      {"<w:noProof/>", caLanguage, 1024},
      {"<!-- zex:hilite=255 -->", caBackColor, 255},
      {"<!-- zex:hilite=x -->", caBackColor, kAutoColor},
  };
  for (const auto& c : cases) {
    TCharFormat f = UndefinedCharFormat;
    // The zex:hilite cases are XML comments, so the parser must keep comments in the tree for the
    // reader to find them. On values of 1 hold only while drfStyleDef is not set, which is why the
    // style check comes after this loop.
    ReadDocxRunProps(f, *TElement(std::string("<w:rPr>") + c.xml + "</w:rPr>"));
    EXPECT_EQ(f.Get(c.attr), c.expected) << c.xml << " " << CharAttrNames[c.attr];
  }
  // Inside a style the on value of noProof is the toggle mark, which sets no language.
  TReadFlagsScope flags(drfStyleDef);
  TCharFormat f = UndefinedCharFormat;
  ReadDocxRunProps(f, *TElement("<w:rPr><w:noProof/><w:b/></w:rPr>"));
  EXPECT_EQ(f.Language, kUndefined32);
  EXPECT_EQ(f.Bold, 129);
}

TEST(DocxValues, ListLevels) {
  struct {
    const char* xml;
    // Each %n becomes the character n - 1, limited to the level's own index: at level 1, "%3"
    // gives 1, not 2. "%0" and a lone "%" stay as text. The s suffix matters, since these strings
    // hold zero characters that would end a plain literal early.
    std::u16string text;
    // An element that is absent leaves style, alignment and follow at 0 and start at 1, and a
    // start that is no number is also 1. An unknown number format keeps the one before it, so
    // lowerLetter followed by chineseCounting stays 4.
    int32_t style, align, follow, start;
  } cases[] = {
      {"<w:lvl w:ilvl=\"1\"><w:lvlText w:val=\"%1.%3.\"/></w:lvl>", u"\x00.\x01."s, 0, 0, 0, 1},
      {"<w:lvl w:ilvl=\"0\"><w:lvlText w:val=\"%1%9%0%\"/><w:numFmt w:val=\"upperRoman\"/></w:lvl>", u"\x00\x00%0%"s, 1, 0, 0, 1},
      {"<w:lvl w:ilvl=\"8\"><w:lvlText w:val=\"(%9)\"/><w:numFmt w:val=\"decimalZero\"/><w:lvlJc w:val=\"right\"/>"
       "<w:suff w:val=\"space\"/><w:start w:val=\"4\"/></w:lvl>",
       u"(\x08)"s, 22, 2, 1, 4},
      {"<w:lvl w:ilvl=\"2\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"\xEF\x82\xB7\"/><w:suff w:val=\"nothing\"/>"
       "<w:lvlJc w:val=\"center\"/></w:lvl>",
       u"\xF0B7"s, 23, 1, 2, 1},
      {"<w:lvl w:ilvl=\"3\"><w:numFmt w:val=\"none\"/><w:start w:val=\"x\"/></w:lvl>", u""s, 255, 0, 0, 1},
      {"<w:lvl w:ilvl=\"4\"><w:numFmt w:val=\"lowerLetter\"/><w:numFmt w:val=\"chineseCounting\"/></w:lvl>", u""s, 4, 0, 0, 1},
      {"<w:lvl w:ilvl=\"5\"><w:numFmt w:val=\"ordinalText\"/></w:lvl>", u""s, 7, 0, 0, 1},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TAutoList> list(CreateAutoList());
    TElement lvl(c.xml);
    ReadDocxListLevel(*list, *lvl);
    // The cases use levels 0 to 8 only, so the number can index Levels directly.
    const int32_t level = DocxIdNumber(*lvl, "ilvl");
    const TListLevel& L = list->Levels[level];
    EXPECT_EQ(L.NumberText, c.text) << c.xml;
    EXPECT_EQ(L.NumberStyle, c.style) << c.xml;
    EXPECT_EQ(L.Alignment, c.align) << c.xml;
    EXPECT_EQ(L.Follow, c.follow) << c.xml;
    EXPECT_EQ(L.Start, c.start) << c.xml;
  }
  // The level number comes from w:ilvl clamped to 0 .. 8, or the fallback.
  std::unique_ptr<TAutoList> list(CreateAutoList());
  // The level's own w:pPr and w:rPr fill its ParFormat and CharFormat by the same rules as above,
  // so a hanging indent of 360 becomes -360. A w:lvlRestart of 0 is stored the other way round, as
  // NoRestart 1.
  ReadDocxListLevel(*list, *TElement("<w:lvl w:ilvl=\"40\"><w:start w:val=\"9\"/><w:lvlRestart w:val=\"0\"/><w:isLgl/>"
                                     "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:rPr><w:b/></w:rPr></w:lvl>"));
  EXPECT_EQ(list->Levels[8].Start, 9);
  EXPECT_EQ(list->Levels[8].NoRestart, 1);
  EXPECT_EQ(list->Levels[8].Legal, 1);
  EXPECT_EQ(list->Levels[8].ParFormat.Get(TParFormat::LeftIndent), 720);
  EXPECT_EQ(list->Levels[8].ParFormat.Get(TParFormat::FirstIndent), -360);
  EXPECT_EQ(list->Levels[8].CharFormat.Bold, 1);
  // With no w:ilvl on the element, the last argument picks the level.
  ReadDocxListLevel(*list, *TElement("<w:lvl><w:start w:val=\"6\"/></w:lvl>"), 3);
  EXPECT_EQ(list->Levels[3].Start, 6);
}
