/*
 * Builds the toolbars from the active settings, places them along the band and carries out
 * commands through their controls. BuildBars creates or refills the bars; LayoutBars then gathers
 * their extents, lets ComputeBandLayout work out the placement as plain numbers and applies the
 * result to the windows. FirstShown and BringIntoView carry the scroll position into the next
 * layout, so Scroll and InvokeCommand set them and lay out again. A layout has no effect until the
 * bars are built.
 */
#include "shell/CommandBarBand.h"

#include <algorithm>

#include "commands/Command.h"
#include "controls/BlinkFrame.h"
#include "controls/SchemeColors.h"
#include "controls/ToolbarMetrics.h"
#include "document/CommandLinks.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "shell/CustomizeToolbars.h"

namespace {

// Set by the constructor and cleared by the same band's destructor; it does not own the band.
TCommandBarBand* gBand = nullptr;

// The range is tested before the shift, because shifting by a negative or too large count is
// undefined. It also lets -1, the unset BringIntoView, simply read as not visible.
bool IsVisibleBit(uint32_t mask, int32_t id) { return id >= 0 && id < kToolbarCount && (mask >> id) & 1u; }

// The length of toolbars first..last (visible ones) side by side, each sharing its edge line.
int32_t RunLength(const TBandLayoutInput& in, int32_t first, int32_t last) {
  // Starting with One and adding each extent less One counts every shared edge once: extents 100
  // and 60 with One = 1 give 1 + 99 + 59 = 159. An empty run measures One, not zero.
  int32_t sum = in.One;
  for (int32_t id = first; id <= last; ++id)
    if (IsVisibleBit(in.Visible, id)) sum += in.Extent[id] - in.One;
  return sum;
}

int32_t LastVisible(uint32_t mask) {
  for (int32_t id = kToolbarCount - 1; id >= 0; --id)
    if (IsVisibleBit(mask, id)) return id;
  return -1;
}

// The drop-down-only commands: using them opens their menu.
bool OpensMenuOnly(int32_t id) {
  static constexpr int32_t kIds[] = {15640, 4040, 8127, 9235, 15940, 15950, 16170};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

}  // namespace

std::vector<uint32_t> GetDefaultToolbarCommands(int32_t id, bool classic) {
  if (classic && id == kClassicToolbar) return ClassicCommandList();
  if (id < 0 || id >= kToolbarCount) return {};
  return DefaultCommandList(id);
}

// First picks the leading toolbar, then places toolbars from it until one no longer fits. Three
// toolbars of 100 with One 1, Available 250 and ScrollButton 24 at the top need 1 + 3 * 99 = 298,
// so the band scrolls and 250 - 48 = 202 remains. The first two go to offsets 24 and 123 and take
// 199; the third would end at 298 and is left out.
TBandLayout ComputeBandLayout(const TBandLayoutInput& in) {
  TBandLayout out;
  int32_t firstVisible = -1, count = 0;
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if (IsVisibleBit(in.Visible, id)) {
      if (firstVisible < 0) firstVisible = id;
      ++count;
    }
  out.Total = RunLength(in, 0, kToolbarCount - 1);
  // The stored FirstShown may name a toolbar hidden since the last layout. Starting no lower than
  // the lowest visible one means the walk down below ends on a visible toolbar.
  int32_t first = std::max(in.FirstShown, std::max(firstVisible, 0));
  int32_t available = in.Available;
  // A single toolbar never scrolls, as there is nothing to scroll to; when it is too long it is
  // clipped at placement.
  out.Scrolling = count >= 2 && out.Total > available;
  int32_t start = 0;
  if (!out.Scrolling) {
    first = 0;
  } else {
    const int32_t b = in.ScrollButton + (in.Vertical ? in.One : 0);
    available -= 2 * b;
    start = b;
    while (first > 0 && !IsVisibleBit(in.Visible, first)) --first;
    if (!IsVisibleBit(in.Visible, first)) first = firstVisible;
    // The toolbar that must still fit when the start is moved back: normally the last visible one,
    // or the one asked for when there is a request.
    int32_t fillTo = LastVisible(in.Visible);
    if (IsVisibleBit(in.Visible, in.BringIntoView)) {
      const int32_t target = in.BringIntoView;
      // The first id, searching up from the first shown and then down, from which the target fits.
      int32_t found = -1;
      // The search starts at the present first toolbar, so the band does not scroll forward when
      // the target already fits from there, and otherwise moves no further than needed.
      for (int32_t id = first; id <= target && found < 0; ++id)
        if (IsVisibleBit(in.Visible, id) && RunLength(in, id, target) <= available) found = id;
      for (int32_t id = first - 1; id >= 0 && found < 0; --id)
        if (IsVisibleBit(in.Visible, id) && RunLength(in, id, target) <= available) found = id;
      // Wider than the band on its own: it leads.
      first = found >= 0 ? found : target;
      fillTo = target;
    }
    // Fill the space before: step back while the previous toolbar still fits.
    for (int32_t prev = first - 1; prev >= 0; --prev) {
      if (!IsVisibleBit(in.Visible, prev)) continue;
      // Above fillTo the run would be empty and measure only One, so max makes the toolbar count
      // with its own length. With the three toolbars of 100 and 202 available, a start at the
      // third moves back to the second (199 fits) and stops before the first (298 does not).
      if (RunLength(in, prev, std::max(fillTo, prev)) > available) break;
      first = prev;
    }
  }
  out.FirstShown = first;
  out.Available = available;
  int32_t offset = start;
  bool full = false;
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    // Filled in before the visibility test below, so hidden toolbars get a value too.
    out.AltSide[id] = in.Vertical ? in.RightSide
                                  : (!out.Scrolling && id == kDocumentBar && IsVisibleBit(in.Visible, kHelpToolbar));
    if (id < first || !IsVisibleBit(in.Visible, id) || full) continue;
    // Without the clipping, a toolbar longer than the band would never pass the next test and
    // would leave the band empty.
    const int32_t length = std::min(in.Extent[id], available);
    if (offset - start + length > available) {
      // Stays set for the remaining ids; otherwise a shorter toolbar further on could slip into
      // the space of one that was skipped.
      full = true;
      continue;
    }
    out.Shown[id] = true;
    out.Offset[id] = offset;
    out.Length[id] = length;
    out.Last = id;
    offset += length - in.One;
  }
  if (!in.Vertical && !out.Scrolling && out.Shown[kHelpToolbar]) {
    // With 800 available and a total of 600, the Help toolbar grows by 200 and the document bar
    // starts 200 further right.
    out.HelpShift = std::max(0, available - out.Total);
    if (out.Shown[kDocumentBar]) out.Offset[kDocumentBar] += out.HelpShift;
  }
  return out;
}

