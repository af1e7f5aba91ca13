// Stand-ins: what the command rules ask of parts of the program that do not exist yet. Each
// neighbour answers "absent" or "empty", so that refusals and their reasons are those of a
// program without it; tests may set the answers. The subsystem that builds the part replaces
// its stand-in. Definitions: commands/StandIns.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Types.h"

class TObject;

// ----- Application shell: toolbar customising -------------------------------------------------

// Set while the toolbars are customised: every command but the toolbar options is disabled.
uint8_t& ToolbarCustomizeFlag();
// The customising dialog selects the bar that was pressed; there is no dialog yet.
void PickToolbarForCustomizing(TObject* control);
// A notification waits to be shown in the status bar (never yet).
bool NotificationPending();
// Whether a document project is open, and the writing statistics of closed documents (none yet).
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

// ----- Document window and help: what the hot-key manager hands on -------------------------------

// The document window converts the hexadecimal code before the caret ("X") or inserts the
// character of a decimal code typed with Alt on the keypad. Until the document window installs
// it nothing is converted; the last code asked for is kept (tests).
struct THotKeyNeighbours {
  bool (*ToggleHexCode)(const std::string& code) = nullptr;
  std::string LastHexCode;
  int32_t HexCodeCalls = 0;
  // Whether the active document's window takes typing (no window yet: a document counts).
  bool (*AcceptsTyping)() = nullptr;
  // The numbered places of fast navigation: none is set yet.
  bool (*GoToPlace)(int32_t n) = nullptr;
  // The help topic last asked for (no help viewer yet).
  int32_t LastHelpTopic = 0;
};
THotKeyNeighbours& HotKeyNeighbours();
