// The drawn page glyph of a file type: the file-type icon where the icon theme has none
// (controls/FileTypeIcon.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;

// The extension of a path's file name in lower-case ASCII with its dot; empty without one (a
// name that starts with its only dot has none).
std::string LowerExtension(const WideString& path);
// The glyph of a file type (an extension as LowerExtension gives it), size x size pixels, the
// page on the background colour.
std::unique_ptr<TBitmap> FileTypeGlyph(const std::string& ext, int32_t size, TColor background = 0xFFFFFF);
