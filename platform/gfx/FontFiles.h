// The installed font files and the cutting of a font file down to some of its glyphs, for
// embedding fonts in exported files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every installed font file fontconfig knows (system, local and per-user folders), each path once,
// in fontconfig's order. Type 1 and bitmap files are left out by their format.
std::vector<std::string> ListInstalledFontFiles();

// The font of a font file (the face at index in a collection) holding only the glyphs listed
// (glyph 0 is always kept) with every glyph at its old id. Empty when the font cannot be subset.
std::vector<uint8_t> SubsetFontGlyphs(const uint8_t* data, size_t size, uint32_t index,
                                      const std::vector<uint32_t>& glyphs);
