// Small process-wide services: colour schemes and palettes with colour names, shared tab
// tables, keyboard layouts, and the languages with the user's language history.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ColorScheme.h"
#include "foundation/Containers.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/StringList.h"

class TBitmap;
class TCanvas;
class TPar;
class TSettingsStorage;

// ----- Colours ----------------------------------------------------------------------------------

constexpr int kColorRoles = 15;

// A scheme role's colour, or the role's default when it is not set (role 14 unset: role 3).
// (TColorScheme itself, with its stored form, is the foundation's.)
int32_t GetSchemeColor(const TColorScheme& scheme, int role);

// A solid brush of one colour (the drawing layer's brush object is attached when painting).
struct TSolidBrush {
  int32_t Color = 0;
};

class TPaletteColor : public TObject {
 public:
  int32_t Color = 0;
  const TSolidBrush& GetBrush();
  void SetColor(int32_t color);
  bool HasBrush() const { return brush_ != nullptr; }

 private:
  std::unique_ptr<TSolidBrush> brush_;
};

class TColorPalette : public TObject {
 public:
  TPaletteColor Entries[kColorRoles];
  void SetScheme(const TColorScheme& scheme);
};

class TColorManager : public TObject {
 public:
  TColorManager();
  ~TColorManager() override;
  std::unique_ptr<TColorPalette> ScreenPalette;
  TColorPalette* GetPrintPalette();
  // The colour scheme of the interface (set by the colour modes).
  TColorScheme CurrentScheme;

 private:
  std::unique_ptr<TColorPalette> printPalette_;
  friend void RefreshPalettes();
};

void UseScreenPalette();
void UsePrintPalette();
void RefreshPalettes();
int32_t GetPaletteColor(int role);
// The screen palette is the current one (not the printing palette).
bool ScreenPaletteCurrent();
// The current colour scheme gives formatting marks a colour of their own.
bool MarksColourDefined();
int32_t ContrastToBackground(int32_t color);
int32_t ContrastToGivenBackground(int32_t color, int32_t background);
WideString GetColorName(int32_t color);

// ----- Illustrations in the palette colours ------------------------------------------------------

// Illustrations of picture wrapping (0-6, 36 x 36 pixels) and position (0-8, 40 x 56 pixels),
// made from the PNG resource "CAT" on first use and kept until FreeIllustrations; null for a
// number out of range.
TBitmap* GetWrapIllustration(int style);
TBitmap* GetPositionIllustration(int position);
void FreeIllustrations();
// The full-size canvases before reduction (for tests).
std::unique_ptr<TBitmap> DrawWrapIllustration(int style);
std::unique_ptr<TBitmap> DrawPositionIllustration(int position);

struct TNamedColor {
  int32_t Color;
  const char* Name;
};
constexpr int kNamedColorCount = 139;
extern const TNamedColor NamedColors[kNamedColorCount];

// ----- Tab tables -------------------------------------------------------------------------------

enum TTabAlign { tabLeft = 0, tabCenter = 1, tabRight = 2, tabDecimal = 3, tabBar = 4, tabList = 6 };
enum TTabLeader { tlNone = 0, tlDots = 1, tlHyphens = 2, tlUnderline = 3 };

uint32_t PackTabStop(int32_t position, int32_t alignment, int32_t leader);
void UnpackTabStop(uint32_t word, int32_t& position, int32_t& alignment, int32_t& leader);
// The tab-stop limit of a table (a process-wide setting).
extern int32_t TabStopLimit;

class TTabTable : public TList {
 public:
  uint32_t Stop(int32_t i) const { return static_cast<uint32_t>(Items[i]); }
  int32_t IndexOfPos(int32_t position) const;
  bool Contains(int32_t position) const { return IndexOfPos(position) >= 0; }
  void Add(uint32_t word);
  void AddTabStop(int32_t position, int32_t alignment, int32_t leader);
  void RemovePos(int32_t position);
  void Sort();
  uint32_t NextTabStop(int32_t x) const;
  bool SameStops(const TTabTable& other) const;
};

class TTabManager : public TList {
 public:
  TTabManager();
  ~TTabManager() override;
  TTabTable* Table(int32_t index) const { return index >= 0 && index < Count ? Get<TTabTable>(index) : nullptr; }
  // The index of a table with the same stops, added when there is none (0 for no stops). Found
  // through a hash of the stops: readers intern one table per paragraph.
  int32_t Intern(const TTabTable& table);
  // Fills EffectiveTabs with the stops of a paragraph (explicit ones, then default ones).
  const TTabTable& GetEffectiveTabs(const TPar& par);
  TTabTable EffectiveTabs;
  int32_t CachedIndex;
  int32_t CachedInterval;

 private:
  int32_t cachedRight_ = 0;
  // Tables by the hash of their stops, for the tables 1..indexed_ - 1 (tables added to the list
  // another way are hashed when Intern next runs).
  std::unordered_multimap<uint64_t, int32_t> byStops_;
  int32_t indexed_ = 1;
};

// ----- Keyboard layouts -------------------------------------------------------------------------

class TLayoutManager : public TList {
 public:
  TLayoutManager();
  ~TLayoutManager() override;
  int32_t CurrentIndex = 0;
  // The XKB layout names ("us", "de" ...) of the items, in the same order.
  std::vector<std::string> Names;
  void Refresh();
  int32_t IndexOfLanguage(int32_t language) const;
  uint32_t Layout(int32_t i) const { return static_cast<uint32_t>(Items[i]); }
};

// The ANSI code page of the current keyboard layout's language.
int KeyboardCodePage();
// The language id an XKB layout name stands for (0x0409 for "us" ...); 0 when unknown.
int32_t LanguageOfXkbLayout(std::string_view name);
// The character the key producing ch in the source layout (with Shift when needed) produces in
// the target layout; ch itself when there is none.
char16_t CharInOtherLayout(char16_t ch, uint32_t source, uint32_t target);

// ----- Languages --------------------------------------------------------------------------------

class TLangManager : public TObject {
 public:
  TLangManager();
  // Names, each with its language id as object; sorted. Built on first use: asking for the name
  // of every language is a good part of start-up, and the first window shows none of them.
  const TStringList& Languages() const;
  TList History;  // at most 8 ids, most recent first
  void FillLanguageList(TStringList& list, bool withNeutral, int32_t current) const;
  void AddToHistory(int32_t language);
  // Draws one item of a language list: the spelling glyph when a checker exists, the name, and
  // with the flag the separator line under the history.
  void DrawLanguageItem(int32_t language, TCanvas& canvas, bool withSeparator, const TRect& rect) const;
  // Writes the history as [LangHistory] Count, A, B ...
  void SaveHistory(TSettingsStorage& store) const;
  void LoadHistory(TSettingsStorage* store);
  WideString LanguageName(int32_t language) const;

 private:
  mutable TStringList languages_;
  mutable bool languagesBuilt_ = false;
};

struct TLangSpecificFlags {
  int32_t PrimaryLanguage;
  int32_t OptionCount;
  const char* Captions[3];
};
extern const TLangSpecificFlags LangSpecificFlags[2];
int32_t IndexOfLangSpecificFlags(int32_t primaryLanguage);
