// The desktop's content types of files (the shared MIME database through GIO) and the themed
// icons that show them. The content type is guessed from the name alone: nothing is read or made
// on disk. The icon theme needs the display, so the host that has one installs the loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"

class TBitmap;

// The content type a file of this name has ("application/rtf"; "application/octet-stream" when
// the name tells nothing).
std::string ContentTypeOfName(const std::string& name);
// The icon names of a content type, most specific first (its own, then its family's).
std::vector<std::string> ContentTypeIconNames(const std::string& contentType);

// Draws the first of the names that the icon theme has into out, size x size pixels over the
// background colour; false when the theme has none of them.
using TThemeIconLoader = bool (*)(const std::vector<std::string>& names, int32_t size, TColor background, TBitmap& out);
// Installed by the display's host (nullptr: no theme, as on the headless host).
void SetThemeIconLoader(TThemeIconLoader loader);
bool LoadThemeIcon(const std::vector<std::string>& names, int32_t size, TColor background, TBitmap& out);
// Changes whenever the loader or its theme changes: icons drawn before are out of date.
uint32_t ThemeIconGeneration();
void ThemeIconsChanged();
