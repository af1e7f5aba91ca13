// Linked pictures (INCLUDEPICTURE fields) after a load: asked for once, read only with consent,
// only from regular files outside the system folders and, with the download setting, from the
// web (each address once). An HTTPS server on 127.0.0.1 logs the requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "document/DocDump.h"
#include "document/Document.h"
#include "document/StandIns.h"
#include "files/DocLoad.h"
#include "files/PictureLinks.h"
#include "files/ReadContext.h"
#include "foundation/ConfigMan.h"
#include "foundation/ServicesStandIn.h"
#include "platform/sys/Http.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/services/HttpsTestServer.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/DocBuilder.h"

extern char** environ;

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PictureLinksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir();
    TTempDir& d = *dir_;
    WriteFile(d / "root/pic.png", MakeTestPicture("png", 30, 20));
    WriteFile(d / "local.png", MakeTestPicture("png", 40, 10));
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (d / "zero-link").c_str()), 0);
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
    WriteFile(*dir_ / "log", "");
    savedFlags_ = LoadSaveOptions.Flags;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      questions_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    SetMessageDlgHook(nullptr);
    LoadSaveOptions.Flags = savedFlags_;
    QuietLoads() = false;
    DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenTemplate);
  }

  static std::string Link(int n, const std::string& source) {
    return "{field< #" + std::to_string(n) + " kind 0 type 67 \"INCLUDEPICTURE \\\"" + source +
           "\\\"\"}{shape png 1x1}{field> #" + std::to_string(n) + " kind 0}";
  }
  // A document linking to a local PNG, /etc/passwd, /dev/zero, a link to it, a FIFO and, twice, a
  // picture on the server.
  std::unique_ptr<TDoc> BuildLinkingDoc() {
    const std::string web = "https://" + host_ + "/files/pic.png";
    const std::string par = "\"a\"" + Link(0, *dir_ / "local.png") + Link(1, "/etc/passwd") + Link(2, "/dev/zero") +
                            Link(3, *dir_ / "zero-link") + Link(4, *dir_ / "fifo") + Link(5, web) + Link(6, web) + "\"b\"";
    return BuildPars({par});
  }

  // Resolves the document's links as a load of doc.rtf beside the served files does.
  static void Resolve(TDoc& doc) {
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(*dir_ / "doc.rtf");
    TDocReadContext ctx;
    ctx.Doc = &doc;
    ctx.Options = &options;
    ResolvePictureLinks(ctx);
  }

  static TTempDir* dir_;
  static THttpsTestServer* server_;
  static std::string host_;
  uint32_t savedFlags_ = 0;
  int answer_ = mrYes;
  std::vector<std::string> questions_;
};
TTempDir* PictureLinksTest::dir_ = nullptr;
THttpsTestServer* PictureLinksTest::server_ = nullptr;
std::string PictureLinksTest::host_;

TEST_F(PictureLinksTest, ConsentAndSettingDecideWhatIsEmbedded) {
  const struct {
    const char* name;
    int answer;
    bool downloads;
    int localPictures, webPictures, placeholders, requests;
  } cases[] = {
      {"without consent nothing is read", mrNo, true, 0, 0, 7, 0},
      {"with consent and downloads", mrYes, true, 1, 2, 4, 1},
      {"with consent, downloads off", mrYes, false, 1, 0, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(*dir_ / "log", "");
    questions_.clear();
    answer_ = c.answer;
    LoadSaveOptions.Flags = c.downloads ? (savedFlags_ | 0x200) : (savedFlags_ & ~0x200u);
    std::unique_ptr<TDoc> doc = BuildLinkingDoc();
    Resolve(*doc);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].find("7 pictures"), std::string::npos) << questions_[0];
    const std::string dump = DumpDocument(*doc);
    EXPECT_EQ(Count(dump, "shape png 40x10"), c.localPictures) << dump;
    EXPECT_EQ(Count(dump, "shape png 30x20"), c.webPictures) << dump;
    EXPECT_EQ(Count(dump, "shape png 1x1"), c.placeholders) << dump;
    // Resolved fields are dissolved; the others keep their code.
    EXPECT_EQ(Count(dump, "{field< #"), c.placeholders) << dump;
    EXPECT_EQ(Count(ReadFile(*dir_ / "log"), "/files/pic.png"), c.requests);
  }
}

