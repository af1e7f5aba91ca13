// The .odt reader's keyword table and the names it takes from the character tables.
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/Odt.h"
#include "foundation/CharSets.h"

int32_t OdtKeyword(std::string_view name) {
  static const std::unordered_map<std::string, int32_t> index = [] {
    std::unordered_map<std::string, int32_t> m;
    const std::vector<std::string> words = LoadWordListStrings("ODT");
    int32_t pos = 0;
    for (const std::string& w : words) {
      if (w.empty()) continue;
      m.try_emplace(w, ++pos);
    }
    return m;
  }();
  // The lookup keys are short: a copy into a small string costs less than a transparent hash.
  auto it = index.find(std::string(name));
  return it == index.end() ? 0 : it->second;
}

const char* OdtFieldTypeName(int32_t type) {
  const char* name = FieldTypeName(type);
  return name ? name : "";
}

int32_t OdtSpecialCharKind(char16_t c) { return SpecialCharKind(c); }
