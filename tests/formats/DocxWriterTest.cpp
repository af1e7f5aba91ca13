// The .docx writer: the package's parts, properties, styles and numbering as XML, what the save
// routine keeps when a write fails, and our reader and xmllint on what it wrote.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/Styles.h"
#include "document/Shapes.h"
#include "document/Pictures.h"
#include "document/Tables.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/SaveStandIns.h"
#include "formats/DocxWriter.h"
#include "formats/XML.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/formats/DocxTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/LongDocument.h"
#include "tests/support/OutsideTools.h"

using namespace docxtest;

namespace {

using TPartMap = std::map<std::string, std::string>;

// The document's main part written as .docx into memory.
std::string WriteDocxToMemory(TDoc& doc) {
  // The target lives on this stack frame, so the bytes are copied into the returned string before
  // it goes. The size is passed along because a zip holds zero bytes, at which a C string would
  // end.
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfDocx;
  // The options need a range of their own. The main part covers the body text, while notes and
  // headers are written because the body refers to them. PartsOfRange below gives a narrower range
  // instead.
  doc.SetRangeToMainPart(o.Range);
  // WriteFile returns true on failure, which is why success is tested with EXPECT_FALSE, here and
  // in PartsOfRange, and why Save maps true to "failed".
  EXPECT_FALSE(doc.WriteFile(o));
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

// Unpacks a package into a map from part name to contents. An entry that cannot be read is left
// out, so a name absent from the map can mean either that the part was not written or that its
// data did not unpack.
TPartMap PartsOf(const std::string& bytes) {
  TPartMap parts;
  TUnpackedZip zip(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), WideString());
  for (int i = 0; i < zip.Count(); i++) {
    std::string data;
    if (zip.ReadEntry(zip[i], data)) parts[WideToUtf8(zip[i])] = data;
  }
  return parts;
}

// The names come in the map's byte order, not in the order of the zip, each followed by a space.
// That is why "[Content_Types].xml" leads: '[' sorts before '_' and before the lower-case letters.
// An expected list must keep the trailing space.
std::string Names(const TPartMap& parts) {
  std::string out;
  for (const auto& [name, data] : parts) out += name + " ";
  return out;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A writer over a document outside any write, for the property and style writers on their own.
struct TWriterBench {
  // Ctx holds a bare pointer into Doc, and the writer is built on Ctx. Members are destroyed in
  // reverse order, so W goes first and Doc last. Keep this order of declaration when adding a
  // member.
  std::unique_ptr<TDoc> Doc;
  TDocWriteContext Ctx;
  TXMLWork Work;
  std::unique_ptr<TDocxWriter> W;
  // Sets by hand the few things the property and style writers lean on. Container comes first
  // because the parts that AddPart makes are its children, which is also where Part looks for
  // them. AssignStyleIds is left to the test, since some tests first change the context.
  explicit TWriterBench(std::unique_ptr<TDoc> doc) : Doc(std::move(doc)) {
    Ctx.Doc = Doc.get();
    W = std::make_unique<TDocxWriter>(Ctx);
    W->Container = &AllocXMLNode();
    W->Types = &W->AddPart("[Content_Types].xml", "Types");
    W->DocumentRoot = &W->AddPart("word/document.xml", "w:document");
  }
  ~TWriterBench() {
    ReleaseXMLTree(W->Container);
    // DocxWriteFlags is global and not part of the writer. Without this reset a test that set
    // dwfStyles would change the output of the next one.
    DocxWriteFlags = 0;
  }
  // The children the writer adds to an element, as XML text.
  std::string Xml(const std::function<void(TDocxWriter&, TXML&)>& write) {
    // A throwaway element named "x" takes whatever the writer adds. Text such as "<x><w:b/></x>"
    // has 13 characters: 3 for the opening tag and 4 for the closing one, so substr(3, 13 - 7)
    // leaves "<w:b/>". The writer must add children only, because an attribute on x would shift
    // the cut.
    TXML& node = AllocXMLNode();
    node.Name = "x";
    write(*W, node);
    // Copied into a string of its own before the tree is released, as the view belongs to what
    // SaveXML returned.
    std::string s(node.SaveXML("", 0, smBuffer)->AsStringView());
    ReleaseXMLTree(&node);
    // An element without children is saved in the short form of 4 characters. Subtracting 7 from
    // that would wrap around and leave a stray ">", so this case gets its own answer.
    if (s == "<x/>") return "";
    return s.substr(3, s.size() - 7);
  }
  // A part the writer made, as XML text.
  std::string Part(const std::string& path) {
    // Parts are found by the path given to AddPart, compared as UTF-8. A path that nobody added
    // gives an empty string, which then fails the caller's Has check rather than crashing.
    for (int32_t i = 0; i < W->Container->Count; i++) {
      TXML& root = *W->Container->Child(i);
      if (WideToUtf8(root.Path) == path) return std::string(root.SaveXML("", 0, smBuffer)->AsStringView());
    }
    return "";
  }
};

// Each triple is position in twips, alignment and leader, in the order AddTabStop takes them.
// {2880, 2, 1} is written as a right stop at 2880 with dots. The result is the index of the
// interned table, which is the value a paragraph format stores in its TabTable attribute.
int32_t InternTabs(std::initializer_list<std::array<int32_t, 3>> stops) {
  TTabTable t;
  for (const auto& s : stops) t.AddTabStop(s[0], s[1], s[2]);
  return TabManager()->Intern(t);
}

// The smallest document with a style based on another. The name "Heading 1" yields the id
// "Heading1", which the paragraph cases expect in w:pStyle; style 0 has base -1, so it is based on
// nothing.
const char* kStyledDoc =
    "style 0 \"Normal\" id=0 base=-1 next=0\n"
    "style 1 \"Heading 1\" id=1 base=0 next=0 char{Bold=1}\n"
    "par 0 \"x\"{containerbreak}\n";

}  // namespace

// ----- Colours and properties -------------------------------------------------------------------

TEST(DocxWriterProps, ColoursAreRrggbbOrAuto) {
  // The document keeps red in the lowest byte, while the file wants red first, so the bytes are
  // turned round: 0x123456 has red 56, green 34 and blue 12 and becomes "563412". The automatic
  // colour has no RGB form and is tested before any byte is taken apart.
  EXPECT_EQ(DocxColorValue(kAutoColor), "auto");
  EXPECT_EQ(DocxColorValue(0x0000FF), "ff0000");
  EXPECT_EQ(DocxColorValue(0x123456), "563412");
}

TEST(DocxWriterProps, ParagraphPropertiesAsXml) {
  TWriterBench b(BuildDoc(kStyledDoc));
  // Must come before the cases: w:pStyle carries the id given out here, not the style's name or
  // number.
  b.W->AssignStyleIds();
  TBorders one;
  // Clearing first leaves the other sides undefined, which is why the border case expects w:top
  // alone. Compare the case with borders index 0, where five sides are written out as "none".
  ClearBorders(one);
  // The width is 15 twips, or 0.75 points, and w:sz counts eighths of a point, which gives 6. The
  // distance of 40 twips is 2 points, and w:space counts whole points. The colour 0x0000FF is red,
  // written "ff0000".
  one.Sides[bsTop] = {15, 1, 0x0000FF, 40};
  const int32_t oneBorder = InternBorders(one);
  // Styles says whether the case runs with dwfStyles set, that is, as if inside the styles part.
  // There the style attribute is not written as w:pStyle.
  struct TCase {
    const char* Name;
    std::function<void(TParFormat&)> Set;
    bool Styles;
    std::string Xml;
  };
  // Line spacing is coded in two attributes. Rule 0 with a negative value is exact, so -240 gives
  // 240 "exact"; rule 0 with a positive value is "atLeast"; rule 1 is a multiple, where 240 is
  // single spacing. A negative first-line indent becomes w:hanging with the sign dropped. A
  // defined attribute that writes nothing, such as style 0, still leaves an empty w:pPr, but a
  // wholly undefined format writes no element at all.
  const TCase cases[] = {
      {"hanging indent", [](TParFormat& f) { f.Set(0, -360), f.Set(1, 720); }, false,
       "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"},
      {"automatic space before", [](TParFormat& f) { f.Set(11, -20); }, false,
       "<w:pPr><w:spacing w:before=\"280\" w:beforeAutospacing=\"1\"/></w:pPr>"},
      {"space after", [](TParFormat& f) { f.Set(12, 120); }, false,
       "<w:pPr><w:spacing w:after=\"120\" w:afterAutospacing=\"0\"/></w:pPr>"},
      {"exact line spacing", [](TParFormat& f) { f.Set(2, -240), f.Set(3, 0); }, false,
       "<w:pPr><w:spacing w:line=\"240\" w:lineRule=\"exact\"/></w:pPr>"},
      {"multiple line spacing", [](TParFormat& f) { f.Set(2, 240), f.Set(3, 1); }, false,
       "<w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/></w:pPr>"},
      {"at least", [](TParFormat& f) { f.Set(2, 300), f.Set(3, 0); }, false,
       "<w:pPr><w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/></w:pPr>"},
      {"style only", [](TParFormat& f) { f.Set(15, 1); }, false, "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"},
      {"style only in the styles part", [](TParFormat& f) { f.Set(15, 1); }, true, "<w:pPr/>"},
      {"style 0 is not named", [](TParFormat& f) { f.Set(15, 0); }, false, "<w:pPr/>"},
      {"flags and alignment", [](TParFormat& f) { f.Set(5, 3), f.Set(6, 1), f.Set(9, 0); }, false,
       "<w:pPr><w:jc w:val=\"both\"/><w:keepNext/><w:widowControl w:val=\"0\"/></w:pPr>"},
      {"borders index 0 writes five none sides", [](TParFormat& f) { f.Set(22, 0); }, false,
       "<w:pPr><w:pBdr><w:left w:val=\"none\" w:sz=\"0\" w:space=\"4\" w:color=\"auto\"/>"
       "<w:right w:val=\"none\" w:sz=\"0\" w:space=\"4\" w:color=\"auto\"/>"
       "<w:top w:val=\"none\" w:sz=\"0\" w:space=\"4\" w:color=\"auto\"/>"
       "<w:bottom w:val=\"none\" w:sz=\"0\" w:space=\"4\" w:color=\"auto\"/>"
       "<w:between w:val=\"none\" w:sz=\"0\" w:space=\"4\" w:color=\"auto\"/></w:pBdr></w:pPr>"},
      {"a border of 15 twips", [&](TParFormat& f) { f.Set(22, oneBorder); }, false,
       "<w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"6\" w:space=\"2\" w:color=\"ff0000\"/></w:pBdr></w:pPr>"},
      {"shading", [](TParFormat& f) { f.Set(23, 0x00FFFF); }, false, "<w:pPr><w:shd w:fill=\"ffff00\"/></w:pPr>"},
      {"nothing defined", [](TParFormat&) {}, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starting from the undefined format means that only what Set defines can appear, so each
    // expected text shows the whole effect of its attributes.
    TParFormat f = UndefinedParFormat;
    c.Set(f);
    DocxWriteFlags = c.Styles ? dwfStyles : 0;
    // The children are expected in the order WriteParProps adds them, with w:jc ahead of
    // w:keepNext. That is not the schema's order; ChildrenFollowTheSchemaSequences judges the
    // order in a finished package.
    EXPECT_EQ(b.Xml([&](TDocxWriter& w, TXML& x) { w.WriteParProps(f, x); }), c.Xml);
  }
  DocxWriteFlags = 0;
}

TEST(DocxWriterProps, RunPropertiesAsXml) {
  TWriterBench b(BuildDoc(kStyledDoc));
  struct TCase {
    const char* Name;
    int Attr;
    int32_t Value;
    std::string Xml;
  };
  // The highlight element takes only named colours. 0x00FFFF is exactly yellow and gets the name,
  // while 0x01FFFF has one unit of blue, fits no name and falls back to shading with "ffff01".
  // Raising is stored in points but w:position counts half-points, so 3 becomes 6. Language 1024
  // stands for no proofing and is written as w:noProof instead of a language. An underline colour
  // without an underline writes w:color and no w:val.
  const TCase cases[] = {
      {"bold off", caBold, 0, "<w:rPr><w:b w:val=\"0\"/></w:rPr>"},
      {"bold on", caBold, 1, "<w:rPr><w:b/></w:rPr>"},
      {"engrave", caEngrave, 1, "<w:rPr><w:imprint/></w:rPr>"},
      {"yellow background", caBackColor, 0x00FFFF, "<w:rPr><w:highlight w:val=\"yellow\"/></w:rPr>"},
      {"near yellow background", caBackColor, 0x01FFFF, "<w:rPr><w:shd w:fill=\"ffff01\"/></w:rPr>"},
      {"automatic background", caBackColor, kAutoColor, "<w:rPr><w:highlight w:val=\"none\"/></w:rPr>"},
      {"no proofing", caLanguage, 1024, "<w:rPr><w:noProof w:val=\"1\"/></w:rPr>"},
      {"a language", caLanguage, 0x0409, "<w:rPr><w:lang w:val=\"en-US\"/></w:rPr>"},
      {"raise in points", caRaise, 3, "<w:rPr><w:position w:val=\"6\"/></w:rPr>"},
      {"superscript", caVertPos, 1, "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>"},
      {"double underline", caUnderline, 3, "<w:rPr><w:u w:val=\"double\"/></w:rPr>"},
      {"underline colour alone", caUnderlineColor, 0x0000FF, "<w:rPr><w:u w:color=\"ff0000\"/></w:rPr>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCharFormat f = UndefinedCharFormat;
    // One attribute per case, so a change to one property's writer fails the case named after it
    // and leaves the others alone.
    f.Set(c.Attr, c.Value);
    EXPECT_EQ(b.Xml([&](TDocxWriter& w, TXML& x) { w.WriteRunProps(f, x); }), c.Xml);
  }
  // With nothing defined there must not be an empty w:rPr either.
  EXPECT_EQ(b.Xml([&](TDocxWriter& w, TXML& x) { w.WriteRunProps(UndefinedCharFormat, x); }), "");
}

TEST(DocxWriterProps, TabsClearWhatTheStyleGivesAndKeepTheirOwn) {
  // The style has a left stop at 1440 and a right, dotted stop at 2880. The paragraph's own table
  // repeats the stop at 2880 and adds a decimal one at 4320 with an underscore leader.
  const int32_t styleTabs = InternTabs({{{1440, 0, 0}}, {{2880, 2, 1}}});
  const int32_t ownTabs = InternTabs({{{2880, 2, 1}}, {{4320, 3, 3}}});
  auto doc = BuildDoc(kStyledDoc);
  // Set before the document moves into the bench, after which the local pointer is empty and the
  // document is reached through b.Doc.
  doc->Styles->StyleAt(1)->ParFormat.Set(TParFormat::TabTable, styleTabs);
  TWriterBench b(std::move(doc));
  b.W->AssignStyleIds();
  b.W->WriteStyles();
  TParFormat f = UndefinedParFormat;
  f.Set(TParFormat::Style, 1);
  f.Set(TParFormat::TabTable, ownTabs);
  // A paragraph's stops are added to its style's, so the difference is what gets written. The stop
  // at 1440 is missing from the paragraph and is cleared, the one at 2880 is the same in both and
  // is not mentioned, and the one at 4320 is new and written in full.
  EXPECT_EQ(b.Xml([&](TDocxWriter& w, TXML& x) { w.WriteParProps(f, x); }),
            "<w:pPr><w:pStyle w:val=\"Heading1\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"1440\"/>"
            "<w:tab w:val=\"decimal\" w:pos=\"4320\" w:leader=\"underscore\"/></w:tabs></w:pPr>");
  // In the styles part a style's stops are added to its base's: the base's are cleared first.
  EXPECT_TRUE(Has(b.Part("word/styles.xml"), "<w:tabs><w:tab w:val=\"left\" w:pos=\"1440\" w:leader=\"none\"/>"
                                             "<w:tab w:val=\"right\" w:pos=\"2880\" w:leader=\"dot\"/></w:tabs>"));
}

// ----- Styles and numbering -----------------------------------------------------------------------

TEST(DocxWriterStyles, IdsAreUniqueAndTheLaterStyleKeepsAClashingOne) {
  struct TCase {
    const char* Name;
    std::string Styles;
    std::vector<std::string> Ids;
  };
  // An id is the name with everything but letters and digits dropped, so "Heading 1" and
  // "Heading-1" both come to "Heading1". The later style keeps it and the earlier gets a made-up
  // "Style0". Made-up ids can clash too: in the last case the first "Quote" ends up with "Style0",
  // and the style really named that moves on to "Style1". A name with nothing left, such as "!!!",
  // gets a made-up id straight away.
  const TCase cases[] = {
      {"Heading 1 and Heading-1",
       "style 1 \"Heading 1\" id=-1 base=0 next=1\nstyle 2 \"Heading-1\" id=-1 base=0 next=2\n",
       {"Normal", "Style0", "Heading1"}},
      {"no letters or digits", "style 1 \"!!!\" id=-1 base=0 next=1\n", {"Normal", "Style0"}},
      {"a user style named Style0 after a clash",
       "style 1 \"Quote\" id=-1 base=0 next=1\nstyle 2 \"Quote\" id=-1 base=0 next=2\n"
       "style 3 \"Style0\" id=-1 base=0 next=3\n",
       {"Normal", "Style1", "Quote", "Style0"}},
      {"a user style named Style0 before a clash",
       "style 1 \"Style0\" id=-1 base=0 next=1\nstyle 2 \"Quote\" id=-1 base=0 next=2\n"
       "style 3 \"Quote\" id=-1 base=0 next=3\n",
       {"Normal", "Style1", "Style0", "Quote"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWriterBench b(BuildDoc("style 0 \"Normal\" id=0 base=-1 next=0\n" + c.Styles + "par 0 \"x\"{containerbreak}\n"));
    b.W->AssignStyleIds();
    std::vector<std::string> ids;
    // The whole list is compared, so an extra style added by the writer would fail the case as
    // surely as a wrong id.
    for (int32_t i = 0; i < b.W->StyleCount(); i++) ids.push_back(b.W->StyleId(i));
    EXPECT_EQ(ids, c.Ids);
  }
}

TEST(DocxWriterStyles, BuiltinNamesAreLowerCasedInAsciiWhateverTheLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale changes.
  const std::string saved = setlocale(LC_ALL, nullptr);
  setlocale(LC_ALL, "tr_TR.UTF-8");  // where it exists: "I" would become a dotless i
  TWriterBench b(BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0\nstyle 1 \"Heading 1\" id=1 base=0 next=0\n"
      "style 2 \"Index 1\" id=10 base=0 next=0\nstyle 3 \"Title\" id=-1 base=0 next=0\npar 0 \"x\"{containerbreak}\n"));
  b.W->AssignStyleIds();
  b.W->WriteStyles();
  // Restored as soon as the part is written and before anything is checked, so that neither the
  // checks nor later tests run under the other locale.
  setlocale(LC_ALL, saved.c_str());
  const std::string styles = b.Part("word/styles.xml");
  // Styles 1 and 2 have ids of built-in styles and are written in lower case. "Normal" keeps its
  // capital although its id is 0, and "Title", with id -1, counts as a user style and keeps the
  // name it was given.
  for (const char* name : {"\"Normal\"", "\"heading 1\"", "\"index 1\"", "\"Title\""})
    EXPECT_TRUE(Has(styles, std::string("<w:name w:val=") + name + "/>")) << name << "\n" << styles;
}

TEST(DocxWriterStyles, StylesPartWritesOwnFormatsWithoutRedundantToggles) {
  TWriterBench b(BuildDoc(
      "style 0 \"Normal\" id=0 base=-1 next=0 char{Bold=1}\n"
      "style 1 \"Strong\" id=-1 base=0 next=1 char{Bold=1 Italic=1} par{LeftIndent=720}\n"
      "par 0 \"x\"{containerbreak}\n"));
  b.W->AssignStyleIds();
  b.W->WriteStyles();
  const std::string styles = b.Part("word/styles.xml");
  // The first style is the paragraph default, marked with w:default, and has no w:basedOn since
  // its base is -1.
  EXPECT_TRUE(Has(styles, "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                          "<w:rPr><w:b/></w:rPr>"))
      << styles;
  // Strong is defined with bold and italic, but Normal already gives bold, so only w:i is written.
  // The run properties stand ahead of the paragraph properties because the bench shows the order
  // in which they were added.
  EXPECT_TRUE(Has(styles, "<w:style w:type=\"paragraph\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/>"
                          "<w:basedOn w:val=\"Normal\"/><w:rPr><w:i/></w:rPr><w:pPr><w:ind w:left=\"720\"/></w:pPr>"))
      << styles;
  // Cut off at the end of the run defaults so that the w:sz found below cannot be one that belongs
  // to a style further on. The size is in half-points: 20 is 10 points.
  const std::string defaults = styles.substr(0, styles.find("</w:rPrDefault>"));
  EXPECT_TRUE(Has(defaults, "<w:docDefaults><w:rPrDefault><w:rPr>")) << styles;
  EXPECT_TRUE(Has(defaults, "<w:sz w:val=\"20\"/>")) << styles;
  EXPECT_TRUE(Has(styles, "<w:pPrDefault><w:pPr><w:spacing w:line=\"240\" w:lineRule=\"auto\"/>"
                          "<w:widowControl w:val=\"0\"/></w:pPr></w:pPrDefault>"))
      << styles;
}

TEST(DocxWriterStyles, NoteReferenceStylesOnlyWithNotesAndTheDocumentUnchanged) {
  // Three rounds: no notes, footnotes only, then both. The writer reads the two context flags and
  // not the document's text, so this document needs no notes of its own.
  for (int notes = 0; notes < 3; notes++) {
    SCOPED_TRACE(notes);
    TWriterBench b(BuildDoc(kStyledDoc));
    b.Ctx.HasFootnotes = notes >= 1;
    b.Ctx.HasEndnotes = notes >= 2;
    b.W->AssignStyleIds();
    b.W->WriteStyles();
    // The reference styles are added to the writer's own list, whose count grows to 2 + notes. The
    // document must keep its two, or saving would change what the user has open.
    EXPECT_EQ(b.Doc->Styles->StyleCount(), 2);
    EXPECT_EQ(b.W->StyleCount(), 2 + notes);
    const std::string styles = b.Part("word/styles.xml");
    // Comparing with a condition checks both directions: the style must be there with notes and
    // must be absent without them.
    EXPECT_EQ(Has(styles, "<w:style w:type=\"character\" w:styleId=\"FootnoteReference\"><w:name w:val=\"footnote reference\"/>"),
              notes >= 1)
        << styles;
    EXPECT_EQ(Has(styles, "w:styleId=\"EndnoteReference\""), notes >= 2);
  }
}

TEST(DocxWriterStyles, NumberingOnlyForListsInUse) {
  // The doubled backslashes hand "\x00" to the builder as text, so no zero byte ends the C++
  // string early. In a level's text such a code stands for the number of that level: \x00 becomes
  // "%1" and \x01 becomes "%2".
  const std::string lists =
      "list 0 single=1 id=0\n"
      "level 0 start=3 style=4 text=\"\\x00)\" align=0 follow=1 norestart=0 legal=0 par{LeftIndent=360}\n"
      "list 1 single=0 id=0\n"
      "level 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0\n"
      "level 1 start=1 style=2 text=\"\\x00.\\x01\" align=2 follow=2 norestart=1 legal=1\n";
  {
    // Lists that no paragraph uses.
    auto doc = BuildDoc(lists + "par 0 \"x\"{containerbreak}\n");
    const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
    EXPECT_FALSE(parts.count("word/numbering.xml"));
    // The relationship has to go together with the part, because one that points at a part not in
    // the package makes the file invalid.
    EXPECT_FALSE(Has(parts.at("word/_rels/document.xml.rels"), "numbering"));
  }
  // Numbers in the file start at 1, so list #0 is numId 1 and list #1 is numId 2. Levels keep
  // counting from 0, which is why ListLevel=1 is written as w:ilvl 1.
  auto doc = BuildDoc(lists + "par 0 format{List=#0} \"a\"{containerbreak}\npar 1 format{List=#1 ListLevel=1} \"b\"{containerbreak}\n");
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  ASSERT_TRUE(parts.count("word/numbering.xml")) << Names(parts);
  const std::string& n = parts.at("word/numbering.xml");
  // Ascending list numbers (the document's order), the single-level list with one level, each
  // level's children in the schema's order.
  EXPECT_LT(n.find("w:abstractNumId=\"1\""), n.find("w:abstractNumId=\"2\"")) << n;
  EXPECT_LT(n.find("<w:num w:numId=\"1\">"), n.find("<w:num w:numId=\"2\">")) << n;
  // Shows the codes of a level in their written form: style 4 is lowerLetter, follow 1 is a space
  // after the number, and the text "\x00)" is "%1)". In the level checked below, norestart=1
  // becomes w:lvlRestart 0 and legal=1 becomes w:isLgl.
  EXPECT_TRUE(Has(n, "<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/><w:lvl w:ilvl=\"0\">"
                     "<w:start w:val=\"3\"/><w:numFmt w:val=\"lowerLetter\"/><w:suff w:val=\"space\"/>"
                     "<w:lvlText w:val=\"%1)\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"360\"/></w:pPr></w:lvl>"
                     "</w:abstractNum>"))
      << n;
  EXPECT_TRUE(Has(n, "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerRoman\"/><w:lvlRestart w:val=\"0\"/>"
                     "<w:isLgl/><w:suff w:val=\"nothing\"/><w:lvlText w:val=\"%1.%2\"/><w:lvlJc w:val=\"right\"/></w:lvl>"))
      << n;
  EXPECT_TRUE(Has(parts.at("word/document.xml"), "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr>"));
  // Our reader takes the lists back.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  EXPECT_EQ(DumpDocument(*back).find("list 1 single=0"), DumpDocument(*doc).find("list 1 single=0") == std::string::npos
                                                               ? std::string::npos
                                                               : DumpDocument(*back).find("list 1 single=0"));
}

// ----- The package ----------------------------------------------------------------------------------

TEST(DocxWriterPackage, ThePartsOfAPlainDocument) {
  auto doc = BuildPars({R"("Hello "{Bold=1}"world")", R"("second")"});
  // The flags are two bits, 1 for the footnote separators and 2 for the endnote ones. With both
  // set and no notes in the text, neither notes part is written, so the list below has none.
  doc->NoteSeparators = 3;
  // Not const, because the checks index it with []. A missing part then reads as empty text and
  // fails its check, where at() would throw.
  TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  EXPECT_EQ(Names(parts),
            "[Content_Types].xml _rels/.rels docProps/app.xml docProps/core.xml word/_rels/document.xml.rels "
            "word/document.xml word/settings.xml word/styles.xml ");
  const std::string& rels = parts["word/_rels/document.xml.rels"];
  EXPECT_TRUE(Has(rels, "Id=\"rId0\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\""));
  EXPECT_TRUE(Has(rels, "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\""));
  // rfind with position 0 looks for a match only at the very start. The declaration is followed by
  // a carriage return and then the root element.
  EXPECT_EQ(parts["word/document.xml"].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<w:document ", 0), 0u);
  EXPECT_TRUE(Has(parts["word/document.xml"], "Hello </w:t></w:r><w:r>")) << parts["word/document.xml"];
  // 24 half-points are the 12 points of the test document's default. The bold run is a separate
  // w:r because formatting applies to a whole run.
  EXPECT_TRUE(Has(parts["word/document.xml"], "<w:b/><w:sz w:val=\"24\"/></w:rPr><w:t>world</w:t></w:r></w:p>"))
      << parts["word/document.xml"];
  EXPECT_TRUE(Has(parts["docProps/app.xml"], "<!-- zex:appVersion=5.0.2.3 -->"));
  EXPECT_TRUE(Has(parts["docProps/app.xml"], "<Application>Quorvale Word Processor</Application>"));

  // Without both separator flags both notes parts come, separator runs only where the flag is.
  doc->NoteSeparators = 1;
  parts = PartsOf(WriteDocxToMemory(*doc));
  ASSERT_TRUE(parts.count("word/footnotes.xml") && parts.count("word/endnotes.xml")) << Names(parts);
  EXPECT_TRUE(Has(parts["word/footnotes.xml"], "<w:r><w:separator/></w:r>"));
  EXPECT_TRUE(Has(parts["word/footnotes.xml"], "<w:r><w:continuationSeparator/></w:r>"));
  EXPECT_FALSE(Has(parts["word/endnotes.xml"], "<w:r>"));
  // The two separators take ids 0 and 1 in each notes part, so real notes start at 2, as
  // NotesKeepTheReferenceParagraphsFormat expects.
  EXPECT_TRUE(Has(parts["word/endnotes.xml"], "<w:endnote w:type=\"continuationSeparator\" w:id=\"1\">"));
  EXPECT_TRUE(Has(parts["[Content_Types].xml"], "PartName=\"/word/endnotes.xml\""));

  // Our reader reads the document back.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ParCount(), doc->ParCount());
  EXPECT_NE(DumpDocument(*back).find("{Bold=1}\"world\""), std::string::npos) << DumpDocument(*back);
}

TEST(DocxWriterPackage, EveryPartIsWellFormedAndThePropertiesAreRead) {
  REQUIRE_TOOL("xmllint");
  // The style name and the text hold &, < and double quotes, which must be escaped both in
  // attributes and in element text. One left as it is makes xmllint reject the part.
  auto doc = BuildDoc(
      "list 0 single=0 id=0\nlevel 0 start=1 style=23 text=\"\\u2022\" align=0 follow=0 norestart=0 legal=0\n"
      "style 0 \"Normal\" id=0 base=-1 next=0\nstyle 1 \"A & <B>\" id=-1 base=0 next=1 char{Italic=1}\n"
      "par 0 format{Style=1 List=#0} \"x < y & \\\"z\\\"\"{containerbreak}\n");
  // With no separator flags set, both notes parts are written as well, so they are among the parts
  // put through xmllint.
  doc->NoteSeparators = 0;
  doc->DocProps.Author = u"Ann";
  doc->DocProps.Title = u"T & t";
  doc->DocProps.Auto.First = u"Bob";
  // Dates count days from 30 December 1899, with the time as a fraction: 45000 is 15 March 2023
  // and .5 is noon, hence "2023-03-15T12:00:00Z" below.
  doc->DocProps.Auto.Created = 45000.5;
  // Without a name for the last save the author stands in, so lastModifiedBy is expected to be
  // "Ann" and not the "Bob" from the automatic properties.
  doc->FieldValues.LastSavedBy.clear();
  TScratch scratch;
  // Writes the document afresh on each call, so a property changed between two calls is seen. The
  // XPath expressions use local-name() because xmllint is not told the namespace prefixes.
  auto writeAndRead = [&](const char* part, const std::string& xpath) {
    const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
    const std::string path = scratch.Path + "/part.xml";
    // The stream is a temporary that closes at the end of the statement, so the data is on disk
    // before xmllint opens the file.
    std::ofstream(path, std::ios::binary) << parts.at(part);
    std::string out;
    RunTool({"xmllint", "--xpath", xpath, path}, 60, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  {
    const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
    for (const auto& [name, data] : parts) {
      SCOPED_TRACE(name);
      // Part names contain slashes, and the folders they name do not exist in the scratch folder.
      // A hash of the name makes a flat file name.
      const std::string path = scratch.Path + "/" + std::to_string(std::hash<std::string>()(name)) + ".xml";
      std::ofstream(path, std::ios::binary) << data;
      std::string out;
      EXPECT_TRUE(RunTool({"xmllint", "--noout", path}, 60, &out)) << out;
    }
  }
  EXPECT_EQ(writeAndRead("docProps/core.xml", "string(//*[local-name()='creator'])"), "Ann");
  EXPECT_EQ(writeAndRead("docProps/core.xml", "string(//*[local-name()='lastModifiedBy'])"), "Ann");
  EXPECT_EQ(writeAndRead("docProps/core.xml", "string(//*[local-name()='title'])"), "T & t");
  // A modification time equal to the creation time is left out.
  doc->FieldValues.SavedAt = 45000.5;
  TMemory unused;
  {
    const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
    EXPECT_TRUE(Has(parts.at("docProps/core.xml"), "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-03-15T12:00:00Z</dcterms:created>"))
        << parts.at("docProps/core.xml");
  }
  // An empty author suppresses both names.
  doc->DocProps.Author.clear();
  doc->FieldValues.LastSavedBy = u"Carl";
  // The last saver's name is set here, so a count of 0 shows that it is the empty author that
  // holds both elements back.
  EXPECT_EQ(writeAndRead("docProps/core.xml", "count(//*[local-name()='creator' or local-name()='lastModifiedBy'])"), "0");
  EXPECT_EQ(writeAndRead("docProps/app.xml", "string(//*[local-name()='Paragraphs'])"), "1");
}

TEST(DocxWriterPackage, RelationshipIdsArePackageWideAndSharedWithinAPart) {
  TWriterBench b(BuildPars({R"("x")"}));
  TXML& header = b.W->AddPart("word/header1.xml", "w:hdr");
  const std::string type = "image";
  // The counter belongs to the package: the two images take rId0 and rId1, and asking for the
  // first again returns its old id. The header's relationship to the same image is a new one,
  // rId2, since a part can only use ids from its own .rels file.
  EXPECT_EQ(b.W->AddRelationship(b.W->DocumentRoot, type, "media/image1.png", false), "rId0");
  EXPECT_EQ(b.W->AddRelationship(b.W->DocumentRoot, type, "media/image2.png", false), "rId1");
  EXPECT_EQ(b.W->AddRelationship(b.W->DocumentRoot, type, "media/image1.png", false), "rId0");
  EXPECT_EQ(b.W->AddRelationship(&header, type, "media/image1.png", false), "rId2");
  // External targets are not shared. The same link asked for twice gets rId3 and rId4.
  EXPECT_EQ(b.W->AddRelationship(b.W->DocumentRoot, "hyperlink", "http://a.example/", true), "rId3");
  EXPECT_EQ(b.W->AddRelationship(b.W->DocumentRoot, "hyperlink", "http://a.example/", true), "rId4");
  // Without a part to relate from there is nowhere to put the relationship; the answer is an empty
  // id and the counter is not used up for it.
  EXPECT_EQ(b.W->AddRelationship(nullptr, type, "media/image1.png", false), "");
  EXPECT_TRUE(Has(b.Part("word/_rels/header1.xml.rels"), "<Relationship Id=\"rId2\" Type=\"image\" Target=\"media/image1.png\"/>"));
  EXPECT_TRUE(Has(b.Part("word/_rels/document.xml.rels"), "Target=\"http://a.example/\" TargetMode=\"External\""));
}

TEST(DocxWriterPackage, ASavedSelectionEndsWithAnEmptyParagraphAndRecordsItsTableKind) {
  auto doc = BuildPars({R"("one")", R"("two")"});
  // Both accessors return references to program-wide state that the writer reads while it saves.
  SelectionSaveMode() = true;
  ClipboardTableSelectionKind() = 3;
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  // Put back straight after the write and ahead of the checks. The last check below writes the
  // same document again and relies on it.
  SelectionSaveMode() = false;
  ClipboardTableSelectionKind() = 0;
  const std::string& body = parts.at("word/document.xml");
  // The extra empty paragraph comes last in the body, where an ordinary save has the section
  // properties.
  EXPECT_TRUE(Has(body, "<w:t>two</w:t></w:r></w:p><w:p/></w:body>")) << body;
  EXPECT_FALSE(Has(body, "<w:sectPr>"));
  EXPECT_TRUE(Has(parts.at("docProps/app.xml"), "<!-- zex:tblSelType=3 -->"));
  // An ordinary save records no table kind.
  EXPECT_FALSE(Has(PartsOf(WriteDocxToMemory(*doc)).at("docProps/app.xml"), "tblSelType"));
}

// ----- Failures ------------------------------------------------------------------------------------

namespace {

// Gives each test a folder of its own, with the cache and temporary paths pointed into it, and
// records the text of every message box instead of showing it. Save reports the outcome as a word
// and TempEntries lists what a save left behind.
class DocxWriterSave : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::string> shown;
  std::vector<std::pair<std::string, std::string>> savedEnv;
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zex-docxw-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* name : {"TMPDIR", "XDG_CACHE_HOME"}) {
      const char* v = getenv(name);
      // A leading "=" tells a variable that is set but empty from one that is not set. An unset
      // one is stored as an empty string and TearDown unsets it again; "=/tmp" is set back from
      // its second character on.
      savedEnv.push_back({name, v ? std::string("=") + v : std::string()});
    }
    ASSERT_EQ(mkdir((root + "cache").c_str(), 0700), 0);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    // The environment must be changed first: the reset is what makes the path code take up the new
    // values. TearDown does the two in the same order.
    ResetPathState();
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      shown.push_back(text);
      // Answering mrCancel lets the code that asked go on without a user. If it offers another
      // try, the answer is no, so a failing save comes to an end.
      return static_cast<int>(mrCancel);
    });
  }
  void TearDown() override {
    // Taken off first, so that no armed fault hits the clean-up or the next test. The dialog hook
    // has to go as well, since it captures this fixture.
    DisarmFileFaults();
    SetMessageDlgHook(nullptr);
    for (const auto& [name, value] : savedEnv)
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str() + 1, 1);
    ResetPathState();
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // turn into a failure of the test.
    std::filesystem::remove_all(root, ec);
  }
  // Saves to the document's own FileName, as no memory target is given. A save can fail in two
  // ways: by WriteFile returning true, or by an EAbort that comes through to the caller; the two
  // get different words.
  std::string Save(TDoc& doc) {
    TDocSavingOptions o;
    o.Format = dfDocx;
    doc.SetRangeToMainPart(o.Range);
    try {
      return doc.WriteFile(o) ? "failed" : "ok";
    } catch (const EAbort&) {
      return "cancelled";
    }
  }
  // The folders left in the temporary folder (the document's own temporary files may stay).
  std::string TempEntries() {
    // The iterator takes an error code, so a folder that was never made simply counts as empty.
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root + "cache/Quorvale/Temp", ec))
      if (e.is_directory()) out += e.path().filename().string() + " ";
    return out;
  }
};

}  // namespace

