// Stand-ins of the document window (see StandIns.h).
#include "docwindow/StandIns.h"

bool MainWindowFrozen() { return false; }

