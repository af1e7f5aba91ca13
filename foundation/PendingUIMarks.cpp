/*
 * Hands every caller the same marks object, created on first use.
 */
#include "foundation/PendingUIMarks.h"

TPendingUIMarks& PendingUIMarks() {
  static TPendingUIMarks marks;
  return marks;
}
