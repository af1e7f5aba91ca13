#include "commands/ToolbarCustomizing.h"

#include "controls/CommandBar.h"
#include "controls/ToolbarLayouts.h"

uint8_t& ToolbarCustomizeFlag() {
  static uint8_t flag = 0;
  return flag;
}

int32_t& SelectedToolbarId() {
  static int32_t id = -1;
  return id;
}

int32_t& PendingToolbarId() {
  static int32_t id = -1;
  return id;
}

void PickToolbarForCustomizing(TObject* control) {
  if (!ToolbarCustomizeFlag()) return;
  auto* w = dynamic_cast<TWindow*>(control);
  // The control may sit deeper than the bar (a combo box's edit, a tab of the document bar).
  for (; w; w = w->Parent()) {
    auto* bar = dynamic_cast<TCommandBar*>(w);
    if (!bar) continue;
    if (bar->IsExtension && bar->OwnerBar) bar = bar->OwnerBar;
    const int32_t id = bar->ToolbarId();
    if ((bar->Customizable || id == kDocumentBar) && id >= 0 && id < kToolbarCount) PendingToolbarId() = id;
    return;
  }
}
