// Typing into the document window: characters, their sounds, Alt codes and the hexadecimal
// toggle, and input-method compositions shown in the text itself.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "document/CharFormat.h"
#include "document/CommandLinks.h"
#include "document/Document.h"
#include "document/Fonts.h"
#include "document/Fragment.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/StandIns.h"
#include "document/StateFlags.h"
#include "document/Styles.h"
#include "docwindow/DocForm.h"
#include "docwindow/HotKeyRoad.h"
#include "docwindow/StandIns.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr int kCapsWarning = 12470, kMarginBell = 12500, kOvertyping = 12460, kWrapSound = 12400;
constexpr int kDefaultKeySound = 12000, kAutoCorrectSound = 2200;
// General FlagsDOff: the typed character's feedback; General SCFlags: spell check while typing.
constexpr uint32_t kTypingFeedbackFlag = 0x2000;
constexpr int kPossibleMisspellingSound = 2180;

// The word left by typing, as it stood before a character went in.
struct TTypingPending {
  bool Pending = false;
  bool EarlierLine = false;  // it began on a line before the caret's
  bool MarkedBefore = false;  // the word just before the caret carried a current mark
};

TTypingPending NotePending(TDoc& d) {
  TTypingPending p;
  p.Pending = d.SpellPending != 0;
  if (p.Pending && d.SpellPendingWord.Par == d.Caret.Pos.Par && d.Caret.Pos.Par < d.ParCount()) {
    TPar& par = *d.Par(d.Caret.Pos.Par);
    if (par.LineCount() > 0)
      p.EarlierLine = par.LineOfOffset(d.SpellPendingWord.Offset, -1, false) < d.Caret.Line;
  }
  const TTextPos caret = d.Caret.Pos;
  if (caret.Offset > 0 && caret.Par < d.ParCount() && !d.HasSelection()) {
    TPar& par = *d.Par(caret.Par);
    if (par.IsSpellChecked(caret.Offset - 1, caret.Offset)) {
      TSpellMarks marks;
      par.GetSpellMarks(marks);
      for (int32_t k = 0; k < marks.Count; ++k)
        p.MarkedBefore |= marks.Entries[k].Offset + marks.Entries[k].Length == caret.Offset;
    }
  }
  return p;
}

// After a typed character: a separator sounds the misspelling event when the word it ends was
// marked already, then has the word judged; a word character makes its word the pending one.
// (The sound looks at the marks as they were before the insertion, which makes them stale.)
void TypedCharSpelling(TDoc& d, char16_t ch, const TTypingPending& before) {
  const TTextPos caret = d.Caret.Pos;
  const bool separator = IsWordSeparator(ch) != 0;
  // The mark was there before the separator came: the insertion itself makes the paragraph stale.
  if ((separator || ch == u'\'') && before.MarkedBefore) PlayEventSound(kPossibleMisspellingSound);
  if (!separator) {
    d.CheckSpellingAtCaret(true);
    return;
  }
  if (before.Pending && caret.Offset > 0) {
    TFlagScope quiet(d, dsNoSpellCheckRestart);
    {
      // The caret stands on the word the separator ended while it is looked up.
      struct TRestore {
        TDoc& D;
        TTextPos At;
        ~TRestore() { D.Caret.Pos = At; }
      } restore{d, caret};
      d.Caret.Pos.Offset = caret.Offset - 1;
      d.CheckSpellingAtCaret(false);
    }
    d.FlushPendingSpellcheck(false);
  }
  if (before.EarlierLine && !d.SpellPending) {
    TTextRange changed;
    MakeParTextRange(caret.Par, 0, caret.Offset, changed);
    TPooledFragment ranges(AcquireFragmentWithRange(changed));
    d.Paint(0, ranges.Get());
  }
}

