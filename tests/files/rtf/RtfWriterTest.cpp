// The RTF writer: small documents made with the document builder, each with the RTF it must
// produce (fragments that must and must not be in the output), the modes of a write, the
// process-wide writer state after a cancelled write, and reading our output back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Fonts.h"
#include "document/Document.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/Styles.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "files/rtf/RtfWriter.h"
#include "files/SaveStandIns.h"
#include "foundation/Dialogs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileFaults.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/DocBuilder.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"

namespace {

// The document's main part as RTF in memory; a clipboard write has the clipboard's copy mode
// on, as a copy to the clipboard does.
std::string WriteToMemory(TDoc& doc, uint8_t flags = 0, bool clipboard = false) {
  // The output goes into this memory block instead of a file: ToMemory and Target are set here,
  // while the save tests below leave both alone and give the document a FileName.
  TMemory out;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &out;
  o.Format = dfRtf;
  o.Flags = flags;
  doc.SetRangeToMainPart(o.Range);
  // The copy mode is reached through a reference that outlives this call, so the old value is kept
  // and put back straight after the write, before anything is checked. Otherwise a clipboard case
  // would change the output of the tests after it.
  const bool mode = ClipboardCopyMode();
  ClipboardCopyMode() = clipboard;
  // WriteFile gives true for failure, hence the EXPECT_FALSE below.
  const bool failed = doc.WriteFile(o);
  ClipboardCopyMode() = mode;
  EXPECT_FALSE(failed);
  // The size is passed because the output may hold raw bytes; a string built from the pointer
  // alone would end at the first zero byte.
  return std::string(reinterpret_cast<const char*>(out.Data), static_cast<size_t>(out.Size));
}

// A private folder for files the tests write.
std::string MakeTestFolder() {
  // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer to
  // a literal. The folder stays until the caller removes it with SysRemoveTree.
  char tmpl[] = "/tmp/zex-rtf-writer-XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  return tmpl;
}

// How often a control word stands in the text (not as the start of a longer word).
int CountWord(const std::string& text, const std::string& word) {
  // With "\par" as the word, "\pard\par" gives 1: the first hit is followed by the letter d and is
  // passed over, the second ends the text and counts. Only letters make a longer word, so "\li"
  // would also be counted in "\li720".
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t after = at + word.size();
    if (after >= text.size() || !isalpha(static_cast<unsigned char>(text[after]))) ++n;
  }
  return n;
}

// The number of the font-table entry "{\fN\fcharsetC NAME;}", or -1.
int FontEntry(const std::string& rtf, int charset, const std::string& name) {
  // The search starts from the end of the entry, which holds the character set and the name, then
  // goes back to the nearest "{\f". For "{\f1\fcharset0 Arial;}" the tail is found at 4, the group
  // start at 0, and the text between them is "1".
  const std::string tail = "\\fcharset" + std::to_string(charset) + " " + name + ";}";
  for (size_t at = rtf.find(tail); at != std::string::npos; at = rtf.find(tail, at + 1)) {
    size_t start = rtf.rfind("{\\f", at);
    if (start == std::string::npos) continue;
    const std::string digits = rtf.substr(start + 3, at - start - 3);
    // What stands between must be digits only. This turns down a hit whose nearest "{\f" opens
    // something else, such as "{\fonttbl", and keeps stoi from throwing on text that is no number.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) return std::stoi(digits);
  }
  return -1;
}

// One row of the table below. The last three fields have defaults, so most rows stop after HasNot.
// They are filled by position: a row ending in "0, true" is a clipboard write, and one ending in
// "0, false, true" is a compact one.
struct TWriterCase {
  const char* Name;
  const char* Dump;
  std::vector<std::string> Has;     // fragments the output must contain
  std::vector<std::string> HasNot;  // and must not
  uint8_t Flags = 0;
  bool Clipboard = false;
  bool Compact = false;
};

