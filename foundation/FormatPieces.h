// The pieces from which a format description ("Arial, 12 pt, Bold, Red, ...") is written: one
// description in progress with its output, separator, option bits and character attributes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TMemory;

// Option bits read by the pieces.
enum : uint8_t {
  fdoDefaultFontAndSize = 0x01,  // an undefined font or size is described by its default
  fdoColorMarker = 0x04,         // a colour that is not automatic carries a colour marker
  fdoKeepWordsTogether = 0x08,   // blanks of kept texts become no-break spaces
};

constexpr uint32_t kAutoColor = 0xFF000000;

// A border side as the paragraph format keeps it (seven 32-bit words).
struct TBorderSideWords {
  int32_t Width = 0;    // twips
  int32_t Style = 255;  // 255 = no border
  int32_t Color = static_cast<int32_t>(kAutoColor);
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
