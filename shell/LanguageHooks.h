// The language tools wired to the rest of the program at start-up: the layers below them learn
// which languages have a dictionary, the settings save writes the dictionaries' settings, the
// proofing commands reach the dictionaries, and the language tools reach the Esc hot key.
#pragma once

#include <cstdint>

void InstallLanguageHooks();
// The idle pass's and the status bar's request to go to the next spelling problem of the active
// document: true when nothing is left to wait for (false keeps the request while checking goes on).
bool SpellcheckIdleStep();
// Removes every installed dictionary of the language (normalised), with its files.
void UninstallDictionariesOf(int32_t language);
