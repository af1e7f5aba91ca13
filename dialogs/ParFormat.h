// The paragraph format dialog: indents, spacing, alignment, outline level, line spacing and the
// pagination flags of one paragraph format, on two pages; the tabs and borders dialogs edit the
// rest of the same record. Default (the format of new documents), Copy and Paste of the copied
// paragraph format. It knows nothing of documents: it gets a record and gives it back on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "document/ParFormat.h"
#include "foundation/FormBase.h"

class TButton;
class TCheckBox;
class TComboBox;
class TControl;
class TMenuItem;
class TPageControl;
class TPopupMenu;
class TUpDownEdit;
class TValEdit;

// Flags of the dialog.
enum : uint8_t {
  pfMixed = 1,      // attributes may stay undefined; the value controls offer "Clear"
  pfNoOutline = 2,  // the outline level cannot be chosen
};

// The entries of the line spacing list.
enum TLineSpacingEntry { lsSingle, lsOneAndHalf, lsDouble, lsAtLeast, lsExactly, lsMultiple };

class TParFormatForm : public TStdDlgForm {
 public:
  TParFormatForm();
  const char* ClassName() const override { return "TParFormatForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TParFormatForm"}; }

  TParFormat Format{};
  uint8_t Flags = 0;

  void Prepare(const TParFormat& format, uint8_t flags, int helpId);
  // The one handler of the controls, buttons and menu items.
  void ControlChange(TObject* sender);
  // Shows the record (the control that changed is left as it is).
  void UpdateControls(TObject* changed = nullptr);
  bool ValidateForm();
  void ConfirmOK(TObject* sender) override;
  // Opens the "Clear" menu for a value control at a screen point.
  void PopupUndefMenu(TControl* control, int x, int y);
  // Line spacing in lines (true) or in points.
  bool LinesMode() const { return linesMode_; }

  TPageControl* PageCtrl = nullptr;
  TComboBox *AlignBx = nullptr, *OutlineBx = nullptr, *FIBx = nullptr, *LSpBx = nullptr;
  TValEdit *LIEdt = nullptr, *RIEdt = nullptr, *FIEdt = nullptr;
  TUpDownEdit *SBEdt = nullptr, *SAEdt = nullptr, *LSpEdt = nullptr;
  TCheckBox *ContextBx = nullptr, *KWNChkBx = nullptr, *IntactBx = nullptr, *BreakBx = nullptr, *WOBx = nullptr,
            *HyphBx = nullptr, *NumBx = nullptr;
  TButton *DefBtn = nullptr, *MoreBtn = nullptr, *CopyBtn = nullptr, *PasteBtn = nullptr;
  TPopupMenu *UndefMenu = nullptr, *MoreMenu = nullptr;
  TMenuItem *TabsItem = nullptr, *BordersItem = nullptr;
  TControl* UndefMenuControl = nullptr;

 protected:
  void Loaded() override;

 private:
  std::vector<TCheckBox*> CheckBoxes() const;
  void ReadControl(TObject* sender);
  void SetLinesMode(bool lines);
  // The left indent as shown (the first line's position when it is outdented).
  void ShowLeftIndent();
  void StoreLeftIndent();
  void MakeDefault();
  bool filling_ = false;
  bool ready_ = false;
  bool linesMode_ = true;
  bool modeSet_ = false;
};

// Runs the dialog on a record with its flags and help id; on OK the whole record is copied back
// and the page shown is remembered. True on OK; on Cancel the record is untouched.
bool ExecuteParFormatForm(TParFormat& format, uint8_t flags, int helpId);
// The page the dialog opens on, kept while the program runs.
int32_t& ParFormatLastPage();

// Tests answer the dialog without a window. Nil restores the dialog.
using TParFormatFormHook = std::function<bool(TParFormat& format, uint8_t flags, int helpId)>;
void SetParFormatFormHook(TParFormatFormHook hook);
