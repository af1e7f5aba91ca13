// What the parts of the settings object (foundation/ConfigMan.cpp, foundation/ConfigOverused.cpp)
// share among themselves.
#pragma once

#include <string>

class TSettingsStorage;

// zlib's stream format, as the settings keep binary records; an empty result or false when the
// data does not compress or inflate.
std::string ZlibCompress(const std::string& data);
bool ZlibInflate(const std::string& data, std::string& out);

// The [OverusedWords] section, and the entries back to the built-in state.
void LoadOverused(TSettingsStorage& s);
void SaveOverused(TSettingsStorage& s);
void ResetOverusedWords();
