/*
 * Replays the records of enhanced and Windows metafiles as cairo drawing on a canvas. The entry
 * point at the end reads the header, works out which part of the picture fills the target
 * rectangle and starts a player, whose loop cuts the data into records and hands them to a
 * dispatcher. Records change a device-context state, fill an object table or draw; painting
 * happens between Begin and End, which rebuild the clip and mapping from that state. While a path
 * bracket is open, shapes only extend cairo's current path, which is captured when the bracket
 * closes. A record that does not decode ends the playback, leaving what was drawn before it.
 */
#include "platform/gfx/MetafilePlayer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/FontsInternal.h"
#include "platform/gfx/GlyphMasks.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/Region.h"
#include "platform/rtl/Bytes.h"

namespace {

// ---- Reading ----

// A bounds-checked view of a record: any read outside it gives 0 and marks the view bad, and the
// player stops at a record whose view went bad.
class TReader {
 public:
  // A default view has size 0, so a read of even one byte fails and marks it bad, while a request
  // for zero bytes at offset 0 still fits.
  TReader() = default;
  TReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
  uint64_t Size() const { return size_; }
  // Compares by subtraction so that offset + count cannot wrap. In a view of 100 bytes, offset 96
  // with count 4 fits, while offset 97 with count 4 fails because 3 bytes remain. A failure is
  // sticky: nothing clears the flag, and the playback loops test it after a record has run.
  bool Has(uint64_t offset, uint64_t count) const {
    if (offset <= size_ && count <= size_ - offset) return true;
    bad_ = true;
    return false;
  }
  uint32_t U32(uint64_t at) const { return Has(at, 4) ? GetLE32(data_ + at) : 0; }
  int32_t S32(uint64_t at) const { return int32_t(U32(at)); }
  uint16_t U16(uint64_t at) const { return Has(at, 2) ? GetLE16(data_ + at) : 0; }
  int16_t S16(uint64_t at) const { return int16_t(U16(at)); }
  uint8_t U8(uint64_t at) const { return Has(at, 1) ? data_[at] : 0; }
  // NaN and infinities read as 0 without marking the view bad, so a damaged matrix entry does not
  // spread through later arithmetic.
  float F32(uint64_t at) const {
    uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
  }
  // The part [at, at + count); an empty, bad view when it does not fit.
  TReader Sub(uint64_t at, uint64_t count) const {
    // The failed request marks this view. A sub-view has a flag of its own, so a bad read inside
    // it is not seen by the parent; code that decodes from sub-views reports failure through its
    // result instead.
    if (!Has(at, count)) return {};
    return TReader(data_ + at, count);
  }
  bool Bad() const { return bad_; }
  void MarkBad() const { bad_ = true; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  mutable bool bad_ = false;
};

double Red(TColor c) { return GetRValue(c) / 255.0; }
double Green(TColor c) { return GetGValue(c) / 255.0; }
double Blue(TColor c) { return GetBValue(c) / 255.0; }

// The characters 0x80..0x9F of the Windows Western code page, which differ from Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

using TSurfacePtr = std::shared_ptr<cairo_surface_t>;
// Takes over the caller's reference. When creation fails cairo hands out a surface in an error
// state rather than null, so the status is checked here and a failed surface becomes an empty
// pointer, which is what callers test for.
TSurfacePtr Own(cairo_surface_t* s) {
  if (!s) return {};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  return TSurfacePtr(s, cairo_surface_destroy);
}
using TPathPtr = std::shared_ptr<cairo_path_t>;

// ---- Device-independent bitmaps ----

struct TDib {
  TSurfacePtr Surface;  // ARGB32, top row first
  int32_t Width = 0, Height = 0;
  // Remembered although the rows are already flipped to top first, because the source rectangle of
  // a blit counts from the bottom row of such a bitmap.
  bool BottomUp = true;
};

// Counts the zero bits below the lowest set bit: 0xFF00 gives 8. The test for a zero mask keeps
// the loop from running for ever.
uint32_t MaskShift(uint32_t mask) {
  uint32_t shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}
// Widens a channel of any bit depth to 0..255 by its own maximum. With mask 0x7C00 the shift is 10
// and the top value 31, so a field value of 16 gives 16 * 255 / 31 = 131. A zero mask yields 0 and
// avoids the division by zero.
uint8_t MaskValue(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  uint32_t shift = MaskShift(mask), top = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

// Decodes a bitmap from its header block (header, masks, colour table) and its pixel block.
// usage 1: the colour table holds palette indexes, which have no palette here: they show as grey
// steps. With partialRows the pixel block may hold fewer rows than the header says (the scans of
// a device copy). keepAlpha keeps the alpha of 32-bit pixels (premultiplied, as blending takes it).
TDib DecodeDib(const TReader& bmi, const TReader& bits, uint32_t usage, bool partialRows = false,
               bool keepAlpha = false) {
  // The early returns below hand back this empty result, so callers recognise a failed decode by
  // its null Surface.
  TDib dib;
  if (!bmi.Has(0, 40)) return dib;
  uint32_t headerSize = bmi.U32(0);
  int32_t width = bmi.S32(4), height = bmi.S32(8);
  uint16_t depth = bmi.U16(14);
  uint32_t compression = bmi.U32(16), used = bmi.U32(32);
  // A negative height means the rows are stored top first. INT32_MIN is refused because its
  // positive counterpart does not fit the 32-bit height kept in the result.
  if (headerSize < 40 || headerSize > bmi.Size() || width <= 0 || height == 0 || height == INT32_MIN) return dib;
  int64_t rows = height < 0 ? -int64_t(height) : height;
  if (!ValidBitmapSize(width, rows)) return dib;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return dib;
  uint32_t masks[3] = {0, 0, 0};
  uint64_t tableAt = headerSize;
  // Explicit channel masks in the order red, green, blue, accepted for 16 and 32 bits a pixel
  // only. They sit at offset 40 in both header forms, so one read serves the short and the long
  // header.
  if (compression == 3) {
    if (depth != 16 && depth != 32) return dib;
    const uint64_t at = 40;  // after a 40-byte header, or inside a longer one
    if (!bmi.Has(at, 12)) return dib;
    for (int i = 0; i < 3; ++i) masks[i] = bmi.U32(at + uint64_t(i) * 4);
    if (headerSize == 40) tableAt += 12;
  } else if (compression != 0) {
    return dib;
  } else if (depth == 16) {
    // The default 16-bit layout has five bits a channel and leaves the top bit unused.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (depth == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  std::vector<uint32_t> palette;
  if (depth <= 8) {
    // A zero count stands for a full table, 16 entries at 4 bits. A count above what the depth can
    // index is refused, which keeps the writes below inside the palette.
    uint64_t colors = used ? used : (uint64_t(1) << depth);
    if (colors > (uint64_t(1) << depth)) return dib;
    // Palette indexes take two bytes and colours four. The bytes must be present in both cases,
    // even though the index values themselves are not read.
    uint64_t each = usage == 1 ? 2 : 4;
    if (!bmi.Has(tableAt, colors * each)) return dib;
    // Sized for every index the depth can express, not just the colours given: a 4-bit bitmap with
    // 3 colours still gets 16 entries, and pixels naming a missing one come out opaque black
    // instead of reading past the vector.
    palette.resize(size_t(1) << depth, 0xFF000000u);
    for (uint64_t i = 0; i < colors; ++i) {
      if (usage == 1) {
        // Spreads the entries evenly from black to white: with 16 colours index 5 becomes 5 * 255
        // / 15 = 85. A single colour would divide by zero, so it is taken as black.
        uint32_t grey = colors > 1 ? uint32_t(i * 255 / (colors - 1)) : 0;
        palette[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
      } else {
        uint32_t c = bmi.U32(tableAt + i * 4);  // blue, green, red, reserved
        // Blue, green, red bytes read as a little-endian word give 0xRRGGBB, the order of cairo's
        // ARGB32 words, so only the alpha has to be put in.
        palette[i] = 0xFF000000u | (c & 0xFFFFFF);
      }
    }
  }
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits make 240 bits, which round up to 8
  // words or 32 bytes.
  uint64_t stride = ((uint64_t(width) * depth + 31) / 32) * 4;
  if (stride == 0) return dib;
  // Too little pixel data fails the decode unless the caller allows partial rows; then the whole
  // rows that are present become the bitmap, and less than one row is a failure.
  if (stride * uint64_t(rows) > bits.Size()) {
    if (!partialRows) return dib;
    rows = int64_t(bits.Size() / stride);
    if (rows <= 0) return dib;
  }
  TSurfacePtr surface = Own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, int(rows)));
  if (!surface) return dib;
  // cairo requires a flush before its pixels are written directly and a mark_dirty afterwards;
  // otherwise it may go on using what it held before.
  cairo_surface_flush(surface.get());
  uint8_t* out = cairo_image_surface_get_data(surface.get());
  int outStride = cairo_image_surface_get_stride(surface.get());
  bool bottomUp = height > 0;
  TReader pixels = bits.Sub(0, stride * uint64_t(rows));
  for (int64_t y = 0; y < rows; ++y) {
    // The surface is top row first, so a bottom-up bitmap is read backwards: of 3 rows, output row
    // 0 takes stored row 2. With partial rows the shortened count is used, which keeps the read
    // inside the block.
    int64_t sourceRow = bottomUp ? rows - 1 - y : y;
    uint64_t rowAt = uint64_t(sourceRow) * stride;
    uint32_t* dest = reinterpret_cast<uint32_t*>(out + y * outStride);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t argb = 0xFF000000u;
      switch (depth) {
        // The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted right by 7 - 2 =
        // 5.
        case 1: argb = palette[(pixels.U8(rowAt + uint64_t(x) / 8) >> (7 - x % 8)) & 1]; break;
        // Two pixels share a byte, the left one in the high half.
        case 4: argb = palette[(pixels.U8(rowAt + uint64_t(x) / 2) >> (x % 2 ? 0 : 4)) & 15]; break;
        case 8: argb = palette[pixels.U8(rowAt + uint64_t(x))]; break;
        case 16: {
          uint32_t p = pixels.U16(rowAt + uint64_t(x) * 2);
          argb = 0xFF000000u | uint32_t(MaskValue(p, masks[0])) << 16 | uint32_t(MaskValue(p, masks[1])) << 8 |
                 MaskValue(p, masks[2]);
          break;
        }
        case 24: {
          uint64_t at = rowAt + uint64_t(x) * 3;
          argb = 0xFF000000u | uint32_t(pixels.U8(at + 2)) << 16 | uint32_t(pixels.U8(at + 1)) << 8 | pixels.U8(at);
          break;
        }
        case 32: {
          uint32_t p = pixels.U32(rowAt + uint64_t(x) * 4);
          // The fourth byte counts as alpha only when the caller asks for it and no masks are
          // given; otherwise the pixel is opaque whatever that byte holds.
          if (keepAlpha && compression == 0) {
            // Premultiplied as the blend takes it; channels above the alpha are brought down to it.
            uint32_t a = p >> 24, r = std::min((p >> 16) & 255, a), g = std::min((p >> 8) & 255, a),
                     b = std::min(p & 255, a);
            // With the limits applied above, 0x80FF2010 becomes 0x80802010. cairo's ARGB32 format
            // assumes that no channel exceeds the alpha.
            argb = a << 24 | r << 16 | g << 8 | b;
          } else {
            argb = 0xFF000000u | uint32_t(MaskValue(p, masks[0])) << 16 | uint32_t(MaskValue(p, masks[1])) << 8 |
                   MaskValue(p, masks[2]);
          }
          break;
        }
      }
      dest[x] = argb;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  dib.Surface = surface;
  dib.Width = width;
  // The number of rows decoded, which partial data can make smaller than the header's height;
  // source rectangles must be measured against this one.
  dib.Height = int32_t(rows);
  dib.BottomUp = bottomUp;
  return dib;
}

// ---- Device-context state ----

struct TPenObj {
  bool Null = false;
  // The low four bits choose the line style, 0xF00 the end cap, 0xF000 the join and 0xF0000 the
  // pen type; StrokeCurrent takes them apart.
  uint32_t Style = 0;  // style, end cap, join and type bits
  double Width = 0;    // logical units; 0 draws one device pixel
  TColor Color = clBlack;
  std::vector<double> Dashes;  // a user style, in logical units
};

// Kind decides what a fill reads: Color for a solid brush, Color and Hatch for a hatched one,
// Picture for a pattern. A pattern without a picture is filled with Color. A default brush is
// solid white, which is also what region records get when their brush slot holds no brush.
struct TBrushObj {
  enum { Solid, Null, Hatched, Pattern } Kind = Solid;
  TColor Color = clWhite;
  uint32_t Hatch = 0;
  TSurfacePtr Picture;  // of a pattern brush
};

// Escapement turns the whole line of text and Orientation the single glyphs, both in tenths of a
// degree counter-clockwise. A Height of 0 asks for the default size and a Weight of 0 or less for
// the normal weight; Text resolves both when it draws.
struct TFontObj {
  int32_t Height = 0, Width = 0, Escapement = 0, Orientation = 0, Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t CharSet = DEFAULT_CHARSET;
  WideString Face;
};

// One slot of the object table. Kind tells which member has meaning, and None marks a free slot.
// Other marks a slot that is taken by something with no effect on drawing; it has to be occupied
// all the same, because later records refer to objects by slot number.
struct TObject {
  enum { None, Pen, Brush, Font, Region, Other } Kind = None;
  TPenObj PenObj;
  TBrushObj BrushObj;
  TFontObj FontObj;
  // Kept in logical units and converted when the region is used, so the mapping in force at that
  // moment counts and not the one at creation.
  std::vector<TRect> Rects;  // a region, logical units
};

// Clipping kept in target pixels: a region of rectangles and paths, all intersected. Saved states
// share them: a region is replaced, never changed in place.
struct TClip {
  // False means no limit from a region. True with a region that holds no rectangles is a real clip
  // that hides everything.
  bool HasRegion = false;
  std::shared_ptr<const TRegion> Region;
  // These points are in the surface's device units and are replayed under the identity matrix,
  // whereas the region is in canvas units and passes through the canvas's own mapping. Each path
  // carries the fill rule that was set when it became a clip.
  std::vector<std::pair<TPathPtr, cairo_fill_rule_t>> Paths;
};
// cairo keeps coordinates in fixed point of 24 integer bits: anything drawn beyond this distance
// from the canvas (far outside any canvas) would wrap around, so a shape reaching there is left
// out, and clips stop there.
constexpr double kFar = 1000000;
// Text above this em size (in device pixels) is drawn as outlines.
constexpr double kMaxGlyphPictureEm = 160;
// Paths intersected into one clip beyond this are left out (each costs every later drawing).
constexpr size_t kMaxClipPaths = 32;

// Everything that saving and restoring covers, copied as a whole: tools, colours, mapping, current
// position and clip. The object table and the path bracket are outside it, so a restore does not
// affect them. The defaults give a mapping of one unit a pixel with opaque white background.
struct TDc {
  TPenObj Pen;
  TBrushObj Brush;
  TFontObj Font;
  TColor TextColor = clBlack, BkColor = clWhite;
  int BkMode = 2;  // opaque
  // Bit 1 makes text start at the current position and move it; the bits under 6 give the
  // horizontal alignment and those under 24 the vertical one.
  uint32_t TextAlign = 0;
  // The value 2 selects the winding rule; others are treated as even-odd.
  int PolyFill = 1;
  int Rop2 = 13;  // copy pen
  int MapMode = 1;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double ViewOrgX = 0, ViewOrgY = 0, ViewExtX = 1, ViewExtY = 1;
  cairo_matrix_t World;
  double CurX = 0, CurY = 0;
  bool Clockwise = false;
  double MiterLimit = 10;
  TClip Clip;
  TDc() { cairo_matrix_init_identity(&World); }
};

// The raster operations documents use; anything else draws as a plain copy.
constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcPaint = 0x00EE0086, kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046,
                   kNotSrcCopy = 0x00330008, kPatCopy = 0x00F00021, kPatInvert = 0x005A0049,
                   kDstInvert = 0x00550009, kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kNop = 0x00AA0029;

// NOTSRCCOPY is the source inverted and copied: the bitmap is inverted in place and SRCCOPY
// returned; any other raster operation is returned unchanged.
uint32_t InvertedSourceCopy(TDib& dib, uint32_t rop) {
  if (rop != kNotSrcCopy) return rop;
  // The bitmap must have a surface when it gets here, so callers check the decode first.
  cairo_surface_flush(dib.Surface.get());
  uint8_t* px = cairo_image_surface_get_data(dib.Surface.get());
  const int stride = cairo_image_surface_get_stride(dib.Surface.get());
  for (int32_t y = 0; y < dib.Height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(px + y * stride);
    // Flips the colour channels and leaves alpha alone: 0xFF102030 becomes 0xFFEFDFCF.
    for (int32_t x = 0; x < dib.Width; ++x) row[x] ^= 0x00FFFFFF;
  }
  cairo_surface_mark_dirty(dib.Surface.get());
  return kSrcCopy;
}

bool RopUsesSource(uint32_t rop) {
  // A ROP3 uses the source when its truth table differs between source 0 and source 1.
  uint32_t table = (rop >> 16) & 0xFF;
  // Bit numbers of the table are pattern * 4 + source * 2 + destination, so shifting by 2 lays the
  // source-1 entries over the source-0 ones. For SRCCOPY (0xCC) this compares 0x33 with 0 and the
  // source matters; for PATCOPY (0xF0) it compares 0x30 with 0x30 and it does not.
  return ((table >> 2) & 0x33) != (table & 0x33);
}

// One playback of one picture onto a cairo context that it uses but does not own. Before PlayEmf
// or PlayWmf the caller sets the object count, without which no slot can be used, and then the
// mapping, through SetBase for enhanced and SetWindowTarget for Windows metafiles.
class TPlayer {
 public:
  TPlayer(cairo_t* cr, bool windows) : cr_(cr), windows_(windows) {
    cairo_matrix_init_identity(&base_);
    // Taken once at construction, so the context must still hold the canvas's own mapping at that
    // point. Later matrices are built on this copy and set outright rather than added to whatever
    // cairo currently has.
    cairo_get_matrix(cr, &root_);
  }

  // Enhanced metafiles: reference-device pixels to target, and the millimetre size of one.
  void SetBase(const cairo_matrix_t& base, double pxPerMmX, double pxPerMmY) {
    base_ = base;
    pxPerMmX_ = pxPerMmX;
    pxPerMmY_ = pxPerMmY;
  }
  // Windows metafiles: the window that fills the target, which sits at (x, y) sized w x h.
  void SetWindowTarget(double orgX, double orgY, double extX, double extY, double x, double y, double w, double h) {
    // The window becomes the source of the scale and the target size its viewport. With a window
    // 1000 wide and w = 200 the scale is 0.2, so logical 500 lands 100 to the right of x. Window
    // records met during the playback replace these values.
    dc_.WinOrgX = orgX, dc_.WinOrgY = orgY, dc_.WinExtX = extX, dc_.WinExtY = extY;
    dc_.ViewOrgX = 0, dc_.ViewOrgY = 0, dc_.ViewExtX = w, dc_.ViewExtY = h;
    cairo_matrix_init_translate(&base_, x, y);
  }
  // The table grows as slots are used, up to the count the header gives.
  void SetObjectCount(uint32_t n) {
    objects_.clear();
    // The cap bounds the memory a header can ask for, whatever count it claims.
    objectLimit_ = std::min(n, kMetafileMaxObjects);
  }
  bool WindowSet() const { return windowSet_; }

  void PlayEmf(const uint8_t* data, uint64_t total, uint32_t headerSize);
  void PlayWmf(const uint8_t* data, uint64_t end, uint64_t first);

 private:
  bool EmfRecord(uint32_t type, const TReader& r);
  bool WmfRecord(uint16_t function, const TReader& p);

  // Mapping.
  cairo_matrix_t Page() const;
  // Logical units to the canvas's own (target) units, and on to the surface's (device) units.
  cairo_matrix_t FullTarget() const {
    // cairo_matrix_multiply applies its left operand first, so a point goes through the world
    // transform, then the page mapping, then the base. Swapping operands would, for example, scale
    // a world translation differently.
    cairo_matrix_t page = Page(), m;
    cairo_matrix_multiply(&m, &dc_.World, &page);
    cairo_matrix_multiply(&m, &m, &base_);
    return m;
  }
  // The matrix drawing uses. Clip regions use FullTarget instead, because they are stored before
  // the canvas's own mapping, which Begin adds when it applies them.
  cairo_matrix_t Full() const {
    cairo_matrix_t m = FullTarget();
    cairo_matrix_multiply(&m, &m, &root_);
    return m;
  }
  // Skips the world and page mapping, so patterns laid out under it keep their size when a record
  // changes the logical units.
  cairo_matrix_t DeviceToTarget() const {
    cairo_matrix_t m;
    cairo_matrix_multiply(&m, &base_, &root_);
    return m;
  }

  // Path building through checks of the distance: see kFar.
  bool Far(double x, double y) const {
    // Tests under the matrix cairo has at this moment, so the mapping must be set before points
    // are added. The comparison is written so that NaN also counts as far.
    cairo_user_to_device(cr_, &x, &y);
    return !(std::fabs(x) < kFar && std::fabs(y) < kFar);
  }
  // far_ covers the shape in progress and is cleared by Begin. pathFar_ collects over all the
  // shapes of an open bracket and is cleared when a bracket opens, because the captured path is
  // kept or dropped as a whole.
  void Mark(bool far) {
    if (!far) return;
    far_ = true;
    if (inPath_) pathFar_ = true;
  }
  void MoveTo(double x, double y) {
    Mark(Far(x, y));
    cairo_move_to(cr_, x, y);
  }
  void LineTo(double x, double y) {
    Mark(Far(x, y));
    cairo_line_to(cr_, x, y);
  }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    Mark(Far(x1, y1) || Far(x2, y2) || Far(x3, y3));
    cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
  }
  void Rect(double x, double y, double w, double h) {
    CheckBox(x, y, x + w, y + h);
    cairo_rectangle(cr_, x, y, w, h);
  }
  // The ellipse inscribed in the box, as a closed sub-path.
  void Ellipse(double l, double t, double r, double b) {
    double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
    // A flat box adds nothing: scaling by a zero radius would give a matrix without an inverse,
    // which puts the cairo context into an error state, and the playback loops stop on that.
    if (rx <= 0 || ry <= 0 || CheckBox(l, t, r, b)) return;
    cairo_matrix_t save;
    cairo_get_matrix(cr_, &save);
    // Without a new sub-path the arc would be joined by a line to whatever point the path ended
    // on.
    cairo_new_sub_path(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    // The unit circle is stretched by the matrix, and points already added keep their places. The
    // matrix goes back before any stroke, or the pen would be stretched by the radii as well.
    cairo_set_matrix(cr_, &save);
    cairo_close_path(cr_);
  }
  // Fills and paints only what stays near enough.
  void FillNow() {
    // Both branches leave the path empty, so a following rectangle in the same Begin and End pair
    // is not filled together with this one.
    if (far_)
      cairo_new_path(cr_);
    else
      cairo_fill(cr_);
  }
  // True when the box reaches too far out: curves in it are then not made at all (cairo would
  // cut a curve so large into millions of pieces).
  bool CheckBox(double l, double t, double r, double b) {
    // All four corners are tested, since under a rotation any of them may be the one that lies
    // furthest out.
    bool far = Far(l, t) || Far(r, t) || Far(l, b) || Far(r, b);
    Mark(far);
    return far;
  }

  // Drawing.
  void Begin();
  void End();
  // One device pixel at a logical point, whatever the pen or the mapping's scale.
  void Pixel(double x, double y, TColor c) {
    // Begin comes first for the clip. The point is then mapped by hand and the matrix reset, so
    // the square is exactly one device pixel: a point mapped to 10.7 colours the pixel from 10 to
    // 11.
    Begin();
    cairo_matrix_t m = Full();
    cairo_matrix_transform_point(&m, &x, &y);
    cairo_identity_matrix(cr_);
    Rect(std::floor(x), std::floor(y), 1, 1);
    cairo_set_source_rgb(cr_, Red(c), Green(c), Blue(c));
    FillNow();
    End();
  }
  bool Painting() const { return !inPath_; }
  // The raster operation of pens and brushes.
  void SetOperator();
  void FillCurrent(const TBrushObj& brush);
  void StrokeCurrent();
  // The fill comes first so that the outline lies over it; both keep the path, which lets them
  // share one build.
  void FillAndStroke(bool fill, bool stroke) {
    if (fill) FillCurrent(dc_.Brush);
    if (stroke) StrokeCurrent();
  }
  // Shapes: added to the path bracket when one is open, else filled and outlined.
  void Shape(bool fill, bool stroke, const std::function<void()>& build);
  void Polygon(const std::vector<std::vector<std::pair<double, double>>>& polys, bool fill);
  void AddArc(double l, double t, double r, double b, double xs, double ys, double xe, double ye, int kind);
  void RoundRect(double l, double t, double r, double b, double w, double h);
  void FillRects(const std::vector<TRect>& rects, const TBrushObj& brush, bool invert);
  void FrameRects(const std::vector<TRect>& rects, const TBrushObj& brush, double w, double h);
  void ClipRect(double l, double t, double r, double b, int mode);
  void ClipRegion(const std::vector<TRect>& deviceRects, int mode, const cairo_matrix_t& toTarget);
  void ClipPath(int mode);
  // Moves the clip region; a move that would take it far off every picture is left out.
  void OffsetClip(double dx, double dy) {
    if (!dc_.Clip.Region) return;
    TRect b = dc_.Clip.Region->Bounds();
    // Refuses NaN as well as large distances, and it must precede the rounding, whose result has
    // to fit in 32 bits.
    if (!(std::fabs(dx) < kFar && std::fabs(dy) < kFar)) return;
    int32_t x = int32_t(std::lround(dx)), y = int32_t(std::lround(dy));
    // The sums are made in 64 bits and limited to 4,000,000 either way, so repeated moves cannot
    // push the 32-bit region coordinates over their range.
    const int64_t lim = int64_t(4 * kFar);
    if (std::max(std::llabs(int64_t(b.left) + x), std::llabs(int64_t(b.right) + x)) > lim ||
        std::max(std::llabs(int64_t(b.top) + y), std::llabs(int64_t(b.bottom) + y)) > lim)
      return;
    TRegion moved = *dc_.Clip.Region;
    moved.Offset(x, y);
    dc_.Clip.Region = std::make_shared<const TRegion>(std::move(moved));
  }
  void Bitmap(const TDib& dib, double sx, double sy, double sw, double sh, double dx, double dy, double dw, double dh,
              uint32_t rop, double alpha = 1);
  void PatternBlt(double dx, double dy, double dw, double dh, uint32_t rop);
  void Text(double x, double y, uint32_t options, const double* rect, const std::vector<uint32_t>& chars,
            const std::vector<double>& advances, bool glyphIndexes);
  void SelectObject(uint32_t index, bool stock);
  // Gives the slot, growing the table up to it, or null at or above the limit. The pointer is good
  // only until the next call that may grow the table, because growing can move the elements.
  TObject* Slot(uint32_t index) {
    if (index >= objectLimit_) return nullptr;
    if (index >= objects_.size()) objects_.resize(size_t(index) + 1);
    return &objects_[index];
  }
  int WmfCreate();
  void SaveDc();
  void RestoreDc(int32_t n);

  // EMF record helpers.
  bool EmfPoly(const TReader& r, uint32_t type, bool small);
  bool EmfPolyPoly(const TReader& r, bool polygon, bool small);
  bool EmfPolyDraw(const TReader& r, bool small);
  bool EmfText(const TReader& r, uint64_t at, bool wide);
  bool EmfBlit(const TReader& r, uint32_t type);
  bool EmfRegionRects(const TReader& r, uint64_t sizeAt, uint64_t dataAt, std::vector<TRect>& rects);
  std::vector<uint32_t> DecodeAnsi(const TReader& r, uint64_t at, uint64_t count) const;

  cairo_t* cr_;
  bool windows_;
  cairo_matrix_t base_;
  cairo_matrix_t root_;  // the canvas's own mapping (its origin, a quarter turn)
  double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
  TDc dc_;
  std::vector<TDc> saved_;
  std::vector<TObject> objects_;
  uint32_t objectLimit_ = 0;
  bool inPath_ = false;
  bool far_ = false;      // the shape being built reaches too far out
  bool pathFar_ = false;  // ... and the path of the open bracket
  // Null unless a closed bracket is waiting to be used; a fill, stroke or clip record uses it up.
  TPathPtr path_;  // the closed bracket's path, in target pixels
  bool windowSet_ = false;
};

// Maps x to (x - window origin) * scale + viewport origin. With window origin 100, window extent
// 1000, viewport extent 500 and viewport origin 20, the scale is 0.5 and logical 300 becomes 200 *
// 0.5 + 20 = 120.
cairo_matrix_t TPlayer::Page() const {
  const TDc& d = dc_;
  double sx = 1, sy = 1;
  if (windows_) {
    sx = d.WinExtX ? d.ViewExtX / d.WinExtX : 1;
    sy = d.WinExtY ? d.ViewExtY / d.WinExtY : 1;
  } else {
    double mm = 0;
    switch (d.MapMode) {
      case 2: mm = 0.1; break;           // tenths of a millimetre
      case 3: mm = 0.01; break;          // hundredths of a millimetre
      case 4: mm = 0.254; break;         // hundredths of an inch
      case 5: mm = 0.0254; break;        // thousandths of an inch
      case 6: mm = 25.4 / 1440; break;   // twips
      case 7:
      case 8:
        sx = d.WinExtX ? d.ViewExtX / d.WinExtX : 1;
        sy = d.WinExtY ? d.ViewExtY / d.WinExtY : 1;
        if (d.MapMode == 7) {  // the same scale both ways, the smaller one
          // The signs stay with their axes: scales of 2 and -0.5 become 0.5 and -0.5, so a flipped
          // axis remains flipped.
          double s = std::min(std::fabs(sx), std::fabs(sy));
          sx = std::copysign(s, sx);
          sy = std::copysign(s, sy);
        }
        break;
      default: break;
    }
    // The modes with physical units have y pointing up, hence the minus sign. At 96 dots an inch a
    // millimetre is about 3.78 pixels, so 100 units of a tenth of a millimetre span about 37.8
    // pixels.
    if (mm > 0) {
      sx = mm * pxPerMmX_;
      sy = -mm * pxPerMmY_;
    }
  }
  // A zero or infinite scale is replaced, since setting such a matrix would put cairo into its
  // error state and end the whole picture.
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) sx = sy = 1;
  cairo_matrix_t m;
  cairo_matrix_init(&m, sx, 0, 0, sy, d.ViewOrgX - d.WinOrgX * sx, d.ViewOrgY - d.WinOrgY * sy);
  return m;
}

// Opens one drawing operation: saves cairo's state, applies the clip, empties the path and sets
// the logical mapping and fill rule. The clip is rebuilt here each time because cairo_clip can
// only narrow what is there; the restore in End widens it again. A Begin needs its End on every
// way out, early returns included.
void TPlayer::Begin() {
  cairo_save(cr_);
  const TClip& c = dc_.Clip;
  if (c.HasRegion || !c.Paths.empty()) {
    if (c.HasRegion && c.Region) {
      // Region rectangles are in canvas units, so they go through the canvas's own mapping alone
      // and not through the picture's.
      cairo_set_matrix(cr_, &root_);
      cairo_new_path(cr_);
      for (const TRect& r : c.Region->Rects()) Rect(r.left, r.top, r.Width(), r.Height());
      // With the winding rule rectangles that touch or overlap add up. A region without rectangles
      // leaves an empty path here, and clipping to that hides everything that follows.
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr_);
    }
    // Clip paths were captured in device units, so no mapping may act on them. Clipping one after
    // another intersects them with each other and with the region.
    cairo_identity_matrix(cr_);
    for (const auto& [path, rule] : c.Paths) {
      cairo_new_path(cr_);
      cairo_append_path(cr_, path.get());
      cairo_set_fill_rule(cr_, rule);
      cairo_clip(cr_);
    }
  }
  cairo_new_path(cr_);
  cairo_matrix_t m = Full();
  cairo_set_matrix(cr_, &m);
  cairo_set_fill_rule(cr_, dc_.PolyFill == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  // Cleared last, because the clip rectangles above can reach the distance limit and set it, which
  // would suppress the shape that follows.
  far_ = false;
}

void TPlayer::End() {
  // The path is not part of what cairo saves and restores, so it has to be emptied separately or
  // it would leak into the next operation.
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

// Imitates the binary raster operations with cairo's blend operators. It must run after the source
// colour is set, since the black, white and not operations replace that colour. The operation that
// leaves the destination alone, 11, is handled by the callers, which return before they reach
// this.
void TPlayer::SetOperator() {
  switch (dc_.Rop2) {
    // The difference with a white source is 1 - destination, an inversion. For xor the difference
    // matches the bitwise result where channels are fully on or off: white on white gives black,
    // and doing it twice restores the first picture.
    case 6:  // not
    case 7:  // xor pen
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      if (dc_.Rop2 == 6) cairo_set_source_rgb(cr_, 1, 1, 1);
      break;
    case 9: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;   // mask pen
    case 15: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;   // merge pen
    case 1: cairo_set_source_rgb(cr_, 0, 0, 0); break;                 // black
    case 16: cairo_set_source_rgb(cr_, 1, 1, 1); break;                // white
    default: cairo_set_operator(cr_, CAIRO_OPERATOR_OVER); break;
  }
}

// An 8 x 8 hatch in the hatch colour, on the background colour when the background is opaque.
TSurfacePtr HatchSurface(uint32_t hatch, TColor color, TColor back, bool opaque) {
  TSurfacePtr s = Own(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
  if (!s) return s;
  cairo_t* c = cairo_create(s.get());
  // A new surface starts transparent, so without an opaque background the gaps between the lines
  // show what lies below.
  if (opaque) {
    cairo_set_source_rgb(c, Red(back), Green(back), Blue(back));
    cairo_paint(c);
  }
  cairo_set_source_rgb(c, Red(color), Green(color), Blue(color));
  for (int i = 0; i < 8; ++i) {
    // Codes 0 and 1 are horizontal and vertical lines, 2 and 3 the two diagonals, and 4 and 5 the
    // crosses made of each pair. An unlisted code draws no lines.
    bool h = hatch == 0 || hatch == 4, v = hatch == 1 || hatch == 4;
    bool f = hatch == 2 || hatch == 5, b = hatch == 3 || hatch == 5;
    if (h) cairo_rectangle(c, i, 4, 1, 1);
    if (v) cairo_rectangle(c, 4, i, 1, 1);
    if (f) cairo_rectangle(c, i, i, 1, 1);
    if (b) cairo_rectangle(c, 7 - i, i, 1, 1);
  }
  cairo_fill(c);
  cairo_destroy(c);
  return s;
}

void TPlayer::FillCurrent(const TBrushObj& brush) {
  // Nothing to do for an empty brush, for the raster operation that keeps the destination, or for
  // a shape reaching too far out.
  if (brush.Kind == TBrushObj::Null || dc_.Rop2 == 11 || far_) return;
  cairo_save(cr_);
  // Patterns repeat in reference-device pixels from the picture's corner.
  cairo_matrix_t device = DeviceToTarget();
  // Changing the matrix here moves the pattern and not the shape, because cairo already holds the
  // path in device units.
  cairo_set_matrix(cr_, &device);
  TSurfacePtr picture;
  // The hatch is drawn at fill time because it depends on the background colour and mode in force
  // now, not when the brush was made.
  if (brush.Kind == TBrushObj::Hatched) picture = HatchSurface(brush.Hatch, brush.Color, dc_.BkColor, dc_.BkMode == 2);
  if (brush.Kind == TBrushObj::Pattern) picture = brush.Picture;
  if (picture) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(picture.get());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr_, p);
    // cairo_set_source holds a reference of its own, so the local one is released at once.
    cairo_pattern_destroy(p);
  } else {
    cairo_set_source_rgb(cr_, Red(brush.Color), Green(brush.Color), Blue(brush.Color));
  }
  SetOperator();
  // Keeps the path for the stroke that may follow.
  cairo_fill_preserve(cr_);
  cairo_restore(cr_);
}

void TPlayer::StrokeCurrent() {
  const TPenObj& pen = dc_.Pen;
  if (pen.Null || (pen.Style & 15) == 5 || dc_.Rop2 == 11 || far_) return;
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, Red(pen.Color), Green(pen.Color), Blue(pen.Color));
  SetOperator();
  uint32_t cap = pen.Style & 0xF00, join = pen.Style & 0xF000;
  // A pen wider than one unit counts as geometric even without the type bit, so it gets shaped
  // ends and joins; a thin one gets butt ends.
  bool geometric = (pen.Style & 0xF0000) == 0x10000 || pen.Width > 1;
  cairo_set_line_cap(cr_, !geometric ? CAIRO_LINE_CAP_BUTT
                          : cap == 0x100 ? CAIRO_LINE_CAP_SQUARE
                          : cap == 0x200 ? CAIRO_LINE_CAP_BUTT
                                         : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, join == 0x1000 ? CAIRO_LINE_JOIN_BEVEL
                           : join == 0x2000 ? CAIRO_LINE_JOIN_MITER
                                            : (geometric ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER));
  cairo_set_miter_limit(cr_, std::clamp(dc_.MiterLimit, 1.0, 100.0));
  double width = pen.Width;
  // The width is measured as it falls along the x axis of the mapping: a pen of 10 units at a
  // scale of 0.05 is half a pixel wide and takes the one-pixel branch below.
  double dxw = width, dyw = 0;
  cairo_user_to_device_distance(cr_, &dxw, &dyw);
  double deviceWidth = std::hypot(dxw, dyw);
  double unit = 1;  // dash lengths: multiples of the device width
  if (width <= 0 || deviceWidth < 1 || !std::isfinite(deviceWidth)) {
    // Thinner than a pixel: one device pixel, through the middle of the pixels the line's
    // coordinates name (as a one-pixel pen covers them), not between two of them.
    cairo_identity_matrix(cr_);
    // The path is read back in device units and laid down again half a pixel further. A line at y
    // = 10 then runs along 10.5 and covers row 10 alone, where it would otherwise be smeared over
    // rows 9 and 10.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, 0.5, 0.5);
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
    cairo_set_line_width(cr_, 1);
  } else {
    cairo_set_line_width(cr_, width);
    unit = width;
  }
  // Dashes of thin pens in device pixels, of wide ones in multiples of their width.
  uint32_t style = pen.Style & 15;
  // Dash tables differ by pen: a pen 4 units wide in style 1 gets dashes of 3 * 4 = 12 and gaps of
  // 4 units, while a hairline gets 18 and 6 pixels.
  bool thin = unit == 1 && !(width > 1);
  std::vector<double> dashes;
  switch (style) {
    case 1: dashes = thin ? std::vector<double>{18, 6} : std::vector<double>{3, 1}; break;
    case 2: dashes = thin ? std::vector<double>{3, 3} : std::vector<double>{1, 1}; break;
    case 3: dashes = thin ? std::vector<double>{9, 6, 3, 6} : std::vector<double>{3, 1, 1, 1}; break;
    case 4: dashes = thin ? std::vector<double>{9, 3, 3, 3, 3, 3} : std::vector<double>{3, 1, 1, 1, 1, 1}; break;
    // Lengths given by the record stand as they are and are not multiplied by the pen's width.
    case 7: dashes = pen.Dashes; unit = 1; break;
    default: break;
  }
  // cairo treats negative dash lengths, or a list of nothing but zeros, as an error that stops all
  // further drawing. The lengths are therefore clamped, and a list without a positive entry leaves
  // the line solid, as does one of more than 64 entries.
  if (!dashes.empty() && dashes.size() <= 64) {
    bool any = false;
    for (double& d : dashes) {
      d = std::clamp(d * unit, 0.0, 1e7);
      any = any || d > 0;
    }
    if (any) cairo_set_dash(cr_, dashes.data(), int(dashes.size()), 0);
  }
  cairo_stroke_preserve(cr_);
  cairo_restore(cr_);
}

// Runs the builder either inside an open bracket or in a drawing of its own. In a bracket there is
// no Begin, since that would empty the collected path; only the matrix is set, because the mapping
// may have changed since the last record. The builder must add to the path only and leave the
// matrix as it found it.
void TPlayer::Shape(bool fill, bool stroke, const std::function<void()>& build) {
  if (!Painting()) {
    cairo_matrix_t m = Full();
    cairo_set_matrix(cr_, &m);
    build();
    return;
  }
  Begin();
  build();
  FillAndStroke(fill, stroke);
  End();
}

// All polygons go into one path and are filled together, so the fill rule works across them: under
// even-odd a square inside a larger one becomes a hole. Figures are closed only when filled, which
// keeps polylines open.
void TPlayer::Polygon(const std::vector<std::vector<std::pair<double, double>>>& polys, bool fill) {
  Shape(fill, true, [&] {
    for (const auto& poly : polys) {
      if (poly.empty()) continue;
      MoveTo(poly[0].first, poly[0].second);
      for (size_t i = 1; i < poly.size(); ++i) LineTo(poly[i].first, poly[i].second);
      if (fill) cairo_close_path(cr_);
    }
  });
}

// kind: 0 arc, 1 chord, 2 pie, 3 arc continuing the current figure (arc-to).
void TPlayer::AddArc(double l, double t, double r, double b, double xs, double ys, double xe, double ye, int kind) {
  double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  // A box without width or height adds nothing, which also keeps the divisions by the radii below
  // valid.
  if (rx <= 0 || ry <= 0) return;
  // The points only give directions from the centre. Dividing by the radii measures the angle on
  // the unit circle that is later stretched: in a box 200 by 100, the point (100, 0) gives (0, -1)
  // and so an angle of -90 degrees.
  double a1 = std::atan2((ys - cy) / ry, (xs - cx) / rx), a2 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
  // Counter-clockwise as seen: decreasing angles on a y-down page, increasing on a y-up one.
  cairo_matrix_t m = Full();
  // A negative determinant means the mapping mirrors the page, which reverses how a given angle
  // direction looks. The default counter-clockwise arc on a y-down page therefore runs with
  // decreasing angles.
  bool flipped = m.xx * m.yy - m.xy * m.yx < 0;
  bool decreasing = dc_.Clockwise == flipped;
  if (CheckBox(cx - rx, cy - ry, cx + rx, cy + ry)) return;
  cairo_matrix_t save;
  cairo_get_matrix(cr_, &save);
  // Arc-to draws a line to where the arc starts, a pie starts from the centre so that closing it
  // returns there, and arcs and chords start unconnected.
  if (kind == 3) {
    LineTo(cx + rx * std::cos(a1), cy + ry * std::sin(a1));
  } else if (kind == 2) {
    MoveTo(cx, cy);
  } else {
    cairo_new_sub_path(cr_);
  }
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, rx, ry);
  // Equal start and end directions mean the whole ellipse, so the end is moved by a full turn;
  // with equal angles no visible arc would result.
  if (std::fabs(a1 - a2) < 1e-12) a2 = decreasing ? a1 - 2 * M_PI : a1 + 2 * M_PI;
  if (decreasing)
    cairo_arc_negative(cr_, 0, 0, 1, a1, a2);
  else
    cairo_arc(cr_, 0, 0, 1, a1, a2);
  cairo_set_matrix(cr_, &save);
  if (kind == 1 || kind == 2) cairo_close_path(cr_);
  // Only arc-to moves the current position, to the end of the arc.
  if (kind == 3) {
    dc_.CurX = cx + rx * std::cos(a2);
    dc_.CurY = cy + ry * std::sin(a2);
  }
}

void TPlayer::RoundRect(double l, double t, double r, double b, double w, double h) {
  // The corner sizes are full ellipse diameters, halved here and held to half the box: a width of
  // 300 on a box 100 wide gives a radius of 50. The sides are sorted afterwards, since the corner
  // centres below assume l < r and t < b.
  double rx = std::min(std::fabs(w) / 2, std::fabs(r - l) / 2), ry = std::min(std::fabs(h) / 2, std::fabs(b - t) / 2);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Shape(true, true, [&] {
    if (CheckBox(l, t, r, b)) return;
    // Square corners need their own branch, because scaling by a zero radius would give a matrix
    // without an inverse.
    if (rx <= 0 || ry <= 0) {
      Rect(l, t, r - l, b - t);
      return;
    }
    cairo_matrix_t save;
    cairo_get_matrix(cr_, &save);
    // Centre and starting angle of each quarter arc, from the top right corner onwards. cairo_arc
    // adds a line from the current point to the start of the arc, so the straight sides need no
    // code.
    const double corners[4][3] = {{r - rx, t + ry, -M_PI / 2}, {r - rx, b - ry, 0}, {l + rx, b - ry, M_PI / 2},
                                  {l + rx, t + ry, M_PI}};
    cairo_new_sub_path(cr_);
    for (const auto& c : corners) {
      cairo_set_matrix(cr_, &save);
      cairo_translate(cr_, c[0], c[1]);
      cairo_scale(cr_, rx, ry);
      cairo_arc(cr_, 0, 0, 1, c[2], c[2] + M_PI / 2);
    }
    cairo_set_matrix(cr_, &save);
    cairo_close_path(cr_);
  });
}

void TPlayer::FillRects(const std::vector<TRect>& rects, const TBrushObj& brush, bool invert) {
  if (rects.empty()) return;
  Begin();
  for (const TRect& r : rects)
    Rect(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
  if (invert) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    FillNow();
  } else {
    // Under the winding rule overlapping rectangles are filled as one area; the strips that
    // FrameRects makes overlap at the corners and would cancel there under even-odd.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    FillCurrent(brush);
  }
  End();
}

void TPlayer::FrameRects(const std::vector<TRect>& rects, const TBrushObj& brush, double w, double h) {
  // Each rectangle's inner border of the given width and height; borders between rectangles of
  // one band are left as they fall.
  std::vector<TRect> strips;
  // A border is at least one unit thick, so a width given as 0 still shows.
  int64_t iw = int64_t(std::clamp(w, 1.0, 1e6)), ih = int64_t(std::clamp(h, 1.0, 1e6));
  // The edges are computed in 64 bits and brought back into range, since a coordinate near the
  // limit plus the border could overflow.
  auto clip = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  for (const TRect& r : rects) {
    // For the rectangle 0, 0, 100, 50 with w = 2 and h = 3 the strips are rows 0 to 3 and 47 to 50
    // and columns 0 to 2 and 98 to 100. A border thicker than the rectangle stops at its far side.
    strips.push_back({r.left, r.top, r.right, clip(std::min<int64_t>(r.bottom, r.top + ih))});
    strips.push_back({r.left, clip(std::max<int64_t>(r.top, r.bottom - ih)), r.right, r.bottom});
    strips.push_back({r.left, r.top, clip(std::min<int64_t>(r.right, r.left + iw)), r.bottom});
    strips.push_back({clip(std::max<int64_t>(r.left, r.right - iw)), r.top, r.right, r.bottom});
  }
  FillRects(strips, brush, false);
}

// Rectangles in target pixels, from a rectangle in the given space.
TRect TargetRect(const cairo_matrix_t& m, double l, double t, double r, double b) {
  // Maps all four corners and takes the box around them, so a rotated rectangle becomes the
  // upright one that encloses it.
  double xs[4] = {l, r, l, r}, ys[4] = {t, t, b, b};
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_matrix_transform_point(&m, &x, &y);
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  const double lim = kFar;
  // Clamping before rounding keeps the result within 32 bits; edges go to the nearest whole pixel.
  auto c = [&](double v) { return int32_t(std::lround(std::clamp(v, -lim, lim))); };
  return {c(minX), c(minY), c(maxX), c(maxY)};
}

// Combines rectangles with the current clip. Mode 1 intersects, 2 unites, 3 is exclusive-or, 4
// subtracts and 5 replaces. Rectangles that round to nothing are dropped, and the stored region is
// replaced by a new one because saved states may share the old.
void TPlayer::ClipRegion(const std::vector<TRect>& rects, int mode, const cairo_matrix_t& toTarget) {
  TRegion region;
  for (const TRect& r : rects) {
    TRect t = TargetRect(toTarget, r.left, r.top, r.right, r.bottom);
    if (!t.IsEmpty()) region.AddRect(t);
  }
  TClip& c = dc_.Clip;
  auto set = [&](TRegion&& r) {
    c.HasRegion = true;
    c.Region = std::make_shared<const TRegion>(std::move(r));
  };
  // The test is on the list as given. Rectangles that were given but all rounded away set an empty
  // region instead, and that hides everything.
  if (mode == 5 && rects.empty()) {
    c = TClip{};  // an empty copy removes the clip
    return;
  }
  if (mode == 5 || (!c.HasRegion && c.Paths.empty() && mode != 1 && mode != 4)) {
    // A copy, or or and xor with no clip yet: writers mean the new region by them.
    c = TClip{};
    set(std::move(region));
    return;
  }
  // Without a region the clip starts from the whole plane. Intersecting leaves the new region
  // itself, and subtracting takes it out of a box reaching to the distance limit. Clip paths that
  // are already set stay in force beside it.
  if (!c.HasRegion) {
    if (mode == 4) {
      const int32_t far = int32_t(kFar);
      TRegion all(TRect{-far, -far, far, far});
      all.Subtract(region);
      set(std::move(all));
    } else {
      set(std::move(region));
    }
    return;
  }
  TRegion combined;
  // The clamp keeps a mode read from a record within the four combinations before the cast.
  combined.Combine(*c.Region, region, TRegionCombine(std::clamp(mode, 1, 4)));
  set(std::move(combined));
}

// The rectangle is mapped here through the full logical mapping, so ClipRegion gets it with an
// identity matrix. Mode 1 keeps the inside of the rectangle and mode 4 takes it out.
void TPlayer::ClipRect(double l, double t, double r, double b, int mode) {
  cairo_matrix_t m = FullTarget();
  TRect rect = TargetRect(m, std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  ClipRegion({rect}, mode, identity);
}

void TPlayer::ClipPath(int mode) {
  if (!path_) return;
  TClip& c = dc_.Clip;
  // The rule is stored with the path, so a later change of the polygon mode does not alter a clip
  // already made.
  cairo_fill_rule_t rule = dc_.PolyFill == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
  // Past the limit the path is used up but not added, so the clip stays wider than asked for.
  if ((mode == 1 || mode == 4) && c.Paths.size() >= kMaxClipPaths) {
    path_.reset();
    return;
  }
  if (mode == 1) {
    c.Paths.push_back({path_, rule});
  } else if (mode == 4) {
    // The path taken away: the whole plane with the path as a hole.
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    // Points in the path lie inside both it and this square, which counts as outside under
    // even-odd; points elsewhere are inside the square alone. Reaching the limit sets far_, which
    // the next Begin clears.
    Rect(-kFar, -kFar, 2 * kFar, 2 * kFar);
    cairo_append_path(cr_, path_.get());
    TPathPtr hole(cairo_copy_path(cr_), cairo_path_destroy);
    cairo_new_path(cr_);
    cairo_restore(cr_);
    c.Paths.push_back({hole, CAIRO_FILL_RULE_EVEN_ODD});
  } else {
    // Copy; or and xor are taken as copies too (the path is what the writer wants shown).
    c = TClip{};
    c.Paths.push_back({path_, rule});
  }
  path_.reset();
}

// Stretches a source rectangle onto a destination in logical units. The raster operation picks the
// cairo operator, and alpha fades the whole picture. A negative destination size mirrors the
// picture, because the scale becomes negative.
void TPlayer::Bitmap(const TDib& dib, double sx, double sy, double sw, double sh, double dx, double dy, double dw,
                     double dh, uint32_t rop, double alpha) {
  if (!dib.Surface || sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
  if (rop == kNop) return;
  if (!RopUsesSource(rop)) {
    PatternBlt(dx, dy, dw, dh, rop);
    return;
  }
  // Source rectangles of bottom-up bitmaps count from the bottom row.
  double top = dib.BottomUp ? dib.Height - sy - sh : sy;
  Begin();
  // Read from the last call to the first, a point in bitmap pixels is moved so that the source
  // corner becomes the origin, scaled, and then placed at the destination. With sw = 10 and dw =
  // 50 a source pixel covers 5 logical units.
  cairo_translate(cr_, dx, dy);
  cairo_scale(cr_, dw / sw, dh / sh);
  cairo_translate(cr_, -sx, -top);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(dib.Surface.get());
  // Past its edge the bitmap repeats the border pixels, so smoothing there does not mix in
  // transparency.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  double ux = 1, uy = 1;
  cairo_user_to_device_distance(cr_, &ux, &uy);
  // Enlarged pixels stay sharp, reduced ones are averaged.
  cairo_pattern_set_filter(p, std::fabs(ux) >= 1 && std::fabs(uy) >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_set_source(cr_, p);
  cairo_pattern_destroy(p);
  switch (rop) {
    // Multiply, lighten and difference agree with the bitwise and, or and xor where channels are
    // fully on or off, which covers the usual masking by black and white bitmaps. In between they
    // are approximations.
    case kSrcAnd: cairo_set_operator(cr_, CAIRO_OPERATOR_MULTIPLY); break;
    case kSrcPaint: cairo_set_operator(cr_, CAIRO_OPERATOR_LIGHTEN); break;
    case kSrcInvert: cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE); break;
    default: cairo_set_operator(cr_, CAIRO_OPERATOR_OVER); break;
  }
  // The path is in bitmap pixels, as the matrix now is.
  Rect(sx, top, sw, sh);
  if (far_) {
    End();
    return;
  }
  // The rectangle becomes a clip and not a fill, because painting can take a constant alpha.
  cairo_clip(cr_);
  if (alpha < 1)
    cairo_paint_with_alpha(cr_, std::max(0.0, alpha));
  else
    cairo_paint(cr_);
  End();
}

// Raster operations that need no source bitmap. Those not listed leave the destination untouched.
void TPlayer::PatternBlt(double dx, double dy, double dw, double dh, uint32_t rop) {
  Begin();
  Rect(dx, dy, dw, dh);
  switch (rop) {
    case kBlackness: cairo_set_source_rgb(cr_, 0, 0, 0); FillNow(); break;
    case kWhiteness: cairo_set_source_rgb(cr_, 1, 1, 1); FillNow(); break;
    case kDstInvert:
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr_, 1, 1, 1);
      FillNow();
      break;
    case kPatInvert: {
      const TColor c = dc_.Brush.Color;
      cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr_, Red(c), Green(c), Blue(c));
      FillNow();
      break;
    }
    case kPatCopy: FillCurrent(dc_.Brush); break;
    default: break;
  }
  End();
}

// Works in two steps: first the glyphs are laid out along a pen position in device pixels from 0,
// then they are drawn in a frame moved to the reference point and turned by the escapement.
// Widths, alignment offsets and underline bars are all measured in that frame.
void TPlayer::Text(double x, double y, uint32_t options, const double* rect, const std::vector<uint32_t>& chars,
                   const std::vector<double>& advances, bool glyphIndexes) {
  if (!Painting()) return;  // text in a path bracket adds no outline here
  const TFontObj& f = dc_.Font;
  bool updateCp = dc_.TextAlign & 1;
  if (updateCp) x = dc_.CurX, y = dc_.CurY;
  cairo_matrix_t m = Full();
  // The device lengths of one logical unit along x and along y, valid under rotation too. A
  // mapping that flattens either axis to nothing draws no text.
  double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
  if (!(sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy))) return;
  TLogFont lf;
  lf.FaceName = f.Face;
  // A height of 0 ends up as -12 / 0.75 = -16 device pixels, whatever the scale, because the
  // division by sy is undone in the next line.
  double height = f.Height == 0 ? -12.0 / 0.75 / std::max(sy, 1e-9) : f.Height;
  double pixels = std::clamp(std::fabs(height) * sy, 1.0, 4096.0);
  lf.Height = int32_t(std::lround(pixels)) * (height < 0 ? -1 : 1);
  lf.Width = f.Width ? int32_t(std::clamp(std::lround(std::fabs(f.Width) * sx), 1L, 4096L)) : 0;
  lf.Weight = f.Weight <= 0 ? 400 : std::clamp(f.Weight, 100, 900);
  lf.Italic = f.Italic;
  lf.Underline = f.Underline;
  lf.StrikeOut = f.StrikeOut;
  lf.CharSet = f.CharSet;
  std::shared_ptr<TFontHandle> font = GetFont(lf);
  if (!font) return;

