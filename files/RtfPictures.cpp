// Pictures and shapes of an RTF file.
#include "files/RtfReader.h"

bool TRtfReader::ReadPictureDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::DispatchPictureWord(const TRtfControlWord&) { return false; }
