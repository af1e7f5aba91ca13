// Filling one line: measuring characters and codes into a line and deciding where it ends.
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/Fonts.h"
#include "document/Managers.h"
#include "document/Objects.h"
#include "document/Par.h"
#include "document/Shapes.h"
#include "document/SharedObjects.h"
#include "document/Tables.h"
#include "document/StandIns.h"
#include "foundation/Languages.h"
#include "foundation/CharClassScopes.h"
#include "foundation/CharSets.h"
#include "layout/LayoutUnits.h"
#include "layout/LineFill.h"
#include "layout/Lines.h"
#include "layout/StandIns.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Handles.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/MathUtil.h"

namespace {

// Fill flags.
enum : uint32_t {
  // The format changed since the font was last selected; the next thing measured calls
  // SelectFontNow first.
  ffSelectFont = 0x1,
  // Heights and format were saved since the last break opportunity, so going back to that break
  // has to restore them. Clear means nothing has changed since then.
  ffSnapshot = 0x2,
  // A breaking space already hangs past the line's end, so the next character that does not fit
  // ends the line in front of it.
  ffSpaceOverflow = 0x4,
  // The first character of the line is itself too wide and was placed anyway; the next one that
  // does not fit ends the line.
  ffNoBreakOverflow = 0x8,
  // The fill has gone back to the last break and is laying the word out again, with the points in
  // Hyph() as extra break opportunities. While it is set, a non-zero result of AddChar means
  // "carry on from offset_", not "the line ended".
  ffHyphenPoints = 0x10,
  ffFitObject = 0x20,
  ffRule = 0x40,
  ffSymbolFont = 0x80,
  // The heights may have grown, so FitsWrapSegment works out the row height again and clears the
  // flag.
  ffRowHeight = 0x100,
  ffKeepBreak = 0x200,
  ffWrapMoved = 0x400,
  // Set for the first character placed after going back to the break: it gets no kerning against
  // the one before it.
  ffHyphenRetry = 0x800,
  // The last break opportunity is a space. AddChar uses it to keep a dash with the word after it,
  // as in " -5".
  ffSpaceBreak = 0x1000,
};

constexpr int32_t kMaxHyphenatedWord = 48;

// The stops that HandleTab searches. PrepareLineTabStops sets them for a paragraph before its
// lines are filled; while null, no stop is found.
const TTabTable* gTabs = nullptr;

// The width of the list number that the first text line of the paragraph being broken starts
// with (layout units); measured before the paragraph's lines, since measuring the number uses the
// process-wide layout state the fill works with.
const TPar* gNumberedPar = nullptr;
int32_t gListNumberWidth = 0;

// The current word of hyphenation and its points (process-wide: they outlive one fill when a
// word is retried).
struct HyphenationState {
  int32_t wordStart = 0;
  int32_t wordLength = 0;
  std::vector<int32_t> points;
  std::vector<int32_t> optionalHyphens;  // positions inside the word
};
HyphenationState& Hyph() {
  static auto* state = new HyphenationState();  // lives to the end of the process
  return *state;
}

// Covers both kinds of space. AddChar lets a line break after those that IsNoBreakSpace does not
// list as well.
bool IsWhiteSpace(char16_t c) {
  return c == 0x09 || c == 0x0B || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}
bool IsNoBreakSpace(char16_t c) { return c == 0x0B || c == 0xA0 || c == 0x202F || c == 0xFEFF; }
bool IsDash(char16_t c) {
  return c == 0x0C || c == 0x0F || c == 0x2D || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x2014 ||
         c == 0x2015;
}
// A line may break after each of these characters, without a space. The second range takes in kana
// and the CJK punctuation along with the ideographs.
bool IsIdeograph(char16_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F);
}
bool IsClosingPunctuation(char16_t c) {
  return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}
