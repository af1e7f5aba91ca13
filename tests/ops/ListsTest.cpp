// Automatic lists: the records, numbering and labels, the list operations and the list steps of
// formatting and styles, on documents made by the builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/Lists.h"
#include "document/Shapes.h"
#include "document/NumberWords.h"
#include "foundation/Dialogs.h"
#include "foundation/Utils.h"
#include "platform/rtl/Strings.h"
#include "tests/ops/FormatTestSupport.h"
#include "tests/ops/ListTestSupport.h"
#include "tests/support/FixedLayout.h"

namespace {

// A decimal outline list: level k shows "1.", "1.1." ... down to its own level.
const char* const kOutline =
    "list 0 single=0 id=0\n"
    "level 0 text=\"\\x00.\" par{FirstIndent=-360 LeftIndent=360}\n"
    "level 1 text=\"\\x00.\\x01.\" par{FirstIndent=-360 LeftIndent=720}\n"
    "level 2 text=\"\\x00.\\x01.\\x02.\" par{FirstIndent=-360 LeftIndent=1080}\n";

// Paragraph lines "text" at list levels (-1: no list), after a list part.
std::string WithPars(const std::string& lists, const std::vector<std::pair<std::string, int>>& pars) {
  // Writes the paragraphs behind the list part, numbered from 0. They all refer to list 0, and a
  // level of -1 leaves the format out.
  std::string dump = lists;
  for (size_t i = 0; i < pars.size(); ++i) {
    dump += "par " + std::to_string(i);
    if (pars[i].second >= 0) dump += " format{List=#0 ListLevel=" + std::to_string(pars[i].second) + "}";
    dump += " \"" + pars[i].first + "\"{containerbreak}\n";
  }
  return dump;
}

TAutoList* ListAt(TDoc& doc, int32_t i) { return doc.ListOfLists->Get<TAutoList>(i); }

// The label's text as layout shows it (the follow character included), after numbering.
std::string Label(TDoc& doc, int32_t par) {
  // Renumbers only when an operation or edit left the flag set. Tests that check the flag first
  // therefore read the labels just as the operation left them.
  if (doc.Flag(dsRenumberLists)) doc.RenumberLists();
  TPar* p = doc.Par(par);
  // A paragraph that left its list can keep a label object of length 0, so both null and empty
  // count as no label.
  if (!p->Label || p->Label->Length == 0) return "";
  TPlainText plain(*p->Label);
  return WideToUtf8(WideString(plain.Text, static_cast<size_t>(p->Label->Length)));
}

std::vector<std::string> Labels(TDoc& doc) {
  // Unlike Label, this numbers without asking for the flag, since a freshly built document or a
  // direct change of a format need not have set it.
  doc.RenumberLists();
  std::vector<std::string> out;
  for (int32_t p = 0; p < doc.ParCount(); ++p) out.push_back(Label(doc, p));
  return out;
}

std::string Text(TDoc& doc, int32_t par) {
  TPlainText plain(*doc.Par(par));
  // The length includes the paragraph end, which is left off here.
  return WideToUtf8(WideString(plain.Text, static_cast<size_t>(doc.ParLength(par) - 1)));
}

TAutoList* ListOfPar(TDoc& doc, int32_t par) { return ListOfFormat(doc.Par(par)->Format); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

TEST(Lists, LevelsKindsAndComparison) {
  TAutoList single;
  single.SingleLevel = 1;
  single.Levels[0].NumberStyle = 23;
  // Level 5 gets a number style although level 0 is a bullet. If the list answered for level 5
  // itself, IsLevelBullet(5) would be false.
  single.Levels[5].NumberStyle = 0;
  // A single-level list asked for level 5 answers for level 0.
  EXPECT_EQ(&single.Level(5), &single.Levels[0]);
  EXPECT_TRUE(single.IsLevelBullet(5));
  EXPECT_EQ(single.UsedLevelCount(), 1);
  // The kinds seen here are 0 for bullets only, 1 for a list without bullets and 2 for a mixture.
  EXPECT_EQ(single.GetListKind(), 0);
  EXPECT_TRUE(single.AllLevelsBulleted());

  TAutoList multi;
  multi.Levels[0].NumberStyle = 23;
  EXPECT_EQ(multi.GetListKind(), 2);  // a bullet at level 0 and numbers at level 1
  EXPECT_FALSE(multi.AllLevelsBulleted());
  single.Levels[0].NumberStyle = 255;
  EXPECT_EQ(single.GetListKind(), 1);  // "none" is not a bullet

  // Lists that differ only in their start values.
  TAutoList a, b;
  // The second argument of SameAs sets how much counts: 0 compares the start values too, 1 leaves
  // them out, and 2 looks at the number styles only. One more difference is added at a time, so
  // each step makes the next looser comparison fail or hold.
  b.Levels[3].Start = 5;
  EXPECT_FALSE(a.SameAs(b, 0));
  EXPECT_TRUE(a.SameAs(b, 1));
  b.Levels[3].NumberText = u"x";
  EXPECT_FALSE(a.SameAs(b, 1));
  EXPECT_TRUE(a.SameAs(b, 2));  // styles only
  b.Levels[3].NumberStyle = 4;
  EXPECT_FALSE(a.SameAs(b, 2));
  // Levels past the used one do not count in a single-level list.
  TAutoList c, d;
  // Both lists need the flag. The start value at level 4 then lies outside the one level in use
  // and even the strictest comparison ignores it.
  c.SingleLevel = d.SingleLevel = 1;
  d.Levels[4].Start = 9;
  EXPECT_TRUE(c.SameAs(d, 0));

  // Assign copies the levels and the flag, not the id or the numbered paragraphs.
  TAutoList e;
  e.ListId = 7;
  // Copies from a list that differs from the default in start, text and style, so an Assign that
  // did nothing would fail the comparison.
  e.Assign(b);
  EXPECT_TRUE(e.SameAs(b, 0));
  EXPECT_EQ(e.ListId, 7);
}

TEST(Lists, DocumentOwnsItsListsAndClonesGoBack) {
  auto doc = BuildDoc(WithPars(kOutline, {{"a", 0}}));
  ASSERT_EQ(doc->ListOfLists->Count, 1);
  TAutoList* list = ListAt(*doc, 0);
  // Adding a list that the document already has returns the same pointer and makes no second
  // entry, so callers may add without asking first.
  EXPECT_EQ(doc->AddList(list), list);
  EXPECT_EQ(doc->ListOfLists->Count, 1);  // added once
  TList* clones = doc->CloneLists();
  ASSERT_EQ(clones->Count, 1);
  // The edit touches the clone alone. AssignLists writes it back into the existing list object, so
  // the pointer taken before stays valid and shows the new start value.
  clones->Get<TAutoList>(0)->Levels[0].Start = 4;
  doc->AssignLists(clones);
  EXPECT_EQ(list->Levels[0].Start, 4);
  EXPECT_EQ(Label(*doc, 0), "4.\t");
  // The builder reads what the dump writes.
  auto again = BuildDoc(DumpDocument(*doc));
  // Writing, reading and writing again gives the same text, so the dump loses nothing that it is
  // able to show.
  EXPECT_EQ(DumpDocument(*again), DumpDocument(*doc));

  // Into another document a picture bullet goes as that document's own copy.
  list->Levels[0].Picture = new TShape(doc.get());
  doc->Graphics->Add(list->Levels[0].Picture);
  TAutoList copy;
  // The copy must not point at the first document's shape. AssignMapped makes another one and
  // enters it in the Graphics of the document passed in.
  copy.AssignMapped(*list, again.get());
  ASSERT_NE(copy.Levels[0].Picture, nullptr);
  EXPECT_NE(copy.Levels[0].Picture, list->Levels[0].Picture);
  EXPECT_GE(again->Graphics->IndexOf(copy.Levels[0].Picture), 0);
}

TEST(Lists, WhollySelectedLists) {
  auto doc = BuildDoc(WithPars(kOutline, {{"one", 0}, {"two", 1}, {"plain", -1}, {"three", 0}}));
  TAutoList* list = ListAt(*doc, 0);
  // Covers "one" and "two" but not "three", which is at level 0. So level 1 is wholly selected,
  // while level 0 and the list as a whole are not; kUndefined32 asks about the list without regard
  // to level.
  Select(*doc, 0, 0, 1, 2);
  EXPECT_FALSE(doc->IsListFullySelected(list, kUndefined32));
  EXPECT_TRUE(doc->IsListFullySelected(list, 1));
  EXPECT_FALSE(doc->IsListFullySelected(list, 0));
  Select(*doc, 0, 0, 3, 1);
  EXPECT_TRUE(doc->IsListFullySelected(list, kUndefined32));
  TAutoList unused;
  // A list without paragraphs does not count as selected, although no paragraph of it lies outside
  // the selection.
  EXPECT_FALSE(doc->IsListFullySelected(&unused, kUndefined32));  // no paragraphs
}

// ---------------------------------------------------------------------------------------------
// Numbering

TEST(Lists, LabelsOfOutlineLists) {
  struct Case {
    const char* name;
    std::string lists;
    std::vector<int> levels;
    std::vector<std::string> labels;
  } cases[] = {
      {"restart", kOutline, {0, 1, 1, 0, 1}, {"1.\t", "1.1.\t", "1.2.\t", "2.\t", "2.1.\t"}},
      {"no restart", std::string(kOutline) + "level 1 text=\"\\x00.\\x01.\" norestart=1\n",
       {0, 1, 1, 0, 1}, {"1.\t", "1.1.\t", "1.2.\t", "2.\t", "2.3.\t"}},
      {"deeper items first", kOutline, {1, 1, 0}, {"1.1.\t", "1.2.\t", "2.\t"}},
      {"legal numbering",
       "list 0 single=0\nlevel 0 style=1 text=\"\\x00.\"\nlevel 1 legal=1 style=4 text=\"\\x00.\\x01)\"\n",
       {0, 1, 1, 0, 1},
       {"I.\t", "1.1)\t", "1.2)\t", "II.\t", "2.1)\t"}},
      {"start values and styles",
       "list 0 single=0\nlevel 0 start=7 style=22 text=\"\\x00\"\nlevel 1 start=28 style=3 text=\"\\x01\"\n"
       "level 2 start=28 style=4 text=\"\\x02\"\n",
       {0, 1, 2, 2}, {"07\t", "BB\t", "bb\t", "cc\t"}},
      {"single level ignores the level", "list 0 single=1\nlevel 0 text=\"(\\x00)\" follow=1\n", {0, 3, 8},
       {"(1) ", "(2) ", "(3) "}},
      {"follow nothing, and a bullet", "list 0 single=0\nlevel 0 follow=2 text=\"\\x00\"\nlevel 1 style=23 text=\"*\"\n",
       {0, 1, 0}, {"1", "*\t", "2"}},
      // Bounded helpers: no huge label near the largest number.
      {"huge numbers", "list 0 single=0\nlevel 0 start=2147483646 style=1 text=\"\\x00.\"\n", {0, 0},
       {"2147483646.\t", "2147483647.\t"}},
  };
  // In "restart" the second level-0 item resets level 1, so the last label is "2.1."; with
  // norestart the count goes on to "2.3.". In "deeper items first" level 0 is shown as 1 before it
  // has an item, and its first item is then 2. The start 28 gives "BB" and "bb", since 28 = 26 + 2
  // is the second letter doubled.
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, int>> pars;
    for (int level : c.levels) pars.emplace_back("item", level);
    // A plain paragraph behind the items must get no label, whatever the list does.
    pars.emplace_back("plain", -1);
    auto doc = BuildDoc(WithPars(c.lists, pars));
    std::vector<std::string> want = c.labels;
    want.push_back("");
    EXPECT_EQ(Labels(*doc), want) << c.name;
  }
}

TEST(Lists, ContinuationCellsShowNoLabel) {
  // Two rows of one cell merged vertically: the second row's cell continues the first.
  auto doc = BuildDoc(std::string(kOutline) +
                      "par 0 format{List=#0} \"a\"{cell}\n"
                      "par 1 {row merge=1}\n"
                      "par 2 format{List=#0} \"b\"{cell}\n"
                      "par 3 {row merge=2}\n"
                      "par 4 format{List=#0} \"c\"{containerbreak}\n");
  ASSERT_TRUE(doc->IsMergedCellContinuation(2));
  // Paragraph 2 belongs to the list but continues the cell above. It is skipped in the count as
  // well as in the display, so "c" is 2 and not 3; the row ends at 1 and 3 show nothing either.
  EXPECT_EQ(Labels(*doc), (std::vector<std::string>{"1.\t", "", "", "", "2.\t"}));
}

TEST(Lists, NumbersInEachStyle) {
  struct Case {
    int32_t number, style;
    const char* text;
  } cases[] = {
      {7, 0, "7"},     {-3, 0, "-3"},  {7, 22, "07"},   {123, 22, "123"}, {14, 1, "XIV"}, {14, 2, "xiv"},
      {28, 3, "BB"},   {28, 4, "bb"},  {4000, 1, "4000"}, {781, 3, "781"}, {0, 1, ""},     {5, 23, ""},
      {5, 255, ""},    {5, 9, ""},     {5, 100, ""},
  };
  // Roman numbers change to digits at 4000 and letters at 781, which would be one letter 31 times,
  // as 781 = 30 * 26 + 1. Style 22 pads to two digits and leaves 123 alone. No document or
  // paragraph is passed, as these styles do not depend on a language.
  for (const Case& c : cases) EXPECT_EQ(WideToUtf8(FormatListNumber(nullptr, nullptr, c.number, c.style)), c.text) << c.style;
  // The styles from 8 to 21 give an empty text and not a number in some default style.
  for (int32_t style = 8; style <= 21; ++style) EXPECT_EQ(FormatListNumber(nullptr, nullptr, 3, style), u"") << style;
}

TEST(Lists, WordStylesUseTheLanguageAtTheParagraphsEnd) {
  struct Case {
    int32_t language;
    const char* words[3];  // styles 5, 6, 7 of the number 3; nil: as the number words give it
  } cases[] = {
      {0x409, {"3rd", "Three", "Third"}},
      {0x407, {"3.", "Drei", "Dritte"}},
      {0x40C, {"3e", "Trois", "Troisi\u00e8me"}},
      {0x40A, {"3\u00ba", "Tres", nullptr}},
  };
  for (const Case& c : cases) {
    for (int32_t style : {5, 6, 7}) {
      // The start value makes the only item number 3, and follow=2 adds nothing behind it, so the
      // label is exactly the word.
      std::string lists = "list 0 single=1\nlevel 0 start=3 follow=2 text=\"\\x00\" style=" + std::to_string(style) + "\n";
      // The language of the paragraph's end counts, not that of its start.
      auto doc = BuildDoc(lists + "par 0 format{List=#0} {Language=1033}\"x\"{Language=" + std::to_string(c.language) +
                          "}\"y\"{containerbreak}\n");
      const char* want = c.words[style - 5];
      // The words are found at style - 5, since the table begins with style 5. Where no text is
      // given, the expected one comes from the formatter itself, called with the primary language:
      // 0x40A & 0x3FF = 0x0A. That case checks only that the label picks the right formatter and
      // language.
      EXPECT_EQ(Label(*doc, 0), want ? std::string(want) : NumberTextFormatters[style - 5](3, c.language & 0x3FF))
          << c.language << " " << style;
    }
  }
}

TEST(Lists, LabelFormatsAndShift) {
  // The level's size and italics on the number; after it the paragraph's own format comes back
  // except the size, and a bullet drops the paragraph's bold.
  auto doc = BuildDoc(
      "list 0 single=0\n"
      "level 0 text=\"\\x00.\" follow=1 char{Size=40 Italic=1}\n"
      "level 1 style=23 text=\"*\"\n"
      "par 0 format{List=#0 ListLevel=0} {Bold=1}\"numbered\"{containerbreak}\n"
      "par 1 format{List=#0 ListLevel=1} {Bold=1}\"bulleted\"{containerbreak}\n");
  // The shift of a label depends on its width, so the layout has to be set before the numbering. A
  // character counts 100 here: "1." is 200 wide and moves by all of it, "*" is 100 wide and moves
  // by half.
  UseFixedLayout(*doc, 40, 20);
  // Alignment 2 is right-aligned and 1 is centred, as the two shifts below show. Both are set
  // before RenumberLists, which computes the shifts.
  ListAt(*doc, 0)->Levels[0].Alignment = 2;
  ListAt(*doc, 0)->Levels[1].Alignment = 1;
  doc->RenumberLists();
  // Only the italics are switched off before the blank that follows the number; the size of 40
  // goes on to the end of the label.
  EXPECT_EQ(DumpParText(*doc->Par(0)->Label), "{Italic=1}{Bold=1}{Size=40}\"1.\"{Italic=0}\" \"");
  EXPECT_EQ(DumpParText(*doc->Par(1)->Label), "\"*\"{tab}");
  auto* numbered = static_cast<TAutoListPar*>(doc->Par(0)->Label);
  auto* bulleted = static_cast<TAutoListPar*>(doc->Par(1)->Label);
  EXPECT_EQ(numbered->LabelShift, 200);  // right-aligned: the width of "1."
  EXPECT_EQ(bulleted->LabelShift, 50);   // centred: half the width of "*"
  EXPECT_TRUE(numbered->Flags & pfLabelPar);
  // In a label paragraph the Label field points back to the paragraph it belongs to, and
  // pfLabelPar tells the two uses of the field apart.
  EXPECT_EQ(numbered->Label, doc->Par(0));
  // An unchanged label is kept; a paragraph that leaves the list loses its label text.
  ListLabelsChanged = false;
  doc->RenumberLists();
  EXPECT_FALSE(ListLabelsChanged);
  // The format is changed directly and not through an operation, so nothing renumbers by itself
  // and the call has to follow. The label object stays and only its text goes, which is why the
  // length is checked and not the pointer.
  doc->Par(1)->Format.Set(TParFormat::List, 0);
  doc->RenumberLists();
  EXPECT_TRUE(ListLabelsChanged);
  EXPECT_EQ(doc->Par(1)->Label->Length, 0);
  EXPECT_EQ(doc->Par(1)->GetListLabelText(), u"");
  EXPECT_EQ(doc->Par(0)->GetListLabelText(), u"1. ");
}

// A label does not take the underline of its paragraph's first run (numbers and bullets alike);
// a level that underlines its label keeps that.
TEST(Lists, LabelsTakeNoUnderlineFromTheFirstRun) {
  auto doc = BuildDoc(
      "list 0 single=0\n"
      "level 0 text=\"\\x00.\" follow=1\n"
      "level 1 style=23 text=\"*\"\n"
      "level 2 style=23 text=\"-\" char{Underline=1}\n"
      "par 0 format{List=#0 ListLevel=0} {Underline=1}\"numbered\"{containerbreak}\n"
      "par 1 format{List=#0 ListLevel=1} {Underline=1}\"bulleted\"{containerbreak}\n"
      "par 2 format{List=#0 ListLevel=2} {Bold=1}{Underline=1}\"own\"{containerbreak}\n");
  // Three paragraphs are underlined in their first run, but only level 2 underlines its label.
  doc->RenumberLists();
  EXPECT_EQ(DumpParText(*doc->Par(0)->Label), "\"1. \"");
  EXPECT_EQ(DumpParText(*doc->Par(1)->Label), "\"*\"{tab}");
  // The level's underline ends before the tab, so no line is drawn through the gap in front of the
  // text. The bold of the paragraph does not reach the bullet either.
  EXPECT_EQ(DumpParText(*doc->Par(2)->Label), "{Underline=1}\"-\"{Underline=0}{tab}");
}

TEST(Lists, FinishingAnOperationNumbers) {
  auto doc = BuildDoc(WithPars(kOutline, {{"one", 0}, {"two", 0}}), true);
  doc->RenumberLists();
  // Only the second item is selected. One level deeper it becomes the first item under "1.", so
  // "2." turns into "1.1.".
  Select(*doc, 1, 0, 1, 1);
  const TParFormat deeper = ParChange(TParFormat::ListLevel, 1);
  doc->DoOperation3(okFormatParagraphs, Arg(doc->Selection), 0, Arg(&deeper));
  // Checked before Label is called, which would renumber itself if the flag were still set. The
  // same order after undo shows that undo numbers too.
  EXPECT_FALSE(doc->Flag(dsRenumberLists));
  EXPECT_EQ(Label(*doc, 1), "1.1.\t");
  doc->Undo(true);
  EXPECT_FALSE(doc->Flag(dsRenumberLists));
  EXPECT_EQ(Label(*doc, 1), "2.\t");
}

TEST(Lists, LevelPreviews) {
  auto doc = BuildDoc(std::string(kOutline) + "level 1 start=4 style=23 text=\"\\x00.\\x01.\"\nlevel 2 legal=1\n" +
                      "par 0 \"x\"{containerbreak}\n");
  TAutoList* list = ListAt(*doc, 0);
  TLevelLabelMap map;
  // The preview has no paragraphs to count, so each level shows its start value: 1 for level 0 and
  // 4 for level 1.
  EXPECT_EQ(doc->BuildLevelLabel(*list, 1, &map), u"1.4.");  // a bullet shows as a number
  ASSERT_EQ(map.size(), 2u);
  // The map tells where each number came from, as its text and its level. The entry for the level
  // asked about comes first, before those of the shallower levels.
  EXPECT_EQ(map[0], std::make_pair(WideString(u"4"), char16_t(1)));
  list->SingleLevel = 1;
  // In a single-level list the text of level 0 is used, and the level asked for only moves the
  // number: 1 + 2 = 3.
  EXPECT_EQ(doc->BuildLevelLabel(*list, 2, nullptr), u"3.");  // start plus the level
}

// ---------------------------------------------------------------------------------------------
// Operations

TEST(ListOps, LevelsFromFirstLinePositions) {
  // The distinct positions are ranked from the left, and the rank becomes the level: of 1440, 360
  // and 720 the smallest gives 0, the next 1 and the largest 2. Equal positions share a level, as
  // the two zeros of the first case do.
  struct Case {
    std::vector<int> positions;
    std::vector<int> levels;
  } cases[] = {
      {{0, 720, 0}, {0, 1, 0}},
      {{1440, 360, 720}, {2, 0, 1}},
      // Nine distinct positions: the levels stay as they are.
      {{0, 100, 200, 300, 400, 500, 600, 700, 800}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string dump = kOutline;
    for (size_t i = 0; i < c.positions.size(); ++i)
      dump += "par " + std::to_string(i) + " format{LeftIndent=" + std::to_string(c.positions[i]) + "} \"item\"{containerbreak}\n";
    auto doc = BuildDoc(dump, true);
    const std::string before = ModelState(*doc);
    // The selection has to hold all the paragraphs, since the levels come from comparing their
    // positions with each other.
    Select(*doc, 0, 0, static_cast<int32_t>(c.positions.size()) - 1, 2);
    doc->DoOperation1(okApplyList, Arg(ListAt(*doc, 0)));
    for (size_t i = 0; i < c.levels.size(); ++i) {
      const TParFormat& f = doc->Par(static_cast<int32_t>(i))->Format;
      EXPECT_EQ(ListOfFormat(f), ListAt(*doc, 0));
      EXPECT_EQ(f.Get(TParFormat::ListLevel), c.levels[i]) << i;
      // The level's own indents where no paragraph of the list had any yet.
      EXPECT_EQ(f.Get(TParFormat::LeftIndent), 360 * (c.levels[i] + 1)) << i;
    }
    doc->Undo(true);
    // Undo must bring back the original indents too, which the list's own have replaced by now:
    // 1440 became 1080, for example, at level 2.
    EXPECT_TRUE(ModelState(*doc) == before);
  }
}

TEST(ListOps, TypedLabelsGiveWay) {
  struct Case {
    const char* text;
    const char* kept;
  } cases[] = {
      {"*\\x09Text", "Text"},
      {"- Text", "Text"},
      {"1. Text", "Text"},
      {"(b) Text", "Text"},
      {"iv)\\x09Text", "Text"},
      {"12) Text", "Text"},
      {"*  Text", "*  Text"},                   // a second blank is no label's end
      {"Text 1. more", "Text 1. more"},         // words are no labels
      {"1234567890123. Text", "1234567890123. Text"},  // the label ends past the 13th character
  };
  // Applying a list removes a label that was typed by hand, with its one blank or tab, so that the
  // number does not show twice. In the 13-digit case the full stop is the 14th character, too far
  // in to count as a label.
  for (const Case& c : cases) {
    std::string text = c.text;
    // Tabs go in as tab codes.
    size_t at = text.find("\\x09");
    std::string line = at == std::string::npos ? "\"" + text + "\""
                                               : "\"" + text.substr(0, at) + "\"{tab}\"" + text.substr(at + 4) + "\"";
    auto doc = BuildDoc(std::string(kOutline) + "par 0 " + line + "{containerbreak}\npar 1 \"after\"{containerbreak}\n", true);
    // The caret starts behind the last character and in front of the paragraph end. Losing "1. "
    // moves it from 7 to 4, the end of "Text", so the caret has to shift by the length of the
    // removed label.
    const int32_t end = doc->ParLength(0) - 1;
    PlaceCaret(*doc, 0, end);
    doc->DoOperation1(okApplyList, Arg(ListAt(*doc, 0)));
    EXPECT_EQ(Text(*doc, 0), c.kept) << c.text;
    // The list is applied in each case, also where the text was kept because it did not begin with
    // a label.
    EXPECT_EQ(ListOfPar(*doc, 0), ListAt(*doc, 0));
    // The caret keeps its place in the text.
    EXPECT_EQ(doc->Caret.Pos, TextPos(0, doc->ParLength(0) - 1)) << c.text;
  }
}

TEST(ListOps, RemovingTakesIndentsFromPlainNeighbours) {
  auto doc = BuildDoc(std::string(kOutline) +
                          "par 0 format{FirstIndent=100 LeftIndent=500} \"plain\"{containerbreak}\n"
                          "par 1 format{List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=360} \"a\"{containerbreak}\n"
                          "par 2 format{List=#0 ListLevel=1 FirstIndent=-360 LeftIndent=720} \"b\"{containerbreak}\n",
                      true);
  Select(*doc, 1, 0, 2, 1);
  doc->DoOperation0(okRemoveListFormat);
  // The plain paragraph before the selection supplies the new indents, 100 and 500. The level goes
  // back to 0, so no trace of the former depth stays in the format.
  for (int32_t p : {1, 2}) {
    const TParFormat& f = doc->Par(p)->Format;
    EXPECT_EQ(ListOfFormat(f), nullptr);
    EXPECT_EQ(f.Get(TParFormat::ListLevel), 0);
    EXPECT_EQ(f.Get(TParFormat::FirstIndent), 100);
    EXPECT_EQ(f.Get(TParFormat::LeftIndent), 500);
  }
  EXPECT_EQ(doc->ListOfLists->Count, 1);  // the list stays
  doc->Undo(true);
  // The labels show that list and levels came back together: with the level lost, the second item
  // would read "2." and not "1.1.".
  EXPECT_EQ(Labels(*doc), (std::vector<std::string>{"", "1.\t", "1.1.\t"}));
}

TEST(ListOps, EnterInAnEmptyItemEndsTheList) {
  auto doc = BuildDoc(WithPars(kOutline, {{"one", 0}, {"", 0}}), true);
  PlaceCaret(*doc, 1, 0);
  WideString enter = u"\r";
  // The break still makes a third paragraph, but the item in which Enter was typed is no longer in
  // the list, while the item above keeps its place.
  doc->DoOperation1(okInsertString, Arg(&enter));
  ASSERT_EQ(doc->ParCount(), 3);
  EXPECT_EQ(ListOfPar(*doc, 0), ListAt(*doc, 0));
  EXPECT_EQ(ListOfPar(*doc, 1), nullptr);
}

TEST(ListOps, LabelSizes) {
  // Sizes are in half points, so 32 is 16 points. A size of 140 grows only to the limit of 144; at
  // 144 growing changes nothing, nor does shrinking at 8. Without a size on the level the
  // paragraph ends decide: growing goes from 32 to 37, shrinking from 24 to 20.
  struct Case {
    const char* size;  // the level's size, or "" for the paragraphs' own
    uint8_t grow;
    int32_t want;  // 0: nothing changes
  } cases[] = {
      {"20", 0, 16}, {"100", 1, 115}, {"140", 1, 144}, {"144", 1, 0}, {"8", 0, 0}, {"", 1, 37}, {"", 0, 20},
  };
  for (const Case& c : cases) {
    std::string lists = "list 0 single=1\nlevel 0 text=\"\\x00.\"";
    if (*c.size) lists += std::string(" char{Size=") + c.size + "}";
    // The paragraphs end at 16 and 12 points: growing starts from the larger, shrinking from the
    // smaller.
    auto doc = BuildDoc(lists + "\npar 0 format{List=#0} \"a\"{Size=32}\"b\"{containerbreak}\n"
                                "par 1 format{List=#0} \"c\"{containerbreak}\n",
                        true);
    Select(*doc, 0, 0, 0, 1);
    // Starts at 9, which is neither of the expected answers, so a call that left the variable
    // alone would fail the check.
    uint8_t changed = 9;
    // A direct call, made outside an operation, that only has to say whether a change is possible.
    // Its answer must agree with what the operation does next.
    doc->ChangeListNumberSize(c.grow, 0, &changed, false);
    EXPECT_EQ(changed, c.want ? 1 : 0) << c.size;
    const std::string before = ModelState(*doc, ListAt(*doc, 0));
    doc->DoOperation2(okChangeListNumberSize, c.grow, 0);
    if (!c.want) {
      // A step that changes nothing must leave no entry behind, or the user would have an undo
      // without effect.
      EXPECT_EQ(doc->History->Count, 0) << c.size;
      continue;
    }
    EXPECT_EQ(ListAt(*doc, 0)->Levels[0].CharFormat.Size, c.want) << c.size;
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, ListAt(*doc, 0)) == before) << c.size;
  }
}

