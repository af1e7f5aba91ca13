/*
 * Supplies FuzzTextLoad with libFuzzer's bytes, one call per input.
 */
#include "fuzz/DocLoadHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzTextLoad(data, size);
  return 0;
}
