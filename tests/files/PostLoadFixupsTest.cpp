// The fix-ups after a read, each run on a document made in memory (the builder) as a reader
// would leave it, and the whole chain through loads of RTF snippets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Lists.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "document/Styles.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/PostLoadFixups.h"
#include "files/ReadContext.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

// The read state a reader leaves for the fix-ups.
struct TRead {
  explicit TRead(TDoc& doc, uint8_t flags = 0) {
    ctx.Doc = &doc;
    ctx.Flags = flags;
    ctx.CharStyles = std::make_unique<TStyleList>();
    ctx.CharStyles->OwnerDoc = &doc;
  }
  TDocReadContext ctx;
};

std::string Lines(const TDoc& doc, const std::string& prefix) {
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) out += line + "\n";
  return out;
}

std::vector<WideString> BookmarkNames(const TDoc& doc) {
  std::vector<WideString> names;
  for (int32_t i = 0; i < doc.Fields->Count; ++i)
    if (const TField* f = doc.Fields->Get<TField>(i); f->Kind == fkBookmark) names.push_back(f->Code);
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Marker bookmarks

// The pictures inside "_PictureBullets" become the bullets that name them by index; the bookmark
// and its text go, and a picture no level takes goes with them. Without the bookmark, nothing.
TEST(PostLoadFixups, PictureBullets) {
  for (bool withBookmark : {true, false}) {
    SCOPED_TRACE(withBookmark);
    std::string dump =
        "list 0 single=1 id=0\n"
        "level 0 style=23 text=\"*\"\n"
        "par 0 \"a\"{containerbreak}\n";
    dump += withBookmark ? "par 1 \"b\"{field< #0 kind 1 \"_PictureBullets\"}{shape png 8x8}{shape png 16x16}{field> #0 kind 1}\"c\"{containerbreak}\n"
                         : "par 1 \"b\"{shape png 8x8}{shape png 16x16}\"c\"{containerbreak}\n";
    std::unique_ptr<TDoc> doc = BuildDoc(dump);
    TListLevel& level = doc->ListOfLists->Get<TAutoList>(0)->Levels[0];
    level.PictureIndex = 1;
    level.PicturePending = 1;
    TShape* second = doc->GetInlineObjectAt(1, 2);
    ASSERT_TRUE(second);
    TRead read(*doc);
    FixPictureBullets(read.ctx);
    if (withBookmark) {
      EXPECT_EQ(level.Picture, second);
      EXPECT_EQ(level.PicturePending, 0);
      EXPECT_EQ(Lines(*doc, "par 1"), "par 1 story=0 length=3 \"bc\"{containerbreak}\n");
      EXPECT_TRUE(BookmarkNames(*doc).empty());
      ASSERT_EQ(doc->Graphics->Count, 1);  // the unused picture is freed
      EXPECT_EQ(doc->Graphics->Get<TShape>(0), second);
    } else {
      EXPECT_EQ(level.Picture, nullptr);
      EXPECT_EQ(level.PicturePending, 1);
      EXPECT_EQ(doc->Graphics->Count, 2);
    }
  }
}

// Word binary files keep the caret, the writing target and folded headings in bookmarks; a name
// with a number missing is dropped without effect.
TEST(PostLoadFixups, MarkerBookmarks) {
  struct TCase {
    const char* caret;
    const char* target;
    int32_t par, offset, value, ref, kind;
  } cases[] = {
      {"_CursorPos_3_7", "_WritingTarget_500_20_2", 3, 7, 500, 20, 2},
      {"_CursorPos_3", "_WritingTarget_500_20", 0, 0, 0, 0x7FFFFFFF, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caret);
    std::unique_ptr<TDoc> doc = BuildDoc(std::string("par 0 \"Head\"{containerbreak}\n") +
                                         "par 1 {field< #0 kind 1 \"" + c.caret + "\"}\"x\"{field> #0 kind 1}" +
                                         "{field< #1 kind 1 \"" + c.target + "\"}{field> #1 kind 1}" +
                                         "{field< #2 kind 1 \"_collapsedh_1\"}\"y\"{field> #2 kind 1}{containerbreak}\n" +
                                         "par 2 \"z\"{field< #3 kind 1 \"Kept\"}{field> #3 kind 1}{containerbreak}\n");
    doc->Format = dfDoc;
    TRead read(*doc);
    RunPostLoadFixups(read.ctx);
    EXPECT_EQ(read.ctx.CaretPar, c.par);
    EXPECT_EQ(read.ctx.CaretOffset, c.offset);
    EXPECT_EQ(doc->WritingTarget, c.value);
    EXPECT_EQ(doc->WritingTargetRef, c.ref);
    EXPECT_EQ(doc->WritingTargetKind, c.kind);
    EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::Collapsed), 1);
    EXPECT_EQ(doc->HasFoldedHeadings, 1);
    EXPECT_EQ(BookmarkNames(*doc), std::vector<WideString>{u"Kept"});
  }
  // Other formats keep such bookmarks as they are.
  std::unique_ptr<TDoc> rtf = BuildPars({R"({field< #0 kind 1 "_CursorPos_3_7"}"x"{field> #0 kind 1})"});
  TRead read(*rtf);
  RunPostLoadFixups(read.ctx);
  EXPECT_EQ(read.ctx.CaretPar, 0);
  EXPECT_EQ(BookmarkNames(*rtf).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Bookmark names

TEST(PostLoadFixups, BookmarkNamesOfAPaste) {
  const std::string longName(38, 'L');
  std::unique_ptr<TDoc> doc = BuildPars({
      R"({field< #0 kind 1 "1st"}"a"{field> #0 kind 1}{field< #1 kind 1 "Both"}"b"{field> #1 kind 1})",
      R"({field< #2 kind 1 "Intro_zex3"}"c"{field> #2 kind 1}{field< #3 kind 1 "Alone"}"d"{field> #3 kind 1})",
      "{field< #4 kind 1 \"" + longName + "\"}\"e\"{field> #4 kind 1}",
      R"({field< #5 kind 0 type 37 "PAGEREF Both \\h"}"1"{field> #5 kind 0 type 37})",
      R"({field< #6 kind 0 type 88 "HYPERLINK \\l \"1st\""}"go"{field> #6 kind 0 type 88})",
      R"({field< #7 kind 0 type 88 "HYPERLINK \"http://x.org/\" \\l \"Both\""}"web"{field> #7 kind 0 type 88})",
      R"({field< #8 kind 0 type 37 "PAGEREF Bothways"}"2"{field> #8 kind 0 type 37})",
  });
  doc->PasteTargetBookmarks = std::make_unique<TStringList>();
  for (const char16_t* name : {u"_st", u"both", u"Intro_zex3", u"Both_zex2"}) doc->PasteTargetBookmarks->Add(name);
  doc->PasteTargetBookmarks->Add(Utf8ToWide(longName));
  TRead read(*doc);
  FixBookmarkNames(read.ctx);
  // One counter for the paste: "1st" is made valid ("_st"), which clashes; a name the target
  // already has with the counter is passed over; a renamed name starts again from its base; a
  // long name is shortened so that the whole is 40 characters.
  const std::vector<WideString> expected = {u"_st_zex1", u"Both_zex3", u"Intro_zex4", u"Alone",
                                            Utf8ToWide(std::string(35, 'L')) + u"_zex5"};
  EXPECT_EQ(BookmarkNames(*doc), expected);
  EXPECT_EQ(expected[4].size(), 40u);
  // The fields that lead to them follow; a link to another document and a longer name stay.
  EXPECT_EQ(doc->Fields->Get<TField>(5)->Code, u"PAGEREF Both_zex3 \\h");
  EXPECT_EQ(doc->Fields->Get<TField>(6)->Code, u"HYPERLINK \\l \"_st_zex1\"");
  EXPECT_EQ(doc->Fields->Get<TField>(7)->Code, u"HYPERLINK \"http://x.org/\" \\l \"Both\"");
  EXPECT_EQ(doc->Fields->Get<TField>(8)->Code, u"PAGEREF Bothways");
  EXPECT_EQ(doc->FindBookmark(u"Both_zex3"), doc->Fields->Get<TField>(1));

  // An ordinary load only makes names valid.
  std::unique_ptr<TDoc> plain = BuildPars({R"({field< #0 kind 1 "Both"}"b"{field> #0 kind 1})"});
  TRead again(*plain);
  FixBookmarkNames(again.ctx);
  EXPECT_EQ(BookmarkNames(*plain), std::vector<WideString>{u"Both"});
}

// ---------------------------------------------------------------------------------------------
// Fields, styles and lists

// A SHAPE field loses its codes and keeps its result.
TEST(PostLoadFixups, CollectedFieldsAreRemoved) {
  std::unique_ptr<TDoc> doc = BuildPars({R"("a"{field< #0 kind 0 type 95 "SHAPE"}"r"{field> #0 kind 0 type 95}"b")"});
  TRead read(*doc);
  read.ctx.FieldsToRemove = AcquireList();
  read.ctx.FieldsToRemove->Add(doc->Fields->Get<TField>(0));
  RunPostLoadFixups(read.ctx);
  EXPECT_EQ(Lines(*doc, "par"), "par 0 story=0 length=4 \"arb\"{containerbreak}\n");
  EXPECT_EQ(doc->Fields->Count, 0);
}

// Normal at index 2 moves to the front; every index follows its style.
TEST(PostLoadFixups, NormalMovesToTheFront) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "style 0 \"A\" id=-1 base=-1 next=2\n"
      "style 1 \"Heading 1\" id=1 base=0 next=1\n"
      "style 2 \"Normal\" id=0 base=-1 next=1\n"
      "style 3 \"B\" id=-1 base=2 next=3\n"
      "par 0 format{Style=0} \"a\"{containerbreak}\n"
      "par 1 format{Style=1} \"h\"{containerbreak}\n"
      "par 2 format{Style=2} \"n\"{containerbreak}\n"
      "par 3 format{Style=3} \"b\"{containerbreak}\n");
  TRead read(*doc);
  FixStyles(read.ctx);
  TStyleList& s = *doc->Styles;
  ASSERT_EQ(s.Count, 4);
  const char16_t* names[] = {u"Normal", u"A", u"Heading 1", u"B"};
  const int32_t bases[] = {-1, -1, 1, 0}, nexts[] = {2, 0, 2, 3};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.StyleAt(i)->Name, names[i]);
    EXPECT_EQ(s.StyleAt(i)->ParFormat.Get(TParFormat::Style), i);
    EXPECT_EQ(s.StyleAt(i)->BasedOn, bases[i]);
    EXPECT_EQ(s.StyleAt(i)->NextStyle, nexts[i]);
  }
  const int32_t parStyles[] = {1, 2, 0, 3};
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(doc->Par(p)->Format.Get(TParFormat::Style), parStyles[p]);
  // The heading's paragraph takes its outline level.
  EXPECT_EQ(doc->Par(1)->Format.Get(TParFormat::OutlineLevel), 0);
}

