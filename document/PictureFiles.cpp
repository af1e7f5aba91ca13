// Pictures from files: the shape and its picture made from a bitmap, metafile, JPEG, GIF, PNG or
// SVG file, trying the other loaders when the requested one cannot read it.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/Operations.h"
#include "document/Pictures.h"
#include "document/Shapes.h"
#include "document/StandIns.h"
#include "foundation/ColorReduce.h"
#include "foundation/Dialogs.h"
#include "foundation/GifImage.h"
#include "foundation/JpegImage.h"
#include "foundation/MessageDialogs.h"
#include "foundation/Messages.h"
#include "foundation/PngImage.h"
#include "foundation/ShellHelpers.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

enum : uint8_t { lkBitmap = 0, lkEmf = 1, lkWmf = 2, lkJpeg = 3, lkGif = 4, lkPng = 5, lkSvg = 6, lkUnknown = 7 };
constexpr uint8_t kNoKind = 255;
// Twips per pixel at 96 pixels per inch.
constexpr int32_t kTwipsPerPixel = 15;
// The bytes that tell a picture file's kind.
constexpr size_t kSniffSize = 24;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};

bool HasPngSignature(const std::string& d) { return d.size() >= 8 && memcmp(d.data(), kPngSignature, 8) == 0; }

// The kind the first bytes tell, or kNoKind (a file shorter than they are is not looked at).
uint8_t SniffKind(const std::string& d) {
  if (d.size() < kSniffSize) return kNoKind;
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  if (HasPngSignature(d)) return lkPng;
  if (memcmp(b, "GIF", 3) == 0) return lkGif;
  if (memcmp(b + 6, "JFIF", 4) == 0 || memcmp(b + 6, "Exif", 4) == 0) return lkJpeg;
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && (b[3] == 0xDB || b[3] == 0xEE)) return lkJpeg;
  return kNoKind;
}

// A decoded bitmap as the PNG data a graphic keeps: reduced to a palette where it has at most
// 256 colours.
std::string BitmapToPngData(const TBitmap& bitmap) {
  std::unique_ptr<TPNGImage> png = CreatePNGImage();
  png->AssignBitmap(bitmap);
  ReduceBitmapToPalette(*png);
  TMemoryStream out;
  png->SaveToStream(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()));
}

struct TLoaded {
  uint8_t GraphicKind = pkUnknown;
  std::string ConvertedData;  // a converted picture's own data; empty: the file itself
  int32_t Width = 0, Height = 0;  // pixels
};

// One loader over the file's bytes; raises on data it cannot read.
bool TryLoad(uint8_t kind, const std::string& data, TLoaded& out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  switch (kind) {
    case lkBitmap: {
      TBitmap bmp;
      bmp.LoadFromBmpBytes(bytes, data.size());
      if (bmp.GetEmpty()) return false;
      out = {pkPNG, BitmapToPngData(bmp), bmp.GetWidth(), bmp.GetHeight()};
      return true;
    }
    case lkGif: {
      TGIFImage gif;
      gif.LoadFromBytes(bytes, data.size());
      if (gif.GetWidth() <= 0 || gif.GetHeight() <= 0) return false;
      TBitmap bmp(gif.GetWidth(), gif.GetHeight(), pf24bit);
      bmp.Canvas().Brush.Color = clWhite;
      bmp.Canvas().FillRect(TRect{0, 0, gif.GetWidth(), gif.GetHeight()});
      gif.Draw(bmp.Canvas(), TRect{0, 0, gif.GetWidth(), gif.GetHeight()});
      out = {pkPNG, BitmapToPngData(bmp), gif.GetWidth(), gif.GetHeight()};
      return true;
    }
    case lkEmf:
    case lkWmf: {
      std::unique_ptr<TMetafile> mf = TMetafile::FromBytes(bytes, data.size());
      if (!mf || mf->GetEmpty()) return false;
      TPoint size = MetafileNaturalSize(bytes, data.size());
      out = {pkMetafile, {}, size.x, size.y};
      return true;
    }
    case lkJpeg: {
      TJPEGImage jpeg;
      jpeg.LoadFromBytes(bytes, data.size());
      // A picture of no width or height is damaged.
      if (jpeg.GetWidth() <= 0 || jpeg.GetHeight() <= 0) return false;
      out = {pkJPEG, {}, jpeg.GetWidth(), jpeg.GetHeight()};
      return true;
    }
    case lkPng: {
      TPNGImage png;
      png.LoadFromBytes(bytes, data.size());
      if (png.GetEmpty()) return false;
      out = {pkPNG, {}, png.GetWidth(), png.GetHeight()};
      return true;
    }
    case lkSvg: {
      if (DetectPictureKind(bytes, data.size()) != pkSVG) return false;
      TSVGImage svg;
      svg.LoadFromBytes(bytes, data.size());
      if (svg.GetWidth() <= 0 || svg.GetHeight() <= 0) return false;
      out = {pkSVG, {}, svg.GetWidth(), svg.GetHeight()};
      return true;
    }
    default:
      return false;
  }
}