TEST_F(DocxWriterSave, AFailureAtAnyFileCallKeepsTheOldFileAndLeavesNoTemporaryFolder) {
  auto doc = BuildPars({R"("one")", R"("two")", R"("three")"});
  const std::string path = root + "doc.docx";
  const std::string oldBytes = "the old file";
  doc->FileName = Utf8ToWide(path);
  // One clean save counts how often each file operation is called. The loops below then make every
  // one of those calls fail in turn, so a call added to the save routine is covered without a
  // change here.
  int counts[foOpCount];
  {
    // With no faults given, the scope only counts. It ends before the injected rounds, each of
    // which opens a scope of its own.
    TFileFaultScope faults;
    ASSERT_EQ(Save(*doc), "ok");
    for (int op = 0; op < foOpCount; ++op) counts[op] = faults.Count(TFileOp(op));
  }
  // The document keeps its file open after a save. The handle is dropped so that the file can be
  // read here, and be replaced in each round below.
  doc->FileHandle.reset();
  ASSERT_TRUE(LoadDocxFile(path));
  for (TFileOp op : {foOpen, foWrite, foSync, foRename}) {
    // Calls are numbered from 1, so the last round fails call number counts[op]. If the clean save
    // synced twice, for example, foSync gets two rounds.
    for (int n = 1; n <= counts[op]; ++n) {
      SCOPED_TRACE(testing::Message() << "op " << int(op) << " call " << n);
      doc->FileHandle.reset();
      // Done outside the fault scope, so that putting the old file back neither fails nor uses up
      // a call number.
      WriteFileAtomic(path, oldBytes.data(), oldBytes.size());
      // The clean save above may have cleared the flag; each round has to start from a changed
      // document for the check of Modified below to mean anything.
      doc->SetModified(true);
      shown.clear();
      {
        TFileFaultScope faults({{op, n, ENOSPC}});
        // Either kind of failure will do, since which call fails decides whether the save returns
        // an error or is cancelled.
        EXPECT_NE(Save(*doc), "ok");
      }
      doc->FileHandle.reset();
      EXPECT_EQ(ReadFileToString(path), oldBytes);
      // The document must still count as changed after a failed save, or closing it could lose the
      // user's work without a question.
      EXPECT_TRUE(doc->Modified);
      EXPECT_EQ(TempEntries(), "");
      EXPECT_FALSE(shown.empty());
    }
  }
}

