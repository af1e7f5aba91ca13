/*
 * Turns bitmaps into palette bitmaps in two ways, with colour, rotation, trimming and metafile
 * helpers beside them. The exact way collects the distinct colours and, if there are at most 256,
 * repacks the pixels at 1, 4 or 8 bits. The lossy way runs over the pixels twice: first an octree
 * gathers them into a limited palette, then each row is mapped to that palette, with error
 * diffusion for the larger sizes. The ditherer carries errors and its direction from row to row,
 * so rows must be given once each, from top to bottom. Metafiles are rendered first and then take
 * the exact way.
 */
#include "foundation/ColorReduce.h"

#include <algorithm>
#include <cstring>

#include "foundation/Download.h"
#include "platform/gfx/Metafile.h"

namespace {

// Counts nested requests, so widening lasts until each RaisePaletteWidening has its
// LowerPaletteWidening. Surplus lowering stops at 0.
int gPaletteWidening = 0;

// Gives 0xRRGGBB, while a TColor has red in the low byte. In this order white, 0xFFFFFF, is the
// largest pixel value and sorts last.
uint32_t Xrgb(const uint8_t* bgr) { return (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0]; }

}  // namespace

// Entry 0 is the automatic colour, so searches for a real colour start at 1. Red is in the low
// byte: 0xFF0000 is blue.
const TColor StdColors[17] = {0xFF000000, 0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0xFF00FF,
                              0x0000FF,   0x00FFFF, 0xFFFFFF, 0x800000, 0x808000, 0x008000,
                              0x800080,   0x000080, 0x008080, 0x808080, 0xC0C0C0};

void RaisePaletteWidening() { ++gPaletteWidening; }
void LowerPaletteWidening() {
  if (gPaletteWidening > 0) --gPaletteWidening;
}

// Returns the distinct colours as sorted 0xRRGGBB values. It stops after the row that passes 256,
// so a longer result only means "too many" and is not the full list.
std::vector<uint32_t> CollectColors(const TBitmap& source) {
  TBitmap copy;
  if (source.PixelFormat() != pf24bit) {
    copy.AssignBitmap(source);
    copy.SetPixelFormat(pf24bit);
  }
  const TBitmap& bitmap = source.PixelFormat() == pf24bit ? source : copy;
  std::vector<uint32_t> colors;
  std::vector<uint32_t> row;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* line = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x) row.push_back(Xrgb(line + x * 3));
    std::sort(row.begin(), row.end());
    // set_union needs sorted ranges and would keep duplicates found within one row, so the row is
    // sorted and made unique first.
    row.erase(std::unique(row.begin(), row.end()), row.end());
    std::vector<uint32_t> merged;
    std::set_union(colors.begin(), colors.end(), row.begin(), row.end(), std::back_inserter(merged));
    colors.swap(merged);
    row.clear();
    if (colors.size() > 256) break;
  }
  if (bitmap.Transparent) {
    auto it = std::lower_bound(colors.begin(), colors.end(), 0xFFFFFFu);
    // ReduceBitmapToPalette paints transparent pixels white, so white must be in the list. This
    // can turn 256 colours into 257, and the bitmap then stays at 24 bits.
    if (it == colors.end() || *it != 0xFFFFFF) colors.insert(it, 0xFFFFFF);
  }
  return colors;
}

