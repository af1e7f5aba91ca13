// The RTF vocabulary of formatting, for the reader and the writer alike: the control word of each
// character and paragraph attribute, the underline kinds and border styles with their words, and
// the code pages of the character-set indexes.
#pragma once

#include <cstdint>
#include <string>

#include "files/rtf/RtfWords.h"

// Underline kind by word (18 records) and border style by word (27 records), sorted by keyword.
extern const TRtfKeywordValueTable RtfUnderlineTable;
extern const TRtfKeywordValueTable RtfBorderStyleTable;

// The main control word of each character attribute (kwNone for the character style, which has
// none), and of each paragraph attribute where one word carries it (kwNone where the value picks
// the word, as for alignment and tab stops).
extern const int16_t RtfCharAttrWords[23];
extern const int16_t RtfParAttrWords[24];
// The words of alignments 0..3, of tab alignments 0..6 (kwNone where none) and of leaders 0..3.
extern const int16_t RtfAlignmentWords[4];
extern const int16_t RtfTabKindWords[7];
extern const int16_t RtfTabLeaderWords[4];
// The words of vertical positions 0..2 (normal, superscript, subscript).
extern const int16_t RtfVertPosWords[3];

// The code pages of the character-set indexes 1..8 (index 0, the symbol set, has none: 0).
extern const int32_t RtfCharsetIndexCodePages[9];

// The underline kind of an underline word, or -1; the word of a kind, or kwNone.
int32_t RtfUnderlineKindOfWord(int32_t keyword);
int32_t RtfUnderlineWordOfKind(int32_t kind);
// The border style of a border style word, or -1; the word of a style, or kwNone.
int32_t RtfBorderStyleOfWord(int32_t keyword);
int32_t RtfBorderWordOfStyle(int32_t style);

// The RTF control words of an attribute value ("\\b", "\\up6", "\\expnd4\\expndtw20" ...), for
// every attribute except the font and the character style, which the writer maps to its tables.
std::string CharAttrToRtf(int index, int32_t value);
// The control word of an underline kind ("ul", "uldb" ...).
const char* UnderlineRtfWord(int32_t kind);
// The RTF control word of a border style ("brdrs" for unknown styles).
const char* BorderStyleRtfWord(int32_t style);
