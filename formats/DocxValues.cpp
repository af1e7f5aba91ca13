// The keyword tables and value conversions of the .docx reader: element and value names, numbers,
// on/off values, colours, highlight, underline and border names, shading, borders and tab stops.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "document/Managers.h"
#include "document/SharedObjects.h"
#include "formats/Docx.h"
#include "formats/XML.h"
#include "foundation/CharSets.h"
#include "foundation/HexText.h"

// Turns the attribute text of WordprocessingML into the numbers the document model stores, and
// turns some of those numbers back into names for writing. Keywords go through sorted name lists
// that are loaded on first use and shared by later look-ups; the small colour, underline and
// border tables are fixed arrays. The readers for shading, borders and tab stops take attributes
// from an XML node, convert them with these functions and change only what the node gives. Cleared
// tab stops stay in the tab table as marked entries while formats are merged, and DropClearedTabs
// removes them afterwards. DocxReadFlags is global state that changes the result of DocxOnOff.
uint32_t DocxReadFlags = 0;

namespace {

// A sorted list with the range of each first letter, so that a look-up searches one letter's
// names only.
struct TLetterIndex {
  std::vector<std::string> Names;
  int32_t First[26];
  int32_t Last[26];

  // The names must arrive in byte order, because Find does a binary search. Walking backwards, the
  // first hit for a letter fixes Last and later hits pull First down. A letter without names keeps
  // the range 0 to -1, which ends Find's loop at once. Names that don't start with a to z stay in
  // the list but can't be found.
  void Build(std::vector<std::string> names) {
    Names = std::move(names);
    for (int i = 0; i < 26; i++) First[i] = 0, Last[i] = -1;
    for (int32_t i = static_cast<int32_t>(Names.size()) - 1; i >= 0; i--) {
      const char c = Names[static_cast<size_t>(i)].empty() ? 0 : Names[static_cast<size_t>(i)][0];
      if (c < 'a' || c > 'z') continue;
      if (Last[c - 'a'] < 0) Last[c - 'a'] = i;
      First[c - 'a'] = i;
    }
  }

