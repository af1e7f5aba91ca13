/*
 * Keeps a picture's bytes in a file behind an open descriptor and decodes them on demand into the
 * form that Kind selects, so Kind has to be set before anything loads. The decoded forms can be
 * dropped and rebuilt from that file, and both steps adjust a byte count shared by the whole
 * process. The memory policy that runs after a draw may unload the picture again, so a pointer to
 * a decoded form must not be held past it. A separate part traces the ink of a rendered bitmap and
 * turns its outline into a wrap polygon.
 */
#include "document/Pictures.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <functional>

#include "document/Document.h"
#include "document/Managers.h"
#include "document/PdfTarget.h"
#include "document/Shapes.h"
#include "document/SettingsStandIn.h"
#include "document/StandIns.h"
#include "foundation/ColorReduce.h"
#include "foundation/JpegImage.h"
#include "foundation/Paths.h"
#include "foundation/PngImage.h"
#include "foundation/SvgImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int64_t kDefaultPictureMemoryLimit = 0x10000000;
int64_t memoryUsed = 0;
int64_t memoryLimit = kDefaultPictureMemoryLimit;
// The picture drawn last, which the memory policy keeps loaded.
const TDocGraphic* drawnLast = nullptr;
constexpr int32_t kMaxPictureSide = 4000;
// The document format whose files are encrypted.
constexpr int32_t kEncryptedDocFormat = 4;

// One write may take only part of the data, so this loops until nothing is left and retries when a
// signal interrupts it. A write that takes no bytes counts as failure, which keeps the loop from
// spinning.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OwnerIsEncrypted(const TShape* owner) { return owner && owner->Doc && owner->Doc->Format == kEncryptedDocFormat; }

// The counted bytes of each picture, so that the process-wide counter stays the exact sum
// whatever order loading, resizing and freeing come in.
struct TCounted {
  const TDocGraphic* Graphic;
  int64_t Bytes;
};
std::vector<TCounted>& CountedPictures() {
  static std::vector<TCounted> list;
  return list;
}
// Adds only the difference from what was counted before: a picture that goes from 300 to 500 bytes
// raises the total by 200. Calling it twice with nothing changed has no effect.
void Account(const TDocGraphic& g) {
  // MemorySize keeps its last value after unloading, so the flag decides whether it counts.
  int64_t bytes = g.Unloaded ? 0 : g.MemorySize;
  auto& list = CountedPictures();
  auto it = std::find_if(list.begin(), list.end(), [&](const TCounted& c) { return c.Graphic == &g; });
  int64_t old = it == list.end() ? 0 : it->Bytes;
  memoryUsed += bytes - old;
  // Entries are keyed by address. One left behind would be taken for the entry of a later picture
  // allocated at the same place.
  if (bytes == 0) {
    if (it != list.end()) list.erase(it);
  } else if (it == list.end()) {
    list.push_back({&g, bytes});
  } else {
    it->Bytes = bytes;
  }
}

// Shrinks the longer side to the limit and the other in proportion: 8000 x 2000 becomes 4000 x
// 1000. The shorter side is worked out first, while the longer one still has its old value.
// Neither side falls below 1.
TPoint CapSide(TPoint size) {
  int32_t w = std::max(1, size.x), h = std::max(1, size.y);
  if (w > kMaxPictureSide || h > kMaxPictureSide) {
    if (w >= h) {
      h = std::max(1, MulDiv(h, kMaxPictureSide, w));
      w = kMaxPictureSide;
    } else {
      w = std::max(1, MulDiv(w, kMaxPictureSide, h));
      h = kMaxPictureSide;
    }
  }
  return {w, h};
}

}  // namespace

int64_t PictureMemoryUsed() { return memoryUsed; }
int64_t PictureMemoryLimit() { return memoryLimit; }
void SetPictureMemoryLimitForTest(int64_t limit) { memoryLimit = limit > 0 ? limit : kDefaultPictureMemoryLimit; }

