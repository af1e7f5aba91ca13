// The installer's readers: the payload container and the string table, as raw inflated bytes
// (so that mutations reach the parsers directly) and as the zlib streams the installer carries.
// A container the parser takes must hold only entries inside its bytes with names that stay below
// the target folder; a stream that inflates must parse as the loader parses it.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "setup/SetupPayload.h"

inline void SetupFuzzCheck(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fuzz check failed: %s\n", what);
  abort();
}

inline void FuzzSetupContainer(std::string_view data) {
  std::vector<TSetupEntry> entries;
  if (!ParseSetupContainer(data, entries)) {
    SetupFuzzCheck(entries.empty(), "a refused container gives no entries");
    return;
  }
  size_t total = 0;
  for (const TSetupEntry& e : entries) {
    SetupFuzzCheck(SetupNameValid(e.Name), "every entry's name stays below the target folder");
    SetupFuzzCheck(e.Data >= data.data() && e.Data + e.Size <= data.data() + data.size(),
                   "every entry's data lies inside the container");
    total += 1 + e.Name.size() + 12 + e.Size;
  }
  SetupFuzzCheck(total == data.size(), "the entries cover the container exactly");
}

inline void FuzzSetup(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzSetupContainer(bytes);
  TSetupStrings strings;
  if (strings.Parse(bytes)) (void)strings.Get(41);
  std::string inflated;
  if (InflateSetupResource(bytes, 1, inflated)) {
    FuzzSetupContainer(inflated);
    const bool loaded = LoadSetupPayloadFrom(bytes);
    std::vector<TSetupEntry> entries;
    SetupFuzzCheck(loaded == ParseSetupContainer(inflated, entries), "the loader takes what the parser takes");
    (void)LoadSetupStringsFrom(bytes);
  } else {
    SetupFuzzCheck(inflated.empty(), "a damaged stream inflates to nothing");
    SetupFuzzCheck(!LoadSetupPayloadFrom(bytes) && SetupEntries().empty(), "a damaged stream loads no entries");
  }
}

// Small payloads: containers as stored and raw, and string tables.
inline std::vector<std::string> SetupSeeds() {
  auto entry = [](const std::string& name, const std::string& body) {
    std::string e(1, static_cast<char>(name.size()));
    e += name;
    e += std::string("\0\0\0\0\0\xF9\xE5\x40", 8);  // 45000.0
    for (int i = 0; i < 4; ++i) e += static_cast<char>(body.size() >> (8 * i));
    return e + body;
  };
  auto deflated = [](const std::string& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
              static_cast<uLong>(in.size()), 9);
    out.resize(size);
    return out;
  };
  const std::string container = entry("zex", "\x7F" "ELF") + entry("License.txt", "MIT License\n") +
                                entry("Templates\\Letters\\Letter.rtf", "{\\rtf1 Dear}") + entry("empty", "");
  const std::string table = "000 5.0.2.3\r\n020 Produkt\r\n021 Product\r\n500 Datei \"%s\"|fehlt\r\n940 Deutsch\r\n";
  return {container, deflated(container), table, deflated(table)};
}
