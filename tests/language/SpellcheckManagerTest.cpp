// The dictionary list: language normalisation and the download table, the folder scan, the
// settings file, disabling, uninstalling, shared lexicons and the hunspell engine.
#include <gtest/gtest.h>

#include "foundation/Messages.h"
#include "foundation/Settings.h"
#include "language/Hunspell.h"
#include "document/Spelling.h"
#include "tests/language/SpellFixture.h"

namespace {

// Drives the dictionary list through the one manager that SpellcheckManager() hands out. A test
// first writes settings files and lexicons to the scratch folders, then asks for the manager,
// which scans the folder as it is made; files written later count only after RescanDictionaries.
// The scan merely lists dictionaries, and GetSpellchecker loads one and returns null when none can
// serve the language. CheckWord then shows which lexicons are in use: 0 accepts a word, 2 rejects
// it.
TEST(SpellLanguages, NormalisationAndDownloadCodes) {
  struct Case {
    // Each row gives the language asked for, the language whose dictionary serves it, and its
    // index in the download table, -1 when the table has none. 0x1009 is served as 0x0809 and so
    // shares index 5, while 0x0814 and 0x0414 stay apart with 17 and 16.
    int32_t language, normal, code;
  } cases[] = {
      {0x0409, 0x0409, 4},  {0x1009, 0x0809, 5},  {0x3409, 0x0409, 4},  {0x0C09, 0x0809, 5},
      {0x241A, 0x0C1A, 23}, {0x101A, 0x041A, 22}, {0x081A, 0x041A, 22}, {0x083C, 0x083C, 11},
      {0x043C, 0x043C, -1}, {0x0814, 0x0814, 17}, {0x0414, 0x0414, 16}, {0x0816, 0x0816, 20},
      {0x0416, 0x0416, 19}, {0x080C, 0x040C, 7},  {0x0C07, 0x0407, 8},  {0x0476, 0x0476, 13},
      {0x0411, 0x0411, -1}, {0x0422, 0x0422, 29}, {0x0405, 0x0405, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeSpellLanguage(c.language), c.normal) << std::hex << c.language;
    EXPECT_EQ(GetDictionaryCodeIndex(c.language), c.code) << std::hex << c.language;
  }
  EXPECT_STREQ(DictionaryCode(23), "sr_cy");
  // An index without an entry must give an empty string and not a null pointer, which EXPECT_STREQ
  // tells apart.
  EXPECT_STREQ(DictionaryCode(30), "");
}

using SpellManager = SpellFixture;

// Five settings files leave two dictionaries, a.qsc and c.qsc. Both are for 0x0409, so the later
// one serves it and the language is reported once.
TEST_F(SpellManager, ScanOrderLanguageZeroAndTheEngineName) {
  Write("words.tlx", "egads\n");
  WriteQsc("a.qsc", 0x0409, "", {"words.tlx"});
  WriteQsc("b.qsc", 0, "", {"words.tlx"});             // not a dictionary
  Write("more.tlx", "gadzooks\n");
  WriteQsc("c.qsc", 0x0409, "Hunspell", {"more.tlx"});  // later: wins; the own engine
  WriteQsc("d._sc", 0x0409, "", {"words.tlx"});          // disabled
  // A file with no readable language is passed over silently; the check for empty messages at the
  // end covers this.
  Write("e.qsc", "\xFF\xFE garbage");
  TSpellcheckManager& m = SpellcheckManager();
  ASSERT_EQ(m.Dictionaries.size(), 2u);
  EXPECT_EQ(FileNameOfPath(m.Dictionaries[0]->SettingsFile), u"a.qsc");
  EXPECT_FALSE(m.Dictionaries[0]->Loaded);  // nothing is read before the first look
  EXPECT_GE(SpellingGeneration(), 1);
  TSpellchecker* d = m.GetSpellchecker(0x3409, true, false);  // English (Philippines)
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(FileNameOfPath(d->SettingsFile), u"c.qsc");
  // The engine name is matched with its case, so "Hunspell" does not select hunspell and the plain
  // list more.tlx can serve as a fixed lexicon.
  EXPECT_FALSE(d->Hunspell);
  EXPECT_EQ(d->CheckWord(u"gadzooks", nullptr, false, nullptr, 0x0409), 0);
  EXPECT_TRUE(m.FindSpellchecker(0x0409));
  EXPECT_FALSE(m.FindSpellchecker(0x0407));
  std::vector<int32_t> languages;
  m.AddSpellCheckerLanguages(languages);
  EXPECT_EQ(languages, (std::vector<int32_t>{0x0409}));
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpellManager, MissingLanguagesAreQueuedOnceWhenTheTableHasThem) {
  TSpellcheckManager& m = SpellcheckManager();
  // The queue ends with one language. 0x0407 is queued first, 0x0C07 normalises to it, 0x0411 has
  // no entry in the download table, and the repeated 0x0407 is already there.
  for (int32_t language : {0x0407, 0x0C07, 0x0411, 0x0407}) EXPECT_EQ(m.GetSpellchecker(language, true, true), nullptr);
  // French has a download entry, but with the last argument false a missing dictionary is not
  // queued.
  EXPECT_EQ(m.GetSpellchecker(0x040C, true, false), nullptr);
  EXPECT_EQ(DictionaryDownloadQueue().Languages, (std::vector<int32_t>{0x0407}));
}

TEST_F(SpellManager, SettingsAreWrittenWithoutTheirDefaults) {
  Write("a.tlx", "");
  // UTF and ZozozErizCollectsWords are set to 0 here because that differs from their defaults, so
  // both must survive the save. The file o.qsc leaves them out, and they must not appear there.
  WriteQsc("h.qsc", 0x0407, "hunspell", {"../elsewhere/de.dic"}, {"a.tlx"}, "UTF=0\nZozozErizCollectsWords=0\n");
  WriteQsc("o.qsc", 0x0407, "", {"de.zlx"});
  TSpellcheckManager& m = SpellcheckManager();
  for (auto& d : m.Dictionaries) {
    d->Load();
    ASSERT_TRUE(d->Loaded);
    d->SettingsChanged = true;
    d->SaveSettings();
  }
  // Joins the lines with "|", so the blank line between two sections shows up as "||" in the
  // expected text.
  auto read = [&](const std::string& name) {
    std::string s;
    TStringList lines;
    lines.LoadFromFile(Folder() + name);
    for (int i = 0; i < lines.Count(); ++i) s += WideToUtf8(lines[i]) + "|";
    return s;
  };
  // Only the file name of a lexicon is kept, whatever folder the settings named.
  EXPECT_EQ(read("h.qsc"),
            "[General]|Language=1031|Engine=hunspell|UTF=0|ZozozErizCollectsWords=0||[Fixed Lexicons]|Count=1|"
            "Lexicon1=de.dic||[Editable Lexicons]|Count=1|Lexicon1=a.tlx|");
  const std::string own = read("o.qsc");
  EXPECT_EQ(own.find("Engine"), std::string::npos) << own;
  EXPECT_EQ(own.find("UTF"), std::string::npos) << own;
  EXPECT_EQ(own.find("Zozoz"), std::string::npos) << own;
  EXPECT_NE(own.find("Lexicon1=de.zlx"), std::string::npos) << own;
  // The search starts at the editable section, since the fixed section before it has a Lexicon1 of
  // its own. An empty list writes no lexicon line.
  EXPECT_EQ(own.find("Lexicon1=", own.find("Editable")), std::string::npos) << own;
  m.Dictionaries[0]->Load();
  // After the save the settings hold the bare name de.dic. Neither folder has such a file, so the
  // path falls back to the dictionaries folder.
  EXPECT_EQ(m.Dictionaries[0]->FixedLexiconFiles[0], DictionariesFolder() + u"de.dic");
}

TEST_F(SpellManager, ADictionaryThatCannotStartIsDisabled) {
  WriteSystem("en_US.aff", "SET UTF-8\n");
  WriteSystem("en_US.dic", "1\nhello\n");
  // The en_US pair is in place, so it is the second fixed lexicon that keeps the engine from
  // starting. The failure takes the entry off the list, renames the settings file to "._sc" and
  // shows one message.
  WriteQsc("two.qsc", 0x0409, "hunspell", {"en_US.dic", "other.dic"});
  TSpellcheckManager& m = SpellcheckManager();
  EXPECT_EQ(m.GetSpellchecker(0x0409, true, false), nullptr);
  EXPECT_TRUE(m.Dictionaries.empty());
  EXPECT_FALSE(Exists("two.qsc"));
  EXPECT_TRUE(Exists("two._sc"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("two.qsc"), std::string::npos);
  // The next scan passes it by.
  FreeSpellcheckManager();
  EXPECT_TRUE(SpellcheckManager().Dictionaries.empty());
}

TEST_F(SpellManager, LexiconsAreSharedAndUninstallKeepsWhatOthersUse) {
  WriteZlx("english.zlx", {"colour", "color"});
  WriteZlx("us.zlx", {"gotten"});
  WriteZlx("uk.zlx", {"whilst"});
  Write("mine.tlx", "zexword\n");
  // No settings file names this one; uninstalling finds it by the base name it shares with
  // en_us.qsc.
  Write("en_us.hyph", "x");
  WriteQsc("en_us.qsc", 0x0409, "", {"whatever.zlx"}, {"mine.tlx"});
  WriteQsc("en_uk.qsc", 0x0809, "", {"english.zlx", "uk.zlx"});
  TSpellcheckManager& m = SpellcheckManager();
  TSpellchecker* us = m.GetSpellchecker(0x0409, true, false);
  TSpellchecker* uk = m.GetSpellchecker(0x0809, true, false);
  ASSERT_TRUE(us && uk);
  // English (United States) takes the built-in pair, which is there.
  EXPECT_EQ(FileNameOfPath(us->FixedLexiconFiles[0]), u"english.zlx");
  EXPECT_EQ(us->CheckWord(u"gotten", nullptr, false, nullptr, 0x0409), 0);
  EXPECT_EQ(uk->CheckWord(u"gotten", nullptr, false, nullptr, 0x0809), 2);
  // The table finds a lexicon whatever the letter case of its path: the settings say english.zlx.
  TSpellcheckLexicon* english = m.SharedLexiconTable.Find(DictionariesFolder() + u"ENGLISH.zlx");
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->UseCount, 2);
  // Five uses but four entries: english.zlx, us.zlx, uk.zlx and mine.tlx, with english.zlx counted
  // twice.
  EXPECT_EQ(m.SharedLexiconTable.Count(), 4);
  m.UninstallDictionary(m.IndexOf(us));
  EXPECT_EQ(m.Dictionaries.size(), 1u);
  for (const char* gone : {"en_us.qsc", "us.zlx", "mine.tlx", "en_us.hyph"}) EXPECT_FALSE(Exists(gone)) << gone;
  for (const char* kept : {"english.zlx", "uk.zlx", "en_uk.qsc"}) EXPECT_TRUE(Exists(kept)) << kept;
  // The pointer is still good because the British dictionary holds the lexicon: the count went
  // from 2 to 1, and the file stays on disk for the same reason.
  EXPECT_EQ(english->UseCount, 1);
  EXPECT_EQ(uk->CheckWord(u"colour", nullptr, false, nullptr, 0x0809), 0);
  FreeSpellcheckManager();
  EXPECT_FALSE(Exists("mine.tlx"));  // not written back when the dictionary went
}

// Here the settings file is renamed, not deleted as in the test before. The "._sc" file keeps the
// language marked as dealt with, so that a later scan of the system's folder does not provision it
// again.
TEST_F(SpellManager, UninstallingASystemDictionaryLeavesItsFilesAndADisabledSettingsFile) {
  WriteSystem("fr_FR.aff", "SET UTF-8\n");
  WriteSystem("fr_FR.dic", "1\nbonjour\n");
  WriteQsc("fr_FR.qsc", 0x040C, "hunspell", {"fr_FR.dic"});
  TSpellcheckManager& m = SpellcheckManager();
  TSpellchecker* fr = m.GetSpellchecker(0x040C, true, false);
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(fr->CheckWord(u"bonjour", nullptr, false, nullptr, 0x040C), 0);
  m.UninstallDictionary(0);
  EXPECT_TRUE(m.Dictionaries.empty());
  EXPECT_FALSE(Exists("fr_FR.qsc"));
  EXPECT_TRUE(Exists("fr_FR._sc"));
  EXPECT_TRUE(FileExists(Utf8ToWide(root + "system/fr_FR.dic")));
  EXPECT_TRUE(FileExists(Utf8ToWide(root + "system/fr_FR.aff")));
}

TEST_F(SpellManager, ALexiconThatFailsToLoadIsDroppedOrKeptAsTheUserSays) {
  // The tail is no zlib stream, so unpacking fails, while good.zlx beside it loads.
  Write("bad.zlx", std::string("\x02\x4C\xE5\xBF", 4) + std::string(20, '\xFF') + "not zlib");
  WriteZlx("good.zlx", {"fine"});
  // The built-in English pair is absent from this folder, so the lexicons named in the settings
  // are the ones used.
  WriteQsc("en_us.qsc", 0x0409, "", {"bad.zlx", "good.zlx"});
  answer = mrYes;
  TSpellchecker* d = SpellcheckManager().GetSpellchecker(0x0409, true, false);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(d->FixedLexiconFiles.Count(), 2);
  EXPECT_EQ(d->CheckWord(u"fine", nullptr, false, nullptr, 0x0409), 0);
  answer = mrNo;
  // Loading again asks about bad.zlx again. Yes left it in the list, giving two files; No removes
  // it, giving one, and marks the settings as changed. The good lexicon works either way.
  d->Reactivate();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(d->FixedLexiconFiles.Count(), 1);
  EXPECT_TRUE(d->SettingsChanged);
  EXPECT_EQ(d->CheckWord(u"fine", nullptr, false, nullptr, 0x0409), 0);
}

TEST_F(SpellManager, HunspellWordsSuggestionsAndTheCodePageOfTheAffixFile) {
  // Hunspell tries the TRY letters when it builds suggestions, so one added "l" can turn "helo"
  // into "hello".
  WriteSystem("en_US.aff", "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n");
  WriteSystem("en_US.dic", "3\nhello\nworld\ncaf\xC3\xA9\n");
  // Latin-1: a character outside it reaches the engine as the code page's replacement.
  WriteSystem("xx.aff", "SET ISO8859-1\n");
  WriteSystem("xx.dic", "2\ncaf\xE9\nna?ve\n");
  WriteQsc("en_US.qsc", 0x0409, "hunspell", {"en_US.dic"});
  // UTF=0 has to agree with the SET line of xx.aff: the dictionary holds the last letter of "café"
  // as the single byte E9, where en_US.dic has the two bytes C3 A9. The German language number
  // only keeps the two dictionaries apart.
  WriteQsc("xx.qsc", 0x0407, "hunspell", {"xx.dic"}, {}, "UTF=0\n");
  TSpellcheckManager& m = SpellcheckManager();
  TSpellchecker* en = m.GetSpellchecker(0x0409, true, false);
  TSpellchecker* xx = m.GetSpellchecker(0x0407, true, false);
  ASSERT_TRUE(en && xx);
  TStringList suggestions;
  EXPECT_EQ(en->CheckWord(u"caf\u00E9", nullptr, false, nullptr, 0x0409), 0);
  EXPECT_EQ(en->CheckWord(u"helo", nullptr, false, &suggestions, 0x0409), 2);
  ASSERT_GE(suggestions.Count(), 1);
  EXPECT_EQ(suggestions[0], u"hello");
  EXPECT_EQ(xx->CheckWord(u"caf\u00E9", nullptr, false, nullptr, 0x0407), 0);
  // U+0151 is not in Latin-1 and turns into "?", which matches the entry "na?ve". U+00EF in the
  // next check is in Latin-1, arrives as itself and matches nothing.
  EXPECT_EQ(xx->CheckWord(u"na\u0151ve", nullptr, false, nullptr, 0x0407), 0);
  EXPECT_EQ(xx->CheckWord(u"na\u00EFve", nullptr, false, nullptr, 0x0407), 2);
  // A user list works beside the engine.
  Write("mine.tlx", "zexword\n");
  // The list was written after the scan, yet it works at once: adding a file to a loaded
  // dictionary needs no rescan.
  en->AddLexiconFile(DictionariesFolder() + u"mine.tlx", lkEditable);
  EXPECT_EQ(en->CheckWord(u"zexword", nullptr, false, nullptr, 0x0409), 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SpellManager, TheEngineBindingRefusesFilesItCannotRead) {
  EXPECT_EQ(HunspellInitialize(root + "none.aff", root + "none.dic"), nullptr);
  // A failed start gives a null handle, and both raw calls accept one: no suggestions, and no word
  // is right.
  EXPECT_TRUE(HunspellSuggestRaw(nullptr, "x").empty());
  EXPECT_FALSE(HunspellSpellRaw(nullptr, "x"));
}

TEST_F(SpellManager, ResetAllRaisesTheGenerationAndRescanningDropsDictionaries) {
  Write("w.tlx", "word\n");
  WriteQsc("en.qsc", 0x0409, "", {"w.tlx"});
  TSpellcheckManager& m = SpellcheckManager();
  int dropped = 0;
  m.DictionaryListChanged.push_back([&] { ++dropped; });
  const int32_t g = SpellingGeneration();
  m.ResetAll();
  EXPECT_EQ(SpellingGeneration(), g + 1);
  ASSERT_NE(m.GetSpellchecker(0x0409, true, false), nullptr);
  WriteQsc("de.qsc", 0x0407, "", {"w.tlx"});
  // A rescan drops the loaded dictionaries, so pointers from GetSpellchecker must not be used
  // after it. It calls the list's listeners once and raises the generation by one, to g + 2.
  m.RescanDictionaries();
  EXPECT_EQ(dropped, 1);
  EXPECT_EQ(m.Dictionaries.size(), 2u);
  EXPECT_EQ(SpellingGeneration(), g + 2);
  // The old dictionary has released w.tlx and the two new entries are not loaded yet, so no
  // lexicon is shared.
  EXPECT_EQ(m.SharedLexiconTable.Count(), 0);
}

}  // namespace
