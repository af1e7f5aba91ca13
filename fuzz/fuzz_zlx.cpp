/*
 * Forwards libFuzzer's generated bytes to FuzzLexicon and returns 0.
 */
#include "fuzz/LexiconHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLexicon(data, size);
  return 0;
}