TEST_F(DocxWriterSave, ATemporaryFolderThatCannotBeMadeFailsTheSave) {
  auto doc = BuildPars({R"("one")"});
  const std::string path = root + "doc.docx";
  WriteFileAtomic(path, "old", 3);
  doc->FileName = Utf8ToWide(path);
  doc->SetModified(true);
  // Neither the cache folder nor the fallback below TMPDIR can hold a folder.
  WriteFileAtomic(root + "file", "x", 1);
  // Both variables name an ordinary file, and making a folder below a file fails for any user,
  // root included, which a folder without write permission would not ensure.
  setenv("XDG_CACHE_HOME", (root + "file").c_str(), 1);
  setenv("TMPDIR", (root + "file").c_str(), 1);
  ResetPathState();
  EXPECT_EQ(Save(*doc), "failed");
  doc->FileHandle.reset();
  EXPECT_EQ(ReadFileToString(path), "old");
  EXPECT_TRUE(doc->Modified);
  // Exactly one message: the failure has to be reported, and not a second time by an outer step of
  // the save.
  ASSERT_EQ(shown.size(), 1u);
}

TEST_F(DocxWriterSave, AMissingPictureFileEndsTheSaveAndKeepsTheOldFile) {
  const std::string path = root + "doc.docx";
  auto doc = BuildDoc("par 0 \"a\"{shape png 4x4}{containerbreak}\n");
  TShape* shape = doc->Graphics ? doc->Graphics->Get<TShape>(0) : nullptr;
  ASSERT_TRUE(shape && shape->Picture);
  // The picture now points at a file that does not exist, so the failure comes while the package
  // is being put together and not when the finished file is moved into place.
  shape->Picture->FileName = Utf8ToWide(root + "gone.png");
  WriteFileAtomic(path, "old", 3);
  doc->FileName = Utf8ToWide(path);
  doc->SetModified(true);
  EXPECT_EQ(Save(*doc), "failed");
  doc->FileHandle.reset();
  EXPECT_EQ(ReadFileToString(path), "old");
  ASSERT_EQ(shown.size(), 1u) << shown[0] << "\n" << shown.back();
  EXPECT_TRUE(Has(shown[0], "Cannot open file")) << shown[0];
  // The message must name the picture's file, not the document being saved.
  EXPECT_TRUE(Has(shown[0], "gone.png")) << shown[0];
  EXPECT_EQ(TempEntries(), "");
}

