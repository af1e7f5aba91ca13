/*
 * Looks up user-visible texts at each call; the getters built on MsgOr have an English default,
 * and texts with % markers are returned unfilled.
 */
#include "document/Texts.h"

#include "foundation/Messages.h"

namespace {
// An id of 0 or less skips the table; a null or empty entry also gives the English text.
const char* MsgOr(int id, const char* english) {
  const char* s = id > 0 ? Msg(id) : "";
  return (s && *s) ? s : english;
}
}  // namespace

const char* TextHotKey() { return Msg(2690); }
const char* TextLatin() { return MsgOr(SLanguageLatin, "Latin"); }
const char* TextFontUnavailable() {
  return MsgOr(STheFontIsUnavailableOn, "The \"%s\" font is unavailable on this system. Use this font anyway?");
}
const char* TextReplaceStyle() {
  return MsgOr(SReplaceStyleInDestinationStyle,
               "Replace style \"%s\" in destination style list with corresponding style from source style list?");
}
const char* TextAutoColor() { return MsgOr(SAuto856, "Auto"); }
const char* TextRGB() { return MsgOr(SRGB, "RGB(%d,%d,%d)"); }
const char* TextStyleNumber() { return MsgOr(SStyle, "Style %d"); }
