// Fonts: logical fonts resolved through fontconfig, measured with exact integer metrics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"

constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t OEM_CHARSET = 255;

// A logical font. Height in pixels: negative gives the character (em) height, positive the cell
// height (ascent + descent), 0 a default of 16 pixels em.
struct TLogFont {
  WideString FaceName;
  int32_t Height = 0;
  // Average character width in pixels: 0 keeps the font's proportions, another value stretches
  // or narrows the font horizontally (condensed and expanded text).
  int32_t Width = 0;
  int32_t Weight = 400;  // 100..900; 700 is bold
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t CharSet = DEFAULT_CHARSET;
  bool operator==(const TLogFont&) const = default;
};

struct TTextMetrics {
  int32_t Height = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t InternalLeading = 0;
  int32_t ExternalLeading = 0;
  int32_t AveCharWidth = 0;
  int32_t MaxCharWidth = 0;
  int32_t Weight = 0;
  bool Italic = false;
  bool Underlined = false;
  bool StruckOut = false;
  uint8_t CharSet = 0;
  uint8_t PitchAndFamily = 0;  // bit 0: variable pitch (clear for fixed-pitch fonts)
};

// Design metrics scaled to pixels. The typographic set comes from the hhea table, the cell set
// from the OS/2 Windows ascent and descent. Descents are positive distances below the baseline;
// positions are measured upwards from the baseline.
struct TOutlineMetrics {
  int32_t EmSquare = 0;  // font units per em
  int32_t Ascent = 0;    // hhea ascender
  int32_t Descent = 0;   // hhea descender, as a positive distance
  int32_t LineGap = 0;   // hhea line gap
  int32_t TypoAscent = 0;
  int32_t TypoDescent = 0;
  int32_t TypoLineGap = 0;
  int32_t WinAscent = 0;
  int32_t WinDescent = 0;
  int32_t UnderscoreSize = 0;
  int32_t UnderscorePosition = 0;  // usually negative: below the baseline
  int32_t StrikeoutSize = 0;
  int32_t StrikeoutPosition = 0;
  int32_t XHeight = 0;
  int32_t CapHeight = 0;
};

// A, B and C widths: the space before the black box, its width, and the space after it.
struct TABCWidth {
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
};

// A glyph's black box in pixels: origin is the box's top-left corner relative to the pen
// position on the baseline (y upwards, as the system's glyph metrics give it).
struct TGlyphMetrics {
  int32_t BlackBoxX = 0;
  int32_t BlackBoxY = 0;
  TPoint Origin;
  int32_t CellIncX = 0;
};

struct TKerningPair {
  uint16_t First = 0;
  uint16_t Second = 0;
  int32_t Amount = 0;
  bool operator==(const TKerningPair&) const = default;
};

class TFontFace;

// A logical font bound to a font file at a pixel size. Made and shared by GetFont; lives until
// the program ends or the font cache is cleared. All measuring is deterministic integers.
class TFontHandle {
 public:
  ~TFontHandle();
  TFontHandle(const TFontHandle&) = delete;
  TFontHandle& operator=(const TFontHandle&) = delete;

  const TLogFont& LogFont() const { return log_; }
  // The family fontconfig chose, and its file.
  const WideString& FamilyName() const;
  const std::string& FilePath() const;
  bool IsSymbolFont() const;
  // The em size in pixels (may be fractional for positive heights), and its horizontal size
  // (different when the logical font gives a width).
  double EmPixels() const;
  double EmPixelsX() const;

  const TTextMetrics& TextMetrics() const { return tm_; }
  const TOutlineMetrics& OutlineMetrics() const { return om_; }
  // Advance width of a character (Unicode code point), in whole pixels, unhinted.
  int32_t CharWidth(uint32_t ch) const;
  TABCWidth CharABC(uint32_t ch) const;
  TGlyphMetrics GlyphBox(uint32_t ch) const;
  bool HasGlyph(uint32_t ch) const;
  uint32_t GlyphIndex(uint32_t ch) const;
  // Sum of the advance widths (no kerning) and the font's height.
  TPoint TextExtent(WideStringView text) const;
  // Kerning pairs at this height, sorted by first then second character; zero pairs left out.
  const std::vector<TKerningPair>& KerningPairs() const;
  int32_t Kerning(uint32_t first, uint32_t second) const;
  // Raw bytes of a font table (tag such as 'cmap'); tag 0 gives the whole font file.
  std::vector<uint8_t> FontTable(uint32_t tag) const;

