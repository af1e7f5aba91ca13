// The dialogs as the layers below them reach them. The dialogs sit above the document model, the
// files and the language tools; their start-up (InstallDialogHooks, dialogs/DialogHooks.h) fills
// this table. Until then every dialog answers Cancel.
#pragma once

#include <cstdint>

struct TCharFormat;

struct TDialogLinks {
  // The font format dialog on a record with its flags and help id; true on OK, the record edited.
  bool (*FontFormat)(TCharFormat& format, uint8_t flags, int helpId) = nullptr;
  // The tabs dialog on the default tab spacing (0: not shown), a tab-table index and the stop to
  // select; true on OK with both written back.
  bool (*EditTabs)(int32_t& defaultTab, int32_t& tableIndex, int32_t select) = nullptr;
};
TDialogLinks& DialogLinks();

bool RunFontFormatDialog(TCharFormat& format, uint8_t flags, int helpId);
bool RunEditTabsDialog(int32_t& defaultTab, int32_t& tableIndex, int32_t select);