bool IsApostrophe(char16_t c) { return c == 0x27 || c == 0x60 || c == 0x2018 || c == 0x2019; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// Fills one line from the cursor. Run reads the paragraph's bytes one unit or inline code at a
// time, and what takes room goes through AddChar, which places it, ends the line before it or cuts
// the line back to the last break. In the last two cases TryHyphenate may instead rewind offset_
// to the break, and the same loop lays the word out a second time.
class TFill {
 public:
  TFill(TLine& line, TTextCursor& cursor, const char16_t* plain, TWrapContext* wrap)
      : L(line), P(*line.Par), D(line.Par->Doc), plain_(plain), cur_(cursor), wrap_(wrap), state_(LayoutFormatState()) {}

  void Run();

 private:
  TLine& L;
  TPar& P;
  TDoc* D;
  // The paragraph's plain text, one unit per position, while the cursor walks the encoded bytes in
  // which a code takes several.
  const char16_t* plain_;
  TTextCursor& cur_;
  TWrapContext* wrap_;
  TLayoutFormatState& state_;
  // Bytes taken since cur_.Byte. The cursor itself moves only when the line is finished, so going
  // back to a break just sets this to L.ByteLength.
  int32_t offset_ = 0;
  uint32_t flags_ = 0;
  // The position count just after the last break opportunity, so cutting the line sets PosCount to
  // it. 0 means no opportunity yet.
  int32_t lastBreak_ = 0;
  // The note references as they stood at the last break. They are put back on a cut, so that a
  // mark moved to the next line does not leave its note on this one.
  TField* snapFootnote_ = nullptr;
  TField* snapEndnote_ = nullptr;
  int32_t snapAscent_ = 0, snapPlainAscent_ = 0, snapDescent_ = 0, snapRowHeight_ = 0;
  int32_t curAscent_ = 0, curDescent_ = 0;
  // Kerning between the previous character and the one being added. AddChar adds it to the
  // previous character's end, and only once the new one is placed.
  int32_t pendingExtra_ = 0;
  // This is the line the manual hyphenation pass asks about.
  bool manualLine_ = false;
  int32_t parIndex_ = -1;
  // The centre, right, decimal or list tab whose text is still being measured.
  struct {
    bool on = false;
    int32_t alignment = 0, index = 0, startX = 0, distance = 0;
  } tab_;
  int32_t symbolRestore_ = 0;       // the font to put back after a SYMBOL field's character
  TField* noteField_ = nullptr;     // the note mark field the fill is inside

  int32_t ParIndex() {
    if (parIndex_ < 0) parIndex_ = P.GetIndex();
    return parIndex_;
  }
  int32_t LineEnd() const { return L.PosStart + L.PosCount; }
  // Gives 0 outside the paragraph, so callers may look one position ahead or behind without
  // testing the ends.
  char16_t PlainAt(int32_t pos) const { return pos >= 0 && pos < P.Length ? plain_[pos] : 0; }
  // Capitals and small capitals are measured as the capital letter that stands for them, mapped by
  // the rules of the text's language.
  char16_t Measured(char16_t c) const {
    if (state_.Caps == 1 || state_.SmallCaps == 1) {
      int32_t lang = state_.Language;
      return CharUpperLang(static_cast<uint16_t>(lang == kUndefined32 ? 0 : lang), c);
    }
    return c;
  }
  int32_t HyphenWidth() const { return MeasuringFont()->GetCharWidth(u'-'); }
  int32_t TwipsOfX(int32_t x) const { return DocUnscaleY(Layout96::PixelsToTwips(x), D); }

  void SelectFontNow() {
    SelectFormatFont(D, state_, sfKerning | sfRaised | sfSmallCaps);
    flags_ &= ~ffSelectFont;
    flags_ |= ffRowHeight;
    curAscent_ = SelectedFontAscent();
    curDescent_ = SelectedFontDescent();
  }
  // Keeps what a cut must undo. It has to run before the format or the heights change, hence the
  // calls in front of each change in HandleCode, HandleObject and HandleFieldStart. With no
  // positions placed nothing is saved: going back to the line's start loads L.StartFormat instead.
  void SaveBreakState() {
    if (L.PosCount == 0) return;
    snapAscent_ = L.Ascent;
    snapPlainAscent_ = L.PlainAscent;
    snapDescent_ = L.Descent;
    if (wrap_) snapRowHeight_ = wrap_->RowHeight;
    SavedLayoutFormatState() = state_;
    flags_ |= ffSnapshot;
  }
  // Puts back the heights and format of the last break. The row's segments take the restored row
  // height too, since the text being cut may have made them taller.
  void RestoreBreakState() {
    L.Ascent = snapAscent_;
    L.PlainAscent = snapPlainAscent_;
    L.Descent = snapDescent_;
    if (wrap_) {
      wrap_->RowHeight = snapRowHeight_;
      for (int32_t i = 0; i < RectCount(wrap_->Segments); ++i) {
        TTwipsRect r = RectAt(*wrap_->Segments, i);
        r.Bottom = r.Top + wrap_->RowHeight;
        SetRectAt(*wrap_->Segments, i, r);
      }
    }
    state_ = SavedLayoutFormatState();
    SelectFontNow();
  }
  // Entry 1 of Positions is the line's start and entry 1 + k the x after k positions, so the new
  // end goes to 2 + PosCount before the count grows.
  void AppendPosition(int32_t x) {
    L.EnsurePositionCapacity(L.PosCount + 1);
    L.Positions[2 + L.PosCount] = x;
    ++L.PosCount;
  }
  // An optional hyphen has width 0 inside the line; when it or a hyphenation point ends the line,
  // the last position is widened by the hyphen that becomes visible.
  void AddEndHyphenWidth() {
    if (L.PosCount == 0) return;
    if ((L.Flags & lfHyphen) || (PlainAt(LineEnd() - 1) == 0x0F && !manualLine_))
      L.Positions[1 + L.PosCount] += HyphenWidth();
  }
  // A line with no measured heights, such as one holding only spaces or a mark, takes those of the
  // current font.
  void FinishEmptyLine() {
    if (L.Ascent != 0 || L.Descent != 0) return;
    L.Ascent = curAscent_;
    L.Descent = curDescent_;
    L.PlainAscent = curAscent_;
    if (wrap_ && L.ByteLength > 0) {
      // The segment must still fit with the heights of the font.
      SelectFontNow();
      if (!FitsWrapSegment(L.X(0), L.Ascent, L.Descent, L.PlainAscent)) {
        // With the font's heights the segment meets an exclusion, so its bytes go back to the
        // cursor and the line is left empty.
        cur_.Advance(-L.ByteLength);
        L.ByteLength = 0;
      }
    }
  }
  // The x of the line's first position: 0 for a drop cap, the left edge of the newest segment when
  // text wraps, else the indent plus the list number. A row's first segment takes the larger of
  // edge and indent.
  int32_t LineStartX() {
    if (L.Flags & lfDropCap) return 0;
    if (wrap_ && RectCount(wrap_->Segments) > 0) {
      const int32_t left = Layout96::TwipsToPixels(DocScaleY(RectAt(*wrap_->Segments, RectCount(wrap_->Segments) - 1).Left, D));
      if (!(L.Flags & lfRowStart)) return left;
      return std::max(left, ParLineIndent(P, L.PosStart) + ListNumberWidth());
    }
    return ParLineIndent(P, L.PosStart) + ListNumberWidth();
  }
  // The list number's width on the paragraph's first text line (0 elsewhere).
  int32_t ListNumberWidth() {
    if (gNumberedPar != &P || gListNumberWidth == 0) return 0;
    if (!L.ShowsListNumber()) return 0;
    // The number was measured at full resolution and is brought to the screen's zoom here: a width
    // of 320 at Zoom 800 becomes 160.
    if (D && D->ScreenMeasuring) return MulDiv(gListNumberWidth, D->Zoom, 1600);
    return gListNumberWidth;
  }
  // A cut lowers PosCount but leaves the tabs recorded for the text after it, so each way out of
  // Run drops them.
  void DropTabsPastEnd() {
    std::erase_if(L.Tabs, [&](const TLineTab& t) { return t.Index >= L.PosCount; });
  }
  void ApplyPendingTab();
  bool HandleTab();
  bool HandleObject(int32_t handle);
  void HandleFieldStart(int32_t handle);
  void HandleFieldEnd(int32_t handle);
  int32_t NoteMarkWidth();
  bool FitsWrapSegment(int32_t x, int32_t ascent, int32_t descent, int32_t plainAscent);
  bool RowBlocked() const;

  int32_t AddChar(char16_t ch, int32_t width, int32_t ascent, int32_t descent, int32_t plainAscent);
  int32_t EndBeforeChar();
  int32_t CutBack();
  void TryHyphenate();
  bool FindWordPoints(int32_t lineEnd);
  // Handles the inline code at the current offset; true when the line ended.
  bool HandleCode(uint8_t kind, int32_t value);
  bool HandleBreak(char16_t ch);
  void AppendMark(char16_t symbol);
  // Adds a character the code stands for; true when the line ended.
  bool AddCodeChar(char16_t ch, int32_t width);
};

void TFill::Run() {
  const TDoc* doc = D;
  (void)doc;
  if (L.Flags & lfRowStart) flags_ |= ffRowHeight;
  L.PosCount = 0;
  L.ByteLength = 0;
  L.Tabs.clear();
  // Only a first reservation, for at most 78 positions; AppendPosition asks for more as the line
  // grows.
  L.EnsurePositionCapacity(std::max(0, std::min(P.Length - L.PosStart, 78)));
  L.Positions[1] = LineStartX();
  L.Ascent = L.PlainAscent = L.Descent = 0;
  if (wrap_ && !(L.Flags & lfRowStart) && L.Index > 0) {
    // A later segment of a row starts with the heights of the earlier ones.
    TLine* previous = P.GetLine(L.Index - 1);
    L.Ascent = previous->Ascent;
    L.PlainAscent = previous->PlainAscent;
    L.Descent = previous->Descent;
  }
  if (L.Index == 1 && (P.Flags & pfDropCap)) flags_ |= ffSelectFont;
  curAscent_ = SelectedFontAscent();
  curDescent_ = SelectedFontDescent();
  snapFootnote_ = L.FootnoteRef;
  snapEndnote_ = L.EndnoteRef;
  if (state_.BackColor != kAutoColor) L.Flags |= lfShaded;
  const THyphenationRecord& hr = HyphenationRecord();
  manualLine_ = hr.Pass && hr.AskPar == ParIndex() && hr.AskLine == L.Index;
  if (manualLine_) {
    // Only a word found at this line's end is asked about.
    THyphenationRecord& record = HyphenationRecord();
    record.AskWord = false;
    record.Split = -1;
  }
  offset_ = 0;

  const uint8_t* text = P.Text.Data;
  while (offset_ < cur_.Remaining) {
    const int32_t b = cur_.Byte + offset_;
    // Text is stored as little-endian 16-bit units. A zero unit opens an inline code: its kind is
    // the byte at +2 and its value the 32 bits at +3.
    const uint16_t unit = GetLE16(text + b);
    if (unit == 0) {
      // A code cut short by the end of the text is not read; the loop stops and the rest counts as
      // this line's.
      if (b + kInlineCodeSize > P.Text.Size) break;
      if (HandleCode(text[b + 2], GetLE32s(text + b + 3))) {
        DropTabsPastEnd();
        return;
      }
      continue;
    }
    const char16_t ch = static_cast<char16_t>(unit);
    const int32_t pos = LineEnd();
    // An optional table with a font for each position, starting 4 bytes in. An entry of 0 keeps
    // the font of the format, and a table too short for this position is ignored.
    const TMemory* fonts = P.PositionFonts();
    if (fonts && fonts->Size >= 8 + 4 * pos) {
      int32_t font = GetLE32s(fonts->Data + 4 + 4 * pos);
      if (font != 0 && font != state_.Font) {
        state_.Font = font;
        flags_ |= ffSelectFont;
      }
    }
    if (flags_ & ffSelectFont) SelectFontNow();
    const char16_t measured = Measured(ch);
    pendingExtra_ = 0;
    const TKerningPairs* kerning = ActiveKerningPairs();
    // Kerning is the smallest size at which pairs are kerned: with 24, text of size 20 is left
    // alone.
    if (L.PosCount > 0 && kerning && state_.Kerning > 0 && state_.Size >= state_.Kerning)
      pendingExtra_ = kerning->GetKerning(Measured(PlainAt(pos - 1)), measured);
    int32_t extra = 0;
    if (state_.Spacing != 0 && state_.Spacing != kUndefined32)
      extra = Layout96::TwipsToPixels(DocScaleY(state_.Spacing, D));
    // In small capitals, a character that is its own capital is measured at full size. The font
    // for it is selected without the small capitals option, and the flag makes the next character
    // select the run's font again.
    if (state_.SmallCaps == 1 && CharUpperW(ch) == ch) {
      TLayoutFormatState plainCaps = state_;
      plainCaps.SmallCaps = 0;
      SelectFormatFont(D, plainCaps, sfKerning | sfRaised);
      flags_ |= ffSelectFont;
    }
    int32_t advance;
    if (IsHighSurrogate(ch) && IsLowSurrogate(PlainAt(pos + 1))) {
      // A character beyond the 16-bit range takes two positions: its advance on the first.
      uint32_t cp = 0x10000 + ((static_cast<uint32_t>(ch) - 0xD800) << 10) + (PlainAt(pos + 1) - 0xDC00);
      // For the pair D83D DE00, cp is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      advance = MeasuringFont()->GetCodePointWidth(cp);
      pendingExtra_ = 0;
    } else if (IsLowSurrogate(ch) && IsHighSurrogate(PlainAt(pos - 1))) {
      // The second half adds neither width nor spacing, so the character is spaced once, on its
      // first position.
      advance = 0;
      extra = 0;
      pendingExtra_ = 0;
    } else {
      advance = MeasuringFont()->GetCharWidth(measured);
    }
    if (flags_ & ffSymbolFont) {
      // The SYMBOL field's font served this one character.
      state_.Font = symbolRestore_;
      flags_ = (flags_ & ~ffSymbolFont) | ffSelectFont;
    }
    // With ffHyphenPoints set, AddChar has moved offset_ back to the last break; the loop then
    // goes on from there rather than returning.
    if (AddChar(ch, advance + extra, curAscent_, curDescent_, curAscent_) != 0 && !(flags_ & ffHyphenPoints)) {
      ApplyPendingTab();
      FinishEmptyLine();
      DropTabsPastEnd();
      return;
    }
  }
  // A line measured again from its own bytes ends here as it ended where the next character did
  // not fit: the pending tab is applied alike.
  ApplyPendingTab();
  AddEndHyphenWidth();
  // The whole remainder belongs to the line, codes after the last character included.
  L.ByteLength = cur_.Remaining;
  cur_.Advance(cur_.Remaining);
  FinishEmptyLine();
  DropTabsPastEnd();
}

// Places one character or decides that it ends the line. Returns 0 when it was placed, 1 when the
// line ends before it and 2 when the line was cut back to the last break. After 1 or 2 the caller
// must test ffHyphenPoints: if set, the line is not finished and filling resumes at offset_.
int32_t TFill::AddChar(char16_t ch, int32_t width, int32_t ascent, int32_t descent, int32_t plainAscent) {
  HyphenationState& h = Hyph();
  const THyphenationRecord& hr = HyphenationRecord();
  const int32_t lineEnd = LineEnd();
  bool atHyphenPoint = false;
  if ((flags_ & ffHyphenPoints) && ch != 0x0F) {
    int32_t optional = 0;
    for (int32_t p : h.optionalHyphens)
      if (h.wordStart + p <= lineEnd) ++optional;
    // The number of the word's characters up to and including ch, with optional hyphens left out
    // because the points were found without them. For a word starting at 10 and ch at position 13,
    // k is 4: a point of 4 allows a break after the fourth letter.
    int32_t k = lineEnd - h.wordStart + 1 - optional;
    if (std::find(h.points.begin(), h.points.end(), k) != h.points.end() &&
        (hr.Zone == 0 || L.Width - TwipsOfX(L.X(lastBreak_)) > hr.Zone))
      atHyphenPoint = true;
  }
  int32_t fitWidth = width;
  // A character that a hyphen may follow must leave room for it. Only the fit test uses the wider
  // value; the stored advance stays as it was.
  if (atHyphenPoint || (manualLine_ && lineEnd < h.wordStart + h.wordLength - 1)) fitWidth += HyphenWidth();
  if (flags_ & ffHyphenRetry) pendingExtra_ = 0;

  // A horizontal rule shares its line with nothing: text before it ends the line, and so does
  // whatever follows it.
  if (L.PosCount > 0 && ((L.Flags & lfRule) || (flags_ & ffRule))) return EndBeforeChar();

  const int32_t givenAscent = ascent, givenDescent = descent;
  const bool white = IsWhiteSpace(ch);
  const bool breakSpace = white && !IsNoBreakSpace(ch);
  // The second half of a surrogate pair always joins the first.
  const bool pairTail = IsLowSurrogate(ch) && L.PosCount > 0 && IsHighSurrogate(PlainAt(lineEnd - 1));
  const uint32_t rowHeightFlag = flags_ & ffRowHeight;
  if (white) {
    ascent = descent = plainAscent = 0;
    flags_ &= ~ffRowHeight;  // spaces do not raise the row
  }
  const int32_t spacing = P.Format.Get(TParFormat::LineSpacing);
  // Raise is in points, 20 twips each, so 3 gives 60 twips. The pixels move from the descent to
  // the ascent, neither falling below 0. A negative line spacing or a drop cap line leaves the
  // heights alone, and plainAscent never includes the raise.
  if ((spacing == kUndefined32 || spacing >= 0) && state_.Raise != 0 && state_.Raise != kUndefined32 &&
      !(L.Flags & lfDropCap)) {
    int32_t r = Layout96::TwipsToPixels(DocScaleY(state_.Raise * 20, D));
    ascent = std::max(0, ascent + r);
    descent = std::max(0, descent - r);
  }

  // 0 places the character, 1 ends the line before it, 2 cuts back to the last break. The tests go
  // from what can't be split, through what fits, to what overflows, so their order matters.
  int decision;
  if (pairTail) {
    decision = 0;
  } else if (D && D->NoWrap) {
    decision = ((flags_ & (ffFitObject | ffRule)) && L.PosCount > 0) ? 1 : 0;
  } else if (wrap_ ? FitsWrapSegment(L.LastX() + fitWidth + pendingExtra_, ascent, descent, plainAscent)
                   : TwipsOfX(L.LastX() + fitWidth + pendingExtra_) <= L.Width) {
    // Even when there is room, an object scaled to fit stands alone: it moves to a new line if
    // text precedes it, and text after it does the same.
    decision = ((flags_ & (ffFitObject | ffRule)) && L.PosCount > 0) ? 1 : 0;
  } else if (breakSpace) {
    // Spaces may hang past the end of the line, so they never start the next one for lack of room.
    // A tab after such a space does end the line.
    if (ch == 0x09 && (flags_ & ffSpaceOverflow)) {
      decision = 1;
    } else {
      flags_ |= ffSpaceOverflow;
      decision = 0;
    }
  } else if (wrap_ && ((flags_ & ffWrapMoved) || RowBlocked())) {
    // In wrapped text the line may be cut back to nothing, because another segment can offer more
    // room than this one.
    decision = 2;
  } else if ((flags_ & (ffSpaceOverflow | ffNoBreakOverflow)) || (L.PosCount > 0 && lastBreak_ == 0)) {
    // Nothing earlier to break at, or the overflow is already taken: the line ends right here, in
    // the middle of a word if need be.
    decision = 1;
  } else if (!wrap_ && lastBreak_ == 0) {
    // The line is still empty, so its first character is placed although it is too wide. Otherwise
    // the fill would never get past it.
    flags_ |= ffNoBreakOverflow;
    decision = 0;
  } else {
    decision = 2;
  }
  // The space was tested without touching the row height; the pending request is given back for
  // the next visible character.
  if (white) flags_ |= rowHeightFlag;
  if (decision == 1) return EndBeforeChar();
  if (decision == 2) return CutBack();

  if (white) {
    // The font's heights are kept although the space counted as 0, so that FinishEmptyLine can use
    // them for a line of spaces only.
    curAscent_ = givenAscent;
    curDescent_ = givenDescent;
  }
  L.Positions[1 + L.PosCount] += pendingExtra_;
  // An optional hyphen was tested with its real width but takes none inside the line;
  // AddEndHyphenWidth adds it if the line ends there.
  if (width < 0 || ch == 0x0F) width = 0;
  AppendPosition(L.LastX() + width);
  if (L.PosCount == 1) {
    L.Ascent = ascent;
    L.Descent = descent;
    L.PlainAscent = plainAscent;
  } else {
    L.Ascent = std::max(L.Ascent, ascent);
    L.Descent = std::max(L.Descent, descent);
    L.PlainAscent = std::max(L.PlainAscent, plainAscent);
  }
  // Counts a plain 16-bit character. For inline codes AddCodeChar and HandleObject correct this to
  // the code's full size.
  offset_ += 2;

  const int32_t index = L.PosCount - 1;  // of ch in the line
  bool opportunity = atHyphenPoint || breakSpace || (ch >= 0x2E80 && IsIdeograph(ch));
  if (!opportunity && IsDash(ch) && ch != 0x0C) {
    // True when the dash comes directly after the last break. In "a -5" the space makes lastBreak_
    // 2 and the dash has index 2, so with ffSpaceBreak set no break separates it from the 5. In
    // "well-known" the dash follows no break and the line may end after it, unless closing
    // punctuation comes next.
    const bool follows = index == lastBreak_;
    bool dash = (follows && !(flags_ & ffSpaceBreak)) || (!follows && !IsClosingPunctuation(PlainAt(LineEnd())));
    if (ch == 0x0F && manualLine_ && !follows) dash = false;
    opportunity = dash;
  }
  if (opportunity) {
    lastBreak_ = L.PosCount;
    if (breakSpace)
      flags_ |= ffSpaceBreak;
    else
      flags_ &= ~ffSpaceBreak;
    snapFootnote_ = L.FootnoteRef;
    snapEndnote_ = L.EndnoteRef;
    // Something changed since the previous break, so the saved state is refreshed to this one. The
    // flag is then cleared: until the next change, going back here needs no restoring.
    if (flags_ & ffSnapshot) {
      flags_ &= ~ffSnapshot;
      SaveBreakState();
      flags_ &= ~ffSnapshot;
    }
    // A character below 0x20 comes from an inline code of which only 2 bytes are counted so far.
    // The line must take the whole code, or the next line would start inside it.
    L.ByteLength = offset_ + (ch < 0x20 ? kInlineCodeSize - 2 : 0);
    // Only a line ending at a hyphenation point shows a hyphen.
    if (atHyphenPoint)
      L.Flags |= lfHyphen;
    else
      L.Flags &= ~lfHyphen;
  }
  flags_ &= ~ffHyphenRetry;
  return 0;
}

// Ends the line in front of the character that did not fit. With no break in the line it first
// tries hyphenation; if that yields points, the line is rewound and not ended, which the caller
// sees by ffHyphenPoints.
int32_t TFill::EndBeforeChar() {
  if (lastBreak_ == 0 && !(flags_ & ffRule))
    TryHyphenate();
  else
    flags_ &= ~ffHyphenPoints;
  if (!(flags_ & ffHyphenPoints)) {
    L.ByteLength = offset_;
    cur_.Advance(offset_);
    THyphenationRecord& hr = HyphenationRecord();
    if (manualLine_) {
      int32_t optional = 0;
      for (int32_t p : Hyph().optionalHyphens)
        if (Hyph().wordStart + p <= LineEnd()) ++optional;
      // The split is given as a count of the word's characters, without the optional hyphens
      // passed so far.
      hr.Split = LineEnd() - Hyph().wordStart - optional;
    }
    return 1;
  }
  L.FootnoteRef = snapFootnote_;
  L.EndnoteRef = snapEndnote_;
  L.PosCount = lastBreak_;
  flags_ &= ~ffNoBreakOverflow;
  offset_ = L.ByteLength;
  if (lastBreak_ == 0) {
    // The word is laid out again from the line's start in the format in force there.
    TDoc::LoadLayoutFormat(L.StartFormat, state_);
    // The loaded format has unscaled sizes, so the size and the kerning threshold are scaled again
    // before measuring.
    state_.Size = DocScaleX(state_.Size, nullptr);
    if (state_.Kerning > 0) state_.Kerning = DocScaleX(state_.Kerning, nullptr);
    flags_ &= ~ffSnapshot;
    L.Ascent = L.PlainAscent = L.Descent = 0;
    SelectFontNow();
  } else if (flags_ & ffSnapshot) {
    RestoreBreakState();
    flags_ &= ~ffSnapshot;
  }
  return 1;
}

// Takes the line back to the last break. If hyphenation finds points, the text after the break is
// laid out once more with them. When that second attempt overflows too, TryHyphenate clears the
// flag and the line ends at the best break found, which may now be inside the word.
int32_t TFill::CutBack() {
  TryHyphenate();
  L.FootnoteRef = snapFootnote_;
  L.EndnoteRef = snapEndnote_;
  L.PosCount = lastBreak_;
  const bool points = flags_ & ffHyphenPoints;
  if (!points) {
    THyphenationRecord& hr = HyphenationRecord();
    if (manualLine_) {
      // At least two positions of the word must stay on this line for the split to be offered.
      if (LineEnd() > std::max(L.PosStart, Hyph().wordStart) + 1)
        hr.Split = LineEnd() - Hyph().wordStart;
      else
        hr.AskWord = false;
    }
    cur_.Advance(L.ByteLength);
  } else {
    offset_ = L.ByteLength;
  }
  if (flags_ & ffSnapshot) {
    RestoreBreakState();
    flags_ &= ~ffSnapshot;
  }
  if (!points) AddEndHyphenWidth();
  return 2;
}

// Looks up the word at lineEnd and leaves its place in Hyph() and in the hyphenation record. True
// means that points were found and a second layout was requested. On the manual line the layout
// may be requested even when the result is false, so callers look at ffHyphenPoints as well.
bool TFill::FindWordPoints(int32_t lineEnd) {
  HyphenationState& h = Hyph();
  THyphenationRecord& hr = HyphenationRecord();
  TFoundWord word;
  TLinePos at{};
  at.Pos.Par = ParIndex();
  at.Pos.Offset = lineEnd;
  const int32_t language = [&] {
    int32_t l = D->GetCharAttr(ParIndex(), std::min(lineEnd, P.Length - 1) + 1, caLanguage);
    return l == kUndefined32 ? 0 : l;
  }();
  const bool elision = IsElisionLanguage(language);
  // In French and Italian an elided article is a word of its own: the apostrophes separate
  // words (a non-zero class) while the word is looked up, then follow the settings again.
  {
    TApostropheClassScope separators(1, elision);
    D->GetWordAt(at, word);
  }
  // Without a word the start is lineEnd itself, which lets TryHyphenate look at the separators
  // before it.
  h.wordStart = word.Length > 0 ? word.Offset : lineEnd;
  h.wordLength = word.Length;
  hr.WordPar = ParIndex();
  hr.WordStart = h.wordStart;
  hr.WordLength = h.wordLength;
  h.points.clear();
  h.optionalHyphens.clear();
  // A break inside the word helps only if the word begins before the line's end and reaches past
  // the last break.
  if (word.Length <= 1 || h.wordStart >= lineEnd || h.wordStart + word.Length <= L.PosStart + lastBreak_) return false;
  WideString text;
  for (int32_t i = 0; i < word.Length; ++i) {
    char16_t c = PlainAt(h.wordStart + i);
    if (c == 0x0F) {
      // A word with optional hyphens is broken at those alone, except in a hyphenation pass. There
      // their offsets are kept, since the points count letters without them.
      if (!hr.Pass) return false;
      h.optionalHyphens.push_back(i);
      continue;
    }
    text.push_back(c);
  }
  int32_t wordLanguage = D->GetCharAttr(ParIndex(), h.wordStart + 1, caLanguage);
  if (wordLanguage == kUndefined32) wordLanguage = 0;
  if (wordLanguage == 0x400) return false;
  if (manualLine_) {
    // The user is asked about a word of four or more positions that the line end cuts well
    // inside, when the gap left at the last break is wider than the hyphenation zone.
    const int32_t floor = std::max(h.wordStart, L.PosStart + lastBreak_);
    hr.AskWord = word.Length > 3 && lineEnd > floor + 1 &&
                 (hr.Zone == 0 || L.Width - TwipsOfX(L.X(lastBreak_)) > hr.Zone);
  }
  // Asked about, the word is laid out again with the hyphen's width reserved.
  const auto askedRetry = [&] {
    if (manualLine_ && hr.AskWord) flags_ |= ffHyphenPoints | ffHyphenRetry;
  };
  if ((wordLanguage & 0x3FF) == 9 && !text.empty()) {
    // English possessives and dropped letters: "word's" as "word", "nothin'" as "nothing".
    size_t n = text.size();
    // Only the end of the text changes, so the points still count from the word's start. The
    // dropped g takes the apostrophe's place and the length stays the same.
    if (n >= 2 && IsApostrophe(text[n - 2]) && (text[n - 1] == 's' || text[n - 1] == 'S'))
      text.resize(n - 2);
    else if (IsApostrophe(text[n - 1]) && n >= 2 && (text[n - 2] == 'n' || text[n - 2] == 'N'))
      text[n - 1] = 'g';
    else if (IsApostrophe(text[n - 1]))
      text.resize(n - 1);
  }
  THyphData* data = HyphManager().ForLanguage(wordLanguage);
  if (static_cast<int32_t>(text.size()) > kMaxHyphenatedWord) {
    hr.AskWord = false;
    return false;
  }
  // Without patterns there are no points, but in the manual pass the user may still be asked to
  // choose one.
  if (!data || !data->HasPatterns()) {
    askedRetry();
    return false;
  }
  data->Hyphenate(text, h.points);
  bool allCapitals = true;
  for (char16_t c : text)
    if (IsCharLowerW(c)) allCapitals = false;
  // Words without a lowercase letter are hyphenated only when the record's Capitals setting allows
  // it.
  if (!h.points.empty() && (hr.Capitals || !allCapitals)) {
    flags_ |= ffHyphenPoints | ffHyphenRetry;
    return true;
  }
  // The points may not be used, and must be gone before a second layout for the question, or
  // AddChar would break at them.
  h.points.clear();
  askedRetry();
  return false;
}

// Decides whether the overflowing line may be hyphenated and requests the second layout through
// ffHyphenPoints. If the flag is already set, that layout has just overflowed: the flag is
// cleared, so a word is tried once and the fill can't loop.
void TFill::TryHyphenate() {
  const THyphenationRecord& hr = HyphenationRecord();
  const int32_t noHyphenation = P.Format.Get(TParFormat::NoHyphenation);
  bool limited = false;
  if (hr.Limit > 0) {
    int32_t run = 0;
    for (int32_t i = L.Index - 1; i >= 0 && (P.GetLine(i)->Flags & lfHyphen); --i) ++run;
    limited = run >= hr.Limit;
  }
  if (!D || noHyphenation == 1 || !(hr.Automatic || manualLine_) || (flags_ & ffHyphenPoints) || limited) {
    flags_ &= ~ffHyphenPoints;
    return;
  }
  const int32_t lineEnd = LineEnd();
  if (FindWordPoints(lineEnd) || manualLine_) return;
  // A line that ends just after separators that follow a word: try that word.
  int32_t start = Hyph().wordStart;
  const int32_t floor = L.PosStart + lastBreak_;
  // If the word found starts at 20 and positions 18 and 19 are separators, end goes back to 18 and
  // the word around position 17 is tried.
  if (start > floor && start <= lineEnd && IsWordSeparator(PlainAt(start - 1))) {
    int32_t end = start;
    while (end > floor && IsWordSeparator(PlainAt(end - 1))) --end;
    if (end > floor && end < start) FindWordPoints(end - 1);
  }
}

// Adds the width of a paragraph, cell or row mark without a fit test, so a mark never moves to a
// line of its own for lack of room. Passing the code's bytes is left to the caller.
void TFill::AppendMark(char16_t symbol) {
  ApplyPendingTab();
  if (flags_ & ffSelectFont) SelectFontNow();
  AppendPosition(L.LastX() + MeasuringFont()->GetCharWidth(symbol));
  curAscent_ = SelectedFontAscent();
  curDescent_ = SelectedFontDescent();
}

// An aligned tab is placed with width 0 and its text measured after it; only when the next tab, a
// mark, a break or the line's end closes that text is the shift known. It must run before the
// line's final x values are used.
void TFill::ApplyPendingTab() {
  if (!tab_.on) return;
  tab_.on = false;
  if (tab_.index >= L.PosCount) return;  // cut off with the text after it
  const int32_t textWidth = L.LastX() - tab_.startX;
  int32_t shift = 0;
  const auto asRight = [&] { return textWidth < tab_.distance ? tab_.distance - textWidth : 0; };
  switch (tab_.alignment) {
    case tabCenter:
      // With the stop 100 away and a text 60 wide the shift is (200 - 60) / 2 = 70, so the text
      // covers 70 to 130. A text of twice the distance or wider stays where it is.
      if (textWidth < 2 * tab_.distance) shift = (2 * tab_.distance - textWidth) / 2;
      break;
    case tabRight:
      shift = asRight();
      break;
    case tabDecimal: {
      const char16_t separator = LocaleDecimalSeparator();
      int32_t k = tab_.index + 1;
      while (k < L.PosCount && PlainAt(L.PosStart + k) != separator) ++k;
      // Puts the first decimal separator on the stop: 25 into the text with the stop 100 away
      // gives a shift of 75. Text without a separator is set as at a right tab.
      shift = k < L.PosCount ? tab_.distance - (L.X(k) - tab_.startX) : asRight();
      break;
    }
    default:
      break;  // a list stop keeps width 0
  }
  if (shift <= 0) return;
  // Starts at the position after the tab, so the tab itself takes the shift as its width and the
  // text moves with it.
  for (int32_t k = tab_.index + 1; k <= L.PosCount; ++k) L.Positions[1 + k] += shift;
}

bool TFill::HandleTab() {
  ApplyPendingTab();
  if (flags_ & ffSelectFont) SelectFontNow();
  // Searches from one unit past the current end, not from the end itself.
  const int32_t x = TwipsOfX(L.LastX() + 1);
  const uint32_t word = gTabs ? gTabs->NextTabStop(x) : 0xFFFFFF;
  int32_t stop = 0x7FFFFFFF, alignment = tabLeft, leader = tlNone;
  if ((word & 0xFFFFFF) != 0xFFFFFF) UnpackTabStop(word, stop, alignment, leader);
  if (L.Row == 0 && !(L.Flags & lfDropCap)) {
    // A hanging indent: the first tab left of the left indent goes to it, unless one of the
    // paragraph's own stops comes first.
    const int32_t first = P.Format.Get(TParFormat::FirstIndent), left = P.Format.Get(TParFormat::LeftIndent);
    const int32_t leftIndent = left == kUndefined32 ? 0 : left;
    // With a left indent of 720 and a first indent of -360, a tab at 400 goes to 720 even if a
    // general stop lies at 500; a stop of 500 in the paragraph's own table is kept.
    if (first != kUndefined32 && first < 0 && x < leftIndent) {
      const TTabTable* own = TabManager()->Table(P.Format.Get(TParFormat::TabTable));
      if (!(stop <= leftIndent && own && own->Contains(stop))) {
        stop = leftIndent;
        alignment = tabLeft;
        leader = tlNone;
      }
    }
  }
  if (P.Flags & pfLabelPar) alignment = tabLeft;
  const int32_t distance = std::max(0, Layout96::TwipsToPixels(DocScaleY(stop, D)) - L.LastX());
  const int32_t index = L.PosCount;
  // The same tab may be reached again after the line was rewound; its earlier entry would
  // otherwise remain as a duplicate.
  std::erase_if(L.Tabs, [&](const TLineTab& t) { return t.Index >= index; });
  L.Tabs.push_back({index, static_cast<uint8_t>(alignment), static_cast<uint8_t>(leader)});
  if (alignment == tabLeft) return AddCodeChar(0x09, distance);
  const bool ended = AddCodeChar(0x09, 0);
  // Wait for the text only if the tab was really placed. A false result also covers a rewind,
  // after which the tab is not at this index.
  if (!ended && L.PosCount == index + 1 && PlainAt(L.PosStart + index) == 0x09)
    tab_ = {true, alignment, index, L.LastX(), distance};
  return ended;
}

// Places a line, column, page or section break and normally ends the line after it, without
// testing whether it fits. False means that the break shares its line with the paragraph mark and
// filling goes on.
bool TFill::HandleBreak(char16_t ch) {
  flags_ &= ~ffKeepBreak;
  const int32_t at = L.PosStart + L.PosCount;
  if (ch == 0x08 && D && D->ViewKind == 0 && at == P.Length - 2) {
    const int32_t index = ParIndex();
    if (index >= 0 && D->GetStoryLastPar(D->GetStoryOfPar(index)) != index) {
      // Only the mark follows: the break shares its line.
      flags_ |= ffKeepBreak;
      L.Flags |= lfBreakBeforeMark;
    }
  }
  ApplyPendingTab();
  AddEndHyphenWidth();
  // The bytes up to the break form this line, and the break's code, not yet taken, opens the next
  // one.
  if (D && D->ViewKind != 0 && ch != 0x07 && L.PosCount > 0) {
    // Draft views start a column, page or section break on a line of its own.
    L.ByteLength = offset_;
    cur_.Advance(offset_);
    FinishEmptyLine();
    return true;
  }
  int32_t width;
  if (ch == 0x07) {
    width = DocScaleY(11, D);
  } else {
    width = DocScaleY(150, D);
    const int32_t align = P.Format.Get(TParFormat::Alignment);
    // For these alignments the break reaches to the right edge of the line, but is never narrower
    // than its basic width.
    if ((align == 0 || align == 3 || align == kUndefined32) && !(flags_ & ffKeepBreak))
      width = std::max(width, Layout96::TwipsToPixels(DocScaleY(L.Width, D)) - L.LastX());
  }
  AppendPosition(L.LastX() + width);
  if (ch == 0x03) L.Flags |= lfSectionBreak;
  SelectFontNow();
  offset_ += kInlineCodeSize;
  if (!(flags_ & ffKeepBreak)) {
    // The field ends right after the break belong to its line.
    const uint8_t* text = P.Text.Data;
    while (offset_ + kInlineCodeSize <= cur_.Remaining) {
      const int32_t b = cur_.Byte + offset_;
      if (GetLE16(text + b) != 0 || text[b + 2] != icFieldEnd) break;
      HandleFieldEnd(GetLE32s(text + b + 3));
      offset_ += kInlineCodeSize;
    }
  }
  L.ByteLength = offset_;
  if (flags_ & ffKeepBreak) return false;
  cur_.Advance(L.ByteLength);
  FinishEmptyLine();
  // The row ends here when the segment still fits.
  if (wrap_ && L.ByteLength > 0 && FitsWrapSegment(INT32_MIN, L.Ascent, L.Descent, L.PlainAscent))
    wrap_->Left = wrap_->Right;
  return true;
}

// Passes a code's character to AddChar and then sets offset_ behind the whole code, replacing the
// 2 bytes counted there. After a rewind offset_ must stay as AddChar left it, so false is returned
// at once.
bool TFill::AddCodeChar(char16_t ch, int32_t width) {
  const int32_t before = offset_;
  if (AddChar(ch, width, curAscent_, curDescent_, curAscent_) == 0) {
    offset_ = before + kInlineCodeSize;
    return false;
  }
  if (flags_ & ffHyphenPoints) return false;
  ApplyPendingTab();
  FinishEmptyLine();
  return true;
}

// A note mark is as wide as the number it shows, digit by digit, or as "?" while no number is
// known. If the field's start was not met in this line, the field is looked up by position.
int32_t TFill::NoteMarkWidth() {
  TField* mark = noteField_;
  const int32_t index = ParIndex();
  if (!mark && D && index >= 0)
    mark = D->FindFieldOfKindAt(TTextPos{index, LineEnd()}, D->IsNoteStoryPar(index) ? fkNoteNumberMark : fkNoteMark, nullptr);
  if (mark && mark->Kind == fkNoteNumberMark) {
    // The note's own mark shows the number of the note it starts.
    TField* body = D && index >= 0 ? D->FindFieldOfKindAt(TTextPos{index, 0}, fkNoteBody, nullptr) : nullptr;
    mark = body ? body->LinkedField : nullptr;
  }
  const WideString text = mark && mark->Kind == fkNoteMark && !mark->NoteNumberText.empty() ? mark->NoteNumberText : u"?";
  int32_t width = 0;
  for (char16_t c : text) width += MeasuringFont()->GetCharWidth(c);
  return width;
}

void TFill::HandleFieldStart(int32_t handle) {
  TField* f = HandleTo<TField>(static_cast<THandle32>(handle));
  if (!f) return;
  if (f->Kind == fkNoteMark || f->Kind == fkNoteNumberMark) noteField_ = f;
  if (f->Kind != fkField || f->Type != ftSymbol) return;
  WideString name;
  ParseSymbolField(f->Code, name);
  if (name.empty()) return;
  // A second symbol field before any character must not take the first one's symbol font for the
  // font to go back to.
  if (!(flags_ & ffSymbolFont)) symbolRestore_ = state_.Font;
  if (!(flags_ & ffSnapshot)) SaveBreakState();
  state_.Font = FontHandle(FindInstalledFont(name, 0));
  flags_ |= ffSymbolFont | ffSelectFont;
}

// The end of a note mark's field ties the note to this line. Notes met before the last break are
// kept in snapFootnote_ and snapEndnote_ in case the rest is cut.
void TFill::HandleFieldEnd(int32_t handle) {
  TField* f = HandleTo<TField>(static_cast<THandle32>(handle));
  if (!f || f->Kind != fkNoteMark) return;
  if (f->LinkedField && f->LinkedField->NoteFlag == 1)
    L.EndnoteRef = f;
  else
    L.FootnoteRef = f;
  if (noteField_ == f) noteField_ = nullptr;
}

// The height an object scaled to fit may take: the page's text height, an exact row's height
// inside its cell, and in a header or footer a third of the page between them.
int32_t FitHeight(TDoc& doc, int32_t index) {
  TSection* section = doc.GetPageSetupSection(index);
  int32_t height = 0x7FFFFFFF;
  int32_t third = 0x7FFFFFFF;
  if (section) {
    const TPageParams& page = section->Page;
    height = page.Height - page.MarginTop - page.MarginBottom;
    third = (page.Height - page.HeaderDistance - page.FooterDistance) / 3;
  }
  if (doc.IsTablePar(index)) {
    const TTableRow* row = doc.GetTableRow(index);
    const int32_t cell = doc.GetCellIndex(index);
    // A negative row height is an exact one. For -600 with 20 of padding above and below, 560 is
    // left; a cell's own padding replaces the row's.
    if (row && row->Format.Height < 0) {
      int32_t top = row->Format.TopPadding, bottom = row->Format.BottomPadding;
      if (cell >= 0 && cell < row->Format.CellCount) {
        const TTableCell& c = row->Format.Cells[cell];
        if (c.TopPadding != kNotPlaced) top = c.TopPadding;
        if (c.BottomPadding != kNotPlaced) bottom = c.BottomPadding;
      }
      height = -row->Format.Height - top - bottom;
    }
  }
  if (doc.GetStoryOfPar(index) == 3) height = std::min(height, third);
  return height;
}

// Measures an inline shape and places it as one character, standing on the baseline. Rules and
// shapes scaled to fit get their size from the line here, and it is written into the shape's
// properties. True when the line ended before the shape.
bool TFill::HandleObject(int32_t handle) {
  TShape* shape = HandleTo<TShape>(static_cast<THandle32>(handle));
  if (flags_ & ffSelectFont) SelectFontNow();
  // The shape can raise the line and its row, so the state is saved first for the case that it is
  // cut off.
  if (!(flags_ & ffSnapshot)) SaveBreakState();
  flags_ |= ffRowHeight;
  pendingExtra_ = 0;
  const bool rule = shape && shape->IsHorizontalRule();
  flags_ = rule ? flags_ | ffRule : flags_ & ~ffRule;
  int32_t width = 0, height = 0;
  if (shape) {
    TShapeProps& props = shape->Props;
    int32_t scaleX = props.ScaleX, scaleY = props.ScaleY;
    if (P.Flags & pfLabelPar) {
      scaleX = scaleY = static_cast<TAutoListPar&>(P).PictureScale;  // a picture bullet
    } else if (rule && !(D && D->NoWrap)) {
      const int32_t remaining = L.Width - TwipsOfX(L.X(0));
      const int32_t percent = props.GetProp(spPctHR);
      int32_t w;
      // The percentage is in tenths: 500 makes the rule half as wide as the room left in the line.
      // Outside 10 to 1000 the fixed width is used, held between a hundredth of that room and all
      // of it.
      if (percent >= 10 && percent <= 1000) {
        w = MulDiv(remaining, percent, 1000);
      } else {
        w = props.GetProp(spWidthHR);
        if (w == kShapeNone || w > remaining) w = remaining;
        if (w < remaining / 100) w = remaining / 100;
      }
      int32_t h = props.GetProp(spHeightHR);
      if (h == kShapeNone || h < 2 || h > 31680) h = 30;
      props.NaturalWidth = w;
      props.NaturalHeight = h + 100;
      props.ScaleX = props.ScaleY = 100;
      scaleX = scaleY = 100;
    } else if (props.AltScaleFlag && D && ParIndex() >= 0 && props.NaturalWidth > 0 && props.NaturalHeight > 0) {
      const int64_t available = FitHeight(*D, ParIndex());
      // The smaller ratio wins, so the whole shape fits. With a height of 10000 available for
      // 20000 and a width of 9000 for 12000, the ratios are 50 and 75 and the scale is 50 percent.
      const int64_t byHeight = available * 100 / props.NaturalHeight;
      const int64_t byWidth = int64_t{L.Width} * 100 / props.NaturalWidth;
      props.AltScale = static_cast<int32_t>(std::clamp<int64_t>(std::min(byHeight, byWidth), 0, INT32_MAX));
      scaleX = scaleY = props.AltScale;
      flags_ |= ffFitObject;
    }
    const auto toLayout = [&](int32_t twips, int32_t scale) {
      return Layout96::TwipsToPixels(DocScaleY(MulDiv(twips, scale, 100), D));
    };
    height = std::min(32767, toLayout(props.NaturalHeight, scaleY));
    width = toLayout(props.NaturalWidth, scaleX);
  }
  const int32_t before = L.PosCount;
  const int32_t plainAscent = curAscent_;
  if (AddChar(0x0A, width, height, 0, plainAscent) != 0) {
    // The line was rewound for hyphenation; the shape's code is met again when the loop gets back
    // to it.
    if (flags_ & ffHyphenPoints) return false;
    ApplyPendingTab();
    FinishEmptyLine();
    return true;
  }
  // AddChar counted 2 bytes of the code; this adds the rest.
  offset_ += kInlineCodeSize - 2;
  if (L.PosCount == before + 1) {
    flags_ |= ffRowHeight;
    if (flags_ & ffFitObject) L.Flags |= lfFitObject;
    if (rule) {
      // A rule's line is exactly as high as the rule, whatever font surrounds it.
      L.Ascent = L.PlainAscent = height;
      L.Descent = 0;
      L.Flags |= lfRule;
    }
  }
  return false;
}

// Applies a format code to state_ or passes a content code to its handler. Each branch that goes
// on must move offset_ past the code, directly or through the handler, or Run would read the same
// code for ever.
bool TFill::HandleCode(uint8_t kind, int32_t value) {
  if (IsFormatCodeKind(kind)) {
    if (kind == caCharStyle) {
      // not measured
    } else if (kind == caLanguage) {
      state_.Language = value;  // capitals map in the text's language
    } else if (kind == caColor) {
      // A colour changes no width, so the font is not selected again, but a cut must still bring
      // the old colour back.
      if (!(flags_ & ffSnapshot)) SaveBreakState();
      state_.Color = value;
    } else if (kind == caFont && (flags_ & ffSymbolFont)) {
      // The symbol's character is still to come and must keep its own font, so the new one waits
      // in symbolRestore_.
      symbolRestore_ = value;  // the font after the symbol's character
    } else {
      if (!(flags_ & ffSnapshot)) SaveBreakState();
      if (kind == caSize || (kind == caKerning && value > 0)) value = DocScaleX(value, D);
      state_.Set(kind, value);
      if (kind == caBackColor && value != kAutoColor) L.Flags |= lfShaded;
      flags_ |= ffSelectFont;
    }
    offset_ += kInlineCodeSize;
    return false;
  }
  switch (kind) {
    case icSpecialChar:
      switch (value) {
        case scContainerBreak:
          AppendMark(0x00B6);
          break;
        case scColumnBreak:
        case scLineBreak:
        case scPageBreak:
          return HandleBreak(static_cast<char16_t>(value));
        case scTab:
          return HandleTab();
        case scNoBreakSpace:
        case scNoBreakHyphen:
        case scOptionalHyphen:
        case scNoteMark: {
          if (flags_ & ffSelectFont) SelectFontNow();
          // Both hyphen codes are measured as a plain hyphen; AddChar uses this to test the fit
          // and then drops the width of an optional one.
          int32_t width = value == scNoteMark ? NoteMarkWidth() : MeasuringFont()->GetCharWidth(value == scNoBreakSpace ? u' ' : u'-');
          if (state_.Spacing != 0 && state_.Spacing != kUndefined32)
            width += Layout96::TwipsToPixels(DocScaleY(state_.Spacing, D));
          return AddCodeChar(static_cast<char16_t>(value), width);
        }
        default:
          break;
      }
      offset_ += kInlineCodeSize;
      return false;
    case icSectionBreak:
      return HandleBreak(0x03);
    case icCellEnd:
    case icRowEnd:
      AppendMark(0x00A4);
      offset_ += kInlineCodeSize;
      return false;
    case icShape:
      return HandleObject(value);
    case icFieldStart:
      HandleFieldStart(value);
      offset_ += kInlineCodeSize;
      return false;
    case icFieldEnd:
      HandleFieldEnd(value);
      offset_ += kInlineCodeSize;
      return false;
    default:
      offset_ += kInlineCodeSize;
      return false;
  }
}

// Whether something besides the right margin limits this row: it is already in several segments,
// or an exclusion crosses its band at any x. AddChar then cuts back instead of splitting a word in
// a narrow gap. The halved limits keep differences of the two edges within 32 bits.
bool TFill::RowBlocked() const {
  const int32_t n = RectCount(wrap_->Segments);
  if (n > 1) return true;
  if (n == 0) return false;
  TTwipsRect band = RectAt(*wrap_->Segments, 0);
  band.Left = INT32_MIN / 2;
  band.Right = INT32_MAX / 2;
  return FirstExclusionMet(wrap_->Exclusions, band) >= 0;
}

// Tries to extend the newest segment to x at the heights the line would then have, and tests the
// whole row against the exclusions. On success the segments keep their new size. On failure their
// rectangles are put back and wrap_->Left says where the next segment may start; equal to Right,
// it means the row is full.
bool TFill::FitsWrapSegment(int32_t x, int32_t ascent, int32_t descent, int32_t plainAscent) {
  TWrapContext& w = *wrap_;
  TMemory& segments = *w.Segments;
  flags_ &= ~ffWrapMoved;
  const int32_t n = RectCount(&segments);
  if (n == 0) return true;
  const int32_t xt = x == INT32_MIN ? w.Right : DocUnscaleX(Layout96::PixelsToTwips(x), D);
  TTwipsRect current = RectAt(segments, n - 1);
  w.SegWidth = std::max(1, xt - current.Left);
  // Past the right edge nothing more can fit. While the row has no height yet, the test goes on so
  // that the height gets set first.
  if (xt > w.Right && w.RowHeight > 0) {
    w.Left = w.Right;
    return false;
  }
  if (flags_ & ffRowHeight) {
    // The row's height from the heights the line would have (the line height without spacing).
    const int32_t a = std::max(ascent, L.Ascent), d = std::max(descent, L.Descent);
    (void)plainAscent;
    // The row height only grows here. A taller character late in the row can therefore push
    // earlier segments into an exclusion, which is why they are all tested below.
    w.RowHeight = std::max(w.RowHeight, DocUnscaleY(Layout96::PixelsToTwips(a + d), D));
    flags_ &= ~ffRowHeight;
  }
  const std::vector<uint8_t> saved(segments.Data, segments.Data + segments.Size);
  current.Right = std::max(current.Right, xt);
  // An empty segment gets one twip of width, so that it can meet an exclusion at all.
  if (current.Right == current.Left) ++current.Right;
  SetRectAt(segments, n - 1, current);
  for (int32_t i = 0; i < n; ++i) {
    TTwipsRect r = RectAt(segments, i);
    r.Bottom = r.Top + w.RowHeight;
    SetRectAt(segments, i, r);
  }
  current = RectAt(segments, n - 1);
  bool fits = true;
  for (int32_t i = 0; i + 1 < n && fits; ++i)
    if (FirstExclusionMet(w.Exclusions, RectAt(segments, i)) >= 0) {
      fits = false;
      w.Left = 0x7FFFFFFF;
    }
  if (fits) {
    TTwipsRect test = current;
    if (xt > w.Right) test.Left = 0;
    const int32_t met = FirstExclusionMet(w.Exclusions, test);
    if (met >= 0) {
      fits = false;
      flags_ |= ffWrapMoved;
      int32_t left = RectAt(*w.Exclusions, met).Right;
      // Past every exclusion a one-twip column of the row's height meets there.
      for (int32_t guard = 0; guard <= RectCount(w.Exclusions); ++guard) {
        const int32_t again = FirstExclusionMet(w.Exclusions, {left, current.Top, left + 1, current.Top + std::max(1, w.RowHeight)});
        if (again < 0) break;
        left = std::max(left + 1, RectAt(*w.Exclusions, again).Right);
      }
      // The next segment starts to the right of this one's start, or the row is full.
      w.Left = left > current.Left ? left : w.Right;
    }
  }
  if (!fits) memcpy(segments.Data, saved.data(), saved.size());
  return fits;
}

}  // namespace

