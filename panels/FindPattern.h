// The pattern language of "Find what" and "Replace with": the compiler that turns the typed text
// into a tree of tokens (plain mode, wildcard mode, caret codes, numeric character forms), the
// two process-wide compiled patterns the find window, the find panel and the saved searches
// share, and the checks with their messages. The matcher that walks a token tree over a document
// reads what is built here.
// Definitions: panels/FindPattern.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

// Search codes: below 32 they name the inline special characters of a paragraph's plain text; 20
// to 29 exist only in patterns.
enum : uint16_t {
  fcParagraphMark = 2,
  fcSectionBreak = 3,
  fcColumnBreak = 6,
  fcLineBreak = 7,
  fcPageBreak = 8,
  fcTab = 9,
  fcPicture = 10,
  fcNoBreakSpace = 11,
  fcNonBreakingHyphen = 12,
  fcOptionalHyphen = 15,
  fcNoteMark = 16,
  fcAnyChar = 20,
  fcAnyDigit = 21,
  fcAnyLetter = 22,
  fcAnyUpper = 23,
  fcAnyLower = 24,
  fcWhiteSpace = 25,
  fcFootnoteMark = 26,
  fcEndnoteMark = 27,
  fcFoundText = 28,
  fcClipboard = 29,
};

enum TTokenKind : uint8_t {
  tkSequence = 0,  // the pattern or a bracketed group
  tkChar = 1,
  tkSet = 2,
  tkNotSet = 3,
  tkGroupRef = 4,
  tkWordStart = 5,
  tkWordEnd = 6,
  tkParStart = 7,
};

constexpr int32_t kUnboundedCount = 0x7FFFFFFF;
constexpr int32_t kNoTarget = INT32_MIN;

// One element of a compiled pattern; the pattern itself is a token of kind tkSequence.
struct TToken {
  TTokenKind Kind = tkSequence;
  bool Greedy = false;     // repeats take as many occurrences as they can
  bool Exhausted = false;  // matcher state: no further occurrence here
  bool ExactChar = false;  // a tkChar compares its code exactly whatever the exact-match option
  int32_t Count = 0;       // matcher state: occurrences so far (-1 not started)
  int32_t MinCount = 1, MaxCount = 1;
  int32_t CountLimit = kUnboundedCount;  // matcher state
  TTextPos MatchStart{}, MatchEnd{};     // matcher state
  std::vector<std::unique_ptr<TToken>> Tokens;  // the elements of a sequence
  std::vector<TToken*> Groups;  // top pattern only: its groups by opening bracket (owned by Tokens)
  uint16_t Code = 0;            // tkChar: the search code
  // tkSet, tkNotSet: ranges with the low code in the low 16 bits, the high code in the high ones,
  // each with a flag that says it compares exactly.
  std::vector<uint32_t> Ranges;
  std::vector<uint8_t> RangeExact;
  int32_t GroupIndex = 0;      // tkGroupRef: group number - 1; -1 the whole found text
  bool CaptureNeeded = false;  // the compiled replacement refers to this group (or pattern)
  // Top pattern only: token indexes at the first and second "|", kNoTarget when absent.
  int32_t TargetFirst = kNoTarget, TargetEnd = kNoTarget;
  // Matcher backtracking: saved copies of Count, CountLimit, MatchStart, MatchEnd.
  struct TSaved {
    int32_t Count = 0, CountLimit = kUnboundedCount;
    TTextPos MatchStart{}, MatchEnd{};
  };
  TSaved Saved[2];

  TToken* Add(std::unique_ptr<TToken> token);
};

// The fields a pattern is compiled for.
enum TPatternField : int { pfFindWhat = 0, pfReplaceWith = 1 };

// The two compiled patterns of the process and the specific message of the last failure (empty
// when the failure has none).
TToken& FindPattern();
TToken& ReplacePattern();
WideString& PatternError();
// Set by each "Find what" compilation for the matcher: optional hyphens in the text are skipped
// (no caret form of the optional hyphen was searched for), and the pattern is a built-in one
// (the text was empty).
extern bool IgnoreOptionalHyphens;
extern bool BuiltInPattern;

// One caret code: its letter, the fields that allow it (bit 0 "Find what", bit 1 "Replace with")
// and its search code.
struct TCaretCode {
  char Letter;
  uint8_t Mask;
  uint16_t Code;
};
extern const TCaretCode CaretCodeTable[23];
// The white-space ranges the caret code "w" stands for (low code in the low 16 bits).
extern const uint32_t WhiteSpaceRanges[10];

// Reads one character or caret sequence at pos (1-based; left on its last character). Returns its
// search code, 0 on failure (PatternError holding the message when there is one), and in exact
// whether it compares exactly.
uint16_t ParseSearchChar(const WideString& text, int32_t& pos, int field, bool& exact);
// Appends the token of a code to a sequence and returns it.
TToken* AddCodeToken(TToken& sequence, uint16_t code);
// Compiles text from pos (1-based, advanced) into pattern. depth 0 compiles a whole pattern, 1 the
// inside of a group (it stops at the ")"). An empty "Find what" stands for a built-in pattern:
// one whole paragraph when paragraphSearch (a paragraph format or a style is searched for), else
// a run of characters. False on failure, with PatternError as for ParseSearchChar.
bool CompileSearchPattern(TToken& pattern, const WideString& text, int32_t& pos, bool wildcards, int field, int depth,
                          bool paragraphSearch = false);

// Compiles "Find what" into FindPattern, wrapping it in word boundaries for whole words.
bool CompileFindWhat(const WideString& text, bool wildcards, bool wholeWords, bool paragraphSearch);
// Compiles "Replace with" into ReplacePattern after a successful CompileFindWhat and marks the
// groups of FindPattern the replacement refers to.
bool CompileReplaceWith(const WideString& text, bool wildcards);
// The message the find window shows for a failed compilation of a field: the field's general
// message and, when there is one, two line breaks and the specific one.
WideString PatternFailureMessage(int field);

// A text with a backslash before each character the wildcard mode treats specially, so that it
// is searched for as typed.
WideString EscapeWildcards(const WideString& text);

// A readable dump of a token tree, one token a line, indented by depth.
std::string DumpPattern(const TToken& pattern);
