// The selection's context for the command bars: which contextual toolbars a document brings onto
// the band, and the counts their captions show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "document/Document.h"
#include "shell/BarContext.h"
#include "shell/CommandBarBand.h"
#include "shell/MainLayout.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ObjectDocs.h"

namespace {

// The facts that are set, by name, in a fixed order.
std::string Facts(const TBarContext& c) {
  // The names are joined in the order of the calls below, so an expected string must list them in
  // that order; no fact set gives an empty string.
  std::string out;
  auto add = [&out](bool on, const char* name) {
    // A space goes in only before the second and later names: a bullet inside a table gives
    // "bullets table", with none at either end.
    if (on) out += std::string(out.empty() ? "" : " ") + name;
  };
  add(c.HeaderFooter, "header");
  // ListKind holds one value, so "bullets" and "numbers" can't both appear; any value but 1 and 2
  // adds neither.
  add(c.ListKind == 1, "bullets");
  add(c.ListKind == 2, "numbers");
  add(c.InTable, "table");
  add(c.Pictures, "pictures");
  add(c.HorizontalLines, "lines");
  add(c.Footnotes, "footnotes");
  add(c.Endnotes, "endnotes");
  add(c.DropCap, "dropcap");
  add(c.Hyperlinks, "links");
  add(c.Tocs, "toc");
  add(c.IndexEntries, "index");
  add(c.Split, "split");
  add(c.PrintPreview, "preview");
  return out;
}

// The caret position is written straight into the document, so SelectionChanged comes last, when
// the old selection is gone and the new position is in place.
void PutCaret(TDoc& doc, int32_t par, int32_t offset) {
  doc.Selection->Reset();
  doc.Caret.Pos = TTextPos{par, offset};
  doc.SelectionChanged();
}

// The two links carry different field numbers, #0 and #1, so that both can stand in one paragraph.
const char* const kLink1 = R"({field< #0 kind 0 type 88 "HYPERLINK \"http://a.example\""}"one"{field> #0 kind 0 type 88})";
const char* const kLink2 = R"({field< #1 kind 0 type 88 "HYPERLINK \"http://b.example\""}"two"{field> #1 kind 0 type 88})";
// The mark in the body (story 0) and the note's text (story 1) name each other through link=, so
// their field numbers must be changed together.
const char* const kFootnote =
    "par 0 story=0 \"a\"{field< #0 kind 3 flags=1 link=#1}{notemark}{field> #0 kind 3}\"b\"{containerbreak}\n"
    "par 1 story=1 {field< #1 kind 2 link=#0}{notemark}\" Note.\"{containerbreak}{field> #1 kind 2}\n";
// Paragraph 0 is in the list and paragraph 1 is not, so one document serves the cases on and after
// the list. Only level 0 is described even when single is false: the outline caption is expected
// from that flag alone.
std::string ListDoc(int style, bool single) {
  return std::string("list 0 single=") + (single ? "1" : "0") + " id=0\n" + "level 0 style=" + std::to_string(style) +
         " text=\"\\x00.\"\n" + "par 0 format{List=#0 ListLevel=0} \"item\"{containerbreak}\n" +
         "par 1 \"after\"{containerbreak}\n";
}

struct Case {
  const char* name;
  std::function<std::unique_ptr<TDoc>()> build;
  std::function<void(TDoc&)> select;
  // Compared as a whole, so a fact set by mistake fails the row too, even one such as "split" that
  // no row expects.
  const char* facts;
  int32_t toolbar;      // whose caption is checked (-1: none)
  // May be null only where toolbar is -1, as it is turned into a string in the other rows.
  const char16_t* caption;
};

TEST(BarContext, FactsAndCaptionsOfTheSelection) {
  InstallCommandLayer();
  // Body paragraphs, each with its mark unless it ends a cell or a row.
  auto pars = [](std::vector<std::string> p) {
    std::string d;
    for (size_t i = 0; i < p.size(); ++i) {
      const std::string& t = p[i];
      const bool ended = t.size() >= 6 && (t.ends_with("{cell}") || t.ends_with("{row}"));
      // The number is the entry's place in the vector and the one caret and range take: in the
      // table rows "after" is the fourth entry, hence caret(3, 1).
      d += "par " + std::to_string(i) + " " + t + (ended ? "" : "{containerbreak}") + "\n";
    }
    // The text is captured by value because the builder runs later, in the loop, when d is gone.
    return [d] { return BuildDoc(d); };
  };
  auto dump = [](std::string d) { return [d] { return BuildDoc(d); }; };
  auto caret = [](int32_t par, int32_t offset) { return [=](TDoc& d) { PutCaret(d, par, offset); }; };
  auto range = [](int32_t p0, int32_t o0, int32_t p1, int32_t o1) {
    return [=](TDoc& d) { d.SelectRange(p0, o0, p1, o1, 0); };
  };
  // Field starts, field ends and shapes take one position each. A link of three letters thus takes
  // five, and two links with a space between them 5 + 1 + 5 = 11, the end of that row's range.
  const Case cases[] = {
      {"plain text", pars({R"("words")"}), caret(0, 2), "", 11, u"Hyperlink"},
      {"in a table", pars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"}), caret(0, 0), "table", -1, nullptr},
      {"after the table", pars({R"("a"{cell})", R"("b"{cell})", R"({row})", R"("after")"}), caret(3, 1), "", -1, nullptr},
      {"a bullet", dump(ListDoc(23, true)), caret(0, 1), "bullets", 16, u"Bulleted List"},
      {"a number", dump(ListDoc(0, true)), caret(0, 1), "numbers", 17, u"Numbered List"},
      // A list of more than one level names itself an outline list.
      {"an outline list", dump(ListDoc(0, false)), caret(0, 1), "numbers", 17, u"Numbered\rOutline List"},
      {"after the list", dump(ListDoc(23, true)), caret(1, 1), "", -1, nullptr},
      {"one link", pars({std::string("\"x \"") + kLink1}), caret(0, 4), "links", 11, u"Hyperlink"},
      {"two links selected", pars({std::string(kLink1) + "\" \"" + kLink2}), range(0, 0, 0, 11), "links", 11,
       u"Hyperlinks (2)"},
      // Toolbar 24 always counts both kinds.
      {"a footnote", dump(kFootnote), range(0, 0, 0, 3), "footnotes", 24, u"Footnotes (1) &\rEndnotes (0)"},
      {"an endnote", dump(kEndnoteDoc), range(0, 0, 0, 3), "endnotes", 23, u"Endnote"},
      {"two drop caps", dump(kDropCapsDoc), range(0, 0, 1, 2), "dropcap", 28, u"Drop Caps (2)"},
      {"a table of contents", pars({R"({field< #0 kind 0 type TOC "TOC \\o"}"x"{field> #0 kind 0 type TOC})"}),
       caret(0, 1), "toc", -1, nullptr},
      {"two pictures", pars({R"("a"{shape png 4x4}"b"{shape png 4x4}"c")"}), range(0, 0, 0, 5), "pictures", 20,
       u"Pictures (2)"},
      {"a line", pars({R"("a"{shape rule}"b")"}), range(0, 0, 0, 3), "lines", 21, u"Horizontal\rLine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TDoc> doc = c.build();
    // The document is made active before the selection is set and stays so for both readings.
    PushActiveDocument(doc.get());
    c.select(*doc);
    TBarContext ctx;
    ReadDocumentBarContext(*doc, ctx);
    EXPECT_EQ(Facts(ctx), c.facts);
    if (c.toolbar >= 0) {
      EXPECT_EQ(ToolbarCaptionText(c.toolbar, DocumentToolbarCounts(*doc, c.toolbar)), WideString(c.caption));
    }
    // Asked again for the same selection, the answers stay.
    TBarContext again;
    // A fresh context is filled, so nothing left from the first reading can hide a fact missing
    // from the second.
    ReadDocumentBarContext(*doc, again);
    EXPECT_EQ(Facts(again), c.facts);
    // Popped before doc is destroyed at the end of the pass. The checks above are EXPECT and not
    // ASSERT, which would return from the test and skip this.
    PopActiveDocument();
  }
}

}  // namespace
