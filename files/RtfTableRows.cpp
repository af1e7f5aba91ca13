// Table rows and cells of an RTF file.
#include "files/RtfReader.h"

bool TRtfReader::ReadTableDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::DispatchTableWord(const TRtfControlWord&, TParFormat&) { return false; }
