// The table and block paste modes: what the paste road does with a pasted document when it goes
// into table rows or cells, or into each range of a selection, instead of one plain insertion.
#pragma once

#include <cstdint>
#include <functional>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;
struct TCharFormat;
struct TParFormat;

// What a mode needs from the paste road.
struct TPasteModeRoad {
  std::function<TDoc*()> Pasted;  // the pasted document as it is now
  bool Plain = false;
  int32_t ParCount = 0;  // whole paragraphs the last read gave
  // Reads the source again into a fresh pasted document; false when the read failed.
  std::function<bool()> Reread;
  // Reads the source again with its tables made into text; false when the read failed.
  std::function<bool()> RereadFlat;
  // Reads the source again for text that goes into cells: its tables as text, each cell a
  // paragraph; false when the read failed.
  std::function<bool()> RereadIntoCells;
  // The standard insertion of the whole pasted document over the target's selection.
  std::function<void()> InsertWhole;
  // Gives an inserted range what the paste gives everything it inserts (an inserted clip blends
  // into the formats of the place it lands in), from the formats noted there before.
  std::function<void(const TTextPos& from, const TTextPos& to, const TParFormat& notedPar, const TCharFormat& notedChar)>
      FormatInserted;
  // Plain text from the clipboard takes the clipboard's language (0: none given).
  bool FromClipboard = false;
  int32_t ClipboardLanguage = 0;
  TDoc* P() const { return Pasted(); }
};

// Appends count empty rows, shaped like its last row, after the table that holds the caret;
// false when the caret is not in a table.
bool AppendEmptyRows(TDoc& t, int32_t count);
// Inserts a range of the pasted document at a position of the target, as plain text in the
// format there or with its own formats.
void InsertRangeAt(TDoc& t, TDoc& p, TTextRange q, TTextPos y, const TPasteModeRoad& road);
// Inserts plain text at a position (nil: at the caret or over the selection, as typing does);
// text from the clipboard takes the clipboard's language.
void InsertPastedString(TDoc& t, const WideString& text, const TTextPos* at, uint32_t options, bool fromClipboard,
                        int32_t clipboardLanguage);
// Whether the pasted document holds floating shapes and nothing else: it is pasted as it is, in
// no table or block mode.
bool HoldsOnlyFloatingShapes(TDoc& p);
// The mode a paste takes for what the target has selected, given the table selection kind the
// pasted content was copied from (255: none); the given mode when none applies.
int32_t ChooseSelectionPasteMode(TDoc& t, TDoc& p, int32_t mode, uint8_t pastedKind);
// The mode of a paste at a caret in a table, by the table selection kind the pasted content was
// copied from (255: none).
int32_t ChooseTablePasteMode(TDoc& t, TDoc& p, uint8_t pastedKind);
// Runs one of the table modes (3381 to 3384, 3390, 3391, 3392, 3399); false for a mode it does not run.
bool RunTablePasteMode(TDoc& t, int32_t mode, TPasteModeRoad& road);