TEST(ListOps, PastedItemsContinueAListNearby) {
  // The second list gets the same level lines as the first: the text behind the first newline of
  // kOutline is its levels without the "list 0" line. Only lists that agree can be continued.
  const std::string twoLists = std::string(kOutline) + "list 1 single=0\n" + std::string(kOutline).substr(std::string(kOutline).find('\n') + 1);
  // Right after the last item of an identical list: it continues that list.
  std::string dump = twoLists;
  for (int i = 0; i < 3; ++i) dump += "par " + std::to_string(i) + " format{List=#0} \"item\"{containerbreak}\n";
  dump += "par 3 format{List=#1} \"pasted\"{containerbreak}\npar 4 \"end\"{containerbreak}\n";
  auto doc = BuildDoc(dump, true);
  // Entered by hand in place of a paste. ContinuePastedLists works through these lists and has to
  // leave the collection empty, as checked below, so that a later paste does not deal with them
  // again.
  doc->PastedLists->Add(ListAt(*doc, 1));
  // The change of list is recorded in the open operation, so the call stands between
  // BeginOperation and PopOperation, with the commit after them.
  TOperation* op = doc->BeginOperation(57);
  doc->ContinuePastedLists();
  doc->PopOperation();
  doc->CommitOperation(op);
  EXPECT_EQ(ListOfPar(*doc, 3), ListAt(*doc, 0));
  // The pasted item follows three items of list 0 and becomes the fourth, where its own list would
  // have begun at 1.
  EXPECT_EQ(Label(*doc, 3), "4.\t");
  EXPECT_EQ(doc->PastedLists->Count, 0);

  // Thirty paragraphs away from a one-item list: it keeps its own.
  std::string far = twoLists + "par 0 format{List=#0} \"item\"{containerbreak}\n";
  for (int i = 1; i <= 30; ++i) far += "par " + std::to_string(i) + " \"text\"{containerbreak}\n";
  far += "par 31 format{List=#1} \"pasted\"{containerbreak}\n";
  auto away = BuildDoc(far, true);
  // The returned fragment belongs to the caller, who gives it back with ReleaseFragment after the
  // search.
  TCompoundFragment* ranges = away->GetListParRanges(ListAt(*away, 1), 255);
  EXPECT_EQ(away->FindContinuableList(*ranges), nullptr);
  ReleaseFragment(ranges);
  // ... but ten paragraphs away it continues it.
  ranges = AcquireFragmentWithRange(TextRange(10, 0, 10, 5));
  // The List property holds the list's handle as a number, not a pointer. It is set directly,
  // since only the search is tested here and nothing has to be undone.
  away->Par(10)->Format.Set(TParFormat::List, static_cast<int32_t>(ListAt(*away, 1)->Handle));
  EXPECT_EQ(away->FindContinuableList(*ranges), ListAt(*away, 0));
  ReleaseFragment(ranges);
}