// Styles that hold whole formats keep only what differs from their base.
TEST(PostLoadFixups, StylesAreReducedToTheirDifferences) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Size=24} par{SpaceAfter=120}\n"
      "style 1 \"Quote\" id=-1 base=0 next=1 char{Size=24 Italic=1} par{SpaceAfter=120 LeftIndent=720}\n"
      "par 0 \"a\"{containerbreak}\n");
  for (bool normalise : {true, false}) {
    SCOPED_TRACE(normalise);
    TRead read(*doc, normalise ? rcfNormaliseStyles : 0);
    FixStyles(read.ctx);
    const TStyle& quote = *doc->Styles->StyleAt(1);
    EXPECT_EQ(quote.CharFormat.Size, normalise ? kUndefined32 : 24);
    EXPECT_EQ(quote.CharFormat.Italic, 1);
    EXPECT_EQ(quote.ParFormat.Get(TParFormat::SpaceAfter), normalise ? kUndefined32 : 120);
    EXPECT_EQ(quote.ParFormat.Get(TParFormat::LeftIndent), 720);
    EXPECT_EQ(quote.ParFormat.Get(TParFormat::Style), 1);
    if (normalise) doc->Styles->StyleAt(1)->CharFormat.Size = 24;
    if (normalise) doc->Styles->StyleAt(1)->ParFormat.Set(TParFormat::SpaceAfter, 120);
  }
}

