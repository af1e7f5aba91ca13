// The update check: reading the description, its signature, the setup's check before it may run,
// what the user is told, and the after-install step's copying.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/ConfigMan.h"
#include "foundation/Download.h"
#include "foundation/LangPacks.h"
#include "foundation/Messages.h"
#include "foundation/NotificationStore.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/StdControls.h"
#include "platform/sys/Shell.h"
#include "shell/InstallStamp.h"
#include "shell/UpdateCheck.h"
#include "tests/shell/RecordingLauncher.h"

namespace fs = std::filesystem;

namespace {
// Checks how an update description is verified and read, how its setup is accepted and run, and
// how the after-install step copies files to the user's folder. A check goes from StartUpdateCheck
// to FinishUpdateCheck, which leaves its result in the global UpdateCheck() state; the window or
// DownloadAndVerifySetup then works from that and may leave a pending program. One fixture resets
// this shared state around each test, and another builds on it with a local HTTPS server and a
// fresh signing key. A separate one prepares scratch data folders for the copying. Dates in
// descriptions are written as eight digits, year first.
std::string Date(TDateTime t) {
  const TSystemTime s = DecodeDateTime(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", s.Year, s.Month, s.Day);
  return buf;
}
}  // namespace

class UpdateCheckTest : public OpenLinkTest {
 protected:
  std::string savedKey;
  void SetUp() override {
    OpenLinkTest::SetUp();
    ASSERT_GE(sodium_init(), 0);
    // The key, the check's state, the pending program and the notifications are globals. Tests
    // change them freely, so the key is kept here and put back in TearDown, and the rest is
    // cleared.
    savedKey = UpdatePublicKey();
    UpdateCheck().State = 0;
    ResetNotifications();
  }
  void TearDown() override {
    UpdatePublicKey() = savedKey;
    UpdateCheck() = {};
    // A setup accepted by one test must not stay pending for the next.
    ClearPendingProgram();
    LangCode.clear();
    LangPackVersion = 0;
    ResetNotifications();
    OpenLinkTest::TearDown();
  }
};

TEST_F(UpdateCheckTest, DescriptionsAreReadAsTheReleasesAndNewsTheyList) {
  // A fixed moment, so the result does not depend on the clock.
  const TDateTime now = 46000.5;
  struct {
    const char* what;
    std::string text;
    bool available;
    const char* latest;
    const char* details;
  } cases[] = {
      {"all older",
       "[General]\nUpdate_Count=2\n[Update_1]\nVersion=5.0.1.0\nRelease_Date=20240102\nDetails=a\n"
       "[Update_2]\nVersion=5.0.2.3\nRelease_Date=20240103\nDetails=b\n",
       false, "", ""},
      {"two newer, oldest first",
       "[General]\nUpdate_Count=3\n[Update_1]\nVersion=5.0.2.0\nDetails=old\n"
       "[Update_2]\nVersion=5.0.2.4\nRelease_Date=20240102\nDetails=fix||more\n"
       "[Update_3]\nVersion=5.0.3.0\nRelease_Date=20240301\nDetails=new\n",
       true, "5.0.3.0",
       "Version 5.0.3.0 (released on 2024-03-01)\r\n-------\r\nnew\r\n\r\n"
       "Version 5.0.2.4 (released on 2024-01-02)\r\n-------\r\nfix\r\nmore\r\n\r\n"},
      {"damaged", std::string("[General\nUpdate_Count=99999999999\n\x01\xff=\n[Update_1]Version=9.9.9.9\n", 60), false,
       "", ""},
      {"empty", "", false, "", ""},
      {"count too small", "[General]\nUpdate_Count=1\n[Update_2]\nVersion=6.0.0.0\n", false, "", ""},
  };
  for (const auto& c : cases) {
    // All rows share one state. The damaged text follows the row with two updates and still
    // expects empty fields, so each reading must first clear what the previous one left.
    ReadUpdateDescription(c.text, now);
    EXPECT_EQ(UpdateCheck().UpdateAvailable, c.available) << c.what;
    EXPECT_EQ(UpdateCheck().LatestVersion, c.latest) << c.what;
    EXPECT_EQ(UpdateCheck().Details, c.details) << c.what;
  }
}

TEST_F(UpdateCheckTest, NewsOlderThanThirtyDaysLeavesBothKeyLists) {
  // Taken once, so that the dates in the text and the age limit are measured from the same moment.
  const TDateTime now = Now();
  TNotificationState& s = NotificationState();
  s.DismissedNews = {"old", "keep"};
  s.HiddenNews = {"old", "hidden"};
  // Four entries around the limit: 29 days old stays, 31 days old goes, a hidden one is not shown,
  // and one without an address is not news.
  const std::string text = "[General]\nUpdate_Count=4\n"
                           "[Update_1]\nRelease_Date=" + Date(now - 29) + "\nDetails=Fresh\nID=fresh\nURL=https://a.example/n\n"
                           "[Update_2]\nRelease_Date=" + Date(now - 31) + "\nDetails=Old\nID=old\nURL=https://a.example/o\n"
                           "[Update_3]\nRelease_Date=" + Date(now - 1) + "\nDetails=Hidden\nID=hidden\nURL=https://a.example/h\n"
                           "[Update_4]\nRelease_Date=" + Date(now - 1) + "\nDetails=No address\nID=x\n";
  ReadUpdateDescription(text, now);
  // An item is its text, key and address, joined by carriage returns.
  EXPECT_EQ(UpdateCheck().News, "Fresh\rfresh\rhttps://a.example/n");
  // Only "old" leaves the lists, because the description shows it to be past the limit. "keep" is
  // not mentioned in the description and stays; "hidden" is recent and stays hidden.
  EXPECT_EQ(s.DismissedNews, std::vector<std::string>{"keep"});
  EXPECT_EQ(s.HiddenNews, std::vector<std::string>{"hidden"});
}

TEST_F(UpdateCheckTest, ANewerLanguagePackSetsItsFlag) {
  LangCode = "fr";
  LangPackVersion = 3;
  for (int server : {3, 4}) {
    // Bit 17 is cleared on each turn, so that what is read afterwards comes from this description
    // alone. With pack 3 installed, 3 on the server leaves it at 0 and 4 sets it to 1.
    GeneralOptions.FlagsDOff &= ~(1u << 17);
    ReadUpdateDescription("[UI_LangPacks]\nfr=" + std::to_string(server) + "\n", Now());
    EXPECT_EQ((GeneralOptions.FlagsDOff >> 17) & 1, server > 3 ? 1u : 0u) << server;
  }
}

TEST_F(UpdateCheckTest, OnlyTheKeysSignatureOverTheExactTextPasses) {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  const std::string text = "[General]\nUpdate_Count=0\n";
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), sk);
  // Built with an explicit length, since a signature or key may contain zero bytes that would end
  // a C string early.
  const std::string signature(reinterpret_cast<char*>(sig), sizeof sig);
  UpdatePublicKey() = std::string(reinterpret_cast<char*>(pk), sizeof pk);
  EXPECT_TRUE(VerifyUpdateSignature(text, signature));
  std::string changedText = text, changedSig = signature;
  // Flipping the lowest bit turns the "n" of "[General]" into "o", the smallest possible change to
  // the text.
  changedText[3] ^= 1;
  changedSig[10] ^= 1;
  EXPECT_FALSE(VerifyUpdateSignature(changedText, signature));
  EXPECT_FALSE(VerifyUpdateSignature(text, changedSig));
  // One byte short: a signature of the wrong length has to be refused and not read past its end.
  EXPECT_FALSE(VerifyUpdateSignature(text, signature.substr(1)));
  // With no key set nothing verifies, not even the signature that passed above.
  UpdatePublicKey().clear();
  EXPECT_FALSE(VerifyUpdateSignature(text, signature));
}

