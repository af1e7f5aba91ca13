// Documents copied as HTML (the writer's clipboard fragment) and read back by the HTML reader keep
// their text, lists, rows, cells, spans, link targets, bookmark names and rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Lists.h"
#include "document/Par.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "formats/HtmlWriter.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace {

// The document as the clipboard's HTML fragment, or as a web page.
std::string CopyAsHtml(TDoc& doc, bool clipboard = true) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfRtf;
  o.Flags |= sfHtml;
  doc.SetRangeToMainPart(o.Range);
  ClipboardCopyMode() = clipboard;
  EXPECT_FALSE(doc.WriteFile(o));
  ClipboardCopyMode() = false;
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

std::unique_ptr<TDoc> ReadBackDoc(const std::string& page) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  if (!LoadHtmlPage(*doc, page)) return nullptr;
  return doc;
}

std::string ReadBack(const std::string& page) {
  auto doc = ReadBackDoc(page);
  return doc ? DumpDocument(*doc) : "<not read>";
}

::testing::AssertionResult HasInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const std::string& p : parts) {
    const size_t found = text.find(p, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing \"" << p << "\" in\n" << text;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

TEST(HtmlRoundTrip, CopiedDocumentsComeBack) {
  auto doc = BuildDoc(
      "list 0 single=0 id=0\n"
      "level 0 start=1 style=0 text=\"\\x00.\" par{LeftIndent=720 FirstIndent=-360}\n"
      "level 1 start=1 style=4 text=\"\\x01.\" par{LeftIndent=1080 FirstIndent=-360}\n"
      "par 0 \"plain \"{Bold=1}\"bold \"{Bold=0}{Italic=1}\"italic\"{containerbreak}\n"
      "par 1 format{List=#0} \"first\"{containerbreak}\n"
      "par 2 format{List=#0 ListLevel=1} \"nested\"{containerbreak}\n"
      "par 3 \"a\"{cell}\n"
      "par 4 \"b\"{cell}\n"
      "par 5 {row edges=2000,4000 merge=1,0}\n"
      "par 6 {cell}\n"
      "par 7 \"c\"{cell}\n"
      "par 8 {row edges=2000,4000 merge=2,0}\n"
      "par 9 \"go \"{field< #0 kind 0 type 88 \"HYPERLINK \\\"http://a.example/x\\\"\"}\"there\"{field> #0 kind 0 type 88}"
      "{field< #1 kind 1 \"mark\"}{field> #1 kind 1}{containerbreak}\n"
      "par 10 {shape rule}{containerbreak}\n"
      "par 11 \"end\"{containerbreak}\n");
  ASSERT_TRUE(doc);
  const std::string page = CopyAsHtml(*doc);
  const std::string back = ReadBack(page);
  // List paragraphs come back as list paragraphs, their labels drawn by the list.
  EXPECT_TRUE(HasInOrder(back, {"\"plain \"{Bold=1}\"bold ", "{Italic=1}\"italic\"", "List=#0}", "\"first\"",
                                "List=#0 ListLevel=1}", "\"nested\"", "\"a\"{cell}",
                                "\"b\"{cell}", "merge=1,0}", "{cell}", "\"c\"{cell}", "merge=2,0}",
                                "HYPERLINK \\\"http://a.example/x\\\"", "\"there\"{field>", "kind 1 \"mark\"", "{shape rule",
                                "\"end\""}))
      << page;
}

// A bullet's look as a list draws it: the round, ring and square bullets of the fonts.
std::string BulletKind(const WideString& bullet) {
  const char16_t c = bullet.empty() ? 0 : bullet[0];
  if (c == 0x2022 || c == 0x00B7 || c == 0xF0B7) return "disc";
  if (c == u'o' || c == 0x00B0) return "circle";
  if (c == 0x25AA || c == 0x00A7 || c == 0xF0A7) return "square";
  return "bullet " + WideToUtf8(bullet);
}

// Each paragraph of the body as its list level, its label's kind and number, and its text:
// "1 lower-alpha 2 |one b|", "2 square |item|", "- |Between|" outside lists.
std::string ListLines(TDoc& doc) {
  doc.RenumberLists();
  std::string lines;
  for (int32_t p = 0; p < doc.StoryCounts[0] && p < doc.ParCount(); ++p) {
    TPar& par = *doc.Par(p);
    std::string line = "-";
    if (const TAutoList* list = par.IsNumbered() ? ListOfFormat(par.Format) : nullptr) {
      const int32_t level = ListLevelOfFormat(*list, par.Format);
      const int32_t style = list->Level(level).NumberStyle;
      static const char* const kinds[] = {"decimal", "upper-roman", "lower-roman", "upper-alpha", "lower-alpha"};
      line = std::to_string(level) + " " +
             (style >= 23 && style != 255 ? BulletKind(list->Level(level).NumberText) : style <= 4 ? std::string(kinds[style]) + " " +
                                                                                   std::to_string(par.ListNumber)
                                                                               : "style " + std::to_string(style));
    }
    WideString text;
    {
      TPlainText t(par);
      for (int32_t i = 0; i < par.Length; ++i)
        if (t.Text[i] >= u' ') text += t.Text[i];
    }
    if (line == "-" && text.empty()) continue;
    lines += line + " |" + WideToUtf8(text) + "|\n";
  }
  return lines;
}

// Nested numbered and bulleted lists, a bulleted list inside a numbered one, a level without an
// item of its own and a numbered list that goes on after other text.
const char* const kNestedLists =
    "list 0 single=0 id=0\n"
    "level 0 start=1 style=0 text=\"\\x00.\" par{LeftIndent=720 FirstIndent=-360}\n"
    "level 1 start=1 style=4 text=\"\\x01)\" par{LeftIndent=1080 FirstIndent=-360}\n"
    "level 2 start=1 style=2 text=\"\\x02.\" par{LeftIndent=1440 FirstIndent=-360}\n"
    "list 1 single=0 id=0\n"
    "level 0 start=1 style=23 text=\"\xE2\x80\xA2\" par{LeftIndent=720 FirstIndent=-360}\n"
    "level 1 start=1 style=23 text=\"o\" par{LeftIndent=1080 FirstIndent=-360}\n"
    "level 2 start=1 style=23 text=\"\xE2\x96\xAA\" par{LeftIndent=1440 FirstIndent=-360}\n"
    "par 0 \"Intro\"{containerbreak}\n"
    "par 1 format{List=#0} \"one\"{containerbreak}\n"
    "par 2 format{List=#0 ListLevel=1} \"one a\"{containerbreak}\n"
    "par 3 format{List=#0 ListLevel=1} \"one b\"{containerbreak}\n"
    "par 4 format{List=#0 ListLevel=2} \"deep i\"{containerbreak}\n"
    "par 5 format{List=#0 ListLevel=2} \"deep ii\"{containerbreak}\n"
    "par 6 format{List=#0} \"two\"{containerbreak}\n"
    "par 7 format{List=#1 ListLevel=1} \"bullet under two\"{containerbreak}\n"
    "par 8 format{List=#0} \"three\"{containerbreak}\n"
    "par 9 \"Between\"{containerbreak}\n"
    "par 10 format{List=#1} \"bullet\"{containerbreak}\n"
    "par 11 format{List=#1 ListLevel=1} \"ring\"{containerbreak}\n"
    "par 12 format{List=#1 ListLevel=2} \"square\"{containerbreak}\n"
    "par 13 format{List=#1} \"bullet two\"{containerbreak}\n"
    "par 14 format{List=#1 ListLevel=2} \"deep without a level above\"{containerbreak}\n"
    "par 15 \"Text\"{containerbreak}\n"
    "par 16 format{List=#0} \"four, after the text\"{containerbreak}\n"
    "par 17 \"End\"{containerbreak}\n";

// Lists written as HTML (the clipboard fragment and the web page) and read back keep their
// levels, kinds and numbers, and their paragraphs hold no label text.
TEST(HtmlRoundTrip, ListLevelsComeBackAsLists) {
  auto doc = BuildDoc(kNestedLists);
  ASSERT_TRUE(doc);
  const std::string expected = ListLines(*doc);
  ASSERT_NE(expected.find("2 lower-roman 2 |deep ii|"), std::string::npos) << expected;
  ASSERT_NE(expected.find("1 circle |ring|\n2 square |square|"), std::string::npos) << expected;
  ASSERT_NE(expected.find("0 decimal 4 |four"), std::string::npos) << expected;
  for (bool clipboard : {true, false}) {
    SCOPED_TRACE(clipboard ? "clipboard" : "page");
    const std::string page = CopyAsHtml(*doc, clipboard);
    auto back = ReadBackDoc(page);
    ASSERT_TRUE(back);
    EXPECT_EQ(ListLines(*back), expected) << page;
  }
}

// xmllint finds the page sound, and pandoc reads its lists as the same nested lists: each item at its depth, ordered or
// not, with its number.
TEST(HtmlRoundTrip, PandocSeesTheNestedLists) {
  REQUIRE_TOOL("pandoc");
  REQUIRE_TOOL("python3");
  REQUIRE_TOOL("xmllint");
  auto doc = BuildDoc(kNestedLists);
  ASSERT_TRUE(doc);
  const std::string folder = ::testing::TempDir() + "zex-html-lists-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string page = folder + "/lists.html", json = folder + "/lists.json";
  std::ofstream(page, std::ios::binary) << CopyAsHtml(*doc);
  std::string out;
  EXPECT_TRUE(RunTool({"xmllint", "--html", "--noout", page}, 60, &out)) << out;
  EXPECT_EQ(out, "");
  ASSERT_TRUE(RunTool({"pandoc", "-f", "html", "-t", "json", "-o", json, page}, 60, &out)) << out;
  // The items of pandoc's lists, one a line: depth, "ol" with the number or "ul", text.
  const char* const flatten = R"(
import json, sys
def text(inlines):
    out = ''
    for i in inlines:
        out += i['c'] if i['t'] == 'Str' else ' ' if i['t'] in ('Space', 'SoftBreak') else text(i['c']) if i['t'] in ('Strong', 'Emph', 'Span') and isinstance(i['c'], list) else ''
    return out
def walk(blocks, depth):
    for b in blocks:
        if b['t'] in ('BulletList', 'OrderedList'):
            ordered = b['t'] == 'OrderedList'
            items = b['c'][1] if ordered else b['c']
            start = b['c'][0][0] if ordered else 0
            for n, item in enumerate(items):
                first = next((x for x in item if x['t'] in ('Plain', 'Para')), None)
                label = 'ol %d' % (start + n) if ordered else 'ul'
                print('%d %s |%s|' % (depth, label, text(first['c']) if first else ''))
                walk([x for x in item if x is not first], depth + 1)
        elif b['t'] in ('Plain', 'Para'):
            print('- |%s|' % text(b['c']))
        elif b['t'] == 'Div':
            walk(b['c'][1], depth)
walk(json.load(open(sys.argv[1]))['blocks'], 0)
)";
  ASSERT_TRUE(RunTool({"python3", "-c", flatten, json}, 60, &out)) << out;
  // Our own lines in pandoc's terms; a level without an item of its own is an empty item there.
  std::string expected;
  for (const std::string line : {"- |Intro|", "0 ol 1 |one|", "1 ol 1 |one a|", "1 ol 2 |one b|", "2 ol 1 |deep i|",
                                 "2 ol 2 |deep ii|", "0 ol 2 |two|", "1 ul |bullet under two|", "0 ol 3 |three|",
                                 "- |Between|", "0 ul |bullet|", "1 ul |ring|", "2 ul |square|", "0 ul |bullet two|",
                                 "1 ul ||", "2 ul |deep without a level above|", "- |Text|",
                                 "0 ol 4 |four, after the text|", "- |End|"})
    expected += line + "\n";
  EXPECT_EQ(out, expected);
  std::filesystem::remove_all(folder);
}

}  // namespace
