#include "platform/ui/Cursors.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/rtl/Resources.h"
#include "platform/ui/UiConsts.h"

int CursorFromNumber(int number) {
  // The desktop's cursors in the parts' numbering; the document-window cursors join here.
  static constexpr struct {
    int Number, Cursor;
  } kSystem[] = {
      {kSizeNSCursorNumber, crSizeNS},
      {kNotAllowedCursor, crNo},
  };
  for (const auto& s : kSystem)
    if (s.Number == number) return s.Cursor;
  return number >= crOwnFirst ? number : crDefault;
}

bool ParseCursorPicture(std::string_view text, TCursorPicture& out) {
  out = TCursorPicture{};
  std::vector<std::string_view> rows;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) rows.push_back(line);
    pos = end + 1;
  }
  if (rows.size() < 2) return false;
  const std::string head(rows[0]);
  int hx = 0, hy = 0;
  if (std::sscanf(head.c_str(), "hotspot %d %d", &hx, &hy) != 2) return false;
  rows.erase(rows.begin());
  size_t width = 0;
  for (std::string_view r : rows) width = std::max(width, r.size());
  out.Width = static_cast<int32_t>(width);
  out.Height = static_cast<int32_t>(rows.size());
  if (hx < 0 || hy < 0 || hx >= out.Width || hy >= out.Height) return false;
  out.HotX = hx;
  out.HotY = hy;
  out.Pixels.assign(width * rows.size(), 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const char ch = rows[y][x];
      uint32_t& p = out.Pixels[y * width + x];
      if (ch == 'X')
        p = 0xFF000000u;
      else if (ch == 'o')
        p = 0xFFFFFFFFu;
      else if (ch != '.')
        return false;
    }
  return true;
}

bool OwnCursorPicture(int cursor, TCursorPicture& out) {
  if (cursor < crOwnFirst) return false;
  const TResource r = FindResource("CURSORS", std::to_string(cursor));
  return r && ParseCursorPicture(r.Text(), out);
}
