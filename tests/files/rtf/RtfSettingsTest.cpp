// The RTF reader's information group and document settings: snippets read through TDoc.Load of
// a memory block, with the settings line of the dump they give.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/ReadContext.h"
#include "files/StandIns.h"
#include "platform/rtl/DateTime.h"

namespace {

// Reads small RTF snippets from memory into documents without a window and compares what the
// reader stored with a short expected text or value. A snippet goes through this loader, which
// sets the untitled flag before Load and returns null when Load fails, and then to
// DumpDocSettings, DumpDocument or a field of the document. The tests share a fixture that fixes
// the clock around each of them, because a date the reader can't use comes out as the current
// time. The caller's string stays alive until Load has returned.
std::unique_ptr<TDoc> LoadRtf(const std::string& rtf, uint8_t untitledFromFile = 0) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->UntitledFromFile = untitledFromFile;
  TDocOpeningOptions options;
  InitMemorySource(options, rtf.data(), static_cast<int32_t>(rtf.size()));
  if (!doc->Load(options)) return nullptr;
  return doc;
}

// 2 January 2026, 03:04:05.
TDateTime FixedNow() {
  // Both parts start at 0 and are added at the end: a TDateTime holds the day and the time of day
  // in one number.
  TDateTime date = 0, time = 0;
  TryEncodeDate(2026, 1, 2, date);
  TryEncodeTime(3, 4, 5, 0, time);
  return date + time;
}

// Without the fixed clock, the cases that expect 2026-01-02 03:04:05 for an impossible date such
// as 30 February would change with each run.
class RtfSettings : public ::testing::Test {
 protected:
  void SetUp() override { SetNowSource(FixedNow); }
  // Takes the fixed clock out again, so that it doesn't stay in force for tests that run later in
  // the same process.
  void TearDown() override { SetNowSource(nullptr); }
};

