#include "foundation/InterfaceLink.h"

namespace {
bool requested = false;
int32_t lock = 0;
}  // namespace

TInterfaceLink& InterfaceLink() {
  static TInterfaceLink link;
  return link;
}

void RequestUIUpdate() { requested = true; }
bool UIUpdateRequested() { return requested; }
void ClearUIUpdateRequest() { requested = false; }
int32_t& UIRefreshLock() { return lock; }

void UpdateUI() {
  if (InterfaceLink().Refresh) InterfaceLink().Refresh();
}

void UpdateUIIfRequested() {
  if (requested) UpdateUI();
}
