// The text cursor options dialog: thickness and colour of the insert and the overwrite cursor,
// the indicator drawn with them, and the big cursor at navigation targets, with a blinking preview
// of both cursors.
#pragma once

#include <cstdint>
#include <memory>

#include "document/ViewState.h"
#include "foundation/FormBase.h"

class TBitmap;
class TButton;
class TCheckBox;
class TColorPalComboBox;
class TComboBox;
class TLabel;
class TPaintBox;
class TRadioButton;
class TTrackBar;

class TCaretOptForm2 : public TStdDlgForm {
 public:
  TCaretOptForm2();
  ~TCaretOptForm2() override;
  const char* ClassName() const override { return "TCaretOptForm2"; }
  std::vector<std::string> FormClassChain() const override { return {"TCaretOptForm2"}; }

  // The record the controls edit.
  TCaretRecord Working;
  // The preview shows the cursors (the blink phase).
  bool BlinkOn = true;
  // Fills the lists and colour pickers and shows the record.
  void Prepare(const TCaretRecord& record);
  // Reads every control into the record (RestoreBtn puts the defaults back), then shows it.
  void ControlChange(TObject* sender);
  // Shows the record in the controls.
  void UpdateCaretControls();
  // Draws the sample lines with their cursors into the preview.
  void PreviewBoxPaint(TCanvas& canvas);
  // The blink timer: runs with the desktop's blink interval, none when the desktop does not blink.
  bool BlinkTimerRunning() const { return blinkInterval_ > 0; }
  void StartBlinking();
  void BlinkStep();

  TComboBox *InsCXCmbBx = nullptr, *OvrCXCmbBx = nullptr;
  TColorPalComboBox *InsColCmbBx = nullptr, *OvrColCmbBx = nullptr, *IndColCmbBx = nullptr;
  TLabel *InsLbl = nullptr, *OvrLbl = nullptr;
  TCheckBox *IndChkBx = nullptr, *NavXLChkBx = nullptr;
  TRadioButton *Shape1Btn = nullptr, *Shape2Btn = nullptr;
  TTrackBar* IndTrackBar = nullptr;
  TPaintBox* PreviewBox = nullptr;
  TButton* RestoreBtn = nullptr;

 protected:
  void Loaded() override;

 private:
  bool ready_ = false;
  uint32_t blinkInterval_ = 0;
  std::unique_ptr<TBitmap> preview_;
};

// Runs the dialog on a record; true on OK, with the record holding the new values (on Cancel it
// is left as it was).
bool ExecuteCaretOptions(TCaretRecord& record);
