// Start-up in a scratch home: safe copies left by an earlier run (offered once, restored as the
// documents' own, deleted when declined, left alone while another running copy holds them), the
// documents of the previous run with their window placements, printing the named files, and the
// empty document.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/Startup.h"
#include "foundation/CommandLine.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "layout/DocPrint.h"
#include "layout/PrinterDevice.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Files.h"
#include "platform/sys/Printing.h"
#include "platform/ui/Application.h"
#include "tests/files/DispatcherHome.h"
#include "tests/files/rtf/RtfWriterTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace {

class Startup : public TDispatcherHomeTest {
 protected:
  uint32_t savedGeneral = 0;

  void SetUp() override {
    TDispatcherHomeTest::SetUp();
    savedGeneral = GeneralOptions.Flags;
    GeneralOptions.Flags &= ~(1u << 24);  // no empty document unless a test asks for one
  }
  void TearDown() override {
    TDocDispatcher& d = GetDocDispatcher();
    d.SafeCopies.clear();
    d.SafeCopyLocks.clear();
    d.PreviousDocs.clear();
    d.DocToActivate.clear();
    d.WindowPlacements.clear();
    GeneralOptions.Flags = savedGeneral;
    ResetCommandLine();
    TDispatcherHomeTest::TearDown();
  }
  // A safe copy written by our RTF writer, as a crashed run leaves it (empty for no text).
  std::string PutSafeCopy(const std::string& name, const std::string& text) { return PutRtf(temp + name, text); }
  static std::string Text(TDoc* doc) { return WideToUtf8(DocumentText(*doc)); }
};

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(StartupNames, SafeCopyNames) {
  for (const char* good : {"~Qvl1.qad", "~Qvl20417.qad"}) EXPECT_TRUE(IsSafeCopyFileName(good)) << good;
  for (const char* bad : {"~Qvl.qad", "~Qvl1.tmp", "Qvl1.qad", "~Qvl1a.qad", "~Qvl1.qad.bak", "~qvl1.qad"})
    EXPECT_FALSE(IsSafeCopyFileName(bad)) << bad;
}

// Two safe copies with text and an empty one: one question with the number 2. Yes opens both
// untitled with their text, each keeping its file locked until it closes; No deletes both. The
// empty one goes either way, and nothing else in the folder is touched.
TEST_F(Startup, SafeCopiesAreOfferedOnce) {
  for (int yes = 0; yes < 2; ++yes) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    messages.clear();
    answer = yes ? mrYes : mrNo;
    const std::string a = PutSafeCopy("~Qvl101.qad", "First recovered text");
    const std::string b = PutSafeCopy("~Qvl102.qad", "Second recovered text");
    const std::string empty = PutSafeCopy("~Qvl103.qad", "");
    const std::string other = PutSafeCopy("~Qvl104.tmp", "Not a safe copy");
    const std::string outside = Put("outside.qad", "Outside text");
    ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvl105.qad").c_str()), 0);
    ASSERT_EQ(mkdir((temp + "~Qvl106.qad").c_str(), 0700), 0);

    TDocDispatcher& d = GetDocDispatcher();
    ASSERT_TRUE(d.CollectSafeCopies());
    EXPECT_EQ(d.SafeCopies.size(), 2u);
    EXPECT_FALSE(Exists(empty));
    ResetCommandLine();
    d.ProcessStartup();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Quorvale has found Safe Copies (2). Restore documents?");
    EXPECT_TRUE(d.SafeCopies.empty());
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(temp + "~Qvl105.qad"));
    EXPECT_TRUE(Exists(temp + "~Qvl106.qad"));
    EXPECT_TRUE(Exists(outside));
    if (!yes) {
      EXPECT_TRUE(OpenDocumentList().empty());
      EXPECT_FALSE(Exists(a));
      EXPECT_FALSE(Exists(b));
    } else {
      ASSERT_EQ(OpenDocumentList().size(), 2u);
      std::vector<std::string> texts;
      for (TDoc* doc : OpenDocumentList()) {
        EXPECT_TRUE(doc->UntitledFromFile);
        EXPECT_TRUE(doc->HasSafeCopy);
        EXPECT_NE(doc->FileName, doc->SafeCopyName);
        EXPECT_TRUE(FileHeldByOthers(WideToUtf8(doc->SafeCopyName)));
        texts.push_back(Text(doc));
      }
      std::sort(texts.begin(), texts.end());
      EXPECT_NE(texts[0].find("First recovered text"), std::string::npos) << texts[0];
      EXPECT_NE(texts[1].find("Second recovered text"), std::string::npos) << texts[1];
      // While their documents are open the copies are neither offered again nor deleted.
      EXPECT_FALSE(d.CollectSafeCopies());
      EXPECT_TRUE(Exists(a) && Exists(b));
      EXPECT_FALSE(CleanTempLeftovers());
      EXPECT_TRUE(Exists(a) && Exists(b));
      // A closed document takes its safe copy with it.
      const std::string first = WideToUtf8(OpenDocumentList()[0]->SafeCopyName);
      d.CloseDoc(OpenDocumentList()[0], true);
      EXPECT_FALSE(Exists(first));
      d.CloseDoc(OpenDocumentList()[0], true);
      EXPECT_FALSE(Exists(a) || Exists(b));
    }
    SysRemoveTree(temp + "~Qvl106.qad");
    unlink((temp + "~Qvl105.qad").c_str());
    unlink(other.c_str());
  }
}

