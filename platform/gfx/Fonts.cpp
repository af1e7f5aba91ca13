/*
 * Turns a font request into a shared handle that measures text in whole pixels. GetFont has
 * fontconfig pick a file, LoadFace opens it once for FreeType, HarfBuzz and cairo, and the handle
 * scales the face's font units by integer ratios. Characters of recoded symbol faces go through
 * ShownFace, which may take the glyph from another face. The shared caches are guarded by one
 * recursive mutex, which the internal helpers expect their callers to hold. ClearFontCache drops
 * handles and fallback choices but keeps loaded faces, so handles still held elsewhere go on
 * working.
 */
#include "platform/gfx/Fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/gfx/FontsInternal.h"
#include "platform/gfx/SymbolFaces.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

// One font file (or one face of a collection), loaded once and kept until the program ends:
// cairo font faces made from it may live in surfaces and caches we do not control.
class TFontFace {
 public:
  std::string path;
  int index = 0;
  WideString family;
  FT_Face ft = nullptr;
  hb_face_t* hbFace = nullptr;
  hb_font_t* hbFont = nullptr;  // scaled to font units
  cairo_font_face_t* cairo = nullptr;
  // Units per em. LoadFace puts 1000 here when FreeType reports 0, because the scaling ratios
  // divide by it.
  int32_t upem = 1000;
  bool symbol = false;
  // Design metrics in font units.
  int32_t hheaAscent = 0, hheaDescent = 0, hheaLineGap = 0, maxAdvance = 0;
  // Descents are positive distances below the baseline. LoadFace flips the sign of the hhea and
  // typo values, while the win descent is stored as it comes.
  int32_t typoAscent = 0, typoDescent = 0, typoLineGap = 0, winAscent = 0, winDescent = 0;
  int32_t avgWidth = 0, weightClass = 400, strikeSize = 0, strikePos = 0, xHeight = 0, capHeight = 0;
  int32_t underSize = 0, underPos = 0;
  bool italic = false;
  // Null until KerningUnits first runs; an empty vector after that means the face has no pairs.
  std::unique_ptr<std::vector<TKerningPair>> kerningUnits;

  // Returns 0, the missing glyph, when the face has nothing for ch. In a symbol face a plain byte
  // gets a second try in the private area: 0x41 is looked up as 0xF041.
  uint32_t Glyph(uint32_t ch) const {
    hb_codepoint_t g = 0;
    if (hb_font_get_nominal_glyph(hbFont, ch, &g)) return g;
    if (symbol && ch >= 0x20 && ch < 0x100 && hb_font_get_nominal_glyph(hbFont, 0xF000 + ch, &g)) return g;
    return 0;
  }
  // The result is in font units, since hbFont is scaled to the em size.
  int32_t Advance(uint32_t glyph) const { return hb_font_get_glyph_h_advance(hbFont, glyph); }
  const std::vector<TKerningPair>& KerningUnits();
};

