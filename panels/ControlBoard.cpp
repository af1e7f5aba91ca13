#include "panels/ControlBoard.h"

#include <algorithm>

#include "controls/SchemeColors.h"
#include "docwindow/ClipLibPanel.h"
#include "foundation/ConfigMan.h"
#include "foundation/Messages.h"
#include "foundation/Units.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Theme.h"

namespace {

constexpr int kTitleMessage = 632;  // "Control Board"

// A board's current panel in the settings.
int BoardPanel(int index) { return static_cast<int>(index == 0 ? ViewOptions.CBTab & 0xFFFF : ViewOptions.CBTab >> 16); }

// The panels built so far.
bool PanelBuilt(int panel) { return panel == TControlBoard::kClipLibraryPanel; }

}  // namespace

bool BoardHoldsPanel(int board, int panel) {
  if (panel < 0 || panel >= TControlBoard::kPanelCount || (ViewOptions.DisCBTabs >> panel) & 1u) return false;
  const bool second = (ViewOptions.CBTabs2 >> panel) & 1u;
  return board == 0 ? !second : second;
}

namespace {

int PanelToShowOn(int board) {
  const int current = BoardPanel(board);
  if (PanelBuilt(current) && BoardHoldsPanel(board, current)) return current;
  return BoardHoldsPanel(board, TControlBoard::kClipLibraryPanel) ? TControlBoard::kClipLibraryPanel : -1;
}

}  // namespace

bool ControlBoardHasPanel(int index) { return PanelToShowOn(index) >= 0; }

TControlBoard::TControlBoard(TComponent* owner, int index) : TControl(owner), Index(index) {
  Color = Theme::kButtonFace;
  Title = new TNonDlgLabel(this);
  Title->FontBold = true;
  Title->SetParent(this);
  Title->SetCaption(MsgW(kTitleMessage));
}

void TControlBoard::Paint(TCanvas& c) { c.FillRectColor(ClientRect(), Color); }

int TControlBoard::CurrentPanel() const { return BoardPanel(Index); }

int TControlBoard::PanelToShow() const { return PanelToShowOn(Index); }

TClipLibPanel* TControlBoard::ClipPanel() const {
  TClipLibPanel* p = ClipLibPanel();
  return p && p->Parent() == this ? p : nullptr;
}

int32_t TControlBoard::Margin() { return ScaleByGuiFont(4); }

void TControlBoard::ShowPanel(int panel) {
  shown_ = panel;
  TClipLibPanel* clips = ClipLibPanel();
  if (panel != kClipLibraryPanel) {
    if (clips && clips->Parent() == this) clips->Hide();
    Invalidate();
    return;
  }
  // One panel for the program, owned by the window that owns the boards.
  if (!clips) clips = new TClipLibPanel(Owner());
  if (clips->Parent() != this) clips->SetParent(this);
  UpdateLayout();
  clips->Show();
  clips->Refresh();
  if (clips->SelectedFolder()) clips->UpdatePreview();
}

void TControlBoard::UpdateLayout() {
  Color = ToolbarColors().Background;
  const int32_t m = Margin();
  Title->FontColor = SchemeColors().Text;
  Title->SetBounds(m, ScaleByGuiFont(2), Title->Width(), Title->Height());
  TClipLibPanel* clips = ClipPanel();
  if (clips) {
    clips->BoardBackground = Color;
    clips->BoardText = SchemeColors().Text;
    clips->BoardMargin = m;
    clips->ApplyColors();
    const int32_t top = Title->BoundsRect().bottom + m;
    clips->SetBounds(m, top, std::max(0, Width() - 2 * m), std::max(0, Height() - top - m));
  }
  Invalidate();
}

void TControlBoard::FollowSettings() {
  const int panel = PanelToShow();
  if (panel != shown_) ShowPanel(panel);
}