  // Returns the position plus one, which leaves 0 free for "not found". In kValueNames the letter
  // b covers 0 to 5: for "both" the middle is 2, "beneathText", which is smaller, so the search
  // goes on from 3, hits 4 and returns 5.
  int32_t Find(std::string_view name) const {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return 0;
    int32_t lo = First[name[0] - 'a'], hi = Last[name[0] - 'a'];
    while (lo <= hi) {
      const int32_t mid = (lo + hi) / 2;
      const int c = std::string_view(Names[static_cast<size_t>(mid)]).compare(name);
      if (c == 0) return mid + 1;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return 0;
  }
};

// A name's position plus one is the number DocxValueKeyword returns, and the dv constants are
// compared with it. Keep the byte order, and change the constants along with the list: an inserted
// name shifts the number of every name after it.
const char* const kValueNames[kDocxValueCount] = {
    "bar",         "begin",       "beneathText",  "bestFit",     "both",       "bullet",    "cardinalText",
    "center",      "character",   "chicago",      "clear",       "column",     "continuous", "decimal",
    "decimalZero", "default",     "docEnd",       "dot",         "eachPage",   "eachSect",  "end",
    "even",        "evenPage",    "first",        "fullPage",    "heavy",      "hyphen",    "left",
    "lowerLetter", "lowerRoman",  "middleDot",    "none",        "nothing",    "numbering", "oddPage",
    "ordinal",     "ordinalText", "page",         "pageBottom",  "paragraph",  "right",     "sectEnd",
    "separate",    "space",       "subscript",    "superscript", "textFit",    "textWrapping",
    "underscore",  "upperLetter", "upperRoman"};

struct TNames {
  TLetterIndex Elements, Values;
  std::vector<std::string> Properties;
};

// A local static is built at the first call, so the tables don't depend on the order in which
// global objects are initialised.
TNames& Names() {
  static TNames names;
  return names;
}

bool namesReady = false;

struct TNamedValue {
  const char* Name;
  int32_t Value;
};

// Sorted by name (byte order).
const TNamedValue kHighlightColors[] = {
    {"black", 0x000000},     {"blue", 0xFF0000},      {"cyan", 0xFFFF00},       {"darkBlue", 0x800000},
    {"darkCyan", 0x808000},  {"darkGray", 0x808080},  {"darkGreen", 0x008000},  {"darkMagenta", 0x800080},
    {"darkRed", 0x000080},   {"darkYellow", 0x008080}, {"green", 0x00FF00},     {"lightGray", 0xC0C0C0},
    {"magenta", 0xFF00FF},   {"none", kAutoColor},     {"red", 0x0000FF},       {"white", 0xFFFFFF},
    {"yellow", 0x00FFFF},
};

// Searched from the last entry.
const TNamedValue kUnderlineKinds[] = {
    {"dashDotDotHeavy", 26}, {"dashDotHeavy", 25}, {"dashedHeavy", 23}, {"dashLong", 39}, {"dashLongHeavy", 55},
    {"dotDash", 9},          {"dotDotDash", 10},   {"dottedHeavy", 20}, {"wavyDouble", 43}, {"wavyHeavy", 27},
    {"words", 2},            {"thick", 6},         {"wave", 11},        {"dash", 7},        {"dotted", 4},
    {"double", 3},           {"none", 0},          {"single", 1},
};

const TNamedValue kBorderStyles[] = {
    {"dashDotStroked", 23},         {"dashed", 7},
    {"dashSmallGap", 22},           {"dotDash", 8},
    {"dotDotDash", 9},              {"dotted", 6},
    {"double", 3},                  {"doubleWave", 21},
    {"inset", 27},                  {"nil", 255},
    {"none", 255},                  {"outset", 26},
    {"single", 1},                  {"thick", 2},
    {"thickThinLargeGap", 18},      {"thickThinMediumGap", 15},
    {"thickThinSmallGap", 12},      {"thinThickLargeGap", 17},
    {"thinThickMediumGap", 14},     {"thinThickSmallGap", 11},
    {"thinThickThinLargeGap", 19},  {"thinThickThinMediumGap", 16},
    {"thinThickThinSmallGap", 13},  {"threeDEmboss", 24},
    {"threeDEngrave", 25},          {"triple", 10},
    {"wave", 20},
};

// The sixteen basic colour names as 0x00BBGGRR.
const TNamedValue kVmlColors[] = {
    {"black", 0x000000},  {"silver", 0xC0C0C0}, {"gray", 0x808080},  {"white", 0xFFFFFF},
    {"maroon", 0x000080}, {"red", 0x0000FF},    {"purple", 0x800080}, {"fuchsia", 0xFF00FF},
    {"green", 0x008000},  {"lime", 0x00FF00},   {"olive", 0x008080}, {"yellow", 0x00FFFF},
    {"navy", 0x800000},   {"blue", 0xFF0000},   {"teal", 0x808000},  {"aqua", 0xFFFF00},
};

// The condition tests i before lowering it, so the unsigned index runs from N - 1 to 0 without
// wrapping. The match is exact, including case; def comes back when no entry fits.
template <size_t N>
int32_t FindFromLast(const TNamedValue (&table)[N], std::string_view name, int32_t def) {
  for (size_t i = N; i-- > 0;)
    if (name == table[i].Name) return table[i].Value;
  return def;
}

// The comparison is case-sensitive, and other text, an empty string included, counts as off.
bool IsOn(std::string_view v) { return v == "1" || v == "on" || v == "true"; }

}  // namespace

// The flag is set last, so if loading a list throws, the next call loads them again instead of
// working with half-filled tables.
void InitDocxNames() {
  if (namesReady) return;
  TNames& n = Names();
  n.Elements.Build(LoadWordListStrings("DOCX"));
  n.Values.Build(std::vector<std::string>(std::begin(kValueNames), std::end(kValueNames)));
  n.Properties = LoadWordListStrings("DOCXPRP");
  namesReady = true;
}

int32_t DocxKeyword(std::string_view localName) {
  InitDocxNames();
  return Names().Elements.Find(localName);
}

// Gives 0, the "unknown" keyword, for a node with a nonzero Tag and for names without the literal
// prefix "w:". The size test also rejects a bare "w:", so at least one character is left to look
// up.
int32_t DocxElementKeyword(const TXML& node) {
  const std::string& name = node.Name;
  if (name.size() < 3 || name[0] != 'w' || name[1] != ':' || node.Tag) return 0;
  return DocxKeyword(std::string_view(name).substr(2));
}

int32_t DocxValueKeyword(std::string_view value) {
  InitDocxNames();
  return Names().Values.Find(value);
}

const std::vector<std::string>& DocxPropertyNames() {
  InitDocxNames();
  return Names().Properties;
}

// ---------------------------------------------------------------------------------------------
// Numbers

int32_t DocxNumber(std::string_view text, int32_t def) {
  int32_t v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars stops at the first character that doesn't belong to the number, so "12.5" gives 12
  // and "240pt" gives 240. It accepts no leading space or plus sign; such text, like a value too
  // large for 32 bits, yields def.
  const auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr == first) return def;
  return v;
}

int32_t DocxWNumber(const TXML& node, std::string_view localName, int32_t def) {
  std::string v;
  if (!node.GetWAttr(localName, v)) return def;
  return DocxNumber(v, def);
}

// Folds a missing attribute, unreadable text and negative numbers into -1, so callers need to test
// for one value only.
int32_t DocxIdNumber(const TXML& node, std::string_view localName) {
  const int32_t v = DocxWNumber(node, localName, -1);
  return v < 0 ? -1 : v;
}

