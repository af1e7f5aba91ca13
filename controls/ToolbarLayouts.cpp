/*
 * Holds the toolbar layouts, turns them into a block of tagged records and back, and works out
 * toolbar, combo box and side band sizes from them. The manager owns two layouts, of which the
 * view options pick the active one; the configuration's load and save reach it through links set
 * by CreateToolbarManager. A stored size of 0, or a command list that is not set, stands for the
 * default, so the size functions look at the stored value first and at the default tables second.
 * Stored blocks name toolbars by numbers that partly differ from the ids used in the code.
 */
#include "controls/ToolbarLayouts.h"

#include <algorithm>
#include <cstring>

#include "controls/ToolbarMetrics.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/Settings.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// Indexed by toolbar id, so the order of the rows is fixed. Ids 7 to 9 and 31 start empty.
const std::vector<uint32_t> kDefaultLists[kToolbarCount] = {
    {100, 120, 180, 1260, 200, 300, 240, 260, 290, 280, 125, 265, 12310, 123, 231, 232, 230, 202, 220, 1311, 1312,
     233},
    {3840, 3860, 3640, 3420, 3340, 3360, 3200, 3740, 8050, 3920, 3500, 3680, 3925, 3745,
     5250, 4040, 3930, 3931, 3880, 3900, 4500, 6400, 3440, 3445, 3460, 3480, 3485},
    {212100, 212200, 12120, 12140, 12160, 12170, 704,   705,   702,   12180, 12200, 12380, 12400,
     12215,  12210,  12150, 12171, 12360, 12340, 12240, 12220, 12020, 12040, 12320, 12000},
    {209050, 9080, 9081, 9082, 9083, 9320, 9321, 9322, 9120, 9100, 9170, 9235, 9180,
     9200,   9220, 9300, 9270, 9271, 9272, 9310, 9020, 9040, 9260, 9285, 9000},
    {3580, 3540, 3560, 3620, 3600, 15600, 5050, 4540, 4531, 15900, 3520,
     4600, 5300, 5295, 5051, 5052, 3630,  5000, 3590, 15750, 5100, 3595},
    {6000, 7000, 6500, 7200, 6060, 6065, 6020, 8120, 90400, 90000, 90020, 90040, 8125, 8110},
    {800, 12440, 870, 850, 863, 600, 880, 890, 1200, 4120},
    {},
    {},
    {},
    {4546, 4547, 4548},
    {4541, 4545, 4550, 4555, 4560, 4565, 4561},
    {4601, 4650, 4640, 4645, 4620, 4655, 4630},
    {5330, 5334, 5332, 5333, 5331, 5335},
    {1313, 1314, 1316, 1315},
    {7400, 7401, 7350, 3570, 3571, 15700, 7340, 7300, 7410},
    {9560, 9562, 9564, 9370, 9371, 9380, 9340, 9341, 9535, 9530, 9531, 9532},
    {9561, 9563, 9565, 9372, 9373, 9381, 9342, 9343, 9536, 9350, 9351},
    {90405, 90401, 90402, 90403, 90406, 90407},
    {16000, 15950, 16100, 16170, 16110, 15940, 16180, 16111, 16150, 16156, 16155, 16190, 16112, 16160, 16113},
    {15001, 3700, 15045, 15046, 15049, 15047, 15092, 15093},
    {15110, 15115, 15120},
    {5074, 5075, 5080, 5085, 5058, 5063},
    {5074, 5076, 5081, 5086, 5057, 5064},
    {5074, 5059, 5080, 5085, 5081, 5086, 5062},
    {15640, 15641, 15642, 15643},
    {8121, 8122},
    {8126, 8127, 8128},
    {15130, 15131, 15132},
    {703, 291},
    {100000, 101120, 640},
    {},
};

