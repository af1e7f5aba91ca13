// Tables of contents.
#include "document/FieldCodes.h"
#include "document/Operations.h"

void TDoc::InsertTableOfContents(TOpArg) {}
