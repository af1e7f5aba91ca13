#include "files/SaveStandIns.h"

#include "files/DocFormat.h"
#include "files/DocSave.h"
#include "foundation/MessageIds.h"
#include "foundation/Messages.h"
#include "platform/rtl/Exceptions.h"

namespace {

[[noreturn]] void RefuseFormat(int32_t format) {
  throw Exception(FormatMsg(SFormatNotWritableYet, {TFormatArg(Msg(SRichTextFormat + format))}));
}

}  // namespace

bool WriteWordBinary(TDocWriteContext&) { RefuseFormat(dfDoc); }
bool WriteOoxml(TDocWriteContext&) { RefuseFormat(dfDocx); }
void FlagClipLibraryRefresh() { ++ClipLibraryRefreshRequests(); }
int32_t& ClipLibraryRefreshRequests() {
  static int32_t count = 0;
  return count;
}

uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}
