// Batch conversion on a small tree: which files are collected, what the targets hold (RTF judged by
// LibreOffice), the run's one password and one text encoding, and the refusals that keep sources
// and earlier results safe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <map>
#include <string>
#include <vector>

#include "files/forms/BatchConversion.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/StandIns.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/InterfaceLink.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/host/headless/Driver.h"
#include "platform/rtl/FileFaults.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"
#include "tests/files/ReadBytes.h"
#include "tests/files/FilesTestSupport.h"
#include "tests/support/DocBuilder.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestFolders.h"

namespace {

// The password in the sealed form that SetDocPassword is given here; the password dialog's hook
// hands over the plain bytes instead.
std::string Sealed(const std::string& s) { return EncryptionManager().EncryptPassword(TSecretBytes(s.data(), s.size())); }

// Each test gets a fresh source tree under src. SetUp only names dst, so a run has to make its own
// target folders unless the test makes them first.
class BatchConversionTest : public TFilesTest {
 protected:
  // Both end in a slash: relative names are appended directly, and Collected cuts off src.size()
  // characters to get them back.
  std::string src, dst;
  // Counts only the prompts made for a save, so a prompt to open sec.cod would not spoil the check
  // for one password per run.
  int savingPrompts = 0;

  void SetUp() override {
    TFilesTest::SetUp();
    // Must come before sec.cod is written below, so that it is written under the minimum limits;
    // TearDown puts the defaults back for later tests.
    EncryptionManager().WriteLimits = MinimumCodLimits();
    // Opening and saving get the same password, the one sec.cod is sealed with. The length 9
    // leaves out the literal's terminator.
    SetPasswordDialogHook([this](bool saving, TSecretBytes& password) {
      if (saving) ++savingPrompts;
      password = TSecretBytes("password1", 9);
      return true;
    });
    src = root + "src/";
    dst = root + "dst/";
    ASSERT_TRUE(SysForceDirectories(src + "sub/deeper"));
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \xBE escape. The pair C5 BE is ž, which a Windows-1250 target must hold as the single byte
    // 9E.
    Put("src/one.txt", "Alpha words in UTF-8: \xC5\xBE" "ena.\r\n");
    // E8 followed by a plain "e" is not valid UTF-8, so this file cannot pass for the same
    // encoding as one.txt.
    Put("src/sub/two.txt", "Bravo words \xE8" "esky.\r\n");  // Windows-1250
    // UTF-16LE with its byte order mark: 2 bytes and 13 characters of 2 bytes each, 28 in all. The
    // high byte of the last "s" is written out, so only the implicit terminator, the 29th byte, is
    // dropped below.
    static const char kUtf16[] = "\xFF\xFE" "C\0h\0a\0r\0l\0i\0e\0 \0w\0o\0r\0d\0s\0";
    Put("src/sub/deeper/three.txt", std::string(kUtf16, sizeof kUtf16 - 1));
    // Its extension begins with ".doc", so a collector that compared only the beginning would
    // wrongly take it for a Word file.
    Put("src/sub/x.docx", "not a document");
    Put("src/.hidden.txt", "Hidden words.");
    // A link from inside the tree back to its top: following it would collect the same files again
    // under longer paths. The refusal test also uses it as a second name for src.
    ASSERT_EQ(symlink(src.c_str(), (src + "sub/loop").c_str()), 0);
    // An encrypted document of our own.
    auto doc = BuildPars({R"("Delta secret words.")"});
    // The password is set before the write, which is what makes sec.cod an encrypted source.
    SetDocPassword(*doc, Sealed("password1"));
    doc->FileName = Utf8ToWide(src + "sec.cod");
    TDocSavingOptions o;
    o.Format = dfCod;
    doc->SetRangeToMainPart(o.Range);
    // WriteFile returns true on failure, so false is the good result.
    ASSERT_FALSE(doc->WriteFile(o));
  }
  void TearDown() override {
    // The form outlives a run, with its check boxes and file list; freeing it keeps one test's
    // choices out of the next.
    FreeBatchConversionForm();
    EncryptionManager().WriteLimits = DefaultCodLimits();
    SetPasswordDialogHook(nullptr);
    TFilesTest::TearDown();
  }

