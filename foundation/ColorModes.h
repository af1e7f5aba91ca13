// The three colour modes of the interface (light, dark, tinted), the built-in colour schemes, the
// colour palette of the colour pickers and the custom colours of the colour dialog: the
// [ColorScheme] section of the settings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ColorScheme.h"
#include "platform/rtl/Types.h"

class TSettingsStorage;
class TStringList;

class TColorMode : public TObject {
 public:
  uint32_t InterfaceColor = 0xFFFFFF;
  std::unique_ptr<TColorScheme> Scheme = std::make_unique<TColorScheme>();
  void Assign(const TColorMode& other) {
    InterfaceColor = other.InterfaceColor;
    Scheme->Assign(*other.Scheme);
  }
  bool Equals(const TColorMode& other) const {
    return InterfaceColor == other.InterfaceColor && SameColorSchemes(*Scheme, *other.Scheme);
  }
};

constexpr int kBuiltInSchemeCount = 17;
constexpr uint32_t kAutomaticColor = 0xFF000000;

// Line i of the built-in scheme list (hex text of scheme i; line 0 is empty).
const char* BuiltInSchemeHex(int index);
// The message id of the name of built-in scheme i.
int BuiltInSchemeNameId(int index);
// The built-in palette of the colour pickers (72 colours, without "automatic").
const std::vector<uint32_t>& BuiltInPalette();

// The default modes (never changed), the working modes and the Options dialog's snapshot.
std::array<TColorMode, 3>& DefaultColorModes();
std::array<TColorMode, 3>& ColorModes();
// The two "ColorMode" bytes: b0 the current mode, b1 follow the desktop's theme.
extern uint8_t ColorModeBytes[2];
uint8_t CurrentColorModeIndex();
TColorMode& CurrentColorMode();
// The colour palette ("automatic" first), the further palette choice and the 64 bytes of the
// custom colours of the colour dialog.
extern std::vector<uint32_t> ColorPalette;
extern int32_t MoreColors;
extern uint8_t CustomColors[64];
// The main window's background colour, as the current mode sets it.
extern uint32_t MainWindowBackground;

// Restores the working modes, the palette and the custom colours to their built-in state.
void ResetColorSettings();
void ApplyColorMode(uint8_t mode);
void ApplyGuiColors();
bool AppsUseDarkTheme();
void SnapshotColorModes();
void RestoreColorModes();
// The 17 built-in schemes, added to items under their names; the caller owns the schemes.
std::vector<std::unique_ptr<TColorScheme>> BuildColorSchemeList(TStringList* items);
// The main window background of an interface colour.
uint32_t MainBackgroundOf(uint32_t interfaceColor);

void LoadColorSettings(TSettingsStorage& store);
void SaveColorSettings(TSettingsStorage& store);

// Where the colour scheme goes when a mode is applied (the colour manager) and how the other
// windows refresh (set by the application shell).
extern std::function<void(const TColorScheme&)> OnColorSchemeApplied;
extern std::function<void()> OnGuiColorsApplied;