// Three old-style lists used at levels 0, 1 and 2 of one outline become one three-level list;
// the levels below are filled from the last one, and the number texts are built from their parts.
TEST(PostLoadFixups, OldStyleListsAreMerged) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "list 0 single=1 id=0\n"
      "level 0 style=0 text=\".\" strings=\"\",\".\" par{LeftIndent=360}\n"
      "list 1 single=1 id=0\n"
      "level 1 style=4 text=\")\" strings=\"\",\")\" par{LeftIndent=720}\n"
      "list 2 single=1 id=0\n"
      "level 2 style=2 text=\"()\" strings=\"(\",\")\" par{LeftIndent=1080}\n"
      "list 3 single=1 id=0\n"
      "level 0 style=23 text=\"\\xB7\" strings=\"\\xB7\",\"\"\n"
      "list 4 single=1 id=0\n"
      "level 0 style=23 text=\"\\xB7\" strings=\"\\xB7\",\"\"\n"
      "par 0 format{List=#0 ListLevel=0} \"one\"{containerbreak}\n"
      "par 1 format{List=#1 ListLevel=1} \"one a\"{containerbreak}\n"
      "par 2 format{List=#2 ListLevel=2} \"one a i\"{containerbreak}\n"
      "par 3 format{List=#0 ListLevel=0} \"two\"{containerbreak}\n"
      "par 4 \"between\"{containerbreak}\n"
      "par 5 format{List=#3 ListLevel=0} \"dot\"{containerbreak}\n"
      "par 6 format{List=#4 ListLevel=0} \"dot\"{containerbreak}\n");
  doc->ListOfLists->Get<TAutoList>(2)->Levels[2].ShowPrevious = 1;
  TRead read(*doc);
  MergeLists(read.ctx);
  // The outline's lists are one; the second bullet list is the same as the first and joins it.
  ASSERT_EQ(doc->ListOfLists->Count, 2);
  TAutoList* outline = doc->ListOfLists->Get<TAutoList>(0);
  TAutoList* bullets = doc->ListOfLists->Get<TAutoList>(1);
  for (int32_t p : {0, 1, 2, 3}) EXPECT_EQ(ListOfFormat(doc->Par(p)->Format), outline) << p;
  for (int32_t p : {5, 6}) EXPECT_EQ(ListOfFormat(doc->Par(p)->Format), bullets) << p;
  EXPECT_EQ(outline->SingleLevel, 0);
  EXPECT_EQ(outline->Levels[0].NumberText, WideString(u"\x0000.", 2));
  EXPECT_EQ(outline->Levels[1].NumberText, WideString(u"\x0001)", 2));
  EXPECT_EQ(outline->Levels[2].NumberText, WideString(u"\x0001)(\x0002)", 5));
  EXPECT_EQ(outline->Levels[1].NumberStyle, 4);
  EXPECT_EQ(outline->Levels[2].Generated, 0);
  EXPECT_EQ(outline->Levels[3].Generated, 1);
  EXPECT_EQ(outline->Levels[3].NumberStyle, 2);
  EXPECT_EQ(outline->Levels[3].ParFormat.Get(TParFormat::LeftIndent), 1800);
  EXPECT_EQ(outline->Levels[4].ParFormat.Get(TParFormat::LeftIndent), 2520);
  EXPECT_EQ(bullets->Levels[0].NumberText, u"\u00B7");
  EXPECT_EQ(bullets->SingleLevel, 1);
}

