/*
 * Resolves colour schemes into palettes, names colours, and keeps tab stops packed in 32-bit words
 * with equal tables shared. A scheme passes through GetSchemeColor into the entries of a palette,
 * and readers take colours by role from whichever palette CurrentPalette points to, the screen's
 * or the printer's. That pointer and the OnColorSchemeApplied hook are process-wide and are set
 * and cleared by TColorManager. For tabs, TTabManager::Intern turns a table into an index that
 * paragraph formats can hold, and GetEffectiveTabs turns that index back into explicit stops
 * followed by default ones, cached for the last combination asked for.
 */
#include "document/Managers.h"

#include <algorithm>
#include <cstdio>

#include "document/Document.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Texts.h"
#include "foundation/ColorModes.h"
#include "foundation/Utils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/WorkCount.h"

// ---------------------------------------------------------------------------------------------
// Colour schemes

int32_t GetSchemeColor(const TColorScheme& scheme, int role) {
  // A role outside 0..14 gives 0, which is black, so callers need no range check of their own.
  if (role < 0 || role >= kColorRoles) return 0;
  // -1 marks a role as not set; other values, 0 included, are taken as the colour.
  if (scheme.Roles[role] != -1) return scheme.Roles[role];
  switch (role) {
    case 0:
    case 2:
    case 10:
    case 11:
      return SystemWindowTextColor();
    case 3:
    case 9:
      return SystemWindowColor();
    case 1:
      return 0xF7DFC8;
    case 4:
      return 0xB0B0B0;
    case 5:
      return 0xF8F8F8;
    case 6:
      return 0xA0A0A0;
    case 7:
      return 0xF0F0F0;
    case 8:
      return 0xC0C0C0;
    case 12:
      return 0xA0A0A0;
    case 13:
      return 0x0000FF;
    case 14:
      // Follows role 3 whether that is set or falls back to the system colour. Role 3 never refers
      // back to 14, so the recursion ends after one step.
      return GetSchemeColor(scheme, 3);
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Palettes

const TSolidBrush& TPaletteColor::GetBrush() {
  // Made on first request with the colour of that moment. Change the colour through SetColor,
  // since a direct write to Color would leave an existing brush in the old one.
  if (!brush_) brush_ = std::make_unique<TSolidBrush>(TSolidBrush{Color});
  return *brush_;
}

void TPaletteColor::SetColor(int32_t color) {
  // Dropping the brush ends references handed out by GetBrush; setting the same colour again keeps
  // them valid.
  if (color != Color) brush_.reset();
  Color = color;
}

// Unset roles are resolved here and stored as plain colours, so a changed system colour reaches
// the entries only with the next SetScheme.
void TColorPalette::SetScheme(const TColorScheme& scheme) {
  for (int i = 0; i < kColorRoles; ++i) {
    Entries[i].SetColor(GetSchemeColor(scheme, i));
  }
}

namespace {

// Points into the colour manager and owns nothing. It is null before the manager exists and after
// it is gone; the readers below then select the screen palette first.
TColorPalette* CurrentPalette = nullptr;

// Colours hold red in the low byte, so 0xF1CDA8 is red 0xA8, green 0xCD, blue 0xF1. Role 3 is
// fixed to white here, so the printed background does not follow the system window colour.
TColorScheme PrintScheme() {
  TColorScheme s;
  s.Roles[0] = 0;
  s.Roles[1] = 0xF1CDA8;
  s.Roles[2] = 0;
  s.Roles[3] = 0xFFFFFF;
  s.Roles[4] = 0xB0B0B0;
  s.Roles[5] = 0x808080;
  s.Roles[6] = 0;
  s.Roles[14] = 0;
  return s;
}

}  // namespace

// The scheme must be copied before SetScheme reads it, and the palette filled before it becomes
// the current one.
TColorManager::TColorManager() : ScreenPalette(std::make_unique<TColorPalette>()) {
  CurrentScheme.Assign(*CurrentColorMode().Scheme);
  ScreenPalette->SetScheme(CurrentScheme);
  CurrentPalette = ScreenPalette.get();
  // Applying a colour mode hands its scheme to the palettes.
  OnColorSchemeApplied = [](const TColorScheme& scheme) {
    // The new scheme has to be stored first, because RefreshPalettes reads it from the manager.
    ColorManager()->CurrentScheme.Assign(scheme);
    RefreshPalettes();
  };
}

// Runs before the members are destroyed, so the palettes can still be compared with
// CurrentPalette. Without the two resets the hook and the pointer would outlive the manager.
TColorManager::~TColorManager() {
  OnColorSchemeApplied = nullptr;
  if (CurrentPalette == ScreenPalette.get() || CurrentPalette == printPalette_.get()) CurrentPalette = nullptr;
}

// Built on first use and owned by the manager. Later refreshes refill the same object, so the
// pointer stays good for the manager's lifetime.
TColorPalette* TColorManager::GetPrintPalette() {
  if (!printPalette_) {
    printPalette_ = std::make_unique<TColorPalette>();
    printPalette_->SetScheme(PrintScheme());
  }
  return printPalette_.get();
}

void UseScreenPalette() { CurrentPalette = ColorManager()->ScreenPalette.get(); }

// The choice holds for the whole process until UseScreenPalette is called, so code that prints has
// to switch back afterwards.
void UsePrintPalette() { CurrentPalette = ColorManager()->GetPrintPalette(); }

// Refills both palettes in place, which keeps CurrentPalette valid, and leaves a print palette
// nobody has asked for unbuilt. The windows come last so that they find the new colours.
void RefreshPalettes() {
  TColorManager* m = ColorManager();
  m->ScreenPalette->SetScheme(m->CurrentScheme);
  if (m->printPalette_) m->printPalette_->SetScheme(PrintScheme());
  RefreshAllDocWindows();
}

bool ScreenPaletteCurrent() {
  if (!CurrentPalette) UseScreenPalette();
  return CurrentPalette == ColorManager()->ScreenPalette.get();
}

// Reads the raw role, since GetSchemeColor would replace an unset one with its default. The answer
// concerns the interface scheme even while the print palette is current.
bool MarksColourDefined() { return ColorManager()->CurrentScheme.Roles[2] != -1; }

int32_t GetPaletteColor(int role) {
  if (!CurrentPalette) UseScreenPalette();
  // Only the remainder counts, so 131 reads role 3. A negative role keeps its sign under % and is
  // caught by the range check.
  role %= 128;
  if (role < 0 || role >= kColorRoles) return 0;
  return CurrentPalette->Entries[role].Color;
}

// Role 3 comes from the current palette, so the same colour may be adjusted differently for screen
// and print.
int32_t ContrastToBackground(int32_t color) {
  return static_cast<int32_t>(
      EnsureColorContrast(static_cast<TColor>(color), static_cast<TColor>(GetPaletteColor(3)), 32));
}

int32_t ContrastToGivenBackground(int32_t color, int32_t background) {
  if (background == kAutoColor) background = GetPaletteColor(3);
  return static_cast<int32_t>(EnsureColorContrast(static_cast<TColor>(color), static_cast<TColor>(background), 32));
}

// Must stay in ascending order of Color with each value once, because GetColorName searches it by
// halving. A new name goes in at its sorted place and kNamedColorCount rises with it; a count
// larger than the list would leave zero entries at the end and break the order.
const TNamedColor NamedColors[kNamedColorCount] = {
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x00008B, "Dark Red"},
    {0x0000FF, "Red"},
    {0x0045FF, "Orange Red"},
    {0x006400, "Dark Green"},
    {0x008000, "Green"},
    {0x008080, "Olive"},
    {0x008CFF, "Dark Orange"},
    {0x00A5FF, "Orange"},
    {0x00D7FF, "Gold"},
    {0x00FC7C, "Lawn Green"},
    {0x00FF00, "Lime"},
    {0x00FF7F, "Chartreuse"},
    {0x00FFFF, "Yellow"},
    {0x0B86B8, "Dark Golden Rod"},
    {0x13458B, "Saddle Brown"},
    {0x1E69D2, "Chocolate"},
    {0x20A5DA, "Golden Rod"},
    {0x2222B2, "Fire Brick"},
    {0x228B22, "Forest Green"},
    {0x238E6B, "Olive Drab"},
    {0x2A2AA5, "Brown"},
    {0x2D52A0, "Sienna"},
    {0x2F6B55, "Dark Olive Green"},
    {0x2FFFAD, "Green Yellow"},
    {0x32CD32, "Lime Green"},
    {0x32CD9A, "Yellow Green"},
    {0x3C14DC, "Crimson"},
    {0x3F85CD, "Peru"},
    {0x4763FF, "Tomato"},
    {0x4F4F2F, "Dark Slate Gray"},
    {0x507FFF, "Coral"},
    {0x578B2E, "Sea Green"},
    {0x5C5CCD, "Indian Red"},
    {0x60A4F4, "Sandy Brown"},
    {0x696969, "Dim Gray"},
    {0x6BB7BD, "Dark Khaki"},
    {0x701919, "Midnight Blue"},
    {0x71B33C, "Medium Sea Green"},
    {0x7280FA, "Salmon"},
    {0x7A96E9, "Dark Salmon"},
    {0x7AA0FF, "Light Salmon"},
    {0x7FFF00, "Spring Green"},
    {0x800000, "Navy"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0x8080F0, "Light Coral"},
    {0x82004B, "Indigo"},
    {0x8515C7, "Medium Violet Red"},
    {0x87B8DE, "Burly Wood"},
    {0x8B0000, "Dark Blue"},
    {0x8B008B, "Dark Magenta"},
    {0x8B3D48, "Dark Slate Blue"},
    {0x8B8B00, "Dark Cyan"},
    {0x8CB4D2, "Tan"},
    {0x8CE6F0, "Khaki"},
    {0x8F8FBC, "Rosy Brown"},
    {0x8FBC8F, "Dark Sea Green"},
    {0x908070, "Slate Gray"},
    {0x90EE90, "Light Green"},
    {0x9314FF, "Deep Pink"},
    {0x9370DB, "Pale Violet Red"},
    {0x98FB98, "Pale Green"},
    {0x993366, "Rebecca Purple"},
    {0x998877, "Light Slate Gray"},
    {0x9AFA00, "Medium Spring Green"},
    {0xA09E5F, "Cadet Blue"},
    {0xA9A9A9, "Dark Gray"},
    {0xAAB220, "Light Sea Green"},
    {0xAACD66, "Medium Aqua Marine"},
    {0xAAE8EE, "Pale Golden Rod"},
    {0xADDEFF, "Navajo White"},
    {0xB3DEF5, "Wheat"},
    {0xB469FF, "Hot Pink"},
    {0xB48246, "Steel Blue"},
    {0xB5E4FF, "Moccasin"},
    {0xB9DAFF, "Peach Puff"},
    {0xC0C0C0, "Silver"},
    {0xC1B6FF, "Light Pink"},
    {0xC4E4FF, "Bisque"},
    {0xCBC0FF, "Pink"},
    {0xCC3299, "Dark Orchid"},
    {0xCCD148, "Medium Turquoise"},
    {0xCD0000, "Medium Blue"},
    {0xCD5A6A, "Slate Blue"},
    {0xCDEBFF, "Blanched Almond"},
    {0xCDFAFF, "Lemon Chiffon"},
    {0xD0E040, "Turquoise"},
    {0xD1CE00, "Dark Turquoise"},
    {0xD2FAFA, "Light Golden Rod Yellow"},
    {0xD30094, "Dark Violet"},
    {0xD355BA, "Medium Orchid"},
    {0xD3D3D3, "Light Gray"},
    {0xD4FF7F, "Aquamarine"},
    {0xD5EFFF, "Papaya Whip"},
    {0xD670DA, "Orchid"},
    {0xD7EBFA, "Antique White"},
    {0xD8BFD8, "Thistle"},
    {0xDB7093, "Medium Purple"},
    {0xDCDCDC, "Gainsboro"},
    {0xDCF5F5, "Beige"},
    {0xDCF8FF, "Cornsilk"},
    {0xDDA0DD, "Plum"},
    {0xDEC4B0, "Light Steel Blue"},
    {0xE0FFFF, "Light Yellow"},
    {0xE16941, "Royal Blue"},
    {0xE1E4FF, "Misty Rose"},
    {0xE22B8A, "Blue Violet"},
    {0xE6D8AD, "Light Blue"},
    {0xE6E0B0, "Powder Blue"},
    {0xE6F0FA, "Linen"},
    {0xE6F5FD, "Old Lace"},
    {0xEBCE87, "Sky Blue"},
    {0xED9564, "Cornflower Blue"},
    {0xEE687B, "Medium Slate Blue"},
    {0xEE82EE, "Violet"},
    {0xEEEEAF, "Pale Turquoise"},
    {0xEEF5FF, "Sea Shell"},
    {0xF0FAFF, "Floral White"},
    {0xF0FFF0, "Honey Dew"},
    {0xF0FFFF, "Ivory"},
    {0xF5F0FF, "Lavender Blush"},
    {0xF5F5F5, "White Smoke"},
    {0xFACE87, "Light Sky Blue"},
    {0xFAE6E6, "Lavender"},
    {0xFAFAFF, "Snow"},
    {0xFAFFF5, "Mint Cream"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Magenta"},
    {0xFF901E, "Dodger Blue"},
    {0xFFBF00, "Deep Sky Blue"},
    {0xFFF8F0, "Alice Blue"},
    {0xFFF8F8, "Ghost White"},
    {0xFFFF00, "Aqua"},
    {0xFFFFE0, "Light Cyan"},
    {0xFFFFF0, "Azure"},
    {0xFFFFFF, "White"},
};

WideString GetColorName(int32_t color) {
  // The automatic colour is a marker and not an RGB value, so it is answered before the search.
  if (color == kAutoColor) return Utf8ToWide(TextAutoColor());
  int lo = 0, hi = kNamedColorCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (NamedColors[mid].Color < color)
      lo = mid + 1;
    else if (NamedColors[mid].Color > color)
      hi = mid - 1;
    else
      return Utf8ToWide(NamedColors[mid].Name);
  }
  // A colour without a name is written as its red, green and blue parts, lowest byte first:
  // 0x123456 gives 86, 52, 18.
  return FormatW(Utf8ToWide(TextRGB()), {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF});
}

// ---------------------------------------------------------------------------------------------
// Tab tables

int32_t TabStopLimit = 50;

// Bits 0-23 hold the position, 24-27 the alignment and 28-31 the leader: position 720, alignment
// 2, leader 1 give 0x120002D0. Positions below 16 become 15, which also keeps a negative one from
// turning into a huge position under the mask.
uint32_t PackTabStop(int32_t position, int32_t alignment, int32_t leader) {
  if (position < 16) position = 15;
  return (static_cast<uint32_t>(position) & 0xFFFFFF) | ((static_cast<uint32_t>(alignment) & 0xF) << 24) |
         ((static_cast<uint32_t>(leader) & 0xF) << 28);
}

void UnpackTabStop(uint32_t word, int32_t& position, int32_t& alignment, int32_t& leader) {
  position = static_cast<int32_t>(word & 0xFFFFFF);
  alignment = static_cast<int32_t>((word >> 24) & 0xF);
  leader = static_cast<int32_t>(word >> 28);
}

// Compares positions only and searches from the end, so among several stops at one position the
// last one is found.
int32_t TTabTable::IndexOfPos(int32_t position) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (static_cast<int32_t>(Stop(i) & 0xFFFFFF) == position) return i;
  return -1;
}