const TWriterCase kCases[] = {
    {"an empty document has the header, the four tables, the information group and one paragraph",
     "par 0 {containerbreak}\n",
     {"{\\rtf1\\ansi\\uc0\\deflang", "{\\fonttbl{\\f0\\fcharset0 ", "{\\colortbl;}", "{\\stylesheet{", "{\\*\\listtable}",
      "{\\*\\listoverridetable}", "{\\*\\generator Quorvale Word Processor 5.0.2.3;}{\\info", "\\htmautsp\\useltbaln\\alntblind"},
     {}},
    {"the colour table starts empty and ascends",
     R"(par 0 "a"{Color=0x0000FF00}"b"{Color=0x000000FF}"c"{containerbreak})",
     {"{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}", "a\\cf2 b\\cf1 c"},
     {}},
    {"braces and backslashes are escaped", R"(par 0 "a{b}c\\d"{containerbreak})", {"a\\{b\\}c\\\\d\\par"}, {}},
    {"a tab in text is \\tab", R"(par 0 "a"{tab}"b"{containerbreak})", {"a\\tab b\\par"}, {"\\'09"}},
    {"a tab in list level text is an escape",
     "list 0 single=1 id=7\n"
     "level 0 start=1 style=0 text=\"\\x00\\x09\" align=0 follow=0 norestart=0 legal=0 par{LeftIndent=720}\n"
     "par 0 format{List=#0} \"item\"{containerbreak}\n",
     {"{\\leveltext \\'02\\'00\\'09;}{\\levelnumbers\\'01;}", "{\\listoverride\\listid65536\\listoverridecount0\\ls1}"},
     {}},
    {"a numbered paragraph has its list text and the hanging list tab",
     "list 0 single=1 id=7\n"
     "level 0 start=3 style=0 text=\"\\x00.\" align=0 follow=0 norestart=0 legal=0 par{LeftIndent=720 FirstIndent=-360}\n"
     "par 0 format{List=#0 LeftIndent=720 FirstIndent=-360} \"item\"{containerbreak}\n",
     {"{\\list\\listsimple{\\listlevel\\levelstartat3\\levelnfc0\\leveljc0{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}"
      "\\levelfollow0\\fi-360\\li720}\\listid65536}",
      "{\\listtext\\pard\\plain\\f", " 3.\\tab}\\fi-360\\li720\\jclisttab\\tx720\\ls1", " item\\par"},
     {}},
    {"U+00E4 on the clipboard is an escape", "par 0 \"\xC3\xA4\"{containerbreak}\n", {"\\'e4\\par"}, {}, 0, true},
    {"U+00E4 in compact RTF is a raw byte", "par 0 \"x\xC3\xA4\"{containerbreak}\n", {"x\xE4\\\r"}, {"\\'e4", "\\par\r"}, 0,
     false, true},
    {"options bit 64 leaves out the information group, the properties and the character styles",
     "par 0 \"a\"{containerbreak}\n",
     {"{\\*\\listtable}"},
     {"{\\info", "\\generator", "\\htmautsp", "\\additive"},
     sfNoDocumentSettings},
    {"the three added character styles follow the paragraph styles, Default Paragraph Font last",
     "par 0 \"a\"{containerbreak}\n",
     {"Normal;}{\\*\\cs2\\additive\\sbasedon1", "Footnote Reference;}{\\*\\cs3\\additive\\sbasedon1",
      "Endnote Reference;}{\\*\\cs1\\additive Default Paragraph Font;}}"},
     {"{\\stylesheet;"}},
    {"a bold word is a group", R"(par 0 "a "{Bold=1}"bold"{Bold=0}" word"{containerbreak})", {"a {\\b bold} word\\par"},
     {"\\b0"}},
    {"bold that is not taken back is written at once", R"(par 0 "a "{Bold=1}"bold"{Italic=1}"x"{containerbreak})",
     {"a \\b bold\\i x\\par"},
     {"{\\b"}},
    {"a paragraph that drops keep-with-next starts with \\pard",
     "par 0 format{KeepWithNext=1} \"x\"{containerbreak}\npar 1 \"y\"{containerbreak}\n",
     {"\\keepn x\\par\r\n\\pard y\\par"},
     {"\\keepnoff"}},
    {"automatic space before", "par 0 format{SpaceBefore=-20} \"x\"{containerbreak}\n", {"\\sb280\\sbauto1 x"}, {}},
    {"a Russian word switches \\f and a Chinese character is \\u",
     "par 0 {Font=\"Arial\"}\"Hi \xD0\x9C\xD0\xB8\xD1\x80 \xE4\xB8\xAD\"{containerbreak}\n",
     {"\\'cc\\'e8\\'f0 \\u20013\\par"},
     {}},
    {"U+8000 and above give negative \\u", "par 0 \"\xE8\x80\x80\xEF\xBF\xBD\"{containerbreak}\n", {"\\u-32768\\u-3\\par"}, {}},
    {"no-break space, no-break hyphen and optional hyphen",
     R"(par 0 "a"{nbsp}"b"{nbhyphen}"c"{opthyphen}"d"{containerbreak})",
     {"a\\~b\\_c\\-d\\par"},
     {}},
    {"yellow is a highlight", R"(par 0 "a"{BackColor=0x0000FFFF}"b"{containerbreak})",
     {"a\\chshdng0\\chcfpat0\\chcbpat0\\highlight1 b"},
     {}},
    {"pale blue is a shading pattern colour", R"(par 0 "a"{BackColor=0x00FFE0C0}"b"{containerbreak})",
     {"a\\chshdng0\\chcfpat0\\chcbpat1 b"},
     {"\\highlight"}},
    {"an underline kind outside the table writes nothing", R"(par 0 "a"{Underline=5}"b"{containerbreak})", {"ab\\par"},
     {"\\ul"}},
    {"an unknown border style is a single border", "par 0 borders=-,20/4,-,-,- \"x\"{containerbreak}\n",
     {"\\brdrt\\brdrs\\brdrw20\\brsp"},
     {}},
};