// Undefined indents of list levels become 0; defined ones stay.
TEST(PostLoadFixups, ListLevelIndents) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "list 0 single=0 id=0\n"
      "level 1 par{LeftIndent=720}\n"
      "par 0 format{List=#0 ListLevel=1} \"a\"{containerbreak}\n");
  TRead read(*doc);
  FixListLevels(read.ctx);
  const TAutoList& list = *doc->ListOfLists->Get<TAutoList>(0);
  EXPECT_EQ(list.Levels[0].ParFormat.Get(TParFormat::FirstIndent), 0);
  EXPECT_EQ(list.Levels[0].ParFormat.Get(TParFormat::LeftIndent), 0);
  EXPECT_EQ(list.Levels[1].ParFormat.Get(TParFormat::FirstIndent), 0);
  EXPECT_EQ(list.Levels[1].ParFormat.Get(TParFormat::LeftIndent), 720);
  EXPECT_EQ(list.Levels[1].ParFormat.Get(TParFormat::Alignment), kUndefined32);
}

// ---------------------------------------------------------------------------------------------
// Note references

// The reference styles give the mark formats; the runs in them are put inside the marks' fields:
// the body's mark (kind 3) is extended over its styled run, and the note's own number gets a mark
// field of its own (kind 4). A run in the style without a character gets no mark.
TEST(PostLoadFixups, NoteReferencesAreWrappedInTheirStyles) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{CharStyle=17}{VertPos=1}{notemark}{field> #0 kind 3}"
      "{VertPos=0}{CharStyle=-1}\"b\"{CharStyle=17}{Bold=1}{CharStyle=-1}\"c\"{containerbreak}\n"
      "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" Note.\"{containerbreak}{field> #1 kind 2}\n");
  TRead read(*doc);
  TStyle* ref = read.ctx.CharStyles->AddNewStyle();
  ref->Name = u"footnote reference";
  ref->FileNumber = 17;
  ref->CharFormat.VertPos = 1;
  FixNoteReferences(read.ctx);
  EXPECT_EQ(doc->FootnoteMarkFormat.VertPos, 1);
  EXPECT_EQ(Lines(*doc, "par"),
            "par 0 story=0 length=5 \"a\"{field< #0 kind 3 flags=1 link=#1}{CharStyle=17}{VertPos=1}{notemark}"
            "{field> #0 kind 3 flags=1 link=#1}{CharStyle=-1}{VertPos=0}\"b\"{Bold=1}\"c\"{containerbreak}\n"
            "par 1 story=1 length=8 {field< #1 kind 2 link=#0}{field< #2 kind 4}{CharStyle=17}{notemark}{field> #2 kind 4}"
            "{CharStyle=-1}\" Note.\"{containerbreak}{field> #1 kind 2 link=#0}\n");
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(PostLoadFixups, ShapeDefaultsAndNumbers) {
  std::unique_ptr<TDoc> doc = BuildPars({R"("a"{shape png 4x4}"b")"});
  TShape* inlineShape = doc->Graphics->Get<TShape>(0);
  inlineShape->Props.RemoveProp(spShapeType);
  // Floating shapes: two in the body, one of the header and footer story; z-orders as read.
  auto floating = [&](int32_t wrap, int32_t z, uint8_t layer) {
    auto* s = new TShape(doc.get());
    s->Props.WrapType = wrap;
    s->Props.ZOrder = z;
    s->Props.NaturalWidth = 1440;
    s->Props.NaturalHeight = 720;
    s->Layer = layer;
    doc->AddShape(s);
    return s;
  };
  TShape* tight = floating(4, 7, 0);
  tight->Props.WrapPolygon = {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 0}};
  TShape* square = floating(2, 3, 0);
  square->Props.WrapPolygon = {{0, 0}, {5, 5}};
  square->Props.SetProp(spBehindDocument, 1);
  TShape* header = floating(3, 9, 3);
  header->Props.SetProp(spBehindDocument, 1);
  header->Props.Rect = TRect{100, 200, 300, 400};
  TRead read(*doc);
  FixShapes(read.ctx);

  EXPECT_EQ(inlineShape->Props.GetProp(spShapeType), kPictureFrameShapeType);
  EXPECT_EQ(inlineShape->Props.GetProp(spLockAspectRatio), 1);
  EXPECT_FALSE(inlineShape->Props.HasProp(spLayoutInCell));
  // Floating frames get an anchor rectangle of their size and stay in their cells.
  EXPECT_EQ(square->Props.Rect, (TRect{0, 0, 1440, 720}));
  EXPECT_EQ(header->Props.Rect, (TRect{100, 200, 300, 400}));
  EXPECT_EQ(square->Props.GetProp(spLayoutInCell), 1);
  // Tight and through wrapping go behind the text; square wrapping loses polygon and that flag,
  // wrapping kind 3 keeps the flag.
  EXPECT_EQ(tight->Props.GetProp(spBehindDocument), 1);
  EXPECT_FALSE(square->Props.HasProp(spBehindDocument));
  EXPECT_TRUE(square->Props.WrapPolygon.empty());
  EXPECT_TRUE(header->Props.HasProp(spBehindDocument));
  EXPECT_EQ(tight->Props.WrapPolygon, (std::vector<TPoint>{{0, 0}, {10, 0}, {10, 10}}));
  // Sorted header and footer first, then by number; each group numbered from 0.
  ASSERT_EQ(doc->Graphics->Count, 4);
  EXPECT_EQ(doc->Graphics->Get<TShape>(0), header);
  EXPECT_EQ(doc->Graphics->Get<TShape>(1), inlineShape);
  EXPECT_EQ(doc->Graphics->Get<TShape>(2), square);
  EXPECT_EQ(doc->Graphics->Get<TShape>(3), tight);
  EXPECT_EQ(header->Props.ZOrder, 0);
  EXPECT_EQ(square->Props.ZOrder, 0);
  EXPECT_EQ(tight->Props.ZOrder, 1);
}

