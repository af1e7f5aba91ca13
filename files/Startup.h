// Start-up: the safe copies an earlier run left behind, the documents of the previous run, the
// files named on the command line (opened, or printed before the program ends), and the empty
// document when nothing else is open. The steps are members of TDocDispatcher
// (files/Dispatcher.h); this header has what they share with their callers.
#pragma once

#include <cstdint>
#include <string>

// Start modes of the command line.
enum : int32_t {
  smNormal = 0,        // no files named
  smFilesNamed = 1,    // open the named files
  smPrintAndQuit = 2,  // print the named files, then end without saving the settings
};

// Whether a file name (without folder) is a safe copy's: "~Qvl", a number, ".qad".
bool IsSafeCopyFileName(const std::string& name);
