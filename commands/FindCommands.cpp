// Find and replace on the stored search, and saving parts of the document (3680, 3700, 5250).
// The search compares characters loosely unless exact matching is asked for: case and accents
// are ignored, and the members of the white-space, dash, apostrophe and quote families stand for
// each other. A match lies within one paragraph. A search that starts on a selection of some
// size keeps to it and then offers the rest of the document; at an end of its scope a search
// offers to go on from the other end. Esc stops a running search, and one over many paragraphs
// shows its progress.
#include "commands/FindCommands.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "commands/Command.h"
#include "commands/EditCommands.h"
#include "commands/StandIns.h"
#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "docwindow/Clipboard.h"
#include "files/ClipLibrary.h"
#include "files/SaveStandIns.h"
#include "files/PictureExport.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr int kSoundFound = 2500;
// Undo captions count from the first operation caption message.
constexpr uint8_t kCaptionFindReplace = SOpCaptionFindReplace - SOpCaptionOperation;
constexpr uint8_t kWrapQuestion = 14;
constexpr uint8_t kRemainderQuestion = 30;
constexpr int kMaxSelectedMatches = 32767;
constexpr int32_t kUndefined = static_cast<int32_t>(0x80000000);
constexpr int32_t kAnyHighlight = static_cast<int32_t>(0xFE000000);
constexpr int32_t kAutoColor = static_cast<int32_t>(0xFF000000);

// 0 find next, 1 replace, 3 replace all; 4 none yet.
int lastAction = 4;

uint8_t Options() { return ConfigLinks().FindTextFlags; }
bool Backward() { return Options() & kFindBackward; }

// A search text as character codes: "^t" a tab, "^l" a line break, "^^" a caret. False (with a
// message) for wildcards and the other codes, which need the pattern language.
bool Compile(const WideString& text, std::u16string& out, bool find) {
  out.clear();
  if (find && (Options() & kFindWildcards)) {
    ShowInfo(Msg(SFindCodesNotAvailable));
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'^') {
      out += text[i];
      continue;
    }
    const char16_t code = i + 1 < text.size() ? text[i + 1] : 0;
    if (code == u't') out += u'\t';
    else if (code == u'l') out += u'\x0B';
    else if (code == u'^') out += u'^';
    else {
      ShowInfo(Msg(SFindCodesNotAvailable));
      return false;
    }
    ++i;
  }
  return true;
}

const WideString* FindText() {
  const auto& h = ConfigLinks().FindHistory;
  return h.empty() || h.front().empty() ? nullptr : &h.front();
}
WideString ReplaceText() {
  const auto& h = ConfigLinks().ReplaceHistory;
  return h.empty() ? WideString() : h.front();
}

bool InSet(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }
constexpr std::u16string_view kWhite = u"\x0B\x20\xA0\x1680\x2000\x2001\x2002\x2003\x2004\x2005\x2006\x2007\x2008"
                                       u"\x2009\x200A\x200B\x202F\x205F\x3000\xFEFF";
constexpr std::u16string_view kNoBreak = u"\xA0\x202F\xFEFF";
constexpr std::u16string_view kDashes = u"\x2D\x2010\x2011\x2013\x2014\x2015";
constexpr std::u16string_view kApostrophes = u"\x27\x60\xB4\x2018\x2019";
constexpr std::u16string_view kQuotes = u"\x22\x27\x60\xAB\xBB\x2018\x2019\x201C\x201D\x201E";

// The letter without its accents, in lower case.
char16_t BaseChar(char16_t c) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
  icu::UnicodeString parts;
  if (U_SUCCESS(err) && nfd->getDecomposition(c, parts) && parts.length() > 0) c = parts.charAt(0);
  return CharLowerW(c);
}

bool CharMatches(char16_t code, char16_t c, bool exact) {
  if (InSet(code, kNoBreak)) return exact ? code == c : InSet(c, kNoBreak);
  if (exact || code == c) return code == c;
  if (InSet(code, kWhite)) return InSet(c, kWhite);
  if (InSet(code, kDashes)) return InSet(c, kDashes);
  if (InSet(code, kApostrophes)) return InSet(c, kApostrophes);
  if (InSet(code, kQuotes)) return InSet(c, kQuotes) && !InSet(c, kApostrophes);
  return BaseChar(code) == BaseChar(c);
}

