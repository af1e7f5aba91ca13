// The write half of the save benchmarks: the document written in a format through TDoc.WriteFile,
// to a file (safe saving) and to memory, with MB/s and paragraphs per second. Never fails.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/Document.h"
#include "files/DocSave.h"
#include "foundation/Containers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace writebench {

inline void PrintWriteFigures(TDoc& doc, int32_t format, const std::string& written) {
  using Clock = std::chrono::steady_clock;
  const int32_t pars = doc.ParCount();
  for (int kind = 0; kind < 2; ++kind) {
    TMemory memory;
    TDocSavingOptions o;
    o.Format = format;
    o.Flags = sfCopy;
    doc.SetRangeToMainPart(o.Range);
    if (kind == 0) {
      doc.FileName = Utf8ToWide(written);
    } else {
      o.ToMemory = 1;
      o.Target = &memory;
    }
    const auto t0 = Clock::now();
    bool failed = true;
    try {
      failed = doc.WriteFile(o);
    } catch (const Exception& e) {
      std::printf("  %s\n", e.what());
    }
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    const double out = kind == 0 ? (std::filesystem::exists(written) ? std::filesystem::file_size(written) / 1e6 : 0)
                                 : memory.Size / 1e6;
    if (failed || out <= 0) {
      std::printf("  write %-6s failed\n", kind == 0 ? "file" : "memory");
      continue;
    }
    std::printf("  write %-6s %.1f MB, %d paragraphs in %.3f s: %.1f MB/s, %.0f paragraphs/s\n",
                kind == 0 ? "file" : "memory", out, pars, t, out / t, pars / t);
  }
}

}  // namespace writebench
