/*
 * Changes the case of text, converts it from one keyboard layout to another and sets the
 * document's default language. ChangeCaseOrLayout settles the layouts and the ranges, has
 * BuildConvertedBlock make a converted copy of each range and puts it in place of the old text.
 * The copy is made from the raw bytes of the paragraphs: inline codes pass through and characters
 * are converted one for one, so positions hold. The sentence and heading rules need context, which
 * a converter for each paragraph part caches; it expects positions in rising order. At the end the
 * caret and, if the flag asks for it, the selection are put back.
 */
#include "document/CaseConversion.h"

#include <algorithm>
#include <memory>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/Operations.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "foundation/Languages.h"
#include "document/Words.h"
#include "foundation/CharClassScopes.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Locale.h"

namespace {

// Lower case means having a different upper-case form, so digits and punctuation do not count and
// "A-1" still passes as all capitals.
bool IsLowerCaseChar(char16_t c) { return CharUpperW(c) != c; }

// The conversion of one paragraph part: the caches of the sentence and word rules.
class TPartConverter {
 public:
  TPartConverter(TDoc& doc, int32_t par, uint8_t mode, uint32_t source, uint32_t target, int32_t rangeStart,
                 int32_t rangeEnd)
      : doc_(doc),
        par_(par),
        mode_(mode),
        source_(source),
        target_(target),
        rangeStart_(rangeStart),
        rangeEnd_(rangeEnd) {
    TPlainText plain(*doc.Par(par));
    // A copy of the text as it was: the rules judge by unconverted characters while the raw bytes
    // are being overwritten.
    text_.assign(plain.Text, static_cast<size_t>(doc.ParLength(par)));
    last_ = static_cast<int32_t>(text_.size()) - 1;
  }

  int32_t Language = 0;

  char16_t Convert(char16_t c, int32_t p) {
    switch (mode_) {
      case ccLayout:
        return CharInOtherLayout(c, source_, target_);
      case ccUpper:
        return CharUpperW(c);
      case ccLower:
        return CharLowerW(c);
      case ccInvert: {
        char16_t lower = CharLowerW(c);
        return lower != c ? lower : CharUpperW(c);
      }
      case ccSentence:
        return Sentence(c, p);
      case ccHeading:
        return Heading(c, p);
      default:
        return c;
    }
  }

 private:
  char16_t At(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(text_.size()) ? text_[i] : 0; }

  void RefreshSentence(int32_t p) {
    if (p < sEnd_ || p >= last_) return;
    TLinePos at{};
    at.Pos = TTextPos{par_, p};
    TTextRange r;
    doc_.GetSentenceAt(at, r);
    // Clipping to the range makes its first letter the start of a sentence: with "two three"
    // selected in "one two three" the result is "one Two three".
    sStart_ = std::max(r.Start.Pos.Offset, rangeStart_);
    sEnd_ = std::min(r.End.Pos.Offset, rangeEnd_);
    if (sEnd_ <= p) sEnd_ = p + 1;
    sSep_ = 0;
    while (sStart_ + sSep_ < last_ && sStart_ + sSep_ < sEnd_ && IsWordSeparator(At(sStart_ + sSep_))) ++sSep_;
    sFirstDone_ = false;
    sAllCaps_ = true;
    for (int32_t i = sStart_ + sSep_; i < sEnd_; ++i)
      if (IsLowerCaseChar(At(i))) sAllCaps_ = false;
  }

  void RefreshWord(int32_t p) {
    if (p < wStart_ + wLength_ || p >= last_) return;
    TLinePos at{};
    at.Pos = TTextPos{par_, p};
    TFoundWord w;
    bool elision = IsElisionLanguage(Language);
    {
      TApostropheClassScope separators(1, elision);
      doc_.GetWordAt(at, w);
    }
    wStart_ = w.Offset;
    // Where no word is found, the position stands as a word of one character, so the next position
    // is looked up afresh.
    wLength_ = std::max(1, w.Length);
    if (w.Length == 0) wStart_ = p;
    wFirstDone_ = false;
    wAllCaps_ = true;
    for (int32_t i = w.Offset; i < w.Offset + w.Length; ++i)
      if (IsLowerCaseChar(At(i))) wAllCaps_ = false;
  }

