// Temporary until r-box merges: box painting paints nothing.
#include "layout/Boxes.h"

void TBox::Paint(TCanvas&, int32_t, int32_t, TCompoundFragment*) {}
