// The texts of field results: descriptive names of field types, numbers in the format a code
// asks for, dates and times through the picture of "\@" or the language's default format, and
// the case switch.
#include <map>

#include "document/FieldCodes.h"
#include "document/FieldResults.h"
#include "document/Objects.h"
#include "foundation/ConfigLinks.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/DateNames.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

struct TNamedType {
  int32_t Type;
  int MessageId;
};
// GetDisplayName searches this table from the top; a type without a row is shown by the first word
// of its code instead.
const TNamedType kDisplayNames[] = {
    {10, SFieldNameStyleReference},      {13, SFieldNameToc},
    {15, SFieldNameDocumentTitle},       {16, SFieldNameDocumentSubject},
    {17, SFieldNameDocumentAuthor},      {18, SFieldNameDocumentKeywords},
    {19, SFieldNameDocumentComments},    {20, SFieldNameLastSavedBy},
    {21, SFieldNameCreationDate},        {22, SFieldNameLastSaveDate},
    {23, SFieldNamePrintDate},           {26, SFieldNamePageCount},
    {27, SFieldNameWordCount},           {28, SFieldNameCharacterCount},
    {29, SFieldNameDocumentFilename},    {31, SFieldNameCurrentDate},
    {32, SFieldNameCurrentTime},         {33, SFieldNameCurrentPageNumber},
    {37, SFieldNamePageReference},       {57, SFieldNameSymbol},
    {65, SFieldNameNumberOfCurrentSection}, {66, SFieldNameSectionPageCount},
    {69, SFieldNameDocumentFileSize},    {72, SFieldNameNoteReference},
    {88, SFieldNameHyperlink},           {90, SFieldNameListElement},
};

// Names are read once per language; an update may format many date fields.
const TDateNames& NamesOf(uint16_t lang) {
  // References into a std::map stay valid when other languages are added, so callers may hold the
  // result while further names are read.
  static std::map<uint16_t, TDateNames> cache;
  auto it = cache.find(lang);
  if (it == cache.end()) it = cache.emplace(lang, DateNamesOfLang(lang)).first;
  return it->second;
}

// The remainder also shortens years: 2005 gives "05".
WideString TwoDigits(int v) {
  WideString s = IntToStrW(v % 100);
  return s.size() < 2 ? u"0" + s : s;
}

// The user's format of a language from the settings: the line of the default date (time) format
// among the overrides, when that line holds one.
WideString UserFormatOf(int32_t language, bool time) {
  // The first entry of the language decides; a missing or blank line in it gives an empty result,
  // and DefaultDatePicture then turns to the language's own pattern.
  for (const auto& e : ConfigLinks().DateTimeEntries) {
    if (e.Lang != language) continue;
    int32_t index = time ? e.DefTimeFmt : e.DefDateFmt;
    if (index < 0) return WideString();
    size_t start = 0;
    // The bound includes the size itself, so that an empty last line still counts as a line.
    for (int32_t line = 0; start <= e.Overrides.size(); ++line) {
      size_t end = e.Overrides.find_first_of(u"\r\n", start);
      if (end == WideString::npos) end = e.Overrides.size();
      if (line == index) return TrimW(WideStringView(e.Overrides).substr(start, end - start));
      if (end == e.Overrides.size()) break;
      start = end + 1;
      if (start < e.Overrides.size() && e.Overrides[end] == u'\r' && e.Overrides[start] == u'\n') ++start;
    }
    return WideString();
  }
  return WideString();
}

}  // namespace