// The character at a place as a search sees it: the special characters as the characters typed.
char16_t SearchCharAt(TDoc& d, int32_t par, int32_t offset) {
  const char16_t c = TypedCharAt(d, par, offset);
  return c == scNoBreakSpace ? u'\xA0' : c == scNoBreakHyphen ? u'\x2011' : c;
}

bool ParMatchesCriteria(TDoc& d, int32_t par) {
  const TParFormat& want = FindCriterionPar(0);
  const TParFormat& have = d.Par(par)->Format;
  for (int i = 0; i < kParAttrCount; ++i)
    if (!IsParAttrUndefined(want, i) && GetParAttr(want, i) != GetParAttr(have, i)) return false;
  const int32_t style = FindCriterionStyle(0);
  return style < 0 || GetParAttr(have, TParFormat::Style) == style;
}

bool CharMatchesCriteria(TDoc& d, int32_t par, int32_t offset) {
  const TCharFormat& want = FindCriterionFont(0);
  const int32_t language = FindCriterionLanguage(0);
  if (language == 0 && IsCharFormatUndefined(want)) return true;
  TCharFormat have;
  d.GetCharFormat(par, offset + 1, have);  // the format of the character before the place
  for (int i = 0; i < kCharAttrCount; ++i) {
    const int32_t v = want.Get(i);
    if (v == kUndefined) continue;
    if (i == caBackColor && v == kAnyHighlight) {
      if (have.BackColor == kAutoColor) return false;
    } else if (v != have.Get(i)) {
      return false;
    }
  }
  return language == 0 || have.Language == language;
}

bool IsSeparatorAt(TDoc& d, int32_t par, int32_t offset) {
  return offset < 0 || offset >= d.ParLength(par) - 1 || IsWordSeparator(d.CharAt(par, offset));
}

// Whether the pattern matches at a place of a paragraph whose criteria already held.
bool MatchesAt(TDoc& d, const std::u16string& pattern, int32_t par, int32_t offset) {
  const int32_t n = static_cast<int32_t>(pattern.size());
  if (offset + n > d.ParLength(par) - 1) return false;
  const bool exact = Options() & kFindExactMatch;
  for (int32_t i = 0; i < n; ++i)
    if (!CharMatches(pattern[i], SearchCharAt(d, par, offset + i), exact)) return false;
  if ((Options() & kFindWholeWords) && (!IsSeparatorAt(d, par, offset - 1) || !IsSeparatorAt(d, par, offset + n)))
    return false;
  for (int32_t i = 0; i < n; ++i)
    if (!CharMatchesCriteria(d, par, offset + i)) return false;
  return true;
}

// ----- A running action

// How long a search runs between looks at the message queue.
uint32_t queueInterval = 1000;

bool IsInputMessage(uint32_t msg) {
  return (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEHWHEEL) ||
         msg == WM_SYSCOMMAND;
}

// One find action while it runs: the command state says that a long operation runs (the main
// window's timers wait), Esc stops it, and a search over many paragraphs shows its progress.
class TSearchRun {
 public:
  TSearchRun() : outer_(current) {
    current = this;
    if (!outer_) CommandStateFlags() = (CommandStateFlags() | kCmdLongOperation) & ~kCmdCancelRequested;
    lastLook_ = GetTickCount();
  }
  ~TSearchRun() {
    if (progress_) EndProgress();
    current = outer_;
    if (outer_) return;
    CommandStateFlags() &= ~(kCmdLongOperation | kCmdCancelRequested);
    // What came in for the windows meanwhile is theirs now, in its order.
    TApplication& app = Application();
    for (const auto& [handle, m] : deferred)
      if (TWindow* w = app.FindWindowByHandle(handle)) app.PostMessage(w, m.Msg, m.WParam, m.LParam);
    deferred.clear();
  }
  TSearchRun(const TSearchRun&) = delete;
  TSearchRun& operator=(const TSearchRun&) = delete;

  static TSearchRun* current;
  static bool Cancelled() { return CommandStateFlags() & kCmdCancelRequested; }

  // The status bar's progress over the paragraphs from first to last, when there are many.
  void ShowProgress(int32_t first, int32_t last, bool backward = false) {
    if (progress_ || last - first + 1 <= 100) return;
    first_ = first;
    last_ = last;
    backward_ = backward;
    BeginProgress(last - first + 1, MsgW(SSearchingPressEscToCancel));
    progress_ = true;
  }
  // At each paragraph a search enters: true when the action is to stop.
  bool Poll(int32_t par) {
    if (progress_ && par != shownPar_) {
      shownPar_ = par;
      SetProgress(std::max(0, backward_ ? last_ - par : par - first_));
    }
    const uint32_t now = GetTickCount();
    if (now - lastLook_ >= queueInterval) {
      lastLook_ = now;
      LookAtQueue();
    }
    return Cancelled();
  }

