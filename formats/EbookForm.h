// The Save as eBook command and its dialogs: the book's metadata (remembered per document), the
// cover chosen from the document's pictures or a picture file, the export options, a preview in
// the desktop's eBook reader, the page margins and the fonts never embedded.
#pragma once

#include <memory>
#include <vector>

#include "formats/Epub.h"
#include "foundation/FormBase.h"

class TBitmap;
class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TDoc;
class TEdit;
class TMemo;
class TShape;

// An entry of the cover list: "(None)", a picture of the document, a picture file, or the entry
// that loads one.
struct TAvailableCover {
  enum TKind : uint8_t { ckNone, ckPicture, ckFile, ckLoad };
  TKind Kind = ckNone;
  bool Chosen = false;
  std::unique_ptr<TBitmap> Thumbnail;
  TShape* Shape = nullptr;  // a picture of the document
  int32_t Par = 0, Offset = 0;
  WideString FileName;  // a picture file
};

class TEbookForm : public TStdDlgForm {
 public:
  TEbookForm();
  ~TEbookForm() override;
  const char* ClassName() const override { return "TEbookForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEbookForm"}; }

  // Fills the boxes for a document: remembered or proposed metadata, the cover list, the options.
  void Setup(TDoc& doc, const WideString& outputPath);
  // The handler of every control.
  void ControlChange(TObject* sender);
  void CoverCmbBxDrawItem(TCanvas& canvas, int index, const TRect& rect, bool selected);
  // Title, publication date and a cover file that still exists; shows what is wrong.
  bool ValidateEbookForm();
  void StoreEbookFields(TEbookMetadata& meta) const;
  // Makes the document's cover the selected entry, as one undoable step; true when it changed
  // the document.
  bool ApplyCoverChoice();
  void MakeCoverThumbnail(TAvailableCover& cover, TShape& shape);
  // OK: the checks above and well-formed custom metadata, else the dialog stays open.
  void ConfirmOK(TObject* sender) override;
  // Writes a temporary book and opens it in the desktop's reader.
  void Preview();

  TEdit* FieldEdits[emFieldCount - 1] = {};  // TitleEdt ... DateEdt, in the metadata's order
  TMemo* CustomDataMemo = nullptr;
  TComboBox* CoverCmbBx = nullptr;
  TCheckBox *MargChkBx = nullptr, *NoteContNumChkBx = nullptr, *EncloseNoteRefChkBx = nullptr,
            *ManLstChkBx = nullptr, *Limit300ChkBx = nullptr;
  TButton *MargSetupBtn = nullptr, *EmbedExBtn = nullptr, *PreviewBtn = nullptr;
  TComboBox* FntCmbBx = nullptr;
  std::vector<TAvailableCover> Covers;  // parallel to the cover list's entries
  int ItemHeight = 62;

 protected:
  void Loaded() override;

 private:
  void LoadCoverFromFile();
  void UpdateEnabled();
  TDoc* doc_ = nullptr;
  int chosenIndex_ = 0;    // the entry the document's cover is now
  int selectedIndex_ = 0;  // the entry selected before "Load from file"
  bool updating_ = false;
};

// The Save as eBook command: the file, the dialog, the book, the metadata remembered, and the MOBI
// conversion where a converter is at hand. False when cancelled or when the book was not written.
bool ExportEbook(TDoc& doc);

// The page margins of books (EbookMarg and EbookMargUnit); true on OK.
bool EditEbookMargins();
// The fonts never embedded (EbookFntEmbedEx); true on OK.
bool EditEbookEmbedExceptions();
// A margin as typed: a number of at least 0, with a period or the decimal comma.
bool ValidateMarginEdit(const WideString& text);
