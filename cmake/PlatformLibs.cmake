# System libraries of the platform layer.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(zex_platform PUBLIC PkgConfig::CAIRO)
