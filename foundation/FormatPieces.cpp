#include "foundation/FormatPieces.h"

#include <cstdio>

#include "foundation/Containers.h"
#include "foundation/Messages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// --- Stand-ins for services of the document model and the dialogs not built yet. -----------
// They give the results those services are specified to give for what the pieces ask; the
// later work replaces each with a call to the real one.

// Attribute i of DefaultCharFormat (font and size are the only ones the pieces read).
int32_t DefaultCharAttr(int index) { return index == 1 ? 24 : 0; }

// The colour manager's GetColorName: "Auto", a named colour, or "RGB(r,g,b)".
std::string GetColorName(uint32_t color) {
  if (color == kAutoColor) return "Auto";
  struct TNamed {
    uint32_t Color;
    const char* Name;
  };
  static const TNamed kBasic[] = {
      {0x000000, "Black"},  {0x000080, "Maroon"},  {0x0000FF, "Red"},    {0x008000, "Green"},
      {0x008080, "Olive"},  {0x00FF00, "Lime"},    {0x00FFFF, "Yellow"}, {0x800000, "Navy"},
      {0x800080, "Purple"}, {0x808000, "Teal"},    {0x808080, "Gray"},   {0xC0C0C0, "Silver"},
      {0xFF0000, "Blue"},   {0xFF00FF, "Magenta"}, {0xFFFF00, "Aqua"},   {0xFFFFFF, "White"}};
  for (const auto& n : kBasic)
    if (n.Color == color) return n.Name;
  return Format("RGB(%d,%d,%d)", {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                                  static_cast<int>((color >> 16) & 0xFF)});
}

// The dialogs' BorderWidthText: whole points and quarter points ("1 1/2"), else decimal points.
void BorderWidthText(int32_t width, std::string& out) {
  if (width == 0) return;
  if (width % 5 == 0) {
    if (width >= 20) out += IntToStr(width / 20);
    int32_t rest = width % 20;
    if (rest > 0) {
      if (!out.empty()) out += ' ';
      out += rest == 10 ? std::string("1/2") : Format("%d/4", {rest / 5});
    }
    return;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "%.15g", width / 20.0);
  std::string s = buf;
  for (char& c : s)
    if (c == '.') c = FormatSettings().DecimalSeparator;
  out += s;
}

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
  std::string name = GetColorName(color);
  if ((Options & fdoColorMarker) && color != kAutoColor)
    return KeepWordsTogether(Format("\x13%d\x13 ", {static_cast<int64_t>(color)}) + name);
  return name;
}

std::string TFormatDescription::BorderDescription(const TBorderSideWords& side) const {
  if (side.Style == 255) return Msg(SNoBorder);
  std::string width;
  BorderWidthText(side.Width, width);
  return FormatMsg(SBorderWidthAndColor, {width, GetColorName(static_cast<uint32_t>(side.Color))});
}
