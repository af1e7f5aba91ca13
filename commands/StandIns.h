// Stand-ins: what the command rules ask of parts of the program that do not exist yet. Each
// neighbour answers "absent" or "empty", so that refusals and their reasons are those of a
// program without it; tests may set the answers. The subsystem that builds the part replaces
// its stand-in. Definitions: commands/StandIns.cpp.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TObject;

// ----- Application shell: toolbar customising -------------------------------------------------

// Set while the toolbars are customised: every command but the toolbar options is disabled.
uint8_t& ToolbarCustomizeFlag();
// The customising dialog selects the bar that was pressed; there is no dialog yet.
void PickToolbarForCustomizing(TObject* control);
// A notification waits to be shown in the status bar (never yet).
bool NotificationPending();
// The document projects (none can be open yet) and the writing statistics of closed documents.
bool DocumentProjectOpen();
bool ClosedDocumentStatisticsExist();

// ----- Side panels: the Control Board and its panels -------------------------------------------

struct TCommandNeighbours {
  // The Control Board and its clip library, styles, lists, sections, bookmark, index and locked
  // selection panels: not shown, nothing highlighted or selected.
  bool ControlBoardShown = false;
  bool ClipPanelHasSelection = false;
  bool ClipCurrent = false;
  int32_t SelectedBookmarks = 0;
  int32_t SelectedIndexEntries = 0;
  bool LockedFragmentSelected = false;
  bool ListsPanelExists = false;
  bool ListHighlighted = false;
  bool StyleHighlighted = false;
  bool SectionHighlighted = false;
  // The Format Palette: no entries, the default palette loaded.
  int32_t FormatPaletteEntries = 0;
  bool DefaultPaletteLoaded = true;
  // The document map: absent.
  bool DocumentMapShown = false;
  int32_t DocumentMapHeadings = 0;
  // The find form: no history, no wildcards, no search to save, no saved searches.
  bool FindHistoryHasItems = false;
  bool FindWildcards = false;
  bool FindOffersSave = false;
  bool SavedSearchesExist = false;
  // The Vezedu Zodu collector document: absent.
  bool CollectorExists = false;
  bool CollectorLoaded = false;
  bool CollectorEmpty = true;
  // The spell checker: no word is marked misspelled.
  bool WordMisspelled = false;
  // The hyperlink history: no earlier or later place.
  bool HyperlinkBack = false;
  bool HyperlinkForward = false;
  // The automatic colour mode of the system.
  bool AutoColorModeAvailable = false;
};
TCommandNeighbours& CommandNeighbours();
void ResetCommandNeighbours();

// ----- Document window: the clipboard manager ---------------------------------------------------

// What the paste rule asks of the clipboard manager. Until the clipboard manager exists it looks
// at the platform clipboard: pasteable are plain text, RTF, PNG, BMP and JPEG pictures, and file
// lists (HTML only once an HTML reader exists). Only one copy of the clipboard is open at a time.
class TClipboardManager {
 public:
  static TClipboardManager& Instance();
  // Opens the clipboard, retrying for up to timeoutMs; false when another holder keeps it.
  bool Open(uint32_t timeoutMs);
  bool IsOpen() const { return open_; }
  bool CanPaste() const;
  // Bit 1: the copy left table cells; TableKind their kind.
  struct TTransferInfo {
    uint32_t Flags = 0;
    uint8_t TableKind = 0;
  };
  TTransferInfo GetTransferInfo() const;
  void Close();
  // Tests: the clipboard is held by another program for the next n opens; the opens so far.
  int32_t BusyOpens = 0;
  int32_t OpenCount = 0;

 private:
  bool open_ = false;
};

// ----- Command captions and hints ----------------------------------------------------------------

// The command bars' captions and hints until the hot-key work brings GetCommandCaption and
// GetCommandHint: the caption is the command's text from the COMMANDS table (without a hot key;
// empty for an id without one), and the hint is that caption alone, in bold, naming no help topic.
WideString CommandCaptionStandIn(int32_t id, bool withHotKey);
WideString CommandHintStandIn(int32_t id);
