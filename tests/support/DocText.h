// What tests read of a document shown in a window: its body text and the points of its characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class TDoc;

// The body's paragraphs as UTF-8 joined by "|", without their marks.
std::string BodyText(TDoc& doc);
// The client point of a text position: dx pixels right of its character's left edge, mid-line.
TPoint CharPoint(TDoc& doc, int32_t par, int32_t offset, int32_t dx = 1);
// The body as RTF without the document settings (which record the time), "(the writer failed)"
// when the writer fails.
std::string DocumentRtf(TDoc& doc);
// The runs of ASCII letters of a text in their order: an outside tool's text of a document, compared
// as words (bullets, tabs, digits and rules fall away).
std::vector<std::string> LetterWords(const std::string& text);
