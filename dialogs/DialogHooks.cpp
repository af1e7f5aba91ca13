#include "dialogs/DialogHooks.h"

#include "dialogs/FontFormat.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/Symbols.h"
#include "dialogs/TabStops.h"
#include "document/DialogLinks.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"

void InstallDialogHooks() {
  TDialogLinks& links = DialogLinks();
  links.FontFormat = ExecuteFontFormatForm;
  links.EditTabs = ExecuteEditTabsForm;
  AskChangeUserFolder = [](uint8_t& choice, bool& overwrite) {
    return ExecuteChangeSysFolderForm(choice, overwrite, MsgW(SChangingUserFolder));
  };
  links.InsertSymbol = ExecuteInsertSymbolForm;
}