  // Every output (relative to dst, a three-letter extension) exists and LibreOffice reads it with
  // its source's words.
  void ExpectLibreOfficeWords(const std::string& name, const std::map<std::string, std::string>& expected) {
    std::vector<std::string> outputs;
    for (const auto& [rel, words] : expected) {
      ASSERT_TRUE(SysFileExists(dst + rel)) << rel;
      outputs.push_back(dst + rel);
    }
    ASSERT_TRUE(SysForceDirectories(root + "judged"));
    // All outputs are converted in one call into one flat folder, so their names must differ even
    // without their subfolders.
    ASSERT_TRUE(ConvertWithLibreOffice(name, outputs, "txt:Text (encoded):UTF8", root + "judged"));
    for (const auto& [rel, words] : expected) {
      // Finds the judged text from the name alone: "sub/deeper/three.rtf" gives "three.rtf", and
      // without its last four characters "three.txt". A name without a slash is taken whole.
      const std::string file = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
      const std::string text = ReadBytes(root + "judged/" + file.substr(0, file.size() - 4) + ".txt");
      EXPECT_NE(text.find(words), std::string::npos) << rel << ": " << text;
    }
  }
  // An RTF file written by LibreOffice, as src/a.RTF.
  void PutLibreOfficeRtf() {
    // The text is put in root, outside src, so that it is not collected as a source itself. The
    // rename to an upper-case extension makes the run prove that it matches extensions without
    // regard to case.
    const std::string txt = Put("lo.txt", "Echo words from LibreOffice.\n");
    ASSERT_TRUE(ConvertWithLibreOffice("batchfix", {txt}, "rtf", root));
    ASSERT_EQ(rename((root + "lo.rtf").c_str(), (src + "a.RTF").c_str()), 0);
  }

  // Builds a job from paths relative to src. An empty target means dst, and code is the target
  // format: one of the df constants, or -2 for the PDF export.
  TBatchJob Job(std::vector<std::string> rel, int32_t code, const std::string& target = "") {
    TBatchJob job;
    for (const auto& r : rel) job.Files.push_back(Utf8ToWide(src + r));
    job.Source = Utf8ToWide(src);
    job.Target = Utf8ToWide(target.empty() ? dst : target);
    job.Code = code;
    return job;
  }

