/*
 * Keeps three sets of the three colour modes (defaults, working values and a snapshot) and copies
 * whole sets between them to reset, remember or roll back. Applying a mode stores its index, hands
 * its scheme to a callback and derives the window background from its interface colour. Loading
 * takes the present working values as defaults for missing entries, and saving leaves out modes
 * equal to the default ones, so the working modes should hold the defaults before a load. The
 * palette and the custom colours live in globals that are reset, loaded and saved here but are not
 * part of the snapshot.
 */
#include "foundation/ColorModes.h"

#include <algorithm>

#include "foundation/Messages.h"
#include "foundation/Settings.h"
#include "platform/rtl/Bytes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/sys/Theme.h"

std::function<void(const TColorScheme&)> OnColorSchemeApplied;
std::function<void()> OnGuiColorsApplied;
// Byte 0 can be changed from outside, so readers go through CurrentColorModeIndex, which bounds
// it.
uint8_t ColorModeBytes[2] = {0, 0};
// Empty until ResetColorSettings or LoadColorSettings fills it. One of them must run before
// SaveColorSettings, which would otherwise store an empty palette and 64 zero bytes of custom
// colours.
std::vector<uint32_t> ColorPalette;
int32_t MoreColors = 0;
uint8_t CustomColors[64];
uint32_t MainWindowBackground = 0;

