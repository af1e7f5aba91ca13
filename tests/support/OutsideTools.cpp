#include "tests/support/OutsideTools.h"

#include <cstdlib>

bool RunningUnderCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

bool HaveTool(const char* name) {
  return std::system(("command -v '" + std::string(name) + "' >/dev/null 2>&1").c_str()) == 0;
}
