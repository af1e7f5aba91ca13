// The download of missing dictionaries from a local HTTPS server, and the unpacking of dictionary
// archives into the dictionaries folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Download.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/Zip.h"
#include "language/DictionaryDownload.h"
#include "language/SpellcheckManager.h"
#include "language/Spellchecker.h"
#include "tests/services/HttpsTestServer.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

namespace {

using TEntries = std::vector<std::pair<std::string, std::string>>;

// The ASSERT macros return from the function they stand in, so the helper has to be void, and a
// failure here leaves the caller running on with a missing or incomplete archive. The parent
// folder is made first because the archives go into a "root" folder below a new temporary one.
void MakeZip(const std::string& path, const TEntries& entries) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  TZipFile zip;
  ASSERT_TRUE(zip.Open(Utf8ToWide(path)));
  for (const auto& [name, data] : entries) ASSERT_TRUE(zip.AddData(data.data(), data.size(), Utf8ToWide(name)));
  ASSERT_TRUE(zip.Close());
}

// The language is written in decimal, so 0x040C becomes Language=1036. Count=1 goes with the
// single Lexicon1 line, and the name in dic must be that of the .dic entry packed beside these
// settings.
std::string HunspellSettings(int language, const std::string& dic) {
  return "[General]\r\nLanguage=" + std::to_string(language) + "\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=1\r\n"
         "Lexicon1=" + dic + "\r\n";
}

// The first line of a hunspell .dic is its word count, hence "1" before the single word. That word
// is what a test can check to show that the unpacked files really load.
TEntries HunspellArchive(const std::string& base, int language, const std::string& word) {
  return {{base + ".qsc", HunspellSettings(language, base + ".dic")},
          {base + ".aff", "SET UTF-8\n"},
          {base + ".dic", "1\n" + word + "\n"}};
}

// One server and one temporary folder serve the whole suite, while the queue, the web host, the
// system folders and the request log are global or shared state that is reset around each test. A
// new test may therefore count on an empty queue and an empty log, whatever ran before it.
class DictionaryDownload : public ScratchHome {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir();
    server_ = new THttpsTestServer();
    ASSERT_EQ(server_->Start(dir_->Path()), "");
    TEntries fr = HunspellArchive("fr_FR", 0x040C, "bonjour");
    // Entries a dictionary archive may not place: a folder, a program, a backslash, a drive.
    fr.push_back({"sub/fr_FR.dic", "elsewhere"});
    fr.push_back({"libhunspell.so", "code"});
    fr.push_back({"a\\b.dic", "backslash"});
    fr.push_back({"C:fr.dic", "drive"});
    fr.push_back({"../up.dic", "parent"});
    // A lexicon the folder holds already.
    fr.push_back({"english.zlx", "the archive's copy"});
    MakeZip(*dir_ / "root/fr.zip", fr);
    MakeZip(*dir_ / "root/en_us.zip", HunspellArchive("en_US", 0x0409, "hello"));
  }
  static void TearDownTestSuite() {
    // The server goes first, since it was started on the folder that the next line deletes.
    delete server_;
    delete dir_;
  }
  void SetUp() override {
    ScratchHome::SetUp();
    ResetNotifications();
    // The log lies in the folder shared by the suite and the tests compare its whole content, so
    // requests of an earlier test must not remain in it.
    WriteFile(*dir_ / "log", "");
    FreeSpellcheckManager();
    savedFolders_ = SystemDictionaryFolders();
    // Dictionaries installed on the machine would otherwise count as present, and the checks that
    // a language has no spellchecker yet would depend on the computer running them.
    SystemDictionaryFolders().clear();
    savedHost_ = MakerWebHost;
    MakerWebHost = server_->Host();
    DictionaryDownloadQueue() = TDictionaryDownloadQueue();
    dictionaries = WideToUtf8(DictionariesFolder());
  }
  // The manager is freed while the scratch home still exists, and the base class takes its turn
  // last, the reverse of the order in SetUp.
  void TearDown() override {
    MakerWebHost = savedHost_;
    DictionaryDownloadQueue() = TDictionaryDownloadQueue();
    FreeSpellcheckManager();
    SystemDictionaryFolders() = savedFolders_;
    ScratchHome::TearDown();
  }
  std::string Log() const { return ReadFile(*dir_ / "log"); }

  std::string dictionaries;
  static TTempDir* dir_;
  static THttpsTestServer* server_;

 private:
  std::vector<WideString> savedFolders_;
  std::string savedHost_;
};
TTempDir* DictionaryDownload::dir_ = nullptr;
THttpsTestServer* DictionaryDownload::server_ = nullptr;

}  // namespace