TEST(ListOps, StyleControlledParagraphsAreSkippedAndAskedAbout) {
  auto doc = BuildDoc(std::string(kOutline) + "list 1 single=1\nlevel 0 text=\"-\" style=23\n" +
                          "style 0 \"Normal\" id=0 base=-1 next=0\n"
                          "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#0 ListLevel=0}\n"
                          "par 0 format{Style=1 List=#0} \"styled\"{containerbreak}\n"
                          "par 1 \"plain\"{containerbreak}\n",
                      true);
  // Takes in one paragraph whose style sets a list and one whose style sets none, so a single
  // operation shows both outcomes.
  Select(*doc, 0, 0, 1, 2);
  doc->DoOperation1(okApplyList, Arg(ListAt(*doc, 1)));
  EXPECT_EQ(ListOfPar(*doc, 0), ListAt(*doc, 0));  // skipped
  EXPECT_EQ(ListOfPar(*doc, 1), ListAt(*doc, 1));

  struct Answer {
    int button;
    bool dialogShown;
  } answers[] = {{mrYes, true}, {mrNo, false}};
  // Static, so that the list form hook, a lambda without captures, can count in it; it is set back
  // for each answer.
  static int dialogs;
  for (const Answer& a : answers) {
    dialogs = 0;
    std::string asked;
    // Stands in for the message box: it keeps the text for the checks below and returns the button
    // of the current case. Yes must lead to the list dialog and No must not.
    SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) {
      asked = text;
      EXPECT_EQ(buttons, mbYes | mbNo);
      return a.button;
    });
    SetListFormHook([](const WideString& caption, TAutoList*&, uint8_t&, TDoc*, uint8_t, TList*) {
      ++dialogs;
      EXPECT_EQ(caption, u"\"Listed\" Style - List Format");
      // Returning false is the answer of a cancelled dialog, so the style's list is not touched.
      return false;
    });
    PlaceCaret(*doc, 0, 1);
    // False for both answers: the list of a style-controlled paragraph is not to be overridden
    // directly, whether or not the user goes on to edit the style.
    EXPECT_FALSE(doc->ConfirmStyleListOverride());
    // The hook refers to variables of this loop pass, so it has to be removed before they go out
    // of scope.
    SetMessageDlgHook(nullptr);
    SetListFormHook(nullptr);
    EXPECT_EQ(dialogs, a.dialogShown ? 1 : 0);
    EXPECT_NE(asked.find("style-controlled"), std::string::npos);
    EXPECT_NE(asked.find("\r\rWould you like to adjust the list formatting characteristics of the \"Listed\" style right now?"),
              std::string::npos);
  }
  PlaceCaret(*doc, 1, 1);
  // The style of this paragraph has no list, so the change may go ahead without a question; both
  // hooks are off by now.
  EXPECT_TRUE(doc->ConfirmStyleListOverride());
}