// ---------------------------------------------------------------------------------------------
// Tables

TEST(PostLoadFixups, BorderSides) {
  struct TCase {
    TBorderSide in;
    const TBorderSide* def;
    int32_t style, width;
  };
  const TBorderSide thick{30, 2, 0, 0, {0, 0, 0}};
  const TCase cases[] = {
      {{3, 3, 0, 0, {0, 0, 0}}, nullptr, 1, 10},    // style 3 width 3
      {{200, 1, 0, 0, {0, 0, 0}}, nullptr, 1, 120},  // too wide
      {{60, 1, 0, 0, {0, 0, 0}}, nullptr, 1, 60},
      {{40, 0, 0, 0, {0, 0, 0}}, nullptr, 255, 0},  // style 0: none
      {{40, 0, 0, 0, {0, 0, 0}}, &thick, 1, 30},    // style 0 with a default
      {{0, 255, 0, 0, {0, 0, 0}}, nullptr, 255, 0},
  };
  for (const TCase& c : cases) {
    TBorderSide side = c.in;
    NormalizeBorder(side, c.def);
    EXPECT_EQ(side.Style, c.style) << c.in.Style << "/" << c.in.Width;
    EXPECT_EQ(side.Width, c.width) << c.in.Style << "/" << c.in.Width;
  }
}

