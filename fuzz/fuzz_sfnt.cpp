/*
 * Fuzzes font name reading, character maps and subsetting through FuzzSfnt.
 */
#include "fuzz/SfntHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSfnt(data, size);
  return 0;
}
