/*
 * Lets libFuzzer drive FuzzHotKeys with the bytes it generates.
 */
#include "fuzz/HotKeyHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHotKeys(data, size);
  return 0;
}
