// The "Save as PDF" dialog on the headless host: PDF/A against encryption, the password checks,
// the stored flags and the dialog without a document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "commands/Command.h"
#include "document/CommandLinks.h"
#include "files/StandIns.h"
#include "files/forms/BatchConversion.h"
#include "formats/PdfOptions.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageDlgs.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"

namespace {

// Checks the PDF options form at three levels: the bare form, the modal dialog, and the batch and
// command paths that open it. Modal dialogs are worked by steps queued on the headless driver, so
// a step has to be added before the call that opens its dialog. Message boxes are answered with OK
// by a hook that keeps their text, letting the tests compare what the user would have been told.
// The stored setting in LoadSaveOptions is global, so it is saved before each test and put back
// afterwards.
class PdfOptionsTest : public ::testing::Test {
 protected:
  THeadlessDriver driver;
  std::vector<std::string> messages;
  int32_t savedFlags = 0;

  void SetUp() override {
    InstallFormLoader();
    savedFlags = LoadSaveOptions.PDF;
    SetMessageDlgHook([this](const std::string& text, uint8_t, uint16_t) {
      messages.push_back(text);
      return int(mrOk);
    });
  }
  void TearDown() override {
    LoadSaveOptions.PDF = savedFlags;
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    SetMessageDlgHook(nullptr);
  }
};

TEST_F(PdfOptionsTest, PdfADisablesAndClearsEncryption) {
  std::unique_ptr<TPDFForm> f = CreateForm<TPDFForm>();
  f->Show();
  f->EncChkBx->SetChecked(true);
  // Called directly after each change, so the enabled states do not depend on a change event
  // reaching the form.
  f->UpdateControls();
  EXPECT_TRUE(f->PassEdt->Enabled() && f->Pass2Edt->Enabled() && f->RetypeLbl->Enabled());
  f->PDFAChkBx->SetChecked(true);
  f->UpdateControls();
  EXPECT_FALSE(f->EncChkBx->Enabled());
  EXPECT_FALSE(f->EncChkBx->Checked());
  EXPECT_FALSE(f->PassEdt->Enabled() || f->Pass2Edt->Enabled() || f->RetypeLbl->Enabled());
  f->PDFAChkBx->SetChecked(false);
  f->UpdateControls();
  // Clearing PDF/A makes the box available again; whether its earlier tick returns is not checked
  // here.
  EXPECT_TRUE(f->EncChkBx->Enabled());
}

TEST_F(PdfOptionsTest, PasswordChecks) {
  std::unique_ptr<TPDFForm> f = CreateForm<TPDFForm>();
  f->Show();
  f->EncChkBx->SetChecked(true);
  f->UpdateControls();
  TButton* ok = f->DlgButtons()->Button(dbOK);
  // The rows isolate one rule each. Five characters fall below the minimum of 6; U+0141 is refused
  // in a password that is long enough, while U+00E9 passes in one of exactly six characters;
  // "abcdeF" shows that the comparison respects case. An empty first password is refused without a
  // message.
  struct {
    const char16_t* first;
    const char16_t* second;
    bool accepted;
    std::string message;
    // A null pointer means that the focus is not checked.
    const char* focus;
    // True requires both boxes to be empty afterwards; false checks nothing about them.
    bool boxesCleared;
  } cases[] = {
      {u"", u"abcdef", false, "", "PassEdt", true},
      {u"abcde", u"abcde", false, FormatMsg(SThePasswordCannotBeShorter, {6}), "PassEdt", true},
      {u"abcdef\u0141", u"abcdef\u0141", false, Msg(SThePasswordCanContainOnly), "PassEdt", false},
      {u"abcdef", u"", false, Msg(SPleaseReenterPassword), "Pass2Edt", false},
      {u"abcdef", u"abcdeF", false, Msg(SBothPasswordEntriesMustMatch), "Pass2Edt", true},
      {u"abcd\u00e9f", u"abcd\u00e9f", true, "", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    messages.clear();
    f->PassEdt->SetText(c.first);
    f->Pass2Edt->SetText(c.second);
    // Starts each case as if OK had been pressed, because a refusal shows as the result falling
    // back to mrNone, which would otherwise carry over into the next case.
    f->ModalResult = mrOk;
    f->ConfirmOK(ok);
    EXPECT_EQ(f->ModalResult, c.accepted ? mrOk : mrNone);
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
    if (c.focus) {
      EXPECT_TRUE(f->Find<TEdit>(c.focus)->Focused());
    }
    if (c.boxesCleared) {
      EXPECT_TRUE(f->PassEdt->Text().empty() && f->Pass2Edt->Text().empty());
    }
  }
  // Without encryption nothing is checked.
  f->EncChkBx->SetChecked(false);
  // The same empty password was refused in the first row, so acceptance here comes from the
  // cleared encryption box.
  f->PassEdt->SetText(u"");
  f->ModalResult = mrOk;
  f->ConfirmOK(ok);
  EXPECT_EQ(f->ModalResult, mrOk);
}

TEST_F(PdfOptionsTest, OkStoresTheFlagsAndCancelChangesNothing) {
  auto doc = BuildPars({R"("x")"});
  doc->DocProps.Title = u"A title";
  // Starting from zero makes the expected flags independent of what an earlier run stored.
  LoadSaveOptions.PDF = 0;
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    EXPECT_EQ(dynamic_cast<TEdit*>(d.FindControl("TEdt"))->Text(), u"A title");
    dynamic_cast<TCheckBox*>(d.FindControl("TOCChkBx"))->SetChecked(true);
    auto* enc = dynamic_cast<TCheckBox*>(d.FindControl("EncChkBx"));
    enc->SetChecked(true);
    // Six characters, just enough to pass the length check when OK is clicked.
    dynamic_cast<TEdit*>(d.FindControl("PassEdt"))->SetText(u"secret");
    dynamic_cast<TEdit*>(d.FindControl("Pass2Edt"))->SetText(u"secret");
    d.ClickButton("OK");
  });
  TPDFDoc_Options options;
  ASSERT_TRUE(RunPDFOptionsDialog(options, doc.get()));
  EXPECT_EQ(options.Flags, 56 | pdoOutline);
  // OK writes the flags to two places: the caller's options and the stored setting that later
  // dialogs start from.
  EXPECT_EQ(LoadSaveOptions.PDF, 56 | pdoOutline);
  EXPECT_EQ(options.Password, "secret");
  EXPECT_EQ(options.Title, u"A title");

