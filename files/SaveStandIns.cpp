#include "files/SaveStandIns.h"

void FlagClipLibraryRefresh() { ++ClipLibraryRefreshRequests(); }
int32_t& ClipLibraryRefreshRequests() {
  static int32_t count = 0;
  return count;
}

uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}