const std::vector<uint32_t> kClassicList = {
    100,   120,   180,    300,   1260,  150100, 280,    290,    800,   150100, 3420,  3340,
    3360,  702,   150100, 3840,  3860,  150100, 3580,   4540,   15900, 15600,  150100, 6000,
    100000, 150101, 209050, 212100, 212200, 150100, 12120, 12140, 12160, 150100, 9080, 9081,
    9082,  9083,  150100, 9321,  9320,  9120,  9100,   150100, 704,   705};

constexpr int32_t kSideRows[kToolbarCount] = {3, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2,
                                              2, 2, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2};

// Not in ascending order, hence the linear search. Being listed here adds a SeparatorWidth to the
// button in MinToolbarWidth.
constexpr uint32_t kSplitButtons[] = {100,  120,  200,  300,  640,  850,   1260,  3360,  3485,  3960,
                                      3540, 3560, 3580, 3600, 3620, 3740,  702,   704,   705,   12440,
                                      15600, 15900, 9320, 9321, 9322, 12160, 100000, 101120};

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void PutU16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// A record is a 16-bit tag, a 16-bit length and the data. The length field keeps only the low 16
// bits, so callers must hold the data to 65535 bytes or the reader would lose its place.
void PutRecord(std::string& out, uint16_t tag, const std::string& data) {
  PutU16(out, tag);
  PutU16(out, static_cast<uint32_t>(data.size()));
  out += data;
}
void PutU32Record(std::string& out, uint16_t tag, uint32_t v) {
  std::string d;
  PutU32(d, v);
  PutRecord(out, tag, d);
}

std::unique_ptr<TToolbarManager>& Manager() {
  static std::unique_ptr<TToolbarManager> m;
  return m;
}

}  // namespace

// Maps ids 0 to 31 one to one onto 1 to 32: 12 gives 13, 13 gives 28, 22 gives 21 and 29 gives 25.
// Saved settings hold these numbers, so changing one would hand saved values to another toolbar; 0
// means no toolbar.
uint32_t StoredToolbarNumber(int32_t id) {
  if (id >= 0 && id <= 12) return id + 1;
  if (id == 13) return 28;
  if (id >= 14 && id <= 20) return id;
  if (id == 21) return 29;
  if (id >= 22 && id <= 25) return id - 1;
  switch (id) {
    case 26: return 30;
    case 27: return 31;
    case 28: return 32;
    case 29: return 25;
    case 30: return 26;
    case 31: return 27;
    default: return 0;
  }
}

// Searches the mapping above backwards, so the two cannot disagree: 28 gives 13, and an unknown
// number gives -1.
int32_t ToolbarIdFromStored(uint32_t number) {
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if (StoredToolbarNumber(id) == number) return id;
  return -1;
}

const std::vector<uint32_t>& DefaultCommandList(int32_t id) {
  static const std::vector<uint32_t> none;
  return id >= 0 && id < kToolbarCount ? kDefaultLists[id] : none;
}
const std::vector<uint32_t>& ClassicCommandList() { return kClassicList; }
int32_t DefaultSideRows(int32_t id) { return id >= 0 && id < kToolbarCount ? kSideRows[id] : 1; }
bool IsSplitButtonCommand(uint32_t command) {
  return std::find(std::begin(kSplitButtons), std::end(kSplitButtons), command) != std::end(kSplitButtons);
}

// Takes the monitor under the centre of the main window. The first monitor serves when there is no
// window or its centre is on none of them, and 1920 when no monitor is known.
int32_t MainMonitorWidth() {
  const TSystemMetrics& m = InterfaceMetrics();
  if (m.Monitors.empty()) return 1920;
  TRect monitor = m.Monitors.front().Bounds;
  if (TWindow* w = Application().MainForm()) {
    const int32_t cx = w->Left() + w->Width() / 2, cy = w->Top() + w->Height() / 2;
    for (const TMonitorMetrics& mm : m.Monitors)
      if (mm.Bounds.Contains(cx, cy)) monitor = mm.Bounds;
  }
  return monitor.Width();
}

// ---- TToolbarSettings

