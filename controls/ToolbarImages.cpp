/*
 * Keeps one shared strip of command pictures and finds a picture by the place of its command in a
 * sorted id table. LoadToolbarImages fills the strip: it sets the metrics, loads the 24-pixel
 * cells, lays language-pack pictures over them and rescales the result to the current image size.
 * A lookup goes from the command through the alias arrays to the table, and the index found is
 * also the cell number, which CreateToolbarGlyph cuts out. The table loads by itself on the first
 * lookup, but the strip stays null until LoadToolbarImages has run.
 */
#include "controls/ToolbarImages.h"

#include <algorithm>
#include <cstring>

#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/LangPacks.h"
#include "foundation/MenuResources.h"
#include "foundation/PngImage.h"
#include "foundation/Resample.h"
#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Resources.h"
#include "platform/rtl/Strings.h"

namespace {

// A command in the first array shows the picture of the command at the same place in the second.
constexpr uint32_t kAliasFrom[42] = {291,  4230, 4231, 4232, 4233, 4234, 4235, 4236, 4237, 4238, 4239,
                                     4242, 4548, 5315, 8122, 8128, 9001, 9002, 9301, 9302, 9502, 9503,
                                     9504, 9505, 9506, 9535, 9560, 9562, 9609, 12001, 12002, 12441, 12442,
                                     15641, 15642, 15825, 90402, 90403, 150232, 150234, 150235, 150238};
// Pairs go by position, so an insertion must be made at the same place in both arrays, and
// kAliasFrom must stay ascending for the binary search. Command 4242 is at place 11, so it shows
// 15900.
constexpr uint32_t kAliasTo[42] = {7410, 3640, 150200, 150230, 150233, 100,  3630,  4540,  4531, 5051, 5052,
                                   15900, 7410, 4534, 7410, 7410, 9000, 9000, 9300, 9300, 9332, 9334,
                                   9335, 6582, 6583, 9335, 9334, 9330, 9310, 12000, 12000, 12440, 12440,
                                   15662, 15663, 9508, 90020, 90040, 5295, 9300, 9315, 3640};

struct TImageState {
  std::unique_ptr<TToolbarImageSource> TestSource;
  std::vector<uint32_t> Commands;
  std::unique_ptr<TBitmap> Strip;
  // Set even when no table was found, so a missing table is not looked for again at each lookup.
  bool CommandsLoaded = false;
};
TImageState& State() {
  static TImageState s;
  return s;
}

void EnsureCommands() {
  TImageState& s = State();
  if (s.CommandsLoaded) return;
  s.CommandsLoaded = true;
  if (s.TestSource) {
    s.Commands = s.TestSource->Commands;
    return;
  }
  TResource r = FindResource("TOOLBARIMAGECOMMANDS", "TOOLBARIMAGECOMMANDS");
  if (r) s.Commands = ParseToolbarImageCommands(r.Data, r.Size);
}

// A fresh 24-pixel strip.
std::unique_ptr<TBitmap> LoadBaseStrip() {
  TImageState& s = State();
  auto strip = std::make_unique<TBitmap>();
  if (s.TestSource && s.TestSource->Strip) {
    strip->AssignBitmap(*s.TestSource->Strip);
  } else if (FindResource("PNG", "TOOLBARIMAGES")) {
    TPNGImage png;
    LoadPNGResource("TOOLBARIMAGES", png);
    strip->AssignBitmap(png);
  }
  // CopyPixels counts three bytes per pixel, so a bitmap must be pf24bit before it gets there.
  strip->SetPixelFormat(pf24bit);
  return strip;
}

void CopyPixels(const TBitmap& from, int32_t fx, int32_t fy, TBitmap& to, int32_t tx, int32_t ty, int32_t w,
                int32_t h) {
  // Both 24 bits: rows copy as bytes.
  w = std::min({w, from.Width() - fx, to.Width() - tx});
  // The copy is cut at the right and bottom edges of both bitmaps. The offsets are not checked, so
  // callers must pass them non-negative.
  h = std::min({h, from.Height() - fy, to.Height() - ty});
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(to.ScanLine(ty + y) + 3 * tx, from.ScanLine(fy + y) + 3 * fx, static_cast<size_t>(3 * w));
}

// A language pack's pictures over their commands' 24-pixel cells.
void ApplyPackButtons(TBitmap& strip) {
  // The filter turns down cell 0 and commands without a picture. Aliases apply here too, so a
  // pack's picture for 9001 goes to the cell of 9000 and shows for both.
  LoadPackButtons([](int command) { return ToolbarImageIndex(static_cast<uint32_t>(command)) > 0; },
                  [&strip](int command, const WideString& path) {
                    const int32_t index = ToolbarImageIndex(static_cast<uint32_t>(command));
                    TPNGImage picture;
                    try {
                      picture.LoadFromFile(WideToUtf8(path));
                    } catch (const std::exception&) {
                      return;  // a damaged picture keeps the program's own
                    }
                    picture.SetPixelFormat(pf24bit);
                    std::unique_ptr<TBitmap> cell = ResizeBitmap(picture, kToolbarCell, kToolbarCell, false);
                    cell->SetPixelFormat(pf24bit);
                    CopyPixels(*cell, 0, 0, strip, index * kToolbarCell, 0, kToolbarCell, kToolbarCell);
                  });
}

std::unique_ptr<TBitmap> RescaleStrip(TBitmap& strip, int32_t size) {
  const int32_t n = strip.Width() / kToolbarCell;
  // The control images keep this size whatever the button size. With 100 cells, S = 16 and no
  // display scaling, the strip is 99 x 16 + 24 = 1608 wide and 24 high.
  const int32_t big = Scale(kToolbarCell);
  // The last cell keeps its whole width even where it is wider than S.
  const int32_t width = n == 0 ? 0 : (n - 1) * size + std::max(size, big);
  // As high as the larger of S and the control images, which must not be cut at their foot.
  auto result = std::make_unique<TBitmap>(std::max(1, width), std::max(big, size), pf24bit);
  TBitmap work(kToolbarCell, kToolbarCell, pf24bit);
  TBitmap small(size, size, pf24bit), large(big, big, pf24bit);
  for (int32_t i = 0; i < n; ++i) {
    CopyPixels(strip, i * kToolbarCell, 0, work, 0, 0, kToolbarCell, kToolbarCell);
    TBitmap& dest = i >= n - kControlImageCells ? large : small;
    if (dest.Width() == kToolbarCell) {
      CopyPixels(work, 0, 0, dest, 0, 0, kToolbarCell, kToolbarCell);
    } else {
      ResampleBitmap(work, dest, false);
      dest.SetPixelFormat(pf24bit);
    }
    // A wider result overlaps the start of the next cell, which the next copy overwrites.
    CopyPixels(dest, 0, 0, *result, i * size, 0, dest.Width(), dest.Height());
  }
  return result;
}

}  // namespace

