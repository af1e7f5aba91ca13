// The document window's pointer shapes by the numbers its mouse input uses: 0 to 9 the system's
// pointers, 10 and up pictures of the program (platform/ui/Cursors.h maps them all).
#include "docwindow/DocForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"

void TDocForm::SetPointer(int32_t number) {
  Cursor = CursorFromNumber(number);
  Application().RefreshCursor(this);
}
