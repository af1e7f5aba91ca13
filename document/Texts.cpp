#include "document/Texts.h"

#include "foundation/Messages.h"

namespace {
const char* MsgOr(int id, const char* english) {
  const char* s = id > 0 ? Msg(id) : "";
  return (s && *s) ? s : english;
}
}  // namespace

const char* TextHotKey() { return MsgOr(0, "Hot key: %s"); }
const char* TextLatin() { return MsgOr(0, "Latin"); }
const char* TextFontUnavailable() {
  return MsgOr(577, "The \"%s\" font is unavailable on this system. Use this font anyway?");
}
const char* TextReplaceStyle() {
  return MsgOr(0, "Replace style \"%s\" in destination style list with corresponding style from source style list?");
}
const char* TextAutoColor() { return MsgOr(0, "Auto"); }
