/*
 * Loads a picture file whole into memory, picks a decoder from its leading bytes and hands the
 * bytes to it through a memory stream. Signatures are tried first, then SVG detection, and
 * metafiles last, told by the path. A file that cannot be read or decoded, or that decodes to no
 * size, gives nullptr rather than an exception.
 */
#include "files/PictureFileLoad.h"

#include <cstring>

#include "document/Pictures.h"
#include "foundation/GifImage.h"
#include "foundation/JpegImage.h"
#include "foundation/PngImage.h"
#include "foundation/ShellHelpers.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

std::unique_ptr<TGraphic> LoadPictureFile(const WideString& path, bool metafiles) {
  std::string data;
  try {
    data = ReadFileToString(WideToUtf8(path));
  } catch (const Exception&) {
    return nullptr;
  }
  const auto* b = reinterpret_cast<const uint8_t*>(data.data());
  std::unique_ptr<TGraphic> g;
  // Each size test runs before its bytes are compared, so an empty or very short file is not read
  // past its end.
  if (data.size() >= 8 && memcmp(b, "\x89PNG", 4) == 0)
    g = std::make_unique<TPNGImage>();
  else if (data.size() >= 6 && memcmp(b, "GIF", 3) == 0)
    g = std::make_unique<TGIFImage>();
  else if (data.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
    g = std::make_unique<TJPEGImage>();
  else if (data.size() >= 2 && b[0] == 'B' && b[1] == 'M')
    g = std::make_unique<TBitmap>();
  else if (DetectPictureKind(b, data.size()) == pkSVG)
    g = std::make_unique<TSVGImage>();
  else if (metafiles && (PictureKindOfFile(path) == 1 || PictureKindOfFile(path) == 2)) {
    std::unique_ptr<TMetafile> mf;
    try {
      mf = TMetafile::FromBytes(b, data.size());
    } catch (const std::exception&) {
      return nullptr;
    }
    if (!mf || mf->GetEmpty() || mf->GetWidth() <= 0 || mf->GetHeight() <= 0) return nullptr;
    return mf;
  }
  if (!g) return nullptr;
  try {
    TMemoryStream stream;
    stream.Write(data.data(), static_cast<int64_t>(data.size()));
    // Writing leaves the stream at its end; without the rewind the decoder would find nothing to
    // read.
    stream.Seek(0, soBeginning);
    g->LoadFromStream(stream);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (g->GetEmpty() || g->GetWidth() <= 0 || g->GetHeight() <= 0) return nullptr;
  return g;
}
