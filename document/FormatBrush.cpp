/*
 * Hands out one function-local static record, created on the first call.
 */
#include "document/FormatBrush.h"

TFormatBrush& FormatBrush() {
  static TFormatBrush brush;
  return brush;
}
