/*
 * Keeps one lasting entry per font face name, finds a substitute font for characters a face lacks,
 * and hands out sized font objects and kerning tables for measuring text. Constructing
 * TFontManager fills the registry through EnumerateFonts and then sets the default entries; names
 * from documents join later through FindInstalledFont or FindInstalledFonts. Character formats
 * refer to entries by handle, so a font change resets entries in RebuildFonts and does not replace
 * them. The fallback cache rests on the registry and is emptied when that gains entries or is
 * enumerated again. Shared fonts and kerning tables live in a separate process-wide state, whose
 * raw "current" pointers must be reset whenever their targets are dropped.
 */
#include "document/Fonts.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/Document.h"
#include "document/SettingsStandIn.h"
#include "document/SharedObjects.h"
#include "document/StandIns.h"
#include "document/Texts.h"
#include "foundation/ConfigMan.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/MathUtil.h"
#include "platform/rtl/Strings.h"

// Null until the TFontManager constructor fills them. Its destructor leaves them set, because the
// registry entries outlive the manager.
TRegFont* ArialFont = nullptr;
TRegFont* TimesFont = nullptr;
TRegFont* SymbolFont = nullptr;
TRegFont* WingdingsFont = nullptr;

// ---------------------------------------------------------------------------------------------
// The registry

TRegFont::~TRegFont() = default;

// The early return keeps each serial in the list once and spares the cached answers when nothing
// changed. A new user has to drop them, since ChooseFallbackFont might now settle on this font
// before the one it cached.
void TRegFont::AddUser(int32_t docSerial) {
  if (UsedBy.FindSortedInt(docSerial) >= 0) return;
  UsedBy.AddSortedInt(docSerial);
  ForgetFallbackFonts(docSerial);  // the document's fonts are tried first
}

TStringList& FontRegistry() {
  static TStringList* registry = [] {
    auto* r = new TStringList();  // entries live for the whole run
    r->SetSorted(true);
    r->Duplicates = dupIgnore;
    return r;
  }();
  return *registry;
}

namespace {

std::string FormatMsgText(const char* format, const WideString& name) {
  return Format(format, {TFormatArg(WideToUtf8(name))});
}

// Finds the name itself, without stripping a script suffix and without creating an entry; nullptr
// when it is not registered.
TRegFont* LookUp(const WideString& name) {
  int index;
  if (FontRegistry().Find(name, index)) return reinterpret_cast<TRegFont*>(FontRegistry().GetObject(index));
  return nullptr;
}

// The script-specific suffixes of older systems' font names.
const char16_t* const kScriptSuffixes[] = {u" Baltic", u" Tur", u" Greek", u" Cyr", u" CE"};

// The manager once its construction has begun (lookups during enumeration must not create it).
TFontManager* theManager = nullptr;

// Tests theManager directly and not FontManager(), so it answers false, not with a new manager,
// while none exists.
bool InCollectionList(const WideString& name) {
  int index;
  return theManager && theManager->Collection.Find(name, index);
}

}  // namespace

namespace {

// The entry a name stands for among those look finds: its own, or that of the name without an
// older system's script suffix.
template <typename Look>
TRegFont* KnownFont(const WideString& name, Look look) {
  // An exact entry wins over the stripped name. Otherwise "Arial Cyr" is split at its last space
  // into "Arial" and " Cyr"; the suffix is in the table, so the entry of "Arial" is returned if
  // there is one. If "Arial" is unknown too, the result is nullptr and the caller registers the
  // full name.
  if (TRegFont* f = look(name)) return f;
  size_t space = name.rfind(u' ');
  if (space != WideString::npos && space > 0) {
    // The word keeps its leading space because the table's suffixes have one, which is also why
    // the check below starts at the second character.
    WideStringView word = WideStringView(name).substr(space);
    bool printable = word.size() > 1 && std::all_of(word.begin() + 1, word.end(), [](char16_t c) { return c > 32; });
    if (printable)
      for (const char16_t* suffix : kScriptSuffixes)
        if (SameTextW(word, suffix))
          if (TRegFont* f = look(name.substr(0, space))) return f;
  }
  return nullptr;
}

// Only builds the entry; the caller must add it to the registry. Installed stays false, and
// SetSymbol settles the symbol question from the character set, so no face is opened for a name
// that merely occurs in a document.
TRegFont* NewFontEntry(const WideString& name, int32_t charSet) {
  auto* f = new TRegFont(name);
  f->InCollection = InCollectionList(name);
  f->CharSet = charSet;
  f->SetSymbol(charSet == SYMBOL_CHARSET);
  return f;
}

}  // namespace

