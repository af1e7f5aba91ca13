#include "document/Statistics.h"

#include <algorithm>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Par.h"

namespace {

// Characters from the space up count (the paragraph mark does not); a word starts where a
// character other than a space or control follows one, or at the start of the counted text.
TParCounts CountText(const char16_t* text, int32_t from, int32_t to) {
  TParCounts c;
  bool inWord = false;
  for (int32_t i = from; i < to; ++i) {
    const char16_t ch = text[i];
    const bool space = ch <= 32 || ch == 0xA0;
    if (ch >= 32) ++c.Chars;
    if (!space) ++c.CharsNoSpaces;
    if (!space && !inWord) ++c.Words;
    inWord = !space;
  }
  return c;
}

void Add(TParCounts& sum, const TParCounts& c) {
  sum.Words += c.Words;
  sum.Chars += c.Chars;
  sum.CharsNoSpaces += c.CharsNoSpaces;
}

}  // namespace

TParCounts CountParagraph(TPar& par) {
  if (par.CountedWords < 0) {
    TPlainText t(par);
    const TParCounts c = CountText(t.Text, 0, par.Length - 1);
    par.CountedWords = c.Words;
    par.CountedChars = c.Chars;
    par.CountedCharsNoSpaces = c.CharsNoSpaces;
  }
  return {par.CountedWords, par.CountedChars, par.CountedCharsNoSpaces};
}

TParCounts CountParagraphPart(TPar& par, int32_t from, int32_t to) {
  from = std::max(0, from);
  to = std::min(to, par.Length - 1);
  if (from == 0 && to == par.Length - 1) return CountParagraph(par);
  if (from >= to) return {};
  TPlainText t(par);
  return CountText(t.Text, from, to);
}

TParCounts CountRanges(TDoc& doc, const TCompoundFragment& ranges) {
  TParCounts sum;
  const int32_t last = doc.ParCount() - 1;
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TTextRange& r = *ranges.Ranges(i);
    const int32_t first = std::clamp(r.Start.Pos.Par, 0, last), end = std::clamp(r.End.Pos.Par, 0, last);
    for (int32_t p = first; p <= end; ++p) {
      const int32_t from = p == r.Start.Pos.Par ? r.Start.Pos.Offset : 0;
      const int32_t to = p == r.End.Pos.Par ? r.End.Pos.Offset : INT32_MAX;
      Add(sum, CountParagraphPart(*doc.Par(p), from, to));
    }
  }
  return sum;
}