// The code page 437 pictures of the control codes 1 to 31.
constexpr char16_t kOemGraphics[31] = {0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
                                       0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA,
                                       0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191,
                                       0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

bool IsTypingPlace(const TField* f) {
  return f && f->Kind == fkBookmark && f->Flags == 6 && !f->Code.empty() && f->Code[0] == 1;
}

// Resumes the sounds a warning suspended, once, however the character ends.
class TSoundSuspension {
 public:
  void Suspend() {
    if (!on_) SuspendSounds();
    on_ = true;
  }
  ~TSoundSuspension() {
    if (on_) ResumeSounds();
  }

 private:
  bool on_ = false;
};

// Holds the document's key-move byte for one insertion.
class TKeyMoveHold {
 public:
  explicit TKeyMoveHold(TDoc& doc) : doc_(doc), old_(doc.KeyMove) { doc.KeyMove = 1; }
  ~TKeyMoveHold() { doc_.KeyMove = old_; }
  TKeyMoveHold(const TKeyMoveHold&) = delete;
  TKeyMoveHold& operator=(const TKeyMoveHold&) = delete;

 private:
  TDoc& doc_;
  uint8_t old_;
};

int KeySoundOf(int32_t k) {
  if (k == 0x20) return 12300;
  if (k >= '0' && k <= '9') return 12200 + (k - '0');
  if (k >= 'A' && k <= 'Z') return 12100 + (k - 'A');
  if (k == 0x60) return 12200;
  if (k >= 0x61 && k <= 0x7A) return 12100 + (k - 0x61);
  return 0;
}

bool IsHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The caret's distance to the right edge of its line in twips (a large value without a line).
int32_t CaretDistanceToLineEnd(TDoc& d) {
  TLine* line = d.CaretLine();
  if (!line || !line->Box) return 0x7FFFFFFF;
  const int32_t k = std::clamp(d.Caret.Pos.Offset - line->PosStart, 0, line->PosCount);
  const int32_t px = line->CharPixelX(k);
  const int32_t twips = MulDiv(px, 1440 * 100, std::max(1, d.PixelsPerInchX * d.Zoom));
  return line->Width - twips;
}

}  // namespace

void TDocForm::CNChar(TMessage& m) {
  if (CommandStateFlags() & kCmdLongOperation) return;
  DeadCharPending = 0;
  const char16_t ch = static_cast<char16_t>(m.WParam);
  const bool suppressed = TakeSuppressedChar();
  if (CustomizingToolbars() || !AcceptsTyping() || m.Result != 0 || ch < 32 || suppressed) return;
  // The preview shows the document as it prints: typing waits until it closes.
  if (Doc->PreviewMode || Doc->CheckReadOnly()) return;
  InsertTypedChar(ch, &m.Result);
  LastKeyCode = 0;
}