namespace {

// Recursive because locked methods call one another: CharWidth holds it while ShownFace takes it
// again, and AddPrivateFontFile does the same with ClearFontCache.
std::recursive_mutex gFontMutex;
FT_Library gFreeType = nullptr;
// Owns every face, keyed by path and face index. Handles and the fallback maps keep raw pointers
// to these faces, so entries must not be erased; the unique_ptr keeps a face's address fixed.
std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>>* gFaces = nullptr;
// GetFont searches this list by request. Ownership is shared, so clearing the list does not end a
// handle that a caller still holds.
std::vector<std::shared_ptr<TFontHandle>>* gHandles = nullptr;

// Document faces and their metric-compatible stand-ins.
struct MetricMapping {
  const char16_t* from;
  const char16_t* to;
};
const MetricMapping kMetricMappings[] = {
    {u"Times New Roman", u"Liberation Serif"},
    {u"Arial", u"Liberation Sans"},
    {u"Courier New", u"Liberation Mono"},
    {u"Calibri", u"Carlito"},
    {u"Cambria", u"Caladea"},
};

// Folds ASCII letters only, and both texts must end together: "ARIAL" matches "Arial", "Arial
// Black" does not.
bool SameTextCaseBlind(const WideString& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

FT_Library FreeType() {
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) throw Exception("The font engine could not be started");
  return gFreeType;
}

// Returns a pointer that gFaces owns, or nullptr when FreeType cannot open the file. A failure is
// not remembered, so a later call tries the file again.
TFontFace* LoadFace(const std::string& path, int index) {
  if (!gFaces) gFaces = new std::map<std::pair<std::string, int>, std::unique_ptr<TFontFace>>();
  auto key = std::make_pair(path, index);
  auto it = gFaces->find(key);
  if (it != gFaces->end()) return it->second.get();
  auto face = std::make_unique<TFontFace>();
  face->path = path;
  face->index = index;
  if (FT_New_Face(FreeType(), path.c_str(), index, &face->ft) != 0) return nullptr;
  face->family = Utf8ToWide(face->ft->family_name ? face->ft->family_name : "");
  face->upem = face->ft->units_per_EM ? face->ft->units_per_EM : 1000;
  // HarfBuzz reads the file through its own blob, independently of the FT_Face. The face keeps a
  // reference, so the local one is released straight away.
  hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
  face->hbFace = hb_face_create(blob, index);
  hb_blob_destroy(blob);
  face->hbFont = hb_font_create(face->hbFace);
  // With the scale equal to the em size HarfBuzz answers in font units, which leaves all rounding
  // to pixels to the handle.
  hb_font_set_scale(face->hbFont, face->upem, face->upem);
  // Cairo does not take ownership of the FT_Face, which therefore has to outlive this object.
  // Hinting is off, so outlines keep their design shape, like the advances scaled from design
  // units.
  face->cairo = cairo_ft_font_face_create_for_ft_face(face->ft, FT_LOAD_NO_HINTING);
  // A font with a symbol map also answers U+F020..U+F0FF for the characters 0x20..0xFF.
  for (int i = 0; i < face->ft->num_charmaps; ++i)
    if (face->ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) face->symbol = true;
  face->italic = (face->ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_HHEA))) {
    face->hheaAscent = hhea->Ascender;
    face->hheaDescent = -hhea->Descender;
    face->hheaLineGap = hhea->Line_Gap;
    face->maxAdvance = hhea->advance_Width_Max;
  } else {
    face->hheaAscent = face->ft->ascender;
    face->hheaDescent = -face->ft->descender;
    // FreeType's descender is negative, so adding it takes the descent off the line height: height
    // 1200, ascender 900 and descender -200 leave a gap of 100.
    face->hheaLineGap = std::max(0, face->ft->height - face->ft->ascender + face->ft->descender);
    face->maxAdvance = face->ft->max_advance_width;
  }
  // The hhea values stand in for the win and typo ones until an OS/2 table replaces them, so this
  // has to come before that table is read.
  face->winAscent = face->typoAscent = face->hheaAscent;
  face->winDescent = face->typoDescent = face->hheaDescent;
  face->typoLineGap = face->hheaLineGap;
  // Strikeout defaults for a face without an OS/2 table: an em of 2048 gives a thickness of 102 at
  // a height of 532.
  face->strikeSize = face->upem / 20;
  face->strikePos = face->upem * 26 / 100;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face->ft, FT_SFNT_OS2))) {
    face->typoAscent = os2->sTypoAscender;
    face->typoDescent = -os2->sTypoDescender;
    face->typoLineGap = os2->sTypoLineGap;
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      face->winAscent = os2->usWinAscent;
      face->winDescent = os2->usWinDescent;
    }
    face->avgWidth = os2->xAvgCharWidth;
    face->weightClass = os2->usWeightClass;
    face->strikeSize = os2->yStrikeoutSize;
    face->strikePos = os2->yStrikeoutPosition;
    // Older versions of the table do not have these two fields; the heights then stay 0.
    if (os2->version >= 2) {
      face->xHeight = os2->sxHeight;
      face->capHeight = os2->sCapHeight;
    }
  }
  face->underSize = face->ft->underline_thickness;
  face->underPos = face->ft->underline_position;
  // Without a usable average the advance of x is taken, or that of glyph 0 if the face has no x.
  // This needs hbFont and the symbol flag, so it comes after both are set.
  if (face->avgWidth == 0) face->avgWidth = face->Advance(face->Glyph('x'));
  // Taken before the move into the map, which leaves the local pointer empty.
  TFontFace* raw = face.get();
  (*gFaces)[key] = std::move(face);
  return raw;
}

struct Resolved {
  std::string path;
  int index = 0;
};

// An empty name becomes Liberation Sans, and a name outside the table comes back unchanged for
// fontconfig to match.
WideString MappedFamily(const WideString& faceName) {
  for (const MetricMapping& m : kMetricMappings)
    if (SameTextCaseBlind(faceName, m.from)) return m.to;
  if (faceName.empty()) return u"Liberation Sans";
  return faceName;
}

// Finds the file and face index for the request's family, weight and slant; height and width play
// no part. Fontconfig returns the nearest font it has, so true does not mean that the named family
// is installed. On false, out is left as it was.
bool Resolve(const TLogFont& log, Resolved& out) {
  if (!FcInit()) return false;
  std::string family = WideToUtf8(MappedFamily(log.FaceName));
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // A weight of 0 counts as 400, and anything else is clamped to 1..1000 before it is converted to
  // fontconfig's own scale, where 700 becomes 200.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(log.Weight ? log.Weight : 400, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, log.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to be done first: they add the configured aliases and
  // fill in the properties not given.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int index = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    // The string belongs to match, so it is copied before the pattern is destroyed.
    out.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    out.index = index;
  }
  FcPatternDestroy(match);
  return ok;
}