void ReduceBitmapToPalette(TBitmap& bitmap) {
  if (bitmap.GetEmpty()) return;
  // This conversion remains even when there are too many colours to build a palette.
  bitmap.SetPixelFormat(pf24bit);
  std::vector<uint32_t> colors = CollectColors(bitmap);
  if (colors.size() > 256) return;
  // Pads 3 to 16 colours to 17 with the smallest unused values, which selects pf8bit below instead
  // of pf4bit. Black, blue and white gain the values 1 to 14. Inserting at the lower bound keeps
  // the list sorted for the later searches.
  if (gPaletteWidening > 0 && colors.size() >= 3 && colors.size() <= 16) {
    for (uint32_t v = 0; colors.size() < 17; ++v) {
      auto it = std::lower_bound(colors.begin(), colors.end(), v);
      if (it == colors.end() || *it != v) colors.insert(it, v);
    }
  }
  TPixelFormat f = colors.size() <= 2 ? pf1bit : colors.size() <= 16 ? pf4bit : pf8bit;
  // The transparent colour counts as white.
  uint32_t transparent = 0xFFFFFFFF;
  // Without transparency the value stays 0xFFFFFFFF, which no 24-bit pixel can equal.
  if (bitmap.Transparent) {
    TColor t = bitmap.TransparentColor;
    transparent = (uint32_t(GetRValue(t)) << 16) | (uint32_t(GetGValue(t)) << 8) | GetBValue(t);
  }
  std::vector<TColor> palette;
  // The palette keeps the order of colors, so a position found there is also the palette index.
  for (uint32_t c : colors) palette.push_back(RGBColor(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
  TBitmap result(0, 0, f);
  result.SetPalette(palette);
  result.SetSize(bitmap.Width(), bitmap.Height());
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = result.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      uint32_t c = Xrgb(src + x * 3);
      if (c == transparent) c = 0xFFFFFF;
      size_t index = std::lower_bound(colors.begin(), colors.end(), c) - colors.begin();
      if (index >= colors.size()) index = 0;
      if (f == pf1bit) {
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Bits are only added here
        // and in the 4-bit case, so both rely on the new rows starting at zero.
        if (index) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else if (f == pf4bit) {
        // Even pixels take the high half of the byte: index 5 adds 0x50 at x = 4 and 0x05 at x =
        // 5.
        dst[x >> 1] |= (x & 1) ? uint8_t(index) : uint8_t(index << 4);
      } else {
        dst[x] = uint8_t(index);
      }
    }
  }
  // Kept aside because AssignBitmap replaces the bitmap with result, which was not given these
  // settings.
  bool transparentFlag = bitmap.Transparent;
  TColor transparentColor = bitmap.TransparentColor;
  bitmap.AssignBitmap(result);
  bitmap.Transparent = transparentFlag;
  bitmap.TransparentColor = transparentColor;
}

// ---------------------------------------------------------------------------------------------
// TColorQuantizer

struct TColorQuantizer::TOctreeNode {
  bool leaf = false;
  uint32_t pixelCount = 0;
  uint32_t red = 0, green = 0, blue = 0;
  // Links the inner nodes of one depth for Reduce and owns nothing; the nodes belong to the
  // children array of their parent.
  TOctreeNode* next = nullptr;
  std::unique_ptr<TOctreeNode> children[8];
};

TColorQuantizer::TColorQuantizer(uint32_t maxColors) : root_(std::make_unique<TOctreeNode>()), maxColors_(maxColors) {}
TColorQuantizer::~TColorQuantizer() = default;

// Walks down by one bit of each channel per level, highest bit first, until it meets a leaf. For
// (200, 100, 50) the first bits 1, 0, 0 give child 4 and the next bits 1, 1, 0 give child 6. A
// leaf at depth 8 stands for one exact colour; a leaf made earlier by Reduce absorbs all colours
// below it. The limit must be at least 1, since folding cannot go below one leaf.
void TColorQuantizer::AddColor(uint8_t r, uint8_t g, uint8_t b) {
  TOctreeNode* node = root_.get();
  for (int depth = 0; !node->leaf; ++depth) {
    int shift = 7 - depth;
    int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
    if (!node->children[index]) {
      node->children[index] = std::make_unique<TOctreeNode>();
      TOctreeNode* child = node->children[index].get();
      if (depth + 1 == 8) {
        child->leaf = true;
        ++leafCount_;
      } else {
        // Inner nodes of depth 1 to 7 go to the head of the list of their depth. The root is in no
        // list, which is why Reduce handles it separately.
        child->next = reducible_[depth + 1];
        reducible_[depth + 1] = child;
      }
    }
    node = node->children[index].get();
  }
  node->pixelCount++;
  node->red += r;
  node->green += g;
  node->blue += b;
  while (leafCount_ > maxColors_) Reduce();
}

// Folds the newest inner node of the deepest level that has one. No inner node lies deeper, so its
// children are all leaves and their sums are complete.
void TColorQuantizer::Reduce() {
  int depth = 7;
  while (depth > 0 && !reducible_[depth]) --depth;
  TOctreeNode* node = reducible_[depth];
  if (!node) {
    // Only the root is left to fold.
    node = root_.get();
  } else {
    reducible_[depth] = node->next;
  }
  uint32_t children = 0;
  for (auto& child : node->children) {
    if (!child) continue;
    node->pixelCount += child->pixelCount;
    node->red += child->red;
    node->green += child->green;
    node->blue += child->blue;
    child.reset();
    ++children;
  }
  node->leaf = true;
  // The children vanish as leaves and the node becomes one: five children lower the count by 4. A
  // single child lowers it by 0, so AddColor calls this in a loop.
  if (children > 0) leafCount_ -= children - 1;
}

// Each leaf gives the average of its pixels as one entry. If no colour was added, the root is
// neither a leaf nor a parent and the palette is empty.
std::vector<TColor> TColorQuantizer::GetPalette() const {
  std::vector<TColor> palette;
  struct Walker {
    static void Walk(const TOctreeNode* n, std::vector<TColor>& out) {
      if (n->leaf) {
        if (n->pixelCount == 0)
          out.push_back(0);
        else
          out.push_back(RGBColor(uint8_t(n->red / n->pixelCount), uint8_t(n->green / n->pixelCount),
                                 uint8_t(n->blue / n->pixelCount)));
        return;
      }
      for (const auto& c : n->children)
        if (c) Walk(c.get(), out);
    }
  };
  Walker::Walk(root_.get(), palette);
  return palette;
}

// ---------------------------------------------------------------------------------------------
// TColorLookup and TDitherer

TColorLookup::TColorLookup(const std::vector<TColor>& palette) : palette_(palette), slots_(32768, 0xFFFF) {
  for (size_t i = 0; i < palette_.size(); ++i) {
    TColor c = palette_[i];
    // Five bits per channel choose one of 32768 slots: (200, 100, 50) gives 25 + 12 * 32 + 6 *
    // 1024 = 6553. If several entries share a slot, the first one keeps it.
    size_t slot = (GetRValue(c) >> 3) | ((GetGValue(c) >> 3) << 5) | ((GetBValue(c) >> 3) << 10);
    if (slots_[slot] == 0xFFFF) slots_[slot] = static_cast<uint16_t>(i);
  }
}

// An empty slot is filled with the entry that has the smallest sum of channel differences. Later
// colours with the same top five bits reuse that answer, so the first colour asked for decides for
// the whole slot.
uint16_t TColorLookup::Lookup(uint8_t r, uint8_t g, uint8_t b) {
  size_t slot = (r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10);
  if (slots_[slot] != 0xFFFF) return slots_[slot];
  int best = 0, bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette_.size(); ++i) {
    TColor c = palette_[i];
    int d = std::abs(int(GetRValue(c)) - r) + std::abs(int(GetGValue(c)) - g) + std::abs(int(GetBValue(c)) - b);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  slots_[slot] = static_cast<uint16_t>(best);
  return slots_[slot];
}

TDitherer::TDitherer(int32_t width, TColorLookup& lookup, bool noDiffusion)
    : width_(width), lookup_(lookup), noDiffusion_(noDiffusion) {
  // Two spare cells on each side let MapRow spread errors up to two pixels past either edge
  // without range checks.
  for (auto& row : errors_)
    for (auto& channel : row) channel.assign(size_t(width) + 4, 0);
}

// Maps one row of pixels to palette indexes, walking in the present direction. The indexes are
// bytes, so the palette may have at most 256 entries.
void TDitherer::MapRow(const uint8_t* bgr, uint8_t* indexes) {
  int32_t x = direction_ > 0 ? 0 : width_ - 1;
  for (int32_t n = 0; n < width_; ++n, x += direction_) {
    int wanted[3] = {bgr[x * 3 + 2], bgr[x * 3 + 1], bgr[x * 3]};
    if (noDiffusion_) {
      indexes[x] = static_cast<uint8_t>(lookup_.Lookup(uint8_t(wanted[0]), uint8_t(wanted[1]), uint8_t(wanted[2])));
      continue;
    }
    size_t at = size_t(x) + 2;
    // Errors are stored in 32nds, and adding 16 rounds them: a stored 50 adds (50 + 16) / 32 = 2.
    // Clamping keeps the sum a valid channel value and bounds the error passed on.
    for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(wanted[c] + (errors_[0][c][at] + 16) / 32, 0, 255);
    uint16_t index = lookup_.Lookup(uint8_t(wanted[0]), uint8_t(wanted[1]), uint8_t(wanted[2]));
    indexes[x] = static_cast<uint8_t>(index);
    TColor chosen = lookup_.Palette()[index];
    int got[3] = {GetRValue(chosen), GetGValue(chosen), GetBValue(chosen)};
    int d = direction_;
    for (int c = 0; c < 3; ++c) {
      int e = wanted[c] - got[c];
      // These are the Sierra weights: 8 parts for this row, 17 for the next and 7 for the one
      // after, 32 in all, matching the division above. Only this row's share depends on the
      // direction, since it must fall on pixels not yet mapped.
      errors_[0][c][at + d] += e * 5;
      errors_[0][c][at + 2 * d] += e * 3;
      errors_[1][c][at - 2] += e * 2;
      errors_[1][c][at - 1] += e * 4;
      errors_[1][c][at] += e * 5;
      errors_[1][c][at + 1] += e * 4;
      errors_[1][c][at + 2] += e * 2;
      errors_[2][c][at - 1] += e * 2;
      errors_[2][c][at] += e * 3;
      errors_[2][c][at + 1] += e * 2;
    }
  }
  // Moves the error rows up by one. After the two swaps the used row is the last one, and it is
  // cleared for new errors.
  for (int c = 0; c < 3; ++c) {
    errors_[0][c].swap(errors_[1][c]);
    errors_[1][c].swap(errors_[2][c]);
    std::fill(errors_[2][c].begin(), errors_[2][c].end(), 0);
  }
  // Alternate rows run in opposite directions, so errors are not always pushed to the same side.
  direction_ = -direction_;
}

// The palette has up to 2^(bits + 1) colours: 3 allows 16 and 7 allows 256, while 0 means plain
// white and black. Errors are diffused only from bits = 5 upward. The source itself is converted
// to 24 bits, and the result has 8 bits per pixel even for small palettes.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, int bits, bool showProgress) {
  // The rows mapped so far go to the main window's status bar.
  TProgressTarget* progress = showProgress ? MainStatusBarProgress() : nullptr;
  bits = std::clamp(bits, 0, 7);
  bitmap.SetPixelFormat(pf24bit);
  uint32_t n = 1u << (bits + 1);
  std::vector<TColor> palette;
  if (bits == 0) {
    palette = {clWhite, clBlack};
  } else {
    TColorQuantizer quantizer(n);
    // The order of the pixels affects the palette, because the quantizer folds nodes while colours
    // still arrive.
    for (int32_t y = bitmap.Height() - 1; y >= 0; --y) {
      const uint8_t* row = bitmap.ScanLine(y);
      for (int32_t x = 0; x < bitmap.Width(); ++x) quantizer.AddColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    }
    palette = quantizer.GetPalette();
    // A bitmap without pixels gives no colours, but the lookup needs at least one entry to return.
    if (palette.empty()) palette.push_back(0);
  }
  TColorLookup lookup(palette);
  TDitherer ditherer(bitmap.Width(), lookup, bits <= 4);
  auto result = std::make_unique<TBitmap>(0, 0, pf8bit);
  result->SetPalette(palette);
  result->SetSize(bitmap.Width(), bitmap.Height());
  if (progress) progress->SetProgressRange(bitmap.Height());
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    ditherer.MapRow(bitmap.ScanLine(y), result->ScanLine(y));
    if (progress) progress->SetProgressPosition(y + 1);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Helpers

void RotateBitmap90(TBitmap& bitmap) {
  // Pixels are moved as whole bytes, so formats other than 8 bits are brought to 24 bits first.
  if (bitmap.PixelFormat() != pf8bit) bitmap.SetPixelFormat(pf24bit);
  int bpp = bitmap.PixelFormat() == pf8bit ? 1 : 3;
  int32_t w = bitmap.Width(), h = bitmap.Height();
  TBitmap result(0, 0, bitmap.PixelFormat());
  result.SetPalette(bitmap.Palette());
  result.SetSize(h, w);
  // Anticlockwise: source (x, y) goes to (y, w - 1 - x).
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      std::memcpy(result.ScanLine(w - 1 - x) + size_t(y) * bpp, src + size_t(x) * bpp, bpp);
  }
  bitmap.AssignBitmap(result);
}

