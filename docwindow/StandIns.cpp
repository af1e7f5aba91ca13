// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

namespace {

int32_t gFastNavigationRequests = 0;

}  // namespace

void ShowFastNavigationPopup() { ++gFastNavigationRequests; }
int32_t FastNavigationPopupRequests() { return gFastNavigationRequests; }

void CheckSpellingAtCaret(TDoc&) {}

bool MainWindowFrozen() { return false; }
