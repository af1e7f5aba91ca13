#include "document/DialogLinks.h"

TDialogLinks& DialogLinks() {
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
  return DialogLinks().InsertSymbol ? DialogLinks().InsertSymbol(fontName, initialChar, codes, mode) : 0;
}