  // Cancel: false, and neither the options nor the setting change.
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    dynamic_cast<TCheckBox*>(d.FindControl("PDFAChkBx"))->SetChecked(true);
    d.ClickButton("Cancel");
  });
  TPDFDoc_Options untouched;
  // A value unlike the stored setting, so that copying the setting into the options on Cancel
  // would be noticed.
  untouched.Flags = 7;
  EXPECT_FALSE(RunPDFOptionsDialog(untouched, doc.get()));
  EXPECT_EQ(untouched.Flags, 7);
  EXPECT_EQ(LoadSaveOptions.PDF, 56 | pdoOutline);
}

TEST_F(PdfOptionsTest, WithoutADocumentPropertiesAndOpenAreDisabled) {
  // With a document this same value ticks OpenChkBx, as the command test below expects, so the
  // cleared box here comes from the missing document.
  LoadSaveOptions.PDF = 62;
  driver.AddStep([](THeadlessDriver& d, TWindow*) {
    EXPECT_FALSE(d.FindControl("PropGrpBx")->Enabled());
    EXPECT_FALSE(d.FindControl("TEdt")->Enabled());
    EXPECT_FALSE(d.FindControl("OpenChkBx")->Enabled());
    EXPECT_FALSE(dynamic_cast<TCheckBox*>(d.FindControl("OpenChkBx"))->Checked());
    d.ClickButton("OK");
  });
  TPDFDoc_Options options;
  ASSERT_TRUE(RunPDFOptionsDialog(options, nullptr));
  // The returned flags and the stored setting differ on purpose: this run must not open anything,
  // yet the stored value remains 62.
  EXPECT_EQ(options.Flags & pdoOpenAfter, 0);
  EXPECT_TRUE(options.Title.empty());
  EXPECT_EQ(LoadSaveOptions.PDF, 62);  // the open setting of the dialog with a document stays
}

