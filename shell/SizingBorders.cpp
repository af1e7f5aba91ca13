// The sizing borders of the toolbar being customized: its width at the top (or the band's width at
// a side), the width of each of its combo boxes, and the rows a side toolbar's bottom edge sets.
#include <algorithm>
#include <memory>
#include <vector>

#include "commands/ToolbarCustomizing.h"
#include "controls/CommandBar.h"
#include "controls/ToolbarLayouts.h"
#include "controls/ToolbarMetrics.h"
#include "foundation/ConfigMan.h"
#include "foundation/InterfaceLink.h"
#include "foundation/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/ResizeEdge.h"
#include "platform/ui/SystemMetrics.h"
#include "shell/CommandBarBand.h"
#include "shell/CustomizeToolbars.h"
#include "shell/MainForm.h"
#include "shell/MainLayout.h"

namespace {

// Builds draggable edges around the selected toolbar while toolbars are being customized, and
// writes the sizes dragged into the active toolbar settings. UpdateSizingBorders takes the old
// edges down and creates new ones with their limits and callbacks. The host bar passes its mouse
// messages and painting through the list of borders. Toolbar and band callbacks apply the settings
// and rebuild that same list, so a callback depth count and a list of retired borders keep an edge
// alive while its own callback runs.
constexpr uint32_t kBorderColor = 0x0000FF;  // red
constexpr int32_t kSPixels = 570;

struct TBorder {
  // Not owned: the next rebuild still invalidates this bar, so it must exist until then.
  TCommandBar* Host = nullptr;  // the bar that paints the strip and feeds the mouse in
  int32_t Toolbar = -1;
  uint32_t Command = 0;         // a combo box's command; 0 for the toolbar's own width
  std::unique_ptr<TResizeEdge> Edge;
};

std::vector<TBorder>& Borders() {
  static std::vector<TBorder> borders;
  return borders;
}
// Borders taken down while one of their callbacks may still run: freed at the next rebuild made
// outside the callbacks.
std::vector<TBorder>& Retired() {
  static std::vector<TBorder> retired;
  return retired;
}
// A count rather than a flag, because scopes can nest; retired borders are freed only when it is
// 0.
int gCallbackDepth = 0;

struct TCallbackScope {
  TCallbackScope() { ++gCallbackDepth; }
  ~TCallbackScope() { --gCallbackDepth; }
};

// Dereferences the manager unchecked, so UpdateSizingBorders and SetToolbarRows test
// ToolbarManager() before coming here.
TToolbarSettings& Current() { return ToolbarManager()->ActiveSettings(); }
bool BandAtSide() { return BandSide(CurrentBarSettings()) != 0; }
int32_t BorderWidth() { return ScaledPixels(1); }

// The settings are applied first, so that the new borders take their limits from the new layout.
// The rebuild retires the border whose callback may have led here, so callers must hold a
// TCallbackScope.
void AfterChange(int32_t id) {
  ApplyToolbarSettings();
  UpdateSizingBorders(SelectedToolbarId());
  if (TCustomizeToolbarsForm* form = CustomizeToolbarsForm()) {
    form->ShowOnBand(id);
    if (form->DefBtn) form->DefBtn->SetEnabled(true);
  }
}

void SizeToolbar(int32_t id, int32_t size) {
  TToolbarSettings& s = Current();
  if (size == ToolbarWidth(s, id)) return;
  // A stored 0 stands for the default width, so dragging back to exactly that size leaves no
  // custom width behind.
  s.ToolbarWidths[id] = size == DefaultToolbarWidth(s, id) ? 0 : size;
  s.Modified = true;
  AfterChange(id);
}

void ResetToolbarWidth(int32_t id) {
  TToolbarSettings& s = Current();
  if (ToolbarWidth(s, id) == DefaultToolbarWidth(s, id)) return;
  s.ToolbarWidths[id] = 0;
  s.Modified = true;
  AfterChange(id);
}

int32_t DefaultBandWidth(const TToolbarSettings& s) {
  // The default is worked out on a copy with the custom width cleared; the live settings stay
  // untouched.
  TToolbarSettings plain;
  plain.Assign(s);
  plain.SideBandWidth = 0;
  return EffectiveSideBandWidth(plain);
}

void SizeBand(int32_t id, int32_t size) {
  TToolbarSettings& s = Current();
  if (size == EffectiveSideBandWidth(s)) return;
  s.SideBandWidth = size == DefaultBandWidth(s) ? 0 : size;
  s.Modified = true;
  AfterChange(id);
}

void ResetBand(int32_t id) {
  TToolbarSettings& s = Current();
  if (s.SideBandWidth == 0) return;
  s.SideBandWidth = 0;
  s.Modified = true;
  AfterChange(id);
}

// Unlike the toolbar and band setters, this one does not rebuild the borders itself: it marks the
// form for a refresh and requests a UI update. A reset arrives here as size 0.
void SizeCombo(int32_t id, uint32_t command, int32_t size) {
  TToolbarSettings& s = Current();
  if (size == ComboWidth(s, id, command)) return;
  SetComboWidth(s, id, command, size);
  // At the top the toolbar grows with its widest combo box.
  if (!BandAtSide() && MinToolbarWidth(s, id) > ToolbarWidth(s, id)) s.ToolbarWidths[id] = MinToolbarWidth(s, id);
  s.Modified = true;
  if (TCustomizeToolbarsForm* form = CustomizeToolbarsForm()) {
    form->RefreshPending = true;
    if (form->DefBtn) form->DefBtn->SetEnabled(true);
  }
  RequestUIUpdate();
}

WideString SizeLabel(int32_t size) { return FormatMsgW(kSPixels, {size}); }

TResizeEdge& AddBorder(TCommandBar& host, int32_t id, uint32_t command, TEdgeSide side) {
  TBorder b;
  b.Host = &host;
  b.Toolbar = id;
  b.Command = command;
  b.Edge = std::make_unique<TResizeEdge>(host, side);
  // The edge lives on the heap, so this reference stays valid when the border is moved into the
  // list and when the list grows.
  TResizeEdge& e = *b.Edge;
  e.Grip = BorderWidth();
  e.HoldGrab = true;
  e.ShowLine = true;
  e.Label = SizeLabel;
  Borders().push_back(std::move(b));
  host.Invalidate();
  return e;
}

template <class F>
auto Guarded(F f) {
  // Generic arguments let one wrapper serve both OnSizeSet, which passes a size, and OnReset,
  // which passes nothing.
  return [f](auto... args) {
    TCallbackScope scope;
    f(args...);
  };
}

void AddComboBorders(TCommandBar* host, int32_t id) {
  if (!host) return;
  const int32_t M = ToolbarMetrics().Margin;
  for (TWindow* c : host->Children()) {
    const auto command = static_cast<uint32_t>(c->Tag);
    if (!IsToolbarComboCommand(command) || dynamic_cast<TCommandBarButton*>(c) || !c->Visible()) continue;
    TResizeEdge& e = AddBorder(*host, id, command, esRight);
    e.HasPart = true;
    e.Part = {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()};
    // The strip lies in the gap right of the box, which the bar's mouse reaches.
    e.Grip = 0;
    // At least 1 pixel and at most the margin: with a border width of 1, a margin of 4 gives 2 and
    // a margin of 0 gives 1.
    e.Outside = std::max(1, std::min(M, 2 * BorderWidth()));
    e.Minimum = 2 * InterfaceMetrics().ScrollBarWidth;
    e.Maximum = MainMonitorWidth() / 4;
    e.OnSizeSet = Guarded([id, command](int32_t size) { SizeCombo(id, command, size); });
    e.OnReset = Guarded([id, command]() { SizeCombo(id, command, 0); });
  }
}

}  // namespace

