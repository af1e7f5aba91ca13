#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "foundation/CommandLine.h"
#include "foundation/Zip.h"
#include "foundation/ConfigMan.h"
#include "foundation/Download.h"
#include "foundation/LangPacks.h"
#include "foundation/Messages.h"
#include "foundation/Sounds.h"
#include "platform/sys/Http.h"
#include "tests/services/HttpsTestServer.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/ScratchHome.h"

extern char** environ;

namespace {

struct TRecordedProgress : TProgressTarget {
  int64_t Range = -1, Position = -1;
  void SetProgressRange(int64_t max) override { Range = max; }
  void SetProgressPosition(int64_t position) override { Position = position; }
};

std::string Sha256(const std::string& path) {
  std::string out;
  RunTool("sha256sum " + Quote(path), &out);
  return out.substr(0, 64);
}

// An HTTPS server on 127.0.0.1 with a certificate made for this run; each test has its own home.
class DownloadTest : public ScratchHome {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir();
    TTempDir& d = *dir_;
    WriteFile(d / "root/big.bin", PseudoRandomBytes(300000, 11));
    WriteFile(d / "root/big.bin.v2", PseudoRandomBytes(200000, 12));
    WriteFile(d / "root/empty.bin", "");
    server_ = new THttpsTestServer();
    const std::string error = server_->Start(d.Path());
    ASSERT_EQ(error, "");
    host_ = server_->Host();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  void SetUp() override {
    ScratchHome::SetUp();
    WriteFile(*dir_ / "log", "");
  }

  std::string Root(const std::string& name) const { return *dir_ / ("root/" + name); }
  std::string Log() const { return ReadFile(*dir_ / "log"); }