  // Runs the form's own collector for one extension and returns sorted paths relative to src.
  // Subfolders are governed by the form's check box, not by an argument.
  std::vector<std::string> Collected(const std::string& ext, bool subfolders) {
    TBatConvForm& f = BatchConversionForm();
    f.SubFoldChkBx->SetChecked(subfolders);
    // The list belongs to the form, so without this a second call would return the first call's
    // files too.
    f.Files.Clear();
    f.CollectConvertibleFiles(Utf8ToWide(src), Utf8ToWide(ext));
    std::vector<std::string> out;
    for (int i = 0; i < f.Files.Count(); ++i) out.push_back(WideToUtf8(f.Files.Get(i)).substr(src.size()));
    // The order in which a folder lists its entries is not fixed, so the comparison needs a sorted
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(BatchConversionTest, CollectsWholeExtensionsWithoutHiddenFilesOrLinks) {
  Put("src/b.RTF", "{\\rtf1 b}");
  Put("src/sub/c.rtf", "{\\rtf1 c}");
  Put("src/sub/d.doc", "x");
  EXPECT_EQ(Collected(".rtf", true), (std::vector<std::string>{"b.RTF", "sub/c.rtf"}));
  EXPECT_EQ(Collected(".rtf", false), (std::vector<std::string>{"b.RTF"}));
  EXPECT_EQ(Collected(".doc", true), (std::vector<std::string>{"sub/d.doc"}));  // not x.docx
  // Three files and no more: .hidden.txt is left out, and sub/loop adds no second copy of any of
  // them.
  EXPECT_EQ(Collected(".txt", true), (std::vector<std::string>{"one.txt", "sub/deeper/three.txt", "sub/two.txt"}));
  // The source prefix is replaced by the target folder, the subfolders stay and the extension
  // follows the format.
  EXPECT_EQ(BatchTargetPath(Job({}, dfRtf), Utf8ToWide(src + "sub/deeper/three.txt")),
            Utf8ToWide(dst + "sub/deeper/three.rtf"));
}

TEST_F(BatchConversionTest, DialogChecksShowTheirMessagesAndTheRunMirrorsTheTree) {
  REQUIRE_TOOL("soffice");
  PutLibreOfficeRtf();
  ASSERT_TRUE(SysForceDirectories(root + "empty"));
  THeadlessDriver driver;
  InstallFormLoader();
  // The remembered target has to be set before the dialog opens; the last step reads it back from
  // the combo.
  LoadSaveOptions.BatConv_DestFmt = "TXT";
  auto edit = [](THeadlessDriver& d, const char* name, const std::string& text) {
    auto* e = dynamic_cast<TEdit*>(d.FindControl(name));
    ASSERT_NE(e, nullptr) << name;
    e->SetText(Utf8ToWide(text));
  };
  auto check = [](THeadlessDriver& d, const char* name, bool on) {
    auto* b = dynamic_cast<TCheckBox*>(d.FindControl(name));
    ASSERT_NE(b, nullptr) << name;
    b->SetChecked(on);
  };
  // The steps are queued before the dialog runs and each plays one press of OK. The first three
  // are refused with a message and leave the dialog open: a blank source, no file type chosen,
  // then a folder with no matching file. The fourth starts the run.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    edit(d, "SrcPathEdt", "");
    d.ClickButton("OK");
  });
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    edit(d, "SrcPathEdt", root + "empty");
    edit(d, "DestPathEdt", dst);
    d.ClickButton("OK");
  });
  // This box stays checked into the last step, which is why the .txt sources are converted there
  // although that step checks only RTF and COD.
  driver.AddStep([&](THeadlessDriver& d, TWindow*) {
    check(d, "TXTChkBx", true);
    d.ClickButton("OK");
  });
  driver.AddStep([&](THeadlessDriver& d, TWindow* modal) {
    auto* combo = dynamic_cast<TComboBox*>(d.FindControl("DestFmtCmbBx"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->Text(), u"TXT");  // the remembered target
    // The first item is RTF, as the remembered format shows after the run.
    combo->SetItemIndex(0);
    edit(d, "SrcPathEdt", src);
    check(d, "RTFChkBx", true);
    check(d, "CODChkBx", true);
    check(d, "SubFoldChkBx", true);
    d.ClickButton("OK");
  });
  EXPECT_TRUE(RunBatchConversion());
  // No step left over means the dialog was shown again after each refusal.
  EXPECT_EQ(driver.PendingSteps(), 0u);
  // Stops before the indexing below if messages are missing; the exact count is checked after it.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], Msg(SThisValueCannotBeBlank));
  EXPECT_EQ(messages[1], Msg(SPleaseChooseAtLeastOne));
  EXPECT_EQ(messages[2], Msg(STheSpecifiedSourceFolderDoesnt));
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_EQ(BatchConversionForm().HelpId(), 37620);
  EXPECT_EQ(LoadSaveOptions.BatConv_DestFmt, "RTF");
  EXPECT_EQ(BatchConversionLevel(), 0);
  // The target is RTF, so the encrypted source sec.cod must not lead to a password prompt for
  // saving.
  EXPECT_EQ(savingPrompts, 0);

  // The source a.RTF becomes a.rtf: the target takes the format's own extension, not the case of
  // the source's.
  const std::map<std::string, std::string> expected = {{"a.rtf", "Echo words from LibreOffice"},
                                                       {"one.rtf", "Alpha words"},
                                                       {"sec.rtf", "Delta secret words"},
                                                       {"sub/two.rtf", "Bravo words"},
                                                       {"sub/deeper/three.rtf", "Charlie words"}};
  EXPECT_FALSE(SysPathExists(dst + "sub/loop"));
  EXPECT_FALSE(SysPathExists(dst + ".hidden.rtf"));
  ExpectLibreOfficeWords("batchout", expected);
}