TEST_F(DictionaryDownload, AskedLanguagesInstallOnePerCall) {
  WriteFile(dictionaries + "english.zlx", "the folder's own");
  QueueDictionaryDownload(0x080C);  // Belgian French: served by the French dictionary
  QueueDictionaryDownload(0x0409);
  QueueDictionaryDownload(0x0409);
  QueueDictionaryDownload(0x0436);  // Afrikaans: nothing to download
  // Four requests leave two entries: 0x080C is stored as 0x040C, the language of the dictionary
  // serving it, the second 0x0409 adds nothing, and 0x0436 is dropped.
  EXPECT_EQ(DictionaryDownloadQueue().Languages, (std::vector<int32_t>{0x040C, 0x0409}));
  // This notification is tied to French through Arg. Installing French has to remove it, which the
  // check for an empty Pending list relies on.
  TNotification* note = CreateNotification(6, "French");
  note->Arg = 0x040C;

  TMessageLog yes(mrYes);
  EXPECT_TRUE(DownloadQueuedDictionaries(false));
  ASSERT_EQ(yes.Texts.size(), 1u);
  EXPECT_NE(yes.Texts[0].find("French"), std::string::npos);
  // The whole log is compared, so this also proves that English, still waiting in the queue, was
  // not requested.
  EXPECT_EQ(Log(), "/download/spellcheck/fr.zip -\n");
  EXPECT_TRUE(NotificationState().Pending.empty());
  EXPECT_TRUE(SpellcheckManager().FindSpellchecker(0x040C));
  EXPECT_FALSE(SpellcheckManager().FindSpellchecker(0x0409));
  TSpellchecker* french = SpellcheckManager().GetSpellchecker(0x040C, true, false);
  ASSERT_NE(french, nullptr);
  EXPECT_EQ(french->CheckWord(u"bonjour", nullptr, false, nullptr, 0x040C), sjCorrect);
  // The file already there keeps its bytes; only plain names of dictionary files were written.
  EXPECT_EQ(ReadFile(dictionaries + "english.zlx"), "the folder's own");
  for (const char* unsafe : {"sub", "libhunspell.so", "a\\b.dic", "C:fr.dic"})
    EXPECT_FALSE(FileExists(dictionaries + unsafe)) << unsafe;
  // From the dictionaries folder, "../up.dic" leads one level up, so this entry is looked for in
  // the user data folder.
  EXPECT_FALSE(FileExists(WideToUtf8(GetDataFolder(dfkUserData)) + "up.dic"));

  // The next call takes the next language.
  EXPECT_TRUE(DownloadQueuedDictionaries(false));
  EXPECT_EQ(Log(), "/download/spellcheck/fr.zip -\n/download/spellcheck/en_us.zip -\n");
  EXPECT_TRUE(SpellcheckManager().FindSpellchecker(0x0409));
  // With both languages taken the queue is used up: the call returns false and asks nothing, so
  // the count of questions stays at two.
  EXPECT_FALSE(DownloadQueuedDictionaries(false));
  EXPECT_EQ(yes.Texts.size(), 2u);
}