TEST_F(PictureLinksTest, QuietLoadsAskAndResolveNothing) {
  const struct {
    const char* name;
    bool docQuiet, quietLoads, memory, tmpl;
  } cases[] = {
      {"preview", true, false, false, false},
      {"batch conversion", false, true, false, false},
      {"memory block", false, false, true, false},
      {"template", false, false, false, true},
  };
  LoadSaveOptions.Flags = savedFlags_ | 0x200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    questions_.clear();
    std::unique_ptr<TDoc> doc = BuildLinkingDoc();
    doc->Quiet = c.docQuiet ? 1 : 0;
    QuietLoads() = c.quietLoads;
    if (c.tmpl)
      DocOpenFlags() |= kDocOpenTemplate;
    else
      DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenTemplate);
    TDocOpeningOptions options;
    options.Path = Utf8ToWide(*dir_ / "doc.rtf");
    options.Kind = c.memory ? 1 : 0;
    TDocReadContext ctx;
    ctx.Doc = doc.get();
    ctx.Options = &options;
    ResolvePictureLinks(ctx);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(Count(DumpDocument(*doc), "shape png 1x1"), 7);
    QuietLoads() = false;
  }
  EXPECT_EQ(ReadFile(*dir_ / "log"), "");
}

// An RTF file read from disk: the fields the reader made are resolved after the load with one
// question, a relative path against the file's folder, each address fetched once in each load.
// The same bytes read from memory (a quiet load) ask and fetch nothing.
TEST_F(PictureLinksTest, AnRtfFileLoadResolvesItsLinks) {
  LoadSaveOptions.Flags = savedFlags_ | 0x200;
  const std::string web = "https://" + host_ + "/files/pic.png";
  auto link = [](const std::string& source) {
    return "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + source + "\"}{\\fldrslt }}";
  };
  const std::string rtf = "{\\rtf1 a" + link("local.png") + link("/etc/passwd") + link("/dev/zero") +
                          link(*dir_ / "fifo") + link(web) + link(web) + "b\\par}";
  WriteFile(*dir_ / "doc.rtf", rtf);
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    questions_.clear();
    std::unique_ptr<TDoc> doc = LoadRtfFile(*dir_ / "doc.rtf");
    ASSERT_TRUE(doc);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].find("6 pictures"), std::string::npos) << questions_[0];
    const std::string dump = DumpDocument(*doc);
    EXPECT_EQ(Count(dump, "shape png 40x10"), 1) << dump;
    EXPECT_EQ(Count(dump, "shape png 30x20"), 2) << dump;
    EXPECT_EQ(Count(dump, "{field< #"), 3) << dump;
    EXPECT_EQ(Count(ReadFile(*dir_ / "log"), "/files/pic.png"), load);
  }
  questions_.clear();
  std::unique_ptr<TDoc> doc = LoadRtfMemory(rtf);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(Count(DumpDocument(*doc), "{field< #"), 6);
  EXPECT_EQ(Count(ReadFile(*dir_ / "log"), "/files/pic.png"), 2);
}

// A picture address whose body never ends does not hold the load: Esc on the load's progress stops
// the download, the field keeps its placeholder and the addresses after it are not fetched.
TEST_F(PictureLinksTest, EscStopsADownloadThatNeverEnds) {
  LoadSaveOptions.Flags = savedFlags_ | 0x200;
  ProgressStopRequest() = false;
  const std::string endless = "https://" + host_ + "/endless/pic.png", web = "https://" + host_ + "/files/pic.png";
  // Fields resolve last to first: the endless one is fetched first.
  std::unique_ptr<TDoc> doc = BuildPars({"\"a\"" + Link(0, web) + Link(1, endless) + "\"b\""});
  std::thread esc([&] {
    for (int i = 0; i < 3000 && ReadFile(*dir_ / "log").find("/endless/") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ProgressStopRequest() = true;
  });
  Resolve(*doc);
  esc.join();
  ProgressStopRequest() = false;
  const std::string dump = DumpDocument(*doc);
  EXPECT_EQ(Count(dump, "shape png 1x1"), 2) << dump;
  EXPECT_EQ(Count(dump, "{field< #"), 2) << dump;
  EXPECT_EQ(ReadFile(*dir_ / "log"), "/endless/pic.png -\n");
}

// A field whose result is a real picture keeps it without asking; a rule-like one is a placeholder.
TEST_F(PictureLinksTest, RealPicturesStayWithoutAQuestion) {
  std::unique_ptr<TDoc> doc = BuildPars(
      {R"("a"{field< #0 kind 0 type 67 "INCLUDEPICTURE \"/nowhere/x.png\""}{shape png 40x30}{field> #0 kind 0}"b")"});
  TDocOpeningOptions options;
  TDocReadContext ctx;
  ctx.Doc = doc.get();
  ctx.Options = &options;
  ResolvePictureLinks(ctx);
  EXPECT_TRUE(questions_.empty());
  const std::string dump = DumpDocument(*doc);
  EXPECT_EQ(Count(dump, "{field<"), 0) << dump;
  EXPECT_EQ(Count(dump, "shape png 40x30"), 1) << dump;
}

}  // namespace
