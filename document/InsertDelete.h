// The insert and delete core's recorded removal, shared by deleting and the table operations.
#pragma once

#include <cstdint>

#include "document/Operations.h"

// Records and runs the removal of the text between two positions (idInDocument and the flags
// given); when it fails, the field codes detached for it are no longer pending.
TInsDelOp* RecordRemoval(TDoc* doc, const TTextPos& start, const TTextPos& end, uint8_t flags, bool codesDetached);
