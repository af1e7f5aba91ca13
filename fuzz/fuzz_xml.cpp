/*
 * Checks XML round trips; the first input byte picks parser switches.
 */
#include "fuzz/XmlHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzXml(data, size);
  return 0;
}