// Edges within 4 twips snap to the table's column edges, the rows share the first row's paddings,
// and a vertically merged cell takes the bottom border of its last cell, which the cells below
// it share.
TEST(PostLoadFixups, TableRows) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row edges=2000,4000 merge=1,0 header}\n"
      "par 3 {cell}\npar 4 \"c\"{cell}\npar 5 {row edges=2002,3997 merge=2,0}\n"
      "par 6 \"d\"{cell}\npar 7 \"e\"{cell}\npar 8 {row edges=2000,4000}\n"
      "par 9 \"f\"{cell}\npar 10 \"g\"{cell}\npar 11 {row edges=2000,5000 header}\n"
      "par 12 \"after\"{containerbreak}\n");
  std::vector<TTableRow*> rows;
  TTextRange range;
  doc->GetTableRows(0, range, &rows);
  ASSERT_EQ(rows.size(), 4u);
  rows[0]->Format.LeftPadding = 50;
  rows[0]->Format.TopPadding = 20;
  rows[0]->Format.PreferredWidth = 4000;
  rows[1]->Format.LeftPadding = 200;
  rows[1]->Format.Cells[0].Borders[bsBottom] = TBorderSide{3, 3, 0xFF, 0, {0, 0, 0}};
  rows[1]->Format.Cells[1].ShadingPercent = 10000;
  rows[1]->Format.Cells[1].PatternColor = 0x00FF00;
  rows[2]->Format.Cells[1].ShadingPercent = 10000;
  rows[2]->Format.Cells[1].PatternColor = 0x80000000u;
  rows[2]->Format.RowBorders[0] = TBorderSide{2, 5, 0, 0, {0, 0, 0}};
  TRead read(*doc);
  read.ctx.SawTable = true;
  RunPostLoadFixups(read.ctx);

  const int32_t rights[4] = {4000, 4000, 4000, 5000}, preferred[4] = {4000, 4000, 4000, 5000};
  const uint8_t headers[4] = {1, 1, 0, 0};
  for (int32_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    const TRowFormat& f = rows[static_cast<size_t>(r)]->Format;
    EXPECT_EQ(f.LeftPadding, 50);
    EXPECT_EQ(f.TopPadding, 20);
    EXPECT_EQ(f.Cells[0].RightEdge, 2000);
    EXPECT_EQ(f.Cells[1].RightEdge, rights[r]);
    // A row after a header row that continues its merge is one; a header row after an ordinary
    // row is not. A row as wide as the first takes its preferred width.
    EXPECT_EQ(f.HeaderRow, headers[r]);
    EXPECT_EQ(f.PreferredWidth, preferred[r]);
  }
  const TTableCell& start = rows[0]->Format.Cells[0];
  EXPECT_EQ(start.Borders[bsBottom].Style, 1);
  EXPECT_EQ(start.Borders[bsBottom].Width, 10);
  EXPECT_EQ(start.Borders[bsBottom].Color, 0xFF);
  EXPECT_EQ(memcmp(&rows[1]->Format.Cells[0].Borders, &start.Borders, sizeof start.Borders), 0);
  // Full shading with a pattern colour shows that colour.
  EXPECT_EQ(rows[1]->Format.Cells[1].Shading, 0x00FF00u);
  EXPECT_EQ(rows[2]->Format.Cells[1].Shading, 0xFF000000u);
  EXPECT_EQ(rows[2]->Format.RowBorders[0].Style, 1);
  EXPECT_EQ(rows[2]->Format.RowBorders[0].Width, 10);
  EXPECT_EQ(rows[2]->Format.RowBorders[1].Style, 255);
}

// A row-end paragraph that holds more than its row end, last of its story: what follows the row
// end leaves the table as a paragraph of its own.
TEST(PostLoadFixups, RepairRowEnd) {
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{cell}\npar 1 format{InTable=1} {Bold=1}{row}\"x\"\n");
  ASSERT_TRUE(doc->IsTablePar(1));
  RepairRowEnd(*doc, 1);
  ASSERT_EQ(doc->ParCount(), 3);
  EXPECT_EQ(doc->StoryCounts[0], 3);
  EXPECT_TRUE(doc->IsRowEndPar(1)) << DumpDocument(*doc);
  EXPECT_FALSE(doc->IsTablePar(2));
  EXPECT_EQ(Lines(*doc, "par 2"), "par 2 story=0 length=2 \"x\"{containerbreak}\n");
}
