#include "commands/StandIns.h"

#include "foundation/MenuResources.h"
#include "platform/sys/Clipboard.h"

uint8_t& ToolbarCustomizeFlag() {
  static uint8_t flag = 0;
  return flag;
}
void PickToolbarForCustomizing(TObject*) {}
bool NotificationPending() { return false; }
bool DocumentProjectOpen() { return false; }
bool ClosedDocumentStatisticsExist() { return false; }

TCommandNeighbours& CommandNeighbours() {
  static TCommandNeighbours neighbours;
  return neighbours;
}
void ResetCommandNeighbours() { CommandNeighbours() = TCommandNeighbours{}; }

TClipboardManager& TClipboardManager::Instance() {
  static TClipboardManager manager;
  return manager;
}

bool TClipboardManager::Open(uint32_t) {
  ++OpenCount;
  if (BusyOpens > 0) {
    --BusyOpens;
    return false;
  }
  open_ = true;
  return true;
}

bool TClipboardManager::CanPaste() const {
  if (!open_) return false;
  static const char* const kPasteable[] = {kMimeText, "text/plain", "UTF8_STRING", "STRING", kMimeRtf,
                                           "application/rtf", kMimePng, "image/bmp", "image/jpeg",
                                           kMimeUriList, kMimeZex};
  for (const char* mime : kPasteable)
    if (ClipboardHasFormat(mime)) return true;
  return false;
}

TClipboardManager::TTransferInfo TClipboardManager::GetTransferInfo() const { return {}; }

void TClipboardManager::Close() { open_ = false; }

WideString CommandCaptionStandIn(int32_t id, bool) {
  if (id <= 0) return WideString();
  try {
    return GetIdString(IdStringResource("COMMANDS"), static_cast<uint32_t>(id), idtCommands);
  } catch (const EResNotFound&) {
    return WideString();
  }
}

WideString CommandHintStandIn(int32_t id) {
  const WideString caption = CommandCaptionStandIn(id, false);
  return caption.empty() ? caption : u"^b" + caption + u"^d";
}
