#include "files/SaveStandIns.h"

#include "files/DocSave.h"

bool WriteRtf(TDocWriteContext&) { return false; }
bool WriteWordBinary(TDocWriteContext&) { return false; }
bool WriteOoxml(TDocWriteContext&) { return false; }
bool WriteHtml(TDocWriteContext&) { return false; }
void CollectFontsAndColours(TDocWriteContext&) {}
WideString ClipLibraryFolder() { return WideString(); }
void FlagClipLibraryRefresh() {}
