// Shell and system helpers: opening links, files and folders, showing a file in the file manager,
// shortcuts, URL parsing and resolving, restarting and the program run at exit, system sounds,
// clipboard memory blocks, screen helpers, key states and pop-up menus made of copied items.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/rtl/Types.h"
#include "platform/sys/Clipboard.h"
#include "platform/sys/FileTypes.h"
#include "platform/ui/FileDialogs.h"

class TWindow;
class TMenuItem;
class TMenu;

// Results of ShellOpen: above 32 success; 2 file not found; 31 nothing opens it (no launcher,
// or an address kind that is never handed on).
enum : int { seFileNotFound = 2, seNoAssociation = 31, seSuccess = 42 };

int ShellOpen(const WideString& target);
void OpenLink(const WideString& link);
// Opens an address that came from outside text only when it is an "https:" or "http:" URL with a
// host; anything else (a file, a folder, another scheme) opens nothing. True when it was opened.
bool OpenWebAddress(const WideString& address);
bool IsLinkText(const WideString& text);
bool HasKnownScheme(const WideString& text);
// "%41" escapes of an address decoded to bytes; a "%" without two hex digits stays as it is.
std::string PercentDecode(const std::string& s);
WideString MakeWebURL(const WideString& text);
void StripFileScheme(WideString& text);
std::string PercentEncode(const WideString& text);

struct TURL {
  std::string Scheme;
  WideString Host, Path, Parameters, Query, Fragment;
  uint8_t AbsolutePath = 0;
  uint8_t IsFile = 0;
  bool operator==(const TURL&) const = default;
};
TURL ParseURL(const WideString& text);
WideString ResolveURL(const WideString& base, const WideString& relative);

void ShowInExplorer(const WideString& path);
bool IsShortcutFile(const WideString& path);
WideString ResolveShortcut(const WideString& path);
bool CreateShellLink(const WideString& linkPath, const WideString& target, const WideString* arguments,
                     const WideString* description, const WideString& workingFolder);
// The URL of an Internet shortcut, from the content when given, else from the file.
WideString ReadInternetShortcut(const WideString& path, const std::string* content = nullptr);
// Asks through FolderPickerHook (platform/ui/FileDialogs.h).
bool BrowseForFolder(const std::string& caption, WideString& folder);

void RequestRestart();
// Starts the program again after exit with these arguments (each passed as it is, no shell).
void RequestRestartWith(const std::vector<std::string>& parameters);
bool AskRestart();
void RunPendingProgram();
// Set by the main window while it closes (a restart then asks nothing).
extern bool MainWindowClosing;
const WideString& PendingProgram();
const std::vector<std::string>& PendingParameters();
void ClearPendingProgram();
// Makes program (with its arguments, each passed as it is) the program started after exit.
void SetPendingProgram(const WideString& program, const std::vector<std::string>& parameters);
// A path named to the program as a file-system path: a file: address becomes its path, a relative
// path an absolute one against the current folder; links are not followed. Anything else (an
// empty text, another kind of address) comes back unchanged.
WideString ResolveShellPath(const WideString& path);

// Gives the focus to a control, first bringing the tab pages that hold it to the front (a control
// on a hidden page cannot take the focus). Callers that report a blank value show the message.
void FocusControlOnPage(TWindow* control);
void AvoidAutoHideTaskbar(int& left, int& top, int& right, int& bottom);
int GetUsableScreenHeight();
int GetPaddedBorderWidth();

std::unique_ptr<TGlobalBlock> AllocGlobalCopy(const void* buffer, size_t size);
std::unique_ptr<TGlobalBlock> CopyGlobalMemory(const TGlobalBlock* block);

// Beep types: 16 hand, 32 question, 48 exclamation, 64 asterisk.
void PlaySystemSound(int beepType);
// How many beeps were asked for while the program ran (tests count them; a silent theme plays none).
extern int32_t SystemSoundsAsked;
// The theme sound a beep type plays (question falls back to exclamation); empty when silent.
std::string SystemSoundFile(int beepType);

bool IsKeyDown(uint16_t vk);
// Bit 0 Shift, bit 2 Ctrl, bit 3 left button, bit 4 right button.
uint8_t GetShiftState();

// Shows a pop-up made of copies of items[0..lastIndex] (null entries become separators, trailing
// null entries are ignored); images come from imagesFrom when given. Returns the command chosen.
int ShowPopupMenuCopy(int x, int y, const TRect* exclude, TMenuItem* const* items, int lastIndex,
                      TMenu* imagesFrom = nullptr);

// The count of running copies, this one included, which the shell installs while its main window
// exists (unset: no other copy is counted).
extern std::function<int()> CountInstanceWindows;

// Writes (or removes) the desktop entry, the program's icon and the MIME type registration of
// the program's documents under dataHome ($XDG_DATA_HOME when empty). The entry starts program
// (the running program when empty) and only adds it to the desktop's "Open with" choices: no
// default application is changed. False when a file could not be written.
// Where it writes, for the user or for all users, and the launcher's path: platform/sys/FileTypes.h.
bool RegisterFileTypes(bool remove, const std::string& program = {}, const std::string& dataHome = {});

// Services of other parts that OpenLink uses; unset ones count as "no".
struct TOpenLinkServices {
  std::function<bool(const WideString& path)> ActivateOpenDocument;  // true when it was open
  std::function<void(const WideString& path)> OpenInProgram;
  // The document dispatcher's tables: files it opens as documents, and web pages and media that
  // open without a question.
  std::function<bool(const WideString& path)> IsDocumentFile;
  std::function<bool(const WideString& path)> IsHarmlessFile;
};
extern TOpenLinkServices OpenLinkServices;
bool IsPictureFileName(const WideString& path);
// The picture loader kind an extension names (compared case-blind): ".bmp" 0, ".emf" 1, ".wmf" 2,
// ".jpg" and ".jpeg" 3, ".gif" 4, ".png" 5, ".svg" 6; -1 for any other.
int PictureKindOfFile(const WideString& path);
