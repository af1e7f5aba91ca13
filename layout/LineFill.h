// What breaking a paragraph asks of line filling before the first line is filled.
#pragma once

#include <cstdint>

class TField;
class TPar;

// Makes the paragraph's tab stops the ones the tabs of the lines go to.
void PrepareLineTabStops(TPar& par);
// The paragraph's drop-cap field (nil when none) and the byte where its text ends.
TField* DropCapOfPar(TPar& par);
int32_t DropCapEndByte(TPar& par, TField* dropCap);
