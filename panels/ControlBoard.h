// The Control Board: the side area of the main window beside the document windows that hosts the
// panels, one at a time, under its title. The main window creates the two boards (the first, and
// the second when the panels are split over both sides), places them at its edges and shows or
// hides them; the board shows the panel of its own that the settings make current.
// Of the eleven panels only the clip library is built: a board whose current panel is another one
// shows the clip library when it holds it, and a board that holds none of the built panels has
// nothing to show.
// Definitions: panels/ControlBoard.cpp.
#pragma once

#include <cstdint>

#include "platform/ui/Controls.h"

class TClipLibPanel;
class TNonDlgLabel;

class TControlBoard : public TControl {
 public:
  // Index 0 is the first board, 1 the second board.
  TControlBoard(TComponent* owner, int index);
  const char* ClassName() const override { return "TControlBoard"; }
  static constexpr int kPanelCount = 11;
  static constexpr int kClipLibraryPanel = 10;
  const int Index;
  TNonDlgLabel* Title = nullptr;
  // The board's current panel in the settings.
  int CurrentPanel() const;
  // The panel the board has to show: the current one when it is built, else a built panel the
  // board holds; -1 for none.
  int PanelToShow() const;
  // The panel the board shows (-1 before the first showing).
  int ShownPanel() const { return shown_; }
  // The clip library panel when this board holds it, else nil.
  TClipLibPanel* ClipPanel() const;
  // The margin around a panel and before its items' icons and texts (4 px at 96 DPI).
  static int32_t Margin();
  // Shows a panel: the clip library panel is made on its first showing (one for the program; it
  // moves to the board that shows it), refreshed, and its preview rendered.
  void ShowPanel(int panel);
  // Places the title and the shown panel below it inside the margin, in the board's colours.
  void UpdateLayout();
  // Shows the panel it has to show when it is not the one shown. The panels show the settings'
  // state: the main window calls it once start-up has read them.
  void FollowSettings();
  void Paint(TCanvas& c) override;
  void Resized() override { UpdateLayout(); }

 private:
  int shown_ = -1;
};

// Whether a panel is enabled and stands on the board (0 first, 1 second) in the settings.
bool BoardHoldsPanel(int board, int panel);
// Whether the board has a panel to show (TControlBoard::PanelToShow): a board without one takes
// no room.
bool ControlBoardHasPanel(int index);
