// The Control Board: the side area of the main window beside the document windows that hosts the
// eleven panels, one at a time. A board has a header (title, settings, help and close buttons), a
// bar of panel buttons (the tabs), the containers of the panels and, at the bottom, a bar of the
// current panel's commands. The main window creates the two boards (the first, and the second when
// the panels are split over both sides), docks them at its edges and shows or hides them
// (UpdateControlBoards); the settings say which panels are enabled and on which board.
// Panel controls are process-wide: made the first time a board shows them, then moved between the
// boards. The panel table says how to make, refresh and colour each one; a panel not registered
// there yet leaves its container empty.
// Definitions: panels/ControlBoard.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Hints.h"

class TClipLibPanel;
class TCommandBar;
class TCommandBarButton;
class TListBox;
class TNonDlgLabel;
class TPopupMenu;
class TResizeEdge;
class TControlBoard;

constexpr int kFirstPanelCommand = 150230;
constexpr int kSelectionPanel = 7;
constexpr int kFindPanel = 8;
constexpr int kFormatPalettePanel = 9;

// One row of the panel table. The calls are empty for a panel that is not built yet.
struct TBoardPanel {
  // Its bottom-bar commands, ended early by 0.
  std::array<int32_t, 7> Commands{};
  // Makes the panel's control (owner: the main window); the board puts it into its container.
  std::function<TControl*(TComponent* owner)> Create;
  // Refreshes its content from the active document.
  std::function<void(TControl* panel)> Update;
  // The board's fonts, colours and margin changed.
  std::function<void(TControl* panel, TControlBoard& board)> FontsAndColors;
  // The colour mode changed: its list repaints (RefreshThemedPanels).
  std::function<void(TControl* panel)> RefreshColors;
  // The flag set when made that says the panel is hosted on a board.
  bool Hosted = false;
  // Creating it asks for the refresh of its commands.
  bool RequestsUIUpdate = false;
  // The process-wide control, once made (nil before and after it is gone).
  std::function<TControl*()> Instance;
  TControl* Control() const { return Instance ? Instance() : nullptr; }
};
// Index 0-10.
TBoardPanel& BoardPanel(int index);
// A pop-up menu's items run their commands and show the states the commands give them.
void RunMenuByCommands(TPopupMenu& menu);
int BoardPanelCommandCount(int index);

class TControlBoard : public TControl {
 public:
  // Board 0 is the first board, 1 the second.
  TControlBoard(TComponent* owner, int index);
  ~TControlBoard() override;
  const char* ClassName() const override { return "TControlBoard"; }
  static constexpr int kPanelCount = 11;
  static constexpr int kClipLibraryPanel = 10;
  const int Index;

  TPopupMenu* Menu = nullptr;
  TNonDlgLabel* Title = nullptr;
  TCommandBarButton* SettingsButton = nullptr;
  TCommandBarButton* HelpButton = nullptr;
  TCommandBarButton* CloseButton = nullptr;
  TCommandBar* TabBar = nullptr;
  TCommandBar* BottomBar = nullptr;
  // At the top edge, under the tab bar and over the bottom bar.
  std::array<TControl*, 3> Lines{};
  std::array<TControl*, kPanelCount> Containers{};
  // Layout may run (cleared while a refresh is under way).
  bool Ready = true;
  // Counts the current panel's refreshes (tests).
  int32_t Refreshes = 0;
  // Run when the board is resized.
  std::function<void(TControlBoard& board)> OnResize;

  // The board's current panel in the settings.
  int CurrentPanel() const;
  // This board stands at the right edge of the main window.
  bool OnRightSide() const;
  // The panel whose container is visible (-1 before the first showing).
  int ShownPanel() const;
  // The clip library panel when this board shows it, else nil.
  TClipLibPanel* ClipPanel() const;
  // The margin around a panel (5 px at 96 DPI).
  static int32_t Margin();

  void UpdateLayout();
  // The user sized the board (its inner edge dragged): the width is kept as the board's extra
  // width in the settings. A layout for a narrow window or new button sizes keeps it as it is.
  void SizeByUser(int32_t width);
  // Makes a panel the current one of this board: nothing for a disabled panel or the one shown.
  void SelectPanel(int panel);
  void RefreshCurrentPanel();
  void EnsureCurrentPanel();
  void BuildCommandBar();
  // The header and tab buttons.
  void ButtonClick(TObject* sender);
  void Paint(TCanvas& c) override;
  void Resized() override;
  void WndProc(TMessage& m) override;

 private:
  int32_t StoredExtra() const;
  void StoreWidth(int32_t width);
  std::unique_ptr<TResizeEdge> edge_;
};

// The first board, or nil.
TControlBoard* ControlBoard();
// The second board when the panels stand on both sides, else nil.
TControlBoard* SecondControlBoard();
// The board that holds a panel by the settings.
TControlBoard* BoardOfPanel(int panel);
// Room for seven tab buttons.
int32_t ControlBoardMinWidth();
// The width a board takes: the smaller of half the work area and the minimum plus the board's
// stored extra width.
int32_t ControlBoardWidth(int board);
// The colour mode changed: the lists of the current panels repaint.
void RefreshThemedPanels();
// The shaded bands inside panels.
uint32_t PanelBandColor();
// The text and background colours of an owner-drawn list item.
void SetPanelItemColors(TListBox& list, bool selected, uint32_t& text, uint32_t& back);
// Draws an item's text; the part that matches the typed prefix shows inverted.
void DrawPanelItemText(TCanvas& c, const TRect& r, const WideString& text, const WideString& typed);

// Notes for the find highlights whether a shown board shows the Find/Replace panel.
void NoteFindPanelShown();
// Whether a board holds an enabled panel by the settings.
bool BoardHasTabs(int board);

// The tab rows for a board width: buttons per row, rows, and the tab bar's width.
struct TTabRows {
  int32_t PerRow = 0, Rows = 0, BarWidth = 0;
};
TTabRows ComputeTabRows(int count, int32_t width, int32_t buttonSize, int32_t spacing);

// A change the boards show happened at a tick; RefreshBoardsIfDue refreshes the current panels of
// the shown boards once 1000 ms have passed since (the main window's timer asks).
void NoteBoardChange(uint32_t tick);
void RefreshBoardsIfDue(uint32_t now);

// The main window's part: the boards are created, shown and refreshed, or hidden, by the settings
// and the state of the window (the shell sets the hooks).
struct TBoardHost {
  // The two board objects the main window made (either may be nil).
  std::function<TControlBoard*(int board)> Board;
  // The main window lays the boards out again.
  std::function<void()> Relayout;
  // True while the program starts: the panels show the settings' state, so none is made or
  // refreshed before the settings are read.
  std::function<bool()> StartingUp;
};
TBoardHost& BoardHost();

// The hint window of a list box's item that does not fit: the whole text shown in place (the
// list box is the hint's data).
class TListBoxHintWindow : public THintWindow {
 public:
  explicit TListBoxHintWindow(TComponent* owner);
  const char* ClassName() const override { return "TListBoxHintWindow"; }
  TListBox* List = nullptr;
  WideString Text;
  TRect CalcHintRect(int maxWidth, const WideString& text, void* data) override;
  void ActivateHint(const TRect& rect, const WideString& text, void* data) override;
  void Paint(TCanvas& c) override;
};
