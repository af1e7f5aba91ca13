// Sorting table rows (operation kind 87): keys from up to three columns, read as dates, numbers
// or texts in the locale of the language at the caret, and rows moved into their order.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "document/NumberWords.h"
#include "document/OpCommit.h"
#include "document/Operations.h"
#include "document/Tables.h"
#include "document/Words.h"
#include "foundation/CharSets.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"

namespace {

WideString Trimmed(const WideString& s) {
  size_t a = s.find_first_not_of(u' ');
  if (a == WideString::npos) return {};
  size_t b = s.find_last_not_of(u' ');
  return s.substr(a, b - a + 1);
}

WideString Lower(WideStringView s) { return LowerCaseW(s); }

// Removes every occurrence of a text, letters compared without case.
void RemoveAll(WideString& s, const WideString& what) {
  if (what.empty()) return;
  WideString low = Lower(s), key = Lower(what);
  for (size_t at = low.find(key); at != WideString::npos; at = low.find(key, at)) {
    s.erase(at, what.size());
    low.erase(at, what.size());
  }
}

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x202F || (WhiteSpaceChars && WhiteSpaceChars->Contains(c));
}

}  // namespace

// How row-sort keys are read: the locale's separators, date picture and month names.
class TSortKeyReader {
 public:
  explicit TSortKeyReader(int32_t language) {
    locale_ = LanguageCodeFromId(static_cast<uint32_t>(language) & 0xFFFF);
    formats_ = GetLocaleFormats(locale_);
    // The date fields in order; the month field's picture names the months.
    const WideString& p = formats_.ShortDate;
    for (size_t i = 0; i < p.size();) {
      char16_t c = p[i];
      size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      char16_t up = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
      if (up == u'D' || up == u'M' || up == u'Y') {
        fields_.push_back(up);
        if (up == u'M') months_ = LocaleMonthNames(locale_, p.substr(i, j - i));
      }
      i = j;
    }
  }

  // Days since 1899-12-30 when the whole text is a date of the short date format.
  std::optional<long double> Date(const WideString& text) const {
    const WideString& sep = formats_.DateSeparator;
    if (sep.empty() || fields_.empty() || text.empty()) return std::nullopt;
    std::vector<WideString> parts;
    for (size_t start = 0;;) {
      size_t at = text.find(sep, start);
      parts.push_back(Trimmed(text.substr(start, at == WideString::npos ? WideString::npos : at - start)));
      if (at == WideString::npos) break;
      start = at + sep.size();
    }
    if (parts.size() != fields_.size()) return std::nullopt;
    int day = -1, month = -1, year = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
      std::optional<int> v = Integer(parts[i]);
      if (!v && fields_[i] == u'M') {
        for (size_t m = 0; m < months_.size() && !v; ++m)
          if (Lower(parts[i]) == Lower(months_[m])) v = static_cast<int>(m) + 1;
      }
      if (!v) return std::nullopt;
      (fields_[i] == u'D' ? day : fields_[i] == u'M' ? month : year) = *v;
    }
    if (year >= 1 && year <= 99) year += 2000;
    TDateTime date;
    if (day < 0 || month < 0 || year < 0 || !TryEncodeDate(year, month, day, date)) return std::nullopt;
    return static_cast<long double>(date);
  }

  // The text as a number once currency symbols and words, blanks, thousands separators and
  // percent signs are taken out, with the locale's decimal separator.
  std::optional<long double> Number(WideString text) const {
    RemoveAll(text, formats_.CurrencySymbol);
    for (int i = 0; i < kCurrencyWordCount; ++i) RemoveAll(text, CurrencyWord(i));
    std::erase_if(text, IsBlank);
    RemoveAll(text, formats_.ThousandSeparator);
    std::erase(text, u'%');
    const WideString& dec = formats_.DecimalSeparator.empty() ? WideString(u".") : formats_.DecimalSeparator;
    std::string ascii;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, dec.size(), dec) == 0) {
        ascii += '.';
        i += dec.size();
        continue;
      }
      char16_t c = text[i++];
      if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return std::nullopt;
      ascii += static_cast<char>(c);
    }
    if (ascii.empty() || ascii.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    const char* begin = ascii.data();
    if (*begin == '+') ++begin;
    double value = 0;
    auto [end, ec] = std::from_chars(begin, ascii.data() + ascii.size(), value);
    if (ec != std::errc() || end != ascii.data() + ascii.size()) return std::nullopt;
    return static_cast<long double>(value);
  }

 private:
  static std::optional<int> Integer(const WideString& s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (char16_t c : s) {
      if (c < u'0' || c > u'9') return std::nullopt;
      v = v * 10 + (c - u'0');
    }
    return v;
  }

  std::string locale_;
  TLocaleFormats formats_;
  std::vector<char16_t> fields_;
  std::vector<WideString> months_;
};

