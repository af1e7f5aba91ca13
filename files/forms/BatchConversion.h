// Batch conversion: every document of the chosen types in a folder (optionally with its
// subfolders) is loaded into a document without a window and saved in one target format into a
// target folder, keeping the relative folder structure. A run never replaces one of its own
// sources nor lets two sources share a target, asks once before it overwrites older results,
// writes every file safely and lists the files it could not save at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Types.h"
#include "foundation/FormBase.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;

// The counter that makes loads and saves quiet while a run lasts (declared with the save
// routine): int32_t& BatchConversionLevel();

// The target formats of the dialog, in its order: the name and the format code (-1 eBook, -2 PDF).
struct TBatchTarget {
  const char* Name;
  int32_t Code;
};
extern const TBatchTarget kBatchTargets[7];
// The source extension of a type box's tag (1..6): ".rtf", ".doc", ".docx", ".odt", ".cod", ".txt".
const char* BatchSourceExtension(int32_t tag);

class TBatConvForm : public TStdDlgForm {
 public:
  TBatConvForm();
  ~TBatConvForm() override;
  const char* ClassName() const override { return "TBatConvForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TBatConvForm"}; }
  // OK: both folders given, a type checked and files found; otherwise the dialog stays open.
  void ConfirmOK(TObject* sender) override;
  // Appends to Files every file of the folder (and, with "include subfolders", of its subfolders)
  // whose extension is ext, without regard to case; hidden entries and links are skipped.
  void CollectConvertibleFiles(const WideString& folder, const WideString& ext);

  TCheckBox* TypeBoxes[6] = {};
  TEdit* SrcPathEdt = nullptr;
  TEdit* DestPathEdt = nullptr;
  TCheckBox* SubFoldChkBx = nullptr;
  TComboBox* DestFmtCmbBx = nullptr;
  TStringList Files;

 protected:
  void Loaded() override;

 private:
  void Browse(TEdit* edit, int messageId);
};

// The form, made on first use and kept until FreeBatchConversionForm (the end of the program).
TBatConvForm& BatchConversionForm();
void FreeBatchConversionForm();

// Shows the dialog and, after OK, converts. True when a run took place.
bool RunBatchConversion();

// One run: the files (full paths below Source), the two folders (with "/") and the target code.
struct TBatchJob {
  std::vector<WideString> Files;
  WideString Source, Target;
  int32_t Code = 0;
};
// The PDF export, which the interchange-format layer installs (InstallPdfExportServices): the
// options asked once per run without a document, then one export per file with them.
class TDoc;
struct TBatchPdfExport {
  // False when the user cancels the options.
  std::function<bool()> BeginRun;
  // False when the file was not written.
  std::function<bool(TDoc& doc, const WideString& target)> Export;
  // Forgets the run's options (its password).
  std::function<void()> EndRun;
};
TBatchPdfExport& BatchPdfExport();
// The eBook export, installed by the interchange-format layer (InstallEbookExportServices): the
// book of one file, then its MOBI conversion. False when the book was not written.
struct TBatchEbookExport {
  std::function<bool(TDoc& doc, const WideString& target)> Export;
};
TBatchEbookExport& BatchEbookExport();

// Converts the files. The target of a file is Target + its path below Source with the extension
// of the target format. Nothing is written when a target would be one of the sources (the same
// path or the same file), when two sources would have the same target, or when existing targets
// are not to be overwritten. A file that fails
// to load, a cancelled password and a cancelled save stop the run; a file whose writer or export
// fails is listed at the end and the run goes on. Returns the number of files written.
int32_t RunBatchJob(const TBatchJob& job);
// The target path of a source file.
WideString BatchTargetPath(const TBatchJob& job, const WideString& file);
