// Sets of UTF-16 code units, the process-wide character sets and the word/separator class cache
// that text scans ask about single characters, the RTF byte tables, the name lookup lists of
// field types, field-switch words and built-in styles, the drawing-property names, and the
// loader of the built-in front-coded word lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Containers.h"
#include "platform/rtl/Types.h"

class TStringList;

// A set of code units held as ascending list items; membership is a binary search. The set
// neither sorts nor deduplicates by itself.
class TCharSetW : public TList {
 public:
  TCharSetW() = default;
  TCharSetW(const WideChar* chars, int32_t count);
  bool Contains(WideChar c) const { return FindSortedInt(c) >= 0; }
  // Appends the other set's items and sorts (a character in both stands twice).
  void Merge(const TCharSetW& other);
};

extern TCharSetW* WhiteSpaceChars;
extern TCharSetW* WhiteSpaceAndTabChars;
extern TCharSetW* NoBreakChars;
extern TCharSetW* QuoteChars;
extern TCharSetW* DashChars;
extern TCharSetW* PunctuationChars;
extern TCharSetW* BreakOrWhiteSpaceChars;
extern TCharSetW* BreakChars;
extern TCharSetW* FileNameIllegalChars;
extern TCharSetW* AltSeparatorChars;
extern TCharSetW* LayoutSpaceChars;
extern TCharSetW* LinkChars;
extern TCharSetW* LinkTrailingChars;
extern TCharSetW* QuoteAndPunctuationChars;

// 2-bit class per code unit, four to a byte: 0 part of words, 1 separator, 2 separator (a
// second value callers may store), 3 not yet known.
extern uint8_t CharClassCache[16384];
// While set, the separator test uses AltSeparatorChars (file-name tokens).
extern uint8_t FileNameSeparatorMode;

// 1 for bytes an RTF reader may take as plain text in one step.
extern uint8_t RtfPlainBytes[256];
// Lower-case ASCII letter for A-Z and a-z, 0 for everything else.
extern uint8_t AsciiLowerCase[256];

// Sorted lookup lists; each entry's object is a number.
extern TStringList* FieldTypeNames;            // field-type name -> field-type number
extern TStringList* FormatSwitchAliases;       // foreign "\*" switch word -> English word index
extern TStringList* BuiltinStyleDisplayNames;  // display name -> built-in style id
extern TStringList* BuiltinStyleCanonicalNames;

// Width in pixels to which file names are shortened in captions.
extern int32_t FileNameDisplayWidth;

// The 96 field-type names by number ("?" for numbers without a field).
constexpr int kFieldTypeCount = 96;
const char* FieldTypeName(int fieldType);
// The six English "\*" switch words the aliases map to.
const char* FormatSwitchEnglishWord(int index);
// The 92 canonical English names of the built-in styles, and their display names (message texts).
constexpr int kBuiltinStyleCount = 92;
extern const char16_t* const BuiltinStyleNames[kBuiltinStyleCount];
// The display name: the message text, or the canonical name where the table has none.
WideString BuiltinStyleDisplayName(int32_t id);

// Builds every set, table and list above (once, before any document exists; calling it again
// rebuilds them).
void CharClassesInit();
void CharClassesDone();

// The class of a character: non-zero means separator. Classes not yet known are computed from
// the Unicode letter-or-digit property and stored.
int IsWordSeparator(WideChar c);
bool IsPunctuationChar(WideChar c);
void SetCharClass(WideChar c, int cls);
// Gives the four apostrophe characters a class; 2 takes it from bit 0 of [General] "FlagsDOff".
void SetApostropheClass(int cls);
// The special-character value of the document model's inline code kind 23 that a typed
// character stands for, 0 for an ordinary character.
int SpecialCharKind(WideChar c);
bool IsCJKChar(WideChar c);
// ":" or, in a French interface, a no-break space and ":" (UTF-8).
std::string LabelColon();

// Office drawing properties known by name.
int32_t ShapePropIdByName(const char* name);
std::string ShapePropNameById(int32_t id);
int32_t DefaultShapePropValue(int32_t id);

// Expands the front-coded word list of resource type "TXT" with the given name into output
// (capacity bytes; also the bound of the inflated text), storing a pointer to each word in
// pointers (pointerCapacity slots) and one final pointer to an empty string. Returns the
// number of words. A missing or damaged resource, or one that does not fit, raises EReadError.
int32_t LoadWordList(std::string_view name, char* output, int32_t capacity, const char** pointers,
                     int32_t pointerCapacity);
// The same into owned storage.
std::vector<std::string> LoadWordListStrings(std::string_view name);
// Expands inflated front-coded text (for tests and tools).
std::vector<std::string> ExpandFrontCoded(std::string_view text);
