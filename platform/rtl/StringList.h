// A list of UTF-16 strings, each with an object, optionally kept sorted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

class TLangCollator;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const WideString& Get(int index) const { return items_[index].Str; }
  const WideString& operator[](int index) const { return items_[index].Str; }
  void Put(int index, const WideString& s);  // not allowed on a sorted list
  intptr_t GetObject(int index) const { return items_[index].Object; }
  void PutObject(int index, intptr_t object) { items_[index].Object = object; }

  // Add returns the index (sorted lists insert in order; dupIgnore returns the existing index,
  // dupError raises an Exception).
  int Add(const WideString& s) { return AddObject(s, 0); }
  int AddObject(const WideString& s, intptr_t object);
  // Adds several strings with their objects, as adding them one at a time does. A sorted list
  // that ignores duplicates sorts the new ones once and merges them in (the string already there,
  // or the first of the new ones, stays), where adding each would move the items after it.
  void AddObjects(const std::vector<std::pair<WideString, intptr_t>>& items);
  void Insert(int index, const WideString& s, intptr_t object = 0);  // not on a sorted list
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Exchange(int i, int j);
  void Move(int from, int to);
  int IndexOf(const WideString& s) const;
  int IndexOfObject(intptr_t object) const;
  // Binary search in a sorted list; index receives the position of s or where it would go.
  bool Find(const WideString& s, int& index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool cs);
  // A list that ignores case compares in the order of a Windows language id once one is set
  // (word lists of the spell checker); 0, the default, keeps the locale-independent comparison.
  uint16_t CompareLanguage() const { return compareLanguage_; }
  void SetCompareLanguage(uint16_t langId);
  TDuplicates Duplicates = dupIgnore;
  // Sorts with a custom comparison (does not make the list Sorted).
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);
  void Sort();

  // "name=value" access.
  WideString Name(int index) const;
  WideString ValueFromIndex(int index) const;
  int IndexOfName(const WideString& name) const;
  WideString Value(const WideString& name) const;
  void SetValue(const WideString& name, const WideString& value);

  // Lines joined with LineBreak after each (like a text file); setting splits on CR, LF or CRLF.
  WideString Text() const;
  void SetText(WideStringView text);
  WideString CommaText() const;
  void SetCommaText(WideStringView text);
  WideString DelimitedText(WideChar delimiter, WideChar quote) const;
  void SetDelimitedText(WideStringView text, WideChar delimiter, WideChar quote);
  WideString LineBreak = u"\r\n";

  // Files are read as UTF-8 (with or without a BOM), UTF-16 with a BOM, or else Windows-1252;
  // they are written as UTF-8 without a BOM.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  int CompareStrings(const WideString& a, const WideString& b) const;

 private:
  struct Item {
    WideString Str;
    intptr_t Object = 0;
  };
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  uint16_t compareLanguage_ = 0;
  std::shared_ptr<const TLangCollator> collator_;
};
