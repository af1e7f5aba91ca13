#include "dialogs/DialogHooks.h"

#include "dialogs/FontFormat.h"
#include "dialogs/Symbols.h"
#include "dialogs/TabStops.h"
#include "document/DialogLinks.h"

void InstallDialogHooks() {
  TDialogLinks& links = DialogLinks();
  links.FontFormat = ExecuteFontFormatForm;
  links.EditTabs = ExecuteEditTabsForm;
  links.InsertSymbol = ExecuteInsertSymbolForm;
}
