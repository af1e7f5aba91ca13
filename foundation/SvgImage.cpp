/*
 * Keeps an SVG picture as its raw bytes and parses them only when a size or a drawing is first
 * asked for. The parsed document, the PNG renditions, the PNG stream and the compressed text are
 * each built on demand from those bytes and then kept. New text goes through Clear, which drops
 * them all, so references handed out earlier end there.
 */
#include "foundation/SvgImage.h"

#include <zlib.h>

#include <cmath>

#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/SvgRenderer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// The size of a picture that cannot be shown: 200 pixels at 96 pixels per inch. Screen scaling
// (the measurement-units service) is not built yet; it will scale this value.
constexpr int32_t kUnavailableSize = 200;

}  // namespace

// Defined here because the header only forward-declares the types that the unique_ptr members
// delete.
TSVGImage::TSVGImage() = default;
TSVGImage::~TSVGImage() = default;

void TSVGImage::Clear() {
  text_.clear();
  parsed_ = false;
  document_.reset();
  width_ = height_ = 100;
  png_.reset();
  sizedPng_.reset();
  pngStream_.reset();
  compressed_.reset();
}

void TSVGImage::LoadFromStream(TStream& stream) {
  int64_t size = stream.GetSize() - stream.GetPosition();
  // The size is negative when the position lies past the end; reading starts at the position, not
  // at the stream's start.
  if (size < 0 || size > (int64_t(1) << 31)) throw EAbort("SVG text too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size) stream.ReadBuffer(bytes.data(), size);
  LoadFromBytes(bytes.data(), bytes.size());
}

// data must not point into text_, which Clear empties before the copy.
void TSVGImage::LoadFromBytes(const uint8_t* data, size_t size) {
  Clear();
  text_.assign(data, data + size);
}

void TSVGImage::SaveToStream(TStream&) {}

void TSVGImage::Assign(const TGraphic& source) {
  if (&source == this) return;
  if (auto* s = dynamic_cast<const TSVGImage*>(&source)) {
    // Only the text is copied, and before Clear, so a failed allocation leaves this picture
    // unchanged.
    std::vector<uint8_t> text = s->text_;
    Clear();
    text_ = std::move(text);
    return;
  }
  TGraphic::Assign(source);
}

void TSVGImage::AssignTo(TGraphic& dest) const {
  if (auto* s = dynamic_cast<TSVGImage*>(&dest)) {
    s->Assign(*this);
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(&dest)) {
    int32_t w = GetWidth(), h = GetHeight();
    b->SetSize(w, h);
    const_cast<TSVGImage*>(this)->Draw(b->Canvas(), {0, 0, w, h});
    return;
  }
  TGraphic::AssignTo(dest);
}

void TSVGImage::Parse() const {
  if (parsed_) return;
  // Set before the attempt, so text that fails to parse is not tried again until Clear.
  parsed_ = true;
  if (text_.empty() || !SvgRendererAvailable()) return;
  document_ = TSvgDocument::Parse(text_.data(), text_.size());
  if (!document_) return;
  double w = 100, h = 100;
  document_->RootWidth(w);
  document_->RootHeight(h);
  // Absurd sizes fall back to the default rather than making huge renditions.
  width_ = std::isfinite(w) && w >= 0 && w < kMaxBitmapSide ? static_cast<int32_t>(std::lround(w)) : 100;
  // The range checks come before lround, whose result is unspecified for NaN and huge values;
  // 120.5 becomes 121 and 0 is kept.
  height_ = std::isfinite(h) && h >= 0 && h < kMaxBitmapSide ? static_cast<int32_t>(std::lround(h)) : 100;
}

int32_t TSVGImage::GetWidth() const {
  Parse();
  return document_ ? width_ : kUnavailableSize;
}

int32_t TSVGImage::GetHeight() const {
  Parse();
  return document_ ? height_ : kUnavailableSize;
}

void TSVGImage::Draw(TCanvas& canvas, const TRect& rect) {
  Parse();
  canvas.FillRectColor(rect, clWhite);
  if (document_) {
    document_->Render(canvas, rect, width_, height_);
    return;
  }
  WideString message = SvgRendererAvailable() ? u"Error\rdisplaying\rSVG." : u"SVG support\ris unavailable.";
  int saved = canvas.SaveState();
  canvas.BkMode = bkTransparent;
  TRect measure = rect;
  // dtCalcRect only measures and leaves the text's height in measure; in a 200-pixel rect a
  // 48-pixel text then starts 76 pixels down.
  canvas.DrawText(message, measure, dtCenter | dtWordBreak | dtCalcRect);
  TRect target = rect;
  target.top += (rect.Height() - measure.Height()) / 2;
  canvas.DrawText(message, target, dtCenter | dtWordBreak);
  canvas.RestoreState(saved);
}

TPNGImage& TSVGImage::GetPNG() {
  if (!png_) {
    png_ = std::make_unique<TPNGImage>();
    AssignTo(*png_);
  }
  return *png_;
}

TPNGImage& TSVGImage::GetPNGOfSize(int32_t width, int32_t height) {
  if (width == GetWidth() && height == GetHeight()) return GetPNG();
  // One slot: another size replaces this rendition and ends the reference to it.
  if (sizedPng_ && sizedPng_->Width() == width && sizedPng_->Height() == height) return *sizedPng_;
  auto png = std::make_unique<TPNGImage>();
  png->SetSize(width, height);
  Draw(png->Canvas(), {0, 0, width, height});
  sizedPng_ = std::move(png);
  return *sizedPng_;
}

TMemoryStream& TSVGImage::GetPNGStream() {
  if (!pngStream_) {
    auto stream = std::make_unique<TMemoryStream>();
    GetPNG().SaveToStream(*stream);
    // Rewound only when built, so a later caller finds the position where the last reader left it.
    stream->SetPosition(0);
    pngStream_ = std::move(stream);
  }
  return *pngStream_;
}

TMemoryStream& TSVGImage::GetCompressedText() {
  if (!compressed_) {
    // bound goes in as the buffer's capacity and comes back as the compressed length, so only that
    // many bytes are written.
    uLongf bound = compressBound(static_cast<uLong>(text_.size()));
    std::vector<uint8_t> out(bound);
    if (compress(out.data(), &bound, text_.data(), static_cast<uLong>(text_.size())) != Z_OK) throw EOutOfMemory();
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(out.data(), static_cast<int64_t>(bound));
    stream->SetPosition(0);
    compressed_ = std::move(stream);
  }
  return *compressed_;
}
