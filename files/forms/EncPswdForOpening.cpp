/*
 * Asks for the password of a document being opened and can remember it in encrypted form.
 * AskOpeningPassword lets an installed hook answer in place of the dialog; otherwise it shows the
 * form, converts the typed text to secret bytes on OK and wipes the box on either result.
 * AddShowPasswordButton is shared with the saving dialog.
 */
#include "files/forms/EncPswdForOpening.h"

#include <algorithm>
#include <stdexcept>

#include "controls/CommandBar.h"
#include "controls/ToolbarMetrics.h"
#include "files/Encryption.h"
#include "foundation/ConfigMan.h"
#include "foundation/FormLoading.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/ui/Controls.h"

TEncPswdForOpeningForm::TEncPswdForOpeningForm() : TStdDlgForm(nullptr) {}

// The box is wiped however the dialog ends.
TEncPswdForOpeningForm::~TEncPswdForOpeningForm() {
  if (Edt) Edt->WipeText();
}

void TEncPswdForOpeningForm::Loaded() {
  TStdDlgForm::Loaded();
  Edt = Find<TEdit>("Edt");
  MemChkBx = Find<TCheckBox>("MemChkBx");
  if (!Edt || !MemChkBx) throw std::runtime_error("The opening password form lacks its controls");
}

void TEncPswdForOpeningForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  // The base class decides first; an empty box then takes its mrOk back and returns the focus to
  // the box.
  if (ModalResult != mrOk || !Edt->Text().empty()) return;
  ModalResult = mrNone;
  Edt->SetFocus();
}

TControl* AddShowPasswordButton(TEdit* box, std::vector<TEdit*> boxes) {
  constexpr int kMargin = 4;
  // A command-bar button outside any bar: its picture, its hint, and its checked state for "shown".
  auto* button = new TCommandBarButton(box->Owner());
  button->SetParent(box->Parent());
  button->Hint = MsgW(SShowPassword);
  button->Tag = kShowPasswordCommand;
  button->ImageKey = kShowPasswordCommand;
  button->GreyFrame = true;
  const int side = box->Height();
  button->ImageWidth = button->ImageHeight = std::min(Scale(24), std::max(1, side - 2));
  // The box is narrowed first because the button's position is computed from its new width. A box
  // at left 10, 200 wide and 20 high becomes 176 wide, and the button starts at 190 and ends at
  // the old right edge, 210.
  box->SetBounds(box->Left(), box->Top(), box->Width() - side - kMargin, box->Height());
  button->SetBounds(box->Left() + box->Width() + kMargin, box->Top(), side, side);
  // The handler holds its own copy of the list, but the boxes themselves must live as long as the
  // button can be clicked.
  button->OnClick = [button, boxes](TObject*) {
    const bool shown = button->State() == 0;
    button->SetState(shown ? 1 : 0);
    for (TEdit* e : boxes) {
      e->PasswordChar = shown ? 0 : u'*';
      e->Invalidate();
    }
  };
  button->Show();
  return button;
}

bool AskOpeningPassword(TSecretBytes& password) {
  if (PasswordDialogHook()) return PasswordDialogHook()(false, password);
  InstallFormLoader();
  std::unique_ptr<TEncPswdForOpeningForm> f = CreateForm<TEncPswdForOpeningForm>();
  AddShowPasswordButton(f->Edt, {f->Edt});
  f->MemChkBx->SetChecked(LoadSaveOptions.ReuseEncPass & 1);
  f->ActiveControl = f->Edt;
  const bool ok = f->ShowModal() == mrOk;
  if (ok) {
    password = SecretFromWide(f->Edt->Text());
    // Bit 0 belongs to opening and bit 1 to saving, so only bit 0 is touched: 3 becomes 2, and a
    // ticked box makes it 3 again.
    LoadSaveOptions.ReuseEncPass &= ~1;
    if (f->MemChkBx->Checked()) {
      LoadSaveOptions.ReuseEncPass |= 1;
      RememberedOpeningPassword() = EncryptionManager().EncryptPassword(password);
    }
  }
  f->Edt->WipeText();
  return ok;
}
