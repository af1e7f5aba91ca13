// The one-line prompt: a caption, a label, one edit, OK and Cancel. OK closes it only when the
// accept check agrees (the check reports its own refusal). Definitions: dialogs/StrEditForm.cpp.
#pragma once

#include <functional>

#include "platform/rtl/Types.h"

using TStrEditAccept = std::function<bool(const WideString& text)>;

// True on OK with the text edited; false on Cancel (the text unchanged). maxLength 0: no limit.
bool ExecuteStrEditForm(const WideString& caption, const WideString& label, WideString& text, int maxLength,
                        const TStrEditAccept& accept);

// Tests answer the prompt without a window: the hook is the user, given the caption and the
// edit's text, answering OK (true, with the text typed) or Cancel. As on the form, an OK that the
// accept check refuses asks the hook again. Nil restores the form.
using TStrEditFormHook = std::function<bool(const WideString& caption, WideString& text)>;
void SetStrEditFormHook(TStrEditFormHook hook);
