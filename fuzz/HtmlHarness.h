// The HTML reader and its CSS under fuzzing. fuzz_html: the bytes as a clipboard block read by the
// load routine (no downloads, no local files); every table row must hold as many cells as its
// paragraphs end. fuzz_css: the bytes as a style sheet, a declaration list and single values
// (selectors, lengths, colours, font sizes), then applied to an element through a paste.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"

// Every row-end code's row holds as many cells as cell ends came before it in its row.
inline void CheckHtmlTables(TDoc& doc) {
  FuzzCheck(doc.Paragraphs->Count >= 1, "a loaded document has a paragraph");
  const std::string dump = DumpDocument(doc);
  size_t cells = 0, at = 0;
  while (at < dump.size()) {
    const size_t cell = dump.find("{cell}", at), row = dump.find("{row edges=", at);
    if (cell == std::string::npos && row == std::string::npos) break;
    if (cell < row) {
      ++cells;
      at = cell + 6;
      continue;
    }
    const size_t end = dump.find('}', row);
    const std::string edges = dump.substr(row + 11, end - row - 11);
    size_t count = edges.empty() ? 0 : 1;
    for (char c : edges) {
      if (c == ' ') break;
      if (c == ',') ++count;
    }
    FuzzCheck(count == cells, "a row holds as many cells as its paragraphs end");
    cells = 0;
    at = end;
  }
}

inline std::unique_ptr<TDoc> FuzzPasteHtml(const std::string& block) {
  HtmlReadFetchesPictures() = false;
  HtmlReadSourceUrl().clear();
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  bool ok = false;
  try {
    ok = LoadHtmlBlock(*doc, block);
  } catch (const EAbort&) {
  }
  return ok ? std::move(doc) : nullptr;
}

inline void FuzzHtml(const uint8_t* data, size_t size) {
  FuzzScratch();
  const std::string page(reinterpret_cast<const char*>(data), size);
  if (auto doc = FuzzPasteHtml(HtmlClipboardBlockOf(page))) CheckHtmlTables(*doc);
  // The block as it stands too: its own header (or none) decides where reading starts.
  if (auto doc = FuzzPasteHtml(page)) CheckHtmlTables(*doc);
}

inline void FuzzCss(const uint8_t* data, size_t size) {
  FuzzScratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TCssRule> rules;
  ParseHtmlStyleElement(text, rules);
  for (const TCssRule& r : rules) {
    (void)CssSelectorMatches(r.Selector, "p", "id", "a b", true);
    std::vector<std::pair<int32_t, std::string>> pairs;
    ParseCssDeclarations(r.Declarations, pairs);
  }
  std::vector<std::pair<int32_t, std::string>> pairs;
  ParseCssDeclarations(text, pairs);
  for (const auto& [p, v] : pairs) {
    FuzzCheck(p >= 0 && p < 54, "a declaration names a known property");
    for (const std::string& part : SplitCssValue(v)) {
      const TCssLength l = ParseCssLength(part, 24, 24);
      FuzzCheck(!l.Valid || l.Unit >= cuPercent, "a length has a unit");
      uint32_t c = 0;
      if (ParseCssColor(part, c)) FuzzCheck(c <= 0xFFFFFF, "a colour is red, green and blue");
      int64_t fontSize = 24 * 1024;
      (void)ApplyCssFontSize(part, fontSize, 24 * 1024);
    }
  }
  // Applied: as a style sheet and as the style attribute of elements of every kind of work.
  std::string attribute;
  for (char c : text) attribute += c == '"' ? '\'' : c;
  const std::string page = "<html><head><style>" + text + "</style></head><body><p class=\"a\" style=\"" + attribute +
                           "\">x<span style=\"" + attribute + "\">y</span></p><ol style=\"" + attribute +
                           "\"><li>i</li></ol><table style=\"" + attribute + "\"><tr><td style=\"" + attribute +
                           "\">c</td></tr></table><hr style=\"" + attribute + "\"><q style=\"" + attribute +
                           "\">q</q></body></html>";
  if (auto doc = FuzzPasteHtml(HtmlClipboardBlockOf(page))) CheckHtmlTables(*doc);
}