// A second process holds one safe copy with text and one empty one: neither is offered nor
// deleted, and the exit clean-up leaves them too while it removes the free leftovers.
TEST_F(Startup, SafeCopiesHeldByAnotherCopyStay) {
  const std::string held = PutSafeCopy("~Qvl201.qad", "Held by the other copy");
  const std::string heldEmpty = PutSafeCopy("~Qvl202.qad", "");
  const std::string free = PutSafeCopy("~Qvl203.tmp", "A leftover");
  ASSERT_EQ(mkdir((temp + "~Qvl204").c_str(), 0700), 0);
  const std::string inFolder = PutSafeCopy("~Qvl204/mail.rtf", "Held in a folder");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other running copy: holds its files as a document and a safe copy are held.
    TFileStream a(held, fmOpenReadWrite | fmShareDenyWrite);
    TFileStream b(heldEmpty, fmOpenReadWrite | fmShareDenyWrite);
    TFileStream c(inFolder, fmOpenRead | fmShareDenyNone);
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  TDocDispatcher& d = GetDocDispatcher();
  EXPECT_FALSE(d.CollectSafeCopies());
  EXPECT_TRUE(Exists(held));
  EXPECT_TRUE(Exists(heldEmpty));
  EXPECT_FALSE(CleanTempLeftovers());
  EXPECT_TRUE(Exists(held));
  EXPECT_TRUE(Exists(heldEmpty));
  EXPECT_TRUE(Exists(inFolder));
  EXPECT_FALSE(Exists(free));
  (void)!write(done[1], &byte, 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  // Once the other copy is gone they are leftovers like any other.
  EXPECT_TRUE(d.CollectSafeCopies());
  EXPECT_FALSE(Exists(heldEmpty));
  d.SafeCopyLocks.clear();
  EXPECT_TRUE(CleanTempLeftovers());
  EXPECT_FALSE(Exists(held));
}

// The documents of the previous run: read-only ones marked "!r", the remembered placements (a
// spoilt one changes nothing), the document to activate, and the recent lists left alone.
TEST_F(Startup, PreviousDocumentsAreReopened) {
  const std::string a = Put("a.rtf", "Alpha");
  const std::string b = Put("b.rtf", "Beta");
  TDocDispatcher& d = GetDocDispatcher();
  d.PreviousDocs = Utf8ToWide(a + ";;" + b + "!r;" + root + "missing.rtf");
  d.DocToActivate = Utf8ToWide(a);
  d.WindowPlacements = {a + ",10,20,300,400", b + ",1,x,3,4"};
  ResetCommandLine();
  d.ProcessStartup();
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  TDoc* docA = OpenDocumentList()[0];
  TDoc* docB = OpenDocumentList()[1];
  EXPECT_EQ(WideToUtf8(docB->FileName), b);
  EXPECT_FALSE(docA->OpenedReadOnly);
  EXPECT_TRUE(docB->OpenedReadOnly);
  EXPECT_EQ(docA->Form->Placement, (TRect{10, 20, 410, 320}));
  EXPECT_EQ(docB->Form->Placement, (TRect{0, 0, 800, 600}));
  EXPECT_EQ(GetActiveDoc(), docA);
  EXPECT_EQ(RecentLists[2]->Count(), 0);
  EXPECT_EQ(DocOpenFlags(), 0);
  // The error of the missing file was shown.
  EXPECT_EQ(messages.size(), 1u);
}

// The empty document at start-up, and the switch "n" that asks for none.
TEST_F(Startup, TheEmptyDocument) {
  GeneralOptions.Flags |= 1u << 24;
  for (bool noDoc : {false, true}) {
    SCOPED_TRACE(noDoc);
    ResetCommandLine();
    if (noDoc) SetSwitch(swNoNewDocument);
    GetDocDispatcher().ProcessStartup();
    EXPECT_EQ(OpenDocumentList().size(), noDoc ? 0u : 1u);
    while (!OpenDocumentList().empty()) GetDocDispatcher().CloseDoc(OpenDocumentList().back(), true);
  }
  // The first file opened replaces the untouched empty document.
  ResetCommandLine();
  GetDocDispatcher().OpenCounter = 0;
  const std::string a = Put("a.rtf", "Alpha");
  ParseCommandLine({"zex", a});
  GetDocDispatcher().ProcessStartup();
  ASSERT_EQ(OpenDocumentList().size(), 1u);
  EXPECT_EQ(WideToUtf8(OpenDocumentList()[0]->FileName), a);
  EXPECT_EQ(WideToUtf8(GetDocDispatcher().DocToActivate), a);
}

// The switch "p" prints every named document in order and ends without saving the settings; the
// first file that cannot be opened ends the list.
TEST_F(Startup, PrintModePrintsEveryNamedDocument) {
  REQUIRE_TOOL("pdftotext");
  GeneralOptions.Flags |= 1u << 24;
  const std::string a = Put("a.rtf", "Alpha printed first");
  const std::string b = Put("b.rtf", "Beta printed second");
  std::vector<std::string> pdfs;
  SetPrintDialog([&](TDoc&, TPrintChoice& c) {
    TPrintDriverSettings settings;
    settings.Destination = PrintToPdfName;
    c.PrinterName = u"Print to PDF";
    pdfs.push_back(root + "out" + std::to_string(pdfs.size()) + ".pdf");
    c.Device = std::make_unique<TPrinterDevice>(settings, pdfs.back(), nullptr);
    return true;
  });
  const bool savedSuppress = SkipSettingsSaveAtExit;
  ParseCommandLine({"zex", "-p", a, b, root + "missing.rtf", a});
  GetDocDispatcher().ProcessStartup();
  SetPrintDialog(nullptr);
  EXPECT_TRUE(SkipSettingsSaveAtExit);
  EXPECT_TRUE(Application().Terminated());
  SkipSettingsSaveAtExit = savedSuppress;
  Application().ResetTerminated();
  EXPECT_EQ(OpenDocumentList().size(), 2u);  // and no empty document
  ASSERT_EQ(pdfs.size(), 2u);
  const char* expected[] = {"Alpha printed first", "Beta printed second"};
  for (size_t i = 0; i < pdfs.size(); ++i) {
    std::string text;
    ASSERT_TRUE(RunTool({"pdftotext", pdfs[i], "-"}, 60, &text));
    EXPECT_NE(text.find(expected[i]), std::string::npos) << text;
  }
}

// The documents open when the settings are written are the next start's, while the settings ask
// for that: a read-only one marked "!r", the active one and the windows' placements; a new
// document has no file to reopen. The next start reads them and opens them as they were. Without
// the setting nothing is kept.
TEST_F(Startup, TheOpenDocumentsAreReopenedByTheNextStart) {
  LinkDocsToReload();
  LoadSaveOptions.Flags |= 0x40;
  DynamicOptions.Maximize = false;
  const std::string a = Put("a.rtf", "Alpha");
  const std::string b = Put("b.rtf", "Beta");
  TDocDispatcher& d = GetDocDispatcher();
  ASSERT_TRUE(d.OpenPath(Utf8ToWide(a)));
  DocOpenFlags() |= kDocOpenReadOnly;
  ASSERT_TRUE(d.OpenPath(Utf8ToWide(b)));
  DocOpenFlags() &= static_cast<uint16_t>(~kDocOpenReadOnly);
  ASSERT_NE(CreateNewDoc(WideString(), dfRtf, false), nullptr);
  ASSERT_EQ(OpenDocumentList().size(), 3u);
  TDoc* docA = OpenDocumentList()[0];
  TDoc* docB = OpenDocumentList()[1];
  docA->Form->SetPlacement(TRect{10, 20, 410, 320});
  docB->Activate();
  ASSERT_TRUE(SaveSettings(false));
  {
    TIniFile ini(SettingsFilePath(), TIniFile::imRead);
    ini.OpenSection("LoadSave");
    EXPECT_EQ(WideToUtf8(ini.ReadWideStringOrEmpty("DocsToReload")), a + ";" + b + "!r");
    EXPECT_EQ(WideToUtf8(ini.ReadPath("ActDoc")), b);
  }

  while (!OpenDocumentList().empty()) d.CloseDoc(OpenDocumentList().back(), true);
  d.PreviousDocs.clear();
  d.DocToActivate.clear();
  d.WindowPlacements.clear();
  OpenSettings();
  ConfigMan()->Load();
  ResetCommandLine();
  d.ProcessStartup();
  ASSERT_EQ(OpenDocumentList().size(), 2u);
  docA = OpenDocumentList()[0];
  docB = OpenDocumentList()[1];
  EXPECT_EQ(WideToUtf8(docA->FileName), a);
  EXPECT_EQ(WideToUtf8(docB->FileName), b);
  EXPECT_FALSE(docA->OpenedReadOnly);
  EXPECT_TRUE(docB->OpenedReadOnly);
  EXPECT_EQ(docA->Form->Placement, (TRect{10, 20, 410, 320}));
  EXPECT_EQ(GetActiveDoc(), docB);

  // Switched off: the list is neither written nor read.
  LoadSaveOptions.Flags &= ~0x40u;
  ASSERT_TRUE(SaveSettings(false));
  TIniFile ini(SettingsFilePath(), TIniFile::imRead);
  ini.OpenSection("LoadSave");
  EXPECT_EQ(ini.ReadWideStringOrEmpty("DocsToReload"), u"");
}