 private:
  // Paints and timers run so that the window and its progress stay drawn. Of the queue only Esc
  // acts: the other input is dropped, as the windows take none while the search runs, and what
  // else was posted waits for the end of the action, so that nothing edits the document under it.
  static void LookAtQueue() {
    TApplication& app = Application();
    auto previous = app.OnMessage;
    app.OnMessage = [](TWindow* w, TMessage& m) {
      if (!IsInputMessage(m.Msg))
        deferred.emplace_back(w->Handle(), m);
      else if (m.Msg == WM_KEYDOWN && m.WParam == VK_ESCAPE)
        CommandStateFlags() |= kCmdCancelRequested;
      return true;
    };
    struct TRestore {
      TApplication& App;
      decltype(previous)& Previous;
      ~TRestore() { App.OnMessage = Previous; }
    } restore{app, previous};
    for (int i = 0; i < 256 && app.ProcessMessage(); ++i) {
    }
  }

  static inline std::vector<std::pair<uint32_t, TMessage>> deferred;
  TSearchRun* outer_;
  uint32_t lastLook_ = 0;
  bool progress_ = false;
  int32_t first_ = 0, last_ = 0;
  bool backward_ = false;
  int32_t shownPar_ = -1;
};
TSearchRun* TSearchRun::current = nullptr;

bool PollSearch(int32_t par) { return TSearchRun::current && TSearchRun::current->Poll(par); }

// ----- Scope

TTextRange TextScope(TDoc& d) {
  TTextRange scope;
  d.GetTextScope(scope);
  return scope;
}

// The ranges a search keeps to: the selection it was given, else the text scope.
std::vector<TTextRange> Bounds(TDoc& d) {
  if (d.SearchScope == 1 && !d.SearchRange.empty()) return d.SearchRange;
  return {TextScope(d)};
}

TTextRange Extent(const std::vector<TTextRange>& ranges) { return TTextRange{ranges.front().Start, ranges.back().End}; }

// Where a search that starts afresh begins: the first place of the ranges, or (backward) the
// last before a paragraph mark.
TTextPos ScopeEdge(TDoc& d, const std::vector<TTextRange>& bounds, bool backward) {
  if (!backward) return bounds.front().Start.Pos;
  const TTextPos end = bounds.back().End.Pos;
  return TTextPos{end.Par, std::min(end.Offset, std::max(0, d.ParLength(end.Par) - 1))};
}

bool Inside(const std::vector<TTextRange>& bounds, const TTextRange& r) {
  auto after = std::upper_bound(bounds.begin(), bounds.end(), r.Start.Pos, [](const TTextPos& p, const TTextRange& b) {
    return CompareTextPos(p, b.Start.Pos) < 0;
  });
  return after != bounds.begin() && CompareTextPos(r.End.Pos, std::prev(after)->End.Pos) <= 0;
}

// The selection's last range, or the caret as an empty range.
TTextRange CurrentPlace(TDoc& d) {
  if (d.HasSelection()) return *d.Selection->Active();
  return TTextRange{d.Caret, d.Caret};
}

// What the action leaves is where the next one goes on from.
void NoteWhereSearchLeft(TDoc& d) { d.SearchLeft = CurrentPlace(d); }

// The scope of the last action holds while the selection or caret is what it left.
void CheckSearchState(TDoc& d) {
  bool valid = SameTextRange(CurrentPlace(d), d.SearchLeft);
  for (const TTextRange& r : d.SearchRange) valid = valid && r.End.Pos.Par < d.ParCount();
  if (valid) return;
  d.SearchScope = 0;
  d.SearchHitSelected = false;
  d.SearchRange.clear();
}

