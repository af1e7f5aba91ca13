// Texts of the document model that the user sees. Each is read from the message table by id
// where its id is known; the English text stands in until the message table has it.
#pragma once

// "Hot key: %s"
const char* TextHotKey();
// "Latin" (the name of language 0x476)
const char* TextLatin();
// "The "%s" font is unavailable on this system. Use this font anyway?"
const char* TextFontUnavailable();
// "Replace style "%s" in destination style list with corresponding style from source style list?"
const char* TextReplaceStyle();
// "Auto" (the automatic colour)
const char* TextAutoColor();