// Our HTML writer's page of a small document with runs, a list, a table with spans, a link, a
// bookmark and a rule: as a page or as a clipboard fragment.
inline std::string HtmlWriterSeed(bool clipboard) {
  static const char rtf[] =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}"
      "{\\pard plain {\\b bold} {\\i italic} {\\ul under}\\par}"
      "{\\pard\\intbl a\\cell b\\cell\\row}"
      "{\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl c\\cell d\\cell\\row}"
      "{\\trowd\\clvmrg\\cellx2000\\cellx4000\\pard\\intbl\\cell e\\cell\\row}"
      "{\\pard {\\field{\\*\\fldinst HYPERLINK \"http://a.example/\"}{\\fldrslt link}}"
      "{\\*\\bkmkstart m}{\\*\\bkmkend m}\\par}}";
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  TDocOpeningOptions options;
  InitMemorySource(options, rtf, static_cast<int32_t>(sizeof rtf - 1));
  bool ok = false;
  try {
    ok = doc->Load(options);
  } catch (const EAbort&) {
  }
  if (!ok) return {};
  TMemory target;
  TDocSavingOptions o;
  o.ToMemory = 1;
  o.Target = &target;
  o.Format = dfRtf;
  o.Flags |= sfHtml | sfCopy;
  doc->SetRangeToMainPart(o.Range);
  ClipboardCopyMode() = clipboard;
  const bool failed = doc->WriteFile(o);
  ClipboardCopyMode() = false;
  if (failed) return {};
  return std::string(reinterpret_cast<const char*>(target.Data), static_cast<size_t>(target.Size));
}

// Seeds: our writer's pages in both modes, the cases the reader's tests name, a browser-style page
// and a clipboard block.
inline std::vector<std::string> HtmlSeeds() {
  std::vector<std::string> seeds;
  for (bool clipboard : {false, true}) {
    std::string page = HtmlWriterSeed(clipboard);
    FuzzCheck(!page.empty(), "the HTML writer makes a seed page");
    seeds.push_back(std::move(page));
  }
  for (const char* page : {
      "<html><head><style>p.note { color: red } #t { font: italic bold 12pt/1.5 serif }</style></head><body>"
      "<p class=\"x note\">a &amp; &#65;&#x42; &copy; b</p><P>upper</P><p>one<p>two<br>three<br/>"
      "<pre>a  b\n  c</pre><td nowrap valign=top>x</td><img src=a.png/></body></html>",
      "<ol><li>a<ul><li>b<ul><li>c<ul><li>d</ul></ul></ul><li>e</ol><ol style=\"list-style-type: upper-roman\">"
      "<li>r</li></ol><li>stray</li><ol></ol>",
      "<table width=\"50%\"><tr><td style=\"width: 50pt\">a<td>b<td>c<tr><td rowspan=3>d<td colspan=2>e"
      "<tr><td>f<td>g<tr><td>h</table><table><tr><th>x</th></tr></table>",
      "<p><a href=\"#top\" title=\"t\">link</a><a href=\"http://a.example/\"></a><span id=\"top\">b</span>"
      "<hr align=right style=\"width: 50%; height: 4pt; color: red\"><q>a <q>b</q></q>"
      "<img src=\"x.png\" srcset=\"y.png 1x, z.png 2x, w.png 1.5x\" style=\"float: left; width: 10px\" alt=\"p\">"
      "<img src=\"data:image/png;base64,iVBORw0KGgo=\"></p>",
      "Version:0.9\r\nStartHTML:0000000071\r\nEndHTML:0000000120\r\nSourceURL:http://a.example/\r\n"
      "<html><body><!--StartFragment--><b>frag</b><!--EndFragment--></body></html>",
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>T</title><script>var x = '<p>';"
      "</script></head><body><div class=\"c\"><h1>Title</h1><p style=\"margin: 10pt 0; text-indent: 5%\">"
      "<em>e</em> <strong>s</strong> <code>c</code> <sup>1</sup><sub>2</sub> <font color=\"#0000ff\" face=\"Courier New\">f</font>"
      "</p></div></body></html>",
  })
    seeds.emplace_back(page);
  return seeds;
}

inline std::vector<std::string> CssSeeds() {
  return {
      "p.note { color: red; font-family: 'Courier New', monospace } h1, #top { font: italic small-caps bold 12pt/1.5 serif }",
      "margin: 1em 0 2pt; padding: 1cm 2mm 3in 4pc; text-indent: -.5em; line-height: 150%",
      "color: rgb(100%, 0, 0); background: #ff00ff url(x.png); text-decoration: underline wavy red",
      "font-size: larger; font-weight: 700; font-variant: small-caps; text-transform: uppercase",
      "border: 3px solid black; border-left: none; border-width: 1px 2px; vertical-align: top; quotes: \"<\" \">\"",
      "list-style: square inside; list-style-type: upper-roman; width: 50%; height: 2rem; float: right",
  };
}