// A PNG taken as it is: its size from the header, within what the decoder accepts.
bool PngHeaderSize(const std::string& d, TLoaded& out) {
  if (d.size() < kSniffSize || !HasPngSignature(d)) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  const uint32_t w = GetBE32(b + 16), h = GetBE32(b + 20);
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(kMaxBitmapSide) || h > static_cast<uint32_t>(kMaxBitmapSide) ||
      int64_t{w} * h > kMaxBitmapPixels)
    return false;
  out = {pkPNG, {}, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  return true;
}

// Raises a bit of the dispatcher's flag word for a scope.
class TDispatcherBit {
 public:
  TDispatcherBit(uint16_t bit, bool on) : bit_(on ? bit : 0) { DocOpenFlags() |= bit_; }
  ~TDispatcherBit() { DocOpenFlags() &= static_cast<uint16_t>(~bit_); }
  TDispatcherBit(const TDispatcherBit&) = delete;
  TDispatcherBit& operator=(const TDispatcherBit&) = delete;

 private:
  uint16_t bit_;
};

}  // namespace

TShape* TDoc::ShapeFromPictureFile(const WideString& fileName, uint8_t kind, uint8_t flags) {
  const std::string path = WideToUtf8(fileName);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  TDispatcherBit keepFile(kDispatcherKeepPictureFile, flags & 8);
  auto shape = std::make_unique<TShape>(this);
  bool loaded = false;
  try {
    const std::string data = ReadFileToString(path);
    if (kind >= lkUnknown) {
      kind = SniffKind(data);
      if (kind == kNoKind) {
        int byName = PictureKindOfFile(fileName);
        kind = byName >= 0 ? static_cast<uint8_t>(byName) : kNoKind;
      }
    }
    TLoaded picture;
    if ((flags & 2) && HasPngSignature(data)) {
      loaded = PngHeaderSize(data, picture);
    } else {
      // The requested loader first, then the others; SVG only when asked for.
      uint8_t order[7];
      int n = 0;
      if (kind <= lkSvg) order[n++] = kind;
      for (uint8_t k = lkBitmap; k <= lkPng; ++k)
        if (k != kind) order[n++] = k;
      for (int i = 0; i < n && !loaded; ++i) {
        try {
          loaded = TryLoad(order[i], data, picture);
        } catch (const std::exception&) {
          loaded = false;  // damaged for this loader: the next one tries
        }
      }
    }
    if (loaded) {
      shape->Picture = std::make_unique<TDocGraphic>(shape.get());
      TDocGraphic& g = *shape->Picture;
      g.Kind = picture.GraphicKind;
      if (picture.ConvertedData.empty())
        g.AssignFile(&fileName, nullptr, false, 0);
      else
        g.AssignBytes(reinterpret_cast<const uint8_t*>(picture.ConvertedData.data()), picture.ConvertedData.size());
      shape->Props.NaturalWidth = picture.Width * kTwipsPerPixel;
      shape->Props.NaturalHeight = picture.Height * kTwipsPerPixel;
      // A PNG kept as it is stays undecoded until it is drawn.
      if (!(flags & 2) || g.Kind != pkPNG) g.SetUnloaded(false);
      if (!(flags & 4)) shape->Props.SetProp(spLockAspectRatio, 1);
    }
  } catch (const std::exception&) {
    loaded = false;  // unreadable file, or no room for the picture's data
  }
  if (!loaded) {
    shape.reset();
    if (!(flags & 1)) ShowErrorFmtW(Msg(SErrorOpeningPicture), fileName);
    return nullptr;
  }
  TShape* result = shape.release();
  AddShape(result);
  return result;
}

void TDoc::InsertPictureFile(const WideString& fileName, int32_t word) {
  TPasteRequest request;
  request.Source = 1;
  request.Mode = kStandardPasteMode;
  request.Word = word;
  request.Text = fileName;
  DoOperation1(okPaste, reinterpret_cast<TOpArg>(static_cast<TObject*>(&request)));
}

// Layout will narrow the width to the box that holds the caret's paragraph (a table cell, the
// column after a drop cap); until then the page's text area is the room.
void TDoc::GetCaretTextArea(int32_t& width, int32_t& height) {
  TPageParams p;
  GetCaretPageParams(p);
  height = std::max(0, p.Height - p.MarginTop - p.MarginBottom);
  width = p.TextWidth > 0 ? p.TextWidth : std::max(0, p.Width - p.MarginLeft - p.MarginRight);
}
