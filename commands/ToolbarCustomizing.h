// The state the Customize Toolbars dialog shares with the command bars: whether the toolbars are
// being customized, the toolbar being customized (the selected one) and the toolbar a click on an
// actual bar asked for (the pending one, taken over by the dialog on its next idle pass).
// Definitions: commands/ToolbarCustomizing.cpp.
#pragma once

#include <cstdint>

class TObject;

// Set while the toolbars are customised: every command but the toolbar options is disabled.
uint8_t& ToolbarCustomizeFlag();
// -1 for none.
int32_t& SelectedToolbarId();
int32_t& PendingToolbarId();
// A click or enter on a control of a bar while customizing: the bar's toolbar (the owner's of an
// extension, the document bar's for its tabs) becomes the pending one.
void PickToolbarForCustomizing(TObject* control);
