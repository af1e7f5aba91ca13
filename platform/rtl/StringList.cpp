/*
 * Keeps an ordered list of strings, each with an integer object, and converts it to and from line
 * text, delimited text and files. CompareStrings sets the order and equality that searching and
 * sorting by string use, so a change to a comparison setting sorts a sorted list again. In a
 * sorted list Find gives both the lookup result and the insertion point, and AddObject relies on
 * it. The parsers clear the list and pass each item through Add. Loading decodes a file to wide
 * text and hands it to SetText, while saving encodes the result of Text as UTF-8.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

int TStringList::CompareStrings(const WideString& a, const WideString& b) const {
  // Case sensitivity is tested first, so a compare language has an effect only while case is
  // ignored.
  if (caseSensitive_) return a < b ? -1 : (a == b ? 0 : 1);
  if (collator_) return collator_->Compare(a, b);
  return CompareTextW(a, b);
}

// Replaces the string and keeps the object. The index is not range checked, so the caller must
// pass a valid one.
void TStringList::Put(int index, const WideString& s) {
  if (sorted_) throw Exception("Operation not allowed on sorted list");
  items_[index].Str = s;
}

int TStringList::AddObject(const WideString& s, intptr_t object) {
  if (!sorted_) {
    items_.push_back({s, object});
    return Count() - 1;
  }
  int index;
  if (Find(s, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw Exception("String list does not allow duplicates");
  }
  // Find sets index even when it finds nothing. With dupAccept it is the first equal item, so a
  // new duplicate goes in front of the older ones. The count is the number of items the insertion
  // shifts.
  CountWork(TWork::SortedInsertMoves, static_cast<uint64_t>(Count() - index));
  items_.insert(items_.begin() + index, Item{s, object});
  return index;
}

// For a sorted list that ignores duplicates, appends everything, sorts only the new tail and
// merges once, instead of shifting items for each insertion. Other lists need AddObject, which
// keeps the given order, accepts duplicates or raises on them.
void TStringList::AddObjects(const std::vector<std::pair<WideString, intptr_t>>& items) {
  if (!sorted_ || Duplicates != dupIgnore) {
    for (const auto& [s, object] : items) AddObject(s, object);
    return;
  }
  auto less = [this](const Item& a, const Item& b) { return CompareStrings(a.Str, b.Str) < 0; };
  const size_t old = items_.size();
  items_.reserve(old + items.size());
  for (const auto& [s, object] : items) items_.push_back(Item{s, object});
  // Both sorts are stable, so among equal strings those already there come first.
  std::stable_sort(items_.begin() + static_cast<ptrdiff_t>(old), items_.end(), less);
  std::inplace_merge(items_.begin(), items_.begin() + static_cast<ptrdiff_t>(old), items_.end(), less);
  // Equal strings are neighbours after the merge and unique keeps the first, so an existing item
  // keeps its object over a new one.
  items_.erase(std::unique(items_.begin(), items_.end(),
                           [this](const Item& a, const Item& b) { return CompareStrings(a.Str, b.Str) == 0; }),
               items_.end());
}

void TStringList::Insert(int index, const WideString& s, intptr_t object) {
  if (sorted_) throw Exception("Operation not allowed on sorted list");
  items_.insert(items_.begin() + index, Item{s, object});
}

void TStringList::Delete(int index) { items_.erase(items_.begin() + index); }

void TStringList::Exchange(int i, int j) { std::swap(items_[i], items_[j]); }

// The target index counts after the removal: with a, b, c, moving 0 to 2 leaves b, c, then inserts
// at 2 and gives b, c, a.
void TStringList::Move(int from, int to) {
  if (from == to) return;
  Item it = std::move(items_[from]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(it));
}

int TStringList::IndexOf(const WideString& s) const {
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[i].Str, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(intptr_t object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].Object == object) return i;
  return -1;
}

// Binary search, valid only while the items are in CompareStrings order. When nothing matches,
// index is the place where s belongs, which is Count() if all items are smaller.
bool TStringList::Find(const WideString& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[mid].Str, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With hi already at mid - 1 this ends the loop with index at the match. Under dupAccept
        // the search goes on to the left: for b in a, b, b, b it hits 1, then rules out 0 and
        // returns 1, the first b.
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool cs) {
  if (cs == caseSensitive_) return;
  caseSensitive_ = cs;
  // Find depends on the order of the current comparison, so the old order cannot stay.
  if (sorted_) Sort();
}

void TStringList::SetCompareLanguage(uint16_t langId) {
  if (langId == compareLanguage_) return;
  compareLanguage_ = langId;
  collator_ = langId ? std::make_shared<const TLangCollator>(langId, cfIgnoreCase | cfStringSort) : nullptr;
  if (sorted_) Sort();
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.Str, b.Str) < 0; });
}

// The callback gets two indexes into the list and returns a negative number when the first item
// goes before the second. Items that compare equal keep their order.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  // Sort a permutation, then apply it, so the callback sees the list unchanged.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Each index occurs once in order, so no item is moved from twice.
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
}

WideString TStringList::Name(int index) const {
  const WideString& s = items_[index].Str;
  size_t eq = s.find(u'=');
  return eq == WideString::npos ? WideString() : s.substr(0, eq);
}

// Only the first equals sign divides, so "a=b=c" has the name "a" and the value "b=c". A line
// without one gives an empty string.
WideString TStringList::ValueFromIndex(int index) const {
  const WideString& s = items_[index].Str;
  size_t eq = s.find(u'=');
  return eq == WideString::npos ? WideString() : s.substr(eq + 1);
}

int TStringList::IndexOfName(const WideString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const WideString& s = items_[i].Str;
    size_t eq = s.find(u'=');
    if (eq != WideString::npos && CompareStrings(s.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

WideString TStringList::Value(const WideString& name) const {
  int i = IndexOfName(name);
  return i < 0 ? WideString() : ValueFromIndex(i);
}

// An empty value removes the first line with that name, or does nothing when there is none.
void TStringList::SetValue(const WideString& name, const WideString& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  WideString line = name + u"=" + value;
  if (i < 0)
    Add(line);
  else
    items_[i].Str = line;
}

WideString TStringList::Text() const {
  WideString r;
  for (const Item& it : items_) {
    r += it.Str;
    r += LineBreak;
  }
  return r;
}

// CR LF, a lone CR and a lone LF each end one line. A final line break adds no empty item: "a\r\n"
// gives one item, "a\n\nb" gives three.
void TStringList::SetText(WideStringView text) {
  Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != u'\r' && text[j] != u'\n') ++j;
    Add(WideString(text.substr(i, j - i)));
    if (j < n && text[j] == u'\r') ++j;
    if (j < n && text[j] == u'\n') ++j;
    i = j;
  }
}

WideString TStringList::DelimitedText(WideChar delimiter, WideChar quote) const {
  WideString r;
  for (int i = 0; i < Count(); ++i) {
    const WideString& s = items_[i].Str;
    // An empty string is quoted too, so that a list holding one empty item differs from an empty
    // list, whose text is empty.
    bool needQuote = s.empty() || s.find_first_of(WideString{delimiter, quote, u' ', u'\t', u'\r', u'\n'}) !=
                                      WideString::npos;
    if (i) r += delimiter;
    if (needQuote) {
      r += quote;
      for (WideChar c : s) {
        if (c == quote) r += quote;
        r += c;
      }
      r += quote;
    } else {
      r += s;
    }
  }
  return r;
}

void TStringList::SetDelimitedText(WideStringView text, WideChar delimiter, WideChar quote) {
  Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    WideString item;
    if (i < n && text[i] == quote) {
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          // A doubled quote stands for one quote character: "a""b" in quotes reads as a"b. A
          // single one closes the item, and what follows it up to the delimiter is dropped.
          if (i + 1 < n && text[i + 1] == quote) {
            item += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < n && text[i] != delimiter) ++i;
    } else {
      while (i < n && text[i] != delimiter) item += text[i++];
      item = TrimW(item);
    }
    Add(item);
    if (i < n && text[i] == delimiter) {
      ++i;
      // A delimiter at the very end still starts an item, so "a," gives "a" and an empty string.
      if (i == n) Add(WideString());
    }
  }
}

WideString TStringList::CommaText() const { return DelimitedText(u',', u'"'); }
void TStringList::SetCommaText(WideStringView text) { SetDelimitedText(text, u',', u'"'); }

namespace {
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    // The lead byte gives the sequence length, and 0 marks a byte that cannot start one. The
    // length test below keeps the continuation loop inside the string.
    size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}
}  // namespace

// Byte order marks are tested first, since they settle the encoding. Without one, text that passes
// IsValidUtf8, plain ASCII included, is read as UTF-8, and the rest as code page 1252. A lone 0xE9
// before a space, for instance, fails the test and leads there.
void TStringList::LoadFromFile(const std::string& fileName) {
  std::string data = ReadFileToString(fileName);
  WideString text;
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Utf8ToWide(std::string_view(data).substr(3));
  } else if (data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xFE) {
    // Starts after the two-byte mark and takes whole pairs, low byte first; an odd last byte is
    // left out.
    for (size_t i = 2; i + 1 < data.size(); i += 2)
      text += static_cast<char16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
  } else if (data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0xFE && static_cast<uint8_t>(data[1]) == 0xFF) {
    for (size_t i = 2; i + 1 < data.size(); i += 2)
      text += static_cast<char16_t>((static_cast<uint8_t>(data[i]) << 8) | static_cast<uint8_t>(data[i + 1]));
  } else if (IsValidUtf8(data)) {
    text = Utf8ToWide(data);
  } else {
    text = CodePageToWide(data, 1252);
  }
  SetText(text);
}

// The output is UTF-8 whatever encoding the file was loaded from, and the whole text is built in
// memory before the target is replaced.
void TStringList::SaveToFile(const std::string& fileName) const {
  std::string data = WideToUtf8(Text());
  WriteFileAtomic(fileName, data.data(), data.size());
}
