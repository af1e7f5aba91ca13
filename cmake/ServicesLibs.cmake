# System libraries of the services: HTTPS downloads through libcurl, sound through SDL2's audio
# subsystem.
pkg_check_modules(ZEX_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZEX_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_CURL PkgConfig::ZEX_SDL2)
