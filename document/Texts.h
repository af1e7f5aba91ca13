// Texts of the document model that the user sees, read from the message table at the moment of
// use. A text the message table does not hold yet has its English form here until it does.
#pragma once

// "Hot key: %s" (not in the message table yet)
const char* TextHotKey();
// "Latin" (the name of language 0x476)
const char* TextLatin();
// "The "%s" font is unavailable on this system. Use this font anyway?"
const char* TextFontUnavailable();
// "Replace style "%s" in destination style list with corresponding style from source style list?"
const char* TextReplaceStyle();
// "Auto" (the automatic colour)
const char* TextAutoColor();
// "RGB(%d,%d,%d)" (a colour without a name)
const char* TextRGB();
// "Style %d" (a generated style name)
const char* TextStyleNumber();