  // Runs a download on a worker thread; the main thread answers each question with answer.
  bool DownloadOnWorker(const std::string& path, const WideString& local, int answer, int* questions) {
    DownloadThreadStatus.State = 1;
    bool result = false;
    std::thread worker([&] { result = DownloadFile("", host_, path, local, nullptr, 2); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (DownloadThreadStatus.State != 3 && DownloadThreadStatus.State != 4 &&
           std::chrono::steady_clock::now() < deadline) {
      if (DownloadThreadStatus.State == 5) {
        DownloadThreadStatus.State = 2;
        lastQuestion_ = DownloadThreadStatus.Text;
        ++*questions;
        DownloadThreadStatus.Result = static_cast<uint32_t>(answer);
        DownloadThreadStatus.State = 6;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    uint8_t end = DownloadThreadStatus.State;
    EXPECT_EQ(end, result ? 3 : 4);
    DownloadThreadStatus.State = 0;
    return result;
  }

  static TTempDir* dir_;
  static THttpsTestServer* server_;
  static std::string host_;
  std::string lastQuestion_;
};
TTempDir* DownloadTest::dir_ = nullptr;
THttpsTestServer* DownloadTest::server_ = nullptr;
std::string DownloadTest::host_;

}  // namespace

TEST_F(DownloadTest, FullDownloadsMatchTheirSource) {
  TTempDir t;
  TRecordedProgress p;
  ASSERT_TRUE(DownloadFile("", host_, "files/big.bin", t.W("sub/dir/big.bin"), &p, doProgressBar | doSilent));
  EXPECT_EQ(Sha256(t / "sub/dir/big.bin"), Sha256(Root("big.bin")));
  EXPECT_EQ(p.Range, 300000);
  EXPECT_EQ(p.Position, 300000);

  // Without a length the progress range is the unknown length; the download still completes.
  TRecordedProgress q;
  ASSERT_TRUE(DownloadFile("", host_, "nolength/big.bin", t.W("n.bin"), &q, doStatusBarProgress | doSilent));
  EXPECT_EQ(Sha256(t / "n.bin"), Sha256(Root("big.bin")));
  EXPECT_EQ(q.Range, kUnknownDownloadLength);

  // An empty resource gives an empty file, replacing what was there.
  WriteFile(t / "e.bin", "older");
  ASSERT_TRUE(DownloadFile("", host_, "files/empty.bin", t.W("e.bin"), nullptr, doSilent));
  EXPECT_TRUE(FileExists(t / "e.bin"));
  EXPECT_EQ(ReadFile(t / "e.bin"), "");

  // Plain http is never spoken: an "http" scheme still goes over https.
  ASSERT_TRUE(DownloadFile("http", host_, "files/big.bin", t.W("h.bin"), nullptr, doSilent));
  EXPECT_EQ(ReadFile(t / "h.bin"), ReadFile(Root("big.bin")));
  for (auto& e : std::filesystem::directory_iterator(t.Path()))  // no partial files left
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(DownloadTest, DroppedConnectionResumesAfterRetry) {
  TTempDir t;
  int questions = 0;
  ASSERT_TRUE(DownloadOnWorker("drop/big.bin", t.W("big.bin"), mrRetry, &questions));
  EXPECT_EQ(questions, 1);
  EXPECT_NE(lastQuestion_.find("Cannot connect to the remote host 127.0.0.1"), std::string::npos) << lastQuestion_;
  EXPECT_EQ(Sha256(t / "big.bin"), Sha256(Root("big.bin")));
  EXPECT_EQ(Log(), "/drop/big.bin -\n/drop/big.bin bytes=150000-\n");
}

TEST_F(DownloadTest, ChangedLengthOrIgnoredRangeRestarts) {
  TTempDir t;
  int questions = 0;
  ASSERT_TRUE(DownloadOnWorker("change/big.bin", t.W("c.bin"), mrRetry, &questions));
  EXPECT_EQ(ReadFile(t / "c.bin"), ReadFile(Root("big.bin.v2")));
  EXPECT_EQ(Log(), "/change/big.bin -\n/change/big.bin bytes=150000-\n/change/big.bin -\n");

  WriteFile(*dir_ / "log", "");
  ASSERT_TRUE(DownloadOnWorker("norange/big.bin", t.W("r.bin"), mrRetry, &questions));
  EXPECT_EQ(ReadFile(t / "r.bin"), ReadFile(Root("big.bin")));
  EXPECT_EQ(Log(), "/norange/big.bin -\n/norange/big.bin bytes=150000-\n/norange/big.bin -\n");
}

TEST_F(DownloadTest, FailuresKeepTheOldFile) {
  TTempDir t;
  struct TCase {
    const char* what;
    std::string host, path;
  } cases[] = {
      {"truncated body", host_, "truncated/big.bin"},       {"missing resource", host_, "files/none.bin"},
      {"nobody listening", "127.0.0.1:1", "files/big.bin"}, {"host with a user part", "user@" + host_, "files/big.bin"},
      {"path with a space", host_, "files/big bin"},
  };
  for (auto& c : cases) {
    WriteFile(t / "old.bin", "the old good file");
    EXPECT_FALSE(DownloadFile("", c.host, c.path, t.W("old.bin"), nullptr, doSilent)) << c.what;
    EXPECT_EQ(ReadFile(t / "old.bin"), "the old good file") << c.what;
    EXPECT_FALSE(DownloadFile("", c.host, c.path, t.W("new.bin"), nullptr, doSilent)) << c.what;
    EXPECT_FALSE(FileExists(t / "new.bin")) << c.what;
  }
  // Asked on a worker, Abort ends the transfer; on the main thread the question is asked directly.
  int questions = 0;
  EXPECT_FALSE(DownloadOnWorker("truncated/big.bin", t.W("old.bin"), mrAbort, &questions));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReadFile(t / "old.bin"), "the old good file");
  {
    TMessageLog log(mrAbort);
    EXPECT_FALSE(DownloadFile("", host_, "truncated/big.bin", t.W("old.bin"), nullptr, 2));
    ASSERT_EQ(log.Texts.size(), 1u);
    EXPECT_EQ(log.Last().find("Cannot connect to the remote host"), 0u);
  }
  EXPECT_EQ(ReadFile(t / "old.bin"), "the old good file");
  std::filesystem::remove(t / "old.bin");
  for (auto& e : std::filesystem::directory_iterator(t.Path())) ADD_FAILURE() << "left over: " << e.path();
}

// Every download has a size limit, a time limit and a way to be stopped: an endless body, a length
// over the limit, a body that trickles in and a user who stops it (also while nothing arrives) end
// the download with no file and no question (Retry would only try again).
TEST_F(DownloadTest, LimitsAndCancelEndEndlessAndTricklingDownloads) {
  TTempDir t;
  int64_t cancelAt = -1;  // stop once this many bytes arrived
  bool cancelWhenAsked = false;
  TRecordedProgress p;
  struct TCase {
    const char* What;
    const char* Path;
    int64_t MaxBytes;
    int32_t Seconds;
    int64_t CancelAt;
    bool CancelWhenAsked;
  } cases[] = {
      {"endless body over the size limit", "endless/big.bin", 100000, 60, -1, false},
      {"announced length over the size limit", "files/big.bin", 1000, 60, -1, false},
      {"trickling body over the time limit", "trickle/big.bin", -1, 2, -1, false},
      {"endless body stopped by the user", "endless/big.bin", -1, 60, 50000, false},
      {"trickling body stopped by the user", "trickle/big.bin", -1, 60, -1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile(*dir_ / "log", "");
    p = TRecordedProgress();
    cancelAt = c.CancelAt;
    cancelWhenAsked = c.CancelWhenAsked;
    TDownloadLimits limits;
    limits.MaxBytes = c.MaxBytes;
    limits.TimeLimitSeconds = c.Seconds;
    // Stopped once the response began (bytes still to come), or after some bytes.
    limits.Cancelled = [&] { return (cancelWhenAsked && p.Range >= 0) || (cancelAt >= 0 && p.Position >= cancelAt); };
    TMessageLog log(mrRetry);
    EXPECT_FALSE(DownloadFile("", host_, c.Path, t.W("out.bin"), &p, doProgressBar, limits));
    EXPECT_TRUE(log.Texts.empty()) << log.Last();
    if (c.MaxBytes >= 0) {
      EXPECT_LE(p.Position, c.MaxBytes);
    }
    EXPECT_EQ(Log(), std::string("/") + c.Path + " -\n");
    for (auto& e : std::filesystem::directory_iterator(t.Path())) ADD_FAILURE() << "left over: " << e.path();
  }
}

TEST_F(DownloadTest, CertificatesAreChecked) {
  TTempDir t;
  std::string saved = HttpCAFile;
  HttpCAFile = "/etc/ssl/certs/ca-certificates.crt";  // the system's roots do not know our server
  EXPECT_FALSE(DownloadFile("", host_, "files/big.bin", t.W("x.bin"), nullptr, doSilent));
  HttpCAFile = saved;
  EXPECT_FALSE(FileExists(t / "x.bin"));
}

TEST_F(DownloadTest, LanguagePackIsFetchedOnRequest) {
  TTempDir t;
  WriteFile(t / "General.txt", "135 Fermer\n");
  {
    TZipFile zip;
    ASSERT_TRUE(zip.Open(Utf8ToWide(Root("fr.zip"))));
    ASSERT_TRUE(zip.AddFile(t.W("General.txt"), u"General.txt"));
    ASSERT_TRUE(zip.Close());
  }
  std::string savedHost = MakerWebHost;
  MakerWebHost = host_;
  const std::string english = Msg(135);
  LinkLanguagePacks();
  const std::string settings = DataPath("Quorvale.ini");

  // The uilp switch asks for a language; its pack is fetched while the settings are opened.
  WriteFile(settings, "[General]\r\nUI_Lang=de\r\n");
  SetSwitch(swInterfaceLanguage, u"fr");
  OpenSettings();
  EXPECT_EQ(GeneralOptions.UI_Lang, "fr");
  EXPECT_TRUE(LangIsFrench);
  EXPECT_FALSE(HasSwitch(swInterfaceLanguage));
  EXPECT_EQ(std::string(Msg(135)), "Fermer");
  EXPECT_TRUE(FileExists(DataPath("Lang/fr.zip")));
  EXPECT_EQ(Log(), "/lang/fr.zip -\n");

  // The refresh bit of "FlagsDOff" deletes the pack and fetches it again, once.
  WriteFile(settings, "[General]\r\nUI_Lang=fr\r\nFlagsDOff=131073\r\n");
  OpenSettings();
  EXPECT_EQ(GeneralOptions.FlagsDOff, 1u);
  EXPECT_EQ(std::string(Msg(135)), "Fermer");
  EXPECT_EQ(Log(), "/lang/fr.zip -\n/lang/fr.zip -\n");

  // A pack the server does not have: English, and no file.
  WriteFile(settings, "[General]\r\nUI_Lang=fr\r\n");
  SetSwitch(swInterfaceLanguage, u"pl");
  OpenSettings();
  EXPECT_EQ(GeneralOptions.UI_Lang, "");
  EXPECT_EQ(std::string(Msg(135)), english);
  EXPECT_FALSE(FileExists(DataPath("Lang/pl.zip")));
  // A code that is not an interface language never reaches the server.
  SetSwitch(swInterfaceLanguage, u"../files/big.bin");
  OpenSettings();
  EXPECT_EQ(GeneralOptions.UI_Lang, "");
  EXPECT_EQ(Log(), "/lang/fr.zip -\n/lang/fr.zip -\n/lang/pl.zip -\n");

  ClosePack();
  RestoreEnglishMessages();
  SettingsStore.reset();
  MakerWebHost = savedHost;
}

TEST_F(DownloadTest, StandardSchemeIsFetchedAndLoaded) {
  WriteFile(Root("Standard.qsn"),
            ContainerSignature(kSoundSchemeSignature) + ContainerElement("SOUND", ContainerElement("EVENT", "START")));
  std::string savedHost = MakerWebHost;
  MakerWebHost = host_;
  SoundManager = new TSoundManager();
  SoundSettings->DisabledEvents.push_back(200);
  {
    // Without force the user is asked first; No leaves everything as it was.
    TMessageLog no(mrNo);
    EXPECT_FALSE(DownloadStandardScheme(false));
    EXPECT_EQ(no.Texts.size(), 1u);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(SoundSettings->DisabledEvents.size(), 1u);
  }
  {
    TMessageLog yes(mrYes);
    EXPECT_TRUE(DownloadStandardScheme(false));
    EXPECT_EQ(yes.Last(), Msg(SAskDownloadStandardScheme));
  }
  EXPECT_EQ(Log(), "/download/sounds/Standard.qsn -\n");
  EXPECT_EQ(SoundSettings->SchemeName, "Standard.qsn");
  EXPECT_TRUE(SoundSettings->DisabledEvents.empty());
  EXPECT_EQ(SoundManager->Scheme->Samples.size(), 1u);
  {
    // With the file present, no question and no download; force fetches it again.
    TMessageLog log(mrYes);
    EXPECT_FALSE(DownloadStandardScheme(false));
    EXPECT_TRUE(DownloadStandardScheme(true));
    EXPECT_TRUE(log.Texts.empty());
  }
  EXPECT_EQ(Log(), "/download/sounds/Standard.qsn -\n/download/sounds/Standard.qsn -\n");
  delete SoundManager;
  SoundManager = nullptr;
  MakerWebHost = savedHost;
}
