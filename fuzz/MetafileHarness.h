// The metafile entry shared by the fuzz target and the smoke test: parse the bytes, and when the
// parser lets them through, play them the way the program does. Damaged data may only be refused
// (mkNone, EAbort) or get the fallback size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/gfx/Metafile.h"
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
