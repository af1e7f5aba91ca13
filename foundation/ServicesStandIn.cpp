#include "foundation/ServicesStandIn.h"

#include <cstdio>

#include "foundation/FormatPieces.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

// ---- The main window and the document window

void BeginProgressForFile(int64_t total, int32_t format, const WideString& fileName) {
  ProgressStopRequest() = false;
  if (InterfaceLink().Progress.BeginForFile) InterfaceLink().Progress.BeginForFile(total, format, fileName);
}

std::atomic<bool>& ProgressStopRequest() {
  static std::atomic<bool> stop{false};
  return stop;
}


// ---- The application shell


// ---- The AutoCorrect data

bool IsWebAddressEnding(const WideString& ending) {
  static const char16_t* const kEndings[] = {u"com", u"org", u"net", u"edu", u"gov", u"info", u"biz", u"io",
                                             u"de",  u"uk",  u"fr",  u"us",  u"eu",  u"ru",   u"jp",  u"it",
                                             u"nl",  u"ca",  u"au",  u"es",  u"ch",  u"at",   u"be",  u"pl"};
  WideString e = AsciiLowerW(ending);
  for (const char16_t* k : kEndings)
    if (e == k) return true;
  return false;
}

// ---- The format description pieces

int32_t DefaultCharAttr(int index) { return index == 1 ? 24 : 0; }

std::string BasicColorName(uint32_t color) {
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
