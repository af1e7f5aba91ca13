/*
 * Collects the choices for a PDF export in a modal dialog and passes them to ExportPDF, for one
 * document or for a batch. RunPDFOptionsDialog fills the form from the document and
 * LoadSaveOptions.PDF, and copies the answers back only after OK; ConfirmOK holds the dialog open
 * until the password entries are acceptable. Saving a single document asks for the path first,
 * then the options. A batch asks once in BeginRun, reuses those answers for each Export and clears
 * them in EndRun.
 */
#include "formats/PdfOptions.h"

#include <string.h>

#include <stdexcept>

#include "document/Document.h"
#include "files/NewDocs.h"
#include "files/SaveCommands.h"
#include "files/forms/BatchConversion.h"
#include "files/forms/EncPswdForOpening.h"
#include "formats/PdfExport.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "foundation/ShellHelpers.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/StdControls.h"

TPDFForm::TPDFForm() : TStdDlgForm(nullptr) {}

TPDFForm::~TPDFForm() {
  // The password never outlives the dialog in its boxes.
  if (PassEdt) PassEdt->WipeText();
  if (Pass2Edt) Pass2Edt->WipeText();
}

// Binds the controls by name and throws if one is missing, so the other methods use these pointers
// unchecked. ShowPasswordButton is not among them, because RunPDFOptionsDialog adds it later.
void TPDFForm::Loaded() {
  TStdDlgForm::Loaded();
  PropGrpBx = Find<TGroupBox>("PropGrpBx");
  TEdt = Find<TEdit>("TEdt");
  SEdt = Find<TEdit>("SEdt");
  AEdt = Find<TEdit>("AEdt");
  KEdt = Find<TEdit>("KEdt");
  PDFAChkBx = Find<TCheckBox>("PDFAChkBx");
  TOCChkBx = Find<TCheckBox>("TOCChkBx");
  EncChkBx = Find<TCheckBox>("EncChkBx");
  OpenChkBx = Find<TCheckBox>("OpenChkBx");
  PassEdt = Find<TEdit>("PassEdt");
  Pass2Edt = Find<TEdit>("Pass2Edt");
  RetypeLbl = Find<TControl>("RetypeLbl");
  if (!PropGrpBx || !TEdt || !SEdt || !AEdt || !KEdt || !PDFAChkBx || !TOCChkBx || !EncChkBx || !OpenChkBx ||
      !PassEdt || !Pass2Edt || !RetypeLbl)
    throw std::runtime_error("The PDF form lacks its controls");
  PDFAChkBx->OnClick = [this](TObject*) { UpdateControls(); };
  EncChkBx->OnClick = [this](TObject*) { UpdateControls(); };
}

void TPDFForm::UpdateControls() {
  // Unticking the encryption box below can raise its OnClick, which leads back here; the flag
  // makes that nested call return at once.
  if (updating_) return;
  updating_ = true;
  const bool pdfa = PDFAChkBx->Checked();
  EncChkBx->SetEnabled(!pdfa);
  if (pdfa) EncChkBx->SetChecked(false);  // a PDF/A file is never encrypted
  // Read after the untick above, so that choosing PDF/A also disables the password boxes.
  const bool enc = EncChkBx->Checked();
  PassEdt->SetEnabled(enc);
  Pass2Edt->SetEnabled(enc);
  RetypeLbl->SetEnabled(enc);
  if (ShowPasswordButton) ShowPasswordButton->SetEnabled(enc);
  updating_ = false;
}

// The base class decides first; the password checks run only once it has set mrOk. A refusal puts
// ModalResult back to mrNone and moves the focus to the box to correct.
void TPDFForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk || !EncChkBx->Checked()) return;
  auto refuse = [this](TEdit* focus) {
    ModalResult = mrNone;
    focus->SetFocus();
  };
  const WideString& password = PassEdt->Text();
  bool latin1 = true;
  // RunPDFOptionsDialog narrows each character to one byte, so anything above 0xFF would be cut: é
  // (0xE9) passes, the euro sign (0x20AC) is refused.
  for (char16_t c : password) latin1 = latin1 && c <= 0xFF;
  if (password.empty()) {
    Pass2Edt->WipeText();
    refuse(PassEdt);
  } else if (!latin1) {
    ShowMessageDlg(Msg(SThePasswordCanContainOnly), mkInformation, mbOK);
    refuse(PassEdt);
  } else if (static_cast<int32_t>(password.size()) < kMinPdfPasswordLength) {
    ShowMessageDlg(FormatMsg(SThePasswordCannotBeShorter, {kMinPdfPasswordLength}), mkInformation, mbOK);
    PassEdt->WipeText();
    Pass2Edt->WipeText();
    refuse(PassEdt);
  } else if (Pass2Edt->Text().empty()) {
    ShowMessageDlg(Msg(SPleaseReenterPassword), mkInformation, mbOK);
    refuse(Pass2Edt);
  } else if (password != Pass2Edt->Text()) {
    ShowMessageDlg(Msg(SBothPasswordEntriesMustMatch), mkWarning, mbOK);
    PassEdt->WipeText();
    Pass2Edt->WipeText();
    refuse(Pass2Edt);
  }
}

