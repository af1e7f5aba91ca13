// Temporary until r-line merges
#include "layout/Lines.h"

void TLine::Draw(TCanvas&, int32_t, int32_t, uint8_t) {}
