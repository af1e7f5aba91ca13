// The pieces from which a format description ("Arial, 12 pt, Bold, Red, ...") is written: one
// description in progress with its output, separator, option bits and character attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

class TMemory;

// Option bits read by the pieces.
enum : uint8_t {
  fdoDefaultFontAndSize = 0x01,  // an undefined font or size is described by its default
  fdoColorMarker = 0x04,         // a colour that is not automatic carries a colour marker
  fdoKeepWordsTogether = 0x08,   // blanks of kept texts become no-break spaces
};

// What the pieces take from the document model, which links it when its unit starts.
struct TFormatPieceLinks {
  // An attribute of the default character format (none linked: the attribute stays undefined).
  int32_t (*DefaultCharAttr)(int index) = nullptr;
  // The display name of a colour (none linked: "Auto" or "RGB(r,g,b)"), UTF-8.
  std::string (*ColorName)(uint32_t color) = nullptr;
};
TFormatPieceLinks& FormatPieceLinks();

// The width of a border in points, appended to out: for a multiple of a quarter point the whole
// points (left out under one point) and "1/4", "1/2" or "3/4" ("1 1/2", "1/2"), else the decimal
// number ("0.35").
void BorderWidthText(int32_t width, std::string& out);

// The automatic colour (the document model's kAutoColor, as a colour word).
constexpr uint32_t kAutomaticColor = 0xFF000000;

// A border side as the paragraph format keeps it (seven 32-bit words).
struct TBorderSideWords {
  int32_t Width = 0;    // twips
  int32_t Style = 255;  // 255 = no border
  int32_t Color = static_cast<int32_t>(kAutomaticColor);
  int32_t Spacing = 80;
  int32_t Reserved[3] = {0, 0, 0};
};

class TFormatDescription {
 public:
  TFormatDescription(TMemory& output, std::string_view separator, uint8_t options, const int32_t* charAttrs = nullptr)
      : Output(output), Separator(separator), Options(options), CharAttrs(charAttrs) {}

  TMemory& Output;        // UTF-8 bytes of the description
  std::string Separator;  // put between two parts
  uint8_t Options;
  const int32_t* CharAttrs;  // the 23 attributes of the character format described, or none

  void AppendDescriptionPart(std::string_view part);
  std::string KeepWordsTogether(std::string_view text) const;
  int32_t AttrValueOrDefault(int index) const;
  std::string ColorDescription(uint32_t color) const;
  std::string BorderDescription(const TBorderSideWords& side) const;
};
