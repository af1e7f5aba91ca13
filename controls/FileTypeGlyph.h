// The program's one source of file-type icons: a small page glyph per extension, used by the
// document bar's tabs and the clip library's list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Types.h"

class TBitmap;

// The extension of a path's file name in lower-case ASCII with its dot; empty without one (a
// name that starts with its only dot has none).
std::string LowerExtension(const WideString& path);
// The glyph of a file type (an extension as LowerExtension gives it), size x size pixels.
std::unique_ptr<TBitmap> FileTypeGlyph(const std::string& ext, int32_t size);
