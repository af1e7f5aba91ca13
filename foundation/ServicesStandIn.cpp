#include "foundation/ServicesStandIn.h"

// Without a main window there is no status bar and no notification list; without a document
// window no key repeats; the system's own sounds are left to the message dialogs once they exist.
void BeginProgress(int64_t, const WideString&) {}
void EndProgress() {}
void RemoveNotifications(int) {}
void PlaySystemSound(int) {}
bool ActiveDocKeyRepeating() { return false; }
