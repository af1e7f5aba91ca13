// The Customize Toolbars dialog: a modeless window above the main window in which the user picks
// the toolbar style, the enabled toolbars, the button size, the rows, the icon brightness and the
// toolbar options, and edits the actual toolbars of the main window in place (sizing borders,
// dragging icons on, within and off them, a bar of the commands that can still be added). Every
// change is applied at once; closing without OK puts back what was in force at the opening.
// Definitions: shell/CustomizeToolbars.cpp, shell/SizingBorders.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/FormBase.h"

class TCanvas;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TCommandBar;
class TLabel;
class TPopupMenu;
class TRadioButton;
class TSpeedButton;
class TToolbarSettings;
class TTrackBar;
class TUpDownEdit;

// The commands a toolbar (a category, for the custom toolbars) can hold, from the TOOLBARCOMMANDS
// table; a toolbar without a line there has its default list.
const std::vector<uint32_t>& FullCommandTable(int32_t id);
// The toolbar combo boxes: offered by the dialog although they have no picture.
bool IsToolbarComboCommand(uint32_t command);
// The commands the dialog offers for a toolbar whose category is given: those of the category's
// table that are not on the toolbar now and have a picture (or are combo boxes), then a separator
// and a row break.
std::vector<int32_t> AvailableCommands(int32_t toolbar, int32_t category);

// Enabled state of a toolbar in the current settings and style (the document bar: shown and
// embedded in the toolbars; "Classic toolbars" always).
bool IsToolbarEnabled(int32_t id);
// The toolbars the enabled list shows in the current style.
std::vector<int32_t> ListedToolbars();

// Applies the current toolbar settings to the main window: the images and metrics, the bars built
// again, the layout and the refresh. Also what the palette, the Options dialog and the settings'
// refresh call after a toolbar setting changed.
void ApplyToolbarSettings();

// The dialogs that edit the main window's bars have it cover its monitor's work area while they
// are open: the bounds it had, to be given back by RestoreMainWindow (an empty rectangle when
// there is no main window).
TRect MaximizeMainWindow();
void RestoreMainWindow(const TRect& bounds);

class TCustomizeToolbarsForm : public TStdDlgForm {
 public:
  TCustomizeToolbarsForm();
  ~TCustomizeToolbarsForm() override;
  const char* ClassName() const override { return "TCustomizeToolbarsForm"; }
  std::vector<std::string> FormClassChain() const override { return {"TCustomizeToolbarsForm"}; }

  TRadioButton* BandBtn = nullptr;
  TRadioButton* ClassicBtn = nullptr;
  TCheckListBox* EnabledListBox = nullptr;
  TCheckBox* CustomizeContextChkBx = nullptr;
  TComboBox* BtnSizeCmbBx = nullptr;
  TLabel* RowLbl = nullptr;
  TUpDownEdit* RowEdt = nullptr;
  TTrackBar* BrightnessTrackBar = nullptr;
  TSpeedButton* MoreBtn = nullptr;
  TLabel* InfoLbl[5] = {};  // G, InfoLbl2 .. InfoLbl5
  TLabel* CatLbl = nullptr;
  TComboBox* CatCmbBx = nullptr;
  TLabel* CmdLbl = nullptr;
  TControl* DefBtn = nullptr;
  // The available-commands bar.
  TCommandBar* CommandsBar = nullptr;
  TPopupMenu* OptionsMenu = nullptr;
  // The toolbar ids of the enabled list's lines.
  std::vector<int32_t> ListIds;

  // The opening steps, once the description is read: the settings saved, customizing on, the
  // controls filled, the dialog placed and the settings applied.
  void Initialize();
  void UpdateControls();
  void ControlChange(TObject* sender);
  void ConfirmOK(TObject* sender) override;
  void FormClose();
  void IdleUpdate();
  // Deferred work of the next idle pass.
  bool RebuildBordersPending = false, RefreshPending = false;
  // Set by OK.
  bool Accepted = false;
  // Closed (FormClose ran).
  bool Closed = false;
  // Brings a toolbar into view on the band when it is not shown there now.
  void ShowOnBand(int32_t id);

 protected:
  void DialogKey(TMessage& m) override;

 private:
  std::unique_ptr<TToolbarSettings> savedBands_, savedClassic_;
  uint8_t savedStyle_ = 0, savedDocBarShown_ = 0, savedDocBarPosition_ = 0;
  TRect savedBounds_{};
  bool ready_ = false;
  void FillCommandsBar(int32_t toolbar, int32_t category);
};

// The dialog while it is open (null otherwise).
TCustomizeToolbarsForm* CustomizeToolbarsForm();
// Commands 645 and 646: creates the dialog and shows it, or brings the open one forward.
bool ShowCustomizeToolbarsDialog();
// Frees a dialog that has been closed (the next opening and the main window's end do it too).
void FreeClosedCustomizeToolbarsDialog();

// The sizing borders of the band's toolbars for the selected toolbar (-1: none), rebuilt from the
// current settings; with -1 every border goes. Definitions: shell/SizingBorders.cpp.
void UpdateSizingBorders(int32_t selected);
// The border of a toolbar's own width (or, at a side, the band's width) and of a combo box on a
// bar, while they exist (tests drive them).
class TResizeEdge;
TResizeEdge* ToolbarSizingBorder(int32_t id);
TResizeEdge* ComboSizingBorder(int32_t id, uint32_t command);
// A side toolbar's bottom edge dragged to rows (0: the default rows).
void SetToolbarRows(int32_t id, int32_t rows);
// A bar's mouse message for the borders it hosts (true when taken), and their strips painted.
bool SizingBorderMouse(TCommandBar& bar, TMessage& m);
void PaintSizingBorders(TCommandBar& bar, TCanvas& c);
