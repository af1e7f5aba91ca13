// Keyboard layouts through xkbcommon: the configured layouts and the key-to-character mapping.
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "platform/rtl/Strings.h"

namespace {

struct TLayoutTableEntry {
  const char* Name;
  int32_t Language;
};

// XKB layout names and the language ids of their main locale.
constexpr TLayoutTableEntry kLayoutLanguages[] = {
    {"us", 0x0409}, {"gb", 0x0809}, {"de", 0x0407},    {"fr", 0x040C}, {"es", 0x0C0A}, {"it", 0x0410}, {"pt", 0x0816},
    {"br", 0x0416}, {"nl", 0x0413}, {"be", 0x080C},    {"ch", 0x0807}, {"at", 0x0C07}, {"ru", 0x0419}, {"ua", 0x0422},
    {"by", 0x0423}, {"pl", 0x0415}, {"cz", 0x0405},    {"sk", 0x041B}, {"hu", 0x040E}, {"ro", 0x0418}, {"bg", 0x0402},
    {"gr", 0x0408}, {"tr", 0x041F}, {"se", 0x041D},    {"no", 0x0414}, {"dk", 0x0406}, {"fi", 0x040B}, {"ee", 0x0425},
    {"lv", 0x0426}, {"lt", 0x0427}, {"si", 0x0424},    {"hr", 0x041A}, {"rs", 0x0C1A}, {"il", 0x040D}, {"ara", 0x0401},
    {"ir", 0x0429}, {"jp", 0x0411}, {"kr", 0x0412},    {"cn", 0x0804}, {"tw", 0x0404}, {"th", 0x041E}, {"vn", 0x042A},
    {"in", 0x0439}, {"ca", 0x0C0C}, {"latam", 0x080A}, {"is", 0x040F}, {"ie", 0x1809}, {"mk", 0x042F}, {"al", 0x041C},
    {"ge", 0x0437}, {"am", 0x042B}, {"kz", 0x043F},    {"uz", 0x0443}, {"az", 0x042C},
};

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
    if (!context) context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    xkb_keymap* map = nullptr;
    if (context) {
      xkb_rule_names names{};
      names.layout = name.c_str();
      map = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    maps[name] = map;
    return map;
  }
};

TKeymaps& Keymaps() {
  static TKeymaps keymaps;
  return keymaps;
}

// The layouts the user configured: XKB_DEFAULT_LAYOUT, else the system keyboard configuration.
std::vector<std::string> ConfiguredLayouts() {
  std::string list;
  if (const char* env = getenv("XKB_DEFAULT_LAYOUT")) list = env;
  if (list.empty()) {
    std::ifstream f("/etc/default/keyboard");
    std::string line;
    while (std::getline(f, line)) {
      if (line.rfind("XKBLAYOUT=", 0) != 0) continue;
      list = line.substr(10);
      list.erase(std::remove(list.begin(), list.end(), '"'), list.end());
    }
  }
  std::vector<std::string> names;
  size_t start = 0;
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

const std::string* NameOfLayout(uint32_t handle) {
  TLayoutManager* m = LayoutManager();
  for (int32_t i = 0; i < m->Count; ++i)
    if (m->Layout(i) == handle) return &m->Names[i];
  return nullptr;
}

// Finds the key and shift level that produce ch in a keymap.
bool FindKey(xkb_keymap* map, uint32_t ch, xkb_keycode_t& key, xkb_level_index_t& level) {
  for (xkb_keycode_t k = xkb_keymap_min_keycode(map); k <= xkb_keymap_max_keycode(map); ++k) {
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

int32_t LanguageOfXkbLayout(std::string_view name) {
  for (const auto& e : kLayoutLanguages)
    if (name == e.Name) return e.Language;
  return 0;
}

TLayoutManager::TLayoutManager() { Refresh(); }

TLayoutManager::~TLayoutManager() = default;

void TLayoutManager::Refresh() {
  Clear();
  Names = ConfiguredLayouts();
  for (size_t i = 0; i < Names.size(); ++i) {
    int32_t lang = LanguageOfXkbLayout(Names[i]);
    // The low 16 bits name the language, the high 16 bits tell layouts of one language apart.
    Add(static_cast<TListItem>((static_cast<uint32_t>(i + 1) << 16) | static_cast<uint32_t>(lang & 0xFFFF)));
  }
  CurrentIndex = 0;
}

int32_t TLayoutManager::IndexOfLanguage(int32_t language) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (static_cast<int32_t>(Layout(i) & 0xFFFF) == language) return i;
  return CurrentIndex;
}

char16_t CharInOtherLayout(char16_t ch, uint32_t source, uint32_t target) {
  const std::string* from = NameOfLayout(source);
  const std::string* to = NameOfLayout(target);
  if (!from || !to) return ch;
  xkb_keymap* a = Keymaps().Get(*from);
  xkb_keymap* b = Keymaps().Get(*to);
  if (!a || !b) return ch;
  xkb_keycode_t key;
  xkb_level_index_t level;
  if (!FindKey(a, ch, key, level)) return ch;
  const xkb_keysym_t* syms = nullptr;
  if (xkb_keymap_key_get_syms_by_level(b, key, 0, level, &syms) != 1) return ch;
  uint32_t out = xkb_keysym_to_utf32(syms[0]);
  if (out == 0 || out > 0xFFFF) return ch;
  return static_cast<char16_t>(out);
}
