/*
 * Makes FuzzOdtLoad the work done for each libFuzzer input.
 */
#include "fuzz/OdtHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOdtLoad(data, size);
  return 0;
}