  // The first letter or digit behind leading separators becomes a capital. After it a sentence all
  // in capitals is lowered throughout; otherwise the first character of a word and words all in
  // capitals are kept. "the NATO sUMMIT in Rome" gives "The NATO summit in Rome", and "HELLO
  // WORLD" gives "Hello world".
  char16_t Sentence(char16_t c, int32_t p) {
    RefreshSentence(p);
    int32_t first = sStart_ + sSep_;
    if (p == first || (p > first && !sFirstDone_)) {
      if (IsCharAlphaNumericW(c)) {
        sFirstDone_ = true;
        return CharUpperW(c);
      }
      return c;
    }
    RefreshWord(p);
    if (sAllCaps_) return CharLowerW(c);
    if (p <= wStart_) return c;
    if (wAllCaps_) return c;
    return CharLowerW(c);
  }

  char16_t Heading(char16_t c, int32_t p) {
    RefreshSentence(p);
    RefreshWord(p);
    // Keeps an abbreviation such as "NATO" in a mixed sentence. If the whole sentence is in
    // capitals they tell nothing, and "HELLO WORLD" becomes "Hello World".
    if (wAllCaps_ && !sAllCaps_) return c;
    if (p == wStart_ || (p > wStart_ && !wFirstDone_)) {
      if (IsCharAlphaNumericW(c)) {
        wFirstDone_ = true;
        return CharUpperW(c);
      }
      return c;
    }
    return CharLowerW(c);
  }

  TDoc& doc_;
  int32_t par_;
  uint8_t mode_;
  uint32_t source_, target_;
  int32_t rangeStart_, rangeEnd_;
  WideString text_;
  int32_t last_ = 0;
  // The -1 here and in wLength_ makes the first refresh look up its sentence or word instead of
  // taking the cache as filled.
  int32_t sStart_ = 0, sEnd_ = -1, sSep_ = 0;
  bool sAllCaps_ = false, sFirstDone_ = false;
  int32_t wStart_ = 0, wLength_ = -1;
  bool wAllCaps_ = false, wFirstDone_ = false;
};

// Converts the part of paragraph par from position a up to (not including) position end. Writes
// the character format in force at a into start, and the converted copy of the raw text into
// raw; byteFrom and byteTo tell which bytes of the paragraph the copy replaces.
void ConvertParPart(TDoc& doc, int32_t par, int32_t a, int32_t end, uint8_t mode, uint32_t source, uint32_t target,
                    TCharFormat& start, TMemory& raw, int32_t& byteFrom, int32_t& byteTo) {
  TPar* p = doc.Par(par);
  p->NormalizeCodes();
  SetDefaultCharFormat(start);
  int32_t firstByte = p->PosToByte(a);
  // Replays the format codes from the paragraph's start, so that start holds what is in force at
  // a. Codes and characters differ in size, hence the two steps.
  for (int32_t b = 0; b < firstByte && b + 2 <= p->Text.Size;) {
    if (IsInlineCodeAt(p->Text, b)) {
      if (IsFormatCodeKind(InlineCodeKind(p->Text, b)))
        start.Set(InlineCodeKind(p->Text, b), InlineCodeValue(p->Text, b));
      b += kInlineCodeSize;
    } else {
      b += 2;
    }
  }
  // Starts right behind the previous character, so codes that stand between it and position a go
  // into the copy.
  byteFrom = a == 0 ? 0 : p->PosEndByte(a - 1);
  byteTo = p->PosEndByte(end - 1);
  while (IsFieldCodeAt(p->Text, byteTo)) byteTo += kInlineCodeSize;
  raw.SetSize(0);
  raw.Append(p->Text.Data + byteFrom, byteTo - byteFrom);
  TPartConverter conv(doc, par, mode, source, target, a, end);
  conv.Language = start.Language;
  int32_t pos = a;
  for (int32_t b = 0; b + 2 <= raw.Size;) {
    if (IsInlineCodeAt(raw, b)) {
      uint8_t kind = InlineCodeKind(raw, b);
      if (mode != ccLayout && kind == caLanguage) conv.Language = InlineCodeValue(raw, b);
      // An object takes up a position, other codes take none. Counting this wrongly would make the
      // rules look at the wrong character of the paragraph.
      if (IsObjectCodeKind(kind)) ++pos;
      b += kInlineCodeSize;
    } else {
      PutLE16(raw.Data + b, conv.Convert(static_cast<char16_t>(GetLE16(raw.Data + b)), pos));
      ++pos;
      b += 2;
    }
  }
}

// Sets the position before the mark of the paragraph before pos's (the selection model's
// TDoc::SetPosBeforeParMark with -1).
void PosBeforePreviousMark(TDoc& doc, TTextPos& pos) {
  if (pos.Par <= 0) return;
  pos.Par -= 1;
  pos.Offset = std::max(0, doc.ParLength(pos.Par) - 1);
}

}  // namespace

