// A small dialog holding one of every control of the window layer and of controls/, read from a
// form text; the GTK host's tests show it on a display.
#pragma once

#include "controls/AdvCombo.h"
#include "controls/ValEdit.h"
#include "platform/ui/ExtControls.h"
#include "platform/ui/Forms.h"

class TControlsForm : public TForm {
 public:
  TControlsForm();
  const char* ClassName() const override { return "TControlsForm"; }
  TUpDownEdit* SizeEdit = nullptr;
  TAdvComboBox* LowCombo = nullptr;
};