// The fixture holds no state; each row builds its own document and writes it once.
class RtfWriterTest : public ::testing::TestWithParam<TWriterCase> {};

TEST_P(RtfWriterTest, WritesTheFragments) {
  const TWriterCase& c = GetParam();
  std::unique_ptr<TDoc> doc = BuildDoc(c.Dump);
  // Compactness is a property of the document and not of the saving options, so it has to be set
  // before the write.
  doc->CompactRtf = c.Compact;
  const std::string rtf = WriteToMemory(*doc, c.Flags, c.Clipboard);
  // Each fragment is looked for on its own, so the order between fragments is not checked. Where
  // order matters, the row puts the whole run into one string.
  for (const std::string& s : c.Has) EXPECT_NE(rtf.find(s), std::string::npos) << c.Name << ": " << s << "\n" << rtf;
  for (const std::string& s : c.HasNot) EXPECT_EQ(rtf.find(s), std::string::npos) << c.Name << ": " << s << "\n" << rtf;
}

// gtest allows only letters, digits and underscores in these names, so the row's index is used and
// not its Name. Rows count from 0, so case2 is the one about braces; a row put in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, RtfWriterTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TWriterCase>& info) { return "case" + std::to_string(info.index); });

TEST(RtfWriter, EmptyDocumentHasOneParagraphAndBalancedGroups) {
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 {containerbreak}\n");
  const std::string rtf = WriteToMemory(*doc);
  // CountWord is needed here because a plain search for "\par" would also hit \pard.
  EXPECT_EQ(CountWord(rtf, "\\par"), 1) << rtf;
  EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
}

TEST(RtfWriter, CyrillicAndLatinInOneFontGiveTwoEntries) {
  std::unique_ptr<TDoc> doc =
      BuildDoc("par 0 {Font=\"Arial\"}\"caf\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80\"{containerbreak}\n");
  const std::string rtf = WriteToMemory(*doc);
  const int cyrillic = FontEntry(rtf, 204, "Arial"), latin = FontEntry(rtf, 0, "Arial");
  ASSERT_GE(cyrillic, 0) << rtf;
  // The two entries of one font stand next to each other, the Cyrillic one (character set 204)
  // before the ANSI one (0).
  EXPECT_EQ(latin, cyrillic + 1);
  EXPECT_NE(rtf.find("{\\f" + std::to_string(cyrillic) + "\\fcharset204 Arial;}{\\f" + std::to_string(latin) +
                     "\\fcharset0 Arial;}"),
            std::string::npos);
  // The Latin word in the ANSI entry, the Russian one after a switch to the Cyrillic entry.
  EXPECT_NE(rtf.find("\\f" + std::to_string(latin) + "\\fs"), std::string::npos) << rtf;
  // The same byte range means different letters in each entry: \'e9 is é in code page 1252, while
  // \'ec\'e8\'f0 are the three Russian letters in 1251. The space before \f belongs to the text,
  // since a hex escape takes no delimiter.
  EXPECT_NE(rtf.find("caf\\'e9 \\f" + std::to_string(cyrillic) + "\\'ec\\'e8\\'f0"), std::string::npos) << rtf;
}

