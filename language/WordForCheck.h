// The word the spell checker judges at a text position: hyphenated compounds, abbreviations with
// periods, elided articles, links and file names, page-number fields and words joined by
// punctuation each get a decision here, shared by checking as you type, the background pass,
// the caret word and the spelling dialog. Also the character test of the whole-word search.
#pragma once

#include <cstdint>

#include "document/TextPos.h"
#include "platform/rtl/Types.h"

class TDoc;
class TSpellcheckManager;
class TSpellchecker;

// The word to check at pos (Length 0: none; Extra 1: a link, address or file name that callers
// skip) and the language to check it in.
void GetWordForCheck(TSpellcheckManager& manager, TDoc& doc, const TTextPos& pos, TFoundWord& out,
                     int32_t& language);

// For the whole-word option of the find code: a separator ends a word; an apostrophe does only in
// French and Italian text (the language at pos).
bool IsWordBreakForSearch(TDoc& doc, const TTextPos& pos, char16_t c);

// Whether the hyphenated compound (word W with text T) is checked as one word; the rule's
// answers are cached per dictionary.
bool HyphenatedWordStaysWhole(TDoc& doc, TSpellchecker& dictionary, const TFoundWord& word, const WideString& text,
                              int32_t language);
