/*
 * Exposes FuzzMenus to libFuzzer as the function run per input.
 */
#include "fuzz/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMenus(data, size);
  return 0;
}
