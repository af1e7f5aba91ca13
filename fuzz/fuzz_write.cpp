/*
 * Loads each input twice through FuzzWriteLoad: detected, then forced Write.
 */
#include "fuzz/DocLoadHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteLoad(data, size);
  return 0;
}