namespace {

// The built-in schemes, one line each as the scheme list holds them: roles 0..14 as 8 hex digits
// (0x00BBGGRR). 0 text, 1 selection, 2 secondary text, 3 page, 4 frame, 5 panel, 6 grey line,
// 7 light area, 8 middle tone, 9 window, 10 and 11 texts on panels, 12 grey text, 13 alert,
// 14 area beside the page.
const char* const kSchemeLines[kBuiltInSchemeCount] = {
    "",
    "00F5ECE600844A2200F5ECE6003F1E0B007F66580046261400917B6E004E2E1D006C5242003F1E0B00F5ECE600E7B69200917B6E003030FF"
    "00513321",
    "000B2F3B0072C8E2000B2F3B00B0E7F60076A7B500A9E0EF006694A200A3D8E70087B9C700B0E7F6000B2F3B00196882006694A2000000D0"
    "00A6DCEB",
    "0008124A008D9CEF0008124A00DEE4FC00939ABE00D5DCF5007E86AC00CDD3EE00A8B0D000DEE4FC0008124A00192B95007E86AC000000D0"
    "00D1D7F1",
    "00143A1E0097D2A800143A1E00DFF4E50098B39F00D7EDDD0084A08B00CFE5D500ACC6B300DFF4E500143A1E002A713E0084A08B000000D0"
    "00D3E9D9",
    "003A302200C9C0B1003A302200F1EEE900B1ACA300EAE6E1009F988F00E2DFD900C3BEB700F1EEE9003A3022006A5C48009F988F000000D0"
    "00E6E3DD",
    "004A253500DEB6C8004A253500F5E6EE00B9A2AD00EEDEE700A88F9B00E7D7DF00CAB6C000F5E6EE004A25350086506800A88F9B000000D0"
    "00EBDAE3",
    "0040330F00D1C48F0040330F00F3EFDD00B4AD9500ECE7D500A29A8000E5E0CD00C6C0AA00F3EFDD0040330F0074611F00A29A80000000D0"
    "00E8E4D1",
    "00D4D4D4005B422B00D4D4D4001E1E1E005E5E5E0025252500707070002D2D2D004C4C4C001E1E1E00D4D4D400BCA18700707070003030FF"
    "00303030",
    "00362A1A00ECD8BE00362A1A00FCF8F200B7B0A600F4F0E900A39B9100ECE8E100CAC4BC00FCF8F200362A1A00886E4C00A39B91000000D0"
    "00F0ECE5",
    "0018344A0088B8DE0018344A00C7E2F3008AA5B800C0DBEC007894A700B9D4E5009BB6C900C7E2F30018344A00295C87007894A7000000D0"
    "00BCD8E9",
    "00E8E8E80038337200E8E8E800332F2B0072706D003A36330084828000413E3A00605D5A00332F2B00E8E8E8009490D800848280003030FF"
    "0045423E",
    "00E3EFDD0041692600E3EFDD001F3012006473590027381A0077866D002F3F2200506045001F301200E3EFDD00A7CE8E0077866D003030FF"
    "00334326",
    "001F2B3D0092ADC6001F2B3D00E6F1F700A0ACB600DEE9F0008C98A300D6E1E800B4C0C800E6F1F7001F2B3D00254264008C98A3000000D0"
    "00DAE5EC",
    "00C8D9F0001E337600C8D9F00014172A00535B6F001B1F3200656E830022273A0041485C0014172A00C8D9F0007998E200656E83003030FF"
    "00262A3E",
    "0030154A00C9AAF00030154A00F0E7FD00AD9EBE00E8DFF6009A88AC00E1D6EF00C0B2D000F0E7FD0030154A00653A95009A88AC000000D0"
    "00E4DAF2",
    "00ECDCEC005D325F00ECDCEC002E1A2E00705E700036223600847184003D2A3D005E4A5E002E1A2E00ECDCEC00C196C400847184003030FF"
    "00412D41",
};

// Runs parallel to kSchemeLines: entry i names line i, so both must be reordered or extended
// together.
const int kSchemeNameIds[kBuiltInSchemeCount] = {
    SColSchemeStandard,       SColSchemeDeepBlue,         SColSchemeMustardMood,
    SColSchemeTomatoRhapsody, SColSchemeCucumberParadise, SColSchemeTitanicSilence,
    SColSchemeLilacMist,      SColSchemeAtlanticWind,     SColSchemeSleepwalkersFantasy,
    SColSchemeArcticKiss,     SColSchemeDesertSoul,       SColSchemeSharkMouth,
    SColSchemeGreenDream,     SColSchemeCoconutNature,    SColSchemeLastDayOfPompeii,
    SColSchemeSimplyPink,     SColSchemePlumAroma,
};

// The document colour palette: nine rows of eight, greys first and white last (0x00BBGGRR).
const uint32_t kPalette[72] = {
    0x000000, 0x4F4F2F, 0x908070, 0x696969, 0x808080, 0xA9A9A9, 0xC0C0C0, 0xD3D3D3,  //
    0x006400, 0x008000, 0x808000, 0x008080, 0xAAB220, 0xAACD66, 0x32CD9A, 0x00FF00,  //
    0x800000, 0xFF0000, 0xEE687B, 0xFFBF00, 0xE6D8AD, 0xFFFF00, 0xD4FF7F, 0xFFFFE0,  //
    0x82004B, 0x800080, 0xCC3299, 0xD355BA, 0xFF00FF, 0xEE82EE, 0xDDA0DD, 0xFAE6E6,  //
    0x8515C7, 0x9314FF, 0xB469FF, 0xCBC0FF, 0x507FFF, 0x4763FF, 0x008CFF, 0x00A5FF,  //
    0x00008B, 0x2222B2, 0x3C14DC, 0x0000FF, 0x7A96E9, 0x7280FA, 0x8080F0, 0x7AA0FF,  //
    0x000080, 0x8F8FBC, 0x2A2AA5, 0x1E69D2, 0x60A4F4, 0xB3DEF5, 0xC4E4FF, 0xDCF8FF,  //
    0x6BB7BD, 0x00D7FF, 0x00FFFF, 0x8CE6F0, 0xB9DAFF, 0xB5E4FF, 0xD2FAFA, 0xE0FFFF,  //
    0xE1E4FF, 0xF5F0FF, 0xE6F0FA, 0xF0FFFF, 0xDCF5F5, 0xFFF8F0, 0xFFFFF0, 0xFFFFFF,  //
};

const uint32_t kDefaultInterfaceColors[3] = {0xFFFFFF, 0x202020, 0xFFCDA0};
// Indexes into kSchemeLines for modes 0, 1 and 2; reordering the schemes changes the default modes
// too.
const int kDefaultSchemes[3] = {0, 8, 9};

// The defaults are filled first because the working modes are copied from them. The snapshot holds
// plain TColorMode values until SnapshotColorModes runs.
struct TColorState {
  std::array<TColorMode, 3> defaults;
  std::array<TColorMode, 3> working;
  std::array<TColorMode, 3> snapshot;
  uint8_t snapshotBytes[2] = {0, 0};
  TColorState() {
    for (int i = 0; i < 3; ++i) {
      defaults[i].InterfaceColor = kDefaultInterfaceColors[i];
      defaults[i].Scheme->FromHex(kSchemeLines[kDefaultSchemes[i]]);
      working[i].Assign(defaults[i]);
    }
  }
};

// A local static is built on the first call, so the state is ready even for a caller that runs
// during static initialization.
TColorState& CS() {
  static TColorState s;
  return s;
}

// Writes the low byte first, the order GetLE32 expects in LoadColorSettings: 0x0000A5FF becomes
// the bytes FF A5 00 00.
std::string Hex32(uint32_t v) {
  uint8_t b[4];
  PutLE32(b, v);
  return BytesToHex(b, 4);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TColorScheme (stored form)

std::string TColorScheme::ToHex() const {
  // Unset roles (-1) after the last set one are dropped, so a scheme with no role set gives an
  // empty text. An unset role between set ones is written as FFFFFFFF, which FromHex turns back
  // into -1.
  int last = -1;
  for (int i = 0; i < kRoleCount; ++i) {
    if (Roles[i] != -1) last = i;
  }
  std::string r;
  for (int i = 0; i <= last; ++i) r += IntToHex(static_cast<uint32_t>(Roles[i]), 8);
  return AsciiUpper(r);
}

// Reads as many whole groups of eight digits as the text has, up to kRoleCount. Roles without a
// group keep what Clear gave them: 20 characters set roles 0 and 1, and the last four are ignored.
void TColorScheme::FromHex(std::string_view text) {
  Clear();
  for (int i = 0; i < kRoleCount && (i + 1) * 8 <= static_cast<int>(text.size()); ++i) {
    uint32_t v = 0;
    bool ok = true;
    for (int j = 0; j < 8; ++j) {
      char c = text[static_cast<size_t>(i * 8 + j)];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) ok = false;
      v = v * 16 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    // A group with a character that is not a hex digit ends the reading; the roles before it stay
    // set.
    if (!ok) break;
    Roles[i] = static_cast<int32_t>(v);
  }
}

bool SameColorSchemes(const TColorScheme& a, const TColorScheme& b) {
  return std::equal(std::begin(a.Roles), std::end(a.Roles), std::begin(b.Roles));
}

// ---------------------------------------------------------------------------------------------
// Modes

const char* BuiltInSchemeHex(int index) { return index >= 0 && index < kBuiltInSchemeCount ? kSchemeLines[index] : ""; }

// The index must lie in 0 to 16; unlike BuiltInSchemeHex, this has no fallback for other values.
int BuiltInSchemeNameId(int index) { return kSchemeNameIds[index]; }

const std::vector<uint32_t>& BuiltInPalette() {
  static const std::vector<uint32_t> p(std::begin(kPalette), std::end(kPalette));
  return p;
}

std::array<TColorMode, 3>& DefaultColorModes() { return CS().defaults; }
std::array<TColorMode, 3>& ColorModes() { return CS().working; }

uint8_t CurrentColorModeIndex() { return ColorModeBytes[0] <= 2 ? ColorModeBytes[0] : 0; }

TColorMode& CurrentColorMode() { return CS().working[CurrentColorModeIndex()]; }

// Changes only the stored values. The scheme callback and MainWindowBackground stay as they were
// until ApplyColorMode or ApplyGuiColors is called.
void ResetColorSettings() {
  for (int i = 0; i < 3; ++i) CS().working[i].Assign(CS().defaults[i]);
  ColorModeBytes[0] = 0;
  ColorModeBytes[1] = SysHasAppThemeSetting() ? 1 : 0;
  // Entry 0 is the automatic colour, which SaveColorSettings skips; with the built-in colours the
  // palette has 73 entries.
  ColorPalette.assign(1, kAutomaticColor);
  ColorPalette.insert(ColorPalette.end(), BuiltInPalette().begin(), BuiltInPalette().end());
  MoreColors = 0;
  std::fill(std::begin(CustomColors), std::end(CustomColors), 0xFF);
}

// Darkens each channel by 48 but not below 80: 0xFFFFFF gives 0xCFCFCF, and 0x202020 gives
// 0x505050, since 32 - 48 falls under the floor.
uint32_t MainBackgroundOf(uint32_t c) {
  auto ch = [](uint32_t v) { return std::max<int>(80, static_cast<int>(v & 0xFF) - 48); };
  return static_cast<uint32_t>(ch(c) | (ch(c >> 8) << 8) | (ch(c >> 16) << 16));
}

void ApplyColorMode(uint8_t mode) {
  // The index must be stored before CurrentColorMode is called, which reads it. A mode above 2
  // becomes 0.
  ColorModeBytes[0] = mode <= 2 ? mode : 0;
  TColorMode& m = CurrentColorMode();
  if (OnColorSchemeApplied) OnColorSchemeApplied(*m.Scheme);
  // Set after the callback, so a handler of OnColorSchemeApplied still sees the background of the
  // previous mode.
  MainWindowBackground = MainBackgroundOf(m.InterfaceColor);
}

void ApplyGuiColors() {
  ApplyColorMode(CurrentColorModeIndex());
  // Comes last so that the windows refresh with the new scheme and background in place.
  if (OnGuiColorsApplied) OnGuiColorsApplied();
}

bool AppsUseDarkTheme() { return SysHasAppThemeSetting() && SysAppsUseDarkTheme(); }

void SnapshotColorModes() {
  for (int i = 0; i < 3; ++i) CS().snapshot[i].Assign(CS().working[i]);
  CS().snapshotBytes[0] = ColorModeBytes[0];
  CS().snapshotBytes[1] = ColorModeBytes[1];
}

// Needs an earlier SnapshotColorModes. The modes are copied back before ApplyColorMode, because
// that call hands on the scheme of the working mode; it also restores byte 0.
void RestoreColorModes() {
  for (int i = 0; i < 3; ++i) CS().working[i].Assign(CS().snapshot[i]);
  ColorModeBytes[1] = CS().snapshotBytes[1];
  ApplyColorMode(CS().snapshotBytes[0]);
}

std::vector<std::unique_ptr<TColorScheme>> BuildColorSchemeList(TStringList* items) {
  std::vector<std::unique_ptr<TColorScheme>> list;
  for (int i = 0; i < kBuiltInSchemeCount; ++i) {
    auto s = std::make_unique<TColorScheme>();
    s->FromHex(kSchemeLines[i]);
    // The items hold plain pointers to the schemes. Moving the unique_ptr into the list leaves the
    // address unchanged, but the returned list must outlive any use of the items' objects.
    if (items) items->AddObject(MsgW(kSchemeNameIds[i]), reinterpret_cast<intptr_t>(s.get()));
    list.push_back(std::move(s));
  }
  return list;
}

// ---------------------------------------------------------------------------------------------
// [ColorScheme]

void LoadColorSettings(TSettingsStorage& store) {
  store.OpenSection("ColorScheme");
  for (int i = 0; i < 3; ++i) {
    TColorMode& m = CS().working[i];
    std::string n = std::to_string(i);
    m.InterfaceColor =
        static_cast<uint32_t>(store.ReadInteger("Mode" + n + "UI", static_cast<int32_t>(m.InterfaceColor)));
    // A single null character as the default tells a missing entry from a stored empty text. The
    // first leaves the scheme alone, while the second is a scheme with no role set and must clear
    // it.
    std::string cs = store.ReadString("Mode" + n + "CS", std::string(1, '\0'));
    if (!(cs.size() == 1 && cs[0] == '\0')) m.Scheme->FromHex(cs);
  }
  uint8_t defB1 = SysHasAppThemeSetting() ? 1 : 0;
  store.ReadBytes4("ColorMode", &ColorModeBytes[0], &ColorModeBytes[1], nullptr, nullptr, 0x0000, 0x0102,
                   static_cast<uint32_t>(defB1) << 8);
  uint8_t mode = ColorModeBytes[0];
  // While the desktop's theme is followed it overrides the stored mode: dark gives 1, light gives
  // 0. A stored mode 2 therefore survives a load only when byte 1 is 0 or the system has no theme
  // setting.
  if (ColorModeBytes[1] && SysHasAppThemeSetting()) mode = AppsUseDarkTheme() ? 1 : 0;
  ApplyColorMode(mode);
  std::string pal = store.ReadStringOrEmpty("ColPal");
  ColorPalette.assign(1, kAutomaticColor);
  if (pal.size() == 1) {
    // "?": an empty palette
  } else if (pal.empty() || pal.size() % 8 != 0) {
    // A missing text, or one that is not made of whole groups of eight digits, gives the built-in
    // palette.
    ColorPalette.insert(ColorPalette.end(), BuiltInPalette().begin(), BuiltInPalette().end());
  } else {
    std::string bytes = HexToBytes(pal);
    // Forces the length to four bytes per colour, so digits that could not be converted leave
    // zeros instead of shortening the palette.
    bytes.resize(pal.size() / 2, '\0');
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) ColorPalette.push_back(GetLE32(bytes.data() + i));
  }
  MoreColors = store.ReadIntegerOrZero("MoreCols");
  std::fill(std::begin(CustomColors), std::end(CustomColors), 0xFF);
  std::string cust = store.ReadStringOrEmpty("ColDlg_CustCols");
  // 128 digits make 64 bytes, just the size of CustomColors. A shorter text leaves 0xFF in the
  // rest, which matches the tail cut off by SaveColorSettings.
  if (!cust.empty() && cust.size() <= 128 && cust.size() % 2 == 0) {
    std::string bytes = HexToBytes(cust);
    std::copy(bytes.begin(), bytes.end(), CustomColors);
  }
}

void SaveColorSettings(TSettingsStorage& store) {
  store.OpenSection("ColorScheme");
  for (int i = 0; i < 3; ++i) {
    const TColorMode& m = CS().working[i];
    const TColorMode& d = CS().defaults[i];
    std::string n = std::to_string(i);
    store.WriteIntegerIfChanged("Mode" + n + "UI", static_cast<int32_t>(m.InterfaceColor),
                                static_cast<int32_t>(d.InterfaceColor));
    if (!SameColorSchemes(*m.Scheme, *d.Scheme)) store.WriteString("Mode" + n + "CS", m.Scheme->ToHex());
  }
  uint8_t defB1 = SysHasAppThemeSetting() ? 1 : 0;
  store.WriteBytes4("ColorMode", &ColorModeBytes[0], &ColorModeBytes[1], nullptr, nullptr,
                    static_cast<uint32_t>(defB1) << 8);
  // Skips the automatic entry, which loading puts back by itself. The test for an empty palette
  // keeps the start iterator from passing the end.
  std::vector<uint32_t> pal(ColorPalette.begin() + (ColorPalette.empty() ? 0 : 1), ColorPalette.end());
  if (pal != BuiltInPalette()) {
    if (pal.empty()) {
      // An empty palette needs a mark of its own, because a missing entry loads as the built-in
      // palette.
      store.WriteString("ColPal", "?");
    } else {
      std::string text;
      for (uint32_t c : pal) text += Hex32(c);
      store.WriteString("ColPal", text);
    }
  }
  store.WriteIntegerIfNonZero("MoreCols", MoreColors);
  // Trailing 0xFF bytes are not stored: 10 20 FF FF followed by more FF is saved as two bytes, and
  // the load fills the rest with 0xFF again.
  int len = 64;
  while (len > 0 && CustomColors[len - 1] == 0xFF) --len;
  if (len > 0) store.WriteBinary("ColDlg_CustCols", CustomColors, len);
}