  // Font units to pixels at this size (rounded half away from zero), vertically and horizontally.
  int32_t Scale(int32_t units) const;
  int32_t ScaleX(int32_t units) const;
  TFontFace* Face() const { return face_; }

  // A face of the symbol code page (Symbol, Wingdings, Wingdings 2 and 3, Webdings) that resolved
  // to no font with a symbol map shows its characters 0x20..0xFF and U+F020..U+F0FF as the Unicode
  // characters they stand for, drawn through OpenSymbol or DejaVu Sans (OpenSymbol's own face only
  // its private U+F020..U+F0FF). Measuring, drawing and glyph questions all answer for that glyph.
  bool Recodes() const { return recode_ != nullptr; }
  // The character shown for ch: the Unicode character of a recoded one, else ch.
  uint32_t ShownChar(uint32_t ch) const;
  // The family whose glyph shows ch (FamilyName() unless ch is recoded).
  const WideString& ShownFamily(uint32_t ch) const;
  // The face and glyph that show ch (for the drawing layer).
  TFontFace* ShownFace(uint32_t ch, uint32_t& glyph) const;

 private:
  friend std::shared_ptr<TFontHandle> GetFont(const TLogFont& font);
  TFontHandle(const TLogFont& log, TFontFace* face);
  // Units of another face scaled to pixels at this handle's em, horizontally or vertically.
  int32_t ScaleFaceX(const TFontFace* face, int32_t units) const;
  int32_t ScaleFaceY(const TFontFace* face, int32_t units) const;
  struct TShownGlyph {
    TFontFace* Face = nullptr;  // nullptr until looked up
    uint32_t Glyph = 0;
  };

  TLogFont log_;
  TFontFace* face_;
  int32_t scaleMul_ = 1;  // pixels = units * scaleMul_ / scaleDiv_
  int32_t scaleDiv_ = 1;
  int64_t xMul_ = 1;  // horizontal: pixels = units * xMul_ / xDiv_
  int64_t xDiv_ = 1;
  TTextMetrics tm_;
  TOutlineMetrics om_;
  mutable std::vector<int32_t> narrowWidths_;  // characters 0..255, -1 = not measured
  mutable std::unique_ptr<std::vector<TKerningPair>> kerning_;
  // The recoding of a face of the symbol code page: Unicode characters of 0x20..0xFF (0 where the
  // face has none), whether the bytes themselves are recoded too, and the glyphs found for them.
  const uint32_t* recode_ = nullptr;
  bool recodeBytes_ = false;
  mutable std::unique_ptr<TShownGlyph[]> shown_;
  // The recoded character's place in the table, or -1.
  int RecodeIndex(uint32_t ch) const;
  const TShownGlyph& Shown(int index) const;
};

// The shared handle of a logical font (one per distinct logical font).
std::shared_ptr<TFontHandle> GetFont(const TLogFont& font);
// The family a face name resolves to (after the metric-compatible mappings).
WideString ResolveFontFamily(const WideString& faceName);
// The metric-compatible family that stands in for a document face (the face itself when none).
WideString MetricCompatibleFamily(const WideString& faceName);
// Sorted family names of every installed scalable font.
std::vector<WideString> ListScalableFamilies();

struct TFontFamilyInfo {
  WideString Name;
  uint8_t CharSet = ANSI_CHARSET;  // SYMBOL_CHARSET for fonts of the symbol code page
  bool FixedPitch = false;
  bool operator==(const TFontFamilyInfo&) const = default;
};
// Every installed scalable family with its character set and pitch, sorted by name.
std::vector<TFontFamilyInfo> EnumScalableFamilies();
// The font of a face name when that face is a recoded face of the symbol code page (see
// TFontHandle::Recodes), for the characters a text export writes; nullptr for other faces.
std::shared_ptr<TFontHandle> RecodedSymbolFace(const WideString& faceName);
// Forgets every shared font (after fonts were installed or removed).
void ClearFontCache();
// When fonts were installed or removed since fontconfig last read its folders: reads them again,
// forgets the shared fonts and returns true.
bool ReloadChangedSystemFonts();
// Makes a font file available to this process only (a portable copy's own fonts, test fonts),
// and takes it back; both clear the font cache. False when the file is not a usable font.
bool AddPrivateFontFile(const std::string& path);
void RemovePrivateFontFile(const std::string& path);

constexpr uint32_t FontTag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}
