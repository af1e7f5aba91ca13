// The word and character counts of a paragraph's text, by the one rule the program counts with
// (the status bar, the word-count fields and the writing target). The counts are cached in the
// paragraph until its text changes.
#pragma once

#include <cstdint>

class TCompoundFragment;
class TDoc;
class TPar;

// Summed over ranges or documents the counts outgrow 32 bits.
struct TParCounts {
  int64_t Words = 0;
  int64_t Chars = 0;  // with spaces
  int64_t CharsNoSpaces = 0;
};
TParCounts CountParagraph(TPar& par);
// The counts of the characters from one offset of a paragraph up to another (the paragraph mark
// never counts); a word the start cuts counts as one.
TParCounts CountParagraphPart(TPar& par, int32_t from, int32_t to);
// The counts of the text the ranges cover.
TParCounts CountRanges(TDoc& doc, const TCompoundFragment& ranges);

// The word and character counts of a whole document's text, as DocumentStatistics counts them,
// without laying it out.
TParCounts CountDocumentText(TDoc& doc);

// The counts of a whole document: the body and both note stories (headers and footers do not
// count). It lays out every page first; words and characters follow the paragraph rule above.
struct TDocStatistics {
  int64_t Pages = 0;
  int64_t Words = 0;
  int64_t Sentences = 0;
  int64_t CharsNoSpaces = 0;
  int64_t CharsWithSpaces = 0;
  int64_t Paragraphs = 0;  // table row-end marks and merged-cell continuations left out
  int64_t Lines = 0;
  int64_t Footnotes = 0;
  int64_t Endnotes = 0;
  int64_t Pictures = 0;  // inline shapes
  int64_t Tables = 0;
};
TDocStatistics DocumentStatistics(TDoc& doc);
