/*
 * Decides whether applications should be dark, from the GTK_THEME variable or else from the GTK 3
 * settings file, which is read afresh on each call.
 */
#include "platform/sys/Theme.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sys/Files.h"

namespace {

// Accepts both spellings of a dark variant, as in "Adwaita-dark" and "Adwaita:dark".
bool EndsWithDark(const std::string& s) {
  return s.size() >= 5 && (s.compare(s.size() - 5, 5, "-dark") == 0 || s.compare(s.size() - 5, 5, ":dark") == 0);
}

}  // namespace

bool SysHasAppThemeSetting() { return true; }

bool SysAppsUseDarkTheme() {
  // A set variable decides alone, even when it names a light theme; the settings file is then not
  // read.
  if (const char* t = getenv("GTK_THEME")) return EndsWithDark(t);
  std::ifstream in(SysXdgConfigHome() + "/gtk-3.0/settings.ini");
  std::string line;
  bool dark = false;
  while (std::getline(in, line)) {
    std::string key = line.substr(0, line.find('='));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.find('=') == std::string::npos ? "" : line.substr(line.find('=') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '"' || value.back() == '\r')) value.pop_back();
    if (key == "gtk-application-prefer-dark-theme") dark = value == "1" || value == "true";
    if (key == "gtk-theme-name" && EndsWithDark(value)) dark = true;
  }
  return dark;
}
