#include "files/SaveStandIns.h"

#include "files/DocSave.h"

bool WriteWordBinary(TDocWriteContext&) { return false; }
bool WriteOoxml(TDocWriteContext&) { return false; }
WideString ClipLibraryFolder() { return WideString(); }
void FlagClipLibraryRefresh() {}

uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}
