// The settings the document model reads that the settings object does not hold yet. Each function
// names the setting it stands for; the settings code replaces the bodies with reads of TConfigMan.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

// The program's default language (a Windows language id).
int32_t SettingDefaultLanguage();
// The two view settings a new document copies.
int32_t SettingDocViewSetting1();
uint8_t SettingDocViewSetting2();
// Font lists show the favourite fonts only.
bool SettingFavouriteFontsOnly();
// Inserted pictures stay in their source files instead of private copies.
bool SettingKeepPicturesInSourceFiles();
// Large inserted pictures are scaled down to fit the page.
bool SettingShrinkLargePictures();
