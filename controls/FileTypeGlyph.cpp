/*
 * Derives a file type from a path's name and draws a small page picture for it, with a band whose
 * colour depends on the type.
 */
#include "controls/FileTypeGlyph.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Strings.h"

std::string LowerExtension(const WideString& path) {
  const size_t slash = path.rfind(u'/');
  // Cutting off the folders first keeps a dot in a folder name from counting: "a.b/readme" has no
  // extension.
  const WideString name = slash == WideString::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot == WideString::npos || dot == 0) return {};
  std::string ext = WideToUtf8(name.substr(dot));
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return ext;
}

// A page with a folded corner and a band in the type's colour.
std::unique_ptr<TBitmap> FileTypeGlyph(const std::string& ext, int32_t size, TColor background) {
  auto bmp = std::make_unique<TBitmap>(size, size, pf32bit);
  TCanvas& c = bmp->Canvas();
  c.FillRectColor({0, 0, size, size}, background);
  TColor band = 0x808080;
  if (ext == ".rtf") band = 0xC06020;
  else if (ext == ".doc" || ext == ".docx" || ext == ".dot") band = 0x903010;
  else if (ext == ".odt") band = 0x2090D0;
  else if (ext == ".htm" || ext == ".html") band = 0x2080F0;
  // At size 32 the page spans x 4 to 28 with a fold of 8, and the band covers y 16 to 21.
  const int32_t l = size / 8, r = size - size / 8, fold = size / 4;
  c.FillRectColor({l, 0, r, size}, 0xFFFFFF);
  c.Pen.Color = 0x606060;
  c.MoveTo(l, 0);
  c.LineTo(r - fold, 0);
  c.LineTo(r - 1, fold);
  c.LineTo(r - 1, size - 1);
  c.LineTo(l, size - 1);
  c.LineTo(l, 0);
  c.FillRectColor({l + 2, size / 2, r - 2, size / 2 + std::max(2, size / 6)}, band);
  return bmp;
}
