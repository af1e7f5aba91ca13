// The save dialogs' name and type: a type chosen in the type box gives the name its extension, a
// name typed with a known extension chooses its type, and a chosen file that exists is asked about
// before anything replaces it (No shows the dialog again, the document's own file is not asked
// about).
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Dialogs.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/UiConsts.h"
#include "tests/support/TestFolders.h"

namespace {

const std::vector<TFileFilter> kDocTypes = {
    {"Rich Text Format", "*.rtf"}, {"MS Word DOC", "*.doc"}, {"MS Word DOCX", "*.docx"},
    {"Web Page", "*.htm;*.html"},  {"Plain Text", "*.txt"},  {"All files", "*.*"},
};
constexpr int kRtf = 0, kDoc = 1, kDocx = 2, kWeb = 3, kTxt = 4, kAll = 5;

TEST(SaveDialogNames, ChoosingATypeGivesTheNameItsExtension) {
  const struct {
    const char* Name;
    int Type;
    const char* Expected;
  } cases[] = {
      {"letter.rtf", kDocx, "letter.docx"},
      {"letter.DOCX", kRtf, "letter.rtf"},
      {"letter.docx", kDoc, "letter.doc"},  // ".doc" is not mistaken inside ".docx"
      {"letter.doc", kDocx, "letter.docx"},
      {"letter.rtf", kRtf, "letter.rtf"},
      {"page.html", kWeb, "page.html"},  // the type's second extension is kept
      {"page.html", kTxt, "page.txt"},
      {"letter", kDocx, "letter.docx"},
      {"letter.", kDocx, "letter.docx"},
      {"Report v1.2", kDocx, "Report v1.2.docx"},  // an extension no type names is part of the name
      {"notes.abc", kRtf, "notes.abc.rtf"},
      {"/home/u/my.folder/letter", kTxt, "/home/u/my.folder/letter.txt"},
      {"/home/u/my.folder/letter.rtf", kTxt, "/home/u/my.folder/letter.txt"},
      {".profile", kTxt, ".profile.txt"},
      {"", kDocx, ""},
      {"letter.rtf", kAll, "letter.rtf"},  // a type without an extension of its own
      {"letter.rtf", 17, "letter.rtf"},    // no such type
      {"letter.rtf", -1, "letter.rtf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameForFilter(kDocTypes, c.Type, c.Name), c.Expected) << c.Name << " with type " << c.Type;
}

TEST(SaveDialogNames, AKnownExtensionNamesItsType) {
  const struct {
    const char* Name;
    int Type;
  } cases[] = {
      {"hello.docx", kDocx}, {"HELLO.DocX", kDocx}, {"a.doc", kDoc},     {"a.rtf", kRtf},
      {"page.htm", kWeb},    {"page.html", kWeb},   {"a.txt.rtf", kRtf}, {"/x.docx/letter", -1},
      {"letter", -1},        {"letter.", -1},       {"notes.abc", -1},   {".txt", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FilterIndexOfName(kDocTypes, c.Name), c.Type) << c.Name;
}

TEST(SaveDialogNames, TheChoiceIsSettledOnTheNameItsExtensionOrTheType) {
  const struct {
    const char* Path;
    int Type;
    const char* ExpectedPath;
    int ExpectedType;
  } cases[] = {
      // A name typed with the extension of a known type chooses that type.
      {"/d/hello.docx", kRtf, "/d/hello.docx", kDocx},
      {"/d/hello.rtf", kDocx, "/d/hello.rtf", kRtf},
      {"/d/hello.TXT", kDoc, "/d/hello.TXT", kTxt},
      // Any other name takes the chosen type's extension.
      {"/d/hello", kDocx, "/d/hello.docx", kDocx},
      {"/d/hello.abc", kDocx, "/d/hello.abc.docx", kDocx},
      {"/d/hello.abc", kAll, "/d/hello.abc", kAll},
  };
  for (const auto& c : cases) {
    TFileDialogRequest r;
    r.Save = true;
    r.Filters = kDocTypes;
    r.Path = c.Path;
    r.FilterIndex = c.Type;
    SettleSaveChoice(r);
    EXPECT_EQ(r.Path, c.ExpectedPath) << c.Path;
    EXPECT_EQ(r.FilterIndex, c.ExpectedType) << c.Path;
  }
}

// The chooser's answers and the question's, in order; every run of the chooser and every
// question noted.
class ReplaceQuestion : public ::testing::Test {
 protected:
  std::string root;
  std::deque<std::string> chosen;  // names the chooser answers; Cancel when none is left
  std::deque<int> replies;         // answers to the question; Cancel when none is left
  std::vector<std::string> shown;  // the names the chooser was shown
  std::vector<std::string> asked;  // the questions

  void SetUp() override {
    char tmpl[] = "/tmp/zex-filedialogs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SetFileDialogHook([this](TFileDialogRequest& r) {
      shown.push_back(r.FileName);
      if (chosen.empty()) return false;
      r.Path = chosen.front();
      chosen.pop_front();
      return true;
    });
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t buttons) {
      asked.push_back(text);
      EXPECT_EQ(buttons, mbYes | mbNo);
      if (replies.empty()) return static_cast<int>(mrCancel);
      const int a = replies.front();
      replies.pop_front();
      return a;
    });
  }
  void TearDown() override {
    SetFileDialogHook(nullptr);
    SetMessageDlgHook(nullptr);
    SysRemoveTree(root);
  }
  TFileDialogRequest SaveRequest() {
    TFileDialogRequest r;
    r.Save = true;
    r.Folder = root;
    r.FileName = "new.rtf";
    r.Filters = kDocTypes;
    return r;
  }
};

