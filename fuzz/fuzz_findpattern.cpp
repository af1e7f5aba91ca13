/*
 * Passes every libFuzzer input straight through to FuzzFindPattern.
 */
#include "fuzz/FindPatternHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFindPattern(data, size);
  return 0;
}