void TToolbarSettings::Reset() {
  // Kind is read here and not reset, so it must be set before Reset is called.
  const bool classic = Kind == 1;
  Modified = false;
  CustomizeContext = false;
  IconBrightness = classic ? 4 : 1;
  CommandRows = classic ? 2 : 3;
  CompactSpacing = true;
  // Whole inches of screen width decide: 1920 pixels at 96 per inch give 20 and size 1, while 1280
  // give 13 and size 0. The max prevents a division by zero.
  ButtonSize = classic ? 0 : (MainMonitorWidth() / std::max(1, ScreenPixelsPerInch()) > 13 ? 1 : 0);
  ToolbarNames = true;
  DisabledToolbars = classic ? std::vector<int32_t>{} : std::vector<int32_t>{7, 8, 9};
  TooltipMode = 1;
  ShowPreviews = true;
  ToolbarWidths.fill(0);
  ToolbarRows.fill(0);
  for (auto& l : CommandLists) l.reset();
  SideBandWidth = 0;
  ComboWidths.clear();
}

void TToolbarSettings::Assign(const TToolbarSettings& source) { *this = source; }

bool TToolbarSettings::IsDisabled(int32_t id) const {
  return std::find(DisabledToolbars.begin(), DisabledToolbars.end(), id) != DisabledToolbars.end();
}

const std::vector<uint32_t>& TToolbarSettings::Commands(int32_t id) const {
  // A list of the toolbar's own wins even when it is empty, so a toolbar can be kept without
  // buttons.
  if (id >= 0 && id < kToolbarCount && CommandLists[id]) return *CommandLists[id];
  if (Kind == 1 && id == kClassicToolbar) return kClassicList;
  return DefaultCommandList(id);
}

void TToolbarSettings::LoadFromBytes(const std::string& block) {
  // Starting from the defaults lets absent tags keep them. An empty block leaves Modified false,
  // so SaveToStore then writes nothing.
  Reset();
  Modified = !block.empty();
  const auto* data = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  const bool classic = Kind == 1;
  std::array<bool, kToolbarCount> listTaken{};
  for (size_t pos = 0; pos + 4 <= size;) {
    const uint32_t tag = data[pos] | (data[pos + 1] << 8);
    const uint32_t n = data[pos + 2] | (data[pos + 3] << 8);
    if (pos + 4 + n > size) break;  // a truncated record ends the value
    const uint8_t* d = data + pos + 4;
    // Moved on before the record is handled, so the skip below cannot stall the loop.
    pos += 4 + n;
    // Tags that read one u32 need its four bytes; a shorter record is skipped.
    const bool oneValue = (tag >= 5 && tag <= 62 && tag != 40) || tag == 100;
    if (oneValue && n < 4) continue;
    switch (tag) {
      case 5: CustomizeContext = U32(d) != 0; break;
      // Just the lowest byte counts, and one out of range falls back to the layout's default: 7
      // gives 4 for the classic layout and 1 for the other.
      case 10: IconBrightness = d[0] > 4 ? (classic ? 4 : 1) : d[0]; break;
      case 20: CommandRows = d[0] == 0 || d[0] > 5 ? (classic ? 2 : 3) : d[0]; break;
      case 30: CompactSpacing = U32(d) != 0; break;
      case 35: ButtonSize = std::min<uint8_t>(d[0], 2); break;
      case 40:
        // The record replaces the default set, so an empty one means that no toolbar is disabled.
        // Unknown numbers, repeats and kDocumentBar are dropped.
        DisabledToolbars.clear();
        for (uint32_t i = 0; i + 4 <= n; i += 4) {
          const int32_t id = ToolbarIdFromStored(U32(d + i));
          if (id >= 0 && id != kDocumentBar && !IsDisabled(id)) DisabledToolbars.push_back(id);
        }
        break;
      case 50: ToolbarNames = U32(d) != 0; break;
      case 60: TooltipMode = d[0] > 2 ? 1 : d[0]; break;
      case 62: ShowPreviews = U32(d) != 0; break;
      case 70:
      case 75:
        for (uint32_t i = 0; i + 8 <= n; i += 8) {
          const int32_t id = ToolbarIdFromStored(U32(d + i));
          const auto v = static_cast<int32_t>(U32(d + i + 4));
          if (id < 0 || id == kHelpToolbar) continue;
          // A width below Scale(36) is ignored, which leaves 0 and thus the default unless another
          // pair sets it. A later valid pair for the same toolbar overwrites an earlier one.
          if (tag == 70 && v >= Scale(36)) ToolbarWidths[id] = v;
          if (tag == 75 && v >= 1) ToolbarRows[id] = v;
        }
        break;
      case 80: {
        if (n < 4) break;
        const int32_t id = ToolbarIdFromStored(U32(d));
        // The first list for a toolbar counts and later ones are ignored. A record with the number
        // alone gives an empty list, not the default one.
        if (id < 0 || listTaken[id]) break;
        listTaken[id] = true;
        std::vector<uint32_t> list;
        for (uint32_t i = 4; i + 4 <= n; i += 4) list.push_back(U32(d + i));
        CommandLists[id] = std::move(list);
        break;
      }
      case 100: SideBandWidth = std::max(static_cast<int32_t>(U32(d)), Scale(36)); break;
      case 110:
        // A length that is not a whole number of 12-byte entries drops the whole record.
        if (n % 12 != 0) break;
        for (uint32_t i = 0; i < n; i += 12)
          ComboWidths.push_back({U32(d + i), U32(d + i + 4), static_cast<int32_t>(U32(d + i + 8))});
        break;
      default: break;
    }
  }
}

