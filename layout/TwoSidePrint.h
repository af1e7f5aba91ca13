// The prompt before each pass of a manual two-sided job: blank sheets in, then the printed stack
// back in.
#pragma once

#include <cstdint>

#include "layout/TwoSidePrnOptions.h"

// Step 0 asks for `sheets` blank sheets, step 1 for the printed stack; true on OK.
bool ShowTwoSidedPrompt(const WideString& printerName, int32_t sheets, int step, const TDuplexInfo& options);
