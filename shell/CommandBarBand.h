// The command-bar band: the strip of the main window that carries the 32 toolbars, side by side in
// rows at the top or stacked in a column at a side. It builds the toolbars from the active toolbar
// layout, places the visible ones, scrolls them with two arrow buttons when they do not fit,
// refreshes their states and shows the extension windows (the rows beyond a toolbar's configured
// number) with the caption window that names the toolbar.
// Definitions: shell/CommandBarBand.cpp, shell/BandExtensions.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/CommandBar.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "platform/ui/Controls.h"

class TPopupMenu;

// The default command list of a toolbar: the classic list for toolbar 7 in classic style, else
// its row of the default table.
std::vector<uint32_t> GetDefaultToolbarCommands(int32_t id, bool classic);

// What the placement of the toolbars reads.
struct TBandLayoutInput {
  bool Vertical = false;    // the band stands at a side
  bool RightSide = false;   // ... at the right
  uint32_t Visible = 0;     // bit n: toolbar n is on the band
  std::array<int32_t, kToolbarCount> Extent{};  // width at the top, height at a side
  int32_t Available = 0;    // client width at the top, height at a side
  int32_t One = 1;          // one scaled pixel
  int32_t ScrollButton = 24;  // the length of a scroll button along the band
  int32_t FirstShown = 0;
  int32_t BringIntoView = -1;
};

struct TBandLayout {
  bool Scrolling = false;
  int32_t FirstShown = 0;
  int32_t Total = 0;        // the length all visible toolbars need
  int32_t Available = 0;    // what remains for toolbars (less the scroll buttons)
  std::array<bool, kToolbarCount> Shown{};
  std::array<int32_t, kToolbarCount> Offset{};  // along the band
  std::array<int32_t, kToolbarCount> Length{};  // the extent clipped to the available length
  std::array<bool, kToolbarCount> AltSide{};
  // The Help toolbar at the top without scrolling is widened by this much, its buttons moved right.
  int32_t HelpShift = 0;
  int32_t Last = -1;        // the last toolbar placed
};
TBandLayout ComputeBandLayout(const TBandLayoutInput& in);

// What the captions of context toolbars count at the active document's selection.
struct TToolbarCounts {
  int32_t Hyperlinks = 0, Pictures = 0, Lines = 0, Footnotes = 0, Endnotes = 0, DropCaps = 0;
  bool MultiLevel = false;  // the current list has more than one level
  bool NotesCounted = false;  // the footnote and endnote counts are known
};
// The caption of a toolbar for these counts (its name when a count is below two).
WideString ToolbarCaptionText(int32_t id, const TToolbarCounts& counts);

// What the band asks of the main window and the command layer; unset entries answer as a
// program without them.
struct TBandLinks {
  // The main window keeps the band auto-hidden; asks it to show the band and refresh.
  std::function<bool()> AutoHide;
  std::function<void()> ShowAutoHidden;
  // The active document is busy (extensions do not open then).
  std::function<bool()> DocumentBusy;
  // The main window is disabled (a modal dialog runs).
  std::function<bool()> MainDisabled;
  // The style-list-changed flag of the main window's refresh is cleared after a refresh.
  std::function<void()> ClearStyleListChanged;
  // What the active document counts at its selection for the captions of context toolbars.
  std::function<struct TToolbarCounts(int32_t id)> Counts;
  // Customizing: the window is the dialog's list of available commands; the dialog's changed flag
  // is set after a toolbar's list changed.
  std::function<bool(const TWindow* w)> IsAvailableList;
  std::function<void()> CustomizeChanged;
  // A side toolbar's bottom edge dragged to a number of rows; a double click there asks for the
  // default rows (0). Unset: the rows are stored in the layout and the toolbars built again.
  std::function<void(int32_t id, int32_t rows)> SetToolbarRows;
};
TBandLinks& BandLinks();

