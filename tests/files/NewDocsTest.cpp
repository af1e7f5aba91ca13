// Names of new documents: the default names and the names proposed from the first words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/NewDocs.h"
#include "foundation/ConfigMan.h"
#include "platform/rtl/Strings.h"
#include "tests/support/DocBuilder.h"

namespace {

// Each test works on two process-wide settings, the save folders and the new-document counter,
// which are put back around it. Documents in the list stand for files already open, and Next asks
// for the name a new document would get.
class NewDocNames : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<TDoc>> open;
  void SetUp() override {
    // The third entry is the folder that the expected names start with.
    LoadSaveOptions.Paths = {u"", u"", u"/home/u/Documents/"};
    DynamicOptions.NewDocIndex = 1;
  }
  void TearDown() override {
    // The registry was handed raw pointers, so each document is unregistered before the list frees
    // it.
    for (auto& d : open) UnregisterOpenDoc(d.get());
    open.clear();
    LoadSaveOptions.Paths.clear();
    DynamicOptions.NewDocIndex = 1;
  }
  // An open document of that file.
  void Open(const std::string& path) {
    open.push_back(std::unique_ptr<TDoc>(CreateDocWithoutWindow()));
    open.back()->FileName = Utf8ToWide(path);
    RegisterOpenDoc(open.back().get());
  }
  // The document is never registered, so its name is not taken afterwards; successive calls differ
  // only through the counter.
  std::string Next(int32_t format = 0) {
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->Format = format;
    return WideToUtf8(MakeDefaultDocName(doc.get()));
  }
};

}  // namespace

TEST_F(NewDocNames, DefaultNamesCountInTheFolderOfNewDocuments) {
  EXPECT_EQ(Next(), "/home/u/Documents/Doc01.rtf");
  // The counter is shared by all formats: .txt takes 02 although only Doc01.rtf came before.
  EXPECT_EQ(Next(6), "/home/u/Documents/Doc02.txt");
  // An open name is skipped.
  Open("/home/u/Documents/Doc04.rtf");
  EXPECT_EQ(Next(), "/home/u/Documents/Doc03.rtf");
  EXPECT_EQ(Next(), "/home/u/Documents/Doc05.rtf");
  // After 99 the counter goes back to 1.
  DynamicOptions.NewDocIndex = 99;
  EXPECT_EQ(Next(), "/home/u/Documents/Doc99.rtf");
  EXPECT_EQ(Next(), "/home/u/Documents/Doc01.rtf");
  // 99 was used, then 01, which leaves 2 as the next number.
  EXPECT_EQ(DynamicOptions.NewDocIndex, 2);
}

TEST_F(NewDocNames, AfterAHundredAttemptsTheAttemptNumberIsUsed) {
  // Every two-digit name is taken, so no counter value can give a free one.
  for (int n = 1; n <= 99; ++n) {
    char name[64];
    snprintf(name, sizeof name, "/home/u/Documents/Doc%.2d.rtf", n);
    Open(name);
  }
  EXPECT_EQ(Next(), "/home/u/Documents/Doc100.rtf");
}

TEST(NewDocFirstWords, ProposedNames) {
  const std::string longSentence(150, 'a');
  struct TCase {
    const char* name;
    std::vector<std::string> pars;
    // When true, the result is the bare title, without folder or extension.
    bool keep;
    // Null stands for the name of 100 letters built below.
    const char* expected;
  } cases[] = {
      {"two sentences", {R"("First one here. Second one.")"}, false, "/docs/First one here.rtf"},
      {"leading empty paragraphs", {"", "", R"("Hello world!")"}, false, "/docs/Hello world.rtf"},
      {"an empty document", {""}, false, "/docs/Doc01.rtf"},
      {"cut to 100 characters", {"\"" + longSentence + "\""}, false, nullptr},
      {"characters not allowed in names", {R"("Q: a/b <c>?")"}, false, "/docs/Q  a b  c.rtf"},
      {"a title keeps them", {R"("Q: a/b <c>?")"}, true, "Q: a/b <c>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dump;
    for (size_t i = 0; i < c.pars.size(); ++i) dump += "par " + std::to_string(i) + " " + c.pars[i] + "\n";
    std::unique_ptr<TDoc> doc = BuildDoc(dump);
    // The path passed in supplies the folder and extension, and is itself the result when the
    // document has no words.
    const std::string got = WideToUtf8(FileNameFromFirstWords(doc.get(), u"/docs/Doc01.rtf", c.keep));
    if (c.expected)
      EXPECT_EQ(got, c.expected);
    else
      EXPECT_EQ(got, "/docs/" + std::string(100, 'a') + ".rtf");
  }
}
