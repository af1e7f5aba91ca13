// The icon theme of the GTK host: file-type icons drawn from the desktop's icon theme.
#pragma once

// Installs (true) or removes the host's themed-icon loader.
void GtkThemeIconsInstall(bool on);
