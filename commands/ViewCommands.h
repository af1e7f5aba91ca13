// The view group's commands (ids 6000-8999): bars, rulers, zoom, the Control Board and its panels,
// full screen, header and footer editing, view modes, split view and colour modes. What the
// executor asks of the shell, the side panels and the dialogs goes through TViewCommandHost,
// whose empty members do nothing or answer Cancel (tests script them).
#pragma once

#include <cstdint>
#include <functional>

#include "document/CommandLinks.h"

class TDoc;
class TDocFormBase;

// Bits of the view flags that only these commands change (their checked states read them too).
constexpr uint32_t kViewSpecialSymbols = 0x40;
constexpr uint32_t kViewMarginBorders = 0x20;
constexpr uint32_t kHoverPreviews = 0x200;
constexpr uint32_t kDimInactivePane = 0x2000;
constexpr uint32_t kFollowLinksIntoNextPane = 0x4000;
constexpr uint32_t kStatusBarMaxWidth = 0x20000;

struct TViewCommandHost {
  // The refresh requests that the main window's full refresh honours, counted until it takes them.
  int32_t DocBarRebuilds = 0;
  int32_t DocBarContentRefreshes = 0;
  int32_t BandLayouts = 0;
  int32_t FindPanelRefreshes = 0;
  int32_t BandInvalidations = 0;
  // The command bars: the band shown, the toolbars rebuilt in their style, the zoom combo box
  // focused (false when no bar shows one), the drop-down menu of a button, the open pop-ups closed.
  std::function<bool()> BandVisible;
  std::function<void()> RebuildToolbars;
  std::function<bool()> FocusZoomCombo;
  std::function<void(TCommandId id)> DropDownButtonMenu;
  std::function<void()> HideExtensions;
  // The Control Board: a board laid out (0 main, 1 second), a panel shown on a board, a board's
  // current panel repainted, and the focus handed back to the active document window.
  std::function<void(int board)> LayoutBoard;
  std::function<void(int board, int panel)> ShowPanel;
  std::function<void(int board)> RepaintPanel;
  // The main window's hyper box acts on its commands.
  std::function<void(TCommandId id)> HyperBox;
  // Dialogs: true on OK.
  std::function<bool()> SpotlightForm;
  std::function<bool(int page)> OptionsForm;
  // The main window's frame for full screen: entering saves its placement, maximises it and takes
  // its border away; leaving gives the border back and restores the placement.
  std::function<void(bool enter)> FullScreenFrame;
  // The main window is repainted and made the active window.
  std::function<void()> RepaintMainWindow;
};
TViewCommandHost& ViewCommandHost();


// Shows a panel on the Control Board: on the main board, or on the second board when it is there;
// a panel removed from both comes back to the main board.
void ShowControlBoardPanel(int panel);

// Switches full screen on or off, moving the document windows into the new frame and back to
// their placements.
void ToggleFullScreen();
// The state kept for the switch: the main window is busy while it rearranges the document windows,
// and the windows other than the active one carry the rearranging mark.
bool FullScreenBusy();
bool IsRearrangingWindow(const TDocFormBase* form);

// Edits the header or footer of the previous or next page whose one differs from the edited one.
void GoToNeighbourHeaderFooter(TDoc& doc, bool forwards);

// The after-effect of a view command (6000, 6520-6528, 7000, 8110, 8121) on an open document.
void ApplyViewChange(TDoc& doc, TCommandId id);
// Lays the whole document out again with the last visible page kept where it is on the screen.
void RelayoutKeepingView(TDoc& doc);
