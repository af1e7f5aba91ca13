/*
 * Turns a folder of documents into one target format, from the dialog's choices to the written
 * files. The form gathers source files when OK is pressed; RunBatchConversion copies them with
 * both folders and the format code into a job, and RunBatchJob carries it out. The job is handled
 * in two passes: the first works out every target and may refuse the whole run, the second loads
 * and writes file by file. PDF and eBook output goes through hooks held in function statics, the
 * other formats through the document's own SaveAs. The form outlives a run, so its file list is
 * emptied around each use.
 */
#include "files/forms/BatchConversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "document/Document.h"
#include "document/StandIns.h"
#include "files/Dispatcher.h"
#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "files/Encryption.h"
#include "files/ReadContext.h"
#include "files/SaveCommands.h"
#include "files/StandIns.h"
#include "foundation/Zip.h"
#include "foundation/ConfigMan.h"
#include "foundation/MessageDialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"

// The row is the combo box index, so order matters. Name serves three purposes: it is shown in the
// dialog, stored in the options to find the row again, and lower-cased into the target's
// extension.
const TBatchTarget kBatchTargets[7] = {{"RTF", dfRtf}, {"DOC", dfDoc}, {"DOCX", dfDocx}, {"COD", dfCod},
                                       {"TXT", dfTxt}, {"EPUB", -1},   {"PDF", -2}};

