// The information group and the document settings of an RTF file.
#include "files/RtfReader.h"

bool TRtfReader::ReadSettingsDestination(const TRtfControlWord&, const uint8_t*) { return false; }

bool TRtfReader::DispatchSettingsWord(const TRtfControlWord&) { return false; }
