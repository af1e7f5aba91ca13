// Stand-ins of the document window for services of later work. Each does the least its callers
// need and never reports work it did not do; the work that builds the real service drops it here.
#pragma once

#include <cstdint>

#include "document/TextPos.h"
#include "platform/rtl/Strings.h"

class TDoc;

// Stand-in for the shell's frozen picture of the main window during its animated transitions:
// never frozen.
bool MainWindowFrozen();
