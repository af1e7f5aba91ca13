// Lists and old-style paragraph numbering of an RTF file.
#include "files/RtfReader.h"

bool TRtfReader::ReadListDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::DispatchListWord(const TRtfControlWord&, TParFormat&) { return false; }
