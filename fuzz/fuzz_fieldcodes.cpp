/*
 * Aborts when FuzzFieldCodes returns false, so libFuzzer reports a crash.
 */
#include <cstdlib>

#include "fuzz/FieldCodeHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzFieldCodes(data, size)) abort();
  return 0;
}
