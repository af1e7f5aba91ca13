// Pictures of pasted HTML: data: addresses, srcset, scaling and floats, and the sound limits on
// what a paste may read or fetch: local files only for data from a local source and only as
// linked pictures are read, web pictures only over https, with the download setting and within a
// size limit. An HTTPS server on 127.0.0.1 serves and logs the requests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "document/DocDump.h"
#include "document/Document.h"
#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "formats/HtmlReader.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Strings.h"
#include "tests/services/HttpsTestServer.h"
#include "tests/services/ServicesTestUtil.h"
#include "tests/support/DocBuilder.h"

namespace {

std::string Base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string PasteDump(const std::string& page, const std::string& source) {
  HtmlReadSourceUrl() = Utf8ToWide(source);
  std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
  doc->Quiet = 1;
  const bool ok = LoadHtmlPage(*doc, page);
  HtmlReadSourceUrl().clear();
  return ok ? DumpDocument(*doc) : "<not read>";
}

class HtmlPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTempDir();
    TTempDir& d = *dir_;
    WriteFile(d / "root/pic.png", MakeTestPicture("png", 30, 20));
    // Over the download limit: a valid picture start and then padding.
    std::string big = MakeTestPicture("png", 2, 2);
    big.resize(static_cast<size_t>(kHtmlPictureDownloadLimit) + 4096, '\0');
    WriteFile(d / "root/big.png", big);
    WriteFile(d / "local.png", MakeTestPicture("png", 40, 10));
    WriteFile(d / "wide.png", MakeTestPicture("png", 1334, 10));
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    server_ = new THttpsTestServer();
    ASSERT_EQ(server_->Start(d.Path()), "");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  void SetUp() override {
    WriteFile(*dir_ / "log", "");
    savedFlags_ = LoadSaveOptions.Flags;
  }
  void TearDown() override { LoadSaveOptions.Flags = savedFlags_; }
  static std::string Web(const std::string& path) { return "https://" + server_->Host() + "/files/" + path; }
  static std::string Local(const std::string& name) { return *dir_ / name; }
  static bool HasPicture(const std::string& dump) { return dump.find("{shape png") != std::string::npos; }

  static TTempDir* dir_;
  static THttpsTestServer* server_;
  uint32_t savedFlags_ = 0;
};
TTempDir* HtmlPictures::dir_ = nullptr;
THttpsTestServer* HtmlPictures::server_ = nullptr;

TEST_F(HtmlPictures, WebPicturesComeOnlyWithTheSettingAndWithinTheLimit) {
  for (bool on : {true, false}) {
    LoadSaveOptions.Flags = on ? (savedFlags_ | 0x200) : (savedFlags_ & ~0x200u);
    const std::string dump = PasteDump("<p><img src=\"" + Web("pic.png") + "\" alt=\"web\"></p>", "");
    EXPECT_EQ(HasPicture(dump), on) << dump;
  }
  LoadSaveOptions.Flags = savedFlags_ | 0x200;
  // A relative address resolves against the web page it came from.
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"pic.png\">", Web("folder/../page.html"))));
  EXPECT_FALSE(HasPicture(PasteDump("<img src=\"" + Web("big.png") + "\">", "")));
  // Plain http goes over https too.
  const std::string http = "http://" + server_->Host() + "/files/pic.png";
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"" + http + "\">", "")));
  for (const char* scheme : {"ftp", "gopher"}) {
    const std::string address = std::string(scheme) + "://" + server_->Host() + "/files/pic.png";
    EXPECT_FALSE(HasPicture(PasteDump("<img src=\"" + address + "\">", ""))) << scheme;
  }
}

TEST_F(HtmlPictures, LocalFilesOnlyForLocalData) {
  const std::string img = "<img src=\"file://" + Local("local.png") + "\">";
  EXPECT_TRUE(HasPicture(PasteDump(img, "")));
  EXPECT_TRUE(HasPicture(PasteDump(img, "file://" + Local("page.html"))));
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"local.png\">", "file://" + Local("page.html"))));
  EXPECT_FALSE(HasPicture(PasteDump(img, Web("page.html"))));
  EXPECT_FALSE(HasPicture(PasteDump("<img src=\"local.png\">", "")));
  for (const std::string& path : {std::string("/etc/passwd"), Local("fifo"), Local("missing.png")})
    EXPECT_FALSE(HasPicture(PasteDump("<img src=\"file://" + path + "\">", ""))) << path;
  // No request left the machine for any of these.
  EXPECT_EQ(ReadFile(*dir_ / "log"), "");
}

TEST_F(HtmlPictures, DataSrcsetScaleAndFloat) {
  const std::string png = "data:image/png;base64," + Base64(MakeTestPicture("png", 30, 20));
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"" + png + "\">", "")));
  EXPECT_FALSE(HasPicture(PasteDump("<img src=\"data:image/png,abc\">", "")));
  EXPECT_FALSE(HasPicture(PasteDump("<img srcset=\"" + png + " 2x\">", "")));
  // srcset: 2x over 1x; 1.5x is never chosen.
  const std::string local = "file://" + Local("local.png");
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"x.png\" srcset=\"" + local + " 2x, y.png 1x\">", "")));
  EXPECT_FALSE(HasPicture(PasteDump("<img src=\"x.png\" srcset=\"" + local + " 1.5x\">", "")));
  EXPECT_TRUE(HasPicture(PasteDump("<img src=\"" + local + "\" srcset=\"x.png 1.5x\">", "")));
  // Scaled to fit the text width: 20010 twips on 9360 gives 47 %.
  const std::string wide = PasteDump("<img src=\"file://" + Local("wide.png") + "\">", "");
  EXPECT_NE(wide.find("png 1334x10 scale=47,47"), std::string::npos) << wide;
  const std::string sized = PasteDump("<img src=\"" + png + "\" width=\"60\" style=\"float: right\" alt=\"a\">", "");
  EXPECT_NE(sized.find("scale=200,200 wrap=2"), std::string::npos) << sized;
  EXPECT_NE(sized.find("911:3"), std::string::npos) << sized;
}

}  // namespace