// Code points whose pairs are looked at: the scripts of the usual document languages.
const uint32_t kKerningRanges[][2] = {{0x20, 0x7E},   {0xA0, 0x17F},    {0x218, 0x21B},  {0x384, 0x3CE},
                                      {0x400, 0x45F}, {0x2010, 0x2026}, {0x2039, 0x203A}};

// The faces that show the recoded characters of the symbol code page: the two families in their
// order, in the weight and slant asked for, then whatever installed face has the character.
const char16_t* const kShowingFamilies[] = {u"OpenSymbol", u"DejaVu Sans"};
// Keyed by index into kShowingFamilies, weight and italic. A null value records that the search
// failed.
std::map<std::tuple<int, int32_t, bool>, TFontFace*>* gShowingFaces = nullptr;
std::map<uint32_t, TFontFace*>* gCoveringFaces = nullptr;

// Besides the family name, Resolve reads only weight and slant, so these make up the whole key and
// requests of different sizes share an entry. The face may be fontconfig's substitute for the
// family, so the caller still has to check it for the glyph.
TFontFace* ShowingFace(int family, const TLogFont& log) {
  if (!gShowingFaces) gShowingFaces = new std::map<std::tuple<int, int32_t, bool>, TFontFace*>();
  const auto key = std::make_tuple(family, log.Weight, log.Italic);
  auto it = gShowingFaces->find(key);
  if (it != gShowingFaces->end()) return it->second;
  TLogFont wanted = log;
  wanted.FaceName = kShowingFamilies[family];
  Resolved r;
  TFontFace* face = Resolve(wanted, r) ? LoadFace(r.path, r.index) : nullptr;
  (*gShowingFaces)[key] = face;
  return face;
}

// An installed face with a glyph for ch, as fontconfig ranks them; nullptr when none has one.
TFontFace* FaceCovering(uint32_t ch) {
  if (!gCoveringFaces) gCoveringFaces = new std::map<uint32_t, TFontFace*>();
  auto it = gCoveringFaces->find(ch);
  // A null found here is an answer too: it spares another fontconfig search for a character that
  // no face has, until ClearFontCache runs.
  if (it != gCoveringFaces->end()) return it->second;
  TFontFace* face = nullptr;
  if (FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, ch);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    int index = 0;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      TFontFace* found = LoadFace(reinterpret_cast<const char*>(file), index);
      // The best match may still lack the character, since fontconfig always ranks something
      // first; only a face with a real glyph is accepted.
      if (found && found->Glyph(ch) != 0) face = found;
    }
    if (match) FcPatternDestroy(match);
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
  }
  (*gCoveringFaces)[ch] = face;
  return face;
}

// v * mul / div rounded half away from zero, and its floor and ceiling; div > 0.
int64_t RoundRatio(int64_t v, __int128 mul, __int128 div) {
  // Callers pass factors already multiplied by an em size, so the product can outgrow 64 bits.
  const __int128 p = static_cast<__int128>(v) * mul;
  const __int128 a = p < 0 ? -p : p;
  // Works on the magnitude and puts the sign back at the end, so both signs round alike: 5/2 gives
  // (10 + 2) / 4 = 3, and -5/2 gives -3.
  __int128 q = (a * 2 + div) / (2 * div);
  if (q > INT32_MAX) q = INT32_MAX;
  return static_cast<int64_t>(p < 0 ? -q : q);
}
int64_t FloorRatio(int64_t v, __int128 mul, __int128 div) {
  const __int128 p = static_cast<__int128>(v) * mul;
  // Integer division cuts towards zero, so a negative product is rounded up in magnitude: -5/2
  // becomes -((5 + 1) / 2) = -3.
  return static_cast<int64_t>(p >= 0 ? p / div : -((-p + div - 1) / div));
}
int64_t CeilRatio(int64_t v, __int128 mul, __int128 div) { return -FloorRatio(-v, mul, div); }

}  // namespace