  double px = x, py = y;
  cairo_matrix_transform_point(&m, &px, &py);
  if (!(std::fabs(px) < kFar && std::fabs(py) < kFar)) return;
  // Escapement counts counter-clockwise in tenths of a degree while cairo's angles grow clockwise
  // on a y-down surface, hence the minus: 900 gives a turn of -90 degrees on top of the page's own
  // rotation.
  double angle = std::atan2(m.yx, m.xx) - f.Escapement * M_PI / 1800;
  // What a single glyph has to turn beyond the baseline; with both angles equal it is 0 and glyphs
  // can be drawn in runs.
  double glyphTurn = (f.Orientation != f.Escapement) ? -(f.Orientation - f.Escapement) * M_PI / 1800 : 0;

  std::vector<cairo_glyph_t> glyphs;
  std::vector<TFontFace*> faces;
  double pen = 0;
  {
    // The lock is held while faces and widths are looked up and again while the glyphs are drawn.
    // It is recursive, so calls made under it may take it again.
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    for (size_t i = 0; i < chars.size(); ++i) {
      uint32_t glyph = chars[i];
      TFontFace* face = font->Face();
      // Characters can be shown by different faces, so one face is kept per glyph. Glyph indexes
      // are used as they stand with the font's own face, the only one they refer to.
      if (!glyphIndexes) face = font->ShownFace(chars[i], glyph);
      glyphs.push_back({glyph, pen, 0});
      faces.push_back(face);
      if (std::fabs(pen) > kFar) break;  // the rest lies far outside any canvas
      // Advances from the record are logical and get scaled: 40 units at 0.25 move the pen 10
      // pixels. Where none is given the font's own width is used, which is in pixels already.
      if (i < advances.size()) {
        pen += advances[i] * sx;
      } else if (!glyphIndexes) {
        pen += font->CharWidth(chars[i]);
      } else {
        cairo_save(cr_);
        // Measured in device pixels, as the font's size and the pen are: a record's transform may
        // be nearly singular, and cairo loses the scaled font it makes for such a matrix.
        cairo_identity_matrix(cr_);
        SelectCairoFont(cr_, face, font->EmPixelsX(), font->EmPixels());
        cairo_text_extents_t e;
        cairo_glyph_extents(cr_, &glyphs.back(), 1, &e);
        cairo_restore(cr_);
        pen += e.x_advance;
      }
    }
  }
  double width = pen;
  const TTextMetrics& tm = font->TextMetrics();
  uint32_t h = dc_.TextAlign & 6, v = dc_.TextAlign & 24;
  // Moves the text left by its full width for right alignment (2) and by half for centred (6).
  double ox = h == 6 ? -width / 2 : h == 2 ? -width : 0;
  // The distance from the reference point down to the baseline: none for baseline alignment, minus
  // the descent when the point is the bottom, and the ascent when it is the top.
  double oy = v == 24 ? 0 : v == 8 ? -tm.Descent : tm.Ascent;

