# System libraries of the platform layer beyond ICU, zlib and libjpeg.
pkg_check_modules(ZEX_GFX REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig harfbuzz librsvg-2.0)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_GFX)
