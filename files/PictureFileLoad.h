// Reading a picture file into a drawable picture, its kind told by its content.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TGraphic;

// A PNG, GIF, JPEG, bitmap or SVG file decoded by its content; nil when no decoder reads it or
// the picture has no size. With metafiles, a Windows or enhanced metafile is read too (the
// extension ".emf" or ".wmf" tells it, as its content does not).
std::unique_ptr<TGraphic> LoadPictureFile(const WideString& path, bool metafiles = false);
