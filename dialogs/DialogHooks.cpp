/*
 * Stores the dialogs' functions in the link records and hook variables of lower layers, so that
 * those layers can open a dialog without including its header. The assignments replace whatever
 * was there, but the file dialog hook is set only while none is installed, so a hook that must win
 * has to come first.
 */
#include "dialogs/DialogHooks.h"

#include "dialogs/FileDialogs.h"
#include "dialogs/FontFormat.h"
#include "dialogs/ListForm.h"
#include "dialogs/ListGallery.h"
#include "dialogs/ListHelpers.h"
#include "dialogs/SmallDialogs.h"
#include "dialogs/Symbols.h"
#include "dialogs/TabStops.h"
#include "document/DialogLinks.h"
#include "foundation/ConfigLinks.h"
#include "foundation/Messages.h"
#include "foundation/Paths.h"
#include "language/LanguageHost.h"
#include "language/Spellchecker.h"
#include "platform/ui/FileDialogs.h"

void InstallDialogHooks() {
  TDialogLinks& links = DialogLinks();
  links.FontFormat = ExecuteFontFormatForm;
  links.EditTabs = ExecuteEditTabsForm;
  // The caller passes no title, so the lambda supplies it; the message is fetched at each call,
  // not at installation.
  AskChangeUserFolder = [](uint8_t& choice, bool& overwrite) {
    return ExecuteChangeSysFolderForm(choice, overwrite, MsgW(SChangingUserFolder));
  };
  links.InsertSymbol = ExecuteInsertSymbolForm;
  links.ListForm = ExecuteListFormDialog;
  ConfigLinks().SaveListGallery = SaveListGallery;
  SpellcheckDialogs().AdjustWordCase = ExecuteAdjustWordCaseForm;
  LanguageHost().ChooseLanguage = [](int32_t& language, uint32_t flags) {
    return ExecuteChooseLangForm(language, flags, MsgW(SLanguage), 16000);
  };
  // Every file dialog is ours (or, by the settings, the display's chooser through ours); an answer
  // already installed (a test's script) stays.
  if (!HasFileDialogHook()) SetFileDialogHook(RunOwnFileDialog);
}
