// The find actions on the stored search: Find Next, Replace, Replace All and Find and Select
// All. The texts are compiled in the pattern language and matched by the search engine. A search
// that starts on a selection of some size keeps to it and then offers the rest of the document;
// at an end of its scope a search offers to go on from the other end. Esc stops a running
// search, and one over many paragraphs shows its progress.
#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/Document.h"
#include "document/Fragment.h"
#include "document/InlineCodes.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "document/Styles.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigLinks.h"
#include "foundation/Dialogs.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "panels/FindPattern.h"
#include "panels/SavedSearches.h"
#include "panels/SearchEngine.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

constexpr int kSoundFound = 2500;
// Undo captions count from the first operation caption message.
constexpr uint8_t kCaptionFindReplace = SOpCaptionFindReplace - SOpCaptionOperation;
constexpr uint8_t kWrapQuestion = 14;
constexpr uint8_t kRemainderQuestion = 30;
constexpr int kMaxSelectedMatches = 32767;

uint8_t Options() { return ConfigLinks().FindTextFlags; }
bool Backward() { return Options() & foBackward; }

bool ParagraphCriteria() { return FindFormat().HasParagraphPart(); }
bool AnyCriteria() {
  return !FindFormat().IsEmpty();
}

// Compiles "Find what" (and, for a replacement, "Replace with") into the shared patterns; a
// failure shows its message.
bool Compile(const WideString& find, const WideString* replace) {
  const uint8_t o = Options();
  if (!CompileFindWhat(find, o & foWildcards, o & foWholeWords, ParagraphCriteria())) {
    ShowInfo(WideToUtf8(PatternFailureMessage(pfFindWhat)));
    return false;
  }
  if (replace && !CompileReplaceWith(*replace, o & foWildcards)) {
    ShowInfo(WideToUtf8(PatternFailureMessage(pfReplaceWith)));
    return false;
  }
  return true;
}

// The text to find; an empty one stands for any text when formats are searched for.
const WideString* FindText() {
  static const WideString empty;
  const auto& h = ConfigLinks().FindHistory;
  if (!h.empty() && !h.front().empty()) return &h.front();
  return AnyCriteria() ? &empty : nullptr;
}
WideString ReplaceText() {
  const auto& h = ConfigLinks().ReplaceHistory;
  return h.empty() ? WideString() : h.front();
}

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

}  // namespace

bool& SearchWholeDocumentChosen() {
  static bool chosen = false;
  return chosen;
}

// A selection is a place to search in, unless it is what is searched for: the whole text, a few
// words within one paragraph, or the text to find itself.
bool SelectionIsAScope(TDoc& d, const WideString& find) {
  if (d.Selection->Count() != 1) return true;
  const TTextRange r = *d.Selection->Ranges(0);
  if (SameTextRange(r, TextScope(d))) return false;
  if (r.Start.Pos.Par != r.End.Pos.Par) return true;
  const int32_t length = r.End.Pos.Offset - r.Start.Pos.Offset;
  if (length < 128 && WordCount(d, r) < 6) return false;
  const WideString text = SearchRangeText(d, r);
  return (Options() & foWildcards ? EscapeWildcards(text) : text) != find;
}

