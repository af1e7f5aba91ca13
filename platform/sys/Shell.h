// The desktop shell: starting programs with an argument vector (never through a shell string),
// handing addresses and files to the desktop's launcher, showing a file in the file manager,
// desktop shortcut files and the sound theme's event sounds.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH when it has no "/") with the arguments, in folder when it is
// not empty, with our environment and the "NAME=value" entries of extraEnvironment. The child
// starts with no signal blocked. Returns the process id, or -1 when the program could not be
// started.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& folder = "",
                   const std::vector<std::string>& extraEnvironment = {});
// Waits for every program started by SpawnProgram that has not been waited for (tests; exit).
void WaitForSpawnedPrograms();

// Hands one address or path to the desktop's launcher ("xdg-open", else "gio open") as a single
// argument. False when no launcher could be started.
bool LaunchWithDesktop(const std::string& target);

// Shows the file selected in the file manager through the session bus (FileManager1.ShowItems);
// when that is not available, the launcher opens its folder. False when neither worked.
bool ShowInFileManager(const std::string& path);

// The size of the screen (the monitor of the main window); false without a display.
bool GetScreenSize(int& width, int& height);
extern bool (*ScreenSizeHook)(int& width, int& height);

// Desktop entry files as shortcuts. Exec holds the target and the arguments as separate, quoted
// arguments; the exact target and arguments are kept as well so that reading gives them back.
struct TDesktopShortcut {
  std::string Target, Arguments, Description, WorkingFolder, Url;
  // The name shown (the description, else the file name, when empty) and the icon's theme name.
  std::string Name, Icon;
};
bool WriteDesktopShortcut(const std::string& path, const TDesktopShortcut& s);
bool ReadDesktopShortcut(const std::string& path, TDesktopShortcut& s);
// One argument of an Exec line, quoted as the desktop entry format wants it.
std::string QuoteDesktopExecArg(const std::string& arg);

// The file of a sound of the freedesktop sound theme ("dialog-error", "dialog-question", ...),
// empty when the theme has none.
std::string FindThemeSound(const std::string& name);
// Plays a sound file with the desktop's player when one is installed; false otherwise.
bool PlaySoundFile(const std::string& path);
