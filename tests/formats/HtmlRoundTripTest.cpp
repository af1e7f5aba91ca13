// Documents copied as HTML (the writer's clipboard fragment) and read back by the HTML reader keep
// their text, list labels, rows, cells, spans, link targets, bookmark names and rules.
#include <gtest/gtest.h>

#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "formats/HtmlWriter.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

std::string CopyAsHtml(TDoc& doc) {
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfRtf;
  o.Flags |= sfHtml;
  doc.SetRangeToMainPart(o.Range);
  ClipboardCopyMode() = true;
  EXPECT_FALSE(doc.WriteFile(o));
  ClipboardCopyMode() = false;
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

std::string ReadBack(const std::string& page) {
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  if (!LoadHtmlPage(*doc, page)) return "<not read>";
  return DumpDocument(*doc);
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
  // The fragment gives list paragraphs their labels as text.
  EXPECT_TRUE(HasInOrder(back, {"\"plain \"{Bold=1}\"bold ", "{Italic=1}\"italic\"", "\"1.\"{nbsp}\"first\"",
                                "\"a.\"{nbsp}\"nested\"", "\"a\"{cell}",
                                "\"b\"{cell}", "merge=1,0}", "{cell}", "\"c\"{cell}", "merge=2,0}",
                                "HYPERLINK \\\"http://a.example/x\\\"", "\"there\"{field>", "kind 1 \"mark\"", "{shape rule",
                                "\"end\""}))
      << page;
}

}  // namespace