// Finds the pairs by shaping text and comparing each advance with the glyph's plain one, so the
// result does not depend on how the font stores its kerning. The work grows with the square of the
// character count, so it is done once per face and the sorted result kept. The caller must hold
// the font mutex.
const std::vector<TKerningPair>& TFontFace::KerningUnits() {
  if (kerningUnits) return *kerningUnits;
  kerningUnits = std::make_unique<std::vector<TKerningPair>>();
  std::vector<uint32_t> chars;
  std::vector<uint32_t> glyphs;
  for (const auto& range : kKerningRanges)
    for (uint32_t c = range[0]; c <= range[1]; ++c) {
      uint32_t g = Glyph(c);
      // Characters without a glyph are dropped, which keeps chars and glyphs parallel: one index
      // serves both.
      if (g == 0) continue;
      chars.push_back(c);
      glyphs.push_back(g);
    }
  // Only pair positioning: every other feature that could replace or move glyphs is off.
  static const char* const kOff[] = {"liga", "clig", "calt", "ccmp", "locl", "rlig", "dlig",
                                     "mark", "mkmk", "rclt", "curs", "dist", "abvm", "blwm"};
  std::vector<hb_feature_t> features;
  hb_feature_t kern;
  hb_feature_from_string("kern", -1, &kern);
  features.push_back(kern);
  for (const char* f : kOff) {
    hb_feature_t feature;
    hb_feature_from_string(f, -1, &feature);
    // A bare tag parses as a feature switched on for the whole text, so the value has to be
    // cleared to switch it off.
    feature.value = 0;
    features.push_back(feature);
  }
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<uint32_t> text;
  // One run per first character: c, x1, c, x2, ... gives the adjustment of c before every xi at
  // the even positions.
  for (size_t i = 0; i < chars.size(); ++i) {
    // For the characters A and V the run of A is A A A V: position 0 shows A before A, and
    // position 2 shows A before V.
    text.clear();
    for (size_t j = 0; j < chars.size(); ++j) {
      text.push_back(chars[i]);
      text.push_back(chars[j]);
    }
    // Clearing also resets direction, script and language, so they are set again for every run.
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), chars[i]);
    // Digits and punctuation belong to no single script; they are shaped as Latin so that the
    // font's Latin kerning applies to them.
    if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED) script = HB_SCRIPT_LATIN;
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    hb_shape(hbFont, buffer, features.data(), static_cast<unsigned>(features.size()));
    unsigned count = 0;
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, nullptr);
    if (count != text.size()) continue;  // the font rewrote glyphs after all: no pairs for it
    int32_t base = Advance(glyphs[i]);
    for (size_t j = 0; j < chars.size(); ++j) {
      // Reads the first glyph of pair j. If shaping put another glyph there, its advance cannot be
      // compared with base and the pair is skipped. With a plain advance of 1200 and a shaped one
      // of 1100 the amount is -100.
      if (info[2 * j].codepoint != glyphs[i]) continue;
      int32_t amount = pos[2 * j].x_advance - base;
      if (amount != 0)
        kerningUnits->push_back({static_cast<uint16_t>(chars[i]), static_cast<uint16_t>(chars[j]), amount});
    }
  }
  hb_buffer_destroy(buffer);
  // Kerning does a binary search in this order, and KerningPairs keeps it when it scales the
  // pairs.
  std::sort(kerningUnits->begin(), kerningUnits->end(), [](const TKerningPair& a, const TKerningPair& b) {
    return a.First != b.First ? a.First < b.First : a.Second < b.Second;
  });
  return *kerningUnits;
}

// Hands out the face's own pointer without adding a reference.
void* FontFaceCairo(TFontFace* face) { return face->cairo; }
bool FontFaceHasColorGlyphs(TFontFace* face) { return FT_HAS_COLOR(face->ft); }
std::recursive_mutex& FontMutex() { return gFontMutex; }