TEST_F(DictionaryDownload, DeclinedLanguageIsNotOfferedAgainUntilAsked) {
  QueueDictionaryDownload(0x0409);
  {
    TMessageLog no(mrNo);
    EXPECT_FALSE(DownloadQueuedDictionaries(false));
    // The refusal has already moved the queue past English, so this call finds nothing to offer
    // and the log still holds one question.
    EXPECT_FALSE(DownloadQueuedDictionaries(false));
    EXPECT_EQ(no.Texts.size(), 1u);
  }
  EXPECT_EQ(Log(), "");
  // Taking it out of the queue before the next index keeps the rest of the queue its turn.
  QueueDictionaryDownload(0x040C);
  UnqueueDictionaryDownload(0x0409);
  // Next was 1 after the refusal, with the queue at 0x0409, 0x040C. Removing index 0 shifts French
  // down to 0, and Next must follow it or French would be skipped.
  EXPECT_EQ(DictionaryDownloadQueue().Next, 0);
  EXPECT_EQ(DictionaryDownloadQueue().Languages, (std::vector<int32_t>{0x040C}));
  // The user's own request offers it again, before the languages queued meanwhile.
  TMessageLog yes(mrYes);
  EXPECT_TRUE(RequestDictionaryDownload(0x3409));  // English (Philippines) is served by en_us
  EXPECT_EQ(Log(), "/download/spellcheck/en_us.zip -\n");
  // One question means that the request ended after English. French keeps its place behind it and
  // waits for a later call.
  EXPECT_EQ(yes.Texts.size(), 1u);
  EXPECT_EQ(DictionaryDownloadQueue().Languages, (std::vector<int32_t>{0x0409, 0x040C}));
}

TEST_F(DictionaryDownload, ReentryFailuresAndSilence) {
  QueueDictionaryDownload(0x0407);  // the server has no German archive
  QueueDictionaryDownload(0x0409);
  // Asked again while the question of the first run is open: false at once, nothing asked.
  std::vector<std::string> texts;
  std::vector<bool> nested;
  // The nested call is made for the first text alone, while the outer run waits for its answer.
  // The hook captures local variables by reference, so it must be removed before they go out of
  // scope.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t) {
    texts.push_back(text);
    if (texts.size() == 1) nested.push_back(DownloadQueuedDictionaries(true));
    return mrYes;
  });
  // A failed language does not end a run that may show messages: it goes on to English and returns
  // true for that one. The three texts are the German question, the German failure message and the
  // English question.
  EXPECT_TRUE(DownloadQueuedDictionaries(false));
  SetMessageDlgHook(nullptr);
  EXPECT_EQ(nested, std::vector<bool>{false});
  // German failed: the user is told which system packages bring it; English then came.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[1].find("hunspell-de, hyphen-de, mythes-de"), std::string::npos);
  EXPECT_TRUE(SpellcheckManager().FindSpellchecker(0x0409));

  // Silent: no question, no message, and a failure ends the run.
  DictionaryDownloadQueue() = TDictionaryDownloadQueue();
  QueueDictionaryDownload(0x0407);
  QueueDictionaryDownload(0x040C);
  TMessageLog none(mrYes);
  EXPECT_FALSE(DownloadQueuedDictionaries(true));
  EXPECT_TRUE(none.Texts.empty());
  // Next stands at 1, past German, so the failed language is not tried again by the next call, and
  // French is still to come.
  EXPECT_EQ(DictionaryDownloadQueue().Next, 1);
  EXPECT_FALSE(SpellcheckManager().FindSpellchecker(0x040C));
}

