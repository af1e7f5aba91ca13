/*
 * Drives FuzzMetafilePlayer from libFuzzer, with data and size untouched.
 */
#include "fuzz/MetafileHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMetafilePlayer(data, size);
  return 0;
}