// Sets the vertical ratio scaleMul_/scaleDiv_ from the height, then the horizontal one, then all
// metrics. A negative height is the em size, a positive one the whole cell, and 0 means an em of
// 16 pixels. With an em of 2048 and win values of 1854 + 434, height -16 gives 16/2048 and height
// 20 gives 20/2288. Scale and ScaleX read these fields, so the ratios must be set before any
// metric.
TFontHandle::TFontHandle(const TLogFont& log, TFontFace* face) : log_(log), face_(face) {
  const TFontFace& f = *face;
  if (log.Height < 0) {
    // INT32_MIN has no positive counterpart in 32 bits, so it is replaced by the largest value.
    scaleMul_ = log.Height == INT32_MIN ? INT32_MAX : -log.Height;
    scaleDiv_ = f.upem;
  } else if (log.Height > 0) {
    scaleMul_ = log.Height;
    scaleDiv_ = f.winAscent + f.winDescent > 0 ? f.winAscent + f.winDescent : f.upem;
  } else {
    scaleMul_ = 16;
    scaleDiv_ = f.upem;
  }
  xMul_ = scaleMul_;
  xDiv_ = scaleDiv_;
  if (log.Width > 0) {
    // A requested width is an average character width: with a natural average of 8 pixels, width
    // 12 stretches the horizontal ratio by 12/8. The natural width is at least 1 because it
    // becomes a divisor, and the cap on the request keeps the product within 64 bits.
    int32_t natural = std::max(1, Scale(f.avgWidth));
    xMul_ = int64_t(scaleMul_) * std::min(log.Width, 1 << 20);
    xDiv_ = int64_t(scaleDiv_) * natural;
  }
  tm_.Ascent = Scale(f.winAscent);
  tm_.Descent = Scale(f.winDescent);
  // The sum of two rounded parts can differ from the requested cell height: equal halves at height
  // 5 are 2.5 each, round to 3 and make 6.
  tm_.Height = tm_.Ascent + tm_.Descent;
  tm_.InternalLeading = tm_.Height - Scale(f.upem);
  // The part of the hhea line gap that the win cell does not already cover: a gap of 100 with a
  // win cell of 1150 and an hhea height of 1100 leaves 50 units.
  tm_.ExternalLeading =
      std::max(0, Scale(f.hheaLineGap - ((f.winAscent + f.winDescent) - (f.hheaAscent + f.hheaDescent))));
  tm_.AveCharWidth = ScaleX(f.avgWidth);
  tm_.MaxCharWidth = ScaleX(f.maxAdvance);
  // As in the Windows text metrics, the low bit set means variable pitch, not fixed.
  tm_.PitchAndFamily = FT_IS_FIXED_WIDTH(f.ft) ? 0 : 1;
  // Weight and slant describe the face that was found, whereas underline and strikeout are passed
  // on from the request.
  tm_.Weight = f.weightClass;
  tm_.Italic = f.italic;
  tm_.Underlined = log.Underline;
  tm_.StruckOut = log.StrikeOut;
  tm_.CharSet = f.symbol ? SYMBOL_CHARSET : (log.CharSet == DEFAULT_CHARSET ? ANSI_CHARSET : log.CharSet);

  om_.EmSquare = f.upem;
  om_.Ascent = Scale(f.hheaAscent);
  om_.Descent = Scale(f.hheaDescent);
  om_.LineGap = Scale(f.hheaLineGap);
  om_.TypoAscent = Scale(f.typoAscent);
  om_.TypoDescent = Scale(f.typoDescent);
  om_.TypoLineGap = Scale(f.typoLineGap);
  om_.WinAscent = tm_.Ascent;
  om_.WinDescent = tm_.Descent;
  // Line thicknesses are at least one pixel, so small sizes do not lose the line.
  om_.UnderscoreSize = std::max(1, Scale(f.underSize));
  om_.UnderscorePosition = Scale(f.underPos);
  om_.StrikeoutSize = std::max(1, Scale(f.strikeSize));
  om_.StrikeoutPosition = Scale(f.strikePos);
  om_.XHeight = Scale(f.xHeight);
  om_.CapHeight = Scale(f.capHeight);
  // -1 marks a width not measured yet; 0 is a valid width.
  narrowWidths_.assign(256, -1);
}

// The face is not freed here, as it belongs to gFaces.
TFontHandle::~TFontHandle() = default;

const WideString& TFontHandle::FamilyName() const { return face_->family; }
const std::string& TFontHandle::FilePath() const { return face_->path; }
bool TFontHandle::IsSymbolFont() const { return face_->symbol; }
double TFontHandle::EmPixels() const { return double(scaleMul_) * face_->upem / scaleDiv_; }
double TFontHandle::EmPixelsX() const { return double(xMul_) * face_->upem / double(xDiv_); }

int32_t TFontHandle::ScaleX(int32_t units) const {
  // xMul_ alone can take about 51 bits once a width was requested, so the product needs 128.
  __int128 v = static_cast<__int128>(units) * xMul_;
  __int128 a = v < 0 ? -v : v;
  __int128 q = (a * 2 + xDiv_) / (2 * static_cast<__int128>(xDiv_));
  if (q > INT32_MAX) q = INT32_MAX;
  return static_cast<int32_t>(v < 0 ? -q : q);
}

// Scales another face to the same em size in pixels by swapping the em sizes in the ratio. With
// 16/2048 here and a face of 1000 units per em, 500 units become 500 * 16 * 2048 / (2048 * 1000) =
// 8 pixels.
int32_t TFontHandle::ScaleFaceX(const TFontFace* face, int32_t units) const {
  if (face == face_) return ScaleX(units);
  return static_cast<int32_t>(RoundRatio(units, static_cast<__int128>(xMul_) * face_->upem,
                                         static_cast<__int128>(xDiv_) * face->upem));
}

int32_t TFontHandle::ScaleFaceY(const TFontFace* face, int32_t units) const {
  if (face == face_) return Scale(units);
  return static_cast<int32_t>(RoundRatio(units, static_cast<__int128>(scaleMul_) * face_->upem,
                                         static_cast<__int128>(scaleDiv_) * face->upem));
}

// Returns the place of ch in the 224-entry recoding table, or -1 when ch is shown as it is. 0xF041
// becomes code 0x41 and index 33; a plain 0x41 does so only when recodeBytes_ is set.
int TFontHandle::RecodeIndex(uint32_t ch) const {
  if (!recode_) return -1;
  uint32_t code;
  if (ch >= 0xF020 && ch <= 0xF0FF)
    code = ch - 0xF000;
  else if (recodeBytes_ && ch >= 0x20 && ch <= 0xFF)
    code = ch;
  else
    return -1;
  // A zero entry means that the table has no replacement for this code.
  if (recode_[code - 0x20] == 0) return -1;
  // OpenSymbol keeps the private characters it has glyphs for.
  if (!recodeBytes_ && face_->Glyph(ch) != 0) return -1;
  return static_cast<int>(code - 0x20);
}

