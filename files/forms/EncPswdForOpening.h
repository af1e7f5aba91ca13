// The password dialog of an encrypted document being opened, and the show-password button both
// password dialogs carry. AskOpeningPassword is declared in files/Encryption.h.
#pragma once

#include <vector>

#include "foundation/FormBase.h"

class TCheckBox;
class TEdit;

// The command id of the show-password button.
constexpr int kShowPasswordCommand = 1000000036;

class TEncPswdForOpeningForm : public TStdDlgForm {
 public:
  TEncPswdForOpeningForm();
  ~TEncPswdForOpeningForm() override;
  const char* ClassName() const override { return "TEncPswdForOpeningForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEncPswdForOpeningForm"}; }
  // OK only with a password typed.
  void ConfirmOK(TObject* sender) override;
  TEdit* Edt = nullptr;
  TCheckBox* MemChkBx = nullptr;

 protected:
  void Loaded() override;
};

// Puts the show-password button at the right end of box (narrowing it by the button and a
// margin); a click toggles the button's down state and shows the text of every box in boxes
// plainly while down, masked otherwise.
TControl* AddShowPasswordButton(TEdit* box, std::vector<TEdit*> boxes);
