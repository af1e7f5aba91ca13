// What the command bars ask of the command layer: captions, hints, the click handler and the
// customizing state.
#include "commands/Captions.h"
#include "commands/Command.h"
#include "commands/StandIns.h"
#include "commands/ToolbarCustomizing.h"
#include "controls/CommandBar.h"

void InstallCommandBarLinks() {
  TCommandBarLinks& l = CommandBarLinks();
  l.Caption = [](int32_t id, bool withHotKey) { return GetCommandCaption(id, withHotKey ? 3 : 2); };
  l.Hint = [](int32_t id) { return GetCommandHint(id); };
  l.Click = [](TObject* sender) { CommandManager()->OnClick(sender); };
  l.Customizing = [] { return ToolbarCustomizeFlag() != 0; };
  l.SelectedToolbar = [] { return SelectedToolbarId(); };
}
