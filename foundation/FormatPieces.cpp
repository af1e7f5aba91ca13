/*
 * Builds the pieces of a format description. ColorDescription, BorderDescription and
 * KeepWordsTogether return texts, while AppendDescriptionPart is what writes to the output and
 * sets the separator. Colour names and default attributes come through the function pointers in
 * FormatPieceLinks; while those are null, a colour reads as automatic or as its RGB numbers and an
 * undefined attribute stays undefined.
 */
#include "foundation/FormatPieces.h"

#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "foundation/MessageIds.h"
#include "foundation/Units.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

std::string ColorName(uint32_t color) {
  if (FormatPieceLinks().ColorName) return FormatPieceLinks().ColorName(color);
  if (color == kAutomaticColor) return Msg(SAuto856);
  // The lowest byte is red, so 0x0000FF gives 255, 0, 0.
  return FormatMsg(SRGB, {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                          static_cast<int>((color >> 16) & 0xFF)});
}

}  // namespace

TFormatPieceLinks& FormatPieceLinks() {
  static TFormatPieceLinks links;
  return links;
}

void BorderWidthText(int32_t width, std::string& out) {
  if (width < 0 || width % 5 != 0) {
    out += FormatQuotient(width, 20);
    return;
  }
  const size_t start = out.size();
  if (width >= 20) out += IntToStr(width / 20);
  static const char* const kQuarters[] = {"", "1/4", "1/2", "3/4"};
  if (const int32_t quarters = (width % 20) / 5) {
    // The blank depends on what this call wrote, not on text already in out: 30 gives "1 1/2", 10
    // gives "1/2" and 0 appends nothing.
    if (out.size() > start) out += ' ';
    out += kQuarters[quarters];
  }
}

void TFormatDescription::AppendDescriptionPart(std::string_view part) {
  if (Output.Size > 0) Output.AppendString(Separator);
  Output.AppendString(part);
}

std::string TFormatDescription::KeepWordsTogether(std::string_view text) const {
  if (!(Options & fdoKeepWordsTogether)) return std::string(text);
  std::string r;
  r.reserve(text.size() + 8);
  for (char c : text) {
    if (c == ' ')
      r += kNoBreakSpace;
    else
      r += c;
  }
  return r;
}

int32_t TFormatDescription::AttrValueOrDefault(int index) const {
  if (!CharAttrs || index < 0 || index > 22) return kUndefined32;
  int32_t v = CharAttrs[index];
  // Only attributes 0 and 1 can fall back to a default; the others are returned undefined.
  if (v == kUndefined32 && (index == 0 || index == 1) && (Options & fdoDefaultFontAndSize) &&
      FormatPieceLinks().DefaultCharAttr)
    return FormatPieceLinks().DefaultCharAttr(index);
  return v;
}

std::string TFormatDescription::ColorDescription(uint32_t color) const {
  std::string name = ColorName(color);
  // The marker goes through KeepWordsTogether as well, so its trailing blank also becomes a
  // no-break space under that option.
  if ((Options & fdoColorMarker) && color != kAutomaticColor)
    return KeepWordsTogether(Format("\x13%d\x13 ", {static_cast<int64_t>(color)}) + name);
  return KeepWordsTogether(name);
}

std::string TFormatDescription::BorderDescription(const TBorderSideWords& side) const {
  if (side.Style == 255) return Msg(SNoBorder);
  std::string width;
  BorderWidthText(side.Width, width);
  return FormatMsg(SBorderWidthAndColor, {width, ColorName(static_cast<uint32_t>(side.Color))});
}
