#include "language/Hunspell.h"

#include <hunspell.h>

#include <cstdio>

#include "foundation/Paths.h"
#include "language/Lexicon.h"
#include "language/Spellchecker.h"
#include "platform/rtl/Strings.h"

void* HunspellInitialize(const std::string& affixPath, const std::string& dictionaryPath) {
  // The engine makes a handle even over missing files (it then knows no word), so a file that
  // cannot be read fails here, as a failed start must.
  for (const std::string* path : {&affixPath, &dictionaryPath}) {
    std::FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return nullptr;
    std::fclose(f);
  }
  return Hunspell_create(affixPath.c_str(), dictionaryPath.c_str());
}

void HunspellUninitialize(void* handle) {
  if (handle) Hunspell_destroy(static_cast<Hunhandle*>(handle));
}

bool HunspellSpellRaw(void* handle, const std::string& word) {
  return handle && Hunspell_spell(static_cast<Hunhandle*>(handle), word.c_str()) != 0;
}

std::vector<std::string> HunspellSuggestRaw(void* handle, const std::string& word) {
  std::vector<std::string> out;
  if (!handle) return out;
  char** list = nullptr;
  const int n = Hunspell_suggest(static_cast<Hunhandle*>(handle), &list, word.c_str());
  for (int i = 0; i < n && list; ++i) out.emplace_back(list[i] ? list[i] : "");
  // Released whatever the count, as the engine hands the list out.
  char** copy = list;
  Hunspell_free_list(static_cast<Hunhandle*>(handle), &copy, n);
  return out;
}

namespace {

// The code page of an affix file's SET line (ISO8859-1 when it has none, as the engine assumes).
int32_t AffixCodePage(const std::string& affixPath) {
  std::FILE* f = std::fopen(affixPath.c_str(), "rb");
  if (!f) return 28591;
  char line[512];
  int32_t codePage = 28591;
  while (std::fgets(line, sizeof line, f)) {
    std::string s = line;
    if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    if (s.rfind("SET", 0) != 0 || s.size() < 4 || (s[3] != ' ' && s[3] != '\t')) continue;
    std::string name = AsciiUpper(s.substr(4));
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n' || name.back() == ' ' || name.back() == '\t'))
      name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    if (name == "UTF-8") codePage = 65001;
    else if (name.rfind("ISO8859-", 0) == 0 || name.rfind("ISO-8859-", 0) == 0)
      codePage = 28590 + static_cast<int32_t>(StrToIntDef(name.substr(name.rfind('-') + 1), 1));
    else if (name.rfind("MICROSOFT-CP", 0) == 0)
      codePage = static_cast<int32_t>(StrToIntDef(name.substr(12), 1252));
    else if (name == "KOI8-R") codePage = 20866;
    else if (name == "KOI8-U") codePage = 21866;
    break;
  }
  std::fclose(f);
  return codePage;
}

}  // namespace

bool HunspellActivate(TSpellchecker& d) {
  // The engine stands behind exactly one fixed lexicon, its ".dic" file.
  if (d.FixedLexiconFiles.Count() != 1) return false;
  const WideString dic = d.FixedLexiconFiles[0];
  const std::string affix = WideToUtf8(WithoutExtension(dic) + u".aff");
  d.HunspellHandle = HunspellInitialize(affix, WideToUtf8(dic));
  if (!d.HunspellHandle) return false;
  // With UTF off, words travel in the code page of the affix file's character set.
  if (!d.UTF) d.EngineCodePage = AffixCodePage(affix);
  return true;
}

void HunspellDeactivate(TSpellchecker& d) {
  HunspellUninitialize(d.HunspellHandle);
  d.HunspellHandle = nullptr;
}

bool HunspellSpell(const TSpellchecker& d, WideStringView word) { return HunspellSpellRaw(d.HunspellHandle, d.ToEngine(word)); }

void HunspellSuggest(const TSpellchecker& d, WideStringView word, TStringList& suggestions) {
  for (const std::string& s : HunspellSuggestRaw(d.HunspellHandle, d.ToEngine(word))) suggestions.Add(d.FromEngine(s));
}
