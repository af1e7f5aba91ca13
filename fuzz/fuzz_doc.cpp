/*
 * Gives libFuzzer's raw bytes to FuzzDocLoad, ignoring any result.
 */
#include "fuzz/DocHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDocLoad(data, size);
  return 0;
}
