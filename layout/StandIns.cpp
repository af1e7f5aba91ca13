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
    if (c == u'-')
      points.push_back(static_cast<int32_t>(word.size()));
    else
      word.push_back(c);
  }
  words_[Lowered(word)] = std::move(points);
}

void THyphData::Hyphenate(WideStringView word, std::vector<int32_t>& points) const {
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

// ----- Side panels: the find matcher ---------------------------------------------------------------

namespace {

// A pattern unit as the paragraph text holds it: escapes become their codes, typed no-break
// spaces and non-breaking hyphens the codes of the text, letters their lower case.
WideString ParsePlainPattern(const WideString& pattern) {
  WideString out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'^' && i + 1 < pattern.size()) {
      const char16_t e = pattern[++i];
      switch (e) {
        case u'p': c = 2; break;
        case u'b': c = 3; break;
        case u'n': c = 6; break;
        case u'l': c = 7; break;
        case u'm': c = 8; break;
        case u't': c = 9; break;
        case u'g': c = 10; break;
        default: c = e; break;
      }
    } else if (c == 0x00A0) {
      c = 11;
    } else if (c == 0x2011) {
      c = 12;
    }
    out.push_back(CharLowerW(c));
  }
  return out;
}

}  // namespace

void FindMatchesInParStandIn(TDoc& doc, int32_t par, const WideString& pattern, TCompoundFragment& out) {
  if (par < 0 || par >= doc.ParCount()) return;
  const WideString p = ParsePlainPattern(pattern);
  if (p.empty()) return;
  EnsureCharClasses();
  TPar& paragraph = *doc.Par(par);
  const int32_t length = paragraph.Length;
  const int32_t n = static_cast<int32_t>(p.size());
  const bool wordStart = IsCharAlphaNumericW(p.front()), wordEnd = IsCharAlphaNumericW(p.back());
  TPlainText plain(paragraph);
  const char16_t* t = plain.Text;
  for (int32_t i = 0; i + n <= length; ++i) {
    int32_t k = 0;
    while (k < n && CharLowerW(t[i + k]) == p[static_cast<size_t>(k)]) ++k;
    if (k < n) continue;
    if (wordStart && i > 0 && !IsWordSeparator(t[i - 1])) continue;
    if (wordEnd && i + n < length && !IsWordSeparator(t[i + n])) continue;
    out.AddRangeRec(TextRange(par, i, par, i + n));
    i += n - 1;
  }
}