// ---------------------------------------------------------------------------------------------
// Values

int32_t DocxOnOff(const TXML& element) {
  std::string v;
  // A missing val attribute means on: a bare w:b element switches bold on, while val="0" or an
  // unknown word switches it off.
  const bool on = !element.GetWAttr("val", v) || IsOn(v);
  if (!on) return 0;
  // While drfStyleDef is set, "on" also carries bit 7 (128 + 1 = 129), which keeps it distinct
  // from a plain 1. Off is 0 in both cases.
  return (DocxReadFlags & drfStyleDef) ? 129 : 1;
}

// The return value tells whether the attribute was present, not whether it was on. When it is
// absent, out keeps the caller's value, unlike DocxOnOff, where absence means on.
bool DocxBoolAttr(const TXML& element, std::string_view name, uint8_t& out) {
  std::string v;
  if (!element.GetAttr(name, v)) return false;
  out = IsOn(v) ? 1 : 0;
  return true;
}

bool DocxWBoolAttr(const TXML& element, std::string_view localName, uint8_t& out) {
  std::string v;
  if (!element.GetWAttr(localName, v)) return false;
  out = IsOn(v) ? 1 : 0;
  return true;
}

int32_t DocxColor(std::string_view text) {
  uint32_t rgb = 0;
  if (!ParseHexNumber(text, rgb)) return kAutoColor;
  // The file has red in the high byte, the model has it in the low one, so the outer bytes change
  // places: "FF8000" becomes 0x0080FF. Text that doesn't parse as hex has already returned
  // kAutoColor.
  return static_cast<int32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

int32_t DocxHighlightColor(std::string_view name) {
  const auto* begin = std::begin(kHighlightColors);
  const auto* end = std::end(kHighlightColors);
  // lower_bound yields the first entry not smaller than the name, which needn't be equal: "blur"
  // lands on "cyan". Hence the equality test below, which turns such a miss into kAutoColor.
  const auto* it = std::lower_bound(begin, end, name, [](const TNamedValue& e, std::string_view n) { return n.compare(e.Name) > 0; });
  return it != end && name == it->Name ? it->Value : kAutoColor;
}

int32_t DocxUnderlineKind(std::string_view name) { return FindFromLast(kUnderlineKinds, name, -1); }

int32_t DocxBorderStyle(std::string_view name) { return FindFromLast(kBorderStyles, name, -1); }

// The writer's direction of the same tables.

const char* DocxHighlightName(int32_t color) {
  // Only exact values have a name; there is no search for the nearest colour, so 0x0000FE gives
  // nullptr although 0x0000FF is "red".
  for (const TNamedValue& e : kHighlightColors)
    if (e.Value == color) return e.Name;
  return nullptr;
}

const char* DocxUnderlineName(int32_t kind) {
  for (const TNamedValue& e : kUnderlineKinds)
    if (e.Value == kind) return e.Name;
  return nullptr;
}

const char* DocxBorderStyleName(int32_t style) {
  // "nil" is read as no border too; "none" is the name written.
  if (style == 255) return "none";
  // With 255 handled above, the remaining style numbers are unique in the table, so the search
  // direction doesn't matter here.
  for (const TNamedValue& e : kBorderStyles)
    if (e.Value == style) return e.Name;
  return nullptr;
}

// The table is in lower case, so ASCII capitals are folded first: "Fuchsia" gives 0xFF00FF.
// Unknown names give kUndefined32.
int32_t VmlColorName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return FindFromLast(kVmlColors, lower, kUndefined32);
}

void ReadDocxShading(const TXML& shd, int32_t& color) {
  std::string v;
  // A solid pattern covers the whole area with the pattern colour, so "color" is what shows; for
  // other patterns the background in "fill" is taken. If the chosen attribute is missing, color
  // stays as it was.
  const char* attr = shd.WAttrIs("val", "solid") ? "color" : "fill";
  if (shd.GetWAttr(attr, v)) color = DocxColor(v);
}

// The attributes are independent, and a missing one leaves its field of side alone, so values set
// earlier survive. A style name outside the table also keeps the earlier style.
void ReadDocxBorder(const TXML& element, TBorderSide& side) {
  std::string v;
  if (element.GetWAttr("val", v)) {
    const int32_t style = DocxBorderStyle(v);
    if (style >= 0) side.Style = style;
  }
  // The size is in eighths of a point and the model uses twentieths, so 12 becomes 12 * 20 / 8 =
  // 30. The division drops fractions: 3 gives 7. Unreadable text counts as 4, which gives 10.
  if (element.GetWAttr("sz", v)) side.Width = DocxNumber(v, 4) * 20 / 8;
  if (element.GetWAttr("color", v)) side.Color = DocxColor(v);
  // Whole points become twentieths, so 4 gives 80; negative distances become 0.
  if (element.GetWAttr("space", v)) side.Spacing = std::max(0, DocxNumber(v, 0)) * 20;
}

