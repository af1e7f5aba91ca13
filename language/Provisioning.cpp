#include "language/Provisioning.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "foundation/Languages.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "language/SpellcheckManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Directory.h"
#include "platform/sys/Files.h"

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// "ll_CC" or "lll_CC": a language and a region, as the system names its dictionaries.
bool IsLanguageRegionName(const std::string& base) {
  const size_t bar = base.find('_');
  if (bar != 2 && bar != 3) return false;
  if (base.size() != bar + 3) return false;
  for (size_t i = 0; i < bar; ++i)
    if (!IsLower(base[i])) return false;
  return IsUpper(base[bar + 1]) && IsUpper(base[bar + 2]);
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The normalised languages that a settings file of the folder already speaks for: its
// dictionaries (".qsc") and those the user disabled or removed ("._sc").
std::set<int32_t> KnownLanguages(const WideString& folder) {
  std::set<int32_t> known;
  TSysDirectory dir(WideToUtf8(folder));
  TSysDirEntry entry;
  while (dir.Next(entry)) {
    if (entry.Kind != TSysEntryKind::File) continue;
    if (!EndsWith(entry.Name, ".qsc") && !EndsWith(entry.Name, "._sc")) continue;
    try {
      TIniFile ini(folder + Utf8ToWide(entry.Name), TIniFile::imRead);
      ini.OpenSection("General");
      const int32_t language = ini.ReadInteger("Language", 0);
      if (language != 0) known.insert(NormalizeSpellLanguage(language));
    } catch (const Exception&) {
      // An unreadable settings file speaks for no language.
    }
  }
  return known;
}

struct TSystemPair {
  WideString Folder;
  std::string Base;  // "ll_CC"
  uint32_t Language = 0;
};

}  // namespace

bool AffixFileIsUtf8(const WideString& affPath) {
  std::string bytes;
  try {
    bytes = ReadFileToString(WideToUtf8(affPath));
  } catch (const Exception&) {
    return false;
  }
  size_t pos = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (line.compare(0, 3, "SET") != 0 || line.size() < 4 || (line[3] != ' ' && line[3] != '\t')) continue;
    std::string value = line.substr(4);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r") + 1);
    std::transform(value.begin(), value.end(), value.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    return value == "UTF-8";
  }
  return false;
}

std::vector<WideString> ProvisionSystemDictionaries(const WideString& dictionariesFolder) {
  std::vector<WideString> written;
  if (dictionariesFolder.empty()) return written;
  const std::set<int32_t> known = KnownLanguages(dictionariesFolder);
  // Per normalised language: the pair with the matching region, else the first by name.
  std::map<int32_t, TSystemPair> chosen;
  for (const WideString& folder : SystemDictionaryFolders()) {
    const std::string dir8 = WideToUtf8(folder);
    std::vector<std::string> bases;
    TSysDirectory dir(dir8);
    TSysDirEntry entry;
    while (dir.Next(entry)) {
      if (!EndsWith(entry.Name, ".aff")) continue;
      const std::string base = entry.Name.substr(0, entry.Name.size() - 4);
      // Links count: the system makes its regional variants links to one pair.
      if (IsLanguageRegionName(base) && SysFileExists(dir8 + entry.Name) && SysFileExists(dir8 + base + ".dic"))
        bases.push_back(base);
    }
    std::sort(bases.begin(), bases.end());
    for (const std::string& base : bases) {
      std::string code = base;
      code[code.find('_')] = '-';
      const uint32_t id = LanguageIdFromCode(code.c_str());
      if (id == 0) continue;
      const int32_t normal = NormalizeSpellLanguage(static_cast<int32_t>(id));
      if (known.count(normal)) continue;
      // The region matches when the pair's code is the code of the language the dictionaries are
      // registered under ("de_BE" reads as German too, but only "de_DE" is its region).
      const auto matches = [&](const std::string& name) {
        std::string c = name;
        c[c.find('_')] = '-';
        return LanguageCodeFromId(static_cast<uint32_t>(normal)) == c;
      };
      auto it = chosen.find(normal);
      if (it == chosen.end())
        chosen.emplace(normal, TSystemPair{folder, base, id});
      else if (matches(base) && !matches(it->second.Base))
        it->second = TSystemPair{folder, base, id};
    }
  }
  for (const auto& [language, pair] : chosen) {
    const WideString path = dictionariesFolder + Utf8ToWide(pair.Base) + u".qsc";
    // A settings file of that name that speaks for no language is the user's: it stays.
    if (SysPathExists(WideToUtf8(path))) continue;
    try {
      TIniFile ini(path, TIniFile::imWrite);
      ini.OpenSection("General");
      ini.WriteInteger("Language", language);
      ini.WriteString("Engine", "hunspell");
      ini.WriteInteger("UTF", AffixFileIsUtf8(pair.Folder + Utf8ToWide(pair.Base) + u".aff") ? 1 : 0);
      ini.OpenSection("Fixed Lexicons");
      ini.WriteInteger("Count", 1);
      ini.WriteString("Lexicon1", pair.Base + ".dic");
      ini.Save();
      written.push_back(path);
    } catch (const Exception&) {
      // A folder that cannot be written to provisions nothing; the next scan tries again.
    }
  }
  return written;
}
