// The Format Brush: the formats that the brush tool picked up from a document, which the command
// layer captures (SetMouseTool) and the model applies (TDoc::ApplyFormatBrush). One process-wide
// record.
#pragma once

#include <cstdint>
#include <vector>

#include "document/CharFormat.h"
#include "document/ParFormat.h"
#include "document/Tables.h"
#include "platform/rtl/Types.h"

// The character and paragraph formats (attributes not picked up undefined), the display name of a
// style carried instead (empty: none), the palette entry they came from, the table-selection kind and the rows of table cells picked
// up (kinds 2 and 3 carry rows).
struct TFormatBrush {
  TCharFormat CharFormat = UndefinedCharFormat;
  TParFormat ParFormat = UndefinedParFormat;
  WideString StyleName;
  // The Format Palette entry whose formats were loaded into the brush (empty: none).
  WideString PaletteEntry;
  uint8_t Kind = 0;
  std::vector<TRowFormat> Rows;
};
TFormatBrush& FormatBrush();
