# System libraries of the platform layer beyond ICU, zlib and libjpeg.
pkg_check_modules(ZEX_GFX REQUIRED IMPORTED_TARGET cairo cairo-pdf freetype2 fontconfig harfbuzz librsvg-2.0)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_GFX)
# HTTPS downloads through libcurl; sound through SDL2's audio subsystem.
pkg_check_modules(ZEX_SERVICES REQUIRED IMPORTED_TARGET libcurl sdl2)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_SERVICES)
# Keyboard layouts (XKB) for converting text typed in the wrong layout.
pkg_check_modules(ZEX_KEYMAPS REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_KEYMAPS)
# Printing through CUPS. Some distributions ship libcups without a pkg-config file; the library
# and header are then found directly.
pkg_check_modules(ZEX_CUPS QUIET IMPORTED_TARGET cups)
if(ZEX_CUPS_FOUND)
  target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_CUPS)
else()
  find_path(CUPS_INCLUDE_DIR cups/cups.h REQUIRED)
  find_library(CUPS_LIBRARY cups REQUIRED)
  target_include_directories(zex_platform PRIVATE ${CUPS_INCLUDE_DIR})
  target_link_libraries(zex_platform PUBLIC ${CUPS_LIBRARY})
endif()
# Cutting fonts down to the glyphs a document uses, for embedding.
pkg_check_modules(ZEX_FONTSUBSET REQUIRED IMPORTED_TARGET harfbuzz-subset)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_FONTSUBSET)
