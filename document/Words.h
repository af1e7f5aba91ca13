// Words, links, file names and sentences in paragraph text, the text of spans and ranges with
// their conversion flags, and caret movement by key (methods of TDoc, declared with it).
#pragma once

#include <cstdint>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

// A stretch of one paragraph: Length positions from Offset in paragraph Par.
using TTextSpan = TFoundWord;

// Conversion flags of TDoc::GetSpanText, GetText and GetRangeText.
enum : uint8_t {
  tcPlain = 1,
  tcPattern = 2,
  tcKeepNoBreakSpace = 4,
  tcKeepHyphens = 8,
  tcNames = 16,
  tcOptHyphenAsSpace = 32,
  tcMask = 64,
};

// Bits of the editing flag word ([Edit] "Flags") read here.
enum : uint32_t {
  efNavigationMarks = 0x40,
  efWholeWord = 0x80,
  efLinkIsOneWord = 0x100,
  efNoFastNavigation = 0x100000,
};

// Whether a text names a file: a drive ("C:" or "\\server\share") at its start, or an extension
// found in the AutoCorrect file-extension list.
bool IsKnownFileName(const WideString& text);

// The class sets of the word rules exist (built on first use when start-up has not built them).
void EnsureCharClasses();