namespace {

struct TSortState {
  std::vector<TTableRow*> Rows;
  std::vector<WideString> Texts;                   // row position x 3 + key position
  std::vector<std::optional<long double>> Values;  // the same places; set for dates and numbers
  int KeyCount = 0;
  uint32_t CompareFlags = 0;
};

int CompareRows(void* context, int32_t i, int32_t j) {
  auto& st = *static_cast<TSortState*>(context);
  const int32_t a = st.Rows[static_cast<size_t>(i)]->SortIndex, b = st.Rows[static_cast<size_t>(j)]->SortIndex;
  for (int k = 0; k < st.KeyCount; ++k) {
    const auto& va = st.Values[static_cast<size_t>(a + k)];
    const auto& vb = st.Values[static_cast<size_t>(b + k)];
    int r;
    if (va && vb)
      r = *va < *vb ? -1 : (*va > *vb ? 1 : 0);
    else
      r = CompareStringUserDefault(st.Texts[static_cast<size_t>(a + k)], st.Texts[static_cast<size_t>(b + k)],
                                   st.CompareFlags);
    if (r != 0) return TableSortKeys[k] < 0 ? -r : r;
  }
  return 0;
}

void ExchangeRows(void* context, int32_t i, int32_t j) {
  auto& st = *static_cast<TSortState*>(context);
  std::swap(st.Rows[static_cast<size_t>(i)], st.Rows[static_cast<size_t>(j)]);
}

bool Before(const TTextPos& a, const TTextPos& b) { return CompareTextPos(a, b) < 0; }

bool Encloses(const TTextRange& outer, const TTextRange& inner) {
  return !Before(inner.Start.Pos, outer.Start.Pos) && !Before(outer.End.Pos, inner.End.Pos);
}

// A row moving up to the paragraph `place` disturbs the region from there to the row's end. The
// records that meet the row go, except those that enclose the region (a bookmark around the
// table, the note or container holding it) and those that enclose the row with no code in it;
// those stay. A record with a code in the row and one outside it would have its ends cross.
void RemoveFieldsOfMovedRow(TDoc& doc, const TTextRange& row, int32_t place) {
  const TTextRange region = TextRange(place, 0, row.End.Pos.Par, row.End.Pos.Offset);
  std::vector<TField*> fields = doc.GetFieldsAt(row);
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    TTextRange r;
    if (!doc.CopyFieldRange(*it, r) || Encloses(r, region)) continue;
    bool codeInRow = IsPosInRangeInclusive(r.Start.Pos, row) || IsPosInRangeInclusive(r.End.Pos, row);
    if (Encloses(r, row) && !codeInRow) continue;
    doc.RemoveField(*it);
  }
}

void RecordFieldCode(TDoc& doc, TField* f, bool end, const TTextPos& pos, bool insert, int32_t skip) {
  RecordFieldCodes(doc, f, end ? 2 : 1, insert, pos, pos, skip, skip);
}

// Moves the row [first, end] up to `place`; the codes of records enclosing the disturbed
// region that stand at its start or its end stay there instead of travelling with their row.
void MoveRowKeepingEnclosingCodes(TDoc& doc, int32_t first, int32_t end, int32_t place) {
  const TTextPos regionStart{place, 0}, regionEnd{end, doc.ParLength(end)};
  const TTextRange region = TextRange(place, 0, end, regionEnd.Offset);
  std::vector<TField*> starts, ends;
  auto enclosing = [&](int32_t value) {
    TField* f = HandleTo<TField>(static_cast<THandle32>(value));
    TTextRange r;
    return f && doc.CopyFieldRange(f, r) && Encloses(r, region) ? f : nullptr;
  };
  ForEachInlineCode(doc.Par(place)->Text, 0, 0, [&](uint8_t kind, int32_t value, int32_t pos) {
    if (kind == icFieldStart && pos == 0)
      if (TField* f = enclosing(value)) starts.push_back(f);
  });
  ForEachInlineCode(doc.Par(end)->Text, 0, 0, [&](uint8_t kind, int32_t value, int32_t pos) {
    if (kind == icFieldEnd && pos == regionEnd.Offset)
      if (TField* f = enclosing(value)) ends.push_back(f);
  });
  for (TField* f : starts) RecordFieldCode(doc, f, false, regionStart, false, 0);
  for (TField* f : ends) RecordFieldCode(doc, f, true, regionEnd, false, 0);
  doc.MoveParagraphRange(first, end, place);
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) RecordFieldCode(doc, *it, false, regionStart, true, 0);
  for (TField* f : ends) RecordFieldCode(doc, f, true, TTextPos{end, doc.ParLength(end)}, true, 0x7FFFFFFF);
}

}  // namespace