std::vector<uint32_t> ParseToolbarImageCommands(const uint8_t* data, size_t size) {
  std::vector<uint32_t> ids;
  if (!data || size % 4 != 0) return ids;
  ids.reserve(size / 4);
  for (size_t i = 0; i < size; i += 4)
    ids.push_back(data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (static_cast<uint32_t>(data[i + 3]) << 24));
  return ids;
}

uint32_t ToolbarImageAlias(uint32_t command) {
  const uint32_t* at = std::lower_bound(std::begin(kAliasFrom), std::end(kAliasFrom), command);
  return at != std::end(kAliasFrom) && *at == command ? kAliasTo[at - std::begin(kAliasFrom)] : command;
}

// The place in the table is the cell number, so table and strip must belong together and the table
// must be ascending.
int32_t ToolbarImageIndex(uint32_t command) {
  EnsureCommands();
  const std::vector<uint32_t>& ids = State().Commands;
  const uint32_t shown = ToolbarImageAlias(command);
  auto at = std::lower_bound(ids.begin(), ids.end(), shown);
  return at != ids.end() && *at == shown ? static_cast<int32_t>(at - ids.begin()) : -1;
}

const std::vector<uint32_t>& ToolbarImageCommands() {
  EnsureCommands();
  return State().Commands;
}

TBitmap* ToolbarStrip() { return State().Strip.get(); }

std::unique_ptr<TBitmap> CreateToolbarGlyph(uint32_t command) {
  const int32_t index = ToolbarImageIndex(command);
  TBitmap* strip = ToolbarStrip();
  if (index < 1 || !strip) return nullptr;
  // The strip was built for the ImageSize of its load, so metrics changed without a new
  // LoadToolbarImages would shift the copied area. Cell 5 at S = 16 starts at x = 80.
  const int32_t s = ToolbarMetrics().ImageSize;
  auto glyph = std::make_unique<TBitmap>(s, s, pf24bit);
  CopyPixels(*strip, index * s, 0, *glyph, 0, 0, s, s);
  return glyph;
}

void LoadToolbarImages(bool compactSpacing, int32_t buttonSize) {
  SetToolbarMetrics(ComputeToolbarMetrics(buttonSize, compactSpacing));
  EnsureCommands();
  std::unique_ptr<TBitmap> strip = LoadBaseStrip();
  // Must come before the rescaling, since the pack's pictures are placed by 24-pixel cells.
  ApplyPackButtons(*strip);
  const int32_t size = ToolbarMetrics().ImageSize;
  State().Strip = size == kToolbarCell ? std::move(strip) : RescaleStrip(*strip, size);
  ComputeToolbarScheme();
}

void FreeToolbarImages() { State().Strip.reset(); }

// Drops table and strip along with the old source. The table is read again at the next lookup, the
// strip only at the next LoadToolbarImages.
void SetToolbarImageSource(std::unique_ptr<TToolbarImageSource> source) {
  TImageState& s = State();
  s.TestSource = std::move(source);
  s.CommandsLoaded = false;
  s.Commands.clear();
  s.Strip.reset();
}
