// Shared pieces of the layout tests: the test font, documents in it and the lines as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/Document.h"

class TBox;
class TRegFont;
struct TLine;
struct TRect;

// Registers the layout test font for this process (once) and returns its entry. Its advances at
// 12 points, in layout units: letters 128, digits 160, space and punctuation 64, dashes 96,
// ideographs and U+10400 256; ascent 216, descent 72. A layout unit is 15/16 twip.
TRegFont* LayoutTestFont();

// A document of paragraphs whose text (the builder's text form) follows a format group that
// sets the font, the size and English (US) as the language.
std::unique_ptr<TDoc> TestFontDoc(std::initializer_list<std::string_view> pars, std::string_view face = "Zex Layout Test",
                                  int32_t halfPoints = 24);

// The text of each line of a paragraph (UTF-8); the paragraph mark is left out, a no-break
// space shows as "_", a non-breaking hyphen as "~", an optional hyphen as "^".
std::vector<std::string> LineTexts(TPar& par);
// Breaks paragraph 0 of a document for a width and returns its lines' texts.
std::vector<std::string> Break(TDoc& doc, int32_t width, int32_t par = 0);

// A line appended by hand to a paragraph's lines: its positions and row.
TLine* AddLine(TPar& par, int32_t posStart, int32_t posCount, int32_t row);
// A box of a kind from its pool, appended to a parent, with bounds in twips, flags and area.
TBox* AddChildBox(TBox& parent, uint8_t kind, const TRect& bounds, uint32_t flags = 0, uint8_t area = 255);
// Puts a line at the end of a box's lines; the line names the box and its slot.
void PlaceLine(TBox& box, TLine& line);

// Whether a test that needs an outside tool may skip: under CI it must fail instead.
#include "tests/support/OutsideTools.h"
