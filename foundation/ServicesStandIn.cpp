#include "foundation/ServicesStandIn.h"

// Without a main window there is no status bar and no notification list; without a document
// window no key repeats. (The system sounds are the shell helpers' PlaySystemSound.)
void BeginProgress(int64_t, const WideString&) {}
void EndProgress() {}
void RemoveNotifications(int) {}
bool ActiveDocKeyRepeating() { return false; }
