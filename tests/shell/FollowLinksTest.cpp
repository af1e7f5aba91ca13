// Following hyperlinks of a document: every target goes through the one link opener, which hands
// only web, file-transfer and mail addresses to the launcher directly, asks before opening files
// that may run something, and refuses other schemes; relative targets arrive absolute, taken from
// the document's folder, and the process's current directory never changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "document/Document.h"
#include "document/FieldCodes.h"
#include "document/StandIns.h"
#include "document/Words.h"
#include "platform/rtl/Strings.h"
#include "tests/shell/RecordingLauncher.h"

namespace {

std::string CurrentDir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

class FollowLinkTest : public OpenLinkTest {
 protected:
  std::unique_ptr<TDoc> doc;
  std::string folder;

  void SetUp() override {
    OpenLinkTest::SetUp();
    EnsureCharClasses();
    folder = files + "/docs";
    std::filesystem::create_directories(folder);
    doc.reset(CreateDocWithoutWindow());
    doc->FileName = Utf8ToWide(folder + "/letter.rtf");
    doc->Par(0)->AppendText(u"link");
    doc->Par(0)->AppendCode(icSpecialChar, scContainerBreak);
  }
  void TearDown() override {
    doc.reset();
    OpenLinkTest::TearDown();
  }
  TField* LinkTo(const WideString& target, const WideString& location) {
    TField* f = TField::CreateType(ftHyperlink);
    f->Code = BuildHyperlinkField(target, location, u"");
    doc->InsertFieldCodes(f, {0, 0}, {0, 4});
    return f;
  }
};

}  // namespace

TEST_F(FollowLinkTest, TargetsReachTheLauncherOnlyThroughTheLinkOpener) {
  std::string png = folder + "/pic.png";
  std::ofstream(png) << "x";
  std::ofstream(folder + "/notes.xyz") << "x";
  std::ofstream(folder + "/tool.desktop") << "[Desktop Entry]\n";
  std::ofstream(folder + "/run.sh") << "#!/bin/sh\n";
  chmod((folder + "/run.sh").c_str(), 0755);
  struct {
    std::string target, location;
    int answer;
    bool asked;        // a question or an error was shown
    std::string argv;  // what the launcher got; empty = not started
  } cases[] = {
      {"http://example.com/a?q=$(id);touch " + root + "/pwned", "", mrNo, false,
       "[http://example.com/a?q=$(id);touch " + root + "/pwned]\n"},
      {"https://example.com/x", "part", mrNo, false, "[https://example.com/x#part]\n"},
      {"mailto:someone@example.com", "", mrNo, false, "[mailto:someone@example.com]\n"},
      {"ftp://files.example.com/f", "", mrNo, false, "[ftp://files.example.com/f]\n"},
      {"file://" + png, "", mrNo, false, "[" + png + "]\n"},
      {"pic.png", "", mrNo, false, "[" + png + "]\n"},
      {"./pic.png", "", mrNo, false, "[" + folder + "/./pic.png]\n"},
      {"notes.xyz", "", mrNo, true, ""},
      {"notes.xyz", "", mrYes, true, "[" + folder + "/notes.xyz]\n"},
      {"javascript:alert(1)", "", mrYes, true, ""},
      {"smb://server/share", "", mrYes, true, ""},
      {"tool.desktop", "", mrNo, true, ""},
      {"run.sh", "", mrNo, true, ""},
  };
  const std::string cwd = CurrentDir();
  for (const auto& c : cases) {
    messages.clear();
    answer = c.answer;
    TField* link = LinkTo(Utf8ToWide(c.target), Utf8ToWide(c.location));
    doc->FollowHyperlink(link);
    EXPECT_EQ(Launches(), c.argv) << c.target;
    EXPECT_EQ(!messages.empty(), c.asked) << c.target;
    EXPECT_EQ(CurrentDir(), cwd) << c.target;
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/pwned"));
}

TEST_F(FollowLinkTest, ALinkIntoAnOpenDocumentShowsItsBookmark) {
  std::unique_ptr<TDoc> other(CreateDocWithoutWindow());
  other->FileName = Utf8ToWide(folder + "/other.rtf");
  other->Par(0)->AppendText(u"one two");
  other->Par(0)->AppendCode(icSpecialChar, scContainerBreak);
  other->InsertFieldCodes(TField::CreateWithCode(u"Two"), {0, 4}, {0, 7});
  RegisterOpenDoc(other.get());
  answer = mrNo;  // the question about opening the file is answered No; the open one is shown
  doc->FollowHyperlink(LinkTo(u"other.rtf", u"Two"));
  UnregisterOpenDoc(other.get());
  EXPECT_EQ(other->Caret.Pos.Offset, 4);
  EXPECT_EQ(Launches(), "");
}
