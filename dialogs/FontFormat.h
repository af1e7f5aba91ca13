// The font format dialog: one character format edited in a modal dialog (font, size, colours,
// underline, effects, scale, spacing, location and kerning) with a live preview, Default (the
// format of new documents), and Copy and Paste of a process-wide copied format. It knows nothing
// of documents: it gets a record and gives it back on OK.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "document/CharFormat.h"
#include "foundation/FormBase.h"

class TBitmap;
class TButton;
class TCheckBox;
class TColorPalComboBox;
class TComboBox;
class TControl;
class TEdit;
class TListBox;
class TPageControl;
class TPaintBox;
class TPopupMenu;
class TTabSheet;
class TUpDownEdit;
class TValEdit;

// Flags of the dialog.
enum : uint8_t {
  ffMixed = 1,        // every attribute may stay undefined; the value controls offer "Clear"
  ffNoHighlight = 4,  // the highlight cannot be chosen
  ffAnyHighlight = 8, // the highlight list offers "(Any)" (0xFE000000)
};
// The highlight that matches any highlight (find formats).
constexpr int32_t kAnyHighlight = static_cast<int32_t>(0xFE000000u);

class TFontFormatForm : public TStdDlgForm {
 public:
  TFontFormatForm();
  ~TFontFormatForm() override;
  const char* ClassName() const override { return "TFontFormatForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TFontFormatForm"}; }

  // The working copy, the flags and the font's name as typed or chosen.
  TCharFormat Format{};
  uint8_t Flags = 0;
  WideString FontName;

  // Copies the record in, fills the lists and shows the record.
  void Prepare(const TCharFormat& format, uint8_t flags, int helpId);
  // The one handler of the controls, buttons and the "Clear" item.
  void ControlChange(TObject* sender);
  // The page changed: the preview moves onto it.
  void TabChange(TObject* sender);
  // Shows the record in the controls (the number edit that changed is left as typed).
  void UpdateControls(TObject* changed = nullptr);
  // The checks of OK, Copy and Default: the font name, then the number edits.
  bool ValidateForm();
  void ConfirmOK(TObject* sender) override;
  // Draws the preview picture at the size of the preview box.
  void DrawPreview(TCanvas& canvas, int32_t width, int32_t height);
  // The sample the preview shows, with its filler, as drawn.
  WideString PreviewLine() const;
  // Opens the "Clear" menu for a value control at a screen point; the item clears the attribute
  // that the control's tag names.
  void PopupUndefMenu(TControl* control, int x, int y);

  TPageControl* PageCtrl = nullptr;
  TTabSheet *FontTabSheet = nullptr, *SpacingTabSheet = nullptr;
  TEdit* FontEdt = nullptr;
  TListBox *FontLstBx = nullptr, *FontSizeLstBx = nullptr;
  TValEdit* FontSizeEdt = nullptr;
  TColorPalComboBox *ColorCmbBx = nullptr, *HiliteCmbBx = nullptr, *UColorCmbBx = nullptr;
  TComboBox* UStyleCmbBx = nullptr;
  TCheckBox *BChkBx = nullptr, *IChkBx = nullptr, *StrikeChkBx = nullptr, *DblStrikeChkBx = nullptr, *SupChkBx = nullptr,
            *SubChkBx = nullptr, *SmallCapsChkBx = nullptr, *AllCapsChkBx = nullptr, *ShadChkBx = nullptr,
            *OutlChkBx = nullptr, *EmbossChkBx = nullptr, *EngraveChkBx = nullptr, *KernChkBx = nullptr;
  TUpDownEdit *CharScaleUpDnEdt = nullptr, *IntervalValUpDnEdt = nullptr, *LocatValUpDnEdt = nullptr, *KernEdt = nullptr;
  TComboBox *IntervalTypeCmbBx = nullptr, *LocatTypeCmbBx = nullptr;
  TPaintBox* PreviewImg = nullptr;
  TButton *DefBtn = nullptr, *CopyBtn = nullptr, *PasteBtn = nullptr;
  TPopupMenu* UndefMenu = nullptr;
  // The control whose "Clear" menu is open.
  TControl* UndefMenuControl = nullptr;
  // The half-point sizes of the size list, in its order.
  std::vector<int32_t> SizeData;
  // How often the preview was drawn (benchmarks and tests).
  int32_t PreviewDraws = 0;

 protected:
  void Loaded() override;

 private:
  std::vector<TCheckBox*> CheckBoxes() const;
  void ReadControl(TObject* sender);
  void ReadCheckBox(TCheckBox* box);
  void MakeDefault();
  bool filling_ = false;
  bool ready_ = false;
};

// Runs the dialog on a record with its flags and help id; on OK the record takes the edited
// attributes with the language undefined, and the page shown is remembered. True on OK.
bool ExecuteFontFormatForm(TCharFormat& format, uint8_t flags, int helpId);
// The sample a caller sets for the next preview (a note number, a bullet); emptied when the
// dialog closes.
WideString& FontFormatPreviewText();
// The page the dialog opens on (0 Font, 1 Spacing), kept while the program runs.
int32_t& FontFormatLastPage();

// Tests answer the dialog without a window: the hook is the user, given the record, the flags and
// the help id, answering OK (true, with the record edited) or Cancel. Nil restores the dialog.
using TFontFormatFormHook = std::function<bool(TCharFormat& format, uint8_t flags, int helpId)>;
void SetFontFormatFormHook(TFontFormatFormHook hook);
