// Start-up: the safe copies an earlier run left behind, the documents of the previous run, the
// files named on the command line (opened, or printed before the program ends), and the empty
// document when nothing else is open. The steps are members of TDocDispatcher
// (files/Dispatcher.h); this header has what they share with their callers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// Set when a run that only prints could not open or print one of its files: the program then
// ends with an error status.
extern bool PrintRunFailed;

// Whether a file name (without folder) is a safe copy's: "~Qvl", a number, ".qad".
bool IsSafeCopyFileName(const std::string& name);

// The documents to reopen at the next start, as [LoadSave] "DocsToReload" holds them: the stored
// paths of the open documents that have a file of their own, separated by ";", each followed by
// "!r" when it is open in read-only mode; while a project is open, the project's path alone.
WideString DocsToReloadText();
// While the settings ask for the documents to be reopened ([LoadSave] "Flags" bit 6): the open
// documents, the active one and their windows' placements go into the [LoadSave] settings.
void RecordDocsToReload();
// While the settings ask for it: the documents, the active one and the placements of the previous
// run go from the [LoadSave] settings into the dispatcher, which reopens them at start-up.
void TakeDocsToReload();
// Installs the two above as the settings' links (ConfigLinks), so that every save of the settings
// records the open documents and the reading at start-up hands them to the dispatcher.
void LinkDocsToReload();
