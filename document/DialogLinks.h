// The dialogs as the layers below them reach them. The dialogs sit above the document model, the
// files and the language tools; their start-up (InstallDialogHooks, dialogs/DialogHooks.h) fills
// this table. Until then every dialog answers Cancel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAutoList;
class TDoc;
class TGenerateListPreviewOptions;
class TList;
struct TCharFormat;

struct TDialogLinks {
  // The font format dialog on a record with its flags and help id; true on OK, the record edited.
  bool (*FontFormat)(TCharFormat& format, uint8_t flags, int helpId) = nullptr;
  // The tabs dialog on the default tab spacing (0: not shown), a tab-table index and the stop to
  // select; true on OK with both written back.
  bool (*EditTabs)(int32_t& defaultTab, int32_t& tableIndex, int32_t select) = nullptr;
  // The character picker on a font name, a first character, an optional code list and its mode
  // (1, or 2 without the font box): the code chosen with its font, 0 on Cancel.
  int32_t (*InsertSymbol)(std::u16string& fontName, int32_t initialChar, const std::vector<uint32_t>* codes,
                          uint8_t mode) = nullptr;
  // The bullets and numbering dialog (ExecuteListForm, document/Lists.h).
  bool (*ListForm)(const std::u16string& caption, TAutoList*& list, uint8_t& level, TDoc* doc, uint8_t flags,
                   TGenerateListPreviewOptions* options, TList* listsToEdit, uint8_t* applyScope) = nullptr;
};
TDialogLinks& DialogLinks();

bool RunFontFormatDialog(TCharFormat& format, uint8_t flags, int helpId);
bool RunEditTabsDialog(int32_t& defaultTab, int32_t& tableIndex, int32_t select);
int32_t RunInsertSymbolDialog(std::u16string& fontName, int32_t initialChar, const std::vector<uint32_t>* codes,
                              uint8_t mode);
