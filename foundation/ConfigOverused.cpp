// The overused-words entries of the settings: the built-in pairs, the entries made on first use
// from the stored data, and the [OverusedWords] section.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ConfigMan.h"
#include "foundation/ConfigManParts.h"
#include "foundation/Languages.h"
#include "foundation/Settings.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Strings.h"

namespace {

// The overused-words entries; the stored data stays raw until an entry is first needed.
std::vector<std::unique_ptr<TOverusedWordsLanguage>> OverusedLanguages;
// False means OverusedCustomData holds the data and the entry list is empty. True means the
// entries hold it and the raw bytes have been cleared. LoadOverused and ResetOverusedWords go back
// to the first state.
bool OverusedDataUsed = false;

// The hook runs before the entry joins the list, so a lookup made from within it does not find
// this entry yet. Entries are held by unique_ptr, so the returned pointer survives growth of the
// vector and ends only when the list is cleared.
TOverusedWordsLanguage* NewOverusedLanguage(int32_t primary) {
  auto e = std::make_unique<TOverusedWordsLanguage>();
  e->LangId = primary;
  e->Lists[2] = BuiltInOverusedPairs(primary);
  if (InitOverusedWordsLanguage) InitOverusedWordsLanguage(*e);
  OverusedLanguages.push_back(std::move(e));
  return OverusedLanguages.back().get();
}

// Turns the stored records into entries, once.
void UseOverusedData() {
  if (OverusedDataUsed) return;
  // Set before decoding, so that a lookup made by the hook during the loop below does not start
  // the decoding again.
  OverusedDataUsed = true;
  std::string raw;
  bool old = GeneralOptions.LastRunVer < 40402002;
  if (!OverusedCustomData.empty() && ZlibInflate(OverusedCustomData, raw)) {
    size_t pos = 0;
    // A record is a 4-byte little-endian language id and four texts, each a 4-byte length and its
    // bytes. With "a,a" as the only non-empty list it takes 4 + 4 * 4 + 3 = 23 bytes.
    while (pos + 4 <= raw.size()) {
      int32_t lang = GetLE32s(raw.data() + pos);
      pos += 4;
      WideString lists[4];
      bool ok = true;
      for (auto& list : lists) {
        if (pos + 4 > raw.size()) {
          ok = false;
          break;
        }
        size_t n = GetLE32(raw.data() + pos);
        pos += 4;
        if (n > raw.size() - pos) {
          ok = false;
          break;
        }
        std::string_view text(raw.data() + pos, n);
        pos += n;
        list = old ? CodePageToWide(text, LanguageAnsiCodePage(lang & 0x3FF)) : Utf8ToWide(text);
      }
      // A cut-off record is dropped whole, because its lists are still local here; the entries
      // made from earlier records stay.
      if (!ok) break;
      TOverusedWordsLanguage* e = nullptr;
      for (auto& x : OverusedLanguages) {
        if (x->LangId == (lang & 0x3FF)) e = x.get();
      }
      if (!e) e = NewOverusedLanguage(lang & 0x3FF);
      // Stored lists replace what NewOverusedLanguage filled in, even where they are empty. Of two
      // records for one language the later wins.
      for (int i = 0; i < 4; ++i) e->Lists[i] = lists[i];
    }
  }
  OverusedCustomData.clear();
}

std::string BuildOverusedData() {
  if (!OverusedDataUsed) return OverusedCustomData;
  std::string raw;
  bool any = false;
  for (const auto& e : OverusedLanguages) {
    // An entry with nothing but the built-in pairs is left out, since first use makes those again.
    bool keep = !e->Lists[0].empty() || !e->Lists[1].empty() || !e->Lists[3].empty() ||
                e->Lists[2] != BuiltInOverusedPairs(e->LangId);
    if (!keep) continue;
    any = true;
    char b[4];
    PutLE32(b, static_cast<uint32_t>(e->LangId));
    raw.append(b, 4);
    for (const auto& list : e->Lists) {
      std::string text = WideToUtf8(list);
      PutLE32(b, static_cast<uint32_t>(text.size()));
      raw.append(b, 4);
      raw += text;
    }
  }
  return any ? ZlibCompress(raw) : std::string();
}

}  // namespace

void LoadOverused(TSettingsStorage& s) {
  s.OpenSection("OverusedWords");
  OverusedFlags = s.ReadInteger("Flags", 0x5B) & 0xFF;
  OverusedMinDistance = s.ReadIntegerInRange("MinDistance", 1, 500, 15);
  OverusedSentSize = s.ReadIntegerInRange("SentSize", 2, 500, 25);
  // Kept as loaded until the language tools first need the word data.
  OverusedCustomData = s.ReadBinary("CustomData");
  OverusedLanguages.clear();
  OverusedDataUsed = false;
}

void SaveOverused(TSettingsStorage& s) {
  s.OpenSection("OverusedWords");
  s.WriteInteger("Flags", OverusedFlags);
  // The default given here must match the one LoadOverused reads with, or an omitted value would
  // come back changed.
  s.WriteIntegerIfChanged("MinDistance", OverusedMinDistance, 15);
  s.WriteIntegerIfChanged("SentSize", OverusedSentSize, 25);
  std::string data = BuildOverusedData();
  if (!data.empty()) s.WriteBinary("CustomData", data);
}

void ResetOverusedWords() {
  OverusedCustomData.clear();
  OverusedLanguages.clear();
  OverusedDataUsed = false;
}

WideString BuiltInOverusedPairs(int32_t primaryLangId) {
  if ((primaryLangId & 0x3FF) == 9) return u"a,a\r\na,an\r\nan,an\r\nas,as\r\nof,of\r\nthe,the\r\nto,to";
  return WideString();
}

TOverusedWordsLanguage* GetOverusedWordsLanguage(int32_t langId) {
  UseOverusedData();
  // The low ten bits drop the regional part: 0x0409 and 0x0809 both give 9 and share one entry.
  int32_t primary = langId & 0x3FF;
  for (auto& e : OverusedLanguages) {
    if (e->LangId == primary) return e.get();
  }
  return NewOverusedLanguage(primary);
}

const std::vector<std::unique_ptr<TOverusedWordsLanguage>>& OverusedWordsLanguages() {
  UseOverusedData();
  return OverusedLanguages;
}
