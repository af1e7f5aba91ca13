/*
 * Feeds each libFuzzer input to FuzzBmp; returning 0 accepts it.
 */
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBmp(data, size);
  return 0;
}