void TDocForm::InsertTypedChar(char16_t ch, intptr_t* result) {
  if (!Doc) return;
  TDoc& d = *Doc;
  if (!result)
    LastKeyCode = ch < 0x80 ? ch : 0x41;
  else if (LastKeyCode < 0x20)
    LastKeyCode = ch;
  if (LastKeyCode < 0x20 || LastKeyCode > 0xFF) {
    LastKeyCode = 0;
    return;
  }

  // Warnings first: they stand in for the key's own sound.
  TSoundSuspension suspension;
  const bool caps = (StateFlags & dfCapsLockDown) && ch >= 0x20;
  const bool num = (StateFlags & dfNumLockDown) && ch >= '0' && ch <= '9';
  if ((caps || num) && EventHasSound(kCapsWarning)) {
    PlayKeySound(kCapsWarning);
    suspension.Suspend();
  } else if (!d.HasSelection() && EventHasSound(kMarginBell)) {
    const int32_t align = d.Par(d.Caret.Pos.Par)->Format.Get(TParFormat::Alignment);
    if ((align == 0 || align == 3 || align == kUndefined32) && CaretDistanceToLineEnd(d) <= EditOptions.MargBellArea) {
      PlayKeySound(kMarginBell);
      suspension.Suspend();
    }
  }

  // Several selected ranges: each gets the character, one undo step for all.
  if (d.Selection && d.Selection->Count() > 1) d.DoOperation0(okBeginMultiRangeTyping);
  std::vector<TTextPos> places;
  if (d.OvertypeMulSel) {
    for (int32_t i = 0; i < d.Fields->Count; ++i) {
      TTextRange r;
      if (IsTypingPlace(d.Fields->Get<TField>(i)) && d.CopyFieldRange(d.Fields->Get<TField>(i), r))
        places.push_back(r.Start.Pos);
    }
    if (places.empty()) d.OvertypeMulSel = 0;
    // The last place first, so that the earlier ones keep their offsets.
    std::sort(places.begin(), places.end(),
              [](const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) > 0; });
  }
  const bool multi = !places.empty();
  if (!multi && (GeneralOptions.FlagsDOff & kTypingFeedbackFlag)) {
    // The typed character's feedback: an earlier one still showing is finished first.
    d.FlushTypingRepaint();
    if (!(WhiteSpaceChars && WhiteSpaceChars->Contains(ch))) d.TypingFeedbackState = 1;
  }
  if (multi) {
    d.PushFlag(dsKeepView);
    d.PushFlag(dsNoPaint);
  }
  struct TPopFlags {
    TDoc& D;
    bool On;
    ~TPopFlags() {
      if (On) D.PopFlags(2);
    }
  } popFlags{d, multi};

  const int32_t hint = d.HasSelection() ? INT32_MIN : d.Caret.Line;
  const int32_t hintPar = d.Caret.Pos.Par;
  const WideString text(1, ch);
  const size_t count = multi ? places.size() : 1;
  // Whether a word left by typing waited before this character, and began on an earlier line.
  const TTypingPending pendingBefore = NotePending(d);
  for (size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    StateFlags &= ~(dfCapsLockDown | dfNumLockDown);
    if (multi) {
      d.Selection->Reset();
      d.Caret.Pos = TTextPos{places[i].Par, places[i].Offset + d.TypedAtPlaces};
    }
    // Overtyping sounds its own event when it replaces a character.
    const bool overtyping = OvertypeMode && !d.HasSelection() && d.Caret.Pos.Offset < d.ParLength(d.Caret.Pos.Par) - 1;
    {
      TKeyMoveHold keyMove(d);
      d.PushFlagOr(dsTypingLanguageFixed, IsCharAlphaW(ch));
      struct TPop {
        TDoc& D;
        ~TPop() { D.PopFlag(); }
      } pop{d};
      // A word character being typed keeps its word whole and unmarked while it goes in.
      struct TTypingWord {
        TDoc& D;
        ~TTypingWord() { D.TypingWordChar = 0; }
      } typingWord{d};
      d.TypingWordChar = !IsWordSeparator(ch);
      d.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&text));
    }
    if (multi && i > 0) d.MarkOperationChained();
    // Undo takes a typed word with the space after it: letters bit 0, the space bar bit 1.
    d.MarkLastOperation(LastKeyCode == 0x20 ? 2 : 1);
    d.AddEditingTime();
    ++d.TypedCharCount;
    if (last) {
      int event = KeySoundOf(LastKeyCode);
      if (overtyping && EventHasSound(kOvertyping)) event = kOvertyping;
      if (event == kOvertyping || TypingSoundEnabled()) {
        if (event != kOvertyping && !EventHasSound(event)) event = kDefaultKeySound;
        if (SoundManager) {
          if (KeyDownCount > 1 && LastKeyCode == SoundManager->LastTypedChar) SoundManager->NoRepeatEvent = event;
          SoundManager->LastTypedChar = LastKeyCode;
        }
        PlayKeySound(event);
      }
      if (hint != INT32_MIN && d.Caret.Pos.Par == hintPar && d.Caret.Line == hint + 1 && TypingSoundEnabled())
        PlayKeySound(kWrapSound);
    }
    // AutoCorrect after a separator or an apostrophe.
    if ((AutocorrectFlags & 1) && (IsWordSeparator(ch) || ch == u'\'')) {
      const uint32_t before = d.GetLastOperationSerial();
      TTextPos at = d.Caret.Pos;
      d.DoOperation2(okAutoCorrectAtChar, reinterpret_cast<TOpArg>(&ch), reinterpret_cast<TOpArg>(&at));
      if (last && d.GetLastOperationSerial() != before) {
        if (SoundManager) SoundManager->NoRepeatEvent = kAutoCorrectSound;
        PlayKeySound(kAutoCorrectSound);
        HideTypingPopups();
      }
    }
    if (last) TypedCharSpelling(d, ch, pendingBefore);
  }
  if (multi) {
    d.TypedAtPlaces += 1;
    popFlags.On = false;
    d.PopFlags(2);
    d.EnsureCaretVisible(0);
    d.Repaint();
  }
  // A feedback the paint did not take up (nothing drawn) is dropped; one it took up runs.
  if (d.TypingFeedbackState == 1 || d.TypingFeedbackState == 2) d.TypingFeedbackState = 0;
  if (d.TypingFeedbackState == 3) d.AnimateTypingFeedback();
  if (result) *result = 1;
  LastKeyCode = 0;
}