TBandLinks& BandLinks() {
  static TBandLinks links;
  return links;
}

TCommandBarBand* CommandBarBand() { return gBand; }

TCommandBarBand::TCommandBarBand(TComponent* owner) : TControl(owner) {
  SetName("CommandBarBand");
  Color = ToolbarColors().Background;
  gBand = this;
  for (int i = 0; i < 2; ++i) {
    auto* b = new TCommandBarButton(this);
    b->SetParent(this);
    b->DrawFrame = false;
    b->Tag = kBandScrollButtons[i];
    b->ImageKey = kBandScrollButtons[i];
    b->OnClick = [this, i](TObject*) { Scroll(i == 0 ? -1 : 1); };
    b->Hide();
    ScrollButtons[i] = b;
  }
  SetHandler(WM_RBUTTONUP, [this](TMessage&) {
    if (!PopupMenu) return;
    const TPoint p = Application().CursorPos();
    PopupMenu->Popup(p.x, p.y);
  });
  CommandBarLinks().TrackExtension = [](TCommandBar& bar, uint32_t now) { TrackExtension(bar, now); };
  // A mouse message goes to the sizing borders first and reaches the row resizing only when they
  // did not take it.
  CommandBarLinks().BarMouse = [](TCommandBar& bar, TMessage& m) {
    return SizingBorderMouse(bar, m) || RowResizeMouse(bar, m);
  };
  CommandBarLinks().PaintOverlay = PaintSizingBorders;
}

TCommandBarBand::~TCommandBarBand() {
  // The caption window is shared and may still point at a bar that goes away with this band, so it
  // is hidden and the pointer dropped.
  if (TCommandBarCatHintWindow* w = CategoryHintWindow(); w && w->Bar && IsAncestorOf(w->Bar)) {
    w->Hide();
    w->Bar = nullptr;
  }
  // If another band has registered itself in the meantime, the links are its own and stay as they
  // are.
  if (gBand == this) {
    gBand = nullptr;
    CommandBarLinks().TrackExtension = nullptr;
    CommandBarLinks().BarMouse = nullptr;
    CommandBarLinks().PaintOverlay = nullptr;
  }
}

