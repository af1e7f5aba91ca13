/*
 * Keeps one tick stamp and a separate flag that says whether it counts; marking sets both,
 * resetting clears both, queries check the flag first.
 */
#include "foundation/UserActivity.h"

#include "platform/rtl/DateTime.h"

namespace {
uint64_t lastActivity = 0;
bool marked = false;
}  // namespace

void MarkUserActivity() {
  lastActivity = GetTickCount64();
  marked = true;
}

bool QuietFor(uint32_t ms) { return !marked || GetTickCount64() - lastActivity >= ms; }

uint64_t LastUserActivity() { return marked ? lastActivity : 0; }

void ResetUserActivity() {
  lastActivity = 0;
  marked = false;
}