// Fills the line from the cursor and moves the cursor past the bytes it took. The paragraph's tab
// stops and list number must have been prepared before, as the fill reads them from process-wide
// state. When this is the line the manual pass asks about, the word found is reported to the
// document.
void FillLine(TLine& line, TTextCursor& cursor, const char16_t* plain, TWrapContext* wrap) {
  TFill fill(line, cursor, plain, wrap);
  fill.Run();
  const THyphenationRecord& hr = HyphenationRecord();
  TDoc* doc = line.Par ? line.Par->Doc : nullptr;
  if (doc && hr.Pass && hr.AskPar == doc->HyphenPar && hr.AskLine == line.Index && hr.AskPar == line.Par->GetIndex())
    doc->ProbeLineHyphenation();
}

// Reports to the manual hyphenation pass what filling the line asked about found at its end.
void TDoc::ProbeLineHyphenation() {
  const THyphenationRecord& hr = HyphenationRecord();
  const bool found = Flag(dsHyphenationProbe) && hr.Pass && hr.AskWord && hr.WordPar == HyphenPar &&
                     HyphenPar >= 0 && HyphenPar < ParCount() && hr.WordLength >= 4 &&
                     hr.WordStart + hr.WordLength <= ParLength(HyphenPar);
  // When no word qualifies only the flag is cleared; the fields below keep their earlier values
  // and count only while it is set.
  SetFlag(dsHyphenationCandidate, found);
  if (!found) return;
  HyphenWord = TFoundWord{};
  HyphenWord.Par = HyphenPar;
  HyphenWord.Offset = hr.WordStart;
  HyphenWord.Length = hr.WordLength;
  HyphenWordText.clear();
  for (int32_t i = hr.WordStart; i < hr.WordStart + hr.WordLength; ++i)
    if (char16_t c = CharAt(HyphenPar, i); c != 0x0F) HyphenWordText.push_back(c);
  HyphenBreak = hr.Split;
}

