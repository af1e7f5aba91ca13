// Leaks inside system libraries that tests cannot avoid: fontconfig keeps caches for the life of
// the process. The report of the suppressions used stays quiet, so that tools run by tests print
// only their own output.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
