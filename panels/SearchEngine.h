// The matcher that walks the compiled find pattern (panels/FindPattern.h) over a document's
// paragraphs: how characters compare (loosely unless exact: case, accents, and the white-space,
// dash, apostrophe and quote families), what each token matches, how repeats back-track, and the
// search loop over start positions in either direction.
// Definitions: panels/SearchEngine.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;
struct TToken;

// The bits of the find options byte.
constexpr uint8_t foExactMatch = 1;
constexpr uint8_t foWholeWords = 2;
constexpr uint8_t foBackward = 4;
constexpr uint8_t foWildcards = 8;

// The formats a search looks for (FindFormat) or puts on each replaced text (ReplaceFormat): a
// style by its display name (empty: none), a paragraph and a character format whose undefined
// attributes match anything (the language is the character format's). A highlight of
// kAnyHighlight (dialogs/FontFormat.h) looked for accepts every highlight but none.
struct TSearchFormat {
  WideString Style;
  TParFormat Par = UndefinedParFormat;
  TCharFormat Char = UndefinedCharFormat;
  bool IsEmpty() const { return Style.empty() && IsParFormatUndefined(Par) && IsCharFormatUndefined(Char); }
  // Whether whole paragraphs are looked for (a style or a paragraph format).
  bool HasParagraphPart() const { return !Style.empty() || !IsParFormatUndefined(Par); }
};
TSearchFormat& FindFormat();
TSearchFormat& ReplaceFormat();
void ResetSearchFormats();

// Whether a text character matches a search code (panels/FindPattern.h); exact compares
// characters as they are.
bool SearchCharMatches(uint16_t code, char16_t c, bool exact);

// The format criteria a match must meet outside its context parts; empty functions accept all.
struct TSearchCriteria {
  std::function<bool(int32_t par)> Par;
  std::function<bool(int32_t par, int32_t offset)> Char;
};

// The criteria of FindFormat over a document (none when it is empty): a paragraph's defined
// attributes equal the searched ones (indents as shown in the measurement unit, the style by its
// display name), a character's defined attributes equal the searched ones.
bool MakeFindFormatCriteria(TDoc& d, TSearchCriteria& out);

// The paragraph texts one action's searches share, so that a paragraph's text is built once
// while the action runs; a replacement patches its paragraph's text (or forgets them all).
class TSearchCache {
 public:
  const std::u16string& Text(TDoc& d, int32_t par);
  // The text from start to end of a paragraph was replaced by inserted (the document's text
  // after the edit has newLength positions).
  void Patch(int32_t par, int32_t start, int32_t end, const WideString& inserted, int32_t newLength);
  void Forget() { texts_.clear(); }
  // Whether the document had collapsed parts when the action's first search looked (-1 not yet):
  // a replacement makes none, so a document without them is not asked again for each search.
  int8_t Folds = -1;

 private:
  std::unordered_map<int32_t, std::u16string> texts_;
};

struct TSearchRequest {
  TDoc* Doc = nullptr;
  const TToken* Pattern = nullptr;  // FindPattern() when null
  TTextPos Start;
  bool Backward = false;
  bool Exact = false;
  // Backward: no consuming token may match at or after it.
  TTextPos Limit{INT32_MAX, 0};
  // The paragraphs searched, both ends included; a match may run on into the next paragraph
  // only up to the last.
  int32_t FirstPar = 0, LastPar = INT32_MAX;
  const TSearchCriteria* Criteria = nullptr;
  TSearchCache* Cache = nullptr;  // texts kept beyond the call; else built for it
  // Asked at each paragraph the loop enters; true stops the search.
  std::function<bool(int32_t par)> Poll;
  // A tick (SearchTicks) at which the loop stops when it goes on to another paragraph; 0 none.
  uint32_t Deadline = 0;
};

struct TSearchResult {
  bool Found = false;
  TTextRange Target{};  // the found text without its context parts
  TTextRange Whole{};   // with them
  TTextPos Next;        // where the loop stopped: the target's end when found
  bool OutOfTime = false;  // stopped by the deadline; Next is the paragraph not yet searched
};

// The search loop: the nearest match from the request's start in its direction (forward one that
// begins at or after the start, backward one that begins before it).
bool FindMatchFrom(const TSearchRequest& request, TSearchResult& result);

// The millisecond tick count searches go by (their deadlines and how often a running action
// looks at the message queue): the system's, or a test's clock.
uint32_t SearchTicks();
void SetSearchTickSource(std::function<uint32_t()> source);

