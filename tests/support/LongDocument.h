// A long document for tests and benchmarks: a fixed seed gives the same text every time.
// Paragraphs of varied length in Liberation Serif 12 pt with bold and italic runs, headings in
// 14 pt bold, and runs of short list-like items, about pages pages of Letter paper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"

struct TGeneratedRun {
  std::string Text;  // ASCII words and spaces
  bool Bold = false;
  bool Italic = false;
};

enum TGeneratedKind { gkBody, gkHeading, gkItem };

struct TGeneratedPar {
  TGeneratedKind Kind = gkBody;
  std::vector<TGeneratedRun> Runs;
  int32_t HalfPoints() const { return Kind == gkHeading ? 28 : 24; }
};

std::vector<TGeneratedPar> GenerateLongText(int32_t pages, uint32_t seed = 26);
// The builder's text form of the paragraphs, and the document built from it.
std::string LongDocumentDump(const std::vector<TGeneratedPar>& pars);
std::unique_ptr<TDoc> BuildLongDocument(int32_t pages, uint32_t seed = 26);

// The same text with the structures pagination deals with: a small table now and then,
// footnotes, and sections that take turns: a different first page with odd and even headers
// and footers (the first section's, which the others inherit), two columns ended by a
// continuous break, an odd-page break, a plain next-page break. Letter paper, 1-inch margins.
std::string StructuredLongDocumentDump(int32_t pages, uint32_t seed = 26, const std::string& face = "Liberation Serif");
// The document of that dump, with different odd and even pages in every section; recording gives
// it a window, so that its edits are recorded and finished.
std::unique_ptr<TDoc> BuildStructuredLongDocument(int32_t pages, uint32_t seed = 26,
                                                  const std::string& face = "Liberation Serif", bool recording = false);

class TWindow;
// Gives the document a window of width x height at 100 %, lays out every page, shows the window
// and registers the document as open; returns the window's frame (the top-level window).
TWindow* ShowInWindow(TDoc& doc, int32_t width, int32_t height);