int32_t WordCount(TDoc& d, const TTextRange& r) {
  int32_t words = 0;
  bool inWord = false;
  for (int32_t o = r.Start.Pos.Offset; o < r.End.Pos.Offset && o < d.ParLength(r.Start.Pos.Par) - 1; ++o) {
    const bool separator = IsWordSeparator(d.CharAt(r.Start.Pos.Par, o));
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

// A selection is a place to search in, unless it is what is searched for: the whole text, a few
// words within one paragraph, or the text to find itself.
bool SelectionIsAScope(TDoc& d, const std::u16string& pattern) {
  if (d.Selection->Count() != 1) return true;
  const TTextRange r = *d.Selection->Ranges(0);
  if (SameTextRange(r, TextScope(d))) return false;
  if (r.Start.Pos.Par != r.End.Pos.Par) return true;
  const int32_t length = r.End.Pos.Offset - r.Start.Pos.Offset;
  if (length < 128 && WordCount(d, r) < 6) return false;
  if (length != static_cast<int32_t>(pattern.size())) return true;
  for (int32_t i = 0; i < length; ++i)
    if (SearchCharAt(d, r.Start.Pos.Par, r.Start.Pos.Offset + i) != pattern[i]) return true;
  return false;
}

// A search that starts on a selection of its own keeps to it: the caret goes to its start
// (backward: its end).
void ApplySearchScope(TDoc& d, const std::u16string& pattern, bool backward) {
  if (d.SearchScope != 0 || d.SearchHitSelected || !d.HasSelection() || !SelectionIsAScope(d, pattern)) return;
  d.SearchRange.clear();
  for (int32_t i = 0; i < d.Selection->Count(); ++i)
    if (!IsTextRangeEmpty(*d.Selection->Ranges(i))) d.SearchRange.push_back(*d.Selection->Ranges(i));
  if (d.SearchRange.empty()) return;
  std::sort(d.SearchRange.begin(), d.SearchRange.end(),
            [](const TTextRange& a, const TTextRange& b) { return CompareTextPos(a.Start.Pos, b.Start.Pos) < 0; });
  d.SearchScope = 1;
  const TTextPos at = backward ? d.SearchRange.back().End.Pos : d.SearchRange.front().Start.Pos;
  d.DropSelection(0);
  d.SetCaret(at.Par, at.Offset, 0, -1);
}

// The selection, caret and hit flag before an action, to go back to when it finds nothing.
struct TSelState {
  std::vector<TTextRange> Ranges;
  TTextPos Caret;
  bool Hit = false;
};

TSelState RememberSelection(TDoc& d) {
  TSelState s{{}, d.Caret.Pos, d.SearchHitSelected};
  if (d.HasSelection())
    for (int32_t i = 0; i < d.Selection->Count(); ++i) s.Ranges.push_back(*d.Selection->Ranges(i));
  return s;
}

void SelectRanges(TDoc& d, const std::vector<TTextRange>& ranges) {
  d.SelectRangeRec(ranges.front(), 0);
  for (size_t i = 1; i < ranges.size(); ++i) d.Selection->AddRangeRec(ranges[i]);
  if (ranges.size() > 1) d.SelectionChanged();
}

void RestoreSelection(TDoc& d, const TSelState& s) {
  if (s.Ranges.empty()) {
    d.DropSelection(0);
    d.SetCaret(s.Caret.Par, s.Caret.Offset, 0, -1);
  } else {
    SelectRanges(d, s.Ranges);
  }
  d.SearchHitSelected = s.Hit;
}

// The caret back where the searches began, kept inside the text scope.
void CaretToSearchStart(TDoc& d) {
  const TTextRange scope = TextScope(d);
  TTextPos at = d.SearchStart->Ranges(0)->Start.Pos;
  if (at.Par == INT32_MIN || CompareTextPos(at, scope.Start.Pos) < 0) at = scope.Start.Pos;
  if (at.Par > scope.End.Pos.Par) at = TTextPos{scope.End.Pos.Par, d.ParLength(scope.End.Pos.Par) - 1};
  at.Offset = std::clamp(at.Offset, 0, std::max(0, d.ParLength(at.Par) - 1));
  d.DropSelection(0);
  d.SetCaret(at.Par, at.Offset, 0, -1);
}

// ----- Searching

// The nearest match from a place in the direction, within the search's ranges: forward a match
// that starts at or after from, backward one that ends at or before it. False also when the
// action was stopped.
bool Search(TDoc& d, const std::u16string& pattern, TTextPos from, bool backward, TTextRange& found) {
  const int32_t n = static_cast<int32_t>(pattern.size());
  if (n == 0) return false;
  const std::vector<TTextRange> bounds = Bounds(d);
  const int32_t first = bounds.front().Start.Pos.Par;
  const int32_t last = std::min(bounds.back().End.Pos.Par, d.ParCount() - 1);
  auto hitAt = [&](int32_t p, int32_t o) {
    const TTextRange r = TextRange(p, o, p, o + n);
    if (!MatchesAt(d, pattern, p, o) || !Inside(bounds, r)) return false;
    found = r;
    return true;
  };
  if (!backward) {
    for (int32_t p = std::max(from.Par, first); p <= last; ++p) {
      if (PollSearch(p)) return false;
      if (!ParMatchesCriteria(d, p)) continue;
      for (int32_t o = p == from.Par ? from.Offset : 0; o + n <= d.ParLength(p) - 1; ++o)
        if (hitAt(p, o)) return true;
    }
    return false;
  }
  for (int32_t p = std::min(from.Par, last); p >= first; --p) {
    if (PollSearch(p)) return false;
    if (!ParMatchesCriteria(d, p)) continue;
    const int32_t end = p == from.Par ? from.Offset - n : d.ParLength(p) - 1 - n;
    for (int32_t o = std::min(end, d.ParLength(p) - 1 - n); o >= 0; --o)
      if (hitAt(p, o)) return true;
  }
  return false;
}

constexpr int kMaxWraps = 16;

// At one end of the scope: whether to go on from the other. The question names the selection
// or the document (or the header or footer being edited). A Yes moves the scope on: from the
// selection to the rest of the document, from the rest to the whole; a whole scope counts a wrap.
bool AskWrapAround(TDoc& d, bool backward, int& wraps) {
  if (TSearchRun::Cancelled() || Application().Terminated()) return false;
  if (d.SearchScope == 0 && wraps >= kMaxWraps) return false;
  const std::vector<TTextRange> bounds = Bounds(d);
  const int32_t first = bounds.front().Start.Pos.Par;
  if (bounds.back().End.Pos.Par == first && d.ParLength(first) < 2) return false;  // nothing to search again
  const TTextPos end = ScopeEdge(d, bounds, !backward);
  d.DropSelection(0);
  d.SetCaret(end.Par, end.Offset, 0, -1);
  const bool headerFooter = d.ActiveHeaderFooter != nullptr;
  const bool yes =
      d.SearchScope == 1
          ? ShowMessageDlgById(Msg(headerFooter ? SQuorvaleHasFinishedSearchingThe2420 : SQuorvaleHasFinishedSearchingThe),
                               mkConfirmation, kRemainderQuestion) == mrYes
          : ShowMessageDlgById(Msg(headerFooter ? SReachedOneEndOfHeaderFooter : SQuorvaleHasReachedOneEnd),
                               mkConfirmation, kWrapQuestion) == mrYes;
  if (!yes) return false;
  if (d.SearchScope == 0)
    ++wraps;
  else
    d.SearchScope = d.SearchScope == 1 ? 2 : 0;
  return true;
}

void SelectMatch(TDoc& d, const TTextRange& r) {
  d.SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset, 0);
  d.EnsureCaretVisible(0);
  d.SearchHitSelected = true;
  PlayEventSound(kSoundFound);
}

bool FindNext(TDoc& d, bool backward) {
  const WideString* text = FindText();
  std::u16string pattern;
  if (!text) return false;
  if (!Compile(*text, pattern, true)) return true;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  const TSelState before = RememberSelection(d);
  ApplySearchScope(d, pattern, backward);
  TTextPos from = backward ? (d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos)
                           : (d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos);
  int wraps = 0;
  bool refused = false;
  TTextRange found;
  bool hit = false;
  while (!(hit = Search(d, pattern, from, backward, found)) && !TSearchRun::Cancelled()) {
    const uint8_t scope = d.SearchScope;
    if (scope == 0 && from == ScopeEdge(d, Bounds(d), backward)) break;
    if (!AskWrapAround(d, backward, wraps)) {
      refused = true;
      break;
    }
    // From the selection the search goes on past it; otherwise from the other end.
    if (scope == 1) {
      const TTextRange sel = Extent(d.SearchRange);
      from = backward ? sel.Start.Pos : sel.End.Pos;
    } else {
      from = ScopeEdge(d, Bounds(d), backward);
    }
  }
  if (hit) {
    SelectMatch(d, found);
  } else {
    // A No keeps what was there; a search that found nothing at all goes back where the
    // searches began, unless the user's own selection was there.
    if (refused || (!before.Hit && !before.Ranges.empty()))
      RestoreSelection(d, before);
    else
      CaretToSearchStart(d);
    d.SearchHitSelected = refused && before.Hit;
    if (!TSearchRun::Cancelled()) ShowInfo(Msg(SNoOtherInstanceFound));
  }
  NoteWhereSearchLeft(d);
  return true;
}

// After a replacement the places the search keeps in that paragraph move with the text: those
// after the match by the change of length, those inside it to no further than the new text's end.
void ShiftPlaces(TDoc& d, const TTextRange& match, int32_t newLength, TTextPos* more) {
  const int32_t par = match.Start.Pos.Par;
  const int32_t s = match.Start.Pos.Offset, e = match.End.Pos.Offset;
  auto shift = [&](TTextPos& p) {
    if (p.Par != par) return;
    if (p.Offset >= e)
      p.Offset += newLength - (e - s);
    else if (p.Offset > s)
      p.Offset = std::min(p.Offset, s + newLength);
  };
  for (TTextRange& r : d.SearchRange) {
    shift(r.Start.Pos);
    shift(r.End.Pos);
  }
  shift(d.SearchStart->Ranges(0)->Start.Pos);
  shift(d.SearchStart->Ranges(0)->End.Pos);
  if (more) shift(*more);
}

// The replace side's formats on the text just put in, each a further chained operation.
void ApplyReplaceFormats(TDoc& d, const TTextRange& r) {
  const int32_t style = FindCriterionStyle(1);
  const TParFormat& par = FindCriterionPar(1);
  TCharFormat font = FindCriterionFont(1);
  if (FindCriterionLanguage(1) != 0) font.Language = FindCriterionLanguage(1);
  if (IsTextRangeEmpty(r)) return;
  TTextRange range = r;
  if (style >= 0) {
    d.SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset, 0);
    d.CaptionOverride = kCaptionFindReplace;
    d.DoOperation2(okApplyStyle, style, 1);
  }
  if (!IsParFormatUndefined(par)) {
    d.CaptionOverride = kCaptionFindReplace;
    d.DoOperation3(okFormatParagraphs, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&par));
  }
  if (!IsCharFormatUndefined(font)) {
    d.CaptionOverride = kCaptionFindReplace;
    d.DoOperation4(okFormatFont, 0, reinterpret_cast<TOpArg>(&range), reinterpret_cast<TOpArg>(&font), 0);
  }
}