TEST_F(BatchConversionTest, TextTargetsKeepTheFirstChoiceAndTheSettingsComeBack) {
  // The status bar's message shows the run's progress and is cleared at its end.
  WideString statusMessage = u"none";
  InterfaceLink().StatusMessage = [&](const WideString& text) { statusMessage = text; };
  LoadSaveOptions.TxtEncoding = -1;  // the save asks
  LoadSaveOptions.TxtLineEnd = 1;
  // The first question of the run is the first file's save: Windows-1250. The loads of the
  // Windows-1250 and UTF-16 files ask too, and keep what they are offered.
  std::vector<int32_t> asked;
  // Only the first request is changed, to code 4. Had the run not kept that choice, the later
  // saves would ask again and the count would exceed three.
  SetTextConvFormHook([&](TTextConvRequest& r) {
    asked.push_back(r.Encoding);
    if (asked.size() == 1) r.Encoding = 4;
    return true;
  });
  EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sub/deeper/three.txt"}, dfTxt)), 3);
  EXPECT_EQ(asked.size(), 3u);  // one save question for the run
  // The choice lasts for the run only: the setting is back at -1, so the next save would ask
  // again.
  EXPECT_EQ(LoadSaveOptions.TxtEncoding, -1);
  EXPECT_EQ(LoadSaveOptions.TxtLineEnd, 1);
  EXPECT_NE(ReadBytes(dst + "one.txt").find("\x9E" "ena"), std::string::npos);       // ž in Windows-1250
  EXPECT_NE(ReadBytes(dst + "sub/two.txt").find("\xE8" "esky"), std::string::npos);  // č
  // In a one-byte encoding these letters stand side by side; had the text stayed UTF-16, zero
  // bytes between them would make the search fail.
  EXPECT_NE(ReadBytes(dst + "sub/deeper/three.txt").find("Charlie words"), std::string::npos);
  // The variable starts as "none", so an empty text proves that the run cleared the message rather
  // than never setting one.
  EXPECT_EQ(statusMessage, u"");
  // The callback refers to a local of this test and must not outlive it.
  InterfaceLink().StatusMessage = nullptr;
}

// Batch conversion writes .doc: every output of the tree opens in LibreOffice with its source's
// words, and the combo's Word 97-2003 target is accepted.
TEST_F(BatchConversionTest, WordTargetsOpenInLibreOfficeWithTheirWords) {
  REQUIRE_TOOL("soffice");
  EXPECT_TRUE(BatchTargetWritable(dfDoc));
  LoadSaveOptions.TxtEncoding = 4;  // the Windows-1250 source is read as such without a question
  SetTextConvFormHook([](TTextConvRequest&) { return true; });
  EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sub/deeper/three.txt", "sec.cod"}, dfDoc)), 4);
  SetTextConvFormHook(nullptr);
  const std::map<std::string, std::string> expected = {{"one.doc", "Alpha words"},
                                                       {"sec.doc", "Delta secret words"},
                                                       {"sub/two.doc", "Bravo words"},
                                                       {"sub/deeper/three.doc", "Charlie words"}};
  ExpectLibreOfficeWords("batchdoc", expected);
}

TEST_F(BatchConversionTest, EncryptedTargetsAskOnePassword) {
  EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sec.cod"}, dfCod)), 3);
  EXPECT_EQ(savingPrompts, 1);
  // Opens one of the outputs with the password the hook gave, to show that the target from a plain
  // text source was encrypted with it and still holds its words.
  auto doc = Load(dst + "sub/two.cod", [](TDoc& d) {
    d.Quiet = 1;
    SetDocPassword(d, Sealed("password1"));
  });
  ASSERT_NE(doc, nullptr);
  EXPECT_NE(Text(*doc).find("Bravo words"), std::string::npos);
}