namespace {

// Must stay in the order of the type boxes in Loaded, since box i carries tag i + 1 and the tag
// picks the entry here.
const char* const kSourceExtensions[6] = {".rtf", ".doc", ".docx", ".odt", ".cod", ".txt"};
// The option flag that keeps "include subfolders".
constexpr uint32_t kSubfoldersFlag = 0x2000;
// The remembered folder a missing source or target folder falls back to.
constexpr size_t kFallbackFolderKind = 2;

std::unique_ptr<TBatConvForm>& FormHolder() {
  static std::unique_ptr<TBatConvForm> form;
  return form;
}

// Identifies a file by device and inode, so that two spellings of a path, or two hard links,
// compare as the same file.
struct TFileKey {
  dev_t Dev;
  ino_t Ino;
  bool operator<(const TFileKey& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
};

// stat follows links, so a link gives the key of what it points to. On failure the key is left
// untouched; callers must test the result before they use it.
bool KeyOf(const WideString& path, TFileKey& key) {
  struct stat st;
  if (stat(WideToUtf8(path).c_str(), &st) != 0) return false;
  key = {st.st_dev, st.st_ino};
  return true;
}

// Where a target lands: the identity of its folder and its name while the folder exists (a folder
// reached through a link is the same folder), else its full path.
struct TTargetKey {
  TFileKey Folder{};
  WideString Name;
  // Folder has only operator<, so equality is found by comparing both ways before the names
  // decide.
  bool operator<(const TTargetKey& o) const {
    if (Folder < o.Folder) return true;
    if (o.Folder < Folder) return false;
    return Name < o.Name;
  }
};

// With an existing folder, "/out/a.txt" becomes the key of /out plus "a.txt". If the folder cannot
// be examined, Folder stays zero and Name keeps the full path, so such targets are compared by
// path alone.
TTargetKey TargetKeyOf(const WideString& target) {
  TTargetKey key;
  key.Name = FullPathName(target);
  const WideString folder = FolderOfPath(key.Name);
  if (!folder.empty() && KeyOf(folder, key.Folder)) key.Name = FileNameOfPath(key.Name);
  return key;
}

std::string JoinNames(const std::vector<WideString>& names) {
  std::string out;
  for (const WideString& n : names) {
    if (!out.empty()) out += "\r";
    out += WideToUtf8(n);
  }
  return out;
}

}  // namespace

// Tag 1 gives ".rtf" and tag 6 ".txt"; a tag outside 1 to 6 gives an empty string instead of
// reading past the table.
const char* BatchSourceExtension(int32_t tag) { return tag >= 1 && tag <= 6 ? kSourceExtensions[tag - 1] : ""; }

// ---------------------------------------------------------------------------------------------
// The dialog

TBatConvForm::TBatConvForm() : TStdDlgForm(nullptr) {
  RegisterMethod("SrcBrowseClick", [this](TObject*) { Browse(SrcPathEdt, SChooseAFolderWithDocuments); });
  RegisterMethod("DestBrowseClick", [this](TObject*) { Browse(DestPathEdt, SChooseAFolderToSave); });
}

TBatConvForm::~TBatConvForm() = default;

// Binds the controls by name and throws if one that the form needs is missing, so the other
// methods use these pointers without null checks.
void TBatConvForm::Loaded() {
  TStdDlgForm::Loaded();
  const char* const boxes[6] = {"RTFChkBx", "DOCChkBx", "DOCXChkBx", "ODTChkBx", "CODChkBx", "TXTChkBx"};
  for (int i = 0; i < 6; ++i) {
    TypeBoxes[i] = Find<TCheckBox>(boxes[i]);
    if (!TypeBoxes[i]) throw std::runtime_error("The batch conversion form lacks its type boxes");
    TypeBoxes[i]->Tag = i + 1;
  }
  SrcPathEdt = Find<TEdit>("SrcPathEdt");
  DestPathEdt = Find<TEdit>("DestPathEdt");
  SubFoldChkBx = Find<TCheckBox>("SubFoldChkBx");
  DestFmtCmbBx = Find<TComboBox>("DestFmtCmbBx");
  if (!SrcPathEdt || !DestPathEdt || !SubFoldChkBx || !DestFmtCmbBx)
    throw std::runtime_error("The batch conversion form lacks its controls");
  SetHelpId(HelpContext);
  SubFoldChkBx->SetChecked((GeneralOptions.Flags & kSubfoldersFlag) != 0);
  DestFmtCmbBx->ClearItems();
  // A stored name that matches no row leaves the first one, RTF, selected.
  int selected = 0;
  for (int i = 0; i < 7; ++i) {
    DestFmtCmbBx->AddItem(Utf8ToWide(kBatchTargets[i].Name), kBatchTargets[i].Code);
    if (LoadSaveOptions.BatConv_DestFmt == kBatchTargets[i].Name) selected = i;
  }
  DestFmtCmbBx->SetItemIndex(selected);
}

// The edit's present text is handed in as the folder and is replaced only when the browse dialog
// reports success.
void TBatConvForm::Browse(TEdit* edit, int messageId) {
  WideString folder = edit->Text();
  if (BrowseForFolder(Msg(messageId), folder)) edit->SetText(folder);
}

void TBatConvForm::CollectConvertibleFiles(const WideString& folder, const WideString& ext) {
  CollectFiles(folder, ext, Files, SubFoldChkBx->Checked() ? 0 : 4);
}

void TBatConvForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // The checks below run only once the base class has accepted OK. Each one that fails sets
  // ModalResult back to mrNone, which keeps the dialog open.
  if (ModalResult != mrOk) return;
  for (TEdit* edit : {SrcPathEdt, DestPathEdt}) {
    if (edit->Text().empty()) {
      ShowMessageDlg(Msg(SThisValueCannotBeBlank), mkWarning, mbOK);
      edit->SetFocus();
      ModalResult = mrNone;
      return;
    }
  }
  if (std::none_of(std::begin(TypeBoxes), std::end(TypeBoxes), [](TCheckBox* b) { return b->Checked(); })) {
    ShowMessageDlg(Msg(SPleaseChooseAtLeastOne), mkWarning, mbOK);
    ModalResult = mrNone;
    return;
  }
  // An earlier OK may have filled the list and been followed by another attempt; without this the
  // files would pile up.
  Files.Clear();
  // Full paths, so that each file's place below the source folder is known for its target.
  const WideString source = FullPathName(SrcPathEdt->Text());
  for (TCheckBox* box : TypeBoxes)
    if (box->Checked()) CollectConvertibleFiles(source, Utf8ToWide(BatchSourceExtension(static_cast<int32_t>(box->Tag))));
  // Files were gathered one extension after another; sorting gives the run a single order across
  // types.
  Files.Sort();
  if (Files.Count() == 0) {
    ShowMessageDlg(Msg(STheSpecifiedSourceFolderDoesnt), mkWarning, mbOK);
    ModalResult = mrNone;
  }
}

TBatConvForm& BatchConversionForm() {
  std::unique_ptr<TBatConvForm>& f = FormHolder();
  // Created on demand, also again after FreeBatchConversionForm has reset the holder.
  if (!f) {
    InstallFormLoader();
    f = CreateForm<TBatConvForm>();
  }
  return *f;
}

void FreeBatchConversionForm() { FormHolder().reset(); }

