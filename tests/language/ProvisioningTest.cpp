// The system's hunspell dictionaries made known through settings files in a scratch home, with
// fixture folders standing for the system's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "language/Provisioning.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

namespace {

// A hunspell pair: the affix file names its character set; the words are the dictionary's.
void WritePair(const std::string& folder, const std::string& base, const std::string& set,
               const std::vector<std::string>& words) {
  WriteFile(folder + base + ".aff", "SET " + set + "\nTRY esianrtolcdugmphbyfvkwz\n");
  std::string dic = std::to_string(words.size()) + "\n";
  for (const std::string& w : words) dic += w + "\n";
  WriteFile(folder + base + ".dic", dic);
}

std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  TIniFile ini(Utf8ToWide(path), TIniFile::imRead);
  ini.OpenSection(section);
  return ini.ReadString(key, "");
}

class Provisioning : public ScratchHome {
 protected:
  std::string system;  // the stand-in for the system's folder, with "/"
  std::string dictionaries;
  void SetUp() override {
    ScratchHome::SetUp();
    FreeSpellcheckManager();
    system = root + "system/";
    savedFolders_ = SystemDictionaryFolders();
    SystemDictionaryFolders() = {Utf8ToWide(system)};
    dictionaries = WideToUtf8(DictionariesFolder());
    WritePair(system, "en_US", "UTF-8", {"hello", "colour/S"});
    WritePair(system, "en_GB", "ISO8859-1", {"colour"});
    // French: fr_BE comes first by name, fr_FR has the region French dictionaries are kept under.
    WritePair(system, "fr_BE", "UTF-8", {"bonjour"});
    WritePair(system, "fr_FR", "UTF-8", {"bonjour"});
    // German: "de_BE" reads as German too and comes first, but "de_DE" has the region.
    WritePair(system, "de_BE", "UTF-8", {"Haus"});
    WritePair(system, "de_DE", "UTF-8", {"Haus"});
    // Spanish: only a regional variant, so the first by name serves Spanish.
    WritePair(system, "es_MX", "UTF-8", {"casa"});
    WritePair(system, "es_AR", "UTF-8", {"casa"});
    // Not pairs the scan takes: no region, an unknown language, an affix file alone.
    WritePair(system, "fr", "UTF-8", {"bonjour"});
    WritePair(system, "xx_YY", "UTF-8", {"x"});
    WriteFile(system + "es_ES.aff", "SET UTF-8\n");
  }
  void TearDown() override {
    FreeSpellcheckManager();
    SystemDictionaryFolders() = savedFolders_;
    ScratchHome::TearDown();
  }
  std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const WideString& p : ProvisionSystemDictionaries(DictionariesFolder()))
      names.push_back(WideToUtf8(FileNameOfPath(p)));
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::vector<WideString> savedFolders_;
};

}  // namespace

TEST_F(Provisioning, OneSettingsFilePerLanguageWithTheAffixFilesCharacterSet) {
  EXPECT_EQ(Written(), (std::vector<std::string>{"de_DE.qsc", "en_GB.qsc", "en_US.qsc", "es_AR.qsc", "fr_FR.qsc"}));
  struct {
    const char* file;
    int language;
    const char* utf;
  } cases[] = {
      {"en_US", 0x0409, "1"},
      {"en_GB", 0x0809, "0"},  // ISO8859-1: words go to the engine in the code page
      {"fr_FR", 0x040C, "1"},
      {"de_DE", 0x0407, "1"},
      {"es_AR", 0x040A, "1"},  // registered under the language, whatever its region
  };
  for (const auto& c : cases) {
    const std::string qsc = dictionaries + c.file + ".qsc";
    EXPECT_EQ(IniValue(qsc, "General", "Language"), std::to_string(c.language)) << c.file;
    EXPECT_EQ(IniValue(qsc, "General", "Engine"), "hunspell") << c.file;
    EXPECT_EQ(IniValue(qsc, "General", "UTF"), c.utf) << c.file;
    EXPECT_EQ(IniValue(qsc, "Fixed Lexicons", "Count"), "1") << c.file;
    EXPECT_EQ(IniValue(qsc, "Fixed Lexicons", "Lexicon1"), std::string(c.file) + ".dic") << c.file;
  }
  // Every language has its settings now: the next scan writes nothing.
  EXPECT_TRUE(Written().empty());
}