// Never returns nullptr. charSet matters only when an entry is created: an existing one keeps its
// own character set, whatever the caller passes.
TRegFont* FindInstalledFont(const WideString& name, int32_t charSet) {
  if (TRegFont* f = KnownFont(name, LookUp)) return f;
  TRegFont* f = NewFontEntry(name, charSet);
  ClearFallbackFontCache();  // a favourite may name it
  FontRegistry().AddObject(name, reinterpret_cast<intptr_t>(f));
  return f;
}

// The result runs parallel to names, with the same entry repeated for repeated names. Order counts
// as it does one by one: "Foo" followed by "Foo Cyr" shares one entry, while "Foo Cyr" first gets
// an entry of its own.
std::vector<TRegFont*> FindInstalledFonts(const std::vector<std::pair<WideString, int32_t>>& names) {
  std::vector<TRegFont*> found;
  found.reserve(names.size());
  // The new entries until they join the registry, by folded name (the registry ignores case).
  std::unordered_map<WideString, TRegFont*> made;
  std::vector<std::pair<WideString, intptr_t>> added;
  // Looks in the registry first and then among this call's new entries, which the registry does
  // not hold until the end. Without the second step a name listed twice would get two entries with
  // different handles.
  auto look = [&](const WideString& name) -> TRegFont* {
    if (TRegFont* f = LookUp(name)) return f;
    auto it = made.find(FoldCaseW(name));
    return it == made.end() ? nullptr : it->second;
  };
  for (const auto& [name, charSet] : names) {
    TRegFont* f = KnownFont(name, look);
    if (!f) {
      f = NewFontEntry(name, charSet);
      made.emplace(FoldCaseW(name), f);
      added.emplace_back(name, reinterpret_cast<intptr_t>(f));
    }
    found.push_back(f);
  }
  if (!added.empty()) {
    ClearFallbackFontCache();  // a favourite may name one
    FontRegistry().AddObjects(added);
  }
  return found;
}

void FillFontNameList(TStringList& list) {
  list.Clear();
  // Fetched before the registry is read, because the manager's first use is what registers the
  // installed fonts.
  TFontManager* m = FontManager();
  // A favourite is listed when it has an entry, even if it is not installed; one without an entry
  // is left out. The second loop skips favourites so that they do not appear twice.
  for (int i = 0; i < m->Favourites.Count(); ++i)
    if (TRegFont* f = LookUp(m->Favourites[i])) list.AddObject(f->FaceName, reinterpret_cast<intptr_t>(f));
  if (SettingFavouriteFontsOnly()) return;
  TStringList& r = FontRegistry();
  for (int i = 0; i < r.Count(); ++i) {
    auto* f = reinterpret_cast<TRegFont*>(r.GetObject(i));
    int index;
    if (f->Installed && !m->Favourites.Find(f->FaceName, index))
      list.AddObject(f->FaceName, reinterpret_cast<intptr_t>(f));
  }
}

