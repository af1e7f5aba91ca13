// fontconfig keeps its configuration and caches for the life of the process; the leak checker
// reports them at exit. Only that library's own allocations are suppressed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
