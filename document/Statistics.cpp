#include "document/Statistics.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "document/Document.h"
#include "document/Fragment.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "platform/rtl/Locale.h"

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

// The sentences of a paragraph that hold at least one letter.
int32_t CountSentences(TDoc& doc, int32_t par) {
  const int32_t mark = doc.ParLength(par) - 1;
  int32_t count = 0;
  TLinePos pos{};
  pos.Pos = TTextPos{par, 0};
  int32_t previousStart = -1;
  while (true) {
    TTextRange s;
    doc.GetSentenceAt(pos, s);
    if (s.Start.Pos.Par != par || s.End.Pos.Offset - s.Start.Pos.Offset <= 0) break;
    // No progress, or the sentence starts at the paragraph mark.
    if (previousStart >= s.Start.Pos.Offset || s.Start.Pos.Offset >= mark) break;
    previousStart = s.Start.Pos.Offset;
    WideString text;
    doc.GetText(s, 0, text);
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return IsCharAlphaW(c); })) ++count;
    TLinePos end{};
    end.Pos = s.End.Pos;
    doc.FindNextWordStart(end, pos);
    if (pos.Pos.Par != par) break;
  }
  return count;
}

}  // namespace

TParCounts CountParagraph(TPar& par) {
  const TParExtra* kept = par.Extra.get();
  if (kept && kept->CountedWords >= 0) return {kept->CountedWords, kept->CountedChars, kept->CountedCharsNoSpaces};
  if (par.Length <= 1) return {};  // the mark alone
  TPlainText t(par);
  const TParCounts c = CountText(t.Text, 0, par.Length - 1);
  // A short text is counted again rather than given a record to keep its counts in.
  if (par.Text.Size >= kParLookupBytes) {
    TParExtra& extra = par.MakeExtra();
    // One paragraph's counts stay within its length.
    extra.CountedWords = static_cast<int32_t>(c.Words);
    extra.CountedChars = static_cast<int32_t>(c.Chars);
    extra.CountedCharsNoSpaces = static_cast<int32_t>(c.CharsNoSpaces);
  }
  return c;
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

namespace {

// The paragraphs a document's counts take: the body and both note stories, without table row-end
// marks and merged-cell continuations.
int32_t CountedParsEnd(const TDoc& doc) {
  return std::min(doc.ParCount(), doc.StoryCounts[0] + doc.StoryCounts[1] + doc.StoryCounts[2]);
}
bool IsCountedPar(const TDoc& doc, int32_t p) { return !doc.IsRowEndPar(p) && !doc.IsMergedCellContinuation(p); }

}  // namespace

TParCounts CountDocumentText(TDoc& doc) {
  TParCounts sum;
  for (int32_t p = 0, end = CountedParsEnd(doc); p < end; ++p)
    if (IsCountedPar(doc, p)) Add(sum, CountParagraph(*doc.Par(p)));
  return sum;
}

TDocStatistics DocumentStatistics(TDoc& doc) {
  TDocStatistics st;
  doc.FormatAllPages();
  st.Pages = doc.PageCount();
  const int32_t end = CountedParsEnd(doc);
  std::unordered_set<int32_t> tables;
  for (int32_t p = 0; p < end; ++p) {
    if (!IsCountedPar(doc, p)) continue;
    TPar& par = *doc.Par(p);
    const TParCounts c = CountParagraph(par);
    st.Words += c.Words;
    st.CharsWithSpaces += c.Chars;
    st.CharsNoSpaces += c.CharsNoSpaces;
    ++st.Paragraphs;
    st.Lines += std::max(1, par.LineCount());
    if (ParAttr(par, TParFormat::InTable, 0) != 0) tables.insert(doc.GetTableFirstPar(p));
    {
      TPlainText t(par);
      st.Pictures += static_cast<int64_t>(std::count(t.Text, t.Text + par.Length - 1, char16_t{10}));
    }
    st.Sentences += CountSentences(doc, p);
  }
  st.Tables = static_cast<int64_t>(tables.size());
  if (end > 0) {
    const TTextRange all = TextRange(0, 0, end - 1, doc.ParLength(end - 1));
    std::vector<TField*> marks;
    doc.CollectFieldsInRanges(nullptr, &all, fkNoteMark, -1, marks);
    for (const TField* m : marks) ++(m->LinkedField && m->LinkedField->NoteFlag ? st.Endnotes : st.Footnotes);
  }
  return st;
}