std::string TToolbarSettings::SaveToBytes() const {
  std::string out;
  PutU32Record(out, 5, CustomizeContext ? 1 : 0);
  PutU32Record(out, 10, IconBrightness);
  PutU32Record(out, 20, CommandRows);
  PutU32Record(out, 30, CompactSpacing ? 1 : 0);
  PutU32Record(out, 35, ButtonSize);
  std::vector<int32_t> disabled = DisabledToolbars;
  std::sort(disabled.begin(), disabled.end());
  std::string d;
  for (int32_t id : disabled) PutU32(d, StoredToolbarNumber(id));
  // Written even when empty: without the record, loading a layout that is not classic would
  // disable 7, 8 and 9 again.
  PutRecord(out, 40, d);
  PutU32Record(out, 50, ToolbarNames ? 1 : 0);
  PutU32Record(out, 60, TooltipMode);
  PutU32Record(out, 62, ShowPreviews ? 1 : 0);
  for (uint16_t tag : {70, 75}) {
    const auto& values = tag == 70 ? ToolbarWidths : ToolbarRows;
    d.clear();
    for (int32_t id = 0; id < kToolbarCount; ++id)
      if (values[id] != 0) {
        PutU32(d, StoredToolbarNumber(id));
        PutU32(d, static_cast<uint32_t>(values[id]));
      }
    if (!d.empty()) PutRecord(out, tag, d);
  }
  // A record holds at most 65535 bytes: a list keeps its first 16382 ids.
  constexpr size_t kMaxListIds = (0xFFFF - 4) / 4;
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    if (!CommandLists[id]) continue;
    d.clear();
    PutU32(d, StoredToolbarNumber(id));
    const std::vector<uint32_t>& list = *CommandLists[id];
    for (size_t i = 0; i < list.size() && i < kMaxListIds; ++i) PutU32(d, list[i]);
    PutRecord(out, 80, d);
  }
  if (SideBandWidth != 0) PutU32Record(out, 100, static_cast<uint32_t>(SideBandWidth));
  // The combo widths go in as many records as their length field needs; loading appends them again.
  constexpr size_t kCombosPerRecord = 0xFFFF / 12;
  for (size_t first = 0; first < ComboWidths.size(); first += kCombosPerRecord) {
    d.clear();
    for (size_t i = first; i < ComboWidths.size() && i < first + kCombosPerRecord; ++i) {
      PutU32(d, ComboWidths[i].ToolbarNumber);
      PutU32(d, ComboWidths[i].Command);
      PutU32(d, static_cast<uint32_t>(ComboWidths[i].Width));
    }
    PutRecord(out, 110, d);
  }
  return out;
}

