/*
 * Calls FuzzHtml on each input that libFuzzer produces.
 */
#include "fuzz/HtmlHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzHtml(data, size);
  return 0;
}
