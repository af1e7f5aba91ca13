#include "language/LanguageHost.h"

TLanguageHost& LanguageHost() {
  static TLanguageHost host;
  return host;
}

bool ExecuteAdjustWordCase(WideString& word, int32_t language) {
  return LanguageHost().AdjustWordCase && LanguageHost().AdjustWordCase(word, language);
}

bool ExecuteEditWordList(const WideString& caption, std::vector<WideString>& lines) {
  return LanguageHost().EditWordList && LanguageHost().EditWordList(caption, lines);
}

bool ExecuteChooseLanguage(int32_t& language, uint32_t flags) {
  return LanguageHost().ChooseLanguage && LanguageHost().ChooseLanguage(language, flags);
}

void SetLanguageEscHotKey(bool on) {
  if (LanguageHost().SetEscHotKey) LanguageHost().SetEscHotKey(on);
}