  Begin();
  // Both uses of the rectangle come before the matrix changes, since its coordinates are logical
  // and the text frame is in pixels.
  if (rect && (options & 2)) {  // opaque: the rectangle in the background colour
    Rect(std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::fabs(rect[2] - rect[0]),
                    std::fabs(rect[3] - rect[1]));
    cairo_set_source_rgb(cr_, Red(dc_.BkColor), Green(dc_.BkColor), Blue(dc_.BkColor));
    FillNow();
  }
  // This clip lasts until End, so it also cuts the background box and the underline bars.
  if (rect && (options & 4)) {
    Rect(std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::fabs(rect[2] - rect[0]),
                    std::fabs(rect[3] - rect[1]));
    if (far_) {
      End();
      return;
    }
    cairo_clip(cr_);
  }
  // The reference point was already mapped to device units. The alignment offset comes after the
  // rotation, so it runs along and across the turned baseline.
  cairo_identity_matrix(cr_);
  cairo_translate(cr_, px, py);
  cairo_rotate(cr_, angle);
  cairo_translate(cr_, ox, oy);
  // An opaque background goes behind the text box unless the opaque rectangle has already supplied
  // it.
  if (dc_.BkMode == 2 && !(rect && (options & 2))) {
    Rect(0, -tm.Ascent, width, tm.Ascent + tm.Descent);
    cairo_set_source_rgb(cr_, Red(dc_.BkColor), Green(dc_.BkColor), Blue(dc_.BkColor));
    FillNow();
  }
  const TColor c = dc_.TextColor;
  cairo_set_source_rgb(cr_, Red(c), Green(c), Blue(c));
  // Large glyphs are filled as outlines: cairo would keep a picture of each in its glyph cache.
  const bool outlines = std::max(font->EmPixels(), font->EmPixelsX()) > kMaxGlyphPictureEm;
  {
    std::lock_guard<std::recursive_mutex> lock(FontMutex());
    // Neighbouring glyphs of the same face are drawn in one call; glyphs that turn on their own go
    // one by one. A glyph without a face is skipped but keeps the space it took in the layout.
    for (size_t start = 0; start < glyphs.size();) {
      size_t end = start + 1;
      while (end < glyphs.size() && faces[end] == faces[start] && glyphTurn == 0) ++end;
      if (!faces[start]) {
        start = end;
        continue;
      }
      SelectCairoFont(cr_, faces[start], font->EmPixelsX(), font->EmPixels());
      if (glyphTurn != 0) {
        cairo_save(cr_);
        // The glyph's place along the baseline goes into the matrix and its own x becomes 0, so it
        // turns about its own starting point and not about the start of the line.
        cairo_translate(cr_, glyphs[start].x, 0);
        cairo_rotate(cr_, glyphTurn);
        cairo_glyph_t g = glyphs[start];
        g.x = 0;
        if (outlines)
          cairo_glyph_path(cr_, &g, 1);
        else
          cairo_show_glyphs(cr_, &g, 1);
        cairo_restore(cr_);
      } else if (outlines) {
        cairo_glyph_path(cr_, glyphs.data() + start, int(end - start));
      } else {
        cairo_show_glyphs(cr_, glyphs.data() + start, int(end - start));
      }
      start = end;
    }
    if (outlines) {
      // Overlapping outlines would cancel each other under even-odd.
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr_);
    }
  }
  const TOutlineMetrics& om = font->OutlineMetrics();
  if (f.Underline) {
    // The position counts upwards from the baseline and is the middle of the bar: position -2 with
    // size 1 covers 1.5 to 2.5 pixels below it. A size of 0 still gives one pixel.
    double size = std::max(1, om.UnderscoreSize);
    Rect(0, -om.UnderscorePosition - size / 2, width, size);
  }
  if (f.StrikeOut) {
    double size = std::max(1, om.StrikeoutSize);
    Rect(0, -om.StrikeoutPosition - size / 2, width, size);
  }
  FillNow();
  End();
  if (updateCp) {
    // The advance goes back to logical units, 50 pixels at a scale of 0.5 making 100.
    // Right-aligned text moves the position backwards and centred text leaves it in place.
    double logical = width / sx * (h == 2 ? -1 : h == 6 ? 0 : 1);
    dc_.CurX += logical * std::cos(f.Escapement * M_PI / 1800);
    // On a page with y pointing up the sign is reversed, so the position still follows the text as
    // it appears.
    dc_.CurY -= logical * std::sin(f.Escapement * M_PI / 1800) * (m.yy < 0 ? -1 : 1);
  }
}