// An empty name is accepted only when font is already undefined. On any false result font keeps
// its old value. A name with a script suffix but no entry of its own raises the question first,
// and FindInstalledFont may then resolve it to the base font.
bool ValidateFontName(int32_t& font, const WideString& name) {
  if (name.empty()) return font == kUndefined32;
  TRegFont* f = LookUp(name);
  if (!f || !(f->Installed || f->InCollection)) {
    // Question 7 of the numbered questions: a font is unavailable; use it anyway.
    if (ShowMessageDlgById(FormatMsgText(TextFontUnavailable(), name), mkConfirmation, 7) != mrYes) return false;
    f = FindInstalledFont(name, DEFAULT_CHARSET);
  }
  font = FontHandle(f);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Font fallback

const char16_t* const FallbackFontNames[9] = {
    u"Arial",   u"Times New Roman", u"Verdana", u"Tahoma", u"Microsoft Sans Serif",
    u"Georgia", u"Cambria",         u"Calibri", u"Aptos"};

namespace {
// Answers already found: by document serial (kNoDocument without one), then by font handle and
// character. Emptied when the fonts change; a document's part when it starts using a font.
using TFallbackAnswers = std::unordered_map<uint64_t, int32_t>;
constexpr int32_t kNoDocument = INT32_MIN;
std::unordered_map<int32_t, TFallbackAnswers>& FallbackCache() {
  static auto* cache = new std::unordered_map<int32_t, TFallbackAnswers>();
  return *cache;
}
}  // namespace

void ClearFallbackFontCache() { FallbackCache().clear(); }
// Erases one document's answers only; those of other documents do not depend on which fonts this
// one uses.
void ForgetFallbackFonts(int32_t docSerial) { FallbackCache().erase(docSerial); }

namespace {

// GlyphFace and GlyphBits are made together and must be reset together, because only GlyphFace is
// tested here. Each bit set needs 65536 / 8 = 8192 bytes, hence the doubled size.
void EnsureGlyphFace(TRegFont& font) {
  if (font.GlyphFace) return;
  TLogFont lf;
  lf.FaceName = font.FaceName.substr(0, 31);
  lf.Height = -16;
  font.GlyphFace = GetFont(lf);
  font.GlyphBits = std::make_unique<uint8_t[]>(2 * 8192);  // zeroed: nothing asked yet
}

}  // namespace

// Opens the face at most once until ForgetSymbol is called. The test also overwrites CharSet, so
// an installed entry's character set is provisional until this has run.
bool TRegFont::IsSymbol() {
  if (!symbolKnown_) {
    EnsureGlyphFace(*this);
    SetSymbol(GlyphFace->IsSymbolFont());
    CharSet = symbol_ ? SYMBOL_CHARSET : ANSI_CHARSET;
  }
  return symbol_;
}

// The "asked" bit tells a known "no" from a question not yet put, so the face is consulted once
// per character. For ch 0x41 the byte is 0x41 >> 3 = 8 and the mask 1 << 1 = 2, at the same place
// in both sets.
bool FontHasGlyph(TRegFont* font, char16_t ch) {
  if (!font) return false;
  EnsureGlyphFace(*font);
  uint8_t* asked = font->GlyphBits.get();
  uint8_t* has = asked + 8192;
  uint8_t bit = static_cast<uint8_t>(1u << (ch & 7));
  if (!(asked[ch >> 3] & bit)) {
    asked[ch >> 3] |= bit;
    if (font->GlyphFace->HasGlyph(ch)) has[ch >> 3] |= bit;
  }
  return (has[ch >> 3] & bit) != 0;
}

int32_t ChooseFallbackFont(const TDoc* doc, int32_t font, char16_t ch) {
  // Controls and lone surrogate halves are not looked up.
  if (ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  // Handle 0 stands for the default format's font. The result 0 means "keep the font": it is
  // returned for an unresolvable handle, a symbol font, or a font that has the character.
  TRegFont* f = FontOfHandle(font ? font : DefaultCharFormat.Font);
  if (!f || f->IsSymbol() || FontHasGlyph(f, ch)) return 0;
  // The handle sits above the 16 character bits: font 5 with ch 0x0416 gives 0x50416. The cast
  // through uint32_t keeps a negative handle from spreading sign bits over the upper half.
  uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(font)) << 16) | ch;
  const int32_t serial = doc ? doc->Serial : kNoDocument;
  {
    // The reference stays inside this block, since the search below may empty the cache and
    // destroy the map it refers to.
    const TFallbackAnswers& answers = FallbackCache()[serial];
    if (auto it = answers.find(key); it != answers.end()) return it->second;
  }
  // The font itself is excluded because it is known to lack the character. Symbol fonts are
  // excluded before their glyphs are looked at.
  auto tryFont = [&](TRegFont* candidate) {
    return candidate && candidate != f && !candidate->IsSymbol() && FontHasGlyph(candidate, ch);
  };
  TStringList& r = FontRegistry();
  int32_t found = 0;
  // Among the document's own fonts the registry's sorted order decides, not how much a font is
  // used. Neither this pass nor the favourites require the font to be installed; the two later
  // passes do.
  if (doc)
    for (int i = 0; i < r.Count() && !found; ++i) {
      auto* c = reinterpret_cast<TRegFont*>(r.GetObject(i));
      if (c->UsedBy.FindSortedInt(doc->Serial) >= 0 && tryFont(c)) found = FontHandle(c);
    }
  if (!found && FontManager()) {
    TStringList& favs = FontManager()->Favourites;
    for (int i = 0; i < favs.Count() && !found; ++i)
      if (TRegFont* c = LookUp(favs[i]); c && tryFont(c)) found = FontHandle(c);
  }
  for (const char16_t* name : FallbackFontNames) {
    if (found) break;
    TRegFont* c = LookUp(name);
    if (c && c->Installed && tryFont(c)) found = FontHandle(c);
  }
  // The last resort asks the installed entries in turn and may open a face for each. The answer is
  // cached even when it is 0, so a character that no font has does not repeat this scan.
  for (int i = 0; i < r.Count() && !found; ++i) {
    auto* c = reinterpret_cast<TRegFont*>(r.GetObject(i));
    if (c->Installed && tryFont(c)) found = FontHandle(c);
  }
  // Not through a reference taken before the search: the font manager's first use registers the
  // installed fonts, which empties the cache.
  FallbackCache()[serial][key] = found;
  return found;
}

