// The .docx reader under fuzzing: the package form of the input (fuzz/DocLoadHarness.h) loaded as
// a file (format detection first) and as a memory block read as .docx.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/DocFormat.h"
#include "fuzz/DocLoadHarness.h"

inline void FuzzDocxLoad(const uint8_t* data, size_t size) {
  FuzzLoadPackage(data, size, dfDocx, CheckLoadedParagraph, CheckLoadedParagraph);
}
