// The metafile player: enhanced and Windows metafile records drawn straight onto a canvas through
// cairo, so that a picture stays vector on PDF and printer pages. Windows records go through the
// same device-context state as the enhanced records they correspond to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

class TCanvas;
struct TMetafileInfo;

// Limits on what a picture may make the player keep: saved device contexts and object slots.
constexpr int kMetafileMaxSavedStates = 1024;
constexpr uint32_t kMetafileMaxObjects = 65536;

// Plays the records of data (accepted by ParseMetafileHeader, which gave info) scaled into rect.
// Every record is read through bounds checks of its own: a record whose counts or offsets point
// outside it ends the playing there, and what was drawn before stays. Drawing is not clipped to
// rect here (the caller clips).
void PlayMetafileRecords(TCanvas& canvas, const TRect& rect, const uint8_t* data, size_t size,
                         const TMetafileInfo& info);