TEST(ListOps, EditingAStylesListAppliesTheDialogsChoice) {
  auto doc = BuildDoc(std::string(kOutline) +
                          "style 0 \"Normal\" id=0 base=-1 next=0\n"
                          "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#0 ListLevel=0}\n"
                          "par 0 format{Style=1 List=#0} \"styled\"{containerbreak}\n",
                      true);
  // The hook plays a user who changes the start value and confirms. List and level are passed by
  // reference, so a dialog could also choose others.
  SetListFormHook([](const WideString&, TAutoList*& list, uint8_t& level, TDoc*, uint8_t, TList* clones) {
    EXPECT_EQ(list, clones->Get<TAutoList>(0));  // the style's list, as a clone to edit
    // Changes the clone only. The document's list follows once the hook has returned true, and
    // through an operation, so the undo below can take it back.
    list->Levels[0].Start = 5;
    level = 0;
    return true;
  });
  doc->EditStyleListFormat(1);
  SetListFormHook(nullptr);
  EXPECT_EQ(ListAt(*doc, 0)->Levels[0].Start, 5);
  EXPECT_EQ(Label(*doc, 0), "5.\t");
  doc->Undo(true);
  EXPECT_EQ(ListAt(*doc, 0)->Levels[0].Start, 1);
}

TEST(ListOps, DeleteConvertAndStartNewLists) {
  const std::string dump = std::string(kOutline) +
                           "style 0 \"Normal\" id=0 base=-1 next=0\n"
                           "style 1 \"Listed\" id=-1 base=0 next=1 par{List=#0 ListLevel=1}\n"
                           "par 0 format{List=#0 ListLevel=0 FirstIndent=-360 LeftIndent=360} {Bold=1}\"one\"{containerbreak}\n"
                           "par 1 format{List=#0 ListLevel=1} \"two\"{containerbreak}\n"
                           "par 2 \"plain\"{containerbreak}\n";
  {
    auto doc = BuildDoc(dump, true);
    const std::string before = ModelState(*doc, ListAt(*doc, 0));
    doc->DoOperation1(okDeleteList, Arg(ListAt(*doc, 0)));
    // A style can refer to the list as well as a paragraph can. Both references go in one
    // operation, since a style left with the list would bring it back.
    EXPECT_EQ(ListOfFormat(doc->Styles->StyleAt(1)->ParFormat), nullptr);
    EXPECT_EQ(ListOfPar(*doc, 0), nullptr);
    EXPECT_EQ(ListOfPar(*doc, 1), nullptr);
    EXPECT_EQ(doc->History->Count, 1);
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, ListAt(*doc, 0)) == before);
  }
  {
    auto doc = BuildDoc(dump, true);
    // The caret stands inside "one", so the text put in front of it has to move it along.
    PlaceCaret(*doc, 0, 2);
    const std::string before = ModelState(*doc, ListAt(*doc, 0));
    doc->DoOperation1(okConvertListToText, Arg(ListAt(*doc, 0)));
    EXPECT_EQ(Text(*doc, 0), "1.\tone");
    EXPECT_EQ(Text(*doc, 1), "1.1.\ttwo");
    // The label becomes ordinary text with a real tab and stays free of the bold that starts at
    // "one".
    EXPECT_EQ(ParText(*doc, 0), "\"1.\"{tab}{Bold=1}\"one\"{containerbreak}");
    EXPECT_EQ(ListOfPar(*doc, 0), nullptr);
    // The indents stay as they were.
    EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), 360);
    // The text "1." and the tab are three characters, so the caret goes from 2 to 5 and still
    // stands before the "e".
    EXPECT_EQ(doc->Caret.Pos, TextPos(0, 5));
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, ListAt(*doc, 0)) == before);
  }
  {
    auto doc = BuildDoc(dump, true);
    Select(*doc, 2, 0, 2, 2);
    // Applies a copy of the list and not the list itself. The paragraph counts for itself from 1,
    // although list 0 already has an item numbered 1 above it.
    doc->DoOperation1(okApplyListAsNew, Arg(ListAt(*doc, 0)));
    ASSERT_EQ(doc->ListOfLists->Count, 2);
    TAutoList* fresh = ListAt(*doc, 1);
    EXPECT_EQ(ListOfPar(*doc, 2), fresh);
    // The copy has the same levels and start values as its template, but it is a separate object,
    // so a later change of one does not reach the other.
    EXPECT_TRUE(fresh->SameAs(*ListAt(*doc, 0), 0));
    // The template's level-0 paragraphs were bold throughout.
    EXPECT_EQ(CharFormatOf(*doc, 2, 1).Bold, 1);
    EXPECT_EQ(Label(*doc, 2), "1.\t");
    doc->Undo(true);
    EXPECT_EQ(ListOfPar(*doc, 2), nullptr);
  }
}

