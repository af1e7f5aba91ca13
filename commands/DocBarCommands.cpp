#include "commands/DocBarCommands.h"

#include "foundation/ConfigMan.h"
#include "foundation/DocBarOptions.h"

namespace {

// The option bit of 6131-6135 (the stored bit of 6133 is the opposite, horizontal tabs).
uint32_t OptionBit(int32_t id) {
  switch (id) {
    case 6131: return kDocBarExtensions;
    case 6132: return kDocBarSorted;
    case 6133: return kDocBarHorizontal;
    case 6134: return kDocBarCentred;
    case 6135: return kDocBarMaxWidth;
    default: return 0;
  }
}

}  // namespace

int32_t DocBarCommandState(int32_t id) {
  const uint32_t bit = OptionBit(id);
  if (!bit) return -1;
  const bool on = DocBarOption(bit);
  return (id == 6133 ? !on : on) ? 1 : 0;
}