// Bars made earlier are kept and only refilled, so pointers to a bar outlive a rebuild; pointers
// to its buttons should not be held across one. The extensions and hints are stopped first because
// they refer to the old buttons. Placing and showing the bars is left to LayoutBars.
void TCommandBarBand::BuildBars() {
  TToolbarManager* manager = ToolbarManager();
  if (!manager) return;
  HideExtensions();
  StopAllHints();
  const TToolbarSettings& s = manager->ActiveSettings();
  const uint8_t side = CommandBarOptions().BandSide;
  const bool classic = s.Kind == 1;
  const TToolbarMetrics& tm = ToolbarMetrics();
  Color = ToolbarColors().Background;
  SideWidth = EffectiveSideBandWidth();
  const int32_t topRows = std::max<int32_t>(1, s.CommandRows);
  // Each row brings one margin and one more closes the stack: two rows of 24 with margin 2 give 26
  // * 2 + 2 = 54.
  RowsHeight = (tm.ButtonExtent + tm.Margin) * topRows + tm.Margin;
  if (CommandBarLinks().BandAutoHidden && CommandBarLinks().BandAutoHidden()) RowsHeight += ScaledPixels(0);
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    TCommandBar*& bar = Bars[id];
    if (!bar) {
      bar = new TCommandBar(this);
      bar->SetParent(this);
      bar->Hide();
      bar->SetName("CommandBar" + std::to_string(id));
    }
    bar->Tag = id;
    bar->HasExtension = id != kHelpToolbar && id != kDocumentBar;
    bar->Customizable = id != kDocumentBar;
    bar->TooltipMode = s.TooltipMode;
    bar->Borders = side == 0 ? (1 | 2 | 8) : (4 | 8);
    const int32_t width = side == 0 ? ToolbarWidth(id) : SideWidth;
    if (id == kDocumentBar) {
      // It holds the document tab bar, which the main window places into it.
      const int32_t rows = side == 0 ? topRows : SideToolbarRows(id);
      bar->SetBounds(0, 0, width, side == 0 ? RowsHeight : (tm.ButtonExtent + tm.Margin) * rows + tm.Margin);
      bar->Background = ToolbarColors().Background;
      continue;
    }
    std::vector<int32_t> list;
    for (uint32_t c : s.Commands(id)) list.push_back(static_cast<int32_t>(c));
    // A classic toolbar without a stored list of its own takes the classic list in place of what
    // Commands returned.
    if (classic && id == kClassicToolbar && !s.CommandLists[id]) {
      list.clear();
      for (uint32_t c : ClassicCommandList()) list.push_back(static_cast<int32_t>(c));
    }
    bar->BuildButtons(list, 0, id, width, side == 0 ? topRows : SideToolbarRows(id), 0);
    // The bars take the colours in force now, as the band does (the interface colour may have
    // changed since they were made).
    bar->Background = ToolbarColors().Background;
    if (bar->ExtensionBar) bar->ExtensionBar->Background = bar->Background;
    InstallDragHandlers(*bar);
    if (bar->Extension) bar->Extension->SetName("ExtCommandBarForm" + std::to_string(id));
  }
  BarsCreated = true;
  // Remembered so that BuiltForOtherMetrics can later tell whether the buttons still match the
  // metrics in force.
  BuiltMetrics = tm;
  RebuildPending = false;
}

bool TCommandBarBand::BuiltForOtherMetrics() const {
  const TToolbarMetrics& tm = ToolbarMetrics();
  return tm.ImageSize != BuiltMetrics.ImageSize || tm.ButtonExtent != BuiltMetrics.ButtonExtent ||
         tm.Margin != BuiltMetrics.Margin || tm.SeparatorWidth != BuiltMetrics.SeparatorWidth;
}

