/*
 * Looks up hyphenation points in word lists held per language, and holds the process-wide
 * hyphenation record and margin colour. Adding and looking up a word both lower-case it through
 * one helper, so their keys match. A language must be added before a lookup by its id finds data.
 */
#include "layout/StandIns.h"

#include "document/Document.h"
#include "document/Par.h"
#include "document/ParFormat.h"
#include "layout/Boxes.h"
#include "layout/LayoutUnits.h"
#include "layout/Lines.h"
#include "document/Fragment.h"
#include "document/Words.h"
#include "foundation/CharSets.h"
#include "platform/rtl/Locale.h"

namespace {
WideString Lowered(WideStringView s) {
  WideString out(s);
  for (char16_t& c : out) c = CharLowerW(c);
  return out;
}
}  // namespace

void THyphData::AddWord(WideStringView hyphenated) {
  WideString word;
  std::vector<int32_t> points;
  for (char16_t c : hyphenated) {
    // A point is the length of the word so far: "hy-phen-ation" is stored as "hyphenation" with
    // points 2 and 6.
    if (c == u'-')
      points.push_back(static_cast<int32_t>(word.size()));
    else
      word.push_back(c);
  }
  words_[Lowered(word)] = std::move(points);
}

void THyphData::Hyphenate(WideStringView word, std::vector<int32_t>& points) const {
  // Cleared first, so an unknown word gives no points instead of the caller's old ones.
  points.clear();
  auto it = words_.find(Lowered(word));
  if (it != words_.end()) points = it->second;
}

THyphData* THyphManager::ForLanguage(int32_t language) {
  auto it = data_.find(language);
  return it == data_.end() ? nullptr : &it->second;
}

THyphData& THyphManager::AddLanguage(int32_t language) { return data_[language]; }

THyphManager& HyphManager() {
  static auto* manager = new THyphManager();  // lives to the end of the process
  return *manager;
}

THyphenationRecord& HyphenationRecord() {
  static THyphenationRecord record;
  return record;
}

int32_t MarginShadingColor = -1;

// ----- Rendering --------------------------------------------------------------------------------

int32_t ContrastAdaptationLevelStandIn() { return 0; }
