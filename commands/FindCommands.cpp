// Find and replace on the stored search, and saving parts of the document (3680, 3700, 5250).
// The find actions themselves are panels/SearchActions.cpp; here they are run as commands, and
// the last one is remembered for the repeat command.
#include "commands/FindCommands.h"

#include "commands/StandIns.h"
#include "document/Document.h"
#include "docwindow/Clipboard.h"
#include "files/ClipLibrary.h"
#include "files/SaveStandIns.h"
#include "files/PictureExport.h"
#include "foundation/ConfigLinks.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "panels/FindWindow.h"
#include "panels/SavedSearches.h"
#include "panels/SearchEngine.h"

namespace {

// 0 find next, 1 replace, 3 replace all; 4 none yet.
int lastAction = 4;

// Writes the selection through a save road with the flag that says a selection is being saved
// and the table kind of the selection for the writers; a selection of table cells goes to the
// clip library's table folder.
template <typename F>
void SaveSelectionPart(TDoc& d, F save) {
  const uint32_t oldState = CommandStateFlags();
  const uint8_t oldKind = ClipboardTableSelectionKind();
  const WideString oldFolder = ClipLibraryOptions.AddTextClip_RecentFolder;
  const bool cells = d.HasSelection() && d.RangesCoverTableCells(*d.Selection);
  CommandStateFlags() |= 0x2000;
  ClipboardTableSelectionKind() = cells ? d.GetTableSelectionKind() : 0;
  if (cells) ClipLibraryOptions.AddTextClip_RecentFolder = u"Tables";
  struct TRestore {
    uint32_t State;
    uint8_t Kind;
    bool Cells;
    WideString Folder;
    ~TRestore() {
      CommandStateFlags() = State;
      ClipboardTableSelectionKind() = Kind;
      if (Cells) ClipLibraryOptions.AddTextClip_RecentFolder = Folder;
    }
  } restore{oldState, oldKind, cells, oldFolder};
  save();
}

}  // namespace

void RunFindCommand(TDoc& d, int action) {
  if (action == 2) action = lastAction == 4 ? 0 : lastAction;
  if (!StoredFindText()) {
    ShowFindWindow(action == 0 || action == 4 ? 0 : 1);
    return;
  }
  TSearchAction running(d);
  switch (action) {
    case 0: FindNextAction(d, ConfigLinks().FindTextFlags & kFindBackward); break;
    case 1: ReplaceCurrentAction(d); break;
    case 3: ReplaceAllAction(d); break;
    case 4: FindAndSelectAllAction(d); break;
    default: return;
  }
  // Find and select all is repeated as a find next.
  lastAction = action == 4 ? 0 : action;
}

bool FindNextInDirection(TDoc& d, bool forward) {
  TSearchAction running(d);
  return StoredFindText() && FindNextAction(d, !forward);
}

bool ExecuteFindCommand(TDoc& d, TCommandId id) {
  uint8_t& options = ConfigLinks().FindTextFlags;
  switch (id) {
    case 3640: ShowFindWindow(0); break;
    case 3641: ShowFindWindow(1); break;
    case 3645: RunFindCommand(d, 0); break;
    case 3646: RunFindCommand(d, 1); break;
    case 3647: RunFindCommand(d, 2); break;
    case 3648: RunFindCommand(d, 3); break;
    case 3649: RunFindCommand(d, 4); break;
    case 3669:
      ConfigLinks().FindHistory.clear();
      ConfigLinks().ReplaceHistory.clear();
      break;
    case 3670: options ^= kFindWholeWords; break;
    case 3671: options ^= kFindExactMatch; break;
    case 3672: options ^= kFindWildcards; break;
    case 3673: GeneralOptions.FlagsDOn ^= 0x400000; break;
    case 3675: EditOptions.Flags ^= 0x200000; break;
    case 3676: {
      // The window opens even when the panel is preferred; the preference stays as it was.
      const uint32_t old = EditOptions.Flags;
      EditOptions.Flags &= ~0x200000u;
      ShowFindWindow(-1);
      EditOptions.Flags = (EditOptions.Flags & ~0x200000u) | (old & 0x200000u);
      break;
    }
    case 3678: SaveCurrentSearch(); break;
    case 3679: ExecuteEditSavedSearchesForm(ssfEdit); break;
    case 3682: ExecuteBFRForm(); break;
    case 3680: SaveSelectionPart(d, [&] { d.SaveSelectionAs(); }); break;
    case 5250: SaveSelectionPart(d, [&] { AddSelectionToClipLibrary(d); }); break;
    case 3700: ExportSelectedPictures(d); break;
    default: return false;
  }
  if (id >= 3669 && id <= 3672) FindStateChanged();
  return true;
}
