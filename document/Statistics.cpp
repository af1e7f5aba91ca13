#include "document/Statistics.h"

#include "document/Document.h"
#include "document/Par.h"

TParCounts CountParagraph(TPar& par) {
  if (par.CountedWords < 0) {
    // Characters from the space up count (the paragraph mark does not); a word starts where a
    // character other than a space or control follows one.
    TPlainText t(par);
    int32_t words = 0, chars = 0, solid = 0;
    bool inWord = false;
    for (int32_t i = 0; i + 1 < par.Length; ++i) {
      const char16_t c = t.Text[i];
      const bool space = c <= 32 || c == 0xA0;
      if (c >= 32) ++chars;
      if (!space) ++solid;
      if (!space && !inWord) ++words;
      inWord = !space;
    }
    par.CountedWords = words;
    par.CountedChars = chars;
    par.CountedCharsNoSpaces = solid;
  }
  return {par.CountedWords, par.CountedChars, par.CountedCharsNoSpaces};
}