// Replaces one match; every operation after the first of the command is chained to the one
// before, so that one undo takes back the whole command. The caret ends after the new text.
// False when the document refused the change.
bool ReplaceMatch(TDoc& d, const TTextRange& match, const std::u16string& with, uint32_t& firstSerial,
                  TTextPos* more = nullptr) {
  const int32_t count = d.History->Count;
  const uint32_t serial = d.GetLastOperationSerial();
  d.CaptionOverride = kCaptionFindReplace;
  const WideString text(with);
  d.DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&match.Start.Pos),
                 reinterpret_cast<TOpArg>(&match.End.Pos), 0, reinterpret_cast<TOpArg>(&text));
  if (d.GetLastOperationSerial() == serial) return false;
  ShiftPlaces(d, match, static_cast<int32_t>(with.size()), more);
  const TTextPos end{match.Start.Pos.Par, match.Start.Pos.Offset + static_cast<int32_t>(with.size())};
  ApplyReplaceFormats(d, TTextRange{match.Start, {end, 0, 0}});
  d.DropSelection(0);
  d.SetCaret(end.Par, end.Offset, 0, -1);
  const int32_t made = d.History->Count - count;
  for (int32_t i = d.History->Count - made; i < d.History->Count; ++i) {
    TOperation* op = d.History->Get<TOperation>(i);
    op->Caption = kCaptionFindReplace;
    if (firstSerial != 0 || i > d.History->Count - made) op->Flags |= ofChained;
  }
  if (firstSerial == 0 && made > 0) firstSerial = d.History->Get<TOperation>(d.History->Count - made)->Serial;
  return true;
}

