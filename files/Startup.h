// Start-up: the safe copies an earlier run left behind, the documents of the previous run, the
// files named on the command line (opened, or printed before the program ends), and the empty
// document when nothing else is open. The steps are members of TDocDispatcher
// (files/Dispatcher.h); this header has what they share with their callers.
#pragma once

#include <cstdint>
#include <string>

// Set when a run that only prints could not open or print one of its files: the program then
// ends with an error status.
extern bool PrintRunFailed;

// Whether a file name (without folder) is a safe copy's: "~Qvl", a number, ".qad".
bool IsSafeCopyFileName(const std::string& name);