// ---------------------------------------------------------------------------------------------
// The font manager

TFontManager::TFontManager() {
  // Set before any work so that entries created further down, through NewFontEntry, can see this
  // manager's Collection while the constructor is still running.
  theManager = this;
  if (IsPortableCopy()) {
    // A portable copy brings its own fonts in the "Fonts" folder beside the program.
    std::error_code ec;
    std::filesystem::path folder(WideToUtf8(ProgramFolder() + u"Fonts"));
    // With ec, a missing folder yields an empty loop and not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::string ext = AsciiLower(entry.path().extension().string());
      if (ext != ".otf" && ext != ".ttc" && ext != ".ttf") continue;
      // Only files that were really added are remembered, because the destructor removes exactly
      // this list.
      if (AddPrivateFontFile(entry.path().string())) PrivateFontFiles.push_back(entry.path().string());
    }
    if (!PrivateFontFiles.empty()) ClearFontCache();  // what the fonts resolve to may change
  }
  Favourites.SetSorted(true);
  Collection.SetSorted(true);
  // [General] "FavFonts": the names joined by "||".
  std::string favs = GeneralOptions.FavFonts;
  size_t start = 0;
  // "Arial||Verdana" has its bar at 5, giving "Arial" and a new start of 7; the next search finds
  // none, so the rest, "Verdana", is taken and the loop ends. Empty pieces are skipped. A trailing
  // "||" leaves start equal to the size, where substr still validly returns an empty string.
  while (start <= favs.size()) {
    size_t bar = favs.find("||", start);
    std::string name = favs.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!name.empty()) Favourites.Add(Utf8ToWide(name));
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  EnumerateFonts();
  // Comes after the enumeration so that installed families are found with their entries. A missing
  // one gets an entry that is not installed, so the four pointers are not null from here on and
  // their handles can serve as defaults.
  ArialFont = FindInstalledFont(u"Arial", ANSI_CHARSET);
  TimesFont = FindInstalledFont(u"Times New Roman", ANSI_CHARSET);
  SymbolFont = FindInstalledFont(u"Symbol", SYMBOL_CHARSET);
  WingdingsFont = FindInstalledFont(u"Wingdings", SYMBOL_CHARSET);
  DefaultCharFormat.Font = FontHandle(TimesFont);
  InterfaceDefaultFont = FontHandle(ArialFont);
}

TFontManager::~TFontManager() {
  // Shared fonts hold faces that may come from the private files, so they are released before the
  // files are removed.
  ClearSharedFonts();
  for (const std::string& file : PrivateFontFiles) RemovePrivateFontFile(file);
  if (!PrivateFontFiles.empty()) ClearFontCache();
  if (theManager == this) theManager = nullptr;
}