TEST(ListOps, ChangingADefinition) {
  auto doc = BuildDoc(WithPars(kOutline, {{"one", 0}, {"two", 1}, {"*\tthree", 1}}), true);
  TAutoList* list = ListAt(*doc, 0);
  const std::string before = ModelState(*doc, list);
  TAutoList definition;
  definition.Assign(*list);
  definition.Levels[1].NumberText = u"(\x01)";
  // Only level 1 is changed, in its text and its indent, so level 0 can show that an untouched
  // level leaves its paragraphs alone.
  definition.Levels[1].ParFormat.Set(TParFormat::LeftIndent, 2000);
  doc->DoOperation2(okChangeListDefinition, Arg(list), Arg(&definition));
  // The operation exchanges the contents, so the caller's definition holds the former levels
  // afterwards and must not be read as the new one. The length 4 is given because the text begins
  // with a zero character, where a plain string would end.
  EXPECT_EQ(definition.Levels[1].NumberText, WideString(u"\x00.\x01.", 4));  // the old one
  EXPECT_EQ(Labels(*doc), (std::vector<std::string>{"1.\t", "(1)\t", "(2)\t"}));
  // The new indent of the level reaches the paragraphs at that level, not just the list's
  // definition.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 2000);
  EXPECT_EQ(doc->Par(0)->Format.Get(TParFormat::LeftIndent), 0);  // unchanged level: its own indents
  doc->Undo(true);
  EXPECT_TRUE(ModelState(*doc, list) == before);
}

