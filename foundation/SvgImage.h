// SVG pictures: the text as read, drawn by the system's SVG renderer, with PNG renditions and a
// compressed copy of the text for writers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"

class TPNGImage;
class TMemoryStream;
class TSvgDocument;

class TSVGImage : public TGraphic {
 public:
  TSVGImage();
  ~TSVGImage() override;

  void Assign(const TGraphic& source) override;
  void AssignTo(TGraphic& dest) const override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool GetEmpty() const override { return text_.empty(); }
  int32_t GetHeight() const override;
  int32_t GetWidth() const override;
  // Reads the whole stream as the SVG text.
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Writes nothing: writers take GetPNGStream or GetCompressedText.
  void SaveToStream(TStream& stream) override;

  const std::vector<uint8_t>& Text() const { return text_; }
  TPNGImage& GetPNG();
  TPNGImage& GetPNGOfSize(int32_t width, int32_t height);
  TMemoryStream& GetPNGStream();
  TMemoryStream& GetCompressedText();

 private:
  void Clear();
  void Parse() const;

  std::vector<uint8_t> text_;
  mutable bool parsed_ = false;
  mutable std::unique_ptr<TSvgDocument> document_;
  mutable int32_t width_ = 100;
  mutable int32_t height_ = 100;
  std::unique_ptr<TPNGImage> png_;
  std::unique_ptr<TPNGImage> sizedPng_;
  std::unique_ptr<TMemoryStream> pngStream_;
  std::unique_ptr<TMemoryStream> compressed_;
};
