// The dialog "Save as PDF": the document properties written into the file, PDF/A, outlines, a
// password and opening the file afterwards. The check boxes are remembered in the settings.
#pragma once

#include <vector>

#include "formats/PdfDoc.h"
#include "foundation/FormBase.h"

class TCheckBox;
class TControl;
class TEdit;
class TGroupBox;

class TPDFForm : public TStdDlgForm {
 public:
  TPDFForm();
  ~TPDFForm() override;
  const char* ClassName() const override { return "TPDFForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPDFForm"}; }
  // With encryption ticked, OK only with a Latin-1 password of at least 6 characters typed twice.
  void ConfirmOK(TObject* sender) override;
  // Encryption only without PDF/A; the password boxes only with encryption.
  void UpdateControls();

  TGroupBox* PropGrpBx = nullptr;
  TEdit *TEdt = nullptr, *SEdt = nullptr, *AEdt = nullptr, *KEdt = nullptr;
  TCheckBox *PDFAChkBx = nullptr, *TOCChkBx = nullptr, *EncChkBx = nullptr, *OpenChkBx = nullptr;
  TEdit *PassEdt = nullptr, *Pass2Edt = nullptr;
  TControl* RetypeLbl = nullptr;
  TControl* ShowPasswordButton = nullptr;

 protected:
  void Loaded() override;

 private:
  bool updating_ = false;
};

constexpr int32_t kMinPdfPasswordLength = 6;

// Shows the dialog. With a document its properties fill the four boxes; without one (batch
// conversion) the properties and the open box are disabled. On OK fills options and stores the
// check boxes in the settings; true only on OK.
bool RunPDFOptionsDialog(TPDFDoc_Options& options, TDoc* doc);

// The Save as PDF command: the file chosen in the save dialog (the document's name with ".pdf"
// proposed), the options from the dialog, the export, and the file opened by the desktop when the
// dialog asked for it. False when cancelled or when the export failed.
bool SaveDocumentAsPdf(TDoc& doc);

// Installs the PDF export where lower layers reach it: batch conversion to PDF.
void InstallPdfExportServices();