uint8_t DetectPictureKind(const uint8_t* data, size_t size) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // The signatures at fixed places are tried first. The SVG test accepts its tag anywhere in the
  // head, so it comes last and cannot claim a binary format that happens to contain those
  // characters.
  if (size >= 8 && memcmp(data, png, 8) == 0) return pkPNG;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return pkJPEG;
  if (ParseMetafileHeader(data, size).Kind != mkNone) return pkMetafile;
  // SVG: the root element within the first kilobyte of text.
  std::string_view head(reinterpret_cast<const char*>(data), std::min<size_t>(size, 1024));
  if (head.find("<svg") != std::string_view::npos) return pkSVG;
  return pkUnknown;
}

// ---------------------------------------------------------------------------------------------
// The data file

TDocGraphic::TDocGraphic(TShape* owner) : Owner(owner) {}

TDocGraphic::~TDocGraphic() {
  // The pointer outlives the picture, and the memory policy would otherwise pass on a dangling
  // one.
  if (drawnLast == this) drawnLast = nullptr;
  SetUnloaded(true);
  // Unloaded is set by now, so this counts zero and removes any entry for this address, even when
  // the call above returned early.
  Account(*this);
  CloseFile();
}

// Does nothing harmful when no file is open. Owner is read to choose the kind of deletion, so it
// must be null or still alive here.
void TDocGraphic::CloseFile() {
  if (FileHandle >= 0) ::close(FileHandle);
  FileHandle = -1;
  // A memory file goes with its descriptor; the user's own file is never touched.
  if (OwnsFile && !InMemory && !FileName.empty()) {
    // A disk copy can belong to an encrypted document when the document was not encrypted at the
    // time of writing; its contents are then wiped and not just unlinked.
    if (OwnerIsEncrypted(Owner))
      WipeAndDeleteFile(FileName);
    else
      ::unlink(WideToUtf8(FileName).c_str());
  }
  FileName.clear();
  OwnsFile = false;
  InMemory = false;
}

// The new file is opened and checked before the old one is let go, so a throw leaves the picture
// as it was. OwnsFile ends up false, and a caller that made the file sets it afterwards.
void TDocGraphic::OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\"", errno);
  struct stat st;
  // Only a regular file is accepted, because ReadData takes the number of bytes to read from the
  // file's size.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError("Cannot open file \"" + path + "\"", EINVAL);
  }
  // The decoded forms came from the old file, so they go before it is replaced.
  SetUnloaded(true);
  CloseFile();
  FileHandle = fd;
  FileName = Utf8ToWide(path);
  OwnsFile = false;
  InMemory = false;
}