void TToolbarSettings::LoadFromStore(TSettingsStorage& store, const std::string& name) {
  LoadFromBytes(store.ReadBinary(name));
}

void TToolbarSettings::SaveToStore(TSettingsStorage& store, const std::string& name) const {
  // Code that changes a field must also set Modified, as SetComboWidth does, or the change is not
  // stored.
  if (Modified) store.WriteBinary(name, SaveToBytes());
}

// ---- widths and rows

int32_t DefaultToolbarWidth(const TToolbarSettings& s, int32_t id) {
  if (id < 0 || id >= kToolbarCount) return 0;
  if (s.Kind == 1 && id == kClassicToolbar) {
    // Computed from the given settings and not from the metrics in use, so a layout that is not
    // active can be measured too.
    const TToolbarMetrics m = ComputeToolbarMetrics(s.ButtonSize, s.CompactSpacing);
    return 20 * m.ButtonExtent + 15 * m.SeparatorWidth + 26 * m.Margin + 2;
  }
  return DefaultToolbarWidths()[id][std::min<uint8_t>(s.ButtonSize, 2)][s.CompactSpacing ? 1 : 0];
}

int32_t ComboWidth(const TToolbarSettings& s, int32_t id, uint32_t command) {
  const uint32_t number = StoredToolbarNumber(id);
  // Searched from the end, so the last of several records for the same combo box wins.
  for (auto r = s.ComboWidths.rbegin(); r != s.ComboWidths.rend(); ++r)
    if (r->ToolbarNumber == number && r->Command == command) {
      const int32_t low = 2 * InterfaceMetrics().ScrollBarWidth, high = MainMonitorWidth() / 4;
      // The lower limit wins if the two cross. With a 1920-pixel monitor and a 17-pixel scroll bar
      // the limits are 34 and 480, so 600 becomes 480.
      return std::max(low, std::min(r->Width, high));
    }
  const int32_t combo = ComboTableIndex(static_cast<int32_t>(command));
  if (combo < 0) return 0;
  return DefaultComboWidths()[combo][std::min<uint8_t>(s.ButtonSize, 2)][s.CompactSpacing ? 1 : 0];
}

void SetComboWidth(TToolbarSettings& s, int32_t id, uint32_t command, int32_t width) {
  const uint32_t number = StoredToolbarNumber(id);
  // Old records go first, so at most one remains. A width of 0 or less brings the default back.
  std::erase_if(s.ComboWidths,
                [&](const TComboWidthRecord& r) { return r.ToolbarNumber == number && r.Command == command; });
  if (width > 0) s.ComboWidths.push_back({number, command, width});
  s.Modified = true;
}

int32_t MinToolbarWidth(const TToolbarSettings& s, int32_t id) {
  if (id == kDocumentBar) return Scale(100);
  const TToolbarMetrics m = ComputeToolbarMetrics(s.ButtonSize, s.CompactSpacing);
  // An empty list still gets room for one button. With an extent of 30, a separator of 6 and a
  // margin of 2, a split button needs 36 and the toolbar 36 + 4 + 2 = 42.
  int32_t widest = m.ButtonExtent;
  for (uint32_t c : s.Commands(id)) {
    // A 0 ends the list, so what follows it does not count.
    if (c == 0) break;
    if (c == kSeparatorCommand || c == kRowBreakCommand) continue;
    int32_t w = m.ButtonExtent;
    if (ComboTableIndex(static_cast<int32_t>(c)) >= 0)
      w = ComboWidth(s, id, c);
    else if (IsSplitButtonCommand(c))
      w = m.ButtonExtent + m.SeparatorWidth;
    widest = std::max(widest, w);
  }
  return widest + 2 * m.Margin + 2;
}