// A search that starts on a selection of its own keeps to it: the caret goes to its start
// (backward: its end).
void ApplySearchScope(TDoc& d, const WideString& find, bool backward) {
  if (d.SearchScope != 0 || d.SearchHitSelected || SearchWholeDocumentChosen() || !d.HasSelection() ||
      !SelectionIsAScope(d, find))
    return;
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

namespace {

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

// The paragraph texts of the running action's searches.
TSearchCache* actionTexts = nullptr;

// The nearest match from a place in the direction, within the search's ranges: forward a match
// that starts at or after from, backward one that ends at or before it. False also when the
// action was stopped.
bool Search(TDoc& d, TTextPos from, bool backward, TTextRange& found) {
  const std::vector<TTextRange> bounds = Bounds(d);
  TSearchCriteria criteria;
  const bool criteriaSet = MakeFindFormatCriteria(d, criteria);
  TSearchRequest rq;
  rq.Doc = &d;
  rq.Start = from;
  rq.Backward = backward;
  rq.Exact = Options() & foExactMatch;
  if (backward) rq.Limit = from;
  rq.FirstPar = bounds.front().Start.Pos.Par;
  rq.LastPar = std::min(bounds.back().End.Pos.Par, d.ParCount() - 1);
  rq.Criteria = criteriaSet ? &criteria : nullptr;
  rq.Poll = PollSearch;
  rq.Cache = actionTexts;
  for (;;) {
    TSearchResult result;
    if (!FindMatchFrom(rq, result)) return false;
    if (Inside(bounds, result.Target)) {
      found = result.Target;
      return true;
    }
    // A match that reaches outside the ranges: on from its start.
    const TTextPos at = result.Whole.Start.Pos;
    rq.Start = backward ? at : TTextPos{at.Par, at.Offset + 1};
  }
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
  if (!text) return false;
  if (!Compile(*text, nullptr)) return true;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  const TSelState before = RememberSelection(d);
  ApplySearchScope(d, *text, backward);
  TTextPos from = backward ? (d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos)
                           : (d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos);
  int wraps = 0;
  bool refused = false;
  TTextRange found;
  bool hit = false;
  while (!(hit = Search(d, from, backward, found)) && !TSearchRun::Cancelled()) {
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

// After a replacement the places the search keeps move with the text: those after the match
// with its end, those inside it to no further than the new text's end.
void ShiftPlaces(TDoc& d, const TTextRange& match, const TTextPos& newEnd, TTextPos* more) {
  const TTextPos s = match.Start.Pos, e = match.End.Pos;
  auto shift = [&](TTextPos& p) {
    if (CompareTextPos(p, e) >= 0) {
      if (p.Par == e.Par)
        p = TTextPos{newEnd.Par, newEnd.Offset + p.Offset - e.Offset};
      else
        p.Par += newEnd.Par - e.Par;
    } else if (CompareTextPos(p, s) > 0 && CompareTextPos(p, newEnd) > 0) {
      p = newEnd;
    }
  };
  for (TTextRange& r : d.SearchRange) {
    shift(r.Start.Pos);
    shift(r.End.Pos);
  }
  shift(d.SearchStart->Ranges(0)->Start.Pos);
  shift(d.SearchStart->Ranges(0)->End.Pos);
  if (more) shift(*more);
}

// Whether the replacement keeps found text or pastes: then it is put in piece by piece.
bool ReplacementHasPieces(const TToken& t) {
  for (const auto& k : t.Tokens)
    if (k->Kind == tkGroupRef || (k->Kind == tkChar && (k->Code == fcClipboard || k->Code == fcFoundText))) return true;
  return false;
}

// Where the text that followed `at` begins after an edit that left that text alone, counted from
// the document's end (whatever the edit did before it).
struct TPlaceFromEnd {
  int32_t ParsAfter = 0, RestOfPar = 0;
  TPlaceFromEnd(TDoc& d, TTextPos at) {
    if (at.Offset >= d.ParLength(at.Par) && at.Par + 1 < d.ParCount()) at = TTextPos{at.Par + 1, 0};
    ParsAfter = d.ParCount() - at.Par;
    RestOfPar = d.ParLength(at.Par) - at.Offset;
  }
  TTextPos Now(TDoc& d) const {
    const int32_t par = d.ParCount() - ParsAfter;
    return TTextPos{par, d.ParLength(par) - RestOfPar};
  }
};

// The text of a range within one paragraph as a text block with its formatting: the format in
// force at its start, then its characters and format codes. Records (fields, shapes, note marks)
// stay where they are; a copy does not take them.
void FormattedBlock(TDoc& d, const TTextRange& r, TMemory& block) {
  TPar& p = *d.Par(r.Start.Pos.Par);
  p.NormalizeCodes();
  TCharFormat start;
  SetDefaultCharFormat(start);
  const int32_t from = p.PosToByte(r.Start.Pos.Offset), to = p.PosEndByte(r.End.Pos.Offset - 1);
  for (int32_t b = 0; b < from && b + 2 <= p.Text.Size;) {
    if (IsInlineCodeAt(p.Text, b)) {
      if (IsFormatCodeKind(InlineCodeKind(p.Text, b))) start.Set(InlineCodeKind(p.Text, b), InlineCodeValue(p.Text, b));
      b += kInlineCodeSize;
    } else {
      b += 2;
    }
  }
  AppendCharFormatCodes(block, start, nullptr);
  for (int32_t b = from; b < to && b + 2 <= p.Text.Size;) {
    if (IsInlineCodeAt(p.Text, b)) {
      const uint8_t kind = InlineCodeKind(p.Text, b);
      const int32_t value = InlineCodeValue(p.Text, b);
      if (IsFormatCodeKind(kind) || (kind == icSpecialChar && value != fcNoteMark)) AppendInlineCode(block, kind, value);
      b += kInlineCodeSize;
    } else {
      block.AppendWord(GetLE16(p.Text.Data + b));
      b += 2;
    }
  }
}

// A replacement that keeps found text or pastes the clipboard, put in piece by piece from the
// target's start: a run of characters replaces the text up to the next found part still to be
// kept; a reference to the next such part keeps it where it is (with its formatting); a part
// used out of order or once more is copied with its formatting; "^c" pastes the clipboard as a
// paste would. What is left of the target goes. Returns where the new text ends.
TTextPos ReplaceInPieces(TDoc& d, const TTextRange& match) {
  const TToken& with = ReplacePattern();
  // The parts that may be kept in place: the whole target when it is referenced as such, else the
  // groups inside it. Group n is at n - 1 of the places below; the whole target after them.
  std::vector<TTextRange> places = LastMatchGroups();
  places.push_back(match);
  const int32_t whole = static_cast<int32_t>(places.size()) - 1;
  bool wholeReferenced = false;
  for (const auto& t : with.Tokens)
    if ((t->Kind == tkGroupRef && t->GroupIndex < 0) || (t->Kind == tkChar && t->Code == fcFoundText))
      wholeReferenced = true;
  auto placeOf = [&](const TToken& t) {
    if (t.Kind == tkChar) return t.Code == fcFoundText ? whole : -1;
    if (t.Kind != tkGroupRef) return -1;
    return t.GroupIndex < 0 || t.GroupIndex >= whole ? whole : t.GroupIndex;
  };
  auto keepable = [&](int32_t k) {
    const TTextRange& r = places[static_cast<size_t>(k)];
    if (wholeReferenced) return k == whole;
    return k != whole && CompareTextPos(r.Start.Pos, match.Start.Pos) >= 0 &&
           CompareTextPos(r.End.Pos, match.End.Pos) <= 0 && CompareTextPos(r.Start.Pos, r.End.Pos) < 0;
  };
  std::vector<uint8_t> used(places.size());
  TTextPos cursor = match.Start.Pos;
  TTextPos targetEnd = match.End.Pos;
  // The places move with each edit at or before them.
  auto edit = [&](const TTextPos& b, auto&& change) {
    const TPlaceFromEnd after(d, b);
    change();
    const TTextPos now = after.Now(d);
    auto shift = [&](TTextPos& p) {
      if (CompareTextPos(p, b) < 0) return;
      if (p.Par == b.Par)
        p = TTextPos{now.Par, now.Offset + p.Offset - b.Offset};
      else
        p.Par += now.Par - b.Par;
    };
    for (TTextRange& r : places) {
      shift(r.Start.Pos);
      shift(r.End.Pos);
    }
    shift(targetEnd);
    return now;
  };
  auto remove = [&](const TTextPos& a, const TTextPos& b) {
    if (CompareTextPos(a, b) >= 0) return;
    edit(b, [&] {
      TTextPos s = a, e = b;
      d.ReplaceText(nullptr, &s, &e, 0);
    });
  };
  // The first place still to be kept at or after the cursor, for the tokens from i on.
  auto nextKept = [&](size_t i) {
    int32_t best = -1;
    for (size_t j = i; j < with.Tokens.size(); ++j) {
      const int32_t k = placeOf(*with.Tokens[j]);
      if (k < 0 || used[static_cast<size_t>(k)] || !keepable(k)) continue;
      const TTextRange& r = places[static_cast<size_t>(k)];
      if (CompareTextPos(r.Start.Pos, cursor) < 0) continue;
      if (best < 0 || CompareTextPos(r.Start.Pos, places[static_cast<size_t>(best)].Start.Pos) < 0) best = k;
    }
    return best;
  };
  for (size_t i = 0; i < with.Tokens.size();) {
    const TToken& t = *with.Tokens[i];
    const int32_t k = placeOf(t);
    if (t.Kind == tkChar && t.Code == fcClipboard) {
      d.DropSelection(0);
      d.SetCaret(cursor.Par, cursor.Offset, 0, -1);
      TPasteRequest request;
      request.Mode = kStandardPasteMode;
      cursor = edit(cursor, [&] { d.Paste(reinterpret_cast<TOpArg>(static_cast<TObject*>(&request))); });
      ++i;
    } else if (k >= 0) {
      const TTextRange r = places[static_cast<size_t>(k)];
      if (keepable(k) && !used[static_cast<size_t>(k)] && nextKept(i) == k) {
        // Kept in place: what stands between goes.
        remove(cursor, places[static_cast<size_t>(k)].Start.Pos);
        cursor = places[static_cast<size_t>(k)].End.Pos;
        used[static_cast<size_t>(k)] = 1;
      } else if (r.Start.Pos.Par == r.End.Pos.Par && CompareTextPos(r.Start.Pos, r.End.Pos) < 0) {
        TMemory block;
        FormattedBlock(d, r, block);
        cursor = edit(cursor, [&] { d.InsertTextBlock(block, cursor, 0, static_cast<uint8_t>(d.StoryOfPar(cursor.Par)), 0); });
      } else if (CompareTextPos(r.Start.Pos, r.End.Pos) < 0) {
        const WideString text = SearchRangeText(d, r);
        cursor = edit(cursor, [&] { d.InsertString(text, cursor, 0); });
      }
      ++i;
    } else {
      // A run of characters.
      TToken run;
      for (; i < with.Tokens.size() && placeOf(*with.Tokens[i]) < 0 &&
             !(with.Tokens[i]->Kind == tkChar && with.Tokens[i]->Code == fcClipboard);
           ++i)
      {
        TToken* c = run.Add(std::make_unique<TToken>());
        c->Kind = tkChar;
        c->Code = with.Tokens[i]->Code;
      }
      const WideString text = ReplacementText(d, run, match, WideString());
      const int32_t kept = nextKept(i);
      const TTextPos stop = kept >= 0 ? places[static_cast<size_t>(kept)].Start.Pos : targetEnd;
      if (text.empty()) continue;
      cursor = edit(stop, [&] {
        if (CompareTextPos(cursor, stop) < 0)
          d.ReplaceRangeText(cursor, stop, 0, text);
        else
          d.InsertString(text, cursor, 0);
      });
    }
  }
  remove(cursor, targetEnd);
  return cursor;
}

// The replace side's formats on the text just put in, inside the open operation.
void ApplyReplaceFormats(TDoc& d, const TTextRange& r) {
  const TSearchFormat& f = ReplaceFormat();
  const TParFormat& par = f.Par;
  const TCharFormat& font = f.Char;
  if (IsTextRangeEmpty(r)) return;
  // The style by its display name, when the document has it.
  const int32_t style = f.Style.empty() ? -1 : d.Styles->IndexOfDisplayName(f.Style);
  if (style >= 0) d.ApplyStyle(nullptr, &r, style, 1, nullptr, nullptr);
  if (!IsParFormatUndefined(par)) d.FormatParagraphs(nullptr, &r, &par);
  if (!IsCharFormatUndefined(font)) d.FormatFont(nullptr, &r, &font, 0);
}

bool ReplaceFormatsSet() {
  return !ReplaceFormat().IsEmpty();
}

// The one operation of a Replace or of a Replace All pass: opened by the first replacement (a pass
// that replaces nothing leaves no trace) and closed once, so that the layout and the view are
// brought up to date once for all its replacements. A later pass's operation is chained to the
// one before: one undo takes back the whole command. An exception rolls the open operation back.
class TReplaceOperation {
 public:
  TReplaceOperation(TDoc& d, bool chained) : d_(d), chained_(chained) {}
  TReplaceOperation(const TReplaceOperation&) = delete;
  TReplaceOperation& operator=(const TReplaceOperation&) = delete;

  void Open() {
    if (op_) return;
    guard_ = std::make_unique<TOperationGuard>(d_);
    op_ = d_.BeginOperation(kCaptionFindReplace);
    guard_->Hold(op_);
    d_.StoreSelectionInPostActions();
  }
  // True when the operation recorded anything.
  bool Close() {
    if (!op_) return false;
    TOperation* op = op_;
    op_ = nullptr;
    d_.PopOperation();
    guard_->Release();
    const bool any = op->Count > 0;
    if (any && chained_) op->Flags |= ofChained;
    FinishCommitOrDrop(d_, op);
    guard_.reset();
    return any;
  }

 private:
  TDoc& d_;
  bool chained_;
  TOperation* op_ = nullptr;
  std::unique_ptr<TOperationGuard> guard_;
};

// Replaces one match inside the open operation; the caret the operation leaves is after the new
// text, and *end is where that text ends. False when the document refused the change.
bool ReplaceMatch(TDoc& d, const TTextRange& match, TTextPos& end, TTextPos* more = nullptr, bool* grew = nullptr) {
  TPostActions& pa = d.GetPostActions();
  // An empty "Replace with" with formats to put keeps the text and formats it.
  if (ReplacePattern().Tokens.empty() && ReplaceFormatsSet()) {
    ApplyReplaceFormats(d, match);
    end = match.End.Pos;
  } else if (ReplacementHasPieces(ReplacePattern())) {
    const int32_t recorded = d.CurrentOp()->Count;
    end = ReplaceInPieces(d, match);
    if (d.CurrentOp()->Count == recorded) return false;  // the document refused the change
    // A paste may bring paragraphs: the texts are built again.
    if (actionTexts) actionTexts->Forget();
    if (grew && CompareTextPos(end, match.End.Pos) > 0) *grew = true;
    ShiftPlaces(d, match, end, more);
    ApplyReplaceFormats(d, TTextRange{match.Start, {end, 0, 0}});
  } else {
    WideString text = ReplacementText(d, ReplacePattern(), match, WideString());
    TTextRange target = match;
    // A paragraph mark before a table stays (no paragraph joins a table): a new text that ends
    // in a paragraph break has that break in the kept mark.
    const TTextPos& e = match.End.Pos;
    const int32_t markPar = e.Offset == 0 && e.Par > match.Start.Pos.Par ? e.Par - 1 : e.Par;
    if ((e.Offset >= d.ParLength(markPar) || markPar < e.Par) && markPar + 1 < d.ParCount() &&
        d.IsTablePar(markPar + 1) && !d.IsTablePar(markPar) && !text.empty() && text.back() == u'\r' &&
        CompareTextPos(match.Start.Pos, TTextPos{markPar, d.ParLength(markPar) - 1}) <= 0) {
      text.pop_back();
      target.End.Pos = TTextPos{markPar, d.ParLength(markPar) - 1};
    }
    // Where the text after the match begins, counted from the document's end: the replacement
    // leaves that text alone, so after it the same count finds where the new text ends, whatever
    // the document kept of the match (a paragraph mark before a table stays).
    TTextPos after = match.End.Pos;
    if (after.Offset >= d.ParLength(after.Par) && after.Par + 1 < d.ParCount()) after = TTextPos{after.Par + 1, 0};
    const int32_t parsAfter = d.ParCount() - after.Par, restOfPar = d.ParLength(after.Par) - after.Offset;
    const int32_t recorded = d.CurrentOp()->Count;
    d.ReplaceRangeText(target.Start.Pos, target.End.Pos, 0, text);
    if (d.CurrentOp()->Count == recorded) return false;  // the document refused the change
    end.Par = d.ParCount() - parsAfter;
    end.Offset = d.ParLength(end.Par) - restOfPar;
    if (actionTexts) {
      // Joined or split paragraphs move the later ones: their texts are built again.
      if (match.Start.Pos.Par == match.End.Pos.Par && d.ParCount() - parsAfter == after.Par)
        actionTexts->Patch(match.Start.Pos.Par, match.Start.Pos.Offset, match.End.Pos.Offset, text,
                           d.ParLength(match.Start.Pos.Par));
      else
        actionTexts->Forget();
    }
    if (grew && CompareTextPos(end, match.End.Pos) > 0) *grew = true;
    ShiftPlaces(d, match, end, more);
    ApplyReplaceFormats(d, TTextRange{match.Start, {end, 0, 0}});
  }
  pa.Selection->Reset();
  pa.Caret.Pos = end;
  return true;
}

// Whether paragraph par's mark is one no replacement may take: its story's last, or the last of
// a note.
// 0 none, 1 a note's last, 2 its story's last.
int LastMarkKind(TDoc& d, int32_t par) {
  const int32_t story = d.StoryOfPar(par);
  if (par + 1 >= d.ParCount() || d.StoryOfPar(par + 1) != story) return 2;
  // Notes live in the footnote and endnote stories only (the field look-up is not for free).
  if (story != 1 && story != 2) return 0;
  TTextRange note;
  return d.FindFieldOfKindAt(TTextPos{par, d.ParLength(par) - 1}, fkNoteBody, &note) &&
                 CompareTextPos(note.End.Pos, TTextPos{par + 1, 0}) <= 0
             ? 1
             : 0;
}

// Whether a match takes such a mark (the kind, 0 none): one of the paragraphs it runs through, or
// whose mark it ends after.
int HoldsLastMark(TDoc& d, const TTextRange& r) {
  for (int32_t p = r.Start.Pos.Par; p <= r.End.Pos.Par && p < d.ParCount(); ++p)
    if (p < r.End.Pos.Par || r.End.Pos.Offset >= d.ParLength(p))
      if (const int kind = LastMarkKind(d, p)) return kind;
  return 0;
}

// What a replacement starts with: both texts compiled and a writable document.
bool PrepareReplace(TDoc& d) {
  const WideString* text = FindText();
  const WideString with = ReplaceText();
  if (!Compile(*text, &with) || d.CheckReadOnly()) return false;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  return true;
}

void ReplaceCurrent(TDoc& d) {
  if (!PrepareReplace(d)) return;
  if (d.HasSingleRangeSelection()) {
    const TTextRange sel = *d.Selection->Ranges(0);
    TTextRange found;
    // The selected text is replaced only when it is a match; the scope does not matter here.
    const uint8_t scope = d.SearchScope;
    d.SearchScope = 0;
    // A match selected by a search is matched again with its leading context.
    TTextPos from = sel.Start.Pos;
    if (d.SearchHitSelected && CompareTextPos(d.LastWholeMatch.Start.Pos, from) <= 0 &&
        d.LastWholeMatch.Start.Pos.Par >= 0 && d.LastWholeMatch.Start.Pos.Par < d.ParCount())
      from = d.LastWholeMatch.Start.Pos;
    const bool match = Search(d, from, false, found) && found.Start.Pos == sel.Start.Pos &&
                       found.End.Pos == sel.End.Pos;
    d.SearchScope = scope;
    const bool deletes = ReplacePattern().Tokens.empty() && !ReplaceFormatsSet();
    const int lastMark = match && !deletes ? HoldsLastMark(d, found) : 0;
    if (lastMark) {
      ShowInfo(Msg(lastMark == 1 ? SThisOperationIsNotPossible : SSelectedParagraphEndMarksCannotBeReplaced));
      return;
    }
    if (match) {
      TReplaceOperation op(d, false);
      op.Open();
      TTextPos end;
      const bool done = ReplaceMatch(d, found, end);
      op.Close();
      if (done) {
        d.SearchHitSelected = false;
        NoteWhereSearchLeft(d);
      }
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
// A batch's Replace All asks nothing and shows nothing; the count is left for it.
bool silentReplace = false;
int32_t lastReplaced = 0;

void ReplaceAll(TDoc& d) {
  if (!PrepareReplace(d)) return;
  const bool backward = Backward();
  const TSelState before = RememberSelection(d);
  ApplySearchScope(d, *FindText(), backward);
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
  int32_t replaced = 0;
  int wraps = 0;
  const bool deletes = ReplacePattern().Tokens.empty() && !ReplaceFormatsSet();
  for (;;) {
    const bool fromEdge = from == ScopeEdge(d, Bounds(d), backward);
    int32_t inPass = 0;
    bool grew = false;
    TTextRange found;
    // Each pass is one operation, chained to the pass before.
    TReplaceOperation op(d, replaced > 0);
    while (Search(d, from, backward, found)) {
      if (limited && beyondOrigin(found)) break;
      if (!deletes && HoldsLastMark(d, found)) {
        // A story's or a note's last paragraph mark stays: the match is passed over, not counted.
        from = backward ? found.Start.Pos : found.End.Pos;
        continue;
      }
      op.Open();
      TTextPos end;
      if (!ReplaceMatch(d, found, end, &origin, &grew)) {
        // The document kept this text (a protected part): on after it.
        from = backward ? found.Start.Pos : found.End.Pos;
        continue;
      }
      ++inPass;
      // Backward the text before the match is as it was; forward the search goes on after the
      // new text.
      from = backward ? found.Start.Pos : end;
    }
    op.Close();
    replaced += inPass;
    const uint8_t scope = d.SearchScope;
    if (TSearchRun::Cancelled() || (fromEdge && scope != 1 && inPass == 0)) break;
    if (silentReplace || !AskWrapAround(d, backward, wraps)) break;
    if (scope == 1) {
      // The rest of the document: beyond the selection first, then on its other side.
      const TTextRange sel = Extent(d.SearchRange);
      from = backward ? sel.Start.Pos : sel.End.Pos;
      origin = backward ? sel.End.Pos : sel.Start.Pos;
      limited = false;
    } else {
      // A pass from the edge that lengthened the text bounds the next one by where it began:
      // otherwise a replacement that holds its own text grows the document with every wrap.
      if (fromEdge && grew) origin = ScopeEdge(d, Bounds(d), backward);
      limited = !fromEdge || grew;
      from = ScopeEdge(d, Bounds(d), backward);
    }
  }
  d.SearchHitSelected = false;
  lastReplaced = replaced;
  if (replaced == 0) {
    RestoreSelection(d, before);
    if (!TSearchRun::Cancelled() && !silentReplace) ShowInfo(Msg(SNoOtherInstanceFound));
  } else if (silentReplace) {
    CaretToSearchStart(d);
  } else if (!TSearchRun::Cancelled()) {
    CaretToSearchStart(d);
    ShowInfo(FormatMsg(SSearchCompleteReplacedOccurrenceS, {replaced}));
  }
  NoteWhereSearchLeft(d);
}

void FindAndSelectAll(TDoc& d) {
  const WideString* text = FindText();
  if (!Compile(*text, nullptr)) return;
  CheckSearchState(d);
  d.SetSearchStartIfUnset();
  ApplySearchScope(d, *text, false);
  const TTextRange extent = Extent(Bounds(d));
  TSearchRun::current->ShowProgress(extent.Start.Pos.Par, extent.End.Pos.Par);
  std::vector<TTextRange> all;
  TTextPos from = extent.Start.Pos;
  TTextRange found;
  bool more = false;
  while (Search(d, from, false, found)) {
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

}  // namespace

TSearchAction::TSearchAction(TDoc& d) : busy_(d), outerTexts_(actionTexts) {
  texts_ = std::make_unique<TSearchCache>();
  actionTexts = texts_.get();
}

TSearchAction::~TSearchAction() { actionTexts = outerTexts_; }

const WideString* StoredFindText() { return FindText(); }
bool FindNextAction(TDoc& d, bool backward) { return FindNext(d, backward); }
void ReplaceCurrentAction(TDoc& d) { ReplaceCurrent(d); }
void ReplaceAllAction(TDoc& d) { ReplaceAll(d); }

int32_t ReplaceAllSilently(TDoc& d, bool& cancelled) {
  cancelled = false;
  if (!FindText()) return 0;
  TSearchAction action(d);
  struct TSilent {
    TSilent() { silentReplace = true; }
    ~TSilent() { silentReplace = false; }
  } silent;
  lastReplaced = 0;
  ReplaceAll(d);
  cancelled = TSearchRun::Cancelled();
  return lastReplaced;
}

namespace {
const bool kBatchReplaceInstalled = [] {
  SetSilentReplaceAll(ReplaceAllSilently);
  return true;
}();
}  // namespace
void FindAndSelectAllAction(TDoc& d) { FindAndSelectAll(d); }