void TCommandBarBand::LayoutBars(bool keepWidths) {
  // Counts the requests, including those that return on the next line without laying anything out.
  ++LayoutCount;
  // The flag drops a nested call, such as one arriving through Resized while the bars are being
  // moved.
  if (!BarsCreated || inLayout_) return;
  inLayout_ = true;
  StopAllHints();
  const uint8_t side = CommandBarOptions().BandSide;
  const bool vertical = side != 0;
  const int32_t one = ScaledPixels(0);
  const TToolbarMetrics& tm = ToolbarMetrics();
  // Taken over from the wanted mask only here, so the methods that read VisibleBars see the set
  // that was last laid out, even after CurrentMask has changed.
  VisibleBars = CurrentMask;
  TBandLayoutInput in;
  in.Vertical = vertical;
  in.RightSide = side == 2;
  in.Visible = VisibleBars;
  in.One = one;
  in.Available = vertical ? Height() : Width();
  in.ScrollButton = tm.ImageSize;
  in.FirstShown = FirstShown;
  in.BringIntoView = BringIntoView;
  for (int32_t id = 0; id < kToolbarCount; ++id)
    in.Extent[id] = vertical ? Bars[id]->Height() : ToolbarWidth(id);
  const TBandLayout l = ComputeBandLayout(in);
  Scrolling = l.Scrolling;
  // The corrected start is stored back. When everything fits it is 0, so the scroll position is
  // forgotten.
  FirstShown = l.FirstShown;
  const int32_t thickness = vertical ? Width() : Height();
  for (int i = 0; i < 2; ++i) {
    TCommandBarButton* b = ScrollButtons[i];
    if (!Scrolling) {
      b->Hide();
      continue;
    }
    b->ImageWidth = b->ImageHeight = tm.ImageSize;
    b->ImageKey = vertical ? 151122 + i : kBandScrollButtons[i];
    const int32_t along = tm.ImageSize, across = tm.ButtonExtent;
    const int32_t at = i == 0 ? 0 : (vertical ? Height() : Width()) - along;
    const int32_t mid = (thickness - across) / 2;
    if (vertical)
      b->SetBounds(mid, at, across, along);
    else
      b->SetBounds(at, mid, along, across);
    b->Show();
  }
  for (int32_t id = 0; id < kToolbarCount; ++id) {
    TCommandBar* bar = Bars[id];
    bar->ShownLast = false;
    bar->AltSide = l.AltSide[id];
    if (!l.Shown[id]) {
      HideExtension(*bar);
      bar->Hide();
      continue;
    }
    if (vertical) {
      bar->SetBounds(0, l.Offset[id], Width(), bar->Height());
    } else {
      // With keepWidths the bars are only moved. The Help toolbar is excepted on the next line,
      // since its width includes the shift, which can change with every layout.
      int32_t width = keepWidths ? bar->Width() : l.Length[id];
      if (id == kHelpToolbar) width = l.Length[id] + l.HelpShift;
      bar->SetBounds(l.Offset[id], 0, width, bar->Height());
    }
    bar->Show();
    if (keepWidths) {
      HideExtension(*bar);
    } else if (bar->ExtensionShown) {
      // Follows its toolbar to the new place.
      HideExtension(*bar);
      ShowExtension(*bar);
    }
  }
  // The Help toolbar's buttons stand at the right end of the band while nothing scrolls.
  if (TCommandBar* help = Bars[kHelpToolbar]) {
    // The buttons are placed from HomeLeft, not from where they stand, so repeated layouts do not
    // add up shifts. A shift of 0 takes them back home.
    const int32_t shift = !vertical && l.Shown[kHelpToolbar] ? l.HelpShift : 0;
    for (TWindow* c : help->Children())
      if (auto* b = dynamic_cast<TCommandBarButton*>(c); b && b->Left() != b->HomeLeft + shift)
        b->SetBounds(b->HomeLeft + shift, b->Top(), b->Width(), b->Height());
  }
  if (l.Last >= 0) Bars[l.Last]->ShownLast = true;
  // The request holds for one layout; if it stayed, the next scroll would jump back to the same
  // toolbar.
  BringIntoView = -1;
  inLayout_ = false;
  if (Visible()) Invalidate();
}

// Going back, one id less is enough, since the layout walks down to a visible toolbar. Going
// forward, hidden ids must be skipped here: with 0, 1 and 5 visible and 1 first, a plain step to 2
// would be walked back to 1.
void TCommandBarBand::Scroll(int32_t direction) {
  if (direction < 0) {
    FirstShown = std::max(0, FirstShown - 1);
  } else {
    int32_t next = FirstShown + 1;
    while (next < kToolbarCount && !IsVisibleBit(VisibleBars, next)) ++next;
    if (next < kToolbarCount) FirstShown = next;
  }
  LayoutBars(false);
  Invalidate();
}

void TCommandBarBand::Resized() {
  if (BarsCreated) LayoutBars(false);
}

void TCommandBarBand::UpdateButtonStates() {
  for (int32_t id = 0; id < kToolbarCount; ++id)
    if (IsVisibleBit(VisibleBars, id) && Bars[id] && Bars[id]->Visible()) Bars[id]->UpdateButtonStates();
  if (BandLinks().ClearStyleListChanged) BandLinks().ClearStyleListChanged();
}

void TCommandBarBand::HideExtensions() {
  for (TCommandBar* bar : Bars)
    if (bar) HideExtension(*bar);
  OpenMenuButton() = nullptr;
}