// What a replacement starts with: both texts compiled and a writable document.
bool PrepareReplace(TDoc& d, std::u16string& pattern, std::u16string& with) {
  const WideString* text = FindText();
  if (!Compile(*text, pattern, true) || !Compile(ReplaceText(), with, false) || d.CheckReadOnly()) return false;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  return true;
}

void ReplaceCurrent(TDoc& d) {
  std::u16string pattern, with;
  if (!PrepareReplace(d, pattern, with)) return;
  if (d.HasSingleRangeSelection()) {
    const TTextRange sel = *d.Selection->Ranges(0);
    TTextRange found;
    // The selected text is replaced only when it is a match; the scope does not matter here.
    const uint8_t scope = d.SearchScope;
    d.SearchScope = 0;
    const bool match = Search(d, pattern, sel.Start.Pos, false, found) && found.Start.Pos == sel.Start.Pos &&
                       found.End.Pos == sel.End.Pos;
    d.SearchScope = scope;
    uint32_t first = 0;
    if (match && ReplaceMatch(d, found, with, first)) {
      d.SearchHitSelected = false;
      NoteWhereSearchLeft(d);
    }
  }
  FindNext(d, Backward());
}

// Every match from the caret (or the selection's start; backward its end) to the end of the
// scope in the direction. Then, when the user agrees, the rest: a pass that began inside the
// scope goes on from its other end up to where it began (what it put in is not searched again);
// the selection's pass goes on with the text beyond the selection and then the text on its other
// side. A round that replaced anything asks once more, and a Yes searches the whole scope again
// (so "aa" for "a" in "aaaa" ends with "a"). All the replacements are one undo step.
void ReplaceAll(TDoc& d) {
  std::u16string pattern, with;
  if (!PrepareReplace(d, pattern, with)) return;
  const bool backward = Backward();
  const TSelState before = RememberSelection(d);
  ApplySearchScope(d, pattern, backward);
  const TTextRange extent = Extent(Bounds(d));
  TSearchRun::current->ShowProgress(extent.Start.Pos.Par, extent.End.Pos.Par, backward);
  TTextPos from = !d.HasSelection() ? d.Caret.Pos
                  : backward        ? d.Selection->Active()->End.Pos
                                    : d.Selection->Ranges(0)->Start.Pos;
  TTextPos origin = from;  // where the searched text began
  bool limited = false;    // the pass stops at origin
  // Whether a match lies beyond where a pass that completes another is to stop.
  auto beyondOrigin = [&](const TTextRange& r) {
    return backward ? CompareTextPos(r.Start.Pos, origin) < 0 : CompareTextPos(r.End.Pos, origin) > 0;
  };
  uint32_t first = 0;
  int32_t replaced = 0;
  int wraps = 0;
  for (;;) {
    const bool fromEdge = from == ScopeEdge(d, Bounds(d), backward);
    int32_t inPass = 0;
    TTextRange found;
    while (Search(d, pattern, from, backward, found)) {
      if (limited && beyondOrigin(found)) break;
      if (!ReplaceMatch(d, found, with, first, &origin)) break;
      ++inPass;
      // Backward the text before the match is as it was; forward the search goes on after the
      // new text.
      from = backward ? found.Start.Pos : d.Caret.Pos;
    }
    replaced += inPass;
    const uint8_t scope = d.SearchScope;
    if (TSearchRun::Cancelled() || (fromEdge && scope != 1 && inPass == 0)) break;
    if (!AskWrapAround(d, backward, wraps)) break;
    if (scope == 1) {
      // The rest of the document: beyond the selection first, then on its other side.
      const TTextRange sel = Extent(d.SearchRange);
      from = backward ? sel.Start.Pos : sel.End.Pos;
      origin = backward ? sel.End.Pos : sel.Start.Pos;
      limited = false;
    } else {
      limited = !fromEdge;
      from = ScopeEdge(d, Bounds(d), backward);
    }
  }
  d.SearchHitSelected = false;
  if (replaced == 0) {
    RestoreSelection(d, before);
    if (!TSearchRun::Cancelled()) ShowInfo(Msg(SNoOtherInstanceFound));
  } else if (!TSearchRun::Cancelled()) {
    CaretToSearchStart(d);
    ShowInfo(FormatMsg(SSearchCompleteReplacedOccurrenceS, {replaced}));
  }
  NoteWhereSearchLeft(d);
}