// Some values are derived. The separator cases behave as two flags, 1 for the footnote and 2 for
// the endnote separator: removing the first leaves 2, the second 1, both 0. \wrttargtype258 gives
// 2 and \tblseltype513 gives 1, the low bytes of the parameters (258 = 256 + 2, 513 = 512 + 1).
TEST_F(RtfSettings, SnippetsGiveTheirSettings) {
  struct Case {
    const char* name;
    std::string rtf;
    // The whole line is compared. A setting at its default isn't printed, so a bare "settings"
    // means that the snippet changed nothing, as with \deftab-5.
    const char* settings;
  } cases[] = {
      {"information strings and an impossible date",
       "{\\rtf1{\\info{\\title Report}{\\author Editor}{\\creatim\\yr2020\\mo2\\dy30\\hr10\\min5}}x}",
       "settings title=\"Report\" author=\"Editor\" created=2026-01-02 03:04:05"},
      {"the eight strings and the last author, replaced by a second group",
       "{\\rtf1{\\info{\\title A}{\\title B}{\\subject S}{\\manager M}{\\company C}{\\category K}{\\keywords W}"
       "{\\doccomm D\\'e4}{\\operator O}}x}",
       "settings title=\"B\" subject=\"S\" manager=\"M\" company=\"C\" category=\"K\" keywords=\"W\" "
       "comments=\"D\xC3\xA4\" operator=\"O\""},
      {"dates: full, date only, impossible time, none",
       "{\\rtf1{\\info{\\creatim\\yr2021\\mo3\\dy4\\hr5\\min6\\sec7}{\\revtim\\yr2021\\mo3\\dy4}"
       "{\\printim\\yr2000\\mo12\\dy31\\hr25}{\\buptim\\yr1999\\mo1\\dy1}}x}",
       "settings created=2021-03-04 05:06:07 revised=2021-03-04 00:00:00 printed=2000-12-31 00:00:00"},
      {"a time without a date is no date",
       "{\\rtf1{\\info{\\revtim\\hr5\\min6}{\\printim\\yr10000\\mo1\\dy1}}x}",
       "settings revised=2026-01-02 03:04:05 printed=2026-01-02 03:04:05"},
      {"counts and version",
       "{\\rtf1{\\info{\\version3\\nofpages2\\nofwords40\\nofchars200\\nofcharsws240}}x}",
       "settings chars=200 charsws=240 words=40 pages=2 version=3"},
      {"counts outside the information group", "{\\rtf1\\nofwords7 x}", "settings words=7"},
      {"skipped information destinations", "{\\rtf1{\\info{\\*\\generator G}{\\template T}{\\*\\comment C}{\\nextfile N}}x}",
       "settings"},
      {"deftab0 gives 720", "{\\rtf1\\deftab0 x}", "settings"},
      {"deftab360", "{\\rtf1\\deftab360 x}", "settings tabinterval=360"},
      {"negative deftab", "{\\rtf1\\deftab-5 x}", "settings"},
      {"viewzk2 gives zoom mode 1", "{\\rtf1\\viewzk2 x}", "settings zoommode=1"},
      {"viewzk1 gives zoom mode 3", "{\\rtf1\\viewzk1 x}", "settings zoommode=3"},
      {"viewzk3 gives zoom mode 2", "{\\rtf1\\viewzk3 x}", "settings zoommode=2"},
      {"viewzk7 changes nothing", "{\\rtf1\\viewzk2\\viewzk7 x}", "settings zoommode=1"},
      {"viewscale", "{\\rtf1\\viewscale150 x}", "settings zoom=150"},
      {"footnote separator kept", "{\\rtf1{\\*\\ftnsep\\chftnsep}x}", "settings"},
      {"footnote separator removed", "{\\rtf1{\\*\\ftnsep\\par}x}", "settings separators=2"},
      {"endnote separator in a nested group kept", "{\\rtf1{\\*\\aftnsep{\\pard\\plain\\chftnsepc\\par}}x}", "settings"},
      {"endnote separator of text removed, braces in binary data",
       "{\\rtf1{\\*\\aftnsep\\bin2 }{ text}x}", "settings separators=1"},
      {"both separators removed", "{\\rtf1{\\*\\ftnsep x}{\\*\\aftnsep\\\\chftnsep}x}", "settings separators=0"},
      {"the Unicode alternative wins", "{\\rtf1{\\info{\\upr{\\title Ansi}{\\*\\ud{\\title Uni\\u8364?}}}}x}",
       "settings title=\"Uni\xE2\x82\xAC\""},
      {"autosaved name", "{\\rtf1{\\*\\autosavedorigname /tmp/a\\'e4.rtf}x}", "settings origname=\"/tmp/a\xC3\xA4.rtf\""},
      {"default language", "{\\rtf1\\deflang1031\\deflangcoding77 x}", "settings language=1031 langcoding=77"},
      {"hyphenation", "{\\rtf1\\hyphauto\\hyphcaps0\\hyphhotz200\\hyphconsec2 x}", "settings hyph=1,0,200,2"},
      {"hyphenation toggles", "{\\rtf1\\hyphauto1\\hyphauto0\\hyphcaps x}", "settings hyph=0,1,0,0"},
      {"widow control", "{\\rtf1\\widowctrl x}", "settings widowcontrol=1"},
      {"writing target and table selection",
       "{\\rtf1\\wrttarg500\\wrttargrelto-3\\wrttargtype258\\tblseltype513 x}",
       "settings target=500 targetref=-3 targetkind=2 tablesel=1"},
      {"clip bank", "{\\rtf1\\clippybank x}", "settings clippybank=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = LoadRtf(c.rtf);
    // The next line dereferences the document, so a failed load ends the test here; a wrong
    // settings line lets the remaining cases run.
    ASSERT_TRUE(doc);
    EXPECT_EQ(DumpDocSettings(*doc), c.settings);
  }
}

// What the information group and the settings leave in the text: the information strings
// nothing, \deflang a language code.
TEST_F(RtfSettings, TextAroundSettings) {
  // \company is read although its group is marked with \*, and the information strings and the
  // separator group add no characters to the paragraph.
  std::unique_ptr<TDoc> doc = LoadRtf(
      "{\\rtf1\\deflang1031{\\info{\\title T}{\\creatim\\yr2021\\mo3\\dy4}{\\*\\company C}}{\\*\\ftnsep\\chftnsep}a"
      "{\\upr{b}{\\*\\ud{c}}}d}");
  ASSERT_TRUE(doc);
  std::string dump = DumpDocument(*doc);
  // The closing quote and newline in the search text pin the end of the line, so extra text or a
  // paragraph mark after "ad" fails the test.
  EXPECT_NE(dump.find("par 0 story=0 length=2 {Language=1031}\"ad\"\n"), std::string::npos) << dump;
  EXPECT_EQ(DumpDocSettings(*doc), "settings title=\"T\" company=\"C\" created=2021-03-04 00:00:00 language=1031");
}

// The name has to match in case and length: "docx" and "DOCX " with a space at its end both leave
// the format at 0.
TEST_F(RtfSettings, FormatOverrideNamesAreExact) {
  struct Case {
    const char* name;
    int32_t format;  // of a document opened as untitled from its file
  } cases[] = {{"DOCX", 2}, {"TXT", 6}, {"docx", 0}, {"DOCX ", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first space ends the control word and isn't part of the name, so the space in "DOCX "
    // does reach the reader. The 1 sets UntitledFromFile before loading.
    std::unique_ptr<TDoc> doc = LoadRtf(std::string("{\\rtf1{\\*\\autosavedorigfmt ") + c.name + "}x}", 1);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Format, c.format);
  }
}

}  // namespace
