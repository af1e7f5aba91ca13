// Stand-ins of the shell: the command layer's menu refresh, the hot-key manager, the spell
// checker, the find window and the Control Boards' refresh as far as the main window calls them.
// Definitions: shell/StandIns.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialogs.h"

class TDoc;
class TMenuItem;
class TPopupMenu;

// ----- The bars ---------------------------------------------------------------------------------

// ----- The file dialogs -------------------------------------------------------------------------

// The program's open and save dialogs: the file chooser of the display, with the picture mode and
// the preview pane that the dialogs subsystem will add.
class TExOpenDialog : public TFileDialog {
 public:
  explicit TExOpenDialog(TComponent* owner) : TFileDialog(owner, false) {}
  const char* ClassName() const override { return "TExOpenDialog"; }
  bool PictureMode = false;
  bool PreviewPane = true;
};
class TExSaveDialog : public TFileDialog {
 public:
  explicit TExSaveDialog(TComponent* owner) : TFileDialog(owner, true) {}
  const char* ClassName() const override { return "TExSaveDialog"; }
  bool PictureMode = false;
  bool PreviewPane = true;
};
// Registers the dialog classes for the form reader.
void RegisterShellComponents();

// ----- The command layer --------------------------------------------------------------------------

// The command layer's state flags (CommandStateFlags) under the names the shell code uses: 0x20
// the favourites folder is read again before the Favorites menu is next built, 0x4000 a long
// operation runs, 0x8000 the user asked to cancel it.
uint32_t& CommandStateWord();
constexpr uint32_t kStateReadFavorites = 0x20;
constexpr uint32_t kStateLongOperation = 0x4000;
constexpr uint32_t kStateCancel = 0x8000;
// The same flags (bit 0: the clipboard changed and is to be examined again).
uint32_t& CommandClipboardFlags();


// ----- The Control Boards -------------------------------------------------------------------------

// The Control Boards take the refresh: each shown board shows its panel, and the clip library
// panel, wherever it is hosted, refreshes.
void ShowControlBoards();


// ----- Floating windows ---------------------------------------------------------------------------

// Hides the find and replace window, Insert Symbol and the other floating tool windows (none
// exist yet).
void HideFloatingWindows();
// The Writing Target dialog; until the dialogs subsystem builds it, nothing opens and false says so.
bool ShowWritingTargetDialog();
// The pop-up string list at a screen point: the index of the string chosen, or -1. Until the
// dialogs subsystem builds the list window, a pop-up menu of the strings stands for it.
int32_t ChooseFromStringList(const std::vector<WideString>& items, TPoint at);
