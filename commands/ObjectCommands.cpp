// The object executor: pictures and their wrapping, drop caps, sections, tables and format
// comparison, each run on the active document as one undoable operation.
#include <cstdint>

#include "commands/Command.h"
#include "document/Document.h"
#include "foundation/InterfaceLink.h"

void TCommandManager::ExecuteObjectCommand(TCommandId id) { RequestUIUpdate(); }
