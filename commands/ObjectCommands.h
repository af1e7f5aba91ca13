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

#include "dialogs/InsTable.h"
#include "dialogs/TableCells.h"
#include "dialogs/TableProps.h"
#include "document/CommandLinks.h"
#include "platform/rtl/Types.h"

class TCompoundFragment;
class TDoc;
class TList;
class TSection;
class TShapeProps;
struct TDropCapOptions;
struct TFormatRowsArgs;

struct TObjectCommandHost {
  // Dialogs: true on OK with the arguments changed.
  std::function<bool(TDoc& doc, TList& shapes, std::vector<TShapeProps>& copies)> PictureFormat;
  std::function<bool(TShapeProps& props, int32_t pageWidth)> HorizontalLineFormat;
  // The drop-cap dialog on the settings (a field of the selected drop caps that differs is
  // kDropCapKeep, or -1 for the distance) with the text of the first one as the font sample;
  // position 0 on OK removes the drop caps.
  std::function<bool(TDropCapOptions& options, const WideString& sample)> DropCapFormat;
  std::function<bool(int32_t& format, int32_t& start)> PageNumberFormat;
  std::function<bool(TInsertTableChoice& choice)> InsertTable;
  std::function<bool(TFormatRowsArgs& request)> TableProperties;
  std::function<bool(bool& down)> InsertCells;
  std::function<bool(bool& left)> DeleteCells;
  std::function<bool(int32_t& columns, int32_t& rows)> SplitCells;
  std::function<bool()> SortRows;
  std::function<bool(TTableToTextChoice& choice)> TableToText;
  std::function<bool()> ApplyTemplate;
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
