// Text extents of a long paragraph (through the font layer and through a canvas) and PNG
// decoding of a large picture. Prints throughput; never fails.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchPicture.h"
#include "foundation/PngImage.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Streams.h"

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }
}  // namespace

int main() {
  WideString paragraph;
  const WideString sentence =
      u"The quick brown fox jumps over the lazy dog, and the five boxing wizards jump quickly; "
      u"\u00c5ngstr\u00f6m, na\u00efve caf\u00e9, \u0141\u00f3d\u017a. ";
  while (paragraph.size() < 20000) paragraph += sentence;

  TLogFont log;
  log.FaceName = u"Times New Roman";
  log.Height = -16 * 16;  // layout measures at sixteen times the height
  auto font = GetFont(log);
  font->TextExtent(paragraph);  // first use fills the width cache
  const int rounds = 200;
  auto t0 = Clock::now();
  int64_t total = 0;
  for (int i = 0; i < rounds; ++i) total += font->TextExtent(paragraph).x;
  double t = Seconds(t0);
  std::printf("text extent: %.1f M characters/s (%zu characters x %d, width sum %lld)\n",
              double(paragraph.size()) * rounds / t / 1e6, paragraph.size(), rounds, static_cast<long long>(total));

  t0 = Clock::now();
  const auto& pairs = font->KerningPairs();
  std::printf("kerning pairs: %zu pairs in %.1f ms\n", pairs.size(), Seconds(t0) * 1000);

  TBitmap screen(800, 600, pf32bit);
  TCanvas& canvas = screen.Canvas();
  canvas.Font = log;
  canvas.Font.Height = -16;
  t0 = Clock::now();
  TRect r{0, 0, 600, 0};
  for (int i = 0; i < 20; ++i) canvas.DrawText(paragraph, r, dtWordBreak | dtCalcRect);
  std::printf("word-broken measuring: %.1f k characters/s\n", double(paragraph.size()) * 20 / Seconds(t0) / 1e3);

  // A large picture with smooth and noisy parts, written by our own encoder.
  TPNGImage picture(3000, 2000, pf24bit);
  PaintBenchPicture(picture);
  TMemoryStream file;
  t0 = Clock::now();
  picture.SaveToStream(file);
  double tEncode = Seconds(t0);
  const int decodes = 5;
  t0 = Clock::now();
  for (int i = 0; i < decodes; ++i) {
    TPNGImage back;
    back.LoadFromBytes(file.Memory(), static_cast<size_t>(file.GetSize()));
  }
  double tDecode = Seconds(t0) / decodes;
  double megapixels = double(picture.Width()) * picture.Height() / 1e6;
  std::printf("PNG %dx%d (%.1f MB file): encode %.2f Mpixel/s, decode %.2f Mpixel/s\n", picture.Width(),
              picture.Height(), file.GetSize() / 1e6, megapixels / tEncode, megapixels / tDecode);
  return 0;
}