void TDocGraphic::WriteOwnCopy(const uint8_t* data, size_t size) {
  if (OwnerIsEncrypted(Owner)) {
    // Never on the disk in the clear: an anonymous memory file, gone with its descriptor.
    int fd = ::memfd_create("zex-picture", MFD_CLOEXEC);
    if (fd < 0) throw EFCreateError("Cannot create a memory file for a picture", errno);
    if (!WriteAll(fd, data, size)) {
      // Saved at once, since close may overwrite errno.
      int e = errno;
      ::close(fd);
      throw EWriteError("Cannot write a picture to memory", e);
    }
    SetUnloaded(true);
    CloseFile();
    FileHandle = fd;
    FileName = Utf8ToWide("/proc/self/fd/" + std::to_string(fd));
    OwnsFile = true;
    InMemory = true;
    return;
  }
  // Made exclusively: other running copies share the temporary folder and its numbering.
  const std::string path = WideToUtf8(CreateTempFile(u".tmp"));
  // Without O_CREAT this relies on the temporary file existing already, and O_NOFOLLOW makes the
  // open fail when the name is a symbolic link.
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    ::unlink(path.c_str());
    throw EFCreateError("Cannot create file \"" + path + "\"", e);
  }
  bool written = WriteAll(fd, data, size);
  int e = errno;
  // Close can report a write error that was held back until then, so its failure counts as a
  // failed write.
  if (::close(fd) != 0) written = false;
  if (!written) {
    ::unlink(path.c_str());
    throw EWriteError("Cannot write file \"" + path + "\"", e);
  }
  // Until OwnsFile is set nothing else would delete the new file, so a failure here has to remove
  // it.
  try {
    OpenForReading(path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
  // Has to follow OpenForReading, which clears the flag.
  OwnsFile = true;
}

// A named file takes precedence over the stream. Keeping the source applies only to a named file;
// a stream is copied whatever the flags say.
void TDocGraphic::AssignFile(const WideString* source, TStream* stream, bool adopt, int64_t streamSize) {
  const bool keep = adopt || (DocOpenFlags() & kDispatcherKeepPictureFile) || SettingKeepPicturesInSourceFiles();
  if (source && !source->empty() && keep) {
    OpenForReading(WideToUtf8(*source));
    return;
  }
  std::string data;
  if (source && !source->empty()) {
    data = ReadFileToString(WideToUtf8(*source));
  } else if (stream) {
    // A negative size means the rest of the stream: one of 500 bytes standing at 120 gives 380.
    if (streamSize < 0) streamSize = stream->GetSize() - stream->GetPosition();
    data.resize(static_cast<size_t>(std::max<int64_t>(0, streamSize)));
    if (!data.empty()) stream->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  } else {
    throw EFOpenError("No picture data");
  }
  WriteOwnCopy(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void TDocGraphic::AssignBytes(const uint8_t* data, size_t size) { WriteOwnCopy(data, size); }

// Returns an empty string when the picture has no file.
std::string TDocGraphic::ReadData() const {
  std::string out;
  if (FileHandle < 0) return out;
  struct stat st;
  if (::fstat(FileHandle, &st) != 0) throw EReadError("Cannot read a picture file", errno);
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    // Reads at explicit offsets, so the descriptor's own position, which stands at the end after a
    // memory file was written, does not matter.
    ssize_t n = ::pread(FileHandle, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes here means the file became shorter after its size was taken. That is an error, so
    // a decoder is not handed a buffer padded with zeros.
    if (n <= 0) throw EReadError("Cannot read a picture file", errno);
    done += static_cast<size_t>(n);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Loading and memory

void TDocGraphic::SetUnloaded(bool unload) {
  // Already in the wanted state: repeated calls neither decode again nor count twice.
  if ((Unloaded != 0) == unload) return;
  if (unload) {
    Metafile.reset();
    MetafileBytes.clear();
    // Clearing alone keeps the capacity, and the purpose here is to give memory back.
    MetafileBytes.shrink_to_fit();
    Png.reset();
    Jpeg.reset();
    Svg.reset();
    DisplayBitmap.reset();
    Unloaded = 1;
    Account(*this);
    return;
  }
  // Unloaded stays 1 until decoding has succeeded, so when reading or decoding throws, the picture
  // still counts as unloaded and a later call tries again.
  const std::string data = ReadData();
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  switch (Kind) {
    case pkMetafile:
      Metafile = TMetafile::FromBytes(bytes, data.size());
      break;
    case pkPNG: {
      // Decoded into a local first, so a failed load leaves no half-read image in the member. The
      // JPEG and SVG cases do the same.
      auto png = std::make_unique<TPNGImage>();
      png->LoadFromBytes(bytes, data.size());
      Png = std::move(png);
      break;
    }
    case pkJPEG: {
      auto jpeg = std::make_unique<TJPEGImage>();
      jpeg->LoadFromBytes(bytes, data.size());
      Jpeg = std::move(jpeg);
      break;
    }
    case pkSVG: {
      auto svg = std::make_unique<TSVGImage>();
      svg->LoadFromBytes(bytes, data.size());
      Svg = std::move(svg);
      break;
    }
    default:
      Abort();
  }
  // Must come before the size update, which returns at once while the flag is set.
  Unloaded = 0;
  UpdateMemorySize();
}

void TDocGraphic::UpdateMemorySize() {
  if (Unloaded) return;
  // A metafile counts its own byte size, an image three bytes a pixel: 1000 x 800 counts
  // 2,400,000. The product is formed in 64 bits so that large sides do not overflow.
  if (Metafile)
    MemorySize = static_cast<int64_t>(Metafile->ByteSize());
  else if (TGraphic* g = GetImageObject())
    MemorySize = int64_t{g->GetWidth()} * g->GetHeight() * 3;
  Account(*this);
}

void TDocGraphic::UnloadIfMemoryHigh() {
  if (memoryUsed > memoryLimit) SetUnloaded(true);
}

// Loads the picture when needed. The result belongs to the picture and is gone after the next
// unload.
TGraphic* TDocGraphic::GetImageObject() {
  if (Kind == pkMetafile || Kind == pkUnknown) return nullptr;
  if (Unloaded) SetUnloaded(false);
  if (Png) return Png.get();
  if (Jpeg) return Jpeg.get();
  return Svg.get();
}

TBitmap* TDocGraphic::GetBitmap() {
  if (!GetImageObject()) return nullptr;
  if (Png) return Png.get();
  if (Jpeg) return &Jpeg->Bitmap();
  return &Svg->GetPNG();
}

TPoint TDocGraphic::NaturalPixelSize() {
  if (Kind == pkMetafile) {
    // The size of an unloaded metafile is read from its bytes, without decoding it or adding to
    // the counted memory. The other known kinds have to be loaded.
    if (Unloaded) {
      std::string data = ReadData();
      return MetafileNaturalSize(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
    return {Metafile->GetWidth(), Metafile->GetHeight()};
  }
  if (TGraphic* g = GetImageObject()) return {g->GetWidth(), g->GetHeight()};
  return {kMetafileFallbackSide, kMetafileFallbackSide};
}

// A given size is used uncapped, and only when both sides are positive; otherwise the natural size
// is taken and capped. So 800 x 0 is treated like no size at all.
std::unique_ptr<TBitmap> TDocGraphic::RenderBitmap(int32_t width, int32_t height) {
  TPoint size = width > 0 && height > 0 ? TPoint{width, height} : CapSide(NaturalPixelSize());
  if (Kind == pkMetafile) {
    if (Unloaded) SetUnloaded(false);
    return Metafile->Render(size.x, size.y);
  }
  TBitmap* source = GetBitmap();
  if (!source) Abort();
  auto out = std::make_unique<TBitmap>(size.x, size.y, pf24bit);
  // At equal size the pixels are copied without resampling and only the pixel format is converted.
  if (source->Width() == size.x && source->Height() == size.y) {
    out->AssignBitmap(*source);
    out->SetPixelFormat(pf24bit);
  } else {
    out->Canvas().StretchDraw(TRect{0, 0, size.x, size.y}, *source);
  }
  return out;
}

std::vector<uint8_t> TDocGraphic::CreateMetafileCopy() {
  if (Kind == pkMetafile) {
    std::string data = ReadData();
    return std::vector<uint8_t>(data.begin(), data.end());
  }
  std::unique_ptr<TBitmap> bitmap = RenderBitmap();
  return WriteBitmapMetafile(*bitmap);
}

std::vector<uint8_t> TDocGraphic::CreateWindowsMetafileCopy() {
  if (Kind == pkMetafile) {
    std::string data = ReadData();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    TMetafileKind kind = ParseMetafileHeader(bytes, data.size()).Kind;
    // Carried without the placeable header: its size goes with the container.
    if (kind == mkWindows) return std::vector<uint8_t>(bytes, bytes + data.size());
    // Skips the 22 bytes of the placeable header, so a file of 1,022 bytes gives 1,000. An
    // enhanced metafile matches neither test and is rendered below.
    if (kind == mkWindowsPlaceable) return std::vector<uint8_t>(bytes + 22, bytes + data.size());
  }
  std::unique_ptr<TBitmap> bitmap = RenderBitmap();
  return WriteBitmapWindowsMetafile(*bitmap, false);
}

void TDocGraphic::EnsureMetafileData() {
  if (MetafileBytes.empty()) {
    if (Unloaded) SetUnloaded(false);
    MetafileBytes = CreateMetafileCopy();
  }
  UnloadIfMemoryHigh();
}

int32_t TDocGraphic::GetColorCount() {
  // Zero stands for not counted yet. The count is taken from the rendering, so an image with a
  // side above 4000 is counted after it has been scaled down.
  if (ColorCount == 0) {
    std::unique_ptr<TBitmap> bitmap = RenderBitmap();
    if (TBitmap* source = Kind == pkMetafile ? nullptr : GetBitmap()) bitmap->Transparent = source->Transparent;
    ColorCount = static_cast<int32_t>(CollectColors(*bitmap).size());
  }
  UnloadIfMemoryHigh();
  return ColorCount;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TDocGraphic::Draw(const TPictureDrawParams& p) {
  if (!p.Canvas || p.Target.IsEmpty()) return;
  TCanvas& canvas = *p.Canvas;
  const bool selected = p.State & 1;
  if (Owner && Owner->IsHorizontalRule()) {
    int32_t fill = Owner->Props.GetProp(spFillColor);
    TColor color = Owner->Props.HasProp(spFillColor) ? static_cast<TColor>(fill) & 0xFFFFFF : clBlack;
    if (p.AutoColor) color = static_cast<TColor>(ContrastToBackground(static_cast<int32_t>(color)));
    // Halves each channel's distance to white: 0 becomes 128, 100 becomes 178, and 255 stays.
    if (p.State & 2) color = RGBColor(255 - (255 - GetRValue(color)) / 2, 255 - (255 - GetGValue(color)) / 2,
                                      255 - (255 - GetBValue(color)) / 2);
    canvas.FillRectColor(p.Target, color);
  } else if (!p.Placeholders) {
    // Metafile is used below without a further check, so it has to be loaded first.
    if (Unloaded) SetUnloaded(false);
    const TPoint size{p.Target.Width(), p.Target.Height()};
    if (TPdfTarget* pdf = Owner && Owner->Doc ? Owner->Doc->PdfTarget : nullptr) {
      pdf->DrawPicture(p.Target, *this);
    } else if (p.Flags & 2) {
      // The scaled bitmap is kept between draws and rebuilt only when the target size changes, as
      // it does on zooming.
      if (!DisplayBitmap || DisplayBitmap->Width() != size.x || DisplayBitmap->Height() != size.y) {
        DisplayBitmap.reset();
        if (Kind == pkMetafile) {
          DisplayBitmap = Metafile->Render(size.x, size.y);
        } else if (TBitmap* source = GetBitmap()) {
          auto scaled = std::make_unique<TBitmap>(size.x, size.y, pf24bit);
          scaled->Canvas().StretchDraw(TRect{0, 0, size.x, size.y}, *source);
          DisplayBitmap = std::move(scaled);
        }
      }
      if (DisplayBitmap) canvas.Draw(p.Target.left, p.Target.top, *DisplayBitmap);
    } else if (Kind == pkMetafile) {
      Metafile->Play(canvas, p.Target);
    } else if (TGraphic* g = GetImageObject()) {
      canvas.StretchDraw(p.Target, *g);
    }
    ++UseCount;
    // This may unload the picture just drawn, so no decoded form can be used after it.
    if (Owner) ApplyPictureMemoryPolicy(Owner);
  } else {
    // A selected picture gets its black frame further down instead.
    if (!selected) {
      canvas.Brush.Color = RGBColor(128, 128, 128);
      canvas.FrameRect(p.Target);
    }
    // The description, or "Picture", centred in a small font.
    WideString text = Owner && !Owner->Props.Description.empty() ? Owner->Props.Description : WideString(u"Picture");
    TRect r = p.Target;
    canvas.Font.Height = -11;
    canvas.Brush.Style = bsClear;
    canvas.DrawText(text, r, dtCenter | dtVCenter | dtSingleLine);
    // Undoes the clear style set for the text, because the selection frame below sets only the
    // colour.
    canvas.Brush.Style = bsSolid;
  }
  if (selected) {
    canvas.Brush.Color = clBlack;
    canvas.FrameRect(p.Target);
    // Horizontal rules and shapes with AltScaleFlag show the frame without handles.
    if (Owner && !Owner->IsHorizontalRule() && !Owner->Props.AltScaleFlag) {
      TRect r = p.Target;
      const int32_t h = kShapeHandleSize / 2;
      // Right and bottom lie one past the last pixel, hence the - 1. With left 10 and right 110
      // the handles sit at x = 10, 60 and 109.
      const TPoint points[8] = {{r.left, r.top},
                                {(r.left + r.right) / 2, r.top},
                                {r.right - 1, r.top},
                                {r.left, (r.top + r.bottom) / 2},
                                {r.right - 1, (r.top + r.bottom) / 2},
                                {r.left, r.bottom - 1},
                                {(r.left + r.right) / 2, r.bottom - 1},
                                {r.right - 1, r.bottom - 1}};
      for (const TPoint& pt : points) canvas.FillRectColor(TRect{pt.x - h, pt.y - h, pt.x + h, pt.y + h}, clBlack);
    }
  }
}

void ApplyPictureMemoryPolicy(TShape* drawn) {
  if (!drawn || !drawn->Picture) return;
  TDocGraphic* picture = drawn->Picture.get();
  // When no other picture could go, the one just drawn gives its memory back itself.
  if (!ReleaseOldestPicture(drawnLast, drawn)) picture->SetUnloaded(true);
  // Set after the release, so that call still receives the picture drawn before this one.
  drawnLast = picture;
}

// ---------------------------------------------------------------------------------------------
// The automatic wrap contour

namespace {

// Cells of 2 x 2 pixels; a cell is ink when its pixels are darker on average than 744 of 765.
struct TInkGrid {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Ink;
  // Sizes round up, so a bitmap 5 pixels wide has 3 cells and the last covers one column. W and H
  // must stay declared before Ink, whose size is computed from them.
  explicit TInkGrid(const TBitmap& b) : W((b.Width() + 1) / 2), H((b.Height() + 1) / 2), Ink(size_t(W) * H) {
    for (int32_t cy = 0; cy < H; ++cy)
      for (int32_t cx = 0; cx < W; ++cx) {
        int32_t sum = 0, n = 0;
        for (int32_t y = cy * 2; y < std::min(cy * 2 + 2, b.Height()); ++y)
          for (int32_t x = cx * 2; x < std::min(cx * 2 + 2, b.Width()); ++x) {
            TColor c = b.GetPixel(x, y);
            sum += GetRValue(c) + GetGValue(c) + GetBValue(c);
            ++n;
          }
        // Scaling the limit by n avoids a division and suits the smaller cells at the edges. For
        // four pixels the limit is 2976: four white ones sum to 3060 and are blank, while one
        // black among three white gives 2295, which is ink.
        Ink[size_t(cy) * W + cx] = n > 0 && sum < 744 * n;
      }
  }
};

// Zero when the three points lie on one line. Its absolute value divided by the length of ab is
// the distance of c from that line: for (0,0), (4,0), (2,3) it is 12, and 12 / 4 = 3.
int64_t Cross(TPoint a, TPoint b, TPoint c) {
  return int64_t{b.x - a.x} * (c.y - a.y) - int64_t{b.y - a.y} * (c.x - a.x);
}

// Finds the point farthest from the line between both ends. If it lies beyond the tolerance it is
// kept and each half is treated the same way; if not, the whole run between the ends is dropped.
// The caller marks the ends themselves.
void DouglasPeucker(const std::vector<TPoint>& pts, size_t first, size_t last, double tolerance,
                    std::vector<uint8_t>& keep) {
  if (last <= first + 1) return;
  const TPoint a = pts[first], b = pts[last];
  const double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
  double best = -1;
  size_t index = first;
  for (size_t i = first + 1; i < last; ++i) {
    // A closed contour has the same point at both ends, which gives no line to measure from, so
    // the distance to that point is used.
    double d = len > 0 ? std::abs(double(Cross(a, b, pts[i]))) / len
                       : std::hypot(double(pts[i].x - a.x), double(pts[i].y - a.y));
    if (d > best) {
      best = d;
      index = i;
    }
  }
  if (best > tolerance) {
    keep[index] = 1;
    DouglasPeucker(pts, first, index, tolerance, keep);
    DouglasPeucker(pts, index, last, tolerance, keep);
  }
}

// Drops points equal to the one before and points where the contour doubles back.
void RemoveDegenerate(std::vector<TPoint>& pts) {
  // Passes repeat until one removes nothing, since taking a point out can leave its neighbours in
  // line. Removal stops at two points, so callers check the size afterwards.
  bool changed = true;
  while (changed && pts.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < pts.size() && pts.size() >= 3; ++i) {
      const TPoint prev = pts[(i + pts.size() - 1) % pts.size()];
      const TPoint next = pts[(i + 1) % pts.size()];
      const TPoint p = pts[i];
      bool drop = p == prev;
      if (!drop && Cross(prev, p, next) == 0) {
        // Collinear: a point that turns back (or lies between its neighbours) adds nothing.
        drop = true;
      }
      if (drop) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        // The same index now holds the next point. At 0 the unsigned value wraps round and the
        // loop's increment brings it back to 0.
        --i;
      }
    }
  }
}

}  // namespace

std::vector<TPoint> TDocGraphic::ComputeWrapContour(const TBitmap& bitmap) {
  std::vector<TPoint> result;
  TInkGrid grid(bitmap);
  const int32_t W = grid.W, H = grid.H;
  if (W > 0 && H > 0) {
    // Pushing the grid's boundary inward past every cell that is not ink reaches the boundary of
    // what remains once the blank cells reachable from the border are taken away.
    std::vector<uint8_t> outside(size_t(W) * H, 0);
    std::vector<int32_t> stack;
    auto seed = [&](int32_t x, int32_t y) {
      size_t i = size_t(y) * W + x;
      // Cells are marked when pushed, so each enters the stack once. Blank cells enclosed by ink
      // are never reached and remain part of the shape, which fills its holes.
      if (!grid.Ink[i] && !outside[i]) {
        outside[i] = 1;
        stack.push_back(static_cast<int32_t>(i));
      }
    };
    for (int32_t x = 0; x < W; ++x) seed(x, 0), seed(x, H - 1);
    for (int32_t y = 0; y < H; ++y) seed(0, y), seed(W - 1, y);
    while (!stack.empty()) {
      int32_t i = stack.back();
      stack.pop_back();
      int32_t x = i % W, y = i / W;
      if (x > 0) seed(x - 1, y);
      if (x + 1 < W) seed(x + 1, y);
      if (y > 0) seed(x, y - 1);
      if (y + 1 < H) seed(x, y + 1);
    }
    // The largest remaining piece (4-connected) gives the contour.
    std::vector<int32_t> piece(size_t(W) * H, -1);
    int32_t bestPiece = -1, bestSize = 0, pieces = 0;
    for (int32_t start = 0; start < W * H; ++start) {
      if (outside[start] || piece[start] >= 0) continue;
      int32_t size = 0;
      stack.push_back(start);
      piece[start] = pieces;
      while (!stack.empty()) {
        int32_t i = stack.back();
        stack.pop_back();
        ++size;
        int32_t x = i % W, y = i / W;
        const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto& n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H) continue;
          int32_t j = n[1] * W + n[0];
          if (!outside[j] && piece[j] < 0) {
            piece[j] = pieces;
            stack.push_back(j);
          }
        }
      }
      // The strict comparison lets the first piece in row order win a tie.
      if (size > bestSize) bestSize = size, bestPiece = pieces;
      ++pieces;
    }
    if (bestPiece >= 0) {
      // Directed boundary edges around the piece, clockwise (y grows downwards): at each corner
      // the set of directions leaving it (0 east, 1 south, 2 west, 3 north).
      const int32_t CW = W + 1;
      std::vector<uint8_t> out(size_t(CW) * (H + 1), 0);
      // Cells beyond the grid count as not in the piece, so a piece touching the border still gets
      // edges there.
      auto in = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < W && y < H && piece[size_t(y) * W + x] == bestPiece; };
      int32_t startCorner = -1;
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          if (!in(x, y)) continue;
          if (!in(x, y - 1)) {
            // Each side free of a neighbour adds one edge, stored at the corner where it starts. A
            // lone cell at (0,0) sets east at (0,0), south at (1,0), west at (1,1) and north at
            // (0,1), which is one clockwise loop.
            out[size_t(y) * CW + x] |= 1;
            // The first cell in row order has nothing above it, so the walk can begin here heading
            // east.
            if (startCorner < 0) startCorner = y * CW + x;
          }
          if (!in(x + 1, y)) out[size_t(y) * CW + x + 1] |= 2;
          if (!in(x, y + 1)) out[size_t(y + 1) * CW + x + 1] |= 4;
          if (!in(x - 1, y)) out[size_t(y + 1) * CW + x] |= 8;
        }
      const int32_t dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
      std::vector<TPoint> pts;
      int32_t corner = startCorner, dir = 0;
      // At most four edges leave a corner, so the walk cannot need more steps than this.
      const size_t limit = out.size() * 4;
      for (size_t steps = 0; steps < limit; ++steps) {
        int32_t cx = corner % CW, cy = corner / CW;
        pts.push_back({cx, cy});
        // A used edge is cleared so that it is not walked again when the contour touches itself.
        out[corner] &= static_cast<uint8_t>(~(1u << dir));
        corner = (cy + dy[dir]) * CW + (cx + dx[dir]);
        // The cell diagonally up and left of the start comes earlier in row order and so is not in
        // the piece. The contour therefore meets this corner only once, and reaching it again
        // closes the loop.
        if (corner == startCorner) break;
        // Prefer turning left, then straight on, then right: the outer contour around pinches.
        int32_t next = -1;
        for (int32_t turn : {3, 0, 1})
          if (out[corner] & (1u << ((dir + turn) & 3))) {
            next = (dir + turn) & 3;
            break;
          }
        if (next < 0) break;
        dir = next;
      }
      RemoveDegenerate(pts);
      if (pts.size() >= 3) {
        // Douglas-Peucker over the closed contour, with the start point at both ends.
        std::vector<TPoint> open = pts;
        open.push_back(pts.front());
        std::vector<uint8_t> keep(open.size(), 0);
        keep.front() = keep.back() = 1;
        // Measured in cells and growing with the picture: a 240 x 160 grid allows a deviation of 2
        // cells.
        const double tolerance = double(W + H) / 200.0;
        DouglasPeucker(open, 0, open.size() - 1, tolerance, keep);
        std::vector<TPoint> kept;
        // Stops before the last entry, which repeats the start point.
        for (size_t i = 0; i + 1 < open.size(); ++i)
          if (keep[i]) kept.push_back(open[i]);
        // Simplifying can leave kept points in line with their neighbours.
        RemoveDegenerate(kept);
        pts = std::move(kept);
      }
      // Corners run from 0 to W and 0 to H, so the far edge maps to the full span: with W = 50, x
      // = 25 gives half of it and x = 50 all of it.
      if (pts.size() >= 3)
        for (const TPoint& p : pts)
          result.push_back({std::clamp(MulDiv(p.x, kWrapPolygonSpan, W), 0, kWrapPolygonSpan),
                            std::clamp(MulDiv(p.y, kWrapPolygonSpan, H), 0, kWrapPolygonSpan)});
    }
  }
  // Reached with no contour when the bitmap is empty or holds no ink, or when simplifying left
  // fewer than three points.
  if (result.size() < 3) result = DefaultWrapPolygon();
  return result;
}