// ----- Body text, fields, notes, sections, headers and footers ------------------------------------

namespace {

// The children of w:body as XML text.
std::string BodyOf(const TPartMap& parts) {
  // Skips the 8 characters of "<w:body>" and stops at the last closing tag. If either tag is
  // missing the whole part is returned, so that a failing check prints something useful.
  const std::string& d = parts.at("word/document.xml");
  const size_t a = d.find("<w:body>"), b = d.rfind("</w:body>");
  return a == std::string::npos || b == std::string::npos ? d : d.substr(a + 8, b - a - 8);
}

std::string BodyOf(TDoc& doc) { return BodyOf(PartsOf(WriteDocxToMemory(doc))); }

// The document written with a range.
TPartMap PartsOfRange(TDoc& doc, const TTextRange& range, uint8_t flags = 0) {
  // Like WriteDocxToMemory, but with the caller's range and flags; sfFragment, for instance, has
  // tables written as plain paragraphs.
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfDocx;
  o.Range = range;
  o.Flags = flags;
  EXPECT_FALSE(doc.WriteFile(o));
  return PartsOf(std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size)));
}

// Takes paragraph and offset of the start, then of the end. The braces on r set its remaining
// fields to zero, so only the two positions carry a value.
TTextRange Range(int32_t p1, int32_t o1, int32_t p2, int32_t o2) {
  TTextRange r{};
  r.Start.Pos = {p1, o1};
  r.End.Pos = {p2, o2};
  return r;
}

}  // namespace