TEST_F(UpdateCheckTest, OnlyASetupWithTheSignedHashRunsAtExit) {
  const std::string ran = root + "setup-ran";
  const std::string script = "#!/bin/sh\necho ran > \"" + ran + "\"\n";
  const std::string path = MakeFile("setup.run", script);
  // A well-formed digest that is not the script's. The refusal also deletes the file, which is why
  // the script is made again below.
  UpdateCheck().SetupSha256 = std::string(64, '0');
  EXPECT_FALSE(AcceptDownloadedSetup(W(path)));
  EXPECT_TRUE(PendingProgram().empty());
  EXPECT_FALSE(fs::exists(path)) << "a setup that fails its check is deleted";

  MakeFile("setup.run", script);
  UpdateCheck().SetupSha256 = FileSha256(W(path));
  ASSERT_EQ(UpdateCheck().SetupSha256.size(), 64u);
  ASSERT_TRUE(AcceptDownloadedSetup(W(path)));
  EXPECT_EQ(PendingProgram(), W(path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Accepting the setup makes it executable, and for its owner only: nobody else may read or
  // replace its contents before it runs at exit.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  RunPendingProgram();
  // The setup runs as its own process, so its marker file can be expected only once that has
  // ended.
  WaitForSpawnedPrograms();
  EXPECT_TRUE(fs::exists(ran));
  // Without a key, no setup is downloaded at all.
  UpdatePublicKey().clear();
  UpdateCheck().SetupUrl = "setup.run";
  // The refusal comes before any file is created at the target.
  EXPECT_FALSE(DownloadAndVerifySetup(W(root + "never"), nullptr, nullptr));
  EXPECT_FALSE(fs::exists(root + "never"));
}

TEST_F(UpdateCheckTest, TheOutcomeIsToldAndOnlyWebAddressesOpen) {
  // The answer is Yes in each row, so what opens depends on the address alone: the https one is
  // launched, the file one is not, although the user is told of the beta in both.
  struct {
    const char* what;
    uint8_t state;
    const char* beta;
    const char* betaUrl;
    const char* launched;
    int messageId;
  } cases[] = {
      {"latest", 3, "", "", "", 2405},
      {"beta", 3, "5.1.0.0", "https://beta.example/b", "[https://beta.example/b]\n", 2892},
      {"beta to a file", 3, "5.1.0.0", "file:///etc/passwd", "", 2892},
      {"failed", 2, "", "", "", 2294},
  };
  const std::string savedHost = MakerWebHost;
  MakerWebHost = "updates.example";
  answer = mrYes;
  for (const auto& c : cases) {
    messages.clear();
    UpdateCheck().State = c.state;
    UpdateCheck().UpdateAvailable = false;
    UpdateCheck().BetaVersion = c.beta;
    UpdateCheck().BetaUrl = c.betaUrl;
    ShowUpdateCheckOutcome();
    // Launches() has to give only what was opened since the last call, because the third row
    // expects nothing right after the second opened an address.
    EXPECT_EQ(Launches(), c.launched) << c.what;
    ASSERT_EQ(messages.size(), 1u) << c.what;
    const std::string first = Msg(c.messageId);
    // Only the first 20 characters are compared, so values filled in further on do not matter.
    EXPECT_EQ(messages[0].substr(0, 20), first.substr(0, 20)) << c.what;
  }
  MakerWebHost = savedHost;
}

TEST_F(UpdateCheckTest, TheContactingWindowNamesTheHostAndCannotBeClosed) {
  THeadlessDriver driver;
  const std::string savedHost = MakerWebHost;
  MakerWebHost = "updates.example";
  ShowContactingForm();
  TContactingForm* f = UpdateCheck().ContactingForm;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(WideToUtf8(f->Text->Caption()), "Contacting remote host updates.example. Please wait...");
  EXPECT_EQ(WideToUtf8(f->Caption()), "Check for Updates");
  EXPECT_GT(f->Text->Width(), 100);
  // The window is sized around its text: its width is the text's plus the left margin twice, and
  // the height follows the same rule with the top margin.
  EXPECT_EQ(f->Width() - f->Text->Width(), 2 * f->Text->Left());
  EXPECT_EQ(f->Height() - f->Text->Height(), 2 * f->Text->Top());
  f->Close();
  EXPECT_TRUE(f->Visible()) << "the user cannot close it";
  // Close() leaves the window standing, so this call is the one way shown to end it. It also
  // clears the shared pointer, and f is not used after it.
  HideContactingForm();
  EXPECT_EQ(UpdateCheck().ContactingForm, nullptr);
  MakerWebHost = savedHost;
}

TEST_F(UpdateCheckTest, WithThePlaceholderHostTheStartUpCheckIsLeftOut) {
  // A build without a web site would otherwise report a failed check at every start.
  ASSERT_FALSE(MakerWebSiteConfigured());
  GeneralOptions.Flags |= 0x10;
  UpdateCheckNotifications();
  // The first call goes straight to phase 2 without contacting a host; the second then has no
  // failure to turn into a notification.
  EXPECT_EQ(UpdateCheck().AutoCheckPhase, 2);
  UpdateCheckNotifications();
  EXPECT_TRUE(NotificationState().Pending.empty());
}

TEST_F(UpdateCheckTest, AnUpdatedSoundSchemeIsOneOfAnotherSize) {
  const std::string scheme = WideToUtf8(GetDataFilePath(u"Standard.qsn"));
  struct TCase {
    const char* What;
    bool Installed;
    int32_t SiteSize;
    bool Updated;
  } cases[] = {
      {"none installed: the scheme is offered, not its update", false, 12, false},
      {"the site gave no size", true, 0, false},
      {"the same size", true, 10, false},
      {"another size", true, 12, true},
  };
  for (const TCase& c : cases) {
    std::filesystem::remove(scheme);
    if (c.Installed) {
      std::filesystem::create_directories(std::filesystem::path(scheme).parent_path());
      // The temporary stream is closed at the end of the statement, so all ten bytes are on disk
      // when the size is read. A site size of 12 therefore means an update, 10 does not, and 0
      // stands for unknown.
      std::ofstream(scheme) << "0123456789";
    }
    EXPECT_EQ(StandardSchemeUpdated(c.SiteSize), c.Updated) << c.What;
  }
}

// The data folders are looked up only after the scratch home is in place, as they would otherwise
// point to the real user's. Public and hidden are created because tests put files and stamps
// there; the user's own folder is left to the step and to Put.
class AfterInstallTest : public ScratchHome {
 protected:
  std::string common, pub, hidden, user;
  void SetUp() override {
    ScratchHome::SetUp();
    common = WideToUtf8(GetDataFolder(dfkCommonData));
    pub = WideToUtf8(GetDataFolder(dfkPublicData));
    hidden = WideToUtf8(GetDataFolder(dfkHiddenData));
    user = WideToUtf8(GetDataFolder(dfkUserData));
    fs::create_directories(pub);
    fs::create_directories(hidden);
  }
  // Builds the line that opens a run in Update.log: "*" and the eight bytes of the time's double,
  // lowest byte first, as 16 hex digits. For 50 the bits are 4049000000000000, which gives
  // "*0000000000004940".
  static std::string RunLine(TDateTime t) {
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    char buf[18];
    buf[0] = '*';
    // Each call writes two digits and a terminator, and the next one overwrites that terminator.
    // The last lands at index 17, the end of the 18-byte buffer.
    for (int i = 0; i < 8; ++i) std::snprintf(buf + 1 + 2 * i, 3, "%02X", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
    return std::string(buf, 17);
  }
  void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
  }
  // A file that cannot be opened reads as an empty string, so a missing copy fails the comparison
  // with the expected text.
  std::string Read(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  }
};

TEST_F(AfterInstallTest, NewFilesOfPublicAreCopiedOnceAndNothingOutsideIt) {
  WriteInstallStamp(InstallerStampPath(), 200);
  Put(pub + "Templates/Letter.rtf", "new letter");
  Put(pub + "Templates/Kept.rtf", "new kept");
  Put(pub + "Old.txt", "from an old run");
  Put(root + "secret", "secret");
  fs::create_symlink(root + "secret", pub + "Link.txt");
  fs::create_directories(root + "elsewhere");
  Put(root + "elsewhere/Via.txt", "via a folder link");
  fs::create_directory_symlink(root + "elsewhere", pub + "Linked");
  Put(user + "Templates/Kept.rtf", "user's own");
  Put(user + "Templates/Letter.rtf", "old letter");
  // Two runs, at 50 and 150, against a user stamp of 100: only the second is looked at. In it
  // Letter.rtf replaces the user's copy, while Kept.rtf, marked with a tab and "!", leaves the
  // existing one alone. The other entries must copy nothing: a path outside the public folder, one
  // climbing out with "..", a linked file, a file behind a linked folder, and one that does not
  // exist.
  Put(common + "Update.log", RunLine(50) + "\n" + pub + "Old.txt\n" + RunLine(150) + "\n" + pub +
                                 "Templates/Letter.rtf\n" + pub + "Templates/Kept.rtf\t!\n" + root + "secret\n" + pub +
                                 "../secret\n" + pub + "Link.txt\n" + pub + "Linked/Via.txt\n" + pub + "Missing.txt\n");
  WriteInstallStamp(UserStampPath(), 100);
  RunAfterInstallStep();
  EXPECT_EQ(Read(user + "Templates/Letter.rtf"), "new letter");
  EXPECT_EQ(Read(user + "Templates/Kept.rtf"), "user's own");
  EXPECT_FALSE(fs::exists(user + "Old.txt")) << "a run older than the user's stamp";
  EXPECT_FALSE(fs::exists(user + "secret"));
  EXPECT_FALSE(fs::exists(user + "Link.txt"));
  EXPECT_FALSE(fs::exists(user + "Linked"));
  // The hidden folder's stamp brings the user's up to date: the next start does nothing.
  EXPECT_EQ(ReadInstallStamp(UserStampPath()), 200);
  // Both stamps are now 200, so the second run has to leave the user's edit alone. Without the
  // updated stamp, the new letter would overwrite it.
  Put(user + "Templates/Letter.rtf", "edited again");
  RunAfterInstallStep();
  EXPECT_EQ(Read(user + "Templates/Letter.rtf"), "edited again");
}

TEST_F(AfterInstallTest, AMissingUserStampRunsTheStepAndOldFoldersMoveLeavingBak) {
  // No user stamp is written, and that must count as older than any run: the entry of run 5 is
  // copied.
  WriteInstallStamp(InstallerStampPath(), 10);
  Put(pub + "a.txt", "a");
  Put(common + "Update.log", RunLine(5) + "\n" + pub + "a.txt\n");
  // words.dic exists in both folders and more.dic only in the old one. The current words.dic wins,
  // more.dic is carried over, and the old folder survives under the .bak name with its own
  // words.dic.
  Put(user + "Orthographe/words.dic", "old words");
  Put(user + "Spellcheck/words.dic", "current words");
  Put(user + "Orthographe/more.dic", "more");
  GeneralOptions.LastRunVer = 50001000;
  RunAfterInstallStep();
  // The last run version is a global option, so it is put back for the tests that follow.
  GeneralOptions.LastRunVer = kProgramVersion;
  EXPECT_EQ(Read(user + "a.txt"), "a");
  EXPECT_EQ(Read(user + "Spellcheck/words.dic"), "current words");
  EXPECT_EQ(Read(user + "Spellcheck/more.dic"), "more");
  EXPECT_TRUE(fs::exists(user + "Orthographe.bak/words.dic"));
  EXPECT_FALSE(fs::exists(user + "Orthographe"));
}

#include "tests/services/HttpsTestServer.h"

// Serves real descriptions and setups from a scratch folder. The program's public key is replaced
// by one made for the test, whose secret half signs in Publish, so the whole path from download to
// signature check runs unchanged.
class UpdateServerTest : public UpdateCheckTest {
 protected:
  THttpsTestServer server;
  std::string served, savedHost;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  void SetUp() override {
    UpdateCheckTest::SetUp();
    fs::create_directories(root + "srv");
    const std::string error = server.Start(root + "srv");
    ASSERT_EQ(error, "");
    served = root + "srv/root/";
    savedHost = MakerWebHost;
    // The host is known only once the server has started, so this has to follow Start.
    MakerWebHost = server.Host();
    crypto_sign_keypair(pk, sk);
    UpdatePublicKey() = std::string(reinterpret_cast<char*>(pk), sizeof pk);
  }
  void TearDown() override {
    MakerWebHost = savedHost;
    server.Stop();
    UpdateCheckTest::TearDown();
  }
  // Writes the description and a matching signature, replacing earlier ones. Both go out in binary
  // mode, so that the bytes served are exactly the bytes signed.
  void Publish(const std::string& description) {
    std::ofstream(served + "update_quorvale_en.txt", std::ios::binary) << description;
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(description.data()), description.size(), sk);
    std::ofstream(served + "update_quorvale_en.txt.sig", std::ios::binary) << std::string(reinterpret_cast<char*>(sig), sizeof sig);
  }
};

TEST_F(UpdateServerTest, ASignedDescriptionIsReadAndAChangedOneIsNot) {
  const std::string setup = "#!/bin/sh\nexit 0\n";
  std::ofstream(served + "setup.run") << setup;
  const std::string hash = FileSha256(W(served + "setup.run"));
  Publish("[General]\nUpdate_Count=1\nUpdate_URL=files/setup.run\nUpdate_SHA256=" + hash +
          "\n[Update_1]\nVersion=5.0.3.0\nRelease_Date=20240301\nDetails=new\n");
  StartUpdateCheck();
  // Finishing has to come before the state is read: 3 means the description was accepted, 2 that
  // the check failed.
  FinishUpdateCheck();
  ASSERT_EQ(UpdateCheck().State, 3);
  EXPECT_TRUE(UpdateCheck().UpdateAvailable);
  EXPECT_EQ(UpdateCheck().SetupSha256, hash);

  // Cancelling during the download asks; No lets it go on, and the checked setup is pending.
  int cancels = 0;
  answer = mrNo;
  const std::string target = root + "setup-copy.run";
  // The callback asks to cancel on its first call only. The answer No then lets the download
  // continue, so exactly one question is recorded.
  EXPECT_TRUE(DownloadAndVerifySetup(W(target), nullptr, [&] { return cancels++ == 0; }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], Msg(2895));
  EXPECT_EQ(PendingProgram(), W(target));
  ClearPendingProgram();

  // A setup that is not the one the description names never becomes pending.
  std::ofstream(served + "setup.run") << "#!/bin/sh\necho changed\n";
  // The description still carries the old script's hash, so the changed script fails. The copy
  // that the earlier download left at the target must be gone as well.
  EXPECT_FALSE(DownloadAndVerifySetup(W(target), nullptr, nullptr));
  EXPECT_TRUE(PendingProgram().empty());
  EXPECT_FALSE(fs::exists(target));

  // A changed byte in the description or in its signature fails the check.
  std::string text;
  {
    std::ifstream f(served + "update_quorvale_en.txt", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(f), {});
  }
  for (const char* file : {"update_quorvale_en.txt", "update_quorvale_en.txt.sig"}) {
    // Publishing again repairs the file damaged on the previous turn, so only one of the two is
    // wrong at a time.
    Publish(text);
    // Opened for reading and writing, since opening for output alone would empty the file. One
    // byte at offset 5 is replaced, and the close pushes it to disk before the server reads it.
    std::fstream f(served + file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(5);
    f.put('!');
    f.close();
    StartUpdateCheck();
    FinishUpdateCheck();
    EXPECT_EQ(UpdateCheck().State, 2) << file;
  }
}

TEST_F(UpdateServerTest, AFailedSetupDownloadAsksThroughTheHandshake) {
  Publish("[General]\nUpdate_URL=files/missing.run\nUpdate_SHA256=" + std::string(64, 'a') + "\n");
  StartUpdateCheck();
  FinishUpdateCheck();
  ASSERT_EQ(UpdateCheck().State, 3);
  // The download runs on a worker thread whose retry question is shown by the main thread. Abort
  // ends the retrying; the hand-over state must be back at 0 and no partial file may remain.
  answer = mrAbort;
  EXPECT_FALSE(DownloadAndVerifySetup(W(root + "missing.run"), nullptr, nullptr));
  EXPECT_FALSE(messages.empty()) << "the worker's retry question reaches the main thread";
  EXPECT_EQ(DownloadThreadStatus.State, 0);
  EXPECT_FALSE(fs::exists(root + "missing.run"));
}

// The new version's window: what changed, then the update downloaded from it. Closing it while the
// setup downloads asks first; a setup that is not the one the description names is refused.
TEST_F(UpdateServerTest, TheUpdateWindowShowsTheChangesAndDownloadsTheSetup) {
  // A plain download, a close attempt while the setup arrives, and a setup whose hash does not
  // match. The second row takes the "trickle" address, which sends slowly enough for the close
  // message to arrive during the download.
  struct Case {
    const char* name;
    bool closeDuringDownload;
    bool rightSetup;
  } cases[] = {{"downloaded", false, true}, {"closed, then No", true, true}, {"wrong setup", false, false}};
  const std::string setup = "#!/bin/sh\nexit 0\n";
  std::ofstream(served + "setup.run") << setup;
  const std::string hash = FileSha256(W(served + "setup.run"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Publish("[General]\nUpdate_Count=1\nUpdate_URL=" +
            std::string(c.closeDuringDownload ? "trickle" : "files") + "/setup.run\nUpdate_SHA256=" +
            (c.rightSetup ? hash : std::string(64, 'b')) +
            "\n[Update_1]\nVersion=5.0.3.0\nRelease_Date=20240301\nDetails=faster||smaller\n");
    StartUpdateCheck();
    FinishUpdateCheck();
    ASSERT_EQ(UpdateCheck().State, 3);
    messages.clear();
    // No answers the question about stopping the download, so the closed window row still ends
    // with an accepted setup.
    answer = mrNo;
    int closes = 0;
    UpdateCloseMainWindow = [&] { ++closes; };
    THeadlessDriver driver;
    // The step runs inside the window's modal loop, which starts only with ShowUpdateCheckOutcome
    // below; that is why it is queued beforehand.
    driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
      auto* form = dynamic_cast<TCheckUpdateForm*>(modal);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(WideToUtf8(form->Find<TLabel>("Lbl1")->Caption()).substr(0, 41), "Version 5.0.3.0 of Quorvale is available.");
      const std::string details = WideToUtf8(form->Find<TMemo>("DetailsMemo")->Text());
      EXPECT_NE(details.find("faster\r\nsmaller"), std::string::npos) << details;
      EXPECT_FALSE(form->Find<TControl>("Lbl2")->Visible());
      d.ClickButton("UpdtBtn");
      // Queued behind the click: it arrives while the setup trickles in.
      if (c.closeDuringDownload) Application().PostMessage(form, WM_CLOSE);
    });
    ShowUpdateCheckOutcome();
    // No step left over shows that the window really opened. Otherwise the checks inside the step
    // would have been skipped without notice.
    EXPECT_EQ(driver.PendingSteps(), 0u);
    ASSERT_FALSE(messages.empty());
    if (c.closeDuringDownload) {
      EXPECT_EQ(messages.front(), Msg(2895));
    }
    EXPECT_EQ(messages.back().substr(0, 30), std::string(c.rightSetup ? Msg(2246) : Msg(2896)).substr(0, 30));
    // The main window is asked to close only when a checked setup is waiting to run, and exactly
    // once.
    EXPECT_EQ(closes, c.rightSetup ? 1 : 0);
    EXPECT_EQ(PendingProgram().empty(), !c.rightSetup);
    // The path is needed to delete the downloaded file, so this comes before the pending program
    // is cleared.
    if (!PendingProgram().empty()) unlink(WideToUtf8(PendingProgram()).c_str());
    ClearPendingProgram();
    // The lambda refers to the local counter, which ends with this turn, so it must not stay
    // installed.
    UpdateCloseMainWindow = nullptr;
  }
}
