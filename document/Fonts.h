// Fonts that documents name: the registry of face names (TRegFont), the font manager, and the
// shared font objects that measure text for layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/CharFormat.h"
#include "document/Objects.h"
#include "foundation/Containers.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/StringList.h"

// One known face name. A character format names it by handle (attribute 0), so fonts compare
// by identity. Entries are never removed.
class TRegFont : public THandled<TRegFont> {
 public:
  explicit TRegFont(const WideString& name) : FaceName(name) {}
  ~TRegFont() override;
  WideString FaceName;
  int32_t CharSet = 0;
  int32_t PitchAndFamily = 0;
  bool Installed = false;
  bool InCollection = false;  // among the names of the system's font collection
  // A symbol font (character set 2). An installed family is tested on first need, when its face
  // is opened anyway; enumerating the system's fonts opens none.
  bool IsSymbol();
  void SetSymbol(bool symbol) {
    symbol_ = symbol;
    symbolKnown_ = true;
  }
  void ForgetSymbol() { symbolKnown_ = false; }
  // Cached font data for embedding; dropped when fonts are enumerated again.
  std::unique_ptr<TObject> FontData;
  std::unique_ptr<TObject> FontTables;
  // Documents using the font are not tracked (set for fonts every document uses).
  bool Untracked = false;
  // Serial numbers of the documents that use the font, sorted.
  TList UsedBy;
  // The face that measures glyph coverage (made on first use), and what it answered so far:
  // two bit sets over the 16-bit characters, "asked" then "has a glyph".
  std::shared_ptr<TFontHandle> GlyphFace;
  std::unique_ptr<uint8_t[]> GlyphBits;
  void AddUser(int32_t docSerial);

 private:
  bool symbol_ = false;
  bool symbolKnown_ = true;
};

// The registry: face name -> entry (sorted, case-insensitive).
TStringList& FontRegistry();
// The entry of a name; an unknown name gets a new, not installed entry.
TRegFont* FindInstalledFont(const WideString& name, int32_t charSet);
// The entries of several names with their character sets, as FindInstalledFont gives them one by
// one; the new ones join the registry together (a file's font table may name many thousands).
std::vector<TRegFont*> FindInstalledFonts(const std::vector<std::pair<WideString, int32_t>>& names);
// The entry's handle for a character format (0 for nullptr).
inline int32_t FontHandle(const TRegFont* font) { return font ? static_cast<int32_t>(font->Handle) : 0; }
inline TRegFont* FontOfHandle(int32_t handle) { return HandleTo<TRegFont>(static_cast<THandle32>(handle)); }
// Fills a list with the favourite fonts, then (unless limited to favourites) every other
// installed one; each with its entry as object.
void FillFontNameList(TStringList& list);
// Checks a face name typed by the user (see the definition).
bool ValidateFontName(int32_t& font, const WideString& name);

// Whether the face of an entry has a glyph for a character.
bool FontHasGlyph(TRegFont* font, char16_t ch);
// The names tried for characters a font lacks, after the document's own fonts and the favourites.
extern const char16_t* const FallbackFontNames[9];
// The font (a TRegFont handle) that displays ch when font lacks it: the first of the fonts the
// document uses, the favourite fonts, the fallback names (when installed) and every installed
// font that has it; 0 when the font has the character, is a symbol font, or nothing has it.
// Answers are cached per document, font and character.
int32_t ChooseFallbackFont(const TDoc* doc, int32_t font, char16_t ch);
// Drops the cached answers (the font list changed), or those of one document.
void ClearFallbackFontCache();
void ForgetFallbackFonts(int32_t docSerial);

// The four default entries, looked up when the manager is created.
extern TRegFont* ArialFont;
extern TRegFont* TimesFont;
extern TRegFont* SymbolFont;
extern TRegFont* WingdingsFont;

// The font manager: private font files of a portable copy, the favourite fonts, the family and
// face names of the system's font collection with their packed attributes.
class TFontManager : public TObject {
 public:
  TFontManager();
  ~TFontManager() override;
  std::vector<std::string> PrivateFontFiles;
  TStringList Favourites;  // sorted
  TStringList Collection;  // sorted; object: weight / 10 << 8 | stretch << 16 | style << 24
  // Enumerates the installed fonts into the registry (also after a system font change).
  void EnumerateFonts();
};

// Drops what depends on the installed fonts and enumerates them again.
void RebuildFonts();

// ----- Shared fonts -----------------------------------------------------------------------------

class TCanvas;
class TDoc;

// A font made for one character format at one pixel height, shared by everything that measures
// or draws text in that format. Owned by the shared-font list.
class TSharedFont : public TObject {
 public:
  TSharedFont(const TCharFormat& description, int32_t height);
  ~TSharedFont() override;
  std::shared_ptr<TFontHandle> Font;
  int32_t Descent = 0;        // below the baseline, with the lower half of the line gap
  int32_t LineHeight = 0;     // adjusted ascent + descent
  int32_t BaselineShift = 0;  // adjusted ascent - the font's ascent
  TList WideCodes;            // characters from 256 up, sorted
  TList WideWidths;           // their advance widths
  int32_t UseCount = 0;
  TCharFormat Description;  // attribute 1 holds the pixel height
  int32_t MetricsHeight = 0, MetricsAscent = 0, MetricsDescent = 0, InternalLeading = 0, ExternalLeading = 0,
          AveCharWidth = 0, MaxCharWidth = 0, Weight = 0;
  int32_t NarrowWidths[256];

  TLogFont Log;
  int32_t GetCharWidth(char16_t ch);
  // The advance of a code point, also one beyond the 16-bit range (a surrogate pair's).
  int32_t GetCodePointWidth(uint32_t codePoint);
  // Two shared fonts are the same for equal font entry, height, bold, italic and scale.
  bool Matches(const TCharFormat& description, int32_t height) const;

 private:
  int32_t Measure(uint32_t ch) const;
};

// Finds or makes the shared font of a format at a pixel height, counts a use and makes it
// current; with select, the canvas takes its logical font.
TSharedFont* SelectSharedFont(const TCharFormat& description, int32_t height, bool select, TCanvas* canvas);
TSharedFont* CurrentSharedFont();
int32_t SharedFontCount();
// Keeps the most used fonts (the main window's cache trimming keeps 128).
void TrimSharedFonts(int32_t keep);
// Drops every shared font and kerning table (a font change).
void ClearSharedFonts();

// The kerning pairs of one font description and height: 8-byte records of first character,
// second character (16 bits each) and amount (signed 32 bits), sorted by first then second.
class TKerningPairs : public TMemory {
 public:
  int32_t Count() const { return Size / 8; }
  int32_t GetKerning(char16_t first, char16_t second) const;
  TCharFormat Description;
  int32_t Height = 0;
};

TKerningPairs* GetKerningPairs(const TCharFormat& description, int32_t height, TCanvas* canvas);
