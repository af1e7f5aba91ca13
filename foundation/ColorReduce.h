// Colour reduction: lossless palettes for pictures of up to 256 colours, octree quantizing with
// error diffusion for the rest, and small colour and bitmap helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

class TMetafile;

// Distinct colours of a 24-bit bitmap as sorted 0x00RRGGBB values. Counting stops after the
// row in which the count passes 256; white is added for a transparent bitmap.
std::vector<uint32_t> CollectColors(const TBitmap& bitmap);
// Rewrites a picture of at most 256 colours as a 1-, 4- or 8-bit palette bitmap; more colours
// leave it at 24 bits per pixel.
void ReduceBitmapToPalette(TBitmap& bitmap);
// While raised, small palettes are widened so that the result has 8 bits per pixel.
void RaisePaletteWidening();
void LowerPaletteWidening();
// A new 8-bit bitmap with a palette of 2^(bits + 1) colours (bits 0..7); palettes above 32
// colours are dithered.
std::unique_ptr<TBitmap> ReduceColors(TBitmap& bitmap, int bits, bool showProgress);

// A metafile drawn on white into the bitmap at that size ({0, 0}: its natural size at 96 pixels
// per inch), then given a palette when it has at most 256 colours. Raises EAbort when the size is
// too large for a bitmap.
void MetafileToBitmap(const TMetafile& metafile, TBitmap& bitmap, TPoint size = {});
// The same as a new bitmap.
std::unique_ptr<TBitmap> MetafileToBitmapHandle(const TMetafile& metafile, TPoint size = {});
// The picture assigned from MetafileToBitmap's bitmap.
void MetafileToPicture(const TMetafile& metafile, TGraphic& picture, TPoint size = {});
// An enhanced metafile of the picture: a metafile's own bytes unchanged; any other picture drawn
// (on white) into a bitmap of its size and wrapped, each side at most 4000 pixels.
std::unique_ptr<TMetafile> PictureToMetafile(const TGraphic& picture);

// Octree colour quantizer.
class TColorQuantizer {
 public:
  explicit TColorQuantizer(uint32_t maxColors);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;
  void AddColor(uint8_t r, uint8_t g, uint8_t b);
  // The palette: leaves depth first, children in index order.
  std::vector<TColor> GetPalette() const;
  uint32_t LeafCount() const { return leafCount_; }

 private:
  struct TOctreeNode;
  void Reduce();
  std::unique_ptr<TOctreeNode> root_;
  uint32_t leafCount_ = 0;
  TOctreeNode* reducible_[8] = {};
  uint32_t maxColors_;
};

// Nearest palette entry of a colour, cached per 15-bit colour cell.
class TColorLookup {
 public:
  explicit TColorLookup(const std::vector<TColor>& palette);
  uint16_t Lookup(uint8_t r, uint8_t g, uint8_t b);
  const std::vector<TColor>& Palette() const { return palette_; }

 private:
  std::vector<TColor> palette_;
  std::vector<uint16_t> slots_;
};

// Maps rows of colours to palette indexes, with Sierra error diffusion unless switched off.
class TDitherer {
 public:
  TDitherer(int32_t width, TColorLookup& lookup, bool noDiffusion);
  // Maps one row of 24-bit B, G, R pixels; rows go alternately left to right and right to left.
  void MapRow(const uint8_t* bgr, uint8_t* indexes);

 private:
  int32_t width_;
  TColorLookup& lookup_;
  bool noDiffusion_;
  int direction_ = 1;
  std::vector<int32_t> errors_[3][3];  // [row 0..2][channel r, g, b], width + 4 with margins
};

// The bitmap turned a quarter turn anticlockwise (8 or 24 bits per pixel).
void RotateBitmap90(TBitmap& bitmap);
TColor LightenColor(TColor color);
// Converts to 24 bits and moves every channel factor tenths of the way to 255.
void LightenBitmap(TBitmap& bitmap, int factor);
TColor SwapRedBlue(TColor color);
// Index 1..16 of the nearest standard colour, 0 for automatic (0xFF000000).
int NearestStdColorIndex(TColor color, TColor avoid);
bool IsNonStandardColor(TColor color);
extern const TColor StdColors[17];
// The bitmap's rectangle shrunk past margins of the background colour.
void GetContentRect(const TBitmap& bitmap, TRect& rect, TColor background);
