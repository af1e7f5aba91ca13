// Shared helpers of the drawing and picture tests: a private temporary folder, the picture
// corpus made by the Pillow oracle, and pixel comparisons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"

struct TCorpusCase {
  std::string kind;
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::string extra;
};

// A folder private to this test process, removed at exit.
const std::string& GfxTempDir();
// The corpus, made once per test process.
const std::string& CorpusDir();
std::vector<TCorpusCase> CorpusCases(const std::string& kind);
std::vector<uint8_t> ReadBytes(const std::string& path);
// Largest channel difference between a bitmap and raw R, G, B bytes; -1 on a size mismatch.
int MaxDifference(const TBitmap& bitmap, const std::vector<uint8_t>& rgb, int32_t width, int32_t height);
// Raw R, G, B bytes of a bitmap.
std::vector<uint8_t> BitmapRgb(const TBitmap& bitmap);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs the oracle's compare command; true when Pillow reads the file as the pixels expected.
bool PillowAgrees(const std::string& image, const TBitmap& expected, int tolerance);
// Runs a command and returns its standard output.
std::string RunCommand(const std::string& command);
