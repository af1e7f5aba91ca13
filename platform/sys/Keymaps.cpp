/*
 * Reads which keyboard layouts are configured and translates a character from one layout to
 * another with libxkbcommon. A translation fetches both compiled layouts from a cache kept for the
 * process, searches the first for the key and level that give the character, and reads the same
 * position in the second. The cache has no lock, so two threads must not translate at once.
 */
#include "platform/sys/Keymaps.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/rtl/Strings.h"

namespace {

// Compiled keymaps by layout name; a name without XKB data maps to nullptr.
struct TKeymaps {
  xkb_context* context = nullptr;
  std::map<std::string, xkb_keymap*> maps;
  ~TKeymaps() {
    for (auto& [name, map] : maps)
      if (map) xkb_keymap_unref(map);
    if (context) xkb_context_unref(context);
  }
  xkb_keymap* Get(const std::string& name) {
    auto it = maps.find(name);
    if (it != maps.end()) return it->second;
    // The flag stops variables such as XKB_DEFAULT_OPTIONS from altering the compiled map: the
    // layout name alone decides it.
    if (!context) context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_keymap* map = nullptr;
    if (context) {
      xkb_rule_names names{};
      names.layout = name.c_str();
      map = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    // A failure is stored as well, so an unknown layout is not compiled again at each call.
    maps[name] = map;
    return map;
  }
};

TKeymaps& Keymaps() {
  static TKeymaps keymaps;
  return keymaps;
}

// Finds the key and shift level that produce ch in a keymap.
bool FindKey(xkb_keymap* map, uint32_t ch, xkb_keycode_t& key, xkb_level_index_t& level) {
  for (xkb_keycode_t k = xkb_keymap_min_keycode(map); k <= xkb_keymap_max_keycode(map); ++k) {
    // Only the first two levels of the first group are tried, so a character on a third level is
    // not found.
    for (xkb_level_index_t l = 0; l < 2; ++l) {
      const xkb_keysym_t* syms = nullptr;
      int n = xkb_keymap_key_get_syms_by_level(map, k, 0, l, &syms);
      if (n == 1 && xkb_keysym_to_utf32(syms[0]) == ch) {
        key = k;
        level = l;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> ConfiguredKeyboardLayouts() {
  std::string list;
  if (const char* env = getenv("XKB_DEFAULT_LAYOUT")) list = env;
  if (list.empty()) {
    std::ifstream f("/etc/default/keyboard");
    std::string line;
    while (std::getline(f, line)) {
      // The loop reads on after a match, so the last assignment in the file wins.
      if (line.rfind("XKBLAYOUT=", 0) != 0) continue;
      list = line.substr(10);
      list.erase(std::remove(list.begin(), list.end(), '"'), list.end());
    }
  }
  std::vector<std::string> names;
  size_t start = 0;
  // With <= an empty list still makes one pass; its empty name is dropped by the plain test.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string name = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Only plain layout names: the list comes from outside and names files of the XKB data.
    bool plain = !name.empty() && name.size() < 32 && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (plain && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (names.empty()) names.push_back("us");  // none configured: the current layout only
  return names;
}

char32_t MapCharBetweenLayouts(char32_t ch, const std::string& from, const std::string& to) {
  xkb_keymap* a = Keymaps().Get(from);
  xkb_keymap* b = Keymaps().Get(to);
  if (!a || !b) return 0;
  xkb_keycode_t key;
  xkb_level_index_t level;
  if (!FindKey(a, ch, key, level)) return 0;
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(b, key, 0, level, &syms) != 1) return 0;
  return xkb_keysym_to_utf32(syms[0]);
}
