#include "shell/InstallStamp.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "foundation/Paths.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

const char16_t* const kInstallStampName = u"install_stamp";

TDateTime ReadInstallStamp(const WideString& path) {
  std::ifstream f(WideToUtf8(path), std::ios::binary);
  unsigned char b[8];
  if (!f || !f.read(reinterpret_cast<char*>(b), 8)) return 0;
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  const TDateTime t = std::bit_cast<double>(bits);
  // A damaged stamp must not read as "later than everything".
  return t == t ? t : 0;
}

bool WriteInstallStamp(const WideString& path, TDateTime stamp) {
  const uint64_t bits = std::bit_cast<uint64_t>(stamp);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return TryWriteFileAtomic(WideToUtf8(path), std::string_view(b, 8));
}

WideString InstallerStampPath() { return GetDataFolder(dfkHiddenData) + kInstallStampName; }
WideString UserStampPath() { return GetDataFilePath(kInstallStampName); }
