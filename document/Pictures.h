// The picture a shape shows: its data in a file of its own (a private temporary file, the user's
// file when it was adopted as it stands, or an anonymous memory file for documents that must not
// reach the disk in the clear), and the decoded forms loaded while needed and dropped when the
// pictures of all open documents together use too much memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCanvas;
class TGraphic;
class TJPEGImage;
class TMetafile;
class TPNGImage;
class TSVGImage;
class TShape;
class TStream;

enum TPictureKind : uint8_t {
  pkMetafile = 0,
  pkPNG = 1,
  pkJPEG = 2,
  pkSVG = 3,
  pkUnknown = 255,
};

// The kind the bytes of a picture file are (pkUnknown when none of ours).
uint8_t DetectPictureKind(const uint8_t* data, size_t size);

// What TDocGraphic.Draw is given.
struct TPictureDrawParams {
  TCanvas* Canvas = nullptr;
  TRect Target{};
  bool AutoColor = false;
  uint8_t State = 0;   // bit 0 selected, bit 1 inverted
  uint8_t Flags = 0;   // bit 1 a cached display bitmap may be used
  bool Placeholders = false;  // the view shows frames instead of pictures
};

class TDocGraphic : public TObject {
 public:
  explicit TDocGraphic(TShape* owner);
  // Frees the loaded forms, closes the file and deletes it when the program made it.
  ~TDocGraphic() override;
  TDocGraphic(const TDocGraphic&) = delete;
  TDocGraphic& operator=(const TDocGraphic&) = delete;

  int32_t ColorCount = 0;
  uint8_t Unloaded = 1;
  uint8_t Kind = pkUnknown;
  TShape* Owner = nullptr;
  // The data file; for a memory file "/proc/self/fd/N", readable by path while the picture lives.
  WideString FileName;
  int FileHandle = -1;
  // The program created the data file (a temporary copy): only then is it deleted on close.
  bool OwnsFile = false;
  // The data lives in an anonymous memory file.
  bool InMemory = false;
  int64_t MemorySize = 0;
  std::unique_ptr<TMetafile> Metafile;
  std::vector<uint8_t> MetafileBytes;
  std::unique_ptr<TPNGImage> Png;
  std::unique_ptr<TJPEGImage> Jpeg;
  std::unique_ptr<TSVGImage> Svg;
  std::unique_ptr<TBitmap> DisplayBitmap;
  int32_t UseCount = 0;
  int32_t CopiedWords[4] = {8, 0, 0, 0};

  // Gives the picture its data: with adopt (or the keep-source-files setting, or the
  // dispatcher's keep-file bit) the named file as it stands; otherwise a private copy of the
  // file or of the stream. A document of the encrypted format keeps the copy in memory.
  // Raises on a file that cannot be read or written; the picture is then unchanged.
  void AssignFile(const WideString* source, TStream* stream, bool adopt, int64_t streamSize);
  // The same from bytes (always a copy of the program's own).
  void AssignBytes(const uint8_t* data, size_t size);
  // The data file's bytes.
  std::string ReadData() const;
  bool HasData() const { return FileHandle >= 0; }

  void SetUnloaded(bool unload);
  // Loaded forms: the image's bitmap (the SVG's rendering); none for a metafile.
  TBitmap* GetBitmap();
  TGraphic* GetImageObject();
  // The picture rendered into a bitmap of its pixel size (each side at most 4000).
  std::unique_ptr<TBitmap> RenderBitmap(int32_t width = 0, int32_t height = 0);
  // Natural size in pixels (1440 a side for a metafile without one).
  TPoint NaturalPixelSize();
  // An enhanced metafile of the picture (a metafile's bytes unchanged).
  std::vector<uint8_t> CreateMetafileCopy();
  // A Windows metafile of the picture without the placeable header: a Windows metafile's own
  // records, anything else its rendering wrapped as one bitmap.
  std::vector<uint8_t> CreateWindowsMetafileCopy();
  void EnsureMetafileData();
  int32_t GetColorCount();
  void UpdateMemorySize();
  void UnloadIfMemoryHigh();
  void Draw(const TPictureDrawParams& params);
  // The automatic wrap polygon of a rendered picture: points 0..21600 as (x, y) pairs.
  static std::vector<TPoint> ComputeWrapContour(const TBitmap& bitmap);

 private:
  void CloseFile();
  void OpenForReading(const std::string& path);
  void WriteOwnCopy(const uint8_t* data, size_t size);
};

// The process-wide picture memory: the bytes the loaded pictures count, and its limit
// (268,435,456 bytes unless a test lowers it; 0 restores the default).
int64_t PictureMemoryUsed();
int64_t PictureMemoryLimit();
void SetPictureMemoryLimitForTest(int64_t limit);
// The memory policy after a picture was drawn.
void ApplyPictureMemoryPolicy(TShape* drawn);
