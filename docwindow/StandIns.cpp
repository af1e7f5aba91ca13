// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

void CheckSpellingAtCaret(TDoc&) {}

bool MainWindowFrozen() { return false; }