WideString FormatDatePicture(WideStringView picture, double value, int32_t language) {
  TSystemTime t = DecodeDateTime(value);
  const TDateNames& names = NamesOf(static_cast<uint16_t>(language & 0xFFFF));
  // A 12-hour clock when the picture has an AM/PM marker or a lower-case h.
  WideString out;
  // Each pass takes one quoted text, one AM/PM marker or one run of equal characters, and moves i
  // past it.
  for (size_t i = 0; i < picture.size();) {
    char16_t c = picture[i];
    if (c == u'\'' || c == u'"') {
      size_t end = picture.find(c, i + 1);
      // A quote left open takes the rest of the picture; i then lands beyond the end and the loop
      // stops.
      if (end == WideStringView::npos) end = picture.size();
      out += picture.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    // Tested before the runs, as otherwise the M of the marker would be read as a month. The
    // marker must be wholly capital or wholly small.
    if (picture.substr(i, 5) == u"AM/PM" || picture.substr(i, 5) == u"am/pm") {
      const WideString& marker = t.Hour < 12 ? names.Am : names.Pm;
      // A language with no marker of its own gets the English one.
      WideString m = marker.empty() ? WideString(t.Hour < 12 ? u"AM" : u"PM") : marker;
      out += picture[i] == u'a' ? LowerCaseW(m) : m;
      i += 5;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case u'd':
        // Four or more letters give the full name, here and for months. DayOfWeek indexes the
        // names directly, so both must count from the same first day.
        if (run == 1) out += IntToStrW(t.Day);
        else if (run == 2) out += TwoDigits(t.Day);
        else if (run == 3) out += names.ShortDays[t.DayOfWeek];
        else out += names.Days[t.DayOfWeek];
        break;
      case u'M':
        // Months count from 1 and the name tables from 0, hence the Month - 1 below.
        if (run == 1) out += IntToStrW(t.Month);
        else if (run == 2) out += TwoDigits(t.Month);
        else if (run == 3) out += names.ShortMonths[t.Month - 1];
        else out += names.Months[t.Month - 1];
        break;
      case u'y':
        // One or two letters give the last two digits of the year, three or more the whole year.
        out += run <= 2 ? TwoDigits(t.Year) : IntToStrW(t.Year);
        break;
      case u'h': {
        // The letter alone chooses the clock: h counts 12 hours even without a marker, and H stays
        // at 24 hours beside one. Hours 0 and 12 both give 12, and 13 gives 1.
        int h = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
        out += run == 1 ? IntToStrW(h) : TwoDigits(h);
        break;
      }
      case u'H':
        out += run == 1 ? IntToStrW(t.Hour) : TwoDigits(t.Hour);
        break;
      case u'm':
        out += run == 1 ? IntToStrW(t.Minute) : TwoDigits(t.Minute);
        break;
      case u's':
        out += run == 1 ? IntToStrW(t.Second) : TwoDigits(t.Second);
        break;
      default:
        // Separators and unknown letters are copied as a whole run.
        out += picture.substr(i, run);
        break;
    }
    i += run;
  }
  return out;
}

bool FieldResultDependsOnLanguage(int32_t type) {
  switch (type) {
    case 21: case 22: case 23: case 25: case 31: case 32: return true;
    default: return false;
  }
}

WideString DefaultDatePicture(int32_t language, bool time) {
  // The user's entry is matched on the full language value, while the patterns below take its low
  // 16 bits.
  WideString user = UserFormatOf(language, time);
  if (!user.empty()) return user;
  uint16_t lang = static_cast<uint16_t>(language & 0xFFFF);
  return time ? ShortTimePatternOfLang(lang) : ShortDatePatternOfLang(lang);
}

void TField::GetDisplayName(WideString& out) const {
  if (Kind == fkField)
    for (const TNamedType& n : kDisplayNames)
      if (n.Type == Type) {
        out = MsgW(n.MessageId);
        return;
      }
  // Reached by other kinds of record and by types without a table row: the code "PAGE \* roman"
  // would give "PAGE", and a code without a space is taken whole.
  size_t space = Code.find(u' ');
  out = space == WideString::npos ? Code : Code.substr(0, space);
}

void TField::FormatNumberResult(int32_t number, uint8_t defaultFormat, WideString& out) const {
  // The number is formatted first and the case switch applied to its text, so it can override the
  // case of the number format: 4 as "roman" with "Upper" goes from "iv" to "IV".
  ApplyCaseSwitch(FormatNumber(number, GetNumberFormatSwitch(Code, defaultFormat)), out);
}

void TField::FormatDateResult(int32_t language, WideString& out, double value) const {
  out.clear();
  // Zero stands for no date, and the result stays empty instead of showing the day that zero would
  // decode to.
  if (value == 0) return;
  WideString picture = GetDateFormatSwitch(Code);
  // Without a picture in the code, type 32 falls back to the time format and the other types to
  // the date format.
  if (picture.empty()) picture = DefaultDatePicture(language, Type == 32);
  ApplyCaseSwitch(FormatDatePicture(picture, value, language), out);
}

// Without a case word in the code the text passes through unchanged. The new string is complete
// before it is assigned, so text and out may be the same object.
void TField::ApplyCaseSwitch(const WideString& text, WideString& out) const {
  out = ApplyCaseFormat(text, GetCaseFormatSwitch(Code));
}
