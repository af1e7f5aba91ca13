/*
 * Looks up resources in the linked table, by binary search for a single one and by a full scan for
 * the names of a type.
 */
#include "platform/rtl/Resources.h"

#include <algorithm>

#include "platform/rtl/Strings.h"

namespace {
// The table is sorted by upper-case type, then name.
int CompareKey(const TResourceEntry& e, std::string_view type, std::string_view name) {
  // Type decides first and name second, in plain byte order; the table must be sorted by this same
  // rule, or the search misses entries.
  int c = std::string_view(e.Type).compare(type);
  if (c) return c;
  return std::string_view(e.Name).compare(name);
}
}  // namespace

TResource FindResource(std::string_view type, std::string_view name) {
  std::string t = AsciiUpper(type), n = AsciiUpper(name);
  size_t lo = 0, hi = ZexResourceCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = CompareKey(ZexResourceTable[mid], t, n);
    // The result points into the table's data, nothing is copied. A key that is not found gives an
    // empty TResource, which tests as false.
    if (c == 0) return {ZexResourceTable[mid].Data, ZexResourceTable[mid].Size};
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return {};
}

std::vector<std::string_view> ResourceNames(std::string_view type) {
  std::string t = AsciiUpper(type);
  std::vector<std::string_view> names;
  for (size_t i = 0; i < ZexResourceCount; ++i)
    if (t == ZexResourceTable[i].Type) names.emplace_back(ZexResourceTable[i].Name);
  return names;
}
