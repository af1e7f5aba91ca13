// The word and character counts of a paragraph's text, by the one rule the program counts with
// (the status bar, the word-count fields and the writing target). The counts are cached in the
// paragraph until its text changes.
#pragma once

#include <cstdint>

class TPar;

struct TParCounts {
  int32_t Words = 0;
  int32_t Chars = 0;         // with spaces
  int32_t CharsNoSpaces = 0;
};
TParCounts CountParagraph(TPar& par);
