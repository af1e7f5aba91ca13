/*
 * Hands the bytes of each libFuzzer run to FuzzSetup.
 */
#include "fuzz/SetupHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetup(data, size);
  return 0;
}
