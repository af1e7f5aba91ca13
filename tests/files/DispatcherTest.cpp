// The document dispatcher on the headless host: opening paths, the open list and its limit, the
// recent lists, and the names and kinds of files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Operations.h"
#include "document/Par.h"
#include "document/ParList.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/DocText.h"

namespace {

// Runs the document dispatcher against real files in a throwaway folder, with message boxes
// recorded and answered by the test. SetUp brings the state that outlives a test (recent lists,
// option flags, open counter) to a known start, and TearDown closes what is still open and puts
// the flags back. The tests write a file with Put, open it through Open, then read the open list,
// the recorded messages and the recent lists. The last test needs none of this, as it only maps
// names to kinds.
class Dispatcher : public ::testing::Test {
 protected:
  std::string root;
  std::vector<std::string> messages;
  int answer = mrNo;
  uint32_t savedGeneral = 0;

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zex-dispatcher-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return answer;
    });
    // The loop below dereferences every list, so they have to exist first; the flags are saved
    // after this so that TearDown restores settled values.
    if (!RecentLists[0]) ResetSettings();
    for (auto& list : RecentLists) list->Clear();
    savedGeneral = GeneralOptions.Flags;
    GetDocDispatcher().OpenCounter = 0;
  }
  // Documents are closed while the message hook and the folder still exist. The hook captures this
  // fixture, so it must be removed before the fixture goes.
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    GetDocDispatcher().OpenCounter = 0;
    DocOpenFlags() = 0;
    GeneralOptions.Flags = savedGeneral;
    SetMessageDlgHook(nullptr);
    SysRemoveTree(root);
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFileAtomic(root + name, bytes.data(), bytes.size());
    return root + name;
  }
  // True means a new document was opened; merely activating one that is already open gives false.
  bool Open(const std::string& path) { return GetDocDispatcher().OpenPath(Utf8ToWide(path)); }
  // Each entry is followed by a semicolon, so two entries give "a;b;" and an empty list gives "".
  static std::string Recent(int list) {
    std::string out;
    for (int i = 0; i < RecentLists[list]->Count(); ++i) out += WideToUtf8((*RecentLists[list])[i]) + ";";
    return out;
  }
};

}  // namespace

