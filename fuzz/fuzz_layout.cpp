/*
 * Sends each libFuzzer input through FuzzReadThenLayOut, then reports 0.
 */
#include "fuzz/LayoutHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReadThenLayOut(data, size);
  return 0;
}
