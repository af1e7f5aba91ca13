/*
 * Checks character classes, case mapping, collation and locale lookup in the runtime layer. Case
 * mapping is expected to be the same whatever the process locale, whereas comparison follows a
 * locale name, a language id or the user's default. That default comes from environment variables,
 * so the tests that touch it change process-wide state.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "platform/rtl/Locale.h"
#include "platform/rtl/StringList.h"

namespace {

TEST(LocaleTest, CharacterClassesAndCase) {
  // Case mapping goes unit by unit: 0x0130 lowers to "i", though "i" does not go back to it, and
  // half of a surrogate pair (0xD83D) belongs to no class. Superscript two and the Arabic digit
  // are alphanumeric but not letters.
  struct {
    WideChar c;
    bool alnum, alpha;
    WideChar upper, lower;
  } cases[] = {
      {u'a', true, true, u'A', u'a'},         {u'5', true, false, u'5', u'5'},
      {0x00E9, true, true, 0x00C9, 0x00E9},   {0x0130, true, true, 0x0130, u'i'},
      {0x00DF, true, true, 0x00DF, 0x00DF},  // sharp s: no one-unit upper case
      {0x0451, true, true, 0x0401, 0x0451},   {u',', false, false, u',', u','},
      {0xD83D, false, false, 0xD83D, 0xD83D}, {0x00B2, true, false, 0x00B2, 0x00B2},
      {0x0661, true, false, 0x0661, 0x0661},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(IsCharAlphaNumericW(c.c), c.alnum);
    EXPECT_EQ(IsCharAlphaW(c.c), c.alpha);
    EXPECT_EQ(CharUpperW(c.c), c.upper);
    EXPECT_EQ(CharLowerW(c.c), c.lower);
  }
  EXPECT_EQ(UpperCaseW(u"stra\u00DFe i"), u"STRA\u00DFE I");
}

TEST(LocaleTest, CaseIgnoresTheMachineLocale) {
  // A Turkish process locale must not turn "i" into a dotted capital.
  const char* saved = setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string that the pointer refers to.
  std::string keep = saved ? saved : "C";
  setlocale(LC_ALL, "tr_TR.UTF-8");
  // Set as well as the locale, so that a lookup through the environment would show up too.
  setenv("LANG", "tr_TR.UTF-8", 1);
  EXPECT_EQ(CharUpperW(u'i'), u'I');
  EXPECT_EQ(CompareStringLocale("", u"i", u"I", cfIgnoreCase), 0);
  setlocale(LC_ALL, keep.c_str());
}

TEST(LocaleTest, Collation) {
  // The two flags are independent: ignoring accents alone still tells case apart. "item 2" sorts
  // after "item 10" because the digit 2 is compared with 1.
  struct {
    const char* locale;
    const char16_t *a, *b;
    uint32_t flags;
    int result;
  } cases[] = {
      {"", u"apple", u"Banana", 0, -1},  // letters before case
      {"", u"a", u"A", 0, -1},           // lower case first at equal letters
      {"", u"a", u"A", cfIgnoreCase, 0},
      {"", u"\u00E9", u"e", cfIgnoreNonSpace, 0},
      {"", u"\u00E9", u"E", cfIgnoreNonSpace | cfIgnoreCase, 0},
      {"", u"\u00E9", u"f", 0, -1},
      {"sv", u"\u00E4", u"z", 0, 1},  // Swedish sorts ä after z
      {"de", u"\u00E4", u"z", 0, -1},
      {"", u"item 2", u"item 10", 0, 1},  // no numeric ordering
  };
  for (const auto& c : cases) EXPECT_EQ(CompareStringLocale(c.locale, c.a, c.b, c.flags), c.result) << c.locale;
  EXPECT_EQ(CompareStringLang(0x041D, u"\u00E4", u"z"), 1);   // Swedish
  EXPECT_EQ(CompareStringLang(0x0407, u"\u00E4", u"z"), -1);  // German
  EXPECT_EQ(CompareStringLang(0xFFFF, u"a", u"b"), -1);       // unknown: root order
  // A collator kept for many comparisons orders as the call that looks the locale up each time,
  // and a sorted string list given a language sorts and finds in that order.
  const TLangCollator swedish(0x041D, cfIgnoreCase), german(0x0407, cfIgnoreCase);
  EXPECT_EQ(swedish.Compare(u"\u00E4", u"z"), 1);
  EXPECT_EQ(german.Compare(u"\u00C4", u"z"), -1);
  EXPECT_EQ(german.Compare(u"ABC", u"abc"), 0);
  TStringList list;
  list.SetSorted(true);
  for (const char16_t* w : {u"zebra", u"\u00E4pfel", u"Apfel"}) list.Add(w);
  EXPECT_EQ(list[2], u"\u00E4pfel");  // by code unit: after z
  // Setting a language sorts the strings already in the list again, so indexes found earlier no
  // longer hold. The search that follows ignores case.
  list.SetCompareLanguage(0x0407);
  EXPECT_EQ(list.Text(), u"Apfel\r\n\u00E4pfel\r\nzebra\r\n");
  EXPECT_EQ(list.IndexOf(u"\u00C4PFEL"), 1);
  list.SetCompareLanguage(0x041D);  // Swedish puts the letter after z
  EXPECT_EQ(list.Text(), u"Apfel\r\nzebra\r\n\u00E4pfel\r\n");
}

TEST(LocaleTest, SystemLanguageNames) {
  // An unknown id gives an empty name, not a placeholder or an error.
  struct {
    uint32_t id;
    const char16_t* name;
  } cases[] = {
      {0x0407, u"German (Germany)"},
      {0x0409, u"English (United States)"},
      {0x041D, u"Swedish (Sweden)"},
      {0x0C0A, u"Spanish (Spain)"},
      {0xFFFF, u""},
      {0, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemLanguageName(c.id), c.name) << c.id;
}

TEST(LocaleTest, FoldToBaseLetters) {
  // Accents go while the case of the base letter stays. Sharp s has no base letter to fall back on
  // and is kept.
  EXPECT_EQ(FoldToBaseLetters(u"\u00C4pfel \u00E9t\u00E9 \u00F1"), u"Apfel ete n");
  EXPECT_EQ(FoldToBaseLetters(u"abc"), u"abc");
  EXPECT_EQ(FoldToBaseLetters(u"\u00DF"), u"\u00DF");
}

}  // namespace

TEST(LocaleTest, UserDefaultLocaleFromTheEnvironment) {
  // LC_ALL goes before LC_COLLATE, and that before LANG; an empty value counts as unset. The
  // encoding and modifier are cut off, so "de_DE.UTF-8@euro" gives "de-DE". "C.UTF-8" in LC_ALL
  // still wins over the others and gives "en-US".
  struct Env {
    const char *all, *collate, *lang, *locale;
  } rows[] = {
      {nullptr, nullptr, nullptr, "en-US"},
      {nullptr, nullptr, "C", "en-US"},
      {nullptr, nullptr, "POSIX", "en-US"},
      {nullptr, nullptr, "sv_SE.UTF-8", "sv-SE"},
      {nullptr, "de_DE.UTF-8@euro", "sv_SE.UTF-8", "de-DE"},
      {"C.UTF-8", "de_DE", "sv_SE", "en-US"},
      {"", "", "fr_FR", "fr-FR"},
  };
  // Holds copies, since setenv can invalidate what getenv returned. The had flags keep a variable
  // that was unset apart from one that was empty.
  std::string saved[3];
  const char* names[3] = {"LC_ALL", "LC_COLLATE", "LANG"};
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  for (const Env& e : rows) {
    // Must be in the same order as names, because both are read with one index.
    const char* values[3] = {e.all, e.collate, e.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    // The environment changes with each row, so the name can't be kept from an earlier call.
    EXPECT_EQ(UserDefaultLocaleName(), e.locale);
  }
  setenv("LANG", "sv_SE.UTF-8", 1);
  // Both are cleared so that LANG alone decides the order.
  unsetenv("LC_ALL");
  unsetenv("LC_COLLATE");
  EXPECT_EQ(CompareStringUserDefault(u"\u00E4", u"z"), 1);  // Swedish sorts \u00E4 after z
  EXPECT_EQ(CompareStringUserDefault(u"a-b", u"ab"), -1);    // punctuation counts
  // Variables that did not exist are removed again rather than left empty.
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}
