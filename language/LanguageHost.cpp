/*
 * Holds the one shared table of host callbacks and forwards a call only when its callback is set.
 */
#include "language/LanguageHost.h"

TLanguageHost& LanguageHost() {
  static TLanguageHost host;
  return host;
}

bool ExecuteChooseLanguage(int32_t& language, uint32_t flags) {
  return LanguageHost().ChooseLanguage && LanguageHost().ChooseLanguage(language, flags);
}

void SetLanguageEscHotKey(bool on) {
  if (LanguageHost().SetEscHotKey) LanguageHost().SetEscHotKey(on);
}
