// Word, link, file-name and sentence boundaries, span and range text with their flags, and the
// caret keys that extend a selection.
#include <gtest/gtest.h>

#include "document/StandIns.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/StringList.h"
#include "tests/views/ViewsFixture.h"

namespace {

// Switches bits of the editing flag word for one test.
struct EditFlagsScope {
  uint32_t old = EditOptions.Flags;
  EditFlagsScope(uint32_t set, uint32_t clear) { EditOptions.Flags = (EditOptions.Flags | set) & ~clear; }
  ~EditFlagsScope() { EditOptions.Flags = old; }
};

std::string WordText(TDoc& doc, const TTextSpan& w) {
  WideString s;
  doc.GetSpanText(w, 0, s);
  return Utf8(s);
}

}  // namespace

TEST(Words, PreviousAndNextWordStarts) {
  EditFlagsScope noLinks(0, efLinkIsOneWord);
  auto doc = MakeDoc({u"Hello world, again.", u"Next  line"});
  struct Case {
    int32_t par, off;
    int32_t prevPar, prevOff, nextPar, nextOff;
  } cases[] = {
      {0, 0, 0, 0, 0, 6},     // scope start: previous stays
      {0, 3, 0, 0, 0, 6},     // inside the first word
      {0, 6, 0, 0, 0, 11},    // next stops at the comma
      {0, 11, 0, 6, 0, 13},   // the comma is a word of its own
      {0, 13, 0, 11, 0, 18},  // the full stop
      {0, 18, 0, 13, 0, 19},  // the full stop: next stops before the mark
      {0, 19, 0, 18, 1, 0},   // before the mark: the next paragraph's start
      {1, 0, 0, 19, 1, 6},    // offset 0: the position before the previous mark
      {1, 6, 1, 0, 1, 10},    // two blanks are skipped
      {1, 10, 1, 6, 1, 11},   // before the mark of the last paragraph: after the mark
  };
  for (const Case& c : cases) {
    TLinePos prev, next;
    doc->FindPrevWordStart(At(c.par, c.off), prev);
    doc->FindNextWordStart(At(c.par, c.off), next);
    EXPECT_EQ(prev.Pos, (TTextPos{c.prevPar, c.prevOff})) << c.par << "," << c.off;
    EXPECT_EQ(next.Pos, (TTextPos{c.nextPar, c.nextOff})) << c.par << "," << c.off;
  }
}

TEST(Words, WordsLinksAndFileNames) {
  AutocorrectFileExts = {u"txt", u"docx"};
  const std::u16string_view texts[] = {u"See https://example.com/a/b?x=1&y=2, now",
                                       u"Call +user@example.com or (www.example.org), end.",
                                       u"Open notes.txt or notes.xyz or \"report.DOCX\"."};
  auto doc = MakeDoc({texts[0], texts[1], texts[2]});
  struct Case {
    int32_t par;
    const char16_t* find;  // the position is the start of this text plus one
    const char* word;      // GetWordAt without links
    const char* link;      // GetLinkTokenAt, "" when none
    const char* file;      // GetFileNameTokenAt, "" when none
  } cases[] = {
      {0, u"See", "See", "", ""},
      {0, u"example", "example", "https://example.com/a/b?x=1&y=2", ""},
      {1, u"+user", "user", "+user@example.com", ""},  // the leading plus stays
      {1, u"www", "www", "www.example.org", ""},       // no closing parenthesis or comma
      {2, u"notes.txt", "notes", "", "notes.txt"},
      {2, u"notes.xyz", "notes", "", ""},           // an extension not in the list
      {2, u"report", "report", "", "report.DOCX"},  // quotes and the full stop trimmed
  };
  EditFlagsScope noLinks(0, efLinkIsOneWord);
  for (const Case& c : cases) {
    int32_t off = static_cast<int32_t>(texts[c.par].find(c.find)) + 1;
    TTextSpan w, l, f;
    doc->GetWordAt(At(c.par, off), w);
    doc->GetLinkTokenAt(At(c.par, off), l);
    doc->GetFileNameTokenAt(At(c.par, off), f);
    EXPECT_EQ(WordText(*doc, w), c.word) << c.par << "," << off;
    EXPECT_EQ(WordText(*doc, l), c.link) << c.par << "," << off;
    EXPECT_EQ(WordText(*doc, f), c.file) << c.par << "," << off;
  }
  // On separators on both sides, and at the mark after a full stop, there is no word.
  TTextSpan w;
  doc->GetWordAt(At(1, static_cast<int32_t>(texts[1].find(u"(www"))), w);
  EXPECT_EQ(w.Length, 0);
  doc->GetWordAt(At(1, doc->ParLength(1) - 1), w);
  EXPECT_EQ(w.Length, 0);
  EXPECT_TRUE(IsKnownFileName(u"C:\\data\\file"));
  EXPECT_TRUE(IsKnownFileName(u"\\\\server\\share"));
  EXPECT_FALSE(IsKnownFileName(u"name."));
}

