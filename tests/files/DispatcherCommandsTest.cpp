// The dispatcher's work over several documents on the headless host: side by side, dropped files,
// sending (copies, ZIP, mail through a recording xdg-email), OpenLink's use of the dispatcher, and
// the document bar's order and the dialogs' type list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/ui/FileDialogs.h"
#include "tests/files/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestFolders.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DispatcherCommands : public ::testing::Test {
 protected:
  std::string root, temp, savedHome, savedCache, savedPath;
  std::vector<std::string> messages;

  void SetUp() override {
    char tmpl[] = "/tmp/zex-dispcmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    if (const char* h = getenv("HOME")) savedHome = h;
    if (const char* c = getenv("XDG_CACHE_HOME")) savedCache = c;
    if (const char* p = getenv("PATH")) savedPath = p;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    ResetPathState();
    if (!RecentLists[0]) ResetSettings();
    temp = WideToUtf8(GetTempFolder());
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrNo);
    });
    GetDocDispatcher().OpenCounter = 0;
  }
  void TearDown() override {
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
    GetDocDispatcher().OpenCounter = 0;
    DocOpenFlags() = 0;
    SetMessageDlgHook(nullptr);
    setenv("HOME", savedHome.c_str(), 1);
    setenv("PATH", savedPath.c_str(), 1);
    if (savedCache.empty())
      unsetenv("XDG_CACHE_HOME");
    else
      setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    ResetPathState();
    SysRemoveTree(root);
  }
  std::string Put(const std::string& name, const std::string& text) {
    std::unique_ptr<TDoc> doc = BuildPars({"\"" + text + "\""});
    const std::string rtf = WriteRtfToString(*doc, {});
    WriteFileAtomic(root + name, rtf.data(), rtf.size());
    return root + name;
  }
  TDoc* Open(const std::string& path) {
    if (!GetDocDispatcher().OpenPath(Utf8ToWide(path))) return nullptr;
    return FindDocByPath(Utf8ToWide(path));
  }
  // An xdg-email on PATH that records its arguments, and the content of each file it was given.
  std::string InstallMailShim(int exitCode) {
    const std::string bin = root + "bin/";
    SysForceDirectories(bin);
    const std::string log = root + "mail.log";
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                               "'; if [ -f \"$a\" ]; then printf 'content:' >> '" + log + "'; cat \"$a\" | wc -c >> '" +
                               log + "'; fi; done\nexit " + std::to_string(exitCode) + "\n";
    WriteFileAtomic(bin + "xdg-email", script.data(), script.size());
    chmod((bin + "xdg-email").c_str(), 0755);
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    return log;
  }
};

}  // namespace

// Closing one of two documents side by side gives the other back its placement, state and zoom.
TEST_F(DispatcherCommands, SideBySideAndBack) {
  TDoc* a = Open(Put("a.rtf", "Left"));
  TDoc* b = Open(Put("b.rtf", "Right"));
  ASSERT_TRUE(a && b);
  a->Form->SetPlacement(TRect{10, 10, 500, 400});
  a->Form->WindowState = 2;
  a->SetZoom(150);
  b->Form->SetPlacement(TRect{30, 40, 330, 440});
  b->Form->WindowState = 0;
  b->SetZoom(75);
  b->SetViewKind(1);
  GeneralOptions.SideBySide_Zoom = 90;
  GeneralOptions.SideBySide_ZoomKind = 0;
  ShowDocsSideBySide(a, b);
  EXPECT_TRUE(DocOpenFlags() & kDocOpenSideBySide);
  const TRect area = MainClientRect();
  const int32_t middle = (area.right - 4) / 2;
  EXPECT_EQ(a->Form->Placement, (TRect{0, 0, middle, area.bottom - 4}));
  EXPECT_EQ(b->Form->Placement, (TRect{middle, 0, area.right - 4, area.bottom - 4}));
  EXPECT_EQ(a->Form->WindowState, 0);
  EXPECT_EQ(a->Zoom, 90);
  EXPECT_EQ(b->Zoom, 90);
  EXPECT_EQ(b->ViewKind, a->ViewKind);
  EXPECT_EQ(GetActiveDoc(), a);
  // Shown again (the pair is already shown): what was saved stays the windows' own.
  ShowDocsSideBySide(a, b);
  GetDocDispatcher().CloseDoc(a, true);
  EXPECT_FALSE(DocOpenFlags() & kDocOpenSideBySide);
  EXPECT_EQ(b->Form->Placement, (TRect{30, 40, 330, 440}));
  EXPECT_EQ(b->Form->WindowState, 2);  // maximised with the first
  EXPECT_EQ(b->Zoom, 75);
  EXPECT_EQ(SideBySide().Docs[0], nullptr);
  GeneralOptions.SideBySide_Zoom = 100;
  GeneralOptions.SideBySide_ZoomKind = 2;
}

// A dropped symbolic link and a dropped desktop shortcut open their targets.
TEST_F(DispatcherCommands, DroppedLinksOpenTheirTargets) {
  const std::string a = Put("a.rtf", "Through a link");
  const std::string b = Put("b.rtf", "Through a shortcut");
  ASSERT_EQ(symlink(a.c_str(), (root + "link.rtf").c_str()), 0);
  ASSERT_TRUE(CreateShellLink(Utf8ToWide(root + "b.desktop"), Utf8ToWide(b), nullptr, nullptr, Utf8ToWide(root)));
  OpenDroppedFiles({Utf8ToWide(root + "link.rtf"), Utf8ToWide(root + "b.desktop")}, 0);
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  EXPECT_EQ(WideToUtf8(OpenDocumentList()[0]->FileName), a);
  EXPECT_EQ(WideToUtf8(OpenDocumentList()[1]->FileName), b);
  EXPECT_NE(WideToUtf8(DocumentText(*OpenDocumentList()[1])).find("Through a shortcut"), std::string::npos);
}