TEST_F(BatchConversionTest, TargetsThatAreSourcesAreRefusedBeforeAnythingIsWritten) {
  Put("src/b.rtf", "{\\rtf1 Bravo}");
  Put("src/sub/c.rtf", "{\\rtf1 Charlie}");
  // The bytes of both RTF sources joined into one string, so a single comparison after each
  // refusal shows whether either was touched.
  const std::string before = ReadBytes(src + "b.rtf") + ReadBytes(src + "sub/c.rtf");
  struct TCase {
    std::string target;
    int32_t code;
  } cases[] = {
      {src, dfRtf},               // the same folder and format
      {src + "sub/loop/", dfRtf},  // the same folder through a link: the same files
      {src, dfTxt},               // one.txt would become one.txt
  };
  for (const TCase& c : cases) {
    messages.clear();
    // One clash refuses the whole job, even files that could have been converted. That one.rtf
    // does not appear either shows that the check comes before the first write.
    EXPECT_EQ(RunBatchJob(Job({"b.rtf", "one.txt", "sub/c.rtf"}, c.code, c.target)), 0) << c.target;
    ASSERT_EQ(messages.size(), 1u) << c.target;
    EXPECT_NE(messages[0].find("would replace a document of this conversion"), std::string::npos);
    EXPECT_EQ(ReadBytes(src + "b.rtf") + ReadBytes(src + "sub/c.rtf"), before);
    EXPECT_FALSE(SysPathExists(src + "one.rtf"));
  }
  // The same folder for another format is fine: the sources stay.
  messages.clear();
  // Here one.txt becomes one.rtf beside it, a name no source of this job has, so nothing is
  // refused.
  EXPECT_EQ(RunBatchJob(Job({"one.txt"}, dfRtf, src)), 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(SysFileExists(src + "one.rtf"));
}

TEST_F(BatchConversionTest, SourcesThatShareATargetAreRefusedBeforeAnythingIsWritten) {
  Put("src/one.rtf", "{\\rtf1 Other one}");
  ASSERT_TRUE(SysForceDirectories(dst + "sub"));
  // An existing target would normally bring the overwrite question; the single message expected
  // below shows that the clash is found first.
  Put("dst/sub/two.rtf", "old");
  // In dst, alias is a link to sub, while in src it is a real folder. So alias/two.rtf and
  // sub/two.rtf differ as paths but name one file, which comparing the texts of the paths would
  // miss.
  ASSERT_EQ(symlink((dst + "sub").c_str(), (dst + "alias").c_str()), 0);
  ASSERT_TRUE(SysForceDirectories(src + "alias"));
  Put("src/alias/two.txt", "Two again.\r\n");
  struct TCase {
    std::vector<std::string> files;
    int32_t code;
    std::string first, second, target;
  } cases[] = {
      {{"one.rtf", "one.txt"}, dfTxt, "one.rtf", "one.txt", "one.txt"},           // two types, one name
      {{"one.txt", "sec.cod", "one.rtf"}, dfDocx, "one.txt", "one.rtf", "one.docx"},  // not side by side
      {{"alias/two.txt", "sub/two.txt"}, dfRtf, "alias/two.txt", "sub/two.txt", "sub/two.rtf"},  // one file through a link
  };
  for (const TCase& c : cases) {
    messages.clear();
    EXPECT_EQ(RunBatchJob(Job(c.files, c.code)), 0) << c.target;
    ASSERT_EQ(messages.size(), 1u) << c.target;  // no overwrite question either
    // The message names the two sources in job order, then the target as the second one would have
    // it: sub/two.rtf in the link case, not alias/two.rtf.
    EXPECT_EQ(messages[0], FormatMsg(SBatchTargetsCollide, {TFormatArg(src + c.first), TFormatArg(src + c.second),
                                                            TFormatArg(dst + c.target)}));
    // The two listings joined, dst's entries and then sub's: only what the test itself put there.
    EXPECT_EQ(SortedFolderEntries(dst) + SortedFolderEntries(dst + "sub"), "alias sub two.rtf ") << c.target;
    EXPECT_EQ(ReadBytes(dst + "sub/two.rtf"), "old");
  }
}

TEST_F(BatchConversionTest, ExistingTargetsAskOnceAndFailedSavesAreListedAtTheEnd) {
  ASSERT_TRUE(SysForceDirectories(dst));
  Put("dst/one.rtf", "old");
  Put("dst/sub", "a file where a folder must go");  // two.rtf cannot be saved
  std::vector<std::string> asked;
  // Tells a question from a notice by its buttons: one that offers Yes is answered No, any other
  // gets OK.
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) {
    messages.push_back(text);
    return int(buttons & mbYes ? mrNo : mrOk);
  });
  EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sec.cod"}, dfRtf)), 0);  // "No": nothing written
  ASSERT_EQ(messages.size(), 1u);
  // The 1 is the number of targets that already exist: only one.rtf does.
  EXPECT_EQ(messages[0], FormatMsg(SBatchOverwriteQuestion, {1}));
  EXPECT_EQ(ReadBytes(dst + "one.rtf"), "old");
  messages.clear();
  SetMessageDlgHook([&](const std::string& text, uint8_t, uint16_t buttons) {
    messages.push_back(text);
    return int(buttons & mbYes ? mrYes : mrOk);
  });
  // Two of three: sub/two.rtf has no folder to go to, and the files before and after it are still
  // written.
  EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sec.cod"}, dfRtf)), 2);
  ASSERT_EQ(messages.size(), 2u);  // the question, then the list
  EXPECT_EQ(messages[1], FormatMsg(SBatchSaveFailures, {TFormatArg(src + "sub/two.txt")}));
  EXPECT_NE(ReadBytes(dst + "one.rtf").find("Alpha words"), std::string::npos);
  EXPECT_TRUE(SysFileExists(dst + "sec.rtf"));  // the run went on
}