// Finds, once per table entry, the face and glyph that show a recoded character: first the two
// showing families, then any covering face, then glyph 0 of the handle's own face. A set Face
// marks the entry as done, so even the last case is not searched again. The array never grows, so
// the returned reference lasts as long as the handle.
const TFontHandle::TShownGlyph& TFontHandle::Shown(int index) const {
  if (!shown_) shown_ = std::make_unique<TShownGlyph[]>(224);
  TShownGlyph& shown = shown_[index];
  if (shown.Face) return shown;
  const uint32_t ch = recode_[index];
  for (int family = 0; family < 2 && !shown.Face; ++family) {
    TFontFace* face = ShowingFace(family, log_);
    if (face && face->Glyph(ch) != 0) shown = {face, face->Glyph(ch)};
  }
  if (!shown.Face) {
    if (TFontFace* face = FaceCovering(ch))
      shown = {face, face->Glyph(ch)};
    else
      shown = {face_, 0};  // nothing has it: the missing glyph of the face itself
  }
  return shown;
}

// All measuring goes through here, so widths and boxes refer to the same glyph. The glyph may be
// 0, and the face may differ from the handle's own, so its units must be scaled with ScaleFaceX or
// ScaleFaceY.
TFontFace* TFontHandle::ShownFace(uint32_t ch, uint32_t& glyph) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  const int index = RecodeIndex(ch);
  if (index < 0) {
    glyph = face_->Glyph(ch);
    return face_;
  }
  const TShownGlyph& shown = Shown(index);
  glyph = shown.Glyph;
  return shown.Face;
}

uint32_t TFontHandle::ShownChar(uint32_t ch) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  const int index = RecodeIndex(ch);
  return index < 0 ? ch : recode_[index];
}

// The reference stays valid after the lock is released, because loaded faces are not removed.
const WideString& TFontHandle::ShownFamily(uint32_t ch) const {
  uint32_t glyph = 0;
  return ShownFace(ch, glyph)->family;
}

int32_t TFontHandle::Scale(int32_t units) const {
  int64_t v = int64_t(units) * scaleMul_;
  // Rounds half away from zero: 3 units at 16/32 give (96 + 32) / 64 = 2, and -3 units give -2.
  int64_t q = (std::abs(v) * 2 + scaleDiv_) / (2 * int64_t(scaleDiv_));
  q = std::min<int64_t>(q, INT32_MAX);
  return static_cast<int32_t>(v < 0 ? -q : q);
}

uint32_t TFontHandle::GlyphIndex(uint32_t ch) const {
  uint32_t glyph = 0;
  ShownFace(ch, glyph);
  return glyph;
}

// True also when another face supplies the glyph of a recoded character.
bool TFontHandle::HasGlyph(uint32_t ch) const { return GlyphIndex(ch) != 0; }

// Widths of the first 256 characters are kept in narrowWidths_. This const method writes to that
// cache, so even the lookup needs the lock.
int32_t TFontHandle::CharWidth(uint32_t ch) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (ch < 256 && narrowWidths_[ch] >= 0) return narrowWidths_[ch];
  uint32_t g = 0;
  const TFontFace* face = ShownFace(ch, g);
  int32_t w = ScaleFaceX(face, face->Advance(g));
  if (ch < 256) narrowWidths_[ch] = w;
  return w;
}

// A, B and C add up to the rounded advance. The ink edges are rounded outwards so that B covers
// all the ink: edges at 1.3 and 7.2 become 1 and 8, and with an advance of 9 that gives A = 1, B =
// 7, C = 1.
TABCWidth TFontHandle::CharABC(uint32_t ch) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  uint32_t g = 0;
  const TFontFace* face = ShownFace(ch, g);
  int32_t advance = ScaleFaceX(face, face->Advance(g));
  hb_glyph_extents_t e{};
  TABCWidth abc;
  // A glyph without ink, such as a space, has its whole advance in C.
  if (!hb_font_get_glyph_extents(face->hbFont, g, &e) || e.width == 0) {
    abc.C = advance;
    return abc;
  }
  // The same ratio as in ScaleFaceX, but unrounded, as the two edges need floor and ceiling.
  const __int128 mul = face == face_ ? __int128(xMul_) : __int128(xMul_) * face_->upem;
  const __int128 div = face == face_ ? __int128(xDiv_) : __int128(xDiv_) * face->upem;
  int64_t left = FloorRatio(e.x_bearing, mul, div);
  int64_t right = CeilRatio(int64_t(e.x_bearing) + e.width, mul, div);
  abc.A = static_cast<int32_t>(left);
  abc.B = static_cast<int32_t>(right - left);
  abc.C = advance - abc.A - abc.B;
  return abc;
}