int32_t ToolbarWidth(const TToolbarSettings& s, int32_t id) {
  if (id < 0 || id >= kToolbarCount) return 0;
  // Only a stored width is raised to the minimum; the default is returned as it is.
  if (s.ToolbarWidths[id] != 0) return std::max(s.ToolbarWidths[id], MinToolbarWidth(s, id));
  return DefaultToolbarWidth(s, id);
}

int32_t EffectiveSideBandWidth(const TToolbarSettings& s) {
  if (s.SideBandWidth != 0) return s.SideBandWidth;
  return DefaultSideBandWidths()[std::min<uint8_t>(s.ButtonSize, 2)][s.CompactSpacing ? 1 : 0];
}

int32_t SideToolbarRows(const TToolbarSettings& s, int32_t id) {
  if (id < 0 || id >= kToolbarCount) return 1;
  return s.ToolbarRows[id] != 0 ? s.ToolbarRows[id] : kSideRows[id];
}

// ---- the manager

TToolbarManager::TToolbarManager() {
  ToolBands.Kind = 0;
  Classic.Kind = 1;
  ToolBands.Reset();
  Classic.Reset();
}

TToolbarManager::~TToolbarManager() = default;

// The toolbar style (byte 1 of "Toolbars") picks the layout; the band's side has no say in it.
TToolbarSettings& TToolbarManager::ActiveSettings() { return ViewOptions.Toolbars[1] == 1 ? Classic : ToolBands; }

void TToolbarManager::LoadSettings(TSettingsStorage& store) {
  // Both layouts are read from this section under names of their own, so neither replaces the
  // other.
  store.OpenSection("General");
  ToolBands.LoadFromStore(store, "Toolbars");
  Classic.LoadFromStore(store, "ToolbarsClassic");
}

// The configuration's save calls this inside its [General] section; opening it again would start
// a second one.
void TToolbarManager::SaveSettings(TSettingsStorage& store) const {
  ToolBands.SaveToStore(store, "Toolbars");
  Classic.SaveToStore(store, "ToolbarsClassic");
}

TToolbarManager* ToolbarManager() { return Manager().get(); }

void CreateToolbarManager() {
  if (Manager()) return;
  Manager() = std::make_unique<TToolbarManager>();
  TConfigLinks& l = ConfigLinks();
  // Asks for the manager at each call and captures nothing, so it cannot hold a pointer to one
  // that was freed.
  l.LoadToolbarLayouts = [](TSettingsStorage& s) {
    if (ToolbarManager()) ToolbarManager()->LoadSettings(s);
  };
  l.SaveToolbarLayouts = [](TSettingsStorage& s) {
    if (ToolbarManager()) ToolbarManager()->SaveSettings(s);
  };
}

void FreeToolbarManager() {
  // The links go before the manager, so the configuration has no way left to call into it through
  // them.
  TConfigLinks& l = ConfigLinks();
  l.LoadToolbarLayouts = nullptr;
  l.SaveToolbarLayouts = nullptr;
  Manager().reset();
}

// The overloads without settings work on the active layout; while there is no manager, the width
// ones give 0.
int32_t ToolbarWidth(int32_t id) { return ToolbarManager() ? ToolbarWidth(ToolbarManager()->ActiveSettings(), id) : 0; }
int32_t MinToolbarWidth(int32_t id) {
  return ToolbarManager() ? MinToolbarWidth(ToolbarManager()->ActiveSettings(), id) : 0;
}
int32_t EffectiveSideBandWidth() {
  return ToolbarManager() ? EffectiveSideBandWidth(ToolbarManager()->ActiveSettings()) : 0;
}
// Without a manager the default row count is used, where the width functions give 0.
int32_t SideToolbarRows(int32_t id) {
  return ToolbarManager() ? SideToolbarRows(ToolbarManager()->ActiveSettings(), id) : DefaultSideRows(id);
}