// Copies the tool into the device context. A slot that is deleted or refilled later therefore does
// not change what is selected, and an empty slot or an unknown stock number changes nothing.
void TPlayer::SelectObject(uint32_t index, bool stock) {
  if (stock) {
    switch (index) {
      // Stock brushes 0 to 4 run from white to black.
      case 0: case 1: case 2: case 3: case 4: {
        static const uint8_t greys[5] = {255, 192, 128, 64, 0};
        dc_.Brush = TBrushObj{};
        dc_.Brush.Color = RGBColor(greys[index], greys[index], greys[index]);
        break;
      }
      case 5: dc_.Brush = TBrushObj{}; dc_.Brush.Kind = TBrushObj::Null; break;
      case 6: dc_.Pen = TPenObj{}; dc_.Pen.Color = clWhite; break;
      case 7: dc_.Pen = TPenObj{}; break;
      case 8: dc_.Pen = TPenObj{}; dc_.Pen.Null = true; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17: dc_.Font = TFontObj{}; break;
      default: break;
    }
    return;
  }
  TObject* o = Slot(index);
  if (!o) return;
  switch (o->Kind) {
    case TObject::Pen: dc_.Pen = o->PenObj; break;
    case TObject::Brush: dc_.Brush = o->BrushObj; break;
    case TObject::Font: dc_.Font = o->FontObj; break;
    case TObject::Region: {
      // Selecting a region sets the clip to it (Windows metafiles).
      cairo_matrix_t m = FullTarget();
      ClipRegion(o->Rects, 5, m);
      break;
    }
    default: break;
  }
}

