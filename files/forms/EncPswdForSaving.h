// The password dialog of a document saved encrypted: the password typed twice. AskSavingPassword
// is declared in files/Encryption.h.
#pragma once

#include <vector>

#include "foundation/FormBase.h"

class TCheckBox;
class TEdit;

class TEncPswdForSavingForm : public TStdDlgForm {
 public:
  TEncPswdForSavingForm();
  ~TEncPswdForSavingForm() override;
  const char* ClassName() const override { return "TEncPswdForSavingForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TEncPswdForSavingForm"}; }
  // OK only with a password of at least 8 characters typed the same in both boxes.
  void ConfirmOK(TObject* sender) override;
  TEdit* Edt = nullptr;
  TEdit* Edt2 = nullptr;
  TCheckBox* MemChkBx = nullptr;

 protected:
  void Loaded() override;
};
