/*
 * Keeps the one table of language-tool callbacks and puts questions to it for callers, answering
 * that there is no spell checker, or adding nothing, while a callback is empty.
 */
#include "document/LanguageLinks.h"

#include "foundation/Containers.h"

TLanguageLinks& LanguageLinks() {
  static TLanguageLinks links;
  return links;
}

bool SpellCheckerExists(int32_t language) {
  const TLanguageLinks& l = LanguageLinks();
  return l.SpellCheckerExists && l.SpellCheckerExists(language);
}

void AddSpellCheckerLanguages(TList& languages) {
  const TLanguageLinks& l = LanguageLinks();
  if (!l.SpellCheckerLanguages) return;
  std::vector<int32_t> ids;
  l.SpellCheckerLanguages(ids);
  for (int32_t id : ids)
    if (!languages.Contains(static_cast<TListItem>(id))) languages.Add(static_cast<TListItem>(id));
}
