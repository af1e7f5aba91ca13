// The settings, tool and proofing ids of the file group (600-899): the settings and tool dialogs,
// the spelling and hyphenation switches and the mouse tools. SetMouseTool and
// ApplyMouseToolToSelection are declared in commands/FileCommands.h.
#pragma once

#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

// Runs one id of 600-899; false when the command ends without the interface refresh (a question
// answered No that changed nothing).
bool ExecuteToolCommand(TCommandId id);