TEST_F(Provisioning, LanguagesWithSettingsOfTheirOwnAreLeftAlone) {
  // A dictionary of the user's for Canadian English (served as British English), and a disabled
  // one for French: neither language is provisioned. A file of a provisioned name that speaks for
  // no language is the user's and stays as it is.
  WriteFile(dictionaries + "mine.qsc", "[General]\r\nLanguage=4105\r\n");
  WriteFile(dictionaries + "old._sc", "[General]\r\nLanguage=2060\r\n");
  WriteFile(dictionaries + "de_DE.qsc", "[General]\r\nLanguage=0\r\n");
  EXPECT_EQ(Written(), (std::vector<std::string>{"en_US.qsc", "es_AR.qsc"}));
  EXPECT_EQ(ReadFile(dictionaries + "de_DE.qsc"), "[General]\r\nLanguage=0\r\n");
}

TEST_F(Provisioning, SystemDictionaryJudgesWordsAndUninstallKeepsItAway) {
  TSpellcheckManager& manager = SpellcheckManager();
  ASSERT_EQ(manager.Dictionaries.size(), 5u);
  TSpellchecker* english = manager.GetSpellchecker(0x0409, true, false);
  ASSERT_NE(english, nullptr);
  // The settings name the .dic alone; it resolves in the system folder.
  EXPECT_EQ(english->FixedLexiconFiles[0], Utf8ToWide(system + "en_US.dic"));
  EXPECT_EQ(english->CheckWord(u"hello", nullptr, false, nullptr, 0x0409), sjCorrect);
  EXPECT_EQ(english->CheckWord(u"colours", nullptr, false, nullptr, 0x0409), sjMisspelled);  // no affix rule S

  manager.UninstallDictionary(manager.IndexOf(english));
  EXPECT_FALSE(FileExists(dictionaries + "en_US.qsc"));
  EXPECT_TRUE(FileExists(dictionaries + "en_US._sc"));
  EXPECT_TRUE(FileExists(system + "en_US.dic"));
  EXPECT_TRUE(FileExists(system + "en_US.aff"));
  // A later scan does not bring it back.
  manager.RescanDictionaries();
  EXPECT_FALSE(manager.FindSpellchecker(0x0409));
  EXPECT_TRUE(manager.FindSpellchecker(0x0809));
  EXPECT_FALSE(FileExists(dictionaries + "en_US.qsc"));
}

TEST_F(Provisioning, HunspellDictionaryWithTwoFixedLexiconsNeverActivates) {
  WriteFile(dictionaries + "two.qsc",
            "[General]\r\nLanguage=1036\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=2\r\n"
            "Lexicon1=fr_FR.dic\r\nLexicon2=fr_BE.dic\r\n");
  TMessageLog log(mrOk);
  TSpellcheckManager& manager = SpellcheckManager();
  // The user's own French settings keep the system's French away; the dictionary cannot start,
  // so it is disabled with a message and none serves French.
  EXPECT_EQ(manager.GetSpellchecker(0x040C, true, false), nullptr);
  EXPECT_FALSE(FileExists(dictionaries + "fr_FR.qsc"));
  EXPECT_TRUE(FileExists(dictionaries + "two._sc"));
  EXPECT_FALSE(FileExists(dictionaries + "two.qsc"));
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_NE(log.Texts[0].find("two.qsc"), std::string::npos);
  EXPECT_EQ(manager.GetSpellchecker(0x040C, true, false), nullptr);
  EXPECT_EQ(log.Texts.size(), 1u);
}
