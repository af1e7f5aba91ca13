// Access of the drawing layer's own files to a font face's engine objects. Not for other layers.
#pragma once

#include <cstdint>
#include <mutex>

class TFontFace;

void* FontFaceCairo(TFontFace* face);  // cairo_font_face_t*
// Glyphs of colour (emoji, colour layers) draw as pictures, not as coverage.
bool FontFaceHasColorGlyphs(TFontFace* face);
std::recursive_mutex& FontMutex();
