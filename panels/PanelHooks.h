// What the layers below the side panels reach of them through hooks, installed by one call at
// start-up (and by tests that use them).
// Definitions: panels/PanelHooks.cpp.
#pragma once

void InstallPanelHooks();