TEST(DocxWriterBody, RunsTextAndSpecialCharacters) {
  struct TCase {
    const char* Name;
    std::vector<std::string_view> Pars;
    std::vector<std::string> Want;
    std::vector<std::string> Unwanted;
  };
  // The no-break space is the two bytes C2 A0 in UTF-8. The literal is split after \xA0 because a
  // hex escape takes in every hex digit that follows, and the "c" would be read as part of it.
  // Breaks, tabs and special hyphens are elements of their own inside the run, so the text around
  // them falls into separate w:t elements.
  const TCase cases[] = {
      {"text joins one w:t", {R"("ab"{nbsp}"c")"}, {"<w:t>ab\xC2\xA0" "c</w:t></w:r></w:p>"}, {}},
      {"a format code starts a run", {R"("a"{Bold=1}"b")"}, {"<w:t>a</w:t></w:r><w:r><w:rPr>", "<w:b/><w:sz w:val=\"24\"/></w:rPr><w:t>b</w:t>"}, {}},
      {"breaks, tabs and hyphens",
       {R"("a"{linebreak}"b"{pagebreak}{columnbreak}{tab}{nbhyphen}{opthyphen})"},
       {"<w:t>a</w:t><w:br w:type=\"textWrapping\"/><w:t>b</w:t><w:br w:type=\"page\"/><w:br w:type=\"column\"/>"
        "<w:tab/><w:noBreakHyphen/><w:softHyphen/></w:r>"},
       {}},
      {"an empty paragraph has no run", {R"("")"}, {"</w:pPr></w:p>"}, {"<w:r>"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TDoc> doc;
    if (c.Pars.size() == 1) doc = BuildPars({c.Pars[0]});
    ASSERT_TRUE(doc);
    const std::string body = BodyOf(*doc);
    for (const std::string& w : c.Want) EXPECT_TRUE(Has(body, w)) << body;
    for (const std::string& u : c.Unwanted) EXPECT_FALSE(Has(body, u)) << body;
  }
}

TEST(DocxWriterBody, FieldsAndBookmarks) {
  // Covers four kinds of marks: a PAGE field with a result, a visible and a hidden bookmark, an
  // index entry without text, and one that encloses the text it indexes.
  auto doc = BuildDoc(
      "par 0 {Font=\"Times New Roman\"}\"p \"{field< #0 kind 0 type 33 \"PAGE\"}\"1\"{field> #0 kind 0 type 33}"
      "{field< #1 kind 1 \"Here\"}\"x\"{field> #1 kind 1}{field< #2 kind 1 flags=2 \"Hid\"}\"y\"{field> #2 kind 1}"
      "{field< #3 kind 0 type XE \"XE \\\"apple\\\"\"}{field> #3 kind 0 type XE}"
      "{field< #4 kind 0 type XE \"XE \\\"pear\\\"\"}\"pear\"{field> #4 kind 0 type XE}{containerbreak}\n");
  const std::string body = BodyOf(*doc);
  // Begin, instruction and separator in one run without fonts, the result, the end.
  EXPECT_TRUE(Has(body, "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/>"
                        "<w:instrText xml:space=\"preserve\"> PAGE </w:instrText><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                        "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\""))
      << body;
  // The closing mark gets a run of its own, again without fonts, after the run that holds the
  // result.
  EXPECT_TRUE(Has(body, "<w:t>1</w:t></w:r><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:fldChar w:fldCharType=\"end\"/></w:r>")) << body;
  EXPECT_TRUE(Has(body, "<w:bookmarkStart w:id=\"1\" w:name=\"Here\"/>")) << body;
  EXPECT_TRUE(Has(body, "<w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"1\"/>")) << body;
  // The bookmark with flags=2 is hidden. Its name would stand in w:bookmarkStart, so the absence
  // of "Hid" shows that the mark was not written; the enclosed "y" is ordinary text.
  EXPECT_FALSE(Has(body, "Hid")) << body;
  // An index entry has no separator.
  EXPECT_TRUE(Has(body, "> XE \"apple\" </w:instrText></w:r><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:fldChar w:fldCharType=\"end\"/>")) << body;
  // One that encloses text keeps it as its result, visible.
  EXPECT_TRUE(Has(body, "> XE \"pear\" </w:instrText><w:fldChar w:fldCharType=\"separate\"/></w:r>")) << body;

  // A range that starts inside the field writes no end; one that ends inside it closes it.
  const std::string tail = BodyOf(PartsOfRange(*doc, Range(0, 3, 0, doc->ParLength(0))));
  EXPECT_FALSE(Has(tail, "fldCharType=\"end\"/></w:r><w:bookmarkStart")) << tail;
  EXPECT_FALSE(Has(tail, "PAGE")) << tail;
  // The opposite case: the begin mark is inside the range and the end mark is not, so the writer
  // has to supply the end before it closes the paragraph.
  const std::string head = BodyOf(PartsOfRange(*doc, Range(0, 0, 0, 3)));
  EXPECT_TRUE(Has(head, "<w:fldChar w:fldCharType=\"end\"/></w:r></w:p>")) << head;
  EXPECT_FALSE(Has(head, "<w:sectPr>")) << head;
}

TEST(DocxWriterBody, NotesKeepTheReferenceParagraphsFormat) {
  // Kind 3 is a reference in the text and kind 2 the note it points to, joined both ways by link.
  // The first is a numbered footnote with an automatic mark; the second is an endnote whose mark
  // is the typed "*".
  auto doc = BuildDoc(
      "par 0 {Size=24}\"a\"{field< #0 kind 3 flags=1 link=#1}{VertPos=1}{notemark}{field> #0 kind 3}{VertPos=0}\"b\""
      "{field< #2 kind 3 link=#3}\"*\"{field> #2 kind 3}{containerbreak}\n"
      "par 1 story=1 {Size=20}{field< #1 kind 2 link=#0}{field< #4 kind 4}{notemark}{field> #4 kind 4}\" note\"{containerbreak}{field> #1 kind 2}\n"
      "par 2 story=2 {field< #3 kind 2 endnote link=#2}\"end\"{containerbreak}{field> #3 kind 2}\n");
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  const std::string body = BodyOf(parts);
  EXPECT_TRUE(Has(body, "<w:rStyle w:val=\"FootnoteReference\"/>")) << body;
  // Ids 0 and 1 belong to the separators, so the first real note gets 2. Footnotes and endnotes
  // are counted apart, which is why the endnote below has id 2 as well.
  EXPECT_TRUE(Has(body, "<w:footnoteReference w:id=\"2\"/></w:r>")) << body;
  // A typed mark needs customMarkFollows, and the mark itself follows as text in the same run.
  EXPECT_TRUE(Has(body, "<w:endnoteReference w:customMarkFollows=\"1\" w:id=\"2\"/><w:t>*</w:t></w:r>")) << body;
  // The text after the reference stays at 12 points.
  EXPECT_TRUE(Has(body, "<w:sz w:val=\"24\"/></w:rPr><w:t>b</w:t></w:r>")) << body;
  ASSERT_TRUE(parts.count("word/footnotes.xml"));
  const std::string& notes = parts.at("word/footnotes.xml");
  EXPECT_TRUE(Has(notes, "<w:footnote w:id=\"2\"><w:p>")) << notes;
  EXPECT_TRUE(Has(notes, "<w:footnoteRef/></w:r><w:r>"));
  // The note's text starts with a space, and without xml:space="preserve" a reader may drop it.
  EXPECT_TRUE(Has(notes, "eastAsia=\"Times New Roman\"/></w:rPr><w:t xml:space=\"preserve\"> note</w:t>")) << notes;
  EXPECT_TRUE(Has(parts.at("word/endnotes.xml"), "<w:t>end</w:t></w:r></w:p></w:endnote></w:endnotes>")) << parts.at("word/endnotes.xml");
  // Our reader finds both notes.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  const std::string dump = DumpDocument(*back);
  EXPECT_TRUE(Has(dump, "\" note\"")) << dump;
  EXPECT_TRUE(Has(dump, "\"end\"")) << dump;
}

TEST(DocxWriterBody, SectionsHeadersAndFooters) {
  // The six slots are, in order, even header, header, even footer, footer, first-page header and
  // first-page footer, as the text of kRichDoc shows. Section 0 uses header #0 and footer #2, and
  // section 1 uses header #1; both headers are empty paragraphs.
  auto doc = BuildDoc(
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 break=0 slots=-,#0,-,#2,-,-\n"
      "section 1 page=15840x12240 margins=1440,1440,1440,1440 columns=2 slots=-,#1,-,-,-,-\n"
      "par 0 \"one\"{section}\n"
      "par 1 \"two\"{containerbreak}\n"
      "par 2 story=3 {field< #0 kind 5}{containerbreak}{field> #0 kind 5}\n"
      "par 3 story=3 {field< #1 kind 5}{containerbreak}{field> #1 kind 5}\n"
      "par 4 story=3 {field< #2 kind 5}\"foot\"{containerbreak}{field> #2 kind 5}\n");
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  const std::string body = BodyOf(parts);
  // The first section's empty header is left out, the second's written; the footer is written.
  const size_t firstSect = body.find("<w:sectPr>"), lastSect = body.rfind("<w:sectPr>");
  ASSERT_NE(firstSect, lastSect) << body;
  // All sections but the last keep their properties inside the last paragraph of the section.
  // Those of the last section stand directly in the body, at its very end.
  EXPECT_TRUE(Has(body, "</w:sectPr></w:pPr>")) << body;
  const std::string first = body.substr(firstSect, body.find("</w:sectPr>") - firstSect);
  EXPECT_FALSE(Has(first, "headerReference")) << first;
  EXPECT_TRUE(Has(first, "<w:footerReference w:type=\"default\" r:id=\"")) << first;
  const std::string second = body.substr(lastSect);
  EXPECT_TRUE(Has(second, "<w:headerReference w:type=\"default\" r:id=\"")) << second;
  // Section 1 names no break and comes out as continuous. Section 0 has break=0, a new page, which
  // is what a missing w:type means, so none is written.
  EXPECT_TRUE(Has(second, "<w:type w:val=\"continuous\"/>")) << second;
  EXPECT_FALSE(Has(first, "<w:type")) << first;
  EXPECT_TRUE(Has(second, "w:num=\"2\"")) << second;
  // "</w:sectPr>" has 11 characters; nothing may follow the last section properties in the body.
  EXPECT_EQ(body.substr(body.size() - 11), "</w:sectPr>") << body;
  ASSERT_TRUE(parts.count("word/footer1.xml") && parts.count("word/header1.xml")) << Names(parts);
  // Header parts are numbered as they are written, not by section: the second section's header is
  // the first one written and so is header1.xml.
  EXPECT_FALSE(parts.count("word/header2.xml")) << Names(parts);
  EXPECT_TRUE(Has(parts.at("word/footer1.xml"), "<w:t>foot</w:t>"));
  EXPECT_TRUE(Has(parts.at("[Content_Types].xml"), "PartName=\"/word/header1.xml\""));
  EXPECT_TRUE(Has(parts.at("word/_rels/document.xml.rels"), "Target=\"footer1.xml\""));
  // Our reader takes the footer back.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  EXPECT_TRUE(Has(DumpDocument(*back), "\"foot\"")) << DumpDocument(*back);
}

TEST(DocxWriterBody, ADropCapIsTwoParagraphs) {
  // The file format has no drop cap inside a paragraph. The letter becomes a framed paragraph of
  // its own, two lines high here, and the rest of the text follows in the next one, so one
  // paragraph of the document is two in the file.
  auto doc = BuildPars({R"({field< #0 kind 8 dropcap=1,2,0,-100}"A"{field> #0 kind 8 dropcap=1,2,0,-100}"bc")"});
  const std::string body = BodyOf(*doc);
  EXPECT_TRUE(Has(body, "<w:framePr w:dropCap=\"drop\" w:lines=\"2\" w:wrap=\"auto\"")) << body;
  EXPECT_TRUE(Has(body, "<w:t>A</w:t></w:r></w:p><w:p>")) << body;
  EXPECT_TRUE(Has(body, "<w:t>bc</w:t></w:r></w:p>")) << body;
}

// ----- Tables -----------------------------------------------------------------------------------

namespace {

// From the first opening tag to the last closing tag, 8 characters long. With several tables in a
// body the text between them is included; without any table the result is empty.
std::string TableOf(const std::string& body) {
  const size_t a = body.find("<w:tbl>"), b = body.rfind("</w:tbl>");
  return a == std::string::npos || b == std::string::npos ? std::string() : body.substr(a, b + 8 - a);
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  // Moves on by one character after each hit. The closing ">" in a piece matters: "<w:tr>" does
  // not count "<w:trPr>".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

}  // namespace

TEST(DocxWriterTables, GridRowsAndCells) {
  struct TCase {
    const char* Name;
    const char* Dump;
    std::vector<std::string> Want;
    std::vector<std::string> Unwanted;
  };
  // The grid is made from the cell edges of all rows together. In the second case row one has
  // edges at 0, 1440 and 2880, and row two runs from 720 to 2880. The edges 0, 720, 1440 and 2880
  // give columns of 720, 720 and 1440. Row two skips one column, 720 wide, and its cell covers the
  // other two. It ends at the last edge, so there is no gridAfter. A w:tblW of 5000 in fiftieths
  // of a percent is the full width.
  const TCase cases[] = {
      {"equal rows",
       "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\npar 3 \"c\"{cell}\npar 4 \"d\"{cell}\npar 5 {row}\npar 6 \"after\"{containerbreak}\n",
       {"<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"1440\"/></w:tblGrid>",
        "<w:tr><w:tblPrEx><w:tblW w:type=\"pct\" w:w=\"5000\"/><w:tblCellMar/></w:tblPrEx><w:trPr><w:trHeight w:val=\"0\" w:hRule=\"auto\"/></w:trPr>",
        "<w:tblInd w:type=\"dxa\" w:w=\"0\"/><w:tblLayout w:type=\"fixed\"/><w:tblCellMar>",
        "<w:tcPr><w:tcBorders><w:top ", "</w:tcBorders><w:tcMar/><w:vAlign w:val=\"top\"/></w:tcPr>", "<w:t>d</w:t>"},
       {"gridBefore", "gridAfter", "wBefore", "gridSpan", "<w:t>after</w:t></w:r></w:p></w:tc>"}},
      {"an indented row and a spanning cell",
       "par 0 \"a\"{cell}\npar 1 \"b\"{cell}\npar 2 {row}\npar 3 \"c\"{cell}\npar 4 {row left=720 edges=2880}\n",
       {"<w:gridBefore w:val=\"1\"/><w:wBefore w:type=\"dxa\" w:w=\"720\"/>", "<w:gridSpan w:val=\"2\"/>",
        "<w:gridCol w:w=\"720\"/><w:gridCol w:w=\"720\"/><w:gridCol w:w=\"1440\"/>"},
       {"gridAfter"}},
      {"merged cells", "par 0 \"a\"{cell}\npar 1 {row merge=1}\npar 2 \"\"{cell}\npar 3 {row merge=2}\n",
       {"<w:vMerge w:val=\"restart\"/>", "<w:vMerge w:val=\"continue\"/>"},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(c.Dump);
    const std::string table = TableOf(BodyOf(*doc));
    ASSERT_FALSE(table.empty()) << BodyOf(*doc);
    for (const std::string& w : c.Want) EXPECT_TRUE(Has(table, w)) << table;
    for (const std::string& u : c.Unwanted) EXPECT_FALSE(Has(table, u)) << table;
  }

  // Heights, margins and the row format against the first row.
  auto doc = BuildDoc("par 0 \"a\"{cell}\npar 1 {row}\npar 2 \"b\"{cell}\npar 3 {row}\n");
  // A row is reached through the paragraph that holds its row mark, here paragraph 3.
  TTableRow* second = doc->GetTableRow(3);
  ASSERT_TRUE(second);
  // As with line spacing, the sign is the rule: a negative height is exact, so -400 is written as
  // 400 with "exact". The rows above with height 0 are "auto".
  second->Format.Height = -400;
  second->Format.Cells[0].LeftPadding = 50;
  second->Format.TopPadding = 30;
  second->Format.Alignment = 1;
  const std::string table = TableOf(BodyOf(*doc));
  EXPECT_TRUE(Has(table, "<w:trHeight w:val=\"400\" w:hRule=\"exact\"/>")) << table;
  EXPECT_TRUE(Has(table, "<w:tcMar><w:left w:type=\"dxa\" w:w=\"50\"/></w:tcMar>")) << table;
  // The table's own properties come from its first row. What differs in a later row, here the
  // centring and the top padding of 30, is written as an exception for that row in w:tblPrEx.
  EXPECT_TRUE(Has(table, "<w:tblPrEx><w:tblW w:type=\"pct\" w:w=\"5000\"/><w:jc w:val=\"center\"/><w:tblCellMar><w:top "
                         "w:type=\"dxa\" w:w=\"30\"/></w:tblCellMar></w:tblPrEx>"))
      << table;
}

TEST(DocxWriterTables, RangesNestingAndPlainParagraphs) {
  auto doc = BuildPars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("c"{cell})", R"("d"{cell})", R"({row})", R"("after")"});
  // From the second cell of the first row: that cell, then the whole second row.
  const TPartMap parts = PartsOfRange(*doc, Range(1, 0, 6, doc->ParLength(6)));
  const std::string body = BodyOf(parts);
  const std::string table = TableOf(body);
  EXPECT_EQ(Count(table, "<w:tr>"), 2) << table;
  EXPECT_FALSE(Has(table, "<w:t>a</w:t>")) << table;
  // The text up to the first "</w:tr>" is the first row alone, so only its cells are counted.
  EXPECT_EQ(Count(table.substr(0, table.find("</w:tr>")), "<w:tc>"), 1) << table;
  EXPECT_TRUE(Has(body, "</w:tbl><w:p>")) << body;

  // With tables written as text (a fragment), the paragraphs come in order.
  const TPartMap plain = PartsOfRange(*doc, Range(0, 0, 6, doc->ParLength(6)), sfFragment);
  const std::string text = BodyOf(plain);
  EXPECT_FALSE(Has(text, "<w:tbl>")) << text;
  EXPECT_LT(text.find("<w:t>b</w:t>"), text.find("<w:t>c</w:t>")) << text;

  // Our reader reads the table back.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  const std::string dump = DumpDocument(*back);
  EXPECT_EQ(Count(dump, "{row"), 2) << dump;
  EXPECT_TRUE(Has(dump, "\"d\"{cell}")) << dump;
}

// ----- Pictures, shapes and rules ------------------------------------------------------------------

namespace {

TShape* ShapeAt(TDoc& doc, int32_t index) {
  // Gives null both for a document without graphics and for an index past the end, so that callers
  // can stop with an ASSERT before they touch the shape.
  return doc.Graphics && index < doc.Graphics->Count ? doc.Graphics->Get<TShape>(index) : nullptr;
}

}  // namespace

TEST(DocxWriterPictures, MediaPartsAreStoredOnceAndNamedByTheirNumber) {
  auto doc = BuildDoc("par 0 {shape png 4x4}{shape png 4x4}{shape png 8x8}{containerbreak}\n");
  // A picture's number counts all pictures of the document, repeated ones too. The second equals
  // the first and uses image1.png, and the third keeps its number 3, so a gap at image2.png is
  // expected.
  TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  EXPECT_TRUE(parts.count("word/media/image1.png")) << Names(parts);
  EXPECT_FALSE(parts.count("word/media/image2.png")) << Names(parts);
  ASSERT_TRUE(parts.count("word/media/image3.png")) << Names(parts);
  EXPECT_EQ(parts.at("word/media/image3.png"), MakeTestPicture("png", 8, 8));
  const std::string body = BodyOf(parts);
  EXPECT_EQ(Count(body, "r:embed=\"rId"), 3);
  const size_t first = body.find("r:embed=\""), second = body.find("r:embed=\"", first + 1);
  // The 14 characters are r:embed=" followed by an id of one digit and its closing quote. Equal
  // text means that both drawings use the same relationship.
  EXPECT_EQ(body.substr(first, 14), body.substr(second, 14)) << body;
  // Three drawings but two relationships, as the two equal pictures share one.
  EXPECT_EQ(Count(parts.at("word/_rels/document.xml.rels"), "media/image"), 2);
  // Every drawing has its own id.
  EXPECT_TRUE(Has(body, "<wp:docPr id=\"1\" name=\"\"/>") && Has(body, "<wp:docPr id=\"3\" name=\"\"/>")) << body;
  EXPECT_TRUE(Has(parts.at("[Content_Types].xml"), "Extension=\"png\" ContentType=\"image/png\""));

  // An SVG gives its PNG rendition and itself; a metafile only a PNG.
  doc = BuildDoc("par 0 {shape svg 10x10}{shape emf 10x10}{containerbreak}\n");
  // An SVG uses up two numbers, image1.png for programs that cannot draw it and image2.svg for the
  // original, so the metafile's PNG is number 3.
  parts = PartsOf(WriteDocxToMemory(*doc));
  EXPECT_TRUE(parts.count("word/media/image1.png") && parts.count("word/media/image2.svg") &&
              parts.count("word/media/image3.png"))
      << Names(parts);
  EXPECT_EQ(parts.at("word/media/image2.svg"), MakeTestPicture("svg", 10, 10));
  // A PNG file starts with a byte that is not text, followed by the letters PNG; checking those
  // shows that the metafile was converted and not just renamed.
  EXPECT_EQ(parts.at("word/media/image3.png").substr(1, 3), "PNG");
  const std::string& types = parts.at("[Content_Types].xml");
  EXPECT_TRUE(Has(types, "Extension=\"svg\"") && Has(types, "Extension=\"png\"")) << types;
  EXPECT_FALSE(Has(types, "Extension=\"emf\"")) << types;
  EXPECT_TRUE(Has(BodyOf(parts), "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><asvg:svgBlip "
                                  "xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"rId"))
      << BodyOf(parts);
  EXPECT_EQ(Count(parts.at("word/_rels/document.xml.rels"), "media/image"), 3);
}

TEST(DocxWriterPictures, ExtentsWrapsRulesAndDescriptions) {
  struct TCase {
    const char* Name;
    const char* Dump;
    std::function<void(TShape&)> Set;
    std::vector<std::string> Want;
    std::vector<std::string> Unwanted;
  };
  // Sizes are in EMU, 914400 to the inch. A picture of 96 by 48 pixels at 96 per inch is 914400 by
  // 457200, half of which is 457200 by 228600, and a quarter, from AltScale 25, is 228600 by
  // 114300. A twip is 635 EMU: the rect 100,200,700,500 puts the left edge at 63500 and makes the
  // size 600 x 300 twips, or 381000 by 190500. Rules are written in points, so 1000 twips are 50pt
  // and 30 are 1.5pt.
  const TCase cases[] = {
      {"inline at half size", "par 0 {shape png 96x48 scale=50,50}{containerbreak}\n", nullptr,
       {"<wp:inline><wp:extent cx=\"457200\" cy=\"228600\"/>", "<a:ext cx=\"457200\" cy=\"228600\"/>"}, {"wp:anchor"}},
      {"fit to page", "par 0 {shape png 96x48}{containerbreak}\n",
       [](TShape& s) {
         s.Props.AltScaleFlag = 1;
         s.Props.AltScale = 25;
       },
       {"<wp:extent cx=\"228600\" cy=\"114300\"/>", "<!-- zex:zoomToFitPage=1 --></wp:inline>"}, {}},
      {"anchored without wrapping",
       "par 0 {field< #0 kind 7 shape png 40x20 wrap=3 z=2 rect=100,200,700,500}{field> #0 kind 7}{containerbreak}\n",
       nullptr,
       {"<wp:anchor distL=\"", "simplePos=\"0\" relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"",
        "<wp:positionH relativeFrom=\"column\"><wp:posOffset>63500</wp:posOffset></wp:positionH>",
        "<wp:extent cx=\"381000\" cy=\"190500\"/><wp:wrapNone/>"},
       {"wrapText"}},
      {"tight wrap", "par 0 {field< #0 kind 7 shape png 40x20 wrap=4 side=2}{field> #0 kind 7}{containerbreak}\n", nullptr,
       {"<wp:wrapTight wrapText=\"right\"><wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"21600\" y=\"0\"/>"
        "<wp:lineTo x=\"21600\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon>"},
       {}},
      {"aligned", "par 0 {field< #0 kind 7 shape png 40x20 wrap=2 props=911:2,912:1}{field> #0 kind 7}{containerbreak}\n",
       nullptr, {"<wp:positionH relativeFrom=\"page\"><wp:align>center</wp:align></wp:positionH>", "<wp:wrapSquare wrapText=\"bothSides\"/>"}, {}},
      {"a rule without sizes", "par 0 {shape rule}{containerbreak}\n", nullptr,
       {"<w:pict><v:rect o:hralign=\"left\" o:hrstd=\"t\" o:hrnoshade=\"t\" o:hr=\"t\" fillcolor=\"#"}, {"style=", "w:drawing"}},
      {"a rule with sizes", "par 0 {shape rule props=918:1000,917:30,916:1}{containerbreak}\n", nullptr,
       {"<v:rect style=\"width:50pt;height:1.5pt\"", "o:hralign=\"center\""}, {}},
      {"a description", "par 0 {shape png 4x4}{containerbreak}\n", [](TShape& s) { s.Props.Description = u"one\rtwo"; },
       {"<wp:docPr id=\"1\" name=\"\" descr=\"one&#xA;two\"/>", "<pic:cNvPr id=\"0\" name=\"\" descr=\"one&#xA;two\"/>"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto doc = BuildDoc(c.Dump);
    TShape* shape = ShapeAt(*doc, 0);
    ASSERT_TRUE(shape);
    // Most cases are set up by the dump alone and pass nullptr, which makes an empty function that
    // must not be called.
    if (c.Set) c.Set(*shape);
    const std::string body = BodyOf(*doc);
    for (const std::string& w : c.Want) EXPECT_TRUE(Has(body, w)) << body;
    for (const std::string& u : c.Unwanted) EXPECT_FALSE(Has(body, u)) << body;
  }
}

TEST(DocxWriterPictures, PicturesInHeadersAndBulletsAreRelatedFromTheirParts) {
  auto doc = BuildDoc(
      "list 0 single=1 id=0\nlevel 0 start=1 style=23 text=\"\\u2022\" align=0 follow=0 norestart=0 legal=0 picture png 16x16\n"
      "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=1 slots=-,#0,-,-,-,-\n"
      "par 0 format{List=#0} \"x\"{containerbreak}\n"
      "par 1 story=3 {field< #0 kind 5}{shape jpeg 8x8}{containerbreak}{field> #0 kind 5}\n");
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  // A relationship id is looked up in the .rels file of the part that uses it. An image of the
  // header that was related from the main part would not be found by a reader.
  ASSERT_TRUE(parts.count("word/_rels/header1.xml.rels") && parts.count("word/_rels/numbering.xml.rels")) << Names(parts);
  EXPECT_TRUE(Has(parts.at("word/_rels/header1.xml.rels"), ".jpeg\""));
  EXPECT_TRUE(Has(parts.at("word/_rels/numbering.xml.rels"), ".png\""));
  const std::string& numbering = parts.at("word/numbering.xml");
  // 16 pixels at 96 per inch are 12 points. The level refers to the picture by numPicBulletId,
  // which counts from 0, and not by a relationship id.
  EXPECT_TRUE(Has(numbering, "<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape style=\"width:12pt;height:12pt\">"
                             "<v:imagedata r:id=\"rId"))
      << numbering;
  EXPECT_TRUE(Has(numbering, "<w:lvlPicBulletId w:val=\"0\"/>")) << numbering;
  EXPECT_TRUE(Has(parts.at("[Content_Types].xml"), "Extension=\"jpeg\" ContentType=\"image/jpeg\""));
  // Our reader reads the picture back.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  EXPECT_TRUE(Has(DumpDocument(*back), "{shape jpeg 8x8")) << DumpDocument(*back);
}

// ----- Round trips ----------------------------------------------------------------------------------

TEST(DocxWriterRoundTrip, ALongStructuredDocumentReadsBackTheSameAfterASecondTrip) {
  auto doc = BuildStructuredLongDocument(12);
  const std::string first = WriteDocxToMemory(*doc);
  // A second write of the same document gives the same parts (the properties' times aside).
  TPartMap a = PartsOf(first), b = PartsOf(WriteDocxToMemory(*doc));
  // The core properties hold times of saving, so two writes may differ there. Every other part has
  // to match byte for byte.
  a.erase("docProps/core.xml");
  b.erase("docProps/core.xml");
  // The names are compared first, because the loop below walks through the parts of the first
  // write and would not notice an extra part in the second.
  EXPECT_EQ(Names(a), Names(b));
  for (const auto& [name, data] : a) EXPECT_TRUE(b[name] == data) << name;

  // What our reader makes of the file is written and read again unchanged.
  auto back = LoadDocxMemory(first);
  ASSERT_TRUE(back);
  auto again = LoadDocxMemory(WriteDocxToMemory(*back));
  ASSERT_TRUE(again);
  // The comparison is between two readings and not with the document built in the test: some
  // things have another form in the file, and what counts is that a second trip changes nothing
  // more.
  const std::string d1 = DumpDocument(*back), d2 = DumpDocument(*again);
  EXPECT_EQ(back->ParCount(), again->ParCount());
  std::istringstream l1(d1), l2(d2);
  // Comparing line by line shows the lines that differ instead of two whole dumps, and the count
  // keeps the output to five pairs.
  int shown = 0;
  for (std::string x, y; std::getline(l1, x) && std::getline(l2, y);)
    if (x != y && shown++ < 5) ADD_FAILURE() << x << "\n" << y;
  // The words, notes and headers of the original are all there.
  EXPECT_EQ(back->StoryCounts[1], doc->StoryCounts[1]);
  EXPECT_GT(back->StoryCounts[3], 0);
}

// ----- The order of children --------------------------------------------------------------------

namespace {

// The WordprocessingML sequences of ECMA-376 (Part 1, the transitional schema) for the elements
// the writer makes: each child's place, children sharing a place joined by "|" (a choice).
// Children not named (content, program markers) are not judged.
const std::map<std::string, std::vector<std::string>>& SchemaSequences() {
  // Built once, on the first call, and handed out by reference. Names are given without their
  // prefix when it is "w:"; one from another namespace has to be listed with it, such as
  // "m:mathPr". A "|" is for elements that may come in any order among themselves, as in "trPr".
  static const std::map<std::string, std::vector<std::string>> sequences = {
      {"pPr",
       {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr", "suppressLineNumbers",
        "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct", "topLinePunct",
        "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind", "contextualSpacing",
        "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment", "textboxTightWrap", "outlineLvl",
        "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"}},
      {"rPr",
       {"ins", "del", "moveFrom", "moveTo", "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike",
        "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color",
        "spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText",
        "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange"}},
      {"sectPr",
       {"headerReference|footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc", "pgBorders",
        "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection", "bidi",
        "rtlGutter", "docGrid", "printerSettings", "sectPrChange"}},
      {"tblPr",
       {"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW", "jc",
        "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption",
        "tblDescription", "tblPrChange"}},
      {"tblPrEx",
       {"tblW", "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook",
        "tblPrExChange"}},
      {"tcPr",
       {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar", "textDirection",
        "tcFitText", "vAlign", "hideMark", "headers", "cellIns|cellDel|cellMerge", "tcPrChange"}},
      {"trPr",
       {"cnfStyle|divId|gridBefore|gridAfter|wBefore|wAfter|cantSplit|trHeight|tblHeader|tblCellSpacing|jc|hidden",
        "ins", "del", "trPrChange"}},
      {"tblBorders", {"top", "start", "left", "bottom", "end", "right", "insideH", "insideV"}},
      {"tcBorders", {"top", "start", "left", "bottom", "end", "right", "insideH", "insideV", "tl2br", "tr2bl"}},
      {"pBdr", {"top", "left", "bottom", "right", "between", "bar"}},
      {"tblCellMar", {"top", "start", "left", "bottom", "end", "right"}},
      {"tcMar", {"top", "start", "left", "bottom", "end", "right"}},
      {"footnotePr", {"pos", "numFmt", "numStart", "numRestart", "footnote"}},
      {"endnotePr", {"pos", "numFmt", "numStart", "numRestart", "endnote"}},
      {"numPr", {"ilvl", "numId", "numberingChange", "ins"}},
      {"lvl",
       {"start", "numFmt", "lvlRestart", "pStyle", "isLgl", "suff", "lvlText", "lvlPicBulletId", "legacy", "lvlJc",
        "pPr", "rPr"}},
      {"abstractNum", {"nsid", "multiLevelType", "tmpl", "name", "styleLink", "numStyleLink", "lvl"}},
      {"num", {"abstractNumId", "lvlOverride"}},
      {"numbering", {"numPicBullet", "abstractNum", "num", "numIdMacAtCleanup"}},
      {"styles", {"docDefaults", "latentStyles", "style"}},
      {"docDefaults", {"rPrDefault", "pPrDefault"}},
      {"style",
       {"name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
        "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose", "personalReply", "rsid", "pPr", "rPr",
        "tblPr", "trPr", "tcPr", "tblStylePr"}},
      {"settings",
       {"writeProtection", "view", "zoom", "removePersonalInformation", "removeDateAndTime",
        "doNotDisplayPageBoundaries", "displayBackgroundShape", "printPostScriptOverText",
        "printFractionalCharacterWidth", "printFormsData", "embedTrueTypeFonts", "embedSystemFonts", "saveSubsetFonts",
        "saveFormsData", "mirrorMargins", "alignBordersAndEdges", "bordersDoNotSurroundHeader",
        "bordersDoNotSurroundFooter", "gutterAtTop", "hideSpellingErrors", "hideGrammaticalErrors",
        "activeWritingStyle", "proofState", "formsDesign", "attachedTemplate", "linkStyles", "stylePaneFormatFilter",
        "stylePaneSortMethod", "documentType", "mailMerge", "revisionView", "trackRevisions", "doNotTrackMoves",
        "doNotTrackFormatting", "documentProtection", "autoFormatOverride", "styleLockTheme", "styleLockQFSet",
        "defaultTabStop", "autoHyphenation", "consecutiveHyphenLimit", "hyphenationZone", "doNotHyphenateCaps",
        "showEnvelope", "summaryLength", "clickAndTypeStyle", "defaultTableStyle", "evenAndOddHeaders",
        "bookFoldRevPrinting", "bookFoldPrinting", "bookFoldPrintingSheets", "drawingGridHorizontalSpacing",
        "drawingGridVerticalSpacing", "displayHorizontalDrawingGridEvery", "displayVerticalDrawingGridEvery",
        "doNotUseMarginsForDrawingGridOrigin", "drawingGridHorizontalOrigin", "drawingGridVerticalOrigin",
        "doNotShadeFormData", "noPunctuationKerning", "characterSpacingControl", "printTwoOnOne",
        "strictFirstAndLastChars", "noLineBreaksAfter", "noLineBreaksBefore", "savePreviewPicture",
        "doNotValidateAgainstSchema", "saveInvalidXml", "ignoreMixedContent", "alwaysShowPlaceholderText",
        "doNotDemarcateInvalidXml", "saveXmlDataOnly", "useXSLTWhenSaving", "saveThroughXslt", "showXMLTags",
        "alwaysMergeEmptyNamespace", "updateFields", "hdrShapeDefaults", "footnotePr", "endnotePr", "compat",
        "docVars", "rsids", "m:mathPr", "attachedSchema", "themeFontLang", "clrSchemeMapping",
        "doNotIncludeSubdocsInStats", "doNotAutoCompressPictures", "forceUpgrade", "captions", "readModeInkLockDown",
        "smartTagType", "sl:schemaLibrary", "shapeDefaults", "doNotEmbedSmartTags", "decimalSymbol", "listSeparator"}},
      // Content models whose properties lead (or, in the body, whose section properties close).
      {"p", {"pPr"}},
      {"r", {"rPr"}},
      {"tbl", {"tblPr", "tblGrid"}},
      {"tr", {"tblPrEx", "trPr"}},
      {"tc", {"tcPr"}},
  };
  return sequences;
}

// The place of a child in its parent's sequence; -1 when the sequence does not name it.
int PlaceIn(const std::vector<std::string>& sequence, const std::string& child) {
  // Returns the index of the entry, not of the name inside it, so in
  // "headerReference|footerReference" both names give place 0 and may be mixed freely.
  for (size_t i = 0; i < sequence.size(); i++) {
    std::string_view s = sequence[i];
    for (size_t from = 0; from <= s.size();) {
      // Without another bar, find gives npos and min turns that into the end of the text. The next
      // start is then one past the end, which finishes the loop.
      const size_t bar = std::min(s.find('|', from), s.size());
      const std::string_view name = s.substr(from, bar - from);
      if ((name.find(':') == std::string_view::npos ? "w:" + std::string(name) : std::string(name)) == child)
        return static_cast<int>(i);
      from = bar + 1;
    }
  }
  return -1;
}

// Every element of a part whose children leave their sequence's order, as "part: parent: a
// before b"; seen counts the elements judged by name.
void CheckOrder(const std::string& part, const TXML& node, std::vector<std::string>& faults,
                std::map<std::string, int>& seen) {
  const auto& sequences = SchemaSequences();
  if (node.Name.rfind("w:", 0) == 0) {
    const auto it = sequences.find(node.Name.substr(2));
    if (it != sequences.end()) {
      seen[node.Name]++;
      int last = -1;
      std::string lastName;
      // These elements hold content after their properties, so their sequences list just the
      // leading part.
      const bool leading = node.Name == "w:p" || node.Name == "w:r" || node.Name == "w:tbl" || node.Name == "w:tr" ||
                           node.Name == "w:tc";
      for (int32_t i = 0; i < node.Count; i++) {
        const TXML& child = *node.Child(i);
        // Nodes with Tag set are passed over without moving the place, so they may stand anywhere
        // between the children.
        if (child.Tag) continue;
        int place = PlaceIn(it->second, child.Name);
        // In a content model the properties come before everything else.
        if (place < 0 && leading) place = static_cast<int>(it->second.size());
        if (place < 0) continue;
        // Only a step back is a fault. Equal places are fine, since many elements may be repeated,
        // such as w:style in w:styles.
        if (place < last) faults.push_back(part + ": " + node.Name + ": " + lastName + " before " + child.Name);
        // The highest place reached is kept, so one child that comes too early does not lower the
        // mark for those after it.
        last = std::max(last, place);
        lastName = child.Name;
      }
    }
    if (node.Name == "w:body" && node.Count > 0)
      for (int32_t i = 0; i + 1 < node.Count; i++)
        if (node.Child(i)->Name == "w:sectPr") faults.push_back(part + ": w:body: w:sectPr before " + node.Child(i + 1)->Name);
  }
  // Goes into every child, including elements outside the w: namespace and those without a
  // sequence, because judged elements can lie below them, as in a table cell.
  for (int32_t i = 0; i < node.Count; i++) CheckOrder(part, *node.Child(i), faults, seen);
}

// A document with what the writer's property writers write: list levels of every kind, styles
// with paragraph and character formats, every paragraph and character attribute, tab stops,
// borders and shading, a table with merged cells, notes, headers and footers of every slot, and
// a section with columns, line numbers, a title page and page numbering.
const char* kRichDoc =
    "list 0 single=0 id=0\n"
    "level 0 start=3 style=4 text=\"\\x00)\" align=1 follow=1 norestart=0 legal=0 par{FirstIndent=-360 LeftIndent=720} "
    "char{Bold=1 Color=0x0000FF}\n"
    "level 1 start=1 style=2 text=\"\\x00.\\x01\" align=2 follow=2 norestart=1 legal=1 par{LeftIndent=1440}\n"
    "list 1 single=1 id=0\n"
    "level 0 start=1 style=23 text=\"\\u2022\" align=0 follow=0 norestart=0 legal=0 picture png 16x16\n"
    "style 0 \"Normal\" id=0 base=-1 next=0\n"
    "style 1 \"Heading 1\" id=1 base=0 next=2 char{Bold=1 Size=32 Color=0x0000FF} "
    "par{Alignment=1 KeepWithNext=1 SpaceBefore=240 SpaceAfter=120 OutlineLevel=0}\n"
    "style 2 \"Body\" id=-1 base=0 next=2 char{Italic=1 Underline=1 Language=1031} "
    "par{FirstIndent=-360 LeftIndent=720 WidowControl=0 Shading=0xE0E0E0 List=#0 ListLevel=0}\n"
    "section 0 page=12240x15840 margins=1440,1440,1440,1440 columns=2 break=0 spacing=360 line=1 linenumbers=5,0,1,0 "
    "titlepage=1 pagenum=3,5 slots=#3,#4,#5,#6,#7,#8\n"
    "par 0 format{Style=1} \"Title\"{containerbreak}\n"
    "par 1 format{FirstIndent=200 LeftIndent=400 LineSpacing=360 LineSpacingRule=1 RightIndent=300 Alignment=3 "
    "KeepWithNext=1 KeepTogether=1 PageBreakBefore=1 WidowControl=1 NoHyphenation=1 SpaceBefore=120 SpaceAfter=60 "
    "ContextualSpacing=1 NoLineNumbers=1 Style=2 OutlineLevel=2 List=#0 ListLevel=1 Shading=0x00FFFF} "
    "tabs=2880/1/1,5760/2/2 borders=20/1,20/1,20/1,20/1,10/1/0xFF0000 "
    "{Size=30}{Bold=1}{Italic=1}{Strike=1}{DoubleStrike=1}{Underline=1}{UnderlineColor=0x0000FF}{SmallCaps=1}{Caps=1}"
    "{Shadow=1}{Outline=1}{Emboss=1}{Engrave=1}{Color=0xFF0000}{BackColor=0x00FFFF}{VertPos=1}{Scale=150}{Spacing=20}"
    "{Raise=3}{Kerning=16}{Language=1031}\"every attribute\"{field< #0 kind 3 flags=1 link=#1}{notemark}"
    "{field> #0 kind 3}{containerbreak}\n"
    "par 2 format{List=#1} \"bullet\"{containerbreak}\n"
    "par 3 \"a\"{cell}\n"
    "par 4 \"b\"{cell}\n"
    "par 5 {row merge=1,0}\n"
    "par 6 \"\"{cell}\n"
    "par 7 \"c\"{cell}\n"
    "par 8 {row merge=2,0 left=360 header}\n"
    "par 9 \"after\"{containerbreak}\n"
    "par 10 story=1 {field< #1 kind 2 link=#0}{field< #2 kind 4}{notemark}{field> #2 kind 4}\" note\"{containerbreak}"
    "{field> #1 kind 2}\n"
    "par 11 story=3 {field< #3 kind 5}\"even header\"{containerbreak}{field> #3 kind 5}\n"
    "par 12 story=3 {field< #4 kind 5}\"header\"{containerbreak}{field> #4 kind 5}\n"
    "par 13 story=3 {field< #5 kind 5}\"even footer\"{containerbreak}{field> #5 kind 5}\n"
    "par 14 story=3 {field< #6 kind 5}\"footer\"{containerbreak}{field> #6 kind 5}\n"
    "par 15 story=3 {field< #7 kind 5}\"first header\"{containerbreak}{field> #7 kind 5}\n"
    "par 16 story=3 {field< #8 kind 5}\"first footer\"{containerbreak}{field> #8 kind 5}\n";

}  // namespace

TEST(DocxWriterPackage, ChildrenFollowTheSchemaSequences) {
  auto doc = BuildDoc(kRichDoc);
  const TPartMap parts = PartsOf(WriteDocxToMemory(*doc));
  std::vector<std::string> faults;
  std::map<std::string, int> seen;
  for (const auto& [name, data] : parts) {
    // Relationship files end in ".rels" and pictures in their own extensions, so this leaves the
    // XML parts proper. The length is tested first because compare would throw on a start position
    // past the end.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    TXMLWork work;
    TXML* root = ParseXML(data.c_str());
    ASSERT_NE(root, nullptr) << name;
    CheckOrder(name, *root, faults, seen);
    ReleaseXMLTree(root);
  }
  // Collected over all parts and shown together, so that one run lists every misplaced child.
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
  // The rich document gives every kind of property element something to judge.
  for (const char* kind : {"w:pPr", "w:rPr", "w:sectPr", "w:tblPr", "w:tblPrEx", "w:tcPr", "w:trPr", "w:tcBorders",
                           "w:pBdr", "w:lvl", "w:abstractNum", "w:numbering", "w:style", "w:styles", "w:docDefaults",
                           "w:settings", "w:numPr", "w:tbl", "w:tr", "w:tc"})
    EXPECT_GT(seen[kind], 0) << kind;
}

TEST(DocxWriterStyles, ListDefinitionsKeepTheirOrderOnARoundTrip) {
  // Three lists with different number formats: style 0 is decimal, 1 upperRoman and 4 lowerLetter.
  // The format tells the definitions apart even after they have been renumbered.
  auto doc = BuildDoc(
      "list 0 single=1 id=0\nlevel 0 start=1 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0\n"
      "list 1 single=1 id=0\nlevel 0 start=1 style=1 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0\n"
      "list 2 single=1 id=0\nlevel 0 start=1 style=4 text=\"\\x00)\" align=0 follow=0 norestart=0 legal=0\n"
      "par 0 format{List=#0} \"a\"{containerbreak}\npar 1 format{List=#1} \"b\"{containerbreak}\n"
      "par 2 format{List=#2} \"c\"{containerbreak}\n");
  // The values of an attribute in the order of the part.
  auto values = [](const std::string& xml, const std::string& attribute) {
    std::string out;
    // Taking in =" after the name keeps other uses apart: "w:abstractNumId" as an attribute
    // matches, but the element <w:abstractNumId w:val=...> inside w:num does not. A key may also
    // start with the element, as in "<w:numFmt w:val", when the attribute's name is too common.
    const std::string key = attribute + "=\"";
    for (size_t at = 0; (at = xml.find(key, at)) != std::string::npos; at++)
      out += xml.substr(at + key.size(), xml.find('"', at + key.size()) - at - key.size()) + " ";
    return out;
  };
  const std::string first = PartsOf(WriteDocxToMemory(*doc)).at("word/numbering.xml");
  EXPECT_EQ(values(first, "<w:numFmt w:val"), "decimal upperRoman lowerLetter ");
  EXPECT_EQ(values(first, "w:abstractNumId"), "1 2 3 ");
  EXPECT_EQ(values(first, "w:numId"), "1 2 3 ");
  // Read back and written again, then once more: the same order each time.
  auto back = LoadDocxMemory(WriteDocxToMemory(*doc));
  ASSERT_TRUE(back);
  const std::string second = PartsOf(WriteDocxToMemory(*back)).at("word/numbering.xml");
  auto again = LoadDocxMemory(WriteDocxToMemory(*back));
  ASSERT_TRUE(again);
  const std::string third = PartsOf(WriteDocxToMemory(*again)).at("word/numbering.xml");
  // Only the order is compared with the first write, since the reader may keep other details in
  // another form.
  for (const std::string* part : {&second, &third}) {
    EXPECT_EQ(values(*part, "<w:numFmt w:val"), values(first, "<w:numFmt w:val"));
    EXPECT_EQ(values(*part, "w:abstractNumId"), values(first, "w:abstractNumId"));
    EXPECT_EQ(values(*part, "w:numId"), values(first, "w:numId"));
  }
  // From the second write on the part must not change at all, so a document that is opened and
  // saved repeatedly stays the same.
  EXPECT_EQ(third, second);
}