void TDoc::BuildConvertedBlock(const TTextRange& range, uint8_t mode, uint32_t source, uint32_t target,
                               TMemory& block) {
  block.SetSize(0);
  TParFormat last;
  ClearParFormat(last);
  TPooledMemory raw;
  for (int32_t p = range.Start.Pos.Par; p <= range.End.Pos.Par; ++p) {
    int32_t a = p == range.Start.Pos.Par ? range.Start.Pos.Offset : 0;
    int32_t e = p == range.End.Pos.Par ? range.End.Pos.Offset : ParLength(p);
    if (e > a) {
      TCharFormat start;
      int32_t from, to;
      ConvertParPart(*this, p, a, e, mode, source, target, start, *raw, from, to);
      AppendCharFormatCodes(block, start, nullptr);
      block.Append(raw->Data, raw->Size);
    }
    if (p < range.End.Pos.Par) {
      // A paragraph with the format written last needs a bare mark. Four paragraphs whose first
      // three have the formats A, A, B give a break with A, a bare mark and a break with B; no
      // break follows the last.
      if (SameParFormat(Par(p)->Format, last)) {
        block.AppendWord(kParBreakMark);
      } else {
        AppendParBreakWithFormat(block, Par(p)->Format);
        last = Par(p)->Format;
      }
    }
  }
}

