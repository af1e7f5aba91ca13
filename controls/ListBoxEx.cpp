#include "controls/ListBoxEx.h"

#include <algorithm>

#include "document/Managers.h"
#include "platform/ui/Theme.h"

TListBoxEx::TListBoxEx(TComponent* owner) : TListBox(owner) {
  bar_ = new TScrollBarEx(this, true);
  bar_->SetParent(nullptr);
  bar_->Hide();
  bar_->OnChange = [this](TScrollBarEx& b) { SetTopIndex(b.Position); };
  across_ = new TScrollBarEx(this, false);
  across_->SetParent(nullptr);
  across_->Hide();
  across_->OnChange = [this](TScrollBarEx& b) {
    // Several columns scroll a column at a time: the first item of the column shown first.
    if (Columns > 1)
      SetTopIndex(b.Position * RowsPerColumn());
    else
      SetScrollX(b.Position);
  };
  OnAfterPaint = [this](TListBox&) { UpdateScrollBar(); };
}

bool TListBoxEx::HasHiddenItems() const { return RowsPerColumn() < static_cast<int>(Items.size()); }

namespace {

// Sets a bar to a range and a place, showing it over the list (attached to the parent last, so
// that it paints over the list). Only what changed is set, so that the bar's own paint (which
// repaints the list under it) does not start the next round.
void PlaceBar(TScrollBarEx& bar, TWindow* parent, int32_t max, int32_t page, int32_t position, const TRect& bounds) {
  bool changed = false;
  auto set = [&changed](int32_t& field, int32_t value) {
    if (field != value) field = value, changed = true;
  };
  set(bar.Max, max);
  set(bar.PageSize, page);
  set(bar.LargeChange, std::max(1, page - 1));
  set(bar.Position, position);  // the list's own value: no change event back to it
  if (bar.Parent() != parent || !bar.Visible()) {
    bar.SetParent(nullptr);
    bar.SetParent(parent);
    changed = true;
  }
  if (bar.BoundsRect() != bounds) {
    bar.SetBounds(bounds.left, bounds.top, bounds.Width(), bounds.Height());
    changed = true;
  }
  if (!changed) return;
  bar.Recalculate(bar.Vertical() ? bounds.Height() : bounds.Width());
  bar.Show();
  bar.Invalidate();
}

}  // namespace

void TListBoxEx::UpdateScrollBar() {
  TWindow* parent = Parent();
  if (Columns > 1) {
    UpdateColumnScrollBar();
    return;
  }
  const bool usable = Columns <= 1 && parent && Visible();
  const int width = InterfaceMetrics().ScrollBarWidth;
  // Each bar narrows the room the other one measures against: settled in two rounds.
  bool down = false, across = false;
  for (int round = 0; round < 2; ++round) {
    BottomReserve = across ? width : 0;
    down = usable && HasHiddenItems();
    across = usable && ScrollWidth > Width() - 2 - (down ? width : 0);
  }
  BottomReserve = across ? width : 0;
  RightReserve = down ? width : 0;
  if (!down && bar_->Visible()) bar_->Hide();
  if (!across && across_->Visible()) across_->Hide();
  if (!across) SetScrollX(0);
  const int innerWidth = Width() - 2 - RightReserve, innerHeight = Height() - 2 - BottomReserve;
  if (down)
    PlaceBar(*bar_, parent, static_cast<int32_t>(Items.size()), RowsPerColumn(), TopIndex,
             TRect{Left() + Width() - 1 - width, Top() + 1, Left() + Width() - 1, Top() + 1 + innerHeight});
  if (across) {
    SetScrollX(ScrollX());  // within the room left beside the vertical bar
    across_->SmallChange = ItemHeight();
    PlaceBar(*across_, parent, ScrollWidth, innerWidth, ScrollX(),
             TRect{Left() + 1, Top() + Height() - 1 - width, Left() + 1 + innerWidth, Top() + Height() - 1});
  }
}

void TListBoxEx::UpdateColumnScrollBar() {
  TWindow* parent = Parent();
  const int width = InterfaceMetrics().ScrollBarWidth;
  const int n = static_cast<int>(Items.size());
  // Measured without the bar first: a list whose columns all fit never takes the bar's row.
  BottomReserve = 0;
  RightReserve = 0;
  const bool across = parent && Visible() && n > RowsPerColumn() * Columns;
  if (across) BottomReserve = width;
  if (bar_->Visible()) bar_->Hide();
  if (!across) {
    if (across_->Visible()) across_->Hide();
    return;
  }
  const int rows = RowsPerColumn();
  const int columns = (n + rows - 1) / rows;
  across_->SmallChange = 1;
  PlaceBar(*across_, parent, columns, Columns, TopIndex / rows,
           TRect{Left() + 1, Top() + Height() - 1 - width, Left() + Width() - 1, Top() + Height() - 1});
}

void TListBoxEx::VisibleChanged() {
  TListBox::VisibleChanged();
  if (!Visible()) {
    bar_->Hide();
    across_->Hide();
  }
}

void RegisterListBoxEx() {
  RegisterComponentClass("TListBoxEx", [](TComponent* o) -> TComponent* { return new TListBoxEx(o); });
}

uint32_t TNonFlickListBox::EffectiveBackground() const {
  if (BackgroundColor == 0x80000000u) return Theme::kFieldBack;
  if (BackgroundColor == 0xFF000000u) return static_cast<uint32_t>(GetPaletteColor(3)) & 0xFFFFFF;
  return BackgroundColor & 0xFFFFFF;
}

void TNonFlickListBox::EraseBackground(TCanvas& c, int itemsBottom) {
  TRect r = ClientRect();
  if (itemsBottom < r.bottom) c.FillRectColor({r.left, itemsBottom, r.right, r.bottom}, EffectiveBackground());
}
