// What the find panel shows of a match: its display text (the context before it, the match and
// the context after it, each cut to a readable length) in the hypertext box's markup, with the
// document's control characters mapped so that none of them reads as markup.
// Definitions: panels/FindResults.cpp.
#pragma once

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;

// A text with every character below U+0020 mapped: the non-breaking hyphen to U+2011, the
// optional hyphen dropped, the tab, the note mark, the picture and every other code to a space.
// The hypertext box reads several of those codes as markup (bold, dimming, background).
WideString PlainDisplayText(WideStringView text);

// The longest context or match a result shows, in characters.
constexpr int32_t kResultPartLength = 32;

// The display text of a match (target: the found text) in its document: dimmed context before,
// the bold match, dimmed context after. A context is the rest of the match's paragraph on that
// side, trimmed of spaces; a match at the start (end) of its paragraph shows the end (start) of
// the previous (next) paragraph of the same story instead, joined by CR. A context before that is
// too long loses its beginning to U+00A0 "..." U+00A0, a match or context after loses its end to
// " ... ", both cut at a word boundary.
WideString ResultDisplayText(TDoc& d, const TTextRange& target);