TGlyphMetrics TFontHandle::GlyphBox(uint32_t ch) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  uint32_t g = 0;
  const TFontFace* face = ShownFace(ch, g);
  TGlyphMetrics m;
  m.CellIncX = ScaleFaceX(face, face->Advance(g));
  hb_glyph_extents_t e{};
  // Without ink only the cell advance is filled in.
  if (!hb_font_get_glyph_extents(face->hbFont, g, &e) || e.width == 0 || e.height == 0) return m;
  const bool own = face == face_;
  const __int128 xMul = own ? __int128(xMul_) : __int128(xMul_) * face_->upem;
  const __int128 xDiv = own ? __int128(xDiv_) : __int128(xDiv_) * face->upem;
  const __int128 yMul = own ? __int128(scaleMul_) : __int128(scaleMul_) * face_->upem;
  const __int128 yDiv = own ? __int128(scaleDiv_) : __int128(scaleDiv_) * face->upem;
  int64_t left = FloorRatio(e.x_bearing, xMul, xDiv);
  int64_t right = CeilRatio(int64_t(e.x_bearing) + e.width, xMul, xDiv);
  int64_t top = CeilRatio(e.y_bearing, yMul, yDiv);
  // HarfBuzz measures upwards from the baseline and gives the height as negative: a top of 1400
  // and a height of -1420 put the bottom at -20, below the baseline.
  int64_t bottom = FloorRatio(int64_t(e.y_bearing) + e.height, yMul, yDiv);
  m.BlackBoxX = static_cast<int32_t>(right - left);
  m.BlackBoxY = static_cast<int32_t>(top - bottom);
  m.Origin = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
  return m;
}

// Adds up the single rounded widths without kerning. An empty text has width 0 but still the full
// line height.
TPoint TFontHandle::TextExtent(WideStringView text) const {
  int64_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t ch = text[i];
    // A surrogate pair is measured as one character: D83D DE00 becomes 0x1F600. A surrogate
    // without its partner is measured by itself.
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    width += CharWidth(ch);
  }
  return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)), tm_.Height};
}

// Scales the face's pairs once per handle and drops those that round to 0 pixels, so small sizes
// have fewer pairs. The reference is valid as long as the handle.
const std::vector<TKerningPair>& TFontHandle::KerningPairs() const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (kerning_) return *kerning_;
  kerning_ = std::make_unique<std::vector<TKerningPair>>();
  // The face's pairs are not those of the characters a recoding face shows.
  if (recodeBytes_) return *kerning_;
  for (const TKerningPair& p : face_->KerningUnits()) {
    int32_t amount = ScaleX(p.Amount);
    if (amount != 0) kerning_->push_back({p.First, p.Second, amount});
  }
  return *kerning_;
}

int32_t TFontHandle::Kerning(uint32_t first, uint32_t second) const {
  // Pairs hold 16-bit characters; without this test a larger one would be cut down and could match
  // a wrong pair.
  if (first > 0xFFFF || second > 0xFFFF) return 0;
  const std::vector<TKerningPair>& pairs = KerningPairs();
  TKerningPair key{static_cast<uint16_t>(first), static_cast<uint16_t>(second), 0};
  auto it = std::lower_bound(pairs.begin(), pairs.end(), key, [](const TKerningPair& a, const TKerningPair& b) {
    return a.First != b.First ? a.First < b.First : a.Second < b.Second;
  });
  if (it != pairs.end() && it->First == key.First && it->Second == key.Second) return it->Amount;
  return 0;
}

// Tag 0 returns the whole font data. A table that the font does not have gives an empty vector.
std::vector<uint8_t> TFontHandle::FontTable(uint32_t tag) const {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  hb_blob_t* blob = tag == 0 ? hb_face_reference_blob(face_->hbFace) : hb_face_reference_table(face_->hbFace, tag);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::vector<uint8_t> bytes(data, data + length);
  hb_blob_destroy(blob);
  return bytes;
}

// Equal requests share one handle until ClearFontCache runs. If the request leads to no usable
// face, a default request is tried, and the exception comes only when that fails too.
std::shared_ptr<TFontHandle> GetFont(const TLogFont& font) {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (!gHandles) gHandles = new std::vector<std::shared_ptr<TFontHandle>>();
  for (const auto& h : *gHandles)
    if (h->LogFont() == font) return h;
  Resolved r;
  TFontFace* face = nullptr;
  if (Resolve(font, r)) face = LoadFace(r.path, r.index);
  if (!face) {
    TLogFont fallback;
    if (Resolve(fallback, r)) face = LoadFace(r.path, r.index);
  }
  if (!face) throw Exception("No usable font is installed");
  // The handle keeps the original request even when the fallback supplied the face, so the next
  // equal request finds it in the list.
  std::shared_ptr<TFontHandle> handle(new TFontHandle(font, face));
  // A face of the symbol code page that no font with a symbol map stands in for is recoded.
  const TSymbolFaceMap map = SymbolFaceMap(font.FaceName);
  if (map.Table && !face->symbol) {
    handle->recode_ = map.Table;
    handle->recodeBytes_ = map.Bytes;
  }
  gHandles->push_back(handle);
  return handle;
}