void UpdateSizingBorders(int32_t selected) {
  // Inside a callback nothing is freed, as the running edge may be in this list or about to join
  // it.
  if (gCallbackDepth == 0) Retired().clear();
  for (TBorder& b : Borders()) {
    if (b.Edge) b.Edge->Cancel();
    if (b.Host) b.Host->Invalidate();
    Retired().push_back(std::move(b));
  }
  Borders().clear();
  TCommandBarBand* band = CommandBarBand();
  // An id out of range, such as -1, just takes the borders down; the test also guards the index
  // into Bars.
  if (selected < 0 || selected >= kToolbarCount || !band || !ToolbarCustomizeFlag() || !ToolbarManager()) return;
  TCommandBar* bar = band->Bars[selected];
  if (!bar) return;
  TToolbarSettings& s = Current();
  const uint8_t side = BandSide(CurrentBarSettings());
  if (side == 0) {
    TResizeEdge& e = AddBorder(*bar, selected, 0, esRight);
    // The toolbar's last pixel lies under its neighbour (they share the edge line).
    e.Grip = BorderWidth() + ScaledPixels(0);
    e.Minimum = MinToolbarWidth(s, selected);
    e.Maximum = MainMonitorWidth();
    e.OnSizeSet = Guarded([selected](int32_t size) { SizeToolbar(selected, size); });
    e.OnReset = Guarded([selected]() { ResetToolbarWidth(selected); });
  } else {
    // One width for the whole band, held by the selected toolbar's outer edge.
    TResizeEdge& e = AddBorder(*bar, selected, 0, side == 1 ? esRight : esLeft);
    // Hidden toolbars do not count: with minimum widths of 90 and 140 visible and 160 hidden, the
    // band can shrink to 140.
    int32_t widest = 0;
    for (int32_t id = 0; id < kToolbarCount; ++id)
      if ((band->VisibleBars >> id) & 1u) widest = std::max(widest, MinToolbarWidth(s, id));
    e.Minimum = widest;
    TMainForm2* form = MainForm();
    e.Maximum = (form ? form->Width() : MainMonitorWidth()) / 3;
    e.OnSizeSet = Guarded([selected](int32_t size) { SizeBand(selected, size); });
    e.OnReset = Guarded([selected]() { ResetBand(selected); });
  }
  AddComboBorders(bar, selected);
  AddComboBorders(bar->ExtensionBar, selected);
}

