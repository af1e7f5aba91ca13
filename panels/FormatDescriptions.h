// The readable text of a character format, a paragraph format or both: short items ("font:
// Arial", "font size: 12 pt", "bold", "left indent: 1.27 cm", "tab stops: ...") for every defined
// attribute, joined by a separator. The reveal formatting panel, the find and replace window and
// style descriptions show it.
// Definitions: panels/FormatDescriptions.cpp.
#pragma once

#include "platform/rtl/Types.h"

struct TCharFormat;
struct TParFormat;

// Option bits of DescribeFormat.
enum : int {
  dfDefaultFontAndSize = 0x01,  // an undefined font or size reads as the default one
  dfNegativeItems = 0x02,       // also "not strike" beside double strike, "not double strike", "no tab stops"
  dfColorMarkers = 0x04,        // a colour other than automatic carries a swatch marker (0x13 value 0x13)
  dfKeepWordsTogether = 0x08,   // no-break spaces inside names and values, and before "!", ":" and "?"
};

// The description of the formats given (either may be null), items joined by separator.
WideString DescribeFormat(const TCharFormat* cf, const TParFormat* pf, WideStringView separator, int options);
