#include "controls/ListBoxEx.h"

#include <algorithm>

#include "document/Managers.h"
#include "platform/ui/Theme.h"

TListBoxEx::TListBoxEx(TComponent* owner) : TListBox(owner) {
  bar_ = new TScrollBarEx(this, true);
  bar_->SetParent(nullptr);
  bar_->Hide();
  bar_->OnChange = [this](TScrollBarEx& b) { SetTopIndex(b.Position); };
  OnAfterPaint = [this](TListBox&) { UpdateScrollBar(); };
}

bool TListBoxEx::HasHiddenItems() const { return RowsPerColumn() < static_cast<int>(Items.size()); }

void TListBoxEx::UpdateScrollBar() {
  TWindow* parent = Parent();
  if (Columns > 1 || !HasHiddenItems() || !parent || !Visible()) {
    if (bar_->Visible()) bar_->Hide();
    return;
  }
  // This runs after every paint: only what changed is set, so that the bar's own paint (which
  // repaints the list under it) does not start the next round.
  int shown = RowsPerColumn();
  bool changed = false;
  auto set = [&changed](int32_t& field, int32_t value) {
    if (field != value) field = value, changed = true;
  };
  set(bar_->Max, static_cast<int32_t>(Items.size()));
  set(bar_->PageSize, shown);
  set(bar_->LargeChange, std::max(1, shown - 1));
  set(bar_->Position, TopIndex);  // the list's own value: no change event back to it
  int width = InterfaceMetrics().ScrollBarWidth, clientHeight = Height() - 2;
  if (bar_->Parent() != parent || !bar_->Visible()) {
    // Attached last, so that it paints over the list.
    bar_->SetParent(nullptr);
    bar_->SetParent(parent);
    changed = true;
  }
  bar_->SetBounds(Left() + Width() - 1 - width, Top() + 1, width, clientHeight);
  if (!changed) return;
  bar_->Recalculate(clientHeight);
  bar_->Show();
  bar_->Invalidate();
}

void TListBoxEx::VisibleChanged() {
  TListBox::VisibleChanged();
  if (!Visible()) bar_->Hide();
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
