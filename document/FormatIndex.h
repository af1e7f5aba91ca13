// The format index of a document (TDoc::FormatIndex): for every character attribute value,
// paragraph attribute value and special character found in a set of ranges, the ranges where it
// occurs; with what all of the indexed text shares, the tables it touches, its fields, floating
// shapes and broken references. The reveal-formatting panel and the select-similar command read
// it. Built by TDoc::BuildFormatIndex (document/FormatIndex.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/TextPos.h"

class TCompoundFragment;
class TField;
class TShape;

// The three kinds of entries.
enum TFormatIndexKind : int { fiChar = 0, fiPar = 1, fiSpecial = 2 };
// The key of the special-character entry of an object that is a horizontal rule.
constexpr int32_t kFormatIndexRuleKey = 1000;

struct TFormatIndexEntry {
  int32_t Key = 0;    // attribute index, paragraph field index or character
  int32_t Value = 0;  // the value (for special characters the character again)
  // Paragraph fields 1 and 2: the first-line indent or the multiple flag of the entry's first
  // paragraph, compared together with the value.
  int32_t Companion = 0;
  TCompoundFragment* Ranges = nullptr;  // pooled, owned by the index
};

class TFormatIndex {
 public:
  TFormatIndex();
  ~TFormatIndex();
  TFormatIndex(const TFormatIndex&) = delete;
  TFormatIndex& operator=(const TFormatIndex&) = delete;

  std::vector<TFormatIndexEntry> Entries[3];
  // The ranges the index was built for (pooled; empty: none, so the next build runs).
  TCompoundFragment* BuiltFor = nullptr;
  TCharFormat CommonChar = UndefinedCharFormat;
  TParFormat CommonPar = UndefinedParFormat;
  std::vector<TTextRange> Tables;
  std::vector<TField*> Fields;
  std::vector<TShape*> Shapes;
  std::vector<TField*> BrokenRefs;

  // Releases every entry and the lists; the remembered ranges stay.
  void Clear();
  // Forgets the ranges the index was built for, so that the next build runs.
  void ForgetRanges();
  // The entries of a kind with that key and value (for paragraph fields 1 and 2 only those with
  // the companion when one is given).
  std::vector<const TFormatIndexEntry*> Find(int kind, int32_t key, int32_t value, const int32_t* companion) const;

  // Where each (key, value) of a kind has its entries, for the build.
  std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> Lookup[3];
};