TEST_F(ReplaceQuestion, AnExistingFileIsAskedAboutAndNoShowsTheDialogAgain) {
  std::ofstream(root + "other.docx") << "the user's other file";
  const struct {
    const char* What;
    std::vector<std::string> Chosen;
    std::vector<int> Replies;
    bool Ok;
    std::string Path;
    size_t Questions;
    size_t Runs;
  } cases[] = {
      {"Yes replaces", {"other.docx"}, {mrYes}, true, root + "other.docx", 1, 1},
      {"No, then Cancel in the dialog", {"other.docx"}, {mrNo}, false, "", 1, 2},
      {"No, then another name", {"other.docx", "fresh.docx"}, {mrNo}, true, root + "fresh.docx", 1, 2},
      {"the question cancelled", {"other.docx"}, {mrCancel}, false, "", 1, 1},
      // The name is completed before the question: "other" of type DOCX is the existing file.
      {"a name completed to the file", {"other"}, {mrNo}, false, "", 1, 2},
      {"a new name asks nothing", {"fresh.docx"}, {}, true, root + "fresh.docx", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    chosen.assign(c.Chosen.begin(), c.Chosen.end());
    replies.assign(c.Replies.begin(), c.Replies.end());
    shown.clear();
    asked.clear();
    TFileDialogRequest r = SaveRequest();
    r.FilterIndex = kDocx;
    EXPECT_EQ(ExecuteFileDialog(r), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(r.Path, c.Path);
    }
    ASSERT_EQ(asked.size(), c.Questions);
    if (!asked.empty()) {
      EXPECT_NE(asked[0].find(root + "other.docx"), std::string::npos) << asked[0];
    }
    ASSERT_EQ(shown.size(), c.Runs);
    // Shown again, the dialog proposes the name the user chose.
    if (c.Runs > 1) {
      EXPECT_EQ(shown[1], root + "other.docx");
    }
  }
  EXPECT_EQ(ReadWholeFile(root + "other.docx"), "the user's other file");
}

TEST_F(ReplaceQuestion, TheOwnFileAndOpenDialogsAskNothing) {
  std::ofstream(root + "own.rtf") << "the document's own file";
  TFileDialogRequest save = SaveRequest();
  save.OwnFile = root + "own.rtf";
  chosen = {"own.rtf"};
  EXPECT_TRUE(ExecuteFileDialog(save));
  EXPECT_EQ(save.Path, root + "own.rtf");
  TFileDialogRequest open;
  open.Folder = root;
  chosen = {"own.rtf"};
  EXPECT_TRUE(ExecuteFileDialog(open));
  EXPECT_TRUE(asked.empty()) << asked[0];
}

}  // namespace
