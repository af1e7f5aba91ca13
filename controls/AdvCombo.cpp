/*
 * Gives combo boxes an arrow-key way to open their list, with a sound, and a preview window beside
 * the open list. The preview puts itself between the combo box and its event handlers: drop-down
 * and close-up for its whole life, highlight only while it is shown. The handlers it found are
 * kept, called from its own and handed back at the end. RegisterShellControls makes the control
 * classes known by name to the form reader.
 */
#include "controls/AdvCombo.h"

#include "controls/ColorPal.h"
#include "controls/GUIColorPal.h"

#include "controls/ValEdit.h"
#include "document/Managers.h"
#include "foundation/Sounds.h"
#include "platform/ui/Application.h"
#include "platform/ui/SystemMetrics.h"

namespace {
constexpr int kDropDownSound = 410;  // "Drop of a toolbar list box"
}

// ---- TAdvComboBox

void (*TAdvComboBox::PlaySound)(int event) = &PlayEventSound;

bool TAdvComboBox::HandleKey(uint16_t vk, bool alt) {
  // With Alt held, or with the list already open, the arrows keep the base class's behaviour.
  if (!alt && !DroppedDown() && (vk == VK_UP || vk == VK_DOWN)) {
    SetDroppedDown(true);
    return true;
  }
  return TComboBox::HandleKey(vk, alt);
}

void TAdvComboBox::DoDropDown() {
  if (PlaySound) PlaySound(kDropDownSound);
  TComboBox::DoDropDown();
}

// ---- TComboBoxHint

TComboBoxHint::TComboBoxHint(TComponent* owner, TComboBox* combo, TPaintCallback paint, int width, int height)
    : THintWindow(owner), combo_(combo), comboHandle_(combo->Handle()), paint_(std::move(paint)), width_(width), height_(height) {
  oldDropDown_ = std::move(combo->OnDropDown);
  oldCloseUp_ = std::move(combo->OnCloseUp);
  // The earlier handler runs first, so the preview is placed after whatever it does to the list;
  // on close-up the order is reversed.
  combo->OnDropDown = [this](TObject* sender) {
    if (oldDropDown_) oldDropDown_(sender);
    ShowBeside();
  };
  combo->OnCloseUp = [this](TObject* sender) {
    HideAgain();
    if (oldCloseUp_) oldCloseUp_(sender);
  };
}

TComboBoxHint::~TComboBoxHint() {
  // The combo box may outlive the preview: it gets its own events back.
  if (Application().FindWindowByHandle(comboHandle_) == combo_) {
    // Only a visible preview holds the highlight handler. Restoring it otherwise would replace the
    // combo box's handler with an empty one.
    if (Visible()) combo_->OnHighlight = std::move(savedHighlight_);
    combo_->OnDropDown = std::move(oldDropDown_);
    combo_->OnCloseUp = std::move(oldCloseUp_);
  }
}

void TComboBoxHint::ShowBeside() {
  Color = static_cast<uint32_t>(GetPaletteColor(3));
  TRect list = combo_->DroppedRect();
  TWindow* top = combo_->TopLevelWindow();
  TPoint bottom = combo_->ClientToTopLevel({0, combo_->Height()});
  // The top-level window's own position turns the combo box's lower edge into a screen coordinate.
  int y = bottom.y + (top ? top->Top() : 0);
  // The monitor the list stands on.
  TSystemMetrics metrics = InterfaceMetrics();
  TRect monitor = metrics.Monitors.empty() ? TRect{0, 0, 1920, 1080} : metrics.Monitors.front().Bounds;
  // The middle of the list decides which monitor counts when it spans two.
  int midX = (list.left + list.right) / 2, midY = (list.top + list.bottom) / 2;
  for (const TMonitorMetrics& m : metrics.Monitors)
    if (m.Bounds.Contains(midX, midY)) monitor = m.Bounds;
  int x = list.right;
  // On a monitor from 0 to 1920, a list from 1700 to 1850 and a preview 200 wide would reach 2050;
  // the list's middle, 1775, is past 960, so the preview goes to 1500.
  if (x + width_ > monitor.right && midX > (monitor.left + monitor.right) / 2) x = list.left - width_;
  SetBounds(x, y, width_, height_);
  savedHighlight_ = std::move(combo_->OnHighlight);
  combo_->OnHighlight = [this](TObject* sender) {
    int i = combo_->HighlightIndex();
    // With no entry highlighted the last one shown stays.
    if (i != -1) {
      shownIndex_ = i;
      Invalidate();
    }
    if (savedHighlight_) savedHighlight_(sender);
  };
  shownIndex_ = combo_->ItemIndex();
  Invalidate();
  Show();
}

void TComboBoxHint::HideAgain() {
  // A close-up without a shown preview must leave the combo box's highlight handler alone.
  if (!Visible()) return;
  combo_->OnHighlight = std::move(savedHighlight_);
  savedHighlight_ = nullptr;
  Hide();
}

void TComboBoxHint::Paint(TCanvas& c) {
  if (paint_)
    paint_(*this, c);
  else
    THintWindow::Paint(c);
}

TComboBoxHint::TPaintCallback& FontStylePreviewPainter() {
  // Never freed, so the reference stays valid until the program ends.
  static auto* painter = new TComboBoxHint::TPaintCallback();
  return *painter;
}

// Must run before a form that names these classes is read.
void RegisterShellControls() {
  RegisterComponentClass("TValEdit", [](TComponent* o) -> TComponent* { return new TValEdit(o); });
  RegisterComponentClass("TUpDownEdit", [](TComponent* o) -> TComponent* { return new TUpDownEdit(o); });
  RegisterComponentClass("TScrollBar95", [](TComponent* o) -> TComponent* { return new TScrollBar95(o); });
  RegisterComponentClass("TAdvComboBox", [](TComponent* o) -> TComponent* { return new TAdvComboBox(o); });
  RegisterComponentClass("TColorPalComboBox", [](TComponent* o) -> TComponent* { return new TColorPalComboBox(o); });
  RegisterComponentClass("TGUIColorPalComboBox", [](TComponent* o) -> TComponent* { return new TGUIColorPalComboBox(o); });
}
