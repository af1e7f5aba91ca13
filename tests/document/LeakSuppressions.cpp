// Listing the installed font families leaves a small block inside fontconfig that the library
// never frees; it is the library's, not ours, so the leak checker is told to ignore it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
