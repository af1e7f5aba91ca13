// The program's one source of file-type icons (the document bar's tabs, the clip library's
// list, the document window's caption): the icon theme's picture of the file's content type,
// else a drawn page glyph (on the headless host, or for a type the theme has no picture of).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;

// The icon of the file type a path names (by its extension alone: the file need not exist),
// size x size pixels over the background it is drawn on. Shared and kept per extension, size
// and background; callers only draw it.
std::shared_ptr<TBitmap> FileTypeIcon(const WideString& path, int32_t size, TColor background = 0xFFFFFF);
// How often an icon had to be drawn because none was kept (tests).
int32_t FileTypeIconLookups();
