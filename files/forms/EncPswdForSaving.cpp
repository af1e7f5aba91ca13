/*
 * Asks for a new password typed twice and can suggest the one remembered from an earlier save.
 * AskSavingPassword lets an installed hook answer first; otherwise it fills the form, shows it and
 * returns the password only on OK. ConfirmOK holds the acceptance rules, so the code after
 * ShowModal does no checking of its own.
 */
#include "files/forms/EncPswdForSaving.h"

#include <string.h>

#include <stdexcept>

#include "files/forms/EncPswdForOpening.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/ui/Controls.h"

namespace {

// Characters as the user counts them: a surrogate pair is one.
int32_t CharacterCount(const WideString& s) {
  // The second half of a surrogate pair lies in 0xDC00 to 0xDFFF and is not counted: seven letters
  // and one emoji take nine units but count as eight.
  int32_t n = 0;
  for (char16_t c : s)
    if (c < 0xDC00 || c > 0xDFFF) ++n;
  return n;
}

}  // namespace

TEncPswdForSavingForm::TEncPswdForSavingForm() : TStdDlgForm(nullptr) {}

TEncPswdForSavingForm::~TEncPswdForSavingForm() {
  if (Edt) Edt->WipeText();
  if (Edt2) Edt2->WipeText();
}

void TEncPswdForSavingForm::Loaded() {
  TStdDlgForm::Loaded();
  Edt = Find<TEdit>("Edt");
  Edt2 = Find<TEdit>("Edt2");
  MemChkBx = Find<TCheckBox>("MemChkBx");
  if (!Edt || !Edt2 || !MemChkBx) throw std::runtime_error("The saving password form lacks its controls");
}

// The first rule that fails decides. A short password or a mismatch clears both boxes, since
// masked text is hard to correct, while a missing repetition keeps the first entry and only moves
// the focus to the second box.
void TEncPswdForSavingForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult != mrOk) return;
  auto refuse = [this](TEdit* focus) {
    ModalResult = mrNone;
    focus->SetFocus();
  };
  if (Edt->Text().empty()) {
    Edt2->WipeText();
    refuse(Edt);
  } else if (CharacterCount(Edt->Text()) < kMinPasswordLength) {
    ShowMessageDlg(FormatMsg(SThePasswordCannotBeShorter, {kMinPasswordLength}), mkWarning, mbOK);
    Edt->WipeText();
    Edt2->WipeText();
    refuse(Edt);
  } else if (Edt2->Text().empty()) {
    ShowMessageDlg(Msg(SPleaseReenterPassword), mkWarning, mbOK);
    refuse(Edt2);
  } else if (Edt->Text() != Edt2->Text()) {
    ShowMessageDlg(Msg(SBothPasswordEntriesMustMatch), mkWarning, mbOK);
    Edt->WipeText();
    Edt2->WipeText();
    refuse(Edt);
  }
}

bool AskSavingPassword(TSecretBytes& password) {
  if (PasswordDialogHook()) return PasswordDialogHook()(true, password);
  InstallFormLoader();
  std::unique_ptr<TEncPswdForSavingForm> f = CreateForm<TEncPswdForSavingForm>();
  AddShowPasswordButton(f->Edt, {f->Edt, f->Edt2});
  const bool suggest = (LoadSaveOptions.ReuseEncPass & 2) != 0;
  if (suggest && !RememberedSavingPassword().empty()) {
    // Both boxes get the remembered password, so it passes the match check without retyping. The
    // plain copy in text is then overwritten with explicit_bzero, a call that is not optimized
    // away as a memset before destruction could be.
    TSecretBytes remembered = EncryptionManager().DecryptPassword(RememberedSavingPassword());
    WideString text = WideFromSecret(remembered);
    f->Edt->SetText(text);
    f->Edt2->SetText(text);
    if (!text.empty()) explicit_bzero(text.data(), text.size() * sizeof(char16_t));
  }
  f->MemChkBx->SetChecked(suggest);
  f->ActiveControl = f->Edt;
  const bool ok = f->ShowModal() == mrOk;
  if (ok) {
    password = SecretFromWide(f->Edt->Text());
    // Only bit 1, the saving bit, changes: 3 becomes 1 and returns to 3 when the box is ticked.
    LoadSaveOptions.ReuseEncPass &= ~2;
    if (f->MemChkBx->Checked()) {
      LoadSaveOptions.ReuseEncPass |= 2;
      RememberedSavingPassword() = EncryptionManager().EncryptPassword(password);
    }
  }
  f->Edt->WipeText();
  f->Edt2->WipeText();
  return ok;
}
