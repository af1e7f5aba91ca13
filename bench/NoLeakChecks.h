// The display libraries keep caches for the life of the process: a benchmark that opens a display
// turns the leak checks off meanwhile. Only a sanitized build has them; a release build links
// without the checker's entry points.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using TNoLeakChecks = __lsan::ScopedDisabler;
#else
struct TNoLeakChecks {
  TNoLeakChecks() {}  // a constructor of its own: a scope object, not an unused variable
};
#endif
