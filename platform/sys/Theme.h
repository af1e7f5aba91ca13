// The desktop's light or dark preference for applications.
#pragma once

// Whether the desktop offers a light/dark preference that applications follow.
bool SysHasAppThemeSetting();
// Whether that preference asks for dark applications: $GTK_THEME naming a dark variant, or the
// GTK settings file preferring a dark theme.
bool SysAppsUseDarkTheme();