TEST(RtfWriter, ACharacterNoCodePageHoldsIsUnicodeNotALookAlike) {
  // U+0101 (a with macron) is in code page 1257 only; U+2212 (minus) is in none.
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 {Font=\"Arial\"}\"\xE2\x88\x92\"{containerbreak}\n");
  const std::string rtf = WriteToMemory(*doc);
  EXPECT_NE(rtf.find("\\u8722\\par"), std::string::npos) << rtf;
}

// Each body paragraph's characters with the effective format of each (font by name), and its
// paragraph format: what reading a written file must give back.
std::string Effective(TDoc& doc) {
  // The result is one line for each paragraph and one for each character, so two documents compare
  // equal when they look the same, even if their attribute codes are placed differently.
  std::string out;
  for (int32_t p = 0; p < doc.StoryCounts[0]; ++p) {
    TPar& par = *doc.Par(p);
    out += "par";
    // The style number is left out because numbers may move when the style sheet is written and
    // read; the values that come from formatting are all compared.
    for (int i = 0; i < kParAttrCount; ++i)
      if (i != TParFormat::Style) out += " " + std::to_string(par.Format.Get(i));
    out += "\n";
    TPlainText text(par);
    for (int32_t i = 0; i < par.Length; ++i) {
      // The plain text is indexed by character while FormatBefore takes a byte position in the
      // paragraph, so the index goes through PosToByte first.
      TCharFormat cf = par.FormatBefore(par.PosToByte(i));
      TRegFont* font = FontOfHandle(cf.Font);
      // A handle without a font gives "-", so a lost font shows up as a difference and not as a
      // crash.
      out += WideToUtf8(WideString(1, text.Text[i])) + " " + (font ? WideToUtf8(font->FaceName) : "-");
      for (int a = 1; a < kCharAttrCount; ++a) out += " " + std::to_string(cf.Get(a));
      out += "\n";
    }
  }
  return out;
}

TEST(RtfWriter, ADocumentWithoutStylesStillNamesStyleZero) {
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{containerbreak}\n");
  while (doc->Styles->StyleCount() > 0) doc->Styles->DeleteStyle(doc->Styles->StyleCount() - 1);
  const std::string rtf = WriteToMemory(*doc);
  // The entry has no \s word, which in RTF means style 0. The added character styles still follow
  // it, beginning with \cs2.
  EXPECT_NE(rtf.find("{\\stylesheet{\\snext0 Normal;}{\\*\\cs2"), std::string::npos)
      << rtf;
}

TEST(RtfWriter, InformationGroupAndDocumentProperties) {
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{containerbreak}\n");
  doc->DocProps.Title = u"Caf\u00E9";
  doc->DocProps.Author = u"Ann";
  doc->DocProps.Company = u"Firm";
  doc->DocProps.Auto.Words = 7;
  doc->DocProps.Auto.Version = 3;
  doc->WritingTargetKind = 1;
  doc->WritingTarget = 500;
  doc->WritingTargetRef = 20;
  doc->DefaultTabInterval = 360;
  doc->DefaultLangCoding = 5;
  // This setting is also shared beyond the test, so it goes back to 0 right after the write. The
  // write is a clipboard one, and \tblseltype2 is expected from it.
  ClipboardTableSelectionKind() = 2;
  const std::string rtf = WriteToMemory(*doc, 0, true);
  ClipboardTableSelectionKind() = 0;
  for (const char* s : {"\\deflangcoding5{\\fonttbl", "{\\upr{\\title Caf\\'e9}{\\*\\ud{\\title Caf\\u233}}}{\\subject }{\\author Ann}",
                        "{\\*\\company Firm}{\\keywords }", "{\\nofwords7}{\\version3}", "\\wrttargtype1\\wrttarg500\\wrttargrelto20",
                        "\\tblseltype2}", "\\deftab360\\htmautsp"})
    EXPECT_NE(rtf.find(s), std::string::npos) << s << "\n" << rtf;
  // The manager was never set and its group is left out, unlike the subject and keywords, which
  // are written even when empty.
  EXPECT_EQ(rtf.find("\\manager"), std::string::npos);
  // What the reader keeps of it.
  std::unique_ptr<TDoc> back = LoadRtfMemory(rtf);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DocProps.Title, u"Caf\u00E9");
  EXPECT_EQ(back->DocProps.Company, u"Firm");
  EXPECT_EQ(back->DocProps.Auto.Words, 7);
  EXPECT_EQ(back->WritingTarget, 500);
  EXPECT_EQ(back->DefaultTabInterval, 360);
}

