// Loading documents: TDoc::Load (declared with the document) and what goes with it.
#pragma once

#include <memory>
#include <vector>

#include "files/DocFormat.h"
#include "files/ReadContext.h"
#include "platform/rtl/Types.h"

class TDoc;

// Whether loads run quietly: no progress, and a file in use is copied without asking.
bool& QuietLoads();
// Loads are quiet now: QuietLoads, or a batch conversion runs (BatchConversionLevel).
bool LoadsAreQuiet();
// While set, TDoc::Activate does nothing.
bool& SuppressDocActivation();
// The files opened read-only because access was denied (and not because they are read-only).
std::vector<WideString>& FilesOpenedReadOnlyForAccess();

// A quiet load of a file into a new document without a window; nil when it cannot be loaded
// (a missing, unreadable or damaged file).
std::unique_ptr<TDoc> LoadDocumentWithoutWindow(const WideString& path);