void FindAndSelectAll(TDoc& d) {
  const WideString* text = FindText();
  std::u16string pattern;
  if (!Compile(*text, pattern, true)) return;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  ApplySearchScope(d, pattern, false);
  const TTextRange extent = Extent(Bounds(d));
  TSearchRun::current->ShowProgress(extent.Start.Pos.Par, extent.End.Pos.Par);
  std::vector<TTextRange> all;
  TTextPos from = extent.Start.Pos;
  TTextRange found;
  bool more = false;
  while (Search(d, pattern, from, false, found)) {
    if (all.size() == static_cast<size_t>(kMaxSelectedMatches)) {
      more = true;
      break;
    }
    all.push_back(found);
    from = found.End.Pos;
  }
  if (all.empty()) {
    if (!TSearchRun::Cancelled()) ShowInfo(Msg(SNoOtherInstanceFound));
    NoteWhereSearchLeft(d);
    return;
  }
  SelectRanges(d, all);
  d.EnsureCaretVisible(0);
  d.SearchHitSelected = true;
  NoteWhereSearchLeft(d);
  if (TSearchRun::Cancelled()) return;
  if (more)
    ShowInfo(FormatMsg(STooManyItemsSelected, {kMaxSelectedMatches}));
  else
    ShowInfo(FormatMsg(SSearchCompleteQuorvaleFoundAnd, {static_cast<int32_t>(all.size())}));
}

