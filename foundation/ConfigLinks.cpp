/*
 * Holds the one TConfigLinks object, built on the first call.
 */
#include "foundation/ConfigLinks.h"

TConfigLinks& ConfigLinks() {
  static TConfigLinks links;
  return links;
}