TEST(Words, LinkMovesAsOneWordWithTheOption) {
  auto doc = MakeDoc({u"Go https://example.com/path?q=1 now"});
  TLinePos next;
  {
    EditFlagsScope links(efLinkIsOneWord, 0);
    doc->FindNextWordStart(At(0, 3), next);
    EXPECT_EQ(next.Pos.Offset, 32);
    TLinePos prev;
    doc->FindPrevWordStart(At(0, 25), prev);
    EXPECT_EQ(prev.Pos.Offset, 3);
    TTextSpan w;
    doc->GetWordAt(At(0, 10), w);
    EXPECT_EQ(WordText(*doc, w), "https://example.com/path?q=1");
  }
  EditFlagsScope noLinks(0, efLinkIsOneWord);
  doc->FindNextWordStart(At(0, 3), next);
  EXPECT_EQ(next.Pos.Offset, 8);  // "https" then ":"
}

TEST(Words, SpanTextFlags) {
  auto doc = MakeDoc({u"a\tb\u00A0c\u2011d\u00ADe^f\fg\x0Ah\u2003i"});
  TTextSpan all{doc->ParLength(0), 0, 0, 0};
  struct Case {
    uint8_t flags;
    const char16_t* text;
  } cases[] = {
      {0, u"a\tb c-de^f\fg h\u2003i\r\n"},
      {tcPlain, u"a b c-de^f g h i "},
      {tcPattern, u"a^tb\u00A0c\u2011de^^f^mg^gh\u2003i^p"},
      {tcKeepNoBreakSpace, u"a\tb\u00A0c-de^f\fg h\u2003i\r\n"},
      {tcKeepHyphens, u"a\tb c\u2011d\u00ADe^f\fg h\u2003i\r\n"},
      {tcNames, u"a<tab character>b c-de^f<page break>g<picture>h\u2003i<paragraph end mark>"},
      {tcOptHyphenAsSpace, u"a\tb c-d e^f\fg h\u2003i\r\n"},
  };
  for (const Case& c : cases) {
    WideString s;
    doc->GetSpanText(all, c.flags, s);
    EXPECT_EQ(s, c.text) << int(c.flags);
  }
}

TEST(Words, RangeTextOverParagraphs) {
  auto doc = MakeDoc({u"one", u"two", u"three"});
  TTextRange r = TextRange(0, 1, 2, 3);
  WideString s;
  doc->GetText(r, 0, s);
  EXPECT_EQ(s, u"ne");
  doc->GetRangeText(r, 0, s);
  EXPECT_EQ(s, u"ne\r\ntwo\r\nthr");
  doc->GetRangeText(r, tcPlain, s);
  EXPECT_EQ(s, u"ne two thr");
  doc->GetParDisplayText(1, s);
  EXPECT_EQ(s, u"two");
}

