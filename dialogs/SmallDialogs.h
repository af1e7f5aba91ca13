// Small dialogs on a few values each: the drop cap, the page numbers and their numbering format,
// the clipboard format of Paste Special, proportional font scaling, the zoom of the active
// document, and what to do with the files of a data folder whose place changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/Document.h"
#include "foundation/FormBase.h"

class TAdvComboBox;
class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TListBox;
class TPaintBox;
class TRadioButton;
class TUpDownEdit;
class TValEdit;

// ---- Drop cap

// The record: the position (0 none, 1 dropped, 2 in the margin), the lines and the distance
// (twips), each kDropCapKeep (a negative distance) when undefined, and the font name (empty: the
// paragraph's own font).
class TDropCapForm : public TStdDlgForm {
 public:
  TDropCapForm();
  const char* ClassName() const override { return "TDropCapForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TDropCapForm"}; }
  TDropCapOptions Options;
  void Prepare(const TDropCapOptions& options);
  void ChoosePosition(uint8_t position);
  // Lines, distance and font follow the position.
  void UpdateEnabled();
  void ConfirmOK(TObject* sender) override;
  // The record with the edits taken in.
  TDropCapOptions Result() const;

  TListBox* PosBoxes[3] = {};
  TUpDownEdit* LineEdt = nullptr;
  TUpDownEdit* DistEdt = nullptr;
  TAdvComboBox* FntBx = nullptr;

 protected:
  void Loaded() override;

 private:
  void DrawPosition(TListBox& box, TCanvas& c, const TRect& r);
};

// True on OK with the record written back.
bool ExecuteDropCapForm(TDropCapOptions& options);
using TDropCapFormHook = std::function<bool(TDropCapOptions& options)>;
void SetDropCapFormHook(TDropCapFormHook hook);

// ---- Page numbers

// The record: position (0 top, 1 bottom), alignment (0 left, 1 centre, 2 right, 3 inside,
// 4 outside), number on the first page.
struct TPageNumChoice {
  uint8_t Position = 1;
  uint8_t Alignment = 2;
  uint8_t FirstPage = 1;
};

class TPageNumForm : public TStdDlgForm {
 public:
  TPageNumForm();
  const char* ClassName() const override { return "TPageNumForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPageNumForm"}; }
  TPageNumChoice Choice;
  void Prepare(const TPageNumChoice& choice);
  void ControlChange(TObject* sender);
  // Runs the page number format command; when it changed the document, Cancel reads "Close".
  void FormatClick();
  void PaintPreview(TCanvas& c);

  TComboBox *PosCmbBx = nullptr, *AlignCmbBx = nullptr;
  TCheckBox* FirstPageChkBx = nullptr;
  TPaintBox* PreviewBox = nullptr;
  TButton* FormatBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

bool ExecutePageNumForm(TPageNumChoice& choice);
using TPageNumFormHook = std::function<bool(TPageNumChoice& choice)>;
void SetPageNumFormHook(TPageNumFormHook hook);

// ---- Page numbering format

// format: 0 arabic, 1 lower-case letters, 2 capital letters, 3 lower-case Roman, 4 capital Roman;
// start: -1 continues from the previous section.
class TPgnFmtForm : public TStdDlgForm {
 public:
  TPgnFmtForm();
  const char* ClassName() const override { return "TPgnFmtForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPgnFmtForm"}; }
  int32_t Format = 0, Start = -1;
  void Prepare(int32_t format, int32_t start);
  void ControlChange(TObject* sender);

  TComboBox* CmbBx = nullptr;
  TRadioButton *ContBtn = nullptr, *RestartBtn = nullptr;
  TUpDownEdit* InitNumUpDnEdt = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

// A format's list text: 1 to 7 in it, then "...".
WideString PageNumberFormatSample(int32_t format);
// True on OK; the values are written only when one changed.
bool ExecutePgnFmtForm(int32_t& format, int32_t& start);
using TPgnFmtFormHook = std::function<bool(int32_t& format, int32_t& start)>;
void SetPgnFmtFormHook(TPgnFmtFormHook hook);

// ---- Paste special

// The clipboard formats Paste Special offers, in its order.
enum TPasteAsFormat : int32_t {
  psfText = 0,
  psfRtf = 1,
  psfHtml = 2,
  psfMetafile = 3,
  psfBitmap = 4,
  psfFiles = 5,
};
// The formats the clipboard offers now, in the list's order.
std::vector<TPasteAsFormat> OfferedPasteFormats();

class TPasteAsForm : public TStdDlgForm {
 public:
  TPasteAsForm();
  ~TPasteAsForm() override;
  const char* ClassName() const override { return "TPasteAsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPasteAsForm"}; }
  std::vector<TPasteAsFormat> Formats;
  // Reads the clipboard's formats again, keeping the chosen one selected where it is still there.
  void Rebuild();
  TPasteAsFormat Chosen() const;

  TListBox* LstBx = nullptr;

 protected:
  void Loaded() override;
  void VisibleChanged() override;
};

// True on OK with the chosen format, which the next opening preselects.
bool ExecutePasteAsForm(TPasteAsFormat& format);
using TPasteAsFormHook = std::function<bool(TPasteAsFormat& format)>;
void SetPasteAsFormHook(TPasteAsFormHook hook);
// The format chosen last while the program runs (-1 none yet).
int32_t& LastPasteAsFormat();

// ---- Scale font

class TScaleFontForm : public TStdDlgForm {
 public:
  TScaleFontForm();
  const char* ClassName() const override { return "TScaleFontForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TScaleFontForm"}; }
  TUpDownEdit* Edt = nullptr;

 protected:
  void Loaded() override;
};

// On OK the percentage is stored in the settings; true (with it) only when it is not 100.
bool ExecuteScaleFontForm(int32_t& percent);
using TScaleFontFormHook = std::function<bool(int32_t& percent)>;
void SetScaleFontFormHook(TScaleFontFormHook hook);

// ---- Zoom

class TZoomForm : public TStdDlgForm {
 public:
  TZoomForm();
  const char* ClassName() const override { return "TZoomForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TZoomForm"}; }
  // The zoom of the opening, put back by Cancel.
  int32_t SavedPercent = 100;
  uint8_t SavedMode = 0;
  void Prepare();
  // The controls follow the active document.
  void Refresh();
  void ControlChange(TObject* sender);
  void DefaultClick();
  // Runs the zoom command on the active document.
  static void Apply(int32_t percent, uint8_t mode);

  TValEdit* Edt = nullptr;
  // 200 %, 100 %, 75 %, page width, text width, whole pages, two pages.
  std::vector<TRadioButton*> Buttons;
  TButton* DefaultBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
};

// On the active document; nothing without one.
void ExecuteZoomForm();
void SetZoomFormHook(std::function<void()> hook);

// ---- Change system folder

class TChangeSysFolderForm : public TStdDlgForm {
 public:
  TChangeSysFolderForm();
  const char* ClassName() const override { return "TChangeSysFolderForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TChangeSysFolderForm"}; }
  void Prepare(uint8_t action);
  uint8_t Action() const;
  void ControlChange(TObject* sender);
  TRadioButton* RadBtns[3] = {};
  TCheckBox* OverwriteChkBx = nullptr;

 protected:
  void Loaded() override;
};

// action: 0 ignore the old folder's files, 1 copy them, 2 move them. On OK (true) the action and
// whether files in the new folder are overwritten.
bool ExecuteChangeSysFolderForm(uint8_t& action, bool& overwrite, const WideString& caption);