// Writes the selection through a save road with the flag that says a selection is being saved
// and the table kind of the selection for the writers; a selection of table cells goes to the
// clip library's table folder.
template <typename F>
void SaveSelectionPart(TDoc& d, F save) {
  const uint32_t oldState = CommandStateFlags();
  const uint8_t oldKind = ClipboardTableSelectionKind();
  const WideString oldFolder = ClipLibraryOptions.AddTextClip_RecentFolder;
  const bool cells = d.HasSelection() && d.RangesCoverTableCells(*d.Selection);
  CommandStateFlags() |= 0x2000;
  ClipboardTableSelectionKind() = cells ? d.GetTableSelectionKind() : 0;
  if (cells) ClipLibraryOptions.AddTextClip_RecentFolder = u"Tables";
  struct TRestore {
    uint32_t State;
    uint8_t Kind;
    bool Cells;
    WideString Folder;
    ~TRestore() {
      CommandStateFlags() = State;
      ClipboardTableSelectionKind() = Kind;
      if (Cells) ClipLibraryOptions.AddTextClip_RecentFolder = Folder;
    }
  } restore{oldState, oldKind, cells, oldFolder};
  save();
}

}  // namespace

void RunFindCommand(TDoc& d, int action) {
  if (action == 2) action = lastAction == 4 ? 0 : lastAction;
  if (!FindText()) {
    ShowFindWindow(action == 0 || action == 4 ? 0 : 1);
    return;
  }
  TSearchRun run;
  switch (action) {
    case 0: FindNext(d, Backward()); break;
    case 1: ReplaceCurrent(d); break;
    case 3: ReplaceAll(d); break;
    case 4: FindAndSelectAll(d); break;
    default: return;
  }
  // Find and select all is repeated as a find next.
  lastAction = action == 4 ? 0 : action;
}

bool FindNextInDirection(TDoc& d, bool forward) {
  TSearchRun run;
  return FindText() && FindNext(d, !forward);
}

uint32_t& FindQueueInterval() { return queueInterval; }

bool ExecuteFindCommand(TDoc& d, TCommandId id) {
  uint8_t& options = ConfigLinks().FindTextFlags;
  switch (id) {
    case 3640: ShowFindWindow(0); break;
    case 3641: ShowFindWindow(1); break;
    case 3645: RunFindCommand(d, 0); break;
    case 3646: RunFindCommand(d, 1); break;
    case 3647: RunFindCommand(d, 2); break;
    case 3648: RunFindCommand(d, 3); break;
    case 3649: RunFindCommand(d, 4); break;
    case 3669:
      ConfigLinks().FindHistory.clear();
      ConfigLinks().ReplaceHistory.clear();
      break;
    case 3670: options ^= kFindWholeWords; break;
    case 3671: options ^= kFindExactMatch; break;
    case 3672: options ^= kFindWildcards; break;
    case 3673: GeneralOptions.FlagsDOn ^= 0x400000; break;
    case 3675: EditOptions.Flags ^= 0x200000; break;
    case 3676: {
      // The window opens even when the panel is preferred; the preference stays as it was.
      const uint32_t old = EditOptions.Flags;
      EditOptions.Flags &= ~0x200000u;
      ShowFindWindow(-1);
      EditOptions.Flags = (EditOptions.Flags & ~0x200000u) | (old & 0x200000u);
      break;
    }
    case 3678: case 3679: case 3682: RunSavedSearchDialog(id); break;
    case 3680: SaveSelectionPart(d, [&] { d.SaveSelectionAs(); }); break;
    case 5250: SaveSelectionPart(d, [&] { AddSelectionToClipLibrary(d); }); break;
    case 3700: ExportSelectedPictures(d); break;
    default: return false;
  }
  return true;
}
