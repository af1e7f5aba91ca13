/*
 * Finds a dialog by its form class name in a fixed table and runs it, passing the dialog's answer
 * back to the caller. InstallToolDialogs hooks this lookup into the command layer, which can then
 * open these dialogs by name alone.
 */
#include "shell/ToolDialogs.h"

#include <memory>
#include <utility>

#include "commands/FileCommands.h"
#include "commands/ToolCommands.h"
#include "files/forms/DocProperties.h"
#include "foundation/ConfigMan.h"
#include "shell/CustomizeToolbars.h"
#include "shell/IdleWork.h"
#include "shell/Personalize.h"
#include "shell/InstallTo.h"

namespace {

// The default format of new documents and the template of each format, kept only on OK.
bool EditDefaultDocTemplates() {
  std::unique_ptr<TDefDocTemplates>& stored = DynamicOptions.DefDocTemplates;
  // Editing works on a copy, so a cancelled dialog leaves the stored templates as they were.
  TDefDocTemplates edited = stored ? *stored : TDefDocTemplates();
  if (!EditDocFormatsAndTemplates(edited)) return false;
  if (!stored) stored = std::make_unique<TDefDocTemplates>();
  *stored = std::move(edited);
  return true;
}

bool RunPersonalization() {
  ExecutePersonalization(false);
  return true;
}

const std::pair<const char*, bool (*)()> kToolDialogs[] = {
    {"TInstallToForm2", RunInstallToDialog},
    {"TDocFmtAssocForm", EditDefaultDocTemplates},
    {"TCustomizeToolbarsForm", ShowCustomizeToolbarsDialog},
    {"TPersonalizeForm2", RunPersonalization},
};

}  // namespace

bool RunToolDialog(const std::string& name) {
  for (const auto& [form, run] : kToolDialogs)
    if (name == form) return run();
  return false;
}

void InstallToolDialogs() {
  FileCommandHost().ToolDialog = RunToolDialog;
  // Handed over as a reference: the command layer works on the idle pass's own flag.
  ProofingHost().NextMisspellingRequest = []() -> bool& { return IdleWork().SpellingPending; };
}
