#include "foundation/UiStandIns.h"

#include <sys/stat.h>

std::string PackTestFolderStandIn;

__attribute__((weak)) bool ExtractPackFile(const std::string& name, std::string& path) {
  if (PackTestFolderStandIn.empty()) return false;
  std::string rel = name;
  for (char& c : rel)
    if (c == '\\') c = '/';
  path = PackTestFolderStandIn + "/" + rel;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

__attribute__((weak)) void PlayEventSound(int) {}

__attribute__((weak)) uint8_t& OptionalMessageByte(int n) {
  static uint8_t bytes[128] = {};
  static uint8_t dummy = 0;
  if (n < 0 || n >= 128) return dummy = 0, dummy;
  return bytes[n];
}