void ReadDocxTabs(const TXML& tabs, TParFormat& format) {
  TTabTable table;
  std::string v;
  for (int32_t i = 0; i < tabs.Count; i++) {
    const TXML& tab = *tabs.Child(i);
    if (tab.Name != "w:tab" || !tab.GetWAttr("pos", v)) continue;
    const int32_t pos = DocxNumber(v, 0);
    // The result needn't be checked: without a val attribute, v holds no alignment word, the
    // keyword is unknown and the default branch skips the stop.
    tab.GetWAttr("val", v);
    int32_t align;
    switch (DocxValueKeyword(v)) {
      case dvLeft:
        align = tabLeft;
        break;
      case dvCenter:
        align = tabCenter;
        break;
      case dvRight:
        align = tabRight;
        break;
      case dvDecimal:
        align = tabDecimal;
        break;
      case dvBar:
        align = tabBar;
        break;
      case dvClear:
        // Alignment 5 marks a stop that cancels an inherited one at the same position. It is kept
        // as an entry so that MergeParFormatWithTabs can see it, and DropClearedTabs looks for the
        // same number.
        align = 5;
        break;
      default:
        continue;
    }
    // If there is no leader attribute, v can at most still hold the alignment word. None of those
    // words is a leader word, so tlNone stands.
    tab.GetWAttr("leader", v);
    int32_t leader = tlNone;
    switch (DocxValueKeyword(v)) {
      case dvDot:
      case dvMiddleDot:
        leader = tlDots;
        break;
      case dvHyphen:
        leader = tlHyphens;
        break;
      case dvUnderscore:
      case dvHeavy:
        leader = tlUnderline;
        break;
      default:
        break;
    }
    // The table packs positions into 24 bits; what lies outside that range is no stop on a page.
    table.AddTabStop(std::clamp(pos, 0, 0xFFFFFF), align, leader);
  }
  if (table.Count == 0) {
    // No usable stop leaves the property undefined rather than empty, so that stops can still be
    // filled in from another format.
    format.Set(TParFormat::TabTable, kUndefined32);
    return;
  }
  table.Sort();
  // The format holds only the index Intern returns, not the table itself.
  format.Set(TParFormat::TabTable, TabManager()->Intern(table));
}

// Other properties are filled from source only where target has none, but tab stops are combined
// one by one, with target winning at equal positions. If target clears 720 and source has stops at
// 720 and 1440, the result holds the clear mark at 720 and the stop at 1440.
void MergeParFormatWithTabs(TParFormat& target, const TParFormat& source) {
  const int32_t mine = target.Get(TParFormat::TabTable);
  const int32_t theirs = source.Get(TParFormat::TabTable);
  FillUndefinedParAttrs(target, source);
  if (mine == kUndefined32 || theirs == kUndefined32 || mine == theirs) return;
  const TTabTable* a = TabManager()->Table(mine);
  const TTabTable* b = TabManager()->Table(theirs);
  if (!a || !b) return;
  TTabTable merged;
  merged.Assign(*a);
  for (int32_t i = 0; i < b->Count; i++) {
    int32_t pos, align, leader;
    UnpackTabStop(b->Stop(i), pos, align, leader);
    // The test looks at target's own table, clear marks included; that is how a clear mark keeps
    // the inherited stop out.
    if (!a->Contains(pos)) merged.Add(b->Stop(i));
  }
  merged.Sort();
  target.Set(TParFormat::TabTable, TabManager()->Intern(merged));
}

// Call this after the last merge. If the clear marks went earlier, a later merge would bring the
// cancelled stops back.
void DropClearedTabs(TParFormat& format) {
  const int32_t index = format.Get(TParFormat::TabTable);
  if (index == kUndefined32) return;
  const TTabTable* table = TabManager()->Table(index);
  if (!table) return;
  bool any = false;
  // A packed stop has its position in the low 24 bits and its alignment in the four bits above.
  // Without a clear mark the format keeps its table and nothing new is interned.
  for (int32_t i = 0; i < table->Count && !any; i++) any = ((table->Stop(i) >> 24) & 0xF) == 5;
  if (!any) return;
  TTabTable kept;
  for (int32_t i = 0; i < table->Count; i++)
    if (((table->Stop(i) >> 24) & 0xF) != 5) kept.Add(table->Stop(i));
  // If all stops were clear marks, the empty table is stored, not kUndefined32: the paragraph then
  // has no stops of its own, rather than an open property.
  format.Set(TParFormat::TabTable, TabManager()->Intern(kept));
}

int32_t DocxSpecialCharKind(char16_t c) { return SpecialCharKind(c); }
