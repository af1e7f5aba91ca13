/*
 * Shows a one-line text prompt and writes the result back only when it is confirmed.
 * ExecuteStrEditForm takes the global length limit and resets it, then either questions the
 * installed hook in a loop or builds the form, fills it through Prepare and runs it modally.
 * ConfirmOK puts the accept check between the OK button and the closing of the form.
 */
#include "dialogs/StrEditForm.h"

#include <memory>

#include "foundation/FormLoading.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"

int StrEditMaxLength = 0;

namespace {

TStrEditFormHook& Hook() {
  static TStrEditFormHook hook;
  return hook;
}

}  // namespace

void SetStrEditFormHook(TStrEditFormHook hook) { Hook() = std::move(hook); }

TStrEditForm::TStrEditForm() : TStdDlgForm(nullptr) {}

void TStrEditForm::Loaded() {
  TStdDlgForm::Loaded();
  Lbl = Find<TLabel>("Lbl");
  Edt = Find<TEdit>("Edt");
  if (!Lbl || !Edt) throw Exception("The text prompt lacks its edit");
}

void TStrEditForm::Prepare(const WideString& caption, const WideString& label, const WideString& text, int maxLength,
                           const TStrEditAccept* accept) {
  // The form keeps just the pointer, so the check must live until the modal run ends.
  accept_ = accept;
  SetCaption(caption);
  Lbl->SetCaption(label);
  Lbl->SetVisible(!label.empty());
  Edt->MaxLength = maxLength;
  Edt->SetText(text);
  Edt->SetSel(0, static_cast<int>(text.size()));
  ActiveControl = Edt;
}

void TStrEditForm::ConfirmOK(TObject* sender) {
  TStdDlgForm::ConfirmOK(sender);
  if (ModalResult == mrOk && accept_ && *accept_ && !(*accept_)(Edt->Text())) {
    // Taking the result back to mrNone keeps the modal form open with the typed text still in the
    // edit.
    ModalResult = mrNone;
    Edt->SetFocus();
  }
}

void TStrEditForm::DoShow() {
  TStdDlgForm::DoShow();
  Edt->SetFocus();
}

bool ExecuteStrEditForm(const WideString& caption, const WideString& label, WideString& text,
                        const TStrEditAccept& accept) {
  // The limit is this prompt's alone, whatever happens below.
  const int maxLength = StrEditMaxLength;
  StrEditMaxLength = 0;
  if (Hook()) {
    // The hook edits a copy, so a Cancel after refused attempts leaves the caller's text alone.
    WideString edited = text;
    while (Hook()(caption, edited)) {
      if (maxLength > 0 && static_cast<int>(edited.size()) > maxLength) edited.resize(static_cast<size_t>(maxLength));
      if (!accept || accept(edited)) {
        text = edited;
        return true;
      }
    }
    return false;
  }
  InstallFormLoader();
  std::unique_ptr<TStrEditForm> form = CreateForm<TStrEditForm>();
  form->Prepare(caption, label, text, maxLength, &accept);
  if (form->ShowModal() != mrOk) return false;
  text = form->Edt->Text();
  return true;
}