TEST_F(Dispatcher, TheSamePathOpenedTwice) {
  const std::string path = Put("a.rtf", "{\\rtf1 Hello\\par}");
  ASSERT_TRUE(Open(path));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  TDoc* first = OpenDocumentList()[0];
  EXPECT_EQ(GetActiveDoc(), first);
  // List 2 takes the file's path, list 0 its folder with the closing slash.
  EXPECT_EQ(Recent(2), path + ";");
  EXPECT_EQ(Recent(0), root + ";");
  // Not modified: activated again, no question, nothing opened.
  RecentLists[2]->Clear();
  // The spelling differs from the first path, so this passes only if paths are normalised before
  // they are compared.
  EXPECT_FALSE(Open(root + "./a.rtf"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(Recent(2), path + ";");
  // Modified: the question, and No keeps the edited document.
  first->SetModified(true);
  answer = mrNo;
  EXPECT_FALSE(Open(path));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("already being edited"), std::string::npos);
  EXPECT_EQ(OpenDocumentList()[0], first);
  // Yes reloads the file into a new document.
  answer = mrYes;
  // The list still holds one document afterwards, so the old one has been replaced and first must
  // not be used from here on.
  EXPECT_TRUE(Open(path));
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  // The old document was marked modified, so a clear flag shows that this is the reloaded one.
  EXPECT_FALSE(OpenDocumentList()[0]->Modified);
}

TEST_F(Dispatcher, TheLimitOfOpenDocuments) {
  std::vector<std::unique_ptr<TDoc>> held;
  for (int i = 0; i < kMaxOpenDocuments; ++i) {
    // held owns these documents; the open list gets only raw pointers.
    held.push_back(std::unique_ptr<TDoc>(CreateDocWithoutWindow()));
    RegisterOpenDoc(held.back().get());
  }
  const std::string path = Put("b.rtf", "{\\rtf1 B\\par}");
  EXPECT_FALSE(Open(path));
  ASSERT_EQ(messages.size(), 1u);
  // The text spells out the limit, so a change of kMaxOpenDocuments must be matched here.
  EXPECT_EQ(messages[0], "No more than 100 documents can be opened at a time.");
  // A safe copy opened as new is not counted, nor is anything while bit 15 is set.
  EXPECT_TRUE(GetDocDispatcher().OpenDocument(Utf8ToWide(path), kDetectFormat, odOpenAsNew));
  EXPECT_TRUE(OpenDocumentList().back()->UntitledFromFile);
  GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  DocOpenFlags() |= kDocOpenNoLimit;
  EXPECT_TRUE(Open(path));
  GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  // held is destroyed when the test body ends, before TearDown runs, which would otherwise pass
  // dead documents to CloseDoc.
  for (auto& d : held) UnregisterOpenDoc(d.get());
}

TEST_F(Dispatcher, ExtensionsChooseTheView) {
  // The two modes differ so that each result tells which setting was used: 2 for text and unknown
  // extensions, 0 for RTF in either case.
  DynamicOptions.ViewMode = 0;
  DynamicOptions.ViewModeTXT = 2;
  EXPECT_EQ(ViewKindForPath(u"/a/notes.xyz"), 2);
  EXPECT_EQ(ViewKindForPath(u"/a/notes.txt"), 2);
  EXPECT_EQ(ViewKindForPath(u"/a/c.RTF"), 0);
  // RTF content under an unknown extension is still read as RTF.
  DynamicOptions.ViewModeTXT = 0;
  ASSERT_TRUE(Open(Put("notes.xyz", "{\\rtf1 Hello\\par}")));
  EXPECT_EQ(OpenDocumentList().back()->Format, dfRtf);
  DynamicOptions.ViewModeTXT = 2;
}

// A word typed where an opened file puts the caret takes the formatting of the text there: a file
// that begins with a large bold heading gets the word large and bold as well, as the saved file
// shows it when opened again.
TEST_F(Dispatcher, TypingAtTheCaretOfAnOpenedFileTakesTheFormattingOfTheTextThere) {
  ASSERT_TRUE(Open(Put("heading.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Serif;}}"
                                      "\\pard\\f0\\b\\fs36 Harbour report\\par\\pard\\plain\\f1\\fs24 Body\\par}")));
  TDoc& doc = *OpenDocumentList().back();
  ASSERT_EQ(doc.Caret.Pos, (TTextPos{0, 0}));
  const WideString word = u"zephyr ";
  // The operation receives the address of word as an integer, so word must stay alive during the
  // call.
  doc.DoOperation1(okInsertString, reinterpret_cast<TOpArg>(&word));
  ASSERT_EQ(BodyText(doc), "zephyr Harbour report|Body");
  TCharFormat typed, heading;
  // The typed word fills positions 0 to 6 and the heading now starts at 7, so 2 lies in the word
  // and 12 in "Harbour".
  doc.GetCharFormat(0, 2, typed);
  doc.GetCharFormat(0, 12, heading);
  EXPECT_EQ(typed.Bold, heading.Bold);
  EXPECT_EQ(typed.Size, heading.Size);
  EXPECT_EQ(typed.Font, heading.Font);
}

TEST_F(Dispatcher, AMissingFileOpensNothing) {
  EXPECT_FALSE(Open(root + "missing.rtf"));
  EXPECT_TRUE(OpenDocumentList().empty());
  EXPECT_EQ(Recent(2), "");
}

TEST(DispatcherNames, FileKinds) {
  const struct {
    const char16_t* path;
    int32_t picture;
    bool document, web, project;
    // dfTxt is also the answer for names with no document format of their own, such as pictures
    // and web pages.
    int32_t format;
  } cases[] = {
      {u"/a/b.RTF", 255, true, false, false, dfRtf},      {u"/a/b.docx", 255, true, false, false, dfDocx},
      {u"/a/b.txt", 255, false, false, false, dfTxt},     {u"/a/b.JPEG", 3, false, false, false, dfTxt},
      {u"/a/b.png", 5, false, false, false, dfTxt},       {u"/a/b.html", 255, false, true, false, dfTxt},
      {u"/a/b.qdpr", 255, false, false, true, dfTxt},     {u"/a.d/noext", 255, false, false, false, dfTxt},
      {u"/a/b.wri", 255, true, false, false, dfWri},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    EXPECT_EQ(PictureKindFromFileName(c.path), c.picture);
    EXPECT_EQ(IsDocumentFileName(c.path), c.document);
    EXPECT_EQ(IsWebFileName(c.path), c.web);
    EXPECT_EQ(IsDocProjectFileName(c.path), c.project);
    EXPECT_EQ(FormatFromExtension(c.path), c.format);
  }
  // The round trip holds only if no two of the indexes 0 to 4 share a format.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(FormatToFilterIndex(FilterIndexToFormat(i)), i);
  EXPECT_FALSE(IsWritableFormat(dfOdt));
  EXPECT_EQ(WideToUtf8(FullPathName(u"/a/./b/../c.rtf")), "/a/c.rtf");
}
