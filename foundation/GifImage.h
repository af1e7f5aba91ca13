// GIF pictures: every image of the file is a frame that keeps its compressed data and renders
// itself on demand into a 1-, 4- or 8-bit bitmap; the current frame is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

struct TGIFColorTable {
  uint32_t Count = 0;
  uint8_t Entries[256][3] = {};
};

// Logical screen and global colour table, shared by copies of a picture.
struct TGIFData {
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  int GlobalBits = 0;
  TGIFColorTable GlobalTable;
};

// One image's compressed data (minimum code size byte, sub-blocks, terminator) and layout.
struct TGIFItem {
  std::vector<uint8_t> Data;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t Packed = 0;
  int Bits = 0;
  TGIFColorTable Table;
  bool Complete = false;  // size and colour table known: the frame can render
};

struct TGIFExtension {
  int Kind = 0;  // 0 graphic control, 1 plain text, 2 application, 3 comment
  std::vector<uint8_t> Bytes;
};

class TGIFImage;

class TGIFFrame {
 public:
  explicit TGIFFrame(TGIFImage* owner) : Owner(owner) {}
  TGIFImage* Owner;
  std::unique_ptr<TBitmap> Bitmap;
  std::shared_ptr<TGIFItem> Item;
  int32_t Left = 0;
  int32_t Top = 0;
  std::vector<TGIFExtension> Extensions;
  bool Interlaced = false;
  bool HasLocalTable = false;

  // Renders the bitmap from the compressed data when not done yet; EAbort on damaged data.
  TBitmap* GetBitmap();
  void AssignFrame(const TGIFFrame& source);
  // A new item with a copy of the picture; an empty picture clears the frame.
  void AssignPicture(const TGraphic& picture);
};

class TGIFImage : public TGraphic {
 public:
  TGIFImage();
  ~TGIFImage() override;

  std::shared_ptr<TGIFData> Data;
  std::vector<std::unique_ptr<TGIFFrame>> Frames;
  int CurrentFrame = -1;

  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() const override;
  int32_t GetWidth() const override;
  int32_t GetHeight() const override;
  std::vector<TColor> GetPalette() const;
  // Raises EAbort on damaged data and leaves the picture empty.
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Writes GIF87a with one image per frame.
  void SaveToStream(TStream& stream) override;
  void Assign(const TGraphic& source) override;
  void AssignTo(TGraphic& dest) const override;

 private:
  void EncodeFrame(TGIFFrame& frame);
};
