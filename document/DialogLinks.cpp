/*
 * Passes each dialog request to the installed function, or answers as if the user had cancelled
 * when there is none.
 */
#include "document/DialogLinks.h"

#include "document/Lists.h"

TDialogLinks& DialogLinks() {
  // Created on the first call, so start-up code in another file can fill the table whatever the
  // order of static initialisation.
  static TDialogLinks links;
  return links;
}

bool RunFontFormatDialog(TCharFormat& format, uint8_t flags, int helpId) {
  return DialogLinks().FontFormat && DialogLinks().FontFormat(format, flags, helpId);
}

bool RunEditTabsDialog(int32_t& defaultTab, int32_t& tableIndex, int32_t select) {
  return DialogLinks().EditTabs && DialogLinks().EditTabs(defaultTab, tableIndex, select);
}

int32_t RunInsertSymbolDialog(std::u16string& fontName, int32_t initialChar, const std::vector<uint32_t>* codes,
                              uint8_t mode) {
  // 0 stands for Cancel, so a missing dialog and a cancelled one look the same to the caller.
  return DialogLinks().InsertSymbol ? DialogLinks().InsertSymbol(fontName, initialChar, codes, mode) : 0;
}

namespace {
TListFormHook listFormHook = nullptr;
}  // namespace

void SetListFormHook(TListFormHook hook) { listFormHook = hook; }

// A test's scripted answer comes first; without the dialog the answer is Cancel.
bool ExecuteListForm(const WideString& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                     TGenerateListPreviewOptions* options, TList* listsToEdit, uint8_t* applyScope) {
  // A set hook replaces the dialog completely. It is not given options or applyScope, so it cannot
  // fill them.
  if (listFormHook) return listFormHook(caption, list, level, doc, flags, listsToEdit);
  return DialogLinks().ListForm &&
         DialogLinks().ListForm(caption, list, level, doc, flags, options, listsToEdit, applyScope);
}
