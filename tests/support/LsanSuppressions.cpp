// Leaks inside system libraries that tests cannot avoid: fontconfig keeps caches for the life of
// the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
