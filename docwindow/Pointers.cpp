// The pointer numbers of the document window's mouse input and the window layer's cursors.
#include "docwindow/Pointers.h"

#include "docwindow/DocForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiConsts.h"

namespace {

// The mouse input's system pointers 0 to 9 (1 arrow, 2 NE-SW, 3 N-S, 4 NW-SE, 5 W-E, 8 hand,
// 9 I-beam) as cursors of the window layer.
constexpr int kSystemPointers[10] = {crDefault, crArrow,   crSizeNESW, crSizeNS,    crSizeNWSE,
                                     crSizeWE,  crDefault, crDefault,  crHandPoint, crIBeam};

}  // namespace

int WindowCursorFor(int32_t pointer) {
  if (pointer >= 0 && pointer < 10) return kSystemPointers[pointer];
  return pointer >= crOwnFirst ? pointer : crDefault;
}

void TDocForm::SetPointer(int32_t number) {
  Cursor = WindowCursorFor(number);
  Application().RefreshCursor(this);
}
