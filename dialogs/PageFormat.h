// The page settings dialog: margins, paper size and orientation, the header and footer layout,
// endnote suppression and line numbering of sections, with a live preview, the sections to apply
// to, Default, Copy and Paste; and its line numbering sub-dialog. The dialogs collect the
// settings; the caller applies them.
#pragma once

#include <cstdint>
#include <functional>

#include "document/ParFormat.h"
#include "foundation/FormBase.h"
#include "platform/gfx/GfxTypes.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDoc;
class TLabel;
class TPageControl;
class TPaintBox;
class TRadioButton;
class TValEdit;

// The line numbering block of a page record: every n-th line numbered (0 off), the distance from
// the text (0 automatic), the first number and the restart kind (undefined: 0x80000000, or 0x80
// for the restart kind).
struct TLineNumbering {
  int32_t Interval = 0;
  int32_t Distance = 0;
  int32_t Start = 1;
  int32_t Restart = 0;
};
TLineNumbering LineNumberingOf(const TPageParams& page);
void SetLineNumbering(TPageParams& page, const TLineNumbering& numbering);

class TLineNumForm : public TStdDlgForm {
 public:
  TLineNumForm();
  const char* ClassName() const override { return "TLineNumForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TLineNumForm"}; }

  TLineNumbering Numbering;
  void Prepare(const TLineNumbering& numbering);
  void ControlChange(TObject* sender);
  void UpdateControls(TObject* changed = nullptr);
  void ConfirmOK(TObject* sender) override;

  TCheckBox* EnableChkBx = nullptr;
  TValEdit *StartEdt = nullptr, *DistEdt = nullptr, *ModEdt = nullptr;
  TRadioButton *PageBtn = nullptr, *SectBtn = nullptr, *ContBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  bool filling_ = true;
};

// Runs the line numbering dialog on a block; true on OK with the block edited.
bool ExecuteLineNumForm(TLineNumbering& numbering);

class TPageFormatForm : public TStdDlgForm {
 public:
  TPageFormatForm();
  const char* ClassName() const override { return "TPageFormatForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TPageFormatForm"}; }

  TPageParams Page{};
  uint8_t ApplyTo = 0;
  TDoc* Doc = nullptr;

  void Prepare(TDoc* doc, const TPageParams& page, uint8_t applyTo);
  void ControlChange(TObject* sender);
  // Shows the record (the control that changed is left as the user left it).
  void UpdateControls(TObject* changed = nullptr);
  void ConfirmOK(TObject* sender) override;
  // The apply-to value of the chosen entry.
  uint8_t ChosenApplyTo() const;

  TPageControl* PageCtrl = nullptr;
  TValEdit *WEdt = nullptr, *HEdt = nullptr, *LMEdt = nullptr, *RMEdt = nullptr, *TMEdt = nullptr, *BMEdt = nullptr,
           *HMEdt = nullptr, *FMEdt = nullptr;
  TLabel *LMLbl = nullptr, *RMLbl = nullptr;
  TCheckBox *MirrorBx = nullptr, *OEBx = nullptr, *FPBx = nullptr, *SEBx = nullptr;
  TComboBox *SizeBx = nullptr, *ApplyToCmbBx = nullptr;
  TRadioButton *PortBtn = nullptr, *LandBtn = nullptr;
  TPaintBox *PortImg = nullptr, *LandImg = nullptr, *PreviewBox = nullptr;
  TButton *LineNumBtn = nullptr, *DefBtn = nullptr, *CopyBtn = nullptr, *PasteBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  void ReadControl(TObject* sender);
  void AllowGrayedFromRecord();
  void PlacePreview();
  void PaintPreview(TCanvas& c);
  void MakeDefault();
  // The margin check against the printer; false keeps the dialog open.
  bool CheckMargins();
  bool filling_ = true;
};

// Runs the dialog on a page record and an apply-to choice (0 whole document, 3 this section, 4
// selected sections); on OK both are copied back and the page shown is remembered.
bool ExecutePageFormatForm(TDoc* doc, TPageParams& page, uint8_t& applyTo);
// The page the dialog opens on, kept while the program runs.
int32_t& PageFormatLastPage();
// The copied page settings (zeroed until the first Copy), kept while the program runs.
TPageParams& CopiedPageParams();

// The smallest margins (twips, left, top, right, bottom) the default printer allows on a page;
// tests give their own. Nil restores the printer's.
using TPageMinMarginsHook = std::function<TRect(const TPageParams& page)>;
void SetPageMinMarginsHook(TPageMinMarginsHook hook);

// Tests answer the dialogs without a window. Nil restores the dialog.
using TPageFormatFormHook = std::function<bool(TDoc* doc, TPageParams& page, uint8_t& applyTo)>;
void SetPageFormatFormHook(TPageFormatFormHook hook);
