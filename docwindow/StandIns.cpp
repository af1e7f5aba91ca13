// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

#include "document/CommandLinks.h"

namespace {

struct THotKeyRow {
  uint16_t Vk;
  uint8_t Shift;
  TCommandId Command;
};

// The key bindings of Enter, Tab, Backspace, Delete and their neighbours in the hot-key table.
constexpr THotKeyRow kEditingKeys[] = {
    {0x0D, 0, 3000}, {0x0D, 1, 3001}, {0x0D, 4, 3002}, {0x09, 0, 3003}, {0x09, 5, 3003}, {0x20, 5, 3007},
    {0xBD, 5, 3008}, {0xBD, 3, 3009}, {0xBD, 6, 3011}, {0xBD, 4, 3012}, {0x0D, 5, 3022}, {0x2E, 0, 3200},
    {0x08, 0, 3220}, {0x08, 1, 3220}, {0x08, 4, 3240}, {0x2E, 4, 3260},
};

int32_t gFastNavigationRequests = 0;

}  // namespace

int32_t TranslateKey(uint8_t shift, uint16_t vk) {
  for (const THotKeyRow& row : kEditingKeys)
    if (row.Vk == vk && row.Shift == shift) {
      ExecuteCommand(row.Command);
      return 1;
    }
  return 0;
}

bool HotKeySysKeyDown(uint16_t, uint32_t) { return false; }
bool HotKeySysKeyUp(uint16_t, uint32_t) { return false; }
bool HotKeySysChar(char16_t) { return false; }

uint8_t& SuppressNextChar() {
  static uint8_t suppress = 0;
  return suppress;
}

void ShowFastNavigationPopup() { ++gFastNavigationRequests; }
int32_t FastNavigationPopupRequests() { return gFastNavigationRequests; }

void CheckSpellingAtCaret(TDoc&) {}