TEST_F(PdfOptionsTest, BatchConversionAsksOnceAndExportsEachFile) {
  // The export services are shared state. Emptying them first shows that target code -2 becomes
  // writable through the installation below.
  BatchPdfExport() = TBatchPdfExport{};
  EXPECT_FALSE(BatchTargetWritable(-2));
  InstallPdfExportServices();
  EXPECT_TRUE(BatchTargetWritable(-2));
  // mkdtemp replaces the X characters in place, so this must be a writable array.
  char tmpl[] = "/tmp/zex-pdfbatch-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  std::filesystem::create_directories(root + "/src");
  // The temporary stream closes at the end of the statement, so the text is on disk before the job
  // reads it.
  std::ofstream(root + "/src/a.txt") << "Alpha words\n";
  std::ofstream(root + "/src/b.txt") << "Bravo words\n";
  int dialogs = 0;
  // One step serves both files; the counter confirms that the options are asked for once per job.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    ++dialogs;
    EXPECT_FALSE(d.FindControl("PropGrpBx")->Enabled());
    d.ClickButton("OK");
  });
  TBatchJob job;
  job.Source = Utf8ToWide(root + "/src/");
  // This folder is not created here, so the job has to make it.
  job.Target = Utf8ToWide(root + "/dst/");
  job.Code = -2;
  job.Files = {Utf8ToWide(root + "/src/a.txt"), Utf8ToWide(root + "/src/b.txt")};
  EXPECT_EQ(RunBatchJob(job), 2);
  EXPECT_EQ(dialogs, 1);
  for (const char* name : {"a.pdf", "b.pdf"}) {
    const std::string path = root + "/dst/" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    // The text check is skipped on machines without pdftotext; the existence check above still
    // applies.
    if (HaveTool("pdftotext")) {
      std::string text;
      ASSERT_TRUE(RunTool({"pdftotext", path, "-"}, 60, &text));
      EXPECT_NE(text.find(name[0] == 'a' ? "Alpha words" : "Bravo words"), std::string::npos) << text;
    }
  }
  // Cancel in the dialog: nothing is converted.
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("Cancel"); });
  // A fresh folder, because the first run already left a.pdf in the old one.
  job.Target = Utf8ToWide(root + "/dst2/");
  EXPECT_EQ(RunBatchJob(job), 0);
  EXPECT_FALSE(std::filesystem::exists(root + "/dst2/a.pdf"));
  BatchPdfExport() = TBatchPdfExport{};
  std::filesystem::remove_all(root);
}

