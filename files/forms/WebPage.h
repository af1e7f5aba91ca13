// Save as web page: the document written as an HTML page with its pictures as files of their own,
// either chosen by the user (the save dialog, then the "Save As Web Page" dialog with title,
// keywords, author, picture folder and page background) or silently as the HTML data of a
// clipboard copy ("clip.htm" in the clipboard's working folder).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"
#include "foundation/FormBase.h"

class TBitmap;
class TButton;
class TCheckBox;
class TColorPalComboBox;
class TDoc;
class TEdit;
class TGroupBox;
class TPaintBox;
class TShape;

// The background colour meaning "none".
constexpr uint32_t kNoWebBackground = 0x80000000u;

// Runs the export of the document: interactively, or in clipboard mode while a clipboard copy is
// in progress (ClipboardCopyMode).
void SaveDocAsWebPage(TDoc* Doc);

class TSaveAsWebForm : public TFormEx {
 public:
  explicit TSaveAsWebForm(TDoc* doc);
  ~TSaveAsWebForm() override;
  const char* ClassName() const override { return "TSaveAsWebForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TSaveAsWebForm"}; }

  TDoc* Doc = nullptr;
  // Control events are ignored while false.
  bool Ready = false;
  // The page's path chosen in the save dialog (the browser preview writes its copy under its name).
  WideString FileName;
  TEdit* TitleEdt = nullptr;
  TEdit* KeywordsEdt = nullptr;
  TEdit* AuthorEdt = nullptr;
  TCheckBox* SepFldrChkBx = nullptr;
  TGroupBox* BkGrndGrpBx = nullptr;
  TPaintBox* BkPreviewImage = nullptr;
  TColorPalComboBox* BkColorCmbBx = nullptr;
  TEdit* PictEdit = nullptr;
  TButton* ClearPictBtn = nullptr;
  // The preview as last drawn, the paint box's size.
  std::unique_ptr<TBitmap> Preview;

  // Fills the controls from the document and the settings.
  void Init();
  // Shows the settings' colour and picture and draws the preview again.
  void UpdateControls();
  void DrawPreview();
  // False (with the error shown and the picture box focused) when the background picture is
  // missing; otherwise the three edits go into the document's web-page information.
  bool ValidateForm();

 protected:
  void Loaded() override;

 private:
  void SaveClick();
  void BrowseClick();
  void ClearClick();
  void ColorSelect();
  void PreviewInBrowser();
};

// Writes the page and its pictures to the path: the picture folder is tidied, the pictures are
// named, and the document is written through the save routine's HTML option. False when the
// page was not written.
bool WriteWebPage(TSaveAsWebForm* form, const WideString& path);
// The same for a document without the dialog (the converter and tests): the settings' picture
// folder choice and background.
bool WriteWebPageOf(TDoc& doc, const WideString& path);

// The state of one page being written; the HTML writer reads it. Pictures are written to
// PageFolder + ExportPictureFolder + their name.
struct TWebPageExport {
  std::vector<WideString> ExportPictureNames;
  WideString ExportPictureFolder;  // relative to the page, with "/"; empty: beside the page
  WideString PageFolder;           // the page's own folder, with "/"
  // The index of each exported picture's name.
  std::unordered_map<const TShape*, int32_t> PictureIndex;
  // The background: its colour (kNoWebBackground: none), its source file and the index of its
  // name (-1: none).
  uint32_t BackgroundColor = kNoWebBackground;
  WideString BackgroundPicture;
  int32_t BackgroundIndex = -1;
  bool ClipboardMode = false;
  int32_t Counter = 1;  // the next picture number
  // Per name: its file was written (by the HTML writer).
  std::vector<uint8_t> Written;
};
// The page being written (nil outside WriteWebPage).
TWebPageExport* CurrentWebPageExport();

// The next free picture file name of the page being written: "Img" + six digits (in clipboard
// mode after the tick count) + the extension (the source file's for the background picture,
// else by the picture's kind: ".jpg", ".svg" or ".png").
WideString NameExportPicture(const TShape* picture, const WideString* sourcePath);

// The temporary folder of the last browser preview (empty: none); removed before the next
// preview and when the program ends.
const WideString& BrowserPreviewFolder();
void DeleteBrowserPreviewFolder();