void TFontManager::EnumerateFonts() {
  // The font layer lists the scalable families; their names also make the collection list.
  std::vector<WideString> families = ListScalableFamilies();
  for (const WideString& family : families) {
    // A leading '@' marks the Windows variants for vertical text, which are not offered as
    // families of their own.
    if (family.empty() || family[0] == u'@') continue;
    Collection.AddObject(family.substr(0, 31), 0);
  }
  for (const WideString& family : families) {
    if (family.empty() || family[0] == u'@') continue;
    TRegFont* f = LookUp(family);
    // Worked out before an entry is created. An entry found already installed is left alone, so a
    // family listed twice, or a repeated enumeration, does not throw away a symbol test that has
    // been answered.
    bool first = !f || !f->Installed;
    if (!f) f = FindInstalledFont(family, ANSI_CHARSET);
    if (!first) continue;
    // Whether it is a symbol font is found when first asked: opening a face for every family
    // here would cost start-up time in proportion to the fonts installed.
    f->CharSet = ANSI_CHARSET;
    f->Installed = true;
    f->InCollection = true;
    // Discards what a document's character set said about the entry; the next IsSymbol call asks
    // the real face.
    f->ForgetSymbol();
  }
  // Names that documents brought in before are in the collection when the system knows them.
  TStringList& r = FontRegistry();
  for (int i = 0; i < r.Count(); ++i) {
    auto* f = reinterpret_cast<TRegFont*>(r.GetObject(i));
    int index;
    if (!f->Installed && Collection.Find(f->FaceName, index)) f->InCollection = true;
  }
  ClearFallbackFontCache();  // what is installed decides the fallbacks
}

// Entries stay in place because formats hold their handles and the default pointers refer to them.
// Shared fonts and kerning tables do not survive: a pointer from SelectSharedFont or
// GetKerningPairs must not be kept across this call.
void RebuildFonts() {
  TStringList& r = FontRegistry();
  for (int i = 0; i < r.Count(); ++i) {
    auto* f = reinterpret_cast<TRegFont*>(r.GetObject(i));
    // Must be cleared before EnumerateFonts, which passes over entries still marked installed. A
    // font that has gone from the system thus stays false.
    f->Installed = false;
    f->InCollection = false;
    f->FontData.reset();
    f->FontTables.reset();
    f->GlyphFace.reset();
    f->GlyphBits.reset();
  }
  ClearFallbackFontCache();
  ClearSharedFonts();
  ClearFontCache();
  TFontManager* m = FontManager();
  m->Collection.Clear();
  m->EnumerateFonts();
  RefreshAllDocWindows();
}

// ---------------------------------------------------------------------------------------------
// Shared fonts

namespace {

// The vectors own the objects; current and currentKerning only point into them. Holding unique_ptr
// keeps those addresses valid when a vector grows or is sorted.
struct SharedFontState {
  std::vector<std::unique_ptr<TSharedFont>> fonts;  // most recently created first
  TSharedFont* current = nullptr;
  TCanvas* selectedInto = nullptr;
  std::vector<std::unique_ptr<TKerningPairs>> kerning;
  TKerningPairs* currentKerning = nullptr;
};

SharedFontState& Shared() {
  static SharedFontState* state = new SharedFontState();  // lives to the end of the process
  return *state;
}

// The horizontal scale of a description: 100 when undefined or out of reason.
int32_t ScaleOf(const TCharFormat& d) {
  int32_t s = d.Scale;
  return (s <= 0 || s > 1000) ? 100 : s;
}

}  // namespace

TSharedFont::TSharedFont(const TCharFormat& description, int32_t height) : Description(description) {
  // Size is replaced by the pixel height so that Matches can compare it directly with the height
  // requested.
  Description.Size = height;
  TRegFont* entry = FontOfHandle(description.Font);
  Log.FaceName = entry ? entry->FaceName.substr(0, 31) : WideString(u"Times New Roman");
  Log.Height = height;
  // Only the value 1 means bold, and likewise italic below, so an undefined attribute gives the
  // regular face.
  Log.Weight = description.Bold == 1 ? 700 : 400;
  Log.Italic = description.Italic == 1;
  Log.CharSet = DEFAULT_CHARSET;
  Font = GetFont(Log);
  const TTextMetrics& tm = Font->TextMetrics();
  const TOutlineMetrics& om = Font->OutlineMetrics();
  MetricsHeight = tm.Height;
  InternalLeading = tm.InternalLeading;
  ExternalLeading = tm.ExternalLeading;
  // The face itself is created unscaled, so the widths are scaled here; the heights are not
  // touched by the horizontal scale.
  AveCharWidth = MulDiv(tm.AveCharWidth, ScaleOf(description), 100);
  MaxCharWidth = MulDiv(tm.MaxCharWidth, ScaleOf(description), 100);
  Weight = tm.Weight;
  // Half the line gap (rounded toward zero) goes above the text and the rest below.
  int32_t halfGap = om.LineGap / 2;
  // With Ascent 14, Descent -4, LineGap 5 and a text-metrics ascent of 15, halfGap is 2, ascent
  // 16, Descent 3 + 4 = 7, BaselineShift 1 and LineHeight 23.
  int32_t ascent = om.Ascent + halfGap;
  Descent = om.LineGap - halfGap + std::abs(om.Descent);
  BaselineShift = ascent - tm.Ascent;
  MetricsAscent = ascent;
  MetricsDescent = Descent;
  LineHeight = ascent + Descent;
  // kUndefined32 marks a width not measured yet; GetCharWidth fills the slots on demand.
  std::fill(std::begin(NarrowWidths), std::end(NarrowWidths), kUndefined32);
}