// The caption window under a shown extension; one serves all toolbars.
class TCommandBarCatHintWindow : public TControl {
 public:
  explicit TCommandBarCatHintWindow(TComponent* owner);
  const char* ClassName() const override { return "TCommandBarCatHintWindow"; }
  WideString Text;
  TRect TextRect{};
  TCommandBar* Bar = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  void Paint(TCanvas& c) override;
};
// The one caption window (created on first use; null before).
TCommandBarCatHintWindow* CategoryHintWindow(bool create = false);
// Frees it (when the display it was made on goes away).
void FreeCategoryHintWindow();

class TCommandBarBand : public TControl {
 public:
  explicit TCommandBarBand(TComponent* owner);
  ~TCommandBarBand() override;
  const char* ClassName() const override { return "TCommandBarBand"; }

  std::array<TCommandBar*, kToolbarCount> Bars{};
  uint32_t VisibleBars = 0;
  int32_t FirstShown = 0;
  int32_t BringIntoView = -1;
  bool Scrolling = false;
  std::array<TCommandBarButton*, 2> ScrollButtons{};
  // The mask of wanted toolbars the main window computed, and the toolbar it made current.
  uint32_t CurrentMask = 0;
  int32_t CurrentBar = -1;
  // The height of the rows at the top and the width at a side (the main window's layout reads them).
  int32_t RowsHeight = 52;
  int32_t SideWidth = 96;
  // A drop-down of one of the toolbars is open (auto-hide keeps the band shown then).
  bool DropDownOpen = false;
  // The toolbars are built for the current layout, with buttons of these metrics (a change of
  // button size, spacing or resolution builds them again).
  bool BarsCreated = false;
  TToolbarMetrics BuiltMetrics{};
  bool BuiltForOtherMetrics() const;
  int32_t LayoutCount = 0;
  TPopupMenu* PopupMenu = nullptr;

  // Builds the 32 toolbars from the active layout (again after a layout change).
  void BuildBars();
  void LayoutBars(bool keepWidths = false);
  void UpdateButtonStates();
  void HideExtensions();
  void StopAllHints();
  void RefreshCategoryHints();
  // Acts as if the control of a command on the band were used; false when none is there.
  bool InvokeCommand(int32_t id);
  bool IsIdle() const;
  void CloseDropDowns();
  // The toolbars are built again on the next refresh (a drop changed a command list; the dragged
  // button must outlive the drag).
  bool RebuildPending = false;
  void RequestRebuild();
  // The toolbar that holds the document tab bar while it is embedded.
  TCommandBar* DocumentBarHost() const { return Bars[kDocumentBar]; }

  void Paint(TCanvas& c) override;
  void Resized() override;

 private:
  void Scroll(int32_t direction);
  bool inLayout_ = false;
};

// The band of the main window (null without one); extension code of the toolbars reads it.
TCommandBarBand* CommandBarBand();

// Extension windows of a toolbar of the band.
void ShowExtension(TCommandBar& bar);
void HideExtension(TCommandBar& bar);
// One step of the show and hide timing, at tick now (the toolbar's 50 ms timer).
void TrackExtension(TCommandBar& bar, uint32_t now);
// Where a dragged item would go on a toolbar at (x, y): the list index it is inserted before
// (kDropAtEnd after the last item, -1 not over the toolbar), the insertion mark's x and its row's top.
constexpr int32_t kDropAtEnd = 0x7FFFFFFF;
struct TToolbarDropPlace {
  int32_t Index = -1;
  int32_t MarkX = 0, RowTop = 0;
};
TToolbarDropPlace FindDropTarget(TCommandBar& bar, int32_t x, int32_t y);
// Customizing at a side: the bottom edge of the selected toolbar sets its rows (mouse messages of
// the toolbar; true when taken).
bool RowResizeMouse(TCommandBar& bar, TMessage& m);
// Customizing: the drag handlers of a toolbar, its extension and their buttons.
void InstallDragHandlers(TCommandBar& bar);
// Customizing: the buttons of the dialog's list of available commands are dragged onto the
// selected toolbar (after every rebuild of the list).
void InstallAvailableListDrag(TCommandBar& list);
// The command list a toolbar edits: its own, created from the default list when it has none.
std::vector<uint32_t>& EditableCommandList(int32_t id);

// The caption of a toolbar as the caption window shows it (with counts for the active document).
WideString ToolbarCaption(int32_t id);