void TDoc::SortTableRows() {
  TSortState st;
  st.Rows = GetRowsToSort();
  if (st.Rows.size() < 2) return;
  while (st.KeyCount < 3 && TableSortKeys[st.KeyCount] != 0) ++st.KeyCount;
  if (st.KeyCount == 0) return;
  // Where each row is now: its first and its row-end paragraph.
  auto locate = [&](const TTableRow* row, int32_t from, int32_t& first, int32_t& end) {
    for (int32_t p = from; p < ParCount() && IsTablePar(p); ++p)
      if (IsRowEndPar(p) && GetTableRow(p) == row) {
        end = p;
        first = GetRowFirstPar(p);
        return true;
      }
    return false;
  };
  const int32_t tableFirst = GetTableFirstPar(HasSelection() ? Selection->Ranges(0)->Start.Pos.Par : Caret.Pos.Par);
  const size_t n = st.Rows.size();
  st.Texts.assign(n * 3, WideString());
  st.Values.assign(n * 3, std::nullopt);
  for (size_t i = n; i-- > 0;) {
    TTableRow* row = st.Rows[i];
    row->SortIndex = static_cast<int32_t>(i * 3);
    int32_t first, end;
    if (!locate(row, tableFirst, first, end)) return;
    for (int k = 0; k < st.KeyCount; ++k) {
      int32_t column = std::abs(static_cast<int32_t>(TableSortKeys[k]));
      if (column > row->Format.CellCount) continue;
      TTextRange cell;
      GetCellRangeByIndex(first, column - 1, cell);
      int32_t p = cell.Start.Pos.Par;
      WideString text;
      GetText(TextRange(p, 0, p, std::max(0, ParLength(p) - 1)), tcPlain, text);
      st.Texts[i * 3 + static_cast<size_t>(k)] = Trimmed(text);
    }
  }
  // A key column reads as dates when every row's text is one, else as numbers when every row's is.
  TSortKeyReader reader(GetCharAttrAtRec(Caret, caLanguage));
  for (int k = 0; k < st.KeyCount; ++k) {
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<std::optional<long double>> values(n);
      bool all = true;
      for (size_t i = 0; i < n && all; ++i) {
        const WideString& t = st.Texts[i * 3 + static_cast<size_t>(k)];
        values[i] = kind == 0 ? reader.Date(t) : reader.Number(t);
        all = values[i].has_value();
      }
      if (!all) continue;
      for (size_t i = 0; i < n; ++i) st.Values[i * 3 + static_cast<size_t>(k)] = values[i];
      break;
    }
  }
  st.CompareFlags = cfStringSort | ((GeneralOptions.FlagsDOff & kCaseSensitiveSortBit) ? 0u : cfIgnoreCase);
  std::vector<TTableRow*> order = st.Rows;  // document order
  SortIndexRange(&st, 0, static_cast<int32_t>(n) - 1, CompareRows, ExchangeRows);

  // Each row in turn goes to the place after the rows already placed.
  int32_t place, end;
  if (!locate(order[0], tableFirst, place, end)) return;
  const int32_t start = place;
  bool moved = false;
  for (TTableRow* row : st.Rows) {
    int32_t first;
    if (!locate(row, tableFirst, first, end)) return;
    if (first != place) {
      RemoveFieldsOfMovedRow(*this, TextRange(first, 0, end, ParLength(end)), place);
      MoveRowKeepingEnclosingCodes(*this, first, end, place);
      moved = true;
    }
    place += end - first + 1;
  }
  if (!moved) return;
  TPostActions& pa = GetPostActions();
  pa.Caret = TLinePos{TTextPos{start, 0}, 0, 0};
  if (HasSelection()) pa.Selection->SetRange(TextRange(start, 0, place - 1, ParLength(place - 1)));
}
