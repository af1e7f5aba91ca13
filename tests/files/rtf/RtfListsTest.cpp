// The RTF reader's lists and old-style numbering: snippets read through TDoc.Load of a memory
// block, with the list, style and paragraph lines of the dump they give.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "files/ReadContext.h"
#include "files/Readers.h"
#include "tests/files/FilesTestSupport.h"

namespace {

// The dump's list, level, style (other than Normal) and paragraph lines.
std::string ListLines(const TDoc& doc) {
  // The whole document is dumped first and then filtered line by line, so the kept lines stay in
  // the dump's order: lists with their levels, then styles, then paragraphs. The expected texts
  // below must follow that order.
  std::istringstream in(DumpDocument(doc));
  std::string line, out;
  while (std::getline(in, line)) {
    // Of the two patterns below, the first removes a group that holds nothing but the zero
    // indents. The second takes them off the front of a longer group, so par{FirstIndent=0
    // LeftIndent=0 Alignment=1} becomes par{Alignment=1}. A pair such as FirstIndent=0
    // LeftIndent=720 matches neither and stays whole.
    if (line.rfind("level", 0) == 0) {
      // The loader's fix-ups define every level's undefined indents as 0; leave those zeros and the
      // untouched levels out, so each case shows what the reader took from its RTF.
      for (const char* zeros : {" par{FirstIndent=0 LeftIndent=0}", "FirstIndent=0 LeftIndent=0 "})
        if (size_t at = line.find(zeros); at != std::string::npos) line.erase(at, strlen(zeros));
      // "level" with its space and one digit takes seven characters, so the comparison covers all
      // that follows the level number. It must come after the erasing above, or the zero indents
      // would keep an untouched level from matching. A level defined with just these values is
      // dropped too: the twelve-level case sets \levelstartat1 on its first level, and its
      // expected lines begin at level 1.
      if (line.size() > 7 && line.substr(7) == " start=1 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0") continue;
    }
    // Other dump lines, such as those of the document and its sections, are dropped, so changes
    // there do not disturb these tests. The style test compares the number with its trailing space
    // and leaves out style 0 alone.
    if (line.rfind("list", 0) == 0 || line.rfind("level", 0) == 0 || line.rfind("par", 0) == 0 ||
        (line.rfind("style", 0) == 0 && line.rfind("style 0 ", 0) != 0))
      out += line + "\n";
  }
  return out;
}

// A list definition with identifier 7: a numbered first level and a lettered second one.
const std::string kListTable =
    "{\\*\\listtable{\\list\\listtemplateid99\\listhybrid"
    "{\\listlevel\\levelnfc0\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\leveltemplateid5\\'02\\'00.;}"
    "{\\levelnumbers\\'01;}\\fi-360\\li720\\jclisttab\\tx720}"
    "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}\\b\\fi-360\\li1440}"
    "{\\listname Outline;}\\listid7}}";

// Levels 1 to 8 of a single-level list as the loader fills them: decimal numbers with a dot.
const std::string kDefaultLevels1To8 = [] {
  std::string out;
  // Starts at 1 because each case spells out level 0 itself. The backslash is doubled, so the text
  // holds the dump's printed escape and not a control character: i = 3 gives text="\x03.", the
  // placeholder for the number of level 3 with a dot after it. The fixed 0 before the digit works
  // as long as i has one digit.
  for (int i = 1; i <= 8; ++i)
    out += "level " + std::to_string(i) + " start=1 style=0 text=\"\\x0" + std::to_string(i) +
           ".\" align=0 follow=0 norestart=0 legal=0 strings=\"\",\".\"\n";
  return out;
}();

// The expected lines trace how a number in the text finds its list. In the first case \ls1 and
// \ls2 both name identifier 7 and change nothing, so one list carries ls=1,2. In the second, \ls2
// brings a start of 5, so list 1 appears with the same id=7, ls=2 and start=5 on level 0, while
// list 0 keeps start=1. A paragraph's List=#1 is the index of the list in this dump, neither the
// identifier nor the \ls number.
TEST(RtfLists, SnippetsGiveTheirLists) {
  // Out-of-range words are pulled into range: \ilvl12 gives ListLevel=8, the last of the nine
  // levels, \leveljc5 gives align=2, and an override declared as \ls0 is found by \ls1. When
  // several overrides declare one number, the position of the list decides and not that of the
  // override: number 1 goes to identifiers 7, 8 and 7 again, yet the paragraph gets #1, the list
  // of identifier 8.
  struct Case {
    // Shown by SCOPED_TRACE when a check fails, so it should tell the cases apart.
    const char* name;
    // Old-style levels count from 1 here and from 0 in the dump: \pnlvl3 gives ListLevel=2 and
    // \pnlvl2 gives level 1. In that case the levels below the defined one repeat its start and
    // texts, and each adds 720 to the left indent, from 720 on level 2 to 5040 on level 8.
    std::string rtf;
    // What ListLines must return, character for character, with a newline after every line. A
    // paragraph's length counts its closing break, so "a" followed by another paragraph has
    // length=2 and a final "b" has length=1.
    std::string lines;
  } cases[] = {
      {"two overrides without start numbers share one list",
       "{\\rtf1" + kListTable +
           "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid7\\listoverridecount0\\ls2}}"
           "\\pard\\ls1 a\\par\\pard\\ls2\\ilvl1 b}",
       "list 0 single=0 id=7 ls=1,2\n"
       "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
       "level 1 start=1 style=4 text=\"\\x01)\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=1440} char{Bold=1}\n"
       "par 0 story=0 length=2 format{List=#0} \"a\"{containerbreak}\n"
       "par 1 story=0 length=1 format{List=#0 ListLevel=1} \"b\"\n"},
      {"an override with its own start numbers gets a clone",
       "{\\rtf1" + kListTable +
           "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid7\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat5}\\ls2}}"
           "\\pard\\ls2 a}",
       "list 0 single=0 id=7 ls=1\n"
       "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
       "level 1 start=1 style=4 text=\"\\x01)\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=1440} char{Bold=1}\n"
       "list 1 single=0 id=7 ls=2\n"
       "level 0 start=5 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
       "level 1 start=1 style=4 text=\"\\x01)\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=1440} char{Bold=1}\n"
       "par 0 story=0 length=1 format{List=#1} \"a\"\n"},
      {"override levels replace only what they give; their formats leave the text alone",
       "{\\rtf1" + kListTable +
           "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount2\\listoverridestartat"
           "{\\lfolevel}{\\lfolevel{\\listlevel\\levelnfc2\\leveljc1\\i\\fs40{\\leveltext\\'03\\'00-\\'01;}}}\\ls0}}"
           "\\pard\\ls1\\ilvl12 a}",
       "list 0 single=0 id=7 ls=1\n"
       "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
       "level 1 start=1 style=2 text=\"\\x00-\\x01\" align=1 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=1440} char{Size=40 Bold=1 Italic=1}\n"
       "par 0 story=0 length=1 format{List=#0 ListLevel=8} \"a\"\n"},
      {"an override of an unknown identifier and an undeclared number select nothing",
       "{\\rtf1" + kListTable + "{\\*\\listoverridetable{\\listoverride\\listid8\\ls1}}\\pard\\ls1 a\\par\\pard\\ls3 b}",
       "par 0 story=0 length=2 \"a\"{containerbreak}\n"
       "par 1 story=0 length=1 \"b\"\n"},
      {"a number two overrides declare selects the later list",
       "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc1}\\listid7}{\\list{\\listlevel\\levelnfc2}\\listid8}}"
       "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}{\\listoverride\\listid8\\ls1}{\\listoverride\\listid7\\ls1}"
       "{\\listoverride\\listid7\\ls2}}\\pard\\ls1 a\\par\\pard\\ls2 b}",
       "list 0 single=0 id=7 ls=1,1,2\n"
       "level 0 start=1 style=1 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "list 1 single=0 id=8 ls=1\n"
       "level 0 start=1 style=2 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "par 0 story=0 length=2 format{List=#1} \"a\"{containerbreak}\n"
       "par 1 story=0 length=1 format{List=#0} \"b\"\n"},
      {"level words clamped, toggles, a level text cut at its semicolon",
       "{\\rtf1{\\*\\listtable{\\list\\listsimple{\\listlevel\\leveljc5\\levelfollow2\\levelfollow-1\\levellegal"
       "\\levelnorestart1\\levelnorestart0\\levelnfc23\\levelstartat0{\\leveltext\\'01\\u8226 ?;}\\pard\\qc}"
       "\\listid3}}{\\*\\listoverridetable{\\listoverride\\listid3\\ls4}}\\pard\\ls4 a}",
       "list 0 single=1 id=3 ls=4\n"
       "level 0 start=0 style=23 text=\"\xE2\x80\xA2\" align=2 follow=0 norestart=0 legal=1 par{Alignment=1}\n"
       "par 0 story=0 length=1 format{List=#0} \"a\"\n"},
      {"twelve level definitions: the ninth to the twelfth fill the last level",
       "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelstartat1}{\\listlevel\\levelstartat2}{\\listlevel\\levelstartat3}"
       "{\\listlevel\\levelstartat4}{\\listlevel\\levelstartat5}{\\listlevel\\levelstartat6}{\\listlevel\\levelstartat7}"
       "{\\listlevel\\levelstartat8}{\\listlevel\\levelstartat9}{\\listlevel\\levelstartat10}"
       "{\\listlevel\\levelstartat11}{\\listlevel\\levelnfc3\\levelstartat12}\\listid1}}"
       "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}x}",
       "list 0 single=0 id=1 ls=1\n"
       "level 1 start=2 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 2 start=3 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 3 start=4 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 4 start=5 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 5 start=6 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 6 start=7 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 7 start=8 style=0 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "level 8 start=12 style=3 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "par 0 story=0 length=1 \"x\"\n"},
      {"list names and other table text never reach the document",
       "{\\rtf1 a{\\*\\listtable{\\list{\\listname Secret;}\\listid1 stray}{\\*\\listpicture{\\b pic}}}"
       "{\\*\\listoverridetable loose{\\listoverride\\listid1\\ls1 more}}b}",
       "list 0 single=0 id=1 ls=1\n"
       "par 0 story=0 length=2 \"ab\"\n"},
      {"picture bullets named before the pictures wait for them; after an empty picture group, an index "
       "outside it is ignored",
       "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23\\levelpicture2}\\listid1}}"
       "{\\*\\listpicture}{\\*\\listtable{\\list{\\listlevel\\levelnfc23\\levelpicture0}\\listid2}}"
       "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}x}",
       "list 0 single=0 id=1 ls=1\n"
       "level 0 start=1 style=23 text=\"\" align=0 follow=0 norestart=0 legal=0 pending=2\n"
       "list 1 single=0 id=2 ls=2\n"
       "level 0 start=1 style=23 text=\"\" align=0 follow=0 norestart=0 legal=0\n"
       "par 0 story=0 length=1 \"x\"\n"},
      {"a style names its list by number before the list table",
       "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\ls1\\ilvl1 List One;}{\\s2\\ls9 Lost;}}" + kListTable +
           "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\pard\\s1 a}",
       "list 0 single=0 id=7 ls=1\n"
       "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720}\n"
       "level 1 start=1 style=4 text=\"\\x01)\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=1440} char{Bold=1}\n"
       "style 1 \"List One\" id=-1 base=-1 next=1 par{List=#0 ListLevel=1}\n"
       "style 2 \"Lost\" id=-1 base=-1 next=2 par{List=0}\n"
       "par 0 story=0 length=1 format{Style=1 List=#0 ListLevel=1} \"a\"\n"},
      {"a bullet of old-style numbering",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\\pard\\fi-360\\li720{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0"
       "{\\pntxtb\\'b7}}{\\pntext\\f1\\'b7\\tab}a}",
       "list 0 single=1 id=0\n"
       "level 0 start=0 style=23 text=\"\xC2\xB7\" align=0 follow=0 norestart=0 legal=0 par{FirstIndent=-360 "
       "LeftIndent=720} char{Font=\"Symbol\"} strings=\"\xC2\xB7\",\"\"\n"
       // The loader gives the levels below a bullet their default numbers.
           + kDefaultLevels1To8 +
       "par 0 story=0 length=1 format{FirstIndent=-360 LeftIndent=720 List=#0} {Font=\"Arial\"}\"a\"\n"},
      {"old-style numbering: texts before and after, the level of the paragraph; none without texts",
       "{\\rtf1{\\pn\\pnlvl3\\pnstart1}a\\par\\pard{\\pn\\pnlvl2\\pnprev\\pnstart4{\\pntxtb (}{\\pntxta )}}b}",
       // A paragraph below level 0 makes the list multi-level: the levels below are filled from the
       // level above, each indented further.
       "list 0 single=0 id=0\n"
       "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 strings=\"\",\".\"\n"
       "level 1 start=4 style=0 text=\"\\x00.(\\x01)\" align=0 follow=0 norestart=0 legal=0 prev=1 strings=\"(\",\")\"\n"
       "level 2 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=720} strings=\"(\",\")\"\n"
       "level 3 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=1440} strings=\"(\",\")\"\n"
       "level 4 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)(\\x04)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=2160} strings=\"(\",\")\"\n"
       "level 5 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)(\\x04)(\\x05)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=2880} strings=\"(\",\")\"\n"
       "level 6 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)(\\x04)(\\x05)(\\x06)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=3600} strings=\"(\",\")\"\n"
       "level 7 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)(\\x04)(\\x05)(\\x06)(\\x07)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=4320} strings=\"(\",\")\"\n"
       "level 8 start=4 style=0 text=\"\\x00.(\\x01)(\\x02)(\\x03)(\\x04)(\\x05)(\\x06)(\\x07)(\\x08)\" align=0 follow=0 norestart=0 legal=0 prev=1 par{FirstIndent=0 "
       "LeftIndent=5040} strings=\"(\",\")\"\n"
       "par 0 story=0 length=2 format{ListLevel=2} \"a\"{containerbreak}\n"
       "par 1 story=0 length=1 format{List=#0 ListLevel=1} \"b\"\n"},
      {"old-style numbering in a style",
       "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3{\\*\\pn\\pnlvlblt{\\pntxtb -}} Dash;}}\\pard\\s3 a}",
       "list 0 single=1 id=0\n"
       "level 0 start=0 style=23 text=\"-\" align=0 follow=0 norestart=0 legal=0 strings=\"-\",\"\"\n"
           + kDefaultLevels1To8 +
       "style 1 \"Dash\" id=-1 base=-1 next=1 par{List=#0 ListLevel=0}\n"
       "par 0 story=0 length=1 format{Style=1 List=#0} \"a\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtfMemory(c.rtf);
    // A failed load gives a null pointer, which the next line would dereference. The assertion
    // ends the whole test, so later cases do not run, whereas a mismatch in the dump lets them go
    // on.
    ASSERT_TRUE(doc);
    // The filtered dump is compared as a whole, so an extra list, level or style fails the case
    // just as a missing one does.
    EXPECT_EQ(ListLines(*doc), c.lines);
  }
}

// A list table marks the lists as resolved by the reader; old-style numbering alone leaves them
// to the merging step.
TEST(RtfLists, ListTableMarksListsResolved) {
  // An empty list table is enough to set the flag; it needs no list inside.
  struct Case {
    const char* rtf;
    bool resolved;
  } cases[] = {{"{\\rtf1{\\*\\listtable}x}", true}, {"{\\rtf1{\\pn\\pnlvlblt{\\pntxtb x}}x}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    // The context is filled by hand and ReadRtf called directly, because the flag lives in the
    // context and LoadRtfMemory hands back just the document. The document is declared before the
    // context, which keeps plain pointers into it, and so outlives it.
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    TDocReadContext ctx;
    ctx.Doc = doc.get();
    // Reading starts in the paragraph and section that the new document already has.
    ctx.CurPar = doc->Par(0);
    ctx.FirstSection = doc->Sections->Get<TSection>(0);
    // Pos and End point into this string's buffer, so it must stay alive and unchanged until
    // ReadRtf returns.
    std::string rtf = c.rtf;
    ctx.Pos = reinterpret_cast<const uint8_t*>(rtf.data());
    ctx.End = ctx.Pos + rtf.size();
    // The whole input is already in memory, between Pos and End, so there is nothing to refill
    // from.
    ctx.RefillLimit = kNoRefill;
    ctx.CharStyles = std::make_unique<TStyleList>();
    ctx.Tabs = std::make_unique<TTabTable>();
    ASSERT_TRUE(ReadRtf(ctx));
    // The masked bit is compared with 0 to make it a bool; its raw value need not equal true.
    EXPECT_EQ((ctx.Flags & rcfListsResolved) != 0, c.resolved);
  }
}

// Tab stops in a level definition belong to the level, not to the paragraph around the table.
TEST(RtfLists, LevelTabStopsStayWithTheLevel) {
  // The paragraph sets its stop at 300 before the table and the level sets one at 1440 inside it.
  // A leak in either direction would show as a second stop or a wrong position in one of the two
  // tables.
  std::unique_ptr<TDoc> doc = LoadRtfMemory(
      "{\\rtf1\\tx300 a{\\*\\listtable{\\list{\\listlevel\\tqr\\tx1440\\li1440}\\listid1}}"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}b}");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->ListOfLists->Count, 1);
  // A format stores a handle to its tab table, which the tab manager turns into the table itself.
  const TTabTable* level = TabManager()->Table(doc->ListOfLists->Get<TAutoList>(0)->Levels[0].ParFormat.Get(TParFormat::TabTable));
  ASSERT_TRUE(level);
  ASSERT_EQ(level->Count, 1);
  // A stop packs its position into the low 24 bits and its alignment into the four bits above
  // them. \tqr\tx1440 therefore reads back as 1440 here and as 2, right-aligned, on the next line.
  EXPECT_EQ(level->Stop(0) & 0xFFFFFF, 1440u);
  EXPECT_EQ((level->Stop(0) >> 24) & 15, 2u);
  const TTabTable* par = TabManager()->Table(doc->Par(0)->Format.Get(TParFormat::TabTable));
  ASSERT_TRUE(par);
  // The stop is set before "a" and must survive the table groups that stand between "a" and "b" in
  // the same paragraph.
  ASSERT_EQ(par->Count, 1);
  EXPECT_EQ(par->Stop(0) & 0xFFFFFF, 300u);
}

// Hostile nesting of list groups fails the load, or reads within the nesting bound.
TEST(RtfLists, DeeplyNestedListGroups) {
  // The depth counts copies of the opening text, each matched by one closing brace after the "x".
  // A text that opens several groups nests faster: the override call below opens three per copy,
  // so 40000 copies go 120000 groups deep.
  auto nested = [](const std::string& open, int depth) {
    std::string groups;
    for (int i = 0; i < depth; ++i) groups += open;
    groups += "x";
    for (int i = 0; i < depth; ++i) groups += "}";
    return groups;
  };
  // Each of the four calls nests a different kind of group, so the bound has to hold for list
  // tables, levels, overrides and old-style numbering alike. A null document is the expected
  // result.
  EXPECT_FALSE(LoadRtfMemory("{\\rtf1" + nested("{\\*\\listtable", 100000) + "}"));
  EXPECT_FALSE(LoadRtfMemory("{\\rtf1{\\*\\listtable{\\list" + nested("{\\listlevel", 100000) + "}}}"));
  EXPECT_FALSE(LoadRtfMemory("{\\rtf1" + nested("{\\*\\listoverridetable{\\listoverride{\\lfolevel", 40000) + "}"));
  EXPECT_FALSE(LoadRtfMemory("{\\rtf1" + nested("{\\*\\pn", 100000) + "}"));
  // Within the bound, the nested groups read and the text after them is kept.
  std::unique_ptr<TDoc> doc = LoadRtfMemory("{\\rtf1{\\*\\listtable{\\list" + nested("{\\listlevel", 200) + "\\listid1}}" +
                                      "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\ls1 y}");
  ASSERT_TRUE(doc);
  // The 200 nested levels sit inside one \list group, and \listid1 follows them there, so they
  // must still end up as a single list.
  EXPECT_EQ(doc->ListOfLists->Count, 1);
  EXPECT_EQ(doc->ParCount(), 1);
  // Counts just the "y". The "x" in the innermost level group is table text and must not reach the
  // paragraph.
  EXPECT_EQ(doc->Par(0)->Length, 1);
}

}  // namespace
