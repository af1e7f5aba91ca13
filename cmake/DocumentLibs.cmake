# System libraries of the document model: xkbcommon for keyboard layouts.
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
# The core library is defined after this file is read; it links the platform library publicly.
target_link_libraries(zex_platform PUBLIC PkgConfig::XKBCOMMON)
