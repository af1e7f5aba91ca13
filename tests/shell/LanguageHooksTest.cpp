// The language tools as the rest of the program reaches them once the start-up wired them: the
// languages with a dictionary, the proofing commands' user dictionary and ignored words, the
// download request, the removal of a language's dictionaries and the saving of their settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ToolCommands.h"
#include "dialogs/ListHelpers.h"
#include "document/Document.h"
#include "document/LanguageLinks.h"
#include "document/Spelling.h"
#include "foundation/ConfigLinks.h"
#include "foundation/Containers.h"
#include "foundation/Dialogs.h"
#include "foundation/Download.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageBoxLinks.h"
#include "foundation/Paths.h"
#include "language/LanguageHost.h"
#include "language/Lexicon.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "language/SpellingPass.h"
#include "platform/host/headless/Driver.h"
#include "shell/LanguageHooks.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/ScratchHome.h"
#include "tests/support/ScriptedDialog.h"

namespace {

class LanguageHooks : public ScratchHome {
 protected:
  std::string dictionaries;
  void SetUp() override {
    ScratchHome::SetUp();
    FreeSpellcheckManager();
    savedFolders_ = SystemDictionaryFolders();
    const std::string system = root + "system/";
    WriteFile(system + "en_US.aff", "SET UTF-8\n");
    WriteFile(system + "en_US.dic", "2\nhello\nworld\n");
    SystemDictionaryFolders() = {Utf8ToWide(system)};
    savedHost_ = MakerWebHost;
    MakerWebHost = "zex.invalid";
    DictionaryDownloadQueue() = TDictionaryDownloadQueue();
    InstallLanguageHooks();
    dictionaries = WideToUtf8(DictionariesFolder());
  }
  void TearDown() override {
    FreeSpellcheckManager();
    LanguageLinks() = TLanguageLinks();
    SpellingLinks() = TSpellingLinks();
    MessageBoxOpenHook() = nullptr;
    ProofingHost() = TProofingHost();
    SpellcheckDialogs() = TSpellcheckDialogs();
    LanguageHost() = TLanguageHost();
    LexiconWritesHeld = nullptr;
    DictionaryDownloadQueue() = TDictionaryDownloadQueue();
    MakerWebHost = savedHost_;
    SystemDictionaryFolders() = savedFolders_;
    ScratchHome::TearDown();
  }
  uint8_t Judge(const WideString& word) {
    TSpellchecker* d = SpellcheckManager().GetSpellchecker(0x0409, true, false);
    return d ? d->CheckWord(word, nullptr, false, nullptr, 0x0409) : 255;
  }

 private:
  std::vector<WideString> savedFolders_;
  std::string savedHost_;
};

}  // namespace

TEST_F(LanguageHooks, TheModelSeesTheInstalledLanguages) {
  EXPECT_TRUE(SpellCheckerExists(0x0409));
  EXPECT_TRUE(SpellCheckerExists(0x3409));  // served by US English
  EXPECT_FALSE(SpellCheckerExists(0x0452));
  TList languages;
  languages.Add(static_cast<TListItem>(0x0409));
  AddSpellCheckerLanguages(languages);
  EXPECT_EQ(languages.Count, 1);
  // Removing the language's dictionaries (Quick Personalization) keeps it away.
  UninstallDictionariesOf(0x0409);
  EXPECT_FALSE(SpellCheckerExists(0x0409));
  EXPECT_TRUE(FileExists(dictionaries + "en_US._sc"));
}

TEST_F(LanguageHooks, ProofingCommandsReachTheDictionary) {
  TProofingHost& host = ProofingHost();
  EXPECT_FALSE(host.HasCustomDictionary(0x0409));
  ASSERT_TRUE(host.CreateCustomDictionary(0x0409));
  EXPECT_TRUE(host.HasCustomDictionary(0x0409));
  EXPECT_TRUE(FileExists(dictionaries + "My Dictionary 1.tlx"));
  EXPECT_FALSE(host.CreateCustomDictionary(0x0452));

  // A lower-case word needs no letter-case choice and is added; a capitalised one asks, and a
  // Cancel adds nothing.
  THeadlessDriver driver;
  InstallFormLoader();
  SpellcheckDialogs().AdjustWordCase = ExecuteAdjustWordCaseForm;
  EXPECT_EQ(Judge(u"zexword"), sjMisspelled);
  host.AddToCustomDictionary(0x0409, u"zexword");
  driver.AddStep(PressButton("Cancel"));
  host.AddToCustomDictionary(0x0409, u"Zexname");
  EXPECT_EQ(driver.PendingSteps(), 0u) << "the capitalisation was asked";
  EXPECT_EQ(Judge(u"zexword"), sjCorrect);
  EXPECT_EQ(Judge(u"Zexname"), sjMisspelled);
  // The auto-save tick writes the changed word list; the settings save writes the settings.
  SpellcheckManager().FlushAll();
  EXPECT_NE(ReadFile(dictionaries + "My Dictionary 1.tlx").find("zexword"), std::string::npos);
  ConfigLinks().SaveSpellcheckSettings();
  EXPECT_NE(ReadFile(dictionaries + "en_US.qsc").find("Lexicon1=My Dictionary 1.tlx"), std::string::npos);

  // Ignored words, and their end.
  EXPECT_FALSE(host.HasIgnoredWords(0x0409));
  host.IgnoreWord(0x0409, u"qwzx");
  EXPECT_TRUE(host.HasIgnoredWords(0x0409));
  EXPECT_EQ(Judge(u"qwzx"), sjCorrect);
  host.ClearIgnoredWords(0x0409);
  EXPECT_FALSE(host.HasIgnoredWords(0x0409));
  EXPECT_EQ(Judge(u"qwzx"), sjMisspelled);
}

TEST_F(LanguageHooks, ADownloadWithoutASiteNamesTheSystemPackages) {
  TMessageLog log(mrYes);
  ProofingHost().QueueDictionaryDownload(0x0452);  // nothing to download for Welsh
  EXPECT_TRUE(log.Texts.empty());
  ProofingHost().QueueDictionaryDownload(0x0407);
  ASSERT_EQ(log.Texts.size(), 2u);
  EXPECT_NE(log.Texts[0].find("German"), std::string::npos);
  EXPECT_NE(log.Texts[1].find("hunspell-de, hyphen-de, mythes-de"), std::string::npos);
  EXPECT_FALSE(SpellCheckerExists(0x0407));
}

TEST_F(LanguageHooks, AMessageBoxPausesCheckingAsYouType) {
  SpellingLinks().IsOpenDocument = nullptr;  // the test's document is not in the dispatcher's list
  auto doc = BuildPars({R"({Language=1033}"hello wrld")"});
  doc->InvalidateSpelling();
  bool suspended = false, stepped = true;
  SetMessageDlgHook([&](const std::string&, uint8_t, uint16_t) {
    suspended = SpellingSuspended();
    stepped = SpellingBackgroundStep(*doc);
    return mrOk;
  });
  ShowInfo("a box");
  SetMessageDlgHook(nullptr);
  EXPECT_TRUE(suspended);
  EXPECT_FALSE(stepped);
  EXPECT_FALSE(SpellingSuspended());
  EXPECT_EQ(doc->SpellState, ssChecking);
  while (SpellingBackgroundStep(*doc)) {
  }
  EXPECT_EQ(doc->SpellState, ssMisspelled);
}