// Creating records in Windows metafiles name no slot: the lowest free one is taken, and later
// records count on exactly that. If slot 1 of 0 to 3 was deleted, the next object becomes number 1
// again. Gives -1 when the table is full.
int TPlayer::WmfCreate() {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].Kind == TObject::None) return int(i);
  if (objects_.size() >= objectLimit_) return -1;
  objects_.emplace_back();
  return int(objects_.size() - 1);
}

void TPlayer::SaveDc() {
  // The cap keeps a long run of save records from using up memory.
  if (saved_.size() < size_t(kMetafileMaxSavedStates)) saved_.push_back(dc_);
}

void TPlayer::RestoreDc(int32_t n) {
  // A negative number counts back from the latest save and a positive one from the first. With 3
  // states saved, -1 is index 2 and 2 is index 1; 0 is out of range and ignored. The state
  // restored and those saved after it are then dropped.
  int64_t target = n < 0 ? int64_t(saved_.size()) + n : int64_t(n) - 1;
  if (target < 0 || target >= int64_t(saved_.size())) return;
  dc_ = saved_[size_t(target)];
  saved_.resize(size_t(target));
}

// ---- Enhanced metafile records ----

std::vector<uint32_t> TPlayer::DecodeAnsi(const TReader& r, uint64_t at, uint64_t count) const {
  std::vector<uint32_t> chars;
  bool symbol = dc_.Font.CharSet == SYMBOL_CHARSET;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t b = r.U8(at + i);
    // Byte 0x80 becomes 0x20AC, while bytes outside 0x80..0x9F equal their code points. For symbol
    // fonts the byte is passed through, as it names a place in the font.
    chars.push_back(!symbol && b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
  }
  return chars;
}

// Code points of UTF-16 units, each with the sum of the advances of its units.
void DecodeWide(const TReader& r, uint64_t at, uint64_t count, const std::vector<double>& unitAdvances,
                std::vector<uint32_t>& chars, std::vector<double>& advances, bool glyphIndexes) {
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t u = r.U16(at + i * 2);
    double adv = i < unitAdvances.size() ? unitAdvances[i] : 0;
    // A surrogate pair becomes one code point: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A lone half passes as it is, and glyph indexes are not paired, since any
    // value may be a glyph.
    if (!glyphIndexes && u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
      uint32_t lo = r.U16(at + (i + 1) * 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
        if (i < unitAdvances.size()) adv += unitAdvances[i];
      }
    }
    chars.push_back(u);
    advances.push_back(adv);
  }
  // Without advances in the record the list must be empty, so that Text measures the glyphs; the
  // zeros collected above would put them all on one spot.
  if (unitAdvances.empty()) advances.clear();
}

// Reads a 40-byte text description at the given place. The string and advance offsets inside it
// count from the start of the record, so several descriptions can share one record.
bool TPlayer::EmfText(const TReader& r, uint64_t at, bool wide) {
  if (!r.Has(at, 40)) return false;
  double x = r.S32(at), y = r.S32(at + 4);
  uint64_t count = r.U32(at + 8), offString = r.U32(at + 12);
  uint32_t options = r.U32(at + 16);
  double rect[4] = {double(r.S32(at + 20)), double(r.S32(at + 24)), double(r.S32(at + 28)), double(r.S32(at + 32))};
  uint64_t offDx = r.U32(at + 36);
  if (!r.Has(offString, count * (wide ? 2 : 1))) return false;
  std::vector<double> unitAdvances;
  if (offDx && count) {
    // With this option each character has an x and a y advance; the step skips the y, which is not
    // used.
    uint64_t each = (options & 0x2000) ? 8 : 4;
    if (!r.Has(offDx, count * each)) return false;
    for (uint64_t i = 0; i < count; ++i) unitAdvances.push_back(r.S32(offDx + i * each));
  }
  std::vector<uint32_t> chars;
  std::vector<double> advances;
  bool glyphIndexes = wide && (options & 0x10);
  if (wide) {
    DecodeWide(r, offString, count, unitAdvances, chars, advances, glyphIndexes);
  } else {
    chars = DecodeAnsi(r, offString, count);
    advances = unitAdvances;
  }
  // The rectangle counts only when an option uses it, for a background or a clip, and when it has
  // an area.
  bool hasRect = (options & 6) && rect[2] != rect[0] && rect[3] != rect[1];
  // Text without characters still paints its opaque rectangle, and does so here without needing a
  // font.
  if (chars.empty() && hasRect && (options & 2)) {
    Begin();
    Rect(std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::fabs(rect[2] - rect[0]),
                    std::fabs(rect[3] - rect[1]));
    cairo_set_source_rgb(cr_, Red(dc_.BkColor), Green(dc_.BkColor), Blue(dc_.BkColor));
    FillNow();
    End();
    return true;
  }
  Text(x, y, options, hasRect ? rect : nullptr, chars, advances, glyphIndexes);
  return true;
}

// Handles the records with a single list of points, in 32-bit or 16-bit form; the type is already
// reduced to the 32-bit numbering. The length check comes before the reserve, so a false count
// cannot ask for more memory than the record's size allows.
bool TPlayer::EmfPoly(const TReader& r, uint32_t type, bool small) {
  uint64_t count = r.U32(24), each = small ? 4 : 8;
  if (!r.Has(28, count * each)) return false;
  std::vector<std::pair<double, double>> pts;
  pts.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i)
    pts.push_back(small ? std::pair<double, double>(r.S16(28 + i * 4), r.S16(30 + i * 4))
                        : std::pair<double, double>(r.S32(28 + i * 8), r.S32(32 + i * 8)));
  if (pts.empty()) return true;
  switch (type) {
    case 2:  // poly-Bézier
      Shape(false, true, [&] {
        MoveTo(pts[0].first, pts[0].second);
        // After the start come groups of three points; an incomplete last group is ignored.
        for (size_t i = 1; i + 2 < pts.size(); i += 3)
          CurveTo(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, pts[i + 2].first,
                         pts[i + 2].second);
      });
      break;
    case 3: Polygon({pts}, true); break;
    case 4: Polygon({pts}, false); break;
    case 5:  // poly-Bézier from the current position
    case 6: {
      double cx = dc_.CurX, cy = dc_.CurY;
      Shape(false, true, [&] {
        // A drawing of its own starts with an empty path and needs the current position. In a
        // bracket the line goes on from the path's last point, and moving again would break the
        // figure in two.
        if (Painting() || !cairo_has_current_point(cr_)) MoveTo(cx, cy);
        if (type == 6) {
          for (const auto& p : pts) LineTo(p.first, p.second);
        } else {
          for (size_t i = 0; i + 2 < pts.size(); i += 3)
            CurveTo(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, pts[i + 2].first,
                           pts[i + 2].second);
        }
      });
      // The current position becomes the last point really used: of 7 points a curve uses 6, so
      // index 5.
      size_t last = type == 6 ? pts.size() - 1 : (pts.size() / 3) * 3;
      if (type == 5 && last == 0) break;
      if (type == 5) --last;
      dc_.CurX = pts[last].first;
      dc_.CurY = pts[last].second;
      break;
    }
  }
  return true;
}

bool TPlayer::EmfPolyPoly(const TReader& r, bool polygon, bool small) {
  uint64_t polys = r.U32(24), total = r.U32(28), each = small ? 4 : 8;
  if (!r.Has(32, polys * 4)) return false;
  uint64_t at = 32 + polys * 4;
  if (!r.Has(at, total * each)) return false;
  std::vector<std::vector<std::pair<double, double>>> all;
  uint64_t used = 0;
  for (uint64_t i = 0; i < polys; ++i) {
    uint64_t n = r.U32(32 + i * 4);
    // Compared with what is left of the total, so the counts can never add up to more points than
    // were checked above.
    if (n > total - used) return false;
    std::vector<std::pair<double, double>> pts;
    for (uint64_t k = 0; k < n; ++k, ++used) {
      uint64_t p = at + used * each;
      pts.push_back(small ? std::pair<double, double>(r.S16(p), r.S16(p + 2))
                          : std::pair<double, double>(r.S32(p), r.S32(p + 4)));
    }
    all.push_back(std::move(pts));
  }
  Polygon(all, polygon);
  return true;
}

bool TPlayer::EmfPolyDraw(const TReader& r, bool small) {
  uint64_t count = r.U32(24), each = small ? 4 : 8;
  // Each point has its coordinates and one type byte, and the type bytes follow all the points.
  if (!r.Has(28, count * (each + 1))) return false;
  uint64_t typesAt = 28 + count * each;
  double cx = dc_.CurX, cy = dc_.CurY;
  Shape(false, true, [&] {
    if (!cairo_has_current_point(cr_)) MoveTo(cx, cy);
    for (uint64_t i = 0; i < count; ++i) {
      double x = small ? r.S16(28 + i * 4) : r.S32(28 + i * 8), y = small ? r.S16(30 + i * 4) : r.S32(32 + i * 8);
      uint8_t t = r.U8(typesAt + i);
      // The type bits say 6 for a move, 4 for the first of three curve points and otherwise a
      // line; bit 1 closes the figure afterwards.
      if ((t & 6) == 6) {
        MoveTo(x, y);
      } else if ((t & 6) == 4 && i + 2 < count) {
        double x2 = small ? r.S16(28 + (i + 1) * 4) : r.S32(28 + (i + 1) * 8);
        double y2 = small ? r.S16(30 + (i + 1) * 4) : r.S32(32 + (i + 1) * 8);
        double x3 = small ? r.S16(28 + (i + 2) * 4) : r.S32(28 + (i + 2) * 8);
        double y3 = small ? r.S16(30 + (i + 2) * 4) : r.S32(32 + (i + 2) * 8);
        CurveTo(x, y, x2, y2, x3, y3);
        // The curve took two more points, and the closing bit is read from the last of them.
        i += 2;
        t = r.U8(typesAt + i);
        x = x3, y = y3;
      } else {
        LineTo(x, y);
      }
      if (t & 1) cairo_close_path(cr_);
      dc_.CurX = x, dc_.CurY = y;
    }
  });
  return true;
}

bool TPlayer::EmfRegionRects(const TReader& r, uint64_t sizeAt, uint64_t dataAt, std::vector<TRect>& rects) {
  uint64_t cb = r.U32(sizeAt);
  // No region data is valid and means no rectangles, which for the clip record can mean removing
  // the clip.
  if (cb == 0) return true;
  if (cb < 32 || !r.Has(dataAt, cb)) return false;
  uint64_t count = r.U32(dataAt + 8);
  // A 32-byte header precedes the rectangles of 16 bytes each. The count has 32 bits and the
  // arithmetic 64, so the product cannot wrap.
  if (count * 16 + 32 > cb) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t at = dataAt + 32 + i * 16;
    rects.push_back({r.S32(at), r.S32(at + 4), r.S32(at + 8), r.S32(at + 12)});
  }
  return true;
}

