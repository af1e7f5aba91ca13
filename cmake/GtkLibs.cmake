# The GTK host, the session bus, and the test input and the pointer's picture of the display
# tests.
pkg_check_modules(ZEX_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 gio-2.0 x11 xtst xfixes)
target_link_libraries(zex_platform PUBLIC PkgConfig::ZEX_GTK)