// ---------------------------------------------------------------------------------------------
// The list steps of formatting and styles

TEST(ListSteps, ADeeperLevelOfASingleLevelListComesFromTheGallery) {
  TAutoList singleGallery, numbers, bullets;
  singleGallery.SingleLevel = 1;
  singleGallery.Levels[0].NumberStyle = 23;
  // The bullets alternate between "*" at even and "o" at odd levels, so the labels below tell
  // which level was used.
  for (int i = 0; i < 9; ++i) {
    bullets.Levels[i].NumberStyle = 23;
    bullets.Levels[i].NumberText = i % 2 ? u"o" : u"*";
    numbers.Levels[i].NumberText = WideString(1, static_cast<char16_t>(i)) + u".";
  }
  numbers.Levels[3].NumberStyle = 23;  // not all numbers
  // The gallery holds pointers to local lists, which is why it is cleared straight after the
  // operation. Only the third list fits: the first has a single level, and the second mixes
  // numbers with a bullet at level 3.
  ListGalleryLists() = {&singleGallery, &numbers, &bullets};
  auto doc = BuildDoc(
      "list 0 single=1\nlevel 0 style=23 text=\"-\"\n"
      "par 0 format{List=#0 FirstIndent=-200 LeftIndent=400} \"one\"{containerbreak}\n"
      "par 1 format{List=#0 FirstIndent=-200 LeftIndent=400} \"two\"{containerbreak}\n",
      true);
  TAutoList* list = ListAt(*doc, 0);
  const std::string before = ModelState(*doc, list);
  TTextRange r = TextRange(1, 0, 1, 1);
  // Step 7 moves the second paragraph one level deeper. Its list has only one level, so the list
  // has to be extended before the paragraph can go there.
  doc->DoOperation4(okStepParagraphs, 0, Arg(&r), 7, 0);
  ListGalleryLists().clear();
  EXPECT_EQ(list->SingleLevel, 0);
  EXPECT_EQ(list->Levels[1].NumberText, u"o");
  // Level 0 takes the indent the paragraphs already had, and each level adds 360: 400 for level 0,
  // 760 for level 1 and 400 + 2 * 360 = 1120 for level 2. The first-line indent of -200 stays the
  // same.
  EXPECT_EQ(list->Levels[0].ParFormat.Get(TParFormat::LeftIndent), 400);
  EXPECT_EQ(list->Levels[2].ParFormat.Get(TParFormat::LeftIndent), 1120);
  EXPECT_EQ(list->Levels[2].ParFormat.Get(TParFormat::FirstIndent), -200);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::ListLevel), 1);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::LeftIndent), 760);
  // The first paragraph did not move, but its "-" has become "*", because the gallery list
  // replaced level 0 as well.
  EXPECT_EQ(Labels(*doc), (std::vector<std::string>{"*\t", "o\t"}));  // all levels from the gallery
  doc->Undo(true);
  EXPECT_TRUE(ModelState(*doc, list) == before);
  // Without a fitting gallery list nothing changes.
  ListGalleryLists() = {&singleGallery};
  // The range still fits, as undo brought the paragraphs back. With only a single-level list in
  // the gallery there is no deeper level to take, so both list and paragraph stay as they were.
  doc->DoOperation4(okStepParagraphs, 0, Arg(&r), 7, 0);
  ListGalleryLists().clear();
  EXPECT_EQ(list->SingleLevel, 1);
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::ListLevel), 0);
}