// A bitmap of an enhanced record: header and pixel blocks at their offsets.
TDib EmfDib(const TReader& r, uint64_t usageAt, uint64_t offBmiAt, uint64_t cbBmiAt, uint64_t offBitsAt,
            uint64_t cbBitsAt, bool partial = false, bool keepAlpha = false) {
  // An offset of 0 for the usage field says that the record has none; the colour table then holds
  // real colours.
  uint32_t usage = usageAt ? r.U32(usageAt) : 0;
  uint64_t offBmi = r.U32(offBmiAt), cbBmi = r.U32(cbBmiAt), offBits = r.U32(offBitsAt), cbBits = r.U32(cbBitsAt);
  if (cbBmi == 0 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return {};
  return DecodeDib(r.Sub(offBmi, cbBmi), r.Sub(offBits, cbBits), usage, partial, keepAlpha);
}

// Turns the bitmap records into calls of Bitmap or PatternBlt. The records differ mainly in where
// their fields lie. A header block size of 0 means there is no source, and a source that is
// present but does not decode gives false and ends the picture.
bool TPlayer::EmfBlit(const TReader& r, uint32_t type) {
  switch (type) {
    case 76: case 77: case 114: case 116: {  // bit-block transfers, stretched, blended, transparent
      double dx = r.S32(24), dy = r.S32(28), dw = r.S32(32), dh = r.S32(36);
      // This field depends on the type: a raster operation, the blend settings for type 114, or
      // the transparent colour for type 116.
      uint32_t rop = r.U32(40);
      double sx = r.S32(44), sy = r.S32(48);
      double sw = type == 76 ? dw : r.S32(100), sh = type == 76 ? dh : r.S32(104);
      if (r.U32(88) == 0) {  // no source bitmap: a pattern operation
        if (type == 76 || type == 77) PatternBlt(dx, dy, dw, dh, rop);
        return true;
      }
      // The alpha in the pixels is used only when the top byte of the blend settings asks for it.
      TDib dib = EmfDib(r, 80, 84, 88, 92, 96, false, type == 114 && ((rop >> 24) & 1));
      if (!dib.Surface) return false;
      if (type == 116) {
        // The transparent colour's pixels left out.
        TColor key = rop;
        uint32_t keyArgb = 0xFF000000u | uint32_t(GetRValue(key)) << 16 | uint32_t(GetGValue(key)) << 8 | GetBValue(key);
        cairo_surface_flush(dib.Surface.get());
        uint8_t* px = cairo_image_surface_get_data(dib.Surface.get());
        int stride = cairo_image_surface_get_stride(dib.Surface.get());
        for (int32_t y = 0; y < dib.Height; ++y) {
          uint32_t* row = reinterpret_cast<uint32_t*>(px + y * stride);
          // A pixel of 0 is fully transparent in premultiplied form, so the copy leaves the
          // destination there.
          for (int32_t x = 0; x < dib.Width; ++x)
            if (row[x] == keyArgb) row[x] = 0;
        }
        cairo_surface_mark_dirty(dib.Surface.get());
        rop = kSrcCopy;
      }
      double alpha = 1;
      if (type == 114) {
        // The third byte of the blend settings is an alpha for the whole picture: 128 gives 128 /
        // 255, about half.
        alpha = ((rop >> 16) & 0xFF) / 255.0;
        rop = kSrcCopy;
      }
      Bitmap(dib, sx, sy, sw, sh, dx, dy, dw, dh, rop, alpha);
      return true;
    }
    case 78: {  // masked: the foreground operation where the mask is set, the destination elsewhere
      double dx = r.S32(24), dy = r.S32(28), dw = r.S32(32), dh = r.S32(36);
      uint32_t rop4 = r.U32(40), rop = rop4 & 0x00FFFFFF;
      if ((rop & 0x00FF0000) == 0x00CC0000) rop = kSrcCopy;
      double sx = r.S32(44), sy = r.S32(48);
      if (r.U32(88) == 0) {
        PatternBlt(dx, dy, dw, dh, rop);
        return true;
      }
      TDib dib = EmfDib(r, 80, 84, 88, 92, 96);
      if (!dib.Surface) return false;
      if (r.U32(116)) {
        TDib mask = EmfDib(r, 108, 112, 116, 120, 124);
        if (!mask.Surface) return false;
        int64_t mx = r.S32(100), my = r.S32(104);
        // The source and the mask may be stored in different row orders, so each gets its own top
        // row.
        int64_t top = dib.BottomUp ? dib.Height - int64_t(sy) - int64_t(dh) : int64_t(sy);
        int64_t mtop = mask.BottomUp ? mask.Height - my - int64_t(dh) : my;
        cairo_surface_flush(dib.Surface.get());
        uint8_t* px = cairo_image_surface_get_data(dib.Surface.get());
        uint8_t* mp = cairo_image_surface_get_data(mask.Surface.get());
        int stride = cairo_image_surface_get_stride(dib.Surface.get());
        int mstride = cairo_image_surface_get_stride(mask.Surface.get());
        for (int32_t y = 0; y < dib.Height; ++y)
          for (int32_t x = 0; x < dib.Width; ++x) {
            // The offset from the source corner is carried over to the mask corner: with sx = 10
            // and mx = 0, source column 12 is checked against mask column 2. Pixels falling
            // outside the mask count as not set.
            int64_t u = x - int64_t(sx) + mx, v = y - top + mtop;
            bool set = u >= 0 && v >= 0 && u < mask.Width && v < mask.Height &&
                       (reinterpret_cast<uint32_t*>(mp + v * mstride)[u] & 0xFFFFFF) != 0;
            if (!set) reinterpret_cast<uint32_t*>(px + y * stride)[x] = 0;
          }
        cairo_surface_mark_dirty(dib.Surface.get());
      }
      Bitmap(dib, sx, sy, dw, dh, dx, dy, dw, dh, rop);
      return true;
    }
    case 79: {  // onto a parallelogram
      // Three corners: where the upper left, upper right and lower left of the source go. The
      // fourth follows from them.
      double p[6];
      for (int i = 0; i < 6; ++i) p[i] = r.S32(24 + uint64_t(i) * 4);
      double sx = r.S32(48), sy = r.S32(52), sw = r.S32(56), sh = r.S32(60);
      if (r.U32(100) == 0 || sw == 0 || sh == 0) return true;
      TDib dib = EmfDib(r, 92, 96, 100, 104, 108);
      if (!dib.Surface) return false;
      double top = dib.BottomUp ? dib.Height - sy - sh : sy;
      Begin();
      cairo_matrix_t plg;
      // The columns are the step for one source pixel across and one down. If the top edge runs
      // from (0, 0) to (100, 50) and the source is 50 wide, a pixel across moves by (2, 1).
      cairo_matrix_init(&plg, (p[2] - p[0]) / sw, (p[3] - p[1]) / sw, (p[4] - p[0]) / sh, (p[5] - p[1]) / sh, p[0], p[1]);
      cairo_transform(cr_, &plg);
      cairo_translate(cr_, -sx, -top);
      cairo_set_source_surface(cr_, dib.Surface.get(), 0, 0);
      Rect(sx, top, sw, sh);
      FillNow();
      End();
      return true;
    }
    case 80: {  // scan lines copied unscaled
      double dx = r.S32(24), dy = r.S32(28), sx = r.S32(32), sy = r.S32(36), sw = r.S32(40), sh = r.S32(44);
      TDib dib = EmfDib(r, 64, 48, 52, 56, 60, true);
      // A record without a bitmap is accepted and draws nothing; one whose bitmap fails to decode
      // ends the picture.
      if (!dib.Surface) return r.U32(52) == 0;
      // Held to the rows that are present: if 50 scans are asked for and 20 exist, 20 are drawn
      // from row 0, unscaled.
      Bitmap(dib, sx, std::max(0.0, std::min(sy, double(dib.Height) - sh)), sw, std::min(sh, double(dib.Height)), dx, dy,
             sw, std::min(sh, double(dib.Height)), kSrcCopy);
      return true;
    }
    case 81: {
      double dx = r.S32(24), dy = r.S32(28), sx = r.S32(32), sy = r.S32(36), sw = r.S32(40), sh = r.S32(44);
      uint32_t rop = r.U32(68);
      double dw = r.S32(72), dh = r.S32(76);
      if (r.U32(52) == 0) {
        PatternBlt(dx, dy, dw, dh, rop);
        return true;
      }
      TDib dib = EmfDib(r, 64, 48, 52, 56, 60);
      if (!dib.Surface) return false;
      rop = InvertedSourceCopy(dib, rop);
      Bitmap(dib, sx, sy, sw, sh, dx, dy, dw, dh, rop);
      return true;
    }
  }
  return true;
}

// Carries out one record. Field offsets count from the record's start, whose first 8 bytes are
// type and length. False means the data is damaged; record types not handled here are passed over
// with true.
bool TPlayer::EmfRecord(uint32_t type, const TReader& r) {
  switch (type) {
    case 2: case 3: case 4: case 5: case 6: return EmfPoly(r, type, false);
    // The 16-bit forms repeat the 32-bit ones 83 numbers higher: 85 becomes 2 and 89 becomes 6.
    case 85: case 86: case 87: case 88: case 89: return EmfPoly(r, type - 83, true);
    case 7: case 8: return EmfPolyPoly(r, type == 8, false);
    case 90: case 91: return EmfPolyPoly(r, type == 91, true);
    case 56: return EmfPolyDraw(r, false);
    case 92: return EmfPolyDraw(r, true);
    case 9: dc_.WinExtX = r.S32(8), dc_.WinExtY = r.S32(12); break;
    case 10: dc_.WinOrgX = r.S32(8), dc_.WinOrgY = r.S32(12); break;
    case 11: dc_.ViewExtX = r.S32(8), dc_.ViewExtY = r.S32(12); break;
    case 12: dc_.ViewOrgX = r.S32(8), dc_.ViewOrgY = r.S32(12); break;
    case 31: case 32: {  // scaling the viewport or window extents by fractions
      double xn = r.S32(8), xd = r.S32(12), yn = r.S32(16), yd = r.S32(20);
      // A fraction with a zero denominator leaves both extents as they were.
      if (xd == 0 || yd == 0) break;
      double& ex = type == 31 ? dc_.ViewExtX : dc_.WinExtX;
      double& ey = type == 31 ? dc_.ViewExtY : dc_.WinExtY;
      ex = ex * xn / xd;
      ey = ey * yn / yd;
      break;
    }
    case 15: {  // one pixel
      TColor c = r.U32(16);
      double x = r.S32(8), y = r.S32(12);
      Pixel(x, y, c);
      break;
    }
    case 17: dc_.MapMode = int(r.U32(8)); break;
    case 18: dc_.BkMode = int(r.U32(8)); break;
    case 19: dc_.PolyFill = int(r.U32(8)); break;
    case 20: dc_.Rop2 = int(r.U32(8)); break;
    case 22: dc_.TextAlign = r.U32(8); break;
    case 24: dc_.TextColor = r.U32(8) & 0xFFFFFF; break;
    case 25: dc_.BkColor = r.U32(8) & 0xFFFFFF; break;
    case 26: {  // the clip moved, in logical units
      if (!dc_.Clip.HasRegion) break;
      cairo_matrix_t m = FullTarget();
      double dx = r.S32(8), dy = r.S32(12);
      // A distance is scaled and turned but not shifted by the origins.
      cairo_matrix_transform_distance(&m, &dx, &dy);
      OffsetClip(dx, dy);
      break;
    }
    case 27:
      dc_.CurX = r.S32(8), dc_.CurY = r.S32(12);
      // Within a bracket the move starts a new figure at once. Outside one it is enough to
      // remember the position, which later shapes begin from.
      if (inPath_) {
        cairo_matrix_t m = Full();
        cairo_set_matrix(cr_, &m);
        MoveTo(dc_.CurX, dc_.CurY);
      }
      break;
    case 29: ClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), 4); break;
    case 30: ClipRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), 1); break;
    case 33: SaveDc(); break;
    case 34: RestoreDc(r.S32(8)); break;
    case 35: case 36: {
      cairo_matrix_t x;
      cairo_matrix_init(&x, r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
      // Mode 1 resets the transform, 2 applies the new one before the present one, 3 applies it
      // after, and 4 replaces it. Type 35 has no mode field and replaces.
      uint32_t mode = type == 35 ? 4 : r.U32(32);
      cairo_matrix_t result = dc_.World;
      if (mode == 1) cairo_matrix_init_identity(&result);
      else if (mode == 2) cairo_matrix_multiply(&result, &x, &dc_.World);
      else if (mode == 3) cairo_matrix_multiply(&result, &dc_.World, &x);
      else if (mode == 4) result = x;
      // A transform that cannot be inverted draws nothing sensible: kept out.
      cairo_matrix_t check = result;
      if (cairo_matrix_invert(&check) == CAIRO_STATUS_SUCCESS) dc_.World = result;
      break;
    }
    case 37: {
      uint32_t index = r.U32(8);
      // The top bit of the index marks a stock object, which has no slot in the table.
      SelectObject(index & 0x7FFFFFFF, index & 0x80000000u);
      break;
    }
    case 38: {
      TObject* o = Slot(r.U32(8));
      if (!o) break;
      *o = TObject{};
      o->Kind = TObject::Pen;
      o->PenObj.Style = r.U32(12);
      o->PenObj.Width = r.S32(16);
      o->PenObj.Color = r.U32(24) & 0xFFFFFF;
      o->PenObj.Null = (o->PenObj.Style & 15) == 5;
      break;
    }
    case 95: {
      TObject* o = Slot(r.U32(8));
      if (!o) break;
      *o = TObject{};
      o->Kind = TObject::Pen;
      TPenObj& p = o->PenObj;
      p.Style = r.U32(28);
      p.Width = r.U32(32);
      uint32_t brushStyle = r.U32(36);
      p.Color = r.U32(40) & 0xFFFFFF;
      p.Null = (p.Style & 15) == 5 || brushStyle == 1;
      uint64_t entries = r.U32(48);
      // More than 64 entries are not read, which leaves the list empty and the line solid.
      if ((p.Style & 15) == 7 && entries <= 64 && r.Has(52, entries * 4))
        for (uint64_t i = 0; i < entries; ++i) p.Dashes.push_back(r.U32(52 + i * 4));
      break;
    }
    case 39: {
      TObject* o = Slot(r.U32(8));
      if (!o) break;
      *o = TObject{};
      o->Kind = TObject::Brush;
      uint32_t style = r.U32(12);
      o->BrushObj.Color = r.U32(16) & 0xFFFFFF;
      o->BrushObj.Hatch = r.U32(20);
      o->BrushObj.Kind = style == 1 ? TBrushObj::Null : style == 2 ? TBrushObj::Hatched : TBrushObj::Solid;
      break;
    }
    case 93: case 94: {  // pattern brushes from a bitmap
      TObject* o = Slot(r.U32(8));
      if (!o) break;
      *o = TObject{};
      o->Kind = TObject::Brush;
      TDib dib = EmfDib(r, 12, 16, 20, 24, 28);
      if (!dib.Surface) return false;
      if (type == 93) {
        // A monochrome brush: set bits in the text colour, clear ones in the background colour.
        // Both are taken when the brush is made.
        cairo_surface_flush(dib.Surface.get());
        uint8_t* px = cairo_image_surface_get_data(dib.Surface.get());
        int stride = cairo_image_surface_get_stride(dib.Surface.get());
        auto argb = [](TColor c) {
          return 0xFF000000u | uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
        };
        for (int32_t y = 0; y < dib.Height; ++y) {
          uint32_t* row = reinterpret_cast<uint32_t*>(px + y * stride);
          // Black pixels take the text colour and all others the background colour.
          for (int32_t x = 0; x < dib.Width; ++x) row[x] = (row[x] & 0xFFFFFF) ? argb(dc_.BkColor) : argb(dc_.TextColor);
        }
        cairo_surface_mark_dirty(dib.Surface.get());
      }
      o->BrushObj.Kind = TBrushObj::Pattern;
      o->BrushObj.Picture = dib.Surface;
      break;
    }
    case 82: {
      TObject* o = Slot(r.U32(8));
      if (!o) break;
      *o = TObject{};
      o->Kind = TObject::Font;
      TFontObj& f = o->FontObj;
      f.Height = r.S32(12), f.Width = r.S32(16), f.Escapement = r.S32(20), f.Orientation = r.S32(24);
      f.Weight = r.S32(28), f.Italic = r.U8(32), f.Underline = r.U8(33), f.StrikeOut = r.U8(34), f.CharSet = r.U8(35);
      for (uint64_t i = 0; i < 32; ++i) {
        char16_t c = char16_t(r.U16(40 + i * 2));
        if (!c) break;
        f.Face.push_back(c);
      }
      // Whole turns are removed so that angles that mean the same, such as 3600 and 0, compare
      // equal in Text.
      f.Escapement %= 3600, f.Orientation %= 3600;
      break;
    }
    case 40: {
      uint32_t index = r.U32(8);
      // The device context keeps its copy of a tool that is still selected. Stock objects cannot
      // be deleted, so their numbers are ignored.
      if (TObject* o = (index & 0x80000000u) ? nullptr : Slot(index)) *o = TObject{};
      break;
    }
    case 49: {  // palettes: their slots are taken, the colours are not used
      if (TObject* o = Slot(r.U32(8))) {
        *o = TObject{};
        o->Kind = TObject::Other;
      }
      break;
    }
    case 41: {  // a line to a circle's arc, then the arc
      double cx = r.S32(8), cy = r.S32(12), radius = r.U32(16);
      double start = r.F32(20) * M_PI / 180, sweep = r.F32(24) * M_PI / 180;
      radius = std::min(radius, 1e9);
      double x0 = dc_.CurX, y0 = dc_.CurY;
      Shape(false, true, [&] {
        if (Painting() || !cairo_has_current_point(cr_)) MoveTo(x0, y0);
        // Angles run counter-clockwise with y pointing down, hence the minus: an arc from 0 with a
        // sweep of 90 degrees ends straight above the centre, at cy - radius.
        LineTo(cx + radius * std::cos(start), cy - radius * std::sin(start));
        bool far = CheckBox(cx - radius, cy - radius, cx + radius, cy + radius);
        // Sweeps beyond two full turns are not drawn, since their length would make cairo produce
        // an unlimited number of curves.
        if (!far && radius > 0 && std::fabs(sweep) <= 720 * M_PI / 180) {
          cairo_matrix_t save;
          cairo_get_matrix(cr_, &save);
          cairo_translate(cr_, cx, cy);
          cairo_scale(cr_, radius, -radius);
          if (sweep >= 0)
            cairo_arc(cr_, 0, 0, 1, start, start + sweep);
          else
            cairo_arc_negative(cr_, 0, 0, 1, start, start + sweep);
          cairo_set_matrix(cr_, &save);
        }
      });
      dc_.CurX = cx + radius * std::cos(start + sweep);
      dc_.CurY = cy - radius * std::sin(start + sweep);
      break;
    }
    case 42: {
      double l = r.S32(8), t = r.S32(12), rr = r.S32(16), b = r.S32(20);
      Shape(true, true, [&] { Ellipse(l, t, rr, b); });
      break;
    }
    case 43: {
      double l = r.S32(8), t = r.S32(12), rr = r.S32(16), b = r.S32(20);
      Shape(true, true, [&] { Rect(l, t, rr - l, b - t); });
      break;
    }
    case 44: RoundRect(r.S32(8), r.S32(12), r.S32(16), r.S32(20), r.S32(24), r.S32(28)); break;
    case 45: case 46: case 47: case 55: {
      int kind = type == 45 ? 0 : type == 46 ? 1 : type == 47 ? 2 : 3;
      double a[8];
      for (int i = 0; i < 8; ++i) a[i] = r.S32(8 + uint64_t(i) * 4);
      double x0 = dc_.CurX, y0 = dc_.CurY;
      Shape(kind == 1 || kind == 2, true, [&] {
        // Arc-to continues from the current position, so a fresh path has to begin there; the
        // other kinds set their own start.
        if (kind == 3 && (Painting() || !cairo_has_current_point(cr_))) MoveTo(x0, y0);
        AddArc(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], kind);
      });
      break;
    }
    case 54: {
      double x = r.S32(8), y = r.S32(12), x0 = dc_.CurX, y0 = dc_.CurY;
      Shape(false, true, [&] {
        if (Painting() || !cairo_has_current_point(cr_)) MoveTo(x0, y0);
        LineTo(x, y);
      });
      dc_.CurX = x, dc_.CurY = y;
      break;
    }
    case 57: dc_.Clockwise = r.U32(8) == 2; break;
    case 58: {
      uint32_t v = r.U32(8);
      float f = r.F32(8);
      // The limit may be stored as an integer or as a float. 10.0f read as an integer is far above
      // 1000, so it fails the first test and is taken by the second; anything else gives 10.
      dc_.MiterLimit = v > 0 && v < 1000 ? double(v) : (f > 0 && f < 1000 ? f : 10);
      break;
    }
    case 59:  // path bracket
      // From here shapes collect in cairo's current path, and no Begin may run through Shape until
      // the bracket closes.
      inPath_ = true;
      pathFar_ = false;
      path_.reset();
      cairo_new_path(cr_);
      break;
    case 60:
      if (inPath_) {
        inPath_ = false;
        cairo_save(cr_);
        // Captured in device units, so later changes of mapping do not move the finished path.
        cairo_identity_matrix(cr_);
        path_ = TPathPtr(cairo_copy_path(cr_), cairo_path_destroy);
        if (pathFar_) path_.reset();  // a path reaching too far out is dropped
        cairo_restore(cr_);
        cairo_new_path(cr_);
      }
      break;
    case 61:
      if (inPath_) cairo_close_path(cr_);
      break;
    case 68:
      inPath_ = false;
      path_.reset();
      cairo_new_path(cr_);
      break;
    case 62: case 63: case 64: {  // fill, stroke and fill, stroke the path
      if (!path_ || inPath_) break;
      Begin();
      // The identity matrix is needed only for adding the device-unit path; the stroke then needs
      // the logical matrix from Begin again for its pen width.
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      cairo_append_path(cr_, path_.get());
      cairo_restore(cr_);
      FillAndStroke(type != 64, type != 62);
      End();
      path_.reset();
      break;
    }
    case 67: ClipPath(int(r.U32(8))); break;
    case 70: break;  // comments, and the records of the extended format inside them: the plain records follow
    case 71: case 72: case 73: case 74: {
      std::vector<TRect> rects;
      // What follows the region size differs: a brush index for 71, a brush index and border sizes
      // for 72, and the region itself for 73 and 74.
      uint64_t dataAt = type == 71 ? 32 : type == 72 ? 40 : 28;
      if (!EmfRegionRects(r, 24, dataAt, rects)) return false;
      if (type == 73) {
        FillRects(rects, {}, true);
      } else if (type == 74) {
        FillRects(rects, dc_.Brush, false);
      } else {
        uint32_t index = r.U32(28);
        TBrushObj brush;
        if (TObject* o = Slot(index); o && o->Kind == TObject::Brush) brush = o->BrushObj;
        if (type == 71)
          FillRects(rects, brush, false);
        else
          FrameRects(rects, brush, r.S32(32), r.S32(36));
      }
      break;
    }
    case 75: {  // the clip set from a region in device units
      std::vector<TRect> rects;
      uint32_t mode = r.U32(12);
      if (!EmfRegionRects(r, 8, 16, rects)) return false;
      // The region is in reference-device pixels, so only the base applies and neither the world
      // transform nor the page mapping does.
      ClipRegion(rects, int(mode), base_);
      break;
    }
    case 76: case 77: case 78: case 79: case 80: case 81: case 114: case 116: return EmfBlit(r, type);
    case 83: case 84: return EmfText(r, 36, type == 84);
    case 96: case 97: {
      uint64_t n = r.U32(36);
      if (!r.Has(40, n * 40)) return false;
      for (uint64_t i = 0; i < n; ++i)
        if (!EmfText(r, 40 + i * 40, type == 97)) return false;
      break;
    }
    case 108: {  // small text: no advances, 8- or 16-bit characters
      double x = r.S32(8), y = r.S32(12);
      uint64_t n = r.U32(16);
      uint32_t options = r.U32(20);
      // The rectangle is present unless the option says otherwise, so the characters start at 52
      // with it and at 36 without it.
      uint64_t at = 36 + ((options & 0x100) ? 0 : 16);
      bool narrow = options & 0x200;
      if (!r.Has(at, n * (narrow ? 1 : 2))) return false;
      std::vector<uint32_t> chars;
      std::vector<double> advances;
      if (narrow)
        chars = DecodeAnsi(r, at, n);
      else
        DecodeWide(r, at, n, {}, chars, advances, options & 0x10);
      double rect[4] = {double(r.S32(36)), double(r.S32(40)), double(r.S32(44)), double(r.S32(48))};
      Text(x, y, options, (options & 0x100) ? nullptr : rect, chars, {}, !narrow && (options & 0x10));
      break;
    }
    case 118: {  // gradients over rectangles or triangles
      uint64_t vertices = r.U32(24), shapes = r.U32(28);
      uint32_t mode = r.U32(32);
      // A vertex takes 16 bytes: x, y and four 16-bit colour channels. A triangle names three of
      // them and a rectangle two opposite corners.
      uint64_t each = mode == 2 ? 12 : 8, at = 36 + vertices * 16;
      if (mode > 2 || !r.Has(36, vertices * 16) || !r.Has(at, shapes * each)) return false;
      auto vx = [&](uint64_t i) { return double(r.S32(36 + i * 16)); };
      auto vy = [&](uint64_t i) { return double(r.S32(40 + i * 16)); };
      // Full intensity is 0xFF00 or 65280, which gives exactly 1; higher values are cut to 1 where
      // the colours are set.
      auto vc = [&](uint64_t i, int k) { return r.U16(44 + i * 16 + uint64_t(k) * 2) / 65280.0; };
      for (uint64_t s = 0; s < shapes; ++s) {
        uint64_t idx[3] = {r.U32(at + s * each), r.U32(at + s * each + 4), mode == 2 ? r.U32(at + s * each + 8) : 0};
        // Checked before any vertex is read, because the index comes from the record and is used
        // to compute an offset.
        if (idx[0] >= vertices || idx[1] >= vertices || idx[2] >= vertices) return false;
        Begin();
        cairo_pattern_t* p = nullptr;
        if (mode == 2) {
          // A patch with three sides is completed by cairo with a degenerate fourth, so three
          // corner colours shade the triangle.
          p = cairo_pattern_create_mesh();
          cairo_mesh_pattern_begin_patch(p);
          cairo_mesh_pattern_move_to(p, vx(idx[0]), vy(idx[0]));
          cairo_mesh_pattern_line_to(p, vx(idx[1]), vy(idx[1]));
          cairo_mesh_pattern_line_to(p, vx(idx[2]), vy(idx[2]));
          for (unsigned k = 0; k < 3; ++k)
            cairo_mesh_pattern_set_corner_color_rgb(p, k, std::min(1.0, vc(idx[k], 0)), std::min(1.0, vc(idx[k], 1)),
                                                    std::min(1.0, vc(idx[k], 2)));
          cairo_mesh_pattern_end_patch(p);
          MoveTo(vx(idx[0]), vy(idx[0]));
          LineTo(vx(idx[1]), vy(idx[1]));
          LineTo(vx(idx[2]), vy(idx[2]));
          cairo_close_path(cr_);
        } else {
          double x0 = vx(idx[0]), y0 = vy(idx[0]), x1 = vx(idx[1]), y1 = vy(idx[1]);
          // Mode 0 shades from left to right and mode 1 from top to bottom; the other coordinate
          // does not matter to the pattern.
          p = mode == 0 ? cairo_pattern_create_linear(x0, 0, x1, 0) : cairo_pattern_create_linear(0, y0, 0, y1);
          for (int k = 0; k < 2; ++k)
            cairo_pattern_add_color_stop_rgb(p, k, std::min(1.0, vc(idx[k], 0)), std::min(1.0, vc(idx[k], 1)),
                                             std::min(1.0, vc(idx[k], 2)));
          Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
        }
        cairo_set_source(cr_, p);
        cairo_pattern_destroy(p);
        FillNow();
        End();
      }
      break;
    }
    default: break;  // palettes, colour management, layout and other state that draws nothing here
  }
  return true;
}