// A full table ignores the stop silently. Only an identical word counts as a duplicate, so two
// stops at one position with different alignment or leader are both kept.
void TTabTable::Add(uint32_t word) {
  if (Count >= TabStopLimit) return;
  if ((word & 0xFFFFFF) < 15) word = (word & 0xFF000000u) | 15;
  for (int32_t i = 0; i < Count; ++i)
    if (Stop(i) == word) return;
  // Appends without regard to position; callers that need order, as NextTabStop does, must call
  // Sort afterwards.
  TList::Add(static_cast<TListItem>(word));
}

void TTabTable::AddTabStop(int32_t position, int32_t alignment, int32_t leader) {
  Add(PackTabStop(position, alignment, leader));
}

// Takes out at most one stop, the last one at that position, and does nothing when there is none.
void TTabTable::RemovePos(int32_t position) {
  int32_t i = IndexOfPos(position);
  if (i >= 0) Delete(i);
}

namespace {
int CompareTabPositions(void* context, int32_t i, int32_t j) {
  auto* t = static_cast<TTabTable*>(context);
  // The leader and alignment sit in the high bits and would outweigh the position if whole words
  // were compared.
  int32_t a = static_cast<int32_t>(t->Stop(i) & 0xFFFFFF), b = static_cast<int32_t>(t->Stop(j) & 0xFFFFFF);
  return a < b ? -1 : a > b ? 1 : 0;
}
}  // namespace