TResizeEdge* ToolbarSizingBorder(int32_t id) {
  for (TBorder& b : Borders())
    if (b.Toolbar == id && b.Command == 0) return b.Edge.get();
  return nullptr;
}

// Command 0 would find the toolbar's own width border, which is stored under that value.
TResizeEdge* ComboSizingBorder(int32_t id, uint32_t command) {
  for (TBorder& b : Borders())
    if (b.Toolbar == id && b.Command == command) return b.Edge.get();
  return nullptr;
}

void SetToolbarRows(int32_t id, int32_t rows) {
  if (id < 0 || id >= kToolbarCount || !ToolbarManager()) return;
  // Held by hand because this call does not come through Guarded, yet AfterChange rebuilds the
  // borders.
  TCallbackScope scope;
  TToolbarSettings& s = Current();
  s.ToolbarRows[id] = rows;
  s.Modified = true;
  AfterChange(id);
}

// The first border to take the message ends the search; a toolbar's width border was added before
// its combo boxes' and is asked first.
bool SizingBorderMouse(TCommandBar& bar, TMessage& m) {
  for (TBorder& b : Borders())
    if (b.Host == &bar && b.Edge && b.Edge->MouseMessage(m)) return true;
  return false;
}

void PaintSizingBorders(TCommandBar& bar, TCanvas& c) {
  for (TBorder& b : Borders())
    if (b.Host == &bar && b.Edge) b.Edge->PaintStrip(c, kBorderColor);
}
