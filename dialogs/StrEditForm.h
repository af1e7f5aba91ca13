// The one-line prompt: a caption, a label, one edit, OK and Cancel. OK closes it only when the
// accept check agrees (the check reports its own refusal). Definitions: dialogs/StrEditForm.cpp.
#pragma once

#include <functional>

#include "foundation/FormBase.h"
#include "platform/rtl/Types.h"

class TEdit;
class TLabel;

using TStrEditAccept = std::function<bool(const WideString& text)>;

// The edit's maximum length for the next prompt only (0: no limit): a caller sets it just before
// ExecuteStrEditForm, which puts it back to 0.
extern int StrEditMaxLength;

class TStrEditForm : public TStdDlgForm {
 public:
  TStrEditForm();
  const char* ClassName() const override { return "TStrEditForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TStrEditForm"}; }
  void Prepare(const WideString& caption, const WideString& label, const WideString& text, int maxLength,
               const TStrEditAccept* accept);
  void ConfirmOK(TObject* sender) override;
  TLabel* Lbl = nullptr;
  TEdit* Edt = nullptr;

 protected:
  void Loaded() override;
  void DoShow() override;

 private:
  const TStrEditAccept* accept_ = nullptr;
};

// True on OK with the text edited; false on Cancel (the text unchanged).
bool ExecuteStrEditForm(const WideString& caption, const WideString& label, WideString& text,
                        const TStrEditAccept& accept = {});

// Tests answer the prompt without a window: the hook is the user, given the caption and the
// edit's text, answering OK (true, with the text typed) or Cancel. As on the form, an OK that the
// accept check refuses asks the hook again. Nil restores the form.
using TStrEditFormHook = std::function<bool(const WideString& caption, WideString& text)>;
void SetStrEditFormHook(TStrEditFormHook hook);
