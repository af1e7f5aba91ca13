// The field-code entry shared by the fuzz target and the smoke test: the bytes, read as UTF-8,
// go through the tokenizer and every parser. A code rebuilt from a parsed HYPERLINK or TOC code
// must parse back to a code that builds the same text again. Returns false when it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/FieldCodes.h"
#include "platform/rtl/Strings.h"

inline bool FuzzFieldCodes(const uint8_t* data, size_t size) {
  WideString code = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
  TokenizeFieldCode(code);
  EscapeFieldArg(code);

  WideString target, location, tooltip;
  ParseHyperlinkField(code, target, location, &tooltip);
  WideString link = BuildHyperlinkField(target, location, tooltip);
  ParseHyperlinkField(link, target, location, &tooltip);
  bool ok = BuildHyperlinkField(target, location, tooltip) == link;
  GetHyperlinkAddress(code);

  TTOC_Options toc;
  ParseTocField(code, toc);
  WideString tocCode = BuildTocField(toc);
  ParseTocField(tocCode, toc);
  ok = ok && BuildTocField(toc) == tocCode;

  TXEOptions xe;
  ParseXEField(code, xe);
  BuildXEField(xe);
  TIndexOptions index;
  ParseIndexField(code, index, 1033);
  BuildIndexField(index);
  WideString font;
  BuildSymbolField(ParseSymbolField(code, font), font);
  int32_t style;
  bool number;
  WideString name;
  ParseStyleRefField(nullptr, code, style, number, name);
  bool h, p;
  ParsePageRefField(code, &h, &p, name);
  ParseNoteRefField(code, &h, &p, name);
  for (uint8_t c = 0; c <= 4; ++c) ApplyCaseFormat(code, c);
  GetNumberFormatSwitch(code, 255);
  GetCaseFormatSwitch(code);
  GetDateFormatSwitch(code);
  WideString pattern;
  std::vector<uint8_t> styles;
  std::vector<int32_t> values;
  ParseNumberLabel(code, pattern, styles, values);
  for (int32_t v : values)
    for (uint8_t s : {0, 1, 2, 3, 4, 9, 22}) FormatNumberByStyle(v, s);
  GetLevelNumberPositions(code);
  MakeValidBookmarkName(code);
  return ok;
}