void TCommandBarBand::StopAllHints() {
  for (TCommandBar* bar : Bars)
    if (bar) bar->StopHintTracking();
}

void TCommandBarBand::CloseDropDowns() {
  DropDownOpen = false;
  HideExtensions();
}

// An open menu, a shown extension or the keyboard focus inside a bar keeps the band busy. The
// extension's window is asked separately, because focus in it need not count as focus in the bar.
bool TCommandBarBand::IsIdle() const {
  if (MenuModeActive()) return false;
  TWindow* focused = Application().Focused();
  for (TCommandBar* bar : Bars) {
    if (!bar) continue;
    if (bar->ExtensionShown) return false;
    if (focused && (bar->IsAncestorOf(focused) || (bar->Extension && bar->Extension->IsAncestorOf(focused))))
      return false;
  }
  return true;
}

void TCommandBarBand::Paint(TCanvas& c) {
  c.FillRectColor(ClientRect(), ToolbarColors().Background);
  const TColor line = SchemeColors().Border;
  const int32_t one = ScaledPixels(0), w = Width(), h = Height();
  switch (CommandBarOptions().BandSide) {
    case 1: c.FillRectColor({w - one, 0, w, h}, line); break;
    case 2: c.FillRectColor({0, 0, one, h}, line); break;
    default:
      if (BandLinks().AutoHide && BandLinks().AutoHide()) c.FillRectColor({0, h - one, w, h}, line);
      break;
  }
  PaintBlinkFrame(c, ClientRect(), bfBand);
}

// Searches the visible toolbars in id order, each bar before its extension, and uses the first
// control whose Tag is the command. A disabled command returns false before anything is shown. A
// command that only opens a menu returns true even when its button has no menu.
bool TCommandBarBand::InvokeCommand(int32_t id) {
  if (!IsCommandEnabled(id)) return false;
  if (!Visible() && BandLinks().AutoHide && BandLinks().AutoHide() && BandLinks().ShowAutoHidden)
    BandLinks().ShowAutoHidden();
  for (int32_t bid = 0; bid < kToolbarCount; ++bid) {
    TCommandBar* bar = Bars[bid];
    if (!bar || !IsVisibleBit(VisibleBars, bid)) continue;
    auto find = [id](TCommandBar* b) -> TControl* {
      if (!b) return nullptr;
      for (TWindow* c : b->Children()) {
        auto* control = dynamic_cast<TControl*>(c);
        auto* button = dynamic_cast<TCommandBarButton*>(c);
        // The arrow part of a split button can carry the same Tag, so it is passed over in favour
        // of the main part.
        if (control && control->Tag == id && !(button && button->IsArrowPart)) return control;
      }
      return nullptr;
    };
    TControl* control = find(bar);
    const bool inExtension = !control && (control = find(bar->ExtensionBar)) != nullptr;
    if (!control) continue;
    // The toolbar belongs to the band but is scrolled out of view. It must be laid out first,
    // since the focus or the menu below needs its control in place.
    if (!bar->Visible()) {
      BringIntoView = bid;
      LayoutBars(true);
    }
    if (inExtension) {
      ShowExtension(*bar);
      bar->Extension->Invalidate();
    }
    auto* button = dynamic_cast<TCommandBarButton*>(control);
    if (!button) {
      // A combo box: the keyboard goes to it with its text selected.
      control->Invalidate();
      TWindow* target = control;
      if (auto* combo = dynamic_cast<TComboBox*>(control); combo && combo->EditControl()) target = combo->EditControl();
      Application().SetFocus(target);
      if (auto* edit = dynamic_cast<TEdit*>(target)) edit->SetSel(0, static_cast<int>(edit->Text().size()));
      return true;
    }
    if (OpensMenuOnly(id)) {
      // As a release over the button would: the menu drops below it.
      TCommandBarButton* opener = button->Partner && button->Partner->DropDownMenu ? button->Partner : button;
      if (TPopupMenu* menu = opener->DropDownMenu) {
        // Converting the screen origin to client coordinates gives the button's screen position
        // negated. For a button at (300, 40) with height 24 that is (-300, -40), so the menu opens
        // at (300, 64).
        const TPoint o = opener->ScreenToClient({0, 0});
        const TPoint p{-o.x, -o.y + opener->Height()};
        OpenMenuButton() = opener;
        menu->Popup(p.x, p.y);
        // Cleared only if it still names this button, because another one may have been entered
        // while the menu was open.
        if (OpenMenuButton() == opener) OpenMenuButton() = nullptr;
      }
      return true;
    }
    button->Click();
    return true;
  }
  return false;
}
