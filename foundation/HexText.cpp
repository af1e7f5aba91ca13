/*
 * Converts between raw bytes and two-digit hexadecimal text. The two string functions size their
 * result first and let the pointer-based pair fill it in place.
 */
#include "foundation/HexText.h"

int32_t HexTextToBytes(const char*& text, const char* end, uint8_t* dest, int32_t maxBytes) {
  int32_t n = 0;
  const char* p = text;
  // Both digits must lie before end, so an odd last character stays unread: "4a7" gives the one
  // byte 0x4A and leaves text at the "7".
  while (n < maxBytes && end - p >= 2) {
    uint8_t hi = HexDigitValues[static_cast<uint8_t>(p[0])];
    uint8_t lo = HexDigitValues[static_cast<uint8_t>(p[1])];
    // A damaged pair ends the data whichever of its characters is wrong.
    if (hi == 255 || lo == 255) break;
    dest[n++] = static_cast<uint8_t>(hi * 16 + lo);
    p += 2;
  }
  text = p;
  return n;
}

void BytesToHexText(const uint8_t* src, char* dest, int32_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int32_t i = 0; i < count; ++i) {
    *dest++ = kDigits[src[i] >> 4];
    *dest++ = kDigits[src[i] & 15];
  }
}

std::string BytesToHex(const void* data, int32_t size) {
  // A negative size would turn into a huge size_t below.
  if (size <= 0) return std::string();
  std::string r(static_cast<size_t>(size) * 2, '\0');
  BytesToHexText(static_cast<const uint8_t*>(data), r.data(), size);
  return r;
}

std::string HexToBytes(std::string_view text) {
  std::string r(text.size() / 2, '\0');
  const char* p = text.data();
  int32_t n = HexTextToBytes(p, text.data() + text.size(), reinterpret_cast<uint8_t*>(r.data()),
                             static_cast<int32_t>(r.size()));
  // Decoding may have stopped early at a bad pair.
  r.resize(static_cast<size_t>(n));
  return r;
}
