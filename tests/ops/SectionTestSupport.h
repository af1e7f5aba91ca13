// Helpers of the section tests: documents with sections and header and footer containers made
// by the builder, a layout that records where an operation reformats from, and the state of
// the sections and story 3 as bytes.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/Operations.h"
#include "tests/ops/FormatTestSupport.h"
#include "platform/rtl/Strings.h"
#include "tests/support/FixedLayout.h"

// The fixed layout that also keeps the first paragraph an operation had laid out again.
class TRecordingLayout : public TFixedLayout {
 public:
  TRecordingLayout() : TFixedLayout(20, 40) {}
  int32_t FirstInvalidated = INT32_MAX;
  int32_t Invalidate(TDoc& doc, int32_t par) override {
    FirstInvalidated = std::min(FirstInvalidated, par);
    return TFixedLayout::Invalidate(doc, par);
  }
};

inline TRecordingLayout& UseRecordingLayout(TDoc& doc) {
  auto layout = std::make_unique<TRecordingLayout>();
  TRecordingLayout& ref = *layout;
  doc.SetLayout(std::move(layout));
  return ref;
}

// A section line of the builder with the default page and the given extra settings.
inline std::string SectionLine(int i, const std::string& extra = "", int columns = 1) {
  return "section " + std::to_string(i) + " page=12240x15840 margins=1440,1440,1440,1440 columns=" +
         std::to_string(columns) + (extra.empty() ? "" : " " + extra) + "\n";
}

// A header or footer container paragraph of story 3 for field number n.
inline std::string ContainerLine(int par, int n, const std::string& text, const std::string& format = "") {
  return "par " + std::to_string(par) + " story=3" + (format.empty() ? "" : " format{" + format + "}") +
         " {field< #" + std::to_string(n) + " kind 5}\"" + text + "\"{containerbreak}{field> #" + std::to_string(n) +
         " kind 5}\n";
}

inline TSection* Sec(TDoc& doc, int i) { return doc.Sections->Get<TSection>(i); }

// Sections 0 (paragraph 0), 1 (paragraphs 1 and 2) and 2 (paragraph 3), next-page breaks; the
// first section's odd-page header holds "Head".
inline std::unique_ptr<TDoc> ThreeSections(const std::string& second = "", int secondColumns = 1) {
  return BuildDoc(SectionLine(0, "slots=-,#0,-,-,-,-") + SectionLine(1, second, secondColumns) + SectionLine(2) +
                      "par 0 \"one\"{section}\n"
                      "par 1 \"two a\"{containerbreak}\n"
                      "par 2 \"two b\"{section}\n"
                      "par 3 \"three\"{containerbreak}\n" +
                      ContainerLine(4, 0, "Head"),
                  true);
}

// Everything a section operation may change, as bytes: the paragraphs and sections of the
// editing state and each section's page numbering and note options; the document's note
// separators, mark formats and properties.
inline std::string SectionState(TDoc& doc) {
  std::string s = ModelState(doc);
  auto bytes = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  for (int i = 0; i < doc.Sections->Count; ++i) {
    const TSection* sec = Sec(doc, i);
    s += DumpSectionSettings(doc, *sec);
    bytes(&sec->PageNumFormat, 1);
    bytes(&sec->PageNumStart, 4);
    bytes(&sec->FootnoteOptions, sizeof sec->FootnoteOptions);
    bytes(&sec->EndnoteOptions, sizeof sec->EndnoteOptions);
  }
  bytes(&doc.NoteSeparators, 1);
  bytes(&doc.FootnoteMarkFormat, sizeof doc.FootnoteMarkFormat);
  bytes(&doc.EndnoteMarkFormat, sizeof doc.EndnoteMarkFormat);
  for (const WideString* w : {&doc.DocProps.Title, &doc.DocProps.Author, &doc.DocProps.Comments})
    s += WideToUtf8(*w) + "|";
  return s;
}

// The texts of a container's paragraphs, with their codes but without the container's own.
inline std::string ContainerText(TDoc& doc, TField* container) {
  int32_t first, last;
  if (!container || !doc.ContainerParRange(container, first, last)) return "<none>";
  std::string s;
  for (int32_t p = first; p <= last; ++p) {
    std::string t = DumpParText(*doc.Par(p));
    // The container codes carry its number; leave them out.
    for (size_t at = 0; (at = t.find("{field", at)) != std::string::npos;) {
      size_t end = t.find('}', at);
      if (t.substr(at, end - at).find(" kind 5") != std::string::npos)
        t.erase(at, end - at + 1);
      else
        at = end;
    }
    s += t + "|" + DumpParFormat(doc.Par(p)->Format, &DefaultParFormat) + "\n";
  }
  return s;
}
