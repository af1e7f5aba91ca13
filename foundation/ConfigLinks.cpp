#include "foundation/ConfigLinks.h"

TConfigLinks& ConfigLinks() {
  static TConfigLinks links;
  return links;
}

bool TConfigLinks::HasSwitch(const std::string& name, std::string* value) const {
  for (const auto& s : Switches) {
    if (s.first == name) {
      if (value) *value = s.second;
      return true;
    }
  }
  return false;
}
