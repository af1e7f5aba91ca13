// Fields, bookmarks, notes, headers and footers and index entries of an RTF file.
#include "files/RtfReader.h"

bool TRtfReader::ReadFieldDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::DispatchFieldWord(const TRtfControlWord&, TCharFormat&, TParFormat&) { return false; }
