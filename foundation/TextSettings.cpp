/*
 * Creates the one shared settings object at its first use.
 */
#include "foundation/TextSettings.h"

TTextSettings& TextSettings() {
  static TTextSettings settings;
  return settings;
}
