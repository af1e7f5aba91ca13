/*
 * Maps the program's cursor numbers to window-layer cursors, and reads and paints the program's
 * own cursor pictures. OwnCursorPicture fetches the text stored under the number and passes it to
 * ParseCursorPicture, which fills a TCursorPicture with pixels and a hot spot. DrawCursorPicture
 * then paints such a picture on a canvas. No state is kept between calls, so each request for a
 * picture reads its text again.
 */
#include "platform/ui/Cursors.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/rtl/Resources.h"
#include "platform/ui/UiConsts.h"

int CursorFromNumber(int number) {
  // The desktop's cursors by the program's numbers 0 to 9; 6 has none and shows the default.
  static constexpr int kSystem[10] = {crDefault, crArrow,   crSizeNESW, crSizeNS,    crSizeNWSE,
                                      crSizeWE,  crDefault, crNo,       crHandPoint, crIBeam};
  if (number >= 0 && number < crOwnFirst) return kSystem[number];
  // Own numbers pass through unchanged, so 40 stays 40; a negative number gives the default
  // cursor.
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
    // Blank lines are dropped, so a wholly clear row has to be written with dots or the rows below
    // it move up.
    if (!line.empty()) rows.push_back(line);
    pos = end + 1;
  }
  if (rows.size() < 2) return false;
  // Copied because sscanf needs terminated text, which a string_view does not promise.
  const std::string head(rows[0]);
  int hx = 0, hy = 0;
  if (std::sscanf(head.c_str(), "hotspot %d %d", &hx, &hy) != 2) return false;
  rows.erase(rows.begin());
  // The longest row sets the width; shorter rows keep clear pixels at their right end.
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
      switch (ch) {
        case '.':
          break;
        case 'X':
          p = 0xFF000000u;
          break;
        case 'o':
          p = 0xFFFFFFFFu;
          break;
        case 'y':
          p = 0xFFFFE000u;
          break;
        case 'r':
          p = 0xFFE02020u;
          break;
        default:
          // Width, Height and some pixels are already filled here, so callers must not use out
          // after false.
          return false;
      }
    }
  return true;
}

bool OwnCursorPicture(int cursor, TCursorPicture& out) {
  if (cursor < crOwnFirst) return false;
  const TResource r = FindResource("CURSORS", std::to_string(cursor));
  return r && ParseCursorPicture(r.Text(), out);
}

void DrawCursorPicture(TCanvas& canvas, TPoint at, const TCursorPicture& picture) {
  // Runs of one colour along each row, so a picture costs a few fills rather than a fill a pixel.
  for (int32_t y = 0; y < picture.Height; ++y) {
    const uint32_t* row = picture.Pixels.data() + size_t(y) * size_t(picture.Width);
    for (int32_t x = 0; x < picture.Width;) {
      int32_t end = x + 1;
      while (end < picture.Width && row[end] == row[x]) ++end;
      // A zero alpha byte marks a clear run, which leaves the canvas as it was.
      if (row[x] >> 24)
        canvas.FillRectColor(TRect{at.x + x, at.y + y, at.x + end, at.y + y + 1},
                             RGBColor(uint8_t(row[x] >> 16), uint8_t(row[x] >> 8), uint8_t(row[x])));
      x = end;
    }
  }
}
