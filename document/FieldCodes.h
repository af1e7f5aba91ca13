// Field codes: the one tokenizer every field code goes through, the parsers and builders of the
// field types whose switches the program understands (HYPERLINK, TOC, XE, INDEX, SYMBOL,
// STYLEREF, PAGEREF, NOTEREF), the "\*" and "\@" format switches, the number styles shared by
// field results, list numbering and note numbering, and valid bookmark names. Nothing here keeps
// state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

class TStyleList;

// The arguments and switches of a code, the field name excluded. A switch is a token of two
// characters beginning with a backslash.
using TFieldTokens = std::vector<WideString>;

// The options of one TOC field.
struct TTOC_Options {
  WideString StyleList;          // "\t": style names with levels, used instead of "\o"
  uint8_t LevelCount = 3;        // the last level of the "\o" range, 1..9
  uint8_t UseOutlineLevels = 1;  // "\u"; always read as set
  uint8_t ShowPageNumbers = 1;   // cleared by "\n"
  uint8_t RightAlignPageNumbers = 0;
  uint8_t TabLeader = 0;  // 0..3: the digit after "\r" minus 1
  uint8_t HasTitle = 0;
  uint8_t UpdateExisting = 0;  // not in the code: an existing table is regenerated in place
  WideString Bookmark;         // "\b": the table covers only the bookmark's range
  WideString Title;            // "\e"
  WideString StyleSource;      // not in the code: a document whose TOC styles are used
  bool operator==(const TTOC_Options&) const = default;
};

// One index entry (XE field).
struct TXEOptions {
  WideString EntryText;  // sub-entries separated by colons; trimmed
  WideString SeeText;    // "\t": replaces the page numbers
  WideString RangeBookmark;  // "\r": the entry covers the bookmark's pages; trimmed
  uint8_t Bold = 0;          // "\b"
  uint8_t Italic = 0;        // "\i"
  WideString EntryType;      // "\f"
  bool operator==(const TXEOptions&) const = default;
};

// The options of one INDEX field.
struct TIndexOptions {
  int32_t Columns = 0;  // "\c", 0..4
  uint8_t RunIn = 0;    // "\r"
  uint8_t TabbedPageNumbers = 0;  // "\e" with a TAB or an empty argument
  uint8_t Leader = 1;             // the digit of "\y" minus 1
  uint8_t Headings = 0;           // "\h"
  int32_t Language = 0;           // "\z"; 0 or absent: the settings' default document language
  WideString EntryType;           // "\f"
  WideString Bookmark;            // "\b"
  bool operator==(const TIndexOptions&) const = default;
};

// Tokenizing and quoting.
TFieldTokens TokenizeFieldCode(WideStringView code);
// A backslash before every double quote (straight or typographic) and every backslash.
WideString EscapeFieldArg(WideStringView text);

// HYPERLINK.
void ParseHyperlinkField(WideStringView code, WideString& target, WideString& location, WideString* tooltip);
WideString BuildHyperlinkField(const WideString& target, const WideString& location, const WideString& tooltip);
void AppendBookmarkToAddress(WideString& address, const WideString& location);
WideString GetHyperlinkAddress(WideStringView code);

// TOC, XE, INDEX.
void ParseTocField(WideStringView code, TTOC_Options& options);
// The table-of-contents options of the settings' "TOC" field code ([General] "TOC").
TTOC_Options TocOptionsOfSettings();
WideString BuildTocField(const TTOC_Options& options);
void ParseXEField(WideStringView code, TXEOptions& options);
WideString BuildXEField(const TXEOptions& options);
// defaultLanguage replaces a missing or zero "\z" (the settings' default document language).
void ParseIndexField(WideStringView code, TIndexOptions& options, int32_t defaultLanguage);
WideString BuildIndexField(const TIndexOptions& options);

// SYMBOL, STYLEREF, PAGEREF, NOTEREF.
// The character code (63 for a code without arguments); a code of 0xF000 and up in a symbol font
// of the font registry is moved down by 0xF000.
int32_t ParseSymbolField(WideStringView code, WideString& fontName);
WideString BuildSymbolField(int32_t character, const WideString& fontName);
// The "\l" flag; the style index in the list (-1 when missing; styles may be nil).
bool ParseStyleRefField(const TStyleList* styles, WideStringView code, int32_t& styleIndex, bool& numberFlag,
                        WideString& styleName);
WideString BuildStyleRefField(const WideString& styleName, bool lastFlag, bool numberFlag);
void ParsePageRefField(WideStringView code, bool* hyperlink, bool* position, WideString& bookmark);
WideString BuildPageRefField(const WideString& bookmark, bool hyperlink, bool position);
void ParseNoteRefField(WideStringView code, bool* hyperlink, bool* format, WideString& bookmark);
WideString BuildNoteRefField(const WideString& bookmark, bool hyperlink, bool format);

// Format switches. Number formats: 0 Arabic, 1 lower-case letters, 2 capital letters, 3
// lower-case Roman, 4 capital Roman. Case formats: 0 none, 1 upper, 2 lower, 3 first capital,
// 4 capitals.
uint8_t GetNumberFormatSwitch(WideStringView code, uint8_t defaultFormat);
uint8_t GetCaseFormatSwitch(WideStringView code);
WideString GetDateFormatSwitch(WideStringView code);
WideString ApplyCaseFormat(WideStringView text, uint8_t caseFormat);

// Number styles: 0 decimal, 1 capital Roman, 2 lower-case Roman, 3 capital letter, 4 lower-case
// letter, 5 ordinal, 6 cardinal text, 7 ordinal text, 9 note symbols, 22 decimal with a leading
// zero, 23 and up bullets, 255 none.
// Letters above 780, Roman numerals above 3999 and symbols above 1024 are written in digits, so
// a number near 2^31 never builds a huge text.
WideString FormatNumber(int32_t number, uint8_t format);
// Styles 5 to 7 are written in the language given (a language id; English when none is given).
WideString FormatNumberByStyle(int32_t number, uint8_t style, int32_t language = 9);
bool IsBulletNumberStyle(uint8_t style);
inline bool IsNotBulletNumberStyle(uint8_t style) { return !IsBulletNumberStyle(style); }
// A typed list label ("12.", "(a)", "ii)"): the label without its number part, and every style
// the number part can be read in with its value; false when there is none.
bool ParseNumberLabel(WideStringView label, WideString& pattern, std::vector<uint8_t>& styles,
                      std::vector<int32_t>& values);
// For a list-level text in which the units 0..8 stand for the numbers of levels 1..9: the
// 1-based position of the first occurrence of each level that occurs, one byte each.
std::string GetLevelNumberPositions(WideStringView levelText);

// Replaces by "_" every word separator (by the program's character classes) and quotation mark,
// and a leading digit 0-9; "_" stays. True when the name changed.
bool MakeValidBookmarkName(WideString& name);
// Whether a character is kept in bookmark names.
bool IsBookmarkNameChar(char16_t c);
// A bookmark name made from a text: characters not kept in names become "_", a leading digit
// 0-9 gets "_" in front, and trailing "_" go.
WideString BookmarkNameFromText(WideStringView text);
