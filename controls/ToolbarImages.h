// Command images: one picture strip of 24 x 24 cells with a sorted table of the command ids the
// cells show, rescaled to the current button size, with an alias table for commands that show
// another command's picture. The last 37 cells (the drop-down arrow and the images other controls
// ask for by the ids 1000000001-1000000036) keep 24 pixels scaled for the display.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;

constexpr int32_t kToolbarCell = 24;
constexpr int32_t kControlImageCells = 37;
constexpr uint32_t kDropDownArrowImage = 151130;

// The command whose picture a command shows (itself without an alias).
uint32_t ToolbarImageAlias(uint32_t command);
// The cell of a command's picture; -1 when it has none.
int32_t ToolbarImageIndex(uint32_t command);
// A new S x S bitmap of the command's picture; null when its index is below 1.
std::unique_ptr<TBitmap> CreateToolbarGlyph(uint32_t command);
// The strip at the current size: cell i at x = i x S, y = 0. Null before LoadToolbarImages.
TBitmap* ToolbarStrip();
// The sorted command table.
const std::vector<uint32_t>& ToolbarImageCommands();

// Sets the metrics for the button size and spacing, loads the strip (letting a language pack
// replace pictures), rescales it and recomputes the toolbar colours.
void LoadToolbarImages(bool compactSpacing, int32_t buttonSize);
// Frees the strip (at shut-down).
void FreeToolbarImages();

// Where the 24-pixel strip and its table come from: the resources TOOLBARIMAGES and
// TOOLBARIMAGECOMMANDS unless a test sets its own (null puts the resources back).
struct TToolbarImageSource {
  std::unique_ptr<TBitmap> Strip;
  std::vector<uint32_t> Commands;
};
void SetToolbarImageSource(std::unique_ptr<TToolbarImageSource> source);
// Parses the table resource: little-endian u32 ids. A size that is not a multiple of 4 gives none.
std::vector<uint32_t> ParseToolbarImageCommands(const uint8_t* data, size_t size);
