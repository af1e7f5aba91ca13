#include "dialogs/StrEditForm.h"

#include "foundation/FormBase.h"
#include "foundation/MessageDlgs.h"
#include "platform/ui/Controls.h"

namespace {

TStrEditFormHook& Hook() {
  static TStrEditFormHook hook;
  return hook;
}

class TStrEditForm : public TStdDlgForm {
 public:
  TStrEditForm(const WideString& caption, const WideString& label, const WideString& text, int maxLength,
               const TStrEditAccept& accept)
      : TStdDlgForm(nullptr), accept_(accept) {
    SetCaption(caption);
    SetBounds(0, 0, 340, 118);
    Label = new TLabel(this);
    Label->SetParent(this);
    Label->SetCaption(label);
    Label->SetBounds(8, 8, 324, 16);
    Edit = new TEdit(this);
    Edit->SetName("Edit");
    Edit->SetParent(this);
    Edit->SetBounds(8, 28, 324, 22);
    Edit->MaxLength = maxLength;
    Edit->SetText(text);
    Edit->SetSel(0, static_cast<int>(text.size()));
    Label->SetFocusControl(Edit);
    ActiveControl = Edit;
  }
  void ConfirmOK(TObject* sender) override {
    TStdDlgForm::ConfirmOK(sender);
    if (ModalResult == mrOk && accept_ && !accept_(Edit->Text())) {
      ModalResult = mrNone;
      Edit->SetFocus();
    }
  }
  TLabel* Label;
  TEdit* Edit;

 protected:
  void DoShow() override {
    TStdDlgForm::DoShow();
    Edit->SetFocus();
  }

 private:
  const TStrEditAccept& accept_;
};

}  // namespace

void SetStrEditFormHook(TStrEditFormHook hook) { Hook() = std::move(hook); }

bool ExecuteStrEditForm(const WideString& caption, const WideString& label, WideString& text, int maxLength,
                        const TStrEditAccept& accept) {
  if (Hook()) {
    WideString edited = text;
    while (Hook()(caption, edited))
      if (!accept || accept(edited)) {
        text = edited;
        return true;
      }
    return false;
  }
  TStrEditForm form(caption, label, text, maxLength, accept);
  if (form.ShowModal() != mrOk) return false;
  text = form.Edit->Text();
  return true;
}