bool RunBatchConversion() {
  TBatConvForm& f = BatchConversionForm();
  const std::vector<WideString>& remembered = LoadSaveOptions.Paths;
  // The list of remembered folders may be too short for this index; the fallback is then empty,
  // and ConfirmOK refuses a blank field.
  const WideString fallback = remembered.size() > kFallbackFolderKind ? remembered[kFallbackFolderKind] : WideString();
  for (TEdit* edit : {f.SrcPathEdt, f.DestPathEdt})
    if (!DirectoryExists(edit->Text())) edit->SetText(fallback);
  f.Files.Clear();
  if (f.ShowModal() != mrOk) return false;
  // An index of -1, meaning no selection, becomes 0 and so RTF, which keeps the table access in
  // range.
  const int index = std::clamp(f.DestFmtCmbBx->ItemIndex(), 0, 6);
  const TBatchTarget& target = kBatchTargets[index];
  // Tested before the options are stored, so a refused format changes neither the remembered
  // format nor the subfolder flag.
  if (!BatchTargetWritable(target.Code)) {
    ShowMessageDlg(FormatMsg(SThisVersionOfQuorvaleDoesnt, {TFormatArg(target.Name)}), mkWarning, mbOK);
    return false;
  }
  if (f.SubFoldChkBx->Checked())
    GeneralOptions.Flags |= kSubfoldersFlag;
  else
    GeneralOptions.Flags &= ~kSubfoldersFlag;
  LoadSaveOptions.BatConv_DestFmt = target.Name;
  TBatchJob job;
  // The trailing separator makes the prefix test in BatchTargetPath match whole folder names:
  // "/in/" is no prefix of "/input/a.doc".
  job.Source = WithTrailingBackslash(FullPathName(f.SrcPathEdt->Text()));
  job.Target = WithTrailingBackslash(FullPathName(f.DestPathEdt->Text()));
  job.Code = target.Code;
  for (int i = 0; i < f.Files.Count(); ++i) job.Files.push_back(f.Files.Get(i));
  // The job holds its own copy by now, and the form stays alive after the run.
  f.Files.Clear();
  RunBatchJob(job);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The run

WideString BatchTargetPath(const TBatchJob& job, const WideString& file) {
  // With Source "/in/", Target "/out/" and the text format, "/in/sub/a.doc" is cut to "sub/a.doc",
  // then to "sub/a", and ends as "/out/sub/a.txt". A file that does not start with Source keeps
  // its whole path behind Target.
  WideString rel = file.compare(0, job.Source.size(), job.Source) == 0 ? file.substr(job.Source.size()) : file;
  const WideString ext = ExtensionOfPath(rel);
  rel.resize(rel.size() - ext.size());
  const char* name = "rtf";
  for (const TBatchTarget& t : kBatchTargets)
    if (t.Code == job.Code) name = t.Name;
  return job.Target + rel + u"." + AsciiLowerW(Utf8ToWide(name));
}

// One shared set of hooks. They are empty until installed, so RunBatchJob tests each before
// calling it.
TBatchPdfExport& BatchPdfExport() {
  static TBatchPdfExport hooks;
  return hooks;
}

TBatchEbookExport& BatchEbookExport() {
  static TBatchEbookExport hooks;
  return hooks;
}

int32_t RunBatchJob(const TBatchJob& job) {
  // A target that is one of the sources would destroy it: refused before anything is written.
  std::set<TFileKey> sourceKeys;
  // Paths are kept beside the file keys so that a source whose stat fails can still be recognised
  // by its name.
  std::set<WideString> sourcePaths;
  for (const WideString& f : job.Files) {
    TFileKey k;
    if (KeyOf(f, k)) sourceKeys.insert(k);
    sourcePaths.insert(FullPathName(f));
  }
  std::vector<WideString> targets;
  // Two sources with one target (a.doc and a.rtf to text) would replace each other's result.
  std::map<TTargetKey, WideString> sourceOfTarget;
  int32_t existing = 0;
  for (const WideString& f : job.Files) {
    const WideString t = BatchTargetPath(job, f);
    TFileKey k;
    const bool exists = KeyOf(t, k);
    // The path test catches the same name, the key test the same file under another name. k is
    // filled only when the target exists, hence the guard.
    if (sourcePaths.count(FullPathName(t)) || (exists && sourceKeys.count(k))) {
      ShowMessageDlg(FormatMsg(SBatchTargetIsSource, {TFormatArg(f)}), mkError, mbOK);
      return 0;
    }
    // emplace keeps the first source when the key is already taken, so the message can name both
    // files and the target they share.
    if (const auto [other, added] = sourceOfTarget.emplace(TargetKeyOf(t), f); !added) {
      ShowMessageDlg(FormatMsg(SBatchTargetsCollide, {TFormatArg(other->second), TFormatArg(f), TFormatArg(t)}), mkError,
                     mbOK);
      return 0;
    }
    if (exists) ++existing;
    // One entry is added for each file, in order, so targets[i] belongs to job.Files[i] in the
    // second pass.
    targets.push_back(t);
  }
  if (existing > 0 && ShowMessageDlg(FormatMsg(SBatchOverwriteQuestion, {existing}), mkConfirmation, mbYesNo) != mrYes)
    return 0;

  const int32_t savedEncoding = LoadSaveOptions.TxtEncoding;
  const int32_t savedLineEnd = LoadSaveOptions.TxtLineEnd;
  const bool savedZipProgress = ZipShowProgress;
  ++BatchConversionLevel();
  ZipShowProgress = false;
  // Puts the global state back on every way out from here, including early returns and exceptions.
  // The level drops before UpdateUI is called.
  struct TRestore {
    int32_t enc, lineEnd;
    bool zip;
    ~TRestore() {
      --BatchConversionLevel();
      ZipShowProgress = zip;
      UpdateUI();
      SetStatusMessage(WideString());
      LoadSaveOptions.TxtEncoding = enc;
      LoadSaveOptions.TxtLineEnd = lineEnd;
    }
  } restore{savedEncoding, savedLineEnd, savedZipProgress};

  // PDF: the options once for the run, forgotten when it ends whichever way.
  const bool pdf = job.Code == -2;
  // Returning here comes before pdfRunEnd exists, so EndRun is not called for a run whose options
  // were cancelled or whose hook is absent; restore still does its work.
  if (pdf && (!BatchPdfExport().BeginRun || !BatchPdfExport().BeginRun())) return 0;
  struct TPdfRunEnd {
    bool pdf;
    ~TPdfRunEnd() {
      if (pdf && BatchPdfExport().EndRun) BatchPdfExport().EndRun();
    }
  } pdfRunEnd{pdf};

  std::string password;  // sealed with the session key
  bool haveEncoding = false;
  std::vector<WideString> failed;
  int32_t written = 0;
  const int32_t total = static_cast<int32_t>(job.Files.size());
  for (int32_t i = 0; i < total; ++i) {
    const WideString& file = job.Files[static_cast<size_t>(i)];
    // Such a file is skipped without being counted as written or listed as failed.
    if (!FileExists(file)) continue;  // vanished since the files were collected
    SetStatusMessage(FormatMsgW(SConvertingDocumentOf, {i + 1, total, TFormatArg(file)}));
    // Owned by this pass of the loop, so every continue and break below also frees the document.
    std::unique_ptr<TDoc> doc(CreateDocWithoutWindow());
    doc->Quiet = 1;
    TDocOpeningOptions options;
    options.Path = file;
    options.Format = kDetectFormat;
    bool loaded = false;
    try {
      loaded = doc->Load(options);
    } catch (const EAbort&) {
      loaded = false;
    }
    // Leaves only the loop: failures noted so far are still reported and the count is still
    // returned.
    if (!loaded) break;
    doc->CloseFileHandle();
    doc->RenumberLists();
    const WideString& target = targets[static_cast<size_t>(i)];
    if (!ForceDirectories(FolderOfPath(target))) {
      failed.push_back(file);
      continue;
    }
    if (pdf || job.Code == -1) {
      bool exported = false;
      try {
        // A missing export hook yields false, so the file is listed as failed.
        exported = pdf ? BatchPdfExport().Export(*doc, target)
                       : BatchEbookExport().Export && BatchEbookExport().Export(*doc, target);
      } catch (const EAbort&) {
        break;
      } catch (const std::exception&) {
        exported = false;  // this file's export failed: listed at the end, the run goes on
      }
      if (exported)
        ++written;
      else
        failed.push_back(file);
      continue;
    }
    if (job.Code == dfCod) {
      // Asked for at the first file and reused for the rest. Only the encrypted form is kept
      // beyond this block; cancelling the question ends the run.
      if (password.empty()) {
        TSecretBytes typed;
        if (!AskSavingPassword(typed)) break;
        password = EncryptionManager().EncryptPassword(typed);
      }
      SetDocPassword(*doc, password);
    }
    doc->Format = job.Code;
    int32_t result = srNotCreated;
    try {
      result = doc->SaveAs(target, false);
    } catch (const EAbort&) {
      result = srCancelled;
    } catch (const std::exception&) {
      result = srWriteFailed;
    }
    // Only a cancel stops the run; a file its writer failed on is listed at the end.
    if (result == srCancelled) break;
    if (result != srSaved) {
      failed.push_back(file);
      continue;
    }
    ++written;
    // The plain-text choice made for the first file holds for the rest of the run.
    if (job.Code == dfTxt && !haveEncoding) {
      LoadSaveOptions.TxtEncoding = doc->TextEncoding;
      LoadSaveOptions.TxtLineEnd = doc->LineBreaks;
      haveEncoding = true;
    }
  }
  if (!failed.empty()) ShowMessageDlg(FormatMsg(SBatchSaveFailures, {TFormatArg(JoinNames(failed))}), mkError, mbOK);
  return written;
}