// Every zoom mode comes back from a save and a load as it was (two pages side by side has no word
// of its own and comes back as the whole page).
TEST(RtfWriter, ZoomModesReadBackAsWritten) {
  // The number in the word is not the mode: modes 1, 2 and 3 give \viewzk2, \viewzk3 and \viewzk1.
  // Mode 4 shares the word of mode 3 and so reads back as 3, and mode 0 has no word at all.
  const struct {
    uint8_t mode, back;
    const char* word;
  } cases[] = {{0, 0, nullptr}, {1, 1, "\\viewzk2"}, {2, 2, "\\viewzk3"}, {3, 3, "\\viewzk1"}, {4, 3, "\\viewzk1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{containerbreak}\n");
    doc->FitMode = c.mode;
    const std::string rtf = WriteToMemory(*doc);
    // Both sides are truth values: the word must be missing exactly when the row has none.
    EXPECT_EQ(rtf.find("\\viewzk") == std::string::npos, c.word == nullptr) << rtf;
    if (c.word) {
      EXPECT_NE(rtf.find(c.word), std::string::npos) << rtf;
    }
    std::unique_ptr<TDoc> back = LoadRtfMemory(rtf);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FitMode, c.back);
  }
}

TEST(RtfWriter, BinaryPictureDataAndFormatStates) {
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"a\"{containerbreak}\n");
  TMemory out;
  TDocWriteContext ctx;
  ctx.Doc = doc.get();
  ctx.Options.ToMemory = 1;
  ctx.Options.Target = &out;
  TRtfWriterStateGuard guard;
  // The writer is driven directly, without WriteFile, so the target holds just what the calls
  // below put out, with no header or tables.
  TRtfWriter w(ctx);
  const uint8_t bytes[3] = {0x0A, 0xFF, 0x7B};
  w.WriteBinary(bytes, 3);
  {
    TRtfBinaryPictureScope binary;
    // Inside the scope the same three bytes go out raw after \bin3 and one space. The count
    // matters, because 0x7B is an opening brace: a reader has to skip three bytes and not parse
    // them.
    w.WriteBinary(bytes, 3);
  }
  EXPECT_EQ(RtfWriterState().BinaryPictures, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data), static_cast<size_t>(out.Size)),
            std::string("0aff7b\\bin3 \x0A\xFF\x7B"));
  // A state pushed, bold written inside a group that closes: bold is written again after it.
  w.ResetFormats();
  // Emptying the target drops the picture bytes, so the next comparison sees the format output
  // alone.
  out.SetSize(0);
  // The push comes before the brace opens and the pop after it closes, matching a reader, which
  // saves its formatting at { and restores it at }. Bold set inside is lost to the reader at the
  // brace, hence the second \b.
  w.PushFormatState();
  w.OpenGroup();
  TCharFormat bold = DefaultCharFormat;
  bold.Bold = 1;
  w.WriteCharFormatChange(bold);
  w.CloseGroup();
  w.PopFormatState();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data), static_cast<size_t>(out.Size)), "{\\b}\\b");
  EXPECT_TRUE(RtfWriterState().FormatStack.empty());
}

TEST(RtfWriter, TextInAFontWithoutEntriesIsUnicode) {
  // Without a font-table entry for the text's font the reader takes bytes as code page 1252:
  // only what that code page holds may be a byte.
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"\xD0\x9C\xD0\xB8\xC3\xA4\"{containerbreak}\n");
  // The default format is global, so its font is put back straight after the write, before the
  // checks and the reading back.
  const int32_t font = DefaultCharFormat.Font;
  DefaultCharFormat.Font = 0;
  const std::string rtf = WriteToMemory(*doc);
  DefaultCharFormat.Font = font;
  EXPECT_NE(rtf.find("\\u1052\\u1080\\'e4\\par"), std::string::npos) << rtf;
  std::unique_ptr<TDoc> back = LoadRtfMemory(rtf);
  ASSERT_NE(back, nullptr);
  TPlainText text(*back->Par(0));
  EXPECT_EQ(WideString(text.Text, 3), u"\u041C\u0438\u00E4");
}

