/*
 * Keeps one shared byte, zero at first, that callers change through the returned reference.
 */
#include "files/SaveStandIns.h"


uint8_t& ClipboardTableSelectionKind() {
  static uint8_t kind = 0;
  return kind;
}
