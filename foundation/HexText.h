// Bytes as hexadecimal text, two digits a byte: RTF picture data and the settings store's binary
// values share one implementation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// 0..15 for the hex digits (either case), 255 for every other byte.
constexpr std::array<uint8_t, 256> MakeHexDigitValues() {
  std::array<uint8_t, 256> v{};
  for (auto& x : v) x = 255;
  for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) v['a' + i] = v['A' + i] = static_cast<uint8_t>(10 + i);
  return v;
}
inline constexpr std::array<uint8_t, 256> HexDigitValues = MakeHexDigitValues();

// The value of one to eight hex digits; false for an empty text, a longer one or any other byte.
constexpr bool ParseHexNumber(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const uint8_t d = HexDigitValues[static_cast<uint8_t>(c)];
    if (d == 255) return false;
    value = (value << 4) | d;
  }
  return true;
}

// Decodes up to maxBytes pairs from text (never reading at or past end) into dest and moves text
// past the pairs decoded. A pair whose first or second character is no hex digit ends the data,
// with text left at that pair. Returns the number of bytes.
int32_t HexTextToBytes(const char*& text, const char* end, uint8_t* dest, int32_t maxBytes);
// Writes two lower-case hex digits per byte (2 * count characters).
void BytesToHexText(const uint8_t* src, char* dest, int32_t count);

// The settings store's forms of the two.
std::string BytesToHex(const void* data, int32_t size);
std::string HexToBytes(std::string_view text);