TEST(RtfWriter, ReadsBackAsWritten) {
  std::unique_ptr<TDoc> doc = BuildDoc(
      "par 0 format{Alignment=1} \"Title {x} \\\\ \"{Bold=1}\"bold\"{Bold=0}\" caf\xC3\xA9\"{containerbreak}\n"
      "par 1 format{LeftIndent=720} {Font=\"Arial\"}\"\xD0\x9C\xD0\xB8\xD1\x80 \xE4\xB8\xAD\"{tab}\"end\"{Italic=1}{Color=0x000000FF}\"red\"{containerbreak}\n"
      "par 2 format{SpaceBefore=-20 KeepWithNext=1} \"a\"{nbsp}\"b\"{Underline=3}\"c\"{containerbreak}\n");
  // The same document is written both ways, so escapes and raw bytes must lead back to the same
  // formatting.
  for (bool compact : {false, true}) {
    doc->CompactRtf = compact;
    const std::string rtf = WriteToMemory(*doc);
    std::unique_ptr<TDoc> back = LoadRtfMemory(rtf);
    ASSERT_NE(back, nullptr) << rtf;
    EXPECT_EQ(Effective(*back), Effective(*doc)) << rtf;
  }
}

TEST(RtfWriter, ACancelledSaveLeavesTheWriterStateAsItWas) {
  const std::string dir = MakeTestFolder();
  std::string dump;
  // This makes 240,000 letters of text; each paragraph repeats one letter, chosen by its number
  // modulo 26, so paragraph 27 is all b.
  for (int p = 0; p < 4000; ++p) dump += "par " + std::to_string(p) + " \"" + std::string(60, 'a' + p % 26) + "\"{containerbreak}\n";
  std::unique_ptr<TDoc> doc = BuildDoc(dump);
  doc->FileName = Utf8ToWide(dir + "/cancelled.rtf");
  // The state is process-wide and earlier tests may have used it. Starting from known values makes
  // the checks after the save speak about this save alone.
  TRtfWriterState& state = RtfWriterState();
  state.Flags = 0;
  state.BinaryPictures = 0;
  state.FormatStack.clear();
  // Every write fails; the error box is answered with Cancel.
  SetMessageDlgHook([](const std::string&, uint8_t, uint16_t) { return int(mrCancel); });
  TDocSavingOptions o;
  o.Format = dfRtf;
  doc->SetRangeToMainPart(o.Range);
  {
    // The fault lasts only to the end of this block, so the write to memory and the removal of the
    // folder run without it.
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    // Cancelling leaves WriteFile by an exception and not by its return value, so the writer's
    // state has to be restored during unwinding.
    EXPECT_THROW(doc->WriteFile(o), EAbort);
  }
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(state.Flags, 0);
  EXPECT_EQ(state.BinaryPictures, 0);
  EXPECT_TRUE(state.FormatStack.empty());
  // A cancelled save must leave no partial file under the document's name.
  EXPECT_FALSE(SysFileExists(dir + "/cancelled.rtf"));
  // The next write to memory is whole.
  const std::string rtf = WriteToMemory(*doc);
  EXPECT_EQ(rtf.compare(0, 15, "{\\rtf1\\ansi\\uc0"), 0);
  // A backslash before a carriage return is how a compact file ends a paragraph; finding none
  // shows an ordinary write.
  EXPECT_EQ(rtf.find("\\\r"), std::string::npos);
  SysRemoveTree(dir);
}

TEST(RtfWriter, ASavedFileIsCompactWhenTheSettingsSaySo) {
  const std::string dir = MakeTestFolder();
  std::unique_ptr<TDoc> doc = BuildDoc("par 0 \"\xC3\xA4\"{containerbreak}\n");
  // With ToMemory unset the save goes to the document's FileName, so the path must be set before
  // WriteFile.
  doc->FileName = Utf8ToWide(dir + "/a.rtf");
  doc->CompactRtf = 1;
  TDocSavingOptions o;
  o.Format = dfRtf;
  doc->SetRangeToMainPart(o.Range);
  ASSERT_FALSE(doc->WriteFile(o));
  const std::string bytes = ReadBytes(dir + "/a.rtf");
  // The ä is the single raw byte E4, the paragraph ends with a backslash and a line end instead of
  // \par, and the brace closing the file follows directly.
  EXPECT_NE(bytes.find("\xE4\\\r\n}"), std::string::npos) << bytes;
  SysRemoveTree(dir);
}

}  // namespace