TEST_F(DictionaryDownload, UnpackingWritesOnlyPlainDictionaryFiles) {
  // The extension is matched in either letter case and needs a name before it, which is why
  // "de_DE.AFF" passes and ".dic" does not. A slash, backslash or drive prefix rules an entry out
  // even when its extension is a permitted one.
  struct {
    const char* name;
    bool written;
  } cases[] = {
      {"de_DE.dic", true}, {"de_DE.AFF", true}, {"x.qsc", true},      {"x.zlx", true},     {"x.tlx", true},
      {"x.hyph", true},    {"x.thes", true},    {"infl7.dat", true},  {"x.so", false},     {"x.dll", false},
      {"x", false},        {".dic", false},     {"d/x.dic", false},   {"d\\x.dic", false}, {"C:x.dic", false},
  };
  TEntries entries;
  for (const auto& c : cases) entries.push_back({c.name, std::string("data of ") + c.name});
  TTempDir t;
  MakeZip(t / "a.zip", entries);
  const TDictionaryUnpacking u = UnpackDictionaryArchive(t.W("a.zip"), DictionariesFolder());
  EXPECT_TRUE(u.Readable);
  for (const auto& c : cases) {
    // Written holds the bare entry names, not full paths, so they compare directly with the names
    // in the table.
    const bool listed = std::find(u.Written.begin(), u.Written.end(), Utf8ToWide(c.name)) != u.Written.end();
    EXPECT_EQ(listed, c.written) << c.name;
    EXPECT_EQ(FileExists(dictionaries + c.name), c.written) << c.name;
    if (c.written) {
      EXPECT_EQ(ReadFile(dictionaries + c.name), std::string("data of ") + c.name);
    }
  }
  // No temporary file stays behind.
  for (const auto& e : std::filesystem::directory_iterator(dictionaries))
    EXPECT_EQ(e.path().extension().string() == ".tmp", false) << e.path();

  // A second unpacking finds every file in place and replaces none.
  WriteFile(dictionaries + "x.qsc", "changed by the user");
  const TDictionaryUnpacking again = UnpackDictionaryArchive(t.W("a.zip"), DictionariesFolder());
  // Files left in place are not listed as written, so an empty list here does not mean that the
  // archive failed to open.
  EXPECT_TRUE(again.Written.empty());
  EXPECT_EQ(ReadFile(dictionaries + "x.qsc"), "changed by the user");

  // An archive that unpacks to more than the cap writes nothing.
  const uint64_t saved = DictionaryArchiveCap;
  // Each entry has 30 bytes and fits the cap of 40 alone, but together they make 60. The first
  // file must be absent too, so the cap applies to the archive as a whole and no part of it is
  // kept.
  DictionaryArchiveCap = 40;
  MakeZip(t / "big.zip", {{"big1.dic", std::string(30, 'a')}, {"big2.dic", std::string(30, 'b')}});
  const TDictionaryUnpacking big = UnpackDictionaryArchive(t.W("big.zip"), DictionariesFolder());
  // The cap is a global, so it is put back before the checks and later tests do not run with 40
  // bytes.
  DictionaryArchiveCap = saved;
  EXPECT_FALSE(big.Readable);
  EXPECT_FALSE(FileExists(dictionaries + "big1.dic"));
  EXPECT_FALSE(FileExists(dictionaries + "big2.dic"));
}

TEST_F(DictionaryDownload, UninstallKeepsALexiconAnotherDictionaryUses) {
  WriteFile(dictionaries + "english.zlx", "shared");
  WriteFile(dictionaries + "us.zlx", "us");
  WriteFile(dictionaries + "uk.zlx", "uk");
  // Language 1033 is 0x0409 and 2057 in the next file is 0x0809, the codes used for the lookups
  // below. Both dictionaries list english.zlx, and each has one lexicon of its own.
  WriteFile(dictionaries + "en_us.qsc", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                                        "Lexicon1=english.zlx\r\nLexicon2=us.zlx\r\n");
  WriteFile(dictionaries + "en_uk.qsc", "[General]\r\nLanguage=2057\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                                        "Lexicon1=english.zlx\r\nLexicon2=uk.zlx\r\n");
  TSpellcheckManager& manager = SpellcheckManager();
  ASSERT_TRUE(manager.FindSpellchecker(0x0409));
  TSpellchecker* us = manager.GetSpellchecker(0x0409, false, false);
  // Uninstalling removes the settings file and us.zlx, which no other dictionary lists. The shared
  // english.zlx has to stay, or the British dictionary would lose its first lexicon.
  manager.UninstallDictionary(manager.IndexOf(us));
  EXPECT_FALSE(FileExists(dictionaries + "en_us.qsc"));
  EXPECT_FALSE(FileExists(dictionaries + "us.zlx"));
  EXPECT_EQ(ReadFile(dictionaries + "english.zlx"), "shared");
  EXPECT_TRUE(FileExists(dictionaries + "uk.zlx"));
  EXPECT_TRUE(manager.FindSpellchecker(0x0809));
}