// The mail client gets one --attach per file, as separate arguments, copies in a private folder
// that is gone afterwards; a second file of one name is sent as "name (2).ext". A client that
// fails, or none at all, gives the error.
TEST_F(DispatcherCommands, SendingFilesByMail) {
  const std::string log = InstallMailShim(0);
  SysForceDirectories(root + "other");
  const std::string a = Put("report; rm -rf ~.rtf", "One");
  const std::string b = root + "other/report; rm -rf ~.rtf";
  WriteFileAtomic(b, "xyz", 3);
  ASSERT_TRUE(SendFilesByMail({Utf8ToWide(a), Utf8ToWide(b)}));
  EXPECT_TRUE(messages.empty());
  const std::string sent = ReadAll(log);
  const size_t second = sent.find("report; rm -rf ~ (2).rtf\ncontent:3\n");
  EXPECT_NE(sent.find("--attach\n" + temp), std::string::npos) << sent;
  EXPECT_NE(second, std::string::npos) << sent;
  EXPECT_NE(sent.find("/report; rm -rf ~.rtf\ncontent:"), std::string::npos) << sent;
  // The copies and their folder are gone; the originals stay.
  EXPECT_EQ(SortedFolderEntries(temp), "");
  EXPECT_EQ(ReadAll(b), "xyz");

  InstallMailShim(3);
  EXPECT_FALSE(SendFilesByMail({Utf8ToWide(a)}));
  setenv("PATH", (root + "nothing").c_str(), 1);
  EXPECT_FALSE(SendFilesByMail({Utf8ToWide(a)}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Error launching mail client.");
  EXPECT_EQ(SortedFolderEntries(temp), "");
}

// Documents sent as a ZIP: a saved one as its file, a modified one as a fresh copy (removed
// afterwards); the archive passes unzip -t.
TEST_F(DispatcherCommands, DocumentsAsZip) {
  REQUIRE_TOOL("unzip");
  TDoc* a = Open(Put("a.rtf", "Saved text"));
  TDoc* b = Open(Put("b.rtf", "Old text"));
  ASSERT_TRUE(a && b);
  b->InsertString(u"New ", TTextPos{0, 0}, 0);
  b->SetModified(true);
  const std::string zip = root + "docs.zip";
  ASSERT_TRUE(SaveDocsAsZip({a, b}, Utf8ToWide(zip)));
  std::string out;
  EXPECT_TRUE(RunTool({"unzip", "-t", zip}, 60, &out)) << out;
  EXPECT_TRUE(RunTool({"unzip", "-o", "-d", root + "x", zip}, 60, &out)) << out;
  EXPECT_EQ(SortedFolderEntries(root + "x"), "a.rtf b.rtf ");
  EXPECT_NE(ReadAll(root + "x/b.rtf").find("New Old text"), std::string::npos);
  EXPECT_EQ(SortedFolderEntries(temp), "");
  // A folder where the archive should go: no archive, no copies left.
  SysForceDirectories(root + "blocked.zip");
  EXPECT_FALSE(SaveDocsAsZip({a, b}, Utf8ToWide(root + "blocked.zip")));
  EXPECT_EQ(SortedFolderEntries(temp), "");
}

// OpenLink activates an open document and opens documents through the dispatcher when the
// setting asks for it.
TEST_F(DispatcherCommands, OpenLinkUsesTheDispatcher) {
  TDoc* a = Open(Put("a.rtf", "A"));
  TDoc* b = Open(Put("b.rtf", "B"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(GetActiveDoc(), b);
  OpenLink(a->FileName);
  EXPECT_EQ(GetActiveDoc(), a);
  const std::string c = Put("c.rtf", "C");
  const uint32_t saved = LoadSaveOptions.Flags;
  LoadSaveOptions.Flags |= 1u << 8;
  OpenLink(Utf8ToWide(c));
  LoadSaveOptions.Flags = saved;
  EXPECT_TRUE(FindDocByPath(Utf8ToWide(c)));
  EXPECT_TRUE(messages.empty());
}

TEST(DispatcherOrder, NamesAndFilters) {
  std::unique_ptr<TDoc> docs[3] = {std::unique_ptr<TDoc>(CreateDocWithoutWindow()),
                                   std::unique_ptr<TDoc>(CreateDocWithoutWindow()),
                                   std::unique_ptr<TDoc>(CreateDocWithoutWindow())};
  docs[0]->FileName = u"/x/beta.rtf";
  docs[1]->FileName = u"/y/Alpha.rtf";
  docs[2]->FileName = u"/z/ALPHA.rtf";
  EXPECT_GT(CompareDocsByName(docs[0].get(), docs[1].get()), 0);
  EXPECT_LT(CompareDocsByName(docs[1].get(), docs[0].get()), 0);
  // Equal names: the older document first, the same answer both ways round.
  EXPECT_EQ(CompareDocsByName(docs[1].get(), docs[2].get()), -CompareDocsByName(docs[2].get(), docs[1].get()));
  EXPECT_NE(CompareDocsByName(docs[1].get(), docs[2].get()), 0);
  EXPECT_EQ(CompareDocsByName(docs[1].get(), docs[1].get()), 0);
  const std::vector<TFileFilter> filters = BuildFileFilter();
  ASSERT_EQ(filters.size(), 6u);
  EXPECT_EQ(filters[0].Patterns, "*.rtf");
  EXPECT_EQ(filters[4].Patterns, "*.txt");
  EXPECT_EQ(filters[5].Patterns, "*");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(filters[static_cast<size_t>(i)].Patterns, "*" + DocFormatExtension(FilterIndexToFormat(i)));
}
