/*
 * Runs FuzzCod once per libFuzzer input, passing the bytes unchanged.
 */
#include "fuzz/CodHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzCod(data, size);
  return 0;
}
