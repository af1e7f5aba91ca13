// Keyboard layouts of the desktop (XKB): which layouts the user configured, and which character
// the same key gives in another layout.
#pragma once

#include <string>
#include <vector>

// The configured layout names (XKB_DEFAULT_LAYOUT, else the system keyboard configuration), only
// plain names; "us" when none is configured.
std::vector<std::string> ConfiguredKeyboardLayouts();

// The character that the key (and shift level) producing ch in layout `from` gives in layout
// `to`; 0 when either layout is unknown or no single key produces ch.
char32_t MapCharBetweenLayouts(char32_t ch, const std::string& from, const std::string& to);
