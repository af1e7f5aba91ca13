// The stand-ins of shell/StandIns.h. Each does the least the main window needs; the issue that
// builds the real thing removes it from here.
#include "shell/StandIns.h"

#include <algorithm>
#include <map>

#include "document/Document.h"
#include "document/StandIns.h"
#include "docwindow/ClipLibPanel.h"
#include "files/Dispatcher.h"
#include "foundation/ConfigMan.h"
#include "foundation/Languages.h"
#include "document/ViewState.h"
#include "controls/SchemeColors.h"
#include "foundation/Units.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Theme.h"
#include "panels/ControlBoard.h"
#include "shell/MainForm.h"

// ----- The command layer

uint32_t& CommandStateWord() { return CommandStateFlags(); }
uint32_t& CommandClipboardFlags() { return CommandStateFlags(); }



// ----- Floating windows

bool ShowWritingTargetDialog() { return false; }

