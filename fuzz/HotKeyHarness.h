// The hot-key override blob as the settings file hands it over: records of a command id, a key
// count and the keys (little-endian), then four zero bytes. The entry loads it as the program
// does at start-up, looks up, edits and saves the overrides, and checks that the blob stays
// whole records ending in four zero bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "commands/HotKeys.h"
#include "foundation/ConfigLinks.h"
#include "fuzz/FuzzSupport.h"

inline bool FuzzOverridesWhole(const std::string& blob) {
  return blob.size() >= 4 && blob.size() % 4 == 0 && blob.compare(blob.size() - 4, 4, std::string(4, '\0')) == 0 &&
         ValidatedOverrides(blob) == blob;
}

inline void FuzzHotKeys(const uint8_t* data, size_t size) {
  TConfigLinks& links = ConfigLinks();
  links.HotKeyOverrides.assign(reinterpret_cast<const char*>(data), size);
  links.HotKeyOverridesPresent = true;
  THotKeyManager keys;
  keys.LoadFromSettings();
  FuzzCheck(FuzzOverridesWhole(keys.Overrides), "a loaded blob is whole records and the end mark");
  FuzzCheck(keys.Overrides.size() <= size + 4, "loading adds nothing but the end mark");

  // Every record's command and keys can be looked up and named.
  std::vector<TCommandId> ids;
  for (size_t pos = 0; pos + 8 <= keys.Overrides.size() - 4;) {
    uint32_t id = 0, n = 0;
    memcpy(&id, keys.Overrides.data() + pos, 4);
    memcpy(&n, keys.Overrides.data() + pos + 4, 4);
    ids.push_back(static_cast<TCommandId>(id));
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t key = 0;
      memcpy(&key, keys.Overrides.data() + pos + 8 + 4 * k, 4);
      (void)HotKeyCodeText(key);
      (void)keys.FindCommandOfHotKey(key);
    }
    (void)keys.GetCommandHotKeys(static_cast<TCommandId>(id));
    pos += 8 + 4 * size_t(n);
  }
  // Editing keeps the blob whole: a command given keys has exactly those.
  if (!ids.empty()) {
    keys.DeleteOverride(ids.front());
    FuzzCheck(FuzzOverridesWhole(keys.Overrides), "deleting an override keeps the blob whole");
    keys.SetCommandHotKeys(ids.back(), {0x4B05});
    FuzzCheck(FuzzOverridesWhole(keys.Overrides), "setting keys keeps the blob whole");
    FuzzCheck(keys.GetCommandHotKeys(ids.back()) == THotKeyList{0x4B05}, "a command has the keys it was given");
  }
  // What is saved loads back as the same blob.
  keys.SaveToSettings();
  THotKeyManager again;
  again.LoadFromSettings();
  FuzzCheck(again.Overrides == keys.Overrides, "saved overrides load back unchanged");
}

// Seeds: no overrides, one command with two keys, a command stripped of its keys, one with the
// most keys a record may hold.
inline std::vector<std::string> HotKeySeeds() {
  auto record = [](uint32_t id, const std::vector<uint32_t>& keys) {
    std::string r;
    auto put = [&r](uint32_t v) { r.append(reinterpret_cast<const char*>(&v), 4); };
    put(id);
    put(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) put(k);
    return r;
  };
  const std::string end(4, '\0');
  std::vector<uint32_t> many;
  for (uint32_t k = 0; k < 64; ++k) many.push_back(0x7000 + (k << 8) + 4);
  return {end, record(180, {0x5304, 0x7100}) + end, record(3740, {}) + record(12120, {0x4204}) + end,
          record(3500, many) + end};
}
