/*
 * Turns a false result of FuzzRtf into an abort libFuzzer detects.
 */
#include <cstdlib>

#include "fuzz/RtfHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzRtf(data, size)) abort();
  return 0;
}