// The places of the pattern's groups in the last match (group n at n - 1).
const std::vector<TTextRange>& LastMatchGroups();

// The text a compiled replacement pattern stands for at the last match: literal codes as the
// characters the document stores, group references as the text found by the group. clipboard
// stands for "^c".
WideString ReplacementText(TDoc& d, const TToken& replacement, const TTextRange& target, const WideString& clipboard);

// The text of a range as the characters a user types (special characters as their typed forms).
WideString SearchRangeText(TDoc& d, const TTextRange& r);

// The match highlight's search in one paragraph: the plain text's occurrences, as whole words
// at the text's word ends, added to out. Leaves the find actions' pattern alone.
class TCompoundFragment;
void HighlightOccurrencesInPar(TDoc& d, int32_t par, const WideString& text, TCompoundFragment& out);

// ----- A running action

// One find action while it runs: the command state says that a long operation runs (the main
// window's timers and idle steps wait), Esc stops it, and a search over many paragraphs shows its
// progress. Runs nest: the outermost owns the state, and its end puts everything back, whatever
// way the action ends.
class TSearchRun {
 public:
  TSearchRun();
  ~TSearchRun();
  TSearchRun(const TSearchRun&) = delete;
  TSearchRun& operator=(const TSearchRun&) = delete;

  static TSearchRun* current;
  static bool Cancelled();

  // The status bar's progress over the paragraphs from first to last, when there are many.
  void ShowProgress(int32_t first, int32_t last, bool backward = false);
  // At each paragraph a search enters: true when the action is to stop.
  bool Poll(int32_t par);

 private:
  TSearchRun* outer_;
  uint32_t lastLook_ = 0;
  bool progress_ = false;
  int32_t first_ = 0, last_ = 0;
  bool backward_ = false;
  int32_t shownPar_ = -1;
};

// The running action's poll, for TSearchRequest::Poll; false when none runs.
bool PollSearch(int32_t par);

// How often (in milliseconds) a running search works off the message queue, so that Esc can
// stop it; tests set 0.
uint32_t& FindQueueInterval();

// The document stays busy while an action runs on it, whatever way the action ends.
struct TDocBusyScope {
  explicit TDocBusyScope(TDoc& d);
  ~TDocBusyScope();
  TDocBusyScope(const TDocBusyScope&) = delete;
  TDocBusyScope& operator=(const TDocBusyScope&) = delete;
};

// Test switch: a repeat that fails to lead to a match from a place remembers it, so that a later
// start reaching the same place stops there (on by default; off runs the plain matcher).
bool& SearchFailureMemo();

// ----- The find actions (definitions: panels/SearchActions.cpp)

// The stored search: the newest entries of the find window's histories are the texts to find and
// to put, its option byte (ConfigLinks().FindTextFlags) the options, FindFormat and ReplaceFormat
// the formats. The text to find; an empty one stands for any text when formats are searched for;
// null when there is nothing to search for.
const WideString* StoredFindText();

// One action run as a whole: the running search's state (TSearchRun), the document busy, and the
// paragraph texts its searches share.
class TSearchAction {
 public:
  explicit TSearchAction(TDoc& d);
  ~TSearchAction();
  TSearchAction(const TSearchAction&) = delete;
  TSearchAction& operator=(const TSearchAction&) = delete;

 private:
  TSearchRun run_;
  TDocBusyScope busy_;
  TSearchCache* outerTexts_;
  std::unique_ptr<TSearchCache> texts_;
};

// Whether a selection is a place to search in rather than what is searched for (the whole text,
// a few words within one paragraph, or the text to find itself are not).
bool SelectionIsAScope(TDoc& d, const WideString& find);
// A search that starts on a selection of its own keeps to it (the caret goes to its start, or
// its end backward), unless the find window's "whole document" is chosen.
void ApplySearchScope(TDoc& d, const WideString& find, bool backward);
bool& SearchWholeDocumentChosen();

// Inside a TSearchAction. Find Next in a direction (false when there is nothing to search for);
// Replace the selected match, then Find Next; Replace All; Find and Select All.
bool FindNextAction(TDoc& d, bool backward);
void ReplaceCurrentAction(TDoc& d);
void ReplaceAllAction(TDoc& d);
void FindAndSelectAllAction(TDoc& d);
// Replace All from the caret without questions or messages (a batch's step), in an action of its
// own: the number of replacements; cancelled when Esc stopped it.
int32_t ReplaceAllSilently(TDoc& d, bool& cancelled);