bool RunPDFOptionsDialog(TPDFDoc_Options& options, TDoc* doc) {
  InstallFormLoader();
  std::unique_ptr<TPDFForm> f = CreateForm<TPDFForm>();
  f->HelpContext = 37615;
  if (doc) {
    f->TEdt->SetText(doc->DocProps.Title);
    f->SEdt->SetText(doc->DocProps.Subject);
    f->AEdt->SetText(doc->DocProps.Author);
    f->KEdt->SetText(doc->DocProps.Keywords);
  } else {
    f->PropGrpBx->SetEnabled(false);
    for (TEdit* e : {f->TEdt, f->SEdt, f->AEdt, f->KEdt}) e->SetEnabled(false);
    f->OpenChkBx->SetEnabled(false);
  }
  const int32_t flags = LoadSaveOptions.PDF;
  f->PDFAChkBx->SetChecked(flags & pdoPdfA);
  f->TOCChkBx->SetChecked(flags & pdoOutline);
  f->OpenChkBx->SetChecked(doc && (flags & pdoOpenAfter));
  // Added before UpdateControls, which then gives the button its first enabled state together with
  // the password boxes.
  f->ShowPasswordButton = AddShowPasswordButton(f->PassEdt, {f->PassEdt, f->Pass2Edt});
  f->Pass2Edt->SetBounds(f->Pass2Edt->Left(), f->Pass2Edt->Top(), f->PassEdt->Width(), f->Pass2Edt->Height());
  f->UpdateControls();
  const bool ok = f->ShowModal() == mrOk;
  if (ok) {
    options.Title = f->TEdt->Text();
    options.Subject = f->SEdt->Text();
    options.Author = f->AEdt->Text();
    options.Keywords = f->KEdt->Text();
    uint8_t stored = 56;
    if (f->PDFAChkBx->Checked()) stored |= pdoPdfA;
    if (f->TOCChkBx->Checked()) stored |= pdoOutline;
    if (f->OpenChkBx->Checked()) stored |= pdoOpenAfter;
    // Taken before the remembered open setting is merged back below, so a batch run does not pick
    // up that setting from an earlier single save.
    options.Flags = stored;
    // Stays empty when encryption is not ticked. Neither the password nor the encryption tick is
    // kept in the settings.
    options.Password.clear();
    if (f->EncChkBx->Checked())
      for (char16_t c : f->PassEdt->Text()) options.Password.push_back(static_cast<char>(c));
    // Without a document the open box was not offered: its setting stays as it was.
    if (!doc) stored = static_cast<uint8_t>((stored & ~pdoOpenAfter) | (flags & pdoOpenAfter));
    LoadSaveOptions.PDF = stored;
    options.SubsetFonts = nullptr;
  }
  // Reached after Cancel as well as OK.
  f->PassEdt->WipeText();
  f->Pass2Edt->WipeText();
  return ok;
}

bool SaveDocumentAsPdf(TDoc& doc) {
  const WideString path = AskExportPath(doc, u".pdf", Msg(SSaveDocumentAsPdf), "PDF (*.pdf)", "*.pdf");
  if (path.empty()) return false;
  TPDFDoc_Options options;
  if (!RunPDFOptionsDialog(options, &doc)) return false;
  if (!ExportPDF(doc, path, options)) return false;
  // ShellOpen follows the ShellExecute convention, where results up to 32 are errors. The PDF is
  // already written by then, so a failed opening only warns and the function still returns true.
  if ((options.Flags & pdoOpenAfter) && ShellOpen(path) <= 32)
    ShowMessageDlg(FormatMsg(SNoProgramOpensPdf, {path}), mkWarning, mbOK);
  return true;
}

void InstallPdfExportServices() {
  // One run's options; the files of a batch carry no properties of their own into the PDF.
  static TPDFDoc_Options runOptions;
  TBatchPdfExport& hooks = BatchPdfExport();
  hooks.BeginRun = [] {
    runOptions = TPDFDoc_Options{};
    return RunPDFOptionsDialog(runOptions, nullptr);
  };
  hooks.Export = [](TDoc& doc, const WideString& target) {
    // Each export wipes the password of the options it gets: every file takes a copy.
    TPDFDoc_Options options = runOptions;
    return ExportPDF(doc, target, options);
  };
  hooks.EndRun = [] {
    // Overwrites the characters before the assignment drops them; clearing a string alone need not
    // erase its bytes, and a plain memset could be optimised away.
    explicit_bzero(runOptions.Password.data(), runOptions.Password.size());
    runOptions = TPDFDoc_Options{};
  };
}
