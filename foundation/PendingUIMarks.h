// The program's record of pending interface updates: one byte per mark, set by whoever changed
// something and cleared by the part that catches up (the panel's refresh, the idle pass).
#pragma once

#include <cstdint>

struct TPendingUIMarks {
  // Files of the clip library changed on disk: the next panel refresh reads the folder again.
  uint8_t ClipLibraryChanged = 0;
  // The clip preview shows another clip than the current one: the idle pass renders it.
  uint8_t ClipPreviewStale = 0;
  // The clip library panel rebuilds its folder tree on the next refresh.
  uint8_t ClipTreeReload = 0;
};
TPendingUIMarks& PendingUIMarks();
