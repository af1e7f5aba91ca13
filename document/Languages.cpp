// The languages the system can name, the user's language history, and the language-specific
// AutoCorrect options.
#include <algorithm>

#include "document/LanguageLinks.h"
#include "document/CharFormat.h"
#include "document/Managers.h"
#include "document/SettingsStandIn.h"
#include "document/StandIns.h"
#include "document/Texts.h"
#include "foundation/Languages.h"
#include "foundation/MenuResources.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Settings.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Strings.h"

const TLangSpecificFlags LangSpecificFlags[2] = {
    {0x0C,
     3,
     {"Replace \"ae\" with \"\xC3\xA6\", \"oe\" with \"\xC5\x93\"", "Separate thousands with spaces",
      "Accept unaccented UPPERCASE characters (EDITION)"}},
    {0x0A,
     2,
     {"Replace \"a\" and \"o\" in ordinals with \"\xC2\xAA\" and \"\xC2\xBA\" (\"1o\" >> \"1\xC2\xBA\")",
      "Replace ! and ? at the beginning of sentences with \xC2\xA1 and \xC2\xBF", nullptr}},
};

// Gives the index into LangSpecificFlags, or -1 for a language without options of its own;
// OptionCount tells how many leading strings of an entry are set.
int32_t IndexOfLangSpecificFlags(int32_t primaryLanguage) {
  for (int i = 0; i < 2; ++i)
    if (LangSpecificFlags[i].PrimaryLanguage == primaryLanguage && LangSpecificFlags[i].OptionCount > 0) return i;
  return -1;
}

TLangManager::TLangManager() { LoadHistory(SettingsStore.get()); }

// Builds the list on the first call and hands out the same list afterwards, so the many system
// name queries run once.
const TStringList& TLangManager::Languages() const {
  if (languagesBuilt_) return languages_;
  languagesBuilt_ = true;
  languages_.Duplicates = dupAccept;
  for (int32_t primary = 1; primary <= 146; ++primary) {
    if (primary == 127) continue;
    const int firstOfPrimary = languages_.Count();
    for (int32_t sub = 1; sub < 64; ++sub) {
      // The sublanguage sits above the ten bits of the primary id: sub 1 of primary 9 gives
      // 0x0409.
      int32_t lcid = (sub << 10) + primary;
      // Only ids a locale owns: the library names an unknown sublanguage after its primary
      // language, which would list that language once per unused sublanguage.
      WideString name = lcid == 0x476 ? Utf8ToWide(TextLatin()) : SystemLanguageName(lcid, true);
      if (name.empty()) {
        if (sub == 1) continue;  // an empty first sublanguage is followed by a try of the second
        // From the second sublanguage on, the first id without a name ends the search of this
        // primary language.
        break;
      }
      // Ids of a renamed region carry the same name ("Serbian (Cyrillic, Serbia)" for 0x0C1A and
      // 0x281A): the later, current id takes the name's place.
      int at = -1;
      // The search starts at firstOfPrimary, so equal names under different primary languages stay
      // separate entries.
      for (int i = firstOfPrimary; i < languages_.Count() && at < 0; ++i)
        if (languages_[i] == name) at = i;
      if (at >= 0)
        languages_.PutObject(at, lcid);
      else
        languages_.AddObject(name, lcid);
    }
  }
  // Sorting waits for the end because firstOfPrimary relies on entries staying in the order they
  // were added.
  languages_.Sort();
  return languages_;
}

void TLangManager::LoadHistory(TSettingsStorage* store) {
  History.Clear();
  int32_t count = -1;
  if (store) {
    store->OpenSection("LangHistory");
    count = store->ReadIntegerInRange("Count", 0, 8, -1);
  }
  if (count >= 0) {
    // Read from the last letter back, since AddToHistory puts its argument in front: with a count
    // of 3 the order C, B, A leaves A at index 0.
    for (int32_t i = count - 1; i >= 0; --i)
      AddToHistory(store->ReadInteger(std::string(1, static_cast<char>('A' + i)), SettingDefaultLanguage()));
    return;
  }
  TList spell;
  AddSpellCheckerLanguages(spell);
  for (int32_t i = spell.Count - 1; i >= 0; --i) AddToHistory(static_cast<int32_t>(spell[i]));
  // Added last, so the default language ends up first, ahead of the spell checker languages,
  // unless it is 1024.
  AddToHistory(SettingDefaultLanguage());
}

// Moves a language to the front; removing it first keeps the history free of duplicates. The
// neutral id 1024 isn't kept, and the cut at 8 matches the range LoadHistory accepts for Count.
void TLangManager::AddToHistory(int32_t language) {
  History.Remove(static_cast<TListItem>(language));
  if (language == 1024) return;
  History.Insert(0, static_cast<TListItem>(language));
  if (History.Count > 8) History.SetCount(8);
}

void TLangManager::SaveHistory(TSettingsStorage& store) const {
  store.OpenSection("LangHistory");
  store.WriteIntegerIfNonZero("Count", History.Count);
  for (int32_t i = 0; i < History.Count; ++i)
    store.WriteInteger(std::string(1, static_cast<char>('A' + i)), static_cast<int32_t>(History[i]));
}

WideString TLangManager::LanguageName(int32_t language) const {
  const TStringList& languages = Languages();
  int i = languages.IndexOfObject(language);
  if (i >= 0) return languages[i];
  return GetLanguageName(static_cast<uint32_t>(language));  // the neutral and unknown ones too
}

void TLangManager::FillLanguageList(TStringList& list, bool withNeutral, int32_t current) const {
  list.Clear();
  for (int32_t i = 0; i < History.Count; ++i)
    list.AddObject(LanguageName(static_cast<int32_t>(History[i])), History[i]);
  if (withNeutral) list.AddObject(LanguageName(1024), 1024);
  const TStringList& languages = Languages();
  for (int i = 0; i < languages.Count(); ++i) list.AddObject(languages[i], languages.GetObject(i));
  // A language found neither in the history nor in the system's list still gets an entry at the
  // end; 0 and kUndefined32 add nothing.
  if (current != 0 && current != kUndefined32 && list.IndexOfObject(current) < 0)
    list.AddObject(LanguageName(current), current);
}

void TLangManager::DrawLanguageItem(int32_t language, TCanvas& canvas, bool withSeparator, const TRect& rect) const {
  // The suppression is a pair of calls around the lookup; an early return between them would leave
  // it raised.
  RaiseMessageSuppression();
  bool checker = SpellCheckerExists(language);
  LowerMessageSuppression();
  int32_t x = rect.left + 2;
  // The 16-pixel glyph is centred: in a 20-pixel row it starts 2 pixels below the top.
  if (checker) DrawSharedGlyph(canvas, 10, x, rect.top + (rect.Height() - 16) / 2);
  x += 18;  // names line up whether or not a glyph stands before them
  WideString name = LanguageName(language);
  int32_t h = canvas.TextHeight(name);
  canvas.TextOut(x, rect.top + (rect.Height() - h) / 2, name);
  if (withSeparator) canvas.InvertRect(TRect{rect.left, rect.bottom - 1, rect.right, rect.bottom});
}
