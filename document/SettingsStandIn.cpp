/*
 * Answers each setting query with a constant and reads no state; language 0x0409 is US English.
 */
#include "document/SettingsStandIn.h"

int32_t SettingDefaultLanguage() { return 0x0409; }
int32_t SettingDocViewSetting1() { return 1; }
uint8_t SettingDocViewSetting2() { return 0; }
bool SettingFavouriteFontsOnly() { return false; }
bool SettingKeepPicturesInSourceFiles() { return false; }
bool SettingShrinkLargePictures() { return false; }