TColor LightenColor(TColor c) {
  // Moves a channel seven tenths of the way to 255: 100 becomes 100 + 155 * 7 / 10 = 208.
  auto l = [](int v) { return uint8_t(v + (255 - v) * 7 / 10); };
  return RGBColor(l(GetRValue(c)), l(GetGValue(c)), l(GetBValue(c)));
}

// The factor counts tenths of the way to white and must lie in 0 to 10; 7 has the same effect per
// channel as LightenColor. The bitmap is left at 24 bits.
void LightenBitmap(TBitmap& bitmap, int factor) {
  bitmap.SetPixelFormat(pf24bit);
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int32_t i = 0; i < bitmap.Width() * 3; ++i) row[i] = uint8_t(row[i] + (255 - row[i]) * factor / 10);
  }
}

// Green and the top byte stay in place, so the automatic colour is unchanged and a second call
// restores the first value.
TColor SwapRedBlue(TColor c) { return (c & 0xFF00FF00) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

int NearestStdColorIndex(TColor c, TColor avoid) {
  if (c == 0xFF000000) return 0;
  int best = 1, bestDistance = INT32_MAX;
  for (int i = 1; i <= 16; ++i) {
    TColor s = StdColors[i];
    // The colour to avoid is skipped unless c is exactly that colour. Among equally near entries
    // the lowest index wins.
    if (s == avoid && avoid != c) continue;
    int d = std::abs(int(GetRValue(s)) - GetRValue(c)) + std::abs(int(GetGValue(s)) - GetGValue(c)) +
            std::abs(int(GetBValue(s)) - GetBValue(c));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The automatic colour counts as non-standard here, because entry 0 is not compared.
bool IsNonStandardColor(TColor c) {
  for (int i = 1; i <= 16; ++i)
    if (StdColors[i] == c) return false;
  return true;
}

// Moves each edge inward while the line five pixels inside it is background, which leaves a small
// margin: with the first content in row 20, top stops at 15. Rows are trimmed before columns, so
// the column test already uses the new bottom. A 100 by 100 bitmap of pure background shrinks to
// the last 5 by 5 pixels.
void GetContentRect(const TBitmap& bitmap, TRect& rect, TColor background) {
  rect = {0, 0, bitmap.Width(), bitmap.Height()};
  auto pixel = [&](int32_t x, int32_t y) { return bitmap.GetPixel(x, y); };
  auto rowIsBackground = [&](int32_t y, int32_t right) {
    if (right < 10) return true;
    for (int32_t x = 0; x < right - 10 + 1 && x < bitmap.Width(); ++x)
      if (pixel(x, y) != background) return false;
    return true;
  };
  auto columnIsBackground = [&](int32_t x, int32_t bottom) {
    if (bottom < 10) return true;
    for (int32_t y = 5; y <= bottom - 5 && y < bitmap.Height(); ++y)
      if (pixel(x, y) != background) return false;
    return true;
  };
  while (rect.top < rect.bottom - 5 && rowIsBackground(rect.top + 5, rect.right)) ++rect.top;
  while (rect.bottom > rect.top + 10 && rowIsBackground(rect.bottom - 5, rect.right)) --rect.bottom;
  while (rect.left < rect.right - 5 && columnIsBackground(rect.left + 5, rect.bottom)) ++rect.left;
  while (rect.right > rect.left + 10 && columnIsBackground(rect.right - 5, rect.bottom)) --rect.right;
}

void MetafileToBitmap(const TMetafile& metafile, TBitmap& bitmap, TPoint size) {
  std::unique_ptr<TBitmap> rendered = metafile.Render(size.x, size.y);
  // Drawings with few colours end up in a small palette format; those with more than 256 stay at
  // 24 bits.
  ReduceBitmapToPalette(*rendered);
  bitmap.AssignBitmap(*rendered);
}

std::unique_ptr<TBitmap> MetafileToBitmapHandle(const TMetafile& metafile, TPoint size) {
  auto bitmap = std::make_unique<TBitmap>();
  MetafileToBitmap(metafile, *bitmap, size);
  return bitmap;
}

void MetafileToPicture(const TMetafile& metafile, TGraphic& picture, TPoint size) {
  TBitmap bitmap;
  MetafileToBitmap(metafile, bitmap, size);
  picture.Assign(bitmap);
}

std::unique_ptr<TMetafile> PictureToMetafile(const TGraphic& picture) {
  auto metafile = std::make_unique<TMetafile>();
  metafile->Assign(picture);
  return metafile;
}