// Keeps a pointer to the table and not a copy, so it must be called again for each paragraph, and
// whenever the table may have been replaced.
void PrepareLineTabStops(TPar& par) { gTabs = &TabManager()->GetEffectiveTabs(par); }

TField* DropCapOfPar(TPar& par) {
  if (!par.Doc) return nullptr;
  int32_t index = par.GetIndex();
  return index >= 0 ? par.Doc->GetParDropCap(index) : nullptr;
}

// The byte where the drop cap's text ends, never beyond the paragraph; if its range can't be
// determined, the whole paragraph counts.
int32_t DropCapEndByte(TPar& par, TField* dropCap) {
  TTextRange r;
  if (!par.Doc->CopyFieldRange(dropCap, r)) return par.Text.Size;
  return std::min(par.Text.Size, par.PosToByte(r.End.Pos.Offset));
}

// Measures the number by breaking the label paragraph into lines, which runs this same fill. Both
// globals are reset first so that the label's own lines get no number width, and set only when the
// measuring is over.
void PrepareListNumber(TPar& par) {
  gNumberedPar = nullptr;
  gListNumberWidth = 0;
  if (!par.IsNumbered() || par.Label->Length == 0) return;
  auto& label = static_cast<TAutoListPar&>(*par.Label);
  // The width is practically unlimited, so the number stays on one line and its first line gives
  // the full width.
  BreakIntoLines(label, 0, 0x7FFFFFF, nullptr);
  if (label.LineCount() == 0) return;
  const TLine* first = label.GetLine(0);
  gNumberedPar = &par;
  // A number from 20 to 320 with a LabelShift of 40 takes 260; a shift larger than the number
  // gives 0, not a negative indent.
  gListNumberWidth = std::max(0, first->LastX() - first->X(0) - label.LabelShift);
}