TSharedFont::~TSharedFont() = default;

// Compares the raw attributes, so formats with scales 0 and 100 get separate fonts although
// ScaleOf treats both as 100.
bool TSharedFont::Matches(const TCharFormat& d, int32_t height) const {
  return Description.Font == d.Font && Description.Size == height && Description.Bold == d.Bold &&
         Description.Italic == d.Italic && Description.Scale == d.Scale;
}

int32_t TSharedFont::Measure(uint32_t ch) const {
  // Characters are measured on the unscaled font and widened by the horizontal scale.
  int32_t w = Font->CharWidth(ch);
  int32_t scale = ScaleOf(Description);
  // A width of 10 at scale 150 becomes 15. The lower bound keeps a negative result from reaching
  // layout.
  return scale == 100 ? w : std::max(0, MulDiv(w, scale, 100));
}

// Characters below 256 use a direct table. Others are searched in WideCodes, whose index also
// applies to WideWidths; when the search fails, lo is the position that keeps the codes sorted.
int32_t TSharedFont::GetCharWidth(char16_t ch) {
  if (ch < 256) {
    if (NarrowWidths[ch] == kUndefined32) NarrowWidths[ch] = Measure(ch);
    return NarrowWidths[ch];
  }
  int32_t lo = 0, hi = WideCodes.Count - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (WideCodes[mid] < ch)
      lo = mid + 1;
    else if (WideCodes[mid] > ch)
      hi = mid - 1;
    else
      return static_cast<int32_t>(WideWidths[mid]);
  }
  // The en, em and four-per-em spaces take their width from the em and not from the face. With a
  // height of 20 and an internal leading of 4 the em is 16, giving 8, 16 and 4.
  int32_t em = MetricsHeight - InternalLeading;
  int32_t w;
  switch (ch) {
    case 0x2002:
      w = MulDiv(em, 50, 100);
      break;
    case 0x2003:
      w = em;
      break;
    case 0x2005:
      w = MulDiv(em, 25, 100);
      break;
    default:
      w = Measure(ch);
      break;
  }
  // Both lists must be changed at the same index, or later lookups would return another
  // character's width.
  WideCodes.Insert(lo, ch);
  WideWidths.Insert(lo, w);
  return w;
}

// Code points above 0xFFFF are measured on every call; the two caches hold 16-bit characters only.
int32_t TSharedFont::GetCodePointWidth(uint32_t codePoint) {
  return codePoint <= 0xFFFF ? GetCharWidth(static_cast<char16_t>(codePoint)) : Measure(codePoint);
}

TSharedFont* SelectSharedFont(const TCharFormat& description, int32_t height, bool select, TCanvas* canvas) {
  SharedFontState& st = Shared();
  // The canvas is assigned only if this font is not known to be in it already. After a call with
  // select false selectedInto is null, so a later call with select true still assigns the font. A
  // font set on the canvas by other code is not noticed here.
  auto use = [&](TSharedFont* f, bool alreadySelected) {
    if (select && canvas && (!alreadySelected || st.selectedInto != canvas)) {
      canvas->Font = f->Log;
      st.selectedInto = canvas;
    }
    ++f->UseCount;
    return f;
  };
  if (st.current && st.current->Matches(description, height)) return use(st.current, true);
  for (const auto& f : st.fonts) {
    if (f.get() == st.current || !f->Matches(description, height)) continue;
    st.current = f.get();
    // The canvas still holds the previous font, so its record is dropped whenever current changes.
    st.selectedInto = nullptr;
    return use(f.get(), false);
  }
  TSharedFont* f = st.fonts.insert(st.fonts.begin(), std::make_unique<TSharedFont>(description, height))->get();
  st.current = f;
  st.selectedInto = nullptr;
  return use(f, false);
}

