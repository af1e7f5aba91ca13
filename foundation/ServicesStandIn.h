// Stand-ins for services that other parts of the program will provide. Each keeps the least
// behaviour its callers need and never claims work it did not do; the comment on each names what
// replaces it, and the work that builds that drops the stand-in from this file.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/InterfaceLink.h"
#include "platform/rtl/Types.h"

// ---- The main window

// Stand-in: the user's Esc on the status-bar progress, which asks the work it shows (a load's
// downloads) to stop. The main window will raise it from its input; until it exists only tests
// raise it, from any thread. Each BeginProgressForFile lowers it.
std::atomic<bool>& ProgressStopRequest();

// ---- The application shell

// ---- The AutoCorrect data

// Stand-in: whether a text is one of the web-address endings ("com", "org", "de", ...) of the
// AutoCorrect data; a short built-in list, compared without regard to case.
bool IsWebAddressEnding(const WideString& ending);
