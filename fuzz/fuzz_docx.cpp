/*
 * Connects libFuzzer to FuzzDocxLoad, one call for each input.
 */
#include "fuzz/DocxHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDocxLoad(data, size);
  return 0;
}