void TDocForm::ToggleHexCode(const WideString& code) {
  if (!Doc || code.empty() || Doc->IsReadOnly()) return;
  TDoc& d = *Doc;
  WideString rest = code;
  bool hex = false;
  if (rest[0] == u'X' || rest[0] == u'x') {
    hex = true;
    rest.erase(0, 1);
  }
  int zeros = 0;
  while (zeros < 2 && !rest.empty() && rest[0] == u'0') {
    rest.erase(0, 1);
    ++zeros;
  }
  if (!rest.empty() || (zeros > 0 && !hex)) {
    // A code: "0" alone stays 0, which is refused below.
    uint32_t value = 0;
    bool valid = !rest.empty() || zeros > 0;
    for (char16_t c : rest) {
      if (hex ? !IsHexDigit(c) : !(c >= '0' && c <= '9')) {
        valid = false;
        break;
      }
      const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0xFFFFF) {
        valid = false;
        break;
      }
    }
    if (value >= 0x100 && value <= 0xFFFD) zeros = 2;
    if (!valid || !(value >= 0x20 || (zeros == 0 && value > 0))) return;
    if (!((value < 0x100 && zeros <= 1) || (value < 0xFFFE && zeros == 2))) return;
    d.UpdateInsertionFormat(d.Caret, 0);
    char16_t ch;
    if (zeros == 0) {
      if (value >= 1 && value <= 31) {
        ch = kOemGraphics[value - 1];
      } else {
        const std::string byte(1, static_cast<char>(value));
        const WideString w = CodePageToWide(byte, 437);
        ch = w.empty() ? u'?' : w[0];
        if (ch == 0xAD) ch = 0x1F;
      }
    } else if (zeros == 1) {
      const std::string byte(1, static_cast<char>(value));
      const WideString w = CodePageToWide(byte, KeyboardCodePage());
      ch = w.empty() ? u'?' : w[0];
    } else {
      ch = static_cast<char16_t>(value);
    }
    char16_t probe = ch;
    const int32_t font = d.TypingFormat.Font == kUndefined32 ? 0 : d.TypingFormat.Font;
    if (ch >= 0x20 && !FindFallbackFont(&d, probe, font, true)) {
      ShowInfo(FormatMsg(SNoFontHasCharacter, {code}));
      return;
    }
    SuspendSounds();
    struct TResume {
      ~TResume() { ResumeSounds(); }
    } resume;
    InsertTypedChar(ch, nullptr);
    return;
  }

  // Alt+X: digits before the caret become their character, a character its code.
  if (!hex) return;
  TTextPos start = d.Caret.Pos, end = d.Caret.Pos;
  if (d.HasSelection()) {
    if (d.Selection->Count() != 1) return;
    const TTextRange r = *d.Selection->Ranges(0);
    if (r.Start.Pos.Par != r.End.Pos.Par) return;
    start = r.Start.Pos;
    end = r.End.Pos;
  } else {
    if (d.Caret.Pos.Offset == 0) return;
    start.Offset = std::max(0, end.Offset - 4);
  }
  WideString text;
  d.GetText(TextRange(start.Par, start.Offset, end.Par, end.Offset), 0, text);
  int32_t digits = 0;
  while (digits < static_cast<int32_t>(text.size()) && IsHexDigit(text[text.size() - 1 - digits])) ++digits;
  if (d.HasSelection() && digits != static_cast<int32_t>(text.size())) digits = 0;
  if (digits >= 2) {
    uint32_t value = 0;
    for (int32_t k = static_cast<int32_t>(text.size()) - digits; k < static_cast<int32_t>(text.size()); ++k) {
      const char16_t c = text[k];
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (value < 0x20 || value > 0xFFFF) return;
    d.SelectRange(end.Par, end.Offset - digits, end.Par, end.Offset, 0);
    if (value >= 0xFFFE) return;  // stays selected, unchanged
    WideString again = u"X";
    const WideString digitsText = text.substr(text.size() - digits);
    for (size_t n = digitsText.size(); n < 4; ++n) again += u'0';
    if (digitsText.size() >= 4) again += u"00";
    ToggleHexCode(again + digitsText);
    return;
  }
  // The character before the caret (or the one selected) becomes its code.
  if (d.HasSelection() && end.Offset - start.Offset != 1) return;
  const TTextPos charPos{end.Par, end.Offset - 1};
  WideString one;
  d.GetText(TextRange(charPos.Par, charPos.Offset, end.Par, end.Offset), 0, one);
  if (one.size() != 1 || one[0] < 0x20) return;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4x", static_cast<unsigned>(one[0]));
  const WideString codeText = Utf8ToWide(buf);
  d.SelectRange(charPos.Par, charPos.Offset, end.Par, end.Offset, 0);
  CommandStateFlags() |= 0x2;
  struct TClear {
    ~TClear() { CommandStateFlags() &= ~0x2u; }
  } clear;
  TCharFormat charFormat;
  d.GetCharFormat(charPos.Par, charPos.Offset + 1, charFormat);
  TRegFont* font = charFormat.Font == kUndefined32 ? nullptr : FontOfHandle(charFormat.Font);
  TStyle* normal = d.Styles ? d.Styles->StyleAt(0) : nullptr;
  if (font && font->IsSymbol() && normal) {
    // The digits of a symbol font's character are written in the normal style's font, so that
    // they read as digits; the text after them keeps the symbol font.
    TCharFormat normalFormat;
    normal->GetFormats(&normalFormat, nullptr, 0);
    TCharFormat digitsFormat = charFormat;
    digitsFormat.Font = normalFormat.Font;
    TPooledMemory block;
    AppendCharFormatCodes(*block, digitsFormat, &charFormat);
    for (char16_t c : codeText) block->AppendWord(c);
    AppendCharFormatCodes(*block, charFormat, &digitsFormat);
    d.DoOperation3(okInsertTextBlock, reinterpret_cast<TOpArg>(&*block), 2, 0);
    return;
  }
  d.DoOperation2(okInsertString, reinterpret_cast<TOpArg>(&codeText), 2);
}

void TDocForm::WMImeComposition(TMessage& m) {
  if (!Doc) return;
  PlaceCompositionWindow();
  if (m.LParam == 0) {
    Doc->SetCompositionText(nullptr, false);
    return;
  }
  const bool resultString = (m.LParam & 0x800) != 0;
  if (!resultString && !(m.LParam & 0x8)) return;
  const WideString text = resultString ? Application().ImeResult : Application().ImeComposition;
  Doc->SetCompositionText(&text, resultString);
}

void TDocForm::PlaceCompositionWindow() {
  TUiHost* host = Application().Host();
  if (!host || !Doc) return;
  const TPoint p = Doc->CaretWindowPos();
  host->SetCompositionCaret(this,
                            TRect{p.x, p.y, p.x + std::max(1, Doc->CaretWidth), p.y + std::max(1, Doc->CaretHeight)});
}

void TDocForm::WMImeEndComposition(TMessage&) {
  if (Doc && Doc->Composition) Doc->SetCompositionText(nullptr, true);
}