void TDoc::ChangeCaseOrLayout(TOpArg a1, TOpArg a2, uint8_t mode, TOpArg a4, TOpArg a5) {
  auto* ranges = reinterpret_cast<TCompoundFragment*>(a1);
  auto* range = reinterpret_cast<const TTextRange*>(a2);
  auto flags = static_cast<uint32_t>(a4);
  auto* layout = reinterpret_cast<const TLayoutConversion*>(a5);
  uint32_t source = 0, target = 0;
  if (mode == ccLayout) {
    TLayoutManager* m = LayoutManager();
    m->Refresh();
    for (int32_t i = 0; i < m->Count; ++i)
      if (m->Layout(i) == ActiveKeyboardLayout()) m->CurrentIndex = i;
    if (m->Count < 2) {
      ShowInfoFmtW(Msg(STheOperationRequiresAtLeast), MsgW(SOpCaptionConvertBetweenKeyboardLayouts));
      return;
    }
    TLayoutConversion kind0;
    if (!layout) layout = &kind0;
    int32_t from, to;
    if (layout->Kind == 2) {
      from = std::clamp(layout->FromIndex, 0, m->Count - 1);
      to = std::clamp(layout->ToIndex, 0, m->Count - 1);
    } else {
      from = m->CurrentIndex;
      if (layout->Kind == 1 && LanguageOverride != kUndefined32) from = m->IndexOfLanguage(LanguageOverride);
      // The default target is the layout before the source, wrapping at the start: of three
      // layouts, 0 goes to 2 and 2 goes to 1. Kind 1 lets the user change both, and refusing ends
      // the call before any text has changed.
      to = from > 0 ? from - 1 : m->Count - 1;
      if (layout->Kind == 1 && !ChooseKeyLayouts(from, to)) return;
      from = std::clamp(from, 0, m->Count - 1);
      to = std::clamp(to, 0, m->Count - 1);
    }
    source = m->Layout(from);
    target = m->Layout(to);
  }

  TPooledFragment list;
  if (range) {
    list->SetRange(*range);
  } else {
    if (ranges) list->Assign(*ranges);
    if (IsFragmentEmpty(list.Get())) {
      TTextRange r;
      if (mode == ccSentence) {
        GetSentenceAt(Caret, r);
      } else {
        TFoundWord w;
        GetWordAt(Caret, w);
        MakeTextRangeFromWord(w, r);
      }
      list->SetRange(r);
    }
  }
  TLinePos savedCaret = Caret;
  TPooledFragment savedSelection(CloneFragment(*Selection));

  for (int32_t i = 0; i < list->Count(); ++i) {
    TTextRange r = *list->Ranges(i);
    if ((EditOptions.Flags & efWholeWord) && IsTextRangeEmpty(r)) {
      if (mode == ccSentence) {
        TLinePos before = Caret;
        // One position back, so that a caret right behind a sentence still picks that sentence and
        // not the next.
        before.Pos.Offset = std::max(0, before.Pos.Offset - 1);
        GetSentenceAt(before, r);
      } else {
        TFoundWord w;
        GetWordAt(Caret, w);
        if (w.Length > 0) {
          MakeTextRangeFromWord(w, r);
          flags &= ~kCaseKeepSelection;
        }
      }
    }
    // Pulls the end in front of a paragraph mark, and repeats because one step can lead to
    // another. From an end at paragraph 4, offset 0, over a paragraph 3 that is just a mark, it
    // comes to 3, 0 and then to the place before the mark of paragraph 2, where the range began.
    while (!IsTextRangeEmpty(r)) {
      if (r.End.Pos.Offset >= ParLength(r.End.Pos.Par) && ParLength(r.End.Pos.Par) > 0)
        r.End.Pos.Offset = ParLength(r.End.Pos.Par) - 1;
      else if (r.End.Pos.Offset == 0 && r.End.Pos.Par > r.Start.Pos.Par)
        PosBeforePreviousMark(*this, r.End.Pos);
      else
        break;
    }
    // The trimming can pass the start, for instance when the range held nothing but a mark; the
    // range is then empty.
    if (CompareTextPos(r.End.Pos, r.Start.Pos) < 0) r.End = r.Start;
    if (!IsTextRangeEmpty(r)) {
      // The converted copy carries every code of the text, so fields are not detached and
      // reattached around the replacement; formats, fields and objects survive, and undo puts
      // the old text back through the ordinary insert and delete records.
      TPooledMemory block;
      BuildConvertedBlock(r, mode, source, target, *block);
      TFlagScope keepFields(*this, dsKeepFieldCodes);
      ReplaceRangeWithBlock(r.Start.Pos, r.End.Pos, 0x1C, r.End.Pos.Par - r.Start.Pos.Par, *block);
    }
    if (mode == ccLayout) {
      TCharFormat language = UndefinedCharFormat;
      // The low 16 bits of a keyboard layout handle are its language identifier.
      language.Language = static_cast<int32_t>(target & 0xFFFF);
      // An empty range gives the language to the word at the caret or to what is typed next.
      FormatFont(nullptr, &r, &language, 0);
      ActivateKeyboardLayout(target);
    }
  }

  // The conversion keeps the number of characters, so the saved caret and selection still fit the
  // text.
  Caret = savedCaret;
  TPostActions& post = GetPostActions();
  post.Caret = savedCaret;
  if (flags & kCaseKeepSelection) {
    EnsureFragment(post.Selection);
    post.Selection->Assign(*savedSelection);
  }
}

void TDoc::ChangeDefaultLanguage(int32_t language) {
  // Needs an open operation to take the record; without one, or with the language already set,
  // nothing happens.
  if (language == DefaultLanguage || !CurrentOperation) return;
  auto op = std::make_unique<TChgDefLangOp>();
  op->Doc = this;
  op->Language = language;
  op.release()->Execute();  // the record runs and goes to the open operation
  StoreSelectionInPostActions();
}