// Returns null for a name without a symbol table, and also when the handle found does not recode.
std::shared_ptr<TFontHandle> RecodedSymbolFace(const WideString& faceName) {
  if (!SymbolFaceMap(faceName).Table) return nullptr;
  TLogFont log;
  log.FaceName = faceName;
  std::shared_ptr<TFontHandle> font = GetFont(log);
  return font->Recodes() ? font : nullptr;
}

// Gives the family of the face that would really be opened, which may differ from the name asked
// for; empty when nothing can be loaded.
WideString ResolveFontFamily(const WideString& faceName) {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  TLogFont log;
  log.FaceName = faceName;
  Resolved r;
  if (!Resolve(log, r)) return WideString();
  TFontFace* face = LoadFace(r.path, r.index);
  return face ? face->family : WideString();
}

WideString MetricCompatibleFamily(const WideString& faceName) { return MappedFamily(faceName); }

std::vector<WideString> ListScalableFamilies() {
  std::vector<WideString> names;
  if (!FcInit()) return names;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // Only the first family name of each font is read, and names starting with '@' are left out.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && family[0] != '@')
        names.push_back(Utf8ToWide(reinterpret_cast<const char*>(family)));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(names.begin(), names.end());
  // unique removes only neighbouring repeats, so the names must be sorted first.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<TFontFamilyInfo> EnumScalableFamilies() {
  std::vector<TFontFamilyInfo> list;
  if (!FcInit()) return list;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SPACING, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family || family[0] == '@')
      continue;
    TFontFamilyInfo info;
    info.Name = Utf8ToWide(reinterpret_cast<const char*>(family));
    int spacing = FC_PROPORTIONAL;
    // A font without a spacing entry leaves FixedPitch at its initial value.
    if (FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch)
      info.FixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
    FcCharSet* chars = nullptr;
    // Fonts of the symbol code page have their glyphs at U+F020..U+F0FF and no letters.
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
        FcCharSetHasChar(chars, 0xF041) && !FcCharSetHasChar(chars, 'A'))
      info.CharSet = SYMBOL_CHARSET;
    list.push_back(info);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(list.begin(), list.end(),
            [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) { return a.Name < b.Name; });
  // The styles of a family collapse into one record, so its pitch and character set come from a
  // single one of its fonts.
  list.erase(std::unique(list.begin(), list.end(),
                         [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) { return a.Name == b.Name; }),
             list.end());
  return list;
}

// Makes GetFont resolve each request afresh. gFaces stays as it is, because handles still in use
// point into it.
void ClearFontCache() {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (gHandles) gHandles->clear();
  // Another font may now show the recoded characters.
  if (gShowingFaces) gShowingFaces->clear();
  if (gCoveringFaces) gCoveringFaces->clear();
}

namespace {
// The paths this process added, kept so that they can be registered again whenever fontconfig's
// set of application fonts is emptied.
std::vector<std::string>& PrivateFontFiles() {
  static auto* files = new std::vector<std::string>();  // lives to the end of the process
  return *files;
}
}  // namespace

// The path is recorded and the caches cleared only after fontconfig has accepted the file; on
// false neither has changed.
bool AddPrivateFontFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (!FcInit()) return false;
  // Only a file that FreeType can open as a font is offered to fontconfig.
  FT_Face probe = nullptr;
  if (FT_New_Face(FreeType(), path.c_str(), 0, &probe) != 0) return false;
  // The probe only tests the file; LoadFace opens its own face when the font is first used.
  FT_Done_Face(probe);
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
  PrivateFontFiles().push_back(path);
  ClearFontCache();
  return true;
}

// True means that the fonts were read again and the caches dropped, so handles obtained earlier
// may no longer match what GetFont would return.
bool ReloadChangedSystemFonts() {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  if (FcConfigUptoDate(nullptr)) return false;
  // A new configuration reads the font folders again; it starts without this process's own fonts.
  if (!FcInitReinitialize()) return false;
  // The current configuration is asked for only after the restart, since the restart replaces it.
  for (const std::string& f : PrivateFontFiles())
    FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(f.c_str()));
  ClearFontCache();
  return true;
}

// A path that was never added is ignored, and the caches stay. Faces already loaded from the file
// remain usable.
void RemovePrivateFontFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(gFontMutex);
  auto& files = PrivateFontFiles();
  auto it = std::find(files.begin(), files.end(), path);
  if (it == files.end()) return;
  // Erased before the loop below, which would otherwise register the file again.
  files.erase(it);
  // Fontconfig forgets application fonts only all at once: the others are added again.
  FcConfigAppFontClear(FcConfigGetCurrent());
  for (const std::string& f : files)
    FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(f.c_str()));
  ClearFontCache();
}