TSharedFont* CurrentSharedFont() { return Shared().current; }

int32_t SharedFontCount() { return static_cast<int32_t>(Shared().fonts.size()); }

void TrimSharedFonts(int32_t keep) {
  SharedFontState& st = Shared();
  // The font in use stays whatever its count: text being measured holds it.
  TSharedFont* current = st.current;
  // Puts the current font first, then the others by falling use count, ties keeping their order.
  // With keep 2 and counts 5, 9 and 1, the last being current, the order is 1, 9, 5 and the font
  // with 5 goes. UseCount is a running total of selections, not a count of holders.
  std::stable_sort(st.fonts.begin(), st.fonts.end(), [current](const auto& a, const auto& b) {
    if ((a.get() == current) != (b.get() == current)) return a.get() == current;
    return a->UseCount > b->UseCount;
  });
  while (static_cast<int32_t>(st.fonts.size()) > std::max(0, keep)) {
    // Reached for the current font only when keep is 0 or less, since otherwise it stands at the
    // front.
    if (st.fonts.back().get() == st.current) st.current = nullptr;
    st.fonts.pop_back();
  }
  st.selectedInto = nullptr;
}

void ClearSharedFonts() {
  SharedFontState& st = Shared();
  st.fonts.clear();
  st.current = nullptr;
  st.selectedInto = nullptr;
  st.kerning.clear();
  st.currentKerning = nullptr;
}

// Binary search over the packed records, with the key built so that comparing numbers means
// comparing first, then second. The bytes are read low end first: 41 00 56 00 FE FF FF FF is the
// pair A, V with amount -2. A pair not listed gives 0.
int32_t TKerningPairs::GetKerning(char16_t first, char16_t second) const {
  uint32_t key = (static_cast<uint32_t>(first) << 16) | second;
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    const uint8_t* p = Data + 8 * mid;
    uint32_t k = (static_cast<uint32_t>(p[0] | (p[1] << 8)) << 16) | static_cast<uint32_t>(p[2] | (p[3] << 8));
    if (k < key)
      lo = mid + 1;
    else if (k > key)
      hi = mid - 1;
    else
      return static_cast<int32_t>(static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                                  (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24));
  }
  return 0;
}

// The table returned belongs to the shared state and lasts until ClearSharedFonts; TrimSharedFonts
// leaves the tables alone.
TKerningPairs* GetKerningPairs(const TCharFormat& description, int32_t height, TCanvas* canvas) {
  SharedFontState& st = Shared();
  auto same = [&](const TKerningPairs* k) {
    return k->Description.Font == description.Font && k->Height == height && k->Description.Bold == description.Bold &&
           k->Description.Italic == description.Italic && k->Description.Scale == description.Scale;
  };
  if (st.currentKerning && same(st.currentKerning)) return st.currentKerning;
  for (const auto& k : st.kerning)
    if (same(k.get())) return st.currentKerning = k.get();
  // The pairs come from the font of the description; making them selects nothing.
  TRegFont* entry = FontOfHandle(description.Font);
  TLogFont lf;
  lf.FaceName = entry ? entry->FaceName.substr(0, 31) : WideString(u"Times New Roman");
  lf.Height = height;
  lf.Weight = description.Bold == 1 ? 700 : 400;
  lf.Italic = description.Italic == 1;
  std::shared_ptr<TFontHandle> font = GetFont(lf);
  auto k = std::make_unique<TKerningPairs>();
  k->Description = description;
  k->Height = height;
  int32_t scale = ScaleOf(description);
  // Pairs beyond the 16-bit characters cannot be stored; the font layer sorts them already.
  for (const TKerningPair& pair : font->KerningPairs()) {
    // Scaled like the character widths, so that -2 at scale 150 is stored as -3. The records are
    // appended in the order received, which GetKerning's search relies on.
    int32_t amount = scale == 100 ? pair.Amount : MulDiv(pair.Amount, scale, 100);
    k->AppendWord(pair.First);
    k->AppendWord(pair.Second);
    k->AppendInt(amount);
  }
  // Taken before the move below, which leaves k empty.
  st.currentKerning = k.get();
  st.kerning.push_back(std::move(k));
  return st.currentKerning;
}