TEST(Words, SentenceBoundaries) {
  EditFlagsScope noLinks(0, efLinkIsOneWord);
  AutocorrectSentenceExceptions(0x0409).Clear();
  AutocorrectSentenceExceptions(0x0409).Add(u"approx.");
  struct Case {
    const char16_t* text;
    int32_t at;
    const char16_t* sentence;
  } cases[] = {
      {u"One two. Three four.", 10, u"Three four."},
      {u"One two. Three four.", 2, u"One two."},
      {u"See e.g. this one. Next.", 10, u"See e.g. this one."},                    // dotted abbreviation
      {u"Wait... then go. Done.", 10, u"Wait... then go."},                        // three dots
      {u"He said \"Stop!\" and left. Then.", 20, u"He said \"Stop!\" and left."},  // a quote after "!"
      {u"It is approx. ten. Yes.", 15, u"It is approx. ten."},                     // an exception of the list
      {u"1. First item here. More.", 4, u"1. First item here."},                   // a list number
      {u"Why? Because.", 6, u"Because."},
  };
  for (const Case& c : cases) {
    auto doc = MakeDoc({c.text});
    TTextRange r;
    doc->GetSentenceAt(At(0, c.at), r);
    WideString s;
    doc->GetText(r, 0, s);
    EXPECT_EQ(Utf8(s), Utf8(c.sentence)) << Utf8(c.text);
  }
  // No sentence starts after a spaced ellipsis in English text, and one does in German text.
  auto doc = MakeDoc({u"Wait. . . then go."});
  EXPECT_FALSE(doc->IsSentenceStart(At(0, 10)));
  TPar* p = doc->Par(0);
  InsertInlineCode(p->Text, 0, caLanguage, 0x0407);
  p->TextChanged();
  EXPECT_TRUE(doc->IsSentenceStart(At(0, 10)));
  EXPECT_TRUE(doc->IsSentenceStart(At(0, 0)));
}

TEST(Words, ListNumberTokens) {
  auto doc = MakeDoc({u"12. a) IV. x. word. 3 b)"});
  struct Case {
    int32_t off, len;
    bool number;
  } cases[] = {{0, 2, true}, {4, 1, false}, {7, 2, false}, {14, 4, false}};
  for (const Case& c : cases) EXPECT_EQ(doc->IsListNumberToken(TTextSpan{c.len, 0, 0, c.off}), c.number) << c.off;
  auto roman = MakeDoc({u"IV. Fourth"});
  EXPECT_TRUE(roman->IsListNumberToken(TTextSpan{2, 0, 0, 0}));
  auto letter = MakeDoc({u"b) Second"});
  EXPECT_TRUE(letter->IsListNumberToken(TTextSpan{1, 0, 0, 0}));
}

TEST(Words, ExtendingSelectionByKey) {
  auto doc = MakeDoc({u"first", u"second"});
  doc->Caret = At(0, 2);
  doc->MoveCaretByKey(At(1, 0), 0, 40);
  TTextRange r = *doc->Selection->Ranges(0);
  EXPECT_EQ(r.Start.Pos, (TTextPos{0, 2}));
  EXPECT_EQ(r.End.Pos, (TTextPos{0, 6}));  // the end of the first paragraph, not the next one's start
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{1, 0}));
  doc->MoveCaretByKey(At(0, 2), 0, 38);
  EXPECT_TRUE(IsFragmentEmpty(doc->Selection));
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 2}));
  doc->MoveCaretByKey(At(0, 4), 1, 39);
  EXPECT_EQ(doc->Caret.Pos, (TTextPos{0, 4}));
}

TEST(Words, PositionsOutsideTheTextAnswerEmpty) {
  auto doc = MakeDoc({u"only"});
  for (int32_t par : {-1, 5}) {
    TLinePos out;
    doc->FindPrevWordStart(At(par, 2), out);
    EXPECT_EQ(out.Pos, (TTextPos{par, 2}));
    doc->FindNextWordStart(At(par, 2), out);
    EXPECT_EQ(out.Pos, (TTextPos{par, 2}));
    TTextSpan w;
    doc->GetWordOrLinkAt(At(par, 2), w);
    EXPECT_EQ(w.Length, 0);
    EXPECT_FALSE(doc->IsSentenceStart(At(par, 2)));
    TTextRange r;
    doc->GetSentenceAt(At(par, 2), r);
    EXPECT_TRUE(IsTextRangeEmpty(r));
    WideString s;
    doc->GetSpanText(TTextSpan{3, 0, par, 0}, 0, s);
    EXPECT_TRUE(s.empty());
  }
  // Offsets past the paragraph's end stay inside it.
  TTextSpan w;
  doc->GetWordAt(At(0, 99), w);
  EXPECT_LE(w.Offset + w.Length, doc->ParLength(0));
}
