// The metafile entries shared by the fuzz targets and the smoke tests. FuzzMetafile parses the
// bytes and, when the parser lets them through, plays them the way the program does: damaged data
// may only be refused (mkNone, EAbort) or get the fallback size. FuzzMetafilePlayer gives the
// player whatever bytes come, past the parser, so that its own checks of every record are fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/Exceptions.h"

inline void FuzzMetafile(const uint8_t* data, size_t size) {
  TMetafileInfo info = ParseMetafileHeader(data, size);
  FuzzCheck(info.Width >= 1 && info.Width <= kMetafileMaxSide && info.Height >= 1 && info.Height <= kMetafileMaxSide,
            "a natural size is within bounds");
  FuzzCheck(info.HasSize || (info.Width == kMetafileFallbackSide && info.Height == kMetafileFallbackSide),
            "an unusable size is the fallback");
  FuzzCheck(int64_t(info.Width) * info.Height * 4 <= kMetafileMaxDecodedBytes, "a natural size fits the memory limit");
  try {
    auto metafile = TMetafile::FromBytes(data, size);
    FuzzCheck(info.Kind != mkNone, "only accepted data loads");
    metafile->Render(24, 16);
  } catch (const EAbort&) {
    FuzzCheck(info.Kind == mkNone, "accepted data loads");
  }
}

inline void FuzzMetafilePlayer(const uint8_t* data, size_t size) {
  TMetafileInfo info = ParseMetafileHeader(data, size);
  if (info.Kind == mkNone) {
    // The kind and frame the bytes claim, as if the parser had passed them.
    info = TMetafileInfo{};
    if (size >= 88 && GetLE32(data) == 1 && GetLE32(data + 40) == 0x464D4520) {
      info.Kind = mkEnhanced;
      info.Frame = {int32_t(GetLE32(data + 24)), int32_t(GetLE32(data + 28)), int32_t(GetLE32(data + 32)),
                    int32_t(GetLE32(data + 36))};
      info.UnitsPerInch = 2540;
    } else if (size >= 22 && GetLE32(data) == 0x9AC6CDD7) {
      info.Kind = mkWindowsPlaceable;
      info.Frame = {GetLE16s(data + 6), GetLE16s(data + 8), GetLE16s(data + 10), GetLE16s(data + 12)};
      info.UnitsPerInch = GetLE16(data + 14);
    } else if (size >= 18) {
      info.Kind = mkWindows;
    }
    info.HasSize = info.UnitsPerInch > 0 && int64_t(info.Frame.right) > info.Frame.left &&
                   int64_t(info.Frame.bottom) > info.Frame.top;
  }
  if (info.Kind == mkNone) return;
  TBitmap target(24, 16, pf24bit);
  PlayMetafileRecords(target.Canvas(), {0, 0, 24, 16}, data, size, info);
}
