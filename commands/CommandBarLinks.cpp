// What the command bars ask of the command layer: captions, hints, the click handler and the
// customizing state.
#include "commands/Command.h"
#include "commands/StandIns.h"
#include "controls/CommandBar.h"

void InstallCommandBarLinks() {
  TCommandBarLinks& l = CommandBarLinks();
  l.Caption = CommandCaptionStandIn;
  l.Hint = CommandHintStandIn;
  l.Click = [](TObject* sender) { CommandManager()->OnClick(sender); };
  l.Customizing = [] { return ToolbarCustomizeFlag() != 0; };
}
