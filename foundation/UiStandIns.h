// Stand-ins for services of other parts of the program that the form loader and the message
// dialogs call before those parts exist. Each is defined weakly in UiStandIns.cpp, so the real
// implementation replaces it at link time.
#pragma once

#include <cstdint>
#include <string>

// Language packs: finds a file of the pack ("Dialogs\AboutForm.txt"); true with the path of the
// extracted file when the pack has it. The stand-in reads from PackTestFolderStandIn (no pack when
// empty), with "\" in the name taken as "/".
bool ExtractPackFile(const std::string& name, std::string& path);
extern std::string PackTestFolderStandIn;

// Event sounds: plays the sound of an event id. The stand-in plays nothing.
void PlayEventSound(int eventId);
