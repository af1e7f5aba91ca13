// Stand-ins for what the main window, the document window and the system helpers will provide:
// status-bar progress, notifications, the system's own sounds and the key-repeat state of the
// active document window. Each keeps the name and the least behaviour that the archive, download
// and sound code needs; the real implementations replace them.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

// Status-bar progress of the main window.
void BeginProgress(int64_t total, const WideString& caption);
void EndProgress();

// Removes the pending notifications of a kind from the main window.
void RemoveNotifications(int kind);

// The system's own sound for a beep type (16, 32, 48, 64).
void PlaySystemSound(int beepType);
// Whether the active document window saw the key repeating (more than one key-down since the
// last key release).
bool ActiveDocKeyRepeating();