// Save as PDF through the command layer: the save dialog proposes the document's name with
// ".pdf", the options dialog follows, and the file is handed to the desktop's launcher only when
// the dialog asks for it. A cancel in either dialog writes nothing.
TEST_F(PdfOptionsTest, SaveAsPdfCommandExportsAndOpensTheFile) {
  InstallCommandLayer();
  char tmpl[] = "/tmp/zex-pdfcmd-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  // A launcher that records what it was given.
  std::filesystem::create_directories(root + "/bin");
  // Appends each path it receives, so the record grows over the cases; distinct file names keep
  // them apart.
  std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << root << "/opened\n";
  // A newly written file is not executable, and the script could not be started without this.
  std::filesystem::permissions(root + "/bin/xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // Placed first so that this script is found before an installed launcher, with the old path kept
  // for other tools.
  setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);

  auto doc = BuildPars({R"("Quarterly words")"});
  // The file itself is never written; the name is enough for the proposal "report.pdf".
  doc->FileName = Utf8ToWide(root + "/report.rtf");
  TCommandTargetScope target(doc.get());
  std::string answer;  // empty: the save dialog is cancelled
  std::vector<TFileDialogRequest> asked;
  // Returning false stands for a cancelled dialog. The hook refers to local variables, so it is
  // removed before the test ends.
  SetFileDialogHook([&](TFileDialogRequest& r) {
    asked.push_back(r);
    if (answer.empty()) return false;
    r.Path = answer;
    return true;
  });
  auto readOpened = [&] {
    // The launcher is a separate process, so its record may be incomplete until it has finished.
    // If it never ran, the file is missing and the result is an empty string.
    WaitForSpawnedPrograms();
    std::ifstream in(root + "/opened");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct {
    const char* file;    // the name chosen in the save dialog; nullptr: cancelled there
    const char* button;  // of the options dialog
    bool open;           // "Automatically open in PDF reader"
    bool written, opened;
  } cases[] = {
      {nullptr, nullptr, true, false, false},
      {"cancelled.pdf", "Cancel", true, false, false},
      {"kept.pdf", "OK", false, true, false},
      {"opened.pdf", "OK", true, true, true},
      // A folder that does not exist: the failure is told and nothing is opened.
      {"missing/failed.pdf", "OK", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "save dialog cancelled");
    // Set again for each case because OK stores the dialog's flags: "kept.pdf" unticks the open
    // box, and the next step expects it ticked.
    LoadSaveOptions.PDF = 62;
    asked.clear();
    answer = c.file ? root + "/" + c.file : "";
    int dialogs = 0;
    // After a cancelled save dialog no options dialog follows, so a step would have nothing to act
    // on.
    if (c.file)
      driver.AddStep([&](THeadlessDriver& d, TWindow*) {
        ++dialogs;
        EXPECT_TRUE(dynamic_cast<TCheckBox*>(d.FindControl("OpenChkBx"))->Checked());
        dynamic_cast<TCheckBox*>(d.FindControl("OpenChkBx"))->SetChecked(c.open);
        d.ClickButton(c.button);
      });
    ExecuteCommand(232);
    // Stops here if the count is wrong, since the checks below index the first request.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].Save);
    EXPECT_EQ(asked[0].Title, "Save Document As PDF");
    EXPECT_EQ(asked[0].FileName, "report.pdf");
    EXPECT_EQ(dialogs, c.file ? 1 : 0);
    if (!c.file) continue;
    const std::string path = root + "/" + c.file;
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    EXPECT_EQ(readOpened().find(path) != std::string::npos, c.opened) << readOpened();
    if (c.written && HaveTool("pdftotext")) {
      std::string text;
      ASSERT_TRUE(RunTool({"pdftotext", path, "-"}, 60, &text));
      EXPECT_NE(text.find("Quarterly words"), std::string::npos) << text;
    }
  }
  // Messages are not cleared between the cases, so one entry in total means that the failed export
  // alone reported anything.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Cannot create file"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("failed.pdf"), std::string::npos) << messages[0];
  // No launcher at all: the file is written and the user told that nothing opens it.
  setenv("PATH", (root + "/nothing").c_str(), 1);
  answer = root + "/unopened.pdf";
  // The open box is left as it is: the last case set the flags to 62 and kept it ticked.
  driver.AddStep([](THeadlessDriver& d, TWindow*) { d.ClickButton("OK"); });
  ExecuteCommand(232);
  EXPECT_TRUE(std::filesystem::exists(answer));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].find("unopened.pdf\" was saved, but no program"), std::string::npos) << messages[1];
  SetFileDialogHook(nullptr);
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // broken path.
  setenv("PATH", oldPath.c_str(), 1);
  std::filesystem::remove_all(root);
}

}  // namespace