void TTabTable::Sort() { TList::Sort(CompareTabPositions); }

// Returns the first match in list order, which is the nearest stop only in a sorted table. A stop
// exactly at x does not count, so a tab moves forward. With no stop left the result is a word with
// the largest position, 0xFFFFFF.
uint32_t TTabTable::NextTabStop(int32_t x) const {
  for (int32_t i = 0; i < Count; ++i) {
    uint32_t w = Stop(i);
    if (((w >> 24) & 0xF) == tabBar) continue;
    if (static_cast<int32_t>(w & 0xFFFFFF) > x) return w;
  }
  return 0xFFFFFF;
}

// Order matters: the same stops in another order make a different table.
bool TTabTable::SameStops(const TTabTable& other) const {
  if (Count != other.Count) return false;
  for (int32_t i = 0; i < Count; ++i)
    if (Stop(i) != other.Stop(i)) return false;
  return true;
}

// The empty table at index 0 stands for no explicit stops, which Intern and GetEffectiveTabs rely
// on. The undefined CachedIndex marks the cache as empty.
TTabManager::TTabManager() : CachedIndex(kUndefined32), CachedInterval(kUndefined32) { TList::Add(new TTabTable()); }

TTabManager::~TTabManager() { FreeObjects(); }

namespace {
// Depends on the order of the stops, as SameStops does, so equal tables get equal hashes.
// Different tables may share one, which is why Intern still compares the stops.
uint64_t HashOfStops(const TTabTable& table) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a over the stop words
  for (int32_t i = 0; i < table.Count; ++i) {
    h ^= table.Stop(i);
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

int32_t TTabManager::Intern(const TTabTable& table) {
  if (table.Count == 0) return 0;
  // Tables the list lost or gained past Intern are (re)hashed first.
  if (indexed_ > Count) {
    // The list has shrunk, so stored indexes may point past its end; everything from table 1 on is
    // hashed again.
    byStops_.clear();
    indexed_ = 1;
  }
  for (; indexed_ < Count; ++indexed_) byStops_.emplace(HashOfStops(*Table(indexed_)), indexed_);
  const uint64_t hash = HashOfStops(table);
  // The first table with the same stops, as a search from the start would find it.
  int32_t found = -1;
  const auto [from, to] = byStops_.equal_range(hash);
  for (auto it = from; it != to; ++it) {
    CountWork(TWork::TabTableSteps);
    const TTabTable* t = Table(it->second);
    // Tables with equal hashes come in no fixed order, so the lowest matching index is picked
    // explicitly.
    if (t && t->SameStops(table) && (found < 0 || it->second < found)) found = it->second;
  }
  if (found >= 0) return found;
  // The list keeps its own copy, so the caller may reuse or free the table it passed.
  auto* copy = new TTabTable();
  copy->Assign(table);
  TList::Add(copy);
  // Entered at once and counted in indexed_, or the next call would hash the new table a second
  // time.
  byStops_.emplace(hash, Count - 1);
  indexed_ = Count;
  return Count - 1;
}

// Returns a shared member that the next call may refill, so a caller that needs the stops longer
// must copy them.
const TTabTable& TTabManager::GetEffectiveTabs(const TPar& par) {
  int32_t index = par.Format.Get(TParFormat::TabTable);
  // An undefined or out-of-range index falls back to table 0, which leaves only default stops.
  if (index == kUndefined32 || index < 0 || index >= Count) index = 0;
  // A document's interval of 0 or less counts as the standard half inch.
  int32_t interval = par.Doc ? par.Doc->DefaultTabInterval : 720;
  if (interval <= 0) interval = 720;
  int32_t right = par.Format.Get(TParFormat::RightIndent);
  if (right == kUndefined32) right = 0;
  // The limit depends on the right indent, so it is part of the cached key.
  if (CachedIndex != kUndefined32 && CachedIndex == index && CachedInterval == interval && cachedRight_ == right)
    return EffectiveTabs;
  // The key holds the index of the table and not its stops; setting CachedIndex to kUndefined32
  // forces a refill after a table was changed in place.
  EffectiveTabs.Clear();
  CachedIndex = index;
  CachedInterval = interval;
  cachedRight_ = right;
  // With 720 to the half inch, 31680 is 22 inches, less the right indent.
  int32_t limit = 31680 - right;
  int32_t savedLimit = TabStopLimit;
  TabStopLimit = INT32_MAX;
  int32_t last = 0;
  if (index != 0) {
    const TTabTable* t = Table(index);
    for (int32_t i = 0; i < t->Count; ++i) {
      uint32_t w = t->Stop(i);
      if (((w >> 24) & 0xF) == tabBar) continue;
      int32_t pos = static_cast<int32_t>(w & 0xFFFFFF);
      last = pos;
      // Stops at or past the limit end the copy, which presumes sorted stops. The first one is
      // kept even there, and last is already set, so no default stop is added before it.
      if (pos >= limit && EffectiveTabs.Count > 0) break;
      EffectiveTabs.TList::Add(static_cast<TListItem>(w));
    }
  }
  // The first multiple of the interval strictly after the last explicit stop: with 720, a last
  // stop of 1000 gives 1440 and one of 1440 gives 2160. The 64-bit sum cannot overflow for a large
  // interval.
  int64_t next = (int64_t{last} / interval + 1) * interval;
  // Default stops are left stops without leader: the word is the position alone.
  if (EffectiveTabs.Count == 0 && next > limit) EffectiveTabs.TList::Add(static_cast<TListItem>(next & 0xFFFFFF));
  // The limit itself is included: without explicit stops or a right indent, 720 gives 44 stops,
  // from 720 to 31680.
  for (; next <= limit; next += interval) EffectiveTabs.TList::Add(static_cast<TListItem>(next & 0xFFFFFF));
  TabStopLimit = savedLimit;
  return EffectiveTabs;
}
