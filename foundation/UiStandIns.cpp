/*
 * Resolves pack names against a test folder and plays no sound.
 */
#include "foundation/UiStandIns.h"

#include <sys/stat.h>

std::string PackTestFolderStandIn;

__attribute__((weak)) bool ExtractPackFile(const std::string& name, std::string& path) {
  if (PackTestFolderStandIn.empty()) return false;
  std::string rel = name;
  for (char& c : rel)
    if (c == '\\') c = '/';
  // Written before the check, so path changes even when the result is false.
  path = PackTestFolderStandIn + "/" + rel;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

__attribute__((weak)) void PlayEventSound(int) {}
