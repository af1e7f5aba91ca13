/*
 * Hands every caller the same hook table, built empty on first call.
 */
#include "document/PanelLinks.h"

TPanelLinks& PanelLinks() {
  static TPanelLinks links;
  return links;
}
