// Small text services: Windows language ids and ISO language codes, language names, the code
// page that suits a character, Unicode blocks, the characters a TrueType font maps, and
// conversions of bytes, versions and dates to and from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TCanvas;

// BytesToHex (two hexadecimal digits per byte) is in foundation/HexText.h.
// Every "," and "." becomes the program's decimal separator.
std::string LocalizeDecimalSeparator(std::string_view text);
// Every "&" doubled; a lone "-" becomes "- " so that a menu does not take it for a separator.
WideString EscapeMenuCaption(WideStringView text);

uint32_t DefaultSublangId(uint32_t langId);
// "en-US" gives 0x0409; a leading digit reads the code as a decimal id; an unlisted region of a
// listed primary language gives its default sublanguage; otherwise 0. nullptr gives 0.
uint32_t LanguageIdFromCode(const char* code);
std::string LanguageCodeFromId(uint32_t langId);
// "<none>" for 0x80000000 and 0x400, the language's display name, or "<Unknown language (%d)>".
WideString GetLanguageName(uint32_t langId);
// The number of listed ISO codes and the code and id at an index (sorted order).
constexpr int kIsoLanguageCount = 175;
const char* IsoLanguageCode(int index);
uint16_t IsoLanguageId(int index);

// The ANSI code page of a language; 1252 for languages written in Latin-1 or only in Unicode.
int LanguageAnsiCodePage(uint32_t langId);
// True for a language whose primary language is French or Italian (words may lose their last
// vowel to an apostrophe).
bool IsElisionLanguage(int32_t language);

// The language of the language tools' letter-case conversions. PushCaseLanguage makes a
// language current (0, primary language 118 and primary languages of 147 and above mean US
// English; an id without a sublanguage gets the default one) and keeps the one it replaces for
// the matching PopCaseLanguage. US English while none is pushed.
void PushCaseLanguage(int32_t language);
void PopCaseLanguage();
uint16_t CaseLanguage();
// Case conversions in the current case language.
WideChar CaseUpper(WideChar c);
WideChar CaseLower(WideChar c);
WideString CaseUpper(WideStringView text);
WideString CaseLower(WideStringView text);
// A case language for a scope.
class TCaseLanguageScope {
 public:
  explicit TCaseLanguageScope(int32_t language) { PushCaseLanguage(language); }
  ~TCaseLanguageScope() { PopCaseLanguage(); }
  TCaseLanguageScope(const TCaseLanguageScope&) = delete;
  TCaseLanguageScope& operator=(const TCaseLanguageScope&) = delete;
};

// 0 none, 1 cp1250, 2 cp1251, 3 cp1252, 4 cp1253, 5 cp1254, 6 cp1255, 7 cp1256, 8 cp1257.
int CodePageGroupOfChar(WideChar c);
// Mac OS Roman bytes to Windows-1252 bytes (dst may equal src).
void MacRomanToAnsi(const uint8_t* src, uint8_t* dst, size_t count);
extern const uint8_t MacRomanToAnsiTable[128];

// The advance width of a character in the canvas's font (its A, B and C widths together); 0
// when the font cannot tell.
int32_t CharAdvanceWidth(TCanvas& canvas, WideChar c);

// The index of the Unicode block that holds the character (0..119), or 0x80000000.
int32_t UnicodeBlockIndex(WideChar c);
constexpr int kUnicodeBlockCount = 120;
const char* UnicodeBlockName(int32_t index);

// The characters (and glyphs) that a font's "cmap" table maps, as the program counts font
// coverage: Windows subtables of format 4, or 12 when allowed. A table that is cut short or
// points outside itself contributes what it validly holds.
void ReadCmapCharacters(const uint8_t* table, size_t size, std::vector<uint32_t>& chars, std::vector<uint32_t>* glyphs,
                        bool* found, bool allowFormat12);

// The position of an underline code in the list of the 18 underline kinds, -1 when absent.
int UnderlineKindIndex(int32_t code);
extern const int32_t UnderlineKinds[18];

// A blank directly before "!", ":" or "?" becomes a no-break space (UTF-8 text).
void KeepPunctuationWithWord(std::string& text);
// "12.3.10.5" gives 120310005.
int64_t VersionToNumber(std::string_view text);
// year x 365 + month x 31 + day, for comparing dates (defined with the settings object).
int32_t DateToDayCount(TDateTime date);
bool ParseISO8601(std::string_view text, TDateTime& result);
std::string DateTimeToISO8601(TDateTime dt);
