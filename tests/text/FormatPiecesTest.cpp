/*
 * Checks the text pieces from which format descriptions are built. A TFormatDescription takes the
 * memory it writes to, a separator, option bits and optionally an attribute array; the tests read
 * back either that memory or the strings its methods return. Default attributes and colour names
 * come through the global hooks in FormatPieceLinks, so results depend on whether a TLinkedPieces
 * is alive while a method runs.
 */
#include <gtest/gtest.h>

#include "foundation/Containers.h"
#include "foundation/FormatPieces.h"
#include "platform/rtl/Format.h"

namespace {

TEST(FormatPiecesTest, PartsAndSeparators) {
  TPooledMemory out;
  TFormatDescription d(*out, ", ", 0);
  d.AppendDescriptionPart("Arial");
  EXPECT_EQ(out->AsStringView(), "Arial");
  d.AppendDescriptionPart("12 pt");
  // An empty part still brings its separator, which is why the text ends in ", ".
  d.AppendDescriptionPart("");
  EXPECT_EQ(out->AsStringView(), "Arial, 12 pt, ");

  TPooledMemory none;
  TFormatDescription e(*none, "", 0);
  e.AppendDescriptionPart("a");
  e.AppendDescriptionPart("b");
  EXPECT_EQ(none->AsStringView(), "ab");
}

// Links the pieces to a default format of font 0 and 24 half-points and to two colour names, as
// the document model does, for the life of the object.
struct TLinkedPieces {
  TLinkedPieces() {
    FormatPieceLinks().DefaultCharAttr = [](int index) { return index == 1 ? 24 : 0; };
    FormatPieceLinks().ColorName = [](uint32_t color) {
      // The low byte is red, so 0x0000FF is "Red" and not blue.
      return std::string(color == 0x0000FF ? "Red" : color == 0x000000 ? "Black" : color == kAutomaticColor ? "Auto" : "Other");
    };
  }
  // The hooks are global, so they are reset here; otherwise the test of unlinked pieces would
  // still find them.
  ~TLinkedPieces() { FormatPieceLinks() = TFormatPieceLinks(); }
};

TEST(FormatPiecesTest, KeepWordsTogetherAndAttributes) {
  TLinkedPieces linked;
  TPooledMemory out;
  int32_t attrs[23];
  for (auto& a : attrs) a = kUndefined32;
  // Index 5 is the one attribute set. Index 1 gives 24 from the hook with the option and undefined
  // without it; index 2 stays undefined even with the option, and 23 lies one past the array.
  attrs[5] = 1;
  struct {
    uint8_t options;
    int index;
    int32_t value;
  } cases[] = {
      {fdoDefaultFontAndSize, 1, 24},
      {0, 1, kUndefined32},
      {fdoDefaultFontAndSize, 2, kUndefined32},
      {fdoDefaultFontAndSize, 0, 0},
      {0, 5, 1},
      {fdoDefaultFontAndSize, 23, kUndefined32},
  };
  for (const auto& c : cases) {
    TFormatDescription d(*out, ", ", c.options, attrs);
    EXPECT_EQ(d.AttrValueOrDefault(c.index), c.value) << c.index;
  }
  TFormatDescription keep(*out, ", ", fdoKeepWordsTogether);
  // C2 A0 is the no-break space in UTF-8.
  EXPECT_EQ(keep.KeepWordsTogether("Dark Red"), "Dark\xC2\xA0Red");
  TFormatDescription plain(*out, ", ", 0);
  EXPECT_EQ(plain.KeepWordsTogether("Dark Red"), "Dark Red");
  EXPECT_EQ(plain.AttrValueOrDefault(1), kUndefined32);  // no attributes given
}

TEST(FormatPiecesTest, UnlinkedPiecesLeaveDefaultsOutAndNameColoursByValue) {
  TPooledMemory out;
  int32_t attrs[23];
  for (auto& a : attrs) a = kUndefined32;
  TFormatDescription d(*out, ", ", fdoDefaultFontAndSize | fdoKeepWordsTogether, attrs);
  EXPECT_EQ(d.AttrValueOrDefault(1), kUndefined32);
  EXPECT_EQ(d.ColorDescription(kAutomaticColor), "Auto");
  // Without a name hook the bytes are printed lowest first: 0x56 is 86, 0x34 is 52, 0x12 is 18.
  EXPECT_EQ(d.ColorDescription(0x123456), "RGB(86,52,18)");
}

TEST(FormatPiecesTest, ColoursAndBorders) {
  TLinkedPieces linked;
  TPooledMemory out;
  // The marker holds the colour in decimal between two \x13 characters. The literals are split
  // after \x13 because the escape would otherwise take in the digits 255.
  struct {
    uint8_t options;
    uint32_t color;
    const char* text;
  } colors[] = {
      {fdoColorMarker, kAutomaticColor, "Auto"},
      {fdoColorMarker, 0x0000FF,
       "\x13"
       "255\x13 Red"},
      {fdoColorMarker | fdoKeepWordsTogether, 0x0000FF,
       "\x13"
       "255\x13\xC2\xA0Red"},
      {0, 0x0000FF, "Red"},
      {fdoKeepWordsTogether, 0x123456, "Other"},
  };
  for (const auto& c : colors) {
    TFormatDescription d(*out, ", ", c.options);
    EXPECT_EQ(d.ColorDescription(c.color), c.text) << std::hex << c.color;
  }

  TFormatDescription d(*out, ", ", fdoKeepWordsTogether | fdoColorMarker);
  // Widths are in twips, 20 to the point: 30 gives "1 1/2", 45 gives "2 1/4", and 7 has no such
  // fraction and gives "0.35". Width 0 leaves the number out, and style 255 overrides width and
  // colour. Both options of d are on, yet the border text has plain spaces and no marker.
  struct {
    int32_t width, style;
    uint32_t color;
    const char* text;
  } borders[] = {
      {30, 255, 0x0000FF, "no border"},  {30, 1, 0x0000FF, "1 1/2 pt Red"},   {0, 1, kAutomaticColor, " pt Auto"},
      {5, 1, 0x000000, "1/4 pt Black"},  {20, 1, 0x000000, "1 pt Black"},     {15, 1, 0x000000, "3/4 pt Black"},
      {7, 1, 0x000000, "0.35 pt Black"}, {45, 1, 0x000000, "2 1/4 pt Black"}, {-10, 1, 0x000000, "-0.5 pt Black"},
  };
  for (const auto& b : borders) {
    TBorderSideWords side;
    side.Width = b.width;
    side.Style = b.style;
    side.Color = static_cast<int32_t>(b.color);
    EXPECT_EQ(d.BorderDescription(side), b.text) << b.width;
  }
}

}  // namespace
