// The find panel's display text of a match: the contexts on both sides trimmed and cut at word
// boundaries, the neighbouring paragraph as context at a paragraph's edge, and the document's
// control characters kept out of the markup.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/Document.h"
#include "foundation/CharSets.h"
#include "panels/FindResults.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

// The markup made readable: [ ] around dimmed text, * around bold, "~" for U+00A0, "|" for CR.
std::string Readable(const WideString& markup) {
  std::string out;
  bool dim = false;
  for (char16_t c : markup) {
    if (c == 0x0F) {
      out += dim ? "]" : "[";
      dim = !dim;
    } else if (c == 0x0C) {
      out += "*";
    } else if (c == 0xA0) {
      out += "~";
    } else if (c == u'\r') {
      out += "|";
    } else {
      out += WideToUtf8(WideString(1, c));
    }
  }
  return out;
}

TEST(FindResults, DisplayTextsOfMatches) {
  CharClassesInit();
  std::unique_ptr<TDoc> d = BuildPars({R"("  The end of the first paragraph  ")",
                                       R"("word in the second paragraph that goes on and on for quite a while")",
                                       R"("a non\x0Cbreaking and opt\x0Fional hyphen, a\x09tab")"});
  struct Case {
    int32_t Par, From, To;
    const char* Expected;
  };
  for (const Case& c : {
           // Trimmed contexts on both sides.
           Case{0, 13, 16, "[The end of]*the*[first paragraph]"},
           // At a paragraph's start: the previous paragraph's end; the after context is cut.
           Case{1, 0, 4, "[The end of the first paragraph|]*word*[in the second paragraph that ... ]"},
           // At a paragraph's end: the next paragraph.
           Case{1, 61, 66, "[~...~that goes on and on for quite a]*while*[|a non‑breaking and optional ... ]"},
           // A long match loses its end.
           Case{1, 0, 66, "[The end of the first paragraph|]*word in the second paragraph ... *[|a non‑breaking and optional ... ]"},
           // The hyphens: the non-breaking one shown as such, the optional one dropped, the tab a space.
           Case{2, 2, 14, "[a]*non‑breaking*[and optional hyphen, a tab]"},
       }) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(Readable(ResultDisplayText(*d, TextRange(c.Par, c.From, c.Par, c.To))), c.Expected);
  }
}

TEST(FindResults, ControlCharactersNeverReachTheMarkup) {
  const WideString text = u"a\x0C" u"b\x0F" u"c\x10" u"d\te\x01" u"f";
  const WideString shown = PlainDisplayText(text);
  EXPECT_EQ(shown, u"a\u2011bc d e f");
  for (char16_t c : shown) EXPECT_GE(c, 0x20);
}

}  // namespace
