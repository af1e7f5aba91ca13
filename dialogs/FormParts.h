// Small pieces the dialogs' form classes share: a named control that must be there, a test
// hook kept per hook type, and OK pressed as a double click confirms.
#pragma once

#include <string>

#include "foundation/FormBase.h"
#include "foundation/MessageDlgs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace FormParts {

template <class T>
T* Need(TForm& form, const char* name) {
  T* c = form.Find<T>(name);
  if (!c) throw Exception(std::string("A dialog lacks its control ") + name);
  return c;
}

template <class F>
F& HookOf() {
  static F hook;
  return hook;
}

inline void PressOK(TStdDlgForm& form) {
  if (TDlgButtons* buttons = form.DlgButtons())
    if (TDlgButton* ok = buttons->Button(dbOK)) ok->Click();
}

}  // namespace FormParts