// Runs the records from the end of the header until the end record, a damaged record or the end of
// the data.
void TPlayer::PlayEmf(const uint8_t* data, uint64_t total, uint32_t headerSize) {
  uint64_t at = headerSize;
  while (at + 8 <= total) {
    uint32_t type = GetLE32(data + at), length = GetLE32(data + at + 4);
    // The minimum of 8 guarantees that the loop moves forward, and the comparison with the rest
    // keeps the record inside the data.
    if (length < 8 || length % 4 || length > total - at) return;
    TReader r(data + at, length);
    if (type == 14) return;
    if (!EmfRecord(type, r) || r.Bad()) return;  // a damaged record ends the picture
    // An error in a cairo context stays, and nothing more could be drawn on it.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return;
    at += length;
  }
}

// ---- Windows metafile records ----

bool TPlayer::WmfRecord(uint16_t function, const TReader& p) {
  // Parameters start after the 6-byte record head, and most are stored last argument first, so y
  // comes before x.
  auto point = [&](uint64_t at) { return std::pair<double, double>(p.S16(at + 2), p.S16(at)); };  // y, x
  switch (function) {
    case 0x001E: SaveDc(); break;
    case 0x0127: RestoreDc(p.S16(0)); break;
    case 0x0102: dc_.BkMode = p.U16(0); break;
    case 0x0104: dc_.Rop2 = p.U16(0); break;
    case 0x0106: dc_.PolyFill = p.U16(0); break;
    case 0x012E: dc_.TextAlign = p.U16(0); break;
    case 0x0201: dc_.BkColor = p.U32(0) & 0xFFFFFF; break;
    case 0x0209: dc_.TextColor = p.U32(0) & 0xFFFFFF; break;
    case 0x020B: {
      auto [x, y] = point(0);
      dc_.WinOrgX = x, dc_.WinOrgY = y;
      windowSet_ = true;
      break;
    }
    case 0x020C: {
      auto [x, y] = point(0);
      // A zero extent would be divided by in Page, so it leaves the window as it was.
      if (x != 0 && y != 0) dc_.WinExtX = x, dc_.WinExtY = y, windowSet_ = true;
      break;
    }
    case 0x020F: {
      auto [x, y] = point(0);
      dc_.WinOrgX += x, dc_.WinOrgY += y;
      break;
    }
    case 0x0410: {  // the window extent scaled: y denominator, y numerator, x denominator, x numerator
      double yd = p.S16(0), yn = p.S16(2), xd = p.S16(4), xn = p.S16(6);
      if (xd != 0 && yd != 0 && xn != 0 && yn != 0) dc_.WinExtX = dc_.WinExtX * xn / xd, dc_.WinExtY = dc_.WinExtY * yn / yd;
      break;
    }
    case 0x0214: {
      auto [x, y] = point(0);
      dc_.CurX = x, dc_.CurY = y;
      break;
    }
    case 0x0213: {
      const double x = p.S16(2), y = p.S16(0);
      double x0 = dc_.CurX, y0 = dc_.CurY;
      Shape(false, true, [&] {
        MoveTo(x0, y0);
        LineTo(x, y);
      });
      dc_.CurX = x, dc_.CurY = y;
      break;
    }
    case 0x0415: case 0x0416:  // bottom, right, top, left
      ClipRect(p.S16(6), p.S16(4), p.S16(2), p.S16(0), function == 0x0415 ? 4 : 1);
      break;
    case 0x0220: {
      if (!dc_.Clip.HasRegion) break;
      cairo_matrix_t m = FullTarget();
      double dx = p.S16(2), dy = p.S16(0);
      cairo_matrix_transform_distance(&m, &dx, &dy);
      OffsetClip(dx, dy);
      break;
    }
    case 0x0418: case 0x041B: {
      double b = p.S16(0), r = p.S16(2), t = p.S16(4), l = p.S16(6);
      if (function == 0x041B) {
        Shape(true, true, [&] { Rect(l, t, r - l, b - t); });
      } else {
        Shape(true, true, [&] { Ellipse(l, t, r, b); });
      }
      break;
    }
    case 0x061C: RoundRect(p.S16(10), p.S16(8), p.S16(6), p.S16(4), p.S16(2), p.S16(0)); break;
    case 0x0817: case 0x081A: case 0x0830: {  // end y, end x, start y, start x, bottom, right, top, left
      int kind = function == 0x0817 ? 0 : function == 0x081A ? 2 : 1;
      double ye = p.S16(0), xe = p.S16(2), ys = p.S16(4), xs = p.S16(6), b = p.S16(8), r = p.S16(10), t = p.S16(12),
             l = p.S16(14);
      Shape(kind != 0, true, [&] { AddArc(l, t, r, b, xs, ys, xe, ye, kind); });
      break;
    }
    case 0x041F: {  // one pixel: colour, y, x
      TColor c = p.U32(0) & 0xFFFFFF;
      double y = p.S16(4), x = p.S16(6);
      Pixel(x, y, c);
      break;
    }
    case 0x0324: case 0x0325: {
      uint64_t n = p.U16(0);
      if (!p.Has(2, n * 4)) return false;
      std::vector<std::pair<double, double>> pts;
      // Points in lists are stored x first, unlike single parameters.
      for (uint64_t i = 0; i < n; ++i) pts.push_back({p.S16(2 + i * 4), p.S16(4 + i * 4)});
      Polygon({pts}, function == 0x0324);
      break;
    }
    case 0x0538: {
      uint64_t polys = p.U16(0);
      if (!p.Has(2, polys * 2)) return false;
      uint64_t at = 2 + polys * 2;
      std::vector<std::vector<std::pair<double, double>>> all;
      for (uint64_t i = 0; i < polys; ++i) {
        uint64_t n = p.U16(2 + i * 2);
        if (!p.Has(at, n * 4)) return false;
        std::vector<std::pair<double, double>> pts;
        // The offset runs on through all polygons, as their points follow one another in a single
        // block.
        for (uint64_t k = 0; k < n; ++k, at += 4) pts.push_back({p.S16(at), p.S16(at + 2)});
        all.push_back(std::move(pts));
      }
      Polygon(all, true);
      break;
    }
    case 0x0521: {  // text: length, characters (padded to words), y, x
      // Five characters take 6 bytes, so y is at offset 2 + 6 = 8 and x at 10.
      uint64_t n = p.U16(0), padded = (n + 1) & ~uint64_t(1);
      if (!p.Has(2, padded + 4)) return false;
      std::vector<uint32_t> chars = DecodeAnsi(p, 2, n);
      Text(p.S16(2 + padded + 2), p.S16(2 + padded), 0, nullptr, chars, {}, false);
      break;
    }
    case 0x0A32: {  // y, x, length, options, [rectangle], characters, [advances]
      double y = p.S16(0), x = p.S16(2);
      uint64_t n = p.U16(4);
      uint16_t options = p.U16(6);
      uint64_t at = 8;
      double rect[4] = {0, 0, 0, 0};
      bool hasRect = options & 6;
      if (hasRect) {
        for (int i = 0; i < 4; ++i) rect[i] = p.S16(8 + uint64_t(i) * 2);
        at += 8;
      }
      if (!p.Has(at, n)) return false;
      std::vector<uint32_t> chars = DecodeAnsi(p, at, n);
      std::vector<double> advances;
      uint64_t dxAt = at + ((n + 1) & ~uint64_t(1));
      // Nothing announces the advances; they are taken as present when the record has room for all
      // of them after the padded characters.
      if (n && dxAt + n * 2 <= p.Size())
        for (uint64_t i = 0; i < n; ++i) advances.push_back(p.S16(dxAt + i * 2));
      if (chars.empty() && hasRect && (options & 2)) {
        Begin();
        Rect(std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::fabs(rect[2] - rect[0]),
                        std::fabs(rect[3] - rect[1]));
        cairo_set_source_rgb(cr_, Red(dc_.BkColor), Green(dc_.BkColor), Blue(dc_.BkColor));
        FillNow();
        End();
        break;
      }
      Text(x, y, options, hasRect ? rect : nullptr, chars, advances, false);
      break;
    }
    case 0x02FA: case 0x02FC: case 0x02FB: case 0x0142: case 0x06FF: case 0x00F7: {
      int slot = WmfCreate();
      if (slot < 0) return false;
      TObject& o = objects_[size_t(slot)];
      o = TObject{};
      // Every creating record takes its slot first, palettes included, or all later slot numbers
      // would be off by one.
      o.Kind = TObject::Other;
      if (function == 0x02FA) {
        o.Kind = TObject::Pen;
        o.PenObj.Style = p.U16(0);
        o.PenObj.Width = p.S16(2);
        o.PenObj.Color = p.U32(6) & 0xFFFFFF;
        o.PenObj.Null = (o.PenObj.Style & 15) == 5;
      } else if (function == 0x02FC) {
        o.Kind = TObject::Brush;
        uint16_t style = p.U16(0);
        o.BrushObj.Color = p.U32(2) & 0xFFFFFF;
        o.BrushObj.Hatch = p.U16(6);
        o.BrushObj.Kind = style == 1 ? TBrushObj::Null : style == 2 ? TBrushObj::Hatched : TBrushObj::Solid;
      } else if (function == 0x02FB) {
        o.Kind = TObject::Font;
        TFontObj& f = o.FontObj;
        f.Height = p.S16(0), f.Width = p.S16(2), f.Escapement = p.S16(4) % 3600, f.Orientation = p.S16(6) % 3600;
        f.Weight = p.S16(8), f.Italic = p.U8(10), f.Underline = p.U8(11), f.StrikeOut = p.U8(12), f.CharSet = p.U8(13);
        for (uint64_t i = 18; i < p.Size() && i < 18 + 32; ++i) {
          uint8_t c = p.U8(i);
          if (!c) break;
          f.Face.push_back(char16_t(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c));
        }
      } else if (function == 0x0142) {
        o.Kind = TObject::Brush;
        uint16_t usage = p.U16(2);
        if (!p.Has(4, 40)) return false;
        TReader dibAll = p.Sub(4, p.Size() - 4);
        uint32_t headerSize = dibAll.U32(0), depth = dibAll.U16(14), used = dibAll.U32(32);
        // The record holds header, colour table and pixels in one block without offsets, so the
        // start of the pixels is computed. With a 40-byte header, 8 bits a pixel and no colour
        // count, it is 40 + 256 * 4 = 1064.
        uint64_t colors = depth <= 8 ? (used ? used : (uint64_t(1) << depth)) : 0;
        uint64_t headBytes = uint64_t(headerSize) + (dibAll.U32(16) == 3 && headerSize == 40 ? 12 : 0) +
                             colors * (usage == 1 ? 2 : 4);
        if (headBytes > dibAll.Size()) return false;
        TDib dib = DecodeDib(dibAll.Sub(0, headBytes), dibAll.Sub(headBytes, dibAll.Size() - headBytes), usage);
        if (!dib.Surface) return false;
        o.BrushObj.Kind = TBrushObj::Pattern;
        o.BrushObj.Picture = dib.Surface;
      } else if (function == 0x06FF) {
        o.Kind = TObject::Region;
        uint64_t scans = p.U16(10), at = 22;
        for (uint64_t i = 0; i < scans; ++i) {
          // A scan holds a count of x positions, its top and bottom, and then left and right
          // pairs: a count of 4 makes two rectangles of the same height. An odd count cannot be
          // paired and is refused. Two more bytes close the scan.
          uint64_t count = p.U16(at);
          if (count % 2 || !p.Has(at, 6 + count * 2 + 2)) return false;
          int32_t top = p.S16(at + 2), bottom = p.S16(at + 4);
          for (uint64_t k = 0; k < count; k += 2)
            o.Rects.push_back({p.S16(at + 6 + k * 2), top, p.S16(at + 8 + k * 2), bottom});
          at += 6 + count * 2 + 2;
        }
      }
      break;
    }
    case 0x012D: {
      uint16_t index = p.U16(0);
      TObject* o = Slot(index);
      // A region is left out here; the record that sets the clip is the one that applies it.
      if (o && o->Kind != TObject::Region) SelectObject(index, false);
      break;
    }
    case 0x012C: {  // the clip set to a region
      TObject* o = Slot(p.U16(0));
      if (o && o->Kind == TObject::Region) {
        cairo_matrix_t m = FullTarget();
        ClipRegion(o->Rects, 5, m);
      }
      break;
    }
    case 0x01F0:
      if (TObject* o = Slot(p.U16(0))) *o = TObject{};
      break;
    case 0x0228: case 0x0429: case 0x012A: case 0x012B: {
      TObject* region = Slot(p.U16(0));
      if (!region || region->Kind != TObject::Region) break;
      // A copy, because looking up the brush below may grow the table and move the region this
      // pointer refers to.
      std::vector<TRect> rects = region->Rects;
      if (function == 0x012A) {
        FillRects(rects, {}, true);
      } else if (function == 0x012B) {
        FillRects(rects, dc_.Brush, false);
      } else {
        TObject* brush = Slot(p.U16(2));
        TBrushObj b = brush && brush->Kind == TObject::Brush ? brush->BrushObj : TBrushObj{};
        if (function == 0x0228)
          FillRects(rects, b, false);
        else
          FrameRects(rects, b, p.S16(6), p.S16(4));
      }
      break;
    }
    case 0x0F43: case 0x0940: case 0x0B41: case 0x0D33: case 0x0922: case 0x0B23: {
      // The record's length in words with its head included, because only that length tells the
      // form without a bitmap from the one with it.
      uint64_t words = (p.Size() + 6) / 2;
      bool noBitmap = (function == 0x0940 || function == 0x0922) ? words == 12
                      : (function == 0x0B41 || function == 0x0B23) ? words == 14
                                                                    : false;
      if (function == 0x0922 || function == 0x0B23) noBitmap = true;
      if (noBitmap) {
        uint32_t rop = p.U32(0);
        bool stretch = function == 0x0B41 || function == 0x0B23;
        uint64_t d = stretch ? 14 : 10;  // destination height, width, y, x
        PatternBlt(p.S16(d + 6), p.S16(d + 4), p.S16(d + 2), p.S16(d), rop);
        break;
      }
      uint32_t rop = kSrcCopy, usage = 0;
      double sx, sy, sw, sh, dx, dy, dw, dh;
      uint64_t dibAt;
      if (function == 0x0F43) {
        rop = p.U32(0), usage = p.U16(4);
        sh = p.S16(6), sw = p.S16(8), sy = p.S16(10), sx = p.S16(12), dh = p.S16(14), dw = p.S16(16), dy = p.S16(18),
        dx = p.S16(20);
        dibAt = 22;
      } else if (function == 0x0B41) {
        rop = p.U32(0);
        sh = p.S16(4), sw = p.S16(6), sy = p.S16(8), sx = p.S16(10), dh = p.S16(12), dw = p.S16(14), dy = p.S16(16),
        dx = p.S16(18);
        dibAt = 20;
      } else if (function == 0x0940) {
        rop = p.U32(0);
        // The unscaled form has one size, used for both source and destination.
        sy = p.S16(4), sx = p.S16(6), dh = sh = p.S16(8), dw = sw = p.S16(10), dy = p.S16(12), dx = p.S16(14);
        dibAt = 16;
      } else {  // scan lines to the device: usage, scans, first scan, y, x source, height, width, y, x
        usage = p.U16(0);
        sy = p.S16(6), sx = p.S16(8), dh = sh = p.S16(10), dw = sw = p.S16(12), dy = p.S16(14), dx = p.S16(16);
        dibAt = 18;
      }
      if (!p.Has(dibAt, 40)) return false;
      TReader dibAll = p.Sub(dibAt, p.Size() - dibAt);
      uint32_t headerSize = dibAll.U32(0), depth = dibAll.U16(14), used = dibAll.U32(32);
      uint64_t colors = depth <= 8 ? (used ? used : (uint64_t(1) << depth)) : 0;
      uint64_t headBytes = uint64_t(headerSize) + (dibAll.U32(16) == 3 && headerSize == 40 ? 12 : 0) +
                           colors * (usage == 1 ? 2 : 4);
      if (headBytes > dibAll.Size()) return false;
      // Only the scan-line record may come with fewer rows than its header names.
      TDib dib = DecodeDib(dibAll.Sub(0, headBytes), dibAll.Sub(headBytes, dibAll.Size() - headBytes), usage,
                           function == 0x0D33);
      if (!dib.Surface) return false;
      if (function == 0x0D33) {
        // The height follows the rows decoded, and the first row is moved back so that the source
        // stays inside the bitmap. Both heights change together to keep the copy unscaled.
        sh = std::min(sh, double(dib.Height));
        dh = sh;
        sy = std::max(0.0, std::min(sy, dib.Height - sh));
      }
      rop = InvertedSourceCopy(dib, rop);
      Bitmap(dib, sx, sy, sw, sh, dx, dy, dw, dh, rop);
      break;
    }
    default: break;  // map mode, viewport (the target is the viewport), palettes, escapes
  }
  return true;
}

