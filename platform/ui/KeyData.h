// The modifiers a key message carries in its key data.
#pragma once

#include <cstdint>

#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

// The modifiers held when a key came: a queued key keeps them whatever was released since. A key
// message made in code, without key data, takes the keyboard's state now.
inline TShiftState KeyDataShift(intptr_t keyData) {
  if (keyData == 0) return Application().ShiftState();
  const uint32_t d = static_cast<uint32_t>(keyData);
  return static_cast<TShiftState>(((d & KF_SHIFTDOWN_BIT) ? ssShift : 0) | ((d & KF_CTRLDOWN_BIT) ? ssCtrl : 0) |
                                  ((d & KF_ALTDOWN_BIT) ? ssAlt : 0));
}
