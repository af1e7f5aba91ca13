// Find and replace on the stored search, and saving parts of the document (3680, 3700, 5250).
// The search compares characters loosely unless exact matching is asked for: case and accents
// are ignored, and the members of the white-space, dash, apostrophe and quote families stand for
// each other. A match lies within one paragraph.
#include "commands/FindCommands.h"

#include <unicode/normalizer2.h>

#include <algorithm>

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
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/rtl/Locale.h"

namespace {

constexpr int kSoundFound = 2500;
// Undo captions count from the first operation caption message.
constexpr uint8_t kCaptionFindReplace = SOpCaptionFindReplace - SOpCaptionOperation;
constexpr uint8_t kWrapQuestion = 14;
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

// The nearest match from a place in the direction, within the text scope: forward a match that
// starts at or after from, backward one that ends at or before it.
bool Search(TDoc& d, const std::u16string& pattern, TTextPos from, bool backward, TTextRange& found) {
  TTextRange scope;
  d.GetTextScope(scope);
  const int32_t n = static_cast<int32_t>(pattern.size());
  if (n == 0) return false;
  if (!backward) {
    for (int32_t p = std::max(from.Par, scope.Start.Pos.Par); p <= scope.End.Pos.Par && p < d.ParCount(); ++p) {
      if (!ParMatchesCriteria(d, p)) continue;
      for (int32_t o = p == from.Par ? from.Offset : 0; o + n <= d.ParLength(p) - 1; ++o)
        if (MatchesAt(d, pattern, p, o)) {
          found = TTextRange{{{p, o}, 0, 0}, {{p, o + n}, 0, 0}};
          return true;
        }
    }
    return false;
  }
  for (int32_t p = std::min(from.Par, scope.End.Pos.Par); p >= scope.Start.Pos.Par && p >= 0; --p) {
    if (!ParMatchesCriteria(d, p)) continue;
    const int32_t last = p == from.Par ? from.Offset - n : d.ParLength(p) - 1 - n;
    for (int32_t o = std::min(last, d.ParLength(p) - 1 - n); o >= 0; --o)
      if (MatchesAt(d, pattern, p, o)) {
        found = TTextRange{{{p, o}, 0, 0}, {{p, o + n}, 0, 0}};
        return true;
      }
  }
  return false;
}

TTextPos ScopeEdge(TDoc& d, bool end) {
  TTextRange scope;
  d.GetTextScope(scope);
  if (!end) return scope.Start.Pos;
  const int32_t p = scope.End.Pos.Par;
  return TTextPos{p, d.ParLength(p) - 1};
}

// The search asks once, on reaching one end, whether to go on from the other.
bool AskWrapAround() {
  return ShowMessageDlgById(Msg(SQuorvaleHasReachedOneEnd), mkConfirmation, kWrapQuestion) == mrYes;
}

void SelectMatch(TDoc& d, const TTextRange& r) {
  d.SelectRange(r.Start.Pos.Par, r.Start.Pos.Offset, r.End.Pos.Par, r.End.Pos.Offset, 0);
  d.EnsureCaretVisible(0);
  PlayEventSound(kSoundFound);
}

bool FindNext(TDoc& d, bool backward) {
  const WideString* text = FindText();
  std::u16string pattern;
  if (!text) return false;
  if (!Compile(*text, pattern, true)) return true;
  d.SetSearchStartIfUnset();
  const TTextPos from = backward ? (d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos)
                                 : (d.HasSelection() ? d.Selection->Active()->End.Pos : d.Caret.Pos);
  TTextRange found;
  bool hit = Search(d, pattern, from, backward, found);
  if (!hit && from != ScopeEdge(d, !backward) && AskWrapAround())
    hit = Search(d, pattern, ScopeEdge(d, backward), backward, found);
  if (hit)
    SelectMatch(d, found);
  else
    ShowInfo(Msg(SNoOtherInstanceFound));
  return true;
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
void ReplaceMatch(TDoc& d, const TTextRange& match, const std::u16string& with, uint32_t& firstSerial) {
  const int32_t count = d.History->Count;
  const uint32_t serial = d.GetLastOperationSerial();
  d.CaptionOverride = kCaptionFindReplace;
  const WideString text(with);
  d.DoOperation4(okReplaceRangeText, reinterpret_cast<TOpArg>(&match.Start.Pos),
                 reinterpret_cast<TOpArg>(&match.End.Pos), 0, reinterpret_cast<TOpArg>(&text));
  if (d.GetLastOperationSerial() == serial) return;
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
  if (firstSerial == 0) firstSerial = d.History->Get<TOperation>(d.History->Count - made)->Serial;
}

// What a replacement starts with: both texts compiled and a writable document.
bool PrepareReplace(TDoc& d, std::u16string& pattern, std::u16string& with) {
  const WideString* text = FindText();
  if (!Compile(*text, pattern, true) || !Compile(ReplaceText(), with, false) || d.CheckReadOnly()) return false;
  d.SetSearchStartIfUnset();
  return true;
}

void ReplaceCurrent(TDoc& d) {
  std::u16string pattern, with;
  if (!PrepareReplace(d, pattern, with)) return;
  if (d.HasSelection() && d.Selection->Count() == 1) {
    const TTextRange sel = *d.Selection->Ranges(0);
    TTextRange found;
    if (Search(d, pattern, sel.Start.Pos, false, found) && found.Start.Pos == sel.Start.Pos &&
        found.End.Pos == sel.End.Pos) {
      uint32_t first = 0;
      ReplaceMatch(d, found, with, first);
    }
  }
  FindNext(d, Backward());
}

// Every match from the caret (or the selection's start) to the end of the scope, then, when
// that was not the whole scope and the user agrees, from the other end up to where it began.
void ReplaceAll(TDoc& d) {
  std::u16string pattern, with;
  if (!PrepareReplace(d, pattern, with)) return;
  const TTextPos start = d.HasSelection() ? d.Selection->Ranges(0)->Start.Pos : d.Caret.Pos;
  uint32_t first = 0;
  int32_t replaced = 0;
  auto pass = [&](TTextPos from, TTextPos* stop) {
    TTextRange found;
    while (Search(d, pattern, from, false, found)) {
      if (stop && CompareTextPos(found.End.Pos, *stop) > 0) break;
      ReplaceMatch(d, found, with, first);
      ++replaced;
      from = d.Caret.Pos;
      // A replacement before the end of the pass in its paragraph moves that end along.
      if (stop && stop->Par == found.Start.Pos.Par)
        stop->Offset += static_cast<int32_t>(with.size()) - (found.End.Pos.Offset - found.Start.Pos.Offset);
    }
  };
  pass(start, nullptr);
  // The second pass covers only the text before the first pass's start, so nothing the first
  // pass put in is searched again.
  if (start != ScopeEdge(d, false) && AskWrapAround()) {
    TTextPos stop = start;
    pass(ScopeEdge(d, false), &stop);
  }
  if (replaced == 0) {
    ShowInfo(Msg(SNoOtherInstanceFound));
    return;
  }
  ShowInfo(FormatMsg(SSearchCompleteReplacedOccurrenceS, {replaced}));
}

void FindAndSelectAll(TDoc& d) {
  const WideString* text = FindText();
  std::u16string pattern;
  if (!Compile(*text, pattern, true)) return;
  d.SetSearchStartIfUnset();
  TPooledFragment all;
  TTextPos from = ScopeEdge(d, false);
  TTextRange found;
  int32_t count = 0;
  while (count < kMaxSelectedMatches && Search(d, pattern, from, false, found)) {
    all->AddRangeRec(found);
    from = found.End.Pos;
    ++count;
  }
  if (count == 0) {
    ShowInfo(Msg(SNoOtherInstanceFound));
    return;
  }
  d.SelectRangeRec(*all->Ranges(0), 0);
  for (int32_t i = 1; i < count; ++i) d.Selection->AddRangeRec(*all->Ranges(i));
  d.SelectionChanged();
  d.EnsureCaretVisible(0);
  if (count >= kMaxSelectedMatches && Search(d, pattern, from, false, found))
    ShowInfo(FormatMsg(STooManyItemsSelected, {kMaxSelectedMatches}));
  else
    ShowInfo(FormatMsg(SSearchCompleteQuorvaleFoundAnd, {count}));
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

bool FindNextInDirection(TDoc& d, bool forward) { return FindText() && FindNext(d, !forward); }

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