// Sizes are counted in 16-bit words. The smallest record has 3, its size and function, which also
// keeps the loop moving forward; function 0 ends the picture.
void TPlayer::PlayWmf(const uint8_t* data, uint64_t end, uint64_t first) {
  uint64_t at = first;
  while (at + 6 <= end) {
    uint64_t words = GetLE32(data + at);
    uint16_t function = GetLE16(data + at + 4);
    if (words < 3 || words * 2 > end - at) return;
    if (function == 0) return;
    TReader params(data + at + 6, words * 2 - 6);
    if (!WmfRecord(function, params) || params.Bad()) return;
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return;
    at += words * 2;
  }
}

// What a picture without a usable size draws: the ink of its records played at one unit a pixel.
bool InkExtents(const std::function<void(TPlayer&)>& play, double& x, double& y, double& w, double& h) {
  // A recording surface without extents is unbounded and keeps the drawing operations, so the ink
  // can be measured without knowing the size beforehand.
  cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(rec);
  {
    TPlayer player(cr, true);
    play(player);
  }
  cairo_destroy(cr);
  cairo_recording_surface_ink_extents(rec, &x, &y, &w, &h);
  cairo_surface_destroy(rec);
  // False when nothing was drawn; callers then fall back to a size of 1 by 1, which keeps their
  // scale finite.
  return w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

}  // namespace

// Draws the whole picture stretched over the rectangle. An empty rectangle, a missing picture or
// null data draws nothing, and a context that was obtained from the canvas is handed back at the
// end.
void PlayMetafileRecords(TCanvas& canvas, const TRect& rect, const uint8_t* data, size_t size,
                         const TMetafileInfo& info) {
  if (rect.IsEmpty() || info.Kind == mkNone || !data) return;
  cairo_t* cr = static_cast<cairo_t*>(canvas.BeginCairo());
  if (!cr) return;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  const double x = rect.left, y = rect.top, w = rect.Width(), h = rect.Height();
  if (info.Kind == mkEnhanced && size >= 88) {
    TReader header(data, size);
    uint32_t headerSize = header.U32(4);
    // The size stated in the header is trimmed to the bytes at hand, which the playback loop
    // relies on.
    uint64_t total = std::min<uint64_t>(header.U32(48), size);
    uint32_t handles = header.U16(56);
    // The reference device: pixels per millimetre, the finer micrometre sizes when given.
    double devW = header.S32(72), devH = header.S32(76), mmW = header.S32(80), mmH = header.S32(84);
    // Only the longer header form has these fields; thousandths of a millimetre are brought to
    // millimetres.
    if (headerSize >= 108 && header.S32(100) > 0 && header.S32(104) > 0) {
      mmW = header.S32(100) / 1000.0;
      mmH = header.S32(104) / 1000.0;
    }
    double pxX = devW > 0 && mmW > 0 ? devW / mmW : 96 / 25.4, pxY = devH > 0 && mmH > 0 ? devH / mmH : 96 / 25.4;
    // The picture's extent on the reference device: its frame, else its bounds, else its ink.
    double fl, ft, fw, fh;
    if (info.HasSize) {
      // The frame is in hundredths of a millimetre: 2540 is 25.4 mm, which at 96 dots an inch
      // makes 96 reference pixels.
      fl = info.Frame.left / 100.0 * pxX, ft = info.Frame.top / 100.0 * pxY;
      fw = (double(info.Frame.right) - info.Frame.left) / 100.0 * pxX;
      fh = (double(info.Frame.bottom) - info.Frame.top) / 100.0 * pxY;
    } else {
      fl = header.S32(8), ft = header.S32(12);
      // The bounds include their last pixel, hence the + 1. Bounds of one pixel or less either way
      // are taken as not given, and the ink is measured.
      fw = double(header.S32(16)) - fl + 1, fh = double(header.S32(20)) - ft + 1;
      if (!(fw > 1 && fh > 1)) {
        auto play = [&](TPlayer& p) {
          p.SetObjectCount(handles);
          cairo_matrix_t id;
          cairo_matrix_init_identity(&id);
          p.SetBase(id, pxX, pxY);
          p.PlayEmf(data, total, headerSize);
        };
        if (!InkExtents(play, fl, ft, fw, fh)) fl = ft = 0, fw = fh = 1;
      }
    }
    cairo_matrix_t base;
    // The last call acts first: the picture's corner goes to the origin, the extent is scaled to
    // the rectangle, and the result is placed there. With fw = 200 and w = 100, a point 50 pixels
    // into the frame lands 25 to the right of x.
    cairo_matrix_init_translate(&base, x, y);
    cairo_matrix_scale(&base, w / fw, h / fh);
    cairo_matrix_translate(&base, -fl, -ft);
    TPlayer player(cr, false);
    player.SetObjectCount(handles);
    player.SetBase(base, pxX, pxY);
    player.PlayEmf(data, total, headerSize);
  } else if (info.Kind == mkWindows || info.Kind == mkWindowsPlaceable) {
    // The placeable form puts 22 bytes before the 18-byte standard header, so the records start at
    // lead + 18.
    uint64_t lead = info.Kind == mkWindowsPlaceable ? 22 : 0;
    TReader all(data, size);
    uint64_t words = uint64_t(all.U16(lead + 6)) | (uint64_t(all.U16(lead + 8)) << 16);
    uint64_t end = std::min<uint64_t>(lead + words * 2, size);
    uint16_t objects = all.U16(lead + 10);
    double ox = 0, oy = 0, ex = 0, ey = 0;
    if (info.Kind == mkWindowsPlaceable && info.HasSize) {
      ox = info.Frame.left, oy = info.Frame.top;
      ex = double(info.Frame.right) - info.Frame.left, ey = double(info.Frame.bottom) - info.Frame.top;
    } else {
      // No size of its own: the window its records set, else the ink they draw.
      auto play = [&](TPlayer& p) {
        p.SetObjectCount(objects);
        // Played at one unit a pixel from the origin, so the measured ink can serve directly as
        // the window.
        p.SetWindowTarget(0, 0, 1, 1, 0, 0, 1, 1);
        p.PlayWmf(data, end, lead + 18);
      };
      double ix, iy, iw, ih;
      if (InkExtents(play, ix, iy, iw, ih)) ox = ix, oy = iy, ex = iw, ey = ih;
      else ex = ey = 1;
    }
    TPlayer player(cr, true);
    player.SetObjectCount(objects);
    player.SetWindowTarget(ox, oy, ex, ey, x, y, w, h);
    player.PlayWmf(data, end, lead + 18);
  }
  canvas.EndCairo(cr);
}
