/*
 * Checks how language packs replace the English messages, from the syntax of General.txt up to
 * loading a pack while the settings are opened. Most tests build a zip in a scratch home, pass its
 * code to LoadLanguagePack and then look at the messages, the code handed back and the files
 * extracted from the pack. The messages, the open pack and the settings are shared by the whole
 * process, so each test has to put them back. Damaged packs, unknown codes and names that climb
 * out of the pack must end in English texts or a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/CommandLine.h"
#include "foundation/Zip.h"
#include "foundation/ConfigMan.h"
#include "foundation/LangPacks.h"
#include "foundation/Messages.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

namespace {

// Builds a pack from name/content pairs (stored entries keep their content readable in the file).
void MakePack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
              bool store = false) {
  // Declared before zip, so the source files are still there when the archive object is destroyed.
  TTempDir src;
  TZipFile zip;
  zip.Store = store;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // A failed ASSERT leaves this helper alone; the calling test goes on without a usable pack.
  ASSERT_TRUE(zip.Open(Utf8ToWide(path)));
  int i = 0;
  for (auto& f : files) {
    // Sources get plain numbers as names, so an entry such as "Buttons/1234.png" needs no matching
    // folder here.
    std::string file = src / std::to_string(i++);
    WriteFile(file, f.second);
    ASSERT_TRUE(zip.AddFile(Utf8ToWide(file), Utf8ToWide(f.first)));
  }
  ASSERT_TRUE(zip.Close());
}

// Packs in the user data folder of a scratch home.
class LangPacksHome : public ScratchHome {
 protected:
  // The pack, the messages and the settings outlive a test, so they are reset here, before the
  // base class ends the scratch home they were loaded from.
  void TearDown() override {
    ClosePack();
    RestoreEnglishMessages();
    SettingsStore.reset();
    ScratchHome::TearDown();
  }
  std::string Pack(const std::string& code) const { return DataPath("Lang/" + code + ".zip"); }
};

}  // namespace

TEST(LangPacks, GeneralTextSyntax) {
  const std::string english135 = Msg(135);
  // An id starts a text, and the lines after it are appended until an empty or comment line.
  // Before the text has begun such lines are skipped instead, so "135 ; comment", a blank line, ";
  // more" and "next line" give "next line". A tag turns into one control character, while [[] and
  // [;] stand for the plain character, which lets a continuation line begin with a semicolon.
  struct {
    const char* what;
    const char* text;
    int id;
    // nullptr means the message must still be English: with "136 kept", then "x137 no", then "135
    // no", parsing stops at the x and 135 is never reached.
    const char* expected;
  } cases[] = {
      {"one line", "135 Schliessen\n", 135, "Schliessen"},
      {"line break tag", "135 one[br]two", 135, "one\rtwo"},
      {"lines are joined without a blank", "135 first\nsecond\n\n136 x", 135, "firstsecond"},
      {"a comment line ends the text", "135 first\n; note\nsecond", 135, "first"},
      {"an empty line ends the text", "135 first\r\n\r\nsecond", 135, "first"},
      {"CR LF and LF CR are one line end", "135 a\r\nb\n\rc", 135, "abc"},
      {"tags compare exactly", "135 [B]x[b]y[b]", 135, "[B]x\x0Cy\x0C"},
      {"a 19-letter name is no tag", "135 [abcdefghijklmnopqrs]", 135, "[abcdefghijklmnopqrs]"},
      {"18-letter tag", "135 [collapseexpandstub]", 135, "\x0B"},
      {"literal bracket and semicolon", "135 [[]x[;]y", 135, "[x;y"},
      {"continuation beginning with a semicolon", "135 a\n[;]b", 135, "a;b"},
      {"unclosed bracket", "135 [b x", 135, "[b x"},
      {"text on the next line after the id", "; header\n\n135 ; comment\n\n; more\nnext line", 135, "next line"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "135 bom",
       135, "bom"},
      {"the later of two texts wins", "135 first\n\n135 second", 135, "second"},
      {"an unknown id is skipped", "102 dropped\n\n136 kept", 136, "kept"},
      {"a letter where an id is expected ends the parse", "136 kept\n\nx137 no\n\n135 no", 135, nullptr},
      {"tags in UTF-8 text", "2497 Lautst\xC3\xA4rke: [b]%d%%[b]", 2497, "Lautst\xC3\xA4rke: \x0C%d%%\x0C"},
  };
  for (auto& c : cases) {
    // Texts add up from one call to the next. Without this the "second" set for 135 by an earlier
    // case would still be there when a later case expects English.
    RestoreEnglishMessages();
    ApplyPackMessages(c.text);
    EXPECT_EQ(std::string(Msg(c.id)), c.expected ? c.expected : english135) << c.what;
  }
  // Stopping at a bad id does not undo the texts read before it.
  ApplyPackMessages("136 kept\n\nx137 no");
  EXPECT_EQ(std::string(Msg(136)), "kept");
  EXPECT_EQ(std::string(Msg(135)), english135);
  // There is no fixture to clean up after this test, so it restores the messages itself.
  RestoreEnglishMessages();
  EXPECT_EQ(std::string(Msg(135)), english135);
}

TEST_F(LangPacksHome, PackReplacesMessagesAndServesFiles) {
  MakePack(Pack("de"), {{"Version.txt", "7\n"},
                        {"General.txt",
                         "135 Schlie\xC3\x9F"
                         "en\n\n206 Datei \"%s\" kann nicht ge\xC3\xB6"
                         "ffnet werden.\n"},
                        {"Dialogs/TFindDlg.txt", "form texts"},
                        {"Buttons/1234.png", "png"},
                        {"Buttons/notanumber.png", "png"},
                        {"Buttons/99.png", "png"}});
  // The code goes in and comes out through the same variable: it stays "de" when the pack loads
  // and is emptied when the language is refused.
  std::string ui = "de";
  uint32_t flags = 0;
  LoadLanguagePack(ui, flags, nullptr);
  EXPECT_EQ(ui, "de");
  EXPECT_EQ(LangCode, "de");
  EXPECT_EQ(LangPackVersion, 7);
  EXPECT_FALSE(LangIsFrench);
  EXPECT_EQ(std::string(Msg(135)),
            "Schlie\xC3\x9F"
            "en");
  EXPECT_EQ(FormatMsg(206, {TFormatArg("a.txt")}),
            "Datei \"a.txt\" kann nicht ge\xC3\xB6"
            "ffnet werden.");
  EXPECT_EQ(std::string(Msg(136)), "< &Back");  // untranslated texts stay English

  WideString path;
  // A backslash in the name finds the entry stored with a forward slash.
  ASSERT_TRUE(ExtractPackFile(u"Dialogs\\TFindDlg.txt", path));
  EXPECT_EQ(ReadFile(WideToUtf8(path)), "form texts");
  EXPECT_FALSE(ExtractPackFile(u"Dialogs/Missing.txt", path));
  EXPECT_FALSE(ExtractPackFile(u"../de.zip", path));
  std::vector<int> applied;
  // The first callback decides which numbers are wanted and the second receives the extracted
  // picture. "notanumber" gives no number and 99 is turned down, which leaves 1234.
  LoadPackButtons([](int c) { return c != 99; },
                  [&](int c, const WideString& p) {
                    applied.push_back(c);
                    EXPECT_EQ(ReadFile(WideToUtf8(p)), "png");
                  });
  EXPECT_EQ(applied, std::vector<int>{1234});

  // Closing removes the extracted files.
  ASSERT_TRUE(ExtractPackFile(u"Version.txt", path));
  // Paths handed out by ExtractPackFile are good only until the pack is closed.
  ClosePack();
  EXPECT_FALSE(FileExists(WideToUtf8(path)));
}

TEST_F(LangPacksHome, DamagedEntriesCostOnlyThemselves) {
  MakePack(Pack("de"),
           {{"Version.txt", "5"},
            {"General.txt", "135 damaged texts"},
            {"Buttons/1.png", "first picture"},
            {"Buttons/2.png", "damaged picture"},
            {"Buttons/3.png", "third picture"}},
           true);
  std::string bytes = ReadFile(Pack("de"));
  // Searching for the contents works because this pack was made with store set; compressed entries
  // need not contain their text.
  for (const char* content : {"135 damaged texts", "damaged picture"}) {
    size_t at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    // Flipping the lowest bit turns '1' into '0' and 'd' into 'e'. The size stays the same, so the
    // rest of the archive can still be read.
    bytes[at] ^= 1;  // the CRC no longer matches
  }
  WriteFile(Pack("de"), bytes);
  const std::string english = Msg(135);
  std::string ui = "de";
  uint32_t flags = 0;
  LoadLanguagePack(ui, flags, nullptr);
  EXPECT_EQ(LangPackVersion, 5);
  EXPECT_EQ(std::string(Msg(135)), english);
  WideString path;
  EXPECT_FALSE(ExtractPackFile(u"General.txt", path));

  std::vector<int> applied;
  std::string folder;
  LoadPackButtons([](int) { return true; },
                  [&](int c, const WideString& p) {
                    applied.push_back(c);
                    // Remembered so that the folder can be listed after the call; the pictures
                    // stay there while the pack is open.
                    folder = std::filesystem::path(WideToUtf8(p)).parent_path();
                  });
  EXPECT_EQ(applied, (std::vector<int>{1, 3}));
  ASSERT_FALSE(folder.empty());
  // Nothing of the damaged picture is left beside the good ones.
  std::vector<std::string> files;
  for (const auto& f : std::filesystem::directory_iterator(folder)) files.push_back(f.path().filename());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"1.png", "3.png"}));
  EXPECT_EQ(ReadFile(folder + "/3.png"), "third picture");
}

TEST_F(LangPacksHome, UnknownCodesAndBadPacksMeanEnglish) {
  const std::string english = Msg(135);
  MakePack(Pack("de"), {{"General.txt", "135 Schliessen"}});
  WriteFile(Pack("fr"), "this is no archive");
  // With a uilp value the switch decides: "de" with "xx" ends in English although the pack for
  // "de" is good. Codes compare exactly, so "DE" is refused, and "en" comes back as an empty code.
  struct {
    const char* code;
    const char* uilp;
  } cases[] = {{"xx", nullptr}, {"../de", nullptr}, {"en", nullptr},    {"", nullptr},
               {"fr", nullptr}, {"de", "xx"},       {"de", "../../de"}, {"DE", nullptr}};
  for (auto& c : cases) {
    std::string ui = c.code;
    std::string uilp = c.uilp ? c.uilp : "";
    uint32_t flags = 0;
    LoadLanguagePack(ui, flags, c.uilp ? &uilp : nullptr);
    EXPECT_EQ(ui, "") << c.code << " " << (c.uilp ? c.uilp : "");
    EXPECT_EQ(std::string(Msg(135)), english) << c.code;
    // A switch value is used up by the load, whether or not it was accepted.
    EXPECT_EQ(uilp, "");
  }
  // Refusing the other codes must not have deleted the good pack.
  EXPECT_TRUE(FileExists(Pack("de")));
  // A built-in language whose pack file is absent keeps its code; the texts stay English.
  std::string ui = "es";
  uint32_t flags = 0;
  LoadLanguagePack(ui, flags, nullptr);
  EXPECT_EQ(ui, "es");
  EXPECT_EQ(std::string(Msg(135)), english);
  EXPECT_TRUE(IsInterfaceLanguage("zht"));
  EXPECT_EQ(std::string(InterfaceLanguages[1].NativeName), "English");
  // A good pack with no temporary folder to unpack it into: English as well.
  WriteFile(root + "blocked", "");
  setenv("XDG_CACHE_HOME", (root + "blocked").c_str(), 1);
  setenv("TMPDIR", (root + "blocked").c_str(), 1);
  // Needed after changing the variables, so that paths worked out earlier are not used again.
  ResetPathState();
  ui = "de";
  LoadLanguagePack(ui, flags, nullptr);
  EXPECT_EQ(ui, "");
  EXPECT_EQ(std::string(Msg(135)), english);
}

// The code is empty, yet the files in Lang/Test are loaded, with no archive involved.
TEST_F(LangPacksHome, TestFolderIsUsedEvenForEnglish) {
  WriteFile(DataPath("Lang/Test/General.txt"), "135 Test close");
  WriteFile(DataPath("Lang/Test/Version.txt"), "3");
  std::string ui;
  uint32_t flags = 0;
  LoadLanguagePack(ui, flags, nullptr);
  EXPECT_TRUE(LangTestMode);
  EXPECT_EQ(LangPackVersion, 3);
  EXPECT_EQ(std::string(Msg(135)), "Test close");
  WideString path;
  EXPECT_TRUE(ExtractPackFile(u"General.txt", path));
  // The path leads to the original in the test folder and not to a temporary copy, so writing to
  // it would change the source.
  EXPECT_EQ(WideToUtf8(path), DataPath("Lang/Test/General.txt"));
  // This name would lead back to a file that exists, so it is the ".." itself that is refused and
  // not the place it ends in.
  EXPECT_FALSE(ExtractPackFile(u"../Test/General.txt", path));
}

TEST_F(LangPacksHome, OpeningTheSettingsLoadsThePack) {
  const std::string english = Msg(135);
  MakePack(Pack("de"), {{"General.txt", "135 Schliessen"}});
  // Connects the loader to the opening of the settings; from here on OpenSettings picks the pack.
  LinkLanguagePacks();
  struct {
    const char* general;  // the [General] keys of the settings file
    const char* uilp;     // the switch, or none
    const char* uiLang;   // "UI_Lang" afterwards
    bool german;
  } cases[] = {
      {"UI_Lang=de", nullptr, "de", true},
      {"UI_Lang=xx", nullptr, "", false},
      {"UI_Lang=../Lang/de", nullptr, "", false},
      {"UI_Lang=fr", "de", "de", true},
      {"UI_Lang=de", "en", "", false},
      {"", "../../Lang/de", "", false},
  };
  for (auto& c : cases) {
    std::string what = std::string(c.general) + " uilp " + (c.uilp ? c.uilp : "-");
    WriteFile(DataPath("Quorvale.ini"), std::string("[General]\r\n") + c.general + "\r\n");
    // Removes a switch left by the case before; a new one has to be set before OpenSettings, which
    // reads it.
    ResetCommandLine();
    if (c.uilp) SetSwitch(swInterfaceLanguage, Utf8ToWide(c.uilp));
    OpenSettings();
    EXPECT_EQ(GeneralOptions.UI_Lang, c.uiLang) << what;
    // Nothing in the loop restores the messages, so the English cases that follow a German one
    // also show that opening the settings drops the earlier pack's texts.
    EXPECT_EQ(std::string(Msg(135)), c.german ? "Schliessen" : english) << what;
    // The switch counts for one opening; after that the language comes from the settings.
    EXPECT_FALSE(HasSwitch(swInterfaceLanguage)) << what;
  }
}