// A file whose writer fails is reported and the run goes on with the rest: the save's writer
// (the first write of the run fails, in the first file's .docx writer), and the PDF export, when
// it says no or throws.
TEST_F(BatchConversionTest, AFileWhoseWriterFailsIsListedAndTheRunGoesOn) {
  {
    // The fault lives only in this block, so the export cases below write normally.
    TFileFaultScope faults({{foWrite, 1, ENOSPC}});
    EXPECT_EQ(RunBatchJob(Job({"one.txt", "sub/two.txt", "sec.cod"}, dfDocx)), 2);
    EXPECT_EQ(faults.Fired(), 1);
  }
  // The failed save must not leave a partial file under the target's name.
  EXPECT_FALSE(SysPathExists(dst + "one.docx"));
  for (const char* written : {"sub/two.docx", "sec.docx"}) EXPECT_TRUE(SysFileExists(dst + written)) << written;
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), FormatMsg(SBatchSaveFailures, {TFormatArg(src + "one.txt")}));
  EXPECT_EQ(BatchConversionLevel(), 0);

  struct TExportCase {
    const char* name;
    std::function<bool(TDoc&, const WideString&)> export_;
  } cases[] = {
      {"the export says it wrote nothing", [](TDoc&, const WideString&) { return false; }},
      {"the export throws", [](TDoc&, const WideString&) -> bool { throw std::runtime_error("no room"); }},
  };
  // The export's callbacks are shared by the whole program, so they are kept here and put back
  // after the cases.
  const TBatchPdfExport saved = BatchPdfExport();
  for (const TExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // Clears the earlier outputs, so that a PDF left by the first case cannot satisfy the second
    // one's checks.
    SysRemoveTree(dst);
    BatchPdfExport().BeginRun = [] { return true; };
    BatchPdfExport().EndRun = [] {};
    // Only the middle file, two.pdf, gets the failing export; the others write a stub, so a later
    // success shows that the run went on.
    BatchPdfExport().Export = [&](TDoc& doc, const WideString& target) {
      if (target.find(u"two.pdf") != WideString::npos) return c.export_(doc, target);
      std::ofstream(WideToUtf8(target)) << "%PDF-1.4";
      return true;
    };
    // Starts at -1, a value no count can have, so that an escaped exception is not mistaken for a
    // result.
    int32_t written = -1;
    EXPECT_NO_THROW(written = RunBatchJob(Job({"one.txt", "sub/two.txt", "sub/deeper/three.txt"}, -2)));
    EXPECT_EQ(written, 2);
    EXPECT_TRUE(SysFileExists(dst + "sub/deeper/three.pdf"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatMsg(SBatchSaveFailures, {TFormatArg(src + "sub/two.txt")}));
    EXPECT_EQ(BatchConversionLevel(), 0);
  }
  BatchPdfExport() = saved;
}

TEST_F(BatchConversionTest, AFileThatFailsToLoadStopsTheRun) {
  // The first 160 bytes of the encrypted document. Placed first in the job, it shows whether the
  // file after it is still converted.
  Put("src/bad.cod", ReadBytes(src + "sec.cod").substr(0, 160));  // damaged
  // Unlike a failed save, which is listed while the run goes on, a failed load ends the run:
  // one.txt is not converted.
  EXPECT_EQ(RunBatchJob(Job({"bad.cod", "one.txt"}, dfRtf)), 0);
  EXPECT_FALSE(SysPathExists(dst + "one.rtf"));
  EXPECT_EQ(BatchConversionLevel(), 0);
  // A file that vanished after it was collected is skipped.
  EXPECT_EQ(RunBatchJob(Job({"gone.txt", "one.txt"}, dfRtf)), 1);
}

}  // namespace
