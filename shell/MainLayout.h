// The main window's layout rules: which bars are shown (settings, full screen, auto-hide,
// customisation), where each one goes, the document area that is left, and the mask of the
// command bars for the document's context. Pure functions of their inputs, so that the rules can
// be checked without a window.
#pragma once

#include <cstdint>

#include "platform/ui/Geometry.h"

// "FS_GUI" bits: what stays in full screen.
enum : uint32_t {
  fsMenuBar = 0x01,
  fsToolbars = 0x02,
  fsControlBoard = 0x10,
  fsDocBar = 0x20,
  fsStatusBar = 0x40,
  fsKeepPanels = 0x80,  // the desktop's panels stay visible (a maximised window, not full screen)
};

// The bar settings the layout reads ([View] "Toolbars", "DocBar", "DocBarWidth", "ControlBoard",
// "FS_GUI"), the status bar's switch and the Control Board's side.
struct TBarSettings {
  uint8_t Toolbars[3] = {1, 0, 0};  // visibility 0/1/2 (2: auto-hide), classic layout, side 0 top 1 left 2 right
  uint8_t DocBar[3] = {1, 2, 1};    // shown, position (0 in the band, 1 top, 2 bottom, 3 left, 4 right), rows
  int32_t DocBarWidth = 120;
  bool DocBarHideForOne = false;    // hidden while fewer than two documents are open
  uint8_t ControlBoard[2] = {1, 0}; // shown, 2: panels split over two boards
  uint8_t BoardSide = 1;            // 0 left, 1 right, 2 both
  int32_t BoardWidth = 220, SecondBoardWidth = 220;  // each board's own
  int32_t FS_GUI = 0x80;
  bool StatusBarShown = true;
};
// From the program's settings.
TBarSettings CurrentBarSettings();

// The band's side: 0 top, 1 left, 2 right (always the top in the classic layout).
uint8_t BandSide(const TBarSettings& s);

// Whether the band shows only while the mouse is near it.
bool ToolbarsAutoHide(const TBarSettings& s, bool fullScreen, bool customizing);

// What ShouldHideToolbars asks about the application and the mouse.
struct TAutoHideState {
  bool Customizing = false;
  bool StartingUp = false;
  bool AppInactive = false;
  bool ModalDialog = false;  // a modal dialog disables the main window
  bool DocumentBusy = false;
  TPoint Mouse{-1, -1};      // in the main window's client coordinates
  TRect Client{};
  uint8_t Side = 0;
  int32_t BandDepth = 0;     // the band's height at the top, its width at a side
  bool FullScreenMenuShown = false;
  int32_t MenuHeight = 0;
  TRect BandRect{};
  // The menu bar that the shown band brought along in full screen, and whether one of its menus
  // is open.
  TRect MenuRect{};
  bool DropDownOpen = false;
};
// Asked while auto-hide is on: true when the band is to be hidden now.
bool ShouldHideToolbars(const TAutoHideState& s);

// The state the layout is computed from.
struct TMainLayoutInput {
  int32_t ClientWidth = 0, ClientHeight = 0;  // the window's client area (the menu bar in it)
  bool FullScreen = false;
  bool Customizing = false;
  bool BandAutoHidden = false;  // auto-hide is on and ShouldHideToolbars answered true
  int32_t OpenDocuments = 0;
  int32_t MenuHeight = 20;
  int32_t BandRowsHeight = 52, BandSideWidth = 96;
  int32_t DocBarTabHeight = 26;
  int32_t StatusHeight = 22;
  // A notification blinks or its window is open: the status bar shows whatever its setting.
  bool NotificationsNeedStatus = false;
  // The document bar's edge and grip margins beside its rows, and whether its tabs stand turned
  // at a side (its width then follows the rows).
  int32_t DocBarMargins = 0;
  bool DocBarVertical = false;
  // Whether each Control Board has a panel to show: a board without one takes no room.
  bool BoardHasPanel[2] = {true, true};
  // The active document is in print preview: the boards stand aside.
  bool PrintPreview = false;
};

struct TMainLayout {
  bool MenuShown = false, MenuOverlays = false, BandShown = false, BandOverlays = false, DocBarShown = false,
       DocBarInBand = false, StatusShown = false, BoardShown = false, SecondBoardShown = false;
  TRect Menu{}, Band{}, DocBar{}, Status{}, Board{}, SecondBoard{};
  // Where the document windows go, in the client coordinates of the main window.
  TRect DocumentArea{};
};

// Places every bar and the document area. An auto-hiding band lies over the document area when it
// shows, so that the documents do not jump while the mouse comes and goes.
TMainLayout ArrangeMainWindow(const TBarSettings& s, const TMainLayoutInput& in);
// The size of the document area (the width in x, the height in y).
TPoint GetDocumentAreaSize(const TBarSettings& s, const TMainLayoutInput& in);
// The length of a side band: the client height less the menu bar, the document bar at the top
// or bottom, and the status bar.
int32_t GetBandLength(const TBarSettings& s, const TMainLayoutInput& in);

// The document's context as UpdateCommandBars reads it.
struct TBarContext {
  bool Classic = false;
  bool Customizing = false;
  bool LayoutShowsContextual = false;  // the layout asks to show the contextual bars while customising
  uint32_t LayoutHidden = 0;           // bars the layout marks hidden
  bool ProjectOpen = false;
  bool DocBarEmbeddedShown = false;    // embedded in the band and to be shown
  bool HasDocument = false;
  bool HeaderFooter = false;
  uint8_t ListKind = 0;  // 1 bulleted, 2 numbered
  bool SideBySide = false, InTable = false, Pictures = false, HorizontalLines = false, Footnotes = false,
       Endnotes = false, SectionBreakCommand = false, Spotlight = false, Split = false, DropCap = false,
       PrintPreview = false, BackOrForward = false, Hyperlinks = false, Tocs = false, IndexEntries = false;
};
// Bars 10 to 29 show only in their context.
constexpr uint32_t kContextualBars = 0x3FFFFC00u;
// The mask of wanted bars, bit i for bar i.
uint32_t CommandBarMask(const TBarContext& c);
// The bar that becomes current when the mask changes: the highest newly shown bar of id 10 or
// more (-1: none).
int32_t NewCurrentBar(uint32_t oldMask, uint32_t newMask);
