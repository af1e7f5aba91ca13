#include "foundation/FormatPieces.h"

#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "foundation/ServicesStandIn.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

}  // namespace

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
  if (v == kUndefined32 && (index == 0 || index == 1) && (Options & fdoDefaultFontAndSize))
    return DefaultCharAttr(index);
  return v;
}

std::string TFormatDescription::ColorDescription(uint32_t color) const {
  std::string name = BasicColorName(color);
  if ((Options & fdoColorMarker) && color != kAutoColor)
    return KeepWordsTogether(Format("\x13%d\x13 ", {static_cast<int64_t>(color)}) + name);
  return name;
}

std::string TFormatDescription::BorderDescription(const TBorderSideWords& side) const {
  if (side.Style == 255) return Msg(SNoBorder);
  std::string width;
  BorderWidthText(side.Width, width);
  return FormatMsg(SBorderWidthAndColor, {width, BasicColorName(static_cast<uint32_t>(side.Color))});
}
