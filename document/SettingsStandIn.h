// The settings the document model reads, until the settings object holds them. Each function
// names the setting it stands for; the settings code replaces the bodies with reads of TConfigMan.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TStringList;

// The program's default language (a Windows language id).
int32_t SettingDefaultLanguage();
// The two view settings a new document copies.
int32_t SettingDocViewSetting1();
uint8_t SettingDocViewSetting2();
// Font smoothing: 0 the system default, 1 no antialiasing, 2 sub-pixel.
int32_t SettingFontSmoothing();
// Font lists show the favourite fonts only.
bool SettingFavouriteFontsOnly();
// The favourite fonts ("FavFonts"), one name a line.
WideString SettingFavouriteFonts();
// A section of the settings file as name=value lines; nullptr when it is absent.
const TStringList* SettingsSection(const char* name);
// Whether the program runs as a portable copy.
bool SettingPortableCopy();
