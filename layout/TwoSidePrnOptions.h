// How a printer handles paper when printing on both sides, asked once per printer, and the
// pictures both two-sided dialogs illustrate their choices with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TImage;
class TBitmap;

// A printer's two-sided options.
struct TDuplexInfo {
  uint8_t Duplex = 0;   // 1: the printer prints both sides by itself
  uint8_t Binding = 0;  // 0 book, 1 tablet
  uint8_t Flags = 0;    // bit 0: prints on the front side of sheets from the input tray;
                        // bit 1: delivers sheets printed side up
  bool operator==(const TDuplexInfo&) const = default;
};

// Asks the options of the named printer; true on OK, with info changed. Cancel leaves it.
bool EditTwoSidedOptions(TDuplexInfo& info, const WideString& printerName);

// The picture of a set of bits (0-127): the printer with the sheets and marks of each bit laid
// over it, at the interface's scale. Pictures that are missing or damaged leave the image empty.
void LoadDuplexPicture(TImage& image, int bits);
// A picture resource (PNG) at the interface's scale.
void LoadBindingPicture(TImage& image, const char* resourceName);
// Puts a bitmap into an image.
void AssignImagePicture(TImage& image, TBitmap& bitmap);
