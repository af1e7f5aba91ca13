// The object group's commands (ids 15000-17999): pictures and their wrapping, drop caps,
// sections, page numbers, the Format Palette, tables and format comparison. What the executor
// asks of dialogs, side panels and command bars built elsewhere goes through TObjectCommandHost:
// each dialog answers Cancel (false) until it exists, and tests script the answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

class TCompoundFragment;
class TDoc;
class TList;
class TSection;
class TShapeProps;
struct TDropCapOptions;
struct TFormatRowsArgs;

// What the Insert Table dialog shows and answers: mode 0 inserts a table, mode 1 converts the
// selected text; the counts, the separator button (0 paragraph marks, 1 tabs, 2 commas, 3 other)
// with the other separator's text, and whether "Edit" of the default-table menu was chosen.
struct TInsertTableChoice {
  uint8_t Mode = 0;
  int32_t Columns = 5;
  int32_t Rows = 5;
  uint8_t Separator = 0;
  WideString Other;
  bool DefaultMenuEnabled = true;
  bool RestoreAvailable = false;
  bool EditDefault = false;
};

// The Convert Table to Text dialog: the checked button (0 paragraph marks, 1 tabs, 2 commas,
// 3 other) and the other separator's text.
struct TTableToTextChoice {
  uint8_t Button = 1;
  WideString Other;
};

struct TObjectCommandHost {
  // Dialogs: true on OK with the arguments changed.
  std::function<bool(TDoc& doc, TList& shapes, std::vector<TShapeProps>& copies)> PictureFormat;
  std::function<bool(TShapeProps& props, int32_t pageWidth)> HorizontalLineFormat;
  std::function<bool(TInsertTableChoice& choice)> InsertTable;
  std::function<bool(TFormatRowsArgs& request)> TableProperties;
  std::function<bool(bool& down)> InsertCells;
  std::function<bool(bool& left)> DeleteCells;
  std::function<bool(int32_t& columns, int32_t& rows)> SplitCells;
  std::function<bool()> SortRows;
  std::function<bool(TTableToTextChoice& choice)> TableToText;
  std::function<bool()> ApplyTemplate;
  std::function<bool()> Columns;
  // The Sections panel's highlighted section and the sections of the list items above and below
  // it (none: nullptr); the panel shows the section of the caret.
  std::function<TSection*(int offset)> HighlightedSection;
  std::function<void(TSection* section)> ShowSection;
  // The Format Palette acts on a command id (add, edit, delete, restore, load, apply).
  std::function<void(TCommandId id)> FormatPalette;
  // The drop-down menu of a command-bar button.
  std::function<void(TCommandId id)> DropDownButtonMenu;
  // The Reveal Formatting panel shows the comparison of the document's state.
  std::function<void(TDoc& doc)> ShowComparison;
};
TObjectCommandHost& ObjectCommandHost();

// The compare-formatting state of a document: 0 none, 1 show, 2 the first fragment taken, 3 two
// fragments taken; the fragments are made on first use.
struct TCompareFormatting {
  uint8_t Mode = 0;
  std::unique_ptr<TCompoundFragment> A, B;
  TCompareFormatting();
  ~TCompareFormatting();
};
TCompareFormatting& CompareFormattingOf(TDoc& doc);
// Forgets the state of a document that closes.
void ForgetCompareFormatting(const TDoc& doc);

// The picture layout presets and position commands (15081-15089, 15095-15105) on the selected
// pictures, in one operation.
void SetPictureLayout(TDoc& doc, TCommandId id);
// The Insert Table command: a new table, or the selected text converted to one.
void InsertTable(TDoc& doc);
void ExecuteTableProperties(TDoc& doc);
void SetCellAlignment(TDoc& doc, TCommandId id);
void DeleteCells(TDoc& doc);
void ConvertTableToText(TDoc& doc);
void ToggleHeaderRows(TDoc& doc);