TEST(ListSteps, UpdatingAStyleFromAListParagraph) {
  const std::string head = std::string(kOutline) +
                           "style 0 \"Normal\" id=0 base=-1 next=0\n"
                           "style 1 \"Steps\" id=-1 base=0 next=1\n";
  // Another style's paragraph shares the list: the style gets its own copy of it.
  {
    auto doc = BuildDoc(head +
                            "par 0 format{Style=1 List=#0 FirstIndent=-100 LeftIndent=900} \"mine\"{containerbreak}\n"
                            "par 1 format{List=#0 FirstIndent=-360 LeftIndent=360} \"other\"{containerbreak}\n",
                        true);
    const std::string before = ModelState(*doc, ListAt(*doc, 0));
    PlaceCaret(*doc, 0, 1);
    // Style 1 takes over the format of the paragraph at the caret, its list included.
    doc->DoOperation2(okUpdateStyle, 1, 0);
    TAutoList* own = ListOfFormat(doc->Styles->StyleAt(1)->ParFormat);
    ASSERT_NE(own, nullptr);
    // The paragraph's 900 would have to go into the list's level, and that would move "other" as
    // well. So a copy takes the new indent and list 0 keeps its 360.
    EXPECT_NE(own, ListAt(*doc, 0));
    EXPECT_EQ(own->Levels[0].ParFormat.Get(TParFormat::LeftIndent), 900);
    EXPECT_EQ(ListAt(*doc, 0)->Levels[0].ParFormat.Get(TParFormat::LeftIndent), 360);
    doc->Undo(true);
    // The copy stays with the document, unused.
    EXPECT_EQ(doc->ListOfLists->Count, 2);
    EXPECT_FALSE(doc->StyleUsesList(own));
    // The dump is cut from list 1 on before the comparison, because the copy remains in the
    // document after undo.
    EXPECT_EQ(WithoutListsFrom(ModelState(*doc, ListAt(*doc, 0)), 1), before);
  }
  // Alone with the list: the list's level takes the indents, recorded.
  {
    auto doc = BuildDoc(head + "par 0 format{Style=1 List=#0 FirstIndent=-100 LeftIndent=900} \"mine\"{containerbreak}\n", true);
    const std::string before = ModelState(*doc, ListAt(*doc, 0));
    PlaceCaret(*doc, 0, 1);
    doc->DoOperation2(okUpdateStyle, 1, 0);
    // No other style's paragraph uses the list here, so it can be changed in place and no second
    // list appears.
    EXPECT_EQ(ListOfFormat(doc->Styles->StyleAt(1)->ParFormat), ListAt(*doc, 0));
    EXPECT_EQ(ListAt(*doc, 0)->Levels[0].ParFormat.Get(TParFormat::LeftIndent), 900);
    EXPECT_EQ(doc->ListOfLists->Count, 1);
    doc->Undo(true);
    EXPECT_TRUE(ModelState(*doc, ListAt(*doc, 0)) == before);
  }
}

TEST(ListSteps, ReplacingStylesAndListsRecordsChangedLists) {
  auto doc = BuildDoc(WithPars(kOutline, {{"one", 0}}), true);
  auto* info = new TFormatStyleListInfo();
  TList* clones = doc->CloneLists();
  // The length 3 is needed because the middle character is zero, the placeholder of level 0;
  // without it the text would end at the bracket.
  clones->Get<TAutoList>(0)->Levels[0].NumberText = WideString(u"[\x00]", 3);
  info->Objects.Add(clones->Get<TObject>(0));
  // The clone itself is still needed through info, so this gives back only the collection that
  // held it.
  ReleaseList(clones);
  const std::string before = ModelState(*doc, ListAt(*doc, 0));
  doc->DoOperation1(okFormatStyleList, Arg(info));
  EXPECT_EQ(Label(*doc, 0), "[1]\t");
  // Replacing the list's content is recorded as a single entry, so one undo brings back both the
  // definition and the label.
  EXPECT_EQ(doc->History->Count, 1);
  doc->Undo(true);
  EXPECT_TRUE(ModelState(*doc, ListAt(*doc, 0)) == before);
  EXPECT_EQ(Label(*doc, 0), "1.\t");
}
